// The unit's initialisation: photographs on printed pages are compressed by the package's own
// stream compressor, at the printer's quality.
#include <cstring>

#include "Printers.hpp"
#include "Zelqrjpg.hpp"

using namespace ZelPlatform;

namespace Zelqrjpg {

namespace {

int initializations = 0;

std::vector<std::uint8_t> CompressPhoto(const Windows::BITMAPINFO& info, const void* bits, int quality) {
  Zeljpeg::TJPEGStreamCompressor compressor(nullptr);
  compressor.SetQuality(quality);
  Classes::TMemoryStream stream;
  compressor.SaveDIBitmapToStream(&stream, info, bits);
  const auto* data = static_cast<const std::uint8_t*>(stream.Memory());
  return std::vector<std::uint8_t>(data, data + stream.Size());
}

}  // namespace

void InitializeUnit() {
  if (initializations++ != 0) return;
  Printers::SetPhotoEncoder(&CompressPhoto);
}

void FinalizeUnit() {
  if (initializations == 0 || --initializations != 0) return;
  Printers::SetPhotoEncoder(nullptr);
  // The shared decompressor's code goes with the package: it must not outlive it.
  ReleaseSharedDecompressor();
}

}  // namespace Zelqrjpg
