// ExtCtrls: the image control, which shows a picture, and the panel, which holds other controls.
#pragma once

#include <memory>
#include <string>

#include "Controls.hpp"
#include "Graphics.hpp"

namespace ZelPlatform::ExtCtrls {

using Classes::TComponent;
using Classes::TObject;
using Controls::Integer;
using Graphics::TCanvas;
using Graphics::TPicture;
using Graphics::TRect;

// ---------------------------------------------------------------------------------------------
// TImage: a graphic control that draws its picture.
//
// The picture is owned; its OnChange is the image's PictureChanged (a descendant may put its own
// handler in its place and call the saved one from there) and its OnProgress the image's Progress.
// Where the picture goes (DestRect): at its own size at the top left; scaled to the client area
// with Stretch; scaled down to fit, keeping its aspect ratio, with Proportional (also without
// Stretch when it is larger than the control); centred with Center. Transparent draws a bitmap
// without its transparent colour (the colour of its bottom-left pixel). At design time a dashed
// frame shows the control's bounds.
class TImage : public Controls::TGraphicControl {
 public:
  explicit TImage(TComponent* AOwner);
  ~TImage() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  TPicture* Picture() const { return FPicture.get(); }
  void SetPicture(TPicture* value) { FPicture->Assign(value); }
  // The picture's bitmap canvas, for drawing into the image. An empty picture first gets a bitmap
  // of the control's size; a picture holding another kind of graphic raises EInvalidOperation.
  TCanvas* Canvas();

  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  bool Center() const { return FCenter; }
  void SetCenter(bool value);
  bool Stretch() const { return FStretch; }
  void SetStretch(bool value);
  bool Proportional() const { return FProportional; }
  void SetProportional(bool value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);
  // Draws the picture while it loads, at each progress notification that asks for a redraw.
  bool IncrementalDisplay() const { return FIncrementalDisplay; }
  void SetIncrementalDisplay(bool value) { FIncrementalDisplay = value; }

  // Where Paint puts the picture, in the control's coordinates; and where it would put a picture of
  // width x height.
  TRect DestRect() const;
  TRect DestRectFor(Integer width, Integer height) const;

  Graphics::TProgressEvent OnProgress;

 protected:
  void Paint() override;
  // The picture changed: the control takes the picture's size with AutoSize, and repaints.
  virtual void PictureChanged(TObject* Sender);
  // The picture's progress: a redraw with IncrementalDisplay, then OnProgress.
  virtual void Progress(TObject* Sender, Graphics::TProgressStage Stage, SysUtils::Byte PercentDone, bool RedrawNow,
                        const TRect& R, const std::string& Msg);
  void Resize() override;

 private:
  // csOpaque when the picture covers the whole control, so that its parent need not erase there.
  void UpdateOpaque();
  void DrawTransparent(TCanvas* canvas, const TRect& dest, Graphics::TBitmap* bitmap);

  std::unique_ptr<TPicture> FPicture;
  bool FAutoSize = false;
  bool FCenter = false;
  bool FStretch = false;
  bool FProportional = false;
  bool FTransparent = false;
  bool FIncrementalDisplay = false;
  bool FDrawing = false;
};

// ---------------------------------------------------------------------------------------------
// TPanel: a windowed control that holds other controls, with bevels and a centred caption.

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
using Controls::taCenter;
using Controls::taLeftJustify;
using Controls::TAlignment;
using Controls::taRightJustify;
inline const Classes::TEnumTypeInfo& TAlignmentInfo = Controls::TAlignmentInfo;
extern const Classes::TEnumTypeInfo TBevelCutInfo;

class TCustomPanel : public Controls::TCustomControl {
 public:
  explicit TCustomPanel(TComponent* AOwner);
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut value);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut value);
  Integer BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(Integer value);
  Integer BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(Integer value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);

 protected:
  void Paint() override;

 private:
  TBevelCut FBevelInner = bvNone;
  TBevelCut FBevelOuter = bvRaised;
  Integer FBevelWidth = 1;
  Integer FBorderWidth = 0;
  TAlignment FAlignment = taCenter;
};

class TPanel : public TCustomPanel {
 public:
  explicit TPanel(TComponent* AOwner) : TCustomPanel(AOwner) {}
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
};

// Draws a bevel of `width` lines inside `rect` (top and left in `topColor`, bottom and right in
// `bottomColor`) and shrinks `rect` to what is inside it.
void Frame3D(TCanvas* canvas, TRect& rect, Graphics::TColor topColor, Graphics::TColor bottomColor, Integer width);

}  // namespace ZelPlatform::ExtCtrls
