// TDBCtrlGrid: the panel of the current record, its copies for the other records of the link's
// window, and the layout of the panels.
#include <algorithm>

#include "DBCGrids.hpp"

namespace ZelPlatform::DBCGrids {

using Classes::Int64;
using Classes::TObject;
using Classes::TPropInfo;
using Controls::TControl;

// The names stand in the order of the enumerators: the Orientation property passes its value as a
// plain int and casts it back.
const Classes::TEnumTypeInfo TDBCtrlGridOrientationInfo{"TDBCtrlGridOrientation", {"goVertical", "goHorizontal"}};

namespace {

// The cast is unchecked, so the property functions built on it must be given a TDBCtrlGrid.
const TDBCtrlGrid& G(const TObject& o) { return static_cast<const TDBCtrlGrid&>(o); }
TDBCtrlGrid& G(TObject& o) { return static_cast<TDBCtrlGrid&>(o); }

TPropInfo GridInteger(std::string name, Integer (TDBCtrlGrid::*get)() const, void (TDBCtrlGrid::*set)(Integer),
                      std::optional<Int64> def) {
  return Classes::IntegerProperty(
      std::move(name), [get](const TObject& o) { return Int64{(G(o).*get)()}; },
      [set](TObject& o, Int64 v) {
        // Guards the narrowing cast below. Zero still passes and is left to the setter:
        // SetColCount(0) throws, while SetPanelWidth(0) is clamped to 1.
        if (v < 0 || v > 0x7FFFFFFF) throw Classes::EParserError("Invalid property value");
        (G(o).*set)(static_cast<Integer>(v));
      },
      def);
}

// Sets or clears csPaintCopy of a control and of everything on it, for as long as it lives.
class PaintingCopies {
 public:
  explicit PaintingCopies(TControl* control) : FControl(control) { Mark(FControl, true); }
  // The destructor clears the flag even when painting throws; otherwise the live controls would go
  // on painting as copies. The flag is cleared, not put back to an earlier value, and the controls
  // on the panel must stay the same in between.
  ~PaintingCopies() { Mark(FControl, false); }
  PaintingCopies(const PaintingCopies&) = delete;
  PaintingCopies& operator=(const PaintingCopies&) = delete;

 private:
  static void Mark(TControl* control, bool on) {
    Controls::TControlState state = control->ControlState();
    control->SetControlState(on ? state + Controls::csPaintCopy : state - Controls::csPaintCopy);
    if (auto* w = dynamic_cast<Controls::TWinControl*>(control))
      for (int i = 0; i < w->ControlCount(); ++i) Mark(w->Controls(i), on);
  }
  TControl* FControl;
};

}  // namespace

// --- the link ---

void TDBCtrlGridLink::ActiveChanged() { FGrid->DataChanged(); }
void TDBCtrlGridLink::DataSetChanged() { FGrid->DataChanged(); }
// A changed field moves neither the window nor the current record, so a repaint is enough and the
// panel keeps its place.
void TDBCtrlGridLink::RecordChanged(DB::TField* /*field*/) { FGrid->Invalidate(); }

// --- the panel ---

const Classes::TClassInfo* TDBCtrlPanel::StaticClassInfo() {
  static const Classes::TClassInfo info{"TDBCtrlPanel", TWinControl::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

// The panel has no owner, so the grid's destructor deletes it explicitly.
TDBCtrlPanel::TDBCtrlPanel(TDBCtrlGrid* grid) : TWinControl(nullptr), FGrid(grid) {
  FControlStyle = {Controls::csAcceptsControls, Controls::csCaptureMouse, Controls::csClickEvents,
                   Controls::csDoubleClicks,    Controls::csOpaque,       Controls::csReplicatable};
}

void TDBCtrlPanel::PaintWindow(Windows::HDC dc) {
  TWinControl::PaintWindow(dc);
  const Graphics::TColor selected = FGrid->SelectedColor();
  // PaintCopy marks the panel with csPaintCopy before painting it for another record, which keeps
  // the selected colour off the copies.
  if (selected == Graphics::clNone || ControlState().Contains(Controls::csPaintCopy)) return;
  const Windows::HBRUSH brush = Windows::CreateSolidBrush(Graphics::ColorToRGB(selected));
  const Windows::RECT r{0, 0, Width(), Height()};
  Windows::FillRect(dc, &r, brush);
  Windows::DeleteObject(brush);
}

void TDBCtrlPanel::ValidateInsert(TControl* control) {
  TWinControl::ValidateInsert(control);
  if (!control->ControlStyle().Contains(Controls::csReplicatable))
    throw Controls::EInvalidOperation("Control cannot be used in a DBCtrlGrid");
}

// --- the grid ---

const Classes::TClassInfo* TDBCtrlGrid::StaticClassInfo() {
  // The defaults of ColCount, RowCount and SelectedColor repeat the field initialisers (1, 3 and
  // clNone), so change both together. PanelHeight and PanelWidth have none.
  static const Classes::TClassInfo info{
      "TDBCtrlGrid",
      TWinControl::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TDBCtrlGrid(owner); },
      {Controls::Published::Align(),
       GridInteger("ColCount", &TDBCtrlGrid::ColCount, &TDBCtrlGrid::SetColCount, Int64{1}),
       Controls::Published::Color(Graphics::clSilver),
       Classes::ComponentProperty(
           "DataSource", [](const TObject& o) -> TComponent* { return G(o).DataSource(); },
           [](TObject& o, TComponent* v) { G(o).SetDataSource(Classes::As<DB::TDataSource>(v)); }),
       Controls::Published::Enabled(), Controls::Published::Font(),
       Classes::EnumProperty(
           "Orientation", &TDBCtrlGridOrientationInfo,
           [](const TObject& o) { return static_cast<int>(G(o).Orientation()); },
           [](TObject& o, int v) { G(o).SetOrientation(static_cast<TDBCtrlGridOrientation>(v)); }, goVertical),
       GridInteger("PanelHeight", &TDBCtrlGrid::PanelHeight, &TDBCtrlGrid::SetPanelHeight, std::nullopt),
       GridInteger("PanelWidth", &TDBCtrlGrid::PanelWidth, &TDBCtrlGrid::SetPanelWidth, std::nullopt),
       GridInteger("RowCount", &TDBCtrlGrid::RowCount, &TDBCtrlGrid::SetRowCount, Int64{3}),
       Classes::IntegerProperty(
           "SelectedColor", [](const TObject& o) { return Int64{G(o).SelectedColor()}; },
           [](TObject& o, Int64 v) { G(o).SetSelectedColor(static_cast<Graphics::TColor>(v)); },
           Int64{Graphics::clNone}),
       Controls::Published::Visible(), Controls::Published::OnClick()},
      {}};
  return &info;
}

namespace {
// Registers the class during static initialisation; the comma expression merely gives the constant
// a value.
const bool registered = (Classes::RegisterClass(TDBCtrlGrid::StaticClassInfo()), true);
}

TDBCtrlGrid::TDBCtrlGrid(TComponent* AOwner) : TWinControl(AOwner), FDataLink(std::make_unique<TDBCtrlGridLink>(this)) {
  FControlStyle = {Controls::csCaptureMouse, Controls::csClickEvents, Controls::csDoubleClicks, Controls::csOpaque,
                   Controls::csAcceptsControls};
  // FPanel is set before the insertion because InsertControl and ValidateInsert tell the panel
  // from other controls by this pointer.
  FPanel = new TDBCtrlPanel(this);
  TWinControl::InsertControl(FPanel);
  // With the initial 1 column and 3 rows the link holds 3 records, and UpdateSize then makes the
  // grid 200 by 216 pixels.
  FDataLink->SetBufferCount(PanelCount());
  UpdateSize();
}

TDBCtrlGrid::~TDBCtrlGrid() {
  // The link lets go of its source first, while the panel still exists for any notification this
  // causes. The null set at the end makes DataChanged and PlacePanel return early from then on.
  FDataLink->SetDataSource(nullptr);
  // The panel and the controls on it go while the grid is whole.
  delete FPanel;
  FPanel = nullptr;
}

void TDBCtrlGrid::SetDataSource(DB::TDataSource* value) {
  if (value == DataSource()) return;
  if (DataSource()) RemoveFreeNotification(DataSource());
  FDataLink->SetDataSource(value);
  // Asks to be told when the source is destroyed; Notification then clears the link, so no
  // dangling pointer remains.
  if (value) FreeNotification(value);
  DataChanged();
}

void TDBCtrlGrid::Notification(TComponent* AComponent, Classes::TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == Classes::opRemove && FDataLink && AComponent && AComponent == DataSource()) SetDataSource(nullptr);
}

void TDBCtrlGrid::SetColCount(Integer value) {
  if (value < 1) throw Controls::EInvalidOperation("A data-control grid has at least one column");
  // The limit bounds the products: at most 100 x 100 = 10000 records in the window, and 100 x
  // 32767 = 3276700 pixels each way, which fits an Integer.
  if (value > kMaxPanelCount) throw Controls::EInvalidOperation("A data-control grid has at most 100 columns");
  if (value == FColCount) return;
  FColCount = value;
  // The new count must be stored first, since PanelCount reads it. DataChanged comes last because
  // resizing the window can shift the current record's place in it.
  FDataLink->SetBufferCount(PanelCount());
  UpdateSize();
  DataChanged();
}

void TDBCtrlGrid::SetRowCount(Integer value) {
  if (value < 1) throw Controls::EInvalidOperation("A data-control grid has at least one row");
  if (value > kMaxPanelCount) throw Controls::EInvalidOperation("A data-control grid has at most 100 rows");
  if (value == FRowCount) return;
  FRowCount = value;
  FDataLink->SetBufferCount(PanelCount());
  // The panel size is kept and the grid grows or shrinks: going from 3 to 4 rows of 72 pixels
  // takes the height from 216 to 288.
  UpdateSize();
  DataChanged();
}

void TDBCtrlGrid::SetPanelWidth(Integer value) {
  FPanelWidth = std::clamp(value, 1, kMaxPanelSize);
  UpdateSize();
}

void TDBCtrlGrid::SetSelectedColor(Graphics::TColor value) {
  if (value == FSelectedColor) return;
  FSelectedColor = value;
  // The copies don't use SelectedColor, so the live panel alone needs repainting.
  FPanel->Invalidate();
}

void TDBCtrlGrid::SetPanelHeight(Integer value) {
  FPanelHeight = std::clamp(value, 1, kMaxPanelSize);
  UpdateSize();
}

void TDBCtrlGrid::SetOrientation(TDBCtrlGridOrientation value) {
  if (value == FOrientation) return;
  FOrientation = value;
  // FPanelIndex stays, but its rectangle may not: with 2 columns and 2 rows, panel 1 moves from
  // the right of panel 0 to below it.
  PlacePanel();
  Invalidate();
}

void TDBCtrlGrid::SetPanelIndex(Integer value) {
  if (!FDataLink->Active() || value == FPanelIndex || value < 0 || value >= FDataLink->RecordCount()) return;
  // Going from panel 1 to panel 4 moves by 3 records. FPanelIndex isn't set here; it follows when
  // the link reports the move and DataChanged reads ActiveRecord.
  FDataLink->DataSet()->MoveBy(value - FPanelIndex);
}

TRect TDBCtrlGrid::PanelRect(Integer index) const {
  // With 3 columns and 2 rows, index 4 is column 1, row 1 for goVertical (4 % 3, 4 / 3), but
  // column 2, row 0 for goHorizontal (4 / 2, 4 % 2).
  const Integer col = FOrientation == goVertical ? index % FColCount : index / FRowCount;
  const Integer row = FOrientation == goVertical ? index / FColCount : index % FRowCount;
  return Graphics::Bounds(col * FPanelWidth, row * FPanelHeight, FPanelWidth, FPanelHeight);
}

void TDBCtrlGrid::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  // The panels share the grid's size; while a form is read, the panel size read wins (Loaded).
  if (ComponentState().Contains(Classes::csLoading)) return;
  // Division rounds down: a width of 500 over 3 columns gives panels of 166 and leaves 2 pixels at
  // the right. The minimum of 1 covers a grid narrower than its column count.
  FPanelWidth = std::max(Width() / FColCount, 1);
  FPanelHeight = std::max(Height() / FRowCount, 1);
  PlacePanel();
}

void TDBCtrlGrid::UpdateSize() {
  if (ComponentState().Contains(Classes::csLoading)) return;
  // SetBounds recomputes the panel size from the size the grid ends up with, so the requested
  // values are saved here and put back afterwards.
  const Integer panelWidth = FPanelWidth, panelHeight = FPanelHeight;
  SetBounds(Left(), Top(), panelWidth * FColCount, panelHeight * FRowCount);
  FPanelWidth = panelWidth;
  FPanelHeight = panelHeight;
  PlacePanel();
}

void TDBCtrlGrid::MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, Integer X, Integer Y) {
  if (Button == Controls::mbLeft)
    for (Integer i = 0; i < PanelCount(); ++i)
      if (const TRect r = PanelRect(i); X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) {
        SetPanelIndex(i);  // a panel past the last record moves nothing
        break;
      }
  TWinControl::MouseDown(Button, Shift, X, Y);
}

void TDBCtrlGrid::Loaded() {
  TWinControl::Loaded();
  // While loading, the setters skip UpdateSize, so the grid is sized here from the final counts
  // and panel size, whatever order they were read in.
  UpdateSize();
  DataChanged();
}

void TDBCtrlGrid::InsertControl(TControl* control) {
  // The panel itself goes onto the grid; sending it to FPanel would insert it into itself.
  if (control == FPanel || !FPanel) TWinControl::InsertControl(control);
  else FPanel->InsertControl(control);
}

void TDBCtrlGrid::ValidateInsert(TControl* control) {
  TWinControl::ValidateInsert(control);
  // The same rule as the panel's own, so an unsuitable control is also refused when it is
  // validated against the grid.
  if (control != FPanel && FPanel && !control->ControlStyle().Contains(Controls::csReplicatable))
    throw Controls::EInvalidOperation("Control cannot be used in a DBCtrlGrid");
}

void TDBCtrlGrid::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  // Reports the panel's controls in place of the panel, which stays internal. GetChildParent is
  // the counterpart, giving the panel as their parent.
  for (int i = 0; i < FPanel->ControlCount(); ++i)
    if (FPanel->Controls(i)->Owner() == root) proc(FPanel->Controls(i));
}

void TDBCtrlGrid::DataChanged() {
  // PaintWindow changes the active record while it paints; following those changes would move the
  // live panel and invalidate the grid in the middle of painting.
  if (FPainting || !FPanel) return;
  Integer index = 0;
  if (FDataLink->Active() && FDataLink->RecordCount() > 0) index = FDataLink->ActiveRecord();
  // A closed or empty data set puts the panel at place 0; the clamp keeps the index within the
  // layout.
  FPanelIndex = std::clamp(index, 0, PanelCount() - 1);
  PlacePanel();
  Invalidate();
}

void TDBCtrlGrid::PlacePanel() {
  if (!FPanel) return;
  FPanel->SetBoundsRect(PanelRect(FPanelIndex));
  FPanel->SetColor(Color());
}

void TDBCtrlGrid::PaintWindow(Windows::HDC dc) {
  if (FPainting) return;
  const Integer records = FDataLink->Active() ? FDataLink->RecordCount() : 0;
  if (records == 0) return;  // the live panel alone; the rest stays blank
  // The grid's Color may have changed since PlacePanel last copied it, and the copies erase with
  // the panel's colour.
  FPanel->SetColor(Color());
  const Integer current = FDataLink->ActiveRecord();
  FPainting = true;
  try {
    // With 2 records and 3 panels the loop stops after index 1, so it doesn't select a record that
    // isn't there.
    for (Integer i = 0; i < std::min(records, PanelCount()); ++i) {
      if (i == FPanelIndex) continue;  // the live controls paint the current record
      FDataLink->SetActiveRecord(i);
      PaintCopy(dc, i);
    }
  } catch (...) {
    // The record is put back before FPainting drops, here and on the normal path, so that a
    // notification from this call is still ignored by DataChanged.
    FDataLink->SetActiveRecord(current);
    FPainting = false;
    throw;
  }
  FDataLink->SetActiveRecord(current);
  FPainting = false;
}

void TDBCtrlGrid::PaintCopy(Windows::HDC dc, Integer index) {
  const TRect r = PanelRect(index);
  // Must live until PaintTo returns: the mark makes data-aware controls draw the field of the
  // record just made active, not their stored caption.
  PaintingCopies copies(FPanel);
  FPanel->PaintTo(dc, r.Left, r.Top);
}

}  // namespace ZelPlatform::DBCGrids
