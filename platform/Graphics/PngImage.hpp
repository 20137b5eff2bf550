// TPNGImage: a bitmap that reads and writes PNG files (libpng), registered with the picture framework
// for "png" as "Portable Network Graphics".
//
// Loading gives an ordinary device-dependent bitmap, as TBitmap's own file loading does: palette
// images (any bit depth) become 8-bit bitmaps with their palette; grey images without transparency
// become 8-bit bitmaps with a grey palette of 2^depth levels (at most 256); every other image becomes
// a true-colour bitmap. 16-bit samples are scaled to 8 bits. Transparency (an alpha channel or a
// transparency chunk) is composited over white, since a bitmap has no alpha. Interlaced files are
// read whole. A malformed or truncated file raises EInvalidGraphic "PNG image is not valid: ..."
// and leaves the image as it was; an image whose rows would not fit a 32-bit process is refused
// before any pixel memory is allocated.
//
// Saving writes the bitmap's own depth as TBitmap would for a bitmap file: 1-, 4- and 8-bit bitmaps
// as palette images of that bit depth, deeper ones as 8-bit RGB. An empty bitmap saves nothing, and
// an empty stream (or one at its end) loads as an empty bitmap. The deflate level is zlib's default
// unless CompressionLevel says otherwise: 0 (stored) to 9 (smallest), the pixels being the same.
#pragma once

#include "Graphics.hpp"

namespace ZelPlatform::Graphics {

class TPNGImage : public TBitmap {
 public:
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  void LoadFromStream(Classes::TStream* stream) override;
  void SaveToStream(Classes::TStream* stream) override;
  TGraphic* NewInstance() const override { return new TPNGImage(); }

  static constexpr int kDefaultCompression = -1;  // zlib's own default level
  int CompressionLevel() const { return FCompressionLevel; }
  // kDefaultCompression or 0..9; anything else raises EInvalidGraphic.
  void SetCompressionLevel(int level);

 private:
  int FCompressionLevel = kDefaultCompression;
};

}  // namespace ZelPlatform::Graphics
