// zeljpeg convert and decode on photographs: EXIF, ICC and XMP kept as exiftool reads them, dropped
// with --strip; --auto-orient against djpeg's pixels turned by pamflip.
#include <gtest/gtest.h>

#include "MetaFixtures.hpp"
#include "ToolFixture.hpp"

namespace {

using MetaFixtures::Bytes;
using TestSupport::ShellQuote;
using ToolFixture::Zeljpeg;

// The tags convert is to keep, as exiftool prints them (numbers as numbers).
constexpr const char* kTags =
    "-n -s -Orientation -Make -Model -DateTimeOriginal -ExposureTime -GPSLatitude -Title -ProfileDescription";

// Every test starts from one JPEG whose stored pixels are 40 wide and 24 high and whose
// orientation is 6, a quarter turn clockwise. Shown upright it is therefore 24 wide and 40 high,
// and the width alone tells the tests below whether a command turned the pixels.
class ConvertMetadata : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 16-bit length of a segment leaves 65519 bytes for profile data after the 2 length bytes
    // and the 14-byte ICC header, so more than 100000 bytes have to be split by the writer and
    // joined by the reader.
    profile = MetaFixtures::MakeIccProfile("Zel camera profile", 100000);  // two APP2 segments
    // The profile goes in first, through cjpeg, and exiftool then adds EXIF and XMP to that file,
    // so one photograph carries all three kinds of metadata. The # after a tag name makes exiftool
    // take the number 6 as it is instead of looking for its printed text.
    photo = MetaFixtures::WithExiftool(MetaFixtures::JpegWithIcc(40, 24, profile),
                                       "-Orientation#=6 -Make=Zel -Model='Test One' "
                                       "-DateTimeOriginal='2026:07:08 09:10:11' -ExposureTime=0.004 "
                                       "-GPSLatitude=51.5 -GPSLatitudeRef=N -XMP-dc:Title=Harbour");
    TestSupport::WriteFile(dir.File("in.jpg"), photo);
  }
  // The result is one string with a line for each tag found, so comparing two results checks all
  // the tags at once, and a tag that is lost or altered shows up as a difference.
  std::string Tags(const std::string& file) {
    return MetaFixtures::ExiftoolRead(TestSupport::ReadFile(file), kTags);
  }
  // The options go into the command line unquoted, so they may be empty or hold several words.
  // EXPECT is used because ASSERT cannot return from a function with a result; after a failure the
  // caller still gets the path and goes on.
  std::string Convert(const std::string& options) {
    const auto r = Zeljpeg("convert " + options + " " + ShellQuote(dir.File("in.jpg")) + " " + ShellQuote(dir.File("out.jpg")));
    EXPECT_EQ(r.status, 0) << r.err;
    return dir.File("out.jpg");
  }

  TestSupport::TempDir dir;
  Bytes profile, photo;
};

TEST_F(ConvertMetadata, ExifIccAndXmpAreKeptAsExiftoolReadsThem) {
  const std::string in = Tags(dir.File("in.jpg"));
  // Without this check the comparison below would also pass if the tags were absent from both
  // files.
  ASSERT_NE(in.find("Orientation                     : 6"), std::string::npos) << in;
  const std::string out = Convert("");
  EXPECT_EQ(Tags(out), in);
  // The profile byte for byte, joined again from the segments it was cut into.
  EXPECT_TRUE(MetaFixtures::ExiftoolRead(TestSupport::ReadFile(out), "-b -ICC_Profile") ==
              std::string(profile.begin(), profile.end()));
}

TEST_F(ConvertMetadata, AutoOrientTurnsThePixelsAndResetsTheOrientationAlone) {
  std::string expected = Tags(dir.File("in.jpg"));
  // exiftool pads the tag name to 32 characters and adds \": 6\", which makes the 35 characters
  // replaced here by a text of equal length. All other lines stay as they were, so the comparison
  // also proves that nothing but the orientation changed.
  expected.replace(expected.find("Orientation                     : 6"), 35, "Orientation                     : 1");
  const std::string out = Convert("--auto-orient");
  EXPECT_EQ(Tags(out), expected);
  // The sides have changed places, from 40 x 24 to 24 x 40. ExiftoolRead cuts the last newline, so
  // only the one between the two values is left.
  EXPECT_EQ(MetaFixtures::ExiftoolRead(TestSupport::ReadFile(out), "-s3 -ImageWidth -ImageHeight"), "24\n40");
}

TEST_F(ConvertMetadata, StripDropsEverything) {
  const std::string out = Convert("--strip");
  // exiftool prints nothing for tags it cannot find, so an empty result means that all three
  // groups are gone.
  EXPECT_EQ(MetaFixtures::ExiftoolRead(TestSupport::ReadFile(out), "-s -EXIF:all -ICC_Profile:all -XMP:all"), "");
  // A bitmap has no metadata to strip.
  const auto r = Zeljpeg("convert --strip " + ShellQuote(dir.File("in.jpg")) + " " + ShellQuote(dir.File("out.bmp")));
  // Asking for --strip with a bitmap output has to be refused with a message rather than silently
  // ignored.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--strip has no effect on a bitmap OUTPUT"), std::string::npos) << r.err;
}

TEST_F(ConvertMetadata, DecodeAndConvertToABitmapTurnOnRequest) {
  // djpeg's pixels a quarter turn clockwise, as orientation 6 asks.
  ToolFixture::MustRun("(djpeg -ppm " + ShellQuote(dir.File("in.jpg")) + " | pamflip -cw | ppmtobmp -bpp 24 > " +
                       ShellQuote(dir.File("expected.bmp")) + ")");
  // The reference is parsed once and serves both commands. It comes from djpeg and the Netpbm
  // tools alone, so an error in the tool's own decoding or turning cannot hide in it.
  const auto expected = TestSupport::ParseBitmapFile(TestSupport::ReadFile(dir.File("expected.bmp")));
  // Both commands are expected to give the same picture; convert is asked for 24 bits to match the
  // depth of the reference.
  for (const char* command : {"decode", "convert --display 24"}) {
    const auto r = Zeljpeg(std::string(command) + " --auto-orient " + ShellQuote(dir.File("in.jpg")) + " " +
                           ShellQuote(dir.File("out.bmp")));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto ours = TestSupport::ParseBitmapFile(TestSupport::ReadFile(dir.File("out.bmp")));
    EXPECT_EQ(ToolFixture::SameColours(ours, expected), "") << command;
    // Without the option, the stored pixels.
    ASSERT_EQ(Zeljpeg(std::string(command) + " " + ShellQuote(dir.File("in.jpg")) + " " + ShellQuote(dir.File("out.bmp"))).status, 0);
    // Both runs write out.bmp, so a width of 40 here also shows that the second run replaced the
    // turned picture, which was 24 wide.
    EXPECT_EQ(TestSupport::ParseBitmapFile(TestSupport::ReadFile(dir.File("out.bmp"))).width, 40) << command;
  }
}

}  // namespace

namespace {

// Here the default is the opposite of decode and convert: turning happens unless --no-auto-orient
// is given.
TEST_F(ConvertMetadata, CatalogueCommandsShowPhotographsUprightUnlessAskedNotTo) {
  const std::string db = ShellQuote(dir.File("catalogue.db"));
  ASSERT_EQ(Zeljpeg("import --quiet " + db + " photos " + ShellQuote(dir.File("in.jpg"))).status, 0);
  const std::string shown = ShellQuote(dir.File("shown.bmp"));
  // The option text brings its own trailing space, because the database path is appended directly
  // after it; the empty text then leaves the command well formed.
  for (const auto& [options, width] : {std::pair{"", 24}, std::pair{"--no-auto-orient ", 40}}) {
    const auto r = Zeljpeg(std::string("show ") + options + db + " photos " + shown);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(TestSupport::ParseBitmapFile(TestSupport::ReadFile(dir.File("shown.bmp"))).width, width) << options;
  }
  // The report's photograph, as pdfimages lists it: width and height.
  for (const auto& [options, size] : {std::pair{"", "24 40"}, std::pair{"--no-auto-orient ", "40 24"}}) {
    const auto r = Zeljpeg(std::string("report --quiet ") + options + db + " photos " + ShellQuote(dir.File("r.pdf")));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string list;
    // pdfimages -list prints two heading lines, so the third line is the first image, with its
    // width and height in columns 4 and 5. An upright photograph gives \"24 40\", the stored one
    // \"40 24\".
    TestSupport::Run("pdfimages -list " + ShellQuote(dir.File("r.pdf")) + " | awk 'NR == 3 { print $4, $5 }'", &list);
    EXPECT_EQ(list, std::string(size) + "\n") << options;
  }
}

}  // namespace

namespace {

TEST(Sample, EncodeConvertAndImportGiveCjpegsBytes) {
  TestSupport::TempDir dir;
  // Neither side is a multiple of 8 or 16 (203 = 12 * 16 + 11, 141 = 8 * 16 + 13), so the blocks
  // at the right and bottom edges are incomplete for every sampling, and their padding has to
  // agree with cjpeg's as well.
  const TestSupport::Image image = TestSupport::MakePhotoLike(203, 141);
  TestSupport::WriteFile(dir.File("in.bmp"), ToolFixture::Bitmap24(image));
  const std::string in = ShellQuote(dir.File("in.bmp")), out = ShellQuote(dir.File("out.jpg"));
  for (const char* sample : {"1x1", "2x1", "1x2", "2x2"}) {
    const Bytes expected = TestSupport::Cjpeg(image, std::string("-sample ") + sample);
    for (const char* command : {"encode", "convert"}) {
      const auto r = Zeljpeg(std::string(command) + " --sample " + sample + " " + in + " " + out);
      ASSERT_EQ(r.status, 0) << r.err;
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files byte by byte; the
      // message names the command and the sampling instead.
      EXPECT_TRUE(TestSupport::ReadFile(dir.File("out.jpg")) == expected) << command << " " << sample;
    }
    // Each sampling gets a database of its own, so the table holds a single record and the query
    // below needs no id to find it.
    const std::string db = ShellQuote(dir.File(std::string("c") + sample + ".db"));
    ASSERT_EQ(Zeljpeg(std::string("import --quiet --sample ") + sample + " " + db + " photos " + in).status, 0);
    // writefile is a function of the sqlite3 shell that writes the blob to a file. It returns the
    // number of bytes written, and that output is thrown away.
    ASSERT_EQ(TestSupport::Run("sqlite3 " + db + " \"SELECT writefile('" + dir.File("stored.jpg") +
                               "', image) FROM photos\" > /dev/null"),
              0);
    EXPECT_TRUE(TestSupport::ReadFile(dir.File("stored.jpg")) == expected) << "import " << sample;
  }
  // A factor outside the list must be refused by name, with the permitted values in the message.
  const auto r = Zeljpeg("encode --sample 4x4 " + in + " " + out);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--sample: '4x4' is not one of 2x2|2x1|1x2|1x1"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// The image stored in record 1 of the table photos.
Bytes Stored(const TestSupport::TempDir& dir, const std::string& db) {
  // The file name is the same for every call, so without this removal a query that wrote nothing
  // would hand back the image of an earlier call.
  std::remove(dir.File("stored.jpg").c_str());
  TestSupport::Run("sqlite3 " + ShellQuote(db) + " \"SELECT writefile('" + dir.File("stored.jpg") +
                   "', image) FROM photos WHERE id = 1\" > /dev/null");
  return TestSupport::ReadFile(dir.File("stored.jpg"));
}

TEST(Rotate, TurnsTheStoredImageInPlaceAsJpegtranDoesAndResetsTheOrientation) {
  TestSupport::TempDir dir;
  // Whole MCUs, so that turns undo each other.
  const Bytes plain = TestSupport::Cjpeg(TestSupport::MakePhotoLike(48, 32), "");
  // Orientation 6 asks for a quarter turn clockwise, so \"auto\" below has to do the same as
  // jpegtran's -rotate 90.
  const Bytes tagged = MetaFixtures::WithExiftool(plain, "-Orientation#=6 -Make=Zel");
  TestSupport::WriteFile(dir.File("tagged.jpg"), tagged);
  const std::string db = dir.File("catalogue.db");
  ASSERT_EQ(Zeljpeg("import --quiet " + ShellQuote(db) + " photos " + ShellQuote(dir.File("tagged.jpg"))).status, 0);

  auto r = Zeljpeg("rotate " + ShellQuote(db) + " photos --id 1 auto");
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes upright = Stored(dir, db);
  std::string reference;
  TestSupport::Run("jpegtran -rotate 90 -copy all " + ShellQuote(dir.File("tagged.jpg")), &reference);
  // The sizes must agree before the loop indexes both buffers by the same counter.
  ASSERT_EQ(upright.size(), reference.size());
  int changed = 0;
  // The reference is a string of char, which may be signed; the cast makes bytes from 0x80 upward
  // compare equal to the unsigned ones.
  for (std::size_t i = 0; i < upright.size(); ++i) changed += upright[i] != static_cast<std::uint8_t>(reference[i]);
  // jpegtran copies the orientation 6 unchanged while the tool writes 1. The value has 16 bits and
  // both numbers fit in its low byte, so exactly one byte differs.
  EXPECT_EQ(changed, 1) << "jpegtran's bytes but for the orientation's value";
  EXPECT_EQ(MetaFixtures::ExiftoolRead(upright, "-n -s3 -Orientation -Make -ImageWidth"), "1\nZel\n32");

  // A quarter turn back gives the stored pixels of the start.
  r = Zeljpeg("rotate " + ShellQuote(db) + " photos --id 1 270");
  ASSERT_EQ(r.status, 0) << r.err;
  // 90 and 270 degrees add up to a full turn. Pixels are compared and not files, because the
  // stored image still carries the EXIF block that the plain one never had.
  EXPECT_TRUE(TestSupport::Djpeg(Stored(dir, db), "-ppm") == TestSupport::Djpeg(plain, "-ppm"));

  // Refusals leave the record as it was.
  const Bytes before = Stored(dir, db);
  // One case names a record that does not exist, the other an angle that is not a quarter turn.
  for (const auto& [args, message] :
       {std::pair{"--id 7 90", "no record with id 7"}, std::pair{"--id 1 45", "is not one of 90|180|270|auto"}}) {
    r = Zeljpeg("rotate " + ShellQuote(db) + " photos " + args);
    EXPECT_NE(r.status, 0) << args;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
  EXPECT_TRUE(Stored(dir, db) == before);
  // A damaged image is refused, naming the record, and stays.
  ASSERT_EQ(TestSupport::Run("sqlite3 " + ShellQuote(db) + " \"UPDATE photos SET image = X'FFD8FFE0' WHERE id = 1\""), 0);
  r = Zeljpeg("rotate " + ShellQuote(db) + " photos --id 1 90");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("record 1: "), std::string::npos) << r.err;
  // The extra parentheses keep the macro from taking the commas inside the braces as separators
  // between its arguments.
  EXPECT_TRUE((Stored(dir, db) == Bytes{0xFF, 0xD8, 0xFF, 0xE0}));
}

}  // namespace
