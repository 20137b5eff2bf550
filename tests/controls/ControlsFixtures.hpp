// Fixtures shared by the controls suites.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "Controls.hpp"
#include "Graphics.hpp"

namespace ControlsTest {

using ZelPlatform::Graphics::TColor;

// Puts the display in a known format and checks that a test leaves no window, GDI object or
// global memory block alive that it did not have at the start.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  std::size_t FWindows = 0;
  std::size_t FGdiObjects = 0;
  std::size_t FGlobalBlocks = 0;
};

// A windowed control that accepts children and paints its background: the root of a test layout.
class TTestHost : public ZelPlatform::Controls::TCustomControl {
 public:
  explicit TTestHost(ZelPlatform::Classes::TComponent* owner, ZelPlatform::Graphics::TColor color = ZelPlatform::Graphics::clWhite);
};

// A graphic control that fills a rectangle larger than itself with its Color (so that clipping
// shows) and counts its paints.
class TFillControl : public ZelPlatform::Controls::TGraphicControl {
 public:
  explicit TFillControl(ZelPlatform::Classes::TComponent* owner) : TGraphicControl(owner) {}
  int Paints = 0;

 protected:
  void Paint() override;
};

// The painted image of `control` as a bitmap of its size in the display's format (PaintTo at 0, 0).
void PaintToBitmap(ZelPlatform::Controls::TWinControl& control, ZelPlatform::Graphics::TBitmap& bitmap, int x = 0, int y = 0);
// The colour of a pixel of a bitmap as RGB (0x00BBGGRR).
TColor PixelOf(ZelPlatform::Graphics::TBitmap& bitmap, int x, int y);
// The bounding rectangle of the pixels of `colour` (empty when none).
ZelPlatform::Graphics::TRect BoundsOf(ZelPlatform::Graphics::TBitmap& bitmap, TColor colour);

// A bitmap of one colour.
void FillBitmap(ZelPlatform::Graphics::TBitmap& bitmap, int width, int height, TColor colour);

}  // namespace ControlsTest
