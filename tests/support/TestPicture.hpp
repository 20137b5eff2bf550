// The one test picture of the project, for tests and benchmarks alike (header only, so that a
// benchmark needs no test library): smooth gradients, a hard-edged disc, dark stripes and
// deterministic per-pixel noise, so that the coder sees the mix of a real photograph.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace TestPicture {

// Red, green, blue samples (or one grey sample with `components` 1) of `width` x `height` pixels,
// top row first. The same arguments give the same picture on every machine.
inline std::vector<std::uint8_t> PhotoLike(int width, int height, int components = 3, std::uint32_t seed = 1) {
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                    static_cast<std::size_t>(components));
  std::uint32_t state = seed;
  auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (int y = 0; y < height; ++y) {
    const double fy = height > 1 ? static_cast<double>(y) / (height - 1) : 0.0;
    for (int x = 0; x < width; ++x) {
      const double fx = width > 1 ? static_cast<double>(x) / (width - 1) : 0.0;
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
      std::uint8_t* p =
          &samples[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                   static_cast<std::size_t>(components)];
      if (components == 3) {
        p[0] = clamp(r + n);
        p[1] = clamp(g + n);
        p[2] = clamp(b + n);
      } else {
        p[0] = clamp((r * 3 + g * 6 + b) / 10 + n);
      }
    }
  }
  return samples;
}

}  // namespace TestPicture
