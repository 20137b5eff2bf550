// Decoding to DIBs, checked against the reference decoder and the bitmap layout rules.
#include <gtest/gtest.h>

#include <cstring>

#include "CodecFixtures.hpp"
#include "Kernel.hpp"

using namespace ZelPlatform;

using namespace Zeljpeg;
using namespace CodecFixtures;
using TestSupport::BitmapFile;
using TestSupport::Image;

namespace {

// Small generated JPEGs are decoded to DIBs as 24-bit colour, 64-level grey and quantized 8-bit or
// 4-bit output, and the pixels are compared with what djpeg makes of the same bytes. Other tests
// pin the file layout, the refusals, and what an abort or an exception from the progress handler
// does. The fixture holds one decompressor that a test reuses for several decodes, so settings and
// handlers carry over from one decode to the next. After each test it compares the number of live
// global memory blocks with the number at the start, so a leaked DIB fails the test.
struct Sample {
  const char* name;
  int width, height, components;
  const char* cjpegArgs;
};

// Odd sizes make row padding and partly filled blocks matter: 67 pixels at 24 bits are 201 bytes
// in a row of 204. The quantization test picks entries 0, 3 and 7 by position, so new entries
// belong at the end.
const Sample kSamples[] = {
    {"baseline 4:2:0", 67, 45, 3, "-quality 90 -sample 2x2"},
    {"4:4:4", 33, 17, 3, "-sample 1x1"},
    {"4:2:2", 31, 20, 3, "-sample 2x1"},
    {"progressive", 40, 30, 3, "-progressive"},
    {"restart markers", 50, 40, 3, "-restart 1"},
    {"grey", 29, 23, 1, ""},
    {"1 x 1", 1, 1, 3, ""},
    {"odd 3 x 5", 3, 5, 3, "-sample 2x2"},
};

// The colour of every pixel of a reference PNM (top row first), as blue, green, red.
std::uint32_t PnmBGR(const Image& img, int x, int y) {
  // The index is widened to size_t before the multiplication. PNM rows have no padding, so pixel
  // (x, y) starts at (y * width + x) * components.
  const std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * img.components];
  if (img.components == 1) return p[0] | p[0] << 8 | static_cast<std::uint32_t>(p[0]) << 16;
  // PNM stores red first, so the outer bytes change places: red 10, green 20, blue 30 gives 30 |
  // 20 << 8 | 10 << 16 = 0x0A141E.
  return p[2] | p[1] << 8 | static_cast<std::uint32_t>(p[0]) << 16;
}

// A BMP written by djpeg, as per-pixel colours.
void ExpectSameColours(const BitmapFile& ours, const BitmapFile& reference) {
  // The sizes must agree before the loop, which reads our bitmap at the reference's coordinates. A
  // failed ASSERT here leaves this helper but not the calling test.
  ASSERT_EQ(ours.width, reference.width);
  ASSERT_EQ(ours.height, reference.height);
  // Counting the differences gives one failure with a total instead of one message per pixel.
  int differing = 0;
  for (int y = 0; y < reference.height; ++y)
    for (int x = 0; x < reference.width; ++x)
      if (ours.PixelBGR(x, y) != reference.PixelBGR(x, y)) ++differing;
  EXPECT_EQ(differing, 0);
}

class DIBOutput : public ::testing::Test {
 protected:
  // Runs while the decompressor is still alive, so a block it kept from a decode counts as a leak
  // here.
  void TearDown() override { EXPECT_EQ(Windows::GlobalBlocksAlive(), blocksAtStart); }
  TJPEGFileDecompressor d{nullptr};
  // Declared after the decompressor and so initialized after it: blocks allocated by its
  // constructor belong to the baseline.
  std::size_t blocksAtStart = Windows::GlobalBlocksAlive();
};

}  // namespace

TEST_F(DIBOutput, TwentyFourBitEqualsReferenceDecoder) {
  for (const Sample& s : kSamples) {
    // Colour output of a one-component image raises an exception, so the grey sample has no place
    // here.
    if (s.components != 3) continue;
    SCOPED_TRACE(s.name);
    const Bytes jpeg = PhotoJPEG(s.width, s.height, s.cjpegArgs, s.components);
    const BitmapFile ours = DecodeToBitmap(d, jpeg, jp24bit);
    EXPECT_EQ(ours.bitCount, 24);
    // The reference's bitmap file holds the same rows; compare the stored bytes as well.
    const BitmapFile reference = TestSupport::ParseBitmapFile(TestSupport::Djpeg(jpeg, "-bmp"));
    ASSERT_EQ(reference.bitCount, 24);
    // The comparison covers as many reference bytes as our block holds, padding and bottom-up row
    // order included. The reference block must be at least that long for the end iterator to be
    // valid.
    EXPECT_EQ(ours.bits, Bytes(reference.bits.begin(), reference.bits.begin() + static_cast<long>(ours.bits.size())));
  }
}

// Grey output has 64 levels, so an 8-bit value loses its two low bits: 200 becomes index 50 and
// 255 becomes 63.
TEST_F(DIBOutput, GreyIndicesAreReferenceValuesShiftedRightByTwo) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.name);
    const Bytes jpeg = PhotoJPEG(s.width, s.height, s.cjpegArgs, s.components);
    const BitmapFile ours = DecodeToBitmap(d, jpeg, jpGrayscale);
    const Image reference = TestSupport::DecodePnm(TestSupport::Djpeg(jpeg, "-grayscale -pnm"));
    ASSERT_EQ(ours.bitCount, 8);
    ASSERT_EQ(ours.clrUsed, 64u);
    int differing = 0;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        // DIB rows run from the bottom up, so image row y lies at stored row height - 1 - y. With
        // 23 rows, row 0 is stored as row 22.
        const std::uint8_t index =
            ours.bits[static_cast<std::size_t>(s.height - 1 - y) * ours.Stride() + static_cast<std::size_t>(x)];
        if (index != reference.pixels[static_cast<std::size_t>(y) * s.width + x] >> 2) ++differing;
      }
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(DIBOutput, QuantizedColoursEqualReferenceInEveryMode) {
  // A 4:2:0 baseline image, a progressive one and the tiny 3 x 5 one. Every further sample adds 18
  // decodes: two pass modes, three dithers, and three valid pairs of type and colour count.
  const Sample picked[] = {kSamples[0], kSamples[3], kSamples[7]};
  // Pairs the codec's dither constant with the word djpeg expects after -dither.
  const struct {
    J_DITHER_MODE mode;
    const char* name;
  } dithers[] = {{JDITHER_FS, "fs"}, {JDITHER_ORDERED, "ordered"}, {JDITHER_NONE, "none"}};
  for (const Sample& s : picked) {
    const Bytes jpeg = PhotoJPEG(s.width, s.height, s.cjpegArgs, s.components);
    for (bool twoPass : {true, false})
      for (const auto& dither : dithers)
        for (TJPEGOutputType type : {jp8bit, jp4bit})
          for (int colours : {64, 16}) {
            // A 4-bit pixel can index no more than 16 colours, so the 64-colour case exists for
            // 8-bit output alone.
            if (type == jp4bit && colours != 16) continue;
            SCOPED_TRACE(std::string(s.name) + (twoPass ? " two-pass " : " one-pass ") + dither.name +
                         (type == jp4bit ? " 4bit" : " 8bit ") + std::to_string(colours));
            // All three settings are assigned for every combination because the shared
            // decompressor keeps the values of the previous one.
            d.TwoPassQuantize = twoPass;
            d.DitherMode = dither.mode;
            d.ColoursIn8bitMode = colours;
            const BitmapFile ours = DecodeToBitmap(d, jpeg, type);
            EXPECT_EQ(ours.bitCount, type == jp4bit ? 4 : 8);
            // The colour count is an upper limit, as the quantizer may settle on fewer.
            EXPECT_LE(ours.clrUsed, static_cast<std::uint32_t>(colours));
            // The arguments must mirror the settings above: one-pass, ordered, 16 colours gives
            // "-bmp -colors 16 -onepass -dither ordered".
            const std::string args =
                "-bmp -colors " + std::to_string(colours) + (twoPass ? "" : " -onepass") + " -dither " + dither.name;
            // Resolved colours are compared rather than raw indices, so differing palette order or
            // file layout would not count as a difference.
            ExpectSameColours(ours, TestSupport::ParseBitmapFile(TestSupport::Djpeg(jpeg, args)));
          }
  }
}

TEST_F(DIBOutput, ScaledOutputEqualsReferenceScaling) {
  const Bytes jpeg = PhotoJPEG(67, 45, "-sample 2x2");
  for (auto [num, denom] : {std::pair{1u, 2u}, {3u, 4u}, {1u, 8u}, {2u, 1u}}) {
    SCOPED_TRACE(std::to_string(num) + "/" + std::to_string(denom));
    auto in = StreamOf(jpeg);
    d.OpenStream(in.get());
    // The scale is set after the header has been read, which resets it in the codec, and before
    // the size is requested, so that the buffer fits the scaled image. At 1/2 the 67 x 45 picture
    // becomes 34 x 23, because the codec rounds up.
    d.Setcinfoscale_num(num);
    d.Setcinfoscale_denom(denom);
    const Classes::Integer size = d.GetDIBitsSize(jp24bit);
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(size));
    std::vector<std::uint8_t> info(static_cast<std::size_t>(d.GetBitmapInfoSize(jp24bit)));
    // This form of the call writes into the caller's buffers, so there is no global handle to
    // free.
    d.ReadDIBitmap(*reinterpret_cast<Windows::BITMAPINFO*>(info.data()), jp24bit, bits.data());
    d.CloseStream();
    const auto& h = reinterpret_cast<Windows::BITMAPINFO*>(info.data())->bmiHeader;
    const Image reference = TestSupport::DecodePnm(
        TestSupport::Djpeg(jpeg, "-pnm -scale " + std::to_string(num) + "/" + std::to_string(denom)));
    ASSERT_EQ(h.biWidth, reference.width);
    ASSERT_EQ(h.biHeight, reference.height);
    // Rounds the row up to a multiple of four bytes: 34 pixels take 102 bytes, and (102 + 3) & ~3
    // = 104.
    const std::size_t stride = (static_cast<std::size_t>(h.biWidth) * 3 + 3) & ~std::size_t{3};
    ASSERT_GE(bits.size(), stride * static_cast<std::size_t>(h.biHeight));
    int differing = 0;
    for (int y = 0; y < h.biHeight; ++y)
      for (int x = 0; x < h.biWidth; ++x) {
        const std::uint8_t* p =
            &bits[static_cast<std::size_t>(h.biHeight - 1 - y) * stride + static_cast<std::size_t>(x) * 3];
        // A DIB pixel starts with blue, which therefore goes into the low byte as it is. PnmBGR
        // does the swap for the reference side.
        if ((p[0] | p[1] << 8 | static_cast<std::uint32_t>(p[2]) << 16) != PnmBGR(reference, x, y)) ++differing;
      }
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(DIBOutput, BitmapFileSizesAndLayout) {
  // One pixel as 24 bits: stride 4, 40 bytes of information, 58 bytes in all.
  BitmapFile one = DecodeToBitmap(d, PhotoJPEG(1, 1), jp24bit);
  EXPECT_EQ(one.fileSize, 58u);
  // 14 bytes of file header plus 40 of bitmap header. A 24-bit file has no colour table, so the
  // pixels follow at once.
  EXPECT_EQ(one.offBits, 54u);
  EXPECT_EQ(one.bits.size(), 4u);

  // A colour image as grey: rows of Round4(width) bytes in a block of Round4(3 width) x height,
  // whose tail stays zero, behind 64 grey entries.
  const int w = 5, h = 3;
  const Bytes colour = PhotoJPEG(w, h);
  BitmapFile grey = DecodeToBitmap(d, colour, jpGrayscale);
  EXPECT_EQ(grey.bitCount, 8);
  EXPECT_EQ(grey.clrUsed, 64u);
  // 296 is the 40-byte header plus 64 table entries of 4 bytes.
  EXPECT_EQ(grey.offBits, 14u + 296u);
  EXPECT_EQ(grey.bits.size(), static_cast<std::size_t>(TJPEGBase::Round4(3 * w) * h));
  // For 5 x 3 the block has Round4(15) * 3 = 48 bytes, while the grey rows fill Round4(5) * 3 =
  // 24. Bytes 24 to 47 are the tail.
  for (std::size_t i = static_cast<std::size_t>(TJPEGBase::Round4(w) * h); i < grey.bits.size(); ++i)
    EXPECT_EQ(grey.bits[i], 0) << "tail byte " << i;

  // The grey table's telling entries.
  const std::pair<int, int> telling[] = {{0, 0}, {1, 6}, {8, 51}, {16, 99}, {32, 183}, {48, 237}, {63, 255}};
  // The ramp is not linear: entry 32 holds 183, where an even spread over 0 to 255 would give
  // about 130. Each entry is three equal colour bytes and a zero, so entry 8 starts at byte 32.
  for (auto [entry, value] : telling) {
    EXPECT_EQ(grey.colorTable[static_cast<std::size_t>(entry) * 4], value) << "entry " << entry;
    EXPECT_EQ(grey.colorTable[static_cast<std::size_t>(entry) * 4 + 1], value);
    EXPECT_EQ(grey.colorTable[static_cast<std::size_t>(entry) * 4 + 2], value);
    EXPECT_EQ(grey.colorTable[static_cast<std::size_t>(entry) * 4 + 3], 0);
  }

  // 8 bits: the file keeps all 256 slots while biClrUsed names the quantizer's colours.
  BitmapFile eight = DecodeToBitmap(d, colour, jp8bit);
  // 1064 is the 40-byte header plus 256 entries of 4 bytes, however few of them are used.
  EXPECT_EQ(eight.offBits, 14u + 1064u);
  EXPECT_LE(eight.clrUsed, 64u);
  EXPECT_GT(eight.clrUsed, 0u);

  // Width 3 at 4 bits: stride 4, the second byte's low nibble and the last two bytes zero.
  BitmapFile four = DecodeToBitmap(d, PhotoJPEG(3, 2), jp4bit);
  // 104 is the 40-byte header plus 16 entries of 4 bytes.
  EXPECT_EQ(four.offBits, 14u + 104u);
  ASSERT_EQ(four.bits.size() % 2, 0u);
  for (int row = 0; row < 2; ++row) {
    const std::uint8_t* r = &four.bits[static_cast<std::size_t>(row) * 4];
    // The first byte holds pixels 0 and 1, and pixel 2 takes the high nibble of the second. What
    // is left of the row must be zero rather than stale memory.
    EXPECT_EQ(r[1] & 0x0F, 0);
    EXPECT_EQ(r[2], 0);
    EXPECT_EQ(r[3], 0);
  }
}

TEST_F(DIBOutput, WhiteAndBlackAreTheGreyEnds) {
  for (std::uint8_t v : {std::uint8_t{255}, std::uint8_t{0}}) {
    Image flat{8, 8, 1, Bytes(64, v)};
    BitmapFile g = DecodeToBitmap(d, TestSupport::Cjpeg(flat, "-quality 100"), jpGrayscale);
    // The picture is one flat value, so any pixel will do; the first stored byte is the bottom
    // left one.
    const std::uint8_t index = g.bits[0];
    EXPECT_EQ(index, v ? 63 : 0);
    EXPECT_EQ(g.colorTable[index * 4u], v);
  }
}

TEST_F(DIBOutput, GreyImageRefusesColourOutputAndKeepsTheHeader) {
  const Bytes grey = PhotoJPEG(9, 7, "", 1);
  for (TJPEGOutputType type : {jp24bit, jp8bit, jp4bit}) {
    auto in = StreamOf(grey);
    d.OpenStream(in.get());
    // 1064 bytes have room for the largest colour table. The pixel buffer is sized for grey
    // output, so the refusal has to come before any colour row is written.
    std::vector<std::uint8_t> info(1064), bits(static_cast<std::size_t>(d.GetDIBitsSize(jpGrayscale)));
    auto& bi = *reinterpret_cast<Windows::BITMAPINFO*>(info.data());
    try {
      d.ReadDIBitmap(bi, type, bits.data());
      ADD_FAILURE() << "colour output of a grey image";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Image is Grayscale but colour output requested");
    }
    // The header is still there: grey output works without reading it again.
    d.ReadDIBitmap(bi, jpGrayscale, bits.data());
    EXPECT_EQ(bi.bmiHeader.biClrUsed, 64u);
    d.CloseStream();
  }
}

TEST_F(DIBOutput, FinalProgressReportIsAHundredPercent) {
  std::vector<int> seen;
  d.OnProgressReport = Classes::TNotifyEvent::Callable([&](TObject*) { seen.push_back(d.PercentDone()); });
  DecodeToBitmap(d, PhotoJPEG(16, 64), jp24bit);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  // With the last report excluded, every earlier one must be below 100, so completion is announced
  // exactly once. Writing i + 1 < size avoids subtracting from an unsigned size.
  for (std::size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_LT(seen[i], 100);
}

TEST_F(DIBOutput, AbortFromProgressEndsWithUserInterruptAndLeavesTheCodecUsable) {
  const Bytes jpeg = PhotoJPEG(32, 64);
  int events = 0;
  d.OnProgressReport = Classes::TNotifyEvent::Callable([&](TObject*) {
    // The fifth report falls in the middle of the decode, after output has begun. Any block
    // already allocated must be released on the way out, which the teardown count checks.
    if (++events == 5) d.Abort();
  });
  auto in = StreamOf(jpeg);
  Windows::BITMAPINFO bi{};
  HGLOBAL bits = 0;
  try {
    d.ReadDIBitmapFromStream(in.get(), bi, jp24bit, bits);
    ADD_FAILURE() << "no interrupt";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "User Interrupt");
  }
  // After the interrupt the codec is back in its start state and the stream is detached, so a new
  // image can be opened without further cleanup.
  EXPECT_EQ(d.Info().global_state, Jpeglib::DSTATE_START);
  EXPECT_EQ(d.Stream(), nullptr);
  // The handler refers to a local counter; removing it lets the next decode run without reports.
  d.OnProgressReport.Clear();
  // The same component decodes the next image.
  EXPECT_EQ(DecodeToBitmap(d, jpeg, jp24bit).width, 32);
}

TEST_F(DIBOutput, AbortDuringTwoPassFirstPassIsDiscarded) {
  // The first pass of two-pass quantization runs inside the codec's start call.
  const Bytes jpeg = PhotoJPEG(32, 32);
  bool asked = false;
  d.OnProgressReport = Classes::TNotifyEvent::Callable([&](TObject*) {
    // Abort is requested once, at the very first report. A second request in the output pass would
    // end the decode with an exception.
    if (!asked) {
      asked = true;
      d.Abort();
    }
  });
  EXPECT_NO_THROW(DecodeToBitmap(d, jpeg, jp8bit));
  // Without this check the test would also pass if no progress had been reported at all.
  EXPECT_TRUE(asked);
}

TEST_F(DIBOutput, ExceptionFromProgressReachesTheCallerUnchanged) {
  // A local type unrelated to the codec's own errors shows that the exception keeps its type on
  // the way through the decoder.
  struct Mine : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  d.OnProgressReport = Classes::TNotifyEvent::Callable([&](TObject*) { throw Mine("from the handler"); });
  auto in = StreamOf(PhotoJPEG(16, 16));
  Windows::BITMAPINFO bi{};
  HGLOBAL bits = 0;
  EXPECT_THROW(d.ReadDIBitmapFromStream(in.get(), bi, jp24bit, bits), Mine);
  EXPECT_EQ(d.Info().global_state, Jpeglib::DSTATE_START);
}

TEST_F(DIBOutput, FourComponentImagesDecodeLikeTheReference) {
  // A CMYK JPEG made with the library itself: Adobe-inverted, as such files usually are.
  const int w = 21, h = 13;
  Classes::TMemoryStream cmyk;
  {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // The library allocates the output buffer and may replace it as it grows. The pointer and size
    // are final after jpeg_finish_compress, and the buffer is the caller's to free.
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    // Must follow jpeg_set_defaults, which would choose plain CMYK storage for CMYK input. YCCK
    // makes the decoder convert the colours as well.
    jpeg_set_colorspace(&c, JCS_YCCK);
    c.write_Adobe_marker = TRUE;
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(w) * 4);
    while (c.next_scanline < c.image_height) {
      for (int x = 0; x < w; ++x) {
        // The factors keep all four channels within a byte for 21 x 13: x * 12 reaches 240, the
        // line term 228, 255 - x * 10 falls to 55, and the last channel ends at 236.
        row[x * 4u] = static_cast<unsigned char>(x * 12);
        row[x * 4u + 1] = static_cast<unsigned char>(c.next_scanline * 19);
        row[x * 4u + 2] = static_cast<unsigned char>(255 - x * 10);
        row[x * 4u + 3] = static_cast<unsigned char>(128 + c.next_scanline * 9);
      }
      JSAMPROW r = row.data();
      jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The bytes have to be written to the stream before the library's buffer is freed.
    cmyk.WriteBuffer(out, static_cast<int>(outSize));
    free(out);
  }
  const Bytes jpeg = BytesOf(cmyk);
  const BitmapFile ours = DecodeToBitmap(d, jpeg, jp24bit);
  EXPECT_EQ(ours.bitCount, 24);
  ExpectSameColours(ours, TestSupport::ParseBitmapFile(TestSupport::Djpeg(jpeg, "-bmp")));
  const BitmapFile grey = DecodeToBitmap(d, jpeg, jpGrayscale);
  EXPECT_EQ(grey.bitCount, 8);
  EXPECT_EQ(grey.clrUsed, 64u);
  // Four-component input has no quantized output: both palette types must fail with a message that
  // names CMYK.
  for (TJPEGOutputType type : {jp8bit, jp4bit}) {
    try {
      DecodeToBitmap(d, jpeg, type);
      ADD_FAILURE() << "quantized CMYK";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("CMYK"), std::string::npos) << e.Message();
    }
  }
}

TEST_F(DIBOutput, HugeHeaderIsRefusedBeforeAnyAllocation) {
  // A frame header of 65500 x 65500 pixels: its 24-bit block would not fit a 32-bit size.
  Bytes jpeg = PhotoJPEG(8, 8, "-sample 1x1");
  // Looks for the baseline frame header, FF C0. After the marker come two length bytes and one
  // precision byte, so height is at offsets 5 and 6 and width at 7 and 8, high byte first. The
  // loop bound keeps these writes inside the data.
  for (std::size_t i = 0; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      // 0xFFDC is 65500, the largest dimension the codec itself accepts, so the refusal has to
      // come from the DIB size. That would be 196500 * 65500 = 12,870,750,000 bytes, against a
      // 32-bit limit of 4,294,967,295.
      jpeg[i + 5] = 0xFF;
      jpeg[i + 6] = 0xDC;  // height
      jpeg[i + 7] = 0xFF;
      jpeg[i + 8] = 0xDC;  // width
      break;
    }
  auto in = StreamOf(jpeg);
  Windows::BITMAPINFO bi{};
  HGLOBAL bits = 0;
  try {
    d.ReadDIBitmapFromStream(in.get(), bi, jp24bit, bits);
    ADD_FAILURE() << "huge image accepted";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("too large"), std::string::npos) << e.Message();
  }
}

TEST_F(DIBOutput, ConvertToDIBWritesTheCheckedInFiles) {
  // Bitmap files written before the writer moved to the platform, byte for byte: every colour-table
  // slot of GetBitmapInfoSize, the header as ReadDIBitmap fills it, the whole pixel block with its
  // zero surplus (colour images as 8-bit and grey output), odd widths, grey and CMYK sources.
  const std::string dir = "tests/codec/fixtures/bitmapfiles/";
  struct Case {
    const char* jpeg;
    TJPEGOutputType type;
    const char* file;
  };
  const Case cases[] = {
      {"colour", jp24bit, "colour-24bit"},    {"colour", jp8bit, "colour-8bit"},  {"colour", jp4bit, "colour-4bit"},
      {"colour", jpGrayscale, "colour-grey"}, {"grey", jpGrayscale, "grey-grey"}, {"cmyk", jp24bit, "cmyk-24bit"},
      {"cmyk", jpGrayscale, "cmyk-grey"},
  };
  // One decompressor at its initial settings handles all cases in turn, so the expected files also
  // depend on those defaults and on no state passing from one case to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto in = StreamOf(TestSupport::ReadFile(TestSupport::SourceDir() + "/" + dir + c.jpeg + ".jpg"));
    Classes::TMemoryStream out;
    d.ConvertToDIB(in.get(), &out, c.type);
    // An empty result means the files are identical; otherwise the returned text appears in the
    // failure message.
    EXPECT_EQ(TestSupport::DifferenceFromFile(BytesOf(out), dir + c.file + ".bmp"), "");
  }
}
