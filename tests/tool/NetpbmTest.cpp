// zeljpeg decode --pnm against djpeg -pnm, and encode of what djpeg, netpbm and the bitmap writers
// make (PPM, PGM, PNG, 32-bit bitmaps) against cjpeg, byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

#include "ToolFixture.hpp"

namespace {

using TestSupport::Bytes;
using TestSupport::ShellQuote;
using ToolFixture::Result;
using ToolFixture::Zeljpeg;

class ZeljpegNetpbm : public ::testing::Test {
 protected:
  std::string Jpeg(const std::string& name, int width, int height, const std::string& args, int components = 3) {
    const std::string file = dir.File(name);
    TestSupport::WriteFile(file, TestSupport::Cjpeg(TestSupport::MakePhotoLike(width, height, components, 7), args));
    return file;
  }
  Bytes Output(const std::string& command) {
    std::string out;
    EXPECT_EQ(TestSupport::Run(command, &out), 0) << command;
    return Bytes(out.begin(), out.end());
  }
  TestSupport::TempDir dir;
};

// Colour and grey (PGM), baseline and progressive, subsampled or not, odd sizes, scaled: djpeg's
// bytes. The grey output type has 64 levels, so a PGM comes from the grey samples, not from it.
TEST_F(ZeljpegNetpbm, DecodePnmEqualsDjpegByteForByte) {
  const struct {
    std::string cjpeg, options;
    int components;
  } cases[] = {
      {"", "", 3},
      {"-progressive -sample 1x1", "", 3},
      {"-grayscale", "", 3},
      {"", "", 1},
      {"-progressive", "--scale 3/8", 1},
      {"-sample 2x1", "--scale 1/2 --dct fast --nosmooth", 3},
  };
  for (const auto& c : cases) {
    const std::string jpg = Jpeg("in.jpg", 61, 37, c.cjpeg, c.components);
    const Result r = Zeljpeg("decode --quiet --pnm " + c.options + " " + ShellQuote(jpg) + " -");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string djpegOptions = c.options;
    for (const char* pair : {"--scale", "--dct", "--nosmooth"}) {
      const std::size_t at = djpegOptions.find(pair);
      if (at != std::string::npos) djpegOptions.replace(at, 2, "-");
    }
    EXPECT_TRUE(Bytes(r.out.begin(), r.out.end()) == Output("djpeg -pnm " + djpegOptions + " " + ShellQuote(jpg)))
        << c.cjpeg << " / " << c.options;
  }
  // --ppm is the same option; the file's name chooses nothing.
  const std::string jpg = Jpeg("in.jpg", 20, 10, "");
  ASSERT_EQ(Zeljpeg("decode --quiet --ppm " + ShellQuote(jpg) + " " + ShellQuote(dir.File("out.ppm"))).status, 0);
  EXPECT_TRUE(TestSupport::ReadFile(dir.File("out.ppm")) == Output("djpeg -ppm " + ShellQuote(jpg)));
  // cjpeg reads our PPM as it reads djpeg's.
  EXPECT_TRUE(Output("cjpeg " + ShellQuote(dir.File("out.ppm"))) ==
              Output("djpeg -ppm " + ShellQuote(jpg) + " | cjpeg"));
  // The output types are refused with --pnm, and a bitmap name.
  for (const std::string& args : {std::string("--grayscale"), std::string("--output 8bit"), std::string("--colors 16")}) {
    const Result r = Zeljpeg("decode --pnm " + args + " " + ShellQuote(jpg) + " " + ShellQuote(dir.File("x.pnm")));
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("has no effect with --pnm"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Zeljpeg("decode --pnm " + ShellQuote(jpg) + " " + ShellQuote(dir.File("x.bmp"))).status, 2);
}

// encode reads PPM and PGM (djpeg's output through a pipe, netpbm's with a comment and a maxval other
// than 255), PNG and 32-bit bitmaps: the JPEG is cjpeg's of the same picture.
TEST_F(ZeljpegNetpbm, EncodeReadsNetpbmPngAnd32BitBitmapsAsCjpegDoes) {
  const std::string colour = Jpeg("c.jpg", 45, 33, ""), grey = Jpeg("g.jpg", 45, 33, "", 1);
  for (const std::string& jpg : {colour, grey}) {
    const Bytes ours = Output("djpeg -pnm " + ShellQuote(jpg) + " | " + ZELJPEG_PROGRAM + " encode --quiet --quality 85 - -");
    EXPECT_TRUE(ours == Output("djpeg -pnm " + ShellQuote(jpg) + " | cjpeg -quality 85")) << jpg;
  }
  // netpbm: a comment in the header, 16-bit samples (maxval 65535), maxval 100.
  const std::string ppm = dir.File("c.ppm");
  ToolFixture::MustRun("djpeg -pnm " + ShellQuote(colour) + " > " + ShellQuote(ppm));
  for (const std::string& pipeline : {std::string("pnmdepth 65535"), std::string("pnmdepth 100"),
                                      std::string("sed '1a# made by hand'")}) {
    const std::string made = dir.File("made.pnm");
    ToolFixture::MustRun(pipeline + " < " + ShellQuote(ppm) + " > " + ShellQuote(made));
    EXPECT_TRUE(Output(std::string(ZELJPEG_PROGRAM) + " encode --quiet " + ShellQuote(made) + " -") ==
                Output("cjpeg " + ShellQuote(made)))
        << pipeline;
  }
  // PNG (netpbm's pnmtopng) and a 32-bit bitmap (convert's, on a 32-bit display) as cjpeg of the PPM.
  const std::string png = dir.File("c.png"), bmp32 = dir.File("c32.bmp");
  ToolFixture::MustRun("pnmtopng < " + ShellQuote(ppm) + " > " + ShellQuote(png));
  ASSERT_EQ(Zeljpeg("convert --quiet " + ShellQuote(colour) + " " + ShellQuote(bmp32)).status, 0);
  ASSERT_EQ(TestSupport::ReadFile(bmp32)[28], 32);
  const Bytes reference = Output("cjpeg " + ShellQuote(ppm));
  EXPECT_TRUE(Output(std::string(ZELJPEG_PROGRAM) + " encode --quiet " + ShellQuote(png) + " -") == reference);
  EXPECT_TRUE(Output(std::string(ZELJPEG_PROGRAM) + " encode --quiet " + ShellQuote(bmp32) + " -") == reference);

  // Malformed netpbm files are refused naming what is wrong.
  const struct {
    std::string bytes, message;
  } bad[] = {
      {"P6\n4 4\n255\n" + std::string(47, '\0'), "4 x 4 pixels need 48 bytes of samples, the file holds 47"},
      {"P6\n4\n", "the header ends before its height"},
      {"P5\n0 4\n255\n", "a width, height or maximum value of 0"},
      {"P5\n4 4\n70000\n", "maximum value greater than 65535"},
      {"P6\n99999999999 4\n255\n", "width greater than"},
  };
  for (const auto& c : bad) {
    const std::string file = dir.File("bad.ppm");
    TestSupport::WriteFile(file, c.bytes);
    const Result r = Zeljpeg("encode --quiet " + ShellQuote(file) + " " + ShellQuote(dir.File("bad.jpg")));
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find("PNM image is not valid: " + c.message), std::string::npos) << r.err;
  }
}

}  // namespace

namespace {

// convert writes PNG: the pixels of the bitmap it writes (netpbm's pngtopnm reads it), at each
// display depth.
TEST_F(ZeljpegNetpbm, ConvertWritesPngWithTheBitmapsPixels) {
  const std::string jpg = Jpeg("c.jpg", 45, 33, "");
  for (const std::string display : {"24", "8"}) {
    const std::string png = dir.File("out.png"), bmp = dir.File("out.bmp");
    ASSERT_EQ(Zeljpeg("convert --quiet --display " + display + " " + ShellQuote(jpg) + " " + ShellQuote(png)).status, 0);
    ASSERT_EQ(Zeljpeg("convert --quiet --display " + display + " " + ShellQuote(jpg) + " " + ShellQuote(bmp)).status, 0);
    EXPECT_TRUE(Output("pngtopnm " + ShellQuote(png)) == Output("bmptopnm 2>/dev/null " + ShellQuote(bmp))) << display;
    const Result piped = Zeljpeg("convert --quiet --format png --display " + display + " " + ShellQuote(jpg) + " -");
    EXPECT_TRUE(Bytes(piped.out.begin(), piped.out.end()) == TestSupport::ReadFile(png)) << display;
  }
  EXPECT_TRUE(Output("pngtopnm " + ShellQuote(dir.File("out.png")) + " | head -c 2") == Bytes({'P', '6'}));
}

}  // namespace

namespace {

// Bitmaps of 1, 16 and 32 bits, which the compressor does not take, are converted to 4 and 24 bits
// first: the JPEG is cjpeg's of netpbm's reading of the same file (a 16-bit one is the JPEG that
// convert makes of it through the picture framework: netpbm widens 5 bits by truncation, the display
// layer by repeating the top bits, and cjpeg reads no 16-bit bitmap).
TEST_F(ZeljpegNetpbm, EncodeConverts1And16And32BitBitmapsFirst) {
  const std::vector<std::array<std::uint8_t, 3>> two = {{{10, 200, 30}}, {{250, 240, 5}}};
  std::vector<std::uint8_t> indices(37 * 21);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>((i * 7 / 5) % 2);
  const struct {
    std::string name;
    Bytes bytes;
  } bitmaps[] = {
      {"one.bmp", ToolFixture::PaletteBitmap(1, 37, 21, two, indices)},
      {"sixteen.bmp", ToolFixture::PatternBitmap(16, 37, 21)},
      {"thirtytwo.bmp", ToolFixture::PatternBitmap(32, 37, 21)},
  };
  for (const auto& b : bitmaps) {
    const std::string file = dir.File(b.name);
    TestSupport::WriteFile(file, b.bytes);
    const Result r = Zeljpeg("encode --quiet --quality 90 " + ShellQuote(file) + " -");
    ASSERT_EQ(r.status, 0) << b.name << ": " << r.err;
    std::string reference = "bmptopnm 2>/dev/null " + ShellQuote(file) + " | ppmtoppm | cjpeg -quality 90";
    if (b.name == "sixteen.bmp")
      reference = std::string(ZELJPEG_PROGRAM) + " convert --quiet --quality 90 " + ShellQuote(file) + " --format jpg -";
    EXPECT_TRUE(Bytes(r.out.begin(), r.out.end()) == Output(reference)) << b.name;
  }
}

}  // namespace

namespace {

// --jobs counts the CPUs the process may use: under taskset on one CPU the files are done one at a
// time, so a file after one that waits on a pipe is not started until the pipe is written.
TEST_F(ZeljpegNetpbm, JobsDefaultToTheCpusOfTheAffinityMask) {
  if (TestSupport::Run("command -v taskset >/dev/null") != 0) GTEST_SKIP() << "no taskset";
  const std::string jpg = Jpeg("later.jpg", 16, 16, ""), fifo = dir.File("first.jpg"), out = dir.File("out");
  std::filesystem::create_directory(out);
  ASSERT_EQ(TestSupport::Run("mkfifo " + ShellQuote(fifo)), 0);
  const std::string command = "taskset -c 0 " + std::string(ZELJPEG_PROGRAM) + " decode --quiet --out-dir " +
                              ShellQuote(out) + " " + ShellQuote(fifo) + " " + ShellQuote(jpg);
  const std::string script = "(" + command + ") & pid=$!; sleep 1; ls " + ShellQuote(out) + "; cat " +
                             ShellQuote(jpg) + " > " + ShellQuote(fifo) + "; wait $pid";
  std::string listed;
  ASSERT_EQ(TestSupport::Run(script, &listed), 0);
  EXPECT_EQ(listed, "") << "the second file started beside the first on one CPU";
  EXPECT_EQ(ToolFixture::Listing(out), "first.bmp later.bmp ");
}

}  // namespace

namespace {

// cjpeg's and djpeg's single-dash options and their abbreviations, with the same results as theirs;
// a word that names no option or several is refused naming them.
TEST_F(ZeljpegNetpbm, TheReferenceToolsSingleDashOptionsWork) {
  const std::string jpg = Jpeg("c.jpg", 45, 33, ""), ppm = dir.File("c.ppm");
  ToolFixture::MustRun("djpeg -pnm " + ShellQuote(jpg) + " > " + ShellQuote(ppm));
  for (const std::string& options :
       {std::string("-quality 90"), std::string("-q 50 -prog -opt"), std::string("-grayscale -restart 2 -smooth 10"),
        std::string("-gr -dct float -q=60")}) {
    std::string cjpegOptions = options;
    if (const std::size_t at = cjpegOptions.find("-q=60"); at != std::string::npos) cjpegOptions.replace(at, 5, "-q 60");
    const std::string ours = dir.File("ours.jpg");
    const Result r = Zeljpeg("encode --quiet " + options + " -outfile " + ShellQuote(ours) + " " + ShellQuote(ppm));
    ASSERT_EQ(r.status, 0) << options << ": " << r.err;
    EXPECT_TRUE(TestSupport::ReadFile(ours) == Output("cjpeg " + cjpegOptions + " " + ShellQuote(ppm))) << options;
  }
  EXPECT_TRUE(Output(std::string(ZELJPEG_PROGRAM) + " decode -pnm -scale 1/2 -nosmooth -maxscans 5 " + ShellQuote(jpg) +
                     " -") == Output("djpeg -pnm -scale 1/2 -nosmooth -maxscans 5 " + ShellQuote(jpg)));
  const struct {
    std::string args, message;
  } refused[] = {
      {"decode -s 1/2 " + ShellQuote(jpg) + " x.bmp", "-s is ambiguous: it may be --scale or --strict"},
      {"encode -baseline " + ShellQuote(ppm) + " x.jpg", "unknown option -baseline"},
  };
  for (const auto& c : refused) {
    const Result r = Zeljpeg(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find("zeljpeg: " + c.message + "\n"), std::string::npos) << r.err;
  }
}

}  // namespace

namespace {

// One side keeps the aspect ratio; --resize takes the image tools' geometry forms. The sizes are
// what djpeg reads in the JPEG written and what file(1) reads in the bitmap.
TEST_F(ZeljpegNetpbm, ConvertSizesKeepTheAspectRatioUnlessBothAreGiven) {
  const std::string jpg = Jpeg("p.jpg", 640, 480, "");
  const struct {
    std::string options, size;
  } cases[] = {
      {"--width 320", "320 240"},        {"--height 120", "160 120"},        {"--resize 320", "320 240"},
      {"--resize x240", "320 240"},      {"--resize 300x300", "300 225"},    {"--resize 600x150", "200 150"},
      {"--resize 300x300!", "300 300"},  {"--resize 50%", "320 240"},        {"--resize 10x20%", "64 96"},
      {"--width 100 --height 100", "100 100"}, {"--resize 1x1", "1 1"},
  };
  for (const auto& c : cases) {
    const std::string out = dir.File("out.jpg");
    const Result r = Zeljpeg("convert --quiet " + c.options + " " + ShellQuote(jpg) + " " + ShellQuote(out));
    ASSERT_EQ(r.status, 0) << c.options << ": " << r.err;
    const Bytes pnm = Output("djpeg -pnm " + ShellQuote(out) + " | head -2 | tail -1");
    EXPECT_EQ(std::string(pnm.begin(), pnm.end()), c.size + "\n") << c.options;
  }
  const std::string bmp = dir.File("out.bmp");
  ASSERT_EQ(Zeljpeg("convert --quiet --resize x100 --display 24 " + ShellQuote(jpg) + " " + ShellQuote(bmp)).status, 0);
  const Bytes described = Output("file -b " + ShellQuote(bmp));
  EXPECT_NE(std::string(described.begin(), described.end()).find("133 x 100"), std::string::npos);
  for (const std::string& bad : {std::string("--resize 320x"), std::string("--resize abc"), std::string("--resize 320!"),
                                 std::string("--resize 0x10"), std::string("--resize 320 --width 10")}) {
    const Result r = Zeljpeg("convert " + bad + " " + ShellQuote(jpg) + " " + ShellQuote(dir.File("x.jpg")));
    EXPECT_EQ(r.status, 2) << bad << ": " << r.err;
  }
  // A size beyond the pixel limit is refused with the limit's message, at once, and no file is left.
  for (const std::string& format : {std::string("jpg"), std::string("bmp")}) {
    const std::string huge = dir.File("huge." + format);
    const Result r = Zeljpeg("convert --resize '30000x30000!' " + ShellQuote(jpg) + " " + ShellQuote(huge));
    EXPECT_EQ(r.status, 1) << format;
    EXPECT_EQ(r.err,
              "zeljpeg: The size 30000 x 30000 pixels asked for exceeds the limit of 268435456 pixels; raise "
              "--max-pixels (0 for no limit)\n")
        << format;
    EXPECT_FALSE(std::filesystem::exists(huge)) << format;
  }
}

}  // namespace

namespace {

// An RLE bitmap file: the 40-byte header with `compression` (1: RLE8, 2: RLE4), `palette` and the
// run-length data as given.
Bytes RleBitmap(int compression, int width, int height, const std::vector<std::array<std::uint8_t, 3>>& palette,
                const Bytes& runs) {
  Bytes file(14 + 40);
  const auto put32 = [&file](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  file[26] = 1;
  file[28] = compression == 1 ? 8 : 4;
  put32(30, static_cast<std::uint32_t>(compression));
  put32(34, static_cast<std::uint32_t>(runs.size()));
  put32(46, static_cast<std::uint32_t>(palette.size()));
  for (const auto& [r, g, b] : palette) file.insert(file.end(), {b, g, r, 0});
  put32(10, static_cast<std::uint32_t>(file.size()));
  file.insert(file.end(), runs.begin(), runs.end());
  put32(2, static_cast<std::uint32_t>(file.size()));
  return file;
}

// RLE8 and RLE4 (runs, absolute runs with their padding, the ends of rows and of the bitmap) are
// expanded before the compressor: cjpeg's JPEG of netpbm's reading (which takes whole rows only).
TEST_F(ZeljpegNetpbm, EncodeReadsRleBitmaps) {
  const std::vector<std::array<std::uint8_t, 3>> palette = {
      {{200, 30, 30}}, {{30, 200, 30}}, {{30, 30, 200}}, {{240, 240, 20}}, {{10, 10, 10}}};
  const struct {
    std::string name;
    Bytes bytes;
  } files[] = {
      {"rle8.bmp", RleBitmap(1, 7, 4, palette,
                             {3, 1, 0, 3, 2, 3, 4, 0, 1, 0, 0, 0,        // a run, 3 as they are (padded), a run
                              7, 2, 0, 0,                                // a whole row of one colour
                              0, 7, 1, 2, 3, 4, 0, 1, 2, 0, 0, 0,        // a row as it is, padded
                              7, 3, 0, 1})},                             // the end of the bitmap
      {"rle4.bmp", RleBitmap(2, 9, 3, palette,
                             {4, 0x12, 0, 5, 0x34, 0x01, 0x20, 0, 0, 0,  // alternating 1 and 2; 5 as they are
                              9, 0x33, 0, 0, 9, 0x40, 0, 1})},
  };
  for (const auto& f : files) {
    const std::string file = dir.File(f.name);
    TestSupport::WriteFile(file, f.bytes);
    const Result r = Zeljpeg("encode --quiet " + ShellQuote(file) + " -");
    ASSERT_EQ(r.status, 0) << f.name << ": " << r.err;
    EXPECT_TRUE(Bytes(r.out.begin(), r.out.end()) ==
                Output("bmptopnm 2>/dev/null " + ShellQuote(file) + " | ppmtoppm | cjpeg"))
        << f.name;
  }
  const std::string bad = dir.File("bad.bmp");
  TestSupport::WriteFile(bad, RleBitmap(1, 7, 4, palette, {0, 9, 1, 2}));
  Result r = Zeljpeg("encode --quiet " + ShellQuote(bad) + " " + ShellQuote(dir.File("x.jpg")));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the RLE data ends inside a run"), std::string::npos) << r.err;
  TestSupport::WriteFile(bad, RleBitmap(1, 40000, 40000, palette, {0, 1}));
  // The pixel limit's refusal, as the other loaders give it; without the limit, the expander's own bound.
  r = Zeljpeg("encode --quiet " + ShellQuote(bad) + " " + ShellQuote(dir.File("x.jpg")));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zeljpeg: Bitmap image of 40000 x 40000 pixels exceeds the limit of 268435456 pixels; raise "
                   "--max-pixels (0 for no limit)\n");
  r = Zeljpeg("encode --quiet --max-pixels 0 " + ShellQuote(bad) + " " + ShellQuote(dir.File("x.jpg")));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("more than 2^28"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// Every input encode reads gives the same JPEG from a pipe (which cannot seek back to the bytes its
// kind was told by) as from the file itself, byte for byte; and what it does not read (a JPEG file)
// is refused with the same message both ways.
TEST_F(ZeljpegNetpbm, EncodeOfEachInputKindFromAPipeEqualsItsFilesByteForByte) {
  const std::string jpg = Jpeg("c.jpg", 45, 33, ""), greyJpg = Jpeg("g.jpg", 45, 33, "", 1);
  const auto made = [this](const std::string& name, const std::string& command) {
    const std::string file = dir.File(name);
    ToolFixture::MustRun(command + " > " + ShellQuote(file));
    return file;
  };
  const auto written = [this](const std::string& name, const Bytes& bytes) {
    TestSupport::WriteFile(dir.File(name), bytes);
    return dir.File(name);
  };
  const std::string ppm = made("c.ppm", "djpeg -pnm " + ShellQuote(jpg));
  const std::vector<std::array<std::uint8_t, 3>> palette = {{{200, 30, 30}}, {{30, 200, 30}}, {{30, 30, 200}}};
  std::vector<std::uint8_t> indices(37 * 21);
  std::vector<std::uint8_t> bits(indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i) {
    indices[i] = static_cast<std::uint8_t>(i * 7 / 5 % 3);
    bits[i] = indices[i] & 1;
  }
  const std::string inputs[] = {
      ppm,
      made("g.pgm", "djpeg -pnm " + ShellQuote(greyJpg)),
      made("wide.ppm", "pnmdepth 65535 < " + ShellQuote(ppm)),
      made("c.png", "pnmtopng < " + ShellQuote(ppm)),
      made("g.png", "djpeg -pnm " + ShellQuote(greyJpg) + " | pnmtopng"),
      written("c24.bmp", ToolFixture::Bitmap24(TestSupport::MakePhotoLike(45, 33, 3, 5))),
      made("c32.bmp", std::string(ZELJPEG_PROGRAM) + " convert --quiet " + ShellQuote(jpg) + " --format bmp -"),
      written("p8.bmp", ToolFixture::PaletteBitmap(8, 37, 21, palette, indices)),
      written("p1.bmp", ToolFixture::PaletteBitmap(1, 37, 21, {palette[0], palette[1]}, bits)),
      written("p16.bmp", ToolFixture::PatternBitmap(16, 37, 21)),
      written("rle8.bmp", RleBitmap(1, 7, 2, palette, {7, 2, 0, 0, 3, 1, 4, 0, 0, 1})),
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    const Result file = Zeljpeg("encode --quiet --quality 80 " + ShellQuote(input) + " -");
    const Result piped = Zeljpeg("encode --quiet --quality 80 - -", input);
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_TRUE(piped.out == file.out) << piped.out.size() << " bytes from the pipe, " << file.out.size() << " from the file";
  }
  const Result file = Zeljpeg("encode --quiet " + ShellQuote(jpg) + " -"), piped = Zeljpeg("encode --quiet - -", jpg);
  EXPECT_EQ(file.status, 1);
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, file.err);
}

}  // namespace

namespace {

// A PNG of 74 bytes whose header declares 20000 x 20000 pixels (its image data one row of zeros).
const Bytes kPngOf20000 = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x4e,
    0x20, 0x00, 0x00, 0x4e, 0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0x6c, 0x12, 0xd1, 0x6e, 0x00, 0x00, 0x00, 0x11, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x18, 0x05, 0xa3, 0x60, 0x14, 0x0c, 0x77, 0x00, 0x00, 0x03, 0xe8, 0x00,
    0x01, 0xb3, 0xa6, 0xd3, 0x46, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// encode takes the picture pixel limit of the other commands (--max-pixels, default 2^28), checked
// before the pixels are allocated: the 74-byte PNG took 1.5 GB before it failed. Every input kind
// is refused alike above the limit and encoded at it.
TEST_F(ZeljpegNetpbm, EncodeRefusesAPictureBeyondThePixelLimit) {
  const std::string huge = dir.File("huge.png");
  TestSupport::WriteFile(huge, kPngOf20000);
  Result r = Zeljpeg("encode --quiet " + ShellQuote(huge) + " " + ShellQuote(dir.File("huge.jpg")));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zeljpeg: PNG image of 20000 x 20000 pixels exceeds the limit of 268435456 pixels; raise "
                   "--max-pixels (0 for no limit)\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("huge.jpg")));

  const std::string jpg = Jpeg("c.jpg", 24, 16, ""), ppm = dir.File("c.ppm"), png = dir.File("c.png"),
                    bmp = dir.File("c.bmp");
  ToolFixture::MustRun("djpeg -pnm " + ShellQuote(jpg) + " > " + ShellQuote(ppm));
  ToolFixture::MustRun("pnmtopng < " + ShellQuote(ppm) + " > " + ShellQuote(png));
  ASSERT_EQ(Zeljpeg("decode --quiet " + ShellQuote(jpg) + " " + ShellQuote(bmp)).status, 0);
  const struct {
    std::string file, kind;
  } inputs[] = {{ppm, "PNM"}, {png, "PNG"}, {bmp, "Bitmap"}};
  for (const auto& input : inputs) {
    r = Zeljpeg("encode --quiet --max-pixels 383 " + ShellQuote(input.file) + " -");
    EXPECT_EQ(r.status, 1) << input.kind;
    EXPECT_EQ(r.err, "zeljpeg: " + input.kind +
                         " image of 24 x 16 pixels exceeds the limit of 383 pixels; raise --max-pixels (0 for no "
                         "limit)\n");
    r = Zeljpeg("encode --quiet --max-pixels 384 " + ShellQuote(input.file) + " -");
    EXPECT_EQ(r.status, 0) << input.kind << ": " << r.err;
    EXPECT_TRUE(Bytes(r.out.begin(), r.out.end()) == Output("cjpeg " + ShellQuote(ppm))) << input.kind;
  }
}

}  // namespace
