// Painting: children in z-order with windowed controls above graphic ones, clipping to each
// control, PaintTo at an offset, canvases outside painting, and alignment.
#include "ControlsFixtures.hpp"

#include "ExtCtrls.hpp"

using namespace ZelPlatform;

namespace ControlsTest {
namespace {

using Graphics::Rect;
using Graphics::TBitmap;
using Graphics::TRect;

class PaintingTest : public ControlsTest {
 protected:
  // host (white, 100 x 80): A red (10, 10, 20 x 20), B blue (20, 20, 20 x 20) above it, a green
  // panel (50, 10, 40 x 40) holding C yellow (5, 5, 10 x 10), and D fuchsia (45, 20, 20 x 20)
  // inserted after the panel but beneath it, because windowed controls lie above graphic ones.
  void SetUp() override {
    ControlsTest::SetUp();
    host = std::make_unique<TTestHost>(nullptr);
    host->SetBounds(0, 0, 100, 80);
    a = Child(host.get(), Graphics::clRed, Graphics::Bounds(10, 10, 20, 20));
    b = Child(host.get(), Graphics::clBlue, Graphics::Bounds(20, 20, 20, 20));
    panel = new TTestHost(nullptr, Graphics::clGreen);
    panel->SetBounds(50, 10, 40, 40);
    panel->SetParent(host.get());
    c = Child(panel, Graphics::clYellow, Graphics::Bounds(5, 5, 10, 10));
    d = Child(host.get(), Graphics::clFuchsia, Graphics::Bounds(45, 20, 20, 20));
  }
  void TearDown() override {
    host.reset();
    ControlsTest::TearDown();
  }
  static TFillControl* Child(Controls::TWinControl* parent, Graphics::TColor colour, const TRect& r) {
    auto* child = new TFillControl(nullptr);
    child->SetColor(colour);
    child->SetBoundsRect(r);
    child->SetParent(parent);
    return child;
  }

  std::unique_ptr<TTestHost> host;
  TFillControl* a = nullptr;
  TFillControl* b = nullptr;
  TFillControl* c = nullptr;
  TFillControl* d = nullptr;
  TTestHost* panel = nullptr;
};

TEST_F(PaintingTest, PaintToDrawsEachControlInOrderClippedToItselfAtTheOffset) {
  TBitmap bitmap;
  FillBitmap(bitmap, 110, 90, Graphics::clBlack);
  PaintToBitmap(*host, bitmap, 5, 7);
  struct Expect {
    Graphics::TColor colour;
    TRect bounds;
  };
  const Expect expected[] = {
      {Graphics::clWhite, Rect(5, 7, 105, 87)},     // the host's background, at the offset
      {Graphics::clRed, Rect(15, 17, 35, 37)},      // A, clipped to its own rectangle
      {Graphics::clBlue, Rect(25, 27, 45, 47)},     // B over A
      {Graphics::clGreen, Rect(55, 17, 95, 57)},    // the panel
      {Graphics::clYellow, Rect(60, 22, 70, 32)},   // C inside the panel
      {Graphics::clFuchsia, Rect(50, 27, 55, 47)},  // D, under the panel where they overlap
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.colour);
    EXPECT_EQ(BoundsOf(bitmap, e.colour), e.bounds);
  }
  EXPECT_EQ(PixelOf(bitmap, 30, 32), Graphics::clBlue) << "B lies above A";
  EXPECT_EQ(PixelOf(bitmap, 2, 2), Graphics::clBlack) << "nothing outside the host";

  // The device context comes back as it was given: drawing at (0, 0) lands at (0, 0).
  bitmap.Canvas()->SetPixels(0, 0, Graphics::clAqua);
  EXPECT_EQ(PixelOf(bitmap, 0, 0), Graphics::clAqua);
}

TEST_F(PaintingTest, ZOrderAndVisibilityDecideWhatShows) {
  a->BringToFront();
  d->SetVisible(false);
  TBitmap bitmap;
  PaintToBitmap(*host, bitmap);
  EXPECT_EQ(PixelOf(bitmap, 25, 25), Graphics::clRed) << "A brought to the front";
  EXPECT_EQ(BoundsOf(bitmap, Graphics::clFuchsia), TRect{}) << "a hidden control is not painted";
  EXPECT_EQ(host->Controls(host->ControlCount() - 1), a);
  a->SendToBack();
  EXPECT_EQ(host->Controls(0), a);
  EXPECT_THROW(host->Controls(host->ControlCount()), Classes::EListError);
}

TEST_F(PaintingTest, ACanvasOutsidePaintingDrawsOnTheParentClippedToTheControl) {
  host->HandleNeeded();
  host->Update();
  EXPECT_EQ(a->Paints, 1);
  c->Canvas()->Brush()->SetColor(Graphics::clLime);
  c->Canvas()->FillRect(Rect(-100, -100, 100, 100));
  const Windows::HDC surface = host->SurfaceDC();
  ASSERT_NE(surface, 0u);
  EXPECT_EQ(Windows::GetPixel(surface, 55, 15), Graphics::ColorToRGB(Graphics::clLime));
  EXPECT_EQ(Windows::GetPixel(surface, 64, 24), Graphics::ColorToRGB(Graphics::clLime));
  EXPECT_EQ(Windows::GetPixel(surface, 65, 25), Graphics::ColorToRGB(Graphics::clGreen)) << "clipped to C";
  EXPECT_EQ(c->Paints, 1) << "drawing outside painting does not repaint";

  // A repaint brings back what the controls paint.
  c->Repaint();
  EXPECT_EQ(c->Paints, 2);
  EXPECT_EQ(Windows::GetPixel(host->SurfaceDC(), 55, 15), Graphics::ColorToRGB(Graphics::clYellow));
  host->Update();
  EXPECT_EQ(c->Paints, 2) << "nothing to paint while nothing changed";
  // Without a window there is nothing to draw on.
  TFillControl loose(nullptr);
  EXPECT_THROW(loose.Canvas()->FillRect(Rect(0, 0, 1, 1)), Graphics::EInvalidGraphicOperation);
}

// A control whose paint raises.
class TFailingControl : public Controls::TGraphicControl {
 public:
  explicit TFailingControl(Classes::TComponent* owner) : TGraphicControl(owner) {}
  int Paints = 0;

 protected:
  void Paint() override {
    ++Paints;
    throw SysUtils::Exception("cannot paint");
  }
};

TEST_F(PaintingTest, APaintThatRaisesFailsOnceUntilTheControlIsInvalidatedAgain) {
  auto* failing = new TFailingControl(nullptr);
  failing->SetBounds(0, 0, 5, 5);
  failing->SetParent(host.get());
  host->HandleNeeded();
  EXPECT_THROW(host->Update(), SysUtils::Exception);
  EXPECT_TRUE(host->SurfaceValid());
  EXPECT_NE(host->SurfaceDC(), 0u);  // no second attempt, no second failure
  EXPECT_EQ(failing->Paints, 1);
  failing->Invalidate();
  EXPECT_THROW(host->SurfaceDC(), SysUtils::Exception);
  EXPECT_EQ(failing->Paints, 2);
}

TEST_F(PaintingTest, AParentCannotBeItsOwnChild) {
  EXPECT_THROW(host->SetParent(panel), Controls::EInvalidOperation);
  EXPECT_THROW(panel->SetParent(panel), Controls::EInvalidOperation);
  EXPECT_EQ(panel->Parent(), host.get());
  EXPECT_EQ(host->Parent(), nullptr);
}

TEST_F(PaintingTest, ChildrenGoWithTheirParentWhoeverOwnsThem) {
  Classes::TComponent owner(nullptr);
  auto* owned = new TFillControl(&owner);
  owned->SetParent(panel);
  EXPECT_EQ(owner.ComponentCount(), 1);
  delete panel;
  panel = nullptr;
  EXPECT_EQ(owner.ComponentCount(), 0) << "the owner heard of its component's end";
  EXPECT_EQ(host->ControlCount(), 3);
}

TEST_F(PaintingTest, AlignedChildrenShareTheClientAreaInAlignmentOrder) {
  Controls::TWinControl& h = *host;
  struct Aligned {
    Controls::TAlign align;
    TRect start;
    TRect expected;
  };
  const Aligned table[] = {
      {Controls::alClient, Rect(0, 0, 5, 5), Rect(20, 10, 90, 65)},
      {Controls::alTop, Rect(0, 0, 5, 10), Rect(0, 0, 100, 10)},
      {Controls::alBottom, Rect(0, 0, 5, 15), Rect(0, 65, 100, 80)},
      {Controls::alLeft, Rect(0, 0, 20, 5), Rect(0, 10, 20, 65)},
      {Controls::alRight, Rect(0, 0, 10, 5), Rect(90, 10, 100, 65)},
  };
  h.DisableAlign();
  std::vector<TFillControl*> made;
  for (const Aligned& row : table) {
    TFillControl* f = Child(&h, Graphics::clBlack, row.start);
    f->SetAlign(row.align);
    made.push_back(f);
  }
  h.EnableAlign();
  for (std::size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(made[i]->BoundsRect(), table[i].expected);
  }
  // Resizing the parent lays the children out again; a hidden child gives up its room.
  h.SetBounds(0, 0, 200, 100);
  EXPECT_EQ(made[0]->BoundsRect(), Rect(20, 10, 190, 85));
  made[3]->SetVisible(false);
  EXPECT_EQ(made[0]->BoundsRect(), Rect(0, 10, 190, 85));
  made[1]->SetHeight(30);
  EXPECT_EQ(made[1]->BoundsRect(), Rect(0, 0, 200, 30));
  EXPECT_EQ(made[0]->BoundsRect(), Rect(0, 30, 190, 85));
}

TEST_F(PaintingTest, APanelPaintsItsColourBevelAndCaption) {
  ExtCtrls::TPanel p(nullptr);
  p.SetBounds(0, 0, 60, 30);
  p.SetColor(Graphics::clSilver);
  TBitmap bitmap;
  PaintToBitmap(p, bitmap);
  EXPECT_EQ(PixelOf(bitmap, 0, 0), Graphics::clWhite) << "raised bevel: light top left";
  EXPECT_EQ(PixelOf(bitmap, 59, 29), Graphics::clGray) << "raised bevel: dark bottom right";
  EXPECT_EQ(PixelOf(bitmap, 5, 5), Graphics::clSilver);
  p.SetCaption("Hi");
  TBitmap captioned;
  PaintToBitmap(p, captioned);
  const TRect text = BoundsOf(captioned, Graphics::clBlack);
  EXPECT_GT(text.Width(), 0) << "the caption is drawn";
  EXPECT_NEAR((text.Left + text.Right) / 2, 30, 4) << "centred";
}

// A bevel draws only the lines that cross what the canvas reaches: the same pixels as drawing every
// line, and a bevel as wide as the integer range on a control as large costs no more than the canvas.
TEST_F(PaintingTest, ABevelDrawsTheSamePixelsAsEveryOneOfItsLines) {
  auto everyLine = [](Graphics::TCanvas* canvas, TRect& rect, int width) {
    canvas->Pen()->SetWidth(1);
    for (int i = 0; i < width && rect.Width() > 0 && rect.Height() > 0; ++i) {
      const int right = rect.Right - 1, bottom = rect.Bottom - 1;
      canvas->Pen()->SetColor(Graphics::clRed);
      canvas->Polyline({Graphics::Point(rect.Left, bottom), Graphics::Point(rect.Left, rect.Top),
                        Graphics::Point(right, rect.Top)});
      canvas->Pen()->SetColor(Graphics::clBlue);
      canvas->Polyline({Graphics::Point(right, rect.Top), Graphics::Point(right, bottom),
                        Graphics::Point(rect.Left - 1, bottom)});
      rect = Rect(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1);
    }
  };
  const struct {
    TRect rect;
    int width;
  } cases[] = {
      {Rect(2, 3, 50, 40), 4},        // within the canvas
      {Rect(-300, -200, 500, 350), 600},  // around it on every side, lines crossing it
      {Rect(-300, 10, 30, 350), 1000},    // off its left and bottom, until nothing is left
      {Rect(-5000, -5000, 5060, 5050), 5020},
  };
  for (const auto& bevel : cases) {
    SCOPED_TRACE(testing::Message() << bevel.rect.Left << "," << bevel.rect.Top << " " << bevel.width);
    TBitmap drawn, expected;
    FillBitmap(drawn, 60, 50, Graphics::clWhite);
    FillBitmap(expected, 60, 50, Graphics::clWhite);
    TRect inside = bevel.rect, expectedInside = bevel.rect;
    ExtCtrls::Frame3D(drawn.Canvas(), inside, Graphics::clRed, Graphics::clBlue, bevel.width);
    everyLine(expected.Canvas(), expectedInside, bevel.width);
    EXPECT_EQ(inside, expectedInside);
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 60; ++x) ASSERT_EQ(PixelOf(drawn, x, y), PixelOf(expected, x, y)) << x << "," << y;
  }
  TBitmap far;
  FillBitmap(far, 60, 50, Graphics::clWhite);
  TRect all = Rect(-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647);
  ExtCtrls::Frame3D(far.Canvas(), all, Graphics::clRed, Graphics::clBlue, 2147483647);
  EXPECT_EQ(all, Rect(-1, -1, 0, 0)) << "every line counted";
  EXPECT_EQ(PixelOf(far, 30, 20), Graphics::clBlue) << "the lines crossing the canvas are drawn";
  // A canvas clipped to nothing (a control painted wholly outside its parent) draws none of the
  // lines and still counts them all.
  TBitmap clipped;
  FillBitmap(clipped, 60, 50, Graphics::clWhite);
  Windows::IntersectClipRect(clipped.Canvas()->Handle(), 0, 0, 0, 0);
  all = Rect(-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647);
  ExtCtrls::Frame3D(clipped.Canvas(), all, Graphics::clRed, Graphics::clBlue, 2147483647);
  EXPECT_EQ(all, Rect(-1, -1, 0, 0));
  EXPECT_EQ(PixelOf(clipped, 30, 20), Graphics::clWhite);
}

}  // namespace
}  // namespace ControlsTest
