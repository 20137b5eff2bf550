// A deterministic photo-like picture for the benchmarks: smooth gradients, a hard-edged disc, dark
// stripes and per-pixel noise, so that the coder sees the mix of a real photograph.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace BenchPhoto {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;  // 12 megapixels

// Red, green, blue samples, top row first.
inline std::vector<std::uint8_t> MakeRGB(int width = kWidth, int height = kHeight) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  std::uint32_t state = 12345;
  auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (int y = 0; y < height; ++y) {
    const double fy = static_cast<double>(y) / (height - 1);
    for (int x = 0; x < width; ++x) {
      const double fx = static_cast<double>(x) / (width - 1);
      int r = static_cast<int>(255 * fx);
      int g = static_cast<int>(255 * fy);
      int b = static_cast<int>(128 + 100 * std::sin(6.28 * (fx + fy)));
      const double dx = fx - 0.6, dy = fy - 0.4;
      if (dx * dx + dy * dy < 0.04) {
        r = 250;
        g = 240;
        b = 30;
      }
      if ((x / 7) % 5 == 0 && fy > 0.7) r = g = b = 20;
      state = state * 1664525u + 1013904223u;
      const int n = static_cast<int>((state >> 24) % 25) - 12;
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = clamp(r + n);
      p[1] = clamp(g + n);
      p[2] = clamp(b + n);
    }
  }
  return rgb;
}

}  // namespace BenchPhoto
