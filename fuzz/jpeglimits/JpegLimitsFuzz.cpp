// Feeds arbitrary bytes, as a JPEG that transform, rotate or import takes without decoding it, to
// the reader of what it declares: it must never raise nor read past the bytes, a size it reports is
// a frame header's (16 bits a side), and it counts no more scans than there are FF DA pairs.
#include <cstdint>
#include <cstdlib>

#include "JpegLimits.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const PhotoCatalogue::JpegDeclared declared = PhotoCatalogue::DeclaredByJpeg(data, size);
  if (declared.width < 0 || declared.width > 65535 || declared.height < 0 || declared.height > 65535) std::abort();
  if (declared.scans < 0 || static_cast<std::size_t>(declared.scans) > size / 2) std::abort();
  (void)PhotoCatalogue::JpegLimitRefusal(data, size);
  return 0;
}
