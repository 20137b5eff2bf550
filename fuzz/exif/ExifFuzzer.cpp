// Feeds arbitrary bytes as an EXIF block (after the "Exif" identifier) to every reader of EXIF:
// the orientation, the summary, the orientation reset, and the segment gatherer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Zelmeta.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Zelmeta::Bytes exif = {'E', 'x', 'i', 'f', 0, 0};
  exif.insert(exif.end(), data, data + size);
  const int orientation = Zelmeta::ExifOrientation(exif);
  if (orientation < 1 || orientation > 8) std::abort();
  (void)Zelmeta::ReadExifSummary(exif);
  const Zelmeta::Bytes reset = Zelmeta::ExifWithOrientation(exif, 1);
  if (reset.size() != exif.size()) std::abort();

  Zelmeta::TJPEGMetadata metadata;
  metadata.AddSegment(0xE1, exif.data(), exif.size());
  metadata.Complete();
  if (metadata.Orientation() != orientation) std::abort();
  for (const auto& segment : metadata.Segments(1))
    if (segment.data.size() > 65533) std::abort();
  return 0;
}
