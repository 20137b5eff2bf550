// Bitmap files read into the DIB that the compressor takes (4, 8 or 24 bits), their pixels held once:
// rows that need no conversion are read straight into place (or, in a file already in memory, used
// where they lie), the others are converted a band at a time as they are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Classes.hpp"
#include "WinTypes.hpp"

namespace ZeljpegTool {

// What a 1-bit file becomes.
enum class OneBitRows {
  FourBits,  // 4 bits with the same two colours, as encode takes every bitmap file
  // What the bitmap class makes of it: a monochrome bitmap when one shows the file's colours (which
  // the compressor refuses at 1 bit, as it refuses such a bitmap), else 4 bits with the same colours
  AsBitmapClass,
};

// A DIB for TJPEGCompressor::WriteDIBitmap: bottom-up rows of 4, 8 or 24 bits (or 1, as above).
class CompressibleBitmap {
 public:
  const ZelPlatform::Windows::BITMAPINFO& Info() const {
    return *reinterpret_cast<const ZelPlatform::Windows::BITMAPINFO*>(FInfo.data());
  }
  const std::uint8_t* Bits() const { return FBits; }

 private:
  friend CompressibleBitmap ReadCompressibleBitmap(ZelPlatform::Classes::TStream&, OneBitRows);
  std::vector<std::uint8_t> FInfo;
  std::unique_ptr<std::uint8_t[]> FOwnBits;
  std::vector<std::uint8_t> FGrownBits;  // the rows of a stream that cannot tell its size
  const std::uint8_t* FBits = nullptr;  // FOwnBits, or rows inside the memory stream read from
};

// Reads one bitmap file from the stream's position (the checks and errors of Graphics::ReadBitmapFile,
// "Bitmap image is not valid: ..."): 4-, 8- and 24-bit rows as they are, 16 and 32 bits as 24 bits
// with the colours the display layer gives them, 1 bit as `oneBit` says. The rows of a bottom-up
// file in a TMemoryStream are used in place: the result is then valid while that stream is. A
// stream that cannot tell its size (a pipe) is read as ReadBitmapFile reads it, the rows growing
// with what arrives, so that a short one takes no more memory than it holds.
CompressibleBitmap ReadCompressibleBitmap(ZelPlatform::Classes::TStream& stream, OneBitRows oneBit);

}  // namespace ZeljpegTool
