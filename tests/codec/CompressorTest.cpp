// The compressor: settings, markers, the stream destination and DIB input.
#include <gtest/gtest.h>

#include <cstring>

#include "CodecFixtures.hpp"

using namespace ZelPlatform;

using namespace Zeljpeg;
using namespace CodecFixtures;
using TestSupport::Image;

namespace {

// The offset of the first marker `code` in `jpeg`, or npos.
std::size_t FindMarker(const Bytes& jpeg, int code) {
  // Starts behind the two SOI bytes and hops from segment to segment. A segment at 2 with length
  // 16 ends at 2 + 2 + 16 = 20, where the next marker must be. Payload bytes that look like a
  // marker are therefore not mistaken for one.
  std::size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    // The comparison comes before the stop at SOS, so 0xDA itself can be found. Behind SOS comes
    // entropy-coded data, which has no segment lengths to follow.
    if (jpeg[i + 1] == code) return i;
    if (jpeg[i + 1] == 0xDA) break;
    i += 2 + (static_cast<std::size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3]);
  }
  return std::string::npos;
}

// Markers before the first scan, in order.
std::vector<int> MarkerCodes(const Bytes& jpeg) {
  std::vector<int> codes;
  std::size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    // The code is stored before the stop, so the list ends with 0xDA when the walk reaches a scan.
    codes.push_back(jpeg[i + 1]);
    if (jpeg[i + 1] == 0xDA) break;
    i += 2 + (static_cast<std::size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3]);
  }
  return codes;
}

const DIB& SmallPhoto() {
  // Built on first use and shared by the tests, hence const. Its 31 rows matter to the progress
  // test, which counts events per row.
  static const DIB dib = DIB24(TestSupport::MakePhotoLike(45, 31));
  return dib;
}

}  // namespace

TEST(Compressor, InitialPropertyValues) {
  // The tests construct their compressor with a null owner, so its lifetime is that of the local
  // variable.
  TJPEGFileCompressor c(nullptr);
  EXPECT_EQ(c.Quality(), 75);
  EXPECT_TRUE(c.WriteAllTables);
  EXPECT_EQ(c.Getcinfoinput_components(), 3);
  EXPECT_EQ(c.Getcinfodata_precision(), 8);
  EXPECT_EQ(c.Getcinfojpeg_color_space(), JCS_YCbCr);
  EXPECT_TRUE(c.Getcinfowrite_JFIF_header());
  EXPECT_FALSE(c.Getcinfowrite_Adobe_marker());
  EXPECT_EQ(c.Getcinfodensity_unit(), 0);
  EXPECT_EQ(c.GetcinfoX_density(), 1);
  EXPECT_EQ(c.GetcinfoY_Density(), 1);
  EXPECT_DOUBLE_EQ(c.Getcinfoinput_gamma(), 1.0);
  EXPECT_EQ(c.Getcinfodct_method(), JDCT_ISLOW);
  EXPECT_FALSE(c.Getcinfooptimize_coding());
  EXPECT_EQ(c.Getcinforestart_interval(), 0u);
  EXPECT_EQ(c.BufSize(), 4096);
  EXPECT_EQ(c.GetFreeIn(), 4096);
  EXPECT_TRUE(c.Comment.empty());
  EXPECT_FALSE(c.GrayscaleOutput);
  EXPECT_FALSE(c.ProgressiveJPEG);
}

TEST(Compressor, TwentyFourBitOutputEqualsTheReferenceEncoder) {
  const Image img = TestSupport::MakePhotoLike(67, 41);
  const DIB dib = DIB24(img);
  struct Case {
    const char* cjpeg;
    std::function<void(TJPEGFileCompressor&)> set;
  };
  // Each case pairs cjpeg arguments with the property calls that must have the same effect. At
  // quality 10 some scaled quantization values exceed 255; cjpeg limits them to 8 bits only with
  // -baseline, so the switch is needed for the two outputs to agree.
  const Case cases[] = {
      {"", [](TJPEGFileCompressor&) {}},
      {"-quality 90", [](TJPEGFileCompressor& c) { c.SetQuality(90); }},
      {"-quality 30", [](TJPEGFileCompressor& c) { c.SetQuality(30); }},
      {"-quality 10 -baseline", [](TJPEGFileCompressor& c) { c.SetQuality(10); }},
      {"-grayscale", [](TJPEGFileCompressor& c) { c.GrayscaleOutput = true; }},
      {"-progressive", [](TJPEGFileCompressor& c) { c.ProgressiveJPEG = true; }},
      {"-optimize", [](TJPEGFileCompressor& c) { c.Setcinfooptimize_coding(true); }},
      {"-restart 2B", [](TJPEGFileCompressor& c) { c.Setcinforestart_interval(2); }},
      {"-restart 1", [](TJPEGFileCompressor& c) { c.Setcinforestart_in_rows(1); }},
      {"-smooth 30", [](TJPEGFileCompressor& c) { c.Setcinfosmoothing_factor(30); }},
      {"-dct fast", [](TJPEGFileCompressor& c) { c.Setcinfodct_method(JDCT_IFAST); }},
      {"-dct float", [](TJPEGFileCompressor& c) { c.Setcinfodct_method(JDCT_FLOAT); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cjpeg);
    // A new compressor per case keeps one case's settings out of the next.
    TJPEGFileCompressor c(nullptr);
    k.set(c);
    // Whole files are compared byte for byte, so headers, tables and marker order must match as
    // well as the coded pixels.
    EXPECT_EQ(Compress(c, dib), TestSupport::Cjpeg(img, k.cjpeg));
  }
}

TEST(Compressor, PaletteDIBsGiveTheSameJPEGAsTheir24BitExpansion) {
  const std::vector<std::array<std::uint8_t, 3>> palette = {
      {255, 0, 0},   {0, 255, 0},  {0, 0, 255},   {10, 200, 90}, {250, 250, 250}, {0, 0, 0},
      {128, 64, 32}, {7, 77, 177}, {33, 99, 222}, {200, 10, 10}, {90, 90, 90},    {1, 2, 3},
      {40, 180, 40}, {60, 0, 120}, {255, 255, 0}, {0, 255, 255}};
  for (int bits : {4, 8})
    for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {5, 7}, {6, 1}, {17, 9}}) {
      SCOPED_TRACE(std::to_string(bits) + " bits " + std::to_string(w) + "x" + std::to_string(h));
      std::vector<std::uint8_t> indices(static_cast<std::size_t>(w) * h);
      // Spreads the indices over the palette instead of repeating a short run: the first four are
      // 0, 7, 14 and 6. The palette has 16 entries, so an index also fits into 4 bits.
      for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<std::uint8_t>((i * 7 + i / 3) % palette.size());
      Image expanded{w, h, 3, Bytes(static_cast<std::size_t>(w) * h * 3)};
      for (std::size_t i = 0; i < indices.size(); ++i) {
        // The colour table holds blue, green, red.
        expanded.pixels[i * 3] = palette[indices[i]][2];
        expanded.pixels[i * 3 + 1] = palette[indices[i]][1];
        expanded.pixels[i * 3 + 2] = palette[indices[i]][0];
      }
      TJPEGFileCompressor c(nullptr);
      // Both DIBs go through the same compressor, so the settings are equal and a difference can
      // come only from the input format or from state left by the other run.
      EXPECT_EQ(Compress(c, PaletteDIB(bits, w, h, palette, indices)), Compress(c, DIB24(expanded)));
    }
}

TEST(Compressor, ColourTableEntriesAreBlueGreenRed) {
  // A single table entry with only its first byte set fills the whole picture. If the order were
  // read as red first, the decoded picture would be red instead of blue.
  const DIB dib = PaletteDIB(8, 8, 8, {{255, 0, 0}}, std::vector<std::uint8_t>(64, 0));
  TJPEGFileCompressor c(nullptr);
  const Image back = TestSupport::DecodePnm(TestSupport::Djpeg(Compress(c, dib), "-pnm"));
  // JPEG is lossy, so the channels are checked against bounds rather than exact values. The
  // picture has one colour, so its first pixel is enough.
  EXPECT_LT(back.pixels[0], 10);   // red
  EXPECT_LT(back.pixels[1], 10);   // green
  EXPECT_GT(back.pixels[2], 245);  // blue
}

TEST(Compressor, QualityIsStoredUnchangedAndLimitedByTheLibrary) {
  // Computes the expected luminance table with libjpeg directly, apart from the component under
  // test. The input colour space must be set before jpeg_set_defaults, which derives the JPEG
  // colour space from it.
  auto tables = [](int quality) {
    jpeg_compress_struct ref{};
    jpeg_error_mgr err{};
    ref.err = jpeg_std_error(&err);
    jpeg_create_compress(&ref);
    ref.in_color_space = JCS_RGB;
    ref.input_components = 3;
    jpeg_set_defaults(&ref);
    jpeg_set_quality(&ref, quality, TRUE);
    // The values are copied out here because jpeg_destroy_compress frees the table they are in.
    std::vector<unsigned> q(ref.quant_tbl_ptrs[0]->quantval, ref.quant_tbl_ptrs[0]->quantval + 64);
    jpeg_destroy_compress(&ref);
    return q;
  };
  // libjpeg limits quality to 1 to 100 when it scales the tables. The property must still return
  // 150 or 0, while the table equals the one for 100 or 1.
  for (auto [set, effective] : {std::pair{150, 100}, {0, 1}}) {
    TJPEGFileCompressor c(nullptr);
    c.SetQuality(set);
    EXPECT_EQ(c.Quality(), set);
    const auto* t = c.Info().quant_tbl_ptrs[0]->quantval;
    EXPECT_EQ(std::vector<unsigned>(t, t + 64), tables(effective));
  }
  // A table put in place earlier is replaced by the next quality setting.
  TJPEGFileCompressor c(nullptr);
  std::vector<unsigned> flat(64, 3);
  // A scale of 100 percent leaves the flat value 3 as it is. The value is checked first, so that
  // the comparison after SetQuality proves a replacement.
  c.AddQuantTable(0, flat.data(), 100, true);
  EXPECT_EQ(c.Info().quant_tbl_ptrs[0]->quantval[5], 3);
  c.SetQuality(50);
  const auto* t = c.Info().quant_tbl_ptrs[0]->quantval;
  EXPECT_EQ(std::vector<unsigned>(t, t + 64), tables(50));
}

TEST(Compressor, CommentAndMarkers) {
  TJPEGFileCompressor c(nullptr);
  c.Comment = "abc";
  Bytes jpeg = Compress(c, SmallPhoto());
  const std::size_t app0 = FindMarker(jpeg, 0xE0);
  ASSERT_EQ(app0, 2u);
  // Steps over the marker and the stated length to the next segment, where the comment must begin:
  // FF FE, then length 5 for two length bytes and three characters.
  const std::size_t afterApp0 = app0 + 2 + (static_cast<std::size_t>(jpeg[app0 + 2]) << 8 | jpeg[app0 + 3]);
  EXPECT_EQ(Bytes(jpeg.begin() + static_cast<long>(afterApp0), jpeg.begin() + static_cast<long>(afterApp0) + 7),
            (Bytes{0xFF, 0xFE, 0x00, 0x05, 'a', 'b', 'c'}));

  c.Comment.clear();
  EXPECT_EQ(FindMarker(Compress(c, SmallPhoto()), 0xFE), std::string::npos) << "empty comment";
  // The length field has 16 bits and counts itself: 65534 + 2 = 65536 does not fit, while 65533 +
  // 2 = 65535 just does. An oversized comment is left out and the compression still succeeds.
  c.Comment.assign(65534, 'x');
  EXPECT_EQ(FindMarker(Compress(c, SmallPhoto()), 0xFE), std::string::npos) << "oversized comment skipped";
  c.Comment.assign(65533, 'x');
  EXPECT_NE(FindMarker(Compress(c, SmallPhoto()), 0xFE), std::string::npos) << "largest comment written";

  c.Comment = "c";
  const Bytes big(65534, 'b');
  // The handler runs during Compress, and the sender must be the compressor itself. The oversized
  // marker stands between two valid ones to show that skipping it does not stop those that follow.
  c.OnWriteMarkers = TNotifyEvent::Callable([&](TObject* sender) {
    EXPECT_EQ(sender, &c);
    c.WriteMarker(0xE1, "one", 3);
    c.WriteMarker(0xE5, big.data(), static_cast<Cardinal>(big.size()));  // skipped
    c.WriteMarker(0xE2, "two", 3);
  });
  jpeg = Compress(c, SmallPhoto());
  const std::vector<int> codes = MarkerCodes(jpeg);
  // Guards the begin() + 4 below, which would run past a shorter list.
  ASSERT_GE(codes.size(), 4u);
  // The order is fixed: JFIF header, comment, then the handler's markers in the order of its
  // calls.
  EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + 4), (std::vector<int>{0xE0, 0xFE, 0xE1, 0xE2}));
}

TEST(Compressor, WriteMarkerOutsideTheEventIsRefusedAndTheComponentStaysUsable) {
  TJPEGFileCompressor c(nullptr);
  // A try block is used because the message matters too; ADD_FAILURE is reached only if the call
  // returns without throwing. State 100 is libjpeg's CSTATE_START, in which no compression is
  // running and no marker can be written.
  try {
    c.WriteMarker(0xE1, "x", 1);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Improper call to JPEG library in state 100");
  }
  EXPECT_NO_THROW(Compress(c, SmallPhoto()));
}

TEST(Compressor, OptionsThatWouldNotSurviveTheColourSpaceCallTakeEffect) {
  TJPEGFileCompressor c(nullptr);
  // In libjpeg, jpeg_set_colorspace switches the JFIF header back on for YCbCr. A false set by the
  // user therefore reaches the output only if it is applied after that call.
  c.Setcinfowrite_JFIF_header(false);
  EXPECT_EQ(FindMarker(Compress(c, SmallPhoto()), 0xE0), std::string::npos) << "no JFIF header";
  c.Setcinfowrite_JFIF_header(true);
  c.Setcinfodensity_unit(1);
  c.SetcinfoX_density(300);
  c.SetcinfoY_Density(150);
  const Bytes jpeg = Compress(c, SmallPhoto());
  const std::size_t app0 = FindMarker(jpeg, 0xE0);
  ASSERT_NE(app0, std::string::npos);
  // Offsets count from the marker: 2 bytes of marker, 2 of length, 5 of "JFIF" with its zero and 2
  // of version put the density unit at 11. The two densities follow, high byte first: 300 is 1 <<
  // 8 | 44.
  EXPECT_EQ(jpeg[app0 + 11], 1);
  EXPECT_EQ(jpeg[app0 + 12] << 8 | jpeg[app0 + 13], 300);
  EXPECT_EQ(jpeg[app0 + 14] << 8 | jpeg[app0 + 15], 150);
  // The colour space and the Adobe marker follow the output setting.
  c.Setcinfowrite_Adobe_marker(true);
  c.Setcinfojpeg_color_space(JCS_RGB);
  // The result is discarded, because the properties are what is checked: compressing replaces both
  // settings made above with those that belong to YCbCr output.
  Compress(c, SmallPhoto());
  EXPECT_FALSE(c.Getcinfowrite_Adobe_marker());
  EXPECT_EQ(c.Getcinfojpeg_color_space(), JCS_YCbCr);
  c.GrayscaleOutput = true;
  Compress(c, SmallPhoto());
  EXPECT_EQ(c.Getcinfojpeg_color_space(), JCS_GRAYSCALE);
}

TEST(Compressor, ProgressiveSetBackToFalseGivesBaselineAgain) {
  TJPEGFileCompressor c(nullptr);
  c.ProgressiveJPEG = true;
  EXPECT_NE(FindMarker(Compress(c, SmallPhoto()), 0xC2), std::string::npos);
  c.ProgressiveJPEG = false;
  const Bytes jpeg = Compress(c, SmallPhoto());
  EXPECT_NE(FindMarker(jpeg, 0xC0), std::string::npos);
  EXPECT_EQ(FindMarker(jpeg, 0xC2), std::string::npos);
  // libjpeg turns optimize_coding on by itself for progressive files. If that leaked into the
  // property, later baseline files would get optimized tables and differ from those of a new
  // compressor.
  EXPECT_FALSE(c.Getcinfooptimize_coding()) << "the user's setting survives progressive coding";
  TJPEGFileCompressor fresh(nullptr);
  EXPECT_EQ(jpeg, Compress(fresh, SmallPhoto()));

  // Optimized tables of a flat image lack codes that a photo needs: they must not linger either.
  const DIB flat = DIB24(Image{16, 16, 3, Bytes(16 * 16 * 3, 128)});
  // The flat picture is compressed with optimization on the same compressor, which fits the
  // Huffman tables to very few symbols. The photo must then be coded with the standard tables
  // again, as the comparison with an unused history shows.
  c.Setcinfooptimize_coding(true);
  Compress(c, flat);
  c.Setcinfooptimize_coding(false);
  EXPECT_EQ(Compress(c, SmallPhoto()), Compress(fresh, SmallPhoto()));
}

TEST(Compressor, AbbreviatedDatastreamHasNoTables) {
  TJPEGFileCompressor c(nullptr);
  c.WriteAllTables = false;
  const Bytes jpeg = Compress(c, SmallPhoto());
  // 0xDB marks quantization tables and 0xC4 Huffman tables; both would stand before the scan,
  // where FindMarker looks.
  EXPECT_EQ(FindMarker(jpeg, 0xDB), std::string::npos);
  EXPECT_EQ(FindMarker(jpeg, 0xC4), std::string::npos);
}

TEST(Compressor, StreamWrites) {
  TJPEGFileCompressor c(nullptr);
  {
    RecordingStream s;
    c.SaveDIBitmapToStream(&s, SmallPhoto().Info(), SmallPhoto().bits.data());
    // The photo's JPEG must stay below the initial 4096-byte buffer for this to hold; a larger
    // fixture would need more writes.
    EXPECT_EQ(s.writes.size(), 1u) << "a JPEG shorter than the buffer goes in one write";
    // After the run the whole buffer counts as free again, which the SetBufSize calls below depend
    // on.
    EXPECT_EQ(c.GetFreeIn(), c.BufSize());
  }
  const auto length = static_cast<int>(Compress(c, SmallPhoto()).size());
  {
    // Picks a buffer size that divides the length exactly. A length of 1000 gives 500 and the
    // writes 500, 500, 0; an odd length of 1001 gives 1001 and the writes 1001, 0.
    c.SetBufSize(length / 2 * 2 == length ? length / 2 : length);
    RecordingStream s;
    c.SaveDIBitmapToStream(&s, SmallPhoto().Info(), SmallPhoto().bits.data());
    ASSERT_FALSE(s.writes.empty());
    EXPECT_EQ(s.writes.back(), 0) << "an exact multiple ends with a write of 0 bytes";
    EXPECT_EQ(static_cast<int>(s.Size()), length);
  }
  {
    c.SetBufSize(1);
    RecordingStream s;
    c.SaveDIBitmapToStream(&s, SmallPhoto().Info(), SmallPhoto().bits.data());
    EXPECT_EQ(static_cast<int>(s.Size()), length);
    // Counts only the writes of 1 byte, so a closing write of 0 bytes does not disturb the result.
    EXPECT_EQ(std::count(s.writes.begin(), s.writes.end(), 1), length);
  }
  {
    // Written at the stream's position; what is before stays, nothing is truncated.
    c.SetBufSize(4096);
    Classes::TMemoryStream s;
    // The tail of 100000 bytes is longer than the JPEG, so a truncation after the last write would
    // show in the size.
    const Bytes before(100, 7), after(100000, 9);
    s.WriteBuffer(before.data(), 100);
    s.WriteBuffer(after.data(), 100000);
    s.SetPosition(100);
    c.SaveDIBitmapToStream(&s, SmallPhoto().Info(), SmallPhoto().bits.data());
    EXPECT_EQ(s.Position(), 100 + length);
    EXPECT_EQ(s.Size(), 100100);
    // Byte 99 is the last one before the start position and keeps its 7; byte 100 was a 9 and is
    // now the first byte of SOI.
    EXPECT_EQ(static_cast<const std::uint8_t*>(s.Memory())[99], 7);
    EXPECT_EQ(static_cast<const std::uint8_t*>(s.Memory())[100], 0xFF);
  }
}

TEST(Compressor, ShortWritesFailTheCompression) {
  TJPEGFileCompressor c(nullptr);
  const int length = static_cast<int>(Compress(c, SmallPhoto()).size());
  // With 4096 the only data write comes up 10 bytes short. With 256 the limit is reached after
  // earlier writes have succeeded, so the failure comes with part of the file already in the
  // stream.
  for (int bufSize : {256, 4096}) {
    SCOPED_TRACE(bufSize);
    c.SetBufSize(bufSize);
    RecordingStream s(length - 10);
    EXPECT_THROW(c.SaveDIBitmapToStream(&s, SmallPhoto().Info(), SmallPhoto().bits.data()), Classes::EWriteError);
    // Failure must return the codec to its start state and let go of the stream, a local that is
    // about to be destroyed.
    EXPECT_EQ(c.Info().global_state, Jpeglib::CSTATE_START);
    EXPECT_EQ(c.Stream(), nullptr);
    EXPECT_EQ(static_cast<int>(Compress(c, SmallPhoto()).size()), length) << "the next compression works";
  }
}

TEST(Compressor, BufferSizeRules) {
  TJPEGFileCompressor c(nullptr);
  EXPECT_NO_THROW(c.SetBufSize(100));
  EXPECT_EQ(c.GetFreeIn(), 100);
  // The refused size is not rolled back: BufSize is 0 afterwards, so a usable size has to be set
  // before the next compression.
  EXPECT_THROW(c.SetBufSize(0), SysUtils::EOutOfMemory);
  EXPECT_EQ(c.BufSize(), 0);
  EXPECT_NO_THROW(c.SetBufSize(512));

  // From a progress event while the buffer holds unwritten bytes, and at any moment of a compression.
  int events = 0;
  c.OnProgressReport = TNotifyEvent::Callable([&](TObject*) {
    // The third of the photo's row events comes in the middle of the compression. The exception
    // raised by SetBufSize leaves through the handler and ends Compress.
    if (++events == 3) c.SetBufSize(1024);
  });
  try {
    Compress(c, SmallPhoto());
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot change buffer size while buffer is in use");
  }
  // Here, unlike with size 0 above, the old size stays in force.
  EXPECT_EQ(c.BufSize(), 512);
  EXPECT_EQ(c.Info().global_state, Jpeglib::CSTATE_START);
  // The failed compression's unwritten bytes are dropped with it, so the buffer is free again.
  EXPECT_EQ(c.GetFreeIn(), 512);
  // The handler has to go before the next run, since it refers to the local counter and would
  // still be called.
  c.OnProgressReport.Clear();
  EXPECT_NO_THROW(c.SetBufSize(1024));
  Compress(c, SmallPhoto());
}

TEST(Compressor, AbortFromProgressEndsWithUserInterrupt) {
  TJPEGFileCompressor c(nullptr);
  // A hundred rows leave plenty of work after the tenth event, so a late stop would show in the
  // count.
  const DIB dib = DIB24(TestSupport::MakePhotoLike(40, 100));
  int events = 0;
  c.OnProgressReport = TNotifyEvent::Callable([&](TObject*) {
    if (++events == 10) c.Abort();
  });
  RecordingStream s;
  try {
    c.SaveDIBitmapToStream(&s, dib.Info(), dib.bits.data());
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "User Interrupt");
  }
  // Neither a further row event nor the closing one is reported after Abort.
  EXPECT_EQ(events, 10) << "stopped after the current row";
  EXPECT_EQ(c.Info().global_state, Jpeglib::CSTATE_START);
  EXPECT_EQ(c.Stream(), nullptr);
  c.OnProgressReport.Clear();
  Compress(c, SmallPhoto());
}

TEST(Compressor, ProgressEndsAtAHundred) {
  TJPEGFileCompressor c(nullptr);
  std::vector<int> seen;
  c.OnProgressReport = TNotifyEvent::Callable([&](TObject*) { seen.push_back(c.PercentDone()); });
  Compress(c, SmallPhoto());
  // The photo has 31 rows, so 32 events are expected. The size is asserted first because back()
  // needs a non-empty vector.
  ASSERT_EQ(seen.size(), 31u + 1u) << "once per row, then once more";
  EXPECT_EQ(seen.back(), 100);
}

TEST(Compressor, AnExceptionFromTheMarkerHandlerLeavesTheCodecReady) {
  TJPEGFileCompressor c(nullptr);
  // The thrown type is a plain standard exception, not the library's Exception, and must reach the
  // caller with its type unchanged.
  c.OnWriteMarkers = TNotifyEvent::Callable([](TObject*) { throw std::logic_error("handler"); });
  EXPECT_THROW(Compress(c, SmallPhoto()), std::logic_error);
  EXPECT_EQ(c.Info().global_state, Jpeglib::CSTATE_START);
  c.OnWriteMarkers.Clear();
  TJPEGFileCompressor fresh(nullptr);
  // Equality with a new compressor shows that nothing of the interrupted run is left in the codec.
  EXPECT_EQ(Compress(c, SmallPhoto()), Compress(fresh, SmallPhoto()));
}

TEST(Compressor, RefusedDIBsWriteNothing) {
  struct Case {
    int bits;
    Windows::DWORD headerSize, compression;
    int width, height;
    std::string message;
  };
  // Each case has one property that is refused and is otherwise acceptable, so the message names
  // the cause. A negative height is how Windows marks a top-down DIB.
  const Case cases[] = {
      {1, 40, 0, 4, 4, "Unable to compress at 1 bit resolution"},
      {16, 40, 0, 4, 4, "Unable to compress at 16 bit resolution"},
      {32, 40, 0, 4, 4, "Unable to compress at 32 bit resolution"},
      {24, 124, 0, 4, 4, "Unable to compress a bitmap with a 124 byte header"},
      {8, 40, Windows::BI_RLE8, 4, 4, "Unable to compress a compressed bitmap"},
      {24, 40, 0, 0, 4, "Unable to compress a bitmap of 0 x 4 pixels"},
      {24, 40, 0, 4, -4, "Unable to compress a bitmap of 4 x -4 pixels"},
  };
  // One compressor serves the whole table, so each refusal must also leave it fit for the next
  // case.
  TJPEGFileCompressor c(nullptr);
  for (const Case& k : cases) {
    // Has room for a header and 256 colours, so reading a full table for any of these depths stays
    // inside the buffer.
    std::vector<std::uint8_t> info(40 + 4 * 256, 0);
    auto& h = reinterpret_cast<Windows::BITMAPINFO*>(info.data())->bmiHeader;
    h.biSize = k.headerSize;
    h.biWidth = k.width;
    h.biHeight = k.height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<Windows::WORD>(k.bits);
    h.biCompression = k.compression;
    std::vector<std::uint8_t> bits(4096, 0);
    RecordingStream s;
    try {
      c.SaveDIBitmapToStream(&s, *reinterpret_cast<Windows::BITMAPINFO*>(info.data()), bits.data());
      ADD_FAILURE() << k.message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), k.message);
    }
    // The refusal must come before the first output byte; not even SOI may be in the stream.
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(c.Stream(), nullptr);
    EXPECT_EQ(c.Info().global_state, Jpeglib::CSTATE_START);
  }
}

TEST(Compressor, DefaultCompressorBookkeeping) {
  // The pointer is global, so this needs every compressor made earlier to be destroyed. The
  // assertion stops the test early if one is still alive.
  ASSERT_EQ(DefaultCompressor, nullptr);
  // Made with new and deleted by hand, because the order of destruction is what is tested. The
  // first compressor takes the empty place and a second one does not displace it.
  auto* first = new TJPEGStreamCompressor(nullptr);
  EXPECT_EQ(DefaultCompressor, first);
  auto* second = new TJPEGFileCompressor(nullptr);
  EXPECT_EQ(DefaultCompressor, first);
  delete first;
  // The second compressor still exists here but does not move up; the place stays empty until the
  // next one is constructed.
  EXPECT_EQ(DefaultCompressor, nullptr) << "not handed on";
  auto* third = new TJPEGFileCompressor(nullptr);
  EXPECT_EQ(DefaultCompressor, third);
  delete second;
  delete third;
  EXPECT_EQ(DefaultCompressor, nullptr);
}

TEST(Compressor, BitmapDescriptionsAtEachResolution) {
  struct Case {
    int planes, bitsPixel;
    TBitmapResolution resolution;
    int bitCount, infoSize;
  };
  // The info size is 40 bytes of header plus 4 per colour: 48 for 1 bit, 104 for 4, 1064 for 8 and
  // 40 for 24, which has no table. By default, depths of 16 and 32 bits become 24, and four planes
  // of 1 bit count as 4 bits.
  const Case cases[] = {
      {1, 1, bmDefault, 1, 48},   {1, 1, bm16Colour, 4, 104}, {1, 1, bm256Colour, 8, 1064},
      {1, 1, bm24bit, 24, 40},    {1, 4, bmDefault, 4, 104},  {4, 1, bmDefault, 4, 104},
      {1, 8, bmDefault, 8, 1064}, {1, 8, bm16Colour, 4, 104}, {1, 16, bmDefault, 24, 40},
      {1, 24, bmDefault, 24, 40}, {1, 32, bmDefault, 24, 40}, {1, 32, bm256Colour, 8, 1064},
  };
  TJPEGFileCompressor c(nullptr);
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.planes * k.bitsPixel) + " bits, resolution " + std::to_string(k.resolution));
    // Replaces the global describer, so the handle 77 needs no real bitmap behind it. The lambda
    // refers to this iteration's case and must be taken out again before the iteration ends; the
    // checks in between are EXPECTs, which do not leave the loop body early.
    auto previous = SetBitmapDescriber([&](Classes::Integer handle, Windows::BITMAP& bm) {
      EXPECT_EQ(handle, 77);
      bm.bmWidth = 10;
      bm.bmHeight = 2;
      bm.bmPlanes = static_cast<Windows::WORD>(k.planes);
      bm.bmBitsPixel = static_cast<Windows::WORD>(k.bitsPixel);
    });
    BITMAPINFOHEADER h;
    c.GetBitmapInfoHeader(77, k.resolution, h);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 10);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, k.bitCount);
    EXPECT_EQ(h.biCompression, Windows::BI_RGB);
    // Rows are rounded up to 32 bits: at 4 bits, 10 pixels give (40 + 31) / 32 = 2 words, or 8
    // bytes, and 16 for both rows. At 24 bits it is 271 / 32 = 8 words, 32 bytes a row and 64 in
    // all.
    EXPECT_EQ(h.biSizeImage, static_cast<Windows::DWORD>((10 * k.bitCount + 31) / 32 * 4 * 2));
    Classes::Integer infoSize = 0;
    Cardinal imageSize = 0;
    c.GetDIBSizes(77, k.resolution, infoSize, imageSize);
    EXPECT_EQ(infoSize, k.infoSize);
    EXPECT_EQ(imageSize, h.biSizeImage);
    SetBitmapDescriber(previous);
  }
  // 32 bits at the default resolution, 10 x 2: 64 bytes of pixels.
}

TEST(Compressor, PublishedPropertiesAndFormRoundTrip) {
  std::vector<std::string> names;
  for (const auto* p : TJPEGFileCompressor::StaticClassInfo()->AllProperties()) names.push_back(p->Name);
  // The whole list is compared, so adding, renaming or moving a published property makes this
  // fail.
  EXPECT_EQ(names, (std::vector<std::string>{"Name",
                                             "Tag",
                                             "Warnings",
                                             "Trace_Level",
                                             "PercentDone",
                                             "GrayscaleOutput",
                                             "Comment",
                                             "Quality",
                                             "InputGamma",
                                             "ProgressiveJPEG",
                                             "DCTMethod",
                                             "OptimizeCoding",
                                             "RestartInterval",
                                             "RestartInRows",
                                             "SmoothingFactor",
                                             "WriteJFIFHeader",
                                             "DensityUnit",
                                             "X_Density",
                                             "Y_Density",
                                             "WriteAllTables",
                                             "OnProgressReport",
                                             "OnWriteMarkers",
                                             "OnWarning",
                                             // An addition, after the design's properties.
                                             "Subsampling"}));
  TComponent root(nullptr);
  root.SetName("Form1");
  // The root owns the component, as a form does, so there is no delete here, and the text of the
  // root includes it.
  auto* c = new TJPEGFileCompressor(&root);
  c->SetName("Encoder");
  c->SetQuality(90);
  c->Comment = "it's";
  c->Setcinfodct_method(JDCT_FLOAT);
  c->Setcinfoinput_gamma(1.5);
  const std::string text = Classes::WriteComponentText(&root);
  EXPECT_NE(text.find("    Quality = 90\n"), std::string::npos) << text;
  // A quote inside a string is doubled in the form text, and reading must undo that. The four
  // spaces come from the component being nested in the root.
  EXPECT_NE(text.find("    Comment = 'it''s'\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    DCTMethod = JDCT_FLOAT\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    OptimizeCoding = False\n"), std::string::npos) << "no stored default: always written";
  // This property still has its initial value and is left out, unlike OptimizeCoding, which is
  // written although it was not changed either.
  EXPECT_EQ(text.find("WriteAllTables"), std::string::npos) << text;
  TComponent copy(nullptr);
  Classes::ReadComponentText(text, &copy);
  auto* c2 = dynamic_cast<TJPEGFileCompressor*>(copy.FindComponent("Encoder"));
  // A null pointer means that the name was not found or that the object has another class; the
  // checks below would dereference it.
  ASSERT_NE(c2, nullptr);
  EXPECT_EQ(c2->Quality(), 90);
  EXPECT_EQ(c2->Comment, "it's");
  EXPECT_EQ(c2->Getcinfodct_method(), JDCT_FLOAT);
  EXPECT_DOUBLE_EQ(c2->Getcinfoinput_gamma(), 1.5);
  // Writing the copy again must give the same text, which also covers the root's name and the
  // written properties not checked one by one above.
  EXPECT_EQ(Classes::WriteComponentText(&copy), text);
}
