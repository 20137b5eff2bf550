// Feeds arbitrary bytes, as a stored image's value, to the header reader of list and export: it
// must never raise nor read past the frame header, and a size it reports is the frame header's.
#include <cstdint>
#include <cstdlib>

#include "Classes.hpp"
#include "StoredImage.hpp"

using namespace ZelPlatform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  Classes::TMemoryStream value;
  if (size) value.WriteBuffer(data, static_cast<Classes::Integer>(size));
  value.SetPosition(0);
  const ZeljpegTool::StoredImageSummary summary = ZeljpegTool::SummariseJpegHeader(value);
  if (summary.width.has_value() != summary.height.has_value()) std::abort();
  if (summary.width && (*summary.width < 1 || *summary.width > 65535 || *summary.height < 1 || *summary.height > 65535))
    std::abort();
  return 0;
}
