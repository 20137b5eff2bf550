// Pictures turned upright as their EXIF orientation says, against djpeg's pixels turned by
// netpbm's pamflip.
#include <gtest/gtest.h>

#include "CodecFixtures.hpp"
#include "GraphicsFixtures.hpp"
#include "MetaFixtures.hpp"
#include "Zeljpeg.hpp"
#include "Zelmeta.hpp"

using namespace ZelPlatform;

namespace {

using CodecFixtures::DisplayGuard;
using CodecFixtures::StreamOf;
using MetaFixtures::Bytes;
using TestSupport::Image;
using Zeljpeg::TJPEGBitmap;

// pamflip's way to turn a picture as each orientation asks.
const char* const kPamflip[] = {"", "", "-lr", "-r180", "-tb", "-xy", "-cw", "-xy", "-ccw"};

// Writes the picture as PNM into a temporary folder, runs pamflip over it with the option for the
// orientation and decodes what comes back. The orientation indexes kPamflip, so it must lie in 1
// to 8. For 1 the picture is returned as it is and pamflip is not run.
Image Turned(const Image& image, int orientation) {
  if (orientation == 1) return image;
  TestSupport::TempDir dir;
  TestSupport::WriteFile(dir.File("in.pnm"), TestSupport::EncodePnm(image));
  std::string out;
  std::string command = "pamflip " + std::string(kPamflip[orientation]) + " < " + dir.File("in.pnm");
  // Transposing moves pixel (x, y) to (y, x), and half a turn then moves it to the opposite
  // corner. For a 37 x 21 picture, (0, 0) stays at (0, 0) and then lands at (20, 36), the last
  // pixel of the 21 x 37 result.
  if (orientation == 7) command += " | pamflip -r180";  // the transverse: transposed, then half a turn
  // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in a void
  // function. After a failed run the decoding below still goes ahead with whatever was printed.
  EXPECT_EQ(TestSupport::Run(command, &out), 0) << command;
  return TestSupport::DecodePnm(Bytes(out.begin(), out.end()));
}

// AutoOrient is set before the load, so that the load sees it. The stream is held in a local that
// lives until the pixels have been taken.
Image Loaded(const Bytes& jpeg, bool autoOrient) {
  TJPEGBitmap bitmap;
  bitmap.AutoOrient = autoOrient;
  auto in = StreamOf(jpeg);
  bitmap.LoadFromStream(in.get());
  return GraphicsTest::PixelsOf(bitmap);
}

class AutoOrient : public ::testing::Test {
 protected:
  // Runs after the test body, when the bitmaps local to it are gone, so nothing in the test still
  // uses the shared codecs. Deleting a null pointer does nothing, so neither needs a check first.
  void TearDown() override {
    delete Zeljpeg::DefaultDecompressor;
    delete Zeljpeg::DefaultCompressor;
  }
  // Odd sides, so that a row or column off by one shows.
  const Bytes plain = CodecFixtures::PhotoJPEG(37, 21, "-quality 95");
};

// The expected pixels come from the untagged file: djpeg decodes it once and pamflip turns that
// result. The class under test gets the same JPEG with only the tag added.
TEST_F(AutoOrient, EachOrientationGivesDjpegsPixelsTurned) {
  const DisplayGuard display(Windows::DisplayMode::TrueColor24);
  const Image stored = TestSupport::DecodePnm(TestSupport::Djpeg(plain, "-ppm"));
  for (int n = 1; n <= 8; ++n) {
    // The # after the tag name makes exiftool take the value as the raw number instead of a name
    // such as "Rotate 90 CW".
    const Bytes tagged = MetaFixtures::WithExiftool(plain, "-Orientation#=" + std::to_string(n));
    const Image upright = Loaded(tagged, true);
    const Image expected = Turned(stored, n);
    // The sides are compared apart from the pixels, since a flat pixel array does not say how long
    // its rows are. For 5 to 8 the expected picture is 21 x 37.
    EXPECT_EQ(upright.width, expected.width) << n;
    EXPECT_EQ(upright.height, expected.height) << n;
    EXPECT_TRUE(upright.pixels == expected.pixels) << "orientation " << n;
    // Off (the default), the stored pixels.
    EXPECT_TRUE(Loaded(tagged, false).pixels == stored.pixels) << n;
  }
}

// The expected picture is the class's own unturned load under the same display mode, turned by
// pamflip. djpeg's full-colour pixels would not do here, because these modes show fewer colours.
// Orientation 1 is left out, as it turns nothing.
TEST_F(AutoOrient, PaletteAndSixteenColourPicturesTurnAlike) {
  for (const auto mode : {Windows::DisplayMode::Palette256, Windows::DisplayMode::Colors16}) {
    const DisplayGuard display(mode);
    const Image stored = Loaded(plain, false);
    for (int n = 2; n <= 8; ++n) {
      const Bytes tagged = MetaFixtures::WithExiftool(plain, "-Orientation#=" + std::to_string(n));
      EXPECT_TRUE(Loaded(tagged, true).pixels == Turned(stored, n).pixels)
          << "orientation " << n << ", display " << static_cast<int>(mode);
    }
  }
}

TEST_F(AutoOrient, ProgressStillRunsFromZeroToAHundred) {
  const DisplayGuard display(Windows::DisplayMode::TrueColor24);
  // Orientation 6 asks for a quarter turn, so the 64 x 48 picture must come out as 48 x 64.
  const Bytes tagged = MetaFixtures::WithExiftool(CodecFixtures::PhotoJPEG(64, 48, "-progressive"), "-Orientation#=6");
  // Derives from TObject so that its method can be bound as an event handler. The log is declared
  // before the bitmap and is therefore destroyed after it, so the handler's object outlives the
  // bitmap that calls it.
  struct Log : Classes::TObject {
    std::vector<int> percents;
    std::vector<Graphics::TProgressStage> stages;
    void OnProgress(Classes::TObject*, Graphics::TProgressStage stage, SysUtils::Byte percent, bool, const Graphics::TRect&,
                    const std::string&) {
      stages.push_back(stage);
      // Percentages are kept for the running stage alone, so those sent with the starting and
      // ending events do not enter the order check below.
      if (stage == Graphics::psRunning) percents.push_back(percent);
    }
  } log;
  TJPEGBitmap bitmap;
  bitmap.AutoOrient = true;
  bitmap.OnProgress = Graphics::TProgressEvent::Method(&log, &Log::OnProgress);
  auto in = StreamOf(tagged);
  bitmap.LoadFromStream(in.get());
  EXPECT_EQ(bitmap.Width(), 48);
  EXPECT_EQ(bitmap.Height(), 64);
  // Guards the back() calls. The handler stores the stage before the percentage, so a percentage
  // in the log also means that stages is not empty.
  ASSERT_FALSE(log.percents.empty());
  EXPECT_EQ(log.percents.back(), 100);
  // Equal neighbours are allowed: the percentage may repeat but must not fall.
  for (std::size_t i = 1; i < log.percents.size(); ++i) EXPECT_LE(log.percents[i - 1], log.percents[i]);
  EXPECT_EQ(log.stages.front(), Graphics::psStarting);
  EXPECT_EQ(log.stages.back(), Graphics::psEnding);
  EXPECT_FALSE(bitmap.Decompressor()->AutoOrient) << "the shared decompressor's setting is put back";
}

TEST(OrientPixels, FourBitRowsTurnLikeByteRows) {
  // The nibble path against the byte path on the same indices, at sides odd and even.
  for (const auto& [width, height] : {std::pair{5, 3}, std::pair{4, 7}, std::pair{1, 6}}) {
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width * height));
    // 5 and 16 share no factor, so sixteen neighbouring pixels get sixteen different indices: 3,
    // 8, 13, 2, 7 and so on. A swapped or shifted nibble therefore shows.
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>((i * 5 + 3) % 16);
    // Two pixels share a byte, and rows are padded to a multiple of 4 bytes. Width 5 needs 3 bytes
    // and takes 4.
    const int packedStride = ((width + 1) / 2 + 3) & ~3;
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(packedStride * height), 0);
    // Even columns go into the high nibble and odd ones into the low nibble, so x = 3 is the low
    // half of byte 1. The OR relies on the buffer starting at zero.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        packed[static_cast<std::size_t>(y * packedStride + x / 2)] |=
            static_cast<std::uint8_t>(indices[static_cast<std::size_t>(y * width + x)] << ((x & 1) ? 0 : 4));
    for (int n = 1; n <= 8; ++n) {
      // The turned sides: 5 x 3 becomes 3 x 5 for the orientations that swap them.
      const int tw = Zelmeta::SwapsSides(n) ? height : width, th = Zelmeta::SwapsSides(n) ? width : height;
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(tw * th));
      Zelmeta::OrientPixels(n, 8, width, height, indices.data(), width, bytes.data(), tw);
      // Taken from the turned width, as the rows of the result may differ in length from those of
      // the source.
      const int turnedStride = ((tw + 1) / 2 + 3) & ~3;
      std::vector<std::uint8_t> nibbles(static_cast<std::size_t>(turnedStride * th), 0);
      Zelmeta::OrientPixels(n, 4, width, height, packed.data(), packedStride, nibbles.data(), turnedStride);
      // Only the pixels are compared. The spare nibble at the end of an odd row and the padding
      // after it are not looked at.
      for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
          const std::uint8_t byte = nibbles[static_cast<std::size_t>(y * turnedStride + x / 2)];
          EXPECT_EQ((x & 1) ? byte & 0x0F : byte >> 4, bytes[static_cast<std::size_t>(y * tw + x)])
              << width << "x" << height << " orientation " << n << " at " << x << "," << y;
        }
    }
  }
}

}  // namespace
