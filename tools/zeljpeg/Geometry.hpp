// The size convert makes a picture: --width and --height, or --resize GEOMETRY in the forms of the
// image tools' -resize (W, xH, WxH to fit inside keeping the aspect ratio, WxH! exactly, P% or
// PxQ% of the picture's size).
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace ZeljpegTool {

struct Geometry {
  std::optional<long long> width, height;  // pixels, or per cent with `percent`
  bool exact = false;                      // both sides as given (WxH!, or --width with --height)
  bool percent = false;
};

// Parses a --resize value; a malformed one is a UsageError naming the forms.
Geometry ParseGeometry(const std::string& text);

// The size that `g` gives a picture of `width` x `height`: a side given alone keeps the aspect
// ratio, both fit inside unless exact; each side is at least 1 pixel.
std::pair<long long, long long> ResolveGeometry(const Geometry& g, long long width, long long height);

}  // namespace ZeljpegTool
