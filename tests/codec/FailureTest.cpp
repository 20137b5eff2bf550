// The failure rule: after any operation fails, the codec object is at its start state, its buffer
// holds nothing of the failed image, and every block and handle the operation took is released.
// Each case fails the operation a different way and then checks that the same component treats the
// next image exactly as a fresh component does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <stdexcept>

#include "CodecFixtures.hpp"
#include "Gdi.hpp"
#include "Kernel.hpp"
#include "Metafile.hpp"

using namespace ZelPlatform;

using namespace Zeljpeg;
using namespace CodecFixtures;
using Classes::TNotifyEvent;
using TestSupport::BitmapFile;

namespace {

struct Injected : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Two extraneous bytes before the first marker (a corrupt-data warning while the header is read), a
// comment and an APP1 segment: every header event fires for this image.
Bytes EventfulJPEG() {
  Bytes jpeg = WithMarker(WithMarker(PhotoJPEG(40, 30), JPEG_APP0 + 1, {1, 2, 3, 4}), JPEG_COM, {'h', 'i'});
  jpeg.insert(jpeg.begin() + 2, {0x00, 0x00});
  return jpeg;
}

// The image decoded after a failure: other sizes and contents than the failed one.
const Bytes& NextImage() {
  static const Bytes jpeg = PhotoJPEG(24, 16, "-quality 50");
  return jpeg;
}

Bytes FileOf(TJPEGStreamDecompressor& d, const Bytes& jpeg, TJPEGOutputType type) {
  auto in = StreamOf(jpeg);
  Classes::TMemoryStream out;
  d.ConvertToDIB(in.get(), &out, type);
  return BytesOf(out);
}

class FailureRule : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(Windows::GdiObjectsAlive(), objects);
    EXPECT_EQ(Windows::GlobalBlocksAlive(), blocks);
  }

  // The decompressor is back at its start state with nothing buffered, and decodes the next image
  // as a fresh one does.
  static void ExpectReady(TJPEGStreamDecompressor& d) {
    EXPECT_EQ(d.Info().global_state, Jpeglib::DSTATE_START);
    EXPECT_EQ(d.GetBytesInBuffer(), 0);
    EXPECT_EQ(d.Stream(), nullptr);
    TJPEGStreamDecompressor fresh(nullptr);
    for (TJPEGOutputType type : {jp24bit, jp4bit})
      EXPECT_EQ(FileOf(d, NextImage(), type), FileOf(fresh, NextImage(), type));
  }

  std::size_t objects = Windows::GdiObjectsAlive();
  std::size_t blocks = Windows::GlobalBlocksAlive();
};

}  // namespace

TEST_F(FailureRule, HeaderEventExceptionsLeaveEveryOperationReady) {
  struct Handler {
    const char* name;
    std::function<void(TJPEGStreamDecompressor&)> arm;
  };
  const Handler handlers[] = {
      {"OnWarning",
       [](auto& d) { d.OnWarning = TWarningEvent::Callable([](const std::string&) { throw Injected("w"); }); }},
      {"OnJPEGComment",
       [](auto& d) {
         d.OnJPEGComment = TJPEGCommentEvent::Callable([](TJPEGBase*, const char*) { throw Injected("c"); });
       }},
      {"OnJPEGMarker", [](auto& d) {
         d.OnJPEGMarker = TJPEGMarkerEvent::Callable([](TJPEGBase*, Integer, Boolean&) { throw Injected("m"); });
       }}};
  struct Operation {
    const char* name;
    std::function<void(TJPEGStreamDecompressor&, Classes::TStream*)> run;
  };
  const Operation operations[] = {{"OpenStream", [](auto& d, auto* s) { d.OpenStream(s); }},
                                  {"ReadDIBitmapFromStream",
                                   [](auto& d, auto* s) {
                                     std::vector<std::uint8_t> info(1064);
                                     HGLOBAL bits = 0;
                                     d.ReadDIBitmapFromStream(s, *reinterpret_cast<Windows::BITMAPINFO*>(info.data()),
                                                              jp8bit, bits);
                                   }},
                                  {"ConvertToDIB",
                                   [](auto& d, auto* s) {
                                     Classes::TMemoryStream out;
                                     d.ConvertToDIB(s, &out, jp24bit);
                                   }},
                                  {"ReadBitMapFromStream", [](auto& d, auto* s) { delete d.ReadBitMapFromStream(s); }},
                                  {"TJPEGBitmap::LoadFromStream", [](auto&, auto* s) {
                                     TJPEGBitmap picture;
                                     picture.LoadFromStream(s);
                                   }}};
  const Bytes eventful = EventfulJPEG();
  for (const Handler& h : handlers)
    for (const Operation& op : operations) {
      SCOPED_TRACE(std::string(h.name) + " in " + op.name);
      // The first stream decompressor is the pictures' default one, so TJPEGBitmap loads through it.
      TJPEGStreamDecompressor d(nullptr);
      ASSERT_EQ(DefaultDecompressor, &d);
      h.arm(d);
      auto in = StreamOf(eventful);
      EXPECT_THROW(op.run(d, in.get()), Injected);
      d.OnWarning.Clear();
      d.OnJPEGComment.Clear();
      d.OnJPEGMarker.Clear();
      ExpectReady(d);
    }
}

TEST_F(FailureRule, PictureLoadFailingAfterTheHeaderLeavesTheDefaultDecompressorReady) {
  TJPEGStreamDecompressor d(nullptr);
  // Too large for a bitmap: refused after the header has been read.
  const Bytes huge = WithFrameSize(PhotoJPEG(8, 8, "-sample 1x1"), 65500, 65500);
  TJPEGBitmap picture;
  auto in = StreamOf(huge);
  EXPECT_THROW(picture.LoadFromStream(in.get()), Exception);
  ExpectReady(d);
  auto good = StreamOf(NextImage());
  EXPECT_NO_THROW(picture.LoadFromStream(good.get()));
  EXPECT_EQ(picture.Width(), 24);
}

TEST_F(FailureRule, ScaleRaisedAfterTheHeaderSizesTheTemporaryRowFromTheStartCall) {
  // 4-bit output decodes through a row of indices; set the scale after the header read and size
  // the pixel block from it, and the row must follow the scaled width too.
  const Bytes jpeg = PhotoJPEG(37, 11);
  TJPEGStreamDecompressor d(nullptr);
  auto expected = [&] {
    auto in = StreamOf(jpeg);
    d.OpenStream(in.get());
    d.Setcinfoscale_num(2);
    std::vector<std::uint8_t> info(1064), bits(static_cast<std::size_t>(d.GetDIBitsSize(jp4bit)));
    d.ReadDIBitmap(*reinterpret_cast<Windows::BITMAPINFO*>(info.data()), jp4bit, bits.data());
    d.CloseStream();
    return bits;
  }();
  auto in = StreamOf(jpeg);
  d.OpenStream(in.get());
  // The block is sized by hand for the doubled image; the codec's output width is still the unscaled one.
  d.Setcinfoscale_num(2);
  std::vector<std::uint8_t> info(1064), bits(expected.size());
  d.ReadDIBitmap(*reinterpret_cast<Windows::BITMAPINFO*>(info.data()), jp4bit, bits.data());
  d.CloseStream();
  EXPECT_EQ(reinterpret_cast<Windows::BITMAPINFO*>(info.data())->bmiHeader.biWidth, 74);
  EXPECT_EQ(bits, expected);
}

TEST_F(FailureRule, RestartIntervalOutsideSixteenBitsIsRefused) {
  TJPEGFileCompressor c(nullptr);
  c.Setcinforestart_interval(65535);
  try {
    c.Setcinforestart_interval(65536);
    ADD_FAILURE() << "accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Restart interval 65536 is out of range (0 to 65535 MCUs)");
  }
  EXPECT_EQ(c.Getcinforestart_interval(), 65535u);
}

TEST_F(FailureRule, RestartRowsLeaveTheUsersIntervalInPlace) {
  const DIB dib = DIB24(TestSupport::MakePhotoLike(48, 40));
  TJPEGFileCompressor used(nullptr), fresh(nullptr);
  used.Setcinforestart_in_rows(1);
  const Bytes withRows = Compress(used, dib);
  EXPECT_EQ(used.Getcinforestart_interval(), 0u) << "the user's interval, not the computed one";
  used.Setcinforestart_in_rows(0);
  const Bytes plain = Compress(used, dib);
  EXPECT_EQ(plain, Compress(fresh, dib)) << "no restart markers once the rows are back at 0";
  EXPECT_NE(withRows, plain);
}

TEST_F(FailureRule, ProgressHandlerClosingTheDestinationStream) {
  const DIB dib = DIB24(TestSupport::MakePhotoLike(64, 64));
  TJPEGFileCompressor c(nullptr), fresh(nullptr);
  c.SetBufSize(64);
  // The stream goes away while the compression runs: at the first event, and at the final report,
  // before the codec's finish call writes the last bytes.
  for (int closeAt : {1, -1}) {
    SCOPED_TRACE(closeAt);
    int events = 0;
    c.OnProgressReport = TNotifyEvent::Callable([&](TObject*) {
      ++events;
      if (events == closeAt || (closeAt < 0 && c.PercentDone() == 100)) c.CloseStream();
    });
    Classes::TMemoryStream out;
    try {
      c.SaveDIBitmapToStream(&out, dib.Info(), dib.bits.data());
      ADD_FAILURE() << "compressed without a stream";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "No JPEG destination stream is open");
    }
    EXPECT_EQ(c.Info().global_state, Jpeglib::CSTATE_START);
    EXPECT_EQ(c.GetFreeIn(), 64);
    c.OnProgressReport.Clear();
    fresh.SetBufSize(64);
    EXPECT_EQ(Compress(c, dib), Compress(fresh, dib));
  }
}

TEST_F(FailureRule, RaisingChangeNotificationsLeakNoHandles) {
  // On a 256-colour display the image comes with a palette: the picture takes the palette, then
  // the bitmap, and either notification may raise.
  DisplayGuard display(Windows::DisplayMode::Palette256);
  const Bytes jpeg = PhotoJPEG(20, 10);
  for (int failingChange : {1, 2}) {
    SCOPED_TRACE(failingChange);
    {
      TJPEGStreamDecompressor d(nullptr);
      TJPEGBitmap picture;
      int changes = 0;
      picture.OnChange = TNotifyEvent::Callable([&](TObject*) {
        if (++changes == failingChange) throw Injected("change");
      });
      auto in = StreamOf(jpeg);
      EXPECT_THROW(picture.LoadFromStream(in.get()), Injected);
      ExpectReady(d);
    }
    EXPECT_EQ(Windows::GdiObjectsAlive(), objects);
  }
}

TEST_F(FailureRule, DefaultMessageOutputWritesNothing) {
  // An error manager filled by the binding, used by an application that replaces nothing.
  Jpeglib::jpeg_error_mgr err{};
  Jpeglib::jpeg_std_error(&err);
  jpeg_decompress_struct cinfo{};
  cinfo.err = &err;
  err.msg_code = JWRN_JPEG_EOF;
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  std::FILE* capture = std::tmpfile();
  ASSERT_NE(capture, nullptr);
  dup2(fileno(capture), STDERR_FILENO);
  (*err.output_message)(reinterpret_cast<j_common_ptr>(&cinfo));
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  EXPECT_EQ(std::ftell(capture), 0L);
  std::fclose(capture);
  // The message itself is still the library's.
  char text[JMSG_LENGTH_MAX] = {};
  (*err.format_message)(reinterpret_cast<j_common_ptr>(&cinfo), text);
  EXPECT_STREQ(text, "Premature end of JPEG file");
}

TEST_F(FailureRule, ShortWritesInConvertToDIB) {
  // The bitmap file is 14 + 40 + pixels; the stream takes fewer bytes in the file header, the info
  // header and the pixel rows.
  TJPEGStreamDecompressor d(nullptr);
  for (long long limit : {0, 10, 30, 100}) {
    SCOPED_TRACE(limit);
    auto in = StreamOf(NextImage());
    RecordingStream out(limit);
    EXPECT_THROW(d.ConvertToDIB(in.get(), &out, jp24bit), Classes::EWriteError);
    ExpectReady(d);
  }
}

TEST_F(FailureRule, ReadingBeyondTheEndOfTheSource) {
  // A source that reports its end instead of supplying an end-of-image marker: a comment whose
  // length runs past the data reads beyond it.
  class MemorySource : public TJPEGDecompressor {
   public:
    explicit MemorySource(Bytes bytes) : TJPEGDecompressor(nullptr), FBytes(std::move(bytes)) {}
    void InitSource() override { SetBytesInBuffer(0); }
    Boolean FillInputBuffer() override {
      if (FDone) return false;
      FDone = true;
      SetNextInputByte(FBytes.data());
      SetBytesInBuffer(static_cast<Integer>(FBytes.size()));
      return true;
    }
    void SkipInputBytes(Integer) override {}
    Boolean ResyncToRestart(Integer) override { return false; }
    void TermSource() override {}
    void Restart(Bytes bytes) {
      FBytes = std::move(bytes);
      FDone = false;
    }

   private:
    Bytes FBytes;
    bool FDone = false;
  };
  const Bytes good = PhotoJPEG(8, 8);
  Bytes cut = WithRawSegment(good, JPEG_COM, 200, {'a', 'b'});
  cut.resize(10);
  MemorySource d(cut);
  try {
    d.ReadHeader();
    ADD_FAILURE() << "read past the end";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Read beyond end of JPEG source");
  }
  EXPECT_EQ(d.Info().global_state, Jpeglib::DSTATE_START);
  EXPECT_EQ(d.GetBytesInBuffer(), 0);
  d.Restart(good);
  d.ReadHeader();
  EXPECT_EQ(d.Getcinfoimage_width(), 8u);
  d.Abort();
}

TEST_F(FailureRule, PaletteRecordCarriesTheColourTableAsRedGreenBlue) {
  DisplayGuard display(Windows::DisplayMode::Palette256);
  const Bytes jpeg = PhotoJPEG(30, 20);
  TJPEGStreamDecompressor d(nullptr);
  // The DIB's colour table of the same decode, for reference.
  const BitmapFile dib = TestSupport::ParseBitmapFile(FileOf(d, jpeg, jp8bit));
  auto in = StreamOf(jpeg);
  d.OpenStream(in.get());
  Integer bitmap = 0, palette = 0;
  d.ReadWinBitmap(bitmap, palette);
  d.CloseStream();
  const auto h = static_cast<Windows::HPALETTE>(palette);
  Windows::WORD count = 0;
  ASSERT_NE(Windows::GetObject(h, sizeof count, &count), 0);
  ASSERT_EQ(count, dib.clrUsed);
  std::vector<Windows::PALETTEENTRY> entries(count);
  ASSERT_EQ(Windows::GetPaletteEntries(h, 0, count, entries.data()), count);
  bool someRedDiffersFromBlue = false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* quad = &dib.colorTable[4 * i];  // blue, green, red, 0
    EXPECT_EQ(entries[i].peRed, quad[2]) << i;
    EXPECT_EQ(entries[i].peGreen, quad[1]) << i;
    EXPECT_EQ(entries[i].peBlue, quad[0]) << i;
    EXPECT_EQ(entries[i].peFlags, 0) << i;
    someRedDiffersFromBlue |= quad[0] != quad[2];
  }
  EXPECT_TRUE(someRedDiffersFromBlue) << "the image must tell red from blue";
  Windows::DeleteObject(static_cast<Windows::HGDIOBJ>(bitmap));
  Windows::DeleteObject(h);
}

TEST_F(FailureRule, SavingAPictureThatHoldsAJPEGBitmap) {
  TJPEGStreamDecompressor d(nullptr);
  TJPEGStreamCompressor c(nullptr);
  Graphics::TPicture picture;
  {
    TJPEGBitmap loaded;
    auto in = StreamOf(NextImage());
    loaded.LoadFromStream(in.get());
    picture.SetGraphic(&loaded);
  }
  ASSERT_NE(dynamic_cast<TJPEGBitmap*>(picture.Graphic()), nullptr);
  Classes::TMemoryStream viaPicture, viaBitmap;
  c.SavePictureToStream(&picture, &viaPicture);
  c.SaveBitMapToStream(picture.Bitmap(), &viaBitmap);
  EXPECT_EQ(BytesOf(viaPicture), BytesOf(viaBitmap));
  EXPECT_EQ(c.Stream(), nullptr);
}

TEST_F(FailureRule, UnplayableMetafileIsRefusedWithNothingWritten) {
  Bytes emf = TestSupport::ReadFile(TestSupport::SourceDir() + "/fuzz/corpus/emf/shapes.emf");
  // The first record after the header claims a size smaller than a record's own header.
  const std::size_t first = emf[4] | emf[5] << 8 | emf[6] << 16 | static_cast<std::size_t>(emf[7]) << 24;
  emf[first + 4] = 6;
  emf[first + 5] = emf[first + 6] = emf[first + 7] = 0;
  // The file reader would refuse it; a handle made from the bytes reaches the player.
  Graphics::TMetafile metafile;
  metafile.SetHandle(Windows::SetEnhMetaFileBits(static_cast<Windows::UINT>(emf.size()), emf.data()));
  ASSERT_FALSE(metafile.Empty());
  TJPEGStreamCompressor c(nullptr);
  RecordingStream out;
  try {
    c.SaveMetaFileToStream(&metafile, &out, 40, 30);
    ADD_FAILURE() << "unplayable metafile saved";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unable to render metafile as a bitmap - PlayEnhMetaFile returned 13");
  }
  EXPECT_EQ(out.Size(), 0);
  EXPECT_EQ(c.Stream(), nullptr);
  EXPECT_EQ(c.Info().global_state, Jpeglib::CSTATE_START);
}
