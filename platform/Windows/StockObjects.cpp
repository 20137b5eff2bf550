// The stock brushes, pens, fonts, palette and bitmap, made on first use and never deleted.
#include <cstring>

#include "GdiInternal.hpp"

namespace ZelPlatform::Windows::gdi {

namespace {

LOGFONT MakeLogFont(LONG height, LONG weight, const char* face, BYTE pitch) {
  LOGFONT f{};
  f.lfHeight = height;
  f.lfWeight = weight;
  f.lfPitchAndFamily = pitch;
  // At most LF_FACESIZE - 1 characters are copied into a zeroed structure, so the name stays
  // terminated even when it is cut.
  std::strncpy(f.lfFaceName, face, LF_FACESIZE - 1);
  return f;
}

}  // namespace

// The lambda runs once, on the first call, and the language makes other threads wait for it. The
// result is held by a plain pointer, so no destructor runs at exit and the handles stay usable
// until the end.
const StockObjects& Stock() {
  static StockObjects* stock = [] {
    auto* s = new StockObjects;
    auto brush = [&](int index, UINT style, COLORREF colour) {
      auto b = std::make_unique<Brush>();
      b->log = LOGBRUSH{style, colour, 0};
      // The stock mark and the other fields are set before the move, since ownership passes to the
      // table and the local pointer is empty afterwards.
      b->stock = true;
      s->objects[index] = Brushes().Add(std::move(b));
      // Each helper also counts what it made under its kind, so an object added here without its
      // helper needs the same step.
      ++s->counts[static_cast<int>(GdiKind::Brush)];
    };
    brush(WHITE_BRUSH, BS_SOLID, RGB(255, 255, 255));
    brush(LTGRAY_BRUSH, BS_SOLID, RGB(192, 192, 192));
    brush(GRAY_BRUSH, BS_SOLID, RGB(128, 128, 128));
    brush(DKGRAY_BRUSH, BS_SOLID, RGB(64, 64, 64));
    brush(BLACK_BRUSH, BS_SOLID, RGB(0, 0, 0));
    brush(NULL_BRUSH, BS_NULL, 0);
    auto pen = [&](int index, UINT style, COLORREF colour) {
      auto p = std::make_unique<Pen>();
      p->log = LOGPEN{style, POINT{0, 0}, colour};
      p->style = style;
      p->stock = true;
      s->objects[index] = Pens().Add(std::move(p));
      ++s->counts[static_cast<int>(GdiKind::Pen)];
    };
    pen(WHITE_PEN, PS_SOLID, RGB(255, 255, 255));
    pen(BLACK_PEN, PS_SOLID, RGB(0, 0, 0));
    pen(NULL_PEN, PS_NULL, 0);
    auto font = [&](int index, const LOGFONT& log) {
      auto f = std::make_unique<Font>();
      f->log = log;
      f->stock = true;
      s->objects[index] = Fonts().Add(std::move(f));
      ++s->counts[static_cast<int>(GdiKind::Font)];
    };
    font(OEM_FIXED_FONT, MakeLogFont(12, FW_NORMAL, "Terminal", 1));
    font(ANSI_FIXED_FONT, MakeLogFont(12, FW_NORMAL, "Courier", 1));
    font(ANSI_VAR_FONT, MakeLogFont(12, FW_NORMAL, "MS Sans Serif", 2));
    font(SYSTEM_FONT, MakeLogFont(16, FW_BOLD, "System", 2));
    font(DEVICE_DEFAULT_FONT, MakeLogFont(16, FW_BOLD, "System", 2));
    font(SYSTEM_FIXED_FONT, MakeLogFont(16, FW_NORMAL, "Fixedsys", 1));
    // A negative height asks for the character height, without internal leading; the positive ones
    // above are cell heights.
    font(DEFAULT_GUI_FONT, MakeLogFont(-11, FW_NORMAL, "MS Shell Dlg", 2));
    auto palette = std::make_unique<Palette>();
    for (Bgrx c : StaticColours()) {
      palette->entries.push_back(
          PALETTEENTRY{static_cast<BYTE>(R(c)), static_cast<BYTE>(G(c)), static_cast<BYTE>(B(c)), 0});
    }
    // Pairs each of the 20 entries with its system palette index: 0 to 9 map to themselves and 10
    // to 19 map to 246 to 255, the two ends of the palette.
    for (int i = 0; i < 20; ++i) palette->systemIndex.push_back(static_cast<std::uint8_t>(i < 10 ? i : 236 + i));
    palette->realized = true;
    palette->stock = true;
    s->objects[DEFAULT_PALETTE] = Palettes().Add(std::move(palette));
    ++s->counts[static_cast<int>(GdiKind::Palette)];
    auto bitmap = MakeBitmap(1, 1, 1);
    bitmap->stock = true;
    // The one-pixel, one-bit bitmap has a field of its own instead of a place in the objects
    // array.
    s->defaultBitmap = Bitmaps().Add(std::move(bitmap));
    ++s->counts[static_cast<int>(GdiKind::Bitmap)];
    return s;
  }();
  return *stock;
}

// Going through Stock() creates the palette if nothing has asked for a stock object yet.
Palette* DefaultPalette() { return Palettes().Find(Stock().objects[DEFAULT_PALETTE]); }

}  // namespace ZelPlatform::Windows::gdi
