// Shrink on load: an image painted smaller than it is decodes at the codec's smallest scale that
// is not below the painted size; the pixels decoded are then the reference decoder's at that scale.
#include "DbJpegFixture.hpp"
#include "ShrinkOnLoad.hpp"

using namespace ZelPlatform;

namespace DbJpegTest {
namespace {

using SysUtils::Integer;

TEST(ShrinkOnLoad, TheScaleIsTheSmallestNotBelowThePaintedSize) {
  const struct {
    Zeljpeg::Cardinal width, height;
    Integer paintedWidth, paintedHeight;
    bool mayTurn;
    Zeljpeg::Cardinal eighths;
  } cases[] = {
      {4000, 3000, 160, 120, false, 1},   {4000, 3000, 500, 375, false, 1},  {4000, 3000, 501, 375, false, 2},
      {4000, 3000, 1001, 750, false, 3},  {4000, 3000, 3501, 10, false, 8},  {4000, 3000, 4000, 3000, false, 8},
      {4000, 3000, 8000, 6000, false, 8}, {33, 17, 5, 3, false, 1},          {33, 17, 5, 4, false, 2},
      {1, 1, 1, 1, false, 1},             {4000, 3000, 500, 375, true, 2},   {3000, 4000, 500, 375, true, 2},
      {0, 0, 10, 10, false, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " painted " +
                 std::to_string(c.paintedWidth) + "x" + std::to_string(c.paintedHeight) + (c.mayTurn ? " turned" : ""));
    const auto painted = [&](Integer, Integer) { return std::pair{c.paintedWidth, c.paintedHeight}; };
    EXPECT_EQ(Zeljpeg::ShrinkEighths(c.width, c.height, painted, c.mayTurn), c.eighths);
  }
}

// The control's own picture with ShrinkOnLoad: a quarter of the size when it paints a quarter,
// djpeg's pixels at that scale; whole when it paints it whole or ShrinkOnLoad is off.
TEST_P(DBJPEGImageTest, ShrinkOnLoadDecodesAtTheScaleOfThePaintedSize) {
  Windows::SetDisplayMode(Windows::DisplayMode::TrueColor24);
  const Bytes stored = Jpeg(3, 400, 300);
  MakePhotos({stored});
  Bind();
  Control->SetStretch(true);
  Control->SetProportional(true);
  Control->SetBounds(0, 0, 100, 100);
  Control->SetShrinkOnLoad(true);
  Table->Open();
  const Image shown = Shown(Control->Picture());
  ASSERT_EQ(shown.width, 100);
  ASSERT_EQ(shown.height, 75);
  EXPECT_EQ(MeanDifference(shown, TestSupport::DecodePnm(TestSupport::Djpeg(stored, "-scale 1/4 -ppm"))), 0);
  EXPECT_EQ(Control->DestRect().Width(), 100);
  EXPECT_EQ(Control->DestRect().Height(), 75);

  Table->Close();
  Control->SetBounds(0, 0, 400, 300);
  Table->Open();
  EXPECT_EQ(MeanDifference(Shown(Control->Picture()), Decoded(stored)), 0) << "painted whole";
  Table->Close();
  Control->SetBounds(0, 0, 100, 100);
  Control->SetShrinkOnLoad(false);
  Table->Open();
  EXPECT_EQ(MeanDifference(Shown(Control->Picture()), Decoded(stored)), 0) << "ShrinkOnLoad off";
}

}  // namespace
}  // namespace DbJpegTest
