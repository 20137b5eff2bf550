// TJPEGMetadata: the EXIF, ICC and XMP segments of one image, gathered and given back as segments.
#include <algorithm>
#include <cstring>

#include "Zelmeta.hpp"

namespace Zelmeta {

namespace {

constexpr int kApp1 = 0xE1;
constexpr int kApp2 = 0xE2;
constexpr std::size_t kMaxSegmentData = 65533;

constexpr char kExifId[] = "Exif\0";  // with the terminating zero: "Exif\0\0"
constexpr std::size_t kExifIdSize = 6;
constexpr char kXmpId[] = "http://ns.adobe.com/xap/1.0/";  // followed by a zero
constexpr std::size_t kXmpIdSize = sizeof kXmpId;          // with the zero
constexpr char kIccId[] = "ICC_PROFILE";                   // followed by a zero
constexpr std::size_t kIccIdSize = sizeof kIccId;
// The identifier, then the chunk's sequence number (from 1) and the number of chunks.
constexpr std::size_t kIccHeaderSize = kIccIdSize + 2;
constexpr std::size_t kMaxIccChunkData = kMaxSegmentData - kIccHeaderSize;

bool StartsWith(const std::uint8_t* data, std::size_t size, const char* id, std::size_t idSize) {
  return size >= idSize && std::memcmp(data, id, idSize) == 0;
}

}  // namespace

void TJPEGMetadata::Clear() { *this = TJPEGMetadata(); }

void TJPEGMetadata::AddSegment(int marker, const std::uint8_t* data, std::size_t size) {
  if (FComplete || size > kMaxSegmentData) return;
  if (marker == kApp1) {
    // The first of each kind counts, as readers take it.
    if (FExif.empty() && StartsWith(data, size, kExifId, kExifIdSize)) FExif.assign(data, data + size);
    else if (FXmp.empty() && StartsWith(data, size, kXmpId, kXmpIdSize))
      FXmp.assign(data + kXmpIdSize, data + size);
    return;
  }
  if (marker != kApp2 || !StartsWith(data, size, kIccId, kIccIdSize) || size < kIccHeaderSize) return;
  const int sequence = data[kIccIdSize];
  const int count = data[kIccIdSize + 1];
  // A chunk out of its range, a count that changes, or a chunk twice: the profile cannot be trusted.
  if (count == 0 || sequence == 0 || sequence > count || (FIccCount != 0 && count != FIccCount)) {
    FIccBroken = true;
    return;
  }
  if (FIccCount == 0) {
    FIccCount = count;
    FIccChunks.assign(static_cast<std::size_t>(count), Bytes());
    FIccSeen.assign(static_cast<std::size_t>(count), false);
  }
  const auto at = static_cast<std::size_t>(sequence - 1);
  if (FIccSeen[at]) {
    FIccBroken = true;
    return;
  }
  FIccSeen[at] = true;
  FIccChunks[at].assign(data + kIccHeaderSize, data + size);
}

void TJPEGMetadata::Complete() {
  if (FComplete) return;
  FComplete = true;
  const bool allChunks = std::all_of(FIccSeen.begin(), FIccSeen.end(), [](bool seen) { return seen; });
  if (!FIccBroken && FIccCount > 0 && allChunks) {
    std::size_t total = 0;
    for (const Bytes& chunk : FIccChunks) total += chunk.size();
    FIcc.reserve(total);
    for (const Bytes& chunk : FIccChunks) FIcc.insert(FIcc.end(), chunk.begin(), chunk.end());
  }
  FIccChunks = {};
  FIccSeen = {};
  FOrientation = ExifOrientation(FExif);
}

std::vector<TJPEGMetadata::TSegment> TJPEGMetadata::Segments(std::optional<int> orientation) const {
  std::vector<TSegment> segments;
  if (HasExif()) segments.push_back({kApp1, orientation ? ExifWithOrientation(FExif, *orientation) : FExif});
  if (HasXmp() && FXmp.size() + kXmpIdSize <= kMaxSegmentData) {
    Bytes data(kXmpId, kXmpId + kXmpIdSize);
    data.insert(data.end(), FXmp.begin(), FXmp.end());
    segments.push_back({kApp1, std::move(data)});
  }
  if (HasIcc()) {
    const std::size_t chunks = (FIcc.size() + kMaxIccChunkData - 1) / kMaxIccChunkData;
    if (chunks <= 255) {
      for (std::size_t i = 0; i < chunks; ++i) {
        const std::size_t from = i * kMaxIccChunkData;
        const std::size_t to = std::min(FIcc.size(), from + kMaxIccChunkData);
        Bytes data(kIccId, kIccId + kIccIdSize);
        data.push_back(static_cast<std::uint8_t>(i + 1));
        data.push_back(static_cast<std::uint8_t>(chunks));
        data.insert(data.end(), FIcc.begin() + static_cast<std::ptrdiff_t>(from),
                    FIcc.begin() + static_cast<std::ptrdiff_t>(to));
        segments.push_back({kApp2, std::move(data)});
      }
    }
  }
  return segments;
}

}  // namespace Zelmeta
