/*
 * Turns the text of --resize into optional sides and two flags, then applies them to a picture's
 * size. Parsing needs no picture, so one parsed value can be resolved against many sizes.
 */
#include "Geometry.hpp"

#include <algorithm>
#include <cmath>

#include "CommandLine.hpp"

namespace ZeljpegTool {

namespace {

constexpr long long kMaxSide = 65535;

[[noreturn]] void Malformed(const std::string& text) {
  throw UsageError("--resize: '" + text + "' is not of the form W, xH, WxH, WxH! or P%");
}

// The digit test comes first, so a sign, space or leftover mark gets the message that lists the
// forms.
long long Number(const std::string& text, const std::string& whole) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) Malformed(whole);
  return ParseInteger("--resize", text, 1, kMaxSide);
}

// The lower bound keeps a thin picture alive: a side of 3 at 10% rounds to 0 and becomes 1.
long long Scaled(long long side, double factor) { return std::clamp<long long>(std::llround(side * factor), 1, kMaxSide); }

}  // namespace

Geometry ParseGeometry(const std::string& text) {
  Geometry g;
  std::string body = text;
  // Only this order of marks is taken off: in "50!%" the ! stays in the number, which Number
  // refuses.
  if (!body.empty() && body.back() == '!') {
    g.exact = true;
    body.pop_back();
  }
  if (!body.empty() && body.back() == '%') {
    g.percent = true;
    body.pop_back();
  }
  const std::size_t x = body.find_first_of("xX");
  const std::string w = body.substr(0, x), h = x == std::string::npos ? "" : body.substr(x + 1);
  if (!w.empty()) g.width = Number(w, text);
  if (!h.empty()) g.height = Number(h, text);
  if (!g.width && !g.height) Malformed(text);
  if (x != std::string::npos && h.empty()) Malformed(text);  // "320x"
  if (g.exact && !(g.width && g.height)) throw UsageError("--resize: '" + text + "': ! needs both WxH");
  if (g.percent && g.exact) Malformed(text);
  if (g.percent && !g.height) g.height = g.width;  // P% is both sides
  return g;
}

std::pair<long long, long long> ResolveGeometry(const Geometry& g, long long width, long long height) {
  if (g.percent)
    return {Scaled(width, static_cast<double>(*g.width) / 100), Scaled(height, static_cast<double>(*g.height) / 100)};
  // Leaving here when a picture side is 0 also keeps the divisions below from dividing by zero.
  if ((g.width && g.height && g.exact) || width <= 0 || height <= 0)
    return {g.width.value_or(std::max(width, 1LL)), g.height.value_or(std::max(height, 1LL))};
  // The smaller factor wins: 800x600 into 400x400 gives 0.5 and 0.67, hence 400x300. Factors above
  // 1 enlarge.
  const double byWidth = g.width ? static_cast<double>(*g.width) / static_cast<double>(width) : 0;
  const double byHeight = g.height ? static_cast<double>(*g.height) / static_cast<double>(height) : 0;
  // The side that bounds the size is exactly as given; the other follows in proportion.
  if (g.width && (!g.height || byWidth <= byHeight)) return {*g.width, Scaled(height, byWidth)};
  return {Scaled(width, byHeight), *g.height};
}

}  // namespace ZeljpegTool
