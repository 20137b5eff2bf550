// TCanvas over the device layer: its objects, drawing operations, pixels and drawing graphics.
#include <gtest/gtest.h>

#include "GraphicsFixtures.hpp"

using namespace ZelPlatform;

using namespace Graphics;
using namespace GraphicsTest;

namespace {
class CanvasTest : public GdiTest {};
}  // namespace

TEST_F(CanvasTest, ShapesUseThePenAndTheBrush) {
  TBitmap bmp;
  FillBitmap(bmp, 40, 40, clWhite);
  TCanvas* c = bmp.Canvas();
  c->Brush()->SetColor(clRed);
  c->Pen()->SetColor(clBlue);
  // The rectangle covers 5 to 14 on both axes, so (15, 15) is the first pixel outside it on the
  // diagonal.
  c->Rectangle(5, 5, 15, 15);
  EXPECT_EQ(c->Pixels(5, 5), clBlue) << "outline";
  EXPECT_EQ(c->Pixels(10, 10), clRed) << "inside";
  EXPECT_EQ(c->Pixels(15, 15), clWhite) << "right and bottom edges excluded";

  c->Brush()->SetColor(clLime);
  c->Ellipse(20, 0, 40, 20);
  EXPECT_EQ(c->Pixels(30, 10), clLime);
  EXPECT_EQ(c->Pixels(20, 0), clWhite) << "the corner lies outside the ellipse";

  c->Brush()->SetColor(clYellow);
  c->Polygon({Point(0, 20), Point(18, 20), Point(0, 38)});
  // The slanted side joins the points where x + (y - 20) is 18. (4, 24) gives 8 and lies inside;
  // (16, 36) gives 32 and lies outside.
  EXPECT_EQ(c->Pixels(4, 24), clYellow);
  EXPECT_EQ(c->Pixels(16, 36), clWhite);

  c->Pen()->SetColor(clBlack);
  c->MoveTo(20, 30);
  c->LineTo(39, 30);
  EXPECT_EQ(c->Pixels(30, 30), clBlack);
  // PenPos is the end point passed to LineTo, although GDI leaves the last pixel of a line
  // unpainted; hence the colour is checked midway.
  EXPECT_EQ(c->PenPos(), Point(39, 30));

  c->Brush()->SetStyle(bsClear);
  c->Pen()->SetStyle(psClear);
  // This area is untouched by the shapes above, so white here means that neither outline nor
  // inside was drawn.
  c->Rectangle(20, 32, 30, 40);
  EXPECT_EQ(c->Pixels(25, 36), clWhite) << "a clear brush and pen draw nothing";
  EXPECT_EQ(c->Pixels(-1, 0), -1) << "outside the surface";
}

TEST_F(CanvasTest, FillRectAndTextAndNotifications) {
  TBitmap bmp;
  FillBitmap(bmp, 60, 20, clWhite);
  TCanvas* c = bmp.Canvas();
  int changes = 0, changings = 0;
  // The handlers are attached after FillBitmap, so its own fill is not counted. The totals of one
  // below cover the change of brush colour and the pixel reads too, so just the fill may raise the
  // events.
  c->OnChanging = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { ++changings; });
  c->OnChange = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { ++changes; });
  c->Brush()->SetColor(clNavy);
  c->FillRect(Rect(0, 0, 10, 10));
  EXPECT_EQ(c->Pixels(9, 9), clNavy);
  EXPECT_EQ(c->Pixels(10, 10), clWhite);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(changings, 1);

  // The brush is still navy from the fill; clear, it cannot colour the ground behind the text,
  // which would count as marks below.
  c->Brush()->SetStyle(bsClear);
  c->Font()->SetColor(clBlack);
  c->Font()->SetSize(10);
  c->TextOut(12, 2, "Hi");
  // Counting starts at column 12, where the text starts, and so leaves out the navy square in
  // columns 0 to 9.
  int dark = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 12; x < 60; ++x) dark += c->Pixels(x, y) != clWhite;
  EXPECT_GT(dark, 0) << "the text leaves marks";
  EXPECT_GT(c->TextWidth("Hi"), 0);
  EXPECT_GT(c->TextHeight("Hi"), 0);
}

TEST_F(CanvasTest, AnExternalContextGetsItsOwnObjectsBack) {
  TBitmap target;
  FillBitmap(target, 20, 20, clWhite);
  const HDC dc = Windows::CreateCompatibleDC(0);
  const HGDIOBJ old = Windows::SelectObject(dc, target.Handle());
  // The pen and brush that the context came with are noted before the canvas gets it, to be
  // compared once the canvas is gone.
  const HGDIOBJ pen = Windows::GetCurrentObject(dc, 1 /* OBJ_PEN */);
  const HGDIOBJ brush = Windows::GetCurrentObject(dc, 2 /* OBJ_BRUSH */);
  {
    TCanvas canvas;
    // A canvas that has been given no context refuses to draw by throwing.
    EXPECT_THROW(canvas.FillRect(Rect(0, 0, 1, 1)), EInvalidGraphicOperation);
    canvas.SetHandle(dc);
    canvas.Brush()->SetColor(clRed);
    canvas.Rectangle(0, 0, 5, 5);
    // Changing an object while it is selected swaps it safely.
    canvas.Pen()->SetWidth(3);
    canvas.Brush()->SetColor(clGreen);
    canvas.Rectangle(6, 6, 20, 20);
    // (13, 13) is in the middle of 6 to 19, well clear of an outline 3 wide, so it shows the new
    // brush.
    EXPECT_EQ(canvas.Pixels(13, 13), clGreen);
    EXPECT_EQ(canvas.Pixels(2, 2), clRed);
  }
  // The canvas has been destroyed but the context lives on, and must have its first objects
  // selected again; the canvas' own pen and brush can then be deleted.
  EXPECT_EQ(Windows::GetCurrentObject(dc, 1), pen);
  EXPECT_EQ(Windows::GetCurrentObject(dc, 2), brush);
  // The bitmap of `target` leaves the context before both are destroyed, as GDI does not delete a
  // bitmap that is selected.
  Windows::SelectObject(dc, old);
  Windows::DeleteDC(dc);
}

TEST_F(CanvasTest, DrawAndStretchDrawABitmap) {
  TBitmap picture;
  FillBitmap(picture, 4, 2, clRed);
  picture.Canvas()->Brush()->SetColor(clBlue);
  picture.Canvas()->FillRect(Rect(2, 0, 4, 2));  // left half red, right half blue

  TBitmap target;
  FillBitmap(target, 20, 20, clWhite);
  // Drawn at (1, 1), the 4 x 2 picture covers columns 1 to 4 and rows 1 and 2: (4, 2) is its last
  // pixel and (5, 1) the first beside it.
  target.Canvas()->Draw(1, 1, &picture);
  EXPECT_EQ(target.Canvas()->Pixels(1, 1), clRed);
  EXPECT_EQ(target.Canvas()->Pixels(4, 2), clBlue);
  EXPECT_EQ(target.Canvas()->Pixels(5, 1), clWhite);

  // Both sides grow five times, so red fills columns 0 to 9 and blue 10 to 19; the samples at 2
  // and 17 keep away from the seam.
  target.Canvas()->StretchDraw(Rect(0, 10, 20, 20), &picture);
  EXPECT_EQ(target.Canvas()->Pixels(2, 15), clRed);
  EXPECT_EQ(target.Canvas()->Pixels(17, 15), clBlue);

  TBitmap empty;
  // Neither an empty graphic nor a null one draws or throws. (0, 0) was left white by the two
  // draws above, so it would show a mark.
  target.Canvas()->Draw(0, 0, &empty);
  target.Canvas()->Draw(0, 0, nullptr);
  EXPECT_EQ(target.Canvas()->Pixels(0, 0), clWhite);
}

// The sequences by which the codec components make bitmaps from metafiles and stretched copies of
// bitmaps, run on the classes directly.
TEST_F(CanvasTest, RenderingAMetafileIntoANewBitmapThroughItsCanvasHandle) {
  TMetafile mf;
  // The unit is 0.01 mm, so 2540 is one inch, or 96 pixels at 96 dots an inch.
  mf.SetMMWidth(2540);
  mf.SetMMHeight(2540);
  {
    // The block matters: the metafile receives the recording when its canvas is destroyed, so this
    // must happen before mf.Handle() is played.
    TMetafileCanvas canvas(&mf, 0);
    canvas.Brush()->SetColor(clBlue);
    canvas.FillRect(Rect(0, 0, 48, 96));  // the left half of 96 x 96
  }
  TBitmap result;
  const HDC screen = Windows::GetDC(0);
  result.SetHandle(Windows::CreateCompatibleBitmap(screen, 20, 10));
  Windows::ReleaseDC(0, screen);
  // The fill below relies on a new canvas having a solid white brush; a bitmap from
  // CreateCompatibleBitmap has no promised content.
  EXPECT_EQ(result.Canvas()->Brush()->Color(), clWhite);
  EXPECT_EQ(result.Canvas()->Brush()->Style(), bsSolid);
  result.Canvas()->FillRect(Rect(0, 0, 20, 10));
  const Windows::RECT r{0, 0, 20, 10};
  // Playing scales the picture to the rectangle: the blue 48 of 96 becomes columns 0 to 9 of 20,
  // so column 2 is blue and column 17 keeps the white.
  ASSERT_TRUE(Windows::PlayEnhMetaFile(result.Canvas()->Handle(), mf.Handle(), &r));
  EXPECT_EQ(result.Canvas()->Pixels(2, 5), clBlue);
  EXPECT_EQ(result.Canvas()->Pixels(17, 5), clWhite) << "stretched to the whole bitmap, the rest white";
}

TEST_F(CanvasTest, AStretchedCopyMadeInForeignContextsTakesOverTheNewBitmap) {
  TBitmap source;
  FillBitmap(source, 10, 10, clRed);
  const HDC screen = Windows::GetDC(0);
  const HDC from = Windows::CreateCompatibleDC(screen);
  const HDC to = Windows::CreateCompatibleDC(screen);
  const HGDIOBJ oldFrom = Windows::SelectObject(from, source.Handle());
  ASSERT_NE(oldFrom, 0u);
  const HBITMAP image = Windows::CreateCompatibleBitmap(screen, 20, 5);
  const HGDIOBJ oldTo = Windows::SelectObject(to, image);
  // HALFTONE blends source pixels, but the source is plain red, so the exact colour can still be
  // expected.
  Windows::SetStretchBltMode(to, Windows::HALFTONE);
  Windows::StretchBlt(to, 0, 0, 20, 5, from, 0, 0, 10, 10, Windows::SRCCOPY);
  {
    TBitmap result;
    result.SetPalette(source.Palette());
    result.SetHandle(image);  // still selected in `to` until the contexts go
    // Both bitmaps leave the foreign contexts before a canvas touches them: `result` is read at
    // (19, 4) and `source` at the end, and each canvas must select its bitmap into a context of
    // its own.
    Windows::SelectObject(to, oldTo);
    Windows::SelectObject(from, oldFrom);
    Windows::DeleteDC(to);
    Windows::DeleteDC(from);
    Windows::ReleaseDC(0, screen);
    EXPECT_EQ(result.Width(), 20);
    EXPECT_EQ(result.Height(), 5);
    EXPECT_EQ(result.Canvas()->Pixels(19, 4), clRed);
  }
  EXPECT_EQ(Windows::GetObjectType(image), 0u) << "the result owned the new bitmap";
  EXPECT_EQ(source.Canvas()->Pixels(0, 0), clRed);
}
