// The table of pixel formats: for each bit count (1, 4, 8, 16, 24 and 32), how one pixel value is
// read and written, and how a row of pixels is fetched as colours (the common form, Bgrx) and
// stored from them. A caller chooses its entries once (a bitmap keeps its own) and its loops call
// through them; rows are reached through a signed stride, so bottom-up and top-down rows are one
// case. Not part of the public header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "WinTypes.hpp"

namespace ZelPlatform::Windows::gdi {

using Bgrx = std::uint32_t;
class ColourMatcher;

// Where the red, green and blue fields of a direct pixel value lie and how wide they are.
struct Channels {
  std::uint32_t mask[3] = {0xFF0000, 0x00FF00, 0x0000FF};
  int shift[3] = {16, 8, 0};
  int bits[3] = {8, 8, 8};
  static Channels FromMasks(std::uint32_t red, std::uint32_t green, std::uint32_t blue);
  // The standard masks: 8 bits each for 24 and 32 bits, five-six-five for 16-bit device bitmaps,
  // five-five-five for 16-bit DIBs.
  static Channels Plain32() { return Channels{}; }
  static Channels Rgb565() { return FromMasks(0xF800, 0x07E0, 0x001F); }
  static Channels Rgb555() { return FromMasks(0x7C00, 0x03E0, 0x001F); }
  bool IsPlain32() const { return mask[0] == 0xFF0000 && mask[1] == 0x00FF00 && mask[2] == 0x0000FF; }
  Bgrx Decode(std::uint32_t value) const;
  std::uint32_t Encode(Bgrx colour) const;
};

struct PixelFormat;

// What the pixel values of one surface mean: the format, and the colour table of an indexed one
// (with a matcher for storing colours) or the channels of a direct one.
struct PixelColours {
  const PixelFormat* format = nullptr;
  std::array<Bgrx, 256> table{};     // indexed: the colour of each value, unused ones black
  ColourMatcher* matcher = nullptr;  // indexed: the value of a colour (needed to store colours)
  Channels channels;                 // direct
};

struct PixelFormat {
  int bpp;
  bool indexed;  // 1, 4 and 8 bits: values index a colour table
  std::uint32_t (*get)(const std::uint8_t* row, int x);
  void (*put)(std::uint8_t* row, int x, std::uint32_t value);
  // Colours of `n` pixels of `row` from column `x`.
  void (*fetch)(const PixelColours& colours, const std::uint8_t* row, int x, int n, Bgrx* out);
  // Writes `n` colours into `row` from column `x`.
  void (*store)(const PixelColours& colours, std::uint8_t* row, int x, int n, const Bgrx* in);
};

// The entry for a bit count; 32 bits with other than the plain masks has an entry of its own.
// Null for a bit count that has no format.
const PixelFormat* FormatFor(int bpp, const Channels& channels = Channels{});

// Rows of the same colours in another format, copied without going through colours: the fast
// paths between 24-bit and plain 32-bit rows. Null when the pair has none.
using RowCopy = void (*)(const std::uint8_t* in, std::uint8_t* out, int n);
RowCopy FastRowCopy(const PixelFormat& from, const PixelFormat& to);

// Rows of a surface: the first row in the order wanted and the signed distance to the next.
struct RowView {
  std::uint8_t* first = nullptr;
  std::ptrdiff_t stride = 0;
  std::uint8_t* Row(std::int64_t y) const { return first + static_cast<std::ptrdiff_t>(y) * stride; }
  // `rows` rows of `stride` bytes at `bits`, in memory order or, with `flip`, last row first (a
  // bottom-up DIB seen top-down, or a top-down bitmap seen in a bottom-up DIB's scan order).
  static RowView Of(std::uint8_t* bits, std::size_t stride, int rows, bool flip) {
    const auto s = static_cast<std::ptrdiff_t>(stride);
    return flip ? RowView{bits + static_cast<std::ptrdiff_t>(rows - 1) * s, -s} : RowView{bits, s};
  }
};

// One blue-green-red pixel: the three bytes at `p`.
inline Bgrx Load24(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16); }
inline void Store24(std::uint8_t* p, Bgrx c) {
  p[0] = static_cast<std::uint8_t>(c);
  p[1] = static_cast<std::uint8_t>(c >> 8);
  p[2] = static_cast<std::uint8_t>(c >> 16);
}

}  // namespace ZelPlatform::Windows::gdi
