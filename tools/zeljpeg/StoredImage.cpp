#include "StoredImage.hpp"

#include <algorithm>
#include <memory>

#include "Zelmeta.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

namespace {

constexpr int kApp1 = 0xE1;

// Reads a stream one byte at a time through a block buffer; false at the end.
class ByteReader {
 public:
  explicit ByteReader(Classes::TStream& stream) : FStream(stream) {}
  bool Next(unsigned char& byte) {
    if (FAt == FEnd) {
      FEnd = FStream.Read(FBlock, sizeof FBlock);
      FAt = 0;
      if (FEnd <= 0) {
        FEnd = 0;
        return false;
      }
    }
    byte = FBlock[FAt++];
    return true;
  }

 private:
  Classes::TStream& FStream;
  unsigned char FBlock[4096];
  Classes::Integer FAt = 0, FEnd = 0;
};

bool IsFrameHeader(int marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the marker segments from SOI to the frame header; each segment is bounded by its own
// 16-bit length, and only an APP1 segment is kept (at most 65533 bytes).
void ReadHeader(ByteReader& in, StoredImageSummary& summary) {
  unsigned char a = 0, b = 0;
  if (!in.Next(a) || !in.Next(b) || a != 0xFF || b != 0xD8) return;
  for (;;) {
    unsigned char byte = 0;
    if (!in.Next(byte) || byte != 0xFF) return;
    do {
      if (!in.Next(byte)) return;
    } while (byte == 0xFF);  // fill bytes
    const int marker = byte;
    if (marker == 0xD9 || marker == 0xDA) return;  // end of image, start of scan: no frame header
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length field
    if (!in.Next(a) || !in.Next(b)) return;
    const unsigned length = static_cast<unsigned>(a) << 8 | b;
    if (length < 2) return;
    std::vector<unsigned char> payload(length - 2);
    for (unsigned char& c : payload)
      if (!in.Next(c)) return;
    if (marker == kApp1 && summary.dateTaken.empty() && payload.size() >= 6 &&
        std::equal(payload.begin(), payload.begin() + 6, "Exif\0\0")) {
      summary.dateTaken = Zelmeta::ReadExifSummary(Zelmeta::Bytes(payload.begin(), payload.end())).dateTaken;
    }
    if (IsFrameHeader(marker)) {
      if (payload.size() < 6) return;
      const int height = payload[1] << 8 | payload[2], width = payload[3] << 8 | payload[4];
      if (width > 0 && height > 0) {
        summary.width = width;
        summary.height = height;
      }
      return;
    }
  }
}

}  // namespace

StoredImageSummary SummariseJpegHeader(Classes::TStream& value) {
  StoredImageSummary summary;
  ByteReader in(value);
  ReadHeader(in, summary);
  return summary;
}

StoredImageSummary SummariseStoredImage(DB::TDataSet& table, DB::TField& field) {
  if (field.IsNull()) return {};
  std::unique_ptr<Classes::TStream> blob(table.CreateBlobStream(&field, DB::bmRead));
  StoredImageSummary summary = SummariseJpegHeader(*blob);
  summary.bytes = static_cast<DB::TBlobField&>(field).BlobSize();
  return summary;
}

std::vector<unsigned char> StoredImageBytes(DB::TDataSet& table, DB::TField& field) {
  std::unique_ptr<Classes::TStream> blob(table.CreateBlobStream(&field, DB::bmRead));
  std::vector<unsigned char> bytes;
  unsigned char block[65536];
  for (;;) {
    const Classes::Integer n = blob->Read(block, sizeof block);
    if (n <= 0) break;
    bytes.insert(bytes.end(), block, block + n);
  }
  return bytes;
}

}  // namespace ZeljpegTool
