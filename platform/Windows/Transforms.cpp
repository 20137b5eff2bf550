// The logical-to-device transform of a context: world transform, mapping mode, playback transform.
#include <algorithm>
#include <cmath>

#include "GdiInternal.hpp"

namespace Windows::gdi {

// ---- Transforms --------------------------------------------------------------------------------

Affine DeviceTransform(const DcState& s) {
  Affine page;
  double sx = 1, sy = 1;
  const double ppi = Display().ppi;
  switch (s.mapMode) {
    case MM_LOMETRIC:
      sx = ppi / 254.0;
      sy = -sx;
      break;
    case MM_HIMETRIC:
      sx = ppi / 2540.0;
      sy = -sx;
      break;
    case MM_LOENGLISH:
      sx = ppi / 100.0;
      sy = -sx;
      break;
    case MM_HIENGLISH:
      sx = ppi / 1000.0;
      sy = -sx;
      break;
    case MM_TWIPS:
      sx = ppi / 1440.0;
      sy = -sx;
      break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
      sx = s.windowExt.cx ? static_cast<double>(s.viewportExt.cx) / s.windowExt.cx : 1;
      sy = s.windowExt.cy ? static_cast<double>(s.viewportExt.cy) / s.windowExt.cy : 1;
      if (s.mapMode == MM_ISOTROPIC) {
        const double m = std::min(std::fabs(sx), std::fabs(sy));
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
      }
      break;
    default: break;
  }
  page.m11 = sx;
  page.m22 = sy;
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
  const POINT a = ToDevice(s, left, top), b = ToDevice(s, right, bottom);
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace Windows::gdi
