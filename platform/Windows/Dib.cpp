// Device-dependent bitmaps and their conversion to and from device-independent bitmaps.
#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "GdiInternal.hpp"
#include "Ownership.hpp"

namespace Windows::gdi {

namespace {

struct DibFormat {
  int width = 0;
  int height = 0;  // rows, always positive
  bool topDown = false;
  int bpp = 0;
  DWORD compression = BI_RGB;
  DWORD masks[3] = {0, 0, 0};  // red, green, blue for BI_BITFIELDS
  std::size_t stride = 0;
  std::vector<Bgrx> table;  // 2^bpp entries for bpp <= 8, unused ones black
};

bool ValidBpp(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

// Reads the header of a DIB (and for input its colour table). Sets the last error and returns false
// when the header describes something that is not handled.
bool ParseHeader(const BITMAPINFO* info, DibFormat& f) {
  if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  f.bpp = h.biBitCount;
  f.compression = h.biCompression;
  if (!ValidBpp(f.bpp) || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN ||
      !(f.compression == BI_RGB || (f.compression == BI_BITFIELDS && (f.bpp == 16 || f.bpp == 32)))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  f.width = h.biWidth;
  f.topDown = h.biHeight < 0;
  f.height = f.topDown ? -h.biHeight : h.biHeight;
  if (!PixelBlockBytes(f.width, f.height, static_cast<unsigned>(f.bpp))) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  f.stride = static_cast<std::size_t>(DibRowBytes(f.width, static_cast<unsigned>(f.bpp)));
  return true;
}

const std::uint8_t* TableAddress(const BITMAPINFO* info) {
  return reinterpret_cast<const std::uint8_t*>(info) + info->bmiHeader.biSize;
}
std::uint8_t* TableAddress(BITMAPINFO* info) { return reinterpret_cast<std::uint8_t*>(info) + info->bmiHeader.biSize; }

int ShiftOf(DWORD mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}
int BitsOf(DWORD mask) {
  mask >>= ShiftOf(mask);
  int n = 0;
  while (mask & 1) {
    mask >>= 1;
    ++n;
  }
  return n;
}
// Scales a field of `bits` bits to eight bits.
unsigned Expand(DWORD value, int bits) {
  if (bits <= 0) return 0;
  if (bits >= 8) return (value >> (bits - 8)) & 0xFF;
  unsigned v = value << (8 - bits);
  for (int have = bits; have < 8; have += bits) v |= v >> bits;
  return v & 0xFF;
}
DWORD Shrink(unsigned value8, int bits) {
  if (bits <= 0) return 0;
  return bits >= 8 ? static_cast<DWORD>(value8) << (bits - 8) : value8 >> (8 - bits);
}

// Reads the input colour table and masks.
void ReadInputTable(const BITMAPINFO* info, UINT usage, const DcState& state, DibFormat& f) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (f.compression == BI_BITFIELDS) {
    std::memcpy(f.masks, TableAddress(info), sizeof f.masks);
  } else if (f.bpp == 16) {
    f.masks[0] = 0x7C00;
    f.masks[1] = 0x03E0;
    f.masks[2] = 0x001F;
  } else if (f.bpp == 32) {
    f.masks[0] = 0xFF0000;
    f.masks[1] = 0x00FF00;
    f.masks[2] = 0x0000FF;
  }
  if (f.bpp > 8) return;
  const std::size_t full = std::size_t{1} << f.bpp;
  std::size_t used = h.biClrUsed == 0 ? full : std::min<std::size_t>(h.biClrUsed, full);
  f.table.assign(full, 0);
  const std::uint8_t* table = TableAddress(info);
  if (usage == DIB_PAL_COLORS) {
    const std::vector<Bgrx> colours = PaletteColours(state);
    for (std::size_t i = 0; i < used; ++i) {
      WORD index;
      std::memcpy(&index, table + 2 * i, 2);
      f.table[i] = index < colours.size() ? colours[index] : 0;
    }
  } else {
    for (std::size_t i = 0; i < used; ++i) {
      const std::uint8_t* q = table + 4 * i;
      f.table[i] = MakeBgrx(q[2], q[1], q[0]);
    }
  }
}

// Colours of one DIB row.
void DecodeDibRow(const DibFormat& f, const std::uint8_t* row, int n, Bgrx* out) {
  switch (f.bpp) {
    case 1:
      for (int x = 0; x < n; ++x) out[x] = f.table[(row[x >> 3] >> (7 - (x & 7))) & 1];
      return;
    case 4:
      for (int x = 0; x < n; ++x) out[x] = f.table[(x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4];
      return;
    case 8:
      for (int x = 0; x < n; ++x) out[x] = f.table[row[x]];
      return;
    case 24:
      for (int x = 0; x < n; ++x) {
        const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
        out[x] = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
      }
      return;
    default: {
      const int bytes = f.bpp / 8;
      const int rs = ShiftOf(f.masks[0]), gs = ShiftOf(f.masks[1]), bs = ShiftOf(f.masks[2]);
      const int rb = BitsOf(f.masks[0]), gb = BitsOf(f.masks[1]), bb = BitsOf(f.masks[2]);
      const bool plain32 = bytes == 4 && f.masks[0] == 0xFF0000 && f.masks[1] == 0xFF00 && f.masks[2] == 0xFF;
      for (int x = 0; x < n; ++x) {
        DWORD v = 0;
        std::memcpy(&v, row + static_cast<std::size_t>(bytes) * static_cast<std::size_t>(x),
                    static_cast<std::size_t>(bytes));
        if (plain32) {
          out[x] = v & 0xFFFFFF;
        } else {
          out[x] = MakeBgrx(Expand((v & f.masks[0]) >> rs, rb), Expand((v & f.masks[1]) >> gs, gb),
                            Expand((v & f.masks[2]) >> bs, bb));
        }
      }
    }
  }
}

void PutIndex(std::uint8_t* row, int bpp, int x, std::uint32_t v) {
  if (bpp == 8) {
    row[x] = static_cast<std::uint8_t>(v);
  } else if (bpp == 4) {
    if (x & 1) row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0xF0) | (v & 15));
    else row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0x0F) | ((v & 15) << 4));
  } else {
    const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
    row[x >> 3] = static_cast<std::uint8_t>((row[x >> 3] & ~mask) | (v ? mask : 0));
  }
}

// Writes colours into a DIB row of more than 8 bits.
void EncodeDibRow(const DibFormat& f, const Bgrx* in, int n, std::uint8_t* row) {
  if (f.bpp == 24) {
    for (int x = 0; x < n; ++x) {
      std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
      p[0] = static_cast<std::uint8_t>(B(in[x]));
      p[1] = static_cast<std::uint8_t>(G(in[x]));
      p[2] = static_cast<std::uint8_t>(R(in[x]));
    }
    return;
  }
  const int bytes = f.bpp / 8;
  const int rs = ShiftOf(f.masks[0]), gs = ShiftOf(f.masks[1]), bs = ShiftOf(f.masks[2]);
  const int rb = BitsOf(f.masks[0]), gb = BitsOf(f.masks[1]), bb = BitsOf(f.masks[2]);
  for (int x = 0; x < n; ++x) {
    const DWORD v = (Shrink(R(in[x]), rb) << rs) | (Shrink(G(in[x]), gb) << gs) | (Shrink(B(in[x]), bb) << bs);
    std::memcpy(row + static_cast<std::size_t>(bytes) * static_cast<std::size_t>(x), &v,
                static_cast<std::size_t>(bytes));
  }
}

class DibColourSource : public ColourSource {
 public:
  DibColourSource(DibFormat format, const std::uint8_t* bits) : FFormat(std::move(format)), FBits(bits) {
    width = FFormat.width;
    height = FFormat.height;
  }
  void Row(int y, int x, int n, Bgrx* out) const override {
    std::vector<Bgrx> row(static_cast<std::size_t>(x + n));
    DecodeDibRow(FFormat, RowAddress(y), x + n, row.data());
    std::copy_n(row.begin() + x, n, out);
  }
  const std::uint8_t* RawRow(int y) const override {
    return (FFormat.bpp == 24 || (FFormat.bpp == 32 && FFormat.compression == BI_RGB)) ? RowAddress(y) : nullptr;
  }
  int RawPixelBytes() const override { return FFormat.bpp / 8; }

 private:
  const std::uint8_t* RowAddress(int y) const {
    const int scan = FFormat.topDown ? y : FFormat.height - 1 - y;
    return FBits + static_cast<std::size_t>(scan) * FFormat.stride;
  }
  DibFormat FFormat;
  const std::uint8_t* FBits;
};

}  // namespace

std::unique_ptr<ColourSource> MakeDibSource(const BITMAPINFO* info, const void* bits, UINT usage,
                                            const DcState& state) {
  DibFormat f;
  if (!bits || !ParseHeader(info, f)) {
    if (!bits) SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ReadInputTable(info, usage, state, f);
  return std::make_unique<DibColourSource>(std::move(f), static_cast<const std::uint8_t*>(bits));
}

}  // namespace Windows::gdi

namespace Windows {

using namespace gdi;

namespace {

// Blue-green-red pixels to blue-green-red-zero and back. With SSSE3 four pixels move per byte
// shuffle; the loops stop early enough that the 16-byte loads and stores stay inside the rows.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) void Unpack24To32Ssse3(const std::uint8_t* in, std::uint8_t* out, int n, int& done) {
  const __m128i shuffle = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  int x = 0;
  for (; x + 6 <= n; x += 4, in += 12, out += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, shuffle));
  }
  done = x;
}
__attribute__((target("ssse3"))) void Pack32To24Ssse3(const std::uint8_t* in, std::uint8_t* out, int n, int& done) {
  const __m128i shuffle = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int x = 0;
  for (; x + 6 <= n; x += 4, in += 16, out += 12) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, shuffle));
  }
  done = x;
}
bool HaveSsse3() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}
#endif

void Unpack24To32(const std::uint8_t* in, std::uint8_t* out, int n) {
  int x = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (HaveSsse3()) Unpack24To32Ssse3(in, out, n, x);
#endif
  in += 3 * static_cast<std::size_t>(x);
  out += 4 * static_cast<std::size_t>(x);
  for (; x < n; ++x, in += 3, out += 4) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = 0;
  }
}

void Pack32To24(const std::uint8_t* in, std::uint8_t* out, int n) {
  int x = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (HaveSsse3()) Pack32To24Ssse3(in, out, n, x);
#endif
  in += 4 * static_cast<std::size_t>(x);
  out += 3 * static_cast<std::size_t>(x);
  for (; x < n; ++x, in += 4, out += 3) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
  }
}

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
  const UniqueDC dc(CreateCompatibleDC(0));
  return GetCurrentObject(dc.Get(), OBJ_BITMAP);
}

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int bpp = NormaliseDepth(static_cast<std::uint64_t>(planes) * bitsPerPixel);
  if (bpp == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (width == 0 || height == 0) return DefaultBitmap();
  auto b = MakeBitmap(width, height, bpp);
  if (!b) return 0;
  if (bits) {
    // Initial rows are in the device layout: top-down, each padded to two bytes.
    const std::size_t srcStride = ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp) + 15) / 16) * 2;
    const auto* src = static_cast<const std::uint8_t*>(bits);
    for (int y = 0; y < height; ++y) {
      std::memcpy(b->Row(y), src + srcStride * static_cast<std::size_t>(y), srcStride);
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

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  const Bitmap* b = Bitmaps().Find(bitmap);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  auto brush = std::make_unique<Brush>();
  brush->log = LOGBRUSH{BS_PATTERN, 0, 0};
  brush->patternWidth = std::min(b->width, kMaxPattern);
  brush->patternHeight = std::min(b->height, kMaxPattern);
  brush->monoPattern = b->bpp == 1;
  std::vector<Bgrx> row(static_cast<std::size_t>(brush->patternWidth));
  for (int y = 0; y < brush->patternHeight; ++y) {
    DecodeRow(*b, y, 0, brush->patternWidth, row.data(), 0, 1);
    brush->pattern.insert(brush->pattern.end(), row.begin(), row.end());
  }
  return AddPatternBrush(std::move(brush));
}

HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage) {
  const auto* info = static_cast<const BITMAPINFO*>(packedDib);
  DibFormat f;
  if (!packedDib || !ParseHeader(info, f)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  static const DcState kNoContext;
  ReadInputTable(info, usage, kNoContext, f);
  std::size_t tableBytes = 0;
  if (f.compression == BI_BITFIELDS) tableBytes = 12;
  else if (f.bpp <= 8) {
    const std::size_t full = std::size_t{1} << f.bpp;
    const std::size_t used = info->bmiHeader.biClrUsed == 0 ? full : std::min<std::size_t>(info->bmiHeader.biClrUsed, full);
    tableBytes = used * (usage == DIB_PAL_COLORS ? 2 : 4);
  }
  const std::uint8_t* bits = TableAddress(info) + tableBytes;
  auto brush = std::make_unique<Brush>();
  brush->log = LOGBRUSH{BS_DIBPATTERNPT, usage, 0};
  brush->patternWidth = std::min(f.width, kMaxPattern);
  brush->patternHeight = std::min(f.height, kMaxPattern);
  std::vector<Bgrx> row(static_cast<std::size_t>(f.width));
  for (int y = 0; y < brush->patternHeight; ++y) {
    const int scan = f.topDown ? y : f.height - 1 - y;
    DecodeDibRow(f, bits + static_cast<std::size_t>(scan) * f.stride, f.width, row.data());
    brush->pattern.insert(brush->pattern.end(), row.begin(), row.begin() + brush->patternWidth);
  }
  return AddPatternBrush(std::move(brush));
}

HBITMAP CreateCompatibleBitmap(HDC h, int width, int height) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (width == 0 || height == 0) return DefaultBitmap();
  int bpp = Display().bpp;
  if (dc->kind == DcKind::Memory) {
    if (const Bitmap* selected = Bitmaps().Find(dc->state.bitmap)) bpp = selected->bpp;
  }
  return AddBitmap(MakeBitmap(width, height, bpp));
}

COLORREF GetPixel(HDC h, int x, int y) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return CLR_INVALID;
  Bitmap* b = TargetBitmap(*dc);
  if (!b) return CLR_INVALID;
  const POINT p = ToDevice(dc->state, x, y);
  if (p.x < 0 || p.y < 0 || p.x >= b->width || p.y >= b->height) return CLR_INVALID;
  PixelCodec codec(*b, dc->state);
  return ToColorref(codec.Decode(GetPixelValue(*b, p.x, p.y)));
}

int GetDIBits(HDC h, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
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
  if (header.biBitCount == 0) {
    // Describe the bitmap itself.
    header.biWidth = b->width;
    header.biHeight = b->height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(b->bpp);
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(b->stride * static_cast<std::size_t>(b->height));
    header.biXPelsPerMeter = header.biYPelsPerMeter = 0;
    header.biClrUsed = header.biClrImportant = 0;
    return b->height;
  }
  DibFormat f;
  if (!ParseHeader(info, f)) return 0;
  header.biSizeImage = static_cast<DWORD>(f.stride * static_cast<std::size_t>(f.height));

  // The colour table or masks of the result.
  std::vector<Bgrx> table;
  if (f.bpp <= 8) {
    const std::size_t full = std::size_t{1} << f.bpp;
    if (HasOwnPalette(dc->state)) {
      table = PaletteColours(dc->state);
    } else if (f.bpp == 1) {
      table = {0, 0xFFFFFF};
    } else if (f.bpp == 4) {
      table.assign(StandardColours16().begin(), StandardColours16().end());
    } else {
      table.assign(DefaultColours256().begin(), DefaultColours256().end());
    }
    if (table.size() > full) table.resize(full);
    std::uint8_t* out = TableAddress(info);
    for (std::size_t i = 0; i < full; ++i) {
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
  } else if (f.compression == BI_BITFIELDS) {
    const DWORD masks16[3] = {0xF800, 0x07E0, 0x001F};
    const DWORD masks32[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    std::memcpy(f.masks, f.bpp == 16 ? masks16 : masks32, sizeof f.masks);
    std::memcpy(TableAddress(info), f.masks, sizeof f.masks);
  } else {
    ReadInputTable(info, usage, dc->state, f);  // the standard masks
  }
  if (!bits) return f.height;

  // Which scan lines of the buffer exist in the bitmap.
  const std::int64_t first = start, last = std::min<std::int64_t>(static_cast<std::int64_t>(start) + lines,
                                                                  std::min(f.height, b->height));
  if (first >= last) return 0;
  const int columns = std::min(f.width, b->width);
  auto* out = static_cast<std::uint8_t*>(bits);

  // Pixel values of bitmaps of up to 8 bits map through a lookup table.
  std::vector<std::uint32_t> lut;
  ColourMatcher matcher;
  if (f.bpp <= 8) {
    std::vector<std::uint32_t> values(table.size());
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint32_t>(i);
    matcher = ColourMatcher(table, values);
  }
  PixelCodec codec(*b, dc->state);
  if (b->bpp <= 8) {
    lut.resize(std::size_t{1} << b->bpp);
    const Palette* p = Palettes().Find(dc->state.palette);
    for (std::uint32_t v = 0; v < lut.size(); ++v) {
      const Bgrx c = codec.Decode(v);
      if (f.bpp > 8) {
        lut[v] = c;
        continue;
      }
      lut[v] = matcher.Match(c);
      if (b->bpp == 8 && p && p->realized && HasOwnPalette(dc->state)) {
        // A slot that belongs to the palette gives back that entry.
        for (std::size_t i = 0; i < p->systemIndex.size() && i < table.size(); ++i) {
          if (p->systemIndex[i] == v) {
            lut[v] = static_cast<std::uint32_t>(i);
            break;
          }
        }
      }
    }
  }

  std::vector<Bgrx> colours(static_cast<std::size_t>(columns));
  for (std::int64_t scan = first; scan < last; ++scan) {
    const int y = f.topDown ? static_cast<int>(scan) : b->height - 1 - static_cast<int>(scan);
    std::uint8_t* row = out + static_cast<std::size_t>(scan - first) * f.stride;
    if (f.bpp <= 8) {
      std::memset(row, 0, f.stride);
    } else {
      const std::size_t used = static_cast<std::size_t>(columns) * static_cast<std::size_t>(f.bpp / 8);
      std::memset(row + used, 0, f.stride - used);
    }
    const std::uint8_t* src = b->Row(y);
    if (b->bpp == 24 && f.bpp == 24) {
      std::memcpy(row, src, static_cast<std::size_t>(columns) * 3);
    } else if (b->bpp == 32 && f.bpp == 32 && f.compression == BI_RGB) {
      std::memcpy(row, src, static_cast<std::size_t>(columns) * 4);
    } else if (b->bpp == 32 && f.bpp == 24) {
      Pack32To24(src, row, columns);
    } else if (b->bpp <= 8) {
      for (int x = 0; x < columns; ++x) colours[static_cast<std::size_t>(x)] = lut[GetPixelValue(*b, x, y)];
      if (f.bpp <= 8) {
        for (int x = 0; x < columns; ++x) PutIndex(row, f.bpp, x, colours[static_cast<std::size_t>(x)]);
      } else {
        EncodeDibRow(f, colours.data(), columns, row);
      }
    } else {
      DecodeRow(*b, y, 0, columns, colours.data());
      if (f.bpp <= 8) {
        for (int x = 0; x < columns; ++x) PutIndex(row, f.bpp, x, matcher.Match(colours[static_cast<std::size_t>(x)]));
      } else {
        EncodeDibRow(f, colours.data(), columns, row);
      }
    }
  }
  return static_cast<int>(last - first);
}

int SetDIBits(HDC h, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage) {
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
  ReadInputTable(info, usage, state, f);
  PixelCodec codec(*b, state);

  const std::int64_t first = start, last = std::min<std::int64_t>(static_cast<std::int64_t>(start) + lines,
                                                                  std::min(f.height, b->height));
  if (first >= last) return 0;
  const int columns = std::min(f.width, b->width);
  const auto* in = static_cast<const std::uint8_t*>(bits);

  std::vector<std::uint32_t> lut;
  if (f.bpp <= 8) {
    lut.resize(f.table.size());
    for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = codec.Encode(f.table[i]);
  }
  std::vector<Bgrx> colours(static_cast<std::size_t>(columns));
  for (std::int64_t scan = first; scan < last; ++scan) {
    const int y = f.topDown ? static_cast<int>(scan) : b->height - 1 - static_cast<int>(scan);
    const std::uint8_t* row = in + static_cast<std::size_t>(scan - first) * f.stride;
    std::uint8_t* dst = b->Row(y);
    if (f.bpp == 24 && b->bpp == 24) {
      std::memcpy(dst, row, static_cast<std::size_t>(columns) * 3);
    } else if (f.bpp == 24 && b->bpp == 32) {
      Unpack24To32(row, dst, columns);
    } else if (f.bpp == 32 && f.compression == BI_RGB && b->bpp == 32) {
      for (int x = 0; x < columns; ++x) {
        dst[4 * x] = row[4 * x];
        dst[4 * x + 1] = row[4 * x + 1];
        dst[4 * x + 2] = row[4 * x + 2];
        dst[4 * x + 3] = 0;
      }
    } else if (f.bpp <= 8) {
      for (int x = 0; x < columns; ++x) {
        std::uint32_t index;
        if (f.bpp == 8) index = row[x];
        else if (f.bpp == 4) index = (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
        else index = (row[x >> 3] >> (7 - (x & 7))) & 1;
        PutPixelValue(*b, x, y, lut[index]);
      }
    } else {
      DecodeDibRow(f, row, columns, colours.data());
      for (int x = 0; x < columns; ++x) PutPixelValue(*b, x, y, codec.Encode(colours[static_cast<std::size_t>(x)]));
    }
  }
  return static_cast<int>(last - first);
}

HBITMAP CreateDIBitmap(HDC h, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
  if (!header) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (h != 0 && !FindDC(h)) return 0;
  const LONG width = header->biWidth;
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
  HBITMAP bitmap = 0;
  if ((init & CBM_INIT) && info->bmiHeader.biWidth == width &&
      (info->bmiHeader.biHeight == header->biHeight || info->bmiHeader.biHeight == -header->biHeight)) {
    // Every row is written from the DIB: no need to clear the block first.
    int bpp = 1;
    if (h) {
      DeviceContext* dc = FindDC(h);
      bpp = Display().bpp;
      if (dc->kind == DcKind::Memory)
        if (const Bitmap* selected = Bitmaps().Find(dc->state.bitmap)) bpp = selected->bpp;
    }
    auto b = MakeBitmap(width, height, bpp, false);
    if (!b) return 0;
    bitmap = Bitmaps().Add(std::move(b));
    if (!bitmap) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } else {
    bitmap = h ? CreateCompatibleBitmap(h, width, height) : CreateBitmap(width, height, 1, 1, nullptr);
  }
  UniqueGdiObject owned(bitmap);
  if (!owned) return 0;
  if ((init & CBM_INIT) && SetDIBits(h, bitmap, 0, static_cast<UINT>(height), bits, info, usage) == 0) {
    const DWORD error = GetLastError();
    owned.Reset();
    SetLastError(error);
    return 0;
  }
  return owned.Release();
}

}  // namespace Windows
