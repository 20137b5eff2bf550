#include "JpegLimits.hpp"

#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "PixelSize.hpp"

using namespace ZelPlatform;

namespace PhotoCatalogue {

namespace {
bool IsFrameHeader(int marker) {
  // SOF0..SOF15 but DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The first FF from `at` on that is not followed by 00, or `size`: entropy-coded data holds an FF
// every few hundred bytes, nearly all of them stuffed (FF 00), which this passes sixteen bytes at a
// time instead of stopping at each.
std::size_t NextUnstuffedFF(const std::uint8_t* data, std::size_t at, std::size_t size) {
#ifdef __SSE2__
  const __m128i ff = _mm_set1_epi8(static_cast<char>(0xFF)), zero = _mm_setzero_si128();
  for (; at + 17 <= size; at += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, ff)) &
                                            ~_mm_movemask_epi8(_mm_cmpeq_epi8(after, zero)));
    if (hits) return at + static_cast<std::size_t>(std::countr_zero(hits));
  }
#endif
  for (; at < size; ++at)
    if (data[at] == 0xFF && (at + 1 == size || data[at + 1] != 0x00)) return at;
  return size;
}
}  // namespace

JpegDeclared DeclaredByJpeg(const std::uint8_t* data, std::size_t size) {
  JpegDeclared declared;
  bool frameSeen = false;
  std::size_t at = 0;
  while (at + 1 < size) {
    // Entropy-coded data and junk between segments, up to the next FF that is no data byte (a data
    // byte FF is followed by 00).
    at = NextUnstuffedFF(data, at, size);
    if (at >= size) break;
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
