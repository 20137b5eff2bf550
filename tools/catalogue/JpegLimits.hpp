// The process's limits against hostile pictures applied to JPEG data that is not decoded: the bytes
// a lossless transform turns, or a file a catalogue stores as it is. Its frame and its scans are read
// from the bytes, and refused with the messages the decompressor gives for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace PhotoCatalogue {

// What the bytes of a JPEG datastream declare: the frame's size (0 x 0 when no frame header is
// found) and the start-of-scan markers of the whole stream, marker segments skipped by their lengths
// (so that a thumbnail inside an APPn segment counts nothing).
struct JpegDeclared {
  std::int64_t width = 0, height = 0;
  std::int64_t scans = 0;
};
JpegDeclared DeclaredByJpeg(const std::uint8_t* data, std::size_t size);

// Empty when the JPEG is within the process's picture pixel limit and scan limit
// (ZelPlatform::Windows::PictureMaxPixels, GetPictureDecoderLimits), else the refusal.
std::string JpegLimitRefusal(const std::uint8_t* data, std::size_t size);

}  // namespace PhotoCatalogue
