#include "BitmapInput.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "BitmapFile.hpp"
#include "Graphics.hpp"
#include "Pnm.hpp"
#include "SysUtils.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

namespace {

using Graphics::TDIB;

constexpr std::size_t kHeaderSize = sizeof(Windows::BITMAPINFOHEADER);
constexpr std::size_t kBandBytes = std::size_t{1} << 20;

int CompressibleBitCount(int bitCount) { return bitCount == 1 ? 4 : bitCount == 16 || bitCount == 32 ? 24 : bitCount; }

std::unique_ptr<std::uint8_t[]> NewBlock(std::size_t size) {
  try {
    // Every byte is written before it is read: no zeroing of a block the size of the picture.
    return std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(size, 1));
  } catch (const std::bad_alloc&) {
    throw SysUtils::EOutOfMemory();
  }
}

// The info block of `header` at another bit count: the same fields, the rows' size for that depth,
// and for 4 bits a table of 16 entries that begins with `header`'s (1-bit) two.
std::vector<std::uint8_t> InfoAt(const TDIB& header, int bitCount) {
  std::vector<std::uint8_t> info(header.Info.begin(), header.Info.begin() + kHeaderSize);
  auto& h = *reinterpret_cast<Windows::BITMAPINFOHEADER*>(info.data());
  h.biBitCount = static_cast<Windows::WORD>(bitCount);
  h.biSizeImage = static_cast<Windows::DWORD>(Graphics::DIBStride(header.Width(), bitCount) *
                                              static_cast<std::size_t>(header.Height()));
  if (bitCount <= 8) {
    info.resize(kHeaderSize + 4 * (std::size_t{1} << bitCount), 0);
    std::memcpy(info.data() + kHeaderSize, header.Info.data() + kHeaderSize,
                std::min(header.Info.size(), info.size()) - kHeaderSize);
  } else {
    h.biClrUsed = h.biClrImportant = 0;
  }
  return info;
}

// Whether the bitmap class keeps 1-bit rows as a monochrome bitmap: it does when one shows every
// colour that the pixels use, which depends on those colours alone, so a row of them is asked.
bool MonochromeShowsColours(const TDIB& header, const std::uint8_t* bits) {
  const std::size_t stride = header.Stride();
  const auto width = static_cast<std::size_t>(header.Width());
  bool used[2] = {false, false};
  for (int y = 0; y < header.Height() && !(used[0] && used[1]); ++y) {
    const std::uint8_t* row = bits + stride * static_cast<std::size_t>(y);
    for (std::size_t x = 0; x < width && !(used[0] && used[1]); ++x) used[(row[x / 8] >> (7 - x % 8)) & 1] = true;
  }
  std::vector<std::uint8_t> info(header.Info.begin(), header.Info.end());
  auto& h = *reinterpret_cast<Windows::BITMAPINFOHEADER*>(info.data());
  h.biWidth = used[0] && used[1] ? 2 : 1;
  h.biHeight = 1;
  const std::uint8_t row[4] = {static_cast<std::uint8_t>(used[0] ? 0x40 : 0x80), 0, 0, 0};  // 0 then 1, or the one
  Classes::TMemoryStream file;
  Graphics::WriteBitmapFile(file, *reinterpret_cast<const Windows::BITMAPINFO*>(info.data()), row);
  file.SetPosition(0);
  Graphics::TBitmap probe;
  probe.LoadFromStream(&file);
  return probe.BitCount() == 1;
}

bool SizeKnown(Classes::TStream& stream) {
  try {
    return stream.Position() >= 0 && stream.Size() >= 0;
  } catch (const Classes::EStreamError&) {
    return false;
  }
}

// A stream of unknown size: the whole reader's DIB, converted where it must be.
TDIB ReadGrowing(Classes::TStream& stream, OneBitRows oneBit) {
  TDIB dib = Graphics::ReadBitmapFile(stream);
  const bool keepOneBit =
      dib.BitCount() == 1 && oneBit == OneBitRows::AsBitmapClass && MonochromeShowsColours(dib, dib.Bits.data());
  if (!keepOneBit) ToCompressibleDIB(dib);
  return dib;
}

}  // namespace

CompressibleBitmap ReadCompressibleBitmap(Classes::TStream& stream, OneBitRows oneBit) {
  auto* memory = dynamic_cast<Classes::TMemoryStream*>(&stream);
  if (!memory && !SizeKnown(stream)) {
    TDIB dib = ReadGrowing(stream, oneBit);
    CompressibleBitmap result;
    result.FInfo = std::move(dib.Info);
    result.FGrownBits = std::move(dib.Bits);
    result.FBits = result.FGrownBits.data();
    return result;
  }
  const std::uint8_t* file = nullptr;  // the file's first byte, in memory
  Graphics::TBitmapFileRows front;
  if (memory) {
    const auto at = static_cast<std::size_t>(std::clamp<Classes::Int64>(memory->Position(), 0, memory->Size()));
    file = static_cast<const std::uint8_t*>(memory->Memory()) + at;
    front = Graphics::ReadBitmapFileFront(file, static_cast<std::size_t>(memory->Size()) - at);
  } else {
    front = Graphics::ReadBitmapFileFront(stream);
  }
  const TDIB& header = front.Header;
  const int bitCount = header.BitCount(), width = header.Width(), height = header.Height();
  const std::size_t stride = header.Stride();
  const std::size_t rowsSize = stride * static_cast<std::size_t>(height);
  const std::uint8_t* stored = file ? file + front.Offset : nullptr;  // the rows in memory
  if (memory) memory->SetPosition(memory->Position() + static_cast<Classes::Int64>(front.Offset + rowsSize));

  CompressibleBitmap result;
  // 1-bit rows are read as they are, then widened unless they stay.
  const int rowBits = bitCount == 1 ? 1 : CompressibleBitCount(bitCount);
  if (rowBits == bitCount && !front.TopDown) {
    if (stored) {
      result.FBits = stored;
    } else {
      result.FOwnBits = NewBlock(rowsSize);
      Graphics::ReadBitmapFileRows(stream, front, result.FOwnBits.get(), rowsSize);
    }
  } else {
    // A band of stored rows at a time, each converted (or copied) to its place counted from the bottom.
    const std::size_t to = Graphics::DIBStride(width, rowBits);
    result.FOwnBits = NewBlock(to * static_cast<std::size_t>(height));
    const int band = static_cast<int>(std::clamp<std::size_t>(kBandBytes / stride, 1, static_cast<std::size_t>(height)));
    std::unique_ptr<std::uint8_t[]> buffer = stored ? nullptr : NewBlock(stride * static_cast<std::size_t>(band));
    for (int first = 0; first < height; first += band) {
      const int rows = std::min(band, height - first);
      const std::uint8_t* source = stored ? stored + stride * static_cast<std::size_t>(first) : buffer.get();
      if (!stored) Graphics::ReadBitmapFileRows(stream, front, buffer.get(), stride * static_cast<std::size_t>(rows));
      for (int k = 0; k < rows; ++k) {
        const int y = front.TopDown ? height - 1 - (first + k) : first + k;
        const std::uint8_t* in = source + stride * static_cast<std::size_t>(k);
        std::uint8_t* out = result.FOwnBits.get() + to * static_cast<std::size_t>(y);
        if (rowBits == bitCount) {
          std::memcpy(out, in, stride);
        } else {
          std::memset(out, 0, to);
          ToCompressibleRow(bitCount, width, in, out);
        }
      }
    }
  }
  if (!result.FBits) result.FBits = result.FOwnBits.get();
  result.FInfo = header.Info;
  if (bitCount == 1 && (oneBit == OneBitRows::FourBits || !MonochromeShowsColours(header, result.FBits))) {
    const std::size_t to = Graphics::DIBStride(width, 4);
    std::unique_ptr<std::uint8_t[]> wide = NewBlock(to * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
      std::uint8_t* out = wide.get() + to * static_cast<std::size_t>(y);
      std::memset(out, 0, to);
      ToCompressibleRow(1, width, result.FBits + stride * static_cast<std::size_t>(y), out);
    }
    result.FOwnBits = std::move(wide);
    result.FBits = result.FOwnBits.get();
    result.FInfo = InfoAt(header, 4);
  } else if (rowBits != bitCount) {
    result.FInfo = InfoAt(header, rowBits);
  }
  return result;
}

}  // namespace ZeljpegTool
