// One operation at a time per codec component: an operation started from inside the handlers,
// the stream or the markers hook of a running one on the same component is refused with "<class>
// is busy with another image", and the running one completes exactly as if the call had not been
// made. (Before, the refused call's failure rule aborted the codec object under the running call.)
// On another component, the same calls simply work.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CodecFixtures.hpp"
#include "Kernel.hpp"

using namespace ZelPlatform;

using namespace Zeljpeg;
using namespace CodecFixtures;
using Classes::TNotifyEvent;

namespace {

// A memory stream that runs `hook` once, at its `at`-th Read or Write call.
class HookedStream : public Classes::TMemoryStream {
 public:
  std::function<void()> hook;
  // Counted from 1. The default 0 matches no call, since the counter is raised before it is
  // compared.
  int at = 0;
  Classes::Integer Read(void* buffer, Classes::Integer count) override {
    Fire();
    return TMemoryStream::Read(buffer, count);
  }
  Classes::Integer Write(const void* buffer, Classes::Integer count) override {
    Fire();
    return TMemoryStream::Write(buffer, count);
  }

 private:
  // The test for equality makes the hook run once: stream calls made by the hook itself, or after
  // it, have already moved the counter past `at`. The hook runs ahead of the transfer, so a nested
  // operation finds the stream as the running one left it.
  void Fire() {
    if (++FCalls == at && hook) hook();
  }
  // Reads and Writes share this counter, so a Write made while the stream is being filled counts
  // towards `at` too.
  int FCalls = 0;
};

// Filling leaves the position at the end, so it is set back to 0 for the decoder.
std::unique_ptr<HookedStream> HookedStreamOf(const Bytes& bytes) {
  auto s = std::make_unique<HookedStream>();
  if (!bytes.empty()) s->WriteBuffer(bytes.data(), static_cast<Classes::Integer>(bytes.size()));
  s->SetPosition(0);
  return s;
}

// Extraneous bytes before the first marker (a warning), a comment and an APP1 segment: every
// header event fires; the image is large enough for many progress reports and buffer fills.
const Bytes& EventfulJPEG() {
  // The two zero bytes go in last, at offset 2, which puts them right behind the two-byte start
  // marker and ahead of the segments added before. The result is built on first use and shared by
  // the tests.
  static const Bytes jpeg = [] {
    Bytes j = WithMarker(WithMarker(PhotoJPEG(64, 48, "-progressive"), JPEG_APP0 + 1, {1, 2, 3}), JPEG_COM, {'h'});
    j.insert(j.begin() + 2, {0x00, 0x00});
    return j;
  }();
  return jpeg;
}

// Its size differs from that of the eventful image, so a bitmap's width tells which of the two it
// holds: 20 or 64.
const Bytes& OtherJPEG() {
  static const Bytes jpeg = PhotoJPEG(20, 12, "-quality 40");
  return jpeg;
}

// The bitmap file that `d` makes of `jpeg`.
Bytes ConvertedBy(TJPEGStreamDecompressor& d, const Bytes& jpeg, TJPEGOutputType type) {
  // Both streams are local, so the component must have let go of them when the conversion returns.
  auto in = StreamOf(jpeg);
  Classes::TMemoryStream out;
  d.ConvertToDIB(in.get(), &out, type);
  return BytesOf(out);
}

std::string BusyMessage(const Classes::TObject& busy) { return busy.ClassName() + " is busy with another image"; }

// Runs `call` and gives back the message it raised ("" when it returned).
std::string Refusal(const std::function<void()>& call) {
  // Catching here keeps the refusal inside the handler or hook that made the call. If it escaped,
  // it would pass through the running operation and end it, and the tests could not show that the
  // operation completes.
  try {
    call();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

// Checks for leaks around every test of the fixture. The counts are taken when the fixture is
// constructed, before the test body, and compared in TearDown, after the body's local components
// and bitmaps are gone.
class OneOperationAtATime : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(Windows::GdiObjectsAlive(), objects);
    EXPECT_EQ(Windows::GlobalBlocksAlive(), blocks);
  }
  std::size_t objects = Windows::GdiObjectsAlive();
  std::size_t blocks = Windows::GlobalBlocksAlive();
};

// The second operations tried on a decompressor; each needs nothing but the component.
struct Nested {
  const char* name;
  std::function<void(TJPEGStreamDecompressor&)> run;
};

// Covers three ways to reach a busy component: calls that bring a source of their own, calls that
// would read the image already open, and a picture that finds the component through the global
// default.
std::vector<Nested> NestedDecodes() {
  return {
      {"ReadDIBitmapFromStream",
       [](TJPEGStreamDecompressor& d) {
         auto in = StreamOf(OtherJPEG());
         // Room for the largest header with a table: 40 bytes plus 256 colours of 4 bytes is 1064.
         std::vector<std::uint8_t> info(1064);
         HGLOBAL bits = 0;
         d.ReadDIBitmapFromStream(in.get(), *reinterpret_cast<Windows::BITMAPINFO*>(info.data()), jp24bit, bits);
         // Reached when the call was not refused; the block then belongs to the caller.
         Windows::GlobalFree(bits);
       }},
      {"ConvertToDIB",
       [](TJPEGStreamDecompressor& d) {
         auto in = StreamOf(OtherJPEG());
         Classes::TMemoryStream out;
         d.ConvertToDIB(in.get(), &out, jp8bit);
       }},
      {"LoadPictureFromStream",
       [](TJPEGStreamDecompressor& d) {
         auto in = StreamOf(OtherJPEG());
         Graphics::TPicture picture;
         d.LoadPictureFromStream(&picture, in.get());
       }},
      {"OpenStream",
       [](TJPEGStreamDecompressor& d) {
         auto in = StreamOf(OtherJPEG());
         d.OpenStream(in.get());
       }},
      {"ReadDIBitmap on the running image",
       [](TJPEGStreamDecompressor& d) {
         // The running image needs 64 * 3 * 48 = 9216 bytes at 24 bits, so 65536 are ample even if
         // the call were to go through.
         std::vector<std::uint8_t> info(1064), bits(1 << 16);
         d.ReadDIBitmap(*reinterpret_cast<Windows::BITMAPINFO*>(info.data()), jp24bit, bits.data());
       }},
      {"ReadBitmap on the running image", [](TJPEGStreamDecompressor& d) { delete d.ReadBitmap(); }},
      {"TJPEGBitmap::LoadFromStream",
       [](TJPEGStreamDecompressor&) {
         // The component parameter is unused: the picture decodes through DefaultDecompressor,
         // which the test has checked to be the busy component.
         auto in = StreamOf(OtherJPEG());
         TJPEGBitmap picture;
         picture.LoadFromStream(in.get());
       }},
  };
}

// Where the decompressor calls out to code of others while it decodes.
struct Callout {
  const char* name;
  // Arms `d` and `in` so that `call` runs once from inside the decode.
  std::function<void(TJPEGStreamDecompressor& d, HookedStream& in, std::function<void()> call)> arm;
};

// The event handlers take `call` by value because they outlive the `arm` function that installs
// them.
std::vector<Callout> DecompressorCallouts() {
  return {
      {"OnProgressReport",
       [](auto& d, auto&, auto call) {
         // The counter lives in the handler, so the nested call is made on the fifth report alone,
         // when the decode is well under way.
         d.OnProgressReport = TNotifyEvent::Callable([call, n = 0](TObject*) mutable {
           if (++n == 5) call();
         });
       }},
      {"OnWarning",
       [](auto& d, auto&, auto call) { d.OnWarning = TWarningEvent::Callable([call](auto&) { call(); }); }},
      {"OnJPEGComment",
       [](auto& d, auto&, auto call) {
         d.OnJPEGComment = TJPEGCommentEvent::Callable([call](TJPEGBase*, const char*) { call(); });
       }},
      {"OnJPEGMarker",
       [](auto& d, auto&, auto call) {
         d.OnJPEGMarker = TJPEGMarkerEvent::Callable([call](TJPEGBase*, Integer, Boolean&) { call(); });
       }},
      {"the stream's Read",
       [](auto&, HookedStream& in, auto call) {
         // The sixth stream call is reached because the test gives the component a buffer of just
         // 64 bytes, which has to be refilled often.
         in.at = 6;
         in.hook = call;
       }},
  };
}

}  // namespace

// Runs 5 callouts times 7 nested operations, 35 combinations, each with a new component. The outer
// result is compared byte for byte with an undisturbed decode, so even a small change to the
// running codec's state would show.
TEST_F(OneOperationAtATime, ADecodeStartedFromInsideARunningOneOnTheSameDecompressorIsRefused) {
  Bytes reference, nextReference;
  {
    // The block destroys this component before the loop starts; the one created there can then
    // become the default, which the loop asserts.
    TJPEGStreamDecompressor expected(nullptr);
    expected.OnWarning = TWarningEvent::Callable([](auto&) {});
    reference = ConvertedBy(expected, EventfulJPEG(), jp24bit);
    nextReference = ConvertedBy(expected, OtherJPEG(), jp4bit);
  }
  for (const Callout& where : DecompressorCallouts())
    for (const Nested& nested : NestedDecodes()) {
      SCOPED_TRACE(std::string(nested.name) + " from " + where.name);
      // The first stream decompressor: the graphic class's default as well.
      TJPEGStreamDecompressor d(nullptr);
      ASSERT_EQ(DefaultDecompressor, &d);
      d.SetBufSize(64);
      // Must precede `arm`, which replaces this handler when the callout under test is OnWarning
      // itself.
      d.OnWarning = TWarningEvent::Callable([](auto&) {});
      auto in = HookedStreamOf(EventfulJPEG());
      std::vector<std::string> refusals;
      where.arm(d, *in, [&] { refusals.push_back(Refusal([&] { nested.run(d); })); });
      Classes::TMemoryStream out;
      ASSERT_NO_THROW(d.ConvertToDIB(in.get(), &out, jp24bit));
      // One entry proves both that the callout happened and that it happened once. An empty list
      // would mean that nothing had been tested.
      ASSERT_EQ(refusals.size(), 1u);
      EXPECT_EQ(refusals[0], BusyMessage(d));
      EXPECT_TRUE(BytesOf(out) == reference) << "the running decode is untouched";
      // After the conversion the codec object is ready for a new image and the component no longer
      // refers to the finished stream, which dies at the end of this pass.
      EXPECT_EQ(d.Info().global_state, Jpeglib::DSTATE_START);
      EXPECT_EQ(d.Stream(), nullptr);
      // And the component serves the next image as a fresh one does.
      d.OnProgressReport.Clear();
      // A comment or marker in a later image would otherwise run the nested operation again.
      d.OnJPEGComment.Clear();
      d.OnJPEGMarker.Clear();
      EXPECT_TRUE(ConvertedBy(d, OtherJPEG(), jp4bit) == nextReference);
    }
}

// The busy rule belongs to the component, not to the thread or the library. `other` completes a
// whole decode inside the third report of `d`, and both results must equal those of `fresh`, which
// runs without nesting.
TEST_F(OneOperationAtATime, ADecodeOnAnotherDecompressorFromInsideAHandlerWorks) {
  TJPEGStreamDecompressor d(nullptr), other(nullptr), fresh(nullptr);
  fresh.OnWarning = d.OnWarning = TWarningEvent::Callable([](auto&) {});
  Bytes inner;
  d.OnProgressReport = TNotifyEvent::Callable([&, n = 0](TObject*) mutable {
    if (++n == 3) inner = ConvertedBy(other, OtherJPEG(), jp8bit);
  });
  EXPECT_TRUE(ConvertedBy(d, EventfulJPEG(), jp24bit) == ConvertedBy(fresh, EventfulJPEG(), jp24bit));
  // `inner` was filled during the decode in the previous statement; it would still be empty if the
  // third report had not come.
  EXPECT_TRUE(inner == ConvertedBy(fresh, OtherJPEG(), jp8bit));
}

// The counterpart for compression: 3 callouts times 5 nested saves, 15 combinations, each compared
// with the bytes of an undisturbed compression.
TEST_F(OneOperationAtATime, ACompressionStartedFromInsideARunningOneOnTheSameCompressorIsRefused) {
  const DIB dib = DIB24(TestSupport::MakePhotoLike(64, 48));
  const DIB small = DIB24(TestSupport::MakePhotoLike(8, 8));
  // The reference compressor ends with this lambda, so the one made in the loop can be the
  // default.
  const Bytes expected = [&] {
    TJPEGStreamCompressor reference(nullptr);
    return Compress(reference, dib);
  }();

  struct NestedSave {
    const char* name;
    std::function<void(TJPEGStreamCompressor&)> run;
  };
  const NestedSave saves[] = {
      {"SaveDIBitmapToStream",
       [&](TJPEGStreamCompressor& c) {
         Classes::TMemoryStream out;
         c.SaveDIBitmapToStream(&out, small.Info(), small.bits.data());
       }},
      {"WriteDIBitmap into the running stream",
       [&](TJPEGStreamCompressor& c) { c.WriteDIBitmap(small.Info(), small.bits.data()); }},
      {"SaveBitMapToStream",
       [&](TJPEGStreamCompressor& c) {
         Graphics::TBitmap bitmap;
         bitmap.SetWidth(8);
         bitmap.SetHeight(8);
         Classes::TMemoryStream out;
         c.SaveBitMapToStream(&bitmap, &out);
       }},
      {"OpenStream",
       [&](TJPEGStreamCompressor& c) {
         Classes::TMemoryStream out;
         c.OpenStream(&out);
       }},
      {"TJPEGBitmap::SaveToStream",
       [&](TJPEGStreamCompressor&) {
         // Saves through DefaultCompressor, asserted below to be the busy one, which is why the
         // parameter has no name.
         TJPEGBitmap bitmap;
         bitmap.SetWidth(8);
         bitmap.SetHeight(8);
         Classes::TMemoryStream out;
         bitmap.SaveToStream(&out);
       }},
  };
  struct Where {
    const char* name;
    std::function<void(TJPEGStreamCompressor&, HookedStream&, std::function<void()>)> arm;
  };
  const Where callouts[] = {
      {"OnProgressReport",
       [](auto& c, auto&, auto call) {
         c.OnProgressReport = TNotifyEvent::Callable([call, n = 0](TObject*) mutable {
           if (++n == 7) call();
         });
       }},
      {"OnWriteMarkers",
       [](auto& c, auto&, auto call) { c.OnWriteMarkers = TNotifyEvent::Callable([call](TObject*) { call(); }); }},
      {"the stream's Write",
       [](auto&, HookedStream& out, auto call) {
         // At the second Write the stream already holds part of the image, so a nested save that
         // got through would damage output that had been started.
         out.at = 2;
         out.hook = call;
       }},
  };
  for (const Where& where : callouts)
    for (const NestedSave& nested : saves) {
      SCOPED_TRACE(std::string(nested.name) + " from " + where.name);
      TJPEGStreamCompressor c(nullptr);
      ASSERT_EQ(DefaultCompressor, &c);
      // A buffer of 256 bytes makes the output take several Writes; with a single one the stream
      // callout would not fire.
      c.SetBufSize(256);
      HookedStream out;
      std::vector<std::string> refusals;
      where.arm(c, out, [&] { refusals.push_back(Refusal([&] { nested.run(c); })); });
      ASSERT_NO_THROW(c.SaveDIBitmapToStream(&out, dib.Info(), dib.bits.data()));
      ASSERT_EQ(refusals.size(), 1u);
      EXPECT_EQ(refusals[0], BusyMessage(c));
      EXPECT_TRUE(BytesOf(out) == expected) << "the running compression is untouched";
      EXPECT_EQ(c.Info().global_state, Jpeglib::CSTATE_START);
      EXPECT_EQ(c.Stream(), nullptr);
      c.OnProgressReport.Clear();
      c.OnWriteMarkers.Clear();
      // The same component must produce the same bytes again, so the refusal left no setting or
      // state behind.
      EXPECT_TRUE(Compress(c, dib) == expected);
    }
}

// Two bitmaps share one default decompressor here. The refusal therefore names the component and
// not the outer bitmap, and the inner bitmap must end as if its load had not been tried.
TEST_F(OneOperationAtATime, AJPEGBitmapLoadedFromAnotherOnesProgressIsRefusedAndBothEndWell) {
  TJPEGStreamDecompressor shared(nullptr);
  ASSERT_EQ(DefaultDecompressor, &shared);
  int ownReports = 0;
  shared.OnProgressReport = TNotifyEvent::Callable([&](TObject*) { ++ownReports; });
  // The load puts a handler of its own on the shared component while it runs. This copy is what
  // the restored handler is compared with afterwards.
  const TNotifyEvent own = shared.OnProgressReport;

  TJPEGBitmap outer, inner;
  std::vector<std::string> refusals;
  std::vector<Graphics::TProgressStage> innerStages;
  inner.OnProgress = Graphics::TProgressEvent::Callable([&](TObject*, Graphics::TProgressStage stage, Byte, bool,
                                                            const Graphics::TRect&,
                                                            const std::string&) { innerStages.push_back(stage); });
  outer.OnProgress = Graphics::TProgressEvent::Callable(
      [&](TObject*, Graphics::TProgressStage stage, Byte, bool, const Graphics::TRect&, const std::string&) {
        // Tries the nested load at the first running report. Once a refusal is recorded, later
        // reports return at once.
        if (stage != Graphics::psRunning || !refusals.empty()) return;
        auto in = StreamOf(OtherJPEG());
        refusals.push_back(Refusal([&] { inner.LoadFromStream(in.get()); }));
      });
  auto in = StreamOf(EventfulJPEG());
  shared.OnWarning = TWarningEvent::Callable([](auto&) {});
  ASSERT_NO_THROW(outer.LoadFromStream(in.get()));
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0], BusyMessage(shared));
  EXPECT_TRUE(innerStages.empty()) << "the refused load sent no notification";
  EXPECT_TRUE(inner.Empty());
  EXPECT_EQ(outer.Width(), 64);
  EXPECT_TRUE(shared.OnProgressReport == own) << "the component's own handler is back";
  // The component's handler is not just restored at the end: it also received reports during the
  // load.
  EXPECT_GT(ownReports, 0);

  // Afterwards the inner one loads through the same default.
  auto again = StreamOf(OtherJPEG());
  inner.LoadFromStream(again.get());
  EXPECT_EQ(inner.Width(), 20);
}

TEST_F(OneOperationAtATime, AnAbortFromTheStreamWaitsForTheNextRow) {
  // Called from the stream while the codec reads the image, an abort must not tear the codec
  // object down under its running call.
  TJPEGStreamDecompressor d(nullptr);
  d.SetBufSize(64);
  auto in = HookedStreamOf(PhotoJPEG(64, 48));
  // The buffer of 64 bytes sends the codec back to the stream often enough for a twentieth call to
  // come.
  in->at = 20;
  in->hook = [&] { d.Abort(); };
  Classes::TMemoryStream out;
  // The Abort call itself returns normally inside the hook. The interruption surfaces later as an
  // exception from the conversion, and that is the message caught here.
  EXPECT_EQ(Refusal([&] { d.ConvertToDIB(in.get(), &out, jp24bit); }), "User Interrupt");
  EXPECT_EQ(d.Info().global_state, Jpeglib::DSTATE_START);
  // Input that was buffered but not yet decoded is dropped with the aborted image.
  EXPECT_EQ(d.GetBytesInBuffer(), 0);
}

TEST_F(OneOperationAtATime, AJPEGBitmapRefusesALoadOrSaveOfItselfFromItsOwnHandlers) {
  // Its relay and the codec's handler it keeps belong to the running load or save: a second one
  // on the same bitmap (from a notification, or from its change when the image is adopted) would
  // leave the codec with the wrong handler.
  TJPEGStreamDecompressor decompressor(nullptr);
  TJPEGStreamCompressor compressor(nullptr);
  decompressor.OnWarning = TWarningEvent::Callable([](auto&) {});
  // Installed on both components, so a refused save can be shown to leave the compressor's handler
  // alone just as a refused load leaves the decompressor's.
  const auto own = TNotifyEvent::Callable([](TObject*) {});
  decompressor.OnProgressReport = own;
  compressor.OnProgressReport = own;
  struct Case {
    const char* name;
    std::function<void(TJPEGBitmap&)> run;
  };
  const Case seconds[] = {
      {"a load",
       [](TJPEGBitmap& b) {
         auto in = StreamOf(OtherJPEG());
         b.LoadFromStream(in.get());
       }},
      {"a save",
       [](TJPEGBitmap& b) {
         Classes::TMemoryStream out;
         b.SaveToStream(&out);
       }},
  };
  // Two moments times two operations: from the ending notification of the load, and from the
  // change raised when the bitmap takes over the new image.
  for (const bool fromChange : {false, true})
    for (const Case& second : seconds) {
      SCOPED_TRACE(std::string(second.name) + (fromChange ? " from OnChange" : " from OnProgress"));
      TJPEGBitmap b;
      std::vector<std::string> refusals;
      bool tried = false;
      auto tryIt = [&] {
        // The flag is set before the nested call runs, so a notification caused by that call
        // cannot start another, and later ones are ignored.
        if (std::exchange(tried, true)) return;
        refusals.push_back(Refusal([&] { second.run(b); }));
      };
      if (fromChange) b.OnChange = TNotifyEvent::Callable([&](TObject*) { tryIt(); });
      else
        b.OnProgress = Graphics::TProgressEvent::Callable(
            [&](TObject*, Graphics::TProgressStage stage, Byte, bool, const Graphics::TRect&, const std::string&) {
              if (stage == Graphics::psEnding) tryIt();
            });
      auto in = StreamOf(EventfulJPEG());
      ASSERT_NO_THROW(b.LoadFromStream(in.get()));
      ASSERT_EQ(refusals.size(), 1u);
      // The message names the bitmap, not the codec component: the bitmap's own guard answers
      // before the request gets as far as the decompressor or compressor.
      EXPECT_EQ(refusals[0], BusyMessage(b));
      // Still the width of the outer image; a nested load that got through would have left 20.
      EXPECT_EQ(b.Width(), 64);
      EXPECT_TRUE(decompressor.OnProgressReport == own) << "the codec's own handler is back";
      EXPECT_TRUE(compressor.OnProgressReport == own);
    }
}
