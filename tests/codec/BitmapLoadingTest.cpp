// Decoding into device-dependent bitmaps chosen by the display.
#include <gtest/gtest.h>

#include "CodecFixtures.hpp"
#include "Gdi.hpp"
#include "Kernel.hpp"

using namespace Zeljpeg;
using namespace CodecFixtures;

namespace {

struct Loaded {
  int bitmapBits = 0;
  int paletteEntries = 0;  // 0: no palette
};

// Runs one complete load and returns only sizes. The two handles belong to the caller after
// ReadWinBitmap, so they are deleted here; otherwise the callers' object counts would not balance.
Loaded Load(TJPEGFileDecompressor& d, const Bytes& jpeg) {
  auto in = StreamOf(jpeg);
  d.OpenStream(in.get());
  Classes::Integer bitmap = 0, palette = 0;
  d.ReadWinBitmap(bitmap, palette);
  // The stream is detached while `in` still exists, as `d` outlives it and is used again for the
  // next image.
  d.CloseStream();
  Loaded result;
  Windows::BITMAP bm{};
  EXPECT_NE(Windows::GetObject(static_cast<Windows::HGDIOBJ>(bitmap), sizeof bm, &bm), 0);
  // Planes times bits per pixel gives the depth however the bitmap is laid out: 4 planes of 1 bit
  // and 1 plane of 4 bits both give 4.
  result.bitmapBits = bm.bmPlanes * bm.bmBitsPixel;
  if (palette) {
    Windows::WORD entries = 0;
    // For a palette, GetObject fills in a single WORD holding the number of entries.
    EXPECT_NE(Windows::GetObject(static_cast<Windows::HGDIOBJ>(palette), sizeof entries, &entries), 0);
    result.paletteEntries = entries;
    Windows::DeleteObject(static_cast<Windows::HGDIOBJ>(palette));
  }
  Windows::DeleteObject(static_cast<Windows::HGDIOBJ>(bitmap));
  return result;
}

}  // namespace

TEST(BitmapLoading, OutputTypeFollowsTheDisplayAndTheImage) {
  const Bytes colour = PhotoJPEG(40, 30);
  const Bytes grey = PhotoJPEG(20, 10, "", 1);
  // The counts are taken before the decompressor exists and compared while it is still alive, so
  // it may not hold on to any GDI object or memory block between loads.
  const std::size_t objects = Windows::GdiObjectsAlive();
  const std::size_t blocks = Windows::GlobalBlocksAlive();
  TJPEGFileDecompressor d(nullptr);
  struct Case {
    Windows::DisplayMode display;
    int bits;
    bool palette;
  };
  const Case cases[] = {
      {Windows::DisplayMode::TrueColor32, 32, false},
      {Windows::DisplayMode::TrueColor24, 24, false},
      {Windows::DisplayMode::Palette256, 8, true},
      {Windows::DisplayMode::Colors16, 4, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.display));
    DisplayGuard display(k.display);
    const Loaded c = Load(d, colour);
    EXPECT_EQ(c.bitmapBits, k.bits);
    if (k.palette) {
      EXPECT_GT(c.paletteEntries, 0);
      // A 4-bit bitmap can address at most 16 colours; on the 256-colour display the limit
      // expected here is 64.
      EXPECT_LE(c.paletteEntries, k.bits == 4 ? 16 : 64);
    } else {
      EXPECT_EQ(c.paletteEntries, 0);
    }
    // Grey images, and colour ones when grey output is asked for, get the 64-entry grey palette.
    EXPECT_EQ(Load(d, grey).paletteEntries, 64);
    d.GrayScaleOutput = true;
    EXPECT_EQ(Load(d, colour).paletteEntries, 64);
    // The same decompressor serves the next display, so the setting has to be put back.
    d.GrayScaleOutput = false;
  }
  EXPECT_EQ(Windows::GdiObjectsAlive(), objects);
  EXPECT_EQ(Windows::GlobalBlocksAlive(), blocks);
}

TEST(BitmapLoading, FailureReleasesEverything) {
  const std::size_t objects = Windows::GdiObjectsAlive();
  const std::size_t blocks = Windows::GlobalBlocksAlive();
  TJPEGFileDecompressor d(nullptr);
  Bytes jpeg = PhotoJPEG(40, 30);
  auto in = StreamOf(jpeg);
  d.OpenStream(in.get());
  // Aborts at the first progress report, when decoding is already under way.
  d.OnProgressReport = Classes::TNotifyEvent::Callable([&](TObject*) { d.Abort(); });
  // Starting from -1 shows that the zeros checked below were stored by the failed call.
  Classes::Integer bitmap = -1, palette = -1;
  {
    // This display gives a palette as well as a bitmap on success, so both results have something
    // to release.
    DisplayGuard display(Windows::DisplayMode::Palette256);
    EXPECT_THROW(d.ReadWinBitmap(bitmap, palette), Exception);
  }
  EXPECT_EQ(bitmap, 0);
  EXPECT_EQ(palette, 0);
  EXPECT_EQ(Windows::GdiObjectsAlive(), objects);
  EXPECT_EQ(Windows::GlobalBlocksAlive(), blocks);
}
