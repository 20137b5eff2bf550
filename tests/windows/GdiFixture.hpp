// Shared set-up of the GDI suites: a display mode per test, and a check that every test releases
// each object it made.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Windows.hpp"

namespace WinTest {

using namespace ZelPlatform::Windows;

inline const char* ModeName(DisplayMode m) {
  switch (m) {
    case DisplayMode::TrueColor32: return "TrueColor32";
    case DisplayMode::TrueColor24: return "TrueColor24";
    case DisplayMode::HighColor16: return "HighColor16";
    case DisplayMode::Palette256: return "Palette256";
    case DisplayMode::Colors16: return "Colors16";
    case DisplayMode::Monochrome: return "Monochrome";
  }
  return "?";
}

inline const std::vector<DisplayMode>& AllModes() {
  static const std::vector<DisplayMode> modes = {DisplayMode::TrueColor32, DisplayMode::TrueColor24,
                                                 DisplayMode::HighColor16, DisplayMode::Palette256,
                                                 DisplayMode::Colors16,    DisplayMode::Monochrome};
  return modes;
}

// Leaves the display in true colour, and fails a test that leaves objects or memory blocks alive.
class GdiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDisplayMode(DisplayMode::TrueColor32);
    FAlive = GdiObjectsAlive();
    FBlocks = GlobalBlocksAlive();
  }
  void TearDown() override {
    EXPECT_EQ(GdiObjectsAlive(), FAlive) << "GDI objects left alive";
    EXPECT_EQ(GlobalBlocksAlive(), FBlocks) << "global blocks left alive";
    SetDisplayMode(DisplayMode::TrueColor32);
  }

 private:
  std::size_t FAlive = 0;
  std::size_t FBlocks = 0;
};

class GdiModeTest : public GdiTest, public ::testing::WithParamInterface<DisplayMode> {
 protected:
  void SetUp() override {
    GdiTest::SetUp();
    SetDisplayMode(GetParam());
  }
};

inline std::string ModeParamName(const ::testing::TestParamInfo<DisplayMode>& info) { return ModeName(info.param); }

// A DIB in memory: header, colour table and rows (bottom-up).
struct Dib {
  std::vector<std::uint32_t> info;  // BITMAPINFO with room for 256 colours, kept aligned
  std::vector<std::uint8_t> bits;
  int width = 0, height = 0, bpp = 0;

  Dib(int w, int h, int bitCount) : info(10 + 256 + 3, 0), width(w), height(h), bpp(bitCount) {
    BITMAPINFOHEADER& hd = Header();
    hd.biSize = 40;
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biPlanes = 1;
    hd.biBitCount = static_cast<WORD>(bitCount);
    hd.biCompression = BI_RGB;
    bits.assign(Stride() * static_cast<std::size_t>(h), 0);
  }
  BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(info.data()); }
  BITMAPINFOHEADER& Header() { return Info()->bmiHeader; }
  RGBQUAD* Colours() { return Info()->bmiColors; }
  std::size_t Stride() const { return ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4; }
  // Row y counted from the top.
  std::uint8_t* Row(int y) { return bits.data() + static_cast<std::size_t>(height - 1 - y) * Stride(); }
  void SetColour(int i, BYTE r, BYTE g, BYTE b) { Colours()[i] = RGBQUAD{b, g, r, 0}; }
  void SetIndex(int x, int y, unsigned v) {
    std::uint8_t* row = Row(y);
    if (bpp == 8) row[x] = static_cast<std::uint8_t>(v);
    else if (bpp == 4)
      row[x / 2] = static_cast<std::uint8_t>((x & 1) ? (row[x / 2] & 0xF0) | v : (row[x / 2] & 0x0F) | (v << 4));
    else if (bpp == 1)
      row[x / 8] = static_cast<std::uint8_t>(v ? row[x / 8] | (0x80 >> (x & 7)) : row[x / 8] & ~(0x80 >> (x & 7)));
  }
  unsigned Index(int x, int y) {
    const std::uint8_t* row = Row(y);
    if (bpp == 8) return row[x];
    if (bpp == 4) return (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
    return (row[x / 8] >> (7 - (x & 7))) & 1;
  }
  // Colour of a pixel as COLORREF (24/32-bit rows or through the colour table).
  COLORREF Pixel(int x, int y) {
    if (bpp == 24 || bpp == 32) {
      const std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * (bpp / 8);
      return RGB(p[2], p[1], p[0]);
    }
    const RGBQUAD q = Colours()[Index(x, y)];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
  }
  void SetPixel24(int x, int y, BYTE r, BYTE g, BYTE b) {
    std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * (bpp / 8);
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }
};

// A memory context holding a new bitmap compatible with the screen; releases both.
class Canvas {
 public:
  Canvas(int w, int h) {
    FScreen = GetDC(0);
    FDC = CreateCompatibleDC(FScreen);
    FBitmap = CreateCompatibleBitmap(FScreen, w, h);
    FOld = SelectObject(FDC, FBitmap);
  }
  ~Canvas() {
    SelectObject(FDC, FOld);
    DeleteObject(FBitmap);
    DeleteDC(FDC);
    ReleaseDC(0, FScreen);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  HDC DC() const { return FDC; }
  HBITMAP Bitmap() const { return FBitmap; }

 private:
  HDC FScreen = 0, FDC = 0;
  HBITMAP FBitmap = 0;
  HGDIOBJ FOld = 0;
};

}  // namespace WinTest
