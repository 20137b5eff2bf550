#include "ShrinkOnLoad.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "PixelSize.hpp"

using namespace ZelPlatform;

namespace Zeljpeg {

namespace {

// What the codec makes of `size` at M/8: the size rounded up.
std::uint64_t Scaled(Cardinal size, Cardinal eighths) { return (std::uint64_t{size} * eighths + 7) / 8; }

}  // namespace

Cardinal ShrinkEighths(Cardinal width, Cardinal height, const TPaintedSize& painted, bool mayTurn) {
  if (width == 0 || height == 0) return 8;
  const auto w = static_cast<Integer>(std::min<Cardinal>(width, 0x7FFFFFFF));
  const auto h = static_cast<Integer>(std::min<Cardinal>(height, 0x7FFFFFFF));
  const auto [pw, ph] = painted(w, h);
  // Turned, the image shows as h x w: its painted width is made of the decoded rows.
  const auto [tw, th] = mayTurn ? painted(h, w) : std::pair<Integer, Integer>{0, 0};
  const std::int64_t needW = std::max<std::int64_t>({pw, th, 0});
  const std::int64_t needH = std::max<std::int64_t>({ph, tw, 0});
  for (Cardinal m = 1; m < 8; ++m)
    if (Scaled(width, m) >= static_cast<std::uint64_t>(needW) && Scaled(height, m) >= static_cast<std::uint64_t>(needH))
      return m;
  return 8;
}

void LoadPictureShrunk(TJPEGStreamDecompressor& decompressor, Graphics::TPicture* Picture, TStream* Stream,
                       const TPaintedSize& painted) {
  if (!Picture || !Stream) {
    decompressor.LoadPictureFromStream(Picture, Stream);  // its own refusals
    return;
  }
  decompressor.OpenStream(Stream);
  std::unique_ptr<Graphics::TBitmap> image;
  try {
    const Cardinal width = decompressor.Getcinfoimage_width(), height = decompressor.Getcinfoimage_height();
    // The pixel limits bound the image, not what a scale makes of it: an image beyond them is
    // decoded whole, which refuses it with the message it has always had.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    const bool beyondLimits =
        (decompressor.MaxPixels > 0 && pixels > static_cast<std::uint64_t>(decompressor.MaxPixels)) ||
        !Windows::PictureLimitRefusal("Image", width, height).empty();
    const Cardinal eighths = beyondLimits ? 8 : ShrinkEighths(width, height, painted, decompressor.AutoOrient);
    if (eighths < 8) {
      decompressor.Setcinfoscale_num(eighths);
      decompressor.Setcinfoscale_denom(8);
    }
    image.reset(decompressor.ReadBitmap());
  } catch (...) {
    decompressor.CloseStream();
    throw;
  }
  decompressor.CloseStream();
  Picture->AdoptGraphic(std::move(image));
}

}  // namespace Zeljpeg
