/*
 * Builds the inputs of the codec tests and carries them through the codec. Pixels become DIBs in
 * the Windows memory layout, JPEG bytes get extra segments or a changed frame size, and both
 * directions go through memory streams: input is rewound to 0 before it is read, output is copied
 * into byte vectors that tests can compare. The helper functions keep no state; the compressor or
 * decompressor comes from the caller, who chooses its settings beforehand.
 */
#include "CodecFixtures.hpp"

#include <cstring>
#include <stdexcept>

using namespace ZelPlatform;

namespace CodecFixtures {

std::unique_ptr<Classes::TMemoryStream> StreamOf(const Bytes& bytes) {
  auto s = std::make_unique<Classes::TMemoryStream>();
  // An empty vector may return a null data pointer, so nothing is written for it and the stream
  // stays empty.
  if (!bytes.empty()) s->WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
  // Writing left the position at the end; without the rewind a reader would find no data.
  s->SetPosition(0);
  return s;
}

Bytes BytesOf(Classes::TMemoryStream& stream) {
  const auto* p = static_cast<const std::uint8_t*>(stream.Memory());
  return Bytes(p, p + stream.Size());
}

Bytes PhotoJPEG(int width, int height, const std::string& args, int components) {
  return TestSupport::Cjpeg(TestSupport::MakePhotoLike(width, height, components), args);
}

Bytes WithRawSegment(const Bytes& jpeg, int code, unsigned lengthField, const Bytes& payload) {
  // Only the two SOI bytes are checked, because they are what the insertion point at offset 2
  // depends on.
  if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) throw std::runtime_error("not a JPEG");
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.push_back(0xFF);
  out.push_back(static_cast<std::uint8_t>(code));
  // The length is stored high byte first and is not compared with the payload: 0x0105 gives 01 05
  // whatever follows.
  out.push_back(static_cast<std::uint8_t>(lengthField >> 8));
  out.push_back(static_cast<std::uint8_t>(lengthField));
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

Bytes WithMarker(const Bytes& jpeg, int code, const Bytes& payload) {
  // A segment's length counts its own two bytes but not the marker, so a 3-byte payload is given
  // length 5.
  return WithRawSegment(jpeg, code, static_cast<unsigned>(payload.size() + 2), payload);
}

TestSupport::BitmapFile DecodeToBitmap(Zeljpeg::TJPEGStreamDecompressor& d, const Bytes& jpeg,
                                       Zeljpeg::TJPEGOutputType type) {
  auto in = StreamOf(jpeg);
  Classes::TMemoryStream out;
  d.ConvertToDIB(in.get(), &out, type);
  return TestSupport::ParseBitmapFile(BytesOf(out));
}

DIB DIB24(const TestSupport::Image& image) {
  DIB dib;
  dib.info.assign(40, 0);
  auto& h = *reinterpret_cast<Windows::BITMAPINFOHEADER*>(dib.info.data());
  h.biSize = 40;
  h.biWidth = image.width;
  h.biHeight = image.height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  // DIB rows are padded to a multiple of 4 bytes: 45 pixels take 135 bytes, and (135 + 3) rounded
  // down to a multiple of 4 is 136.
  const std::size_t stride = (static_cast<std::size_t>(image.width) * 3 + 3) & ~std::size_t{3};
  dib.bits.assign(stride * static_cast<std::size_t>(image.height), 0);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* src = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3];
      // Image row 0 goes to the last DIB row, since a positive biHeight means bottom-up storage.
      std::uint8_t* dst =
          &dib.bits[static_cast<std::size_t>(image.height - 1 - y) * stride + static_cast<std::size_t>(x) * 3];
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
  return dib;
}

DIB PaletteDIB(int bits, int width, int height, const std::vector<std::array<std::uint8_t, 3>>& palette,
               const std::vector<std::uint8_t>& indices) {
  DIB dib;
  const std::size_t entries = std::size_t{1} << bits;
  // The table has room for 16 or 256 entries even when the palette is shorter; unused ones stay
  // black. The palette must not have more than that, or the copy below would run past the table.
  dib.info.assign(40 + 4 * entries, 0);
  auto& h = *reinterpret_cast<Windows::BITMAPINFOHEADER*>(dib.info.data());
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<std::uint16_t>(bits);
  h.biClrUsed = static_cast<std::uint32_t>(palette.size());
  for (std::size_t i = 0; i < palette.size(); ++i) std::memcpy(&dib.info[40 + 4 * i], palette[i].data(), 3);
  // Two pixels share a byte at 4 bits, and an odd width rounds up: 5 pixels take 3 bytes, padded
  // to a stride of 4.
  const std::size_t rowBytes = bits == 8 ? static_cast<std::size_t>(width) : (static_cast<std::size_t>(width) + 1) / 2;
  const std::size_t stride = (rowBytes + 3) & ~std::size_t{3};
  dib.bits.assign(stride * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t index = indices[static_cast<std::size_t>(y) * width + x];
      std::uint8_t* row = &dib.bits[static_cast<std::size_t>(height - 1 - y) * stride];
      // At 4 bits the left pixel of a pair is the high half of the byte. The halves are combined
      // with OR, which relies on the rows having been zeroed.
      if (bits == 8) row[x] = index;
      else row[x / 2] |= static_cast<std::uint8_t>(x % 2 ? index & 0x0F : index << 4);
    }
  return dib;
}

Bytes Compress(Zeljpeg::TJPEGStreamCompressor& c, const DIB& dib) {
  Classes::TMemoryStream out;
  c.SaveDIBitmapToStream(&out, dib.Info(), dib.bits.data());
  return BytesOf(out);
}

Classes::Integer RecordingStream::Write(const void* buffer, Classes::Integer count) {
  // Records what the caller asked for, before the limit cuts it, so a refused write shows its full
  // count.
  writes.push_back(count);
  Classes::Integer n = count;
  if (FLimit >= 0) {
    // The room left is measured from the stream's size, not its position. With a limit of 100 and
    // 90 bytes held, a write of 25 is cut to 10, and the next one to 0.
    const long long room = FLimit - Size();
    n = static_cast<Classes::Integer>(room < 0 ? 0 : room < count ? room : count);
  }
  return TMemoryStream::Write(buffer, n);
}

// `jpeg` with its frame header claiming `width` x `height`.
Bytes WithFrameSize(Bytes jpeg, unsigned width, unsigned height) {
  // Takes the first FF C0 or FF C2 pair in the bytes. After the marker come two length bytes and
  // the precision, so height is at i + 5 and width at i + 7, high byte first: 300 is stored as 01
  // 2C. With no such pair the data comes back unchanged.
  for (std::size_t i = 0; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width);
      break;
    }
  return jpeg;
}

}  // namespace CodecFixtures
