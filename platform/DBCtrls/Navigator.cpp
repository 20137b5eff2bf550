// TDBNavigator: its buttons, their layout, their states from the data set's, and their actions.
#include "DBCtrls.hpp"
#include "Forms.hpp"

namespace ZelPlatform::DBCtrls {

using Classes::TObject;
using SysUtils::Integer;

// The names follow the order of the button numbers, as does the list of enabled states in
// UpdateButtons.
const Classes::TEnumTypeInfo TNavigateBtnInfo{
    "TNavigateBtn",
    {"nbFirst", "nbPrior", "nbNext", "nbLast", "nbInsert", "nbDelete", "nbEdit", "nbPost", "nbCancel", "nbRefresh"}};

// The navigator's link: every change of the data set's state, position or contents re-enables the
// buttons.
class TNavDataLink : public DB::TDataLink {
 public:
  explicit TNavDataLink(TDBNavigator* navigator) : FNavigator(navigator) {}

 protected:
  // All three notifications lead to the same full recalculation, so it does not matter which of
  // them comes first or whether several come for one change.
  void ActiveChanged() override { FNavigator->UpdateButtons(); }
  void DataSetChanged() override { FNavigator->UpdateButtons(); }
  void EditingChanged() override { FNavigator->UpdateButtons(); }

 private:
  TDBNavigator* FNavigator;
};

namespace {

const TDBNavigator& N(const TObject& o) { return static_cast<const TDBNavigator&>(o); }
TDBNavigator& N(TObject& o) { return static_cast<TDBNavigator&>(o); }

// Relies on nbRefresh being the last button. The loops below and the list of enabled states take
// their size from it.
constexpr int kButtonCount = nbRefresh + 1;

}  // namespace

const Classes::TClassInfo* TDBNavigator::StaticClassInfo() {
  static const Classes::TClassInfo info{
      "TDBNavigator",
      TCustomPanel::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TDBNavigator(owner); },
      {Controls::Published::Align(),
       Classes::BooleanProperty(
           "ConfirmDelete", [](const TObject& o) { return N(o).ConfirmDelete(); },
           [](TObject& o, bool v) { N(o).SetConfirmDelete(v); }, true),
       Classes::ComponentProperty(
           "DataSource", [](const TObject& o) -> TComponent* { return N(o).DataSource(); },
           [](TObject& o, TComponent* v) { N(o).SetDataSource(Classes::As<TDataSource>(v)); }),
       Controls::Published::Enabled(), Controls::Published::TabOrder(), Controls::Published::TabStop(false),
       Classes::SetProperty(
           "VisibleButtons", &TNavigateBtnInfo, [](const TObject& o) { return N(o).VisibleButtons().Bits(); },
           [](TObject& o, std::uint32_t v) {
             // Bits that stand for no button are masked off before the set is built.
             N(o).SetVisibleButtons(TButtonSet::FromBits(v & AllNavigateButtons.Bits()));
           },
           AllNavigateButtons.Bits()),
       Controls::Published::Visible(),
       Classes::EventProperty<TDBNavigator, TNavClick>(
           "OnClick", +[](TDBNavigator& n) -> TNavClick& { return n.OnClick; })},
      {}};
  return &info;
}

namespace {
const bool registered = (Classes::RegisterClass(TDBNavigator::StaticClassInfo()), true);
}

// The bevel is removed because the buttons fill the whole panel. Layout and enabled states are
// worked out once at the end, when all the buttons exist.
TDBNavigator::TDBNavigator(TComponent* AOwner) : TCustomPanel(AOwner), FDataLink(std::make_unique<TNavDataLink>(this)) {
  FControlStyle = {Controls::csCaptureMouse, Controls::csClickEvents, Controls::csDoubleClicks, Controls::csOpaque};
  SetBevelOuter(ExtCtrls::bvNone);
  for (int i = 0; i < kButtonCount; ++i) {
    // The navigator is both owner and parent of the button. The loop number becomes the button's
    // index, which it later hands to BtnClick.
    auto* button = new TNavButton(this, static_cast<TNavigateBtn>(i));
    button->SetParent(this);
    FButtons[i] = button;
  }
  // With all ten buttons visible, a width of 240 gives each of them 24 pixels.
  SetBounds(Left(), Top(), 240, 25);
  LayoutButtons();
  UpdateButtons();
}

TDBNavigator::~TDBNavigator() {
  // The buttons go with the windowed control; the link must not call back into a half-destroyed one.
  FDataLink->SetDataSource(nullptr);
}

TDataSource* TDBNavigator::DataSource() const { return FDataLink->DataSource(); }

void TDBNavigator::SetDataSource(TDataSource* value) {
  if (value == DataSource()) return;
  // The old source is released while DataSource() still returns it, because the link is where that
  // value is kept.
  if (DataSource()) RemoveFreeNotification(DataSource());
  FDataLink->SetDataSource(value);
  if (value) FreeNotification(value);
  // Called directly, so the buttons are right whether or not the link reported the change of
  // source.
  UpdateButtons();
}

void TDBNavigator::Notification(TComponent* AComponent, Classes::TOperation Operation) {
  TCustomPanel::Notification(AComponent, Operation);
  // A removed source is unlinked here, which also disables the buttons through SetDataSource.
  if (Operation == Classes::opRemove && FDataLink && AComponent && AComponent == DataSource()) SetDataSource(nullptr);
}

void TDBNavigator::SetVisibleButtons(TButtonSet value) {
  if (value == FVisibleButtons) return;
  FVisibleButtons = value;
  LayoutButtons();
  Invalidate();
}

void TDBNavigator::Resize() {
  TCustomPanel::Resize();
  LayoutButtons();
}

// A disabled navigator disables each of its buttons, since Enabled() is part of the active test in
// UpdateButtons.
void TDBNavigator::EnabledChanged() { UpdateButtons(); }

void TDBNavigator::LayoutButtons() {
  if (!FButtons[0]) return;  // while the buttons are made
  int count = 0;
  // The visible buttons are counted first because their number decides the width of each. If none
  // is visible, the tests for a zero count below avoid dividing by zero.
  for (int i = 0; i < kButtonCount; ++i) count += FVisibleButtons.Contains(static_cast<TNavigateBtn>(i)) ? 1 : 0;
  // The width is shared out whole: the first buttons take one pixel more when it does not divide.
  const Integer width = count ? Width() / count : 0;
  // For example, ten buttons in 245 pixels get a width of 24 with 5 left over, so the first five
  // are 25 wide and the others 24, which adds up to 245.
  Integer extra = count ? Width() % count : 0;
  Integer x = 0;
  for (int i = 0; i < kButtonCount; ++i) {
    TNavButton* button = FButtons[i];
    const bool visible = FVisibleButtons.Contains(static_cast<TNavigateBtn>(i));
    button->SetVisible(visible);
    // A hidden button takes no space: x and the leftover pixels stay as they are for the next
    // visible one.
    if (!visible) continue;
    const Integer w = width + (extra > 0 ? 1 : 0);
    if (extra > 0) --extra;
    button->SetBounds(x, 0, w, Height());
    x += w;
  }
}

// Works out all the states afresh from the data set. When there is no active data set, or the
// navigator is disabled, the state is taken as dsInactive and every entry comes out false. The
// tests of active come first in each expression so that a null data set is not used.
void TDBNavigator::UpdateButtons() {
  if (!FButtons[0]) return;
  DB::TDataSet* dataSet = FDataLink->Active() ? FDataLink->DataSet() : nullptr;
  const bool active = Enabled() && dataSet && dataSet->Active();
  const DB::TDataSetState state = active ? dataSet->State() : DB::dsInactive;
  const bool browsing = state == DB::dsBrowse;
  // While a record is being edited or inserted, Post and Cancel are on and Insert, Delete, Edit
  // and Refresh are off. The four moves depend only on Bof and Eof.
  const bool editing = state == DB::dsEdit || state == DB::dsInsert;
  const bool canModify = active && dataSet->CanModify();
  // An empty data set still allows Insert, but has no record to delete or edit.
  const bool onRecord = active && !dataSet->IsEmpty();
  // The entries are matched to the buttons by position, so their order must stay that of the
  // button numbers.
  const bool enabled[kButtonCount] = {
      active && !dataSet->Bof(),          // nbFirst
      active && !dataSet->Bof(),          // nbPrior
      active && !dataSet->Eof(),          // nbNext
      active && !dataSet->Eof(),          // nbLast
      browsing && canModify,              // nbInsert
      browsing && canModify && onRecord,  // nbDelete
      browsing && canModify && onRecord,  // nbEdit
      editing,                            // nbPost
      editing,                            // nbCancel
      browsing,                           // nbRefresh
  };
  for (int i = 0; i < kButtonCount; ++i) FButtons[i]->SetEnabled(enabled[i]);
}

// Carries out the button's action on the data set, then tells OnClick. The handler therefore sees
// the data set after the action, and it is also called when there is no active data set or a
// deletion was declined. An exception from the action skips it. The buttons are not updated here:
// that is left to the link's notifications.
void TDBNavigator::BtnClick(TNavigateBtn button) {
  DB::TDataSet* dataSet = DataSource() ? DataSource()->DataSet() : nullptr;
  if (dataSet && dataSet->Active()) {
    switch (button) {
      case nbFirst: dataSet->First(); break;
      case nbPrior: dataSet->Prior(); break;
      case nbNext: dataSet->Next(); break;
      case nbLast: dataSet->Last(); break;
      case nbInsert: dataSet->Insert(); break;
      case nbEdit: dataSet->Edit(); break;
      case nbPost: dataSet->Post(); break;
      case nbCancel: dataSet->Cancel(); break;
      case nbRefresh: dataSet->Refresh(); break;
      case nbDelete:
        // With ConfirmDelete off, no question is asked. Otherwise any answer but IDOK leaves the
        // record in place.
        if (!FConfirmDelete ||
            Forms::Application()->MessageBox("Delete record?", "Confirm",
                                             Dialogs::MB_OKCANCEL | Dialogs::MB_ICONQUESTION) == Dialogs::IDOK)
          dataSet->Delete();
        break;
    }
  }
  if (OnClick) OnClick(this, button);
}

}  // namespace ZelPlatform::DBCtrls
