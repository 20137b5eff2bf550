// Drawing: rectangles, ellipses, polygons, lines and text, written through each display's format.
#include "GdiFixture.hpp"

namespace WinTest {
namespace {

using DrawTest = GdiTest;

// Holds a brush and a pen selected in a context for the length of a scope. The tests open a block
// around each drawing step so that the old objects are back, and these deleted, when the block
// ends. The context must outlive it.
struct Pens {
  HBRUSH brush;
  HPEN pen;
  HGDIOBJ oldBrush, oldPen;
  HDC dc;
  Pens(HDC d, COLORREF fill, COLORREF line, int width = 1) : dc(d) {
    brush = CreateSolidBrush(fill);
    pen = CreatePen(PS_SOLID, width, line);
    oldBrush = SelectObject(dc, brush);
    oldPen = SelectObject(dc, pen);
  }
  ~Pens() {
    // The old objects go back first, because a brush or pen that is still selected cannot be
    // deleted.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
  }
};

// Counts exact colour matches in the top left w x h pixels. GetPixel takes logical coordinates, so
// the context must be in MM_TEXT for the count to mean pixels.
int Count(HDC dc, int w, int h, COLORREF c) {
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) n += GetPixel(dc, x, y) == c;
  return n;
}

TEST_F(DrawTest, FillRectAndRectangleCoverTheirPixels) {
  Canvas c(10, 10);
  const RECT all{0, 0, 10, 10};
  ASSERT_TRUE(FillRect(c.DC(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
  EXPECT_EQ(Count(c.DC(), 10, 10, RGB(255, 255, 255)), 100);
  // Covers columns 2 to 4 and rows 3 to 6, so 3 x 4 = 12 pixels, with (4, 6) the last one inside.
  const RECT part{2, 3, 5, 7};
  const HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(c.DC(), &part, red);
  EXPECT_EQ(Count(c.DC(), 10, 10, RGB(255, 0, 0)), 12) << "right and bottom edges excluded";
  EXPECT_EQ(GetPixel(c.DC(), 4, 6), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.DC(), 5, 6), RGB(255, 255, 255));
  DeleteObject(red);

  // Painting everything white again clears the red, so the counts below see only the next shape.
  FillRect(c.DC(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  {
    Pens p(c.DC(), RGB(0, 255, 0), RGB(0, 0, 255));
    // The right and bottom edges are excluded here too: columns 1 to 5 and rows 1 to 4 make 20
    // pixels, 6 inside and 14 on the border.
    ASSERT_TRUE(Rectangle(c.DC(), 1, 1, 6, 5));
  }
  EXPECT_EQ(Count(c.DC(), 10, 10, RGB(0, 0, 255)), 14) << "the border of a 5 x 4 box";
  EXPECT_EQ(Count(c.DC(), 10, 10, RGB(0, 255, 0)), 6) << "its 3 x 2 inside";
  EXPECT_EQ(GetPixel(c.DC(), 5, 4), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(c.DC(), 6, 5), RGB(255, 255, 255));
  // The value is no brush handle, so the call must report failure and not draw.
  EXPECT_EQ(FillRect(c.DC(), &all, 0x12FFFFFF), 0);
}

// Each fixed mapping mode maps one inch of its logical units (y growing upwards) to the display's
// 96 pixels.
TEST_F(DrawTest, FixedMappingModesMapAnInchToTheDisplaysPixelsPerInch) {
  // The modes count in 0.1 mm, 0.01 mm, 0.01 inch, 0.001 inch and 1/1440 inch; with 25.4 mm to the
  // inch, the first gives 254.
  const struct {
    int mode;
    int unitsPerInch;
  } modes[] = {{MM_LOMETRIC, 254}, {MM_HIMETRIC, 2540}, {MM_LOENGLISH, 100}, {MM_HIENGLISH, 1000}, {MM_TWIPS, 1440}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    Canvas c(100, 100);
    const RECT all{0, 0, 100, 100};
    // Done before the mode changes, while the rectangle's units are still pixels.
    FillRect(c.DC(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // SetMapMode returns the previous mode, which is MM_TEXT in a new context.
    ASSERT_EQ(SetMapMode(c.DC(), m.mode), MM_TEXT);
    // With y growing upwards, the bottom is negative to reach down into the canvas. In
    // MM_LOMETRIC, 254 units * 96 / 254 give 96 pixels.
    const RECT inch{0, 0, m.unitsPerInch, -m.unitsPerInch};
    {
      // Pen and brush share a colour so that the border counts as part of the square.
      Pens p(c.DC(), RGB(255, 0, 0), RGB(255, 0, 0));
      ASSERT_TRUE(Rectangle(c.DC(), inch.left, inch.top, inch.right, inch.bottom));
    }
    SetMapMode(c.DC(), MM_TEXT);  // GetPixel takes logical coordinates too
    EXPECT_EQ(Count(c.DC(), 100, 100, RGB(255, 0, 0)), 96 * 96);
  }
}

TEST_F(DrawTest, EllipsePolygonAndLines) {
  Canvas c(40, 40);
  const RECT all{0, 0, 40, 40};
  FillRect(c.DC(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  {
    Pens p(c.DC(), RGB(255, 0, 0), RGB(0, 0, 0));
    ASSERT_TRUE(Ellipse(c.DC(), 0, 0, 40, 20));
  }
  EXPECT_EQ(GetPixel(c.DC(), 20, 10), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.DC(), 1, 1), RGB(255, 255, 255)) << "corner outside";
  EXPECT_EQ(GetPixel(c.DC(), 20, 0), RGB(0, 0, 0)) << "outline at the top";
  // Fill and outline together approximate the ellipse's area, pi * 20 * 10 or about 628; the
  // tolerance of 40 allows for how edge pixels are rounded.
  const int red = Count(c.DC(), 40, 40, RGB(255, 0, 0)) + Count(c.DC(), 40, 40, RGB(0, 0, 0));
  EXPECT_NEAR(red, 3.14159 * 20 * 10, 40);

  FillRect(c.DC(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  {
    Pens p(c.DC(), RGB(0, 255, 0), RGB(0, 255, 0));
    // The long side follows x + y = 20, so (2, 2) lies inside and (15, 15) outside.
    const POINT triangle[3] = {{0, 0}, {20, 0}, {0, 20}};
    ASSERT_TRUE(Polygon(c.DC(), triangle, 3));
    // A polygon needs at least two points, so a count of 1 is refused.
    EXPECT_FALSE(Polygon(c.DC(), triangle, 1));
  }
  EXPECT_EQ(GetPixel(c.DC(), 2, 2), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(c.DC(), 15, 15), RGB(255, 255, 255));

  FillRect(c.DC(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  POINT previous{};
  // The block above has ended, so the default black pen is selected again. The line covers columns
  // 0 to 9.
  MoveToEx(c.DC(), 0, 30, nullptr);
  ASSERT_TRUE(LineTo(c.DC(), 10, 30));
  EXPECT_EQ(Count(c.DC(), 40, 40, RGB(0, 0, 0)), 10) << "the last pixel is left out";
  EXPECT_EQ(GetPixel(c.DC(), 10, 30), RGB(255, 255, 255));
  // Hands back the old position: LineTo moved it to x = 10 although that pixel was not drawn.
  MoveToEx(c.DC(), 5, 5, &previous);
  EXPECT_EQ(previous.x, 10);
  // The corner (5, 35) is drawn because the second segment starts there, while the final point (5,
  // 39) is left out.
  const POINT zigzag[3] = {{0, 35}, {5, 35}, {5, 39}};
  Polyline(c.DC(), zigzag, 3);
  EXPECT_EQ(GetPixel(c.DC(), 5, 35), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(c.DC(), 5, 39), RGB(255, 255, 255));
  {
    // A width of 5 centred on row 20 covers rows 18 to 22, and both outer rows are checked below.
    Pens thick(c.DC(), RGB(0, 0, 0), RGB(0, 0, 255), 5);
    MoveToEx(c.DC(), 20, 20, nullptr);
    LineTo(c.DC(), 35, 20);
  }
  EXPECT_EQ(GetPixel(c.DC(), 27, 18), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(c.DC(), 27, 22), RGB(0, 0, 255));
}

TEST_F(DrawTest, TextOutDrawsGlyphsWithARealFont) {
  Canvas c(120, 40);
  const RECT all{0, 0, 120, 40};
  FillRect(c.DC(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // A negative height asks for a character height of 20 pixels, without the internal leading, so
  // the measured cell must be at least 20 high.
  const HFONT font = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  const HGDIOBJ old = SelectObject(c.DC(), font);
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32(c.DC(), "Hello", 5, &size));
  EXPECT_GT(size.cx, 30);
  EXPECT_LT(size.cx, 80);
  EXPECT_GE(size.cy, 20);
  SetBkMode(c.DC(), TRANSPARENT);
  SetTextColor(c.DC(), RGB(0, 0, 128));
  ASSERT_TRUE(TextOut(c.DC(), 10, 5, "Hello", 5));
  // Ink only inside the text's box.
  int inside = 0, outside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      // Only the exact text colour counts as ink; blended edge pixels, if there are any, are not
      // counted.
      const bool ink = GetPixel(c.DC(), x, y) == RGB(0, 0, 128);
      // The box is the measured extent moved to (10, 5), with one spare column at the right for a
      // glyph that overhangs.
      const bool inBox = x >= 10 && x < 10 + size.cx + 1 && y >= 5 && y < 5 + size.cy;
      (inBox ? inside : outside) += ink;
    }
  EXPECT_GT(inside, 60);
  EXPECT_EQ(outside, 0);
  // An opaque background fills the text cell.
  FillRect(c.DC(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(c.DC(), OPAQUE);
  SetBkColor(c.DC(), RGB(255, 255, 0));
  TextOut(c.DC(), 0, 0, "Hi", 2);
  // size was measured for "Hello", but the cell height depends on the font and not on the string,
  // so it holds for "Hi" as well.
  EXPECT_EQ(GetPixel(c.DC(), 0, size.cy - 2), RGB(255, 255, 0));
  SelectObject(c.DC(), old);
  DeleteObject(font);
}

TEST_F(DrawTest, RoundRectPieChordAndArc) {
  Canvas c(40, 40);
  const RECT all{0, 0, 40, 40};
  FillRect(c.DC(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const COLORREF white = RGB(255, 255, 255), red = RGB(255, 0, 0), black = RGB(0, 0, 0);
  {
    Pens p(c.DC(), red, black);
    // The corner ellipses are 16 wide and high, so the radius is 8 about (8, 8); (0, 0) and (1, 1)
    // both lie farther away than that.
    ASSERT_TRUE(RoundRect(c.DC(), 0, 0, 40, 20, 16, 16));
  }
  EXPECT_EQ(GetPixel(c.DC(), 0, 0), white) << "rounded corner";
  EXPECT_EQ(GetPixel(c.DC(), 1, 1), white);
  EXPECT_EQ(GetPixel(c.DC(), 20, 0), black) << "top edge";
  EXPECT_EQ(GetPixel(c.DC(), 20, 10), red);
  EXPECT_EQ(GetPixel(c.DC(), 0, 10), black) << "left edge";

  FillRect(c.DC(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  {
    Pens p(c.DC(), red, black);
    // A quarter: counter-clockwise from the right (0 degrees) to the top (90 degrees).
    ASSERT_TRUE(Pie(c.DC(), 0, 0, 40, 40, 40, 20, 20, 0));
  }
  // Ten right of and ten above the centre (20, 20), about 14 away and so within the radius of 20.
  // The next two points lie in the lower left and upper left quarters, which must stay white.
  EXPECT_EQ(GetPixel(c.DC(), 30, 10), red);
  EXPECT_EQ(GetPixel(c.DC(), 10, 30), white);
  EXPECT_EQ(GetPixel(c.DC(), 10, 10), white);

  FillRect(c.DC(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  {
    Pens p(c.DC(), red, black);
    // The lower half: from the left (180 degrees) round the bottom to the right.
    ASSERT_TRUE(Chord(c.DC(), 0, 0, 40, 40, 0, 20, 40, 20));
    // Arcs run counter-clockwise from the first point to the second, so right to left passes over
    // the top; swapping the points would give the lower half.
    ASSERT_TRUE(Arc(c.DC(), 0, 0, 40, 40, 40, 20, 0, 20));  // the upper half, outline only
  }
  EXPECT_EQ(GetPixel(c.DC(), 20, 30), red);
  // An arc has no fill, so the upper half stays white inside its outline.
  EXPECT_EQ(GetPixel(c.DC(), 20, 10), white);
  EXPECT_EQ(GetPixel(c.DC(), 20, 0), black) << "the arc's top";
}

TEST_F(DrawTest, PatternBrushesRepeatTheirBitmap) {
  // A 2 x 2 pattern: red, green / blue, white.
  const std::uint8_t rows[16] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  const HBITMAP tile = CreateBitmap(2, 2, 1, 32, rows);
  const HBRUSH brush = CreatePatternBrush(tile);
  ASSERT_NE(brush, 0u);
  DeleteObject(tile);  // the brush keeps its own copy
  Canvas c(6, 6);
  const RECT all{0, 0, 6, 6};
  FillRect(c.DC(), &all, brush);
  EXPECT_EQ(GetPixel(c.DC(), 0, 0), RGB(255, 0, 0));
  // The tile repeats from the origin, so a pixel takes tile position (x mod 2, y mod 2): (3, 0) is
  // (1, 0), green, and (4, 5) is (0, 1), blue.
  EXPECT_EQ(GetPixel(c.DC(), 3, 0), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(c.DC(), 4, 5), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(c.DC(), 5, 5), RGB(255, 255, 255));
  // Recorded and played back, the pattern stays the same.
  const HDC rec = CreateEnhMetaFile(0, nullptr, nullptr, nullptr);
  FillRect(rec, &all, brush);
  // Closing ends the recording context and returns a separate handle, which DeleteEnhMetaFile has
  // to release.
  const HENHMETAFILE meta = CloseEnhMetaFile(rec);
  Canvas played(6, 6);
  const RECT target{0, 0, 6, 6};
  // The target is as large as the recorded fill, so the two canvases can be compared pixel by
  // pixel.
  ASSERT_TRUE(PlayEnhMetaFile(played.DC(), meta, &target));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(GetPixel(played.DC(), x, y), GetPixel(c.DC(), x, y)) << x << "," << y;
  DeleteEnhMetaFile(meta);
  DeleteObject(brush);
  // tile was deleted above, so its old handle must be refused.
  EXPECT_EQ(CreatePatternBrush(tile), 0u) << "stale bitmap";
}

class DrawModeTest : public GdiModeTest {};

TEST_P(DrawModeTest, SolidColoursMatchTheDisplay) {
  Canvas c(4, 4);
  const HBRUSH brush = CreateSolidBrush(RGB(250, 5, 5));
  const RECT r{0, 0, 4, 4};
  FillRect(c.DC(), &r, brush);
  const COLORREF got = GetPixel(c.DC(), 1, 1);
  switch (GetParam()) {
    case DisplayMode::TrueColor32:
    case DisplayMode::TrueColor24: EXPECT_EQ(got, RGB(250, 5, 5)); break;
    // Red 250 keeps 31 of 31 and widens to 255; green 5 keeps 1 of 63 and widens to 4; blue 5
    // falls to 0.
    case DisplayMode::HighColor16: EXPECT_EQ(got, RGB(255, 4, 0)); break;
    case DisplayMode::Palette256:
    case DisplayMode::Colors16: EXPECT_EQ(got, RGB(255, 0, 0)); break;
    // Black is the nearer of the two colours: the squared distance is 62550, against 125025 to
    // white.
    case DisplayMode::Monochrome: EXPECT_EQ(got, RGB(0, 0, 0)); break;
  }
  // White can be shown exactly on every display, so this check is the same for all modes.
  const RECT white{0, 0, 2, 2};
  FillRect(c.DC(), &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(GetPixel(c.DC(), 0, 0), RGB(255, 255, 255));
  DeleteObject(brush);
}

INSTANTIATE_TEST_SUITE_P(Displays, DrawModeTest, ::testing::ValuesIn(AllModes()), ModeParamName);

}  // namespace
}  // namespace WinTest
