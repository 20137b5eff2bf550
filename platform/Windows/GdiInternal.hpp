// The objects behind GDI handles and the helpers the GDI sources share. Not part of the public header.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Gdi.hpp"
#include "HandleTable.hpp"
#include "Kernel.hpp"
#include "PixelFormat.hpp"
#include "PixelSize.hpp"

struct _cairo_font_face;

namespace ZelPlatform::Windows::gdi {

// ---- Threads -----------------------------------------------------------------------------------

// The GDI lock. Every GDI function holds it while it runs, so the handle tables, the stock objects'
// selection counts, the system palette, the pixel-block pool, the screen surface and the rasterizer
// are only ever used by one thread at a time; it is recursive, as GDI functions call each other.
std::recursive_mutex& GdiMutex();
class GdiLock {
 public:
  GdiLock() { GdiMutex().lock(); }
  ~GdiLock() { GdiMutex().unlock(); }
  GdiLock(const GdiLock&) = delete;
  GdiLock& operator=(const GdiLock&) = delete;
};

// Colours inside the engine are 0x00RRGGBB values, which is also the byte order blue, green, red,
// reserved of a 32-bit pixel and of an RGBQUAD.
using Bgrx = std::uint32_t;
constexpr Bgrx MakeBgrx(unsigned r, unsigned g, unsigned b) { return (r << 16) | (g << 8) | b; }
constexpr unsigned R(Bgrx c) { return (c >> 16) & 0xFF; }
constexpr unsigned G(Bgrx c) { return (c >> 8) & 0xFF; }
constexpr unsigned B(Bgrx c) { return c & 0xFF; }
constexpr Bgrx FromColorref(COLORREF c) { return MakeBgrx(GetRValue(c), GetGValue(c), GetBValue(c)); }
constexpr COLORREF ToColorref(Bgrx c) {
  return RGB(static_cast<BYTE>(R(c)), static_cast<BYTE>(G(c)), static_cast<BYTE>(B(c)));
}

// A device-dependent bitmap: rows top-down, each padded to four bytes. The meaning of a pixel value
// depends on the bit count: 1 black/white, 4 the 16 standard colours, 8 the system palette,
// 16 five-six-five, 24 blue-green-red, 32 blue-green-red-reserved.
struct Bitmap {
  Bitmap() = default;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  ~Bitmap();
  int width = 0;
  int height = 0;
  int bpp = 1;
  const PixelFormat* format = nullptr;  // the entry for bpp
  std::size_t stride = 0;
  std::unique_ptr<std::uint8_t[]> bits;
  std::size_t capacity = 0;  // bytes of the pixel block
  int selectedIn = 0;        // device contexts that hold it (at most one)
  bool stock = false;
  std::uint8_t* Row(int y) { return bits.get() + static_cast<std::size_t>(y) * stride; }
  const std::uint8_t* Row(int y) const { return bits.get() + static_cast<std::size_t>(y) * stride; }
};

// Makes a bitmap, zero-filled unless `zero` is false (for a caller that writes every row); returns
// null and sets the last error when the size is refused.
std::unique_ptr<Bitmap> MakeBitmap(int width, int height, int bpp, bool zero = true);

struct Palette {
  std::vector<PALETTEENTRY> entries;
  std::vector<std::uint8_t> systemIndex;  // entry -> system palette slot, after realization
  bool realized = false;
  int selectedIn = 0;
  bool stock = false;
};

struct Brush {
  LOGBRUSH log{};
  // Pattern brushes: the pattern's colours, rows top-down; monochrome patterns keep 0/1 values and
  // take the context's text and background colours.
  std::vector<Bgrx> pattern;
  int patternWidth = 0, patternHeight = 0;
  bool monoPattern = false;
  int selectedIn = 0;
  bool stock = false;
};

struct Pen {
  LOGPEN log{};
  DWORD style = PS_SOLID;  // with end cap and join bits
  int selectedIn = 0;
  bool stock = false;
};

struct Font {
  LOGFONT log{};
  int selectedIn = 0;
  bool stock = false;
};

// A 2-D affine transform: x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
struct Affine {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  void Apply(double x, double y, double& ox, double& oy) const {
    ox = m11 * x + m21 * y + dx;
    oy = m12 * x + m22 * y + dy;
  }
  // This transform followed by `then`.
  Affine Then(const Affine& then) const {
    Affine r;
    r.m11 = m11 * then.m11 + m12 * then.m21;
    r.m12 = m11 * then.m12 + m12 * then.m22;
    r.m21 = m21 * then.m11 + m22 * then.m21;
    r.m22 = m21 * then.m12 + m22 * then.m22;
    r.dx = dx * then.m11 + dy * then.m21 + then.dx;
    r.dy = dx * then.m12 + dy * then.m22 + then.dy;
    return r;
  }
  bool AxisAligned() const { return m12 == 0 && m21 == 0; }
};

struct DcState {
  HBITMAP bitmap = 0;
  HBRUSH brush = 0;
  HPEN pen = 0;
  HFONT font = 0;
  HPALETTE palette = 0;
  bool forceBackground = false;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  int stretchMode = BLACKONWHITE;
  int polyFillMode = ALTERNATE;
  UINT textAlign = TA_TOP | TA_LEFT;
  POINT brushOrg{0, 0};
  POINT current{0, 0};
  int mapMode = MM_TEXT;
  POINT windowOrg{0, 0};
  POINT viewportOrg{0, 0};
  SIZE windowExt{1, 1};
  SIZE viewportExt{1, 1};
  int graphicsMode = GM_COMPATIBLE;
  Affine world;
  // Extra transform applied after the device mapping (metafile playback into a rectangle).
  Affine playback;
  std::optional<RECT> clip;  // device coordinates
};

class Recorder;  // enhanced metafile recording, Metafile.cpp

enum class DcKind { Screen, Memory, Metafile };

struct DeviceContext {
  DcKind kind = DcKind::Memory;
  DcState state;
  std::vector<DcState> saved;
  std::unique_ptr<Recorder> recorder;
  // A device of its own (a printer): answers GetDeviceCaps in place of the display.
  std::function<int(int index)> deviceCaps;
  ~DeviceContext();
};

struct EnhMetaFile {
  std::vector<std::uint8_t> bytes;  // the file, header first
};

// ---- Handle tables and stock objects -----------------------------------------------------------

detail::HandleTable<Bitmap>& Bitmaps();
detail::HandleTable<Palette>& Palettes();
detail::HandleTable<Brush>& Brushes();
detail::HandleTable<Pen>& Pens();
detail::HandleTable<Font>& Fonts();
detail::HandleTable<DeviceContext>& DCs();
detail::HandleTable<EnhMetaFile>& MetaFiles();

// The stock objects by stock index, the default bitmap of memory contexts, and how many objects of
// each kind are stock (they do not count as alive).
struct StockObjects {
  std::array<HGDIOBJ, 20> objects{};
  HBITMAP defaultBitmap = 0;
  std::array<std::size_t, 7> counts{};  // per GdiKind
};
const StockObjects& Stock();
Palette* DefaultPalette();

// Looks the context up; sets ERROR_INVALID_HANDLE and returns null when it is not one.
DeviceContext* FindDC(HDC dc);
// Whether drawing calls on the context are recorded into a metafile.
inline bool Recording(const DeviceContext* dc) { return dc && dc->kind == DcKind::Metafile && dc->recorder; }
// The bitmap selected in a context (the screen's for a screen context); null for metafile contexts.
Bitmap* TargetBitmap(DeviceContext& dc);
// The screen surface, in the display format.
Bitmap& ScreenBitmap();

// ---- Display and colours -----------------------------------------------------------------------

struct DisplayInfo {
  DisplayMode mode;
  int bpp;
  bool palette;
  int width;
  int height;
  int ppi;
};
const DisplayInfo& Display();
int DeviceCaps(int index);

// The 16 standard colours of a 4-bit bitmap; the 20 static colours of the system palette.
const std::array<Bgrx, 16>& StandardColours16();
const std::array<Bgrx, 20>& StaticColours();
// The system palette as it stands (256 entries); 8-bit bitmaps take their colours from it.
std::array<Bgrx, 256>& SystemPalette();
// The default 256-colour table (20 statics and a colour ramp), which a default palette gives an 8-bit DIB.
const std::array<Bgrx, 256>& DefaultColours256();

// Nearest-colour search over a small table, with a cache; exact matches win.
class ColourMatcher {
 public:
  ColourMatcher() = default;
  ColourMatcher(std::vector<Bgrx> colours, std::vector<std::uint32_t> values);
  std::uint32_t Match(Bgrx c);
  std::size_t Size() const { return FColours.size(); }

 private:
  std::vector<Bgrx> FColours;
  std::vector<std::uint32_t> FValues;
  std::vector<std::uint64_t> FCache;  // (colour + 1) << 32 | value
};

// The system palette's colours and which slots are taken (the 20 statics always are).
struct SystemPaletteState {
  std::array<Bgrx, 256> colours{};
  std::array<bool, 256> used{};
};
SystemPaletteState& SysPal();
// Back to the default colours with only the statics taken (a new display setting).
void ResetSystemPalette();
// The slots of the system palette in use (all on a display without a palette), as a matcher that
// gives the slot number.
ColourMatcher UsedSystemSlots();

// Turns colours into pixel values of a bitmap drawn through a context; turns pixel values into colours.
class PixelCodec {
 public:
  PixelCodec(const Bitmap& bitmap, const DcState& state);
  PixelCodec(const PixelCodec&) = delete;
  PixelCodec& operator=(const PixelCodec&) = delete;
  std::uint32_t Encode(Bgrx c);
  // A COLORREF (plain, PALETTEINDEX or PALETTERGB) as a pixel value.
  std::uint32_t EncodeColorref(COLORREF c);
  Bgrx Decode(std::uint32_t value) const;
  int Bpp() const { return FBpp; }
  // The bitmap's colours, for fetching and storing whole rows through its format.
  const PixelColours& Colours() const { return FColours; }

 private:
  int FBpp;
  const DcState& FState;
  ColourMatcher FMatcher;  // for 1, 4 and 8 bits
  PixelColours FColours;
};

// The colour a COLORREF stands for in a context (palette-relative forms resolved).
Bgrx ResolveColorref(const DcState& state, COLORREF c);
// The colours of the context's selected logical palette (or of the default palette).
std::vector<Bgrx> PaletteColours(const DcState& state);
bool HasOwnPalette(const DcState& state);

// Pixel values of a bitmap, through its format entry.
inline std::uint32_t GetPixelValue(const Bitmap& b, int x, int y) { return b.format->get(b.Row(y), x); }
inline void PutPixelValue(Bitmap& b, int x, int y, std::uint32_t v) { b.format->put(b.Row(y), x, v); }
// What the pixel values of a device bitmap mean (without a matcher: for fetching only).
// Monochrome pixels take the colours given.
PixelColours DeviceColours(const Bitmap& b, Bgrx mono0 = 0, Bgrx mono1 = 0xFFFFFF);

// ---- Transforms --------------------------------------------------------------------------------

// The full logical-to-device transform of a context.
Affine DeviceTransform(const DcState& s);
// Logical point to device pixel (rounded).
POINT ToDevice(const DcState& s, double x, double y);
// A logical rectangle to a device rectangle (normalised so left <= right, top <= bottom).
RECT RectToDevice(const DcState& s, double left, double top, double right, double bottom);
// Coordinates from callers and files are kept within +-1e9, so that sums of two stay in an int.
inline int ClampCoord(std::int64_t v) {
  return static_cast<int>(v < -1000000000 ? -1000000000 : v > 1000000000 ? 1000000000 : v);
}
inline std::int32_t Saturate(std::int64_t v) {
  return static_cast<std::int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// ---- Drawing primitives on a bitmap target (Draw.cpp, Blit.cpp) -------------------------------

// A rectangle of device pixels, [left, right) x [top, bottom).
struct Area {
  int left, top, right, bottom;
  bool Empty() const { return left >= right || top >= bottom; }
};
inline Area Intersect(Area a, Area b) {
  return Area{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}
// The pixels of a bitmap that a context may draw into: the bitmap met with the clip rectangle.
inline Area Drawable(const DeviceContext& dc, const Bitmap& b) {
  Area r{0, 0, b.width, b.height};
  if (dc.state.clip) {
    r = Intersect(r, Area{static_cast<int>(dc.state.clip->left), static_cast<int>(dc.state.clip->top),
                          static_cast<int>(dc.state.clip->right), static_cast<int>(dc.state.clip->bottom)});
  }
  return r;
}

// Stretches colours from a source surface into a device rectangle of the target with the given mode.
// `src` returns a row of colours; the target is written through `codec`.
struct ColourSource {
  int width;
  int height;
  // Fills `out` with `n` colours of row y from column x (all within bounds).
  virtual void Row(int y, int x, int n, Bgrx* out) const = 0;
  // Direct access to 24/32-bit rows, when the surface has them; null otherwise.
  virtual const std::uint8_t* RawRow(int /*y*/) const { return nullptr; }
  virtual int RawPixelBytes() const { return 0; }
  virtual ~ColourSource() = default;
};
// Transfers src rectangle (sx, sy, sw, sh) to the device rectangle (dx, dy, dw, dh) of the context's
// target with a raster operation; negative extents mirror. Clipped to the target and its clip rectangle.
bool StretchColours(DeviceContext& dc, int dx, int dy, int dw, int dh, const ColourSource& src, int sx, int sy, int sw,
                    int sh, DWORD rop, int mode);

// A DIB as a colour source; null (last error set) when its header is refused.
std::unique_ptr<ColourSource> MakeDibSource(const BITMAPINFO* info, const void* bits, UINT usage, const DcState& state);

// Pixel values of a brush at device positions (hatches follow the brush origin).
class BrushPaint {
 public:
  BrushPaint(const DeviceContext& dc, const Bitmap& target, HBRUSH brush);
  bool Null() const { return FNull; }
  // False where the brush leaves the pixel alone (the gaps of a hatch in transparent mode).
  bool At(int x, int y, std::uint32_t& value) const;

 private:
  bool FNull = true;
  bool FHatched = false;
  std::vector<std::uint32_t> FPattern;
  int FPatternWidth = 0, FPatternHeight = 0;
  bool FOpaque = false;
  int FHatch = 0;
  POINT FOrigin{0, 0};
  std::uint32_t FColour = 0;
  std::uint32_t FBack = 0;
};

// Paths in device coordinates, filled and stroked with the context's brush and pen (Draw.cpp).
struct PathFigure {
  std::vector<std::array<double, 2>> points;
  std::vector<std::uint8_t> kinds;  // 0 line to, 1 first of three Bezier points
  bool closed = false;
};
struct DevicePath {
  std::vector<PathFigure> figures;
};
bool FillPath(DeviceContext& dc, const DevicePath& path, bool fill, bool stroke);
// The pen width in device pixels (1 for cosmetic pens).
double PenWidthDevice(const DeviceContext& dc);
// The cairo face that text in `log`'s font is drawn with (kept by the GDI); null when it cannot be loaded.
_cairo_font_face* CairoFontFace(const LOGFONT& log);

}  // namespace ZelPlatform::Windows::gdi
