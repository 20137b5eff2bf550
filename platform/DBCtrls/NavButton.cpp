// TNavButton: a navigator's button and the glyph it shows.
#include <vector>

#include "DBCtrls.hpp"
#include "StdCtrls.hpp"

namespace ZelPlatform::DBCtrls {

using Graphics::TPoint;
using SysUtils::Integer;

namespace {

// A glyph in a box of 11 x 11 pixels: filled polygons, then lines two pixels wide.
struct TGlyph {
  std::vector<std::vector<TPoint>> Filled;
  std::vector<std::vector<TPoint>> Lines;
};

std::vector<TPoint> Bar(Integer left, Integer top, Integer right, Integer bottom) {
  return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

// One glyph per button, in the order of TNavigateBtn.
const TGlyph& GlyphOf(TNavigateBtn button) {
  static const TGlyph glyphs[] = {
      {{Bar(2, 1, 3, 9), {{8, 1}, {8, 9}, {4, 5}}}, {}},  // first: a bar and a left arrow
      {{{{7, 1}, {7, 9}, {3, 5}}}, {}},                   // prior: a left arrow
      {{{{3, 1}, {3, 9}, {7, 5}}}, {}},                   // next: a right arrow
      {{{{2, 1}, {2, 9}, {6, 5}}, Bar(7, 1, 8, 9)}, {}},  // last: a right arrow and a bar
      {{Bar(1, 4, 9, 6), Bar(4, 1, 6, 9)}, {}},           // insert: a plus
      {{Bar(1, 4, 9, 6)}, {}},                            // delete: a minus
      {{{{1, 7}, {9, 7}, {5, 2}}}, {}},                   // edit: an up arrow
      {{}, {{{1, 5}, {4, 8}, {9, 2}}}},                   // post: a tick
      {{}, {{{2, 2}, {8, 8}}, {{8, 2}, {2, 8}}}},         // cancel: a cross
      {{{{6, 0}, {10, 3}, {6, 5}}}, {{{7, 2}, {3, 2}, {1, 5}, {3, 8}, {7, 8}, {9, 6}}}},  // refresh: a round arrow
  };
  return glyphs[button];
}

void DrawGlyph(Graphics::TCanvas* canvas, const TGlyph& glyph, Integer x, Integer y, Graphics::TColor colour) {
  auto placed = [x, y](const std::vector<TPoint>& points) {
    std::vector<TPoint> out;
    for (TPoint p : points) out.push_back({p.X + x, p.Y + y});
    return out;
  };
  canvas->Brush()->SetStyle(Graphics::bsSolid);
  canvas->Brush()->SetColor(colour);
  canvas->Pen()->SetColor(colour);
  canvas->Pen()->SetStyle(Graphics::psSolid);
  canvas->Pen()->SetWidth(1);
  for (const auto& polygon : glyph.Filled) canvas->Polygon(placed(polygon));
  canvas->Pen()->SetWidth(2);
  for (const auto& line : glyph.Lines) canvas->Polyline(placed(line));
  canvas->Pen()->SetWidth(1);
}

}  // namespace

const Classes::TClassInfo* TNavButton::StaticClassInfo() {
  static const Classes::TClassInfo info{"TNavButton", TGraphicControl::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

TNavButton::TNavButton(TDBNavigator* navigator, TNavigateBtn index)
    : TGraphicControl(navigator), FNavigator(navigator), FIndex(index) {
  FControlStyle = {Controls::csCaptureMouse, Controls::csClickEvents, Controls::csOpaque};
}

void TNavButton::SetPressed(bool value) {
  if (value == FPressed) return;
  FPressed = value;
  Invalidate();
}

void TNavButton::Click() {
  if (Enabled()) FNavigator->BtnClick(FIndex);
}

void TNavButton::MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, Integer X, Integer Y) {
  if (Button == Controls::mbLeft) SetPressed(true);
  TGraphicControl::MouseDown(Button, Shift, X, Y);
}

void TNavButton::MouseMove(Controls::TShiftState Shift, Integer X, Integer Y) {
  if (ControlState().Contains(Controls::csClicked)) SetPressed(X >= 0 && X < Width() && Y >= 0 && Y < Height());
  TGraphicControl::MouseMove(Shift, X, Y);
}

void TNavButton::MouseUp(Controls::TMouseButton Button, Controls::TShiftState Shift, Integer X, Integer Y) {
  if (Button == Controls::mbLeft) SetPressed(false);
  TGraphicControl::MouseUp(Button, Shift, X, Y);
}

void TNavButton::Paint() {
  Graphics::TCanvas* canvas = Canvas();
  const Graphics::TRect face = StdCtrls::DrawButtonFace(canvas, ClientRect(), StdCtrls::clBtnFace, FPressed);
  const Integer shift = FPressed ? 1 : 0;
  const Integer x = face.Left + (face.Width() - 11) / 2 + shift;
  const Integer y = face.Top + (face.Height() - 11) / 2 + shift;
  const TGlyph& glyph = GlyphOf(FIndex);
  if (Enabled()) {
    DrawGlyph(canvas, glyph, x, y, Graphics::clBlack);
    return;
  }
  DrawGlyph(canvas, glyph, x + 1, y + 1, StdCtrls::clBtnHighlight);
  DrawGlyph(canvas, glyph, x, y, StdCtrls::clGrayText);
}

}  // namespace ZelPlatform::DBCtrls
