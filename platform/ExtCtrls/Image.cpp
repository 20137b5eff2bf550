// TImage: the picture, where it goes, and how it is drawn.
#include <algorithm>
#include <vector>

#include "ExtCtrls.hpp"

namespace ZelPlatform::ExtCtrls {

using Classes::Int64;
using Classes::TPropInfo;
using Controls::TControlStyleItem;
using Windows::HDC;

namespace {

const TImage& I(const TObject& o) { return static_cast<const TImage&>(o); }
TImage& I(TObject& o) { return static_cast<TImage&>(o); }

// Makes a Boolean property from a pair of member functions. Its default of false matches the value
// these fields start with in the class.
TPropInfo Flag(std::string name, bool (TImage::*get)() const, void (TImage::*set)(bool)) {
  return Classes::BooleanProperty(
      std::move(name), [get](const TObject& o) { return (I(o).*get)(); }, [set](TObject& o, bool v) { (I(o).*set)(v); },
      false);
}

}  // namespace

const Classes::TClassInfo* TImage::StaticClassInfo() {
  static const Classes::TClassInfo info{
      "TImage",
      TGraphicControl::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TImage(owner); },
      {Controls::Published::Align(), Flag("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize),
       Flag("Center", &TImage::Center, &TImage::SetCenter), Controls::Published::Enabled(),
       Flag("IncrementalDisplay", &TImage::IncrementalDisplay, &TImage::SetIncrementalDisplay),
       Classes::ObjectProperty("Picture", [](const TObject& o) -> Classes::TPersistent* { return I(o).Picture(); }),
       Flag("Proportional", &TImage::Proportional, &TImage::SetProportional),
       Flag("Stretch", &TImage::Stretch, &TImage::SetStretch),
       Flag("Transparent", &TImage::Transparent, &TImage::SetTransparent), Controls::Published::Visible(),
       Controls::Published::OnClick(),
       Classes::EventProperty<TImage, Graphics::TProgressEvent>(
           "OnProgress", +[](TImage& c) -> Graphics::TProgressEvent& { return c.OnProgress; })},
      {}};
  return &info;
}

namespace {
const bool registered = (Classes::RegisterClass(TImage::StaticClassInfo()), true);
}

// The picture is made in the initialiser list, so it exists when SetBounds leads to Resize, which
// reads it through UpdateOpaque.
TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(std::make_unique<TPicture>()) {
  FControlStyle.Include(Controls::csReplicatable);
  FPicture->OnChange = Classes::TNotifyEvent::Method(this, &TImage::PictureChanged);
  FPicture->OnProgress = Graphics::TProgressEvent::Method(this, &TImage::Progress);
  SetBounds(Left(), Top(), 105, 105);
}

TImage::~TImage() {
  // The picture's notifications must not reach a control that is going away.
  FPicture->OnChange.Clear();
  FPicture->OnProgress.Clear();
}

TCanvas* TImage::Canvas() {
  if (!FPicture->Graphic()) {
    Graphics::TBitmap bitmap;
    bitmap.SetWidth(Width());
    bitmap.SetHeight(Height());
    FPicture->SetGraphic(&bitmap);
  }
  // Fetched again from the picture, because the local bitmap above is gone once its block ends.
  auto* bitmap = dynamic_cast<Graphics::TBitmap*>(FPicture->Graphic());
  if (!bitmap) throw Controls::EInvalidOperation("Can only modify an image if it contains a bitmap");
  return bitmap->Canvas();
}

// Like the setters below, this goes through PictureChanged, which applies the size, the opaque
// style and the repaint together. Turning AutoSize off leaves the control at its present size.
void TImage::SetAutoSize(bool value) {
  if (value == FAutoSize) return;
  FAutoSize = value;
  PictureChanged(this);
}

void TImage::SetCenter(bool value) {
  if (value == FCenter) return;
  FCenter = value;
  PictureChanged(this);
}

void TImage::SetStretch(bool value) {
  if (value == FStretch) return;
  FStretch = value;
  PictureChanged(this);
}

void TImage::SetProportional(bool value) {
  if (value == FProportional) return;
  FProportional = value;
  PictureChanged(this);
}

void TImage::SetTransparent(bool value) {
  if (value == FTransparent) return;
  FTransparent = value;
  PictureChanged(this);
}

TRect TImage::DestRect() const { return DestRectFor(FPicture->Width(), FPicture->Height()); }

TRect TImage::DestRectFor(Integer w, Integer h) const {
  const Integer cw = ClientWidth();
  const Integer ch = ClientHeight();
  if (FStretch || (FProportional && (w > cw || h > ch))) {
    if (FProportional && w > 0 && h > 0) {
      // The largest size of the picture's shape that fits the client area.
      if (Int64{w} * ch > Int64{h} * cw) {
        h = static_cast<Integer>(Int64{h} * cw / w);
        w = cw;
      } else {
        w = static_cast<Integer>(Int64{w} * ch / h);
        h = ch;
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  TRect r = Graphics::Rect(0, 0, w, h);
  if (FCenter) {
    const Integer dx = (cw - w) / 2;
    const Integer dy = (ch - h) / 2;
    r = Graphics::Rect(dx, dy, dx + w, dy + h);
  }
  return r;
}

void TImage::Paint() {
  // The base class's canvas is named in full because TImage::Canvas hides it and would return the
  // picture's own canvas.
  TCanvas* canvas = TGraphicControl::Canvas();
  if (ComponentState().Contains(Classes::csDesigning)) {
    // The bounds of an image without a picture would be invisible in the designer.
    Graphics::TPen* pen = canvas->Pen();
    Graphics::TBrush* brush = canvas->Brush();
    // The styles are put back after the frame, so that the dashed pen and clear brush do not carry
    // over into later drawing.
    const Graphics::TPenStyle penStyle = pen->Style();
    const Graphics::TBrushStyle brushStyle = brush->Style();
    pen->SetStyle(Graphics::psDash);
    brush->SetStyle(Graphics::bsClear);
    canvas->Rectangle(0, 0, Width(), Height());
    pen->SetStyle(penStyle);
    brush->SetStyle(brushStyle);
  }
  Graphics::TGraphic* graphic = FPicture->Graphic();
  if (!graphic || graphic->Empty()) return;
  // While FDrawing is set, PictureChanged does not invalidate, so a picture that reports a change
  // while being drawn does not cause another repaint. The old value is restored rather than false,
  // because Progress sets the flag before it calls Paint.
  const bool saveDrawing = FDrawing;
  FDrawing = true;
  try {
    auto* bitmap = dynamic_cast<Graphics::TBitmap*>(graphic);
    if (FTransparent && bitmap) DrawTransparent(canvas, DestRect(), bitmap);
    else canvas->StretchDraw(DestRect(), graphic);
  } catch (...) {
    FDrawing = saveDrawing;
    throw;
  }
  FDrawing = saveDrawing;
}

namespace {
// The part of the control's client area that its parents let show, in its own coordinates.
TRect VisiblePart(const Controls::TControl* control) {
  TRect r = control->ClientRect();
  const Graphics::TPoint origin = control->OriginInRoot();
  for (const Controls::TControl* p = control->Parent(); p; p = p->Parent()) {
    const Graphics::TPoint o = p->OriginInRoot();
    const Int64 x = Int64{o.X} - origin.X, y = Int64{o.Y} - origin.Y;
    r.Left = Graphics::ClampToInteger(std::max<Int64>(r.Left, x));
    r.Top = Graphics::ClampToInteger(std::max<Int64>(r.Top, y));
    r.Right = Graphics::ClampToInteger(std::min<Int64>(r.Right, x + p->Width()));
    r.Bottom = Graphics::ClampToInteger(std::min<Int64>(r.Bottom, y + p->Height()));
  }
  return r;
}
}  // namespace

void TImage::DrawTransparent(TCanvas* canvas, const TRect& picture, Graphics::TBitmap* bitmap) {
  // Only the part that can show is worked on, however large the picture is drawn.
  const TRect visible = VisiblePart(this);
  const TRect dest{std::max(picture.Left, visible.Left), std::max(picture.Top, visible.Top),
                   std::min(picture.Right, visible.Right), std::min(picture.Bottom, visible.Bottom)};
  const Integer w = dest.Width();
  const Integer h = dest.Height();
  // Also catches the inverted rectangles that result when the picture and the visible part do not
  // meet.
  if (w <= 0 || h <= 0) return;
  const Windows::COLORREF transparent =
      Graphics::ColorToRGB(bitmap->Canvas()->Pixels(0, bitmap->Height() - 1)) & 0xFFFFFF;
  // That part of the picture at the size it is drawn, read back as 32-bit pixels to find the
  // transparent ones.
  Graphics::TBitmap sized;
  sized.SetWidth(w);
  sized.SetHeight(h);
  // The picture is drawn at its full target size but shifted, so that only the visible part lands
  // in the small bitmap. A picture from -50 to 155 with a visible part from 0 to 105 is drawn from
  // -50 to 155 here, which keeps the scaling the same as if all of it were drawn.
  sized.Canvas()->StretchDraw(Graphics::Rect(picture.Left - dest.Left, picture.Top - dest.Top,
                                             picture.Right - dest.Left, picture.Bottom - dest.Top),
                              bitmap);
  Windows::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(Windows::BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top row first
  info.bmiHeader.biPlanes = 1;
  // At 32 bits a pixel the rows need no padding, so row y starts at y * w in the vector.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = Windows::BI_RGB;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  const Windows::HBITMAP sizedHandle = sized.Handle();  // ends drawing through its canvas
  const HDC screen = Windows::GetDC(0);
  const int rows = Windows::GetDIBits(screen, sizedHandle, 0, static_cast<Windows::UINT>(h), pixels.data(), &info,
                                      Windows::DIB_RGB_COLORS);
  Windows::ReleaseDC(0, screen);
  // Fewer rows than asked for means that the read failed, and the pixels could not be told apart.
  if (rows != h) throw Graphics::EInvalidGraphicOperation("Cannot draw the bitmap transparently");
  const HDC source = sized.Canvas()->Handle();
  const HDC target = canvas->Handle();
  // Runs of opaque pixels are copied; the transparent colour leaves what is beneath.
  for (Integer y = 0; y < h; ++y) {
    const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    Integer x = 0;
    while (x < w) {
      auto opaque = [&](Integer i) {
        const std::uint32_t p = row[i];
        // A pixel read back holds red in the high byte and blue in the low one, while COLORREF has
        // them the other way round, so the two are swapped and the top byte is dropped. For
        // example, 0xFF8000 becomes 0x0080FF.
        const Windows::COLORREF c = ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
        return c != transparent;
      };
      while (x < w && !opaque(x)) ++x;
      // In a row of eight pixels where 0, 1 and 5 are transparent, the copies are 2 to 4 and then
      // 6 to 7. When the row ends in transparent pixels, start equals x and nothing is copied.
      const Integer start = x;
      while (x < w && opaque(x)) ++x;
      if (x > start)
        Windows::BitBlt(target, dest.Left + start, dest.Top + y, x - start, 1, source, start, y, Windows::SRCCOPY);
    }
  }
}

// The size is set before UpdateOpaque, which compares the picture's place with the client area. A
// picture without a size leaves the control's bounds alone.
void TImage::PictureChanged(TObject* /*Sender*/) {
  if (FAutoSize && FPicture->Width() > 0 && FPicture->Height() > 0)
    SetBounds(Left(), Top(), FPicture->Width(), FPicture->Height());
  UpdateOpaque();
  if (!FDrawing) Invalidate();
}

void TImage::UpdateOpaque() {
  // Opaque when a bitmap covers every pixel of the control (metafiles and icons draw only what
  // they hold).
  const Graphics::TGraphic* graphic = FPicture->Graphic();
  const TRect dest = DestRect();
  // The cast gives null for a null graphic, so Empty() is called only on a bitmap. A transparent
  // picture never counts as covering, since the pixels it skips show what is beneath.
  const bool covers = dynamic_cast<const Graphics::TBitmap*>(graphic) && !graphic->Empty() && !FTransparent &&
                      dest.Left <= 0 && dest.Top <= 0 && dest.Right >= ClientWidth() && dest.Bottom >= ClientHeight();
  if (covers) FControlStyle.Include(Controls::csOpaque);
  else FControlStyle.Exclude(Controls::csOpaque);
}

void TImage::Resize() {
  TGraphicControl::Resize();
  // Whether the bitmap covers the control depends on the control's size, so the style is worked
  // out again.
  UpdateOpaque();
}

void TImage::Progress(TObject* Sender, Graphics::TProgressStage Stage, SysUtils::Byte PercentDone, bool RedrawNow,
                      const TRect& R, const std::string& Msg) {
  Controls::TWinControl* root = RootControl();
  // Drawing at once needs a parent and a root window that already has its handle. The test of
  // FDrawing stops a progress report that arrives during drawing from starting another one.
  if (FIncrementalDisplay && RedrawNow && !FDrawing && Parent() && root && root->HandleAllocated()) {
    // Drawn straight onto the parent, so that the part loaded so far shows while loading goes on.
    auto* canvas = static_cast<Controls::TControlCanvas*>(TGraphicControl::Canvas());
    FDrawing = true;
    try {
      Paint();
    } catch (...) {
      FDrawing = false;
      // The handle was obtained outside the normal paint cycle, so it is released here on failure
      // and below on success.
      canvas->FreeHandle();
      throw;
    }
    FDrawing = false;
    canvas->FreeHandle();
  }
  // The handler is called whether or not anything was drawn, but not if Paint threw.
  if (OnProgress) OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

}  // namespace ZelPlatform::ExtCtrls
