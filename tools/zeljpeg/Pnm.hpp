// Netpbm's binary pictures as the reference tools and every netpbm program read and write them: PPM
// (P6, colour) and PGM (P5, grey), read into a DIB the compressor takes and written from a decoded
// 24-bit DIB.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BitmapFile.hpp"
#include "Classes.hpp"
#include "WinTypes.hpp"

namespace ZeljpegTool {

// Whether `head` starts as a binary PPM or PGM does ("P6" or "P5" and white space).
bool LooksLikePnm(const std::uint8_t* head, std::size_t size);

// A PPM as a 24-bit DIB, a PGM as an 8-bit DIB with the 256 greys for its palette. Samples of a
// maxval other than 255 (1..65535; two bytes each from 256 on) are scaled to 0..255 as the reference
// encoder scales them. Raises EInvalidGraphic ("PNM image is not valid: ...") for a malformed header
// or data shorter than the header says, and the platform's refusal for more pixels than the picture
// limit (ZelPlatform::Windows::PictureMaxPixels), before the pixels are allocated.
ZelPlatform::Graphics::TDIB ReadPnm(const std::uint8_t* data, std::size_t size);

// Writes a 24-bit DIB as PPM, or with `grey` as PGM of its first channel, in the reference
// decoder's layout ("P6\nW H\n255\n" and the rows top first).
void WritePnm(ZelPlatform::Classes::TStream& out, const ZelPlatform::Windows::BITMAPINFOHEADER& header, const std::uint8_t* bits, bool grey);

// The DIB in a form the compressor takes (4, 8 or 24 bits): 1 bit becomes 4 bits with the same
// colours, 16 and 32 bits become 24 bits. The others are left as they are.
void ToCompressibleDIB(ZelPlatform::Graphics::TDIB& dib);
// The same for one row of `width` pixels of 1, 16 or 32 bits, into a row of 4, 24 or 24 bits that
// is zero before.
void ToCompressibleRow(int bitCount, int width, const std::uint8_t* in, std::uint8_t* out);

}  // namespace ZeljpegTool
