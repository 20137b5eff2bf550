// The logical-to-device transform of a context: world transform, mapping mode, playback transform.
#include <algorithm>
#include <cmath>

#include "GdiInternal.hpp"

namespace ZelPlatform::Windows::gdi {

// ---- Transforms --------------------------------------------------------------------------------

namespace {

// The fixed mapping modes: logical units per inch, y growing upwards.
struct MetricMode {
  int mode;
  double unitsPerInch;
};
constexpr MetricMode kMetricModes[] = {
    {MM_LOMETRIC, 254.0}, {MM_HIMETRIC, 2540.0}, {MM_LOENGLISH, 100.0}, {MM_HIENGLISH, 1000.0}, {MM_TWIPS, 1440.0},
};

}  // namespace

// Builds the page mapping as scale plus offset and places it between the world and playback
// transforms. A mode that is neither metric, isotropic nor anisotropic keeps scale 1, but the
// origins still apply.
Affine DeviceTransform(const DcState& s) {
  Affine page;
  double sx = 1, sy = 1;
  for (const MetricMode& m : kMetricModes)
    if (s.mapMode == m.mode) {
      sx = Display().ppi / m.unitsPerInch;
      // Negative because y grows upwards: at 96 ppi, 100 units of MM_LOENGLISH become 96 pixels
      // across and -96 down.
      sy = -sx;
    }
  if (s.mapMode == MM_ISOTROPIC || s.mapMode == MM_ANISOTROPIC) {
    // A zero window extent falls back to scale 1 instead of dividing by zero.
    sx = s.windowExt.cx ? static_cast<double>(s.viewportExt.cx) / s.windowExt.cx : 1;
    sy = s.windowExt.cy ? static_cast<double>(s.viewportExt.cy) / s.windowExt.cy : 1;
    if (s.mapMode == MM_ISOTROPIC) {
      // Both axes take the smaller magnitude and keep their own sign, so scales 2 and -3 become 2
      // and -2.
      const double m = std::min(std::fabs(sx), std::fabs(sy));
      sx = std::copysign(m, sx);
      sy = std::copysign(m, sy);
    }
  }
  page.m11 = sx;
  page.m22 = sy;
  // The offset puts windowOrg on viewportOrg: origins 10 and 5 with scale 2 give 5 - 20 = -15, and
  // 10 * 2 - 15 = 5.
  page.dx = s.viewportOrg.x - s.windowOrg.x * sx;
  page.dy = s.viewportOrg.y - s.windowOrg.y * sy;
  return s.world.Then(page).Then(s.playback);
}

POINT ToDevice(const DcState& s, double x, double y) {
  double ox, oy;
  DeviceTransform(s).Apply(x, y, ox, oy);
  // Far-away points are kept within reach of 32-bit arithmetic.
  ox = std::isfinite(ox) ? std::clamp(ox, -1e9, 1e9) : 0;
  oy = std::isfinite(oy) ? std::clamp(oy, -1e9, 1e9) : 0;
  return POINT{static_cast<LONG>(std::lround(ox)), static_cast<LONG>(std::lround(oy))};
}

RECT RectToDevice(const DcState& s, double left, double top, double right, double bottom) {
  // A negative scale swaps the corners, so they are sorted again.
  const POINT a = ToDevice(s, left, top), b = ToDevice(s, right, bottom);
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace ZelPlatform::Windows::gdi
