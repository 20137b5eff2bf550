// Controls: visual components placed on one another. TControl has bounds, visibility, alignment,
// colour, font, style and state, and receives messages through a message map per class; TWinControl
// has a window handle and child controls; TGraphicControl draws on its parent's device context;
// TCustomControl is a windowed control with a canvas of its own.
//
// The display is headless: windows have no pixels of their own. A top-level windowed control keeps
// an off-screen device bitmap of its size while its window exists; Invalidate marks it out of date,
// Update paints the whole control tree into it, and a canvas used outside painting draws into it.
// PaintTo paints a control and its children into any device context.
//
// Input arrives as the host's messages: mouse messages go to the windowed control under the
// pointer, which passes them on to the graphic child under it (or holding the mouse capture); key
// messages go to the focused windowed control. The focus of a top-level control's tree is kept by
// that control: SetFocus, CanFocus, Focused, TabStop and TabOrder work as on the host.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Classes.hpp"
#include "Graphics.hpp"
#include "Window.hpp"

namespace ZelPlatform::Controls {

using Classes::TComponent;
using Classes::TNotifyEvent;
using Classes::TObject;
using Graphics::TCanvas;
using Graphics::TColor;
using Graphics::TFont;
using Graphics::TPoint;
using Graphics::TRect;
using SysUtils::Integer;
using Windows::HDC;
using Windows::HWND;
using Windows::LPARAM;
using Windows::LRESULT;
using Windows::UINT;
using Windows::WPARAM;

using Windows::WM_COPY;
using Windows::WM_CUT;
using Windows::WM_ERASEBKGND;
using Windows::WM_PAINT;
using Windows::WM_PASTE;
using Windows::WORD;

// An operation the control's state does not allow (a parent that cannot take the control, a
// control made its own parent, an image canvas on a picture that is no bitmap).
class EInvalidOperation : public SysUtils::Exception {
 public:
  using SysUtils::Exception::Exception;
};

class TControl;
class TWinControl;
class TControlCanvas;

// ---------------------------------------------------------------------------------------------
// Messages and message maps.

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// The handlers one class declares for message numbers. A control finds a message's handler in its
// own class's map, then in its ancestors' maps; a message no map handles goes to DefaultHandler.
struct TMessageMap {
  using Handler = std::function<void(TControl& control, TMessage& message)>;
  const TMessageMap* Parent = nullptr;
  std::vector<std::pair<UINT, Handler>> Handlers;
  // The handler of `msg` in this map or the nearest ancestor's; null when none has one.
  const Handler* Find(UINT msg) const;
};

// One entry of a message map: `msg` handled by `handler`, a member function of C.
template <class C>
std::pair<UINT, TMessageMap::Handler> MessageHandler(UINT msg, void (C::*handler)(TMessage&)) {
  return {msg, [handler](TControl& control, TMessage& message) { (Classes::As<C>(&control)->*handler)(message); }};
}

// ---------------------------------------------------------------------------------------------
// Control attributes.

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
extern const Classes::TEnumTypeInfo TAlignInfo;

// How text lies in a control's width.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
extern const Classes::TEnumTypeInfo TAlignmentInfo;

enum TControlStyleItem {
  csAcceptsControls,  // other controls may be placed on it
  csCaptureMouse,
  csDesignInteractive,
  csClickEvents,
  csFramed,
  csSetCaption,  // its name becomes its caption when named at design time
  csOpaque,      // it paints every pixel of its rectangle
  csDoubleClicks,
  csFixedWidth,
  csFixedHeight,
  csNoDesignVisible,  // not shown at design time
  csReplicatable,     // may be painted as a copy (PaintTo with csPaintCopy) in a replicating parent
  csNoStdEvents,
};
using TControlStyle = Classes::TSet<TControlStyleItem>;

enum TControlStateItem {
  csLButtonDown,
  csClicked,
  csPalette,
  csReadingState,
  csAlignmentNeeded,
  csFocusing,
  csCreating,
  csPaintCopy,  // painted as a copy for another record of a replicating parent
  csCustomPaint,
  csDestroyingHandle,
};
using TControlState = Classes::TSet<TControlStateItem>;

// ---------------------------------------------------------------------------------------------
// Input.

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = Classes::TSet<TShiftStateItem>;

using TMouseEvent =
    Classes::TEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y)>;
using TMouseMoveEvent = Classes::TEvent<void(TObject* Sender, TShiftState Shift, Integer X, Integer Y)>;
using TKeyEvent = Classes::TEvent<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = Classes::TEvent<void(TObject* Sender, char& Key)>;

// The modifier keys held during the input being handled (the window system sets it before each
// message it sends), as the host's keyboard state answers them.
TShiftState KeyboardShiftState();
void SetKeyboardShiftState(TShiftState value);
// The buttons and keys of a mouse message's MK_ flags, with Alt from the keyboard state.
TShiftState KeysToShiftState(WPARAM keys);
// The control that gets the mouse messages while a button is held on it; null when none.
TControl* GetCaptureControl();
void SetCaptureControl(TControl* control);

// ---------------------------------------------------------------------------------------------
// TControl

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  static const TMessageMap* StaticMessageMap();
  // The map of the control's own class; each class with handlers overrides it.
  virtual const TMessageMap* MessageMap() const { return StaticMessageMap(); }

  // The windowed control this one is placed on (null: none). Setting it removes the control from
  // the old parent and inserts it into the new one, on top of its siblings; a parent that does not
  // accept it raises EInvalidOperation.
  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* value);

  Integer Left() const { return FLeft; }
  Integer Top() const { return FTop; }
  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  void SetLeft(Integer value) { SetBounds(value, FTop, FWidth, FHeight); }
  void SetTop(Integer value) { SetBounds(FLeft, value, FWidth, FHeight); }
  void SetWidth(Integer value) { SetBounds(FLeft, FTop, value, FHeight); }
  void SetHeight(Integer value) { SetBounds(FLeft, FTop, FWidth, value); }
  // Moves and sizes the control in its parent's client coordinates; negative sizes become 0. The
  // parent realigns its aligned children.
  virtual void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight);
  TRect BoundsRect() const { return Graphics::Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  // The client area in the control's own coordinates: (0, 0, ClientWidth, ClientHeight).
  virtual TRect ClientRect() const { return Graphics::Rect(0, 0, FWidth, FHeight); }
  Integer ClientWidth() const { return ClientRect().Width(); }
  Integer ClientHeight() const { return ClientRect().Height(); }
  void SetClientWidth(Integer value) { SetWidth(Graphics::ClampToInteger(Classes::Int64{FWidth} - ClientWidth() + value)); }
  void SetClientHeight(Integer value) {
    SetHeight(Graphics::ClampToInteger(Classes::Int64{FHeight} - ClientHeight() + value));
  }
  // The top-left corner of the control in the top-level control's client coordinates.
  TPoint OriginInRoot() const;
  // The top-level windowed control this one is on (itself when it is one); null when none.
  TWinControl* RootControl() const;

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible, and so is every parent up to the top-level control.
  bool Showing() const;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  TFont* Font() const { return FFont.get(); }
  void SetFont(TFont* value) { FFont->Assign(value); }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value);

  TControlStyle ControlStyle() const { return FControlStyle; }
  void SetControlStyle(TControlStyle value) { FControlStyle = value; }
  TControlState ControlState() const { return FControlState; }
  void SetControlState(TControlState value) { FControlState = value; }

  // Marks the control's rectangle as needing paint; Update paints what needs it now; Repaint both.
  virtual void Invalidate();
  virtual void Update();
  virtual void Repaint();
  void Refresh() { Repaint(); }
  void BringToFront();
  void SendToBack();

  // Sends a message straight to the control's WndProc and returns its result.
  LRESULT Perform(UINT Msg, WPARAM WParam, LPARAM LParam);
  // Finds the handler in the message maps (the control's class first) or calls DefaultHandler.
  void Dispatch(TMessage& message);
  // Dispatches from the map above `map`: what a handler of `map` calls to run the inherited handling.
  void Inherited(const TMessageMap* map, TMessage& message);
  // What a message without a handler gets; the base does nothing and leaves Result 0.
  virtual void DefaultHandler(TMessage& message);

  // The control as a click makes it react: OnClick.
  virtual void Click();
  // Whether the control handles WM_CUT, WM_COPY or WM_PASTE (its message map has a handler): a
  // click on such a graphic control makes it the target of its form's edit shortcuts.
  bool HandlesMessage(UINT msg) const { return MessageMap()->Find(msg) != nullptr; }
  bool TakesClipboardCommands() const;

  // Holds the mouse: its messages come to this control until it is released.
  bool MouseCapture() const { return GetCaptureControl() == this; }
  void SetMouseCapture(bool value);

  TNotifyEvent OnClick;
  TNotifyEvent OnResize;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;

  void SetParentComponent(TComponent* value) override;

 protected:
  // Every message the control receives passes here; the base dispatches it.
  virtual void WndProc(TMessage& message);
  // Called after the bounds changed.
  virtual void Resize();
  // Called after Enabled changed.
  virtual void EnabledChanged() {}
  // The mouse over the control, in its client coordinates; the base raises the events.
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  virtual void MouseMove(TShiftState Shift, Integer X, Integer Y);
  // The mouse messages: a left button pressed focuses a windowed control that has TabStop and can
  // take the focus, captures the mouse (csCaptureMouse) and arms the click (csClickEvents); released
  // over the control, it clicks.
  void WMMouseMove(TMessage& message);
  void WMLButtonDown(TMessage& message);
  void WMLButtonUp(TMessage& message);
  void WMRButtonDown(TMessage& message);
  void WMRButtonUp(TMessage& message);
  void WMMButtonDown(TMessage& message);
  void WMMButtonUp(TMessage& message);
  // Called when the control has changed in a way its parent's layout depends on.
  void RequestAlign();
  void Loaded() override;

  void FontChanged(TObject* sender);
  TControlStyle FControlStyle;
  TControlState FControlState;

 private:
  friend class TWinControl;
  TWinControl* FParent = nullptr;
  Integer FLeft = 0;
  Integer FTop = 0;
  Integer FWidth = 0;
  Integer FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  TAlign FAlign = alNone;
  TColor FColor = Graphics::clSilver;
  std::unique_ptr<TFont> FFont;
  std::string FCaption;
};

// ---------------------------------------------------------------------------------------------
// TWinControl: a control with a window and child controls.

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  // Destroys its child controls (whoever owns them) and its window.
  ~TWinControl() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  static const TMessageMap* StaticMessageMap();
  const TMessageMap* MessageMap() const override { return StaticMessageMap(); }

  // The window, made on first use (a child window when the parent has one). Its messages arrive
  // at WndProc; SendMessage to it is Perform.
  HWND Handle();
  bool HandleAllocated() const { return FHandle != 0; }
  // Makes the window (and those of parents that have none); destroys it with its children's.
  void HandleNeeded() { Handle(); }
  void DestroyHandle();

  // The child controls, bottom first.
  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int index) const;  // EListError outside 0 .. ControlCount() - 1
  bool ContainsControl(const TControl* control) const;
  // Adding and removing children; SetParent calls these.
  virtual void InsertControl(TControl* control);
  virtual void RemoveControl(TControl* control);
  // Lays out aligned children: alTop, alBottom, alLeft, alRight, then alClient in what remains.
  void Realign();
  void DisableAlign() { ++FAlignLevel; }
  void EnableAlign();

  // Paints the control and its children into `dc` with the control's top-left corner at (X, Y),
  // clipped to the control. The device context comes back in the state it was given.
  void PaintTo(HDC dc, Integer X, Integer Y);
  // Paints the visible graphic children (from `first` on, all when null) into `dc`, whose origin is
  // this control's client area.
  void PaintControls(HDC dc, TControl* first);

  // The child at `pos` (client coordinates): shown windowed children over graphic ones, the topmost
  // first; disabled ones only with `allowDisabled`, windowed ones only with `allowWinControls`.
  TControl* ControlAtPos(TPoint pos, bool allowDisabled, bool allowWinControls = false) const;

  // Focus. A control can take the focus when it is on a top-level control and it and every parent
  // below that are visible and enabled. SetFocus raises EInvalidOperation ("Cannot focus a disabled
  // or invisible window") when it cannot; on a top-level control it leaves no control focused.
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool value) { FTabStop = value; }
  // The position among the parent's windowed children in the tab order; -1 without a parent.
  int TabOrder() const;
  void SetTabOrder(int value);
  virtual bool CanFocus() const;
  bool Focused() const;
  void SetFocus();
  // The windowed controls of the tree in tab order (each followed by its own children's).
  void GetTabOrderList(std::vector<TWinControl*>& list) const;
  // Focuses the next control (the previous one when not `forward`) after `current` in tab order that
  // has TabStop and can take the focus, wrapping around; returns it, or null when there is none.
  TWinControl* SelectNext(TWinControl* current, bool forward);
  // The focused control of this control's tree (kept by its top-level control); null when none.
  TWinControl* FocusedControl() const;
  // The control that the tree's edit shortcuts go to: the focused one, or a graphic control that
  // takes clipboard commands when it was clicked since the focus last moved.
  TControl* SelectedControl() const;
  void SelectControl(TControl* control);

  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  // A top-level control's off-screen picture of itself, brought up to date; 0 when it has no window.
  HDC SurfaceDC();
  // Whether that picture shows the controls as they are, and whether it is being painted now.
  bool SurfaceValid() const { return FSurfaceValid; }
  bool SurfacePainting() const { return FPainting; }

  void Invalidate() override;
  void Update() override;
  void Repaint() override {
    Invalidate();
    Update();
  }

  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
  TComponent* GetChildOwner() override { return nullptr; }

 protected:
  // Checks that `control` may be placed here: EInvalidOperation when it is this control or one of
  // its parents. Descendants refuse further controls (csAcceptsControls is for the design host).
  virtual void ValidateInsert(TControl* control);
  // Paints the control's own face into `dc` (origin at the client area); the base paints nothing.
  virtual void PaintWindow(HDC dc);
  // Fills the client area with Color.
  void EraseBackground(HDC dc);
  // Lays out aligned children within `rect` (the client area).
  virtual void AlignControls(TRect& rect);
  void Resize() override;
  void Loaded() override;

  void WMPaint(TMessage& message);
  void WMEraseBkgnd(TMessage& message);

  // Mouse messages for a graphic child under the pointer (or holding the capture) go on to it.
  void WndProc(TMessage& message) override;
  // Keys while the control has the focus; the base raises the events.
  virtual void KeyDown(WORD& Key, TShiftState Shift);
  virtual void KeyUp(WORD& Key, TShiftState Shift);
  virtual void KeyPress(char& Key);
  // The focus came or went: OnEnter, OnExit (and a repaint for the focus's look).
  virtual void DoEnter();
  virtual void DoExit();
  void WMSetFocus(TMessage& message);
  void WMKillFocus(TMessage& message);
  void WMKeyDown(TMessage& message);
  void WMKeyUp(TMessage& message);
  void WMChar(TMessage& message);

 private:
  friend class TControl;
  friend class TControlCanvas;
  // Puts the tab orders read with the children in place.
  void FixupTabList();
  // Moves the tree's focus (on the top-level control) with WM_KILLFOCUS and WM_SETFOCUS.
  void SetFocusedControl(TWinControl* control);
  // Drops the focus, selection and capture of `control` and what it holds when it leaves the tree.
  void ForgetControl(const TControl* control);
  bool IsTopLevel() const { return Parent() == nullptr; }
  void UpdateSurface();
  void FreeSurface();
  // The surface's device context for `user`, drawing on `control` (origin at its client area,
  // clipped to it and its parents); one canvas holds it at a time, the previous one is freed.
  HDC AcquireSurface(TControlCanvas* user, const TControl* control);
  void ReleaseSurface(TControlCanvas* user);
  void FreeSurfaceUser();

  HWND FHandle = 0;
  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;  // the windowed children in tab order
  bool FTabStop = false;
  int FPendingTabOrder = -1;  // set before the control had a parent
  // Kept by a top-level control for its tree.
  TWinControl* FFocusedControl = nullptr;
  TControl* FSelectedControl = nullptr;
  int FAlignLevel = 0;
  bool FAligning = false;
  // The off-screen surface of a top-level control.
  Windows::HBITMAP FSurface = 0;
  HDC FSurfaceDC = 0;
  Windows::HGDIOBJ FSurfaceOld = 0;
  Integer FSurfaceWidth = 0;
  Integer FSurfaceHeight = 0;
  bool FSurfaceValid = false;
  TControlCanvas* FSurfaceUser = nullptr;
  int FSurfaceSaved = 0;
  bool FPainting = false;
};

// ---------------------------------------------------------------------------------------------
// Canvases of controls.

// Draws on the device context of its control: the control's client area at the origin, clipped
// to it. Outside painting it asks the control for a device context on first use and gives it back
// with FreeHandle (and when destroyed).
class TControlCanvas : public TCanvas {
 public:
  explicit TControlCanvas(TControl* control) : FControl(control) {}
  ~TControlCanvas() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  TControl* Control() const { return FControl; }
  void FreeHandle();

 protected:
  void CreateHandle() override;

 private:
  friend class TWinControl;
  TControl* FControl;
  TWinControl* FSurfaceOwner = nullptr;  // the top-level control whose surface the canvas holds
};

// ---------------------------------------------------------------------------------------------
// TGraphicControl: a control without a window that draws on its parent.

class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  static const TMessageMap* StaticMessageMap();
  const TMessageMap* MessageMap() const override { return StaticMessageMap(); }

  // Draws on the parent's device context at the control's origin, clipped to its rectangle.
  TCanvas* Canvas() const { return FCanvas.get(); }

 protected:
  // Draws the control on Canvas; the base draws nothing.
  virtual void Paint() {}
  // WM_PAINT: WParam is the device context, with this control's origin at (0, 0) (0: the parent's
  // own device context). Paint runs with Canvas on it.
  void WMPaint(TMessage& message);

 private:
  std::unique_ptr<TControlCanvas> FCanvas;
};

// ---------------------------------------------------------------------------------------------
// TCustomControl: a windowed control that draws itself on a canvas.

class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  TCanvas* Canvas() const { return FCanvas.get(); }

 protected:
  // Draws the control on Canvas, before its children are painted; the base draws nothing.
  virtual void Paint() {}
  void PaintWindow(HDC dc) override;

 private:
  std::unique_ptr<TControlCanvas> FCanvas;
};

// The number of live windows, for tests.
inline std::size_t WindowsAlive() { return Windows::WindowsAlive(); }

// Published properties shared by control classes, for their property tables.
namespace Published {
std::vector<Classes::TPropInfo> Bounds();  // Left, Top, Width, Height
Classes::TPropInfo Align();
Classes::TPropInfo Caption();
Classes::TPropInfo Color(TColor def);
Classes::TPropInfo Enabled();
Classes::TPropInfo Font();
Classes::TPropInfo Visible();
Classes::TPropInfo OnClick();
Classes::TPropInfo OnResize();
Classes::TPropInfo OnMouseDown();
Classes::TPropInfo OnMouseMove();
Classes::TPropInfo OnMouseUp();
Classes::TPropInfo TabOrder();
Classes::TPropInfo TabStop(bool def);
}  // namespace Published

}  // namespace ZelPlatform::Controls
