// zeljpeg info's lines for a photograph's metadata against what exiftool reads.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "MetaFixtures.hpp"
#include "ToolFixture.hpp"

namespace {

using MetaFixtures::Bytes;
using TestSupport::ShellQuote;

// "key: value" lines as a map.
std::map<std::string, std::string> Lines(const std::string& text) {
  // A line is cut at its first colon followed by a space, so \"date taken: 2026:07:08 09:10:11\"
  // keeps its whole value. Lines without that separator are skipped, and a repeated key keeps its
  // last value.
  std::map<std::string, std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos) lines[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return lines;
}

TEST(Info, PhotographsMetadataIsWhatExiftoolReads) {
  TestSupport::TempDir dir;
  TestSupport::WriteFile(dir.File("thumb.jpg"), TestSupport::Cjpeg(TestSupport::MakePhotoLike(16, 12), ""));
  // This is more than one APP2 segment can hold, so the size and description below are right only
  // if the segments are joined.
  const Bytes profile = MetaFixtures::MakeIccProfile("Zel camera profile", 70000);
  // EXIF may be little-endian (II) or big-endian (MM), and every value has to read the same in
  // both.
  for (const char* order : {"II", "MM"}) {
    const Bytes photo = MetaFixtures::WithExiftool(
        MetaFixtures::JpegWithIcc(40, 24, profile),
        std::string("-ExifByteOrder=") + order +
            " -Orientation#=8 -Make=Zel -Model='Test One' -DateTimeOriginal='2026:07:08 09:10:11' "
            "-ExposureTime=0.004 -FNumber=2.8 -ISO=200 -GPSLatitude=51.5 -GPSLatitudeRef=S "
            "-GPSLongitude=0.125 -GPSLongitudeRef=W -XMP-dc:Title=Harbour '-ThumbnailImage<=" +
            dir.File("thumb.jpg") + "'");
    TestSupport::WriteFile(dir.File("photo.jpg"), photo);
    const auto r = ToolFixture::Zeljpeg("info " + ShellQuote(dir.File("photo.jpg")));
    ASSERT_EQ(r.status, 0) << r.err;
    // The map is not const because operator[] is used on it. A line that info did not print gives
    // an empty string and so fails its comparison.
    auto ours = Lines(r.out);
    // -s3 prints the bare value without its name. The tag text may carry further options, such as
    // -n for the number instead of the words.
    const auto exif = [&](const std::string& tag) { return MetaFixtures::ExiftoolRead(photo, "-s3 " + tag); };
    // Number and words are read separately and put together, as in \"8 (Rotate 270 CW)\".
    EXPECT_EQ(ours["orientation"], exif("-n -Orientation") + " (" + exif("-Orientation") + ")") << order;
    EXPECT_EQ(ours["make"], exif("-Make"));
    EXPECT_EQ(ours["model"], exif("-Model"));
    EXPECT_EQ(ours["date taken"], exif("-DateTimeOriginal"));
    EXPECT_EQ(ours["exposure time"], exif("-ExposureTime"));
    EXPECT_EQ(ours["f-number"], exif("-FNumber"));
    EXPECT_EQ(ours["iso"], exif("-ISO"));
    // EXIF keeps coordinates as fractions of degrees, minutes and seconds, so they are compared as
    // numbers with a tolerance and not as text.
    EXPECT_NEAR(std::stod(ours["gps latitude"]), std::stod(exif("-n -GPSLatitude")), 1e-6);
    EXPECT_NEAR(std::stod(ours["gps longitude"]), std::stod(exif("-n -GPSLongitude")), 1e-6);
    EXPECT_EQ(ours["thumbnail size"], exif("-ThumbnailLength"));
    EXPECT_EQ(ours["icc description"], exif("-ProfileDescription"));
    EXPECT_EQ(ours["icc size"], std::to_string(profile.size()));
    std::string xmpSize;
    // The packet is counted in the pipe because ExiftoolRead would cut newlines from its end and
    // make it look shorter. The newline added below matches the one wc prints.
    TestSupport::Run("exiftool -b -XMP " + ShellQuote(dir.File("photo.jpg")) + " | wc -c", &xmpSize);
    EXPECT_EQ(ours["xmp size"] + "\n", xmpSize);
  }
  // A JPEG without metadata prints none of these lines.
  TestSupport::WriteFile(dir.File("plain.jpg"), TestSupport::Cjpeg(TestSupport::MakePhotoLike(8, 8), ""));
  const auto plain = ToolFixture::Zeljpeg("info " + ShellQuote(dir.File("plain.jpg")));
  // These two words stand for the whole group of metadata lines.
  EXPECT_EQ(plain.out.find("orientation"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find("icc"), std::string::npos) << plain.out;
}

}  // namespace
