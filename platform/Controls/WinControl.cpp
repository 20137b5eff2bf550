// TWinControl: the window, child controls, alignment, painting and the off-screen surface.
#include <algorithm>
#include <utility>

#include "Controls.hpp"

namespace ZelPlatform::Controls {

using Classes::Int64;

namespace {

// Saves a device context's state and gives it back when the scope ends.
class SavedDC {
 public:
  // SaveDC returns 0 when it fails, and the destructor then restores nothing. Otherwise the saved
  // level is kept, so nested scopes on one device context unwind in order.
  explicit SavedDC(HDC dc) : FDC(dc), FSaved(Windows::SaveDC(dc)) {}
  ~SavedDC() {
    if (FSaved) Windows::RestoreDC(FDC, FSaved);
  }
  SavedDC(const SavedDC&) = delete;
  SavedDC& operator=(const SavedDC&) = delete;

 private:
  HDC FDC;
  int FSaved;
};

// Moves the logical origin of `dc` to (x, y) of the current logical coordinates.
void MoveOrigin(HDC dc, Integer x, Integer y) {
  // The first call is made only to read the current origin. From (0, 0), a child at (10, 20) sets
  // (-10, -20), and one at (5, 5) inside it sets (-15, -25), so nested offsets add up.
  Windows::POINT previous{};
  Windows::SetWindowOrgEx(dc, 0, 0, &previous);
  Windows::SetWindowOrgEx(dc, Graphics::ClampToInteger(Int64{previous.x} - x),
                          Graphics::ClampToInteger(Int64{previous.y} - y), nullptr);
}

// At design time a hidden control is still painted, unless its style has csNoDesignVisible.
bool ShownOrDesigned(const TControl* c) {
  return c->Visible() ||
         (c->ComponentState().Contains(Classes::csDesigning) && !c->ControlStyle().Contains(csNoDesignVisible));
}

}  // namespace

const Classes::TClassInfo* TWinControl::StaticClassInfo() {
  static const Classes::TClassInfo info{"TWinControl", TControl::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

const TMessageMap* TWinControl::StaticMessageMap() {
  static const TMessageMap map{
      TControl::StaticMessageMap(),
      {MessageHandler(WM_PAINT, &TWinControl::WMPaint), MessageHandler(WM_ERASEBKGND, &TWinControl::WMEraseBkgnd),
       MessageHandler(Windows::WM_SETFOCUS, &TWinControl::WMSetFocus),
       MessageHandler(Windows::WM_KILLFOCUS, &TWinControl::WMKillFocus),
       MessageHandler(Windows::WM_KEYDOWN, &TWinControl::WMKeyDown),
       MessageHandler(Windows::WM_KEYUP, &TWinControl::WMKeyUp),
       MessageHandler(Windows::WM_CHAR, &TWinControl::WMChar)}};
  return &map;
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // RemoveControl ends in Realign, which returns at once while this level is above zero.
  ++FAlignLevel;  // no layout while the children go
  FreeSurfaceUser();
  // Child controls go with their parent, whoever owns them.
  while (!FControls.empty()) {
    // The child leaves both lists before it is deleted, which is also what ends the loop.
    TControl* child = FControls.back();
    RemoveControl(child);
    delete child;
  }
  DestroyHandle();
}

// The window is made on first use, and asking for the parent's handle first creates the whole
// chain of ancestors from the top down.
HWND TWinControl::Handle() {
  if (!FHandle) {
    const HWND parent = Parent() ? Parent()->Handle() : 0;
    // The callback holds a plain `this`, so the window must not outlive the control; the
    // destructor destroys it for that reason.
    FHandle = Windows::CreateWindowHandle(
        parent, [this](HWND, UINT msg, WPARAM wParam, LPARAM lParam) { return Perform(msg, wParam, lParam); });
    if (!FHandle) throw EInvalidOperation(SysUtils::Format("Error creating window for %s", Name()));
    FSurfaceValid = false;
  }
  return FHandle;
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  // Windows of nested controls go first, each through its own DestroyHandle, so that every FHandle
  // below is reset and can be made again on demand.
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
  FreeSurface();
  Windows::DestroyWindow(FHandle);
  FHandle = 0;
}

TControl* TWinControl::Controls(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= FControls.size())
    throw Classes::EListError(SysUtils::Format("List index out of bounds (%d)", index));
  return FControls[static_cast<std::size_t>(index)];
}

bool TWinControl::ContainsControl(const TControl* control) const {
  for (const TControl* c = control; c; c = c->Parent())
    if (c == this) return true;
  return false;
}

void TWinControl::ValidateInsert(TControl* control) {
  // Only a windowed control can have children, so only one can close a loop. If A holds B,
  // inserting A into B finds B inside A and throws before any list has changed.
  if (auto* w = dynamic_cast<TWinControl*>(control); w && w->ContainsControl(this))
    throw EInvalidOperation("A control cannot have itself or one of its children as its parent");
}

void TWinControl::InsertControl(TControl* control) {
  if (!control || control->FParent == this) return;
  ValidateInsert(control);
  if (control->FParent) control->FParent->RemoveControl(control);
  // A window made while the control was top-level (or elsewhere) is made again under this one;
  // the focus it kept for its own tree goes to this one's top-level control.
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    w->DestroyHandle();
    w->FFocusedControl = nullptr;
    w->FSelectedControl = nullptr;
    FTabList.push_back(w);
    if (w->FPendingTabOrder >= 0 && !w->ComponentState().Contains(Classes::csLoading))
      w->SetTabOrder(std::exchange(w->FPendingTabOrder, -1));
  }
  FControls.push_back(control);
  control->FParent = this;
  // A control added to a form being designed takes on the design state too.
  if (ComponentState().Contains(Classes::csDesigning)) control->SetDesigning(true);
  Realign();
  Invalidate();
}

void TWinControl::RemoveControl(TControl* control) {
  if (!control || control->FParent != this) return;
  Invalidate();
  if (TWinControl* root = RootControl()) {
    // The canvas using the surface had its origin and clipping set from the tree as it is now, so
    // it is detached before the tree changes. ForgetControl then drops focus, selection and
    // capture held by the control or by anything inside it.
    root->FreeSurfaceUser();
    root->ForgetControl(control);
  }
  if (auto* w = dynamic_cast<TWinControl*>(control)) w->DestroyHandle();
  // The last one first: a parent destroying its children removes them from the end.
  auto drop = [control](auto& list) {
    if (!list.empty() && list.back() == control) list.pop_back();
    else list.erase(std::remove(list.begin(), list.end(), control), list.end());
  };
  drop(FControls);
  // A graphic control is not in the tab list; nothing matches then and the list stays as it is.
  drop(FTabList);
  control->FParent = nullptr;
  Realign();
}

void TWinControl::Realign() {
  // FAligning stops a layout from starting again inside itself when placing a child asks for one.
  // A layout skipped during loading is made up for by Loaded, one skipped under FAlignLevel by
  // EnableAlign.
  if (FAlignLevel > 0 || FAligning || ComponentState().Contains(Classes::csLoading) ||
      ComponentState().Contains(Classes::csDestroying))
    return;
  FAligning = true;
  try {
    TRect rect = ClientRect();
    AlignControls(rect);
  } catch (...) {
    // Left set, this flag would block every later layout of the control.
    FAligning = false;
    throw;
  }
  FAligning = false;
}

void TWinControl::EnableAlign() {
  // Only the call that brings the level back to zero lays out the children; a call at zero does
  // nothing.
  if (FAlignLevel > 0 && --FAlignLevel == 0) Realign();
}

void TWinControl::AlignControls(TRect& rect) {
  // Earlier alignments take their strip from the room left to later ones. In a 200 by 100 area, a
  // top child 20 high gets the full width, a left child 50 wide then gets height 80, and the
  // client child gets 150 by 80 at (50, 20).
  static constexpr TAlign order[] = {alTop, alBottom, alLeft, alRight, alClient};
  // The room left is worked out in 64 bits (controls as large as the integer range add up past
  // it) and each control is placed within the 32-bit range.
  Int64 left = rect.Left, top = rect.Top, right = rect.Right, bottom = rect.Bottom;
  auto at = [](Int64 v) { return Graphics::ClampToInteger(v); };
  // Each pass walks a copy of the child list, since SetBounds may run code that changes FControls.
  for (TAlign align : order)
    for (TControl* c : std::vector<TControl*>(FControls)) {
      if (c->Align() != align || !c->Visible()) continue;
      // The room can go negative: two top children of 20 in a height of 30 leave top at 40 and
      // bottom at 30, so later children get height 0.
      const Integer w = at(std::max<Int64>(right - left, 0));
      const Integer h = at(std::max<Int64>(bottom - top, 0));
      switch (align) {
        case alTop:
          c->SetBounds(at(left), at(top), w, c->Height());
          // The height is read again after SetBounds, so the room shrinks by what the control
          // really has.
          top += c->Height();
          break;
        case alBottom:
          c->SetBounds(at(left), at(bottom - c->Height()), w, c->Height());
          bottom -= c->Height();
          break;
        case alLeft:
          c->SetBounds(at(left), at(top), c->Width(), h);
          left += c->Width();
          break;
        case alRight:
          c->SetBounds(at(right - c->Width()), at(top), c->Width(), h);
          right -= c->Width();
          break;
        // Nothing is taken from the room here, so several client children get the same rectangle
        // and lie over each other.
        case alClient: c->SetBounds(at(left), at(top), w, h); break;
        case alNone: break;
      }
    }
  rect = Graphics::Rect(at(left), at(top), at(right), at(bottom));
}

void TWinControl::Resize() {
  TControl::Resize();
  Realign();
}

void TWinControl::Loaded() {
  TControl::Loaded();
  // Both steps were put off while loading: tab orders were only noted as pending, and Realign
  // returned early.
  FixupTabList();
  Realign();
}

// --- painting ---

void TWinControl::PaintTo(HDC dc, Integer X, Integer Y) {
  // Windowed children are painted after WM_PAINT, which covers the graphic ones, so they lie on
  // top of them. Each level narrows the clipping it inherits, and SavedDC undoes origin and
  // clipping before the next sibling is painted.
  SavedDC saved(dc);
  MoveOrigin(dc, X, Y);
  Windows::IntersectClipRect(dc, 0, 0, Width(), Height());
  Perform(WM_ERASEBKGND, dc, 0);
  Perform(WM_PAINT, dc, 0);
  for (TControl* c : std::vector<TControl*>(FControls))
    if (auto* w = dynamic_cast<TWinControl*>(c); w && ShownOrDesigned(w)) w->PaintTo(dc, w->Left(), w->Top());
}

void TWinControl::PaintControls(HDC dc, TControl* first) {
  // Painting starts at `first` and goes on to the end of the list; a null or unknown `first` means
  // all children.
  auto it = first ? std::find(FControls.begin(), FControls.end(), first) : FControls.begin();
  if (it == FControls.end()) it = FControls.begin();
  const std::vector<TControl*> controls(it, FControls.end());
  for (TControl* c : controls) {
    // Windowed children are left to PaintTo, which would otherwise paint them twice.
    if (dynamic_cast<TWinControl*>(c) || !ShownOrDesigned(c) || c->Width() <= 0 || c->Height() <= 0) continue;
    SavedDC saved(dc);
    MoveOrigin(dc, c->Left(), c->Top());
    Windows::IntersectClipRect(dc, 0, 0, c->Width(), c->Height());
    c->Perform(WM_PAINT, dc, 0);
  }
}

void TWinControl::PaintWindow(HDC /*dc*/) {}

void TWinControl::EraseBackground(HDC dc) {
  const Windows::HBRUSH brush = Windows::CreateSolidBrush(Graphics::ColorToRGB(Color()));
  const Windows::RECT r{0, 0, Width(), Height()};
  Windows::FillRect(dc, &r, brush);
  Windows::DeleteObject(brush);
}

void TWinControl::WMEraseBkgnd(TMessage& message) {
  // A shown opaque child that covers the whole client area paints every pixel of it anyway.
  const TRect client = ClientRect();
  // The far edges are summed in 64 bits so that a large position plus size cannot overflow. With a
  // client area of 100 by 50, a child of that size covers it at (0, 0) but not at (1, 0).
  const bool covered = std::any_of(FControls.begin(), FControls.end(), [&](const TControl* c) {
    return ShownOrDesigned(c) && c->ControlStyle().Contains(csOpaque) && c->Left() <= client.Left &&
           c->Top() <= client.Top && Int64{c->Left()} + c->Width() >= client.Right &&
           Int64{c->Top()} + c->Height() >= client.Bottom;
  });
  if (message.WParam && !covered) EraseBackground(message.WParam);
  // The message is reported as handled even when the fill was skipped.
  message.Result = 1;
}

void TWinControl::WMPaint(TMessage& message) {
  if (!message.WParam) {
    // A paint request without a device context: bring the window's picture up to date.
    Repaint();
    return;
  }
  // The control's own drawing comes first, so its graphic children appear over it.
  PaintWindow(message.WParam);
  PaintControls(message.WParam, nullptr);
}

// --- the off-screen surface of a top-level control ---

void TWinControl::Invalidate() {
  // Nothing is painted here. The top-level control keeps one flag for the whole surface, so a
  // change in any control leads to a full repaint at the next UpdateSurface.
  if (TWinControl* root = RootControl()) root->FSurfaceValid = false;
}

void TWinControl::Update() {
  TWinControl* root = RootControl();
  if (root && root != this) return root->Update();
  // No window is created just to be painted, and a call made during painting does not start a
  // second paint.
  if (HandleAllocated() && Visible() && !FSurfaceValid && !FPainting) UpdateSurface();
}

HDC TWinControl::SurfaceDC() {
  if (!IsTopLevel() || !HandleAllocated()) return 0;
  // Detaching the canvas restores the origin and clipping it had set, so the caller gets the
  // device context in its plain state.
  FreeSurfaceUser();
  UpdateSurface();
  return FSurfaceDC;
}

void TWinControl::UpdateSurface() {
  if (!HandleAllocated()) return;
  if (FSurface && (FSurfaceWidth != Width() || FSurfaceHeight != Height())) FreeSurface();
  if (!FSurface) {
    // An empty control has no surface; FSurfaceDC stays 0, which AcquireSurface checks for.
    if (Width() <= 0 || Height() <= 0) return;
    // The bitmap is made to match the screen, because a new memory device context holds a
    // monochrome bitmap and one matching that would have no colours.
    const HDC screen = Windows::GetDC(0);
    FSurface = Windows::CreateCompatibleBitmap(screen, Width(), Height());
    Windows::ReleaseDC(0, screen);
    if (!FSurface) throw SysUtils::EOutOfMemory();
    FSurfaceDC = Windows::CreateCompatibleDC(0);
    if (!FSurfaceDC) {
      // Without this, the next call would find a bitmap, skip the creation and paint with no
      // device context.
      Windows::DeleteObject(FSurface);
      FSurface = 0;
      throw SysUtils::EOutOfMemory();
    }
    // The previous bitmap is kept because FreeSurface has to select it back before the surface
    // bitmap can be deleted.
    FSurfaceOld = Windows::SelectObject(FSurfaceDC, FSurface);
    FSurfaceWidth = Width();
    FSurfaceHeight = Height();
    FSurfaceValid = false;
  }
  if (FSurfaceValid || FPainting) return;
  FreeSurfaceUser();
  FPainting = true;
  try {
    PaintTo(FSurfaceDC, 0, 0);
  } catch (...) {
    // As a paint message that raises is still answered: the surface counts as painted, so that a
    // control that cannot paint fails once, not at every turn of an event loop, until it is
    // invalidated again.
    FPainting = false;
    FSurfaceValid = true;
    throw;
  }
  FPainting = false;
  FSurfaceValid = true;
}

void TWinControl::FreeSurface() {
  // This must come first: releasing the canvas restores the state of FSurfaceDC, which has to
  // exist still.
  FreeSurfaceUser();
  if (FSurfaceDC) {
    Windows::SelectObject(FSurfaceDC, FSurfaceOld);
    Windows::DeleteDC(FSurfaceDC);
  }
  if (FSurface) Windows::DeleteObject(FSurface);
  FSurfaceDC = 0;
  FSurface = 0;
  FSurfaceOld = 0;
  FSurfaceWidth = FSurfaceHeight = 0;
  FSurfaceValid = false;
}

HDC TWinControl::AcquireSurface(TControlCanvas* user, const TControl* control) {
  // Refused during painting, when canvases are given the paint's device context by PaintingOn
  // instead.
  if (!IsTopLevel() || FPainting) return 0;
  // The surface has one user at a time. Another canvas loses its handle here, while the same
  // canvas asking again first has its old state restored, so each SaveDC below has its own
  // restore.
  if (FSurfaceUser && FSurfaceUser != user) FreeSurfaceUser();
  if (FSurfaceUser == user) ReleaseSurface(user);
  // The surface shows the controls as they are before anything draws on it outside painting.
  UpdateSurface();
  if (!FSurfaceDC) return 0;
  FSurfaceSaved = Windows::SaveDC(FSurfaceDC);
  const TPoint origin = control->OriginInRoot();
  // The negative origin puts the control's own (0, 0) at its place in the root: for a control at
  // (30, 40) the origin becomes (-30, -40).
  Windows::SetWindowOrgEx(FSurfaceDC, -origin.X, -origin.Y, nullptr);
  // Clipped to the control and to each of its parents.
  for (const TControl* c = control; c; c = c->Parent()) {
    // Clipping is given in the control's coordinates. For a control at (30, 40) in the root and a
    // parent at (10, 10), the parent's rectangle starts at (-20, -30).
    const TPoint o = c->OriginInRoot();
    const Int64 x = Int64{o.X} - origin.X, y = Int64{o.Y} - origin.Y;
    Windows::IntersectClipRect(FSurfaceDC, Graphics::ClampToInteger(x), Graphics::ClampToInteger(y),
                               Graphics::ClampToInteger(x + c->Width()), Graphics::ClampToInteger(y + c->Height()));
  }
  FSurfaceUser = user;
  user->FSurfaceOwner = this;
  return FSurfaceDC;
}

void TWinControl::ReleaseSurface(TControlCanvas* user) {
  // A canvas that has already lost the surface cannot release it from under the present user.
  if (!user || FSurfaceUser != user) return;
  FSurfaceUser = nullptr;
  user->FSurfaceOwner = nullptr;
  if (FSurfaceSaved) Windows::RestoreDC(FSurfaceDC, FSurfaceSaved);
  FSurfaceSaved = 0;
}

void TWinControl::FreeSurfaceUser() {
  // Going through the canvas clears its handle as well; FreeHandle calls back into ReleaseSurface,
  // which resets FSurfaceUser.
  if (FSurfaceUser) FSurfaceUser->FreeHandle();
}

// --- the text form format ---

void TWinControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  if (root == this) {
    // Components of the form that are not placed on a control come first.
    for (int i = 0; i < ComponentCount(); ++i) {
      TComponent* c = Components(i);
      auto* control = dynamic_cast<TControl*>(c);
      // Controls with a parent are left out here, since they are reported as children of that
      // parent.
      if (!control || !control->Parent()) proc(c);
    }
  }
  for (TControl* c : std::vector<TControl*>(FControls))
    if (c->Owner() == root) proc(c);
}

// --- canvases ---

const Classes::TClassInfo* TControlCanvas::StaticClassInfo() {
  static const Classes::TClassInfo info{"TControlCanvas", TCanvas::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

// Otherwise the surface's owner would keep a pointer to a destroyed canvas.
TControlCanvas::~TControlCanvas() { FreeHandle(); }

void TControlCanvas::CreateHandle() {
  // When there is no root or it has no surface to lend, the canvas is left without a handle.
  if (TWinControl* root = FControl->RootControl())
    if (HDC dc = root->AcquireSurface(this, FControl)) SetHandle(dc);
}

void TControlCanvas::FreeHandle() {
  SetHandle(0);
  // The owner is set only while the canvas borrows a surface, so a canvas on a paint's device
  // context just lets go of it.
  if (FSurfaceOwner) FSurfaceOwner->ReleaseSurface(this);
}

// --- TGraphicControl, TCustomControl ---

const Classes::TClassInfo* TGraphicControl::StaticClassInfo() {
  static const Classes::TClassInfo info{"TGraphicControl", TControl::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

const TMessageMap* TGraphicControl::StaticMessageMap() {
  static const TMessageMap map{TControl::StaticMessageMap(), {MessageHandler(WM_PAINT, &TGraphicControl::WMPaint)}};
  return &map;
}

TGraphicControl::TGraphicControl(TComponent* AOwner)
    : TControl(AOwner), FCanvas(std::make_unique<TControlCanvas>(this)) {}

TGraphicControl::~TGraphicControl() { FCanvas.reset(); }

namespace {
// Points a canvas at a device context for one paint and detaches it afterwards.
class PaintingOn {
 public:
  PaintingOn(TControlCanvas* canvas, HDC dc) : FCanvas(canvas) {
    // A borrowed surface is given back first; SetHandle alone would leave the root listing this
    // canvas as its user.
    FCanvas->FreeHandle();
    FCanvas->SetHandle(dc);
  }
  // The device context belongs to whoever started the paint, so it is only detached, also when
  // Paint throws.
  ~PaintingOn() { FCanvas->SetHandle(0); }
  PaintingOn(const PaintingOn&) = delete;
  PaintingOn& operator=(const PaintingOn&) = delete;

 private:
  TControlCanvas* FCanvas;
};
}  // namespace

void TGraphicControl::WMPaint(TMessage& message) {
  if (!message.WParam) {
    Repaint();
    return;
  }
  PaintingOn painting(FCanvas.get(), message.WParam);
  Paint();
}

const Classes::TClassInfo* TCustomControl::StaticClassInfo() {
  static const Classes::TClassInfo info{"TCustomControl", TWinControl::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

TCustomControl::TCustomControl(TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(std::make_unique<TControlCanvas>(this)) {}

// The canvas returns any borrowed surface here, before the base destructor removes the children
// and frees the surface.
TCustomControl::~TCustomControl() { FCanvas.reset(); }

// WMPaint calls this after the background is erased and before the graphic children are painted.
void TCustomControl::PaintWindow(HDC dc) {
  PaintingOn painting(FCanvas.get(), dc);
  Paint();
}

}  // namespace ZelPlatform::Controls
