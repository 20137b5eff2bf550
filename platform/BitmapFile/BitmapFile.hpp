// Windows bitmap files (.bmp): a file header, an info header, a colour table and the pixel rows.
//
// Reading accepts uncompressed files of 1, 4, 8, 16, 24 and 32 bits per pixel with a 40-byte info
// header or one of the larger forms (52, 56, 108 and 124 bytes, and the 64-byte OS/2 header, whose
// first 40 bytes are read), in bottom-up or top-down row order, and files of 1, 4, 8 and 24 bits with
// the 12-byte OS/2 core header (16-bit sizes, bottom-up rows, 2^n colour-table entries of three
// bytes). Bit fields are accepted only where their masks are the layout of
// an uncompressed file of the same depth (16 bits: 5-5-5, 32 bits: 8-8-8), so that no pixel needs
// converting; any other mask, RLE and every other compression are refused. Everything else that does
// not describe a bitmap exactly is refused with EInvalidGraphic before any pixel memory is allocated.
//
// The DIB in memory is always in one normal form: a 40-byte header with biCompression BI_RGB, a
// positive height (bottom-up rows), biSizeImage the exact size of Bits, and for 1, 4 and 8 bits a
// colour table of all 2^n entries (those past biClrUsed black), so that no pixel index can point past
// it. For 16, 24 and 32 bits there is no colour table and biClrUsed is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Classes.hpp"
#include "SysUtils.hpp"
#include "WinTypes.hpp"

namespace ZelPlatform::Graphics {

// A graphic's data or description is malformed. Messages begin "Bitmap image is not valid" and say
// what is wrong.
class EInvalidGraphic : public SysUtils::Exception {
 public:
  using SysUtils::Exception::Exception;
};

// A device-independent bitmap held in memory.
struct TDIB {
  // A BITMAPINFO: the 40-byte header followed by the colour table (2^n entries for n <= 8 bits,
  // none for more).
  std::vector<std::uint8_t> Info;
  // The pixel rows, bottom row first, each padded to a multiple of 4 bytes: Stride() * Height() bytes.
  std::vector<std::uint8_t> Bits;

  const Windows::BITMAPINFO& BitmapInfo() const;
  int Width() const;
  int Height() const;
  int BitCount() const;
  std::size_t Stride() const;
  // The highest colour index that a pixel uses, for 1, 4 and 8 bits; 0 for more.
  std::size_t HighestIndex() const;
};

// The number of bytes of one pixel row: width * bits rounded up to whole 32-bit words.
std::size_t DIBStride(int width, int bitCount);

// Reads one bitmap file from the stream's current position and leaves the position just after its
// pixel data. Raises EInvalidGraphic for a malformed file (also when the stream ends early); the
// position is then somewhere within the file. A stream that cannot seek is read as far as it goes.
TDIB ReadBitmapFile(Classes::TStream& stream);
// Reads one bitmap file held in memory; bytes after its pixel data are ignored.
TDIB ReadBitmapFile(const std::uint8_t* data, std::size_t size);

// The part of a bitmap file before its pixel rows, for a reader that takes the rows itself (a band
// at a time, or where they lie in memory) instead of holding them in a TDIB.
struct TBitmapFileRows {
  TDIB Header;             // Info in the normal form above; Bits empty
  bool TopDown = false;    // the file stores the top row first (else the bottom row)
  std::uint64_t Offset = 0;  // where the first stored row begins, from the file's first byte
};

// Reads and checks a bitmap file's headers and colour table as ReadBitmapFile does (its errors, the
// same checks of sizes against the file's size where the stream tells it), and leaves the stream at
// the first stored row: Header.Stride() * Header.Height() bytes of rows follow.
TBitmapFileRows ReadBitmapFileFront(Classes::TStream& stream);
// The same of a file held in memory: the rows begin at data + Offset, and lie within `size`.
TBitmapFileRows ReadBitmapFileFront(const std::uint8_t* data, std::size_t size);
// Reads the next `count` bytes of the rows of `file`; raises EInvalidGraphic ("... truncated pixel
// data ...") when the stream ends first.
void ReadBitmapFileRows(Classes::TStream& stream, const TBitmapFileRows& file, std::uint8_t* into, std::size_t count);

// A DIB as a bitmap file holds it: what WriteBitmapFile writes after the file header.
struct TBitmapFileContent {
  // The 40-byte info header, written field for field as it is (biSizeImage included).
  const Windows::BITMAPINFOHEADER* header = nullptr;
  // The colour table: `tableEntries` entries, for n <= 8 bits at least biClrUsed (all 2^n when it
  // is 0) and at most 2^n; none for more bits. Readers find the rows through the pixel offset, so
  // a table may hold slots past biClrUsed.
  const Windows::RGBQUAD* colours = nullptr;
  std::uint32_t tableEntries = 0;
  // The pixel block: the rows (Stride * |biHeight| bytes, in the order the sign of biHeight gives)
  // and any surplus after them, all written.
  const void* bits = nullptr;
  std::uint64_t bitsSize = 0;
};

// The content of a DIB held as two blocks: an information block of `infoSize` bytes (the 40-byte
// header and (infoSize - 40) / 4 colour-table slots, all written) and a pixel block of `bitsSize`.
TBitmapFileContent BitmapFileContent(const Windows::BITMAPINFO& info, std::size_t infoSize, const void* bits,
                                     std::uint64_t bitsSize);

// Writes a bitmap file at the stream's position, little-endian: the file header, the info header,
// the colour table and the pixel block of `content`. Raises EInvalidGraphic before anything is
// written for a description that cannot be written as an uncompressed file with a 40-byte header
// (also a table or pixel block that does not fit it, or a file that would pass 2 GB), and the
// stream's error when a write falls short.
void WriteBitmapFile(Classes::TStream& stream, const TBitmapFileContent& content);

// Fills `count` rows of a pixel block, from row `first` on (in the block's order), at `into`.
using TScanSource = std::function<void(std::uint32_t first, std::uint32_t count, std::uint8_t* into)>;
// As above, with the rows (and no surplus: bitsSize is their size) taken from `scans` a band of
// about a megabyte at a time: a bitmap whose pixels live elsewhere (a device bitmap) is written
// without a second copy of them. content.bits is not read. What `scans` raises ends the writing.
void WriteBitmapFile(Classes::TStream& stream, const TBitmapFileContent& content, const TScanSource& scans);

// The 14-byte file header in front of a file's info header, little-endian: "BM", the file's size
// (kept to 32 bits) and the offset of its pixel data. The one place its layout is written.
constexpr std::size_t kBitmapFileHeaderSize = 14;
void PutBitmapFileHeader(std::uint8_t (&out)[kBitmapFileHeaderSize], std::uint64_t fileSize, std::uint64_t offBits);

// Writes a DIB as a plain bitmap file: a 40-byte info header with biSizeImage the size of the rows
// and, past 8 bits, no colour counts, the colour table (biClrUsed entries, or all 2^n when biClrUsed
// is 0, for n <= 8 bits; none for more) and the rows at `bits` (Stride * |biHeight| bytes, in the
// order the sign of biHeight gives). The colour table is read from `info` at offset biSize.
// Raises as the writer above; a header shorter than 40 bytes is refused too.
void WriteBitmapFile(Classes::TStream& stream, const Windows::BITMAPINFO& info, const void* bits);
// The same file with the rows taken from `scans` a band at a time, as the writer of contents above.
void WriteBitmapFile(Classes::TStream& stream, const Windows::BITMAPINFO& info, const TScanSource& scans);

}  // namespace ZelPlatform::Graphics
