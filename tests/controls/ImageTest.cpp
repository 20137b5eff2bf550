// TImage: where the picture goes on several displays, the canvas, AutoSize, transparency, the
// design-time frame, and the picture's change handler as descendants use it.
#include "ControlsFixtures.hpp"

#include "ExtCtrls.hpp"

using namespace ZelPlatform;

namespace ControlsTest {
namespace {

using Graphics::Rect;
using Graphics::TBitmap;
using Graphics::TRect;

// The image is a plain pointer, and TearDown resets only the host, so nothing may use the image
// after that.
class ImageTest : public ControlsTest {
 protected:
  // A white host of 120 x 120 with the image at (10, 10), 100 x 60.
  void SetUp() override {
    // The base fixture is set up before any control is made, and TearDown goes the other way
    // round.
    ControlsTest::SetUp();
    host = std::make_unique<TTestHost>(nullptr);
    host->SetBounds(0, 0, 120, 120);
    image = new ExtCtrls::TImage(nullptr);
    image->SetBounds(10, 10, 100, 60);
    image->SetParent(host.get());
  }
  void TearDown() override {
    // The host is dropped here by hand. Left to the member's destructor, it would go only after
    // the base fixture had been torn down.
    host.reset();
    ControlsTest::TearDown();
  }
  void SetRedPicture(int width, int height) {
    // The bitmap is a local, so the picture must hold a copy of its own by the time this returns.
    TBitmap red;
    FillBitmap(red, width, height, Graphics::clRed);
    image->Picture()->SetGraphic(&red);
  }
  // Where the red picture shows, in the image's coordinates.
  TRect PaintedRed() {
    // The whole host is painted and the image's offset of 10 taken off again, so red at (10, 10,
    // 50, 30) comes back as (0, 0, 40, 20). This holds only while the image stays at (10, 10).
    TBitmap bitmap;
    PaintToBitmap(*host, bitmap);
    TRect r = BoundsOf(bitmap, Graphics::clRed);
    // An empty result goes back unshifted, so that "no red" stays an empty rectangle at the origin
    // instead of one at (-10, -10).
    if (r.Width() == 0) return r;
    return Rect(r.Left - 10, r.Top - 10, r.Right - 10, r.Bottom - 10);
  }

  std::unique_ptr<TTestHost> host;
  ExtCtrls::TImage* image = nullptr;
};

struct Placement {
  int width, height;
  bool stretch, center, proportional;
  // In the control's coordinates, and it may reach outside the control.
  TRect dest;
  TRect painted;  // dest clipped to the control
};

// The control is 100 x 60. Keeping shape uses the smaller factor: 40 x 20 allows 2.5 and 3, so it
// becomes 100 x 50, and centring puts it at (60 - 50) / 2 = 5. 30 x 90 shrinks to 20 x 60 and is
// centred at (100 - 20) / 2 = 40. 200 x 50 centred without shrinking starts at (100 - 200) / 2 =
// -50 and is cut at both sides.
const Placement kPlacements[] = {
    {40, 20, false, false, false, Rect(0, 0, 40, 20), Rect(0, 0, 40, 20)},
    {40, 20, true, false, false, Rect(0, 0, 100, 60), Rect(0, 0, 100, 60)},
    {40, 20, false, true, false, Rect(30, 20, 70, 40), Rect(30, 20, 70, 40)},
    {40, 20, true, false, true, Rect(0, 0, 100, 50), Rect(0, 0, 100, 50)},
    {40, 20, true, true, true, Rect(0, 5, 100, 55), Rect(0, 5, 100, 55)},
    {40, 20, false, false, true, Rect(0, 0, 40, 20), Rect(0, 0, 40, 20)},     // small: not enlarged
    {200, 50, false, false, true, Rect(0, 0, 100, 25), Rect(0, 0, 100, 25)},  // large: shrunk to fit
    {200, 50, false, false, false, Rect(0, 0, 200, 50), Rect(0, 0, 100, 50)},
    {30, 90, true, true, true, Rect(40, 0, 60, 60), Rect(40, 0, 60, 60)},
    {200, 50, false, true, false, Rect(-50, 5, 150, 55), Rect(0, 5, 100, 55)},
};

class ImagePlacementTest : public ImageTest, public ::testing::WithParamInterface<Windows::DisplayMode> {};

TEST_P(ImagePlacementTest, ThePictureGoesWhereStretchCenterAndProportionalSay) {
  Windows::SetDisplayMode(GetParam());
  for (const Placement& p : kPlacements) {
    SCOPED_TRACE(std::to_string(p.width) + "x" + std::to_string(p.height) + (p.stretch ? " stretch" : "") +
                 (p.center ? " center" : "") + (p.proportional ? " proportional" : ""));
    // One image serves all rows. Each row sets the picture and all three flags, so nothing carries
    // over from the row before.
    SetRedPicture(p.width, p.height);
    image->SetStretch(p.stretch);
    image->SetCenter(p.center);
    image->SetProportional(p.proportional);
    // The computed place and the painted pixels are checked apart, so a failure tells whether the
    // reckoning or the drawing is wrong.
    EXPECT_EQ(image->DestRect(), p.dest);
    EXPECT_EQ(PaintedRed(), p.painted);
  }
}

// The ten rows run once for each of the three displays, 30 placements in all.
INSTANTIATE_TEST_SUITE_P(Displays, ImagePlacementTest,
                         ::testing::Values(Windows::DisplayMode::TrueColor32, Windows::DisplayMode::Palette256,
                                           Windows::DisplayMode::Colors16));

TEST_F(ImageTest, TheCanvasOfAnEmptyPictureIsANewBitmapOfTheControlsSize) {
  // This must be asked before Canvas, because the call to Canvas is what fills the empty picture.
  EXPECT_EQ(image->Picture()->Graphic(), nullptr);
  Graphics::TCanvas* canvas = image->Canvas();
  auto* bitmap = dynamic_cast<TBitmap*>(image->Picture()->Graphic());
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Width(), 100);
  EXPECT_EQ(bitmap->Height(), 60);
  canvas->Brush()->SetColor(Graphics::clRed);
  // Without Stretch or Center the picture lies at the image's origin, so the same rectangle is
  // expected back.
  canvas->FillRect(Rect(10, 10, 20, 20));
  EXPECT_EQ(PaintedRed(), Rect(10, 10, 20, 20)) << "what is drawn on the canvas shows";
}

// An image that counts the picture's change notifications.
class TCountingImage : public ExtCtrls::TImage {
 public:
  explicit TCountingImage(Classes::TComponent* owner) : TImage(owner) {}
  int Changes = 0;

 protected:
  // Counts first and then passes the notice on; without the inherited call the image would no
  // longer react to its picture.
  void PictureChanged(Classes::TObject* sender) override {
    ++Changes;
    TImage::PictureChanged(sender);
  }
};

TEST_F(ImageTest, TheCanvasOfABitmapDrawsIntoItAndOfAnotherGraphicIsRefused) {
  TCountingImage counting(nullptr);
  TBitmap blue;
  FillBitmap(blue, 8, 8, Graphics::clBlue);
  counting.Picture()->SetGraphic(&blue);
  // Taken after SetGraphic, which may send notices of its own. The check then asks for more, not
  // for one more, since the number of notices per drawing isn't laid down.
  const int before = counting.Changes;
  counting.Canvas()->SetPixels(1, 1, Graphics::clRed);
  EXPECT_GT(counting.Changes, before) << "drawing changes the picture";
  EXPECT_EQ(counting.Picture()->Bitmap()->Canvas()->Pixels(1, 1), Graphics::clRed);
  // Unlike an empty picture, one that holds a bitmap is not brought to the control's size.
  EXPECT_EQ(counting.Picture()->Bitmap()->Width(), 8) << "a bitmap keeps its size";

  Graphics::TMetafile metafile;
  {
    // The inner block ends the recording canvas before the metafile is handed over, since a
    // metafile takes in what was drawn when its canvas is destroyed.
    Graphics::TMetafileCanvas recording(&metafile, 0);
    recording.Rectangle(0, 0, 10, 10);
  }
  counting.Picture()->SetGraphic(&metafile);
  // Caught by hand and not with EXPECT_THROW, because the message is checked too.
  try {
    counting.Canvas();
    FAIL() << "a metafile has no canvas to draw into";
  } catch (const Controls::EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "Can only modify an image if it contains a bitmap");
  }
  // The refusal must come before anything is replaced; a new bitmap put in first would lose the
  // metafile.
  EXPECT_NE(dynamic_cast<Graphics::TMetafile*>(counting.Picture()->Graphic()), nullptr) << "the metafile stays";
}

TEST_F(ImageTest, AutoSizeGivesTheControlThePicturesSize) {
  SetRedPicture(40, 20);
  EXPECT_EQ(image->BoundsRect(), Rect(10, 10, 110, 70)) << "no AutoSize: the size stays";
  image->SetAutoSize(true);
  // Switching AutoSize on resizes at once, without waiting for the next picture: 10 + 40 = 50 and
  // 10 + 20 = 30. The position stays.
  EXPECT_EQ(image->BoundsRect(), Rect(10, 10, 50, 30));
  SetRedPicture(25, 35);
  EXPECT_EQ(image->BoundsRect(), Rect(10, 10, 35, 45));
  image->Picture()->SetGraphic(nullptr);
  EXPECT_EQ(image->BoundsRect(), Rect(10, 10, 35, 45)) << "an empty picture leaves the size";
}

TEST_F(ImageTest, AHandlerPutInPlaceOfThePicturesOnChangeCanStillCallTheImages) {
  // What a descendant does: keep the image's handler, install its own, call the kept one from it.
  EXPECT_TRUE(image->ControlStyle().Contains(Controls::csReplicatable));
  // A copy, taken before the handler is replaced. A reference would name the new handler, which
  // would then call itself without end.
  const Classes::TNotifyEvent saved = image->Picture()->OnChange;
  ASSERT_TRUE(saved.Assigned());
  int calls = 0;
  image->Picture()->OnChange = Classes::TNotifyEvent::Callable([&](Classes::TObject* sender) {
    ++calls;
    saved(sender);
  });
  // AutoSize gives the image's own handler an effect that can be seen: the width becomes 12 only
  // if the kept handler was called.
  image->SetAutoSize(true);
  SetRedPicture(12, 14);
  EXPECT_GE(calls, 1);
  EXPECT_EQ(image->Width(), 12) << "the image's own handler still ran";
}

TEST_F(ImageTest, TransparentLeavesTheBottomLeftColourOut) {
  TBitmap picture;
  // Blue fills the picture, its bottom left pixel included, and so becomes the transparent colour;
  // red is a 20 x 10 block in the middle.
  FillBitmap(picture, 40, 20, Graphics::clBlue);
  picture.Canvas()->Brush()->SetColor(Graphics::clRed);
  picture.Canvas()->FillRect(Rect(10, 5, 30, 15));
  image->Picture()->SetGraphic(&picture);
  image->SetStretch(true);
  image->SetTransparent(true);
  TBitmap bitmap;
  PaintToBitmap(*host, bitmap);
  EXPECT_EQ(BoundsOf(bitmap, Graphics::clBlue), TRect{}) << "the transparent colour is not drawn";
  // The stretch is 100 / 40 = 2.5 across and 60 / 20 = 3 down. Red from 10 to 30 becomes 25 to 75,
  // and from 5 to 15 becomes 15 to 45; the image's offset of 10 is then added.
  EXPECT_EQ(BoundsOf(bitmap, Graphics::clRed), Rect(35, 25, 85, 55));
  EXPECT_EQ(PixelOf(bitmap, 12, 12), Graphics::clWhite) << "the host shows through";
  // Drawn a hundred times its size, only what shows through the host is worked on.
  image->SetBounds(-950, -450, 4000, 2000);
  TBitmap large;
  PaintToBitmap(*host, large);
  // At a hundred times the size, red starts at 10 * 100 - 950 = 50 and 5 * 100 - 450 = 50. It
  // would run on to 2050 and 1050, but the host ends at 120.
  EXPECT_EQ(BoundsOf(large, Graphics::clRed), Rect(50, 50, 120, 120));
  EXPECT_EQ(PixelOf(large, 10, 10), Graphics::clWhite);
  image->SetBounds(10, 10, 100, 60);
  image->SetTransparent(false);
  TBitmap opaque;
  PaintToBitmap(*host, opaque);
  // Opaque again, the blue edge reaches all round, so its box is the image's whole bounds.
  EXPECT_EQ(BoundsOf(opaque, Graphics::clBlue), Rect(10, 10, 110, 70));
}

TEST_F(ImageTest, AtDesignTimeADashedFrameShowsTheBounds) {
  image->SetDesigning(true);
  TBitmap bitmap;
  PaintToBitmap(*host, bitmap);
  int black = 0, white = 0;
  // Walks the 100 pixels of the top edge. The conditional picks the counter to raise, and whatever
  // isn't black counts as white. The picture is empty, so black can come only from the frame.
  for (int x = 10; x < 110; ++x) (PixelOf(bitmap, x, 10) == Graphics::clBlack ? black : white)++;
  EXPECT_GT(black, 20) << "the frame is drawn along the top";
  EXPECT_GT(white, 20) << "with gaps: dashed";
  EXPECT_EQ(PixelOf(bitmap, 60, 40), Graphics::clWhite) << "the inside stays clear";
  image->SetDesigning(false);
  TBitmap running;
  PaintToBitmap(*host, running);
  EXPECT_EQ(BoundsOf(running, Graphics::clBlack), TRect{}) << "no frame at run time";
}

}  // namespace
}  // namespace ControlsTest

namespace ControlsTest {
namespace {

// An image whose picture's progress notifications the test sends itself.
class TProgressImage : public ExtCtrls::TImage {
 public:
  // The using line below makes the inherited Progress public, so the test can send notifications
  // without a real loader.
  explicit TProgressImage(Classes::TComponent* owner) : TImage(owner) {}
  using TImage::Progress;
};

TEST_F(ImageTest, IncrementalDisplayDrawsWhileThePictureLoads) {
  auto* loading = new TProgressImage(nullptr);
  // It covers (0, 0) to (20, 20), so pixel (5, 5) is clear of the fixture's own image, which
  // starts at (10, 10).
  loading->SetBounds(0, 0, 20, 20);
  loading->SetParent(host.get());
  TBitmap red;
  FillBitmap(red, 20, 20, Graphics::clRed);
  loading->Picture()->SetGraphic(&red);
  std::vector<int> relayed;
  loading->OnProgress =
      Graphics::TProgressEvent::Callable([&](Classes::TObject*, Graphics::TProgressStage, SysUtils::Byte percent, bool,
                                             const TRect&, const std::string&) { relayed.push_back(percent); });
  // The window must exist before the surface is asked for. That request also does the pending
  // paint, so the blue pixel set afterwards is not painted over by it.
  host->HandleNeeded();
  const Windows::HDC surface = host->SurfaceDC();
  // The surface is drawn over, as a loader in progress would leave it, then a redraw is asked for.
  Windows::SetPixel(surface, 5, 5, Graphics::ColorToRGB(Graphics::clBlue));
  // The blue pixel is the marker: it stays blue until the red picture is drawn again. This call
  // asks for a redraw while the property is off; the next has the property on but asks for none.
  loading->Progress(loading->Picture(), Graphics::psRunning, 50, true, Rect(0, 0, 20, 20), "");
  EXPECT_EQ(Windows::GetPixel(host->SurfaceDC(), 5, 5), Graphics::ColorToRGB(Graphics::clBlue))
      << "without IncrementalDisplay nothing is drawn";
  loading->SetIncrementalDisplay(true);
  loading->Progress(loading->Picture(), Graphics::psRunning, 60, false, Rect(0, 0, 20, 20), "");
  EXPECT_EQ(Windows::GetPixel(host->SurfaceDC(), 5, 5), Graphics::ColorToRGB(Graphics::clBlue))
      << "only a notification that asks for a redraw draws";
  loading->Progress(loading->Picture(), Graphics::psRunning, 70, true, Rect(0, 0, 20, 20), "");
  // Only with the property on and a redraw asked for is the marker covered.
  EXPECT_EQ(Windows::GetPixel(host->SurfaceDC(), 5, 5), Graphics::ColorToRGB(Graphics::clRed));
  EXPECT_EQ(relayed, (std::vector<int>{50, 60, 70})) << "every notification reaches OnProgress";
}

}  // namespace
}  // namespace ControlsTest

namespace ControlsTest {
namespace {

TEST_F(ImageTest, OnlyAPictureThatCoversTheControlMakesItOpaque) {
  struct Case {
    int width, height;
    bool stretch, proportional, transparent;
    bool opaque;
  };
  // Kept in shape, 40 x 20 becomes 100 x 50 in a control of 100 x 60, which leaves 10 rows to the
  // host. 300 x 200 covers it all without stretching.
  const Case cases[] = {
      {40, 20, true, false, false, true},     // stretched over the whole control
      {40, 20, true, true, false, false},     // kept in shape: bands left over
      {40, 20, true, false, true, false},     // transparent
      {40, 20, false, false, false, false},   // smaller than the control
      {300, 200, false, false, false, true},  // larger than the control
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.stretch ? " stretch" : "") + (c.proportional ? " proportional" : ""));
    SetRedPicture(c.width, c.height);
    image->SetStretch(c.stretch);
    image->SetProportional(c.proportional);
    image->SetTransparent(c.transparent);
    // Checked after the picture and all three flags are set, since the style depends on them
    // together.
    EXPECT_EQ(image->ControlStyle().Contains(Controls::csOpaque), c.opaque);
  }
  // Growing past the picture makes it no longer cover the control, and the parent erases again.
  image->SetBounds(0, 0, 120, 120);
  // The last case left a 300 x 200 picture in place, which still covers 120 x 120.
  EXPECT_TRUE(image->ControlStyle().Contains(Controls::csOpaque));
  image->SetBounds(0, 0, 120, 120);
  // Here the picture changes and not the control: 110 x 110 leaves a strip of 10 at the right and
  // the bottom, so the style must be worked out again for a new picture.
  SetRedPicture(110, 110);
  EXPECT_FALSE(image->ControlStyle().Contains(Controls::csOpaque));
  TBitmap painted;
  PaintToBitmap(*host, painted);
  // The point is inside the control but past the picture's edge at 110. If the image still claimed
  // to be opaque, the host might not be painted there.
  EXPECT_EQ(PixelOf(painted, 115, 115), Graphics::clWhite) << "the host's background where the picture ends";
  Graphics::TMetafile metafile;
  {
    Graphics::TMetafileCanvas recording(&metafile, 0);
    recording.Rectangle(0, 0, 10, 10);
  }
  // Stretched, the metafile spans the whole control, so its size can't be the reason that the
  // image is not opaque.
  image->SetStretch(true);
  image->Picture()->SetGraphic(&metafile);
  EXPECT_FALSE(image->ControlStyle().Contains(Controls::csOpaque)) << "a metafile draws only what it holds";
}

}  // namespace
}  // namespace ControlsTest
