/*
 * Brackets each controls test with counts of live windows, GDI objects and global memory blocks,
 * and turns painted controls into bitmaps whose pixels can be checked. A control is painted into a
 * bitmap first; single pixels or the extent of a colour are then read back from it. A derived
 * fixture has to run the base SetUp before it creates controls and the base TearDown after it has
 * destroyed them, or its own objects upset the counts.
 */
#include "ControlsFixtures.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Kernel.hpp"
#include "Window.hpp"

using namespace ZelPlatform;

namespace ControlsTest {

void ControlsTest::SetUp() {
  // The mode is set before counting, so that anything the switch itself creates or frees is not
  // charged to the test.
  Windows::SetDisplayMode(Windows::DisplayMode::TrueColor32);
  FWindows = Windows::WindowsAlive();
  FGdiObjects = Windows::GdiObjectsAlive();
  FGlobalBlocks = Windows::GlobalBlocksAlive();
}

void ControlsTest::TearDown() {
  EXPECT_EQ(Windows::WindowsAlive(), FWindows) << "windows left alive";
  EXPECT_EQ(Windows::GdiObjectsAlive(), FGdiObjects) << "GDI objects leaked or freed twice";
  EXPECT_EQ(Windows::GlobalBlocksAlive(), FGlobalBlocks) << "global memory blocks leaked";
  // Still reached when a count differs, because EXPECT_EQ does not return; a mode changed by one
  // test therefore does not carry over to the next.
  Windows::SetDisplayMode(Windows::DisplayMode::TrueColor32);
}

TTestHost::TTestHost(Classes::TComponent* owner, Graphics::TColor color) : TCustomControl(owner) {
  SetControlStyle(ControlStyle() + Controls::csAcceptsControls);
  SetColor(color);
}

void TFillControl::Paint() {
  ++Paints;
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(Graphics::Rect(-50, -50, Width() + 50, Height() + 50));
}

// An empty bitmap is sized to the control plus the offset; one that already has a size keeps it
// and is painted over, so pixels the control does not touch survive.
void PaintToBitmap(Controls::TWinControl& control, Graphics::TBitmap& bitmap, int x, int y) {
  if (bitmap.Empty()) {
    bitmap.SetWidth(control.Width() + x);
    bitmap.SetHeight(control.Height() + y);
  }
  control.PaintTo(bitmap.Canvas()->Handle(), x, y);
}

TColor PixelOf(Graphics::TBitmap& bitmap, int x, int y) { return bitmap.Canvas()->Pixels(x, y); }

Graphics::TRect BoundsOf(Graphics::TBitmap& bitmap, TColor colour) {
  // All pixels at once, as 32-bit blue, green, red, top row first.
  const int w = bitmap.Width(), h = bitmap.Height();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  Windows::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(Windows::BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  // A negative height asks for the top row first; with a positive one y would count from the
  // bottom and Top and Bottom would come out mirrored.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = Windows::BI_RGB;
  const Windows::HBITMAP handle = bitmap.Handle();
  const Windows::HDC screen = Windows::GetDC(0);
  const int rows = Windows::GetDIBits(screen, handle, 0, static_cast<Windows::UINT>(h), pixels.data(), &info,
                                      Windows::DIB_RGB_COLORS);
  Windows::ReleaseDC(0, screen);
  EXPECT_EQ(rows, h);
  // Swaps red and blue to match the order of the pixels read: 0x00112233 becomes 0x00332211. The
  // fourth byte is masked off in the comparison.
  const std::uint32_t wanted = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  // Starts inside out so that the first match sets all four sides: a lone pixel at (3, 2) gives 3,
  // 2, 4, 3. Without a match Right stays 0 and the empty rectangle is returned.
  Graphics::TRect r{w, h, 0, 0};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] &
           0xFFFFFF) == wanted) {
        r.Left = std::min(r.Left, x);
        r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x + 1);
        r.Bottom = std::max(r.Bottom, y + 1);
      }
  if (r.Right <= r.Left) return Graphics::TRect{};
  return r;
}

void FillBitmap(Graphics::TBitmap& bitmap, int width, int height, TColor colour) {
  bitmap.SetWidth(width);
  bitmap.SetHeight(height);
  bitmap.Canvas()->Brush()->SetColor(colour);
  bitmap.Canvas()->FillRect(Graphics::Rect(0, 0, width, height));
}

}  // namespace ControlsTest
