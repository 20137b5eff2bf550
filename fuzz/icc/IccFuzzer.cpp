// Feeds arbitrary bytes as an ICC profile to the description reader, whole and as APP2 chunks cut
// at a place the first byte chooses, joined again by the segment gatherer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Zelmeta.hpp"

namespace {
Zelmeta::Bytes Chunk(int sequence, int count, const std::uint8_t* data, std::size_t size) {
  Zelmeta::Bytes chunk = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
  chunk.push_back(static_cast<std::uint8_t>(sequence));
  chunk.push_back(static_cast<std::uint8_t>(count));
  chunk.insert(chunk.end(), data, data + size);
  return chunk;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Zelmeta::Bytes profile(data, data + size);
  (void)Zelmeta::IccDescription(profile);
  if (size < 1 || size > 65000) return 0;
  const std::size_t cut = data[0] % size;
  Zelmeta::TJPEGMetadata metadata;
  // The second chunk first: the gatherer places chunks by their numbers.
  const Zelmeta::Bytes second = Chunk(2, 2, data + cut, size - cut);
  const Zelmeta::Bytes first = Chunk(1, 2, data, cut);
  metadata.AddSegment(0xE2, second.data(), second.size());
  metadata.AddSegment(0xE2, first.data(), first.size());
  metadata.Complete();
  if (metadata.Icc() != profile) std::abort();
  (void)Zelmeta::IccDescription(metadata.Icc());
  return 0;
}
