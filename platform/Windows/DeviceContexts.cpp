// Device contexts: screen and memory contexts, object selection, saved states, and the state that
// drawing reads (colours, modes, mapping, world transform, clipping).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "GdiInternal.hpp"
#include "Metafile.hpp"
#include "MetafileInternal.hpp"

namespace ZelPlatform::Windows::gdi {

namespace {

// Adds delta to an object's selection count. A null object is skipped, so callers can pass the
// result of a table lookup unchecked.
template <class T>
void Hold(T* object, int delta) {
  if (object) object->selectedIn += delta;
}

// Adjusts the selection counts of every object a state holds.
void HoldState(const DcState& s, int delta) {
  Hold(Bitmaps().Find(s.bitmap), delta);
  Hold(Brushes().Find(s.brush), delta);
  Hold(Pens().Find(s.pen), delta);
  Hold(Fonts().Find(s.font), delta);
  Hold(Palettes().Find(s.palette), delta);
}

DcState DefaultState(DcKind kind) {
  const StockObjects& stock = Stock();
  DcState s;
  // Only a memory context starts with a bitmap selected; a screen context has 0 here, and
  // SelectObject refuses to put a bitmap in it.
  s.bitmap = kind == DcKind::Memory ? stock.defaultBitmap : 0;
  s.brush = stock.objects[WHITE_BRUSH];
  s.pen = stock.objects[BLACK_PEN];
  s.font = stock.objects[SYSTEM_FONT];
  s.palette = stock.objects[DEFAULT_PALETTE];
  return s;
}

// Builds a context with the default objects selected. Their counts are raised at once, so that
// ReleaseDC and DeleteDC can lower them in the same way as for objects selected later.
HDC NewDC(DcKind kind) {
  auto dc = std::make_unique<DeviceContext>();
  dc->kind = kind;
  dc->state = DefaultState(kind);
  HoldState(dc->state, +1);
  const HDC h = DCs().Add(std::move(dc));
  if (h == 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

}  // namespace

DeviceContext::~DeviceContext() = default;

}  // namespace ZelPlatform::Windows::gdi

namespace ZelPlatform::Windows {

using namespace gdi;

namespace {

constexpr DWORD kErrorInvalidWindowHandle = 1400;

}  // namespace

// ---- Device contexts ---------------------------------------------------------------------------

HDC GetDC(HWND window) {
  const GdiLock lock;
  // Only the screen as a whole can be asked for: a window handle other than 0 is refused.
  if (window != 0) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  return NewDC(DcKind::Screen);
}

int ReleaseDC(HWND /*window*/, HDC h) {
  const GdiLock lock;
  DeviceContext* dc = DCs().Find(h);
  // A memory context is left alone here and has to go through DeleteDC.
  if (!dc || dc->kind != DcKind::Screen) return 0;
  HoldState(dc->state, -1);
  // Each saved level holds its objects separately from the current state, so each one is released
  // too. This happens before Remove, while the context is still in the table.
  for (const DcState& saved : dc->saved) HoldState(saved, -1);
  DCs().Remove(h);
  return 1;
}

HDC CreateCompatibleDC(HDC h) {
  const GdiLock lock;
  // The given context is only checked for validity; nothing is copied from it, and 0 is accepted
  // as well.
  if (h != 0 && !FindDC(h)) return 0;
  return NewDC(DcKind::Memory);
}

// Releases the holds of the current state and of every saved level before the context is removed.
// Unlike ReleaseDC, it doesn't look at the kind of the context.
BOOL DeleteDC(HDC h) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  HoldState(dc->state, -1);
  for (const DcState& saved : dc->saved) HoldState(saved, -1);
  DCs().Remove(h);
  return TRUE;
}

namespace {

// Puts an object into a slot of the state and moves the selection count from the old object to the
// new one. `found` must be what `object` resolves to in `table`. Selecting the object that is
// already there adds one and takes one away, so its count is unchanged.
template <class T>
HGDIOBJ Swap(HANDLE& slot, HGDIOBJ object, T* found, const detail::HandleTable<T>& table) {
  const HGDIOBJ previous = slot;
  found->selectedIn += 1;
  if (T* old = table.Find(previous)) old->selectedIn -= 1;
  slot = object;
  return previous;
}

}  // namespace

// Finds the kind of the object by trying the handle tables one after another, and swaps it into
// the matching slot of the state. Palettes are not among the tables tried, so a palette handle
// ends in ERROR_INVALID_HANDLE. The result is the handle that was selected before, or 0 on
// failure.
HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  DcState& s = dc->state;
  if (Bitmap* b = Bitmaps().Find(object)) {
    if (dc->kind != DcKind::Memory) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // This test has to come before the next one: the bitmap's count already includes this context,
    // so selecting it again would otherwise be refused.
    if (object == s.bitmap) return object;
    // Stock bitmaps are exempt because the default bitmap is selected in every new memory context
    // at the same time.
    if (b->selectedIn > 0 && !b->stock) {
      SetLastError(ERROR_INVALID_PARAMETER);  // a bitmap lives in one context at a time
      return 0;
    }
    // Bitmaps return here, before the recording step, so selecting one leaves no record.
    return Swap(s.bitmap, object, b, Bitmaps());
  }
  HGDIOBJ previous = 0;
  if (Brush* br = Brushes().Find(object)) previous = Swap(s.brush, object, br, Brushes());
  else if (Pen* p = Pens().Find(object)) previous = Swap(s.pen, object, p, Pens());
  else if (Font* f = Fonts().Find(object)) previous = Swap(s.font, object, f, Fonts());
  else {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (Recording(dc)) {
    // The record stores the recorder's own index for the object and not the handle.
    const std::uint32_t index = dc->recorder->ObjectIndex(object);
    dc->recorder->EmitInts(EMR_SELECTOBJECT, {static_cast<std::int32_t>(index)});
  }
  return previous;
}

HGDIOBJ GetCurrentObject(HDC h, UINT type) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  switch (type) {
    case OBJ_BITMAP: return dc->state.bitmap;
    case OBJ_BRUSH: return dc->state.brush;
    case OBJ_PEN: return dc->state.pen;
    case OBJ_FONT: return dc->state.font;
    case OBJ_PAL: return dc->state.palette;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}

// Pushes a copy of the current state and returns the new depth, which is also the number that
// RestoreDC accepts to come back to this level.
int SaveDC(HDC h) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  dc->saved.push_back(dc->state);
  // Two states now name the same objects, so the objects are counted a second time.
  HoldState(dc->state, +1);
  if (Recording(dc)) dc->recorder->EmitInts(EMR_SAVEDC, {});
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC h, int saved) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  const int depth = static_cast<int>(dc->saved.size());
  // A positive number is a level, a negative one counts back from the top: with three levels
  // saved, -1 means level 3 and -3 means level 1. Zero stays 0 and is refused below.
  const int target = saved < 0 ? depth + saved + 1 : saved;  // the level to return to
  if (target < 1 || target > depth) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The record holds the relative form in both cases: with three levels saved, a restore to level
  // 2 is written as 2 - 3 - 1 = -2.
  if (Recording(dc)) dc->recorder->EmitInts(EMR_RESTOREDC, {saved < 0 ? saved : target - depth - 1});
  // The current state is about to be overwritten, so its holds are dropped first.
  HoldState(dc->state, -1);
  // Levels above the target are discarded together with their holds, which leaves the target on
  // top of the stack.
  while (static_cast<int>(dc->saved.size()) > target) {
    HoldState(dc->saved.back(), -1);
    dc->saved.pop_back();
  }
  dc->state = dc->saved.back();
  // The restored level is used up: after a return to level 2, only level 1 remains saved.
  dc->saved.pop_back();
  // The saved state's holds pass to the current state.
  return TRUE;
}

int GetDeviceCaps(HDC h, int index) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  // A context with its own capability function answers every index through it, ahead of the bitmap
  // and display values.
  if (dc->deviceCaps) return dc->deviceCaps(index);
  if (dc->kind == DcKind::Memory) {
    // A memory context describes the bitmap selected in it.
    const Bitmap* b = Bitmaps().Find(dc->state.bitmap);
    // Only a monochrome bitmap changes the answer, and only for these two indices; everything else
    // comes from the common DeviceCaps.
    if (b && b->bpp == 1 && index == BITSPIXEL) return 1;
    if (b && b->bpp == 1 && index == NUMCOLORS) return 2;
  }
  return DeviceCaps(index);
}

int SetStretchBltMode(HDC h, int mode) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  if (mode < BLACKONWHITE || mode > HALFTONE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int previous = dc->state.stretchMode;
  dc->state.stretchMode = mode;
  // The record is written only after the mode has passed the range check, so a rejected call
  // leaves no trace in a recording.
  if (Recording(dc)) dc->recorder->EmitInts(EMR_SETSTRETCHBLTMODE, {mode});
  return previous;
}

int GetStretchBltMode(HDC h) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  return dc ? dc->state.stretchMode : 0;
}

BOOL SetBrushOrgEx(HDC h, int x, int y, POINT* previous) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  if (previous) *previous = dc->state.brushOrg;
  dc->state.brushOrg = POINT{x, y};
  if (Recording(dc)) dc->recorder->EmitInts(EMR_SETBRUSHORGEX, {x, y});
  return TRUE;
}

namespace {
// Shared body of the two colour setters; the member pointer selects the field, and the caller must
// already hold the lock. The colour is stored as given, so a palette-relative value is not
// resolved at this point.
COLORREF SetColour(HDC h, COLORREF c, COLORREF DcState::*field, DWORD record) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return CLR_INVALID;
  const COLORREF previous = dc->state.*field;
  dc->state.*field = c;
  if (Recording(dc)) dc->recorder->EmitInts(record, {static_cast<std::int32_t>(c)});
  return previous;
}
}  // namespace

COLORREF SetTextColor(HDC h, COLORREF c) {
  const GdiLock lock;
  return SetColour(h, c, &DcState::textColor, EMR_SETTEXTCOLOR);
}
COLORREF SetBkColor(HDC h, COLORREF c) {
  const GdiLock lock;
  return SetColour(h, c, &DcState::bkColor, EMR_SETBKCOLOR);
}
COLORREF GetTextColor(HDC h) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  return dc ? dc->state.textColor : CLR_INVALID;
}
COLORREF GetBkColor(HDC h) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  return dc ? dc->state.bkColor : CLR_INVALID;
}

int SetBkMode(HDC h, int mode) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int previous = dc->state.bkMode;
  dc->state.bkMode = mode;
  if (Recording(dc)) dc->recorder->EmitInts(EMR_SETBKMODE, {mode});
  return previous;
}

int GetBkMode(HDC h) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  return dc ? dc->state.bkMode : 0;
}

int SetPolyFillMode(HDC h, int mode) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  if (mode != ALTERNATE && mode != WINDING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int previous = dc->state.polyFillMode;
  dc->state.polyFillMode = mode;
  if (Recording(dc)) dc->recorder->EmitInts(EMR_SETPOLYFILLMODE, {mode});
  return previous;
}

UINT SetTextAlign(HDC h, UINT align) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  // Failure is GDI_ERROR and not 0, because 0 is itself a valid alignment (TA_LEFT with TA_TOP).
  if (!dc) return GDI_ERROR;
  const UINT previous = dc->state.textAlign;
  dc->state.textAlign = align;
  if (Recording(dc)) dc->recorder->EmitInts(EMR_SETTEXTALIGN, {static_cast<std::int32_t>(align)});
  return previous;
}

UINT GetTextAlign(HDC h) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  return dc ? dc->state.textAlign : GDI_ERROR;
}

int SetMapMode(HDC h, int mode) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int previous = dc->state.mapMode;
  // Only the mode changes here; the stored origins and extents are left as they were.
  dc->state.mapMode = mode;
  if (Recording(dc)) dc->recorder->EmitInts(EMR_SETMAPMODE, {mode});
  return previous;
}

int GetMapMode(HDC h) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  return dc ? dc->state.mapMode : 0;
}

namespace {
// Shared body of the origin and extent setters: T is POINT or SIZE, and `field` selects the member
// to set. The caller must hold the lock. The old value is handed back and the call recorded before
// the extent checks, so both happen even when the new pair is not stored.
template <class T>
BOOL SetPair(HDC h, int x, int y, T* previous, T DcState::*field, DWORD record, bool extent) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  T& slot = dc->state.*field;
  if (previous) *previous = slot;
  if (Recording(dc)) dc->recorder->EmitInts(record, {x, y});
  if (extent) {
    // Extents can be set only in the isotropic and anisotropic modes. In the others the call
    // succeeds without changing anything, even when x or y is 0.
    if (dc->state.mapMode != MM_ISOTROPIC && dc->state.mapMode != MM_ANISOTROPIC) return TRUE;
    // A zero extent gives no usable scale between window and viewport, so the old one is kept.
    if (x == 0 || y == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  slot = T{x, y};
  return TRUE;
}
}  // namespace

BOOL SetWindowOrgEx(HDC h, int x, int y, POINT* previous) {
  const GdiLock lock;
  return SetPair(h, x, y, previous, &DcState::windowOrg, EMR_SETWINDOWORGEX, false);
}
BOOL SetViewportOrgEx(HDC h, int x, int y, POINT* previous) {
  const GdiLock lock;
  return SetPair(h, x, y, previous, &DcState::viewportOrg, EMR_SETVIEWPORTORGEX, false);
}
BOOL SetWindowExtEx(HDC h, int x, int y, SIZE* previous) {
  const GdiLock lock;
  return SetPair(h, x, y, previous, &DcState::windowExt, EMR_SETWINDOWEXTEX, true);
}
BOOL SetViewportExtEx(HDC h, int x, int y, SIZE* previous) {
  const GdiLock lock;
  return SetPair(h, x, y, previous, &DcState::viewportExt, EMR_SETVIEWPORTEXTEX, true);
}

// Switches between the compatible and advanced modes and returns the old one. Unlike the other
// mode setters, it writes no record.
int SetGraphicsMode(HDC h, int mode) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  if (mode != GM_COMPATIBLE && mode != GM_ADVANCED) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int previous = dc->state.graphicsMode;
  dc->state.graphicsMode = mode;
  return previous;
}

namespace {
Affine FromXform(const XFORM& x) { return Affine{x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy}; }
std::vector<std::int32_t> XformInts(const XFORM& x) {
  std::vector<std::int32_t> v(6);
  // Copies the bits of the six floats without converting them: 1.0 becomes 0x3F800000 and not the
  // integer 1.
  std::memcpy(v.data(), &x, sizeof x);
  return v;
}
}  // namespace

BOOL SetWorldTransform(HDC h, const XFORM* xform) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  if (!xform) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (Recording(dc)) dc->recorder->Emit(EMR_SETWORLDTRANSFORM, xform, sizeof *xform);
  dc->state.world = FromXform(*xform);
  return TRUE;
}

BOOL ModifyWorldTransform(HDC h, const XFORM* xform, DWORD mode) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  // Without a transform the identity takes its place, so that the record below has six values to
  // store. Only MWT_IDENTITY accepts a missing transform.
  XFORM x = xform ? *xform : XFORM{1, 0, 0, 1, 0, 0};
  if (Recording(dc)) {
    std::vector<std::int32_t> v = XformInts(x);
    v.push_back(static_cast<std::int32_t>(mode));
    // Six matrix values and the mode make seven integers, so 28 bytes are written.
    dc->recorder->Emit(EMR_MODIFYWORLDTRANSFORM, v.data(), v.size() * 4);
  }
  switch (mode) {
    case MWT_IDENTITY: dc->state.world = Affine{}; return TRUE;
    case MWT_LEFTMULTIPLY:
      if (!xform) break;
      // Multiplying from the left makes the new transform act on a point before the current one;
      // the right multiply below makes it act after. The two differ as soon as a scale meets an
      // offset.
      dc->state.world = FromXform(x).Then(dc->state.world);
      return TRUE;
    case MWT_RIGHTMULTIPLY:
      if (!xform) break;
      dc->state.world = dc->state.world.Then(FromXform(x));
      return TRUE;
    default: break;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL GetWorldTransform(HDC h, XFORM* xform) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc || !xform) return FALSE;
  const Affine& a = dc->state.world;
  *xform = XFORM{static_cast<float>(a.m11), static_cast<float>(a.m12), static_cast<float>(a.m21),
                 static_cast<float>(a.m22), static_cast<float>(a.dx),  static_cast<float>(a.dy)};
  return TRUE;
}

BOOL LPtoDP(HDC h, POINT* points, int count) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  // A null array is fine as long as the count is 0.
  if (!dc || count < 0 || (count > 0 && !points)) return FALSE;
  for (int i = 0; i < count; ++i) points[i] = ToDevice(dc->state, points[i].x, points[i].y);
  return TRUE;
}

int IntersectClipRect(HDC h, int left, int top, int right, int bottom) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  // The record keeps the logical coordinates, while the state stores the clip in device units.
  if (Recording(dc)) dc->recorder->EmitInts(EMR_INTERSECTCLIPRECT, {left, top, right, bottom});
  // The clip is converted now, so a later change of mapping or world transform doesn't move it.
  RECT r = RectToDevice(dc->state, left, top, right, bottom);
  if (dc->state.clip) {
    const RECT& c = *dc->state.clip;
    // The overlap takes the larger of the low edges and the smaller of the high ones. For spans 0
    // to 10 and 20 to 30 this gives left 20 and right 10, which the test below reports as
    // NULLREGION.
    r = RECT{std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right),
             std::min(r.bottom, c.bottom)};
  }
  dc->state.clip = r;
  return (r.left < r.right && r.top < r.bottom) ? SIMPLEREGION : NULLREGION;
}

int GetClipBox(HDC h, RECT* rect) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc || !rect) return 0;
  static constexpr double kFar = 1e9;  // as far as device coordinates go
  // Starts from a practically unbounded box, which the target bitmap and then the clip narrow.
  // With neither, the far limits remain.
  double left = -kFar, top = -kFar, right = kFar, bottom = kFar;
  if (const Bitmap* b = TargetBitmap(*dc)) {
    left = top = 0;
    right = b->width;
    bottom = b->height;
  }
  if (dc->state.clip) {
    left = std::max(left, static_cast<double>(dc->state.clip->left));
    top = std::max(top, static_cast<double>(dc->state.clip->top));
    right = std::min(right, static_cast<double>(dc->state.clip->right));
    bottom = std::min(bottom, static_cast<double>(dc->state.clip->bottom));
  }
  const bool empty = left >= right || top >= bottom;
  // Back through the inverse of the logical-to-device transform, corner by corner.
  const Affine t = DeviceTransform(dc->state);
  // A zero determinant means that the transform flattens the plane and has no inverse. The result
  // is then a zero rectangle, yet still SIMPLEREGION if the device box was not empty.
  const double det = t.m11 * t.m22 - t.m12 * t.m21;
  if (empty || det == 0) {
    *rect = RECT{0, 0, 0, 0};
    return empty ? NULLREGION : SIMPLEREGION;
  }
  // The bounds start inside out, so the first corner replaces all four.
  double lx = kFar, ly = kFar, hx = -kFar, hy = -kFar;
  for (const double x : {left, right})
    for (const double y : {top, bottom}) {
      const double u = x - t.dx, v = y - t.dy;
      // Takes off the offset, then applies the inverse 2x2 matrix. With a scale of 2 and dx = 10,
      // device x 30 gives u = 20 and px = 2 * 20 / 4 = 10. All four corners are needed because a
      // rotation can make any of them the extreme one.
      const double px = (t.m22 * u - t.m21 * v) / det, py = (t.m11 * v - t.m12 * u) / det;
      lx = std::min(lx, px);
      ly = std::min(ly, py);
      hx = std::max(hx, px);
      hy = std::max(hy, py);
    }
  // Clamping comes before the cast, since converting a double that doesn't fit in LONG is
  // undefined. The low edges are rounded down and the high ones up, so the box covers the whole
  // area.
  auto whole = [](double d) { return static_cast<LONG>(std::clamp(d, -kFar, kFar)); };
  *rect = RECT{whole(std::floor(lx)), whole(std::floor(ly)), whole(std::ceil(hx)), whole(std::ceil(hy))};
  return SIMPLEREGION;
}

}  // namespace ZelPlatform::Windows
