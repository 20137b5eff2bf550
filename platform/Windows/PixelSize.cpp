// The process-wide pixel limit of pictures read from files.
#include "PixelSize.hpp"

#include <atomic>

namespace Windows {

namespace {
// Relaxed access is enough, as the limit is a single number that publishes no other data.
std::atomic<std::int64_t> maxPixels{0};
}

std::int64_t PictureMaxPixels() { return maxPixels.load(std::memory_order_relaxed); }

void SetPictureMaxPixels(std::int64_t value) { maxPixels.store(value > 0 ? value : 0, std::memory_order_relaxed); }

std::string PictureLimitRefusal(const char* what, std::int64_t width, std::int64_t height) {
  // Read once, so that the test and the message agree even when another thread changes the limit.
  const std::int64_t limit = PictureMaxPixels();
  if (limit <= 0 || width <= 0 || height <= 0) return {};
  // A picture exactly at the limit passes: with 1000000, 1000 x 1000 is accepted and 1000 x 1001
  // refused.
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= static_cast<std::uint64_t>(limit))
    return {};
  return std::string(what) + " of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels exceeds the limit of " + std::to_string(limit) + " pixels; raise PictureMaxPixels (0 for no limit)";
}

}  // namespace Windows
