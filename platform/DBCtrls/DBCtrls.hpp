// DBCtrls: the data link that binds a data-aware control to one field of a data source, the
// data-aware label, and the navigator that moves through a data set and edits it.
#pragma once

#include <memory>
#include <string>

#include "Classes.hpp"
#include "Controls.hpp"
#include "DB.hpp"
#include "ExtCtrls.hpp"

namespace ZelPlatform::DBCtrls {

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

// ---------------------------------------------------------------------------------------------
// TDBNavigator: a row of buttons that move through the data source's data set and edit it.

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
using TButtonSet = Classes::TSet<TNavigateBtn>;
extern const Classes::TEnumTypeInfo TNavigateBtnInfo;
inline constexpr TButtonSet AllNavigateButtons{nbFirst,  nbPrior, nbNext, nbLast,   nbInsert,
                                               nbDelete, nbEdit,  nbPost, nbCancel, nbRefresh};
// The navigator's OnClick: which button was clicked, after its action ran.
using TNavClick = Classes::TEvent<void(Classes::TObject* Sender, TNavigateBtn Button)>;

class TDBNavigator;
class TNavDataLink;

// One button of a navigator, made, owned and placed by it; a click runs the navigator's BtnClick.
class TNavButton : public Controls::TGraphicControl {
 public:
  TNavButton(TDBNavigator* navigator, TNavigateBtn index);
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  TNavigateBtn Index() const { return FIndex; }
  bool Pressed() const { return FPressed; }
  void Click() override;

 protected:
  void Paint() override;
  void MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, SysUtils::Integer X,
                 SysUtils::Integer Y) override;
  void MouseMove(Controls::TShiftState Shift, SysUtils::Integer X, SysUtils::Integer Y) override;
  void MouseUp(Controls::TMouseButton Button, Controls::TShiftState Shift, SysUtils::Integer X,
               SysUtils::Integer Y) override;

 private:
  friend class TDBNavigator;
  void SetPressed(bool value);
  TDBNavigator* FNavigator;
  TNavigateBtn FIndex;
  bool FPressed = false;
};

// The buttons of VisibleButtons lie side by side across the whole width, in the order of
// TNavigateBtn. Each is enabled by the data set's state: first and prior unless at the beginning,
// next and last unless at the end; insert, edit (on a record), delete (on a record) and refresh
// while browsing, insert, edit and delete only when the data set can be modified; post and cancel
// while editing or inserting. Without a data source, with the data set closed, or with the
// navigator disabled, every button is disabled.
class TDBNavigator : public ExtCtrls::TCustomPanel {
 public:
  explicit TDBNavigator(TComponent* AOwner);
  ~TDBNavigator() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* value);
  TButtonSet VisibleButtons() const { return FVisibleButtons; }
  void SetVisibleButtons(TButtonSet value);
  // Asks "Delete record?" through the application's message box before deleting (headless, the
  // message box answers its default, OK, unless the program installed a handler).
  bool ConfirmDelete() const { return FConfirmDelete; }
  void SetConfirmDelete(bool value) { FConfirmDelete = value; }

  TNavButton* Buttons(TNavigateBtn button) const { return FButtons[button]; }

  // Runs the action of `button` on the data set (nothing while it is closed or there is none),
  // then OnClick.
  void BtnClick(TNavigateBtn button);

  TNavClick OnClick;

 protected:
  void Notification(TComponent* AComponent, Classes::TOperation Operation) override;
  void Resize() override;
  void EnabledChanged() override;
  void Paint() override {}

 private:
  friend class TNavDataLink;
  void LayoutButtons();
  void UpdateButtons();

  std::unique_ptr<TNavDataLink> FDataLink;
  TNavButton* FButtons[nbRefresh + 1] = {};
  TButtonSet FVisibleButtons = AllNavigateButtons;
  bool FConfirmDelete = true;
};

}  // namespace ZelPlatform::DBCtrls
