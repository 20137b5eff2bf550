// The decompressor's limits against hostile images: pixels, scans, warnings and memory. Off by
// default; each refuses its case quickly and leaves the component usable with nothing allocated.
#include <gtest/gtest.h>

#include "CodecFixtures.hpp"
#include "Gdi.hpp"
#include "Kernel.hpp"

using namespace ZelPlatform;

using namespace Zeljpeg;
using namespace CodecFixtures;

namespace {

// A progressive JPEG whose last scan (its marker segment and entropy-coded data) is repeated until
// the file has `scans` scans; the repeats are refinements of nothing, which the codec warns about
// and decodes.
Bytes WithScans(const Bytes& progressive, int scans) {
  std::size_t lastScan = 0, end = 0;
  int count = 0;
  for (std::size_t i = 2; i + 1 < progressive.size(); ++i) {
    if (progressive[i] != 0xFF) continue;
    const std::uint8_t m = progressive[i + 1];
    if (m == 0xDA) {
      lastScan = i;
      ++count;
    } else if (m == 0xD9) {
      end = i;
    }
  }
  Bytes out(progressive.begin(), progressive.begin() + static_cast<std::ptrdiff_t>(end));
  const Bytes scan(progressive.begin() + static_cast<std::ptrdiff_t>(lastScan),
                   progressive.begin() + static_cast<std::ptrdiff_t>(end));
  for (; count < scans; ++count) out.insert(out.end(), scan.begin(), scan.end());
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

std::string DecodeError(TJPEGStreamDecompressor& d, const Bytes& jpeg, TJPEGOutputType type) {
  auto in = StreamOf(jpeg);
  Classes::TMemoryStream out;
  try {
    d.ConvertToDIB(in.get(), &out, type);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

class Limits : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(Windows::GdiObjectsAlive(), objects);
    EXPECT_EQ(Windows::GlobalBlocksAlive(), blocks);
  }
  void SetUp() override {
    d.OnWarning = TWarningEvent::Callable([this](const std::string& m) { warnings.push_back(m); });
  }
  // Refused, usable afterwards, nothing left.
  void ExpectRefusedAndUsable(const std::string& error, const std::string& wanted) {
    EXPECT_NE(error.find(wanted), std::string::npos) << error;
    EXPECT_EQ(d.Info().global_state, Jpeglib::DSTATE_START);
    EXPECT_EQ(Windows::GlobalBlocksAlive(), blocks);
    EXPECT_EQ(DecodeError(d, PhotoJPEG(8, 8), jp24bit), "");
  }
  TJPEGFileDecompressor d{nullptr};
  std::vector<std::string> warnings;
  std::size_t blocks = Windows::GlobalBlocksAlive();
  std::size_t objects = Windows::GdiObjectsAlive();
};

}  // namespace

TEST_F(Limits, DefaultsChangeNothing) {
  EXPECT_EQ(d.MaxPixels, 0);
  EXPECT_EQ(d.MaxScans, 0);
  EXPECT_FALSE(d.StrictWarnings);
  EXPECT_EQ(d.GetMaxMemoryToUse(), 0);
  // A truncated image decodes with a warning, and many scans decode.
  Bytes cut = PhotoJPEG(64, 64);
  cut.resize(cut.size() / 2);
  EXPECT_EQ(DecodeError(d, cut, jp24bit), "");
  EXPECT_FALSE(warnings.empty());
  EXPECT_EQ(DecodeError(d, WithScans(PhotoJPEG(32, 32, "-progressive"), 300), jp8bit), "");
}

TEST_F(Limits, MaxPixelsCountsTheScaledOutput) {
  const Bytes jpeg = PhotoJPEG(16, 8);
  d.MaxPixels = 128;
  EXPECT_EQ(DecodeError(d, jpeg, jp24bit), "") << "exactly at the limit";
  d.MaxPixels = 127;
  ExpectRefusedAndUsable(DecodeError(d, jpeg, jp24bit),
                         "Image of 16 x 8 pixels exceeds the limit of 127 pixels; raise MaxPixels");
  d.MaxPixels = 128;
  // Scaling set after the header read counts, both through the size query and in the decode.
  auto in = StreamOf(jpeg);
  d.OpenStream(in.get());
  d.Setcinfoscale_num(2);
  EXPECT_THROW(d.GetDIBitsSize(jp24bit), Exception);
  std::vector<std::uint8_t> info(40), bits(4096);
  try {
    d.ReadDIBitmap(*reinterpret_cast<Windows::BITMAPINFO*>(info.data()), jp24bit, bits.data());
    ADD_FAILURE() << "scaled image accepted";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("32 x 16"), std::string::npos) << e.Message();
  }
  d.Abort();
  d.CloseStream();
}

TEST_F(Limits, MaxPixelsRefusesAHugeFrameBeforeAnyAllocation) {
  // 65500 x 65500 pixels: the 4-bit block of 2.1 GB fits a 32-bit size, so only the limit stops it.
  const Bytes huge = WithFrameSize(PhotoJPEG(8, 8, "-sample 1x1"), 65500, 65500);
  d.MaxPixels = std::int64_t{1} << 28;
  ExpectRefusedAndUsable(DecodeError(d, huge, jp4bit), "exceeds the limit of 268435456 pixels");
  // The bitmap loaders go through the same check.
  auto in = StreamOf(huge);
  EXPECT_THROW(delete d.ReadBitMapFromStream(in.get()), Exception);
  EXPECT_EQ(d.Info().global_state, Jpeglib::DSTATE_START);
}

TEST_F(Limits, MaxScansStopsAProgressiveImage) {
  const Bytes scans = WithScans(PhotoJPEG(64, 64, "-progressive"), 2000);
  d.MaxScans = 100;
  ExpectRefusedAndUsable(DecodeError(d, scans, jp24bit),
                         "Scan number 101 exceeds the limit of 100 scans; raise MaxScans");
  // A file within the limit decodes as before.
  d.MaxScans = 10;
  EXPECT_EQ(DecodeError(d, PhotoJPEG(64, 64, "-progressive"), jp24bit), "");
}

TEST_F(Limits, StrictWarningsFailATruncatedImageAtOnce) {
  Bytes cut = PhotoJPEG(64, 64);
  cut.resize(cut.size() / 2);
  d.StrictWarnings = true;
  ExpectRefusedAndUsable(DecodeError(d, cut, jp24bit), "Premature end of JPEG file");
  EXPECT_TRUE(warnings.empty()) << "raised, not shown";
  // Warnings while the header is read fail it too.
  Bytes extraneous = PhotoJPEG(8, 8);
  extraneous.insert(extraneous.begin() + 2, {0x00, 0x00});
  ExpectRefusedAndUsable(DecodeError(d, extraneous, jp24bit), "Corrupt JPEG data");
}

TEST_F(Limits, MaxMemoryToUseIsTheCodecsLimit) {
  d.SetMaxMemoryToUse(100000);
  EXPECT_EQ(d.Info().mem->max_memory_to_use, 100000);
  // A progressive image keeps all its coefficients: 256 x 256 needs far more than 100 kB.
  const Bytes progressive = PhotoJPEG(256, 256, "-progressive");
  ExpectRefusedAndUsable(DecodeError(d, progressive, jp24bit), "Backing store not supported");
  d.SetMaxMemoryToUse(0);
  EXPECT_EQ(DecodeError(d, progressive, jp24bit), "");
  EXPECT_THROW(d.SetMaxMemoryToUse(-1), Exception);
  EXPECT_EQ(d.GetMaxMemoryToUse(), 0);
}

// The process's limits (which a program sets for the decoders of components it did not create, a
// form's or a loaded package's) count with the component's own, the stricter one winning.
TEST_F(Limits, TheProcessLimitsBoundEveryDecompressorWithItsOwn) {
  struct Reset {
    ~Reset() {
      Windows::SetPictureMaxPixels(0);
      Windows::SetPictureDecoderLimits({});
    }
  } reset;
  const Bytes jpeg = PhotoJPEG(16, 8);
  Windows::SetPictureMaxPixels(127);
  ExpectRefusedAndUsable(DecodeError(d, jpeg, jp24bit),
                         "Image of 16 x 8 pixels exceeds the limit of 127 pixels; raise PictureMaxPixels");
  d.MaxPixels = 100;
  EXPECT_NE(DecodeError(d, jpeg, jp24bit).find("limit of 100 pixels; raise MaxPixels"), std::string::npos);
  d.MaxPixels = 0;
  // The picture framework's JPEG graphic, whose decompressor is the default one.
  {
    TJPEGBitmap bitmap;
    auto in = StreamOf(WithFrameSize(PhotoJPEG(8, 8), 46000, 46000));
    Windows::SetPictureMaxPixels(std::int64_t{1} << 28);
    try {
      bitmap.LoadFromStream(in.get());
      ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(),
                "Image of 46000 x 46000 pixels exceeds the limit of 268435456 pixels; raise PictureMaxPixels (0 for no "
                "limit)");
    }
  }
  Windows::SetPictureMaxPixels(0);

  Windows::SetPictureDecoderLimits({100, false, 0});
  const Bytes scans = WithScans(PhotoJPEG(64, 64, "-progressive"), 2000);
  ExpectRefusedAndUsable(DecodeError(d, scans, jp24bit),
                         "Scan number 101 exceeds the limit of 100 scans; raise PictureMaxScans");
  d.MaxScans = 50;
  EXPECT_NE(DecodeError(d, scans, jp24bit).find("Scan number 51 exceeds the limit of 50 scans; raise MaxScans"),
            std::string::npos);
  d.MaxScans = 0;

  Windows::SetPictureDecoderLimits({0, true, 0});
  Bytes cut = jpeg;
  cut.resize(cut.size() / 2);
  ExpectRefusedAndUsable(DecodeError(d, cut, jp24bit), "Premature end of JPEG file");

  Windows::SetPictureDecoderLimits({0, false, 100000});
  ExpectRefusedAndUsable(DecodeError(d, PhotoJPEG(256, 256, "-progressive"), jp24bit), "Backing store not supported");
}
