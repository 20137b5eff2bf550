// zeljpeg decode and zeljpeg info, run as a program, against djpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <tuple>

#include <turbojpeg.h>

#include "ToolFixture.hpp"

namespace {

using TestSupport::BitmapFile;
using TestSupport::Bytes;
using TestSupport::Image;
using TestSupport::ShellQuote;
using ToolFixture::Result;
using ToolFixture::Zeljpeg;

// One input picture and how to compress it. `components` is 3 for colour and 1 for grey, and
// several tests branch on it. Tests also pick rows of the table below by index (0, 1, 2, 7, 9 and
// 11), so a new row belongs at the end: inserted earlier, it would silently give those tests
// another picture.
struct JpegCase {
  const char* name;
  int width, height, components;
  // Options handed to cjpeg as they stand; an empty string leaves the encoder at its defaults.
  const char* cjpeg;
};

// Baseline and progressive, the three common samplings, restart markers, grey, odd sizes.
const JpegCase kCases[] = {
    {"baseline 4:2:0", 333, 217, 3, "-quality 90"},
    {"progressive 4:2:0", 160, 120, 3, "-quality 85 -progressive"},
    {"4:4:4", 101, 67, 3, "-sample 1x1"},
    {"4:2:2", 99, 70, 3, "-sample 2x1"},
    {"progressive 4:4:4", 77, 45, 3, "-sample 1x1 -progressive"},
    {"restarts every 2 MCUs", 130, 90, 3, "-restart 2B"},
    {"restarts every row", 130, 90, 3, "-restart 1 -optimize"},
    {"grey", 121, 83, 1, "-quality 80"},
    {"grey progressive", 64, 48, 1, "-progressive"},
    {"1 x 1", 1, 1, 3, ""},
    {"1 x 1 grey", 1, 1, 1, ""},
    {"17 x 9", 17, 9, 3, ""},
    {"3 x 200", 3, 200, 3, "-sample 2x1"},
};

// googletest builds a new fixture for each test, so each starts with an empty temporary folder.
// Within a test the helpers reuse fixed names: `JpegFile` writes in.jpg and `Decode` writes
// out.bmp. A second call replaces the first one's file, and a path kept from the first call then
// names the newer content.
class ZeljpegDecode : public ::testing::Test {
 protected:
  // Writes the JPEG of `c` to the temporary folder and returns its file name.
  std::string JpegFile(const JpegCase& c) {
    const Bytes jpeg = TestSupport::Cjpeg(TestSupport::MakePhotoLike(c.width, c.height, c.components), c.cjpeg);
    const std::string file = dir.File("in.jpg");
    TestSupport::WriteFile(file, jpeg);
    return file;
  }
  // zeljpeg decode OPTIONS input, parsed; a failure of the run fails the test.
  BitmapFile Decode(const std::string& input, const std::string& options) {
    // Demands silence as well as success: any warning on standard error fails the test, so damaged
    // input has to go through `Zeljpeg` directly. The checks are EXPECT because ASSERT needs a
    // function returning void. `options` goes before the two file names and may be empty.
    const std::string output = dir.File("out.bmp");
    const Result r = Zeljpeg("decode --quiet " + options + " " + ShellQuote(input) + " " + ShellQuote(output));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return TestSupport::ParseBitmapFile(TestSupport::ReadFile(output));
  }
  // djpeg's result for the same JPEG. `options` must contain -bmp, since the output is parsed as a
  // bitmap file.
  BitmapFile Reference(const std::string& input, const std::string& options) {
    return TestSupport::ParseBitmapFile(TestSupport::Djpeg(TestSupport::ReadFile(input), options));
  }

  TestSupport::TempDir dir;
};

TEST_F(ZeljpegDecode, ColourOutputEqualsTheReferenceDecoderPixelForPixel) {
  for (const JpegCase& c : kCases) {
    // A grey JPEG decodes to grey indices rather than 24-bit pixels when no output type is given;
    // the next test covers those three rows.
    if (c.components != 3) continue;
    SCOPED_TRACE(c.name);
    const std::string in = JpegFile(c);
    const BitmapFile ours = Decode(in, "");
    EXPECT_EQ(ours.bitCount, 24);
    EXPECT_EQ(ToolFixture::SameColours(ours, Reference(in, "-bmp")), "");
  }
}

// Eight-bit grey is reduced to 64 levels: a reference level of 183 must give index 183 >> 2 = 45.
// The levels in the table are not the index times four (entry 32 holds 183, not 128), so the
// indices are compared instead of the displayed colours. Table entries take four bytes, blue
// first, so 4 * index + 1 reads the green one; `at` throws if the table is too short.
TEST_F(ZeljpegDecode, GreyOutputIndicesAreTheReferenceGreyShiftedRightByTwo) {
  for (const JpegCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string in = JpegFile(c);
    // A grey image is decoded to grey without being asked; a colour one when asked.
    const BitmapFile ours = Decode(in, c.components == 1 ? "" : "--output grayscale");
    // -grayscale is given for grey and colour input alike, and PNM keeps the full eight-bit
    // levels, which the comparison needs before the shift.
    const Image grey = TestSupport::DecodePnm(TestSupport::Djpeg(TestSupport::ReadFile(in), "-grayscale -pnm"));
    EXPECT_EQ(ToolFixture::SameGreyIndices(ours, grey), "");
    // The 64-entry table: its telling entries.
    for (const auto& [index, level] : {std::pair{0, 0}, {1, 6}, {32, 183}, {63, 255}})
      EXPECT_EQ(ours.colorTable.at(4 * index + 1), level) << "entry " << index;
  }
}

// Runs every combination of two depths, one or two passes and three dithers, twelve per picture
// and 36 in all, each against a djpeg run with the matching options.
TEST_F(ZeljpegDecode, QuantizedOutputHasTheReferenceColoursInEveryMode) {
  // A baseline, a progressive and a very small picture; the whole table times twelve combinations
  // would add much time for little.
  const JpegCase cases[] = {kCases[0], kCases[1], kCases[11]};
  for (const JpegCase& c : cases) {
    const std::string in = JpegFile(c);
    for (const char* type : {"8bit", "4bit"})
      for (bool onePass : {false, true})
        for (const char* dither : {"fs", "ordered", "none"}) {
          const bool four = std::string(type) == "4bit";
          SCOPED_TRACE(std::string(c.name) + " " + type + (onePass ? " one-pass " : " two-pass ") + dither);
          const BitmapFile ours =
              Decode(in, std::string("--output ") + type + (onePass ? " --one-pass" : "") + " --dither " + dither);
          EXPECT_EQ(ours.bitCount, four ? 4 : 8);
          // No colour count is passed to zeljpeg here, so this also pins its defaults: 16 colours
          // for 4bit and 64 for 8bit.
          const std::string args =
              std::string("-bmp -colors ") + (four ? "16" : "64") + (onePass ? " -onepass" : "") + " -dither " + dither;
          EXPECT_EQ(ToolFixture::SameColours(ours, Reference(in, args)), "");
        }
  }
}

TEST_F(ZeljpegDecode, ColourCountDctAndUpsamplingFollowTheOptions) {
  const std::string in = JpegFile(kCases[0]);
  // Each row pairs zeljpeg options with the djpeg options that must give the same colours. Options
  // that may not change the pixels, such as --buffer and --trace 0, are paired with a plain -bmp.
  // Where a row leaves out dithering or the number of passes, the two programs' defaults have to
  // agree.
  const struct {
    const char* ours;
    const char* djpeg;
  } pairs[] = {
      {"--output 8bit --colours 200", "-bmp -colors 200"},
      {"--output 8bit --colours 27 --one-pass --dither none", "-bmp -colors 27 -onepass -dither none"},
      {"--output 8bit --colours 100 --one-pass --dither ordered", "-bmp -colors 100 -onepass -dither ordered"},
      {"--output 8bit --colours 256 --one-pass", "-bmp -colors 256 -onepass"},
      {"--output 8bit --colours 8 --dither none", "-bmp -colors 8 -dither none"},
      {"--dct ifast", "-bmp -dct fast"},
      {"--dct float", "-bmp -dct float"},
      {"--no-fancy-upsampling", "-bmp -nosmooth"},
      {"--buffer 2", "-bmp"},
      {"--buffer 100000 --trace 0", "-bmp"},
      // The reference decoder's names, and its -colors choosing quantized output.
      {"--colors 50", "-bmp -colors 50"},
      {"--colors 8 --onepass --dither ordered", "-bmp -colors 8 -onepass -dither ordered"},
      {"--dct fast", "-bmp -dct fast"},
      {"--dct int", "-bmp -dct int"},
      {"--nosmooth", "-bmp -nosmooth"},
  };
  // `Decode` also requires an empty standard error, so the --trace 0 row shows that level 0 prints
  // nothing.
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.ours);
    EXPECT_EQ(ToolFixture::SameColours(Decode(in, p.ours), Reference(in, p.djpeg)), "");
  }
}

// A four-component JPEG (YCCK with an Adobe marker, as TurboJPEG writes CMYK) of `width` x `height`.
Bytes FourComponentJpeg(int width, int height, int subsampling) {
  // Four bytes a pixel, rows without padding. The cast makes the product a size_t before the
  // multiplication can overflow int.
  std::vector<unsigned char> cmyk(static_cast<std::size_t>(width) * height * 4);
  // A fixed pattern in which neighbouring samples and pixels differ: pixel 0 is 0, 37, 74, 111,
  // and pixel 1 starts at 4 * 37 + 11 = 159.
  for (std::size_t i = 0; i < cmyk.size(); ++i) cmyk[i] = static_cast<unsigned char>((i * 37 + i / 4 * 11) % 256);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With `out` null and no flags set, TurboJPEG allocates the buffer itself and stores its size.
  // The pitch of 0 means tightly packed rows; 90 is the quality.
  const int rc = tjCompress2(tj, cmyk.data(), width, 0, height, TJPF_CMYK, &out, &size, subsampling, 90, 0);
  // The bytes are copied before tjFree releases the library's buffer. A failed compression gives
  // an empty result, which then fails in the caller's decode.
  Bytes jpeg = rc == 0 ? Bytes(out, out + size) : Bytes();
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

TEST_F(ZeljpegDecode, FourComponentImagesAsTheReferenceDecoderConvertsThem) {
  // 37 x 23 with 4:2:0 leaves partly filled blocks at the right and bottom edges (37 = 2 * 16 + 5,
  // 23 = 16 + 7); 1 x 1 is the smallest picture possible.
  for (const auto& [w, h, sampling] : {std::tuple{37, 23, TJSAMP_420}, {16, 9, TJSAMP_444}, {1, 1, TJSAMP_444}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::string in = dir.File("cmyk.jpg");
    TestSupport::WriteFile(in, FourComponentJpeg(w, h, sampling));
    EXPECT_EQ(ToolFixture::SameColours(Decode(in, ""), Reference(in, "-bmp")), "");
    // 64 used colours are the mark of the grey table, so this shows that four components can be
    // reduced to grey.
    EXPECT_EQ(Decode(in, "--output grayscale").clrUsed, 64u);
    const Result info = Zeljpeg("info " + ShellQuote(in));
    // The three lines are searched as one string, which also fixes their order and that nothing
    // stands between them.
    EXPECT_NE(info.out.find("components: 4\ncolour space: ycck\njfif: no\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("adobe transform: 2\n"), std::string::npos) << info.out;
    // Quantized output of such an image is refused with a message, and leaves nothing behind.
    const Result q = Zeljpeg("decode --output 8bit " + ShellQuote(in) + " " + ShellQuote(dir.File("q.bmp")));
    // Only quantized output is refused; the same file has just been decoded to 24-bit and to grey
    // above.
    EXPECT_EQ(q.status, 1);
    EXPECT_NE(q.err.find("four-component"), std::string::npos) << q.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("q.bmp")));
  }
}

TEST_F(ZeljpegDecode, ScaledOutputEqualsTheReferenceDecoderScaled) {
  // Two colour pictures, a grey one and the 1 x 1. Scaled sizes are rounded up, so the single
  // pixel has to survive even 1/8.
  for (const JpegCase& c : {kCases[0], kCases[1], kCases[7], kCases[9]}) {
    const std::string in = JpegFile(c);
    // Covers reduction, enlargement (2/1) and 1/3, which is not a whole number of eighths, so both
    // programs must settle on the same supported scale.
    for (const char* scale : {"1/2", "1/4", "1/8", "3/8", "2/1", "1/3"}) {
      SCOPED_TRACE(std::string(c.name) + " scale " + scale);
      // Starts with a space because it is also appended to "--output 8bit" below.
      const std::string s = std::string(" --scale ") + scale;
      if (c.components == 3) {
        const BitmapFile ours = Decode(in, s);
        EXPECT_EQ(ToolFixture::SameColours(ours, Reference(in, "-bmp -scale " + std::string(scale))), "");
        // The file has the layout of an unscaled one: header, information block, whole pixel block.
        EXPECT_EQ(ours.offBits, 54u);
        // The size has to follow from the scaled dimensions. For the first picture at 1/2, 333 x
        // 217 becomes 167 x 109: 501 bytes a row, padded to 504, so 54 + 504 * 109 = 54990 bytes.
        EXPECT_EQ(ours.fileSize, 54u + ours.Stride() * static_cast<std::uint32_t>(ours.height));
        const BitmapFile eight = Decode(in, "--output 8bit" + s);
        EXPECT_EQ(ToolFixture::SameColours(eight, Reference(in, "-bmp -colors 64 -scale " + std::string(scale))), "");
      } else {
        // Scaled grey is checked by index against djpeg's levels, as in the unscaled grey test.
        const Image ref = TestSupport::DecodePnm(
            TestSupport::Djpeg(TestSupport::ReadFile(in), "-grayscale -pnm -scale " + std::string(scale)));
        EXPECT_EQ(ToolFixture::SameGreyIndices(Decode(in, s), ref), "");
      }
    }
  }
}

// Checks sizes and offsets, which a comparison of colours does not pin down. Each picture is
// decoded before the next `JpegFile` call, as that call overwrites in.jpg.
TEST_F(ZeljpegDecode, FileLayoutMatchesConvertToDIB) {
  // 24-bit: 14-byte file header, 40 bytes of information, rows bottom-up.
  const std::string in = JpegFile(kCases[9]);
  const std::string out = dir.File("one.bmp");
  ASSERT_EQ(Zeljpeg("decode " + ShellQuote(in) + " " + ShellQuote(out)).status, 0);
  // 14 + 40 + 4: the one pixel takes three bytes and its row is padded to a multiple of four.
  EXPECT_EQ(TestSupport::ReadFile(out).size(), 58u);
  // 8-bit: all 256 colour-table slots are in the file whatever the colour count.
  const BitmapFile eight = Decode(JpegFile(kCases[11]), "--output 8bit --colours 20");
  // 1064 is 40 bytes of information plus 256 * 4 bytes of table, although at most 20 entries are
  // in use.
  EXPECT_EQ(eight.offBits, 14u + 1064u);
  EXPECT_LE(eight.clrUsed, 20u);
  // A colour image as grey: rows of Round4(width) bytes in a block sized for three bytes a pixel.
  const BitmapFile grey = Decode(JpegFile(kCases[11]), "--output grayscale");
  // 296 is 40 + 64 * 4, so the grey table has just its 64 entries, unlike the 8-bit one.
  EXPECT_EQ(grey.offBits, 14u + 296u);
  // 17 pixels of three bytes are 51, padded to 52, times 9 rows. The grey rows themselves need
  // only 20 bytes each, 180 of these 468.
  EXPECT_EQ(grey.bits.size(), 52u * 9u);
}

TEST_F(ZeljpegDecode, StandardInputAndOutput) {
  const std::string in = JpegFile(kCases[2]);
  // The second argument is the file fed to standard input. The bitmap comes back on standard
  // output, so a single stray byte written there would spoil the file parsed next.
  const Result r = Zeljpeg("decode - -", in);
  ASSERT_EQ(r.status, 0) << r.err;
  const BitmapFile piped = TestSupport::ParseBitmapFile(Bytes(r.out.begin(), r.out.end()));
  EXPECT_EQ(ToolFixture::SameColours(piped, Reference(in, "-bmp")), "");
  // A grey image whose output type is found from its header, from a pipe.
  const std::string grey = JpegFile(kCases[7]);
  // Standard input cannot be rewound, so the header that decides the output type and the pixels
  // after it have to come from one reading.
  const Result p = Zeljpeg("decode --quiet - " + ShellQuote(dir.File("grey.bmp")), grey);
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(TestSupport::ParseBitmapFile(TestSupport::ReadFile(dir.File("grey.bmp"))).clrUsed, 64u);
  // The output may be a device that already exists, not only a regular file.
  const Result c = Zeljpeg("decode - /dev/null", in);
  EXPECT_EQ(c.status, 0) << c.err;
}

// Trace messages are labelled as such, warnings as warnings; --grayscale is the grey output, and
// --outfile names the output in place of OUTPUT.
TEST_F(ZeljpegDecode, TraceMessagesGrayscaleAndOutfile) {
  // Cutting off the last third leaves the headers whole and the scan incomplete, so one run gives
  // both trace messages and a warning. `Decode` cannot be used, as it rejects output on standard
  // error.
  Bytes jpeg = TestSupport::Cjpeg(TestSupport::MakePhotoLike(40, 30), "");
  jpeg.resize(jpeg.size() * 2 / 3);
  TestSupport::WriteFile(dir.File("cut.jpg"), jpeg);
  const Result r = Zeljpeg("decode --quiet --trace 1 --outfile " + ShellQuote(dir.File("cut.bmp")) + " " +
                           ShellQuote(dir.File("cut.jpg")));
  // A warning does not change the exit status; the run still counts as a success.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("zeljpeg: trace: Start of Image\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("zeljpeg: trace: Define Quantization Table 0  precision 0\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("zeljpeg: warning: Premature end of JPEG file\n"), std::string::npos) << r.err;
  // The labels must not be mixed up: a message seen as a trace above may not appear as a warning
  // too.
  EXPECT_EQ(r.err.find("warning: Start"), std::string::npos);
  // The width comes from the header, so the bitmap has its full size even though the data ended
  // early.
  EXPECT_EQ(TestSupport::ParseBitmapFile(TestSupport::ReadFile(dir.File("cut.bmp"))).width, 40);
  const std::string in = JpegFile(kCases[0]);
  const Image grey = TestSupport::DecodePnm(TestSupport::Djpeg(TestSupport::ReadFile(in), "-grayscale -pnm"));
  EXPECT_EQ(ToolFixture::SameGreyIndices(Decode(in, "--grayscale"), grey), "");
}

TEST_F(ZeljpegDecode, TruncatedScanGivesOneWarningAndAnImage) {
  Bytes jpeg = TestSupport::Cjpeg(TestSupport::MakePhotoLike(200, 150), "");
  jpeg.resize(jpeg.size() / 2);
  TestSupport::WriteFile(dir.File("cut.jpg"), jpeg);
  // Run without --quiet on purpose: standard error is not a terminal here, so the exact comparison
  // below also shows that no progress bar is drawn into it.
  const Result r = Zeljpeg("decode " + ShellQuote(dir.File("cut.jpg")) + " " + ShellQuote(dir.File("cut.bmp")));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "zeljpeg: warning: Premature end of JPEG file\n");
  EXPECT_EQ(TestSupport::ParseBitmapFile(TestSupport::ReadFile(dir.File("cut.bmp"))).width, 200);
}

// A failed run exits with 1 and the component's message, and leaves no file of any name behind; an
// existing output file keeps its contents.
TEST_F(ZeljpegDecode, FailuresExitWithOneAndLeaveNoOutput) {
  // `JpegFile` writes in.jpg each time, so the first picture is renamed before the second is made.
  const std::string colour = JpegFile(kCases[0]);
  std::filesystem::rename(colour, dir.File("colour.jpg"));
  const std::string grey = JpegFile(kCases[7]);
  std::filesystem::rename(grey, dir.File("grey.jpg"));
  // "hello" begins with 0x68 0x65, the two bytes quoted in the expected message.
  TestSupport::WriteFile(dir.File("text.jpg"), std::string("hello"));
  TestSupport::WriteFile(dir.File("empty.jpg"), std::string());
  // `message` is only the beginning of the expected line, so a path, which changes with the
  // temporary folder, can follow. missing.jpg is never created.
  const struct {
    const char* input;
    const char* options;
    const char* message;
  } cases[] = {
      {"grey.jpg", "--output 8bit", "Image is Grayscale but colour output requested"},
      {"grey.jpg", "--output 24bit", "Image is Grayscale but colour output requested"},
      {"text.jpg", "", "Not a JPEG file: starts with 0x68 0x65"},
      {"empty.jpg", "", "Premature end of input file"},
      {"missing.jpg", "", "Cannot open file \""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " " + c.options);
    // Comparing the folder before and after also catches a temporary file left under another name,
    // which a check for out.bmp alone would miss.
    const std::string before = ToolFixture::Listing(dir.Path().string());
    const Result r = Zeljpeg(std::string("decode ") + c.options + " " + ShellQuote(dir.File(c.input)) + " " +
                             ShellQuote(dir.File("out.bmp")));
    EXPECT_EQ(r.status, 1);
    // `rfind` with position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(r.err.rfind(std::string("zeljpeg: ") + c.message, 0), 0u) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ToolFixture::Listing(dir.Path().string()), before);
  }
  // The target may not be truncated or replaced until decoding has succeeded; text.jpg fails at
  // its first bytes.
  TestSupport::WriteFile(dir.File("keep.bmp"), std::string("old contents"));
  EXPECT_EQ(Zeljpeg("decode " + ShellQuote(dir.File("text.jpg")) + " " + ShellQuote(dir.File("keep.bmp"))).status, 1);
  const Bytes kept = TestSupport::ReadFile(dir.File("keep.bmp"));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "old contents");
  // A device that refuses the data: the system's reason.
  if (std::filesystem::exists("/dev/full")) {
    const Result full = Zeljpeg("decode " + ShellQuote(dir.File("colour.jpg")) + " /dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "zeljpeg: Cannot write /dev/full: No space left on device\n");
    // The shell sends standard output to the full device. Buffered data may meet the error only
    // when it is flushed, so success cannot be reported before that.
    const Result piped = Zeljpeg("decode " + ShellQuote(dir.File("colour.jpg")) + " - >/dev/full");
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, "zeljpeg: Cannot write standard output: No space left on device\n");
  }
  // An output in a folder that does not exist.
  const Result r = Zeljpeg("decode " + ShellQuote(dir.File("colour.jpg")) + " " + ShellQuote(dir.File("no/such.bmp")));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("zeljpeg: Cannot create file"), std::string::npos) << r.err;
}

// ---------------------------------------------------------------------------------------------
// info

// `jpeg` with `segment` (marker code and payload) inserted after the JFIF APP0 segment.
Bytes WithSegmentAfterApp0(Bytes jpeg, int code, const std::string& payload) {
  // Bytes 0-1 are the start-of-image marker, 2-3 the APP0 marker and 4-5 its big-endian length,
  // which counts itself but not the marker. A usual JFIF length of 16 gives 4 + 16 = 20. The JPEG
  // must begin with APP0, or the segment lands in the wrong place.
  const std::size_t app0End = 4 + (static_cast<std::size_t>(jpeg[4]) << 8 | jpeg[5]);
  // The length field includes its own two bytes: a payload of 70 is stored as 72, and 65533 is the
  // longest that fits. `jpeg` is a copy, so the caller's bytes stay as they were and can be
  // reused.
  Bytes segment = {0xFF, static_cast<std::uint8_t>(code), static_cast<std::uint8_t>((payload.size() + 2) >> 8),
                   static_cast<std::uint8_t>(payload.size() + 2)};
  segment.insert(segment.end(), payload.begin(), payload.end());
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(app0End), segment.begin(), segment.end());
  return jpeg;
}

TEST_F(ZeljpegDecode, InfoListsTheHeaderThenCommentsAndMarkersInFileOrder) {
  Bytes jpeg = TestSupport::Cjpeg(TestSupport::MakePhotoLike(41, 23), "-progressive");
  // JFIF density: dots per inch, 300 by 150.
  jpeg[13] = 1;
  // Big-endian: 300 is 0x012C, so 0x01 and then 0x2C. 150 fits in the low byte.
  jpeg[14] = 300 >> 8;
  jpeg[15] = 300 & 0xFF;
  jpeg[16] = 0;
  jpeg[17] = 150;
  // Inserted one after the other right after APP0, so the last inserted comes first in the file.
  jpeg = WithSegmentAfterApp0(jpeg, 0xEF, "");
  // An explicit length, here and below, keeps zero bytes inside the payload; a plain literal would
  // end at the first one.
  jpeg = WithSegmentAfterApp0(jpeg, 0xFE, std::string("two\nlines\\", 10));
  jpeg = WithSegmentAfterApp0(jpeg, 0xE2, std::string(70, 'x'));
  // The Adobe segment: the name, version 100 (octal 144) in two bytes, two flag fields of two
  // bytes, and the transform 1. It has to show up as "adobe transform: 1" and not as a marker
  // line.
  jpeg = WithSegmentAfterApp0(jpeg, 0xEE, std::string("Adobe\0\144\0\0\0\0\1", 12));
  jpeg = WithSegmentAfterApp0(jpeg, 0xE1, std::string("Exif\0\0abcd", 10));
  jpeg = WithSegmentAfterApp0(jpeg, 0xFE, "first comment");
  TestSupport::WriteFile(dir.File("m.jpg"), jpeg);
  const Result r = Zeljpeg("info " + ShellQuote(dir.File("m.jpg")));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The whole output is compared, so any added or reordered line shows here. Marker sizes are
  // payload sizes without the length field. The backslash in the comment is escaped as \x5C, which
  // keeps a real one distinct from the start of an escape. Ten scans is libjpeg's standard
  // progressive script for YCbCr.
  EXPECT_EQ(r.out,
            "width: 41\n"
            "height: 23\n"
            "components: 3\n"
            "colour space: ycbcr\n"
            "jfif: yes\n"
            "density: 1 300 150 (300 x 150 dots per inch)\n"
            "adobe transform: 1\n"
            "progressive: yes\n"
            "precision: 8\n"
            "sampling: 2x2 1x1 1x1\n"
            "scans: 10\n"
            "comment: first comment\n"
            "marker: APP1 10\n"
            "marker: APP2 70\n"
            "comment: two\\x0Alines\\x5C\n"
            "marker: APP15 0\n");
  // The markers did not disturb the image.
  const BitmapFile ours = Decode(dir.File("m.jpg"), "");
  EXPECT_EQ(ours.width, 41);
}

// Comments are shown whole: zero bytes do not end them, every byte that is not printable ASCII is
// written as \xHH (C1 controls and other bytes from 0x80 up among them), and empty ones are listed.
TEST_F(ZeljpegDecode, InfoShowsEveryCommentWhole) {
  const Bytes plain = TestSupport::Cjpeg(TestSupport::MakePhotoLike(9, 9), "");
  // `line` is the expected last line, or null for the longest comment, whose 65533 letters are
  // printed unchanged and so are built from the payload. In the fourth row 0x7F is escaped while
  // its neighbour ~ (0x7E) is the last printable character.
  const struct {
    std::string payload;
    const char* line;
  } cases[] = {
      {std::string("a\0b\0", 4), "comment: a\\x00b\\x00"},
      {"\x80\x9B[2J\xC3\xA9\xFF", "comment: \\x80\\x9B[2J\\xC3\\xA9\\xFF"},
      {"", "comment: "},
      {"tab\there \x7F~", "comment: tab\\x09here \\x7F~"},
      {std::string(65533, 'c'), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line ? c.line : "longest");
    TestSupport::WriteFile(dir.File("c.jpg"), WithSegmentAfterApp0(plain, 0xFE, c.payload));
    const Result r = Zeljpeg("info " + ShellQuote(dir.File("c.jpg")));
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string expected = std::string(c.line ? c.line : "comment: " + c.payload) + "\n";
    // Stops before the subtraction below could wrap round on a short output and make `substr`
    // throw.
    ASSERT_GE(r.out.size(), expected.size());
    // Comments come after the header lines, so the one inserted here ends the output, and only
    // that tail is compared.
    EXPECT_EQ(r.out.substr(r.out.size() - expected.size()), expected);
  }
}

// A length field of 0 or 1 names an empty segment, for info and decode alike.
TEST_F(ZeljpegDecode, SegmentsWithLengthFieldsBelowTwoAreEmpty) {
  const Bytes jpeg = TestSupport::Cjpeg(TestSupport::MakePhotoLike(30, 20), "");
  const std::size_t app0End = 4 + (static_cast<std::size_t>(jpeg[4]) << 8 | jpeg[5]);
  // Built by hand because `WithSegmentAfterApp0` stores at least 2 as the length, even for an
  // empty payload.
  for (const Bytes& segment : {Bytes{0xFF, 0xE1, 0, 0}, Bytes{0xFF, 0xEF, 0, 1}, Bytes{0xFF, 0xFE, 0, 1}}) {
    // Cast to int so that the marker code is printed as a number, not as a character.
    SCOPED_TRACE(static_cast<int>(segment[1]));
    Bytes with = jpeg;
    with.insert(with.begin() + static_cast<std::ptrdiff_t>(app0End), segment.begin(), segment.end());
    const std::string in = dir.File("short.jpg");
    TestSupport::WriteFile(in, with);
    const Result info = Zeljpeg("info " + ShellQuote(in));
    EXPECT_EQ(info.status, 0) << info.err;
    // The last line: the search starts before the final newline, finds the one that ends the line
    // above and takes what follows it.
    const std::string last = info.out.substr(info.out.rfind('\n', info.out.size() - 2) + 1);
    EXPECT_EQ(last, segment[1] == 0xE1 ? "marker: APP1 0\n" : segment[1] == 0xEF ? "marker: APP15 0\n" : "comment: \n");
    // The picture after the short segment must still be found, and without a warning, since
    // `Decode` allows none.
    EXPECT_EQ(ToolFixture::SameColours(Decode(in, ""), Reference(in, "-bmp")), "");
  }
}

// The scan count is the number of start-of-scan markers the reference decoder reports, also with
// restart markers, an own scan script and a file cut short.
TEST_F(ZeljpegDecode, InfoCountsTheScansOfTheWholeFile) {
  // Half of a progressive file lacks its later scans, so the count has to come from the markers
  // present and not from what the coding normally uses.
  Bytes cut = TestSupport::Cjpeg(TestSupport::MakePhotoLike(80, 60), "-progressive");
  cut.resize(cut.size() / 2);
  TestSupport::WriteFile(dir.File("cut.jpg"), cut);
  TestSupport::WriteFile(dir.File("p.ppm"), TestSupport::EncodePnm(TestSupport::MakePhotoLike(50, 40)));
  // Six scans: the DC coefficient of each component without its lowest bit, then coefficients 1-63
  // of each. This differs from the ten of the standard script, so a count assumed from
  // "progressive" would fail.
  TestSupport::WriteFile(dir.File("scans.txt"),
                         std::string("0: 0-0, 0, 1;\n1: 0-0, 0, 1;\n2: 0-0, 0, 1;\n0: 1-63, 0, 0;\n"
                                     "1: 1-63, 0, 0;\n2: 1-63, 0, 0;\n"));
  const struct {
    const char* name;
    std::string cjpeg;
  } cases[] = {
      {"baseline", ""},
      {"progressive", "-progressive"},
      {"progressive grey", "-progressive -grayscale"},
      {"progressive with restarts", "-progressive -restart 1"},
      {"baseline with restarts", "-restart 2B"},
      {"own scan script", "-scans " + ShellQuote(dir.File("scans.txt"))},
  };
  auto referenceScans = [&](const std::string& file) {
    std::string log;
    // djpeg prints its trace on standard error, so 2>&1 brings it into the captured log. The exit
    // status is not checked, as djpeg also uses it to report warnings, which the cut file causes.
    TestSupport::Run("djpeg -verbose -verbose -outfile /dev/null " + ShellQuote(file) + " 2>&1", &log);
    int n = 0;
    for (std::size_t at = log.find("Start Of Scan"); at != std::string::npos; at = log.find("Start Of Scan", at + 1))
      ++n;
    return n;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.File("s.jpg");
    ToolFixture::MustRun("cjpeg " + c.cjpeg + " -outfile " + ShellQuote(in) + " " + ShellQuote(dir.File("p.ppm")));
    const Result r = Zeljpeg("info " + ShellQuote(in));
    // The newline at the end of the pattern keeps "scans: 1" from matching "scans: 10".
    EXPECT_NE(r.out.find("scans: " + std::to_string(referenceScans(in)) + "\n"), std::string::npos) << r.out;
  }
  const Result r = Zeljpeg("info " + ShellQuote(dir.File("cut.jpg")));
  EXPECT_NE(r.out.find("scans: " + std::to_string(referenceScans(dir.File("cut.jpg"))) + "\n"), std::string::npos)
      << r.out;
}

TEST_F(ZeljpegDecode, InfoOfGreyRgbAndBaselineImages) {
  TestSupport::WriteFile(dir.File("g.jpg"), TestSupport::Cjpeg(TestSupport::MakePhotoLike(5, 7, 1), ""));
  // -rgb stores the components unconverted and writes an Adobe marker instead of a JFIF one. The
  // expected output therefore tells "adobe transform: 0", a marker holding zero, from "none", no
  // marker at all.
  TestSupport::WriteFile(dir.File("rgb.jpg"), TestSupport::Cjpeg(TestSupport::MakePhotoLike(9, 3), "-rgb"));
  const Result g = Zeljpeg("info " + ShellQuote(dir.File("g.jpg")));
  EXPECT_EQ(g.out,
            "width: 5\nheight: 7\ncomponents: 1\ncolour space: grayscale\njfif: yes\n"
            "density: 0 1 1 (no unit: pixel aspect ratio 1:1)\nadobe transform: none\nprogressive: no\nprecision: 8\n"
            "sampling: 1x1\nscans: 1\n");
  const Result rgb = Zeljpeg("info -", dir.File("rgb.jpg"));
  EXPECT_EQ(rgb.status, 0) << rgb.err;
  EXPECT_EQ(rgb.out,
            "width: 9\nheight: 3\ncomponents: 3\ncolour space: rgb\njfif: no\n"
            "density: 0 1 1 (no unit: pixel aspect ratio 1:1)\nadobe transform: 0\nprogressive: no\nprecision: 8\n"
            "sampling: 1x1 1x1 1x1\nscans: 1\n");
  // The shell joins the quoted path and the x into g.jpgx, which does not exist. Nothing may be
  // printed on standard output before the failure.
  const Result bad = Zeljpeg("info " + ShellQuote(dir.File("g.jpg")) + "x");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
}

}  // namespace

namespace {

// The progress bar is drawn only on a terminal; `script` runs the program on a pseudo-terminal.
TEST(ZeljpegProgressBar, DrawnOnATerminalAndErasedAtTheEnd) {
  if (TestSupport::Run("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1) here";
  TestSupport::TempDir dir;
  Bytes jpeg = TestSupport::Cjpeg(TestSupport::MakePhotoLike(300, 200), "-progressive");
  TestSupport::WriteFile(dir.File("in.jpg"), jpeg);
  jpeg.resize(jpeg.size() * 2 / 3);
  TestSupport::WriteFile(dir.File("cut.jpg"), jpeg);
  // Runs the program under script(1) and returns what it wrote to the terminal. With -e script
  // passes on the program's exit status, so the check for 0 covers the program too. The paths in
  // `args` are already quoted, and the whole command is quoted once more for the outer shell.
  auto onTerminal = [&](const std::string& args) {
    const std::string log = dir.File("typescript");
    const std::string command = std::string(ZELJPEG_PROGRAM) + " " + args;
    EXPECT_EQ(TestSupport::Run("script -qec " + ShellQuote(command) + " " + ShellQuote(log) + " >/dev/null"), 0);
    const Bytes b = TestSupport::ReadFile(log);
    return std::string(b.begin(), b.end());
  };
  const std::string shown =
      onTerminal("decode " + ShellQuote(dir.File("in.jpg")) + " " + ShellQuote(dir.File("a.bmp")));
  EXPECT_NE(shown.find("] 100%"), std::string::npos);
  // Erasing means going back to the start of the line, writing 48 blanks over the bar and going
  // back again.
  EXPECT_NE(shown.find("\r" + std::string(48, ' ') + "\r"), std::string::npos) << "the bar is erased";
  const std::string quiet =
      onTerminal("decode --quiet " + ShellQuote(dir.File("in.jpg")) + " " + ShellQuote(dir.File("b.bmp")));
  EXPECT_EQ(quiet.find('%'), std::string::npos);
  // A warning goes on a line of its own.
  const std::string warned =
      onTerminal("decode " + ShellQuote(dir.File("cut.jpg")) + " " + ShellQuote(dir.File("c.bmp")));
  // The terminal turns each newline into a carriage return and newline, hence \r\n. The leading \r
  // puts the message at the start of the line, over the bar.
  EXPECT_NE(warned.find("\rzeljpeg: warning: Premature end of JPEG file\r\n"), std::string::npos);
  EXPECT_NE(warned.find("] 100%"), std::string::npos);
  // Encoding shows it too; with further passes after the rows (optimized progressive coding) it
  // never runs backwards.
  TestSupport::WriteFile(dir.File("in.bmp"), ToolFixture::Bitmap24(TestSupport::MakePhotoLike(100, 80)));
  const std::string encoded = onTerminal("encode --optimize --progressive " + ShellQuote(dir.File("in.bmp")) + " " +
                                         ShellQuote(dir.File("o.jpg")));
  std::vector<int> percents;
  // Collects each percentage drawn: the number follows "] ", and `atoi` skips padding blanks and
  // stops at the percent sign.
  for (std::size_t at = encoded.find("] "); at != std::string::npos; at = encoded.find("] ", at + 1))
    percents.push_back(std::atoi(encoded.c_str() + at + 2));
  ASSERT_FALSE(percents.empty());
  // Equal neighbours pass, so redrawing the same value is allowed; only a step back fails.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
  // More than ten drawings show that the bar advances during the work instead of jumping to the
  // end.
  EXPECT_GT(percents.size(), 10u);
}

TEST_F(ZeljpegDecode, WritesTheCheckedInFiles) {
  // Bitmap files written before the writer moved to the platform, byte for byte: the layout of
  // ConvertToDIB (the same files as its own test) at every output type, and scaled, which ConvertToDIB cannot do.
  const std::string fixtures = "tests/codec/fixtures/bitmapfiles/";
  const struct {
    const char* jpeg;
    const char* options;
    const char* file;
  } cases[] = {
      {"colour", "", "colour-24bit"},
      {"colour", "--output 8bit", "colour-8bit"},
      {"colour", "--output 4bit", "colour-4bit"},
      {"colour", "--grayscale", "colour-grey"},
      {"grey", "", "grey-grey"},
      {"cmyk", "", "cmyk-24bit"},
      {"cmyk", "--output grayscale", "cmyk-grey"},
      {"colour", "--scale 1/2 --output 4bit", "colour-4bit-half"},
      {"colour", "--scale 1/4 --output 8bit", "colour-8bit-quarter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string in = TestSupport::SourceDir() + "/" + fixtures + c.jpeg + ".jpg";
    const std::string out = dir.File("out.bmp");
    const Result r = Zeljpeg("decode --quiet " + std::string(c.options) + " " + ShellQuote(in) + " " + ShellQuote(out));
    // ASSERT, because out.bmp is reused: after a failed run the comparison could read the file of
    // the previous row.
    ASSERT_EQ(r.status, 0) << r.err;
    // Comparing bytes also pins the header fields, the order of the table and the row padding.
    EXPECT_EQ(TestSupport::DifferenceFromFile(TestSupport::ReadFile(out), fixtures + c.file + ".bmp"), "");
  }
}

}  // namespace

namespace {

TEST(ZeljpegOutputFile, FollowLinksWritesThroughASymbolicLinkAndKeepsTheModeOfTheFileItReplaces) {
  namespace fs = std::filesystem;
  TestSupport::TempDir dir;
  TestSupport::WriteFile(dir.File("in.jpg"), TestSupport::Cjpeg(TestSupport::MakePhotoLike(8, 8), ""));
  // The target is relative, so it is resolved from the folder of the link and not from the working
  // directory.
  fs::create_symlink("real.bmp", dir.Path() / "link.bmp");  // its file does not exist yet
  // The same command runs twice: first it has to create the file behind the link, then to replace
  // one that exists.
  const std::string decode =
      "decode --follow-links " + ShellQuote(dir.File("in.jpg")) + " " + ShellQuote(dir.File("link.bmp"));
  ASSERT_EQ(Zeljpeg(decode).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "link.bmp"));
  // Eight pixels of three bytes are 24, already a multiple of four, so there is no padding: 14 +
  // 40 + 192 = 246 bytes.
  EXPECT_EQ(TestSupport::ReadFile(dir.File("real.bmp")).size(), 14u + 40u + 24u * 8u);
  // Mode 0640 differs from what a new file gets under the common umasks 022 (0644) and 077 (0600),
  // so keeping it cannot be a coincidence.
  fs::permissions(dir.Path() / "real.bmp", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(Zeljpeg(decode).status, 0);
  EXPECT_EQ(fs::status(dir.Path() / "real.bmp").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The link, its target and the input are all that remains; no temporary file stays behind.
  EXPECT_EQ(ToolFixture::Listing(dir.Path().string()), "in.jpg link.bmp real.bmp ");
}

}  // namespace
