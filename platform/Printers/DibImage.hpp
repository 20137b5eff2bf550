// DIBs carried by page records: checked against the record, read row by row in one format chosen
// when the DIB is opened, and turned into cairo image surfaces.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Gdi.hpp"
#include "PixelFormat.hpp"

namespace ZelPlatform::Printers::detail {

// A rectangle of a DIB, rows counted from the top of the image.
struct DibRect {
  int x = 0, y = 0, width = 0, height = 0;
};

class DibImage {
 public:
  // Opens a DIB (header and colour table, and rows) of 1, 4, 8, 16, 24 or 32 bits in RGB colours,
  // or of 16 or 32 bits with bit fields; false when it is malformed, truncated or of another kind.
  bool Open(const std::uint8_t* info, std::size_t infoBytes, const std::uint8_t* bits, std::size_t bitsBytes,
            Windows::UINT usage);
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // `n` pixels of row `y` (from the top) from column `x`, as 0x00RRGGBB.
  void Row(int y, int x, int n, std::uint32_t* out) const { FFormat->fetch(FColours, RowBytes(y), x, n, out); }
  // A photograph: true-colour pixels with more than 256 colours in `rect`.
  bool IsPhotograph(const DibRect& rect) const;
  // `rect` as a new RGB24 surface (the caller destroys it).
  cairo_surface_t* Surface(const DibRect& rect) const;
  // A surface of `rect`'s size whose pixels are left blank.
  cairo_surface_t* BlankSurface(const DibRect& rect) const;
  // `rect` as the rows of a 24-bit bottom-up DIB, with its header in `header`: the DIB's own rows
  // when they are that already, or a copy made in `storage`.
  const std::uint8_t* Bgr24(const DibRect& rect, Windows::BITMAPINFOHEADER& header,
                            std::vector<std::uint8_t>& storage) const;

 private:
  const std::uint8_t* RowBytes(int y) const {
    return FBits + static_cast<std::size_t>(FTopDown ? y : FHeight - 1 - y) * FStride;
  }

  int FWidth = 0, FHeight = 0, FBpp = 0;
  bool FTopDown = false;
  std::size_t FStride = 0;
  const std::uint8_t* FBits = nullptr;
  // The row format of the bit count, chosen once when the DIB is opened, and what its values mean.
  const Windows::gdi::PixelFormat* FFormat = nullptr;
  Windows::gdi::PixelColours FColours;
};

}  // namespace ZelPlatform::Printers::detail
