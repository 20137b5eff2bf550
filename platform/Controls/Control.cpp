// TControl: bounds, attributes, message dispatch and the published properties shared by controls.
#include <algorithm>

#include "Controls.hpp"

namespace ZelPlatform::Controls {

using Classes::Int64;
using Classes::TObject;
using Classes::TPropInfo;

// The names stand in the order of the enumerators, alNone at 0 to alClient at 5. The Align
// property passes the enumerator as that number, so a new value needs its name at the same
// position.
const Classes::TEnumTypeInfo TAlignInfo{"TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"}};
const Classes::TEnumTypeInfo TAlignmentInfo{"TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"}};

// Searches this map first, then each Parent in turn, so a class's handler hides an ancestor's for
// the same message. The result points into the map's own vector, so the map must stay alive and
// unchanged while it is used.
const TMessageMap::Handler* TMessageMap::Find(UINT msg) const {
  for (const TMessageMap* map = this; map; map = map->Parent)
    for (const auto& [number, handler] : map->Handlers)
      if (number == msg) return &handler;
  return nullptr;
}

// --- published properties shared by control classes ---

namespace Published {

namespace {
// The cast is unchecked: these properties may be listed only in the tables of classes derived from
// TControl.
const TControl& C(const TObject& o) { return static_cast<const TControl&>(o); }
TControl& C(TObject& o) { return static_cast<TControl&>(o); }
}  // namespace

// Each setter goes through SetBounds with the other three values kept, so setting all four
// properties can move the control and realign its parent up to four times.
std::vector<TPropInfo> Bounds() {
  return {Classes::IntegerProperty(
              "Left", [](const TObject& o) { return Int64{C(o).Left()}; },
              [](TObject& o, Int64 v) { C(o).SetLeft(static_cast<Integer>(v)); }),
          Classes::IntegerProperty(
              "Top", [](const TObject& o) { return Int64{C(o).Top()}; },
              [](TObject& o, Int64 v) { C(o).SetTop(static_cast<Integer>(v)); }),
          Classes::IntegerProperty(
              "Width", [](const TObject& o) { return Int64{C(o).Width()}; },
              [](TObject& o, Int64 v) { C(o).SetWidth(static_cast<Integer>(v)); }),
          Classes::IntegerProperty(
              "Height", [](const TObject& o) { return Int64{C(o).Height()}; },
              [](TObject& o, Int64 v) { C(o).SetHeight(static_cast<Integer>(v)); })};
}

TPropInfo Align() {
  return Classes::EnumProperty(
      "Align", &TAlignInfo, [](const TObject& o) { return static_cast<int>(C(o).Align()); },
      [](TObject& o, int v) { C(o).SetAlign(static_cast<TAlign>(v)); }, alNone);
}

TPropInfo Caption() {
  return Classes::StringProperty(
      "Caption", [](const TObject& o) { return C(o).Caption(); },
      [](TObject& o, const std::string& v) { C(o).SetCaption(v); }, std::string());
}

// `def` is a parameter because classes differ in their default colour.
TPropInfo Color(TColor def) {
  return Classes::IntegerProperty(
      "Color", [](const TObject& o) { return Int64{C(o).Color()}; },
      [](TObject& o, Int64 v) { C(o).SetColor(static_cast<TColor>(v)); }, Int64{def});
}

TPropInfo Enabled() {
  return Classes::BooleanProperty(
      "Enabled", [](const TObject& o) { return C(o).Enabled(); }, [](TObject& o, bool v) { C(o).SetEnabled(v); }, true);
}

TPropInfo Font() {
  return Classes::ObjectProperty("Font", [](const TObject& o) -> Classes::TPersistent* { return C(o).Font(); });
}

TPropInfo Visible() {
  return Classes::BooleanProperty(
      "Visible", [](const TObject& o) { return C(o).Visible(); }, [](TObject& o, bool v) { C(o).SetVisible(v); }, true);
}

// The accessor returns the event field by reference, so one function serves both reading and
// assigning the handler.
TPropInfo OnClick() {
  return Classes::EventProperty<TControl, TNotifyEvent>(
      "OnClick", +[](TControl& c) -> TNotifyEvent& { return c.OnClick; });
}

TPropInfo OnMouseDown() {
  return Classes::EventProperty<TControl, TMouseEvent>(
      "OnMouseDown", +[](TControl& c) -> TMouseEvent& { return c.OnMouseDown; });
}

TPropInfo OnMouseMove() {
  return Classes::EventProperty<TControl, TMouseMoveEvent>(
      "OnMouseMove", +[](TControl& c) -> TMouseMoveEvent& { return c.OnMouseMove; });
}

TPropInfo OnMouseUp() {
  return Classes::EventProperty<TControl, TMouseEvent>(
      "OnMouseUp", +[](TControl& c) -> TMouseEvent& { return c.OnMouseUp; });
}

// TabOrder and TabStop cast to TWinControl, not TControl, so only windowed classes may list them.
TPropInfo TabOrder() {
  return Classes::IntegerProperty(
      "TabOrder", [](const TObject& o) { return Int64{static_cast<const TWinControl&>(o).TabOrder()}; },
      [](TObject& o, Int64 v) { static_cast<TWinControl&>(o).SetTabOrder(static_cast<int>(v)); });
}

TPropInfo TabStop(bool def) {
  return Classes::BooleanProperty(
      "TabStop", [](const TObject& o) { return static_cast<const TWinControl&>(o).TabStop(); },
      [](TObject& o, bool v) { static_cast<TWinControl&>(o).SetTabStop(v); }, def);
}

TPropInfo OnResize() {
  return Classes::EventProperty<TControl, TNotifyEvent>(
      "OnResize", +[](TControl& c) -> TNotifyEvent& { return c.OnResize; });
}

}  // namespace Published

// --- TControl ---

const Classes::TClassInfo* TControl::StaticClassInfo() {
  // Built on the first call, which also builds the ancestor's info, so the order in which source
  // files are initialized does not matter.
  static const Classes::TClassInfo info{"TControl", TComponent::StaticClassInfo(), nullptr, Published::Bounds(), {}};
  return &info;
}

const TMessageMap* TControl::StaticMessageMap() {
  // The null parent makes this the end of the chain: a message found neither here nor in a
  // descendant's map goes to DefaultHandler.
  static const TMessageMap map{nullptr,
                               {MessageHandler(Windows::WM_MOUSEMOVE, &TControl::WMMouseMove),
                                MessageHandler(Windows::WM_LBUTTONDOWN, &TControl::WMLButtonDown),
                                MessageHandler(Windows::WM_LBUTTONUP, &TControl::WMLButtonUp),
                                MessageHandler(Windows::WM_RBUTTONDOWN, &TControl::WMRButtonDown),
                                MessageHandler(Windows::WM_RBUTTONUP, &TControl::WMRButtonUp),
                                MessageHandler(Windows::WM_MBUTTONDOWN, &TControl::WMMButtonDown),
                                MessageHandler(Windows::WM_MBUTTONUP, &TControl::WMMButtonUp)}};
  return &map;
}

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>()) {
  FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  // Changes made inside the font object bypass the control's setters, so this event is what marks
  // the picture out of date for them.
  FFont->OnChange = TNotifyEvent::Method(this, &TControl::FontChanged);
}

TControl::~TControl() {
  if (FParent) FParent->RemoveControl(this);
  // A control without a parent skips RemoveControl but may still hold the mouse; the capture must
  // not keep pointing to a destroyed control.
  if (MouseCapture()) SetCaptureControl(nullptr);
}

void TControl::SetParent(TWinControl* value) {
  if (value == FParent) return;
  // Validation comes before removal, so when the new parent raises EInvalidOperation the control
  // is still on its old one.
  if (value) value->ValidateInsert(this);
  if (FParent) FParent->RemoveControl(this);
  if (value) value->InsertControl(this);
}

void TControl::SetParentComponent(TComponent* value) {
  // A null value or a component that is not a windowed control is ignored, and the present parent
  // stays.
  if (auto* parent = dynamic_cast<TWinControl*>(value)) SetParent(parent);
}

void TControl::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  // Clamping comes before the comparison: a width of -5 given to a control already 0 wide counts
  // as no change.
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  // Must be worked out before the fields are overwritten. A pure move leaves it false and raises
  // no OnResize.
  const bool resized = AWidth != FWidth || AHeight != FHeight;
  Invalidate();
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  Invalidate();
  // The parent lays out first, so Resize runs after any bounds that layout gave this control.
  RequestAlign();
  if (resized) Resize();
}

TPoint TControl::OriginInRoot() const {
  Int64 x = 0, y = 0;
  // Stops at the top-level control without adding its own position: a control at (10, 5) on a
  // panel at (20, 30) on a form at (100, 100) gives (30, 35).
  for (const TControl* c = this; c->FParent; c = c->FParent) {
    x += c->FLeft;
    y += c->FTop;
  }
  return TPoint{Graphics::ClampToInteger(x), Graphics::ClampToInteger(y)};
}

TWinControl* TControl::RootControl() const {
  const TControl* c = this;
  while (c->FParent) c = c->FParent;
  // Null when the topmost control has no window, such as a graphic control without a parent;
  // Invalidate and Update then do nothing.
  return dynamic_cast<TWinControl*>(const_cast<TControl*>(c));
}

void TControl::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  Invalidate();
  RequestAlign();
}

// A control on a hidden parent is not showing, though its own FVisible stays true.
bool TControl::Showing() const {
  for (const TControl* c = this; c; c = c->FParent)
    if (!c->FVisible) return false;
  return true;
}

void TControl::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  Invalidate();
  // Called last, so an override already reads the new value from Enabled().
  EnabledChanged();
}

void TControl::SetAlign(TAlign value) {
  if (value == FAlign) return;
  FAlign = value;
  RequestAlign();
}

void TControl::SetColor(TColor value) {
  if (value == FColor) return;
  FColor = value;
  Invalidate();
}

void TControl::SetCaption(const std::string& value) {
  if (value == FCaption) return;
  FCaption = value;
  Invalidate();
}

void TControl::FontChanged(TObject* /*sender*/) { Invalidate(); }

// One flag on the top-level control stands for the whole tree, so a change in any control makes
// the entire picture out of date. Nothing is painted here.
void TControl::Invalidate() {
  if (TWinControl* root = RootControl()) root->FSurfaceValid = false;
}

void TControl::Update() {
  if (TWinControl* root = RootControl()) root->Update();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

void TControl::BringToFront() {
  if (!FParent) return;
  auto& list = FParent->FControls;
  const auto it = std::find(list.begin(), list.end(), this);
  // The list runs bottom first, so the front is its end. Moving B in A, B, C, D gives A, C, D, B;
  // the siblings keep their order.
  if (it != list.end()) std::rotate(it, it + 1, list.end());
  Invalidate();
}

void TControl::SendToBack() {
  if (!FParent) return;
  auto& list = FParent->FControls;
  const auto it = std::find(list.begin(), list.end(), this);
  // The reverse rotation: moving C in A, B, C, D gives C, A, B, D. The tab order is a separate
  // list and does not change.
  if (it != list.end()) std::rotate(list.begin(), it, it + 1);
  Invalidate();
}

LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage message{Msg, WParam, LParam, 0};
  WndProc(message);
  return message.Result;
}

void TControl::WndProc(TMessage& message) { Dispatch(message); }

void TControl::Dispatch(TMessage& message) {
  // MessageMap is virtual, so the search starts at the map of the object's actual class.
  if (const TMessageMap::Handler* handler = MessageMap()->Find(message.Msg)) (*handler)(*this, message);
  else DefaultHandler(message);
}

// A handler must pass the map of the class that declares it, not MessageMap(). For an object of a
// derived class with its own map, MessageMap()'s parent could lead back to the same handler, which
// would then call itself without end.
void TControl::Inherited(const TMessageMap* map, TMessage& message) {
  const TMessageMap::Handler* handler = map && map->Parent ? map->Parent->Find(message.Msg) : nullptr;
  if (handler) (*handler)(*this, message);
  else DefaultHandler(message);
}

void TControl::DefaultHandler(TMessage& /*message*/) {}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::RequestAlign() {
  if (FParent) FParent->Realign();
}

void TControl::Loaded() {
  // The parent's layout is left to the parent: every parent of a control read from a form is read
  // with it (its own Loaded aligns it) or is the root (loaded last), or, not being loaded, aligned
  // itself at every change. So a parent aligns once after loading, not once for each child.
  TComponent::Loaded();
}

}  // namespace ZelPlatform::Controls
