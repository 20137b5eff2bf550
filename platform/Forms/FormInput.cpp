// A form's input: window-system events become the host's mouse and key messages for the control
// under the pointer or the focused one; the form's own keys (Tab, the edit shortcuts).
#include <iterator>

#include "Forms.hpp"
#include "XWindows.hpp"

namespace ZelPlatform::Forms {

using Controls::TControl;
using Controls::TShiftState;
using Controls::TWinControl;
using Windows::UINT;
using Windows::WORD;
using Windows::WPARAM;

namespace {

TShiftState ShiftOf(std::uint16_t state) {
  TShiftState shift;
  if (state & XWindows::kShiftMask) shift.Include(Controls::ssShift);
  if (state & XWindows::kControlMask) shift.Include(Controls::ssCtrl);
  if (state & XWindows::kAltMask) shift.Include(Controls::ssAlt);
  if (state & XWindows::kButton1Mask) shift.Include(Controls::ssLeft);
  if (state & XWindows::kButton2Mask) shift.Include(Controls::ssMiddle);
  if (state & XWindows::kButton3Mask) shift.Include(Controls::ssRight);
  return shift;
}

// The MK_ flags of the buttons and keys held.
WPARAM KeysOf(std::uint16_t state) {
  WPARAM keys = 0;
  if (state & XWindows::kShiftMask) keys |= Windows::MK_SHIFT;
  if (state & XWindows::kControlMask) keys |= Windows::MK_CONTROL;
  if (state & XWindows::kButton1Mask) keys |= Windows::MK_LBUTTON;
  if (state & XWindows::kButton2Mask) keys |= Windows::MK_MBUTTON;
  if (state & XWindows::kButton3Mask) keys |= Windows::MK_RBUTTON;
  return keys;
}

// The messages of the buttons 1 (left), 2 (middle) and 3 (right), pressed and released, and the
// MK_ flag of each.
struct TButtonMessages {
  UINT Down, Up;
  WPARAM Flag;
};
constexpr TButtonMessages kButtonMessages[] = {{Windows::WM_LBUTTONDOWN, Windows::WM_LBUTTONUP, Windows::MK_LBUTTON},
                                               {Windows::WM_MBUTTONDOWN, Windows::WM_MBUTTONUP, Windows::MK_MBUTTON},
                                               {Windows::WM_RBUTTONDOWN, Windows::WM_RBUTTONUP, Windows::MK_RBUTTON}};

// The virtual-key codes of the keys whose symbols are no letter or digit.
struct TKeyCode {
  std::uint32_t Sym;
  WORD Key;
};
constexpr TKeyCode kKeyCodes[] = {
    {0xFF08, Windows::VK_BACK},
    {0xFF09, Windows::VK_TAB},
    {0xFE20, Windows::VK_TAB},
    {0xFF0D, Windows::VK_RETURN},
    {0xFF8D, Windows::VK_RETURN},
    {0xFF1B, Windows::VK_ESCAPE},
    {0x0020, Windows::VK_SPACE},
    {0xFF55, Windows::VK_PRIOR},
    {0xFF56, Windows::VK_NEXT},
    {0xFF57, Windows::VK_END},
    {0xFF50, Windows::VK_HOME},
    {0xFF51, Windows::VK_LEFT},
    {0xFF52, Windows::VK_UP},
    {0xFF53, Windows::VK_RIGHT},
    {0xFF54, Windows::VK_DOWN},
    {0xFF63, Windows::VK_INSERT},
    {0xFFFF, Windows::VK_DELETE},
    {0xFFE1, Windows::VK_SHIFT},
    {0xFFE2, Windows::VK_SHIFT},
    {0xFFE3, Windows::VK_CONTROL},
    {0xFFE4, Windows::VK_CONTROL},
    {0xFFE9, Windows::VK_MENU},
    {0xFFEA, Windows::VK_MENU},
    {0xFFE5, Windows::VK_CAPITAL},
    {0x003B, 0xBA},
    {0x003D, 0xBB},
    {0x002C, 0xBC},
    {0x002D, 0xBD},
    {0x002E, 0xBE},
    {0x002F, 0xBF},
    {0x0060, 0xC0},
    {0x005B, 0xDB},
    {0x005C, 0xDC},
    {0x005D, 0xDD},
    {0x0027, 0xDE},
};

// The virtual-key code of a key's unshifted symbol; 0 for keys the host has no code for.
WORD VirtualKeyOf(std::uint32_t sym) {
  if (sym >= 'a' && sym <= 'z') return static_cast<WORD>(sym - 'a' + 'A');
  if ((sym >= 'A' && sym <= 'Z') || (sym >= '0' && sym <= '9')) return static_cast<WORD>(sym);
  if (sym >= 0xFFBE && sym <= 0xFFC9) return static_cast<WORD>(Windows::VK_F1 + (sym - 0xFFBE));  // F1 .. F12
  for (const TKeyCode& k : kKeyCodes)
    if (k.Sym == sym) return k.Key;
  return 0;
}

// The edit shortcuts: the key, the one modifier held with it, and the command it sends.
struct TEditShortCut {
  WORD Key;
  Controls::TShiftStateItem Modifier;
  UINT Command;
};
constexpr TEditShortCut kEditShortCuts[] = {
    {'X', Controls::ssCtrl, Windows::WM_CUT},   {Windows::VK_DELETE, Controls::ssShift, Windows::WM_CUT},
    {'C', Controls::ssCtrl, Windows::WM_COPY},  {Windows::VK_INSERT, Controls::ssCtrl, Windows::WM_COPY},
    {'V', Controls::ssCtrl, Windows::WM_PASTE}, {Windows::VK_INSERT, Controls::ssShift, Windows::WM_PASTE},
};

constexpr TShiftState kModifiers{Controls::ssShift, Controls::ssCtrl, Controls::ssAlt};

// The character a key types as the host's WM_CHAR has it: Ctrl with a letter types its control
// character, Alt types none.
std::uint32_t CharOf(const XWindows::TEvent& event, TShiftState shift) {
  if (shift.Contains(Controls::ssAlt)) return 0;
  if (shift.Contains(Controls::ssCtrl)) {
    const std::uint32_t c = event.Char | 0x20;
    return c >= 'a' && c <= 'z' ? c - 'a' + 1 : 0;
  }
  return event.Char;
}

// The windowed control that gets a mouse message at `pos` of the form: the deepest shown one there;
// null when that is disabled.
TWinControl* WinControlAt(TWinControl* form, Graphics::TPoint pos) {
  TWinControl* at = form;
  for (;;) {
    auto* child = dynamic_cast<TWinControl*>(at->ControlAtPos(pos, true, true));
    if (!child) return at;
    if (!child->Enabled()) return nullptr;
    pos = {Graphics::ClampToInteger(SysUtils::Int64{pos.X} - child->Left()),
           Graphics::ClampToInteger(SysUtils::Int64{pos.Y} - child->Top())};
    at = child;
  }
}

}  // namespace

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (control == ActiveControl()) return;
  if (control && (control == this || control->RootControl() != this))
    throw Controls::EInvalidOperation("Invalid ActiveControl value");
  if (ComponentState().Contains(Classes::csLoading)) {
    if (FPendingActiveControl) RemoveFreeNotification(FPendingActiveControl);
    FPendingActiveControl = control;
    if (control) FreeNotification(control);
    return;
  }
  // The form focusing itself leaves no control focused.
  if (control) control->SetFocus();
  else SetFocus();
}

void TCustomForm::Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == Classes::opRemove && AComponent == FPendingActiveControl) FPendingActiveControl = nullptr;
}

bool TCustomForm::IsShortCut(WORD key, TShiftState shift) {
  const TShiftState modifiers = shift * kModifiers;
  if (key == Windows::VK_TAB && !modifiers.Contains(Controls::ssCtrl) && !modifiers.Contains(Controls::ssAlt)) {
    SelectNext(ActiveControl(), !modifiers.Contains(Controls::ssShift));
    return true;
  }
  for (const TEditShortCut& s : kEditShortCuts) {
    if (s.Key != key || modifiers != TShiftState{s.Modifier}) continue;
    TControl* target = SelectedControl() ? SelectedControl() : ActiveControl();
    if (!target || !target->HandlesMessage(s.Command)) return false;
    target->Perform(s.Command, 0, 0);
    return true;
  }
  return false;
}

void TCustomForm::HandleInputEvent(const XWindows::TEvent& event) {
  using XWindows::TEventKind;
  const TShiftState shift = ShiftOf(event.State);
  Controls::SetKeyboardShiftState(shift * kModifiers);
  WPARAM keys = KeysOf(event.State);
  switch (event.Kind) {
    case TEventKind::ButtonPress:
    case TEventKind::ButtonRelease:
    case TEventKind::Motion: {
      UINT msg = Windows::WM_MOUSEMOVE;
      if (event.Kind != TEventKind::Motion) {
        if (event.Button < 1 || event.Button > static_cast<int>(std::size(kButtonMessages))) return;  // the wheel
        const TButtonMessages& b = kButtonMessages[event.Button - 1];
        // The flags are those held after the event: the button pressed is among them, the one
        // released is not.
        const bool press = event.Kind == TEventKind::ButtonPress;
        msg = press ? b.Down : b.Up;
        keys = press ? keys | b.Flag : keys & ~b.Flag;
      }
      TControl* capture = Controls::GetCaptureControl();
      TWinControl* receiver = nullptr;
      if (capture && capture->RootControl() == this) {
        receiver = dynamic_cast<TWinControl*>(capture);
        if (!receiver) receiver = capture->Parent();
      } else {
        receiver = WinControlAt(this, {event.X, event.Y});
      }
      if (!receiver) return;
      const Graphics::TPoint origin = receiver->OriginInRoot();
      receiver->Perform(msg, keys, Windows::MakeLParam(Graphics::ClampToInteger(SysUtils::Int64{event.X} - origin.X),
                                                         Graphics::ClampToInteger(SysUtils::Int64{event.Y} - origin.Y)));
      return;
    }
    case TEventKind::KeyPress:
    case TEventKind::KeyRelease: {
      const WORD key = VirtualKeyOf(event.KeySym);
      if (!key) return;
      const bool press = event.Kind == TEventKind::KeyPress;
      auto focused = [this]() -> TWinControl* {
        TWinControl* c = ActiveControl();
        return c && c->CanFocus() ? c : this;
      };
      // The repeat count, Alt, the key's previous state (down for a repeat or a release), released.
      const auto data =
          static_cast<Windows::LPARAM>(1u | (shift.Contains(Controls::ssAlt) ? 1u << 29 : 0u) |
                                       (press && !event.Repeat ? 0u : 1u << 30) | (press ? 0u : 1u << 31));
      if (!press) {
        focused()->Perform(Windows::WM_KEYUP, key, data);
        return;
      }
      if (IsShortCut(key, shift * kModifiers)) return;
      focused()->Perform(Windows::WM_KEYDOWN, key, data);
      if (const std::uint32_t c = CharOf(event, shift)) focused()->Perform(Windows::WM_CHAR, c, data);
      return;
    }
    default: return;
  }
}

}  // namespace ZelPlatform::Forms
