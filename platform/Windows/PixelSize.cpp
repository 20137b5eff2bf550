// The process-wide limits of pictures read from files.
#include "PixelSize.hpp"

#include <atomic>

namespace ZelPlatform::Windows {

namespace {
// Each limit is read and written on its own with relaxed order, since no other data is published
// through it.
std::atomic<std::int64_t> maxPixels{0};
std::atomic<std::int32_t> maxScans{0};
std::atomic<bool> strictWarnings{false};
std::atomic<std::int64_t> maxMemoryBytes{0};
}  // namespace

// The three loads are separate, so a call that overlaps SetPictureDecoderLimits may return a mix
// of old and new values.
PictureDecoderLimits GetPictureDecoderLimits() {
  return {maxScans.load(std::memory_order_relaxed), strictWarnings.load(std::memory_order_relaxed),
          maxMemoryBytes.load(std::memory_order_relaxed)};
}

void SetPictureDecoderLimits(const PictureDecoderLimits& value) {
  maxScans.store(value.MaxScans > 0 ? value.MaxScans : 0, std::memory_order_relaxed);
  strictWarnings.store(value.StrictWarnings, std::memory_order_relaxed);
  maxMemoryBytes.store(value.MaxMemoryBytes > 0 ? value.MaxMemoryBytes : 0, std::memory_order_relaxed);
}

std::string PictureScanLimitRefusal(std::int64_t scans) {
  const std::int32_t limit = maxScans.load(std::memory_order_relaxed);
  if (limit <= 0 || scans <= limit) return {};
  // Names the first scan beyond the limit, not the count passed in: a limit of 100 reports scan
  // 101. The sum is made in 64 bits so that the largest limit can't overflow.
  return "Scan number " + std::to_string(std::int64_t{limit} + 1) + " exceeds the limit of " + std::to_string(limit) +
         " scans; raise PictureMaxScans (0 for no limit)";
}

std::int64_t PictureMaxPixels() { return maxPixels.load(std::memory_order_relaxed); }

void SetPictureMaxPixels(std::int64_t value) { maxPixels.store(value > 0 ? value : 0, std::memory_order_relaxed); }

std::string PictureLimitRefusal(const char* what, std::int64_t width, std::int64_t height) {
  const std::int64_t limit = PictureMaxPixels();
  // Sizes that aren't positive pass here without a message; this check judges only the pixel
  // count.
  if (limit <= 0 || width <= 0 || height <= 0) return {};
  // A picture exactly at the limit passes: 1000 x 1000 is within 1000000, 1001 x 1000 is not.
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= static_cast<std::uint64_t>(limit))
    return {};
  return std::string(what) + " of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels exceeds the limit of " + std::to_string(limit) + " pixels; raise PictureMaxPixels (0 for no limit)";
}

}  // namespace ZelPlatform::Windows
