#include "JpegLimits.hpp"

#include <cstring>

#include "PixelSize.hpp"

using namespace ZelPlatform;

namespace PhotoCatalogue {

namespace {
bool IsFrameHeader(int marker) {
  // SOF0..SOF15 but DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}
}  // namespace

JpegDeclared DeclaredByJpeg(const std::uint8_t* data, std::size_t size) {
  JpegDeclared declared;
  bool frameSeen = false;
  std::size_t at = 0;
  while (at + 1 < size) {
    // Entropy-coded data and junk between segments, up to the next FF (a data byte FF is followed
    // by 00).
    const auto* ff = static_cast<const std::uint8_t*>(std::memchr(data + at, 0xFF, size - at));
    if (!ff) break;
    at = static_cast<std::size_t>(ff - data);
    std::size_t next = at + 1;
    while (next < size && data[next] == 0xFF) ++next;  // fill bytes
    if (next >= size) break;
    const int marker = data[next];
    at = next + 1;
    if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9) break;  // EOI
    if (marker == 0xDA) ++declared.scans;  // a scan whose header is cut short still counts
    if (at + 1 >= size) break;
    const std::size_t length = static_cast<std::size_t>(data[at]) << 8 | data[at + 1];
    if (IsFrameHeader(marker) && !frameSeen && length >= 7 && at + 7 <= size) {
      frameSeen = true;
      declared.height = static_cast<std::int64_t>(data[at + 3]) << 8 | data[at + 4];
      declared.width = static_cast<std::int64_t>(data[at + 5]) << 8 | data[at + 6];
    }
    if (length < 2) continue;
    at += length;
  }
  return declared;
}

std::string JpegLimitRefusal(const std::uint8_t* data, std::size_t size) {
  const JpegDeclared declared = DeclaredByJpeg(data, size);
  if (std::string refusal = Windows::PictureLimitRefusal("Image", declared.width, declared.height); !refusal.empty())
    return refusal;
  return Windows::PictureScanLimitRefusal(declared.scans);
}

}  // namespace PhotoCatalogue
