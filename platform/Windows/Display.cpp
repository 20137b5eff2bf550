// The display setting, its device capabilities, the standard colour tables and the system palette.
#include <algorithm>
#include <cmath>

#include "GdiInternal.hpp"

namespace ZelPlatform::Windows::gdi {

namespace {

// Holds the one display record of the process, starting as 32 bits per pixel, 1024 by 768 at 96
// pixels per inch, without a palette. The setters below change it in place while holding GdiLock;
// other readers get it as const through Display().
DisplayInfo& MutableDisplay() {
  static DisplayInfo info{DisplayMode::TrueColor32, 32, false, 1024, 768, 96};
  return info;
}

// The default colours, with only the statics taken.
void SetDefaults(SystemPaletteState& s) {
  s.colours = DefaultColours256();
  s.used.fill(false);
  // The static colours sit at both ends of the table, entries 0 to 9 and 246 to 255, so exactly
  // these twenty start as used and the 236 between them are free.
  for (int i = 0; i < 10; ++i) s.used[i] = s.used[246 + i] = true;
}

}  // namespace

// The state is built with its defaults on the first call and never deleted, so references to it
// stay valid even while other static objects are being destroyed at exit.
SystemPaletteState& SysPal() {
  static SystemPaletteState* state = [] {
    auto* s = new SystemPaletteState;
    SetDefaults(*s);
    return s;
  }();
  return *state;
}

void ResetSystemPalette() { SetDefaults(SysPal()); }

const DisplayInfo& Display() { return MutableDisplay(); }

int DeviceCaps(int index) {
  const DisplayInfo& d = Display();
  switch (index) {
    case HORZRES: return d.width;
    case VERTRES: return d.height;
    // Size in millimetres follows from pixels and resolution: 1024 * 25.4 / 96 = 270.9, which
    // rounds to 271. SetDisplaySize keeps ppi at 1 or more, so the division is defined.
    case HORZSIZE: return static_cast<int>(std::lround(d.width * 25.4 / d.ppi));
    case VERTSIZE: return static_cast<int>(std::lround(d.height * 25.4 / d.ppi));
    case BITSPIXEL: return d.bpp;
    case PLANES: return 1;
    case NUMCOLORS:
      if (d.bpp == 1) return 2;
      if (d.bpp == 4) return 16;
      // With 8 bits only the twenty static colours are counted, not the 256 entries; deeper modes
      // fall through to -1.
      if (d.bpp == 8) return 20;
      return -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
             (d.palette ? RC_PALETTE : 0);
    case LOGPIXELSX:
    case LOGPIXELSY: return d.ppi;
    case SIZEPALETTE: return d.palette ? 256 : 0;
    case NUMRESERVED: return d.palette ? 20 : 0;
    case COLORRES: return d.palette ? 18 : 0;
    default: return 0;
  }
}

const std::array<Bgrx, 16>& StandardColours16() {
  static const std::array<Bgrx, 16> colours = {
      MakeBgrx(0, 0, 0),       MakeBgrx(128, 0, 0),   MakeBgrx(0, 128, 0),   MakeBgrx(128, 128, 0),
      MakeBgrx(0, 0, 128),     MakeBgrx(128, 0, 128), MakeBgrx(0, 128, 128), MakeBgrx(192, 192, 192),
      MakeBgrx(128, 128, 128), MakeBgrx(255, 0, 0),   MakeBgrx(0, 255, 0),   MakeBgrx(255, 255, 0),
      MakeBgrx(0, 0, 255),     MakeBgrx(255, 0, 255), MakeBgrx(0, 255, 255), MakeBgrx(255, 255, 255)};
  return colours;
}

const std::array<Bgrx, 20>& StaticColours() {
  static const std::array<Bgrx, 20> colours = {
      MakeBgrx(0, 0, 0),       MakeBgrx(128, 0, 0),     MakeBgrx(0, 128, 0),     MakeBgrx(128, 128, 0),
      MakeBgrx(0, 0, 128),     MakeBgrx(128, 0, 128),   MakeBgrx(0, 128, 128),   MakeBgrx(192, 192, 192),
      MakeBgrx(192, 220, 192), MakeBgrx(166, 202, 240), MakeBgrx(255, 251, 240), MakeBgrx(160, 160, 164),
      MakeBgrx(128, 128, 128), MakeBgrx(255, 0, 0),     MakeBgrx(0, 255, 0),     MakeBgrx(255, 255, 0),
      MakeBgrx(0, 0, 255),     MakeBgrx(255, 0, 255),   MakeBgrx(0, 255, 255),   MakeBgrx(255, 255, 255)};
  return colours;
}

const std::array<Bgrx, 256>& DefaultColours256() {
  static const std::array<Bgrx, 256> colours = [] {
    std::array<Bgrx, 256> c{};
    const auto& statics = StaticColours();
    for (int i = 0; i < 10; ++i) {
      c[i] = statics[i];
      c[246 + i] = statics[10 + i];
    }
    // The index k runs on through both loops: the 6x6x6 cube fills 10 to 225 and the twenty greys,
    // 8 to 236 in steps of 12, fill 226 to 245, ending just before the upper statics. In the cube
    // r=1, g=2, b=3 lands at 10 + 36 + 12 + 3 = 61 as (51, 102, 153).
    int k = 10;
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) c[k++] = MakeBgrx(r * 51, g * 51, b * 51);
    for (int i = 0; i < 20; ++i) {
      const unsigned v = static_cast<unsigned>(8 + i * 12);
      c[k++] = MakeBgrx(v, v, v);
    }
    return c;
  }();
  return colours;
}

std::array<Bgrx, 256>& SystemPalette() { return SysPal().colours; }

}  // namespace ZelPlatform::Windows::gdi

namespace ZelPlatform::Windows {

using namespace gdi;

void SetDisplayMode(DisplayMode mode) {
  const GdiLock lock;
  DisplayInfo& d = MutableDisplay();
  d.mode = mode;
  // Cleared before the switch so that leaving the 256-colour mode drops the palette flag; only
  // that case sets it again.
  d.palette = false;
  switch (mode) {
    case DisplayMode::TrueColor32: d.bpp = 32; break;
    case DisplayMode::TrueColor24: d.bpp = 24; break;
    case DisplayMode::HighColor16: d.bpp = 16; break;
    case DisplayMode::Palette256:
      d.bpp = 8;
      d.palette = true;
      break;
    case DisplayMode::Colors16: d.bpp = 4; break;
    case DisplayMode::Monochrome: d.bpp = 1; break;
  }
  ResetSystemPalette();
  // Realizations made on the old display no longer hold.
  (void)Stock();
}

DisplayMode GetDisplayMode() {
  const GdiLock lock;
  return Display().mode;
}

void SetDisplaySize(int width, int height, int pixelsPerInch) {
  const GdiLock lock;
  DisplayInfo& d = MutableDisplay();
  // A floor of 1 on all three values keeps DeviceCaps from dividing by zero and the display from
  // having no area.
  d.width = std::max(1, width);
  d.height = std::max(1, height);
  d.ppi = std::max(1, pixelsPerInch);
}

}  // namespace ZelPlatform::Windows
