// Input: the mouse messages of every control, the mouse capture, graphic children getting their
// parent's mouse messages, keys, focus and the tab order.
#include <algorithm>

#include "Controls.hpp"

namespace ZelPlatform::Controls {

using Classes::Int64;
using Windows::GetXLParam;
using Windows::GetYLParam;

namespace {

// A function-local static is built at its first use, so it is ready even for code that runs during
// static initialization. KeysToShiftState reads Alt from it, and the key handlers pass it on
// whole.
TShiftState& ShiftState() {
  static TShiftState state;
  return state;
}

TControl*& Capture() {
  static TControl* capture = nullptr;
  return capture;
}

// One range test is enough because the mouse message numbers are consecutive, from the move
// through the double clicks of the left and right buttons. The wheel message lies above the range
// and is not routed to graphic children.
bool IsMouseMessage(UINT msg) { return msg >= Windows::WM_MOUSEMOVE && msg <= Windows::WM_MBUTTONUP; }

// The window of a control for a focus message; none is made for it.
WPARAM HandleOf(TWinControl* control) {
  // HandleAllocated must be asked first, because Handle() creates a missing window.
  return control && control->HandleAllocated() ? static_cast<WPARAM>(control->Handle()) : 0;
}

// Walks up the parents starting with the control itself, so a control counts as within itself. A
// null control gives false.
bool Within(const TControl* control, const TControl* ancestor) {
  for (const TControl* c = control; c; c = c->Parent())
    if (c == ancestor) return true;
  return false;
}

}  // namespace

TShiftState KeyboardShiftState() { return ShiftState(); }
void SetKeyboardShiftState(TShiftState value) { ShiftState() = value; }

TShiftState KeysToShiftState(WPARAM keys) {
  TShiftState shift;
  if (keys & Windows::MK_SHIFT) shift.Include(ssShift);
  if (keys & Windows::MK_CONTROL) shift.Include(ssCtrl);
  if (keys & Windows::MK_LBUTTON) shift.Include(ssLeft);
  if (keys & Windows::MK_RBUTTON) shift.Include(ssRight);
  if (keys & Windows::MK_MBUTTON) shift.Include(ssMiddle);
  // The key flags of a mouse message have no bit for Alt, so it comes from the keyboard state last
  // set through SetKeyboardShiftState.
  if (KeyboardShiftState().Contains(ssAlt)) shift.Include(ssAlt);
  return shift;
}

TControl* GetCaptureControl() { return Capture(); }
// The pointer is not owned. ForgetControl clears it when the captured control, or a parent of it,
// is removed from its tree.
void SetCaptureControl(TControl* control) { Capture() = control; }

// --- TControl: the mouse ---

bool TControl::TakesClipboardCommands() const {
  return HandlesMessage(WM_CUT) || HandlesMessage(WM_COPY) || HandlesMessage(WM_PASTE);
}

void TControl::SetMouseCapture(bool value) {
  // Capture is simply taken over from any earlier holder, but it is given up only if
  // MouseCapture() says this control has it.
  if (value) SetCaptureControl(this);
  else if (MouseCapture()) SetCaptureControl(nullptr);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::WMMouseMove(TMessage& m) {
  MouseMove(KeysToShiftState(m.WParam), GetXLParam(m.LParam), GetYLParam(m.LParam));
}

void TControl::WMLButtonDown(TMessage& m) {
  // A windowed control takes the focus before OnMouseDown runs, so the OnExit of the control
  // losing it comes first. A control without a window that handles cut, copy or paste only becomes
  // the selected one, and the focus stays where it is.
  if (auto* self = dynamic_cast<TWinControl*>(this)) {
    if (self->TabStop() && self->CanFocus() && !self->Focused()) self->SetFocus();
  } else if (TakesClipboardCommands()) {
    if (TWinControl* root = RootControl()) root->SelectControl(this);
  }
  if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
  // Remembers that the press began on this control. WMLButtonUp clicks only if it finds this flag,
  // so a button released here after being pressed elsewhere is no click.
  if (FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
  MouseDown(mbLeft, KeysToShiftState(m.WParam), GetXLParam(m.LParam), GetYLParam(m.LParam));
}

void TControl::WMLButtonUp(TMessage& m) {
  // The capture is given up before Click and OnMouseUp run, so a handler can set a new capture
  // without losing it here.
  if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
  const Integer x = GetXLParam(m.LParam), y = GetYLParam(m.LParam);
  if (FControlState.Contains(csClicked)) {
    // Cleared before Click, so that a button-up message arriving while the click handler runs does
    // not click again.
    FControlState.Exclude(csClicked);
    const TRect client = ClientRect();
    // Right and bottom are exclusive: with a client area from 0 to 75, a release at x = 74 clicks
    // and one at x = 75 does not. Click comes before OnMouseUp.
    if (x >= client.Left && x < client.Right && y >= client.Top && y < client.Bottom) Click();
  }
  MouseUp(mbLeft, KeysToShiftState(m.WParam), x, y);
}

void TControl::WMRButtonDown(TMessage& m) {
  MouseDown(mbRight, KeysToShiftState(m.WParam), GetXLParam(m.LParam), GetYLParam(m.LParam));
}
void TControl::WMRButtonUp(TMessage& m) {
  MouseUp(mbRight, KeysToShiftState(m.WParam), GetXLParam(m.LParam), GetYLParam(m.LParam));
}
void TControl::WMMButtonDown(TMessage& m) {
  MouseDown(mbMiddle, KeysToShiftState(m.WParam), GetXLParam(m.LParam), GetYLParam(m.LParam));
}
void TControl::WMMButtonUp(TMessage& m) {
  MouseUp(mbMiddle, KeysToShiftState(m.WParam), GetXLParam(m.LParam), GetYLParam(m.LParam));
}

// --- TWinControl: graphic children, keys ---

TControl* TWinControl::ControlAtPos(TPoint pos, bool allowDisabled, bool allowWinControls) const {
  auto hit = [&](const TControl* c) {
    return c->Visible() && (allowDisabled || c->Enabled()) && pos.X >= c->Left() &&
           pos.X < Int64{c->Left()} + c->Width() && pos.Y >= c->Top() && pos.Y < Int64{c->Top()} + c->Height();
  };
  if (allowWinControls)
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it)
      if (dynamic_cast<TWinControl*>(*it) && hit(*it)) return *it;
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it)
    if (!dynamic_cast<TWinControl*>(*it) && hit(*it)) return *it;
  return nullptr;
}

void TWinControl::WndProc(TMessage& m) {
  if (IsMouseMessage(m.Msg)) {
    // A graphic child holding the capture, or else the one under the pointer, takes the message.
    TControl* capture = GetCaptureControl();
    TControl* target = nullptr;
    const TPoint pos{GetXLParam(m.LParam), GetYLParam(m.LParam)};
    if (capture && capture->Parent() == this && !dynamic_cast<TWinControl*>(capture)) target = capture;
    else if (!capture) target = ControlAtPos(pos, false);
    if (target) {
      m.Result = target->Perform(m.Msg, m.WParam, Windows::MakeLParam(Graphics::ClampToInteger(Int64{pos.X} - target->Left()),
                                                                  Graphics::ClampToInteger(Int64{pos.Y} - target->Top())));
      return;
    }
  }
  TControl::WndProc(m);
}

void TWinControl::KeyDown(WORD& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}
void TWinControl::KeyUp(WORD& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}
void TWinControl::KeyPress(char& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

void TWinControl::WMKeyDown(TMessage& m) {
  // The handlers get this local copy by reference. What they change in it is not written back to
  // the message.
  auto key = static_cast<WORD>(m.WParam);
  KeyDown(key, KeyboardShiftState());
}

void TWinControl::WMKeyUp(TMessage& m) {
  auto key = static_cast<WORD>(m.WParam);
  KeyUp(key, KeyboardShiftState());
}

void TWinControl::WMChar(TMessage& m) {
  // Characters beyond one byte reach the handlers of the message only.
  if (m.WParam > 0xFF) return;
  char key = static_cast<char>(m.WParam);
  KeyPress(key);
}

// --- TWinControl: focus ---

int TWinControl::TabOrder() const {
  // Without a parent there is no tab list, which -1 stands for. Otherwise the order is the current
  // index in the parent's list, not a stored number.
  if (!Parent()) return -1;
  const auto& list = Parent()->FTabList;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(int value) {
  // Read from a form, the orders are put in place together once the form is read.
  if (!Parent() || ComponentState().Contains(Classes::csLoading)) {
    FPendingTabOrder = value;
    return;
  }
  auto& list = Parent()->FTabList;
  if (!list.empty()) {
    const auto at = static_cast<std::size_t>(std::clamp(value, 0, static_cast<int>(list.size()) - 1));
    if (list[at] == this) return;  // in its place already
  }
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  const auto at = static_cast<std::size_t>(std::clamp(value, 0, static_cast<int>(list.size())));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), this);
}

void TWinControl::FixupTabList() {
  // The children read with an order within the list are moved to their places in the order of the
  // places, one by one (the last one read for a place wins).
  std::vector<TWinControl*> placed(FTabList.size(), nullptr);
  for (TWinControl* c : FTabList) {
    const int order = std::exchange(c->FPendingTabOrder, -1);
    if (order >= 0 && static_cast<std::size_t>(order) < placed.size()) placed[static_cast<std::size_t>(order)] = c;
  }
  // When every place has its child (as the form writer stores them), each move leaves the ones before
  // it where they are, so the list ends as the places say: no need to move them one by one.
  if (std::find(placed.begin(), placed.end(), nullptr) == placed.end()) {
    FTabList = std::move(placed);
    return;
  }
  for (std::size_t i = 0; i < placed.size(); ++i)
    if (placed[i]) placed[i]->SetTabOrder(static_cast<int>(i));
}

bool TWinControl::CanFocus() const {
  const TWinControl* root = RootControl();
  // The top-level control itself cannot be focused this way, since it is the one that records
  // which control of its tree has the focus.
  if (!root || root == this) return false;
  // One hidden or disabled parent is enough to refuse the focus. The loop stops before the
  // top-level control, whose own state is not considered.
  for (const TControl* c = this; c != root; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

TWinControl* TWinControl::FocusedControl() const {
  const TWinControl* root = RootControl();
  return root ? root->FFocusedControl : nullptr;
}

TControl* TWinControl::SelectedControl() const {
  const TWinControl* root = RootControl();
  return root ? root->FSelectedControl : nullptr;
}

void TWinControl::SelectControl(TControl* control) {
  TWinControl* root = RootControl();
  // A control from another tree is ignored, while null clears the selection.
  if (root && (!control || control->RootControl() == root)) root->FSelectedControl = control;
}

bool TWinControl::Focused() const { return Parent() && FocusedControl() == this; }

void TWinControl::SetFocus() {
  // A top-level control focusing itself takes the focus from its controls.
  if (!Parent()) return SetFocusedControl(nullptr);
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  RootControl()->SetFocusedControl(this);
}

void TWinControl::SetFocusedControl(TWinControl* control) {
  // Set before the early return, so that focusing the control that already has the focus still
  // takes the selection back from a graphic control.
  FSelectedControl = control;
  TWinControl* previous = FFocusedControl;
  if (previous == control) return;
  // Recorded before any message is sent, so that an OnExit handler already sees the new focus and
  // may change it.
  FFocusedControl = control;
  if (previous) previous->Perform(Windows::WM_KILLFOCUS, HandleOf(control), 0);
  // An OnExit handler may have moved the focus on.
  if (control && FFocusedControl == control) control->Perform(Windows::WM_SETFOCUS, HandleOf(previous), 0);
}

void TWinControl::ForgetControl(const TControl* control) {
  // The fields are cleared without focus messages, so a control being removed gets no OnExit.
  // Within also catches the case where a descendant of the removed control holds the focus, the
  // selection or the capture.
  if (FFocusedControl && Within(FFocusedControl, control)) FFocusedControl = nullptr;
  if (FSelectedControl && Within(FSelectedControl, control)) FSelectedControl = nullptr;
  if (GetCaptureControl() && Within(GetCaptureControl(), control)) SetCaptureControl(nullptr);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
  // Each control is followed by its own children: for A with a child A1, then B, the list is A,
  // A1, B.
  for (TWinControl* c : FTabList) {
    list.push_back(c);
    c->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::SelectNext(TWinControl* current, bool forward) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  const auto n = static_cast<std::ptrdiff_t>(list.size());
  // Equals n if current is null or not in this tree.
  const std::ptrdiff_t at = std::find(list.begin(), list.end(), current) - list.begin();
  // Without a current control the first (or the last) one comes first.
  std::ptrdiff_t i = at == n ? (forward ? n - 1 : 0) : at;
  for (std::ptrdiff_t step = 0; step < n; ++step) {
    // Going back adds n - 1 instead of subtracting 1, which keeps the remainder from being
    // negative. With four controls, going back from 0 gives (0 + 3) % 4 = 3.
    i = (i + (forward ? 1 : n - 1)) % n;
    TWinControl* c = list[static_cast<std::size_t>(i)];
    // Back at the start, so no other control can take the focus.
    if (c == current) break;
    if (c->TabStop() && c->CanFocus()) {
      c->SetFocus();
      return c;
    }
  }
  return nullptr;
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::WMSetFocus(TMessage& /*message*/) {
  // Done before the handler, so the control is marked for painting even if OnEnter raises.
  Invalidate();
  DoEnter();
}

void TWinControl::WMKillFocus(TMessage& /*message*/) {
  Invalidate();
  DoExit();
}

}  // namespace ZelPlatform::Controls
