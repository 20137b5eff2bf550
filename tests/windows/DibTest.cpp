// GetDIBits and CreateDIBitmap: round trips on every display, colour tables, format conversions.
#include <random>

#include "GdiFixture.hpp"
#include "TestSupport.hpp"

namespace WinTest {
namespace {

// What the picture loading code does: a memory context with a 1 x 1 screen bitmap, the image's
// palette selected and realized, then CreateDIBitmap. Returns the bitmap; the palette stays the caller's.
HBITMAP LoadLikeTheComponents(Dib& dib, HPALETTE palette) {
  const HDC screen = GetDC(0);
  const HDC mem = CreateCompatibleDC(screen);
  // A new memory context holds a 1 x 1 monochrome bitmap, and CreateDIBitmap makes its result in
  // the format of the context it is given. Selecting a screen bitmap first gives mem the display's
  // format; without it the result would be black and white.
  const HBITMAP one = CreateCompatibleBitmap(screen, 1, 1);
  const HGDIOBJ oldBitmap = SelectObject(mem, one);
  HPALETTE oldPalette = 0;
  // A null palette means the image has no colour table: the context keeps its default palette,
  // oldPalette stays 0 and the restore below is skipped.
  if (palette) oldPalette = SelectPalette(mem, palette, FALSE);
  RealizePalette(mem);
  const HBITMAP result = CreateDIBitmap(mem, &dib.Header(), CBM_INIT, dib.bits.data(), dib.Info(), DIB_RGB_COLORS);
  // The palette has to leave the context before the caller may delete it.
  if (palette) {
    SelectPalette(mem, oldPalette, FALSE);
    RealizePalette(mem);
  }
  // A bitmap cannot be deleted while it is selected, so the old one goes back before `one` is
  // deleted. Anything left over here would show up in the object count that GdiTest::TearDown
  // compares.
  SelectObject(mem, oldBitmap);
  DeleteObject(one);
  DeleteDC(mem);
  ReleaseDC(0, screen);
  return result;
}

// What the saving code does: the bitmap's palette selected and realized, then GetDIBits.
Dib SaveLikeTheComponents(HBITMAP bitmap, HPALETTE palette, int bitCount) {
  BITMAP bm{};
  GetObject(bitmap, sizeof bm, &bm);
  // The size comes from the bitmap itself, while the depth is the caller's choice, so one bitmap
  // can be read back at several depths.
  Dib dib(bm.bmWidth, bm.bmHeight, bitCount);
  const HDC screen = GetDC(0);
  const HDC mem = CreateCompatibleDC(screen);
  const HBITMAP one = CreateCompatibleBitmap(screen, 1, 1);
  const HGDIOBJ oldBitmap = SelectObject(mem, one);
  HPALETTE oldPalette = 0;
  if (palette) {
    oldPalette = SelectPalette(mem, palette, FALSE);
    RealizePalette(mem);
  }
  // GetDIBits needs a bitmap that is not selected in a context, which is why mem holds the 1 x 1
  // bitmap and `bitmap` is only passed along. At 8 bits or fewer the call also fills the colour
  // table in dib.Info().
  const int lines =
      GetDIBits(mem, bitmap, 0, static_cast<UINT>(bm.bmHeight), dib.bits.data(), dib.Info(), DIB_RGB_COLORS);
  // The return value is the number of rows copied. EXPECT is used since gtest's ASSERT macros
  // return without a value and do not compile in a function that returns a Dib.
  EXPECT_EQ(lines, bm.bmHeight);
  if (palette) SelectPalette(mem, oldPalette, FALSE);
  SelectObject(mem, oldBitmap);
  DeleteObject(one);
  DeleteDC(mem);
  ReleaseDC(0, screen);
  return dib;
}

// Builds a logical palette from the first `count` colours of the DIB; the caller deletes it.
// LOGPALETTE declares a single entry, so the block reserves 4 bytes of header and 256 entries of 4
// bytes, 1028 in all, and `count` must not exceed 256. The block is static, so each call
// overwrites what the last one wrote.
HPALETTE PaletteOf(Dib& dib, int count) {
  alignas(4) static std::uint8_t block[4 + 4 * 256];
  auto* log = reinterpret_cast<LOGPALETTE*>(block);
  log->palVersion = 0x300;
  log->palNumEntries = static_cast<WORD>(count);
  for (int i = 0; i < count; ++i) {
    const RGBQUAD q = dib.Colours()[i];
    // RGBQUAD stores blue first and PALETTEENTRY red first, so the channels are moved by name and
    // not copied as a block.
    log->palPalEntry[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
  }
  return CreatePalette(log);
}

// Colours the display shows exactly, for an image that must survive the trip unchanged.
std::vector<COLORREF> ShowableColours(DisplayMode mode, std::mt19937& rng) {
  std::vector<COLORREF> colours;
  switch (mode) {
    case DisplayMode::Colors16:
      for (COLORREF c :
           {RGB(0, 0, 0), RGB(128, 0, 0), RGB(0, 128, 0), RGB(128, 128, 0), RGB(0, 0, 128), RGB(128, 0, 128),
            RGB(0, 128, 128), RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0),
            RGB(0, 0, 255), RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)})
        colours.push_back(c);
      // The shuffled order differs from the display's own table, so indices copied without
      // translation through the palette would come back as wrong colours.
      std::shuffle(colours.begin(), colours.end(), rng);
      return colours;
    // White comes first, so index 0 means white here, the reverse of the default 1-bit table that
    // DefaultColourTables expects.
    case DisplayMode::Monochrome: return {RGB(255, 255, 255), RGB(0, 0, 0)};
    case DisplayMode::HighColor16:
      // Repeated colours are possible in this branch and do no harm, because the test compares
      // colours and not indices.
      for (int i = 0; i < 200; ++i) {
        auto five = [&] {
          // Widens 5 bits to 8 by repeating the top bits at the bottom: 31 gives 248 | 7 = 255 and
          // 16 gives 128 | 4 = 132. Only such values survive a 5-bit channel unchanged.
          unsigned v = rng() % 32;
          return static_cast<BYTE>((v << 3) | (v >> 2));
        };
        // Green has 6 bits on this display, so it is widened by two: 63 gives 252 | 3 = 255 and 13
        // gives 52.
        const unsigned g6 = rng() % 64;
        colours.push_back(RGB(five(), static_cast<BYTE>((g6 << 2) | (g6 >> 4)), five()));
      }
      return colours;
    default:
      // True colour shows everything; a palette display shows the 200 colours of the image's palette.
      while (colours.size() < 200) {
        const COLORREF c = RGB(rng() % 256, rng() % 256, rng() % 256);
        // Repeats are dropped, leaving 200 different colours. Together with the 20 static colours
        // they still fit in a 256-entry display palette.
        if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
      }
      return colours;
  }
}

// Gives these tests a suite name of their own; the inherited SetUp switches the display before
// each test body.
class DibModeTest : public GdiModeTest {};

TEST_P(DibModeTest, PaletteImageComesBackWithTheSameColours) {
  std::mt19937 rng(7);
  const std::vector<COLORREF> colours = ShowableColours(GetParam(), rng);
  // Picks the smallest depth whose table holds the colours: 2 colours give 1 bit, 16 give 4 and
  // 200 give 8.
  const int bpp = colours.size() <= 2 ? 1 : colours.size() <= 16 ? 4 : 8;
  // The odd width leaves padding at the end of each row at every depth used. At 8 bits, 37 bytes
  // become a stride of 40; at 24 bits, 111 become 112.
  Dib dib(37, 23, bpp);
  for (std::size_t i = 0; i < colours.size(); ++i)
    dib.SetColour(static_cast<int>(i), GetRValue(colours[i]), GetGValue(colours[i]), GetBValue(colours[i]));
  // Zero would mean a full table of 2^bpp entries; the count limits it to the entries filled in
  // above.
  dib.Header().biClrUsed = static_cast<DWORD>(colours.size());
  for (int y = 0; y < dib.height; ++y)
    for (int x = 0; x < dib.width; ++x) dib.SetIndex(x, y, static_cast<unsigned>(rng() % colours.size()));
  const HPALETTE palette = PaletteOf(dib, static_cast<int>(colours.size()));
  const HBITMAP bitmap = LoadLikeTheComponents(dib, palette);
  ASSERT_NE(bitmap, 0u);

  // At the bitmap's own depth, with the palette selected: the colour table is the palette's.
  Dib same = SaveLikeTheComponents(bitmap, palette, bpp);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const RGBQUAD q = same.Colours()[i];
    EXPECT_EQ(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue), colours[i]) << "entry " << i;
  }
  // At 24 bits there is no table, so this read checks that the stored pixels themselves resolve to
  // the right colours.
  Dib wide = SaveLikeTheComponents(bitmap, palette, 24);
  int wrong = 0;
  for (int y = 0; y < dib.height; ++y)
    for (int x = 0; x < dib.width; ++x) {
      // Each mismatch adds one, so a pixel can count twice. One check at the end replaces up to
      // 1702 separate messages (37 x 23 x 2).
      wrong += same.Pixel(x, y) != dib.Pixel(x, y);
      wrong += wide.Pixel(x, y) != dib.Pixel(x, y);
    }
  EXPECT_EQ(wrong, 0);
  DeleteObject(bitmap);
  DeleteObject(palette);
}

INSTANTIATE_TEST_SUITE_P(Displays, DibModeTest, ::testing::ValuesIn(AllModes()), ModeParamName);

// Has its own SetUp and a shorter list of displays, because an arbitrary 24-bit image can only
// come back unchanged where the display keeps 8 bits per channel.
class TrueColourTest : public GdiTest, public ::testing::WithParamInterface<DisplayMode> {
 protected:
  void SetUp() override {
    // The base must run first: it sets TrueColor32 and would otherwise overwrite the mode chosen
    // on the next line.
    GdiTest::SetUp();
    SetDisplayMode(GetParam());
  }
};

TEST_P(TrueColourTest, TwentyFourBitImageRoundTripsUnchanged) {
  const TestSupport::Image photo = TestSupport::MakePhotoLike(53, 31);
  for (int bits : {24, 32}) {
    Dib dib(53, 31, bits);
    for (int y = 0; y < 31; ++y)
      for (int x = 0; x < 53; ++x) {
        // The photo is packed RGB without row padding, so pixel (2, 1) starts at byte (53 + 2) * 3
        // = 165.
        const std::uint8_t* p = &photo.pixels[(static_cast<std::size_t>(y) * 53 + x) * 3];
        dib.SetPixel24(x, y, p[0], p[1], p[2]);
      }
    const HBITMAP bitmap = LoadLikeTheComponents(dib, 0);
    ASSERT_NE(bitmap, 0u);
    Dib back = SaveLikeTheComponents(bitmap, 0, bits);
    // Compares whole buffers, including row padding and the fourth byte of 32-bit pixels. Both
    // start as zeros in Dib, so they must also come back as zeros.
    EXPECT_EQ(back.bits, dib.bits) << bits << "-bit DIB";
    DeleteObject(bitmap);
  }
}

INSTANTIATE_TEST_SUITE_P(Displays, TrueColourTest,
                         ::testing::Values(DisplayMode::TrueColor32, DisplayMode::TrueColor24), ModeParamName);

using DibTest = GdiTest;

// Cropping and stretching a palette image on a 256-colour display, as the saving code does: the
// image's palette in both contexts, halftone stretching, then the image read back through the palette.
TEST_F(DibTest, StretchedPaletteImageKeepsToItsPalette) {
  SetDisplayMode(DisplayMode::Palette256);
  std::mt19937 rng(11);
  Dib dib(64, 48, 8);
  for (int i = 0; i < 64; ++i)
    dib.SetColour(i, static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), static_cast<BYTE>(rng()));
  dib.Header().biClrUsed = 64;
  // Paints 8 x 8 blocks, each with its own index: (10, 10) gives 1 + 8 = 9. The largest is 7 + 40
  // = 47, so palette entries 48 to 63 are never painted.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) dib.SetIndex(x, y, static_cast<unsigned>((x / 8 + y / 8 * 8) % 64));
  const HPALETTE palette = PaletteOf(dib, 64);
  const HBITMAP source = LoadLikeTheComponents(dib, palette);
  // The first size equals the source rectangle, a plain crop; the second doubles it in both
  // directions.
  for (auto [w, h] : {std::pair{50, 30}, std::pair{100, 60}}) {
    const HDC screen = GetDC(0);
    const HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
    const HGDIOBJ oldFrom = SelectObject(from, source);
    const HBITMAP made = CreateCompatibleBitmap(screen, w, h);
    const HGDIOBJ oldTo = SelectObject(to, made);
    const HPALETTE p1 = SelectPalette(from, palette, FALSE);
    RealizePalette(from);
    const HPALETTE p2 = SelectPalette(to, palette, FALSE);
    RealizePalette(to);
    SetStretchBltMode(to, HALFTONE);
    // Windows asks for the brush origin to be set again after HALFTONE is chosen, or the halftone
    // pattern may be misaligned.
    SetBrushOrgEx(to, 0, 0, nullptr);
    // The source rectangle runs from (10, 10) up to (60, 40), inside the 64 x 48 image.
    StretchBlt(to, 0, 0, w, h, from, 10, 10, 50, 30, SRCCOPY);
    SelectPalette(from, p1, FALSE);
    SelectPalette(to, p2, FALSE);
    SelectObject(from, oldFrom);
    // This frees `made` from its context, which both GetDIBits in the next step and DeleteObject
    // require.
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    ReleaseDC(0, screen);
    Dib back = SaveLikeTheComponents(made, palette, 8);
    int outside = 0, same = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The palette has 64 entries, so an index of 64 or more means a colour from outside it,
        // such as a static display colour.
        outside += back.Index(x, y) >= 64;
        // Only the crop maps pixels one to one: (0, 0) must match (10, 10) of the image.
        if (w == 50) same += back.Pixel(x, y) == dib.Pixel(x + 10, y + 10);
      }
    EXPECT_EQ(outside, 0) << w << "x" << h;
    if (w == 50) {
      EXPECT_EQ(same, 50 * 30) << "a crop at its own size copies";
    }
    DeleteObject(made);
  }
  DeleteObject(source);
  DeleteObject(palette);
}

TEST_F(DibTest, DefaultColourTables) {
  // The pixels are left unset because only the colour tables are examined.
  const HBITMAP bitmap = CreateBitmap(2, 1, 1, 32, nullptr);
  const HDC dc = CreateCompatibleDC(0);
  Dib d8(2, 1, 8), d4(2, 1, 4), d1(2, 1, 1);
  // No palette is selected and the DIB has fewer than 24 bits, so GetDIBits has to supply a
  // default table along with the row.
  ASSERT_EQ(GetDIBits(dc, bitmap, 0, 1, d8.bits.data(), d8.Info(), DIB_RGB_COLORS), 1);
  ASSERT_EQ(GetDIBits(dc, bitmap, 0, 1, d4.bits.data(), d4.Info(), DIB_RGB_COLORS), 1);
  ASSERT_EQ(GetDIBits(dc, bitmap, 0, 1, d1.bits.data(), d1.Info(), DIB_RGB_COLORS), 1);
  auto colour = [](Dib& d, int i) {
    const RGBQUAD q = d.Colours()[i];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
  };
  // The 20 static colours sit at both ends of the 256-colour table.
  EXPECT_EQ(colour(d8, 0), RGB(0, 0, 0));
  EXPECT_EQ(colour(d8, 1), RGB(128, 0, 0));
  EXPECT_EQ(colour(d8, 7), RGB(192, 192, 192));
  EXPECT_EQ(colour(d8, 249), RGB(255, 0, 0));
  EXPECT_EQ(colour(d8, 255), RGB(255, 255, 255));
  // The bright colours sit 240 entries lower than in the 256-colour table: red moves from 249 to 9
  // and white from 255 to 15.
  EXPECT_EQ(colour(d4, 9), RGB(255, 0, 0));
  EXPECT_EQ(colour(d4, 15), RGB(255, 255, 255));
  EXPECT_EQ(colour(d4, 8), RGB(128, 128, 128));
  EXPECT_EQ(colour(d1, 0), RGB(0, 0, 0));
  EXPECT_EQ(colour(d1, 1), RGB(255, 255, 255));
  DeleteDC(dc);
  DeleteObject(bitmap);
}

TEST_F(DibTest, ConversionsFromATrueColourBitmap) {
  // Pixels: red, white.
  const std::uint8_t rows[8] = {0, 0, 255, 0, 255, 255, 255, 0};
  // Each pixel is four bytes in the order blue, green, red, unused, so 0, 0, 255, 0 is red.
  const HBITMAP bitmap = CreateBitmap(2, 1, 1, 32, rows);
  const HDC dc = CreateCompatibleDC(0);
  struct Case {
    int bits;
    DWORD compression;
    // Table indices up to 8 bits, raw pixel values above. Plain 16-bit data is 5-5-5, so red is 31
    // << 10 = 0x7C00; the bit-field form is 5-6-5, so red is 31 << 11 = 0xF800.
    std::uint32_t red, white;
  } cases[] = {{1, BI_RGB, 0, 1},
               {4, BI_RGB, 9, 15},
               {8, BI_RGB, 249, 255},
               {16, BI_RGB, 0x7C00, 0x7FFF},
               {16, BI_BITFIELDS, 0xF800, 0xFFFF},
               {24, BI_RGB, 0xFF0000, 0xFFFFFF},
               {32, BI_RGB, 0xFF0000, 0xFFFFFF}};
  for (const Case& c : cases) {
    Dib d(2, 1, c.bits);
    d.Header().biCompression = c.compression;
    ASSERT_EQ(GetDIBits(dc, bitmap, 0, 1, d.bits.data(), d.Info(), DIB_RGB_COLORS), 1) << c.bits;
    auto value = [&](int x) -> std::uint32_t {
      if (c.bits <= 8) {
        // Any entry of the right colour will do.
        const RGBQUAD q = d.Colours()[d.Index(x, 0)];
        const RGBQUAD want = d.Colours()[x ? c.white : c.red];
        // 0xDEAD matches none of the expected values, so a wrong colour makes the check below
        // fail.
        return std::memcmp(&q, &want, 4) == 0 ? (x ? c.white : c.red) : 0xDEAD;
      }
      std::uint32_t v = 0;
      // Copies the pixel's bytes into the low end of v, which relies on little-endian order: 0, 0,
      // 255 reads as 0xFF0000.
      std::memcpy(&v, d.Row(0) + x * (c.bits / 8), static_cast<std::size_t>(c.bits / 8));
      return v;
    };
    EXPECT_EQ(value(0), c.red) << c.bits << " bits";
    EXPECT_EQ(value(1), c.white) << c.bits << " bits";
    // Dib leaves this field at zero, so GetDIBits must have filled it in; with one row the size is
    // one stride.
    EXPECT_EQ(d.Header().biSizeImage, d.Stride());
    if (c.compression == BI_BITFIELDS) {
      DWORD masks[3];
      // With BI_BITFIELDS three channel masks stand where the colour table would begin.
      std::memcpy(masks, d.Colours(), sizeof masks);
      EXPECT_EQ(masks[0], 0xF800u);
      EXPECT_EQ(masks[1], 0x07E0u);
    }
  }
  // Bit count 0 asks for the bitmap's own description.
  Dib probe(1, 1, 0);
  probe.Header().biBitCount = 0;
  // With null bits only the header is filled in: biWidth starts at 1 and becomes the bitmap's 2.
  EXPECT_NE(GetDIBits(dc, bitmap, 0, 1, nullptr, probe.Info(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(probe.Header().biWidth, 2);
  EXPECT_EQ(probe.Header().biBitCount, 32);
  DeleteDC(dc);
  DeleteObject(bitmap);
}

TEST_F(DibTest, TopDownDibsAndSixteenBitQuantisation) {
  SetDisplayMode(DisplayMode::HighColor16);
  Dib dib(3, 2, 24);
  // Only the header changes. Dib::Row still counts from the bottom, so the bytes below are written
  // straight to the start of the buffer.
  dib.Header().biHeight = -2;  // top-down: rows in memory order
  std::uint8_t* first = dib.bits.data();
  first[0] = 0x12;  // blue
  first[1] = 0x34;  // green
  first[2] = 0xFE;  // red
  const HDC screen = GetDC(0);
  const HBITMAP bitmap = CreateDIBitmap(screen, &dib.Header(), CBM_INIT, dib.bits.data(), dib.Info(), DIB_RGB_COLORS);
  ASSERT_NE(bitmap, 0u);
  const HDC mem = CreateCompatibleDC(screen);
  const HGDIOBJ old = SelectObject(mem, bitmap);
  // Five and six bits per channel, widened by repeating the top bits.
  EXPECT_EQ(GetPixel(mem, 0, 0), RGB(0xFF, 0x34, 0x10));
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bitmap);
  ReleaseDC(0, screen);
}

TEST_F(DibTest, RefusedDibsLeaveNothingBehind) {
  const HDC screen = GetDC(0);
  Dib dib(4, 4, 24);
  struct Case {
    const char* what;
    WORD bits;
    DWORD compression;
    LONG width;
  } cases[] = {{"bit count 3", 3, BI_RGB, 4},
               {"run-length data", 8, BI_RLE8, 4},
               {"zero width", 24, BI_RGB, 0},
               {"huge", 32, BI_RGB, 0x7FFFFFFF}};
  for (const Case& c : cases) {
    Dib bad(4, 4, 24);
    bad.Header().biBitCount = c.bits;
    bad.Header().biCompression = c.compression;
    // The buffer holds just 4 x 4 pixels of 24 bits, so a refusal must come before the pixels are
    // read. The huge width needs about 8 GB per row, which overflows 32-bit size arithmetic.
    bad.Header().biWidth = c.width;
    EXPECT_EQ(CreateDIBitmap(screen, &bad.Header(), CBM_INIT, bad.bits.data(), bad.Info(), DIB_RGB_COLORS), 0u)
        << c.what;
  }
  // CBM_INIT promises pixels, so null bits are refused even with a valid header.
  EXPECT_EQ(CreateDIBitmap(screen, &dib.Header(), CBM_INIT, nullptr, dib.Info(), DIB_RGB_COLORS), 0u);
  EXPECT_EQ(CreateDIBitmap(screen, nullptr, 0, nullptr, nullptr, DIB_RGB_COLORS), 0u);
  // Belongs to the null-header call just above; any call in between could change the last error.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Without CBM_INIT only the bitmap is made.
  const HBITMAP empty = CreateDIBitmap(screen, &dib.Header(), 0, nullptr, nullptr, DIB_RGB_COLORS);
  EXPECT_NE(empty, 0u);
  DeleteObject(empty);
  ReleaseDC(0, screen);
}

}  // namespace
}  // namespace WinTest
