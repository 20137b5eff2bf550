// TDBJPEGImage's AutoOrient: photographs with an EXIF orientation shown upright on request.
#include "DbJpegFixture.hpp"

using namespace ZelPlatform;

namespace DbJpegTest {
namespace {

// The smallest EXIF block with an orientation: one IFD of one entry.
Bytes WithOrientation(const Bytes& jpeg, std::uint8_t orientation) {
  const Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01,
                      3,   0,   1,   0,   0, 0, orientation, 0, 0, 0, 0, 0, 0, 0};
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), {0xFF, 0xE1, 0, static_cast<std::uint8_t>(exif.size() + 2)});
  out.insert(out.end(), exif.begin(), exif.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

TEST_P(DBJPEGImageTest, AutoOrientShowsThePhotographUprightAndIsOffByDefault) {
  Windows::SetDisplayMode(Windows::DisplayMode::TrueColor24);
  const Bytes stored = Jpeg(1, 48, 32);
  MakePhotos({WithOrientation(stored, 6)});
  Bind();
  EXPECT_FALSE(Control->AutoOrient());
  Table->Open();
  EXPECT_EQ(Shown(Control->Picture()).width, 48) << "stored pixels by default";
  // Switched on, the picture on show is shown again, a quarter turn clockwise.
  Control->SetAutoOrient(true);
  const Image upright = Shown(Control->Picture());
  ASSERT_EQ(upright.width, 32);
  ASSERT_EQ(upright.height, 48);
  const Image plain = Decoded(stored);
  // The top-left pixel upright is the bottom-left one stored.
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(upright.pixels[static_cast<std::size_t>(c)], plain.pixels[static_cast<std::size_t>(31 * 48 * 3 + c)]);
  EXPECT_FALSE(Control->GetJPEGDecompressor()->AutoOrient) << "the shared decompressor is left as it was";
  Control->SetAutoOrient(false);
  EXPECT_EQ(Shown(Control->Picture()).width, 48);
}

}  // namespace
}  // namespace DbJpegTest
