// TPanel: bevels, border and caption around a container of controls.
#include <algorithm>

#include "ExtCtrls.hpp"

namespace ZelPlatform::ExtCtrls {

using Classes::Int64;
using Classes::TPropInfo;

// Draws a panel as nested frames around a filled middle with an optional caption, and describes
// the class so that its properties can be read and set by name. The setters store a value, limit
// it where needed and invalidate the control; the drawing waits for Paint. Paint passes one
// shrinking rectangle through Frame3D for the outer bevel, the border and the inner bevel, then
// fills what is left. The property table goes through the same getters and setters, so loaded
// values get the same limits.
const Classes::TEnumTypeInfo TBevelCutInfo{"TBevelCut", {"bvNone", "bvLowered", "bvRaised", "bvSpace"}};

namespace {

// The cast is unchecked: `o` must be a TCustomPanel or a descendant, as it is for the properties
// listed under TPanel.
const TCustomPanel& P(const TObject& o) { return static_cast<const TCustomPanel&>(o); }
TCustomPanel& P(TObject& o) { return static_cast<TCustomPanel&>(o); }

// Values pass through as int ordinals, so the names in TBevelCutInfo have to follow the order of
// the enum.
TPropInfo Bevel(std::string name, TBevelCut (TCustomPanel::*get)() const, void (TCustomPanel::*set)(TBevelCut),
                TBevelCut def) {
  return Classes::EnumProperty(
      std::move(name), &TBevelCutInfo, [get](const TObject& o) { return static_cast<int>((P(o).*get)()); },
      [set](TObject& o, int v) { (P(o).*set)(static_cast<TBevelCut>(v)); }, def);
}

constexpr Graphics::TColor clHighlight = Graphics::clWhite;
constexpr Graphics::TColor clShadow = Graphics::clGray;

}  // namespace

void Frame3D(TCanvas* canvas, TRect& rect, Graphics::TColor topColor, Graphics::TColor bottomColor, Integer width) {
  // Line i of the bevel is the outline of `rect` shrunk by i; there are as many as fit. Only lines
  // that cross what the canvas can reach are drawn, so a bevel as wide as a huge control costs no
  // more than one the size of the canvas.
  const Int64 left = rect.Left, top = rect.Top, right = Int64{rect.Right} - 1, bottom = Int64{rect.Bottom} - 1;
  // A side of n pixels has room for (n + 1) / 2 outlines: 5 pixels give 3, the last one collapsed
  // to a single line. A negative width or an empty rectangle gives 0.
  const Int64 lines = std::max<Int64>(0, std::min({Int64{width}, (right - left + 2) / 2, (bottom - top + 2) / 2}));
  Int64 first = 0, last = lines;
  Windows::RECT reach{};
  const int clip = lines > 0 ? Windows::GetClipBox(canvas->Handle(), &reach) : Windows::NULLREGION;
  // A canvas that reaches nothing (all clipped away, or no context) gets no lines at all.
  if (clip != Windows::SIMPLEREGION) last = 0;
  if (clip == Windows::SIMPLEREGION) {
    const Int64 cl = reach.left, ct = reach.top, cr = Int64{reach.right} - 1, cb = Int64{reach.bottom} - 1;
    // Lines that still enclose the reachable area, and those that no longer meet it.
    first = std::clamp<Int64>(std::min({cl - left, ct - top, right - cr, bottom - cb}), 0, lines);
    last = std::clamp<Int64>(std::min({cr - left, cb - top, right - cl, bottom - ct}) + 1, first, lines);
  }
  Graphics::TPen* pen = canvas->Pen();
  pen->SetWidth(1);
  pen->SetStyle(Graphics::psSolid);
  for (Int64 i = first; i < last; ++i) {
    const auto l = static_cast<Integer>(left + i), t = static_cast<Integer>(top + i);
    const auto r = static_cast<Integer>(right - i), b = static_cast<Integer>(bottom - i);
    pen->SetColor(topColor);
    canvas->Polyline({Graphics::Point(l, b), Graphics::Point(l, t), Graphics::Point(r, t)});
    pen->SetColor(bottomColor);
    // A polyline leaves out its end pixel, so this one runs one past the left edge to cover the
    // bottom left corner. Both corners shared by the two colors thus end up in bottomColor. The
    // clamp matters when the left edge is already the smallest Integer.
    canvas->Polyline({Graphics::Point(r, t), Graphics::Point(r, b), Graphics::Point(Graphics::ClampToInteger(left + i - 1), b)});
  }
  // The rectangle shrinks by the lines that fit, not by those drawn, so the layout inside stays
  // the same whatever part is being repainted.
  const auto n = static_cast<Integer>(lines);
  rect = Graphics::Rect(rect.Left + n, rect.Top + n, rect.Right - n, rect.Bottom - n);
}

const Classes::TClassInfo* TCustomPanel::StaticClassInfo() {
  // No creator function, so this entry cannot make an instance; it serves as the parent of
  // TPanel's. Being a local static, it is built on first use, whatever the order in which files
  // are initialized.
  static const Classes::TClassInfo info{"TCustomPanel", TCustomControl::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

const Classes::TClassInfo* TPanel::StaticClassInfo() {
  static const Classes::TClassInfo info{
      "TPanel",
      TCustomPanel::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TPanel(owner); },
      {Controls::Published::Align(),
       Classes::EnumProperty(
           "Alignment", &Controls::TAlignmentInfo, [](const TObject& o) { return static_cast<int>(P(o).Alignment()); },
           [](TObject& o, int v) { P(o).SetAlignment(static_cast<TAlignment>(v)); }, taCenter),
       Bevel("BevelInner", &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner, bvNone),
       Bevel("BevelOuter", &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter, bvRaised),
       Classes::IntegerProperty(
           "BevelWidth", [](const TObject& o) { return Int64{P(o).BevelWidth()}; },
           [](TObject& o, Int64 v) { P(o).SetBevelWidth(static_cast<Integer>(v)); }, Int64{1}),
       Classes::IntegerProperty(
           "BorderWidth", [](const TObject& o) { return Int64{P(o).BorderWidth()}; },
           [](TObject& o, Int64 v) { P(o).SetBorderWidth(static_cast<Integer>(v)); }, Int64{0}),
       Controls::Published::Caption(), Controls::Published::Color(Graphics::clSilver), Controls::Published::Enabled(),
       Controls::Published::Font(), Controls::Published::Visible(), Controls::Published::OnClick(),
       Controls::Published::OnResize()},
      {}};
  return &info;
}

namespace {
const bool registered = (Classes::RegisterClass(TPanel::StaticClassInfo()), true);
}

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  // This replaces the whole set inherited from the base class. csOpaque relies on Paint covering
  // the full client area with frames and fill.
  FControlStyle = {Controls::csAcceptsControls, Controls::csCaptureMouse, Controls::csClickEvents,
                   Controls::csSetCaption,      Controls::csOpaque,       Controls::csDoubleClicks,
                   Controls::csReplicatable};
  SetBounds(Left(), Top(), 185, 41);
}

void TCustomPanel::SetBevelInner(TBevelCut value) {
  FBevelInner = value;
  Invalidate();
}
void TCustomPanel::SetBevelOuter(TBevelCut value) {
  FBevelOuter = value;
  Invalidate();
}
void TCustomPanel::SetBevelWidth(Integer value) {
  // A bevel is at least one pixel wide, so 0 and -3 both become 1; bvNone is the way to have no
  // bevel.
  FBevelWidth = value < 1 ? 1 : value;
  Invalidate();
}
void TCustomPanel::SetBorderWidth(Integer value) {
  FBorderWidth = value < 0 ? 0 : value;
  Invalidate();
}
void TCustomPanel::SetAlignment(TAlignment value) {
  FAlignment = value;
  Invalidate();
}

void TCustomPanel::Paint() {
  TCanvas* canvas = Canvas();
  // Each step takes its width off this rectangle. In a 185 by 41 client area, an outer bevel of 1,
  // a border of 3 and an inner bevel of 1 leave (5, 5, 180, 36) for the fill and caption.
  TRect rect = ClientRect();
  auto bevel = [&](TBevelCut cut) {
    // bvNone takes no room, while bvSpace takes the bevel's width and paints it in the panel's own
    // color.
    if (cut == bvNone) return;
    const bool lowered = cut == bvLowered;
    const Graphics::TColor top = cut == bvSpace ? Color() : lowered ? clShadow : clHighlight;
    const Graphics::TColor bottom = cut == bvSpace ? Color() : lowered ? clHighlight : clShadow;
    Frame3D(canvas, rect, top, bottom, FBevelWidth);
  };
  bevel(FBevelOuter);
  Frame3D(canvas, rect, Color(), Color(), FBorderWidth);
  bevel(FBevelInner);
  canvas->Brush()->SetColor(Color());
  canvas->Brush()->SetStyle(Graphics::bsSolid);
  canvas->FillRect(rect);
  if (Caption().empty()) return;
  // The font has to be set before the text is measured, or the caption would be placed by the size
  // of another font.
  canvas->Font()->Assign(Font());
  canvas->Brush()->SetStyle(Graphics::bsClear);
  const Integer tw = canvas->TextWidth(Caption());
  const Integer th = canvas->TextHeight(Caption());
  Integer x = rect.Left;
  // A caption too wide for the rectangle sticks out evenly: 60 pixels in 40 start 10 left of the
  // edge.
  if (FAlignment == taCenter) x = rect.Left + (rect.Width() - tw) / 2;
  else if (FAlignment == taRightJustify) x = rect.Right - tw;
  canvas->TextOut(x, rect.Top + (rect.Height() - th) / 2, Caption());
}

}  // namespace ZelPlatform::ExtCtrls
