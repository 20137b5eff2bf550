// Logical palettes: creation, entries, nearest index, selection and realization.
#include "GdiFixture.hpp"

namespace WinTest {
namespace {

using PaletteTest = GdiTest;

// The caller owns the returned handle and has to delete it. LOGPALETTE ends in a one-entry array,
// so the header and the further entries are laid out in a static byte block with room for 256
// colours, which the next call overwrites.
HPALETTE MakePalette(const std::vector<COLORREF>& colours, BYTE flags = 0) {
  alignas(4) static std::uint8_t block[4 + 4 * 256];
  auto* log = reinterpret_cast<LOGPALETTE*>(block);
  log->palVersion = 0x300;
  log->palNumEntries = static_cast<WORD>(colours.size());
  for (std::size_t i = 0; i < colours.size(); ++i)
    log->palPalEntry[i] = PALETTEENTRY{GetRValue(colours[i]), GetGValue(colours[i]), GetBValue(colours[i]), flags};
  return CreatePalette(log);
}

TEST_F(PaletteTest, EntriesAndNearestIndex) {
  const HPALETTE p = MakePalette({RGB(0, 0, 0), RGB(200, 10, 10), RGB(10, 200, 10), RGB(250, 250, 250)});
  ASSERT_NE(p, 0u);
  WORD count = 0;
  EXPECT_EQ(GetObject(p, sizeof count, &count), 2);
  EXPECT_EQ(count, 4);
  PALETTEENTRY e[4]{};
  // Ten entries are asked for from index 1 but three remain, so the count is 3 and e[0] holds
  // entry 1, the one with red 200.
  EXPECT_EQ(GetPaletteEntries(p, 1, 10, e), 3u);
  EXPECT_EQ(e[0].peRed, 200);
  EXPECT_EQ(GetPaletteEntries(p, 0, 0, nullptr), 4u);
  // Entry 1 is off by 10, 20 and 10, a squared distance of 600, against 37000 for black.
  EXPECT_EQ(GetNearestPaletteIndex(p, RGB(190, 30, 0)), 1u);
  EXPECT_EQ(GetNearestPaletteIndex(p, RGB(255, 255, 255)), 3u);
  EXPECT_TRUE(DeleteObject(p));

  // Apart from version 0x200 in place of 0x300 this is a plain one-entry palette, so the version
  // is what gets it refused.
  LOGPALETTE bad{0x200, 1, {{0, 0, 0, 0}}};
  EXPECT_EQ(CreatePalette(&bad), 0u);
  EXPECT_EQ(CreatePalette(nullptr), 0u);
}

TEST_F(PaletteTest, RealizationFillsTheSystemPaletteOnAPaletteDisplay) {
  SetDisplayMode(DisplayMode::Palette256);
  const HDC screen = GetDC(0);
  // Black and white are static colours; the other three take free slots.
  const HPALETTE p = MakePalette({RGB(0, 0, 0), RGB(1, 2, 3), RGB(4, 5, 6), RGB(255, 255, 255), RGB(7, 8, 9)});
  const HDC mem = CreateCompatibleDC(screen);
  const HPALETTE old = SelectPalette(mem, p, FALSE);
  EXPECT_EQ(old, GetStockObject(DEFAULT_PALETTE));
  EXPECT_EQ(RealizePalette(mem), 3u);
  std::vector<PALETTEENTRY> system(256);
  ASSERT_EQ(GetSystemPaletteEntries(mem, 0, 256, system.data()), 256u);
  // The low static colours fill slots 0 to 9, so the new colours start at 10 and follow in palette
  // order.
  EXPECT_EQ(system[10].peRed, 1);
  EXPECT_EQ(system[11].peRed, 4);
  EXPECT_EQ(system[12].peRed, 7);
  EXPECT_EQ(system[255].peRed, 255);  // statics stay
  // Realized again in the foreground: the same slots.
  EXPECT_EQ(RealizePalette(mem), 3u);
  // A second palette in the background only takes what is free and keeps the first's colours.
  const HPALETTE q = MakePalette({RGB(4, 5, 6), RGB(99, 99, 99)});
  const HDC other = CreateCompatibleDC(screen);
  const HPALETTE oldOther = SelectPalette(other, q, TRUE);
  // (4, 5, 6) is already in slot 11 and is shared; just (99, 99, 99) needs a new slot, 13, hence a
  // count of 1.
  EXPECT_EQ(RealizePalette(other), 1u);
  GetSystemPaletteEntries(mem, 0, 256, system.data());
  EXPECT_EQ(system[11].peRed, 4);
  EXPECT_EQ(system[13].peRed, 99);
  // Drawing with a palette-relative colour uses the realized slot.
  const HBITMAP b = CreateCompatibleBitmap(screen, 2, 2);
  const HGDIOBJ oldBitmap = SelectObject(mem, b);
  // The index counts in the logical palette selected into mem, not in the system palette: entry 2
  // is (4, 5, 6), realized in slot 11.
  EXPECT_EQ(SetPixel(mem, 0, 0, PALETTEINDEX(2)), RGB(4, 5, 6));
  EXPECT_EQ(GetPixel(mem, 0, 0), RGB(4, 5, 6));
  // PALETTERGB picks the nearest entry: (7, 8, 9) is off by 1 in each channel, (4, 5, 6) by 2.
  EXPECT_EQ(SetPixel(mem, 1, 0, PALETTERGB(6, 7, 8)), RGB(7, 8, 9));
  SelectObject(mem, oldBitmap);
  DeleteObject(b);
  EXPECT_FALSE(DeleteObject(p)) << "selected palettes are not deleted";
  // Both contexts must let go of their palettes before the two deletions below can succeed.
  SelectPalette(mem, old, FALSE);
  SelectPalette(other, oldOther, FALSE);
  EXPECT_TRUE(DeleteObject(p));
  EXPECT_TRUE(DeleteObject(q));
  DeleteDC(other);
  DeleteDC(mem);
  ReleaseDC(0, screen);
}

TEST_F(PaletteTest, NoSystemPaletteOnOtherDisplays) {
  for (DisplayMode mode : {DisplayMode::TrueColor32, DisplayMode::Colors16, DisplayMode::HighColor16}) {
    SetDisplayMode(mode);
    const HDC screen = GetDC(0);
    const HPALETTE p = MakePalette({RGB(1, 2, 3)});
    const HPALETTE old = SelectPalette(screen, p, FALSE);
    EXPECT_EQ(RealizePalette(screen), 0u) << ModeName(mode);
    EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 256, nullptr), 0u);
    SelectPalette(screen, old, FALSE);
    DeleteObject(p);
    ReleaseDC(0, screen);
  }
}

}  // namespace
}  // namespace WinTest
