/*
 * Checks a device-independent bitmap held in memory and hands out its pixels in the forms the page
 * player needs. Open validates the header, sizes and colour layout and picks a row format; the
 * other methods read through Row, which relies on that format, so they may be used only after Open
 * has returned true. The rows are not copied: the caller's bytes must outlive the image.
 */
#include "DibImage.hpp"

#include <algorithm>
#include <cstring>

#include "LazyCairo.hpp"

using namespace ZelPlatform;

namespace ZelPlatform::Printers::detail {

using namespace Windows;

bool DibImage::Open(const std::uint8_t* info, std::size_t infoBytes, const std::uint8_t* bits, std::size_t bitsBytes,
                    UINT usage) {
  if (!info || infoBytes < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, info, sizeof h);
  // Longer headers are accepted, since only the leading fields are copied and the colour data is
  // found through biSize.
  if (h.biSize < sizeof h || h.biSize > infoBytes || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return false;
  // Widened before negating, because the lowest 32-bit height has no positive counterpart.
  const std::int64_t height = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
  if (h.biWidth > 100000 || height > 100000) return false;
  FWidth = h.biWidth;
  FHeight = static_cast<int>(height);
  FTopDown = h.biHeight < 0;
  FBpp = h.biBitCount;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which round up to 16 bytes.
  FStride = ((static_cast<std::size_t>(FWidth) * static_cast<std::size_t>(FBpp) + 31) / 32) * 4;
  // A bit count of 0 gives a stride of 0, caught before the division. Dividing instead of
  // multiplying keeps the size test from overflowing.
  if (FStride == 0 || bitsBytes / FStride < static_cast<std::size_t>(FHeight)) return false;
  FBits = bits;
  const std::uint8_t* table = info + h.biSize;
  const std::size_t tableBytes = infoBytes - h.biSize;
  gdi::Channels channels;
  if (h.biCompression == BI_RGB && (FBpp == 1 || FBpp == 4 || FBpp == 8)) {
    const std::size_t full = std::size_t{1} << FBpp;
    const std::size_t used = h.biClrUsed == 0 ? full : std::min<std::size_t>(h.biClrUsed, full);
    if (tableBytes < used * 4) return false;
    // Pixels whose index lies past the used entries read as black.
    FColours.table.fill(0);
    for (std::size_t i = 0; i < used; ++i) FColours.table[i] = gdi::Load24(table + 4 * i);
  } else if (h.biCompression == BI_RGB && FBpp == 24) {
  } else if (FBpp != 16 && FBpp != 32) {
    return false;
  } else if (h.biCompression == BI_BITFIELDS) {
    if (tableBytes < 12) return false;
    std::uint32_t masks[3];
    std::memcpy(masks, table, sizeof masks);
    channels = gdi::Channels::FromMasks(masks[0], masks[1], masks[2]);
  } else if (h.biCompression == BI_RGB) {
    channels = FBpp == 16 ? gdi::Channels::Rgb555() : gdi::Channels::Plain32();
  } else {
    return false;
  }
  FFormat = gdi::FormatFor(FBpp, channels);
  FColours.format = FFormat;
  FColours.channels = channels;
  return FFormat != nullptr;
}

bool DibImage::IsPhotograph(const DibRect& rect) const {
  if (FBpp < 16) return false;
  // Counts distinct colours in a small open-addressing set, stopping at the 257th.
  constexpr std::size_t kSlots = 1024;
  // Pixels are 0x00RRGGBB, so all ones can mark an empty slot. At most 257 of the 1024 slots fill,
  // so a probe always finds an end.
  std::vector<std::uint32_t> slots(kSlots, 0xFFFFFFFFu);
  std::vector<std::uint32_t> row(static_cast<std::size_t>(rect.width));
  int distinct = 0;
  for (int y = 0; y < rect.height; ++y) {
    Row(rect.y + y, rect.x, rect.width, row.data());
    for (std::uint32_t c : row) {
      // The top 10 bits of the 32-bit product give a slot from 0 to 1023.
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
  // A failed surface is returned as it is, not as null; the caller has to check its status.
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
  // The DIB's own rows are returned only for the whole image, since a part would need another
  // stride or start. `storage` then stays untouched.
  if (FBpp == 24 && !FTopDown && rect.x == 0 && rect.y == 0 && rect.width == FWidth && rect.height == FHeight)
    return FBits;
  const std::size_t stride = ((static_cast<std::size_t>(rect.width) * 24 + 31) / 32) * 4;
  storage.assign(stride * static_cast<std::size_t>(rect.height), 0);
  std::vector<std::uint32_t> row(static_cast<std::size_t>(rect.width));
  for (int y = 0; y < rect.height; ++y) {
    Row(rect.y + y, rect.x, rect.width, row.data());
    // The last row is stored first: with a height of 3, row 0 goes to stored row 2.
    std::uint8_t* p = storage.data() + static_cast<std::size_t>(rect.height - 1 - y) * stride;
    for (int x = 0; x < rect.width; ++x)
      gdi::Store24(p + 3 * static_cast<std::size_t>(x), row[static_cast<std::size_t>(x)]);
  }
  return storage.data();
}

}  // namespace ZelPlatform::Printers::detail
