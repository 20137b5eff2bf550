// Pixel values of device-dependent bitmaps.
#include <cstring>

#include "GdiInternal.hpp"

namespace Windows::gdi {

std::uint32_t GetPixelValue(const Bitmap& b, int x, int y) {
  const std::uint8_t* row = b.Row(y);
  switch (b.bpp) {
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
      const std::uint32_t w = v & 0xFFFFFF;
      std::memcpy(row + 4 * static_cast<std::size_t>(x), &w, 4);
    }
  }
}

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

}  // namespace Windows::gdi
