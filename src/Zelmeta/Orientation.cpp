// Pixel rows turned and mirrored as an EXIF orientation says.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "Zelmeta.hpp"

namespace Zelmeta {

namespace {

// Target pixel (x, y) comes from source pixel (x0 + x * xx + y * xy, y0 + x * yx + y * yy).
struct Mapping {
  // Copies an image into a second buffer, turned or mirrored by an EXIF orientation. OrientPixels
  // turns the orientation into a linear mapping from target to source coordinates, works out the
  // target's size and picks a copying routine by pixel depth. The routines walk the target and
  // fetch each pixel from where the mapping points. Source and target must not overlap, and the
  // caller provides a target large enough for the turned size.
  int x0, y0, xx, xy, yx, yy;
};

Mapping MappingFor(int orientation, int width, int height) {
  // The last column and row, where a reversed axis starts. For orRotate90 on a 3 x 2 source,
  // target (0, 0) comes from source (0, 1), the bottom left, and target (1, 0) from source (0, 0).
  const int w = width - 1, h = height - 1;
  switch (orientation) {
    case orMirrorHorizontal: return {w, 0, -1, 0, 0, 1};
    case orRotate180: return {w, h, -1, 0, 0, -1};
    case orMirrorVertical: return {0, h, 1, 0, 0, -1};
    case orTranspose: return {0, 0, 0, 1, 1, 0};
    case orRotate90: return {0, h, 0, 1, -1, 0};
    case orTransverse: return {w, h, 0, -1, -1, 0};
    case orRotate270: return {w, 0, 0, -1, 1, 0};
    // Orientation 1 and values outside 1 to 8 copy straight; SwapsSides is false for them too, so
    // the sizes agree.
    default: return {0, 0, 1, 0, 0, 1};
  }
}

// Whole-byte pixels of Size bytes. A quarter turn reads the source along its rows while it writes
// a band of target rows at once, so that neither side walks memory a row apart per pixel.
template <int Size>
void OrientBytes(const Mapping& m, int targetWidth, int targetHeight, const std::uint8_t* source,
                 std::ptrdiff_t sourceStride, std::uint8_t* target, std::ptrdiff_t targetStride) {
  // Bytes to move in the source for one target pixel to the right, and below for one row down. For
  // orRotate90 with 3-byte pixels and a stride of 12, stepX is -12 and stepY is 3.
  const std::ptrdiff_t stepX = std::ptrdiff_t{m.xx} * Size + std::ptrdiff_t{m.yx} * sourceStride;
  const std::ptrdiff_t stepY = std::ptrdiff_t{m.xy} * Size + std::ptrdiff_t{m.yy} * sourceStride;
  const std::uint8_t* origin = source + std::ptrdiff_t{m.y0} * sourceStride + std::ptrdiff_t{m.x0} * Size;
  // Target rows are source rows here, perhaps reversed; unreversed ones are contiguous and copied
  // whole, without the padding.
  if (m.yx == 0) {
    for (int y = 0; y < targetHeight; ++y) {
      const std::uint8_t* from = origin + y * stepY;
      std::uint8_t* to = target + y * targetStride;
      if (m.xx == 1) {
        std::memcpy(to, from, static_cast<std::size_t>(targetWidth) * Size);
        continue;
      }
      for (int x = 0; x < targetWidth; ++x, to += Size, from += stepX) std::memcpy(to, from, Size);
    }
    return;
  }
  constexpr int kBand = 16;
  for (int y0 = 0; y0 < targetHeight; y0 += kBand) {
    // The last band may be shorter: 40 rows go as 16, 16 and 8.
    const int rows = std::min(kBand, targetHeight - y0);
    for (int x = 0; x < targetWidth; ++x) {
      const std::uint8_t* from = origin + x * stepX + y0 * stepY;
      std::uint8_t* to = target + y0 * targetStride + std::ptrdiff_t{x} * Size;
      for (int r = 0; r < rows; ++r, from += stepY, to += targetStride) std::memcpy(to, from, Size);
    }
  }
}

// Four-bit pixels, the high nibble first.
void OrientNibbles(const Mapping& m, int targetWidth, int targetHeight, const std::uint8_t* source,
                   std::ptrdiff_t sourceStride, std::uint8_t* target, std::ptrdiff_t targetStride) {
  for (int y = 0; y < targetHeight; ++y) {
    std::uint8_t* row = target + y * targetStride;
    for (int x = 0; x < targetWidth; ++x) {
      const int sx = m.x0 + x * m.xx + y * m.xy;
      const int sy = m.y0 + x * m.yx + y * m.yy;
      const std::uint8_t byte = source[sy * sourceStride + sx / 2];
      const std::uint8_t value = (sx & 1) ? byte & 0x0F : byte >> 4;
      std::uint8_t& out = row[x / 2];
      // Only this pixel's half of the byte changes. With an odd width, the last byte's low nibble
      // keeps what the target held before.
      out = (x & 1) ? static_cast<std::uint8_t>((out & 0xF0) | value)
                    : static_cast<std::uint8_t>((out & 0x0F) | (value << 4));
    }
  }
}

}  // namespace

void OrientPixels(int orientation, int bitsPerPixel, int width, int height, const std::uint8_t* source,
                  std::ptrdiff_t sourceStride, std::uint8_t* target, std::ptrdiff_t targetStride) {
  // An empty image returns before the depth is looked at, so it never throws.
  if (width <= 0 || height <= 0) return;
  const Mapping m = MappingFor(orientation, width, height);
  const int targetWidth = SwapsSides(orientation) ? height : width;
  const int targetHeight = SwapsSides(orientation) ? width : height;
  switch (bitsPerPixel) {
    case 4: OrientNibbles(m, targetWidth, targetHeight, source, sourceStride, target, targetStride); break;
    case 8: OrientBytes<1>(m, targetWidth, targetHeight, source, sourceStride, target, targetStride); break;
    case 24: OrientBytes<3>(m, targetWidth, targetHeight, source, sourceStride, target, targetStride); break;
    case 32: OrientBytes<4>(m, targetWidth, targetHeight, source, sourceStride, target, targetStride); break;
    default: throw std::invalid_argument("OrientPixels: " + std::to_string(bitsPerPixel) + " bits per pixel");
  }
}

}  // namespace Zelmeta
