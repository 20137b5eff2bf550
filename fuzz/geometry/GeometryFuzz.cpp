// Feeds arbitrary text to convert's --resize parser and resolves what it takes against a picture
// size taken from the first bytes: a malformed value is a UsageError, and every size resolved is
// within the sides that convert makes (1..65535).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Geometry.hpp"
#include "ToolOptions.hpp"

using namespace ZelPlatform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::uint32_t w = 0, h = 0;
  std::memcpy(&w, data, 4);
  std::memcpy(&h, data + 4, 4);
  const long long width = w % 0x7FFFFFFF + 1, height = h % 0x7FFFFFFF + 1;
  const std::string text(reinterpret_cast<const char*>(data + 8), size - 8);
  ZeljpegTool::Geometry g;
  try {
    g = ZeljpegTool::ParseGeometry(text);
  } catch (const ToolOptions::UsageError&) {
    return 0;
  }
  if (!g.width && !g.height) std::abort();
  const auto [x, y] = ZeljpegTool::ResolveGeometry(g, width, height);
  if (x < 1 || y < 1 || x > 65535 || y > 65535) std::abort();
  if (g.exact && (x != *g.width || y != *g.height)) std::abort();
  return 0;
}
