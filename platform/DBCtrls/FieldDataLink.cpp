// TFieldDataLink: binding a control to one field.
#include "DBCtrls.hpp"

namespace ZelPlatform::DBCtrls {

void TFieldDataLink::SetFieldName(const std::string& value) {
  if (FFieldName == value) return;
  FFieldName = value;
  UpdateField();
}

// Passing through null first makes even the same field, when found again, count as a change. The
// control is then told twice, once to clear and once to show the field.
void TFieldDataLink::UpdateField() {
  SetField(nullptr);
  if (Active() && !FFieldName.empty()) SetField(DataSet()->FieldByName(FFieldName));
}

void TFieldDataLink::SetField(TField* value) {
  if (FField == value) return;
  FField = value;
  EditingChanged();
  RecordChanged(nullptr);
}

bool TFieldDataLink::CanModify() const { return !ReadOnly() && FField && FField->CanModify(); }

bool TFieldDataLink::Edit() {
  if (CanModify()) DB::TDataLink::Edit();
  return FEditing;
}

void TFieldDataLink::SetEditing(bool value) {
  if (FEditing == value) return;
  FEditing = value;
  FModified = false;
  if (OnEditingChange) OnEditingChange(this);
}

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange(this);
}

// The link counts as editing only when the data set is editing and this field can be modified, so
// a read-only control stays out of edit mode.
void TFieldDataLink::EditingChanged() { SetEditing(DB::TDataLink::Editing() && CanModify()); }

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField* field) {
  // A null field stands for the whole record and so concerns this control too.
  if (field && field != FField) return;
  if (OnDataChange) OnDataChange(this);
  FModified = false;
}

void TFieldDataLink::UpdateData() {
  if (!FModified) return;
  if (FField && OnUpdateData) OnUpdateData(this);
  // Cleared only after the handler returns, so an exception from it leaves the change pending.
  FModified = false;
}

}  // namespace ZelPlatform::DBCtrls
