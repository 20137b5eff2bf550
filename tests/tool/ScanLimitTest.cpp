// zeljpeg's default bound on the scans of a JPEG: a file of 100 scans decodes as djpeg decodes it, one
// of 101 is refused at its 101st scan, and --max-scans 0 lifts the bound.
#include <gtest/gtest.h>

#include "ToolFixture.hpp"

namespace {

using TestSupport::Bytes;
using TestSupport::ShellQuote;

// A progressive JPEG whose last scan is repeated until the file has `scans` scans (refinements of
// nothing, which the codec warns about and decodes, each still a pass over the image).
Bytes WithScans(const Bytes& progressive, int scans) {
  std::size_t lastScan = 0, end = 0;
  int count = 0;
  for (std::size_t i = 2; i + 1 < progressive.size(); ++i) {
    if (progressive[i] != 0xFF) continue;
    if (progressive[i + 1] == 0xDA) {
      lastScan = i;
      ++count;
    } else if (progressive[i + 1] == 0xD9) {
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

TEST(ZeljpegScanLimit, DefaultIsOneHundredScans) {
  TestSupport::TempDir dir;
  const Bytes progressive = TestSupport::Cjpeg(TestSupport::MakePhotoLike(40, 30), "-progressive");
  for (int scans : {100, 101}) TestSupport::WriteFile(dir.File(std::to_string(scans) + ".jpg"), WithScans(progressive, scans));
  const std::string out = ShellQuote(dir.File("out.bmp"));

  const ToolFixture::Result allowed = ToolFixture::Zeljpeg("decode --quiet " + ShellQuote(dir.File("100.jpg")) + " " + out);
  ASSERT_EQ(allowed.status, 0) << allowed.err;
  // djpeg decodes the file too, with a warning for each repeated scan (exit status 2).
  const std::string reference = dir.File("reference.bmp");
  ASSERT_EQ(TestSupport::Run("djpeg -bmp -outfile " + ShellQuote(reference) + " " + ShellQuote(dir.File("100.jpg")) +
                             " 2>/dev/null"),
            2);
  EXPECT_EQ(ToolFixture::SameColours(TestSupport::ParseBitmapFile(TestSupport::ReadFile(dir.File("out.bmp"))),
                                     TestSupport::ParseBitmapFile(TestSupport::ReadFile(reference))),
            "");
  std::filesystem::remove(dir.File("out.bmp"));

  const std::string many = ShellQuote(dir.File("101.jpg"));
  for (const char* command : {"decode", "convert"}) {
    SCOPED_TRACE(command);
    const ToolFixture::Result refused = ToolFixture::Zeljpeg(std::string(command) + " " + many + " " + out);
    EXPECT_EQ(refused.status, 1);
    // (after the codec's warnings about the repeated scans)
    const std::string refusal = "\nzeljpeg: Scan number 101 exceeds the limit of 100 scans; raise --max-scans (0 for no limit)\n";
    EXPECT_TRUE(refused.err.ends_with(refusal)) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.bmp")));
  }
  const ToolFixture::Result unbounded = ToolFixture::Zeljpeg("decode --quiet --max-scans 0 " + many + " " + out);
  EXPECT_EQ(unbounded.status, 0) << unbounded.err;

  const ToolFixture::Result help = ToolFixture::Zeljpeg("decode --help");
  EXPECT_NE(help.out.find("(default 100; 0: no limit)"), std::string::npos) << help.out;
}

}  // namespace
