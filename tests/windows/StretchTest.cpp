// BitBlt and StretchBlt: copies, halftone area averaging against a plain reference, smooth enlarging,
// palette matching, mirroring, monochrome conversions; PatBlt and StretchDIBits.
#include <cmath>
#include <random>

#include "GdiFixture.hpp"

namespace WinTest {
namespace {

using StretchTest = GdiTest;

// A 32-bit bitmap filled from a function of (x, y), in its own memory context.
class Surface {
 public:
  // The depth is given outright, so it does not follow the display mode: 32 bits by default, 1 for
  // a monochrome surface. The bitmap the context came with is kept in FOld for the destructor.
  Surface(int w, int h, int bpp = 32) : width(w), height(h) {
    FDC = CreateCompatibleDC(0);
    FBitmap = CreateBitmap(w, h, 1, static_cast<UINT>(bpp), nullptr);
    FOld = SelectObject(FDC, FBitmap);
  }
  ~Surface() {
    // The order matters: a bitmap should not be deleted while it is selected, so the old one goes
    // back first and the context goes last.
    SelectObject(FDC, FOld);
    DeleteObject(FBitmap);
    DeleteDC(FDC);
  }
  // A copy would delete the same context and bitmap a second time.
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  template <class F>
  void Fill(F f) {
    // Row by row from the left; a function that draws random numbers and ignores its arguments
    // depends on this order to give the same picture each run.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) SetPixel(FDC, x, y, f(x, y));
  }
  COLORREF At(int x, int y) const { return GetPixel(FDC, x, y); }
  HDC DC() const { return FDC; }
  HBITMAP Bitmap() const { return FBitmap; }
  int width, height;

 private:
  HDC FDC = 0;
  HBITMAP FBitmap = 0;
  HGDIOBJ FOld = 0;
};

TEST_F(StretchTest, HalftoneShrinksACheckerboardToItsMean) {
  Surface src(2, 2), dst(1, 1);
  // Two pixels of each colour, so the mean is halfway in every channel: (10 + 30) / 2 = 20, then
  // 30 and 40.
  src.Fill([](int x, int y) { return (x + y) % 2 ? RGB(30, 40, 50) : RGB(10, 20, 30); });
  SetStretchBltMode(dst.DC(), HALFTONE);
  SetBrushOrgEx(dst.DC(), 0, 0, nullptr);
  ASSERT_TRUE(StretchBlt(dst.DC(), 0, 0, 1, 1, src.DC(), 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(dst.At(0, 0), RGB(20, 30, 40));

  src.Fill([](int x, int y) { return (x + y) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0); });
  StretchBlt(dst.DC(), 0, 0, 1, 1, src.DC(), 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(dst.At(0, 0), RGB(128, 128, 128));  // 127.5 rounded

  // Without halftone one source pixel is taken.
  SetStretchBltMode(dst.DC(), COLORONCOLOR);
  StretchBlt(dst.DC(), 0, 0, 1, 1, src.DC(), 0, 0, 2, 2, SRCCOPY);
  // Which pixel is taken is left open, but a grey here would mean that the mode still averages.
  const COLORREF c = dst.At(0, 0);
  EXPECT_TRUE(c == RGB(0, 0, 0) || c == RGB(255, 255, 255));
}

// Area averaging computed plainly in double precision.
COLORREF ReferenceArea(const Surface& s, double x0, double y0, double x1, double y1) {
  // The box from (x0, y0) to (x1, y1) is in source pixels and may cut through them; sum gathers
  // the weighted channels and area the weights.
  double sum[3] = {0, 0, 0}, area = 0;
  for (int y = static_cast<int>(std::floor(y0)); y < y1; ++y)
    for (int x = static_cast<int>(std::floor(x0)); x < x1; ++x) {
      // The weight is the part of the pixel inside the box, overlap in x times overlap in y.
      // Shrinking 41 columns to 10 makes boxes 4.1 wide: the second spans 4.1 to 8.2, so column 4
      // counts 0.9, columns 5 to 7 count 1 and column 8 counts 0.2.
      const double w = (std::min(x1, x + 1.0) - std::max(x0, static_cast<double>(x))) *
                       (std::min(y1, y + 1.0) - std::max(y0, static_cast<double>(y)));
      if (w <= 0) continue;
      const COLORREF c = s.At(x, y);
      sum[0] += w * GetRValue(c);
      sum[1] += w * GetGValue(c);
      sum[2] += w * GetBValue(c);
      area += w;
    }
  // Halves round up, as in the 127.5 to 128 case above.
  return RGB(static_cast<BYTE>(std::lround(sum[0] / area)), static_cast<BYTE>(std::lround(sum[1] / area)),
             static_cast<BYTE>(std::lround(sum[2] / area)));
}

TEST_F(StretchTest, HalftoneShrinkMatchesPlainAreaAveraging) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(3);
  Surface src(41, 29);
  src.Fill([&](int, int) { return RGB(rng() % 256, rng() % 256, rng() % 256); });
  // The first two sizes give fractional boxes in both directions; 41x5 keeps the width and 3x29
  // the height, so one axis there has a scale of exactly 1.
  for (auto [w, h] : {std::pair{10, 7}, std::pair{13, 11}, std::pair{41, 5}, std::pair{3, 29}}) {
    Surface dst(w, h);
    SetStretchBltMode(dst.DC(), HALFTONE);
    ASSERT_TRUE(StretchBlt(dst.DC(), 0, 0, w, h, src.DC(), 0, 0, 41, 29, SRCCOPY));
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double sx = 41.0 / w, sy = 29.0 / h;
        const COLORREF want = ReferenceArea(src, x * sx, y * sy, (x + 1) * sx, (y + 1) * sy);
        const COLORREF got = dst.At(x, y);
        worst = std::max({worst, std::abs(GetRValue(want) - GetRValue(got)), std::abs(GetGValue(want) - GetGValue(got)),
                          std::abs(GetBValue(want) - GetBValue(got))});
      }
    // worst is the largest difference in a single channel over the whole target; one step is
    // allowed for rounding that differs from the double-precision reference.
    EXPECT_LE(worst, 1) << w << "x" << h;
  }
}

TEST_F(StretchTest, HalftoneEnlargesSmoothlyAndCopiesAtTheSameSize) {
  Surface src(2, 1), wide(8, 1), same(2, 1);
  src.Fill([](int x, int) { return x ? RGB(200, 200, 200) : RGB(0, 0, 0); });
  SetStretchBltMode(wide.DC(), HALFTONE);
  StretchBlt(wide.DC(), 0, 0, 8, 1, src.DC(), 0, 0, 2, 1, SRCCOPY);
  // Below any channel value, so the first pixel passes the comparison.
  int previous = -1;
  for (int x = 0; x < 8; ++x) {
    const int v = GetRValue(wide.At(x, 0));
    EXPECT_GE(v, previous) << "monotone at " << x;
    previous = v;
  }
  // With the ends fixed at 0 and 200, the rising order checked above also keeps the pixels between
  // them within that range, so there is no overshoot.
  EXPECT_EQ(GetRValue(wide.At(0, 0)), 0);
  EXPECT_EQ(GetRValue(wide.At(7, 0)), 200);
  EXPECT_GT(GetRValue(wide.At(4, 0)), 0);
  EXPECT_LT(GetRValue(wide.At(3, 0)), 200);
  // At equal size halftone has nothing to average or blend, so the pixels must come through
  // exactly.
  SetStretchBltMode(same.DC(), HALFTONE);
  StretchBlt(same.DC(), 0, 0, 2, 1, src.DC(), 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(same.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(same.At(1, 0), RGB(200, 200, 200));
}

TEST_F(StretchTest, BlackOnWhiteKeepsThinBlackLines) {
  Surface src(8, 8), dst(2, 2);
  // Each target pixel stands for a 4 x 4 block. The black column 5 lies in columns 4 to 7, so it
  // must blacken target column 1 and leave column 0 white.
  src.Fill([](int x, int) { return x == 5 ? RGB(0, 0, 0) : RGB(255, 255, 255); });
  // This mode is what a new context starts with, which is why it is not set here.
  EXPECT_EQ(GetStretchBltMode(dst.DC()), BLACKONWHITE);
  StretchBlt(dst.DC(), 0, 0, 2, 2, src.DC(), 0, 0, 8, 8, SRCCOPY);
  EXPECT_EQ(dst.At(1, 0), RGB(0, 0, 0));
  EXPECT_EQ(dst.At(0, 0), RGB(255, 255, 255));
  // The reverse case: a white column 1 falls in the left block and must win there over the black
  // around it.
  src.Fill([](int x, int) { return x == 1 ? RGB(255, 255, 255) : RGB(0, 0, 0); });
  SetStretchBltMode(dst.DC(), WHITEONBLACK);
  StretchBlt(dst.DC(), 0, 0, 2, 2, src.DC(), 0, 0, 8, 8, SRCCOPY);
  EXPECT_EQ(dst.At(0, 1), RGB(255, 255, 255));
  EXPECT_EQ(dst.At(1, 1), RGB(0, 0, 0));
}

TEST_F(StretchTest, HalftoneOnAPaletteDisplayMatchesTheRealizedPalette) {
  SetDisplayMode(DisplayMode::Palette256);
  const HDC screen = GetDC(0);
  Surface src(2, 2);  // 32-bit source
  src.Fill([](int x, int y) { return (x + y) % 2 ? RGB(30, 40, 50) : RGB(10, 20, 30); });
  // Twelve bytes: the 4-byte LOGPALETTE header and two 4-byte entries.
  std::uint32_t block[3] = {};
  auto* log = reinterpret_cast<LOGPALETTE*>(block);
  log->palVersion = 0x300;
  log->palNumEntries = 2;
  // This entry is exactly the checkerboard's mean, so a correct average is matched without loss;
  // the second entry is far from it.
  log->palPalEntry[0] = PALETTEENTRY{20, 30, 40, 0};
  log->palPalEntry[1] = PALETTEENTRY{200, 0, 0, 0};
  const HPALETTE palette = CreatePalette(log);
  Canvas target(1, 1);
  const HPALETTE old = SelectPalette(target.DC(), palette, FALSE);
  // Realizing has to come before the stretch, so that the palette's colours have slots to be
  // matched against.
  RealizePalette(target.DC());
  SetStretchBltMode(target.DC(), HALFTONE);
  StretchBlt(target.DC(), 0, 0, 1, 1, src.DC(), 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(GetPixel(target.DC(), 0, 0), RGB(20, 30, 40));
  SelectPalette(target.DC(), old, FALSE);
  DeleteObject(palette);
  ReleaseDC(0, screen);
}

TEST_F(StretchTest, CropsMirrorsAndCopies) {
  Surface src(4, 3), dst(4, 3);
  // Each colour tells where it came from: red is ten times the column and green ten times the row,
  // so the checks below can name the source pixel.
  src.Fill([](int x, int y) { return RGB(static_cast<BYTE>(x * 10), static_cast<BYTE>(y * 10), 0); });
  // A region at its own size.
  ASSERT_TRUE(BitBlt(dst.DC(), 1, 1, 2, 2, src.DC(), 2, 1, SRCCOPY));
  EXPECT_EQ(dst.At(1, 1), RGB(20, 10, 0));
  EXPECT_EQ(dst.At(2, 2), RGB(30, 20, 0));
  EXPECT_EQ(dst.At(0, 0), RGB(0, 0, 0));
  // A negative width mirrors.
  SetStretchBltMode(dst.DC(), COLORONCOLOR);
  ASSERT_TRUE(StretchBlt(dst.DC(), 4, 0, -4, 3, src.DC(), 0, 0, 4, 3, SRCCOPY));
  // Drawing starts at the right edge, x = 4, and runs left, so source column 3 lands in column 0
  // while the rows keep their order.
  EXPECT_EQ(dst.At(0, 0), RGB(30, 0, 0));
  EXPECT_EQ(dst.At(3, 2), RGB(0, 20, 0));
  // Raster operations on pixel values.
  ASSERT_TRUE(PatBlt(dst.DC(), 0, 0, 4, 3, BLACKNESS));
  EXPECT_EQ(dst.At(2, 2), RGB(0, 0, 0));
  // XOR with the black laid down just before gives the source unchanged.
  BitBlt(dst.DC(), 0, 0, 4, 3, src.DC(), 0, 0, SRCINVERT);
  EXPECT_EQ(dst.At(3, 2), RGB(30, 20, 0));
  PatBlt(dst.DC(), 0, 0, 4, 3, DSTINVERT);
  // Each channel is 255 minus its value: 30 gives 225, 20 gives 235 and 0 gives 255.
  EXPECT_EQ(dst.At(3, 2), RGB(225, 235, 255));
  PatBlt(dst.DC(), 0, 0, 4, 3, WHITENESS);
  EXPECT_EQ(dst.At(1, 1), RGB(255, 255, 255));
}

TEST_F(StretchTest, MonochromeConversions) {
  Surface colour(2, 1), mono(2, 1, 1);
  colour.Fill([](int x, int) { return x ? RGB(255, 255, 255) : RGB(0, 0, 200); });
  // Colour to monochrome: the source's background colour gives white, everything else black.
  SetBkColor(colour.DC(), RGB(0, 0, 200));
  // The match with the background colour decides, not brightness: the dark blue pixel turns white
  // and the white one black.
  BitBlt(mono.DC(), 0, 0, 2, 1, colour.DC(), 0, 0, SRCCOPY);
  EXPECT_EQ(mono.At(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(mono.At(1, 0), RGB(0, 0, 0));
  // Monochrome to colour: white bits take the target's background colour, black ones its text colour.
  Surface back(2, 1);
  SetTextColor(back.DC(), RGB(1, 2, 3));
  SetBkColor(back.DC(), RGB(4, 5, 6));
  // The mono surface now holds white, then black, so the target's background colour comes first
  // and its text colour second.
  BitBlt(back.DC(), 0, 0, 2, 1, mono.DC(), 0, 0, SRCCOPY);
  EXPECT_EQ(back.At(0, 0), RGB(4, 5, 6));
  EXPECT_EQ(back.At(1, 0), RGB(1, 2, 3));
  // A stretched monochrome bitmap on a true-colour screen bitmap has the screen's depth.
  Canvas canvas(4, 2);
  SetStretchBltMode(canvas.DC(), HALFTONE);
  EXPECT_TRUE(StretchBlt(canvas.DC(), 0, 0, 4, 2, mono.DC(), 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(GetPixel(canvas.DC(), 0, 0), RGB(255, 255, 255));
}

TEST_F(StretchTest, StretchDIBitsDrawsABottomUpDib) {
  Dib dib(2, 2, 24);
  dib.SetPixel24(0, 0, 255, 0, 0);  // top left red
  dib.SetPixel24(1, 1, 0, 0, 255);  // bottom right blue
  Surface dst(4, 4);
  // The result counts source scan lines, 2, not the 4 rows drawn. Each DIB pixel covers a 2 x 2
  // block of the target.
  EXPECT_EQ(StretchDIBits(dst.DC(), 0, 0, 4, 4, 0, 0, 2, 2, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(dst.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(dst.At(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(dst.At(3, 3), RGB(0, 0, 255));
  // The source origin of a bottom-up DIB is its lower-left corner: (0, 0) 1 x 1 is the bottom-left pixel.
  EXPECT_EQ(StretchDIBits(dst.DC(), 0, 0, 1, 1, 1, 0, 1, 1, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY), 1);
  // The call above reads source x = 1, y = 0, which counted from the bottom is the blue
  // lower-right pixel; counted from the top it would be the upper-right one.
  EXPECT_EQ(dst.At(0, 0), RGB(0, 0, 255));
  // 7 is no valid DIB depth, so no lines are drawn and the result is 0.
  dib.Header().biBitCount = 7;
  EXPECT_EQ(StretchDIBits(dst.DC(), 0, 0, 1, 1, 0, 0, 1, 1, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY), 0);
}

// A suite of its own, so that the display modes multiply just the tests written for it.
class StretchModeTest : public GdiModeTest {};

// The mean of a black and white checkerboard, then the display's own nearest colour.
TEST_P(StretchModeTest, HalftoneCheckerboardMeanOnEveryDisplay) {
  Surface src(2, 2);
  src.Fill([](int x, int y) { return (x + y) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0); });
  Canvas target(1, 1);
  SetStretchBltMode(target.DC(), HALFTONE);
  SetBrushOrgEx(target.DC(), 0, 0, nullptr);
  ASSERT_TRUE(StretchBlt(target.DC(), 0, 0, 1, 1, src.DC(), 0, 0, 2, 2, SRCCOPY));
  COLORREF want = RGB(128, 128, 128);
  // With 5 bits for red and blue and 6 for green, 128 is stored as 16 and 32; widened to 8 bits
  // these read back as 132 and 130.
  if (GetParam() == DisplayMode::HighColor16) want = RGB(132, 130, 132);
  // 128 is 127 away from white and 128 away from black, so white is nearer.
  if (GetParam() == DisplayMode::Monochrome) want = RGB(255, 255, 255);
  EXPECT_EQ(GetPixel(target.DC(), 0, 0), want);
}

INSTANTIATE_TEST_SUITE_P(Displays, StretchModeTest, ::testing::ValuesIn(AllModes()), ModeParamName);

TEST_F(StretchTest, ExtremeCoordinatesAreHarmless) {
  Dib dib(2, 2, 24);
  Surface dst(8, 8);
  // The lowest int. Its negation does not fit an int, which matters wherever a negative width is
  // turned round to mirror.
  const int big = 0x7FFFFFFF, small = static_cast<int>(0x80000000u);
  struct Case {
    int x, y, w, h, xs, ys, ws, hs;
  } cases[] = {{0, 0, big, big, 0, 0, 2, 2},
               {small, small, big, big, 0, 0, 2, 2},
               {0, 0, 8, 8, small, small, big, big},
               {0, 0, small, small, 0, 0, small, small},
               {big, big, big, big, big, big, big, big}};
  // The rows push sums and differences past 32 bits: big + big for a right edge, or a line from
  // small to big, which spans 2^32 - 1. Results are ignored, since the test asks just that every
  // call returns.
  for (const Case& c : cases) {
    StretchDIBits(dst.DC(), c.x, c.y, c.w, c.h, c.xs, c.ys, c.ws, c.hs, dib.bits.data(), dib.Info(), DIB_RGB_COLORS,
                  SRCCOPY);
    SetStretchBltMode(dst.DC(), HALFTONE);
    // Source and target are the same surface here and in the BitBlt below, so overlapping copies
    // are covered too.
    StretchBlt(dst.DC(), c.x, c.y, c.w, c.h, dst.DC(), c.xs, c.ys, c.ws, c.hs, SRCCOPY);
    BitBlt(dst.DC(), c.x, c.y, c.w, c.h, dst.DC(), c.xs, c.ys, SRCCOPY);
    // Here and in Ellipse, w and h serve as the right and bottom edges, and in LineTo as the end
    // point, so the same numbers also give empty and reversed shapes.
    Rectangle(dst.DC(), c.x, c.y, c.w, c.h);
    Ellipse(dst.DC(), c.x, c.y, c.w, c.h);
    MoveToEx(dst.DC(), c.x, c.y, nullptr);
    LineTo(dst.DC(), c.w, c.h);
    SetBrushOrgEx(dst.DC(), c.x, c.y, nullptr);
    PatBlt(dst.DC(), c.x, c.y, c.w, c.h, PATCOPY);
  }
  SUCCEED();
}

}  // namespace
}  // namespace WinTest
