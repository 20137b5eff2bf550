// DBCtrls: the data link that binds a data-aware control to one field of a data source, and the
// data-aware label.
#pragma once

#include <memory>
#include <string>

#include "Classes.hpp"
#include "Controls.hpp"
#include "DB.hpp"

namespace DBCtrls {

using Classes::TComponent;
using Classes::TNotifyEvent;
using DB::TDataSource;
using DB::TField;

// Follows one field of the data source's data set. Its notifications, in the order they come:
// OnActiveChange when the data set opens or closes (after OnDataChange for the first record);
// OnDataChange on scrolling, on a change of the record or of its own field, and on Reset;
// OnEditingChange when the link starts or stops editing; OnUpdateData while the data set posts a
// record whose field the link marked Modified.
class TFieldDataLink : public DB::TDataLink {
 public:
  TFieldDataLink() = default;

  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::string& value);
  TField* Field() const { return FField; }
  TComponent* Control() const { return FControl; }
  void SetControl(TComponent* value) { FControl = value; }
  // True while the data set edits and the field can be modified.
  bool Editing() const { return FEditing; }
  bool CanModify() const;
  bool Edit() override;
  // Marks the field as changed by the control: OnUpdateData comes at the next post.
  void Modified() { FModified = true; }
  bool IsModified() const { return FModified; }
  // Shows the field's value again, dropping the control's change.
  void Reset() { RecordChanged(nullptr); }

  TNotifyEvent OnDataChange;
  TNotifyEvent OnEditingChange;
  TNotifyEvent OnUpdateData;
  TNotifyEvent OnActiveChange;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  void UpdateField();
  void SetField(TField* value);
  void SetEditing(bool value);

  std::string FFieldName;
  TField* FField = nullptr;
  TComponent* FControl = nullptr;
  bool FEditing = false;
  bool FModified = false;
};

// ---------------------------------------------------------------------------------------------
// TDBText: shows the text of one field of the current record. Replicatable: painted as a copy
// (csPaintCopy) it shows the field of the record that its data-control grid has made active.

class TDBText : public Controls::TGraphicControl {
 public:
  explicit TDBText(TComponent* AOwner);
  ~TDBText() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  const std::string& DataField() const { return FDataLink->FieldName(); }
  void SetDataField(const std::string& value) { FDataLink->SetFieldName(value); }
  TDataSource* DataSource() const { return FDataLink->DataSource(); }
  void SetDataSource(TDataSource* value);
  TField* Field() const { return FDataLink->Field(); }
  TFieldDataLink* DataLink() const { return FDataLink.get(); }

  Controls::TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(Controls::TAlignment value);
  // Without Transparent the control's rectangle is filled with Color first.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);

  // The field's text in the record the field shows now (empty without a field; BLOBs show none).
  std::string FieldText() const;

 protected:
  // Draws the caption (the current record's text), or the field's text when painted as a copy.
  void Paint() override;
  void Notification(TComponent* AComponent, Classes::TOperation Operation) override;

 private:
  void DataChange(Classes::TObject* sender);
  std::unique_ptr<TFieldDataLink> FDataLink;
  Controls::TAlignment FAlignment = Controls::taLeftJustify;
  bool FTransparent = false;
};

}  // namespace DBCtrls
