// The benchmark picture: the project's test picture at 12 megapixels.
#pragma once

#include <cstdint>
#include <vector>

#include "TestPicture.hpp"

namespace BenchPhoto {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;  // 12 megapixels
constexpr std::uint32_t kSeed = 12345;

// Red, green, blue samples, top row first.
inline std::vector<std::uint8_t> MakeRGB(int width = kWidth, int height = kHeight) {
  return TestPicture::PhotoLike(width, height, 3, kSeed);
}

}  // namespace BenchPhoto
