// The decompressor: settings, header reading, marker events and the stream source.
#include <gtest/gtest.h>

#include <cstring>

#include "CodecFixtures.hpp"
#include "Kernel.hpp"

using namespace ZelPlatform;

using namespace Zeljpeg;
using namespace CodecFixtures;

namespace {

// JPEG data is patched with extra segments, truncated or damaged, then fed to the decompressor to
// pin its settings, events, buffering and error recovery. Most tests open a stream, which reads
// the header, and then decode or abort; a header left open makes the next open fail. Handlers
// record what they receive in local variables, which are compared after decoding. The later tests
// cover the global default instance, memory blocks after failures, and saving and reloading a form
// that owns a decompressor.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Opens `jpeg` in `d` and decodes it, so that every marker event fires.
void DecodeAll(TJPEGStreamDecompressor& d, const Bytes& jpeg) { DecodeToBitmap(d, jpeg, jp24bit); }

// A form root with a published warning handler, for the text form round trip.
class TDecoderForm : public TComponent {
 public:
  explicit TDecoderForm(TComponent* owner) : TComponent(owner) {}
  static const Classes::TClassInfo* StaticClassInfo() {
    // Built once on first use. The factory lets the text reader create the form from its class
    // name, and the published method entry lets the stored name "FormWarning" be bound to a
    // handler again. The form adds no properties of its own.
    static const Classes::TClassInfo info{
        "TDecoderForm",
        TComponent::StaticClassInfo(),
        [](TComponent* o) -> TComponent* { return new TDecoderForm(o); },
        {},
        {Classes::PublishedMethod<TWarningEvent, TDecoderForm>("FormWarning", &TDecoderForm::FormWarning)}};
    return &info;
  }
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  // Keeps the message in the instance, so the round trip can tell which form received the event.
  void FormWarning(const std::string& message) { last = message; }
  std::string last;
};

}  // namespace

TEST(Decompressor, InitialSettings) {
  TJPEGFileDecompressor d(nullptr);
  EXPECT_EQ(d.ColoursIn8bitMode, 64);
  EXPECT_FALSE(d.GrayScaleOutput);
  EXPECT_TRUE(d.TwoPassQuantize);
  EXPECT_EQ(d.DitherMode, JDITHER_FS);
  EXPECT_EQ(d.DCTMethod, JDCT_ISLOW);
  EXPECT_TRUE(d.DoFancyUpSampling);
  EXPECT_TRUE(d.DoBlockSmoothing);
  EXPECT_EQ(d.BufSize(), 4096);
  // Before the first header read there is no input position and nothing is buffered.
  EXPECT_EQ(d.GetNextInputByte(), nullptr);
  EXPECT_EQ(d.GetBytesInBuffer(), 0);
}

TEST(Decompressor, CommentEvents) {
  TJPEGFileDecompressor d(nullptr);
  std::vector<std::string> comments;
  d.OnJPEGComment = TJPEGCommentEvent::Callable([&](TJPEGBase* sender, const char* text) {
    EXPECT_EQ(sender, &d);
    comments.emplace_back(text);
  });
  const Bytes base = PhotoJPEG(8, 8);
  DecodeAll(d, WithMarker(base, 0xFE, Text("hello")));
  DecodeAll(d, WithMarker(base, 0xFE, Bytes{}));                  // length field 2: no event
  DecodeAll(d, WithMarker(base, 0xFE, Bytes{'a', 'b', 0, 'c'}));  // a zero ends the text
  DecodeAll(d, WithRawSegment(base, 0xFE, 0, Bytes{}));           // malformed length 0: an empty segment
  // The length field counts its own two bytes, so 1 is as impossible as 0 and is likewise treated
  // as an empty segment.
  DecodeAll(d, WithRawSegment(base, 0xFE, 1, Bytes{}));
  // Five decodes yield two events: both malformed segments and the empty one stay silent, and the
  // text with a zero in it arrives as "ab".
  EXPECT_EQ(comments, (std::vector<std::string>{"hello", "ab"}));
}

TEST(Decompressor, ApplicationMarkerEvents) {
  TJPEGFileDecompressor d(nullptr);
  std::vector<int> seen;
  // The handler leaves its Boolean argument alone, so the decoder still has to skip each segment
  // itself.
  d.OnJPEGMarker = TJPEGMarkerEvent::Callable(
      [&](TJPEGBase*, Classes::Integer marker, SysUtils::Boolean&) { seen.push_back(marker); });
  Bytes jpeg = PhotoJPEG(8, 8);  // holds a JFIF APP0 segment
  // Twelve bytes beginning with "Adobe" are what the codec needs to recognize its own APP14
  // segment, which SawAdobeMarker then reports.
  jpeg = WithMarker(jpeg, 0xEE, Bytes{'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1});
  jpeg = WithMarker(jpeg, 0xEF, Text("fifteen"));
  jpeg = WithMarker(jpeg, 0xE1, Text("Exif"));
  jpeg = WithRawSegment(jpeg, 0xE2, 1, Bytes{});
  DecodeAll(d, jpeg);
  // The events arrive in the reverse of the order in which the segments were added above. The
  // malformed APP2 segment still raises its event.
  EXPECT_EQ(seen, (std::vector<int>{2, 1, 15})) << "APP0 and APP14 keep the codec's own processing";
  EXPECT_TRUE(d.SawAdobeMarker());
}

TEST(Decompressor, HandlerConsumesASegmentWithGetByte) {
  TJPEGFileDecompressor d(nullptr);
  std::string payload;
  d.OnJPEGMarker = TJPEGMarkerEvent::Callable([&](TJPEGBase*, Classes::Integer marker, SysUtils::Boolean& done) {
    if (marker != 3) return;
    const unsigned length = static_cast<unsigned>(d.GetByte()) << 8 | d.GetByte();
    // Starts at 2 because the length includes its own two bytes: a payload of 6003 is stored as
    // 6005, which gives 6003 reads. One read more or less would leave the decoder off the next
    // marker.
    for (unsigned i = 2; i < length; ++i) payload += static_cast<char>(d.GetByte());
    // Tells the decoder that the segment has been consumed, so it does not skip those bytes a
    // second time.
    done = true;
  });
  const Bytes jpeg = WithMarker(PhotoJPEG(8, 8), 0xE3, Text(std::string(6000, 'x') + "end"));
  d.SetBufSize(512);  // the segment spans several buffer loads
  const auto bmp = DecodeToBitmap(d, jpeg, jp24bit);
  EXPECT_EQ(bmp.width, 8);
  EXPECT_EQ(payload.size(), 6003u);
  EXPECT_EQ(payload.substr(6000), "end");
}

TEST(Decompressor, SettingsAreReappliedAfterEveryHeader) {
  TJPEGFileDecompressor d(nullptr);
  d.DCTMethod = JDCT_IFAST;
  d.DoFancyUpSampling = false;
  d.DoBlockSmoothing = false;
  d.TwoPassQuantize = false;
  d.DitherMode = JDITHER_ORDERED;
  const Bytes jpeg = PhotoJPEG(8, 8);
  // The second round shows that the settings live in the component and survive an image, since
  // reading a header resets the codec's own fields.
  for (int image = 0; image < 2; ++image) {
    auto in = StreamOf(jpeg);
    d.OpenStream(in.get());
    const auto& info = d.Info();
    EXPECT_EQ(info.dct_method, JDCT_IFAST);
    EXPECT_FALSE(info.do_fancy_upsampling);
    EXPECT_FALSE(info.do_block_smoothing);
    EXPECT_FALSE(info.two_pass_quantize);
    EXPECT_EQ(info.dither_mode, JDITHER_ORDERED);
    EXPECT_EQ(d.Getcinfooutput_width(), 8u);
    // Abandons the opened image. Without this the next OpenStream would meet a codec that has
    // already read a header.
    d.Abort();
    d.CloseStream();
  }
  // The same codec fields set directly before a header read are overwritten by it.
  d.DCTMethod = JDCT_ISLOW;
  // Writes past the component into the codec's structure. The next header read must replace this
  // value with the component's DCTMethod.
  const_cast<jpeg_decompress_struct&>(d.Info()).dct_method = JDCT_FLOAT;
  auto in = StreamOf(jpeg);
  d.OpenStream(in.get());
  EXPECT_EQ(d.Info().dct_method, JDCT_ISLOW);
  d.Abort();
}

TEST(Decompressor, SecondHeaderReadFailsOnceWithTheStateError) {
  TJPEGFileDecompressor d(nullptr);
  const Bytes jpeg = PhotoJPEG(8, 8);
  auto a = StreamOf(jpeg), b = StreamOf(jpeg), c = StreamOf(jpeg);
  d.OpenStream(a.get());
  try {
    d.OpenStream(b.get());
    ADD_FAILURE() << "second header accepted";
  } catch (const Exception& e) {
    // 202 is the codec's state after a header has been read and before decompression starts.
    EXPECT_EQ(e.Message(), "Improper call to JPEG library in state 202");
  }
  // The failed call also drops the first image: the stream is detached and the codec reset, so the
  // third open works without an Abort.
  EXPECT_EQ(d.Stream(), nullptr);
  EXPECT_NO_THROW(d.OpenStream(c.get()));
  EXPECT_EQ(d.Getcinfoimage_width(), 8u);
}

TEST(Decompressor, EndOfDataRules) {
  TJPEGFileDecompressor d(nullptr);
  std::vector<std::string> warnings;
  d.OnWarning = TWarningEvent::Callable([&](const std::string& m) { warnings.push_back(m); });
  Classes::TMemoryStream empty;
  try {
    d.OpenStream(&empty);
    ADD_FAILURE();
  } catch (const Exception& e) {
    // With no data at all from position 0, the failure is an error and no warning is raised.
    EXPECT_EQ(e.Message(), "Premature end of input file");
  }
  EXPECT_TRUE(warnings.empty());

  // The same empty remainder at the end of a stream: a warning and an end-of-image marker.
  auto atEnd = StreamOf(Text("xyz"));
  // Position 3 is the end of the three bytes, so again nothing can be read, but this time the
  // stream is not at its beginning.
  atEnd->SetPosition(3);
  try {
    d.OpenStream(atEnd.get());
    ADD_FAILURE();
  } catch (const Exception& e) {
    // The two bytes in the message are the substituted end-of-image marker, which the header
    // reader rejects because a JPEG must start with FF D8.
    EXPECT_EQ(e.Message(), "Not a JPEG file: starts with 0xff 0xd9");
  }
  EXPECT_EQ(warnings, std::vector<std::string>{"Premature end of JPEG file"});
}

TEST(Decompressor, TruncatedScanDecodesWithOneShownWarning) {
  TJPEGFileDecompressor d(nullptr);
  std::vector<std::string> warnings;
  d.OnWarning = TWarningEvent::Callable([&](const std::string& m) { warnings.push_back(m); });
  Bytes jpeg = PhotoJPEG(64, 48);
  // Keeps the first two thirds of the bytes, so that the header survives and the cut falls in the
  // image data.
  jpeg.resize(jpeg.size() * 2 / 3);
  const auto bmp = DecodeToBitmap(d, jpeg, jp24bit);
  EXPECT_EQ(bmp.width, 64);
  EXPECT_EQ(warnings, std::vector<std::string>{"Premature end of JPEG file"});
  // The counter may exceed the number of events: later warnings for the same image are counted but
  // not shown.
  EXPECT_GE(d.Warnings(), 1);
}

TEST(Decompressor, LongSegmentsWithoutAProcessorAreSkippedBySeeking) {
  TJPEGFileDecompressor d(nullptr);
  d.SetBufSize(256);
  // An APP14 segment that is not Adobe's: the codec reads its start and skips the rest.
  const Bytes jpeg = WithMarker(PhotoJPEG(8, 8), 0xEE, Bytes(20000, 'q'));
  CountingStream in;
  in.WriteBuffer(jpeg.data(), static_cast<int>(jpeg.size()));
  in.SetPosition(0);
  Classes::TMemoryStream out;
  d.ConvertToDIB(&in, &out, jp24bit);
  EXPECT_GE(in.seeks, 1);
  // The file is longer than the 20000-byte segment alone, so a smaller read total proves that the
  // segment was not read through.
  EXPECT_LT(in.bytesRead, 20000);
}

TEST(Decompressor, BufferSizeRules) {
  TJPEGFileDecompressor d(nullptr);
  EXPECT_NO_THROW(d.SetBufSize(1024));
  EXPECT_EQ(d.BufSize(), 1024);
  // Two bytes is the smallest size accepted, as the end of this test shows. A refused value must
  // leave the old size in place.
  for (int tooSmall : {1, 0, -5}) {
    EXPECT_THROW(d.SetBufSize(tooSmall), Exception);
    EXPECT_EQ(d.BufSize(), 1024) << "unchanged";
  }
  // After an image, bytes of the last buffer load remain unread.
  const Bytes jpeg = PhotoJPEG(8, 8);
  Bytes data = jpeg;
  // The padding ensures that the last 1024-byte load reaches beyond the image and leaves unread
  // bytes behind.
  data.insert(data.end(), 3000, 0);
  auto in = StreamOf(data);
  Windows::BITMAPINFO bi{};
  HGLOBAL bits = 0;
  d.ReadDIBitmapFromStream(in.get(), bi, jp24bit, bits);
  // On success the caller owns the returned block and must free it.
  Windows::GlobalFree(bits);
  ASSERT_GT(d.GetBytesInBuffer(), 0);
  try {
    d.SetBufSize(2048);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot change buffer size while buffer is in use");
  }
  // Discards the unread bytes, after which the buffer may be replaced.
  d.InitSource();  // what the next header read begins with
  EXPECT_NO_THROW(d.SetBufSize(2));
  EXPECT_EQ(DecodeToBitmap(d, jpeg, jp24bit).width, 8) << "the smallest buffer works";
}

TEST(Decompressor, StreamStandsAfterTheLastBufferLoad) {
  TJPEGFileDecompressor d(nullptr);
  const Bytes jpeg = PhotoJPEG(8, 8);
  Bytes data = jpeg;
  // More padding than one buffer of 4096 bytes, so the end of the stream cannot be what stops the
  // reading.
  data.insert(data.end(), 10000, 0x55);
  auto in = StreamOf(data);
  Classes::TMemoryStream out;
  d.ConvertToDIB(in.get(), &out, jp24bit);
  EXPECT_NE(in->Position(), static_cast<Classes::Int64>(jpeg.size()));
  // Input is taken in whole loads, so the stream may stand up to one buffer past the image. A
  // caller with data behind the image must restore the position itself.
  EXPECT_LE(in->Position(), static_cast<Classes::Int64>(jpeg.size()) + d.BufSize());
}

TEST(Decompressor, DefaultDecompressorBookkeeping) {
  // Holds only while no other decompressor is alive, so a test that leaks one would fail here.
  ASSERT_EQ(DefaultDecompressor, nullptr);
  auto* first = new TJPEGStreamDecompressor(nullptr);
  EXPECT_EQ(DefaultDecompressor, first);
  auto* second = new TJPEGFileDecompressor(nullptr);
  // The first instance stays the default when a second is created. Deleting another instance
  // changes nothing, while deleting the default clears the pointer.
  EXPECT_EQ(DefaultDecompressor, first);
  delete second;
  EXPECT_EQ(DefaultDecompressor, first);
  delete first;
  EXPECT_EQ(DefaultDecompressor, nullptr);
}

TEST(Decompressor, NoGlobalBlockSurvivesAFailure) {
  const std::size_t before = Windows::GlobalBlocksAlive();
  TJPEGFileDecompressor d(nullptr);
  Bytes jpeg = PhotoJPEG(16, 16);
  jpeg[jpeg.size() / 2] = 0xFF;
  // FF C4 announces a Huffman table, so the scan bytes that follow are read as table data.
  jpeg[jpeg.size() / 2 + 1] = 0xC4;  // a bogus table in the middle of the scan
  for (TJPEGOutputType type : {jp24bit, jp8bit, jp4bit, jpGrayscale}) {
    auto in = StreamOf(jpeg);
    // BITMAPINFO declares a single colour entry, so 40 + 256 * 4 = 1064 bytes are allocated to
    // hold the largest table.
    Windows::BITMAPINFO* bi = static_cast<Windows::BITMAPINFO*>(std::calloc(1, 1064));
    HGLOBAL bits = 0;
    try {
      d.ReadDIBitmapFromStream(in.get(), *bi, type, bits);
      // Reached when the damaged image still decodes. If it throws, there is no block for the
      // caller to free, and the final count checks that none was left behind.
      Windows::GlobalFree(bits);
    } catch (const Exception&) {}
    std::free(bi);
    Classes::TMemoryStream out;
    auto in2 = StreamOf(jpeg);
    try {
      d.ConvertToDIB(in2.get(), &out, type);
    } catch (const Exception&) {}
  }
  EXPECT_EQ(Windows::GlobalBlocksAlive(), before);
}

TEST(Decompressor, PublishedPropertiesInOrder) {
  std::vector<std::string> names;
  for (const auto* p : TJPEGFileDecompressor::StaticClassInfo()->AllProperties()) names.push_back(p->Name);
  // The comparison depends on order, so adding, renaming or moving a published property means
  // changing this list.
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag", "Warnings", "Trace_Level", "PercentDone",
                                             "ColoursIn8bitMode", "GrayScaleOutput", "OnJPEGComment", "OnJPEGMarker",
                                             "TwoPassQuantize", "DitherMode", "DCTMethod", "DoFancyUpSampling",
                                             "DoBlockSmoothing", "OnProgressReport", "OnWarning"}));
}

TEST(Decompressor, FormRoundTrip) {
  // The reader finds the class by the name in the text, so it must be registered before the form
  // is read back.
  Classes::RegisterClass(TDecoderForm::StaticClassInfo());
  TDecoderForm form(nullptr);
  form.SetName("Form1");
  // The form owns the decompressor and deletes it, so there is no delete here.
  auto* d = new TJPEGFileDecompressor(&form);
  d->SetName("Decoder");
  d->DitherMode = JDITHER_ORDERED;
  d->ColoursIn8bitMode = 16;
  d->GrayScaleOutput = true;
  // Bound by method name rather than as a callable, which gives the text form a name to write.
  d->OnWarning = TWarningEvent::Published(&form, "FormWarning");
  const std::string text = Classes::WriteComponentText(&form);
  EXPECT_NE(text.find("  object Decoder: TJPEGFileDecompressor\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    DitherMode = JDITHER_ORDERED\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    ColoursIn8bitMode = 16\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    GrayScaleOutput = True\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    OnWarning = FormWarning\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("TwoPassQuantize"), std::string::npos) << "stored defaults are not written";
  EXPECT_EQ(text.find("PercentDone"), std::string::npos) << "read-only properties are not written";

  std::unique_ptr<TComponent> copy(Classes::ReadComponentTextNew(text, nullptr));
  auto* form2 = dynamic_cast<TDecoderForm*>(copy.get());
  ASSERT_NE(form2, nullptr);
  auto* d2 = dynamic_cast<TJPEGFileDecompressor*>(form2->FindComponent("Decoder"));
  ASSERT_NE(d2, nullptr);
  EXPECT_EQ(d2->DitherMode, JDITHER_ORDERED);
  EXPECT_EQ(d2->ColoursIn8bitMode, 16);
  EXPECT_TRUE(d2->GrayScaleOutput);
  EXPECT_TRUE(d2->TwoPassQuantize);
  ASSERT_TRUE(d2->OnWarning.Assigned());
  // Fires the handler of the copy. The message must land in the new form, showing that the name
  // was bound to that instance and not to the original.
  d2->OnWarning("hello");
  EXPECT_EQ(form2->last, "hello");
  // Writing the copy again must give identical text, so nothing was lost or added on the way.
  EXPECT_EQ(Classes::WriteComponentText(form2), text);
}
