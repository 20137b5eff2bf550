// zeljpeg convert, run as a program: JPEG to bitmap against djpeg, bitmap to JPEG against zeljpeg
// encode, metafiles and icons, cropping, stretching, the display, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Classes.hpp"
#include "Gdi.hpp"
#include "Graphics.hpp"
#include "ToolFixture.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace {

using TestSupport::BitmapFile;
using TestSupport::Bytes;
using TestSupport::Image;
using TestSupport::ShellQuote;
using ToolFixture::Result;
using ToolFixture::Zeljpeg;

// Packs the components in the layout Colour returns, blue in the low byte and red in bits 16 to
// 23, so the two can be compared directly: Bgr(255, 0, 0) is 0xFF0000. The components must lie in
// 0 to 255; a larger one would spill into its neighbour.
std::uint32_t Bgr(int r, int g, int b) {
  return static_cast<std::uint32_t>(b) | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(r) << 16;
}

// The colour of pixel (x, y), y from the top, as blue, green, red; also for the 32-, 16- and 1-bit
// files that bitmaps made for those displays save as.
std::uint32_t Colour(const BitmapFile& b, int x, int y) {
  // The rows lie bottom row first, so y is turned round: in a file 96 rows high, y = 95 starts at
  // offset 0 and y = 0 at 95 strides.
  const std::size_t row = static_cast<std::size_t>(b.height - 1 - y) * b.Stride();
  switch (b.bitCount) {
    case 32: {
      const std::uint8_t* p = &b.bits.at(row + static_cast<std::size_t>(x) * 4);
      return p[0] | p[1] << 8 | static_cast<std::uint32_t>(p[2]) << 16;
    }
    case 16: {
      // Each pixel is a little-endian word with five bits per component, blue lowest; the top bit
      // is ignored.
      const unsigned v =
          b.bits.at(row + static_cast<std::size_t>(x) * 2) | b.bits.at(row + static_cast<std::size_t>(x) * 2 + 1) << 8;
      // Repeats the top three bits of a component in the low three, so that the full range is
      // reached: 31 becomes 248 | 7 = 255, 16 becomes 128 | 4 = 132, and 0 stays 0.
      auto widen = [](unsigned five) { return (five << 3) | (five >> 2); };
      return widen(v & 31) | widen(v >> 5 & 31) << 8 | widen(v >> 10 & 31) << 16;
    }
    case 1: {
      // The leftmost pixel of a byte is its highest bit: x = 10 is in byte 1, shifted right by 7 -
      // 2 = 5. The bit then selects a colour table entry of four bytes, of which the last is not
      // used.
      const unsigned index = b.bits.at(row + static_cast<std::size_t>(x) / 8) >> (7 - x % 8) & 1;
      const std::uint8_t* e = &b.colorTable.at(index * 4);
      return e[0] | e[1] << 8 | static_cast<std::uint32_t>(e[2]) << 16;
    }
    // The other depths go through PixelBGR, whose result has to have the same byte order, since
    // SameColours compares files of different depths.
    default: return b.PixelBGR(x, y);
  }
}

// An empty string when both files have the same size and colours, else where they first differ.
std::string SameColours(const BitmapFile& ours, const BitmapFile& reference) {
  // The bit depths are deliberately left out of the comparison, so a 32-bit file can match a
  // 24-bit reference. Checking the size first also keeps the loops below inside both pictures.
  if (ours.width != reference.width || ours.height != reference.height)
    return "size " + std::to_string(ours.width) + "x" + std::to_string(ours.height) + " vs " +
           std::to_string(reference.width) + "x" + std::to_string(reference.height);
  for (int y = 0; y < ours.height; ++y)
    for (int x = 0; x < ours.width; ++x)
      if (Colour(ours, x, y) != Colour(reference, x, y))
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  return "";
}

// A metafile of 192 x 96 pixels (at 96 per inch) whose left half only is painted red.
Bytes HalfRedMetafile() {
  Graphics::TMetafile mf;
  // The sizes are in hundredths of a millimetre: 5080 is 50.8 mm or 2 inches, thus 192 pixels, and
  // 2540 is 1 inch, thus 96.
  mf.SetMMWidth(5080);
  mf.SetMMHeight(2540);
  {
    // The inner block matters: the metafile receives what was drawn when its canvas is destroyed,
    // so that has to happen before SaveToStream.
    Graphics::TMetafileCanvas canvas(&mf, 0);
    canvas.Brush()->SetColor(Graphics::clRed);
    canvas.Pen()->SetStyle(Graphics::psClear);
    // With the clear pen the rectangle fills pixels 0 to 95 in both directions, which is exactly
    // half of the 192 columns and all 96 rows.
    canvas.Rectangle(0, 0, 97, 97);  // without a pen the right and bottom edges stay out
  }
  Classes::TMemoryStream out;
  mf.SaveToStream(&out);
  // The memory belongs to the stream, so the bytes are copied out before the stream goes out of
  // scope.
  const auto* data = static_cast<const std::uint8_t*>(out.Memory());
  return Bytes(data, data + out.Size());
}

// A 1 x 1 icon of 32 bits.
const Bytes kIcon = {0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 32, 0, 48, 0, 0,   0,   22, 0, 0, 0, 40, 0,
                     0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0, 0,  0, 0,   0,   8,  0, 0, 0, 0,  0,
                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0,  0, 255, 255, 0,  0, 0, 0, 0,  0};

// Googletest builds a new fixture object for each test, so every test starts with its own
// directory and file names can be reused between tests. The helpers write inputs there, run the
// program on them and hand back the bytes of the result.
class ZeljpegConvert : public ::testing::Test {
 protected:
  // Returns the full path without quotes: callers pass it through ShellQuote for a command line,
  // or use it as it is for the classes. Tests reuse one name in a loop, each round replacing the
  // previous file.
  std::string Put(const std::string& name, const Bytes& bytes) {
    const std::string file = dir.File(name);
    TestSupport::WriteFile(file, bytes);
    return file;
  }
  // zeljpeg convert OPTIONS input output; a failure of the run fails the test. Returns the output.
  Bytes Convert(const std::string& options, const std::string& input, const std::string& outputName) {
    const std::string output = dir.File(outputName);
    // Without this, a run that wrote nothing could pass on the output of an earlier call with the
    // same name. Removing a file that does not exist is no error.
    std::filesystem::remove(output);
    // The options go in unquoted so that the shell splits them into several arguments; a path
    // within them must be quoted by the caller, as the --marker option below does.
    const Result r = Zeljpeg("convert --quiet " + options + " " + ShellQuote(input) + " " + ShellQuote(output));
    EXPECT_EQ(r.status, 0) << r.err;
    // A successful quiet run must print nothing on standard error either, so a stray warning fails
    // the test even when the status is 0.
    EXPECT_EQ(r.err, "");
    return TestSupport::ReadFile(output);
  }
  BitmapFile ConvertToBitmap(const std::string& options, const std::string& input) {
    return TestSupport::ParseBitmapFile(Convert(options, input, "out.bmp"));
  }
  // Gives the expected bytes for the bitmap to JPEG tests. It writes to a file name of its own, so
  // a Convert and an Encode in one comparison do not touch each other's output, in whichever order
  // they are evaluated.
  Bytes Encode(const std::string& options, const std::string& input) {
    const std::string output = dir.File("encoded.jpg");
    const Result r = Zeljpeg("encode --quiet " + options + " " + ShellQuote(input) + " " + ShellQuote(output));
    EXPECT_EQ(r.status, 0) << r.err;
    return TestSupport::ReadFile(output);
  }
  // Decodes with the reference decoder from the JPEG bytes; options must include -bmp, because the
  // result is parsed as a bitmap file.
  static BitmapFile Djpeg(const Bytes& jpeg, const std::string& options) {
    return TestSupport::ParseBitmapFile(TestSupport::Djpeg(jpeg, options));
  }

  TestSupport::TempDir dir;
};

TEST_F(ZeljpegConvert, JpegToBitmapHasTheReferenceDecodersPixels) {
  // The sizes are chosen for their edges: 333 is 20 x 16 + 13, which leaves a partly filled block
  // column under 4:2:0, 3 is narrower than a single block, and 1 x 1 is the smallest picture. An
  // empty option string leaves cjpeg at its defaults.
  const struct {
    const char* name;
    int width, height;
    const char* cjpeg;
  } cases[] = {
      {"baseline 4:2:0", 333, 217, "-quality 90"}, {"progressive", 160, 120, "-progressive"},
      {"4:4:4", 101, 67, "-sample 1x1"},           {"1 x 1", 1, 1, ""},
      {"3 x 200", 3, 200, "-sample 2x1"}, {"rows in several bands", 1500, 701, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes jpeg = TestSupport::Cjpeg(TestSupport::MakePhotoLike(c.width, c.height), c.cjpeg);
    const std::string in = Put("in.jpg", jpeg);
    const BitmapFile reference = Djpeg(jpeg, "-bmp");
    // The true-colour display of 32 bits by default, and one of 24.
    const BitmapFile ours = ConvertToBitmap("", in);
    EXPECT_EQ(ours.bitCount, 32);
    EXPECT_EQ(SameColours(ours, reference), "");
    const BitmapFile ours24 = ConvertToBitmap("--display 24", in);
    EXPECT_EQ(ours24.bitCount, 24);
    // At equal depth the raw rows can be compared, which is stricter than SameColours because it
    // includes the padding: 333 pixels take 999 bytes in a row of 1000.
    EXPECT_TRUE(ours24.bits == reference.bits);
  }
}

TEST_F(ZeljpegConvert, BitmapFileIsWhatTheGraphicClassSavesUnderABmpName) {
  const std::string in = Put("in.jpg", TestSupport::Cjpeg(TestSupport::MakePhotoLike(70, 50), ""));
  Zeljpeg::TJPEGBitmap bitmap;
  bitmap.LoadFromFile(in);
  bitmap.SaveToFile(dir.File("class.bmp"));
  // Whole files are compared, so headers count as well as pixels. The class runs inside the test
  // process, the conversion in the program.
  EXPECT_TRUE(Convert("", in, "out.bmp") == TestSupport::ReadFile(dir.File("class.bmp")));
}

TEST_F(ZeljpegConvert, DecodeOptionsReachTheGraphicClassLoad) {
  const Bytes jpeg = TestSupport::Cjpeg(TestSupport::MakePhotoLike(90, 61), "-quality 80");
  const std::string in = Put("in.jpg", jpeg);
  // The two programs spell the same settings differently: ifast is djpeg's fast, and
  // --no-fancy-upsampling is its -nosmooth.
  EXPECT_EQ(
      SameColours(ConvertToBitmap("--dct ifast --no-fancy-upsampling", in), Djpeg(jpeg, "-bmp -dct fast -nosmooth")),
      "");
  EXPECT_EQ(SameColours(ConvertToBitmap("--scale 1/2", in), Djpeg(jpeg, "-bmp -scale 1/2")), "");
  // Grey output: every pixel grey.
  const BitmapFile grey = ConvertToBitmap("--output grayscale", in);
  ASSERT_EQ(grey.width, 90);
  for (int y = 0; y < grey.height; ++y)
    for (int x = 0; x < grey.width; ++x) {
      const std::uint32_t p = Colour(grey, x, y);
      // Blue is compared with green and with red, which is enough to make all three equal. The
      // assertion stops at the first coloured pixel rather than reporting up to 90 x 61 of them.
      ASSERT_TRUE((p & 0xFF) == (p >> 8 & 0xFF) && (p & 0xFF) == (p >> 16 & 0xFF)) << x << "," << y;
    }
}

TEST_F(ZeljpegConvert, BitmapToJpegEqualsEncodeWithTheSameOptions) {
  // The length is given because the text contains zero bytes; without it the string would end
  // after "Exif".
  TestSupport::WriteFile(dir.File("app1"), std::string("Exif\0\0xyz", 9));
  const std::string options[] = {
      "",
      "--quality 90 --progressive",
      "--grayscale --optimize --restart 2",
      "--comment hello --density 1,300,150 --no-jfif --marker 1:" + ShellQuote(dir.File("app1")),
      "--dct float --smooth 20 --restart-rows 1 --quality 30",
      "--buffer 1",
  };
  // 37 is odd, so i * 37 modulo 256 takes a different value for each of the 256 entries and no two
  // colours are alike. Smaller depths use the start of this table.
  std::vector<std::array<std::uint8_t, 3>> palette;
  for (int i = 0; i < 256; ++i)
    palette.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>((i * i) >> 8)});
  auto paletteFile = [&](int bits, int w, int h) {
    std::vector<std::uint8_t> indices;
    // The remainder keeps each index within the palette of the depth: with 4 bits, x = 2 and y = 3
    // give 6 + 15 + 6 = 27, thus 11.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) indices.push_back(static_cast<std::uint8_t>((x * 3 + y * 5 + x * y) % (1 << bits)));
    // The palette is cut to the 2^bits colours that the depth can address, 16 for a 4-bit file.
    return ToolFixture::PaletteBitmap(bits, w, h, {palette.begin(), palette.begin() + (1 << bits)}, indices);
  };
  const struct {
    const char* name;
    Bytes file;
  } inputs[] = {
      {"24-bit", ToolFixture::Bitmap24(TestSupport::MakePhotoLike(123, 77))},
      {"24-bit 1 x 1", ToolFixture::Bitmap24(TestSupport::MakePhotoLike(1, 1))},
      {"8-bit", paletteFile(8, 45, 31)},
      {"4-bit", paletteFile(4, 33, 7)},
      {"24-bit rows in several bands", ToolFixture::Bitmap24(TestSupport::MakePhotoLike(1100, 801))},
  };
  for (const auto& input : inputs) {
    const std::string in = Put("in.bmp", input.file);
    for (const std::string& o : options) {
      SCOPED_TRACE(std::string(input.name) + " " + o);
      // The JPEG files must agree byte for byte, so this covers tables, markers and restart
      // intervals, not just the decoded picture.
      EXPECT_TRUE(Convert(o, in, "out.jpg") == Encode(o, in));
    }
  }
  // .jpeg in any case is JPEG too.
  const std::string in = Put("in.bmp", ToolFixture::Bitmap24(TestSupport::MakePhotoLike(20, 20)));
  EXPECT_TRUE(Convert("", in, "out.JPEG") == Encode("", in));
}

// The same file with its rows stored top row first (a negative height).
Bytes TopDown(Bytes file) {
  // Reads a little-endian 32-bit field of the file at a byte offset.
  const auto get32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
  };
  // The offsets are those of the standard bitmap headers: 10 holds the start of the pixel rows, 18
  // the width, 22 the height and 28 the bits per pixel. The height has to be read before it is
  // overwritten below.
  const std::uint32_t offBits = get32(10);
  const auto width = static_cast<int>(get32(18)), height = static_cast<int>(get32(22));
  const std::size_t stride = Graphics::DIBStride(width, file[28] | file[29] << 8);
  // The conversion to unsigned gives the two's complement: a height of 23 becomes 0xFFFFFFE9,
  // stored as E9 FF FF FF.
  const std::uint32_t negative = static_cast<std::uint32_t>(-height);
  for (int i = 0; i < 4; ++i) file[22 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(negative >> (8 * i));
  // Swaps row y with its mirror row, padding included. Going only to half the height keeps rows
  // from being swapped back; with 23 rows there are 11 swaps and the middle one stays, and with a
  // single row only the sign changes.
  for (int y = 0; y < height / 2; ++y)
    std::swap_ranges(file.begin() + offBits + static_cast<long>(stride) * y,
                     file.begin() + offBits + static_cast<long>(stride) * (y + 1),
                     file.begin() + offBits + static_cast<long>(stride) * (height - 1 - y));
  return file;
}

// What the picture framework makes of a bitmap file saved as JPEG on `display`: the bytes, or the
// message of the failure.
std::string PictureAsJpeg(const std::string& file, Windows::DisplayMode display) {
  // The display mode is set before the picture is loaded, so that the bitmap is made for that
  // display.
  Windows::SetDisplayMode(display);
  // Resets the mode on each way out, by return or by exception, so later code in this process
  // meets the 32-bit display again. It sets that fixed mode, not the one that was active before
  // the call.
  struct Restore {
    ~Restore() { Windows::SetDisplayMode(Windows::DisplayMode::TrueColor32); }
  } restore;
  try {
    Graphics::TPicture picture;
    picture.LoadFromFile(file);
    Zeljpeg::TJPEGStreamCompressor compressor(nullptr);
    Classes::TMemoryStream out;
    compressor.SavePictureToStream(&picture, &out);
    // JPEG data contains zero bytes, so the string is built with an explicit length.
    return std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size()));
  } catch (const SysUtils::Exception& e) {
    // The message is dressed as the program prints it on standard error, so the caller can compare
    // one string whether the save succeeded or failed.
    return "zeljpeg: " + e.Message() + "\n";
  }
}

TEST_F(ZeljpegConvert, BitmapFileToJpegIsWhatThePictureOfTheBitmapClassSaves) {
  std::vector<std::uint8_t> indices;
  // Makes 37 x 23 = 851 values, wrapped to a byte; adding i / 37 shifts the pattern from row to
  // row. No palette picture below may have more pixels than this.
  for (int i = 0; i < 37 * 23; ++i) indices.push_back(static_cast<std::uint8_t>(i * 7 + i / 37));
  const auto palette = [&](int bits, int w, int h, std::vector<std::array<std::uint8_t, 3>> colours) {
    std::vector<std::uint8_t> cut(indices.begin(), indices.begin() + w * h);
    // Brings each value into the given palette: with three colours, 7 becomes index 1.
    for (auto& i : cut) i = static_cast<std::uint8_t>(i % colours.size());
    return ToolFixture::PaletteBitmap(bits, w, h, colours, cut);
  };
  std::vector<std::array<std::uint8_t, 3>> many;
  for (int i = 0; i < 256; ++i)
    many.push_back({static_cast<std::uint8_t>(i * 91), static_cast<std::uint8_t>(i * 13), static_cast<std::uint8_t>(255 - i)});
  const struct {
    const char* name;
    Bytes file;
  } inputs[] = {
      {"24-bit", ToolFixture::Bitmap24(TestSupport::MakePhotoLike(37, 23))},
      {"32-bit", ToolFixture::PatternBitmap(32, 37, 23)},
      {"16-bit", ToolFixture::PatternBitmap(16, 37, 23)},
      {"8-bit", palette(8, 37, 23, many)},
      {"8-bit, 3 colours", palette(8, 5, 3, {{1, 2, 3}, {200, 100, 0}, {1, 2, 3}})},
      {"4-bit", palette(4, 37, 23, {many.begin(), many.begin() + 16})},
      // A monochrome bitmap shows black and white: it stays 1-bit, which the compressor refuses.
      {"1-bit black and white", palette(1, 37, 23, {{0, 0, 0}, {255, 255, 255}})},
      {"1-bit white only", palette(1, 9, 1, {{255, 255, 255}})},
      {"1-bit colours", palette(1, 37, 23, {{10, 200, 30}, {255, 255, 255}})},
  };
  for (const auto& input : inputs)
    for (const bool topDown : {false, true}) {
      // Both row orders are expected to follow the picture class, which reads the very same file
      // in PictureAsJpeg.
      const std::string in = Put("in.bmp", topDown ? TopDown(input.file) : input.file);
      for (const auto& [display, option] : {std::pair{Windows::DisplayMode::TrueColor32, "32"},
                                            std::pair{Windows::DisplayMode::Palette256, "8"}}) {
        SCOPED_TRACE(std::string(input.name) + (topDown ? ", top-down" : "") + ", display " + option);
        const std::string expected = PictureAsJpeg(in, display);
        const std::string out = dir.File("out.jpg");
        // From the file, and from a pipe (read into memory first).
        for (const std::string& from : {ShellQuote(in), std::string("-")}) {
          // The file and the pipe run share one output name, so the first result must not stand in
          // for the second.
          std::filesystem::remove(out);
          // The last argument names the file fed to standard input; it is used only when the input
          // operand is "-".
          const Result r = Zeljpeg(std::string("convert --quiet --display ") + option + " " + from + " " + ShellQuote(out),
                                   from == "-" ? in : "");
          const Bytes written = r.status == 0 ? TestSupport::ReadFile(out) : Bytes{};
          // A success is compared by its JPEG bytes and a failure by its error text. A run that
          // fails where the class succeeds, or the reverse, therefore shows up as a difference.
          EXPECT_EQ(r.status == 0 ? std::string(written.begin(), written.end()) : r.err, expected) << from;
        }
      }
    }
}

TEST_F(ZeljpegConvert, CropTakesTheRectangleBeforeAnyStretching) {
  const Image photo = TestSupport::MakePhotoLike(64, 48);
  const std::string in = Put("in.bmp", ToolFixture::Bitmap24(photo));
  const BitmapFile whole = ConvertToBitmap("", in);
  // The rectangle is left, top, right, bottom, with the last two exclusive: 40 - 10 = 30 columns
  // and 25 - 5 = 20 rows, so pixel (0, 0) of the crop is (10, 5) of the whole.
  const BitmapFile cropped = ConvertToBitmap("--crop 10,5,40,25", in);
  ASSERT_EQ(cropped.width, 30);
  ASSERT_EQ(cropped.height, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(Colour(cropped, x, y), Colour(whole, x + 10, y + 5)) << x << "," << y;
  // The JPEG of the crop is the encoding of the cropped bitmap.
  const std::string croppedFile = Put("cropped.bmp", Convert("--crop 10,5,40,25 --display 24", in, "c.bmp"));
  EXPECT_TRUE(Convert("--crop 10,5,40,25 --quality 85", in, "out.jpg") == Encode("--quality 85", croppedFile));

  // The missing side follows from the ratio: 100 x 48 / 64 = 75 and 30 x 64 / 48 = 40. With the
  // crop it is that of 30 x 20, so a width of 60 gives 40, where the whole picture would give 45.
  const struct {
    const char* options;
    int width, height;
  } sizes[] = {
      // One side alone keeps the aspect ratio (of the crop, when there is one).
      {"--width 100", 100, 75},
      {"--height 30", 40, 30},
      {"--width 7 --height 90", 7, 90},
      {"--crop 10,5,40,25 --width 60", 60, 40},
      {"--crop 0,0,64,48 --width 32 --height 24", 32, 24},
  };
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.options);
    const BitmapFile b = ConvertToBitmap(s.options, in);
    EXPECT_EQ(b.width, s.width);
    EXPECT_EQ(b.height, s.height);
    const BitmapFile j = Djpeg(Convert(s.options, in, "out.jpg"), "-bmp");
    EXPECT_EQ(j.width, s.width);
    EXPECT_EQ(j.height, s.height);
  }
  // Stretching keeps a flat area flat.
  std::vector<std::uint8_t> halves;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) halves.push_back(x < 10 ? 0 : 1);
  const std::string twoColours =
      Put("two.bmp", ToolFixture::PaletteBitmap(8, 20, 10, {{200, 30, 40}, {10, 220, 90}}, halves));
  // The picture grows threefold in width and halves in height, moving the colour edge from column
  // 10 to column 30. The corners checked lie far from it, so blending at the edge cannot reach
  // them.
  const BitmapFile stretched = ConvertToBitmap("--width 60 --height 5", twoColours);
  EXPECT_EQ(Colour(stretched, 0, 0), Bgr(200, 30, 40));
  EXPECT_EQ(Colour(stretched, 59, 4), Bgr(10, 220, 90));
}

TEST_F(ZeljpegConvert, PaletteDisplaysGivePaletteBitmaps) {
  const Bytes jpeg = TestSupport::Cjpeg(TestSupport::MakePhotoLike(80, 60), "");
  const std::string in = Put("in.jpg", jpeg);
  const BitmapFile reference = Djpeg(jpeg, "-bmp");
  // The limits are loose bounds on the loss from fewer colours, since dithered output cannot match
  // the reference pixel by pixel. They still catch swapped components, a shifted picture or a
  // wrong palette when the mean difference grows beyond them.
  const struct {
    const char* options;
    int bitCount;
    double meanError;  // the largest mean difference per sample from the reference
  } displays[] = {
      {"--display 8", 8, 16},  {"--display 8 --colours 200 --dither none", 8, 16},
      {"--display 4", 4, 40},  {"--display 16", 16, 4},
      {"--display 1", 1, 128},
  };
  for (const auto& d : displays) {
    SCOPED_TRACE(d.options);
    const BitmapFile b = ConvertToBitmap(d.options, in);
    EXPECT_EQ(b.bitCount, d.bitCount);
    ASSERT_EQ(b.width, 80);
    ASSERT_EQ(b.height, 60);
    double error = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 80; ++x) {
        const std::uint32_t p = Colour(b, x, y), q = Colour(reference, x, y);
        for (int shift : {0, 8, 16})
          error += std::abs(static_cast<int>(p >> shift & 0xFF) - static_cast<int>(q >> shift & 0xFF));
      }
    // The sum runs over three components of every pixel, thus 80 x 60 x 3 = 14400 samples.
    EXPECT_LT(error / (80 * 60 * 3), d.meanError);
  }
  // On the 256-colour display the bitmap keeps the decoder's colour count.
  EXPECT_EQ(ConvertToBitmap("--display 8 --colours 100", in).clrUsed, 100u);
  // A bitmap file made on a palette display encodes as that file does.
  const std::string eight = Put("eight.bmp", Convert("--display 8", in, "e.bmp"));
  // The 8-bit file is converted under the display it was made on, while encode gets no display
  // option and must still give the same bytes.
  EXPECT_TRUE(Convert("--display 8", eight, "out.jpg") == Encode("", eight));
}

TEST_F(ZeljpegConvert, MetafilesRenderOnWhite) {
  const std::string in = Put("half.emf", HalfRedMetafile());
  const BitmapFile b = ConvertToBitmap("", in);
  ASSERT_EQ(b.width, 192);
  ASSERT_EQ(b.height, 96);
  EXPECT_EQ(Colour(b, 0, 0), Bgr(255, 0, 0));
  // The colour changes between columns 95 and 96; 92 and 100 lie a few pixels to either side.
  EXPECT_EQ(Colour(b, 92, 95), Bgr(255, 0, 0));
  EXPECT_EQ(Colour(b, 100, 0), Bgr(255, 255, 255));
  EXPECT_EQ(Colour(b, 191, 95), Bgr(255, 255, 255));
  // Stretched, the metafile is played into the new size.
  const BitmapFile small = ConvertToBitmap("--width 48 --height 20", in);
  ASSERT_EQ(small.width, 48);
  // At a width of 48 the edge moves to column 24. A metafile played at its old size would still be
  // red at column 47, so the next check would fail.
  EXPECT_EQ(Colour(small, 0, 19), Bgr(255, 0, 0));
  EXPECT_EQ(Colour(small, 47, 0), Bgr(255, 255, 255));
  // Cropped: the rectangle of the picture at its own size.
  const BitmapFile corner = ConvertToBitmap("--crop 90,0,100,10", in);
  ASSERT_EQ(corner.width, 10);
  EXPECT_EQ(Colour(corner, 0, 0), Bgr(255, 0, 0));
  EXPECT_EQ(Colour(corner, 9, 9), Bgr(255, 255, 255));

  // To JPEG: red on the left, white on the right.
  for (const char* options : {"", "--width 100 --height 50"}) {
    SCOPED_TRACE(options);
    const BitmapFile j = Djpeg(Convert(options, in, "out.jpg"), "-bmp");
    // JPEG is lossy, so the samples are taken near the outer sides, away from the colour edge, and
    // are held to thresholds instead of exact values.
    const std::uint32_t left = Colour(j, 4, j.height / 2), right = Colour(j, j.width - 4, j.height / 2);
    EXPECT_GT(left >> 16 & 0xFF, 240u);
    EXPECT_LT(left & 0xFF, 15u);
    EXPECT_GT(right & 0xFF, 245u);
    EXPECT_GT(right >> 8 & 0xFF, 245u);
    EXPECT_GT(right >> 16 & 0xFF, 245u);
  }
  EXPECT_EQ(Djpeg(Convert("", in, "out.jpg"), "-bmp").width, 192);
}

TEST_F(ZeljpegConvert, StandardInputIsKnownByItsSignature) {
  const Bytes jpeg = TestSupport::Cjpeg(TestSupport::MakePhotoLike(40, 30), "");
  const std::string jpegFile = Put("in.jpg", jpeg);
  const std::string bmpFile = Put("in.bmp", ToolFixture::Bitmap24(TestSupport::MakePhotoLike(40, 30)));
  const std::string emfFile = Put("in.emf", HalfRedMetafile());
  const std::string icoFile = Put("in.ico", kIcon);

  // With standard output there is no file extension to choose the kind of output, so --format
  // names it. The later run that writes out.jpg needs no such option.
  Result r = Zeljpeg("convert --format bmp - -", jpegFile);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(SameColours(TestSupport::ParseBitmapFile(Bytes(r.out.begin(), r.out.end())), Djpeg(jpeg, "-bmp")), "");
  r = Zeljpeg("convert --quality 60 - " + ShellQuote(dir.File("out.jpg")), bmpFile);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(TestSupport::ReadFile(dir.File("out.jpg")) == Encode("--quality 60", bmpFile));
  r = Zeljpeg("convert --format jpg - -", emfFile);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Bytes(r.out.begin(), r.out.end()) == Convert("", emfFile, "out.jpg"));
  r = Zeljpeg("convert --format jpg - -", icoFile);
  EXPECT_EQ(r.status, 1);
  // This message shows that the icon was recognised and loaded: unknown data is refused with the
  // different message at the end of this test.
  EXPECT_EQ(r.err, "zeljpeg: cannot save a picture that is neither a bitmap nor metafile\n");
  EXPECT_EQ(r.out, "");
  // A PNG file (made by netpbm) is known by its signature too, and reads as by its name.
  const std::string pnmFile = Put("in.ppm", TestSupport::EncodePnm(TestSupport::MakePhotoLike(40, 30)));
  ASSERT_EQ(TestSupport::Run("pnmtopng " + ShellQuote(pnmFile) + " > " + ShellQuote(dir.File("in.png"))), 0);
  r = Zeljpeg("convert --format bmp - -", dir.File("in.png"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Bytes(r.out.begin(), r.out.end()) == Convert("", dir.File("in.png"), "out.bmp"));
  r = Zeljpeg("convert --format jpg - -", Put("text", Bytes{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zeljpeg: Standard input holds no JPEG, bitmap, enhanced metafile, icon or PNG\n");
}

// JPEG to JPEG: the bar covers the decompression and then the compression, never running backwards.
TEST_F(ZeljpegConvert, ProgressBarRunsOnceThroughBothHalves) {
  // The script program gives the command a pseudo-terminal and records what it shows there;
  // without it the bar cannot be captured, so the test is skipped.
  if (TestSupport::Run("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1) here";
  const std::string in = Put("in.jpg", TestSupport::Cjpeg(TestSupport::MakePhotoLike(300, 200), "-progressive"));
  const std::string log = dir.File("typescript");
  const std::string command =
      std::string(ZELJPEG_PROGRAM) + " convert --optimize " + ShellQuote(in) + " " + ShellQuote(dir.File("out.jpg"));
  // The -e option makes script return the status of the command, so a failed conversion stops the
  // test here.
  ASSERT_EQ(TestSupport::Run("script -qec " + ShellQuote(command) + " " + ShellQuote(log) + " >/dev/null"), 0);
  const Bytes b = TestSupport::ReadFile(log);
  const std::string shown(b.begin(), b.end());
  std::vector<int> percents;
  // The percentage follows the closing bracket of each bar drawn. atoi skips leading spaces and
  // stops at the first character that is not a digit; the search resumes one character further on,
  // so each bar is read once.
  for (std::size_t at = shown.find("] "); at != std::string::npos; at = shown.find("] ", at + 1))
    percents.push_back(std::atoi(shown.c_str() + at + 2));
  ASSERT_FALSE(percents.empty());
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
  // Values strictly between 0 and 50, and then between 50 and 100, show movement inside each half;
  // a bar that merely jumped from 0 to 50 to 100 would fail.
  EXPECT_NE(std::find_if(percents.begin(), percents.end(), [](int p) { return p > 0 && p < 50; }), percents.end());
  EXPECT_NE(std::find_if(percents.begin(), percents.end(), [](int p) { return p > 50 && p < 100; }), percents.end());
}

TEST_F(ZeljpegConvert, FailuresExitWithOneAndLeaveNoOutput) {
  Put("icon.ico", kIcon);
  Bytes cut = TestSupport::Cjpeg(TestSupport::MakePhotoLike(30, 20), "");
  // The first 100 bytes end within the quantization tables, before any image data, so the
  // signature is right but there is no picture to decode.
  cut.resize(100);
  Put("cut.jpg", cut);
  Put("text.jpg", Bytes{'h', 'e', 'l', 'l', 'o'});
  Put("text.bmp", Bytes{'h', 'e', 'l', 'l', 'o'});
  Put("text.emf", Bytes{'h', 'e', 'l', 'l', 'o'});
  Put("good.bmp", ToolFixture::Bitmap24(TestSupport::MakePhotoLike(30, 20)));
  Put("good.jpg", TestSupport::Cjpeg(TestSupport::MakePhotoLike(30, 20), ""));
  // The 36 indices are 9 x 4 pixels, all white.
  Put("one.bmp", ToolFixture::PaletteBitmap(1, 9, 4, {{0, 0, 0}, {255, 255, 255}}, std::vector<std::uint8_t>(36, 1)));
  Put("image.png", Bytes{0x89, 'P', 'N', 'G'});
  Put("image.gif", Bytes{'G', 'I', 'F', '8', '9', 'a'});
  Put("empty.bmp", Bytes{});
  Put("empty.png", Bytes{});
  // The message is a std::string because some are built from the directory's path. It need only be
  // part of the output: the one for missing.jpg stops at the opening quote, where the path
  // follows. The crop case goes one column too far, 31 in a picture 30 wide.
  const struct {
    const char* input;
    const char* options;
    const char* output;
    std::string message;
  } cases[] = {
      {"icon.ico", "", "out.jpg", "cannot save a picture that is neither a bitmap nor metafile"},
      {"icon.ico", "--width 5", "out.jpeg", "cannot save a picture that is neither a bitmap nor metafile"},
      {"icon.ico", "", "out.bmp", "Cannot assign a TIcon to a TJPEGBitmap"},
      {"cut.jpg", "", "out.bmp", "JPEG datastream contains no image"},
      {"text.jpg", "", "out.bmp", "Not a JPEG file: starts with 0x68 0x65"},
      {"text.bmp", "", "out.jpg", "Bitmap image is not valid"},
      {"text.emf", "", "out.jpg", "Metafile is not valid"},
      {"missing.jpg", "", "out.bmp", "Cannot open file \""},
      {"image.png", "", "out.jpg", "PNG image is not valid: the data ends early"},
      {"image.gif", "", "out.jpg", "Unknown picture file extension (.gif)"},
      {"one.bmp", "", "out.jpg", "Unable to compress at 1 bit resolution"},
      // The bitmap and PNG classes read an empty file as an empty picture: the file is named.
      {"empty.bmp", "", "out.bmp", dir.File("empty.bmp") + " is an empty file, not a picture"},
      {"empty.bmp", "", "out.jpg", dir.File("empty.bmp") + " is an empty file, not a picture"},
      {"empty.png", "", "out.jpg", dir.File("empty.png") + " is an empty file, not a picture"},
      {"good.bmp", "--crop 0,0,31,20", "out.jpg", "The rectangle 0,0,31,20 is not inside the 30x20 picture"},
      {"good.jpg", "--buffer 1", "out.bmp", "Buffer size must be at least 2 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " " + c.options + " " + c.output);
    // Listing the directory before and after also reveals a partial or temporary file under
    // another name. The cases can share out.jpg and out.bmp because none of them may create it.
    const std::string before = ToolFixture::Listing(dir.Path().string());
    const Result r = Zeljpeg(std::string("convert ") + c.options + " " + ShellQuote(dir.File(c.input)) + " " +
                             ShellQuote(dir.File(c.output)));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(std::string("zeljpeg: ") + c.message), std::string::npos) << r.err;
    EXPECT_EQ(ToolFixture::Listing(dir.Path().string()), before);
  }
  // An existing output stays as it was.
  TestSupport::WriteFile(dir.File("kept.jpg"), std::string("old"));
  // The failed run must neither empty nor remove a file that was there already; the old three
  // bytes are checked next.
  EXPECT_EQ(Zeljpeg("convert " + ShellQuote(dir.File("icon.ico")) + " " + ShellQuote(dir.File("kept.jpg"))).status, 1);
  EXPECT_TRUE(TestSupport::ReadFile(dir.File("kept.jpg")) == Bytes({'o', 'l', 'd'}));
}

}  // namespace
