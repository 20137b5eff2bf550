// TDBJPEGImage on real SQLite files and real JPEGs: showing each record's image, AutoDisplay,
// the clipboard and posting, read-only controls, reloading when the record changes during a load,
// the codec components it uses, and failures while loading and while posting.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Clipbrd.hpp"
#include "DbJpegFixture.hpp"
#include "Forms.hpp"

using namespace ZelPlatform;

using namespace DbJpegTest;
using Zeldbjpg::TDBJPEGImage;
using Zeljpeg::TJPEGFileCompressor;

namespace {

// Counts a codec component's progress reports, and runs `action` at the first one.
struct ProgressCounter {
  // The handler compares the count before raising it, so setting it back to 0 arms `action` for
  // the next report.
  int reports = 0;
  // May be empty, and then reports are just counted. It may also move the data set or throw, which
  // happens inside the codec's load.
  std::function<void()> action;
  // Replaces the handler the codec had. The new one holds a pointer to this counter, so the
  // counter has to outlive the codec's reports, or the handler must be cleared or replaced first.
  void Attach(Zeljpeg::TJPEGBase* codec) {
    codec->OnProgressReport = Classes::TNotifyEvent::Callable([this](Classes::TObject*) {
      // The count goes up before `action` runs. If the action moves the table and so starts a
      // nested load, that load's first report sees 1 and does not run the action again.
      if (reports++ == 0 && action) action();
    });
  }
};

// A bitmap of a photo-like image, as a paste would bring it.
std::unique_ptr<Graphics::TBitmap> PhotoBitmap(std::uint32_t seed, int width = 160, int height = 120) {
  // The bitmap is made by decoding a JPEG of quality 100, so it has the smooth content of a
  // photograph and a later compression loses little on it.
  const Bytes jpeg = Jpeg(seed, width, height, "-quality 100");
  auto bitmap = std::make_unique<Graphics::TBitmap>();
  Zeljpeg::TJPEGStreamDecompressor decompressor(nullptr);
  Classes::TMemoryStream stream;
  stream.WriteBuffer(jpeg.data(), static_cast<Classes::Integer>(jpeg.size()));
  // Writing left the position at the end of the stream; the decompressor has to start at the first
  // byte.
  stream.SetPosition(0);
  Graphics::TPicture picture;
  decompressor.LoadPictureFromStream(&picture, &stream);
  // `picture` and its graphic end with this function, so the caller gets the image in a bitmap of
  // its own.
  bitmap->Assign(picture.Graphic());
  return bitmap;
}

// Goes by the string's length and not by a terminator, so zero bytes inside a JPEG are kept.
Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

// Binding to a text column raises nothing while the table is closed; the column's type is looked
// at when Open activates the link. The second half shows that the same control works once it names
// a blob column.
TEST_P(DBJPEGImageTest, AFieldThatIsNoBlobIsRefusedWhenTheLinkBecomesActive) {
  MakePhotos({Jpeg(1)});
  Bind("title");
  EXPECT_EQ(MessageOf([&] { Table->Open(); }), "title is not a Blob Field");
  EXPECT_EQ(Control->GetDataField(), "");
  EXPECT_EQ(Control->Picture()->Graphic(), nullptr);
  // Closed first, so that the second Open activates the link anew with the new field name.
  Table->Close();
  Control->SetDataField("image");
  Table->Open();
  EXPECT_NE(Control->Picture()->Graphic(), nullptr);
}

TEST_P(DBJPEGImageTest, EachRecordsImageIsShownAtTheDisplaysDepthAndANullFieldShowsNothing) {
  const Bytes first = Jpeg(1), third = Jpeg(3, 30, 20);
  MakePhotos({first, std::nullopt, third});
  struct Case {
    Windows::DisplayMode display;
    int bits;
  };
  // The display mode is set before the table opens, because opening already decodes the first
  // record for that depth.
  for (const Case c : {Case{Windows::DisplayMode::TrueColor32, 32}, Case{Windows::DisplayMode::Palette256, 8}}) {
    SCOPED_TRACE(c.bits);
    Windows::SetDisplayMode(c.display);
    // Replacing the owner frees the components it owned in the round before; Bind then sets up the
    // control again under the new display mode.
    Owner = std::make_unique<Classes::TComponent>(nullptr);
    Bind();
    Table->Open();
    for (int record = 1; record <= 3; ++record) {
      SCOPED_TRACE(record);
      // Record 2 was made from std::nullopt, so its field is NULL, and record 1's picture must be
      // gone when the table arrives there.
      if (record == 2) {
        EXPECT_EQ(Control->Picture()->Graphic(), nullptr);
      } else {
        const Bytes& jpeg = record == 1 ? first : third;
        auto* bitmap = dynamic_cast<Graphics::TBitmap*>(Control->Picture()->Graphic());
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->BitCount(), c.bits);
        // A palette belongs to the 8-bit bitmap alone; at 32 bits the handle has to be 0.
        EXPECT_EQ(bitmap->Palette() != 0, c.bits == 8);
        // The image is what the decompressor in use makes of the field's bytes.
        Graphics::TPicture direct;
        Classes::TMemoryStream stream;
        stream.WriteBuffer(jpeg.data(), static_cast<Classes::Integer>(jpeg.size()));
        stream.SetPosition(0);
        Control->GetJPEGDecompressor()->LoadPictureFromStream(&direct, &stream);
        EXPECT_TRUE(Shown(Control->Picture()).pixels == Shown(&direct).pixels);
        // On the 256-colour display the pixels are reduced to palette colours, so they are
        // compared with the true decoding at 32 bits only. The check above holds at both depths,
        // since both sides go through the same decompressor.
        if (c.bits == 32) {
          EXPECT_TRUE(Shown(Control->Picture()).pixels == Decoded(jpeg).pixels);
        }
      }
      Table->Next();
    }
  }
}

// Decoding is observed through the progress reports: no new report means that no load took place.
TEST_P(DBJPEGImageTest, WithoutAutoDisplayAMoveEmptiesThePictureAndLoadPictureDecodesOnce) {
  const Bytes first = Jpeg(1), second = Jpeg(2);
  MakePhotos({first, second});
  Bind();
  ProgressCounter progress;
  // Gives the control a decompressor of its own, so that the counter hears this control's loads.
  progress.Attach(AssignDecompressor());
  // Switched off before Open, as opening would otherwise decode the first record at once.
  Control->SetAutoDisplay(false);
  Table->Open();
  EXPECT_EQ(Control->Picture()->Graphic(), nullptr);
  EXPECT_EQ(progress.reports, 0);
  Control->LoadPicture();
  EXPECT_TRUE(Shown(Control->Picture()).pixels == Decoded(first).pixels);
  // How many reports one decoding makes is not fixed here, so the number is recorded and compared
  // with itself after the second LoadPicture.
  const int decoded = progress.reports;
  EXPECT_GT(decoded, 0);
  Control->LoadPicture();
  EXPECT_EQ(progress.reports, decoded) << "a second LoadPicture does not decode again";
  Table->Next();
  // The move drops the first record's picture although nothing is decoded, so an old image is not
  // left standing beside a new record.
  EXPECT_EQ(Control->Picture()->Graphic(), nullptr);
  Control->LoadPicture();
  EXPECT_TRUE(Shown(Control->Picture()).pixels == Decoded(second).pixels);
}

// Each round pastes the same bitmap and posts it, with an assigned compressor of quality 90, one
// of quality 20, and then none. The stored bytes are compared exactly with a direct compression,
// and their decoding loosely with the pasted pixels, since JPEG is lossy.
TEST_P(DBJPEGImageTest, APasteEditsTheRecordAndThePostStoresJPEGFromTheCompressorInUse) {
  const Bytes original = Jpeg(1);
  MakePhotos({original});
  const std::unique_ptr<Graphics::TBitmap> pasted = PhotoBitmap(7);
  const Image pastedPixels = GraphicsTest::PixelsOf(*pasted);
  struct Case {
    const char* name;
    int quality;   // of the assigned compressor; 0: none assigned, the shared one serves
    double error;  // the JPEG error allowed: the mean difference of a sample from the pasted image
  };
  // Filled by the rounds of quality 90 and 20 and compared after the loop; the shared round leaves
  // them alone.
  std::size_t sizeAt90 = 0, sizeAt20 = 0;
  for (const Case c :
       {Case{"assigned, quality 90", 90, 4.5}, Case{"assigned, quality 20", 20, 10}, Case{"shared", 0, 6.5}}) {
    SCOPED_TRACE(c.name);
    Owner = std::make_unique<Classes::TComponent>(nullptr);
    // The previous round posted its own JPEG into this row, so the original is put back before the
    // table reads it.
    Raw->SetBytes("photos", "image", 1, std::string(original.begin(), original.end()));
    Bind();
    if (c.quality) {
      auto* compressor = new TJPEGFileCompressor(Owner.get());
      compressor->SetQuality(c.quality);
      Control->SetJPEGCompressor(compressor);
    }
    Table->Open();
    Clipbrd::Clipboard()->Assign(pasted.get());
    // Sent as a window message, so the control's message handling is covered too; the end of this
    // test calls PasteFromClipboard directly.
    Control->Perform(Windows::WM_PASTE, 0, 0);
    EXPECT_EQ(Table->State(), DB::dsEdit);
    EXPECT_TRUE(Shown(Control->Picture()).pixels == pastedPixels.pixels);
    EXPECT_EQ(StoredImage(1), std::string(original.begin(), original.end())) << "nothing is stored before the post";

    // What the compressor in use makes of the picture is what the post stores.
    Classes::TMemoryStream expected;
    // Compressed before the post on purpose. After it the picture is reloaded from the stored
    // JPEG, and compressing that decoded copy would start from different pixels.
    Control->GetJPEGCompressor()->SavePictureToStream(Control->Picture(), &expected);
    Table->Post();
    const Bytes stored = AsBytes(StoredImage(1));
    EXPECT_TRUE(stored == GraphicsTest::StreamBytes(expected));
    EXPECT_LE(MeanDifference(Decoded(stored), pastedPixels), c.error);
    if (c.quality == 90) sizeAt90 = stored.size();
    if (c.quality == 20) sizeAt20 = stored.size();
    EXPECT_TRUE(Shown(Control->Picture()).pixels == Decoded(stored).pixels) << "the posted record shows again";
  }
  // Quality 20 must give less than half the bytes of quality 90: with 10000 bytes at 90, for
  // instance, 4999 would pass and 5000 would fail.
  EXPECT_LT(sizeAt20 * 2, sizeAt90) << "the assigned compressor's quality shows in the stored size";

  // A cancelled paste leaves the field as it was and shows it again.
  Clipbrd::Clipboard()->Assign(PhotoBitmap(8).get());
  // This is the JPEG that the last round, on the shared compressor, has posted.
  const std::string before = StoredImage(1);
  Control->PasteFromClipboard();
  EXPECT_EQ(Table->State(), DB::dsEdit);
  Table->Cancel();
  EXPECT_EQ(StoredImage(1), before);
  EXPECT_TRUE(Shown(Control->Picture()).pixels == Decoded(AsBytes(before)).pixels);
}

// Covers two ways to an empty picture, a cut and an empty bitmap. Both must start an edit by
// themselves and end as NULL in the row, not as a JPEG of nothing.
TEST_P(DBJPEGImageTest, ACutEmptiesThePictureAndThePostClearsTheField) {
  const Bytes first = Jpeg(1);
  MakePhotos({first});
  Bind();
  Table->Open();
  Control->Perform(Windows::WM_COPY, 0, 0);
  EXPECT_EQ(Table->State(), DB::dsBrowse) << "a copy changes nothing";
  Control->Perform(Windows::WM_CUT, 0, 0);
  EXPECT_EQ(Control->Picture()->Graphic(), nullptr);
  EXPECT_EQ(Table->State(), DB::dsEdit);
  // Read after the cut has emptied the control, so the clipboard must hold the image independently
  // of the control's picture.
  Graphics::TPicture onClipboard;
  onClipboard.Assign(Clipbrd::Clipboard());
  EXPECT_TRUE(Shown(&onClipboard).pixels == Decoded(first).pixels);
  Table->Post();
  // The oracle writes "<null>" for a NULL, which keeps it apart from a blob of length zero.
  EXPECT_EQ(StoredImage(1), "<null>");
  EXPECT_EQ(Control->Picture()->Graphic(), nullptr);

  // An empty bitmap is no picture either: the post clears the field.
  Raw->SetBytes("photos", "image", 1, std::string(first.begin(), first.end()));
  // The row was changed through the raw connection, which the table does not notice until it reads
  // the record again.
  Table->Refresh();
  ASSERT_NE(Control->Picture()->Graphic(), nullptr);
  Control->Picture()->Bitmap()->Assign(nullptr);
  EXPECT_EQ(Table->State(), DB::dsEdit);
  Table->Post();
  EXPECT_EQ(StoredImage(1), "<null>");
}

// Pixels alone cannot tell an untouched picture from one that was replaced and reloaded, so the
// reports are counted as well. If a load makes 10 reports, the count is 20 after the move, still
// 20 after the refused paste and 30 after the assignment.
TEST_P(DBJPEGImageTest, AReadOnlyControlNeverEditsAndShowsTheFieldAgain) {
  const Bytes first = Jpeg(1), second = Jpeg(2);
  MakePhotos({first, second});
  Bind();
  ProgressCounter progress;
  progress.Attach(AssignDecompressor());
  Control->SetReadOnly(true);
  Table->Open();
  const int perLoad = progress.reports;
  ASSERT_GT(perLoad, 0);
  Table->Next();
  EXPECT_EQ(progress.reports, 2 * perLoad) << "one load per record";

  Clipbrd::Clipboard()->Assign(PhotoBitmap(9).get());
  Control->PasteFromClipboard();
  EXPECT_EQ(Table->State(), DB::dsBrowse);
  EXPECT_TRUE(Shown(Control->Picture()).pixels == Decoded(second).pixels);
  EXPECT_EQ(progress.reports, 2 * perLoad) << "the paste is refused before anything changes";
  // Assigning to the picture directly goes round the check that a paste makes first. The control
  // learns of the change afterwards and answers it by loading the field again.
  Control->Picture()->Assign(PhotoBitmap(9).get());
  EXPECT_EQ(Table->State(), DB::dsBrowse);
  EXPECT_TRUE(Shown(Control->Picture()).pixels == Decoded(second).pixels);
  EXPECT_EQ(progress.reports, 3 * perLoad) << "an assigned picture is undone by one load";
  Control->CutToClipboard();
  EXPECT_EQ(Table->State(), DB::dsBrowse);
  EXPECT_TRUE(Shown(Control->Picture()).pixels == Decoded(second).pixels);
  EXPECT_EQ(StoredImage(2), std::string(second.begin(), second.end()));
}

// Open starts decoding record 1, and the first report moves the table while that load is still
// running. With MoveBy(2) the table lands on record 3, whose field is NULL; what remains of record
// 1's load must not put its image back.
TEST_P(DBJPEGImageTest, ARecordChangeDuringALoadEndsOnTheNewRecordsImage) {
  const Bytes first = Jpeg(1), second = Jpeg(2), third = Jpeg(3);
  MakePhotos({first, second, std::nullopt, third});
  Bind();
  auto* decompressor = AssignDecompressor();
  struct Case {
    const char* name;
    int moveBy;
    int endsOn;
    std::optional<Bytes> shown;
  };
  const Case cases[] = {
      {"to a record with an image", 1, 2, second},
      {"to a record without one", 2, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Closing makes the next Open start from record 1 again, and the new counter is attached while
    // nothing is being loaded.
    Table->Close();
    ProgressCounter progress;
    progress.action = [&] { Table->MoveBy(c.moveBy); };
    progress.Attach(decompressor);
    Table->Open();
    EXPECT_EQ(Table->RecNo(), c.endsOn);
    if (c.shown) {
      EXPECT_TRUE(Shown(Control->Picture()).pixels == Decoded(*c.shown).pixels);
    } else {
      EXPECT_EQ(Control->Picture()->Graphic(), nullptr);
    }
    // Taken after the nested loads are over. LoadPicture adds nothing to it only if the control
    // regards the record it ended on as loaded, also when that record has no image.
    const int reports = progress.reports;
    Control->LoadPicture();
    EXPECT_EQ(progress.reports, reports) << "the new record's image counts as loaded";
  }
}

// JPEGDecompressor and JPEGCompressor return the assigned component or null, while the Get forms
// fall back on the shared one. Deleting an assigned component must reset the control's pointer to
// it, or the next load would go through freed memory.
TEST_P(DBJPEGImageTest, RemovedComponentsAreNoLongerUsedAndTheSharedDecompressorTakesOver) {
  const Bytes first = Jpeg(1), second = Jpeg(2);
  MakePhotos({first, second});
  Bind();
  auto* decompressor = AssignDecompressor();
  auto* compressor = new TJPEGFileCompressor(Owner.get());
  Control->SetJPEGCompressor(compressor);
  Table->Open();
  EXPECT_EQ(Control->GetJPEGDecompressor(), decompressor);
  delete decompressor;
  delete compressor;
  EXPECT_EQ(Control->JPEGDecompressor(), nullptr);
  EXPECT_EQ(Control->JPEGCompressor(), nullptr);
  // This move needs a decoding, so it shows the fallback at work and not just the pointers.
  Table->Next();
  EXPECT_TRUE(Shown(Control->Picture()).pixels == Decoded(second).pixels);
  ASSERT_NE(Zeldbjpg::SharedDBDecompressor, nullptr);
  EXPECT_EQ(Control->GetJPEGDecompressor(), Zeldbjpg::SharedDBDecompressor);
  // Owned by the application and not by a control, so it outlasts the controls that share it.
  EXPECT_EQ(Zeldbjpg::SharedDBDecompressor->Owner(), Forms::Application());
  EXPECT_EQ(Control->GetJPEGCompressor(), Zeldbjpg::SharedDBCompressor);

  delete Source;
  EXPECT_EQ(Control->GetDataSource(), nullptr);
  EXPECT_EQ(Control->GetField(), nullptr);
}

TEST_P(DBJPEGImageTest, ADamagedImageRaisesFromTheMoveShowingNothingAndAnEmptyOneShowsNothing) {
  const Bytes first = Jpeg(1), fourth = Jpeg(4);
  MakePhotos({first, AsBytes("hello, not a JPEG"), Bytes{}, fourth});
  Raw->SetBytes("photos", "image", 3, "");
  // Makes sure that the value is empty and not NULL: the length of a NULL is itself NULL, which
  // the oracle would report as "<null>".
  ASSERT_EQ(Raw->Scalar("SELECT length(image) FROM photos WHERE id = 3"), "0");
  Bind();
  // A second control on the same source hears of the move although the first one raised.
  auto* second = new TDBJPEGImage(Owner.get());
  second->SetDataField("image");
  second->SetDataSource(Source);
  Table->Open();
  ASSERT_TRUE(Shown(Control->Picture()).pixels == Decoded(first).pixels);
  ASSERT_TRUE(Shown(second->Picture()).pixels == Decoded(first).pixels);
  // The two bytes are the 'h' and the 'e' of "hello", found where a JPEG has its start marker.
  EXPECT_EQ(MessageOf([&] { Table->Next(); }), "Not a JPEG file: starts with 0x68 0x65");
  EXPECT_EQ(Table->RecNo(), 2) << "the move itself happened";
  EXPECT_EQ(Control->Picture()->Graphic(), nullptr) << "never the previous record's image";
  EXPECT_EQ(second->Picture()->Graphic(), nullptr);

  // Editing the record takes effect without a second report; so does posting it.
  EXPECT_EQ(MessageOf([&] { Table->Edit(); }), "no exception");
  EXPECT_EQ(Table->State(), DB::dsEdit);
  // Changes another column, so the post has something to write while the damaged image stays as it
  // is.
  Table->FieldByName("title")->SetAsString("renamed");
  EXPECT_EQ(MessageOf([&] { Table->Post(); }), "no exception");
  EXPECT_EQ(Table->State(), DB::dsBrowse);
  EXPECT_EQ(Raw->Scalar("SELECT title FROM photos WHERE id = 2"), "renamed");
  // The control shows no picture at this point, yet that was not an edit of the image. Had the
  // post taken it for one, the field would have been cleared.
  EXPECT_EQ(StoredImage(2), "hello, not a JPEG");
  EXPECT_EQ(Control->Picture()->Graphic(), nullptr);

  // An empty value is no image, like a null one: nothing shows and nothing is raised.
  EXPECT_EQ(MessageOf([&] { Table->Next(); }), "no exception");
  EXPECT_EQ(Table->RecNo(), 3);
  EXPECT_EQ(Control->Picture()->Graphic(), nullptr);
  // Coming back to the damaged record reports it again.
  EXPECT_EQ(MessageOf([&] { Table->Prior(); }), "Not a JPEG file: starts with 0x68 0x65");
  EXPECT_EQ(Control->Picture()->Graphic(), nullptr);
  // From record 2 past the empty record 3 to record 4.
  Table->MoveBy(2);
  EXPECT_TRUE(Shown(Control->Picture()).pixels == Decoded(fourth).pixels) << "the shared decompressor serves on";
  EXPECT_TRUE(Shown(second->Picture()).pixels == Decoded(fourth).pixels);

  // A damaged value assigned while inserting: the assignment and the post take effect.
  Table->Append();
  EXPECT_EQ(MessageOf([&] { Table->FieldByName("image")->SetAsString("still no JPEG"); }), "no exception");
  EXPECT_EQ(Control->Picture()->Graphic(), nullptr);
  EXPECT_EQ(MessageOf([&] { Table->Post(); }), "no exception");
  // The appended row follows the four made at the start, hence id 5.
  EXPECT_EQ(Raw->Bytes("SELECT image FROM photos WHERE id = 5"), "still no JPEG");
}

TEST_P(DBJPEGImageTest, ALoadThatFailedWhileEditingIsQuietOnlyOnItsOwnRecord) {
  // The same image in two records; the load that the edit's re-read starts fails (its progress
  // handler raises) and is not raised, as the edit has taken effect. The next record, with the
  // very same bytes, shows its image.
  const Bytes same = Jpeg(5);
  MakePhotos({same, same});
  Bind();
  ProgressCounter progress;
  progress.Attach(AssignDecompressor());
  Table->Open();
  ASSERT_TRUE(Shown(Control->Picture()).pixels == Decoded(same).pixels);
  // Opening has already used up the first report; from 0 the action runs at the next one.
  progress.reports = 0;
  progress.action = [] { throw SysUtils::Exception("the handler raised"); };
  EXPECT_EQ(MessageOf([&] { Table->Edit(); }), "no exception");
  EXPECT_EQ(Table->State(), DB::dsEdit);
  EXPECT_EQ(Control->Picture()->Graphic(), nullptr);
  // Removed before the cancel, so that a new attempt to load would succeed. The picture staying
  // empty therefore shows that no attempt was made.
  progress.action = nullptr;
  Table->Cancel();
  EXPECT_EQ(Control->Picture()->Graphic(), nullptr) << "the same value on the same record: quiet";
  // The bytes are the same but the record is another one, so a remembered failure must be tied to
  // the record as well as to the value.
  Table->Next();
  EXPECT_TRUE(Shown(Control->Picture()).pixels == Decoded(same).pixels);
}

// Three settings that forbid editing, on the source, the table and the control, must have the same
// outcome: no edit state, no change marked, and the stored image still on show.
TEST_P(DBJPEGImageTest, APasteOrACutTheDataSetCannotTakeIsRefusedAndChangesNothing) {
  const Bytes first = Jpeg(1), second = Jpeg(2);
  MakePhotos({first, second});
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"AutoEdit off", [&] { Source->SetAutoEdit(false); }},
      {"a read-only table", [&] { Table->SetReadOnly(true); }},
      {"a read-only control", [&] { Control->SetReadOnly(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owner = std::make_unique<Classes::TComponent>(nullptr);
    Bind();
    // Runs after Bind, because the lambdas look up Source, Table and Control when called and must
    // find this round's objects, and before Open, while the table is still closed.
    c.arrange();
    Table->Open();
    // Kept as a pointer: finding the same object afterwards shows that the graphic was not
    // replaced, not even by an equal one.
    Graphics::TGraphic* shown = Control->Picture()->Graphic();
    ASSERT_NE(shown, nullptr);
    Clipbrd::Clipboard()->Assign(PhotoBitmap(9).get());
    Control->Perform(Windows::WM_PASTE, 0, 0);
    EXPECT_EQ(Control->Picture()->Graphic(), shown) << "the paste changed nothing shown";
    EXPECT_FALSE(Control->DataLink()->IsModified());
    Control->CutToClipboard();
    EXPECT_EQ(Control->Picture()->Graphic(), shown) << "the cut kept the picture";
    EXPECT_FALSE(Control->DataLink()->IsModified());
    EXPECT_EQ(Table->State(), DB::dsBrowse);
    // A picture the host assigns is replaced by the field's image again.
    Control->Picture()->Assign(PhotoBitmap(10).get());
    EXPECT_TRUE(Shown(Control->Picture()).pixels == Decoded(first).pixels);
    EXPECT_FALSE(Control->DataLink()->IsModified());
    // Leaving a record posts a pending edit, so going away and back would bring a wrongly kept
    // change into the row, where the last check would see it.
    Table->Next();
    Table->Prior();
    EXPECT_TRUE(Shown(Control->Picture()).pixels == Decoded(first).pixels);
    EXPECT_EQ(StoredImage(1), std::string(first.begin(), first.end()));
  }
}

TEST_P(DBJPEGImageTest, APasteWhoseEditRequestEndsInAMoveIsRefusedAndShowsTheNewRecord) {
  // The edit request re-reads the record, another control reloads it, and that control's progress
  // handler moves the data set on (which ends the edit): the paste is refused, and the pasting
  // control shows the new record, not the one it was pasted on.
  const Bytes first = Jpeg(1), second = Jpeg(2);
  MakePhotos({first, second});
  Bind();
  auto* other = new TDBJPEGImage(Owner.get());
  other->SetDataField("image");
  other->SetDataSource(Source);
  ProgressCounter progress;
  // The pasting control gets its own decompressor; the other one stays on the shared one, so the
  // moving handler attached below hears the other control's loads alone.
  progress.Attach(AssignDecompressor());
  // Opened before `moving` is attached, so its single action is not spent on the loads that
  // opening causes.
  Table->Open();
  ProgressCounter moving;
  moving.action = [&] { Table->Next(); };
  moving.Attach(other->GetJPEGDecompressor());
  Clipbrd::Clipboard()->Assign(PhotoBitmap(9).get());
  Control->PasteFromClipboard();
  // The shared decompressor outlives this test, but its handler points to the local `moving`, so
  // it must be cleared here.
  other->GetJPEGDecompressor()->OnProgressReport.Clear();
  EXPECT_EQ(Table->RecNo(), 2);
  EXPECT_EQ(Table->State(), DB::dsBrowse);
  EXPECT_FALSE(Control->DataLink()->IsModified());
  EXPECT_TRUE(Shown(Control->Picture()).pixels == Decoded(second).pixels);
  EXPECT_TRUE(Shown(other->Picture()).pixels == Decoded(second).pixels);
}

TEST_P(DBJPEGImageTest, TwoControlsOnTheSharedDecompressorEndOnTheRecordAProgressHandlerMovedTo) {
  const Bytes images[] = {Jpeg(1), Jpeg(2), Jpeg(3), Jpeg(4)};
  MakePhotos({images[0], images[1], images[2], images[3]});
  struct Case {
    const char* name;
    // 1 is the first report of the first control's load; -1 stands for the first report of the
    // second control's load, worked out below.
    int moveAt;  // the progress report (of the whole Next) at which the handler moves on
  };
  for (const Case c : {Case{"during the first control's load", 1}, Case{"during the second control's", -1}}) {
    SCOPED_TRACE(c.name);
    Owner = std::make_unique<Classes::TComponent>(nullptr);
    Bind();
    auto* other = new TDBJPEGImage(Owner.get());
    other->SetDataField("image");
    other->SetDataSource(Source);
    ASSERT_EQ(Control->JPEGDecompressor(), nullptr);
    Zeljpeg::TJPEGFileDecompressor* shared = Control->GetJPEGDecompressor();
    ASSERT_EQ(other->GetJPEGDecompressor(), shared);
    int reports = 0;
    shared->OnProgressReport = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { ++reports; });
    Table->Open();
    // Opening loads record 1 once in each control, so half of the reports belong to one load. With
    // 20 reports in all, a load makes 10, and report 11 is the first of the second control's.
    const int perLoad = reports / 2;
    ASSERT_GT(perLoad, 0);
    const int moveAt = c.moveAt > 0 ? c.moveAt : perLoad + 1;
    reports = 0;
    shared->OnProgressReport = Classes::TNotifyEvent::Callable([&](Classes::TObject*) {
      // Compared for equality, so the reports of the nested loads, which count on past `moveAt`,
      // do not move the table again. The outer Next goes from record 1 to 2, and this one goes on
      // to 3.
      if (++reports == moveAt) Table->Next();
    });
    EXPECT_EQ(MessageOf([&] { Table->Next(); }), "no exception");
    shared->OnProgressReport.Clear();
    EXPECT_EQ(Table->RecNo(), 3);
    EXPECT_TRUE(Shown(Control->Picture()).pixels == Decoded(images[2]).pixels);
    EXPECT_TRUE(Shown(other->Picture()).pixels == Decoded(images[2]).pixels);
    // The state of a decompressor with no image in progress: the load that was overtaken left
    // nothing half done in the object both controls share.
    EXPECT_EQ(shared->Info().global_state, Jpeglib::DSTATE_START);
    // Both count as loaded: nothing decodes again.
    shared->OnProgressReport = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { ++reports; });
    reports = 0;
    Control->LoadPicture();
    other->LoadPicture();
    EXPECT_EQ(reports, 0);
    // The handler refers to locals of this round, and the shared decompressor lives on after them.
    shared->OnProgressReport.Clear();
  }
}

// One compressor is made to fail, then to work, then to fail again, which covers posting again
// after a failure as well as cancelling after one.
TEST_P(DBJPEGImageTest, AFailingCompressionFailsThePostAndLeavesTheStoredRowUnchanged) {
  const Bytes original = Jpeg(1);
  MakePhotos({original});
  Bind();
  auto* compressor = new TJPEGFileCompressor(Owner.get());
  // Late in the compression, when part of the JPEG has gone to the field's stream.
  const auto abortLate = Classes::TNotifyEvent::Callable([compressor](Classes::TObject*) {
    // Waiting for 90 percent lets part of the output be written first; an abort at the start would
    // not show whether a partly written field is undone.
    if (compressor->PercentDone() >= 90) compressor->Abort();
  });
  compressor->OnProgressReport = abortLate;
  Control->SetJPEGCompressor(compressor);
  Table->Open();
  Clipbrd::Clipboard()->Assign(PhotoBitmap(5).get());
  Control->PasteFromClipboard();
  // Taken before the failing post, as the reference for the picture that must survive it and be
  // compressed by the next one.
  const Image pasted = Shown(Control->Picture());

  EXPECT_EQ(MessageOf([&] { Table->Post(); }), "User Interrupt");
  EXPECT_EQ(StoredImage(1), std::string(original.begin(), original.end()));
  EXPECT_TRUE(AsBytes(Table->FieldByName("image")->AsString()) == original) << "the field holds no part of a JPEG";
  EXPECT_EQ(Table->State(), DB::dsEdit) << "the record can be posted again or cancelled";
  EXPECT_TRUE(Shown(Control->Picture()).pixels == pasted.pixels) << "the picture is kept for the next post";

  // Posting again once the compression works stores the picture.
  compressor->OnProgressReport.Clear();
  Table->Post();
  const Bytes stored = AsBytes(StoredImage(1));
  EXPECT_NE(stored, original);
  EXPECT_LE(MeanDifference(Decoded(stored), pasted), 6.5);

  // Cancelled after a failure, the record is as it was.
  compressor->OnProgressReport = abortLate;
  // The clipboard still holds the same bitmap, so the paste starts a new edit on the row just
  // posted.
  Control->PasteFromClipboard();
  EXPECT_THROW(Table->Post(), SysUtils::Exception);
  Table->Cancel();
  // Cancelling goes back to the JPEG of the successful post, not to the image the test began with.
  EXPECT_TRUE(AsBytes(StoredImage(1)) == stored);
  EXPECT_TRUE(Shown(Control->Picture()).pixels == Decoded(stored).pixels);
}

TEST_P(DBJPEGImageTest, APastedMetafileIsPostedAsAJPEGOfItsOwnSize) {
  MakePhotos({Jpeg(1)});
  Bind();
  Table->Open();
  Graphics::TMetafile metafile;
  // The size is in hundredths of a millimetre, 2540 to the inch, at 96 pixels per inch. For 64
  // pixels the integer division gives 1693, which converts back to 63.99 and rounds to 64; 40
  // pixels give 1058 and come back as 40.
  metafile.SetMMWidth(64 * 2540 / 96);
  metafile.SetMMHeight(40 * 2540 / 96);
  {
    // The drawing is recorded into the metafile when its canvas is destroyed, so this block has to
    // end before the metafile goes to the clipboard.
    Graphics::TMetafileCanvas canvas(&metafile, 0);
    canvas.Brush()->SetColor(Graphics::clBlue);
    // Fills columns 0 to 31, the left half, and leaves the right half unpainted.
    canvas.FillRect(Graphics::Rect(0, 0, 32, 40));
  }
  Clipbrd::Clipboard()->Assign(&metafile);
  Control->Perform(Windows::WM_PASTE, 0, 0);
  // The paste keeps the metafile as it is; turning it into pixels is left to the post.
  ASSERT_NE(dynamic_cast<Graphics::TMetafile*>(Control->Picture()->Graphic()), nullptr);
  Table->Post();
  const Image stored = Decoded(AsBytes(StoredImage(1)));
  EXPECT_EQ(stored.width, 64);
  EXPECT_EQ(stored.height, 40);
  // Blue where the metafile painted, white where it did not, within JPEG error.
  const std::uint8_t* left = &stored.pixels[3 * (20 * 64 + 10)];
  // Three bytes per pixel, 64 pixels per row: row 20, column 50 starts at byte 3 * 1330 = 3990.
  // Columns 10 and 50 lie well away from the edge at 32, where JPEG blurs the colours.
  const std::uint8_t* right = &stored.pixels[3 * (20 * 64 + 50)];
  EXPECT_LT(left[0], 40);
  EXPECT_GT(left[2], 200);
  EXPECT_GT(right[0], 220);
  EXPECT_GT(right[1], 220);
}
