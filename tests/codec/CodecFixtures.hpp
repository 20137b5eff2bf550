// Fixtures for the codec suites: JPEG data made by the reference encoder, DIBs in memory, and
// streams that record or limit what passes through them.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Classes.hpp"
#include "Gdi.hpp"
#include "TestSupport.hpp"
#include "Zeljpeg.hpp"

namespace CodecFixtures {

using TestSupport::Bytes;

// The display format for the lifetime of the guard; the previous one comes back.
struct DisplayGuard {
  ZelPlatform::Windows::DisplayMode saved = ZelPlatform::Windows::GetDisplayMode();
  explicit DisplayGuard(ZelPlatform::Windows::DisplayMode mode) { ZelPlatform::Windows::SetDisplayMode(mode); }
  ~DisplayGuard() { ZelPlatform::Windows::SetDisplayMode(saved); }
};

// A memory stream holding `bytes`, positioned at 0.
std::unique_ptr<ZelPlatform::Classes::TMemoryStream> StreamOf(const Bytes& bytes);
Bytes BytesOf(ZelPlatform::Classes::TMemoryStream& stream);

// A photo-like JPEG from cjpeg with `args` (for example "-quality 90 -sample 2x2").
Bytes PhotoJPEG(int width, int height, const std::string& args = "", int components = 3);

// Inserts a marker segment (code, payload) right after the SOI marker of `jpeg`.
Bytes WithMarker(const Bytes& jpeg, int code, const Bytes& payload);
// `jpeg` with its frame header claiming `width` x `height`.
Bytes WithFrameSize(Bytes jpeg, unsigned width, unsigned height);
// The same, with an explicit length field (for malformed segments).
Bytes WithRawSegment(const Bytes& jpeg, int code, unsigned lengthField, const Bytes& payload);

// A DIB decoded by the component through ConvertToDIB, parsed.
TestSupport::BitmapFile DecodeToBitmap(Zeljpeg::TJPEGStreamDecompressor& d, const Bytes& jpeg,
                                       Zeljpeg::TJPEGOutputType type);

// A DIB in memory: header, colour table and rows.
struct DIB {
  std::vector<std::uint8_t> info;  // BITMAPINFO with its colour table
  std::vector<std::uint8_t> bits;
  const ZelPlatform::Windows::BITMAPINFO& Info() const { return *reinterpret_cast<const ZelPlatform::Windows::BITMAPINFO*>(info.data()); }
};
// A 24-bit DIB of `image` (rows bottom-up, blue-green-red).
DIB DIB24(const TestSupport::Image& image);
// A palette DIB (4 or 8 bits) with `palette` (blue, green, red triples) and per-pixel indices, top row first.
DIB PaletteDIB(int bits, int width, int height, const std::vector<std::array<std::uint8_t, 3>>& palette,
               const std::vector<std::uint8_t>& indices);

// Compresses `dib` with `c` into bytes.
Bytes Compress(Zeljpeg::TJPEGStreamCompressor& c, const DIB& dib);

// A stream that writes into memory and records the size of every Write call; it accepts at most
// `limit` bytes in all when limit >= 0.
class RecordingStream : public ZelPlatform::Classes::TMemoryStream {
 public:
  explicit RecordingStream(long long limit = -1) : FLimit(limit) {}
  ZelPlatform::Classes::Integer Write(const void* buffer, ZelPlatform::Classes::Integer count) override;
  std::vector<int> writes;
  long long FLimit;
};

// A stream that counts its Read and Seek calls.
class CountingStream : public ZelPlatform::Classes::TMemoryStream {
 public:
  ZelPlatform::Classes::Integer Read(void* buffer, ZelPlatform::Classes::Integer count) override {
    ++reads;
    bytesRead += count;
    return TMemoryStream::Read(buffer, count);
  }
  ZelPlatform::Classes::Int64 Seek(ZelPlatform::Classes::Int64 offset, ZelPlatform::Classes::TSeekOrigin origin) override {
    if (!(offset == 0 && origin == ZelPlatform::Classes::soCurrent)) ++seeks;
    return TMemoryStream::Seek(offset, origin);
  }
  int reads = 0;
  int seeks = 0;
  long long bytesRead = 0;
};

}  // namespace CodecFixtures
