// The pixel-format table: one entry per bit count, and the fast row copies between 24-bit and
// plain 32-bit rows.
#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "GdiInternal.hpp"

namespace ZelPlatform::Windows::gdi {

namespace {

// Counts the zero bits below the lowest set bit, so 0xF800 gives 11. The test of the mask itself
// ends the loop for a zero mask, which would otherwise shift forever; such a mask gives 0.
int ShiftOf(std::uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}
// Measures the unbroken run of ones that starts at the lowest set bit: 0x07E0 moves down to 0x3F
// and gives 6. A gap in the mask ends the count, and a zero mask gives 0, which Expand and Shrink
// take as a missing field.
int BitsOf(std::uint32_t mask) {
  mask >>= ShiftOf(mask);
  int n = 0;
  while (mask & 1) {
    mask >>= 1;
    ++n;
  }
  return n;
}
// Scales a field of `bits` bits to eight bits, repeating its top bits into the low ones.
unsigned Expand(std::uint32_t value, int bits) {
  if (bits <= 0) return 0;
  // A field wider than eight bits keeps its top eight: ten bits of 0x3FF become 0xFF.
  if (bits >= 8) return (value >> (bits - 8)) & 0xFF;
  unsigned v = value << (8 - bits);
  // Repeating the bits makes a full field reach 255 instead of stopping short. For five bits, 31
  // becomes 0xF8 and then 0xFF, and 16 becomes 0x80 and then 0x84. A one-bit field takes seven
  // rounds to fill the byte.
  for (int have = bits; have < 8; have += bits) v |= v >> bits;
  return v & 0xFF;
}
// Drops the low bits without rounding, so a colour that came from Expand returns to its field
// value: 0x84 at five bits gives 16 again. The result fits in `bits` bits, which Encode needs to
// keep its fields apart.
std::uint32_t Shrink(unsigned value8, int bits) {
  if (bits <= 0) return 0;
  return bits >= 8 ? static_cast<std::uint32_t>(value8) << (bits - 8) : value8 >> (8 - bits);
}

// ---- Pixel values --------------------------------------------------------------------------------

template <int Bits>
std::uint32_t GetIndex(const std::uint8_t* row, int x) {
  if constexpr (Bits == 8) return row[x];
  constexpr int perByte = 8 / Bits;
  constexpr unsigned mask = (1u << Bits) - 1;
  // The leftmost pixel sits in the highest bits of its byte. At one bit, column 10 is in byte 1
  // with a shift of 5; at four bits, column 0 shifts by 4 and column 1 by 0.
  const int shift = (perByte - 1 - x % perByte) * Bits;
  return (row[x / perByte] >> shift) & mask;
}
template <int Bits>
void PutIndex(std::uint8_t* row, int x, std::uint32_t v) {
  if constexpr (Bits == 8) {
    row[x] = static_cast<std::uint8_t>(v);
  } else {
    constexpr int perByte = 8 / Bits;
    constexpr unsigned mask = (1u << Bits) - 1;
    const int shift = (perByte - 1 - x % perByte) * Bits;
    std::uint8_t& byte = row[x / perByte];
    // The other pixels of the byte are kept, and the value is masked first so that one too large
    // can't spill into a neighbour.
    byte = static_cast<std::uint8_t>((byte & ~(mask << shift)) | ((v & mask) << shift));
  }
}
// Built from single bytes, low byte first, so the row needs no alignment.
std::uint32_t Get16(const std::uint8_t* row, int x) { return row[2 * x] | (row[2 * x + 1] << 8); }
void Put16(std::uint8_t* row, int x, std::uint32_t v) {
  row[2 * x] = static_cast<std::uint8_t>(v);
  row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint32_t Get24(const std::uint8_t* row, int x) { return Load24(row + 3 * static_cast<std::size_t>(x)); }
void Put24(std::uint8_t* row, int x, std::uint32_t v) { Store24(row + 3 * static_cast<std::size_t>(x), v); }
std::uint32_t Get32(const std::uint8_t* row, int x) {
  std::uint32_t v;
  // A copy rather than a cast pointer, because a row may start at an address that isn't aligned
  // for a 32-bit read.
  std::memcpy(&v, row + 4 * static_cast<std::size_t>(x), 4);
  return v;
}
void Put32(std::uint8_t* row, int x, std::uint32_t v) { std::memcpy(row + 4 * static_cast<std::size_t>(x), &v, 4); }
// Plain 32-bit pixels keep the reserved byte zero.
std::uint32_t Get32Plain(const std::uint8_t* row, int x) { return Get32(row, x) & 0xFFFFFF; }
void Put32Plain(std::uint8_t* row, int x, std::uint32_t v) { Put32(row, x, v & 0xFFFFFF); }

// ---- Rows as colours -----------------------------------------------------------------------------

template <int Bits>
void FetchIndexed(const PixelColours& c, const std::uint8_t* row, int x, int n, Bgrx* out) {
  // An index has at most eight bits, so it stays within the 256 entries of the table whatever the
  // row holds.
  for (int i = 0; i < n; ++i) out[i] = c.table[GetIndex<Bits>(row, x + i)];
}
// The matcher must be set before this is called, since it is used without a test. DeviceColours
// leaves it null, so whoever stores colours into an indexed surface has to supply one.
template <int Bits>
void StoreIndexed(const PixelColours& c, std::uint8_t* row, int x, int n, const Bgrx* in) {
  for (int i = 0; i < n; ++i) PutIndex<Bits>(row, x + i, c.matcher->Match(in[i]));
}
// The reader is a template argument, so one loop serves both the 16-bit and the masked 32-bit
// entry, with the field layout taken from the channels at run time.
template <std::uint32_t (*Get)(const std::uint8_t*, int)>
void FetchMasked(const PixelColours& c, const std::uint8_t* row, int x, int n, Bgrx* out) {
  for (int i = 0; i < n; ++i) out[i] = c.channels.Decode(Get(row, x + i));
}
template <void (*Put)(std::uint8_t*, int, std::uint32_t)>
void StoreMasked(const PixelColours& c, std::uint8_t* row, int x, int n, const Bgrx* in) {
  for (int i = 0; i < n; ++i) Put(row, x + i, c.channels.Encode(in[i]));
}
// A 24-bit value already has the layout of a Bgrx, so neither table nor channels are consulted.
void Fetch24(const PixelColours&, const std::uint8_t* row, int x, int n, Bgrx* out) {
  for (int i = 0; i < n; ++i) out[i] = Get24(row, x + i);
}
void Store24Row(const PixelColours&, std::uint8_t* row, int x, int n, const Bgrx* in) {
  for (int i = 0; i < n; ++i) Put24(row, x + i, in[i]);
}
void Fetch32Plain(const PixelColours&, const std::uint8_t* row, int x, int n, Bgrx* out) {
  for (int i = 0; i < n; ++i) out[i] = Get32Plain(row, x + i);
}
void Store32Plain(const PixelColours&, std::uint8_t* row, int x, int n, const Bgrx* in) {
  for (int i = 0; i < n; ++i) Put32Plain(row, x + i, in[i]);
}

// The order matters: kFormat24 and kFormat32 below pick their entries by position, so a row added
// before them means changing those indices too.
constexpr PixelFormat kFormats[] = {
    {1, true, GetIndex<1>, PutIndex<1>, FetchIndexed<1>, StoreIndexed<1>},
    {4, true, GetIndex<4>, PutIndex<4>, FetchIndexed<4>, StoreIndexed<4>},
    {8, true, GetIndex<8>, PutIndex<8>, FetchIndexed<8>, StoreIndexed<8>},
    {16, false, Get16, Put16, FetchMasked<Get16>, StoreMasked<Put16>},
    {24, false, Get24, Put24, Fetch24, Store24Row},
    {32, false, Get32Plain, Put32Plain, Fetch32Plain, Store32Plain},
};
// Kept out of kFormats so that the search by bit count in FormatFor finds the plain entry. As no
// fast copy names it, its pixels go through the channels.
constexpr PixelFormat kFormat32Masked = {32, false, Get32, Put32, FetchMasked<Get32>, StoreMasked<Put32>};
const PixelFormat& kFormat24 = kFormats[4];
const PixelFormat& kFormat32 = kFormats[5];

// ---- Fast row copies -----------------------------------------------------------------------------

// Blue-green-red pixels to blue-green-red-zero and back. With SSSE3 four pixels move per byte
// shuffle; the loops stop early enough that the 16-byte loads and stores stay inside the rows.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) int Unpack24To32Ssse3(const std::uint8_t* in, std::uint8_t* out, int n) {
  // An index of -1 writes a zero byte, which becomes the reserved byte of each output pixel.
  const __m128i shuffle = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  int x = 0;
  // Four pixels are used per step, but the load reads 16 bytes, which reaches into a sixth pixel,
  // so six must remain. With n = 10 the steps run at 0 and 4, and 8 is returned.
  for (; x + 6 <= n; x += 4, in += 12, out += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, shuffle));
  }
  // The number of pixels done. The pointers advanced here are local copies, so the caller carries
  // on from this column with its own row starts.
  return x;
}
__attribute__((target("ssse3"))) int Pack32To24Ssse3(const std::uint8_t* in, std::uint8_t* out, int n) {
  const __m128i shuffle = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int x = 0;
  // Here the store is the wide side: 12 bytes of pixels and four zero bytes after them. Those four
  // land on pixels not yet written, which the next step or the caller's loop then fills.
  for (; x + 6 <= n; x += 4, in += 16, out += 12) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, shuffle));
  }
  return x;
}
bool HaveSsse3() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}
#endif

void Unpack24To32(const std::uint8_t* in, std::uint8_t* out, int n) {
  int x = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (HaveSsse3()) x = Unpack24To32Ssse3(in, out, n);
#endif
  // Finishes the last pixels, or the whole row when SSSE3 isn't there. Get24 leaves the top byte
  // zero, so the reserved byte is zero on both paths.
  for (; x < n; ++x) Put32(out, x, Get24(in, x));
}

void Pack32To24(const std::uint8_t* in, std::uint8_t* out, int n) {
  int x = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (HaveSsse3()) x = Pack32To24Ssse3(in, out, n);
#endif
  for (; x < n; ++x) Put24(out, x, Get32(in, x));
}

void Copy24(const std::uint8_t* in, std::uint8_t* out, int n) { std::memcpy(out, in, static_cast<std::size_t>(n) * 3); }
void Copy32(const std::uint8_t* in, std::uint8_t* out, int n) {
  // Not a plain memory copy, because the source's reserved byte may hold something and has to
  // become zero in the output.
  for (int x = 0; x < n; ++x) Put32(out, x, Get32Plain(in, x));
}

struct FastCopy {
  const PixelFormat* from;
  const PixelFormat* to;
  RowCopy copy;
};
const FastCopy kFastCopies[] = {
    {&kFormat24, &kFormat24, Copy24},
    {&kFormat32, &kFormat32, Copy32},
    {&kFormat24, &kFormat32, Unpack24To32},
    {&kFormat32, &kFormat24, Pack32To24},
};

}  // namespace

// A zero mask gives a field of no bits, which decodes to 0 and encodes to nothing.
Channels Channels::FromMasks(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  Channels c;
  const std::uint32_t masks[3] = {red, green, blue};
  for (int i = 0; i < 3; ++i) {
    c.mask[i] = masks[i];
    c.shift[i] = ShiftOf(masks[i]);
    c.bits[i] = BitsOf(masks[i]);
  }
  return c;
}

// With the five-six-five masks, 0x07E0 has a green field of 63, which expands to 255, while red
// and blue stay 0.
Bgrx Channels::Decode(std::uint32_t v) const {
  return MakeBgrx(Expand((v & mask[0]) >> shift[0], bits[0]), Expand((v & mask[1]) >> shift[1], bits[1]),
                  Expand((v & mask[2]) >> shift[2], bits[2]));
}

std::uint32_t Channels::Encode(Bgrx c) const {
  return (Shrink(R(c), bits[0]) << shift[0]) | (Shrink(G(c), bits[1]) << shift[1]) |
         (Shrink(B(c), bits[2]) << shift[2]);
}

const PixelFormat* FormatFor(int bpp, const Channels& channels) {
  // The channels affect the choice for 32 bits alone. Both 16-bit layouts share one entry and
  // differ in the channels of their PixelColours.
  if (bpp == 32 && !channels.IsPlain32()) return &kFormat32Masked;
  for (const PixelFormat& f : kFormats)
    if (f.bpp == bpp) return &f;
  return nullptr;
}

// Entries are compared by address, so the arguments must be the table's own entries; a copy of one
// finds nothing.
RowCopy FastRowCopy(const PixelFormat& from, const PixelFormat& to) {
  for (const FastCopy& f : kFastCopies)
    if (f.from == &from && f.to == &to) return f.copy;
  return nullptr;
}

// Unset parts keep their defaults: black table entries, plain channels and a null matcher. The two
// mono colours matter for one-bit bitmaps only.
PixelColours DeviceColours(const Bitmap& b, Bgrx mono0, Bgrx mono1) {
  PixelColours c;
  c.format = b.format;
  switch (b.bpp) {
    case 1:
      c.table[0] = mono0;
      c.table[1] = mono1;
      break;
    case 4: std::copy(StandardColours16().begin(), StandardColours16().end(), c.table.begin()); break;
    case 8: c.table = SystemPalette(); break;
    case 16: c.channels = Channels::Rgb565(); break;
    default: break;
  }
  return c;
}

}  // namespace ZelPlatform::Windows::gdi
