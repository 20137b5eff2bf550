// The face of a button and its caption, as every button of the platform paints them.
#include "ExtCtrls.hpp"
#include "StdCtrls.hpp"

namespace ZelPlatform::StdCtrls {

TRect DrawButtonFace(TCanvas* canvas, const TRect& rect, Graphics::TColor face, bool down) {
  canvas->Brush()->SetColor(face);
  canvas->Brush()->SetStyle(Graphics::bsSolid);
  canvas->FillRect(rect);
  TRect inner = rect;
  if (down) {
    ExtCtrls::Frame3D(canvas, inner, cl3DDkShadow, clBtnHighlight, 1);
    ExtCtrls::Frame3D(canvas, inner, clBtnShadow, face, 1);
  } else {
    ExtCtrls::Frame3D(canvas, inner, clBtnHighlight, cl3DDkShadow, 1);
    ExtCtrls::Frame3D(canvas, inner, face, clBtnShadow, 1);
  }
  return inner;
}

void DrawCaption(TCanvas* canvas, const TRect& rect, const std::string& text, bool enabled) {
  if (text.empty()) return;
  canvas->Brush()->SetStyle(Graphics::bsClear);
  const Integer x = rect.Left + (rect.Width() - canvas->TextWidth(text)) / 2;
  const Integer y = rect.Top + (rect.Height() - canvas->TextHeight(text)) / 2;
  if (enabled) {
    canvas->TextOut(x, y, text);
    return;
  }
  // Greyed: engraved into the face, a highlight below and to the right of the grey text.
  canvas->Font()->SetColor(clBtnHighlight);
  canvas->TextOut(x + 1, y + 1, text);
  canvas->Font()->SetColor(clGrayText);
  canvas->TextOut(x, y, text);
}

}  // namespace ZelPlatform::StdCtrls
