// zeljpeg encode, run as a program, against cjpeg.
#include <gtest/gtest.h>

#include <filesystem>

#include "ToolFixture.hpp"

namespace {

using TestSupport::Bytes;
using TestSupport::Image;
using TestSupport::ShellQuote;
using ToolFixture::Result;
using ToolFixture::Zeljpeg;

// Turns generated images into bitmap files in a temporary folder, encodes them with the program
// and with the reference encoder, and compares the JPEG bytes. The fixture's helpers form a chain:
// BitmapFile stores an input and returns its path, then Encode and Cjpeg take that path and hand
// back the bytes of out.jpg and ref.jpg. Tests of failures and of standard streams call Zeljpeg
// directly, because Encode expects a silent run with status 0. Other tests look for marker bytes
// at fixed offsets or read the file back through info and decode. The round trip at the end works
// in a folder of its own.
class ZeljpegEncode : public ::testing::Test {
 protected:
  std::string BitmapFile(const std::string& name, const Bytes& bytes) {
    const std::string file = dir.File(name);
    TestSupport::WriteFile(file, bytes);
    return file;
  }
  // zeljpeg encode OPTIONS input; a failure of the run fails the test.
  Bytes Encode(const std::string& input, const std::string& options) {
    const std::string output = dir.File("out.jpg");
    const Result r = Zeljpeg("encode --quiet " + options + " " + ShellQuote(input) + " " + ShellQuote(output));
    // These are EXPECT and not ASSERT because a fatal assertion cannot be used in a function that
    // returns a value. After a failed run the helper therefore still goes on to read out.jpg,
    // which may be left from an earlier call.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return TestSupport::ReadFile(output);
  }
  // The result goes to ref.jpg, apart from Encode's out.jpg, so both can be called in one
  // expression in either order.
  Bytes Cjpeg(const std::string& input, const std::string& options) {
    const std::string output = dir.File("ref.jpg");
    ToolFixture::MustRun("cjpeg " + options + " -outfile " + ShellQuote(output) + " " + ShellQuote(input));
    return TestSupport::ReadFile(output);
  }

  // GoogleTest builds a new fixture object for each test, so fixed names such as in.bmp cannot
  // clash between tests, only within one.
  TestSupport::TempDir dir;
};

TEST_F(ZeljpegEncode, OutputEqualsTheReferenceEncoderByteForByte) {
  // Pairs of options that must give identical files. Low qualities need -baseline on the reference
  // side: at quality 5 libjpeg scales its tables by 5000 / 5 = 1000 percent, so an entry of 99
  // would become 990 where baseline allows 255. The --buffer rows have no counterpart in cjpeg:
  // the buffer size must not change the output.
  const struct {
    const char* ours;
    const char* cjpeg;
  } settings[] = {
      {"", ""},
      {"--quality 25", "-quality 25"},
      {"--quality 50", "-quality 50"},
      {"--quality 90", "-quality 90"},
      {"--quality 100", "-quality 100"},
      {"--quality 5", "-quality 5 -baseline"},
      {"--quality 0", "-quality 0 -baseline"},
      {"--grayscale", "-grayscale"},
      {"--progressive", "-progressive"},
      {"--progressive --grayscale --quality 60", "-progressive -grayscale -quality 60"},
      {"--optimize", "-optimize"},
      {"--optimize --progressive", "-optimize -progressive"},
      {"--restart 3B", "-restart 3B"},
      {"--restart 2", "-restart 2"},
      {"--restart-rows 2", "-restart 2"},
      {"--smooth 30", "-smooth 30"},
      {"--dct islow", "-dct int"},
      {"--dct ifast", "-dct fast"},
      {"--dct float --quality 95", "-dct float -quality 95"},
      {"--buffer 1", ""},
      {"--buffer 7 --optimize", "-optimize"},
  };
  // With 2x2 chroma sampling an MCU covers 16x16 pixels, so these sizes exercise partial MCUs at
  // the edges: 17 is one pixel into a second MCU, and 333 is 20 * 16 + 13.
  const std::pair<int, int> sizes[] = {{333, 217}, {1, 1}, {17, 9}, {2, 300}};
  for (const auto& [w, h] : sizes) {
    const std::string in = BitmapFile("in.bmp", ToolFixture::Bitmap24(TestSupport::MakePhotoLike(w, h)));
    for (const auto& s : settings) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " " + s.ours);
      // Comparing inside EXPECT_TRUE keeps GoogleTest from printing both byte vectors when they
      // differ; the trace above names the failing case.
      EXPECT_TRUE(Encode(in, s.ours) == Cjpeg(in, s.cjpeg));
    }
  }
}

TEST_F(ZeljpegEncode, PaletteBitmapsGiveTheJpegOfTheir24BitExpansion) {
  std::vector<std::array<std::uint8_t, 3>> palette;
  // The cast wraps red modulo 256 (entry 7 gives 259, stored as 3). As 37 is odd, the 256 red
  // values are all different, so a wrong index shows up as a wrong colour.
  for (int i = 0; i < 256; ++i)
    palette.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>((i * i) >> 8)});
  // Odd widths leave a half-used byte at the end of a 4-bit row, and rows need padding to four
  // bytes: 33 pixels take 17 bytes, padded to 20.
  for (const auto& [w, h] : {std::pair{33, 7}, {1, 1}, {64, 40}, {5, 1}}) {
    for (int bits : {4, 8}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(bits) + " bits");
      const std::size_t colours = std::size_t{1} << bits;
      const std::vector<std::array<std::uint8_t, 3>> table(palette.begin(),
                                                           palette.begin() + static_cast<std::ptrdiff_t>(colours));
      std::vector<std::uint8_t> indices;
      Image expanded{w, h, 3, {}};
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // The modulo keeps the index inside the table at either depth: x = 3, y = 1 gives 9 + 5
          // + 3 = 17, which is entry 1 of 16 but entry 17 of 256.
          const auto index = static_cast<std::uint8_t>((x * 3 + y * 5 + x * y) % colours);
          indices.push_back(index);
          expanded.pixels.insert(expanded.pixels.end(), table[index].begin(), table[index].end());
        }
      const std::string paletted = BitmapFile("p.bmp", ToolFixture::PaletteBitmap(bits, w, h, table, indices));
      const std::string full = BitmapFile("full.bmp", ToolFixture::Bitmap24(expanded));
      EXPECT_TRUE(Encode(paletted, "--quality 85") == Cjpeg(full, "-quality 85"));
      // Both sides are the program's own output here, so this checks that its palette and 24-bit
      // inputs agree in grayscale. Each call returns its bytes before the next overwrites out.jpg.
      EXPECT_TRUE(Encode(paletted, "--grayscale") == Encode(full, "--grayscale"));
    }
  }
}

TEST_F(ZeljpegEncode, StandardInputAndOutput) {
  const std::string in = BitmapFile("in.bmp", ToolFixture::Bitmap24(TestSupport::MakePhotoLike(50, 30)));
  // The second argument names the file that becomes standard input; the two dashes select the
  // standard streams.
  const Result r = Zeljpeg("encode --quality 80 - -", in);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Bytes(r.out.begin(), r.out.end()) == Cjpeg(in, "-quality 80"));
}

TEST_F(ZeljpegEncode, CommentMarkersDensityAndJfifReachTheFile) {
  const std::string in = BitmapFile("in.bmp", ToolFixture::Bitmap24(TestSupport::MakePhotoLike(20, 10)));
  // The explicit length of 10 keeps the two zero bytes, where a plain C string would end after
  // "Exif".
  TestSupport::WriteFile(dir.File("exif"), std::string("Exif\0\0data", 10));
  TestSupport::WriteFile(dir.File("empty"), std::string());
  // A segment's 16-bit length counts its own two bytes, so 65535 - 2 = 65533 is the largest
  // payload.
  TestSupport::WriteFile(dir.File("big"), std::string(65533, 'b'));
  const Bytes jpeg = Encode(in, "--comment abc --marker 1:" + ShellQuote(dir.File("exif")) +
                                    " --marker 15:" + ShellQuote(dir.File("empty")) +
                                    " --marker 2:" + ShellQuote(dir.File("big")) + " --density 1,300,150");
  // The COM marker right after APP0.
  const Bytes com = {0xFF, 0xFE, 0x00, 0x05, 'a', 'b', 'c'};
  // SOI takes 2 bytes and the JFIF APP0 segment 18 (marker 2, length field and contents 16), so
  // the next marker starts at offset 20.
  EXPECT_TRUE(std::equal(com.begin(), com.end(), jpeg.begin() + 20));
  TestSupport::WriteFile(dir.File("m.jpg"), jpeg);
  const Result info = Zeljpeg("info " + ShellQuote(dir.File("m.jpg")));
  // The markers are expected in command-line order, 1, 15, 2, not sorted by number, and the empty
  // one must still appear with length 0.
  EXPECT_EQ(info.out,
            "width: 20\nheight: 10\ncomponents: 3\ncolour space: ycbcr\njfif: yes\n"
            "density: 1 300 150 (300 x 150 dots per inch)\nadobe transform: none\nprogressive: no\nprecision: 8\n"
            "sampling: 2x2 1x1 1x1\nscans: 1\n"
            "comment: abc\nmarker: APP1 10\nmarker: APP15 0\nmarker: APP2 65533\n");
  // The picture itself is what cjpeg makes of it.
  const std::string ours = dir.File("ours.bmp");
  ASSERT_EQ(Zeljpeg("decode " + ShellQuote(dir.File("m.jpg")) + " " + ShellQuote(ours)).status, 0);
  // An empty string means that the colours match. Pixels are compared because the added markers
  // and density make the files themselves differ.
  EXPECT_EQ(ToolFixture::SameColours(TestSupport::ParseBitmapFile(TestSupport::ReadFile(ours)),
                                     TestSupport::ParseBitmapFile(TestSupport::Djpeg(Cjpeg(in, ""), "-bmp"))),
            "");

  TestSupport::WriteFile(dir.File("plain.jpg"), Encode(in, "--no-jfif --grayscale"));
  const Result plain = Zeljpeg("info " + ShellQuote(dir.File("plain.jpg")));
  EXPECT_NE(plain.out.find("components: 1\ncolour space: grayscale\njfif: no\n"), std::string::npos) << plain.out;
}

TEST_F(ZeljpegEncode, AbbreviatedFileHasNoTables) {
  const std::string in = BitmapFile("in.bmp", ToolFixture::Bitmap24(TestSupport::MakePhotoLike(16, 16)));
  const Bytes full = Encode(in, "");
  const Bytes abbreviated = Encode(in, "--abbreviated");
  // Looks for a marker as a plain byte pair, 0xDB for quantization tables and 0xC4 for Huffman
  // tables. Compressed scan data cannot imitate one, since JPEG follows a 0xFF data byte there
  // with 0x00.
  auto has = [](const Bytes& b, std::uint8_t code) {
    // Written as i + 1 < size, not i < size - 1, which would wrap around for an empty vector.
    for (std::size_t i = 0; i + 1 < b.size(); ++i)
      if (b[i] == 0xFF && b[i + 1] == code) return true;
    return false;
  };
  EXPECT_TRUE(has(full, 0xDB));
  EXPECT_TRUE(has(full, 0xC4));
  EXPECT_FALSE(has(abbreviated, 0xDB));
  EXPECT_FALSE(has(abbreviated, 0xC4));
  EXPECT_LT(abbreviated.size(), full.size());
}

TEST_F(ZeljpegEncode, FailuresExitWithOneAndLeaveNoOutput) {
  BitmapFile("one.bmp",
             ToolFixture::PaletteBitmap(1, 9, 4, {{0, 0, 0}, {255, 255, 255}}, std::vector<std::uint8_t>(36, 1)));
  BitmapFile("sixteen.bmp", ToolFixture::PatternBitmap(16, 9, 4));
  BitmapFile("thirtytwo.bmp", ToolFixture::PatternBitmap(32, 9, 4));
  Bytes truncated = ToolFixture::Bitmap24(TestSupport::MakePhotoLike(30, 20));
  // Each row takes 90 bytes padded to 92, so cutting 100 bytes removes the last row and part of
  // the one before while the headers stay intact.
  truncated.resize(truncated.size() - 100);
  BitmapFile("truncated.bmp", truncated);
  BitmapFile("text.bmp", Bytes{'h', 'e', 'l', 'l', 'o'});
  BitmapFile("good.bmp", ToolFixture::Bitmap24(TestSupport::MakePhotoLike(30, 20)));
  // One byte more than a marker segment can hold.
  TestSupport::WriteFile(dir.File("huge"), std::string(65534, 'h'));
  const struct {
    const char* input;
    std::string options;
    const char* message;
  } cases[] = {
      {"truncated.bmp", "", "Bitmap image is not valid"},
      {"text.bmp", "", "Bitmap image is not valid"},
      {"missing.bmp", "", "Cannot open file \""},
      {"good.bmp", "--marker 1:" + ShellQuote(dir.File("none")), "Cannot open file \""},
      {"good.bmp", "--marker 1:" + ShellQuote(dir.File("huge")), "Marker file "},
      {"good.bmp", "--marker 1:/dev/zero", "Marker file /dev/zero holds more than the 65533 bytes"},  // read no further
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " " + c.options);
    // Taken afresh for each case, so the comparison after the run catches a partial out.jpg as
    // well as a stray temporary file.
    const std::string before = ToolFixture::Listing(dir.Path().string());
    const Result r =
        Zeljpeg("encode " + c.options + " " + ShellQuote(dir.File(c.input)) + " " + ShellQuote(dir.File("out.jpg")));
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of a
    // message may contain the temporary path.
    EXPECT_EQ(r.err.rfind(std::string("zeljpeg: ") + c.message, 0), 0u) << r.err;
    EXPECT_EQ(ToolFixture::Listing(dir.Path().string()), before);
  }
  // To standard output nothing at all is written when the bitmap is refused.
  const Result r = Zeljpeg("encode - -", dir.File("truncated.bmp"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("zeljpeg: Bitmap image is not valid", 0), 0u) << r.err;
}

// One COM segment holds 65533 bytes: that long a comment is written whole (a longer one is refused,
// see the refusals).
TEST_F(ZeljpegEncode, LongestCommentIsWrittenWhole) {
  const Bytes jpeg = Encode(BitmapFile("in.bmp", ToolFixture::Bitmap24(TestSupport::MakePhotoLike(4, 4))),
                            "--comment " + std::string(65533, 'c'));
  // 65533 characters plus the two length bytes give 0xFFFF, the largest value the length field can
  // hold.
  const Bytes com = {0xFF, 0xFE, 0xFF, 0xFF, 'c'};
  EXPECT_TRUE(std::equal(com.begin(), com.end(), jpeg.begin() + 20));
}

}  // namespace

namespace {

// What decode writes, encode reads: 8-bit files with 256 colour-table slots of which fewer are used,
// and 24-bit files; cjpeg reads the same files to the same JPEG.
TEST(ZeljpegRoundTrip, DecodedBitmapsEncodeAsTheReferenceEncoderDoes) {
  TestSupport::TempDir dir;
  TestSupport::WriteFile(dir.File("in.jpg"), TestSupport::Cjpeg(TestSupport::MakePhotoLike(45, 31), ""));
  for (const char* type : {"24bit", "8bit"}) {
    SCOPED_TRACE(type);
    // Already quoted for the shell, so it is joined into the commands below as it is.
    const std::string bmp = ShellQuote(dir.File("mid.bmp"));
    // The ASSERTs stop the test at a failed step; otherwise the second type could be compared
    // using files left from the first.
    ASSERT_EQ(Zeljpeg(std::string("decode --output ") + type + " " + ShellQuote(dir.File("in.jpg")) + " " + bmp).status,
              0);
    ASSERT_EQ(Zeljpeg("encode --quality 70 " + bmp + " " + ShellQuote(dir.File("ours.jpg"))).status, 0);
    ToolFixture::MustRun("cjpeg -quality 70 -outfile " + ShellQuote(dir.File("ref.jpg")) + " " + bmp);
    EXPECT_TRUE(TestSupport::ReadFile(dir.File("ours.jpg")) == TestSupport::ReadFile(dir.File("ref.jpg")));
  }
}

}  // namespace
