// Reading and writing Windows bitmap files.
#include "BitmapFile.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "PixelFormat.hpp"
#include "PixelSize.hpp"

using namespace ZelPlatform;

namespace ZelPlatform::Graphics {

using namespace Windows;

namespace {

constexpr std::size_t kFileHeaderSize = kBitmapFileHeaderSize;
constexpr std::size_t kInfoHeaderSize = 40;

[[noreturn]] void Invalid(const std::string& what) { throw EInvalidGraphic("Bitmap image is not valid: " + what); }

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

bool ValidBitCount(unsigned bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

// The info header sizes: the 12-byte core header of the first OS/2 form, the 40-byte header, the two
// with bit-field masks in the header (52 and 56 bytes), the 64-byte header of the second OS/2 form,
// and the version 4 and 5 headers.
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kOS2HeaderSize = 64;
bool ValidHeaderSize(std::uint32_t size) {
  return size == kCoreHeaderSize || size == 40 || size == 52 || size == 56 || size == kOS2HeaderSize || size == 108 ||
         size == 124;
}

// The compressions of the 64-byte OS/2 header that differ from the Windows ones of the same number.
std::string OS2CompressionName(std::uint32_t compression) {
  switch (compression) {
    case 3: return "Huffman 1D compression";
    case 4: return "RLE24 compression";
    default: return "";
  }
}

std::string CompressionName(std::uint32_t compression) {
  switch (compression) {
    case BI_RLE8: return "RLE8 compression";
    case BI_RLE4: return "RLE4 compression";
    case BI_BITFIELDS: return "bit-field compression";
    case 4: return "JPEG compression";
    case 5: return "PNG compression";
    case 6: return "alpha bit-field compression";
    default: return SysUtils::Format("compression %u", compression);
  }
}

// Where the pixels and the colour table of a DIB lie, with every size checked to fit an Integer.
struct TLayout {
  std::uint32_t bitCount = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;  // rows, positive
  std::uint64_t stride = 0;
  std::uint64_t bitsSize = 0;
  std::uint32_t tableSlots = 0;    // 2^n for n <= 8 bits, else 0
  std::uint32_t tableEntries = 0;  // the entries stored: biClrUsed, or 2^n when it is 0
};

[[noreturn]] void TooLarge(const TLayout& l) {
  Invalid(SysUtils::Format("too large (%d x %d pixels at %u bits)", l.width, l.height, l.bitCount));
}

// Checks the fields common to reading and writing. `height` is the signed header value.
TLayout CheckLayout(std::uint32_t planes, std::uint32_t bitCount, std::int32_t width, std::int32_t height,
                    std::uint32_t clrUsed) {
  TLayout l;
  if (planes != 1) Invalid(SysUtils::Format("%u colour planes (must be 1)", planes));
  if (!ValidBitCount(bitCount)) Invalid(SysUtils::Format("unsupported bit count %u", bitCount));
  if (width <= 0) Invalid(SysUtils::Format("bad width %d", width));
  if (height == 0 || height == INT32_MIN) Invalid(SysUtils::Format("bad height %d", height));
  l.bitCount = bitCount;
  l.width = width;
  l.height = height < 0 ? -height : height;
  if (bitCount <= 8) {
    l.tableSlots = 1u << bitCount;
    if (clrUsed > l.tableSlots)
      Invalid(
          SysUtils::Format("%u colour-table entries for %u-bit pixels (at most %u)", clrUsed, bitCount, l.tableSlots));
    l.tableEntries = clrUsed != 0 ? clrUsed : l.tableSlots;
  }
  const std::optional<std::uint64_t> bits = PixelBlockBytes(width, l.height, bitCount);
  if (!bits) TooLarge(l);
  l.stride = DibRowBytes(width, bitCount);
  l.bitsSize = *bits;
  return l;
}

// Where the file's bytes come from: memory or a stream.
class TSource {
 public:
  virtual ~TSource() = default;
  // Bytes left from the current point, or -1 when the source cannot tell.
  virtual std::int64_t Remaining() const = 0;
  // Reads up to `count` bytes; returns how many were read.
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t count) = 0;

  void ReadExact(std::uint8_t* buffer, std::size_t count, const char* what) {
    if (Read(buffer, count) != count) Invalid(std::string("truncated ") + what);
  }
  void Skip(std::uint64_t count, const char* what) {
    std::uint8_t scratch[4096];
    while (count > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof scratch));
      ReadExact(scratch, n, what);
      count -= n;
    }
  }
};

class TMemorySource : public TSource {
 public:
  TMemorySource(const std::uint8_t* data, std::size_t size) : FData(data), FSize(data ? size : 0) {}
  std::int64_t Remaining() const override { return static_cast<std::int64_t>(FSize - FPos); }
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    const std::size_t n = std::min(count, FSize - FPos);
    if (n) std::memcpy(buffer, FData + FPos, n);
    FPos += n;
    return n;
  }

 private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FPos = 0;
};

class TStreamSource : public TSource {
 public:
  explicit TStreamSource(Classes::TStream& stream) : FStream(stream) {
    // A stream that cannot seek (a pipe) cannot tell its size; it is then read as far as it goes.
    try {
      const Classes::Int64 pos = stream.Position();
      const Classes::Int64 size = stream.Size();
      if (pos >= 0 && size >= 0) FRemaining = std::max<Classes::Int64>(size - pos, 0);
    } catch (const Classes::EStreamError&) {
      FRemaining = -1;
    }
  }
  std::int64_t Remaining() const override { return FRemaining; }
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
    std::size_t total = 0;
    while (total < count) {
      const auto chunk = static_cast<Classes::Integer>(std::min<std::size_t>(count - total, 1u << 30));
      const Classes::Integer n = FStream.Read(buffer + total, chunk);
      if (n <= 0) break;
      total += static_cast<std::size_t>(n);
    }
    if (FRemaining >= 0) FRemaining -= std::min<std::int64_t>(FRemaining, static_cast<std::int64_t>(total));
    return total;
  }

 private:
  Classes::TStream& FStream;
  std::int64_t FRemaining = -1;
};

// The file header and the info header in any of their forms, as the fields of the 40-byte header.
struct THeaders {
  std::uint32_t offBits = 0;
  std::uint32_t headerSize = 0;
  std::uint8_t header[124] = {};
  bool core = false;  // the 12-byte core header: 16-bit sizes, colour-table entries of three bytes
  std::int32_t width = 0;
  std::int32_t signedHeight = 0;
  std::uint32_t planes = 0;
  std::uint32_t bitCount = 0;
  std::uint32_t compression = BI_RGB;
  std::uint32_t clrUsed = 0;
  std::uint32_t clrImportant = 0;
  std::size_t entrySize = 4;
  std::uint64_t headersEnd = 0;  // where the headers (and masks read after them) end in the file
};

THeaders ReadHeaders(TSource& src) {
  THeaders h;
  std::uint8_t fileHeader[kFileHeaderSize];
  src.ReadExact(fileHeader, sizeof fileHeader, "file header");
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') Invalid("no bitmap file signature");
  h.offBits = Get32(fileHeader + 10);

  std::uint8_t* header = h.header;
  src.ReadExact(header, 4, "info header");
  h.headerSize = Get32(header);
  if (!ValidHeaderSize(h.headerSize)) Invalid(SysUtils::Format("unsupported info header size %u", h.headerSize));
  src.ReadExact(header + 4, h.headerSize - 4, "info header");
  h.headersEnd = kFileHeaderSize + h.headerSize;

  // The core header holds 16-bit sizes and no more than the bit count, and its colour table has
  // entries of three bytes; the other forms all begin with the fields of the 40-byte header.
  const bool core = h.core = h.headerSize == kCoreHeaderSize;
  h.width = core ? static_cast<std::int32_t>(Get16(header + 4)) : static_cast<std::int32_t>(Get32(header + 4));
  h.signedHeight = core ? static_cast<std::int32_t>(Get16(header + 6)) : static_cast<std::int32_t>(Get32(header + 8));
  h.planes = Get16(header + (core ? 8 : 12));
  h.bitCount = Get16(header + (core ? 10 : 14));
  h.compression = core ? BI_RGB : Get32(header + 16);
  h.clrUsed = core ? 0 : Get32(header + 32);
  h.clrImportant = core ? 0 : Get32(header + 36);
  h.entrySize = core ? 3 : 4;
  return h;
}

// Refuses every compression but none and the bit fields that are the plain layout of their depth;
// reads the masks that follow a header without room for them.
void CheckCompression(TSource& src, THeaders& h) {
  if (h.planes != 1) Invalid(SysUtils::Format("%u colour planes (must be 1)", h.planes));
  if (!ValidBitCount(h.bitCount) || (h.core && (h.bitCount == 16 || h.bitCount == 32)))
    Invalid(SysUtils::Format("unsupported bit count %u", h.bitCount));
  if (h.headerSize == kOS2HeaderSize && !OS2CompressionName(h.compression).empty()) {
    Invalid(OS2CompressionName(h.compression) + " is not supported");
  } else if (h.compression == BI_BITFIELDS && (h.bitCount == 16 || h.bitCount == 32)) {
    // Red, green and blue masks: in the header from 52 bytes on, else right after it.
    std::uint8_t masks[12];
    if (h.headerSize >= 52 && h.headerSize != kOS2HeaderSize) {
      std::memcpy(masks, h.header + 40, sizeof masks);
    } else {
      src.ReadExact(masks, sizeof masks, "bit-field masks");
      h.headersEnd += sizeof masks;
    }
    const std::uint32_t r = Get32(masks), g = Get32(masks + 4), b = Get32(masks + 8);
    const bool plain =
        h.bitCount == 16 ? (r == 0x7C00 && g == 0x03E0 && b == 0x001F) : (r == 0xFF0000 && g == 0xFF00 && b == 0xFF);
    if (!plain)
      Invalid(SysUtils::Format("unsupported bit-field masks %08x %08x %08x for %u-bit pixels", r, g, b, h.bitCount));
  } else if (h.compression != BI_RGB) {
    Invalid(CompressionName(h.compression) + " is not supported");
  }
}

// Refuses a pixel offset inside the headers or past the file, and pixels the file cannot hold.
// `available` is the whole file's size, or -1 when the source cannot tell.
void CheckPixelOffset(const THeaders& h, const TLayout& l, std::int64_t available) {
  const std::uint32_t offBits = h.offBits;
  if (offBits < h.headersEnd)
    Invalid(SysUtils::Format("pixel data offset %u inside the headers (they end at %u)", offBits,
                             static_cast<std::uint32_t>(h.headersEnd)));
  // The offset is judged on its own before the sum, so that a wrong one is named as such.
  if (available >= 0 && offBits > static_cast<std::uint64_t>(available))
    Invalid(SysUtils::Format("pixel data offset %u beyond the end of the file (%u bytes)", offBits,
                             static_cast<std::uint64_t>(available)));
  if (!PixelBlockBytes(l.width, l.height, l.bitCount, h.headersEnd)) TooLarge(l);
  if (!PixelBlockBytes(l.width, l.height, l.bitCount, offBits))
    Invalid(SysUtils::Format("pixel data offset %u too large: the file would pass 2 GB", offBits));
  if (available >= 0 && offBits + l.bitsSize > static_cast<std::uint64_t>(available))
    Invalid(SysUtils::Format("truncated pixel data (%u of %u bytes)", static_cast<std::uint64_t>(available) - offBits,
                             l.bitsSize));
}

// The normal form's header, and its colour table read from the file.
std::vector<std::uint8_t> ReadInfo(TSource& src, const THeaders& h, const TLayout& l) {
  std::vector<std::uint8_t> dibInfo;
  dibInfo.reserve(std::max(sizeof(BITMAPINFO), kInfoHeaderSize + 4 * l.tableSlots));
  dibInfo.assign(kInfoHeaderSize + 4 * l.tableSlots, 0);
  std::uint8_t* info = dibInfo.data();
  Put32(info, kInfoHeaderSize);
  Put32(info + 4, static_cast<std::uint32_t>(l.width));
  Put32(info + 8, static_cast<std::uint32_t>(l.height));
  Put16(info + 12, 1);
  Put16(info + 14, h.bitCount);
  Put32(info + 16, BI_RGB);
  Put32(info + 20, static_cast<std::uint32_t>(l.bitsSize));
  if (!h.core) std::memcpy(info + 24, h.header + 24, 8);  // resolution
  if (h.bitCount <= 8) {
    Put32(info + 32, h.clrUsed);
    Put32(info + 36, h.clrImportant);
    std::uint8_t* table = info + kInfoHeaderSize;
    src.ReadExact(table, h.entrySize * l.tableEntries, "colour table");
    if (h.entrySize == 3) {
      // Blue, green, red triples widened in place to quads, from the last one down.
      for (std::size_t i = l.tableEntries; i-- > 0;) {
        std::memmove(table + 4 * i, table + 3 * i, 3);
        table[4 * i + 3] = 0;
      }
    }
  }
  return dibInfo;
}

// The pixel rows as stored; from a source of unknown size they grow with what arrives, so that a
// short stream allocates no more than it holds.
std::vector<std::uint8_t> ReadRows(TSource& src, const TLayout& l, bool sizeKnown) {
  std::vector<std::uint8_t> bits;
  const auto bitsSize = static_cast<std::size_t>(l.bitsSize);
  if (sizeKnown) {
    bits.resize(bitsSize);
    src.ReadExact(bits.data(), bitsSize, "pixel data");
    return bits;
  }
  constexpr std::size_t kChunk = 1 << 20;
  while (bits.size() < bitsSize) {
    const std::size_t done = bits.size();
    const std::size_t n = std::min(kChunk, bitsSize - done);
    bits.resize(done + n);
    if (src.Read(bits.data() + done, n) != n)
      Invalid(SysUtils::Format("truncated pixel data (fewer than %u bytes)", l.bitsSize));
  }
  return bits;
}

void FlipRows(std::vector<std::uint8_t>& bits, const TLayout& l) {
  const auto stride = static_cast<std::size_t>(l.stride);
  std::uint8_t* top = bits.data();
  std::uint8_t* bottom = top + (static_cast<std::size_t>(l.height) - 1) * stride;
  for (; top < bottom; top += stride, bottom -= stride) std::swap_ranges(top, top + stride, bottom);
}

// Everything before the rows, checked, with the source left at the first stored row.
struct TFront {
  TBitmapFileRows rows;
  TLayout layout;
  bool sizeKnown = false;
};

TFront ReadFront(TSource& src) {
  const std::int64_t available = src.Remaining();  // the whole file's bytes, or -1
  THeaders h = ReadHeaders(src);
  CheckCompression(src, h);
  const TLayout l = CheckLayout(h.planes, h.bitCount, h.width, h.signedHeight, h.clrUsed);
  const std::string refusal = PictureLimitRefusal("Bitmap image", l.width, l.height);
  if (!refusal.empty()) throw EInvalidGraphic(refusal);
  // A colour table of more than 8-bit files only helps a palette display; it is skipped.
  h.headersEnd += h.entrySize * l.tableEntries;
  CheckPixelOffset(h, l, available);

  TFront front;
  front.rows.Header.Info = ReadInfo(src, h, l);
  src.Skip(h.offBits - h.headersEnd, "file before the pixel data");
  front.rows.TopDown = h.signedHeight < 0;
  front.rows.Offset = h.offBits;
  front.layout = l;
  front.sizeKnown = available >= 0;
  return front;
}

TDIB Read(TSource& src) {
  TFront front = ReadFront(src);
  TDIB dib = std::move(front.rows.Header);
  dib.Bits = ReadRows(src, front.layout, front.sizeKnown);
  if (front.rows.TopDown) FlipRows(dib.Bits, front.layout);
  return dib;
}

}  // namespace

std::size_t DIBStride(int width, int bitCount) {
  if (bitCount <= 0) return 0;
  return static_cast<std::size_t>(DibRowBytes(width, static_cast<unsigned>(bitCount)));
}

const BITMAPINFO& TDIB::BitmapInfo() const {
  if (Info.size() < kInfoHeaderSize) Invalid("no bitmap header");
  return *reinterpret_cast<const BITMAPINFO*>(Info.data());
}

int TDIB::Width() const {
  return Info.size() < kInfoHeaderSize ? 0 : static_cast<std::int32_t>(Get32(Info.data() + 4));
}
int TDIB::Height() const {
  return Info.size() < kInfoHeaderSize ? 0 : static_cast<std::int32_t>(Get32(Info.data() + 8));
}
int TDIB::BitCount() const { return Info.size() < kInfoHeaderSize ? 0 : Get16(Info.data() + 14); }
std::size_t TDIB::Stride() const { return DIBStride(Width(), BitCount()); }

std::size_t TDIB::HighestIndex() const {
  const int bpp = BitCount();
  const gdi::PixelFormat* format = bpp <= 8 ? gdi::FormatFor(bpp) : nullptr;
  if (!format) return 0;
  const std::size_t stride = Stride();
  const int width = Width();
  std::uint32_t highest = 0;
  for (int y = 0; y < Height() && static_cast<std::size_t>(y + 1) * stride <= Bits.size(); ++y) {
    const std::uint8_t* row = Bits.data() + stride * static_cast<std::size_t>(y);
    for (int x = 0; x < width; ++x) highest = std::max(highest, format->get(row, x));
  }
  return highest;
}

TDIB ReadBitmapFile(Classes::TStream& stream) {
  TStreamSource source(stream);
  return Read(source);
}

TDIB ReadBitmapFile(const std::uint8_t* data, std::size_t size) {
  TMemorySource source(data, size);
  return Read(source);
}

TBitmapFileRows ReadBitmapFileFront(Classes::TStream& stream) {
  TStreamSource source(stream);
  return ReadFront(source).rows;
}

TBitmapFileRows ReadBitmapFileFront(const std::uint8_t* data, std::size_t size) {
  TMemorySource source(data, size);
  return ReadFront(source).rows;
}

void ReadBitmapFileRows(Classes::TStream& stream, const TBitmapFileRows& file, std::uint8_t* into, std::size_t count) {
  TStreamSource source(stream);
  if (source.Read(into, count) != count)
    Invalid(SysUtils::Format("truncated pixel data (fewer than %u bytes)",
                             static_cast<std::uint64_t>(file.Header.Stride()) * static_cast<std::uint64_t>(file.Header.Height())));
}

TBitmapFileContent BitmapFileContent(const BITMAPINFO& info, std::size_t infoSize, const void* bits,
                                     std::uint64_t bitsSize) {
  if (infoSize < kInfoHeaderSize) return {nullptr, nullptr, 0, bits, bitsSize};
  const auto slots = static_cast<std::uint32_t>(std::min<std::size_t>((infoSize - kInfoHeaderSize) / 4, UINT32_MAX));
  return {&info.bmiHeader, info.bmiColors, slots, bits, bitsSize};
}

void PutBitmapFileHeader(std::uint8_t (&out)[kBitmapFileHeaderSize], std::uint64_t fileSize, std::uint64_t offBits) {
  std::memset(out, 0, sizeof out);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out + 2, static_cast<std::uint32_t>(std::min<std::uint64_t>(fileSize, UINT32_MAX)));
  Put32(out + 10, static_cast<std::uint32_t>(std::min<std::uint64_t>(offBits, UINT32_MAX)));
}

namespace {

// The file header, the info header and the colour table of `content`, checked as WriteBitmapFile
// describes; `rowsOnly` for a pixel block of exactly the rows, which come from elsewhere.
std::vector<std::uint8_t> BitmapFileHead(const TBitmapFileContent& content, bool rowsOnly) {
  if (!content.header) Invalid("no bitmap header");
  const BITMAPINFOHEADER& h = *content.header;
  if (h.biSize != kInfoHeaderSize) Invalid(SysUtils::Format("unsupported info header size %u", h.biSize));
  if (h.biCompression != BI_RGB) Invalid(CompressionName(h.biCompression) + " is not supported");
  const TLayout l = CheckLayout(h.biPlanes, h.biBitCount, h.biWidth, h.biHeight, h.biBitCount <= 8 ? h.biClrUsed : 0);
  const std::uint32_t entries = content.tableEntries;
  if (entries < l.tableEntries || entries > l.tableSlots)
    Invalid(SysUtils::Format("%u colour-table entries for %u-bit pixels of %u colours", entries, l.bitCount,
                             l.tableEntries));
  const std::uint64_t offBits = kFileHeaderSize + kInfoHeaderSize + 4ull * entries;
  if (!PixelBlockBytes(l.width, l.height, l.bitCount, offBits) || content.bitsSize > kMaxHostBlock - offBits)
    TooLarge(l);
  if (content.bitsSize < l.bitsSize)
    Invalid(SysUtils::Format("a pixel block of %u bytes for rows of %u", content.bitsSize, l.bitsSize));
  if (rowsOnly && content.bitsSize != l.bitsSize)
    Invalid(SysUtils::Format("a pixel block of %u bytes for rows of %u", content.bitsSize, l.bitsSize));
  if (!rowsOnly && !content.bits) Invalid("no pixel data");
  if (entries > 0 && !content.colours) Invalid("no colour table");

  std::vector<std::uint8_t> head(static_cast<std::size_t>(offBits), 0);
  std::uint8_t fileHeader[kBitmapFileHeaderSize];
  PutBitmapFileHeader(fileHeader, offBits + content.bitsSize, offBits);
  std::memcpy(head.data(), fileHeader, kFileHeaderSize);
  std::uint8_t* p = head.data() + kFileHeaderSize;
  Put32(p, h.biSize);
  Put32(p + 4, static_cast<std::uint32_t>(h.biWidth));
  Put32(p + 8, static_cast<std::uint32_t>(h.biHeight));
  Put16(p + 12, h.biPlanes);
  Put16(p + 14, h.biBitCount);
  Put32(p + 16, h.biCompression);
  Put32(p + 20, h.biSizeImage);
  Put32(p + 24, static_cast<std::uint32_t>(h.biXPelsPerMeter));
  Put32(p + 28, static_cast<std::uint32_t>(h.biYPelsPerMeter));
  Put32(p + 32, h.biClrUsed);
  Put32(p + 36, h.biClrImportant);
  if (entries > 0) std::memcpy(p + kInfoHeaderSize, content.colours, 4ull * entries);
  return head;
}

}  // namespace

void WriteBitmapFile(Classes::TStream& stream, const TBitmapFileContent& content) {
  const std::vector<std::uint8_t> head = BitmapFileHead(content, false);
  stream.WriteBuffer(head.data(), static_cast<Classes::Integer>(head.size()));
  stream.WriteBuffer(content.bits, static_cast<Classes::Integer>(content.bitsSize));
}

void WriteBitmapFile(Classes::TStream& stream, const TBitmapFileContent& content, const TScanSource& scans) {
  const std::vector<std::uint8_t> head = BitmapFileHead(content, true);
  const BITMAPINFOHEADER& h = *content.header;
  const std::uint32_t rows = static_cast<std::uint32_t>(h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight);
  if (rows == 0) {
    stream.WriteBuffer(head.data(), static_cast<Classes::Integer>(head.size()));
    return;
  }
  const std::size_t stride = static_cast<std::size_t>(content.bitsSize / rows);
  constexpr std::size_t kBandBytes = std::size_t{1} << 20;
  const std::uint32_t band = static_cast<std::uint32_t>(std::max<std::size_t>(1, std::min<std::size_t>(rows, kBandBytes / std::max<std::size_t>(stride, 1))));
  std::vector<std::uint8_t> buffer;
  try {
    buffer.resize(stride * band);
  } catch (const std::bad_alloc&) {
    throw SysUtils::EOutOfMemory();
  }
  stream.WriteBuffer(head.data(), static_cast<Classes::Integer>(head.size()));
  for (std::uint32_t first = 0; first < rows; first += band) {
    const std::uint32_t count = std::min(band, rows - first);
    scans(first, count, buffer.data());
    stream.WriteBuffer(buffer.data(), static_cast<Classes::Integer>(stride * count));
  }
}

namespace {

// What WriteBitmapFile(info, ...) writes of `info`: `plain` receives the header as written.
TBitmapFileContent PlainContent(const BITMAPINFO& info, BITMAPINFOHEADER& plain) {
  const BITMAPINFOHEADER& h = info.bmiHeader;
  if (h.biSize < kInfoHeaderSize) Invalid(SysUtils::Format("unsupported info header size %u", h.biSize));
  // The plain form: the header cut to 40 bytes, the rows' size, colour counts only where a table is.
  plain = h;
  plain.biSize = kInfoHeaderSize;
  const std::int64_t rows = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
  const std::uint64_t bitsSize = PixelBlockBytes(h.biWidth, rows, h.biBitCount).value_or(0);
  plain.biSizeImage = static_cast<DWORD>(bitsSize);
  std::uint32_t entries = 0;
  if (h.biBitCount <= 8) {
    entries = h.biClrUsed != 0 ? h.biClrUsed : 1u << h.biBitCount;
  } else {
    plain.biClrUsed = 0;
    plain.biClrImportant = 0;
  }
  const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const std::uint8_t*>(&info) + h.biSize);
  return {&plain, table, entries, nullptr, bitsSize};
}

}  // namespace

void WriteBitmapFile(Classes::TStream& stream, const BITMAPINFO& info, const void* bits) {
  BITMAPINFOHEADER plain{};
  TBitmapFileContent content = PlainContent(info, plain);
  content.bits = bits;
  WriteBitmapFile(stream, content);
}

void WriteBitmapFile(Classes::TStream& stream, const BITMAPINFO& info, const TScanSource& scans) {
  BITMAPINFOHEADER plain{};
  WriteBitmapFile(stream, PlainContent(info, plain), scans);
}

}  // namespace ZelPlatform::Graphics
