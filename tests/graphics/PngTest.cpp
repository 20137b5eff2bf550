// TPNGImage: PNG files of every colour type read exactly as netpbm writes them, bitmaps of every
// depth written so that netpbm reads back their pixels, the picture framework's "png" registration,
// and refusals of damaged files and failing streams without a leak.
#include <gtest/gtest.h>
#include <sys/resource.h>


#include <cstdint>
#include <stdexcept>

#include "GraphicsFixtures.hpp"
#include "Kernel.hpp"

using namespace ZelPlatform;

using namespace Graphics;
using namespace GraphicsTest;
using TestSupport::Image;

namespace {

// Compares TPNGImage with the netpbm tools in both directions: files written by pnmtopng must load
// to known pixels, and files saved here must come back the same through pngtopnm. Helper functions
// build the source images and the pixels expected of them, and others patch headers or make
// streams fail for the refusal tests. The tools run through the shell on temporary files, so both
// must be installed. Besides the GDI check of the base class, each test must end with as many
// global memory blocks as it began with.
class PngTest : public GdiTest {
 protected:
  void SetUp() override {
    GdiTest::SetUp();
    // Counted after the base class has set the display, so that blocks allocated there are not
    // taken for leaks.
    FBlocks = Windows::GlobalBlocksAlive();
  }
  void TearDown() override {
    // Compared before the base class cleans up, the mirror of the order in SetUp.
    EXPECT_EQ(Windows::GlobalBlocksAlive(), FBlocks) << "global blocks leaked";
    GdiTest::TearDown();
  }

 private:
  std::size_t FBlocks = 0;
};

// Runs a netpbm filter on `input` and returns its output.
Bytes Filter(const std::string& command, const Bytes& input) {
  TestSupport::TempDir dir;
  TestSupport::WriteFile(dir.File("in"), input);
  std::string out;
  // Only the file name is quoted here; `command` goes to the shell as it is, so callers quote any
  // path inside it. A tool that is missing or fails gives a non-zero status and raises, instead of
  // passing on empty output.
  if (TestSupport::Run(command + " " + TestSupport::ShellQuote(dir.File("in")) + " 2>/dev/null", &out) != 0)
    throw std::runtime_error("failed: " + command);
  return Bytes(out.begin(), out.end());
}

// Repeats each grey sample three times, so 10, 20 becomes 10, 10, 10, 20, 20, 20. An image that
// does not have 3 components is taken to have one.
Image AsRGB(const Image& image) {
  if (image.components == 3) return image;
  Image rgb = image;
  rgb.components = 3;
  rgb.pixels.clear();
  for (std::uint8_t v : image.pixels) rgb.pixels.insert(rgb.pixels.end(), {v, v, v});
  return rgb;
}

void LoadPng(TPNGImage& png, const Bytes& bytes) {
  Classes::TMemoryStream stream;
  LoadBytes(stream, bytes);
  png.LoadFromStream(&stream);
}

Bytes SavePng(TPNGImage& png) {
  Classes::TMemoryStream stream;
  png.SaveToStream(&stream);
  return StreamBytes(stream);
}

// The IHDR fields of a PNG file: bit depth and colour type.
std::pair<int, int> DepthAndType(const Bytes& png) { return {png.at(24), png.at(25)}; }

// The tests call this again for the expected image, so the same arguments must always give the
// same pixels.
Image Photo(int components) { return TestSupport::MakePhotoLike(23, 17, components, 5); }

// A photo reduced to at most 64 colours, which netpbm stores as a palette image.
Image FewColours() {
  Image image = Photo(3);
  // Keeping the top two bits leaves 4 levels for each component (200 becomes 192), and 4 x 4 x 4
  // is 64 colours.
  for (auto& v : image.pixels) v = static_cast<std::uint8_t>(v & 0xC0);
  return image;
}

// A 16-bit PPM whose samples scale to the 8-bit photo's: v * 257 off by less than half a step.
Bytes Photo16() {
  const Image image = Photo(3);
  const std::string header = "P6\n23 17\n65535\n";
  Bytes out(header.begin(), header.end());
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const unsigned a = image.pixels[i], d = static_cast<unsigned>(i % 120);
    // Adding in the lower half and subtracting in the upper keeps the value within 0 to 65535. The
    // offset is at most 119, under half of 257: 100 with offset 5 gives 25705, and 25705 / 257 =
    // 100.02 still rounds to 100.
    const unsigned v = a < 128 ? a * 257u + d : a * 257u - d;
    // Samples of 16 bits are stored with the high byte first in a PPM file.
    out.insert(out.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
  }
  return out;
}

// A PBM of a checkerboard, and the same as an RGB image.
Bytes Checkers(Image* expected) {
  const std::string header = "P4\n10 3\n";
  Bytes out(header.begin(), header.end());
  // The size is overwritten but the pixels are appended, so the caller must pass an image that has
  // none yet.
  expected->width = 10;
  expected->height = 3;
  for (int y = 0; y < 3; ++y) {
    std::uint16_t row = 0;
    for (int x = 0; x < 10; ++x) {
      const bool black = (x + y) % 2 == 0;
      // In a PBM a set bit is black and the leftmost pixel is the highest bit. Ten pixels fill two
      // bytes with 6 unused bits at the end, so the first row is 0xAA 0x80.
      if (black) row = static_cast<std::uint16_t>(row | (0x8000 >> x));
      const std::uint8_t v = black ? 0 : 255;
      expected->pixels.insert(expected->pixels.end(), {v, v, v});
    }
    out.insert(out.end(), {static_cast<std::uint8_t>(row >> 8), static_cast<std::uint8_t>(row)});
  }
  return out;
}

// Blends a sample over white, where adding 127 rounds to the nearest value. 100 at alpha 128 gives
// (12800 + 32385 + 127) / 255 = 177; alpha 0 gives 255 and alpha 255 gives the sample itself.
std::uint8_t OverWhite(int v, int a) { return static_cast<std::uint8_t>((v * a + 255 * (255 - a) + 127) / 255); }

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // One bit at a time: 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so
    // the polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// `png` with its IHDR size replaced (and the chunk's checksum made right again).
Bytes WithSize(Bytes png, std::uint32_t width, std::uint32_t height) {
  for (int i = 0; i < 4; ++i) {
    // The width is at byte 16 and the height at byte 20, both with the high byte first.
    png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  // The checksum covers the 4 bytes of the chunk's type and its 13 bytes of data, from byte 12 to
  // 28, and is stored at 29. Left stale, it would get the file refused for damage and the size
  // would never be tested.
  const std::uint32_t crc = Crc32(png.data() + 12, 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return png;
}

// The process's peak resident memory so far.
long PeakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A stream over bytes that raises, reading or writing, past the limit it is armed with.
class TFailingStream : public Classes::TMemoryStream {
 public:
  // Until this is called the limit is the largest Int64, so a stream can first be filled in the
  // normal way.
  void Arm(Classes::Int64 limit) { FLimit = limit; }
  Classes::Integer Read(void* buffer, Classes::Integer count) override {
    // The whole request is checked before any byte moves, so a read that would cross the limit
    // raises even if part of it would fit, and the position stays where it was.
    if (Position() + count > FLimit) throw Classes::EReadError("Stream read error");
    return TMemoryStream::Read(buffer, count);
  }
  Classes::Integer Write(const void* buffer, Classes::Integer count) override {
    if (Position() + count > FLimit) throw Classes::EWriteError("Stream write error");
    return TMemoryStream::Write(buffer, count);
  }

 private:
  Classes::Int64 FLimit = INT64_MAX;
};

}  // namespace

TEST_F(PngTest, ReadsEveryColourTypeAsNetpbmWroteIt) {
  Image checkers;
  const Bytes pbm = Checkers(&checkers);
  Image mask = Photo(1);
  Image withAlpha = Photo(3);
  for (std::size_t i = 0; i < mask.pixels.size(); ++i) {
    // 37 is odd, so the products run through all 256 byte values within the 391 pixels, from fully
    // transparent to fully opaque.
    mask.pixels[i] = static_cast<std::uint8_t>(i * 37);
    for (int k = 0; k < 3; ++k) withAlpha.pixels[3 * i + k] = OverWhite(withAlpha.pixels[3 * i + k], mask.pixels[i]);
  }
  Image keyed = FewColours();  // the colour (0, 0, 0) becomes transparent, so white
  for (std::size_t i = 0; i < keyed.pixels.size(); i += 3)
    if (keyed.pixels[i] == 0 && keyed.pixels[i + 1] == 0 && keyed.pixels[i + 2] == 0)
      keyed.pixels[i] = keyed.pixels[i + 1] = keyed.pixels[i + 2] = 255;
  TestSupport::TempDir dir;
  // The alpha case names this file in its arguments, so the directory has to live until the loop
  // is done.
  TestSupport::WriteFile(dir.File("mask.pgm"), EncodePnm(mask));

  struct Case {
    const char* name;
    Bytes input;
    std::string args;
    Image expected;
    // 64 colours do not fit in 4 bits, for example, so the palette cases expect a depth of 8.
    int depth, type;  // what netpbm wrote, so that each path is really taken
  };
  const Case cases[] = {
      {"RGB", EncodePnm(Photo(3)), "", Photo(3), 8, 2},
      {"RGB, interlaced", EncodePnm(Photo(3)), "-interlace", Photo(3), 8, 2},
      {"RGB, 16 bits", Photo16(), "", Photo(3), 16, 2},
      {"grey", EncodePnm(Photo(1)), "", AsRGB(Photo(1)), 8, 0},
      {"grey, 1 bit", pbm, "", checkers, 1, 0},
      {"palette", EncodePnm(FewColours()), "", FewColours(), 8, 3},
      {"RGB with alpha", EncodePnm(Photo(3)), "-alpha=" + TestSupport::ShellQuote(dir.File("mask.pgm")), withAlpha, 8,
       6},
      {"palette with a transparent colour", EncodePnm(FewColours()), "-transparent==rgb:00/00/00", keyed, 8, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = Filter("pnmtopng " + c.args, c.input);
    // Stops the test if pnmtopng chose another form, since the comparison would then pass without
    // testing the path the case is named after.
    ASSERT_EQ(DepthAndType(file), std::make_pair(c.depth, c.type));
    TPNGImage png;
    LoadPng(png, file);
    const Image shown = PixelsOf(png);
    EXPECT_EQ(shown.width, c.expected.width);
    EXPECT_EQ(shown.height, c.expected.height);
    EXPECT_TRUE(shown.pixels == c.expected.pixels);
    EXPECT_EQ(png.Palette() != 0, c.type == 0 || c.type == 3) << "palette and grey images come with a palette";
  }
}

TEST_F(PngTest, WritesEveryBitmapDepthSoThatNetpbmReadsItsPixels) {
  struct Case {
    int bpp, colours;
    std::pair<int, int> written;  // bit depth and colour type
  };
  // Depths up to 8 bits keep their own depth and become palette images (type 3), while 16 bits and
  // more are written as RGB with 8 bits for each component.
  const Case cases[] = {{1, 2, {1, 3}},  {4, 0, {4, 3}},  {8, 200, {8, 3}},
                        {16, 0, {8, 2}}, {24, 0, {8, 2}}, {32, 0, {8, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpp);
    TBitmap source;
    Classes::TMemoryStream bmp;
    LoadBytes(bmp, BitmapFileBytes(MakeDIB(19, 7, c.bpp, c.colours, 3)));
    source.LoadFromStream(&bmp);
    // Read back from the loaded bitmap and not from the DIB, so that 16-bit colours are compared
    // after the GDI has widened them.
    const Image expected = PixelsOf(source);

    TPNGImage png;
    png.Assign(&source);
    const Bytes file = SavePng(png);
    EXPECT_EQ(DepthAndType(file), c.written);
    const Image read = TestSupport::DecodePnm(Filter("pngtopnm", file));
    EXPECT_EQ(read.width, 19);
    EXPECT_EQ(read.height, 7);
    // AsRGB is needed for the case where pngtopnm answers with a grey image, which has one
    // component.
    EXPECT_TRUE(AsRGB(read).pixels == expected.pixels);

    TPNGImage again;
    LoadPng(again, file);
    EXPECT_TRUE(PixelsOf(again).pixels == expected.pixels);
    EXPECT_EQ(SavePng(again), SavePng(again)) << "saving twice gives the same bytes";
  }
}

TEST_F(PngTest, PicturesLoadAndSavePngByExtension) {
  // Asked for in capitals although the registry lists "png", as the lookup ignores case.
  const TFileFormat* format = TPicture::FindFormat("PNG");
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->GraphicClass.Info, TPNGImage::StaticClassInfo());
  EXPECT_EQ(format->Description, "Portable Network Graphics");

  TestSupport::TempDir dir;
  TestSupport::WriteFile(dir.File("in.Png"), Filter("pnmtopng", EncodePnm(Photo(3))));
  TPicture picture;
  picture.LoadFromFile(dir.File("in.Png"));
  ASSERT_NE(dynamic_cast<TPNGImage*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 23);
  picture.SaveToFile(dir.File("out.png"));
  const Image read = TestSupport::DecodePnm(Filter("pngtopnm", TestSupport::ReadFile(dir.File("out.png"))));
  EXPECT_TRUE(read.pixels == Photo(3).pixels);

  // A picture copies a PNG image as a PNG image; an empty one saves nothing and loads empty.
  TPicture copy;
  copy.Assign(&picture);
  EXPECT_NE(dynamic_cast<TPNGImage*>(copy.Graphic()), nullptr);
  TPNGImage empty;
  EXPECT_TRUE(SavePng(empty).empty());
  // Zero bytes count as an empty image and not as a damaged file, which lets an empty image
  // survive a save and a load.
  LoadPng(empty, Bytes{});
  EXPECT_TRUE(empty.Empty());
}

TEST_F(PngTest, DamagedFilesAndFailingStreamsAreRefusedAndKeepTheImage) {
  const Bytes good = Filter("pnmtopng", EncodePnm(Photo(3)));
  Bytes badCrc = good;
  badCrc[good.size() / 2] ^= 0x55;
  Bytes notPng = good;
  notPng[1] = 'Q';
  const Bytes small = Filter("pnmtopng", EncodePnm(TestSupport::MakePhotoLike(1, 1, 1, 1)));
  // After the header, a suggested-palette chunk whose length claims 2 GB, and the file's end: the
  // chunk is skipped as it is read (libpng would allocate its claimed length first).
  Bytes hugeChunk(small.begin(), small.begin() + 33);
  for (const int b : {0x7E, 0x89, 0x11, 0x4E, int{'s'}, int{'P'}, int{'L'}, int{'T'}, 0, 0, 0, 0}) hugeChunk.push_back(static_cast<std::uint8_t>(b));
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;  // a part of the message
  };
  const Case cases[] = {
      {"cut short", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), "the data ends early"},
      {"only the signature", Bytes(good.begin(), good.begin() + 8), "the data ends early"},
      {"damaged data", badCrc, "PNG image is not valid: "},
      {"not a PNG file", notPng, "PNG image is not valid: "},
      {"no size", WithSize(small, 0, 1), "PNG image is not valid: "},
      {"beyond the size limit", WithSize(small, 0x7FFFFFFF, 1), "PNG image is not valid: "},
      {"too large for a 32-bit process", WithSize(small, 900000, 900000), "the image is too large"},
      {"a chunk claiming 2 GB", hugeChunk, "the data ends early"},
  };
  TPNGImage png;
  LoadPng(png, Filter("pnmtopng", EncodePnm(FewColours())));
  const Image before = PixelsOf(png);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long peakBefore = PeakResidentKilobytes();
    const std::string message = RefusalOf([&] { LoadPng(png, c.bytes); });
    // None of them takes memory for what it only claims (the 2 GB chunk took 2 GB before).
    EXPECT_LT(PeakResidentKilobytes() - peakBefore, 256 * 1024);
    EXPECT_EQ(message.rfind("PNG image is not valid: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_TRUE(PixelsOf(png).pixels == before.pixels);
  }

  // The stream's own error comes through, whichever side fails.
  TFailingStream reading;
  reading.WriteBuffer(good.data(), static_cast<Classes::Integer>(good.size()));
  reading.SetPosition(0);
  reading.Arm(static_cast<Classes::Int64>(good.size() / 3));
  EXPECT_THROW(png.LoadFromStream(&reading), Classes::EReadError);
  EXPECT_TRUE(PixelsOf(png).pixels == before.pixels);
  TFailingStream writing;
  writing.Arm(100);
  EXPECT_THROW(png.SaveToStream(&writing), Classes::EWriteError);
}
