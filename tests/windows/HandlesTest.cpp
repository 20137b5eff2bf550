// Handles, stock objects, device contexts, display capabilities and GetObject.
#include <algorithm>

#include "GdiFixture.hpp"

namespace WinTest {
namespace {

using HandlesTest = GdiTest;

// The counts are absolute, not relative to the fixture's starting figures, so this test also needs
// every earlier test in the process to have released its objects.
TEST_F(HandlesTest, CountsLiveObjectsOfEachKind) {
  const HBITMAP b = CreateBitmap(4, 4, 1, 1, nullptr);
  const HBRUSH br = CreateSolidBrush(RGB(1, 2, 3));
  const HPEN pen = CreatePen(PS_SOLID, 1, 0);
  const HDC dc = CreateCompatibleDC(0);
  EXPECT_EQ(GdiObjectCount(GdiKind::Bitmap), 1u);
  EXPECT_EQ(GdiObjectCount(GdiKind::Brush), 1u);
  EXPECT_EQ(GdiObjectCount(GdiKind::Pen), 1u);
  EXPECT_EQ(GdiObjectCount(GdiKind::DC), 1u);
  EXPECT_EQ(GdiObjectCount(GdiKind::Font), 0u);  // stock objects do not count
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(br));
  EXPECT_TRUE(DeleteObject(b));
  // Each deletion must lower the total, which ends at zero and not merely at the value seen in
  // SetUp.
  EXPECT_EQ(GdiObjectsAlive(), 0u);
}

// Each call gets a deleted handle, one that was not created here, or a live one of the wrong kind,
// and must report failure through its own return value.
TEST_F(HandlesTest, StaleAndWrongKindHandlesFailWithLastError) {
  const HBITMAP b = CreateBitmap(2, 2, 1, 32, nullptr);
  ASSERT_TRUE(DeleteObject(b));
  struct Case {
    const char* what;
    bool failed;
  };
  const HDC dc = CreateCompatibleDC(0);
  const HBRUSH brush = CreateSolidBrush(0);
  BITMAP bm{};
  std::vector<Case> cases;
  // The call is evaluated as an argument, so its result is stored at once and the assertions run
  // after all the calls have been made.
  auto check = [&](const char* what, bool failed) { cases.push_back({what, failed}); };
  // Clearing the error first means that the code read at the end was set by one of the calls
  // below.
  SetLastError(0);
  check("DeleteObject stale", DeleteObject(b) == FALSE);
  check("GetObject stale", GetObject(b, sizeof bm, &bm) == 0);
  check("SelectObject stale", SelectObject(dc, b) == 0);
  check("SelectObject of a DC", SelectObject(dc, dc) == 0);
  check("SelectPalette with a brush", SelectPalette(dc, brush, FALSE) == 0);
  check("GetDIBits with a brush", GetDIBits(dc, brush, 0, 1, nullptr, nullptr, DIB_RGB_COLORS) == 0);
  check("DeleteDC with a brush", DeleteDC(brush) == FALSE);
  check("GetDeviceCaps of a brush", GetDeviceCaps(brush, BITSPIXEL) == 0);
  // A context is released by DeleteDC, not DeleteObject. The refusal must leave it alive, since
  // later cases and the final clean-up still use it.
  check("DeleteObject of a DC", DeleteObject(dc) == FALSE);
  check("CreateCompatibleBitmap on a stale DC", CreateCompatibleBitmap(0x15FFFFFF, 2, 2) == 0);
  check("BitBlt from a stale DC", BitBlt(dc, 0, 0, 1, 1, 0x15FFFFFE, 0, 0, SRCCOPY) == FALSE);
  check("GetPaletteEntries with a DC", GetPaletteEntries(dc, 0, 1, nullptr) == 0);
  check("DeleteEnhMetaFile with a bitmap", DeleteEnhMetaFile(brush) == FALSE);
  check("PlayEnhMetaFile stale", PlayEnhMetaFile(dc, 0x16FFFFFF, nullptr) == FALSE);
  for (const Case& c : cases) EXPECT_TRUE(c.failed) << c.what;
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  DeleteObject(brush);
  DeleteDC(dc);
}

// Follows one bitmap and one brush through selection, refused deletion, deselection and deletion.
TEST_F(HandlesTest, SelectObjectReturnsPreviousAndSelectedObjectsAreNotDeleted) {
  const HDC dc = CreateCompatibleDC(0);
  const HBITMAP b = CreateBitmap(3, 3, 1, 32, nullptr);
  const HGDIOBJ defaultBitmap = SelectObject(dc, b);
  EXPECT_NE(defaultBitmap, 0u);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), b);
  EXPECT_FALSE(DeleteObject(b)) << "a selected bitmap stays alive";
  // A bitmap lives in one context at a time.
  const HDC other = CreateCompatibleDC(0);
  // The bitmap is still selected into dc, so the second context refuses it and returns 0.
  EXPECT_EQ(SelectObject(other, b), 0u);
  // Getting b back shows that neither the refused deletion nor the refused selection disturbed the
  // first context. Deselecting it is what lets the next deletion succeed.
  EXPECT_EQ(SelectObject(dc, defaultBitmap), b);
  EXPECT_TRUE(DeleteObject(b));

  const HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
  const HGDIOBJ stockBrush = SelectObject(dc, brush);
  EXPECT_EQ(stockBrush, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(stockBrush)) << "deleting a stock object succeeds and does nothing";
  // The handle still names a brush after its deletion, so it can be selected again on the next
  // line.
  EXPECT_EQ(GetObjectType(stockBrush), OBJ_BRUSH);
  EXPECT_EQ(SelectObject(dc, stockBrush), brush);
  EXPECT_TRUE(DeleteObject(brush));
  DeleteDC(other);
  DeleteDC(dc);
}

// The bitmap and the pen are held twice, by the context's current state and by the saved copy.
// Deleting the context must drop both holds, or the deletions below would be refused as they are
// for a selected object.
TEST_F(HandlesTest, DeletingAContextReleasesItsSelections) {
  const HDC dc = CreateCompatibleDC(0);
  const HBITMAP b = CreateBitmap(3, 3, 1, 32, nullptr);
  const HPEN pen = CreatePen(PS_SOLID, 2, 0);
  SelectObject(dc, b);
  SelectObject(dc, pen);
  SaveDC(dc);
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_TRUE(DeleteObject(pen));
}

TEST_F(HandlesTest, SaveAndRestoreContextState) {
  const HDC dc = CreateCompatibleDC(0);
  const HBRUSH brush = CreateSolidBrush(RGB(1, 1, 1));
  SetTextColor(dc, RGB(10, 0, 0));
  const int level = SaveDC(dc);
  // Levels count from 1, and the number returned is the one to pass to RestoreDC.
  EXPECT_EQ(level, 1);
  SelectObject(dc, brush);
  SetTextColor(dc, RGB(20, 0, 0));
  SetStretchBltMode(dc, HALFTONE);
  SaveDC(dc);
  // Two states are saved by now. Restoring level 1 discards level 2 as well, which is why a second
  // restore to level 1 fails below.
  EXPECT_TRUE(RestoreDC(dc, level));
  EXPECT_EQ(GetTextColor(dc), RGB(10, 0, 0));
  EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_FALSE(RestoreDC(dc, 1)) << "nothing saved any more";
  // The brush was selected after the first save, so the restore deselected it and it can be
  // deleted.
  EXPECT_TRUE(DeleteObject(brush));
  POINT old{};
  EXPECT_TRUE(SetBrushOrgEx(dc, 3, 4, &old));
  // The second call reports the origin set by the first, hence the 3 expected in old.x.
  EXPECT_TRUE(SetBrushOrgEx(dc, 0, 0, &old));
  EXPECT_EQ(old.x, 3);
  // An unknown stretch mode is refused with 0, where success would return the previous mode.
  EXPECT_EQ(SetStretchBltMode(dc, 99), 0);
  DeleteDC(dc);
}

TEST_F(HandlesTest, ScreenContextOnlyForWindowZero) {
  EXPECT_EQ(GetDC(123), 0u);
  const HDC screen = GetDC(0);
  ASSERT_NE(screen, 0u);
  EXPECT_EQ(GetObjectType(screen), OBJ_DC);
  EXPECT_EQ(ReleaseDC(0, screen), 1);
  // A context can be released once; the second release finds nothing and returns 0.
  EXPECT_EQ(ReleaseDC(0, screen), 0);
}

TEST_F(HandlesTest, CreateBitmapDepthsAndRefusals) {
  struct Case {
    UINT planes, bits;
    int expected;  // 0: refused
  } cases[] = {{1, 1, 1}, {1, 4, 4},  {1, 8, 8}, {1, 16, 16}, {1, 24, 24}, {1, 32, 32},
               {4, 1, 4}, {3, 8, 24}, {1, 0, 0}, {1, 33, 0},  {8, 8, 0}};
  // The expected depth is planes times bits: 3 planes of 8 bits act as 24 bits per pixel, while 8
  // planes of 8 would make 64 and are refused.
  for (const Case& c : cases) {
    const HBITMAP b = CreateBitmap(5, 3, c.planes, c.bits, nullptr);
    if (c.expected == 0) {
      EXPECT_EQ(b, 0u) << c.planes << "x" << c.bits;
      continue;
    }
    BITMAP bm{};
    ASSERT_EQ(GetObject(b, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmPlanes * bm.bmBitsPixel, c.expected);
    DeleteObject(b);
  }
  EXPECT_EQ(CreateBitmap(-1, 3, 1, 1, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A pixel block larger than a 32-bit process can hold is refused before allocation.
  EXPECT_EQ(CreateBitmap(100000, 100000, 1, 32, nullptr), 0u);
  // The block would take 100000 x 100000 x 4 = 40,000,000,000 bytes. In 32-bit arithmetic that
  // wraps to about 1.3 billion, so the size has to be computed in a wider type for the refusal to
  // hold.
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

// A new bitmap is black, whether its pixels are fresh memory or a deleted bitmap's block reused
// (a large block is kept for the next bitmap of about its size).
TEST_F(HandlesTest, NewBitmapsAreBlackWhetherTheirMemoryIsFreshOrReused) {
  constexpr int kWidth = 1024, kHeight = 512;  // 2 MB of 32-bit pixels: a kept block
  const HDC dc = CreateCompatibleDC(0);
  // The first round dirties a block and frees it, and the second asks for the same size so that
  // the block can be reused.
  for (int round = 0; round < 2; ++round) {
    const HBITMAP b = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    ASSERT_NE(b, 0u);
    Dib dib(kWidth, kHeight, 32);
    ASSERT_EQ(GetDIBits(dc, b, 0, kHeight, dib.bits.data(), dib.Info(), DIB_RGB_COLORS), kHeight);
    // All four bytes of each pixel are counted, including the one that carries no colour.
    EXPECT_EQ(std::count(dib.bits.begin(), dib.bits.end(), 0), static_cast<std::ptrdiff_t>(dib.bits.size()))
        << "round " << round;
    // Filling the pixels with 0xFF before deletion makes leftovers visible if the next bitmap gets
    // this memory uncleared.
    std::fill(dib.bits.begin(), dib.bits.end(), 0xFF);
    ASSERT_EQ(SetDIBits(dc, b, 0, kHeight, dib.bits.data(), dib.Info(), DIB_RGB_COLORS), kHeight);
    DeleteObject(b);
  }
  DeleteDC(dc);
}

TEST_F(HandlesTest, GetObjectFillsTheBitmapRecord) {
  const std::uint8_t rows[6] = {0xFF, 0x00, 0x0F, 0xF0, 0xAA, 0x55};
  // Thirteen 1-bit pixels need 13 bits, which round up to one 16-bit word, so three rows take the
  // six bytes above. A DIB row would take 4 bytes instead.
  const HBITMAP b = CreateBitmap(13, 3, 1, 1, rows);  // rows of the device layout: 2 bytes
  BITMAP bm{};
  // Without a buffer the call returns the size that the record needs.
  EXPECT_EQ(GetObject(b, 0, nullptr), static_cast<int>(sizeof(BITMAP)));
  ASSERT_EQ(GetObject(b, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmType, 0);
  EXPECT_EQ(bm.bmWidth, 13);
  EXPECT_EQ(bm.bmHeight, 3);
  EXPECT_EQ(bm.bmWidthBytes, 2);
  EXPECT_EQ(bm.bmPlanes, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  // A bitmap made by CreateBitmap does not expose its pixels, so the pointer is null.
  EXPECT_EQ(bm.bmBits, nullptr);
  // The host's 24-byte record.
  std::uint8_t record[24];
  // The filler shows which bytes were written: a byte left alone would still read 0xCC.
  std::memset(record, 0xCC, sizeof record);
  EXPECT_EQ(GetObject(b, 24, record), 24);
  std::int32_t width;
  // The width follows the 4-byte type field, hence offset 4.
  std::memcpy(&width, record + 4, 4);
  EXPECT_EQ(width, 13);
  // The record ends with a 4-byte pixel pointer at offset 20, so its last byte must be overwritten
  // with 0.
  EXPECT_EQ(record[23], 0);
  // A buffer too short for the record is refused with 0.
  EXPECT_EQ(GetObject(b, 10, record), 0);
  DeleteObject(b);

  const HBITMAP b24 = CreateBitmap(5, 2, 1, 24, nullptr);
  GetObject(b24, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidthBytes, 16);  // 15 bytes rounded to a word
  DeleteObject(b24);

  LOGBRUSH lb{};
  const HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  EXPECT_EQ(GetObject(brush, sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbColor, RGB(1, 2, 3));
  DeleteObject(brush);
}

// Runs once per display mode, which the fixture has set before the body starts.
TEST_P(GdiModeTest, DeviceCapsAndCompatibleBitmapsFollowTheDisplay) {
  struct Expect {
    int bpp, numColors, sizePalette;
    bool palette;
  };
  // Above 8 bits per pixel the colour count is -1. The 256-colour mode reports 20, the fixed
  // system colours, although its palette has 256 entries.
  const Expect e = [] {
    switch (GetDisplayMode()) {
      case DisplayMode::TrueColor32: return Expect{32, -1, 0, false};
      case DisplayMode::TrueColor24: return Expect{24, -1, 0, false};
      case DisplayMode::HighColor16: return Expect{16, -1, 0, false};
      case DisplayMode::Palette256: return Expect{8, 20, 256, true};
      case DisplayMode::Colors16: return Expect{4, 16, 0, false};
      case DisplayMode::Monochrome: return Expect{1, 2, 0, false};
    }
    return Expect{};
  }();
  const HDC screen = GetDC(0);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), e.bpp);
  EXPECT_EQ(GetDeviceCaps(screen, PLANES), 1);
  EXPECT_EQ(GetDeviceCaps(screen, NUMCOLORS), e.numColors);
  EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), e.sizePalette);
  EXPECT_EQ((GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0, e.palette);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1024);
  EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 768);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);

  // The pattern of the loading and saving code: a memory context holding a 1 x 1 screen bitmap.
  const HDC mem = CreateCompatibleDC(screen);
  const HBITMAP one = CreateCompatibleBitmap(screen, 1, 1);
  const HGDIOBJ old = SelectObject(mem, one);
  // The memory context now reports the palette ability and colour count of the screen.
  EXPECT_EQ((GetDeviceCaps(mem, RASTERCAPS) & RC_PALETTE) != 0, e.palette);
  EXPECT_EQ(GetDeviceCaps(mem, NUMCOLORS), e.numColors);
  // The new bitmap takes its depth from the bitmap selected into mem, so this has to come before
  // old is put back.
  const HBITMAP made = CreateCompatibleBitmap(mem, 7, 5);
  BITMAP bm{};
  ASSERT_EQ(GetObject(made, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 7);
  EXPECT_EQ(bm.bmHeight, 5);
  EXPECT_EQ(bm.bmPlanes * bm.bmBitsPixel, e.bpp);
  // Rows are padded to 16-bit words: 7 pixels at 24 bits are 168 bits, giving (168 + 15) / 16 * 2
  // = 22 bytes, and at 1 bit they give 2 bytes.
  EXPECT_EQ(bm.bmWidthBytes, (7 * e.bpp + 15) / 16 * 2);
  DeleteObject(made);
  // This also frees the 1 x 1 bitmap for deletion, which is refused while it is selected.
  SelectObject(mem, old);
  // With its own 1 x 1 monochrome bitmap a memory context makes monochrome bitmaps.
  const HBITMAP mono = CreateCompatibleBitmap(mem, 4, 4);
  GetObject(mono, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  DeleteObject(mono);
  DeleteObject(one);
  DeleteDC(mem);
  ReleaseDC(0, screen);
}

// Makes one test per entry of AllModes, named after its mode so that a failure shows the display
// it happened on.
INSTANTIATE_TEST_SUITE_P(Displays, GdiModeTest, ::testing::ValuesIn(AllModes()), ModeParamName);

}  // namespace
}  // namespace WinTest
