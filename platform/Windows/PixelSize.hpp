// Sizes of pixel blocks, checked once against what the host's 32-bit process can hold. Every
// allocation of pixels goes through PixelBlockBytes, so a size that would wrap or exceed the
// limit is refused before anything is allocated.
#pragma once

#include <cstdint>
#include <optional>

namespace ZelPlatform::Windows {

// The largest block a 32-bit host process can hold.
constexpr std::uint64_t kMaxHostBlock = 0x7FFFFFFF;

// The bytes of one row of `width` pixels at `bitCount` bits, padded to four bytes (0 for no pixels).
constexpr std::uint64_t DibRowBytes(std::int64_t width, unsigned bitCount) {
  if (width <= 0) return 0;
  return ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
}

// `height` rows of `width` pixels at `bitCount` bits plus `headerBytes`, in 64 bits; empty when a
// dimension is negative or the total is more than kMaxHostBlock.
constexpr std::optional<std::uint64_t> PixelBlockBytes(std::int64_t width, std::int64_t height, unsigned bitCount,
                                                       std::uint64_t headerBytes = 0) {
  if (width < 0 || height < 0 || bitCount > 64 || headerBytes > kMaxHostBlock) return std::nullopt;
  const std::uint64_t row = DibRowBytes(width, bitCount);
  const std::uint64_t room = kMaxHostBlock - headerBytes;
  if (height != 0 && row > room / static_cast<std::uint64_t>(height)) return std::nullopt;
  return row * static_cast<std::uint64_t>(height) + headerBytes;
}

}  // namespace ZelPlatform::Windows

#include <string>

namespace ZelPlatform::Windows {

// The most pixels a picture read from a file may have: bitmap files, PNG images, icons and the
// frames of enhanced metafiles beyond it are refused before their pixels are allocated, and so are
// JPEG images by the package's decompressor.
// Process-wide, for a program that reads pictures from anywhere; 0 (the default): no limit.
std::int64_t PictureMaxPixels();
void SetPictureMaxPixels(std::int64_t value);  // a negative value counts as 0
// Empty when a picture of `width` x `height` pixels is within the limit; else the refusal, naming
// the picture (`what`, e.g. "Bitmap image") and the setting to raise.
std::string PictureLimitRefusal(const char* what, std::int64_t width, std::int64_t height);

// Further bounds of the process on decoding a picture, for the decoders that have the notion (a
// JPEG decoder, whose component has the same settings of its own): they count with a decoder's own
// settings, the stricter winning, so that a program can bound the decoders of components it did not
// create (those a form or a package makes). Process-wide, like PictureMaxPixels; the defaults: none.
struct PictureDecoderLimits {
  std::int32_t MaxScans = 0;        // scans of a multi-scan picture ("raise PictureMaxScans"); 0: none
  bool StrictWarnings = false;      // a corrupt-data warning of the decoder fails the picture
  std::int64_t MaxMemoryBytes = 0;  // the decoder's working memory; 0: none
};
PictureDecoderLimits GetPictureDecoderLimits();
void SetPictureDecoderLimits(const PictureDecoderLimits& value);  // negative values count as 0
// Empty when a picture of `scans` scans (or at its scan number `scans`) is within the process's
// MaxScans; else the refusal at the first scan beyond it, naming the setting to raise.
std::string PictureScanLimitRefusal(std::int64_t scans);

}  // namespace ZelPlatform::Windows
