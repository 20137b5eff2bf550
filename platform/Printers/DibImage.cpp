#include "DibImage.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "LazyCairo.hpp"

namespace Printers::detail {

using namespace Windows;

namespace {

// A channel of a bit-field pixel scaled to 8 bits.
std::uint32_t Channel(std::uint32_t pixel, std::uint32_t mask) {
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  std::uint32_t v = (pixel & mask) >> shift;
  if (bits >= 8) return v >> (bits - 8);
  // Repeat the high bits so that a full channel becomes 255.
  std::uint32_t out = 0;
  for (int filled = 0; filled < 8; filled += bits) out = (out << bits) | v;
  return (out >> (((8 + bits - 1) / bits) * bits - 8)) & 0xFF;
}

std::uint32_t Masked(std::uint32_t pixel, const std::uint32_t* masks) {
  return (Channel(pixel, masks[0]) << 16) | (Channel(pixel, masks[1]) << 8) | Channel(pixel, masks[2]);
}

}  // namespace

bool DibImage::Open(const std::uint8_t* info, std::size_t infoBytes, const std::uint8_t* bits, std::size_t bitsBytes,
                    UINT usage) {
  if (!info || infoBytes < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, info, sizeof h);
  if (h.biSize < sizeof h || h.biSize > infoBytes || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return false;
  const std::int64_t height = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
  if (h.biWidth > 100000 || height > 100000) return false;
  FWidth = h.biWidth;
  FHeight = static_cast<int>(height);
  FTopDown = h.biHeight < 0;
  FBpp = h.biBitCount;
  FStride = ((static_cast<std::size_t>(FWidth) * static_cast<std::size_t>(FBpp) + 31) / 32) * 4;
  if (FStride == 0 || bitsBytes / FStride < static_cast<std::size_t>(FHeight)) return false;
  FBits = bits;
  const std::uint8_t* table = info + h.biSize;
  const std::size_t tableBytes = infoBytes - h.biSize;
  if (h.biCompression == BI_RGB && (FBpp == 1 || FBpp == 4 || FBpp == 8)) {
    const std::size_t full = std::size_t{1} << FBpp;
    const std::size_t used = h.biClrUsed == 0 ? full : std::min<std::size_t>(h.biClrUsed, full);
    if (tableBytes < used * 4) return false;
    FColours.assign(full, 0);
    for (std::size_t i = 0; i < used; ++i)
      FColours[i] = (static_cast<std::uint32_t>(table[4 * i + 2]) << 16) |
                    (static_cast<std::uint32_t>(table[4 * i + 1]) << 8) | table[4 * i];
    FDecode = &Indexed;
    return true;
  }
  if (h.biCompression == BI_RGB && FBpp == 24) {
    FDecode = &Bgr24Row;
    return true;
  }
  if (FBpp != 16 && FBpp != 32) return false;
  if (h.biCompression == BI_BITFIELDS) {
    if (tableBytes < 12) return false;
    std::memcpy(FMasks, table, 12);
  } else if (h.biCompression == BI_RGB) {
    if (FBpp == 16) {
      FMasks[0] = 0x7C00, FMasks[1] = 0x03E0, FMasks[2] = 0x001F;
    } else {
      FMasks[0] = 0xFF0000, FMasks[1] = 0xFF00, FMasks[2] = 0xFF;
    }
  } else {
    return false;
  }
  FDecode = FBpp == 16 ? &Masked16 : &Masked32;
  return true;
}

void DibImage::Indexed(const DibImage& d, int y, int x, int n, std::uint32_t* out) {
  const std::uint8_t* row = d.RowBytes(y);
  const int perByte = 8 / d.FBpp;
  const unsigned mask = (1u << d.FBpp) - 1;
  for (int i = 0; i < n; ++i) {
    const int px = x + i;
    const int shift = 8 - d.FBpp * (px % perByte + 1);
    out[i] = d.FColours[(row[px / perByte] >> shift) & mask];
  }
}

void DibImage::Masked16(const DibImage& d, int y, int x, int n, std::uint32_t* out) {
  const std::uint8_t* row = d.RowBytes(y) + 2 * static_cast<std::size_t>(x);
  for (int i = 0; i < n; ++i) out[i] = Masked(static_cast<std::uint32_t>(row[2 * i] | (row[2 * i + 1] << 8)), d.FMasks);
}

void DibImage::Bgr24Row(const DibImage& d, int y, int x, int n, std::uint32_t* out) {
  const std::uint8_t* p = d.RowBytes(y) + 3 * static_cast<std::size_t>(x);
  for (int i = 0; i < n; ++i, p += 3)
    out[i] = (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
}

void DibImage::Masked32(const DibImage& d, int y, int x, int n, std::uint32_t* out) {
  const std::uint8_t* p = d.RowBytes(y) + 4 * static_cast<std::size_t>(x);
  const bool plain = d.FMasks[0] == 0xFF0000 && d.FMasks[1] == 0xFF00 && d.FMasks[2] == 0xFF;
  for (int i = 0; i < n; ++i, p += 4) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    out[i] = plain ? (v & 0xFFFFFF) : Masked(v, d.FMasks);
  }
}

bool DibImage::IsPhotograph(const DibRect& rect) const {
  if (FBpp < 16) return false;
  // Counts distinct colours in a small open-addressing set, stopping at the 257th.
  constexpr std::size_t kSlots = 1024;
  std::vector<std::uint32_t> slots(kSlots, 0xFFFFFFFFu);
  std::vector<std::uint32_t> row(static_cast<std::size_t>(rect.width));
  int distinct = 0;
  for (int y = 0; y < rect.height; ++y) {
    Row(rect.y + y, rect.x, rect.width, row.data());
    for (std::uint32_t c : row) {
      std::size_t slot = (c * 2654435761u) >> 22;
      while (slots[slot] != c && slots[slot] != 0xFFFFFFFFu) slot = (slot + 1) & (kSlots - 1);
      if (slots[slot] == c) continue;
      slots[slot] = c;
      if (++distinct > 256) return true;
    }
  }
  return false;
}

cairo_surface_t* DibImage::Surface(const DibRect& rect) const {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, rect.width, rect.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
  cairo_surface_flush(surface);
  std::uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < rect.height; ++y)
    Row(rect.y + y, rect.x, rect.width,
        reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride)));
  cairo_surface_mark_dirty(surface);
  return surface;
}

cairo_surface_t* DibImage::BlankSurface(const DibRect& rect) const {
  return cairo_image_surface_create(CAIRO_FORMAT_RGB24, rect.width, rect.height);
}

const std::uint8_t* DibImage::Bgr24(const DibRect& rect, BITMAPINFOHEADER& header,
                                    std::vector<std::uint8_t>& storage) const {
  header = BITMAPINFOHEADER{40, rect.width, rect.height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  if (FBpp == 24 && !FTopDown && rect.x == 0 && rect.y == 0 && rect.width == FWidth && rect.height == FHeight)
    return FBits;
  const std::size_t stride = ((static_cast<std::size_t>(rect.width) * 24 + 31) / 32) * 4;
  storage.assign(stride * static_cast<std::size_t>(rect.height), 0);
  std::vector<std::uint32_t> row(static_cast<std::size_t>(rect.width));
  for (int y = 0; y < rect.height; ++y) {
    Row(rect.y + y, rect.x, rect.width, row.data());
    std::uint8_t* p = storage.data() + static_cast<std::size_t>(rect.height - 1 - y) * stride;
    for (std::uint32_t c : row) {
      *p++ = static_cast<std::uint8_t>(c);
      *p++ = static_cast<std::uint8_t>(c >> 8);
      *p++ = static_cast<std::uint8_t>(c >> 16);
    }
  }
  return storage.data();
}

}  // namespace Printers::detail
