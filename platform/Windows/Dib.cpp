// Device-dependent bitmaps and their conversion to and from device-independent bitmaps. Every
// conversion goes through the pixel-format table: rows are fetched as colours and stored from
// them, pixel values of indexed formats map through a lookup table, and the fast row copies of the
// table serve the pairs of formats that have one.
#include <algorithm>
#include <cstring>

#include "GdiInternal.hpp"
#include "Ownership.hpp"

namespace ZelPlatform::Windows::gdi {

namespace {

// The layout of a DIB in memory. ParseHeader fills the geometry; the colours are added afterwards
// by ReadInputTable for a source or by WriteResultTable for a result, and must be there before
// rows are converted.
struct DibFormat {
  int width = 0;
  int height = 0;  // rows, always positive
  bool topDown = false;
  int bpp = 0;
  DWORD compression = BI_RGB;
  std::size_t stride = 0;
  PixelColours colours;  // the format entry, and the colour table or channels

  // The rows of a DIB's pixels, top row first.
  RowView Rows(const void* bits) const {
    // The const_cast only satisfies the type RowView takes; rows of an input DIB are just read. A
    // DIB that is not top-down is walked in reverse, so row 0 is the top in both cases.
    return RowView::Of(static_cast<std::uint8_t*>(const_cast<void*>(bits)), stride, height, !topDown);
  }
};

bool ValidBpp(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

// Reads the header of a DIB. Sets the last error and returns false when the header describes
// something that is not handled.
bool ParseHeader(const BITMAPINFO* info, DibFormat& f) {
  // Larger headers are accepted too, because the colour table is located through biSize and not
  // through the size of the struct.
  if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  f.bpp = h.biBitCount;
  f.compression = h.biCompression;
  // INT32_MIN is refused because its negation below would overflow. Masks are allowed only at 16
  // and 32 bits.
  if (!ValidBpp(f.bpp) || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN ||
      !(f.compression == BI_RGB || (f.compression == BI_BITFIELDS && (f.bpp == 16 || f.bpp == 32)))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  f.width = h.biWidth;
  f.topDown = h.biHeight < 0;
  f.height = f.topDown ? -h.biHeight : h.biHeight;
  // The size of the whole pixel block is checked before the stride is narrowed to size_t, and a
  // block that cannot be described counts as out of memory.
  if (!PixelBlockBytes(f.width, f.height, static_cast<unsigned>(f.bpp))) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  f.stride = static_cast<std::size_t>(DibRowBytes(f.width, static_cast<unsigned>(f.bpp)));
  return true;
}

const std::uint8_t* TableAddress(const BITMAPINFO* info) {
  // The table or masks start biSize bytes into the block, for example at byte 40 after a plain
  // BITMAPINFOHEADER.
  return reinterpret_cast<const std::uint8_t*>(info) + info->bmiHeader.biSize;
}
std::uint8_t* TableAddress(BITMAPINFO* info) { return reinterpret_cast<std::uint8_t*>(info) + info->bmiHeader.biSize; }

// The channels of a direct DIB: the masks after the header for BI_BITFIELDS, else the standard ones.
void ReadChannels(const BITMAPINFO* info, DibFormat& f) {
  if (f.compression == BI_BITFIELDS) {
    DWORD masks[3];
    // Copied bytewise, so the masks need no particular alignment in the caller's memory.
    std::memcpy(masks, TableAddress(info), sizeof masks);
    f.colours.channels = Channels::FromMasks(masks[0], masks[1], masks[2]);
  } else if (f.bpp == 16) {
    f.colours.channels = Channels::Rgb555();
  } else {
    f.colours.channels = Channels::Plain32();
  }
  // Has to come last, since the format entry is chosen by the channels as well as by the depth.
  f.colours.format = FormatFor(f.bpp, f.colours.channels);
}

// The entries of the colour table that a DIB stores.
std::size_t UsedEntries(const BITMAPINFOHEADER& h) {
  const std::size_t full = std::size_t{1} << h.biBitCount;
  // A count of 0 means a full table, and larger counts are capped: at 4 bits, 0 gives 16, 5 gives
  // 5 and 20 gives 16.
  return h.biClrUsed == 0 ? full : std::min<std::size_t>(h.biClrUsed, full);
}

// Reads the input colour table (palette indices for DIB_PAL_COLORS) or masks.
void ReadInputTable(const BITMAPINFO* info, UINT usage, const DcState& state, DibFormat& f) {
  if (f.bpp > 8) {
    ReadChannels(info, f);
    return;
  }
  f.colours.format = FormatFor(f.bpp);
  const std::size_t used = UsedEntries(info->bmiHeader);
  const std::uint8_t* table = TableAddress(info);
  // Here the table holds 16-bit indices into the context's palette in place of colours; an index
  // past the palette's end becomes black.
  if (usage == DIB_PAL_COLORS) {
    const std::vector<Bgrx> colours = PaletteColours(state);
    for (std::size_t i = 0; i < used; ++i) {
      WORD index;
      std::memcpy(&index, table + 2 * i, 2);
      f.colours.table[i] = index < colours.size() ? colours[index] : 0;
    }
  } else {
    for (std::size_t i = 0; i < used; ++i) {
      const std::uint8_t* q = table + 4 * i;
      // The stored order is blue, green, red and one unused byte, hence red from q[2].
      f.colours.table[i] = MakeBgrx(q[2], q[1], q[0]);
    }
  }
}

// Reads a DIB row by row as colours. It owns its format, but the pixels stay in the caller's
// memory, which must outlive the source.
class DibColourSource : public ColourSource {
 public:
  DibColourSource(DibFormat format, const std::uint8_t* bits) : FFormat(std::move(format)), FRows(FFormat.Rows(bits)) {
    width = FFormat.width;
    height = FFormat.height;
  }
  void Row(int y, int x, int n, Bgrx* out) const override {
    FFormat.colours.format->fetch(FFormat.colours, FRows.Row(y), x, n, out);
  }
  const std::uint8_t* RawRow(int y) const override { return RawPixelBytes() ? FRows.Row(y) : nullptr; }
  int RawPixelBytes() const override {
    // Format entries are compared by address. Plain 24-bit and 32-bit rows report 3 and 4 bytes
    // and can be read raw; for other formats the result is 0, and RawRow then returns null.
    const PixelFormat* format = FFormat.colours.format;
    return format == FormatFor(24) || format == FormatFor(32) ? FFormat.bpp / 8 : 0;
  }

 private:
  // Must stay declared before FRows: members are initialised in this order, and FRows is built
  // from FFormat.
  DibFormat FFormat;
  RowView FRows;
};

}  // namespace

std::unique_ptr<ColourSource> MakeDibSource(const BITMAPINFO* info, const void* bits, UINT usage,
                                            const DcState& state) {
  DibFormat f;
  if (!bits || !ParseHeader(info, f)) {
    // ParseHeader sets its own error, and it isn't called at all when the bits are null, so only
    // that case is reported here.
    if (!bits) SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ReadInputTable(info, usage, state, f);
  return std::make_unique<DibColourSource>(std::move(f), static_cast<const std::uint8_t*>(bits));
}

}  // namespace ZelPlatform::Windows::gdi

namespace ZelPlatform::Windows {

using namespace gdi;

namespace {

// Rounds planes times bits up to the next supported depth: 3 becomes 4, 5 becomes 8 and 15 becomes
// 16. It returns 0 for no depth or more than 32. The 64-bit parameter holds the product of two
// UINTs without overflow.
int NormaliseDepth(std::uint64_t depth) {
  if (depth == 0 || depth > 32) return 0;
  if (depth == 1) return 1;
  if (depth <= 4) return 4;
  if (depth <= 8) return 8;
  if (depth <= 16) return 16;
  if (depth <= 24) return 24;
  return 32;
}

HBITMAP AddBitmap(std::unique_ptr<Bitmap> b) {
  if (!b) return 0;
  const HBITMAP h = Bitmaps().Add(std::move(b));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

HBITMAP DefaultBitmap() {
  // A new memory context has the default bitmap selected, so a short-lived one reveals its handle.
  // Callers already hold GdiLock and CreateCompatibleDC takes it again, so the lock must allow
  // nesting on one thread.
  const UniqueDC dc(CreateCompatibleDC(0));
  return GetCurrentObject(dc.Get(), OBJ_BITMAP);
}

// The depth of a bitmap compatible with a context: the selected bitmap's in a memory context, the
// display's otherwise.
int CompatibleDepth(const DeviceContext& dc) {
  if (dc.kind == DcKind::Memory)
    if (const Bitmap* selected = Bitmaps().Find(dc.state.bitmap)) return selected->bpp;
  return Display().bpp;
}

// The scan lines [first, last) of a DIB of `dibHeight` rows that a bitmap holds.
struct ScanRange {
  std::int64_t first, last;
  bool Empty() const { return first >= last; }
};
// Limits the requested lines to what both the DIB and the bitmap have. Start 5 and 10 lines, with
// 12 DIB rows and 8 bitmap rows, give [5, 8). The sum is made in 64 bits, so a huge line count
// cannot wrap around.
ScanRange Scans(UINT start, UINT lines, int dibHeight, const Bitmap& b) {
  return ScanRange{start,
                   std::min<std::int64_t>(static_cast<std::int64_t>(start) + lines, std::min(dibHeight, b.height))};
}

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  const GdiLock lock;
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int bpp = NormaliseDepth(static_cast<std::uint64_t>(planes) * bitsPerPixel);
  if (bpp == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A size of zero in either direction gives the shared default bitmap and not a new one.
  if (width == 0 || height == 0) return DefaultBitmap();
  auto b = MakeBitmap(width, height, bpp);
  if (!b) return 0;
  if (bits) {
    // Initial rows are in the device layout: top-down, each padded to two bytes.
    const std::size_t srcStride = ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp) + 15) / 16) * 2;
    const auto* src = static_cast<const std::uint8_t*>(bits);
    for (int y = 0; y < height; ++y) {
      // Copies a whole source row with its padding: 10 pixels at 1 bit take 2 bytes, 3 pixels at
      // 24 bits take 10. The bitmap's own rows must be at least that long.
      std::memcpy(b->Row(y), src + srcStride * static_cast<std::size_t>(y), srcStride);
      // The fourth byte of each 32-bit pixel is cleared, whatever the caller had in it.
      if (bpp == 32)
        for (int x = 0; x < width; ++x) b->Row(y)[4 * static_cast<std::size_t>(x) + 3] = 0;
    }
  }
  return AddBitmap(std::move(b));
}

namespace {

constexpr int kMaxPattern = 256;

HBRUSH AddPatternBrush(std::unique_ptr<Brush> b) {
  const HBRUSH h = Brushes().Add(std::move(b));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

}  // namespace

// Copies the bitmap's pixels into a new brush as colours. The brush keeps no reference to the
// bitmap, so later changes to the bitmap don't show in it.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  const GdiLock lock;
  const Bitmap* b = Bitmaps().Find(bitmap);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  auto brush = std::make_unique<Brush>();
  brush->log = LOGBRUSH{BS_PATTERN, 0, 0};
  // Larger bitmaps are cropped and not scaled: one of 300 by 20 gives a pattern of 256 by 20 from
  // its top left.
  brush->patternWidth = std::min(b->width, kMaxPattern);
  brush->patternHeight = std::min(b->height, kMaxPattern);
  brush->monoPattern = b->bpp == 1;
  // Monochrome patterns keep their 0/1 values.
  const PixelColours colours = DeviceColours(*b, 0, 1);
  // The pattern is stored without padding, so pixel (x, y) sits at y * patternWidth + x.
  brush->pattern.resize(static_cast<std::size_t>(brush->patternWidth) * static_cast<std::size_t>(brush->patternHeight));
  for (int y = 0; y < brush->patternHeight; ++y)
    b->format->fetch(
        colours, b->Row(y), 0, brush->patternWidth,
        brush->pattern.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(brush->patternWidth));
  return AddPatternBrush(std::move(brush));
}

// Takes a packed DIB, in which header, colour table and pixels follow each other in one block. The
// pixels are therefore found by adding up the sizes of the parts before them.
HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage) {
  const GdiLock lock;
  const auto* info = static_cast<const BITMAPINFO*>(packedDib);
  DibFormat f;
  if (!packedDib || !ParseHeader(info, f)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // There is no context to supply a palette, so palette indices are looked up through a
  // default-constructed state.
  static const DcState kNoContext;
  ReadInputTable(info, usage, kNoContext, f);
  // Bytes between the header and the pixels: 12 for three masks, otherwise the stored entries at 2
  // or 4 bytes each. A 40-byte header and 16 colours of 4 bytes put the pixels at byte 104. The
  // value stays 0 for a direct format without masks.
  std::size_t tableBytes = 0;
  if (f.compression == BI_BITFIELDS) tableBytes = 12;
  else if (f.bpp <= 8) tableBytes = UsedEntries(info->bmiHeader) * (usage == DIB_PAL_COLORS ? 2 : 4);
  const RowView rows = f.Rows(TableAddress(info) + tableBytes);
  auto brush = std::make_unique<Brush>();
  brush->log = LOGBRUSH{BS_DIBPATTERNPT, usage, 0};
  brush->patternWidth = std::min(f.width, kMaxPattern);
  brush->patternHeight = std::min(f.height, kMaxPattern);
  brush->pattern.resize(static_cast<std::size_t>(brush->patternWidth) * static_cast<std::size_t>(brush->patternHeight));
  for (int y = 0; y < brush->patternHeight; ++y)
    f.colours.format->fetch(
        f.colours, rows.Row(y), 0, brush->patternWidth,
        brush->pattern.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(brush->patternWidth));
  return AddPatternBrush(std::move(brush));
}

HBITMAP CreateCompatibleBitmap(HDC h, int width, int height) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (width == 0 || height == 0) return DefaultBitmap();
  return AddBitmap(MakeBitmap(width, height, CompatibleDepth(*dc)));
}

COLORREF GetPixel(HDC h, int x, int y) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return CLR_INVALID;
  Bitmap* b = TargetBitmap(*dc);
  if (!b) return CLR_INVALID;
  const POINT p = ToDevice(dc->state, x, y);
  // The limits are tested on the device point, after the mapping, so a logical position that lands
  // outside the bitmap has no pixel to read.
  if (p.x < 0 || p.y < 0 || p.x >= b->width || p.y >= b->height) return CLR_INVALID;
  PixelCodec codec(*b, dc->state);
  return ToColorref(codec.Decode(GetPixelValue(*b, p.x, p.y)));
}

namespace {

// Describes the bitmap itself in a header (GetDIBits with a bit count of 0).
int DescribeBitmap(const Bitmap& b, BITMAPINFOHEADER& header) {
  header.biWidth = b.width;
  header.biHeight = b.height;
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(b.bpp);
  header.biCompression = BI_RGB;
  // The size follows the bitmap's own stride, and the positive height above describes the image as
  // bottom-up.
  header.biSizeImage = static_cast<DWORD>(b.stride * static_cast<std::size_t>(b.height));
  header.biXPelsPerMeter = header.biYPelsPerMeter = 0;
  header.biClrUsed = header.biClrImportant = 0;
  return b.height;
}

// The colours of an indexed result: the context's own palette, or the standard table of the depth.
std::vector<Bgrx> ResultTable(const DcState& state, int bpp) {
  std::vector<Bgrx> table;
  if (HasOwnPalette(state)) table = PaletteColours(state);
  else if (bpp == 1) table = {0, 0xFFFFFF};
  else if (bpp == 4) table.assign(StandardColours16().begin(), StandardColours16().end());
  else table.assign(DefaultColours256().begin(), DefaultColours256().end());
  // A context palette may have more entries than the depth can address: 256 entries are cut to 16
  // for a 4-bit result. A shorter palette stays short.
  if (table.size() > (std::size_t{1} << bpp)) table.resize(std::size_t{1} << bpp);
  return table;
}

// Writes the colour table or masks of a GetDIBits result into `info` and sets up the result's
// colours; an indexed result stores colours through `matcher`, which matches the table returned.
std::vector<Bgrx> WriteResultTable(BITMAPINFO* info, UINT usage, const DcState& state, DibFormat& f,
                                   ColourMatcher& matcher) {
  if (f.bpp > 8) {
    if (f.compression == BI_BITFIELDS) {
      // The masks are an output here: the caller's are replaced by 5-6-5 at 16 bits or the plain
      // layout at 32.
      const Channels c = f.bpp == 16 ? Channels::Rgb565() : Channels::Plain32();
      std::memcpy(TableAddress(info), c.mask, sizeof c.mask);
    }
    // Reads back the masks just written, so it has to come after the copy.
    ReadChannels(info, f);
    return {};
  }
  const std::vector<Bgrx> table = ResultTable(state, f.bpp);
  std::uint8_t* out = TableAddress(info);
  // Always writes the full table for the depth, so the caller's block needs room for it: at 8
  // bits, 1024 bytes of colours or 512 bytes of indices. Entries past the end of the table are
  // written as black.
  for (std::size_t i = 0; i < (std::size_t{1} << f.bpp); ++i) {
    if (usage == DIB_PAL_COLORS) {
      const WORD index = static_cast<WORD>(i);
      std::memcpy(out + 2 * i, &index, 2);
    } else {
      const Bgrx c = i < table.size() ? table[i] : 0;
      const std::uint8_t q[4] = {static_cast<std::uint8_t>(B(c)), static_cast<std::uint8_t>(G(c)),
                                 static_cast<std::uint8_t>(R(c)), 0};
      std::memcpy(out + 4 * i, q, 4);
    }
  }
  std::vector<std::uint32_t> values(table.size());
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint32_t>(i);
  // The matcher is built from the real entries alone, so pixels are not mapped to the black ones
  // that only fill up the written table.
  matcher = ColourMatcher(table, values);
  f.colours.format = FormatFor(f.bpp);
  // `f` now points at the caller's matcher, which must live as long as `f` is used for storing.
  f.colours.matcher = &matcher;
  return table;
}

// For a bitmap of up to 8 bits: each pixel value's result, a colour for a direct result or an
// index of `table` for an indexed one. Slots of a realized palette give back their own entries.
std::vector<std::uint32_t> ResultLookup(const Bitmap& b, const DcState& state, const DibFormat& f,
                                        const std::vector<Bgrx>& table) {
  PixelCodec codec(b, state);
  std::vector<std::uint32_t> lut(std::size_t{1} << b.bpp);
  const Palette* p = Palettes().Find(state.palette);
  // Going back by slot makes sense only for an 8-bit bitmap drawn with a realized palette of the
  // context's own.
  const bool slots = b.bpp == 8 && p && p->realized && HasOwnPalette(state);
  for (std::uint32_t v = 0; v < lut.size(); ++v) {
    const Bgrx c = codec.Decode(v);
    if (!f.colours.format->indexed) {
      lut[v] = c;
      continue;
    }
    // The nearest colour is the default. If a palette entry was realized into this very slot, its
    // index replaces the match: with entry 7 in slot 20, value 20 gives 7 even if an earlier entry
    // has the same colour. The first such entry wins.
    lut[v] = f.colours.matcher->Match(c);
    for (std::size_t i = 0; slots && i < p->systemIndex.size() && i < table.size(); ++i) {
      if (p->systemIndex[i] == v) {
        lut[v] = static_cast<std::uint32_t>(i);
        break;
      }
    }
  }
  return lut;
}

// Converts the bitmap's rows [range) into DIB rows at `out`, the unused end of each row zeroed.
void BitmapToDib(const Bitmap& b, const DcState& state, const DibFormat& f, const std::vector<Bgrx>& table,
                 ScanRange range, std::uint8_t* out) {
  // Only the columns that both images have are converted; nothing is stretched.
  const int columns = std::min(f.width, b.width);
  const PixelFormat& from = *b.format;
  const PixelFormat& to = *f.colours.format;
  const RowView source = RowView::Of(b.bits.get(), b.stride, b.height, !f.topDown);  // in scan order
  const RowCopy fast = FastRowCopy(from, to);
  // The table is computed once per pixel value and not per pixel. It holds colours or indices,
  // depending on whether the result is direct or indexed.
  const std::vector<std::uint32_t> lut = from.indexed ? ResultLookup(b, state, f, table) : std::vector<std::uint32_t>{};
  PixelCodec codec(b, state);
  std::vector<Bgrx> colours(static_cast<std::size_t>(columns));
  // The bytes of a row that the pixels will fill, so that only the rest needs clearing: 5 pixels
  // at 24 bits use 15 of 16 bytes. An indexed row is cleared whole before its pixels are put in.
  const std::size_t used = to.indexed ? 0 : static_cast<std::size_t>(columns) * static_cast<std::size_t>(f.bpp / 8);
  for (std::int64_t scan = range.first; scan < range.last; ++scan) {
    const std::uint8_t* src = source.Row(scan);
    // The output begins with the first requested scan: for the range [5, 8), scan 5 goes to offset
    // 0.
    std::uint8_t* row = out + static_cast<std::size_t>(scan - range.first) * f.stride;
    std::memset(row + used, 0, f.stride - used);
    if (fast) {
      fast(src, row, columns);
    } else if (from.indexed && to.indexed) {
      for (int x = 0; x < columns; ++x) to.put(row, x, lut[from.get(src, x)]);
    } else {
      if (from.indexed) {
        // The result is direct in this branch, so the lookup table already holds colours.
        for (int x = 0; x < columns; ++x) colours[static_cast<std::size_t>(x)] = lut[from.get(src, x)];
      } else {
        from.fetch(codec.Colours(), src, 0, columns, colours.data());
      }
      to.store(f.colours, row, 0, columns, colours.data());
    }
  }
}

}  // namespace

// Works in three ways: a bit count of 0 only describes the bitmap, null bits fill in the header
// and colour table, and otherwise rows are converted as well. The result is the bitmap's height,
// the DIB's height or the number of rows written; 0 means failure or an empty range.
int GetDIBits(HDC h, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  Bitmap* b = Bitmaps().Find(bitmap);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
      (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAPINFOHEADER& header = info->bmiHeader;
  // This has to precede ParseHeader, which rejects a depth of 0.
  if (header.biBitCount == 0) return DescribeBitmap(*b, header);
  DibFormat f;
  if (!ParseHeader(info, f)) return 0;
  // The size covers the full height of the DIB, even if fewer lines are requested.
  header.biSizeImage = static_cast<DWORD>(f.stride * static_cast<std::size_t>(f.height));
  // Declared here because the format keeps a pointer to it until BitmapToDib has finished.
  ColourMatcher matcher;
  const std::vector<Bgrx> table = WriteResultTable(info, usage, dc->state, f, matcher);
  if (!bits) return f.height;
  const ScanRange range = Scans(start, lines, f.height, *b);
  if (range.Empty()) return 0;
  BitmapToDib(*b, dc->state, f, table, range, static_cast<std::uint8_t*>(bits));
  return static_cast<int>(range.last - range.first);
}

int SetDIBits(HDC h, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  const GdiLock lock;
  // No context is needed, but a handle that is given must be valid.
  DeviceContext* dc = h ? FindDC(h) : nullptr;
  if (h && !dc) return 0;
  Bitmap* b = Bitmaps().Find(bitmap);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!bits || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DibFormat f;
  if (!ParseHeader(info, f)) return 0;
  static const DcState kNoContext;
  const DcState& state = dc ? dc->state : kNoContext;
  // With DIB_PAL_COLORS the table is resolved through this state's palette, so the state has to be
  // chosen first.
  ReadInputTable(info, usage, state, f);
  const ScanRange range = Scans(start, lines, f.height, *b);
  if (range.Empty()) return 0;

  PixelCodec codec(*b, state);
  const int columns = std::min(f.width, b->width);
  const PixelFormat& from = *f.colours.format;
  const PixelFormat& to = *b->format;
  // For a bottom-up DIB, scan 0 is the bitmap's bottom row, so the target is walked in reverse to
  // match.
  const RowView target = RowView::Of(b->bits.get(), b->stride, b->height, !f.topDown);  // in scan order
  const RowCopy fast = FastRowCopy(from, to);
  std::vector<std::uint32_t> lut;
  // Encodes each table entry once, so the loop below only exchanges pixel values and needs no
  // colour matching per pixel.
  if (from.indexed)
    for (std::size_t i = 0; i < (std::size_t{1} << f.bpp); ++i) lut.push_back(codec.Encode(f.colours.table[i]));
  std::vector<Bgrx> colours(static_cast<std::size_t>(columns));
  const auto* in = static_cast<const std::uint8_t*>(bits);
  for (std::int64_t scan = range.first; scan < range.last; ++scan) {
    const std::uint8_t* row = in + static_cast<std::size_t>(scan - range.first) * f.stride;
    std::uint8_t* dst = target.Row(scan);
    // A direct row copy is used where the two formats have one; indexed sources go through the
    // table, and the rest are fetched as colours and stored in the bitmap's format.
    if (fast) {
      fast(row, dst, columns);
    } else if (from.indexed) {
      for (int x = 0; x < columns; ++x) to.put(dst, x, lut[from.get(row, x)]);
    } else {
      from.fetch(f.colours, row, 0, columns, colours.data());
      to.store(codec.Colours(), dst, 0, columns, colours.data());
    }
  }
  return static_cast<int>(range.last - range.first);
}

// Creates a bitmap of the size in `header` and, with CBM_INIT, fills it from the DIB that `info`
// and `bits` describe. Without a context the bitmap is monochrome.
HBITMAP CreateDIBitmap(HDC h, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
  const GdiLock lock;
  if (!header) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DeviceContext* dc = h ? FindDC(h) : nullptr;
  if (h != 0 && !dc) return 0;
  const LONG width = header->biWidth;
  // Only the magnitude of the height matters here. INT32_MIN has no positive counterpart, so it
  // becomes 0 and is refused below.
  const LONG height = header->biHeight == INT32_MIN ? 0 : (header->biHeight < 0 ? -header->biHeight : header->biHeight);
  if (width <= 0 || height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (init & CBM_INIT) {
    // Check the source before making anything.
    DibFormat f;
    if (!bits || !ParseHeader(info, f)) {
      if (!bits) SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  UniqueGdiObject bitmap;
  // `info` is read only with CBM_INIT, after ParseHeader has accepted it above. The height may
  // have either sign, since only the number of rows has to agree.
  if ((init & CBM_INIT) && info->bmiHeader.biWidth == width &&
      (info->bmiHeader.biHeight == header->biHeight || info->bmiHeader.biHeight == -header->biHeight)) {
    // Every row is written from the DIB: no need to clear the block first.
    bitmap.Reset(AddBitmap(MakeBitmap(width, height, dc ? CompatibleDepth(*dc) : 1, false)));
  } else {
    // This bitmap may be filled partly or not at all, so it comes from the ordinary creation
    // functions.
    bitmap.Reset(h ? CreateCompatibleBitmap(h, width, height) : CreateBitmap(width, height, 1, 1, nullptr));
  }
  if (!bitmap) return 0;
  if ((init & CBM_INIT) && SetDIBits(h, bitmap.Get(), 0, static_cast<UINT>(height), bits, info, usage) == 0) {
    // Deleting the bitmap may change the last error, so the one from SetDIBits is kept and set
    // again afterwards.
    const DWORD error = GetLastError();
    bitmap.Reset();
    SetLastError(error);
    return 0;
  }
  // Ownership passes to the caller; without the release the wrapper would delete the bitmap on
  // return.
  return bitmap.Release();
}

}  // namespace ZelPlatform::Windows
