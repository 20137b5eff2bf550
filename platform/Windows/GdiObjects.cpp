// Handle tables, stock objects, the display setting, the system palette, device contexts and their
// state, brushes, pens, fonts and logical palettes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "GdiInternal.hpp"
#include "Metafile.hpp"
#include "MetafileInternal.hpp"

namespace Windows::gdi {

namespace {

// Implements GDI-style objects on top of handle tables: calls look a handle up in the table of its
// kind, act on the object behind it and report failure through the last-error code. A device
// context carries a state of plain handles, and every select, save, restore and release moves the
// matching selectedIn counts, which in turn decide whether an object may be deleted. Drawing
// colours pass through PixelCodec, which turns them into pixel values using the bitmap depth, the
// selected palette and the shared system palette. Coordinates pass through DeviceTransform.
// Setters on a metafile context mostly write a record as well as changing the state. The display
// setting, system palette, stock objects and block pool are process-wide and made on first use,
// with no locking here.
constexpr DWORD kErrorInvalidWindowHandle = 1400;

// Handle tags; each kind has its own table, so a handle of the wrong kind is never found.
constexpr std::uint32_t kTagBitmap = 0x10, kTagPalette = 0x11, kTagBrush = 0x12, kTagPen = 0x13,
                        kTagFont = 0x14, kTagDC = 0x15, kTagMeta = 0x16;

// The kind tag sits in the top 8 bits of a handle, so 0x12000005 gives 0x12, a brush.
std::uint32_t TagOf(HANDLE h) { return h >> 24; }

// There is one table per type T, since the static belongs to the template instance. The tag counts
// only on the first call for that T; later calls get the existing table whatever tag they pass.
template <class T>
detail::HandleTable<T>& Table(std::uint32_t tag) {
  // Never destroyed, so objects released during program exit still find their table.
  static auto* table = new detail::HandleTable<T>(tag);
  return *table;
}

// The writable side of Display(). The initial values hold until SetDisplayMode or SetDisplaySize
// changes them, and readers fetch the values afresh, so a change takes effect at their next call.
DisplayInfo& MutableDisplay() {
  static DisplayInfo info{DisplayMode::TrueColor32, 32, false, 1024, 768, 96};
  return info;
}

// The 256 hardware-style colour slots shared by all contexts. Slots 0 to 9 and 246 to 255 hold the
// static colours and stay marked used; RealizePalette hands out only 10 to 245. A slot not marked
// used still has a colour in it, but on a palette display it is not offered for matching.
struct SystemPaletteState {
  std::array<Bgrx, 256> colours{};
  std::array<bool, 256> used{};
};
SystemPaletteState& SysPal();

// Puts the default colours back and forgets every slot claimed by a realized palette, leaving just
// the 20 static slots in use.
void ResetSystemPalette() {
  SystemPaletteState& s = SysPal();
  s.colours = DefaultColours256();
  s.used.fill(false);
  for (int i = 0; i < 10; ++i) s.used[i] = s.used[246 + i] = true;
}

// Built on first use in the same condition that ResetSystemPalette restores; the two must agree on
// which slots are reserved.
SystemPaletteState& SysPal() {
  static SystemPaletteState* state = [] {
    auto* s = new SystemPaletteState;
    s->colours = DefaultColours256();
    for (int i = 0; i < 10; ++i) s->used[i] = s->used[246 + i] = true;
    return s;
  }();
  return *state;
}

// ---- Stock objects -----------------------------------------------------------------------------

struct StockObjects {
  // Indexed by the stock object number. Numbers that Stock() does not fill stay 0, which
  // GetStockObject then returns as no object.
  std::array<HGDIOBJ, 20> objects{};
  // The 1x1 monochrome bitmap that a new memory context starts with. It has no stock number, so it
  // is kept apart from the array.
  HBITMAP defaultBitmap = 0;
  // How many stock objects of each kind were made, so that GdiObjectCount can leave them out.
  std::array<std::size_t, 7> counts{};  // per GdiKind
};

// The structure is zeroed first and at most LF_FACESIZE - 1 characters are copied, so the face
// name ends in a zero even when it is cut short.
LOGFONT MakeLogFont(LONG height, LONG weight, const char* face, BYTE pitch) {
  LOGFONT f{};
  f.lfHeight = height;
  f.lfWeight = weight;
  f.lfPitchAndFamily = pitch;
  std::strncpy(f.lfFaceName, face, LF_FACESIZE - 1);
  return f;
}

// Makes all stock objects together on the first call and never frees them. Code run inside the
// initializer must not call Stock() itself, as that would re-enter the static while it is still
// being built; for that reason the helpers here go straight to the tables and to MakeBitmap.
const StockObjects& Stock() {
  static StockObjects* stock = [] {
    auto* s = new StockObjects;
    auto brush = [&](int index, UINT style, COLORREF colour) {
      auto b = std::make_unique<Brush>();
      b->log = LOGBRUSH{style, colour, 0};
      // The stock flag makes DeleteObject report success without removing the object, so these
      // handles last as long as the process.
      b->stock = true;
      s->objects[index] = Brushes().Add(std::move(b));
      ++s->counts[static_cast<int>(GdiKind::Brush)];
    };
    brush(WHITE_BRUSH, BS_SOLID, RGB(255, 255, 255));
    brush(LTGRAY_BRUSH, BS_SOLID, RGB(192, 192, 192));
    brush(GRAY_BRUSH, BS_SOLID, RGB(128, 128, 128));
    brush(DKGRAY_BRUSH, BS_SOLID, RGB(64, 64, 64));
    brush(BLACK_BRUSH, BS_SOLID, RGB(0, 0, 0));
    brush(NULL_BRUSH, BS_NULL, 0);
    auto pen = [&](int index, UINT style, COLORREF colour) {
      auto p = std::make_unique<Pen>();
      p->log = LOGPEN{style, POINT{0, 0}, colour};
      p->style = style;
      p->stock = true;
      s->objects[index] = Pens().Add(std::move(p));
      ++s->counts[static_cast<int>(GdiKind::Pen)];
    };
    pen(WHITE_PEN, PS_SOLID, RGB(255, 255, 255));
    pen(BLACK_PEN, PS_SOLID, RGB(0, 0, 0));
    pen(NULL_PEN, PS_NULL, 0);
    auto font = [&](int index, const LOGFONT& log) {
      auto f = std::make_unique<Font>();
      f->log = log;
      f->stock = true;
      s->objects[index] = Fonts().Add(std::move(f));
      ++s->counts[static_cast<int>(GdiKind::Font)];
    };
    font(OEM_FIXED_FONT, MakeLogFont(12, FW_NORMAL, "Terminal", 1));
    font(ANSI_FIXED_FONT, MakeLogFont(12, FW_NORMAL, "Courier", 1));
    font(ANSI_VAR_FONT, MakeLogFont(12, FW_NORMAL, "MS Sans Serif", 2));
    font(SYSTEM_FONT, MakeLogFont(16, FW_BOLD, "System", 2));
    font(DEVICE_DEFAULT_FONT, MakeLogFont(16, FW_BOLD, "System", 2));
    font(SYSTEM_FIXED_FONT, MakeLogFont(16, FW_NORMAL, "Fixedsys", 1));
    font(DEFAULT_GUI_FONT, MakeLogFont(-11, FW_NORMAL, "MS Shell Dlg", 2));
    auto palette = std::make_unique<Palette>();
    for (Bgrx c : StaticColours()) {
      palette->entries.push_back(PALETTEENTRY{static_cast<BYTE>(R(c)), static_cast<BYTE>(G(c)),
                                              static_cast<BYTE>(B(c)), 0});
    }
    // Maps the 20 entries onto both ends of the system palette: entry 9 goes to slot 9, entry 10
    // to slot 246 and entry 19 to slot 255. This must match where DefaultColours256 places the
    // static colours.
    for (int i = 0; i < 20; ++i) palette->systemIndex.push_back(static_cast<std::uint8_t>(i < 10 ? i : 236 + i));
    // Marked realized because the mapping above is fixed; RealizePalette leaves stock palettes
    // alone.
    palette->realized = true;
    palette->stock = true;
    s->objects[DEFAULT_PALETTE] = Palettes().Add(std::move(palette));
    ++s->counts[static_cast<int>(GdiKind::Palette)];
    auto bitmap = MakeBitmap(1, 1, 1);
    bitmap->stock = true;
    s->defaultBitmap = Bitmaps().Add(std::move(bitmap));
    ++s->counts[static_cast<int>(GdiKind::Bitmap)];
    return s;
  }();
  return *stock;
}

Palette* DefaultPalette() { return Palettes().Find(Stock().objects[DEFAULT_PALETTE]); }

void Fail(DWORD code) { SetLastError(code); }

// Takes the result of a table lookup directly, so a handle that is 0 or no longer found is simply
// passed over.
template <class T>
void Hold(T* object, int delta) {
  if (object) object->selectedIn += delta;
}

// Adjusts the selection counts of every object a state holds.
void HoldState(const DcState& s, int delta) {
  // One count is held for each handle in each state, whether current or saved. Every call with +1
  // needs its counterpart with -1, or DeleteObject will refuse the object for good or remove it
  // while it is still selected.
  Hold(Bitmaps().Find(s.bitmap), delta);
  Hold(Brushes().Find(s.brush), delta);
  Hold(Pens().Find(s.pen), delta);
  Hold(Fonts().Find(s.font), delta);
  Hold(Palettes().Find(s.palette), delta);
}

DcState DefaultState(DcKind kind) {
  const StockObjects& stock = Stock();
  DcState s;
  // Only a memory context has a bitmap to select. The screen draws to ScreenBitmap() and a
  // metafile context has no pixels, so both carry 0 here.
  s.bitmap = kind == DcKind::Memory ? stock.defaultBitmap : 0;
  s.brush = stock.objects[WHITE_BRUSH];
  s.pen = stock.objects[BLACK_PEN];
  s.font = stock.objects[SYSTEM_FONT];
  s.palette = stock.objects[DEFAULT_PALETTE];
  return s;
}

HDC NewDC(DcKind kind) {
  auto dc = std::make_unique<DeviceContext>();
  dc->kind = kind;
  dc->state = DefaultState(kind);
  // The initial selections are counted too, because ReleaseDC and DeleteDC later drop one hold for
  // everything in the state.
  HoldState(dc->state, +1);
  const HDC h = DCs().Add(std::move(dc));
  if (h == 0) Fail(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

// Setters ask this before writing a record. A metafile context without a recorder changes its
// state but records nothing.
bool Recording(DeviceContext* dc) { return dc && dc->kind == DcKind::Metafile && dc->recorder; }

}  // namespace

DeviceContext::~DeviceContext() = default;

detail::HandleTable<Bitmap>& Bitmaps() { return Table<Bitmap>(kTagBitmap); }
detail::HandleTable<Palette>& Palettes() { return Table<Palette>(kTagPalette); }
detail::HandleTable<Brush>& Brushes() { return Table<Brush>(kTagBrush); }
detail::HandleTable<Pen>& Pens() { return Table<Pen>(kTagPen); }
detail::HandleTable<Font>& Fonts() { return Table<Font>(kTagFont); }
detail::HandleTable<DeviceContext>& DCs() { return Table<DeviceContext>(kTagDC); }
detail::HandleTable<EnhMetaFile>& MetaFiles() { return Table<EnhMetaFile>(kTagMeta); }

// Sets the last error when the handle is not a context, so callers only have to return their own
// failure value.
DeviceContext* FindDC(HDC h) {
  DeviceContext* dc = DCs().Find(h);
  if (!dc) Fail(ERROR_INVALID_HANDLE);
  return dc;
}

namespace {

// Large pixel blocks of deleted bitmaps are kept for a while and handed to the next bitmap of about
// the same size, so that making and deleting big bitmaps in turn does not map fresh memory each time.
class BlockPool {
 public:
  static constexpr std::size_t kMinBlock = Windows::detail::kLargeBlock;
  // The upper limit for all kept blocks together, 256 MB. A single block larger than this is
  // unmapped at once instead of being kept.
  static constexpr std::size_t kMaxKept = 256u << 20;

  // Returns a block of at least the given size and stores its real size in capacity, which must
  // later go to Give unchanged. A kept block fits if its surplus is at most a quarter of the
  // request: for 100 MB, a block of 125 MB is taken but one of 126 MB is not. The contents of a
  // reused block are whatever the last bitmap left there.
  std::uint8_t* Take(std::size_t bytes, std::size_t& capacity) {
    if (bytes >= kMinBlock) {
      for (std::size_t i = 0; i < FBlocks.size(); ++i) {
        if (FBlocks[i].second >= bytes && FBlocks[i].second - bytes <= bytes / 4) {
          std::uint8_t* p = FBlocks[i].first;
          capacity = FBlocks[i].second;
          // The block leaves the pool entirely, so its size no longer counts towards kMaxKept
          // while a bitmap owns it.
          FKept -= capacity;
          FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(i));
          return p;
        }
      }
    }
    // No kept block fits a large request: the kept ones go back first, so the pool never raises
    // the peak.
    if (bytes >= kMinBlock) Clear();
    capacity = bytes;
    if (bytes >= kMinBlock) return static_cast<std::uint8_t*>(Windows::detail::MapLargeBlock(bytes));
    // Small requests come from the ordinary heap, and nothrow gives a null pointer that MakeBitmap
    // turns into an out-of-memory error.
    return new (std::nothrow) std::uint8_t[bytes];
  }
  // The capacity alone tells how the block was obtained: below kMinBlock it came from new[],
  // otherwise from MapLargeBlock. A wrong capacity would therefore release it in the wrong way or
  // with the wrong length.
  void Give(std::uint8_t* p, std::size_t capacity) {
    if (!p) return;
    if (capacity < kMinBlock) {
      delete[] p;
      return;
    }
    if (capacity > kMaxKept) {
      Windows::detail::UnmapLargeBlock(p, capacity);
      return;
    }
    // Evicts the oldest blocks until the new one fits. Stopping at fewer than two leaves room for
    // this one, so the pool holds at most two blocks and at most kMaxKept bytes.
    while (!FBlocks.empty() && (FKept + capacity > kMaxKept || FBlocks.size() >= 2)) {
      FKept -= FBlocks.front().second;
      Windows::detail::UnmapLargeBlock(FBlocks.front().first, FBlocks.front().second);
      FBlocks.erase(FBlocks.begin());
    }
    FBlocks.emplace_back(p, capacity);
    FKept += capacity;
  }
  void Clear() {
    // Blocks from kMinBlock up are mapped whole-image blocks.
    for (auto& block : FBlocks) Windows::detail::UnmapLargeBlock(block.first, block.second);
    FBlocks.clear();
    FKept = 0;
  }

 private:
  // Each pair is a block and its full capacity, oldest first.
  std::vector<std::pair<std::uint8_t*, std::size_t>> FBlocks;
  // The sum of the capacities in FBlocks; Take, Give and Clear each keep it in step.
  std::size_t FKept = 0;
};

// Never destroyed, since bitmaps released during program exit still give their pixels back to it.
BlockPool& Pool() {
  static auto* pool = new BlockPool;
  return *pool;
}

}  // namespace

// Ownership is released from the smart pointer first, because a pooled block must not go through
// its ordinary deleter. A bitmap whose allocation failed passes null, which Give ignores.
Bitmap::~Bitmap() { Pool().Give(bits.release(), capacity); }

// Returns null with the last error set when a dimension is not positive, the size is not
// representable or memory runs out. The bitmap belongs to the caller and is in no table yet. With
// zero set to false the pixels may hold old image data from the pool, so the caller must write all
// of them before they are read.
std::unique_ptr<Bitmap> MakeBitmap(int width, int height, int bpp, bool zero) {
  if (width <= 0 || height <= 0) {
    Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The size is worked out in 64 bits and refused when there is no valid result, before anything
  // is allocated.
  const std::optional<std::uint64_t> size = PixelBlockBytes(width, height, static_cast<unsigned>(bpp));
  if (!size) {
    Fail(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto b = std::make_unique<Bitmap>();
  b->width = width;
  b->height = height;
  b->bpp = bpp;
  b->stride = static_cast<std::size_t>(DibRowBytes(width, static_cast<unsigned>(bpp)));
  const auto bytes = static_cast<std::size_t>(*size);
  b->bits.reset(Pool().Take(bytes, b->capacity));
  if (!b->bits) {
    // Take has already stored the requested size, so it is cleared again to match the missing
    // block.
    b->capacity = 0;
    Fail(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (zero) std::memset(b->bits.get(), 0, bytes);
  return b;
}

// The screen's pixels, made on first use and remade blank when the depth or size of the display
// has changed. A reference kept across SetDisplayMode or SetDisplaySize can dangle after the next
// call, so fetch it anew. A change of pixels per inch alone keeps the picture.
Bitmap& ScreenBitmap() {
  static std::unique_ptr<Bitmap>* screen = new std::unique_ptr<Bitmap>;
  const DisplayInfo& d = Display();
  if (!*screen || (*screen)->bpp != d.bpp || (*screen)->width != d.width || (*screen)->height != d.height) {
    *screen = MakeBitmap(d.width, d.height, d.bpp);
  }
  return **screen;
}

// Where drawing on this context lands. Metafile contexts give null because they record calls
// instead of touching pixels, so callers have to handle a null result.
Bitmap* TargetBitmap(DeviceContext& dc) {
  switch (dc.kind) {
    case DcKind::Screen: return &ScreenBitmap();
    case DcKind::Memory: return Bitmaps().Find(dc.state.bitmap);
    case DcKind::Metafile: return nullptr;
  }
  return nullptr;
}

const DisplayInfo& Display() { return MutableDisplay(); }

int DeviceCaps(int index) {
  const DisplayInfo& d = Display();
  switch (index) {
    case HORZRES: return d.width;
    case VERTRES: return d.height;
    // Physical size in millimetres from pixels and resolution: 1024 pixels at 96 per inch is 1024
    // * 25.4 / 96 = 270.9, reported as 271.
    case HORZSIZE: return static_cast<int>(std::lround(d.width * 25.4 / d.ppi));
    case VERTSIZE: return static_cast<int>(std::lround(d.height * 25.4 / d.ppi));
    case BITSPIXEL: return d.bpp;
    case PLANES: return 1;
    // At 8 bits only the 20 static colours are counted as always available. Deeper displays answer
    // -1, the usual GDI reply for more colours than fit the palette depths.
    case NUMCOLORS:
      if (d.bpp == 1) return 2;
      if (d.bpp == 4) return 16;
      if (d.bpp == 8) return 20;
      return -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
             (d.palette ? RC_PALETTE : 0);
    case LOGPIXELSX:
    case LOGPIXELSY: return d.ppi;
    case SIZEPALETTE: return d.palette ? 256 : 0;
    case NUMRESERVED: return d.palette ? 20 : 0;
    case COLORRES: return d.palette ? 18 : 0;
    default: return 0;
  }
}

// The order is the meaning of a 4-bit pixel value: PixelCodec encodes to an index in this table
// and decodes from it. Reordering it would change the colours of existing 4-bit bitmaps.
const std::array<Bgrx, 16>& StandardColours16() {
  static const std::array<Bgrx, 16> colours = {
      MakeBgrx(0, 0, 0),       MakeBgrx(128, 0, 0),   MakeBgrx(0, 128, 0),   MakeBgrx(128, 128, 0),
      MakeBgrx(0, 0, 128),     MakeBgrx(128, 0, 128), MakeBgrx(0, 128, 128), MakeBgrx(192, 192, 192),
      MakeBgrx(128, 128, 128), MakeBgrx(255, 0, 0),   MakeBgrx(0, 255, 0),   MakeBgrx(255, 255, 0),
      MakeBgrx(0, 0, 255),     MakeBgrx(255, 0, 255), MakeBgrx(0, 255, 255), MakeBgrx(255, 255, 255)};
  return colours;
}

// The first ten go to the bottom of the 256-colour palette and the last ten to the top. The stock
// palette uses the same order for its entries.
const std::array<Bgrx, 20>& StaticColours() {
  static const std::array<Bgrx, 20> colours = {
      MakeBgrx(0, 0, 0),       MakeBgrx(128, 0, 0),     MakeBgrx(0, 128, 0),     MakeBgrx(128, 128, 0),
      MakeBgrx(0, 0, 128),     MakeBgrx(128, 0, 128),   MakeBgrx(0, 128, 128),   MakeBgrx(192, 192, 192),
      MakeBgrx(192, 220, 192), MakeBgrx(166, 202, 240), MakeBgrx(255, 251, 240), MakeBgrx(160, 160, 164),
      MakeBgrx(128, 128, 128), MakeBgrx(255, 0, 0),     MakeBgrx(0, 255, 0),     MakeBgrx(255, 255, 0),
      MakeBgrx(0, 0, 255),     MakeBgrx(255, 0, 255),   MakeBgrx(0, 255, 255),   MakeBgrx(255, 255, 255)};
  return colours;
}

// Fills all 256 slots: ten static colours at each end, then a 6x6x6 colour cube in slots 10 to 225
// and 20 greys in 226 to 245. That is 20 + 216 + 20 = 256.
const std::array<Bgrx, 256>& DefaultColours256() {
  static const std::array<Bgrx, 256> colours = [] {
    std::array<Bgrx, 256> c{};
    const auto& statics = StaticColours();
    for (int i = 0; i < 10; ++i) {
      c[i] = statics[i];
      c[246 + i] = statics[10 + i];
    }
    int k = 10;
    // Steps of 51 make six levels from 0 to 255. Red varies slowest, so (51, 0, 0) lands in slot
    // 10 + 36 = 46.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) c[k++] = MakeBgrx(r * 51, g * 51, b * 51);
    for (int i = 0; i < 20; ++i) {
      // The greys run from 8 to 236 in steps of 12, adding shades between the cube's own greys.
      const unsigned v = static_cast<unsigned>(8 + i * 12);
      c[k++] = MakeBgrx(v, v, v);
    }
    return c;
  }();
  return colours;
}

// Gives out the live array, so a change shows at once in everything that decodes 8-bit pixels.
std::array<Bgrx, 256>& SystemPalette() { return SysPal().colours; }

// ---- Colour matching ---------------------------------------------------------------------------

ColourMatcher::ColourMatcher(std::vector<Bgrx> colours, std::vector<std::uint32_t> values)
    : FColours(std::move(colours)), FValues(std::move(values)), FCache(4096, 0) {}

// Finds the nearest colour by squared distance in red, green and blue and returns the value paired
// with it, so the two vectors must be equally long. On a tie the earliest entry wins. An empty
// list gives 0. Results are remembered in a 4096-slot cache, where a new colour simply overwrites
// another that hashes to the same slot.
std::uint32_t ColourMatcher::Match(Bgrx c) {
  if (FColours.empty()) return 0;
  c &= 0xFFFFFF;
  const std::size_t slot = ((c * 2654435761u) >> 20) & 4095;
  const std::uint64_t cached = FCache[slot];
  // The upper half of a cache word holds the colour plus one and the lower half the answer. The
  // added one keeps black, whose key becomes 1, distinct from an empty slot holding 0.
  if ((cached >> 32) == c + 1ull) return static_cast<std::uint32_t>(cached);
  std::size_t best = 0;
  long bestDistance = -1;
  for (std::size_t i = 0; i < FColours.size(); ++i) {
    const long dr = static_cast<long>(R(FColours[i])) - static_cast<long>(R(c));
    const long dg = static_cast<long>(G(FColours[i])) - static_cast<long>(G(c));
    const long db = static_cast<long>(B(FColours[i])) - static_cast<long>(B(c));
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  const std::uint32_t value = FValues[best];
  FCache[slot] = ((c + 1ull) << 32) | value;
  return value;
}

// True when the state names a palette other than the stock one. It compares handles only, so
// callers still have to look the palette up.
bool HasOwnPalette(const DcState& s) { return s.palette != 0 && s.palette != Stock().objects[DEFAULT_PALETTE]; }

// The logical colours of the selected palette in entry order, or those of the stock palette when
// the handle is not found.
std::vector<Bgrx> PaletteColours(const DcState& s) {
  std::vector<Bgrx> out;
  const Palette* p = Palettes().Find(s.palette);
  if (!p) p = DefaultPalette();
  for (const PALETTEENTRY& e : p->entries) out.push_back(MakeBgrx(e.peRed, e.peGreen, e.peBlue));
  return out;
}

namespace {

// Slots of the system palette in use, as a matcher giving the slot number.
ColourMatcher UsedSystemSlots() {
  std::vector<Bgrx> colours;
  std::vector<std::uint32_t> values;
  const SystemPaletteState& s = SysPal();
  // On a display without a palette nothing is ever claimed, so all 256 default colours count as
  // usable.
  const bool all = !Display().palette;
  for (std::uint32_t i = 0; i < 256; ++i) {
    if (all || s.used[i]) {
      colours.push_back(s.colours[i]);
      values.push_back(i);
    }
  }
  return ColourMatcher(std::move(colours), std::move(values));
}

}  // namespace

// Turns a COLORREF into a real colour according to its top byte. With 1 the low 16 bits are a
// palette index, and an index past the end falls back to entry 0. With 2 the result is the nearest
// colour in the selected palette. For example, 0x01000003 gives the colour of entry 3. Other
// values are taken as plain RGB.
Bgrx ResolveColorref(const DcState& s, COLORREF c) {
  const unsigned kind = c >> 24;
  if (kind == 1 || kind == 2) {
    std::vector<Bgrx> colours = PaletteColours(s);
    if (kind == 1) {
      const unsigned index = c & 0xFFFF;
      return index < colours.size() ? colours[index] : colours.empty() ? 0 : colours[0];
    }
    std::vector<std::uint32_t> values(colours.size());
    // The values are the colours themselves, so Match returns the palette colour and not its
    // index.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = colours[i];
    return ColourMatcher(colours, values).Match(FromColorref(c));
  }
  return FromColorref(c);
}

// Prepares colour matching for bitmaps of up to 8 bits; deeper ones are computed directly and
// leave the matcher alone. Build the codec after the palette has been selected and realized, since
// an 8-bit matcher captures the slots as they are now.
PixelCodec::PixelCodec(const Bitmap& bitmap, const DcState& state) : FBpp(bitmap.bpp), FState(state) {
  if (FBpp == 1) {
    // Nearest of black and white: grey 127 becomes 0 and grey 128 becomes 1.
    FMatcher = ColourMatcher({0, 0xFFFFFF}, {0, 1});
  } else if (FBpp == 4) {
    const auto& c = StandardColours16();
    FMatcher = ColourMatcher(std::vector<Bgrx>(c.begin(), c.end()),
                             {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  } else if (FBpp == 8) {
    const Palette* p = Palettes().Find(state.palette);
    if (HasOwnPalette(state) && p) {
      std::vector<Bgrx> colours;
      std::vector<std::uint32_t> values;
      ColourMatcher slots = UsedSystemSlots();
      for (std::size_t i = 0; i < p->entries.size(); ++i) {
        const PALETTEENTRY& e = p->entries[i];
        const Bgrx c = MakeBgrx(e.peRed, e.peGreen, e.peBlue);
        colours.push_back(c);
        // Colours are compared with the logical palette, but the value written is a system slot. A
        // realized palette knows its slots; before that, the nearest slot in use stands in for
        // each entry.
        values.push_back(p->realized && i < p->systemIndex.size() ? p->systemIndex[i] : slots.Match(c));
      }
      FMatcher = ColourMatcher(std::move(colours), std::move(values));
    } else {
      FMatcher = UsedSystemSlots();
    }
  }
}

// Gives the raw pixel value for a colour. At 16 bits it packs 5 red, 6 green and 5 blue bits:
// (255, 128, 0) becomes 31 << 11 | 32 << 5 = 0xFC00. At 8 bits and below the matcher answers.
std::uint32_t PixelCodec::Encode(Bgrx c) {
  switch (FBpp) {
    case 16: return ((R(c) >> 3) << 11) | ((G(c) >> 2) << 5) | (B(c) >> 3);
    case 24:
    case 32: return c & 0xFFFFFF;
    default: return FMatcher.Match(c);
  }
}

std::uint32_t PixelCodec::EncodeColorref(COLORREF c) {
  // An explicit palette index goes straight to its slot without matching by colour, so two entries
  // of the same colour that own separate slots stay distinct. An unrealized palette or an index
  // out of range takes the general path below.
  if (FBpp == 8 && (c >> 24) == 1) {
    const Palette* p = Palettes().Find(FState.palette);
    const unsigned index = c & 0xFFFF;
    if (p && p->realized && index < p->systemIndex.size()) return p->systemIndex[index];
  }
  return Encode(ResolveColorref(FState, c));
}

// The reverse of Encode. An 8-bit value is looked up in the system palette as it is at this
// moment, so the same pixel can decode differently after another palette is realized.
Bgrx PixelCodec::Decode(std::uint32_t v) const {
  switch (FBpp) {
    case 1: return v ? 0xFFFFFF : 0;
    case 4: return StandardColours16()[v & 15];
    case 8: return SystemPalette()[v & 255];
    case 16: {
      const unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
      // The top bits are repeated at the bottom so that full intensity returns as 255 and not 248.
      // The trip through 16 bits still loses detail: green 128 is stored as 32 and comes back as
      // 130.
      return MakeBgrx((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
    }
    default: return v & 0xFFFFFF;
  }
}

// Reads the raw value, not a colour. There is no bounds check, so x and y must lie inside the
// bitmap.
std::uint32_t GetPixelValue(const Bitmap& b, int x, int y) {
  const std::uint8_t* row = b.Row(y);
  switch (b.bpp) {
    // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 5. Four-bit
    // pixels follow the same rule, with even x in the high half.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
    case 8: return row[x];
    case 16: return row[2 * x] | (row[2 * x + 1] << 8);
    case 24: return row[3 * x] | (row[3 * x + 1] << 8) | (static_cast<std::uint32_t>(row[3 * x + 2]) << 16);
    default: {
      std::uint32_t v;
      std::memcpy(&v, row + 4 * static_cast<std::size_t>(x), 4);
      return v & 0xFFFFFF;
    }
  }
}

// Writes the raw value from Encode, with the same layout and the same need for coordinates inside
// the bitmap as GetPixelValue. Pixels smaller than a byte are merged in, so their neighbours in
// that byte survive.
void PutPixelValue(Bitmap& b, int x, int y, std::uint32_t v) {
  std::uint8_t* row = b.Row(y);
  switch (b.bpp) {
    case 1: {
      const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
      row[x >> 3] = static_cast<std::uint8_t>((row[x >> 3] & ~mask) | (v ? mask : 0));
      break;
    }
    case 4:
      if (x & 1) row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0xF0) | (v & 15));
      else row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0x0F) | ((v & 15) << 4));
      break;
    case 8: row[x] = static_cast<std::uint8_t>(v); break;
    case 16:
      row[2 * x] = static_cast<std::uint8_t>(v);
      row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      break;
    case 24:
      row[3 * x] = static_cast<std::uint8_t>(v);
      row[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      row[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
      break;
    default: {
      // The unused fourth byte is always written as 0.
      const std::uint32_t w = v & 0xFFFFFF;
      std::memcpy(row + 4 * static_cast<std::size_t>(x), &w, 4);
    }
  }
}

// Decodes n pixels from x onwards into out, which needs room for n colours; the span must lie
// inside the row. One-bit pixels become the caller's mono0 and mono1 instead of black and white,
// and other depths ignore those two. The 24- and 32-bit cases have their own loops to spare a
// depth switch for each pixel.
void DecodeRow(const Bitmap& b, int y, int x, int n, Bgrx* out, Bgrx mono0, Bgrx mono1) {
  const std::uint8_t* row = b.Row(y);
  switch (b.bpp) {
    case 32:
      for (int i = 0; i < n; ++i) {
        std::uint32_t v;
        std::memcpy(&v, row + 4 * static_cast<std::size_t>(x + i), 4);
        out[i] = v & 0xFFFFFF;
      }
      return;
    case 24:
      for (int i = 0; i < n; ++i) {
        const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x + i);
        out[i] = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
      }
      return;
    case 1:
      for (int i = 0; i < n; ++i) out[i] = GetPixelValue(b, x + i, y) ? mono1 : mono0;
      return;
    default: {
      const auto& sys = SystemPalette();
      for (int i = 0; i < n; ++i) {
        const std::uint32_t v = GetPixelValue(b, x + i, y);
        if (b.bpp == 8) out[i] = sys[v];
        else if (b.bpp == 4) out[i] = StandardColours16()[v];
        else {
          const unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, bl = v & 31;
          out[i] = MakeBgrx((r << 3) | (r >> 2), (g << 2) | (g >> 4), (bl << 3) | (bl >> 2));
        }
      }
    }
  }
}

// ---- Transforms --------------------------------------------------------------------------------

Affine DeviceTransform(const DcState& s) {
  // Builds the mapping from logical to device units: world transform first, then window and
  // viewport, then the playback transform. The order matters because these steps do not commute
  // once scaling and offsets mix.
  Affine page;
  double sx = 1, sy = 1;
  const double ppi = Display().ppi;
  switch (s.mapMode) {
    // The metric, English and twips modes fix the scale from the resolution and negate y, so that
    // y grows upwards. At 96 pixels per inch, 1440 twips become 96 pixels.
    case MM_LOMETRIC: sx = ppi / 254.0; sy = -sx; break;
    case MM_HIMETRIC: sx = ppi / 2540.0; sy = -sx; break;
    case MM_LOENGLISH: sx = ppi / 100.0; sy = -sx; break;
    case MM_HIENGLISH: sx = ppi / 1000.0; sy = -sx; break;
    case MM_TWIPS: sx = ppi / 1440.0; sy = -sx; break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
      // A window extent of 0 would divide by zero, so the scale falls back to 1.
      sx = s.windowExt.cx ? static_cast<double>(s.viewportExt.cx) / s.windowExt.cx : 1;
      sy = s.windowExt.cy ? static_cast<double>(s.viewportExt.cy) / s.windowExt.cy : 1;
      if (s.mapMode == MM_ISOTROPIC) {
        // Both axes take the smaller magnitude and keep their own direction, so shapes are not
        // distorted: scales of 2 and -3 become 2 and -2.
        const double m = std::min(std::fabs(sx), std::fabs(sy));
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
      }
      break;
    default: break;
  }
  page.m11 = sx;
  page.m22 = sy;
  // Chosen so that the window origin lands exactly on the viewport origin: with origin 10, scale 2
  // and viewport 5, dx is -15 and 10 * 2 - 15 = 5.
  page.dx = s.viewportOrg.x - s.windowOrg.x * sx;
  page.dy = s.viewportOrg.y - s.windowOrg.y * sy;
  return s.world.Then(page).Then(s.playback);
}

// Rounds to the nearest pixel, with halves going away from zero. Infinite and NaN results become
// 0, and the limit of 1e9 means that even the difference of two such coordinates, at most 2e9,
// fits in 32 bits.
POINT ToDevice(const DcState& s, double x, double y) {
  double ox, oy;
  DeviceTransform(s).Apply(x, y, ox, oy);
  // Far-away points are kept within reach of 32-bit arithmetic.
  ox = std::isfinite(ox) ? std::clamp(ox, -1e9, 1e9) : 0;
  oy = std::isfinite(oy) ? std::clamp(oy, -1e9, 1e9) : 0;
  return POINT{static_cast<LONG>(std::lround(ox)), static_cast<LONG>(std::lround(oy))};
}

RECT RectToDevice(const DcState& s, double left, double top, double right, double bottom) {
  // The corners are sorted afterwards because a mapping that flips an axis, such as MM_TWIPS,
  // would otherwise give a top below the bottom.
  const POINT a = ToDevice(s, left, top), b = ToDevice(s, right, bottom);
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace Windows::gdi

namespace Windows {

using namespace gdi;

// Sets the depth that goes with the mode and resets the system palette. The screen bitmap is not
// touched here; ScreenBitmap() notices the new depth on its next call and starts blank.
void SetDisplayMode(DisplayMode mode) {
  DisplayInfo& d = MutableDisplay();
  d.mode = mode;
  d.palette = false;
  switch (mode) {
    case DisplayMode::TrueColor32: d.bpp = 32; break;
    case DisplayMode::TrueColor24: d.bpp = 24; break;
    case DisplayMode::HighColor16: d.bpp = 16; break;
    case DisplayMode::Palette256: d.bpp = 8; d.palette = true; break;
    case DisplayMode::Colors16: d.bpp = 4; break;
    case DisplayMode::Monochrome: d.bpp = 1; break;
  }
  ResetSystemPalette();
  // Realizations made on the old display no longer hold.
  (void)Stock();
}

DisplayMode GetDisplayMode() { return Display().mode; }

void SetDisplaySize(int width, int height, int pixelsPerInch) {
  DisplayInfo& d = MutableDisplay();
  // At least 1 everywhere: MakeBitmap refuses empty sizes, and DeviceCaps divides by the
  // resolution.
  d.width = std::max(1, width);
  d.height = std::max(1, height);
  d.ppi = std::max(1, pixelsPerInch);
}

std::size_t GdiObjectCount(GdiKind kind) {
  // Must come before counting. If the stock objects were first made after the table was counted,
  // the subtraction at the end would wrap below zero.
  const StockObjects& stock = Stock();
  std::size_t n = 0;
  switch (kind) {
    case GdiKind::Bitmap: n = Bitmaps().Count(); break;
    case GdiKind::Palette: n = Palettes().Count(); break;
    case GdiKind::Brush: n = Brushes().Count(); break;
    case GdiKind::Pen: n = Pens().Count(); break;
    case GdiKind::Font: n = Fonts().Count(); break;
    case GdiKind::DC: n = DCs().Count(); break;
    case GdiKind::EnhMetaFile: n = MetaFiles().Count(); break;
  }
  return n - stock.counts[static_cast<int>(kind)];
}

// The total over all kinds without stock objects. Comparing it before and after a piece of work
// shows whether handles were left behind.
std::size_t GdiObjectsAlive() {
  std::size_t n = 0;
  for (GdiKind k : {GdiKind::Bitmap, GdiKind::Palette, GdiKind::Brush, GdiKind::Pen, GdiKind::Font, GdiKind::DC,
                    GdiKind::EnhMetaFile})
    n += GdiObjectCount(k);
  return n;
}

// ---- Device contexts ---------------------------------------------------------------------------

HDC GetDC(HWND window) {
  if (window != 0) {
    Fail(kErrorInvalidWindowHandle);
    return 0;
  }
  return NewDC(DcKind::Screen);
}

// Accepts screen contexts only and returns 0 for others without setting an error.
int ReleaseDC(HWND /*window*/, HDC h) {
  DeviceContext* dc = DCs().Find(h);
  if (!dc || dc->kind != DcKind::Screen) return 0;
  HoldState(dc->state, -1);
  // Saved states hold their objects as well, so unmatched SaveDC calls do not keep brushes or
  // bitmaps locked after the context is gone.
  for (const DcState& saved : dc->saved) HoldState(saved, -1);
  DCs().Remove(h);
  return 1;
}

// The given context is only checked for validity; nothing is copied from it. The new one starts
// with the 1x1 monochrome stock bitmap, so a bitmap has to be selected before useful drawing.
HDC CreateCompatibleDC(HDC h) {
  if (h != 0 && !FindDC(h)) return 0;
  return NewDC(DcKind::Memory);
}

// Works on a context of any kind. All holds are dropped before the table entry goes, while the
// state can still be read.
BOOL DeleteDC(HDC h) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  HoldState(dc->state, -1);
  for (const DcState& saved : dc->saved) HoldState(saved, -1);
  DCs().Remove(h);
  return TRUE;
}

// An index out of range, or one with no object behind it, gives 0 without setting an error.
HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index >= 20) return 0;
  return Stock().objects[static_cast<std::size_t>(index)];
}

// Tries the tables one after another. Since a handle is found only in the table of its own kind,
// the order does not affect the answer.
DWORD GetObjectType(HGDIOBJ h) {
  if (Bitmaps().Find(h)) return OBJ_BITMAP;
  if (Palettes().Find(h)) return OBJ_PAL;
  if (Brushes().Find(h)) return OBJ_BRUSH;
  if (Pens().Find(h)) return OBJ_PEN;
  if (Fonts().Find(h)) return OBJ_FONT;
  if (MetaFiles().Find(h)) return OBJ_ENHMETAFILE;
  if (DeviceContext* dc = DCs().Find(h)) {
    return dc->kind == DcKind::Metafile ? OBJ_ENHMETADC : dc->kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
  }
  Fail(ERROR_INVALID_HANDLE);
  return 0;
}

namespace {

// Puts an object into a state slot and moves the hold from the old one to the new. Selecting the
// object already there adds one and takes one, which leaves its count unchanged. The tag passed to
// Table does not matter here, because finding the new object has already created that table.
template <class T>
HGDIOBJ Swap(HANDLE& slot, HGDIOBJ object, T* found) {
  const HGDIOBJ previous = slot;
  found->selectedIn += 1;
  if (auto* old = Table<T>(TagOf(previous)).Find(previous)) old->selectedIn -= 1;
  slot = object;
  return previous;
}

}  // namespace

// Picks the slot from the object's kind and returns the handle it replaced, which the caller
// should select back before deleting its own object. Palettes are refused here and go through
// SelectPalette.
HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  DcState& s = dc->state;
  if (Bitmap* b = Bitmaps().Find(object)) {
    // Other contexts have a fixed target or none, so a bitmap cannot be swapped in.
    if (dc->kind != DcKind::Memory) {
      Fail(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // Tested before the count, since a bitmap already selected here would otherwise be refused as
    // in use.
    if (object == s.bitmap) return object;
    // The stock bitmap is exempt because every fresh memory context holds it at once.
    if (b->selectedIn > 0 && !b->stock) {
      Fail(ERROR_INVALID_PARAMETER);  // a bitmap lives in one context at a time
      return 0;
    }
    return Swap(s.bitmap, object, b);
  }
  HGDIOBJ previous = 0;
  if (Brush* br = Brushes().Find(object)) previous = Swap(s.brush, object, br);
  else if (Pen* p = Pens().Find(object)) previous = Swap(s.pen, object, p);
  else if (Font* f = Fonts().Find(object)) previous = Swap(s.font, object, f);
  else {
    Fail(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Only brushes, pens and fonts get this far; selecting a bitmap has returned above and is never
  // recorded.
  if (Recording(dc)) {
    const std::uint32_t index = dc->recorder->ObjectIndex(object);
    dc->recorder->EmitInts(EMR_SELECTOBJECT, {static_cast<std::int32_t>(index)});
  }
  return previous;
}

HGDIOBJ GetCurrentObject(HDC h, UINT type) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  switch (type) {
    case OBJ_BITMAP: return dc->state.bitmap;
    case OBJ_BRUSH: return dc->state.brush;
    case OBJ_PEN: return dc->state.pen;
    case OBJ_FONT: return dc->state.font;
    case OBJ_PAL: return dc->state.palette;
    default: Fail(ERROR_INVALID_PARAMETER); return 0;
  }
}

// Pushes a copy of the state and returns the new depth, which can be passed to RestoreDC. The copy
// takes its own holds, so an object in a saved state cannot be deleted even after something else
// is selected.
int SaveDC(HDC h) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  dc->saved.push_back(dc->state);
  HoldState(dc->state, +1);
  if (Recording(dc)) dc->recorder->EmitInts(EMR_SAVEDC, {});
  return static_cast<int>(dc->saved.size());
}

// A positive number names a level as returned by SaveDC, a negative one counts back from the
// latest. With three saved states, both 1 and -3 return to the first. Levels above the target are
// discarded, and the target itself is used up.
BOOL RestoreDC(HDC h, int saved) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  const int depth = static_cast<int>(dc->saved.size());
  const int target = saved < 0 ? depth + saved + 1 : saved;  // the level to return to
  if (target < 1 || target > depth) {
    Fail(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Records the relative form, because the depth at playback may start from another level: going
  // to level 1 of 3 is written as 1 - 3 - 1 = -3.
  if (Recording(dc)) dc->recorder->EmitInts(EMR_RESTOREDC, {saved < 0 ? saved : target - depth - 1});
  // The current state is about to be overwritten, so its holds go first. The restored state needs
  // no new ones.
  HoldState(dc->state, -1);
  while (static_cast<int>(dc->saved.size()) > target) {
    HoldState(dc->saved.back(), -1);
    dc->saved.pop_back();
  }
  dc->state = dc->saved.back();
  dc->saved.pop_back();
  // The saved state's holds pass to the current state.
  return TRUE;
}

int GetDeviceCaps(HDC h, int index) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  if (dc->kind == DcKind::Memory) {
    // A memory context describes the bitmap selected in it.
    const Bitmap* b = Bitmaps().Find(dc->state.bitmap);
    // The monochrome case alone is answered from the bitmap; every other query gets the display's
    // values.
    if (b && b->bpp == 1 && index == BITSPIXEL) return 1;
    if (b && b->bpp == 1 && index == NUMCOLORS) return 2;
  }
  return DeviceCaps(index);
}

int SetStretchBltMode(HDC h, int mode) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  if (mode < BLACKONWHITE || mode > HALFTONE) {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int previous = dc->state.stretchMode;
  dc->state.stretchMode = mode;
  if (Recording(dc)) dc->recorder->EmitInts(EMR_SETSTRETCHBLTMODE, {mode});
  return previous;
}

int GetStretchBltMode(HDC h) {
  DeviceContext* dc = FindDC(h);
  return dc ? dc->state.stretchMode : 0;
}

// Hands back the old origin before storing the new one, and previous may be null.
BOOL SetBrushOrgEx(HDC h, int x, int y, POINT* previous) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  if (previous) *previous = dc->state.brushOrg;
  dc->state.brushOrg = POINT{x, y};
  if (Recording(dc)) dc->recorder->EmitInts(EMR_SETBRUSHORGEX, {x, y});
  return TRUE;
}

namespace {
// Shared by the text and background colour setters, with the field and record type passed in. The
// value is stored as given, so a palette-relative colour is resolved only when used, against the
// palette selected then.
COLORREF SetColour(HDC h, COLORREF c, COLORREF DcState::*field, DWORD record) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return CLR_INVALID;
  const COLORREF previous = dc->state.*field;
  dc->state.*field = c;
  if (Recording(dc)) dc->recorder->EmitInts(record, {static_cast<std::int32_t>(c)});
  return previous;
}
}  // namespace

COLORREF SetTextColor(HDC h, COLORREF c) { return SetColour(h, c, &DcState::textColor, EMR_SETTEXTCOLOR); }
COLORREF SetBkColor(HDC h, COLORREF c) { return SetColour(h, c, &DcState::bkColor, EMR_SETBKCOLOR); }
COLORREF GetTextColor(HDC h) {
  DeviceContext* dc = FindDC(h);
  return dc ? dc->state.textColor : CLR_INVALID;
}
COLORREF GetBkColor(HDC h) {
  DeviceContext* dc = FindDC(h);
  return dc ? dc->state.bkColor : CLR_INVALID;
}

int SetBkMode(HDC h, int mode) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  if (mode != TRANSPARENT && mode != OPAQUE) {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int previous = dc->state.bkMode;
  dc->state.bkMode = mode;
  if (Recording(dc)) dc->recorder->EmitInts(EMR_SETBKMODE, {mode});
  return previous;
}

int GetBkMode(HDC h) {
  DeviceContext* dc = FindDC(h);
  return dc ? dc->state.bkMode : 0;
}

int SetPolyFillMode(HDC h, int mode) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  if (mode != ALTERNATE && mode != WINDING) {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int previous = dc->state.polyFillMode;
  dc->state.polyFillMode = mode;
  if (Recording(dc)) dc->recorder->EmitInts(EMR_SETPOLYFILLMODE, {mode});
  return previous;
}

// Any combination of flags is accepted. Failure is GDI_ERROR because 0 is itself a valid
// alignment.
UINT SetTextAlign(HDC h, UINT align) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return GDI_ERROR;
  const UINT previous = dc->state.textAlign;
  dc->state.textAlign = align;
  if (Recording(dc)) dc->recorder->EmitInts(EMR_SETTEXTALIGN, {static_cast<std::int32_t>(align)});
  return previous;
}

UINT GetTextAlign(HDC h) {
  DeviceContext* dc = FindDC(h);
  return dc ? dc->state.textAlign : GDI_ERROR;
}

// Changes how coordinates are read from now on but keeps the origins and extents. Only the
// isotropic and anisotropic modes look at the extents.
int SetMapMode(HDC h, int mode) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int previous = dc->state.mapMode;
  dc->state.mapMode = mode;
  if (Recording(dc)) dc->recorder->EmitInts(EMR_SETMAPMODE, {mode});
  return previous;
}

int GetMapMode(HDC h) {
  DeviceContext* dc = FindDC(h);
  return dc ? dc->state.mapMode : 0;
}

namespace {
// Shared by the origin and extent setters. The old value is handed back even if the new one is
// then ignored or refused.
template <class T>
BOOL SetPair(HDC h, int x, int y, T* previous, T DcState::*field, DWORD record, bool extent) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  T& slot = dc->state.*field;
  if (previous) *previous = slot;
  if (Recording(dc)) dc->recorder->EmitInts(record, {x, y});
  if (extent) {
    // The other modes have a fixed scale, so extents are ignored there and the call still
    // succeeds.
    if (dc->state.mapMode != MM_ISOTROPIC && dc->state.mapMode != MM_ANISOTROPIC) return TRUE;
    // A zero extent has no usable scale: in the viewport it would flatten that axis to a single
    // coordinate.
    if (x == 0 || y == 0) {
      Fail(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  slot = T{x, y};
  return TRUE;
}
}  // namespace

BOOL SetWindowOrgEx(HDC h, int x, int y, POINT* previous) {
  return SetPair(h, x, y, previous, &DcState::windowOrg, EMR_SETWINDOWORGEX, false);
}
BOOL SetViewportOrgEx(HDC h, int x, int y, POINT* previous) {
  return SetPair(h, x, y, previous, &DcState::viewportOrg, EMR_SETVIEWPORTORGEX, false);
}
BOOL SetWindowExtEx(HDC h, int x, int y, SIZE* previous) {
  return SetPair(h, x, y, previous, &DcState::windowExt, EMR_SETWINDOWEXTEX, true);
}
BOOL SetViewportExtEx(HDC h, int x, int y, SIZE* previous) {
  return SetPair(h, x, y, previous, &DcState::viewportExt, EMR_SETVIEWPORTEXTEX, true);
}

int SetGraphicsMode(HDC h, int mode) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  if (mode != GM_COMPATIBLE && mode != GM_ADVANCED) {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int previous = dc->state.graphicsMode;
  dc->state.graphicsMode = mode;
  return previous;
}

namespace {
Affine FromXform(const XFORM& x) { return Affine{x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy}; }
// Copies the bits of the six floats into integers without converting them, so a mode number can
// follow them in a single record.
std::vector<std::int32_t> XformInts(const XFORM& x) {
  std::vector<std::int32_t> v(6);
  std::memcpy(v.data(), &x, sizeof x);
  return v;
}
}  // namespace

BOOL SetWorldTransform(HDC h, const XFORM* xform) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  if (!xform) {
    Fail(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (Recording(dc)) dc->recorder->Emit(EMR_SETWORLDTRANSFORM, xform, sizeof *xform);
  dc->state.world = FromXform(*xform);
  return TRUE;
}

// Left multiplication applies the new transform before the current one, right multiplication after
// it. With a current scale of 2 and a new shift of 10, the point 1 becomes (1 + 10) * 2 = 22 on
// the left but 1 * 2 + 10 = 12 on the right. Only MWT_IDENTITY accepts a null transform.
BOOL ModifyWorldTransform(HDC h, const XFORM* xform, DWORD mode) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  XFORM x = xform ? *xform : XFORM{1, 0, 0, 1, 0, 0};
  if (Recording(dc)) {
    std::vector<std::int32_t> v = XformInts(x);
    v.push_back(static_cast<std::int32_t>(mode));
    dc->recorder->Emit(EMR_MODIFYWORLDTRANSFORM, v.data(), v.size() * 4);
  }
  switch (mode) {
    case MWT_IDENTITY: dc->state.world = Affine{}; return TRUE;
    case MWT_LEFTMULTIPLY:
      if (!xform) break;
      dc->state.world = FromXform(x).Then(dc->state.world);
      return TRUE;
    case MWT_RIGHTMULTIPLY:
      if (!xform) break;
      dc->state.world = dc->state.world.Then(FromXform(x));
      return TRUE;
    default: break;
  }
  Fail(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// The state keeps doubles, so the floats returned can be slightly rounded.
BOOL GetWorldTransform(HDC h, XFORM* xform) {
  DeviceContext* dc = FindDC(h);
  if (!dc || !xform) return FALSE;
  const Affine& a = dc->state.world;
  *xform = XFORM{static_cast<float>(a.m11), static_cast<float>(a.m12), static_cast<float>(a.m21),
                 static_cast<float>(a.m22), static_cast<float>(a.dx),  static_cast<float>(a.dy)};
  return TRUE;
}

// The clip is kept in device units, so changing the mapping later does not move it. The first call
// sets it and later ones can only shrink it. With a clip from 0 to 100, a span of 80 to 150 leaves
// 80 to 100.
int IntersectClipRect(HDC h, int left, int top, int right, int bottom) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  if (Recording(dc)) dc->recorder->EmitInts(EMR_INTERSECTCLIPRECT, {left, top, right, bottom});
  RECT r = RectToDevice(dc->state, left, top, right, bottom);
  if (dc->state.clip) {
    const RECT& c = *dc->state.clip;
    r = RECT{std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right),
             std::min(r.bottom, c.bottom)};
  }
  // Stored even when empty. A span of 120 to 150 against 0 to 100 leaves left 120 and right 100,
  // and the clip stays empty however many rectangles follow.
  dc->state.clip = r;
  return (r.left < r.right && r.top < r.bottom) ? 2 : 1;  // SIMPLEREGION or NULLREGION
}

// ---- Objects -----------------------------------------------------------------------------------

namespace {
template <class T>
int DeleteFrom(detail::HandleTable<T>& table, HGDIOBJ h, T* object) {
  // Stock objects count as deleted but stay, so code that deletes whatever it was handed keeps
  // working.
  if (object->stock) return TRUE;
  if (object->selectedIn > 0) {
    Fail(ERROR_INVALID_PARAMETER);  // still selected into a context
    return FALSE;
  }
  table.Remove(h);
  return TRUE;
}
}  // namespace

// Finds the kind by trying each table. Contexts and metafiles are not handled here and end as
// invalid handles.
BOOL DeleteObject(HGDIOBJ h) {
  if (Bitmap* b = Bitmaps().Find(h)) return DeleteFrom(Bitmaps(), h, b);
  if (Palette* p = Palettes().Find(h)) return DeleteFrom(Palettes(), h, p);
  if (Brush* br = Brushes().Find(h)) return DeleteFrom(Brushes(), h, br);
  if (Pen* pn = Pens().Find(h)) return DeleteFrom(Pens(), h, pn);
  if (Font* f = Fonts().Find(h)) return DeleteFrom(Fonts(), h, f);
  Fail(ERROR_INVALID_HANDLE);
  return FALSE;
}

// With a null buffer it returns the size needed. Otherwise it copies at most size bytes and
// returns how many; apart from bitmaps, a short buffer receives a truncated structure.
int GetObject(HGDIOBJ h, int size, void* out) {
  auto copy = [&](const void* data, int bytes) -> int {
    if (!out) return bytes;
    if (size <= 0) {
      Fail(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const int n = std::min(size, bytes);
    std::memcpy(out, data, static_cast<std::size_t>(n));
    return n;
  };
  if (Bitmap* b = Bitmaps().Find(h)) {
    BITMAP bm{};
    bm.bmType = 0;
    bm.bmWidth = b->width;
    bm.bmHeight = b->height;
    // Rows are reported rounded up to 16 bits: 10 pixels of 24 bits are 240 bits, giving 30 bytes.
    // This is not the stride used for the stored pixels, which DibRowBytes determines. The 64-bit
    // product keeps wide bitmaps from overflowing.
    bm.bmWidthBytes = static_cast<LONG>(((static_cast<std::int64_t>(b->width) * b->bpp + 15) / 16) * 2);
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<WORD>(b->bpp);
    bm.bmBits = nullptr;
    if (!out) return static_cast<int>(sizeof(BITMAP));
    if (size >= static_cast<int>(sizeof(BITMAP))) {
      std::memcpy(out, &bm, sizeof bm);
      return static_cast<int>(sizeof(BITMAP));
    }
    if (size >= 24) {
      // The host's 32-bit layout: the same fields, with a 4-byte null pointer at the end.
      auto* p = static_cast<std::uint8_t*>(out);
      // The first 20 bytes are the four 4-byte fields followed by the two 2-byte ones, which are
      // laid out alike in both forms.
      std::memcpy(p, &bm, 20);
      std::memset(p + 20, 0, 4);
      return 24;
    }
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (Palette* p = Palettes().Find(h)) {
    // For a palette the answer is just its entry count; the colours come from GetPaletteEntries.
    const WORD count = static_cast<WORD>(p->entries.size());
    return copy(&count, 2);
  }
  if (Brush* br = Brushes().Find(h)) return copy(&br->log, sizeof(LOGBRUSH));
  if (Pen* pn = Pens().Find(h)) return copy(&pn->log, sizeof(LOGPEN));
  if (Font* f = Fonts().Find(h)) return copy(&f->log, sizeof(LOGFONT));
  Fail(ERROR_INVALID_HANDLE);
  return 0;
}

// Only solid, null and hatched brushes can be made. The description is copied, so the caller's
// structure need not outlive the call.
HBRUSH CreateBrushIndirect(const LOGBRUSH* log) {
  if (!log || (log->lbStyle != BS_SOLID && log->lbStyle != BS_NULL && log->lbStyle != BS_HATCHED)) {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto b = std::make_unique<Brush>();
  b->log = *log;
  const HBRUSH h = Brushes().Add(std::move(b));
  if (!h) Fail(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  const LOGBRUSH log{BS_SOLID, colour, 0};
  return CreateBrushIndirect(&log);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
  if (hatch < 0 || hatch > 5) {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const LOGBRUSH log{BS_HATCHED, colour, hatch};
  return CreateBrushIndirect(&log);
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  // The line style is separated from the other flag bits for the range check and for LOGPEN, while
  // the pen's style field keeps all the bits. A negative width becomes 0.
  const UINT kind = static_cast<UINT>(style) & PS_STYLE_MASK;
  if (style < 0 || kind > PS_INSIDEFRAME) {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto p = std::make_unique<Pen>();
  p->log = LOGPEN{kind, POINT{std::max(0, width), 0}, colour};
  p->style = static_cast<DWORD>(style);
  const HPEN h = Pens().Add(std::move(p));
  if (!h) Fail(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

HPEN CreatePenIndirect(const LOGPEN* log) {
  if (!log) {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Only the x part of the width is used. A style too large for an int turns negative and is
  // refused by CreatePen.
  return CreatePen(static_cast<int>(log->lopnStyle), log->lopnWidth.x, log->lopnColor);
}

HFONT CreateFontIndirect(const LOGFONT* log) {
  if (!log) {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto f = std::make_unique<Font>();
  f->log = *log;
  // The caller's array may be full with no terminator, so the last character is forced to zero
  // before anyone reads it as a string.
  f->log.lfFaceName[LF_FACESIZE - 1] = 0;
  const HFONT h = Fonts().Add(std::move(f));
  if (!h) Fail(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, const char* face) {
  LOGFONT log{};
  log.lfHeight = height;
  log.lfWidth = width;
  log.lfEscapement = escapement;
  log.lfOrientation = orientation;
  log.lfWeight = weight;
  // Any nonzero flag is stored as 1; a plain cast to a byte would turn a value such as 256 into 0.
  log.lfItalic = static_cast<BYTE>(italic != 0);
  log.lfUnderline = static_cast<BYTE>(underline != 0);
  log.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
  log.lfCharSet = static_cast<BYTE>(charSet);
  log.lfOutPrecision = static_cast<BYTE>(outPrecision);
  log.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  log.lfQuality = static_cast<BYTE>(quality);
  log.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // Without a face the name stays empty, as the structure was zeroed above.
  if (face) std::strncpy(log.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&log);
}

// ---- Palettes ----------------------------------------------------------------------------------

HPALETTE CreatePalette(const LOGPALETTE* log) {
  // The version must be 0x300 and there must be at least one entry. The caller guarantees that
  // palNumEntries entries really follow the header, because that many are read.
  if (!log || log->palVersion != 0x300 || log->palNumEntries == 0) {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto p = std::make_unique<Palette>();
  p->entries.assign(log->palPalEntry, log->palPalEntry + log->palNumEntries);
  const HPALETTE h = Palettes().Add(std::move(p));
  if (!h) Fail(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

// Only changes the selection; system slots are assigned later by RealizePalette, which also reads
// the forceBackground flag stored here. Unlike a bitmap, a palette may be selected in several
// contexts at once.
HPALETTE SelectPalette(HDC h, HPALETTE palette, BOOL forceBackground) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  Palette* p = Palettes().Find(palette);
  if (!p) {
    Fail(ERROR_INVALID_HANDLE);
    return 0;
  }
  const HPALETTE previous = dc->state.palette;
  if (Palette* old = Palettes().Find(previous)) old->selectedIn -= 1;
  p->selectedIn += 1;
  dc->state.palette = palette;
  dc->state.forceBackground = forceBackground != FALSE;
  if (Recording(dc)) {
    const std::uint32_t index = dc->recorder->ObjectIndex(palette);
    dc->recorder->EmitInts(EMR_SELECTPALETTE, {static_cast<std::int32_t>(index)});
  }
  return previous;
}

// Gives each entry of the selected palette a system slot and returns how many slots received a new
// colour. An entry first looks for a used slot with exactly its colour, then takes a free one, and
// at last settles for the nearest. In the foreground, black followed by (10, 20, 30) twice gives
// slots 0, 10 and 10, and the result is 1.
UINT RealizePalette(HDC h) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return GDI_ERROR;
  if (Recording(dc)) {
    dc->recorder->EmitInts(EMR_REALIZEPALETTE, {});
    return 0;
  }
  Palette* p = Palettes().Find(dc->state.palette);
  // The stock palette has its mapping from the start and must keep it, so it leaves before the
  // slots are cleared below.
  if (!p || p->stock) return 0;
  SystemPaletteState& sys = SysPal();
  p->systemIndex.assign(p->entries.size(), 0);
  if (!Display().palette) {
    // Colours are shown as they are; the mapping only serves 8-bit bitmaps on such displays.
    ColourMatcher slots = UsedSystemSlots();
    for (std::size_t i = 0; i < p->entries.size(); ++i) {
      const PALETTEENTRY& e = p->entries[i];
      p->systemIndex[i] = static_cast<std::uint8_t>(slots.Match(MakeBgrx(e.peRed, e.peGreen, e.peBlue)));
    }
    p->realized = true;
    return 0;
  }
  // A foreground palette takes the free slots over; a background one only uses what is left.
  if (!dc->state.forceBackground) {
    // Only the middle 236 slots are given up. The static colours at both ends stay, so they can
    // always be matched.
    for (int i = 10; i < 246; ++i) sys.used[i] = false;
  }
  UINT added = 0;
  // Never needs to move back, because slots are only claimed and never freed during this loop.
  int nextFree = 10;
  for (std::size_t i = 0; i < p->entries.size(); ++i) {
    const PALETTEENTRY& e = p->entries[i];
    const Bgrx c = MakeBgrx(e.peRed, e.peGreen, e.peBlue);
    // The red byte of such an entry is itself the slot number, so no colour is matched or stored.
    if (e.peFlags & PC_EXPLICIT) {
      p->systemIndex[i] = static_cast<std::uint8_t>(e.peRed);
      continue;
    }
    int slot = -1;
    // An entry with PC_NOCOLLAPSE skips the search and gets a slot of its own while any is free,
    // even if its colour is already present.
    if (!(e.peFlags & PC_NOCOLLAPSE)) {
      for (int k = 0; k < 256; ++k) {
        if (sys.used[k] && sys.colours[k] == c) {
          slot = k;
          break;
        }
      }
    }
    if (slot < 0) {
      while (nextFree < 246 && sys.used[nextFree]) ++nextFree;
      if (nextFree < 246) {
        slot = nextFree;
        sys.colours[slot] = c;
        sys.used[slot] = true;
        ++added;
      } else {
        // All slots are taken, so the system palette stays as it is and the entry shares the
        // closest colour.
        slot = static_cast<int>(UsedSystemSlots().Match(c));
      }
    }
    p->systemIndex[i] = static_cast<std::uint8_t>(slot);
  }
  p->realized = true;
  return added;
}

// A null buffer asks for the number of entries. Otherwise the count is cut at the end of the
// palette: start 250 and count 20 in 256 entries copies 6. Because start is checked first, size -
// start cannot wrap.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  Palette* p = Palettes().Find(palette);
  if (!p) {
    Fail(ERROR_INVALID_HANDLE);
    return 0;
  }
  const UINT size = static_cast<UINT>(p->entries.size());
  if (!entries) return size;
  if (start >= size) return 0;
  const UINT n = std::min(count, size - start);
  std::copy_n(p->entries.begin() + start, n, entries);
  return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
  Palette* p = Palettes().Find(palette);
  if (!p || p->stock || !entries) {
    Fail(ERROR_INVALID_HANDLE);
    return 0;
  }
  const UINT size = static_cast<UINT>(p->entries.size());
  if (start >= size) return 0;
  const UINT n = std::min(count, size - start);
  std::copy_n(entries, n, p->entries.begin() + start);
  // The slots were chosen for the old colours. Until the palette is realized again, PixelCodec
  // matches each entry to the nearest slot in use.
  p->realized = false;
  return n;
}

// Returns the index within the logical palette, not a system slot; equal distances give the lowest
// index. The top byte is dropped, so the colour is read as plain RGB.
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour) {
  Palette* p = Palettes().Find(palette);
  if (!p) {
    Fail(ERROR_INVALID_HANDLE);
    return CLR_INVALID;
  }
  std::vector<Bgrx> colours;
  std::vector<std::uint32_t> values;
  for (std::size_t i = 0; i < p->entries.size(); ++i) {
    colours.push_back(MakeBgrx(p->entries[i].peRed, p->entries[i].peGreen, p->entries[i].peBlue));
    values.push_back(static_cast<std::uint32_t>(i));
  }
  return ColourMatcher(std::move(colours), std::move(values)).Match(FromColorref(colour & 0xFFFFFF));
}

// The context is only checked for validity, as the system palette is shared by all. Displays
// without a palette answer 0, and a null buffer on a palette display returns the full 256.
UINT GetSystemPaletteEntries(HDC h, UINT start, UINT count, PALETTEENTRY* entries) {
  if (!FindDC(h)) return 0;
  if (!Display().palette) return 0;
  if (!entries) return 256;
  if (start >= 256) return 0;
  const UINT n = std::min<UINT>(count, 256 - start);
  for (UINT i = 0; i < n; ++i) {
    const Bgrx c = SysPal().colours[start + i];
    entries[i] = PALETTEENTRY{static_cast<BYTE>(R(c)), static_cast<BYTE>(G(c)), static_cast<BYTE>(B(c)), 0};
  }
  return n;
}

}  // namespace Windows
