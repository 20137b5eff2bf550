// Shrink on load: a JPEG image painted smaller than it is decodes at the codec's smallest scale
// (M/8, M from 1 to 8) that is not below the size it is painted at, and is stretched from there as
// a full decode would be. Used for the data-control grid's copies, an image control that asks for
// it and the report's photographs. The unit's own header, not part of the package's interface.
#pragma once

#include <functional>
#include <utility>

#include "Graphics.hpp"
#include "Zeljpeg.hpp"

namespace Zeljpeg {

// The size an image of width x height is painted at, in pixels.
using TPaintedSize = std::function<std::pair<Integer, Integer>(Integer width, Integer height)>;

// The smallest M (1 to 8) whose M/8 scale of width x height is at least as large as the painted
// size in both directions; with `mayTurn`, also when the image is shown turned a quarter (as an
// EXIF orientation may turn it).
Cardinal ShrinkEighths(Cardinal width, Cardinal height, const TPaintedSize& painted, bool mayTurn);

// Loads the JPEG image of Stream into Picture as LoadPictureFromStream does, at the scale above.
void LoadPictureShrunk(TJPEGStreamDecompressor& decompressor, ZelPlatform::Graphics::TPicture* Picture, TStream* Stream,
                       const TPaintedSize& painted);

}  // namespace Zeljpeg
