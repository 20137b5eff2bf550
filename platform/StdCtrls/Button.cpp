// TButton: the push button's class identity, published properties and look.
#include "StdCtrls.hpp"

namespace StdCtrls {

const Classes::TClassInfo* TButton::StaticClassInfo() {
  static const Classes::TClassInfo info{
      "TButton",
      TCustomControl::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TButton(owner); },
      {Controls::Published::Caption(), Controls::Published::Enabled(), Controls::Published::Font(),
       Controls::Published::Visible(), Controls::Published::OnClick()},
      {}};
  return &info;
}

namespace {
const bool registered = (Classes::RegisterClass(TButton::StaticClassInfo()), true);
}

TButton::TButton(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = {Controls::csSetCaption, Controls::csDoubleClicks, Controls::csOpaque};
  SetColor(clBtnFace);
  SetBounds(Left(), Top(), 75, 25);
}

void TButton::SetPressed(bool value) {
  if (value == FPressed) return;
  FPressed = value;
  Invalidate();
}

void TButton::Paint() {
  TCanvas* canvas = Canvas();
  const TRect face = DrawButtonFace(canvas, ClientRect(), Color(), FPressed);
  canvas->Font()->Assign(Font());
  TRect text = face;
  // The caption moves with the face while it is pressed.
  if (FPressed) text = Graphics::Rect(text.Left + 1, text.Top + 1, text.Right + 1, text.Bottom + 1);
  DrawCaption(canvas, text, Caption(), Enabled());
}

}  // namespace StdCtrls
