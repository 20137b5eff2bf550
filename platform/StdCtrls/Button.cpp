// TButton: the push button's class identity, published properties and look.
#include "StdCtrls.hpp"

namespace ZelPlatform::StdCtrls {

const Classes::TClassInfo* TButton::StaticClassInfo() {
  static const Classes::TClassInfo info{
      "TButton",
      TCustomControl::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TButton(owner); },
      {Controls::Published::Caption(), Controls::Published::Enabled(), Controls::Published::Font(),
       Controls::Published::TabOrder(), Controls::Published::TabStop(true), Controls::Published::Visible(),
       Controls::Published::OnClick(), Controls::Published::OnMouseDown(), Controls::Published::OnMouseMove(),
       Controls::Published::OnMouseUp()},
      {}};
  return &info;
}

namespace {
const bool registered = (Classes::RegisterClass(TButton::StaticClassInfo()), true);
}

TButton::TButton(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = {Controls::csCaptureMouse, Controls::csClickEvents, Controls::csSetCaption, Controls::csDoubleClicks,
                   Controls::csOpaque};
  SetColor(clBtnFace);
  SetTabStop(true);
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
  if (Focused()) {
    // The focus: a dotted frame inside the edge.
    canvas->Brush()->SetStyle(Graphics::bsClear);
    canvas->Pen()->SetColor(Graphics::clBlack);
    canvas->Pen()->SetStyle(Graphics::psDot);
    canvas->Pen()->SetWidth(1);
    canvas->Rectangle(face.Left + 2, face.Top + 2, face.Right - 2, face.Bottom - 2);
    canvas->Pen()->SetStyle(Graphics::psSolid);
  }
}

// The left button presses the face while it is held over the button; TControl clicks on its
// release over it.
void TButton::MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, Integer X, Integer Y) {
  if (Button == Controls::mbLeft) SetPressed(true);
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TButton::MouseMove(Controls::TShiftState Shift, Integer X, Integer Y) {
  if (ControlState().Contains(Controls::csClicked)) SetPressed(X >= 0 && X < Width() && Y >= 0 && Y < Height());
  TCustomControl::MouseMove(Shift, X, Y);
}

void TButton::MouseUp(Controls::TMouseButton Button, Controls::TShiftState Shift, Integer X, Integer Y) {
  if (Button == Controls::mbLeft) SetPressed(false);
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

// Space presses the button and clicks it when released; Enter clicks it at once.
void TButton::KeyDown(Controls::WORD& Key, Controls::TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  if (Key == Windows::VK_SPACE) {
    FSpaceDown = true;
    SetPressed(true);
  } else if (Key == Windows::VK_RETURN) {
    Click();
  }
}

void TButton::KeyUp(Controls::WORD& Key, Controls::TShiftState Shift) {
  TCustomControl::KeyUp(Key, Shift);
  if (Key != Windows::VK_SPACE || !FSpaceDown) return;
  FSpaceDown = false;
  SetPressed(false);
  Click();
}

void TButton::DoExit() {
  FSpaceDown = false;
  SetPressed(false);
  TCustomControl::DoExit();
}

}  // namespace ZelPlatform::StdCtrls
