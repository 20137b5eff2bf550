// Fixtures shared by the graphics suites.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Graphics.hpp"
#include "TestSupport.hpp"

namespace GraphicsTest {

using Bytes = std::vector<std::uint8_t>;

// Puts the display in a known format and checks that a test leaves no GDI object alive that it
// did not have at the start.
class GdiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void SetDisplay(ZelPlatform::Windows::DisplayMode mode);

 private:
  std::size_t FAliveAtStart = 0;
};

// A DIB with distinct colours: for n <= 8 bits `colours` table entries (0: all 2^n), each pixel
// an index below that; for more bits random colours.
ZelPlatform::Graphics::TDIB MakeDIB(int width, int height, int bpp, int colours, std::uint32_t seed);
Bytes BitmapFileBytes(const ZelPlatform::Graphics::TDIB& dib);
Bytes StreamBytes(ZelPlatform::Classes::TMemoryStream& stream);
void LoadBytes(ZelPlatform::Classes::TMemoryStream& stream, const Bytes& bytes);  // and rewinds

// The message of the EInvalidGraphic that `f` raises; "accepted" or "wrong exception: ..." otherwise.
std::string RefusalOf(const std::function<void()>& f);

// The pixels a bitmap shows, as RGB rows from the top, read by the GDI through its palette.
TestSupport::Image PixelsOf(ZelPlatform::Graphics::TBitmap& bitmap);

// A bitmap of the display's format filled with one colour.
void FillBitmap(ZelPlatform::Graphics::TBitmap& bitmap, int width, int height, ZelPlatform::Graphics::TColor colour);

}  // namespace GraphicsTest

namespace GraphicsTest {
// The bytes of a 4 x 4 icon file of 24 bits: green with a transparent top row.
Bytes MakeIcon();
}  // namespace GraphicsTest
