// The codec component base: warnings, progress, abort, error recovery.
#include <gtest/gtest.h>

#include "CodecFixtures.hpp"
#include "Dialogs.hpp"

using namespace ZelPlatform;

using namespace Zeljpeg;
using namespace CodecFixtures;

namespace {

// Captures every message box shown while it lives.
struct DialogCapture {
  struct Shown {
    std::string text;
    Dialogs::TMsgDlgType type;
    Dialogs::TMsgDlgButtons buttons;
    long help;
  };
  std::vector<Shown> shown;
  Dialogs::TMessageDlgHandler previous;
  DialogCapture() {
    // The handler captures this object's address, so a capture must stay where it was made and not
    // be copied or moved.
    previous = Dialogs::SetMessageDlgHandler(
        [this](const std::string& t, Dialogs::TMsgDlgType ty, Dialogs::TMsgDlgButtons b, long h) {
          shown.push_back({t, ty, b, h});
          return Dialogs::mrOk;
        });
  }
  // Puts back the handler that was there before, so captures may nest as long as they end in
  // reverse order.
  ~DialogCapture() { Dialogs::SetMessageDlgHandler(previous); }
};

}  // namespace

TEST(Base, Round4) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 4}, {4, 4}, {5, 8}, {7, 8}, {8, 8}};
  for (auto [in, out] : cases) EXPECT_EQ(TJPEGBase::Round4(in), out) << in;
}

// The result is (completed passes + counter / limit) / total passes, in percent: (1 + 50/200) / 2
// gives 62.5, and with a counter of 150 it gives 87.5. A total of 0 gives 0 and not a division by
// zero.
TEST(Base, PercentDone) {
  TJPEGFileDecompressor d(nullptr);
  jpeg_progress_mgr* p = d.CommonInfo()->progress;
  EXPECT_EQ(d.PercentDone(), 0) << "the manager holds only zeros";
  p->pass_counter = 50;
  p->pass_limit = 200;
  p->completed_passes = 1;
  p->total_passes = 2;
  EXPECT_EQ(d.PercentDone(), 62) << "62.5 goes to the even neighbour";
  p->pass_counter = 150;
  EXPECT_EQ(d.PercentDone(), 88) << "87.5 goes to the even neighbour";
  p->total_passes = 0;
  EXPECT_EQ(d.PercentDone(), 0);
}

TEST(Base, CreateJPEGObjectOfTheBaseIsAbstract) {
  TJPEGBase base(nullptr);
  EXPECT_THROW(base.CreateJPEGObject(nullptr), SysUtils::EAbstractError);
}

TEST(Base, CallbacksVerifyTheOwnersClass) {
  TJPEGFileDecompressor d(nullptr);
  TComponent stranger(nullptr);
  jpeg_decompress_struct other{};
  // The codec's callbacks find their component through client_data. A plain TComponent is a valid
  // object of the wrong class, so the callback must check the cast before using it.
  other.client_data = static_cast<TObject*>(&stranger);
  // The borrowed error manager supplies the real error_exit, while the struct passed to it names
  // the stranger as owner.
  other.err = d.CommonInfo()->err;
  // The library's structs begin with the same common fields, which is what makes this cast to
  // j_common_ptr work.
  EXPECT_THROW(d.CodecCall([&] { (*other.err->error_exit)(reinterpret_cast<j_common_ptr>(&other)); }),
               SysUtils::EInvalidCast);
}

TEST(Base, WarningPolicyByTraceLevel) {
  struct Case {
    int traceLevel, msgLevel;
    long warningsBefore;
    bool shown;
    long warningsAfter;
  };
  const Case cases[] = {
      {0, -1, 0, true, 1},                        // the first corrupt-data warning of an image is shown
      {0, -1, 1, false, 2},                       // later ones are only counted
      {2, -1, 1, false, 2}, {3, -1, 1, true, 2},  // unless the trace level is 3 or more
      {2, 2, 0, true, 0},                         // trace messages by level, never counted
      {1, 2, 0, false, 0},  {0, 1, 5, false, 5},
  };
  // Each row runs once with an OnWarning handler and once without, as the handler takes the place
  // of the message box but must not change what is shown or counted.
  for (bool withHandler : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.traceLevel) + "/" + std::to_string(c.msgLevel) +
                   (withHandler ? " handler" : " dialog"));
      TJPEGFileDecompressor d(nullptr);
      std::vector<std::string> warnings;
      if (withHandler) d.OnWarning = TWarningEvent::Callable([&](const std::string& m) { warnings.push_back(m); });
      // Installed in both runs: with a handler set, it proves that no message box appears as well.
      DialogCapture dialogs;
      d.SetTraceLevel(c.traceLevel);
      // The counter and message code are set by hand, so the policy is tested without needing a
      // damaged image for each row.
      d.CommonInfo()->err->num_warnings = c.warningsBefore;
      d.CommonInfo()->err->msg_code = JWRN_JPEG_EOF;
      d.Warning(c.msgLevel);
      EXPECT_EQ(d.Warnings(), c.warningsAfter);
      if (withHandler) {
        EXPECT_TRUE(dialogs.shown.empty());
        ASSERT_EQ(warnings.size(), c.shown ? 1u : 0u);
        if (c.shown) {
          EXPECT_EQ(warnings[0], "Premature end of JPEG file");
        }
      } else {
        ASSERT_EQ(dialogs.shown.size(), c.shown ? 1u : 0u);
        if (c.shown) {
          EXPECT_EQ(dialogs.shown[0].text, "Premature end of JPEG file");
          EXPECT_EQ(dialogs.shown[0].type, Dialogs::mtWarning);
          EXPECT_EQ(dialogs.shown[0].buttons, Dialogs::Buttons(Dialogs::mbOK));
          EXPECT_EQ(dialogs.shown[0].help, 0);
        }
      }
    }
  }
}

TEST(Base, AbortOutsideAnyEventResetsTheCodecAtOnce) {
  TJPEGFileDecompressor d(nullptr);
  const Bytes jpeg = PhotoJPEG(8, 8);
  auto in = StreamOf(jpeg);
  d.OpenStream(in.get());
  EXPECT_EQ(d.Info().global_state, Jpeglib::DSTATE_READY);
  // No codec call is running once OpenStream has returned, so there is nothing to wait for and the
  // state changes before Abort returns.
  d.Abort();
  EXPECT_EQ(d.Info().global_state, Jpeglib::DSTATE_START);
  auto again = StreamOf(jpeg);
  EXPECT_NO_THROW(d.OpenStream(again.get())) << "no state error after the abort";
  d.CloseStream();
  d.Abort();
}

TEST(Base, AbortFromAWarningIsDeferredToTheNextRow) {
  // A truncated scan raises its warning while the codec reads rows; the abort waits for the row check.
  Bytes jpeg = PhotoJPEG(64, 64);
  // Half the file keeps the headers readable, so the damage is met only while rows are being
  // decoded.
  jpeg.resize(jpeg.size() / 2);
  TJPEGFileDecompressor d(nullptr);
  int warnings = 0;
  d.OnWarning = TWarningEvent::Callable([&](const std::string&) {
    ++warnings;
    d.Abort();
    // The codec is still on the call stack below this handler, and resetting it here would pull
    // its state away from the running call.
    EXPECT_NE(d.Info().global_state, Jpeglib::DSTATE_START) << "not torn down under the running call";
  });
  try {
    DecodeToBitmap(d, jpeg, jp24bit);
    ADD_FAILURE() << "no interrupt";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "User Interrupt");
  }
  // The count is not exact, since more than one warning may come before the row check sees the
  // request.
  EXPECT_GE(warnings, 1);
  EXPECT_EQ(d.Info().global_state, Jpeglib::DSTATE_START);
}

TEST(Base, AbortFromAMarkerEventDoesNotTearDownTheHeaderRead) {
  const Bytes jpeg = WithMarker(PhotoJPEG(8, 8), 0xE1, Bytes{'E', 'x', 'i', 'f'});
  TJPEGFileDecompressor d(nullptr);
  // The event fires while the header is being read, before any row exists to check for the abort.
  d.OnJPEGMarker = TJPEGMarkerEvent::Callable([&](TJPEGBase*, Classes::Integer, SysUtils::Boolean&) { d.Abort(); });
  // The request is discarded when the row loop starts, like one from a progress event before it.
  EXPECT_EQ(DecodeToBitmap(d, jpeg, jp24bit).width, 8);
}

TEST(Base, CodecErrorLeavesTheComponentUsable) {
  TJPEGFileDecompressor d(nullptr);
  const Bytes good = PhotoJPEG(16, 16);
  Bytes bad = good;
  // A JPEG starts with 0xFF 0xD8; clearing the first byte makes the header read fail at once, and
  // both bytes appear in the message.
  bad[0] = 0x00;
  try {
    DecodeToBitmap(d, bad, jp24bit);
    ADD_FAILURE() << "corrupt data accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Not a JPEG file: starts with 0x00 0xd8");
  }
  EXPECT_EQ(d.Info().global_state, Jpeglib::DSTATE_START);
  // The same component must decode a good image right after the failure, without being created
  // anew.
  EXPECT_EQ(DecodeToBitmap(d, good, jp24bit).width, 16);
}

TEST(Base, ExceptionFromAWarningHandlerPassesUnchangedAndResetsTheCodec) {
  Bytes jpeg = PhotoJPEG(128, 128);
  jpeg.resize(jpeg.size() * 3 / 4);
  TJPEGFileDecompressor d(nullptr);
  // The exception is deliberately of a standard class and not the codec's own, to show that it is
  // not converted on its way out through the library.
  d.OnWarning = TWarningEvent::Callable([](const std::string& m) { throw std::invalid_argument(m); });
  auto in = StreamOf(jpeg);
  d.OpenStream(in.get());
  // A 24-bit DIB has no colour table, so the 40-byte header is enough. The bit size depends on the
  // image, so the stream has to be open first.
  std::vector<std::uint8_t> info(40), bits(static_cast<std::size_t>(d.GetDIBitsSize(jp24bit)));
  EXPECT_THROW(d.ReadDIBitmap(*reinterpret_cast<Windows::BITMAPINFO*>(info.data()), jp24bit, bits.data()),
               std::invalid_argument);
  d.CloseStream();
  // The failed call has put the codec back at its start state: the next image reads at once.
  EXPECT_EQ(d.Info().global_state, Jpeglib::DSTATE_START);
  // Bytes left over from the cut image would otherwise be read as the start of the next one.
  EXPECT_EQ(d.GetBytesInBuffer(), 0);
  // Without this, a warning from the next image would throw again.
  d.OnWarning.Clear();
  const Bytes good = PhotoJPEG(8, 8);
  auto first = StreamOf(good);
  EXPECT_NO_THROW(d.OpenStream(first.get()));
  EXPECT_EQ(d.Getcinfoimage_width(), 8u);
}
