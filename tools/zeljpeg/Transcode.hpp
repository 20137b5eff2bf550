// A JPEG written again from its own coefficients by the codec library, with optimized Huffman
// tables: what TurboJPEG's transform cannot do itself.
#pragma once

#include <cstdint>
#include <vector>

namespace ZeljpegTool {

// `jpeg` (sequential) with optimized Huffman tables, every marker segment copied as the reference
// tool copies them (the JFIF and Adobe markers are the library's own). A codec error raises
// ZelPlatform::SysUtils::Exception with the codec's message.
std::vector<std::uint8_t> OptimizedCoding(const std::vector<std::uint8_t>& jpeg);

}  // namespace ZeljpegTool
