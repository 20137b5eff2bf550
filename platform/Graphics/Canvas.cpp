// TCanvas: drawing operations over a device context, with the canvas' pen, brush and font selected
// into it on demand.
#include "Graphics.hpp"

namespace ZelPlatform::Graphics {

using Classes::TClassInfo;

// Draws on a device context the canvas borrows, and keeps its pen, brush and font in step with
// what is selected there. A drawing method first gets the context ready through RequiredState or
// Handle, then calls Changing, makes the GDI call and calls Changed. FState records which of the
// canvas' objects are selected, and the FOld fields keep the context's own objects for putting
// back. ObjectChanged undoes a selection when a pen, brush or font changes, so the next operation
// that needs it selects the new handle.
const TClassInfo* TCanvas::StaticClassInfo() {
  static const TClassInfo info{"TCanvas", Classes::TPersistent::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

TCanvas::TCanvas() : FFont(new TFont()), FPen(new TPen()), FBrush(new TBrush()) {
  // All three objects share one handler, and ObjectChanged tells them apart by the sender.
  const auto handler = Classes::TNotifyEvent::Method(this, &TCanvas::ObjectChanged);
  FFont->OnChange = handler;
  FPen->OnChange = handler;
  FBrush->OnChange = handler;
}

TCanvas::~TCanvas() {
  // Descendants detach in their own destructors; this covers a plain canvas.
  SetHandle(0);
}

HDC TCanvas::Handle() {
  // CreateHandle does nothing in this class, so a plain canvas without a context goes on to the
  // exception.
  if (!FHandle) CreateHandle();
  if (!FHandle) throw EInvalidGraphicOperation("Canvas does not allow drawing");
  return FHandle;
}

void TCanvas::SetHandle(HDC value) {
  if (value == FHandle) return;
  // Must run before FHandle is replaced, because the saved objects belong to the old context.
  if (FHandle) DeselectObjects();
  FHandle = value;
}

void TCanvas::DeselectObjects() {
  if (FState & csPen) Windows::SelectObject(FHandle, FOldPen);
  if (FState & csBrush) Windows::SelectObject(FHandle, FOldBrush);
  if (FState & csFont) Windows::SelectObject(FHandle, FOldFont);
  FState = 0;
  FOldPen = FOldBrush = FOldFont = 0;
}

void TCanvas::ObjectChanged(TObject* sender) {
  if (!FHandle) return;
  // The object's handle is about to be deleted: put the context's own object back first.
  if (sender == FPen.get() && (FState & csPen)) {
    Windows::SelectObject(FHandle, FOldPen);
    // With the bit cleared, the next RequiredState asks the pen for its handle again and selects
    // it.
    FState &= ~csPen;
  } else if (sender == FBrush.get() && (FState & csBrush)) {
    Windows::SelectObject(FHandle, FOldBrush);
    FState &= ~csBrush;
  } else if (sender == FFont.get() && (FState & csFont)) {
    Windows::SelectObject(FHandle, FOldFont);
    FState &= ~csFont;
  }
}

// Selects only what is asked for and not yet selected. With the pen already in (FState 1) and pen
// and brush wanted (state 3), just the brush is selected and FState becomes 3. Handle raises
// before anything is touched when there is no context.
void TCanvas::RequiredState(unsigned state) {
  const HDC dc = Handle();
  if ((state & csPen) && !(FState & csPen)) {
    FOldPen = Windows::SelectObject(dc, FPen->Handle());
    FState |= csPen;
  }
  if ((state & csBrush) && !(FState & csBrush)) {
    FOldBrush = Windows::SelectObject(dc, FBrush->Handle());
    FState |= csBrush;
  }
  if ((state & csFont) && !(FState & csFont)) {
    FOldFont = Windows::SelectObject(dc, FFont->Handle());
    FState |= csFont;
  }
  if (state & csBrush) {
    // The background of hatches and text follows the brush.
    Windows::SetBkColor(dc, ColorToRGB(FBrush->Color()));
    Windows::SetBkMode(dc, FBrush->Style() == bsClear ? Windows::TRANSPARENT : Windows::OPAQUE);
  }
  if (state & csFont) Windows::SetTextColor(dc, ColorToRGB(FFont->Color()));
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

TPoint TCanvas::PenPos() {
  Windows::POINT p{0, 0};
  const HDC dc = Handle();
  // MoveToEx reports the old position only while setting a new one, so the first call moves to 0,0
  // to learn it and the second moves back.
  Windows::MoveToEx(dc, 0, 0, &p);
  Windows::MoveToEx(dc, p.x, p.y, nullptr);
  return TPoint{p.x, p.y};
}

void TCanvas::FillRect(const TRect& rect) {
  RequiredState(csBrush);
  Changing();
  const Windows::RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
  Windows::FillRect(FHandle, &r, FBrush->Handle());
  Changed();
}

void TCanvas::Rectangle(Integer x1, Integer y1, Integer x2, Integer y2) {
  RequiredState(csPen | csBrush);
  Changing();
  Windows::Rectangle(FHandle, x1, y1, x2, y2);
  Changed();
}

void TCanvas::Ellipse(Integer x1, Integer y1, Integer x2, Integer y2) {
  RequiredState(csPen | csBrush);
  Changing();
  Windows::Ellipse(FHandle, x1, y1, x2, y2);
  Changed();
}

namespace {
std::vector<Windows::POINT> ToPoints(const std::vector<TPoint>& points) {
  std::vector<Windows::POINT> out;
  out.reserve(points.size());
  for (const TPoint& p : points) out.push_back(Windows::POINT{p.X, p.Y});
  return out;
}
}  // namespace

void TCanvas::Polygon(const std::vector<TPoint>& points) {
  RequiredState(csPen | csBrush);
  // An empty list draws nothing and fires neither event, but a canvas without a context has
  // already raised.
  if (points.empty()) return;
  Changing();
  const auto pts = ToPoints(points);
  Windows::Polygon(FHandle, pts.data(), static_cast<int>(pts.size()));
  Changed();
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
  RequiredState(csPen);
  if (points.empty()) return;
  Changing();
  const auto pts = ToPoints(points);
  Windows::Polyline(FHandle, pts.data(), static_cast<int>(pts.size()));
  Changed();
}

// Moves the position without drawing, so it needs no pen and fires no events.
void TCanvas::MoveTo(Integer x, Integer y) { Windows::MoveToEx(Handle(), x, y, nullptr); }

void TCanvas::LineTo(Integer x, Integer y) {
  RequiredState(csPen);
  Changing();
  Windows::LineTo(FHandle, x, y);
  Changed();
}

void TCanvas::TextOut(Integer x, Integer y, const std::string& text) {
  RequiredState(csFont | csBrush);
  Changing();
  // The length is passed explicitly, so a zero byte does not end the text.
  Windows::TextOut(FHandle, x, y, text.data(), static_cast<int>(text.size()));
  Changed();
}

Integer TCanvas::TextWidth(const std::string& text) {
  RequiredState(csFont);
  Windows::SIZE size{0, 0};
  Windows::GetTextExtentPoint32(FHandle, text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

Integer TCanvas::TextHeight(const std::string& text) {
  RequiredState(csFont);
  Windows::SIZE size{0, 0};
  Windows::GetTextExtentPoint32(FHandle, text.data(), static_cast<int>(text.size()), &size);
  return size.cy;
}

void TCanvas::Draw(Integer x, Integer y, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  // A 30 by 40 graphic at 10,20 gets the rectangle 10,20,40,60, which is its own size.
  StretchDraw(Bounds(x, y, graphic->Width(), graphic->Height()), graphic);
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  // Called for its effect: a missing context is created, or raises, before OnChanging fires.
  Handle();
  Changing();
  graphic->Draw(this, rect);
  Changed();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source) {
  if (!canvas) return;
  // Both contexts are obtained before Changing, so a failure on either canvas fires no event on
  // this one.
  const HDC src = canvas->Handle();
  const HDC dc = Handle();
  Changing();
  Windows::StretchBlt(dc, dest.Left, dest.Top, dest.Width(), dest.Height(), src, source.Left, source.Top,
                      source.Width(), source.Height(), Windows::SRCCOPY);
  Changed();
}

TColor TCanvas::Pixels(Integer x, Integer y) {
  const Windows::COLORREF c = Windows::GetPixel(Handle(), x, y);
  // CLR_INVALID is GetPixel's failure value, as for a point outside the clipping region.
  return c == Windows::CLR_INVALID ? -1 : static_cast<TColor>(c);
}

void TCanvas::SetPixels(Integer x, Integer y, TColor color) {
  const HDC dc = Handle();
  Changing();
  Windows::SetPixel(dc, x, y, ColorToRGB(color));
  Changed();
}

}  // namespace ZelPlatform::Graphics
