// StdCtrls: the push button, and the drawing of a button's face that other buttons share.
#pragma once

#include <string>

#include "Controls.hpp"
#include "Graphics.hpp"

namespace ZelPlatform::StdCtrls {

using Classes::TComponent;
using Controls::Integer;
using Graphics::TCanvas;
using Graphics::TRect;

// The colours of the default look.
constexpr Graphics::TColor clBtnFace = Graphics::clSilver;
constexpr Graphics::TColor clBtnHighlight = Graphics::clWhite;
constexpr Graphics::TColor clBtnShadow = Graphics::clGray;
constexpr Graphics::TColor cl3DDkShadow = Graphics::clBlack;
constexpr Graphics::TColor clGrayText = Graphics::clGray;

// Draws a button's face into `rect`: filled with `face`, a two-line 3-D edge raised (or sunken when
// `down`), and returns the area inside the edge.
TRect DrawButtonFace(TCanvas* canvas, const TRect& rect, Graphics::TColor face, bool down);
// Draws `text` centred in `rect` with the canvas's font; greyed (embossed) when not `enabled`.
void DrawCaption(TCanvas* canvas, const TRect& rect, const std::string& text, bool enabled);

// ---------------------------------------------------------------------------------------------
// TButton: a windowed push button. A click (Click, a left button pressed and released over it, or
// Space or Enter while it has the focus) raises OnClick; a disabled button takes no input. It paints
// the default look: the face, a raised 3-D edge (sunken while pressed), a frame while it has the
// focus, and its caption centred, greyed when disabled.
class TButton : public Controls::TCustomControl {
 public:
  explicit TButton(TComponent* AOwner);
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  // Shown pressed: while the left button or Space holds it down over the button.
  bool Pressed() const { return FPressed; }

 protected:
  void Paint() override;
  void MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(Controls::TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(Controls::TMouseButton Button, Controls::TShiftState Shift, Integer X, Integer Y) override;
  void KeyDown(Controls::WORD& Key, Controls::TShiftState Shift) override;
  void KeyUp(Controls::WORD& Key, Controls::TShiftState Shift) override;
  void DoExit() override;

 private:
  void SetPressed(bool value);
  bool FPressed = false;
  bool FSpaceDown = false;
};

}  // namespace ZelPlatform::StdCtrls
