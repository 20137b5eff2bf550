// Stands in for encode while the bitmap file reader is not yet part of the platform.
#include "Commands.hpp"
#include "SysUtils.hpp"

namespace ZeljpegTool {
int RunEncode(const std::vector<std::string>&) { throw SysUtils::Exception("encode is not available in this build"); }
}  // namespace ZeljpegTool
