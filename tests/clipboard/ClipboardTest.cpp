// The clipboard: USER's functions (opening, ownership of the data, formats and their order,
// registered formats) and the clipboard object over them (nesting, text, handles, and pictures
// copied to and from it that outlive their source and leave nothing behind when cleared).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Clipbrd.hpp"
#include "GraphicsFixtures.hpp"
#include "Kernel.hpp"

using namespace ZelPlatform;

using namespace Graphics;
using namespace GraphicsTest;
using namespace Windows;
using Clipbrd::Clipboard;

namespace {

// Starts and ends every test with an empty, closed clipboard, and checks that the test leaves no
// GDI object or global block alive.
class ClipboardTest : public GdiTest {
 protected:
  // The first Clear frees whatever an earlier test left on the clipboard before the block count is
  // taken. Counting first would include those blocks in the baseline, and freeing them later would
  // make the comparison in TearDown fail.
  void SetUp() override {
    Clipboard()->Clear();
    GdiTest::SetUp();
    FBlocks = GlobalBlocksAlive();
  }
  void TearDown() override {
    // The close has to come before Clear, since the clipboard object cannot open the clipboard
    // while another window has it open.
    CloseClipboard();  // in case a test failed with it open
    // Blocks on the clipboard belong to it and still count as alive, so they must be cleared
    // before the count is compared with the one from SetUp.
    Clipboard()->Clear();
    EXPECT_EQ(GlobalBlocksAlive(), FBlocks) << "global blocks leaked";
    GdiTest::TearDown();
  }

 private:
  std::size_t FBlocks = 0;
};

// The block holds exactly the text's bytes, with no closing zero: "abc" takes 3 bytes. The caller
// owns it until the clipboard accepts it.
HGLOBAL Block(const std::string& text) {
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size());
  // An empty text has nothing to copy, so memcpy is never handed the address of a block without
  // bytes.
  if (!text.empty()) std::memcpy(GlobalLock(block), text.data(), text.size());
  GlobalUnlock(block);
  return block;
}

// A freed handle reports size 0. A live block of zero bytes would look freed too, so use this only
// on blocks made with some content.
bool BlockAlive(HGLOBAL block) { return GlobalSize(block) != 0; }

// The pixels are left unset, as the tests that use it look only at the handle. The caller must
// delete the bitmap unless the clipboard has taken it.
HBITMAP SmallBitmap() { return CreateBitmap(2, 2, 1, 32, nullptr); }

// A bitmap loaded from a DIB of `bpp` bits (with `colours` table entries), as a TBitmap or a
// descendant.
template <class T = TBitmap>
std::unique_ptr<T> BitmapOf(int bpp, int colours, std::uint32_t seed) {
  auto bitmap = std::make_unique<T>();
  Classes::TMemoryStream stream;
  // The odd width makes the rows need padding: 17 pixels of 24 bits are 51 bytes, stored as 52,
  // and at 8 bits 17 bytes are stored as 20. Mistakes in the row stride therefore show up in the
  // pixels.
  LoadBytes(stream, BitmapFileBytes(MakeDIB(17, 9, bpp, colours, seed)));
  // The qualified call bypasses any override, so a descendant such as TPNGImage reads these bytes
  // as a bitmap file and not in its own format.
  bitmap->TBitmap::LoadFromStream(&stream);
  return bitmap;
}

// A palette's entries as red, green, blue and flags in one number each.
std::vector<std::uint32_t> EntriesOf(HPALETTE palette) {
  // The count stays 0 for a null palette, which gives an empty list. The round-trip test relies on
  // that to tell whether CF_PALETTE should be present.
  WORD count = 0;
  // For a palette, GetObject writes only the number of entries, as a 16-bit value, so the entries
  // need a second call.
  if (palette) GetObject(palette, static_cast<int>(sizeof count), &count);
  std::vector<PALETTEENTRY> entries(count);
  if (count) GetPaletteEntries(palette, 0, count, entries.data());
  std::vector<std::uint32_t> out;
  // Red goes in the lowest byte and the flags in the highest: red 1, green 2, blue 3 and no flags
  // give 0x00030201. Plain numbers compare and print easily in EXPECT_EQ.
  for (const PALETTEENTRY& e : entries)
    out.push_back(static_cast<std::uint32_t>(e.peRed | e.peGreen << 8 | e.peBlue << 16 | e.peFlags << 24));
  return out;
}

// A metafile with shapes in several colours, 60 x 40 pixels.
std::unique_ptr<TMetafile> Drawing() {
  auto metafile = std::make_unique<TMetafile>();
  // The size is in hundredths of a millimetre, 2540 to the inch, at 96 pixels to the inch. Integer
  // division gives 1587 for 60 pixels and 1058 for 40, which still round back to 60 and 40.
  metafile->SetMMWidth(60 * 2540 / 96);
  metafile->SetMMHeight(40 * 2540 / 96);
  // The recording reaches the metafile when the canvas is destroyed, which happens as the function
  // returns. Moving the unique_ptr out does not move the metafile itself, so the canvas's pointer
  // to it stays valid until then.
  TMetafileCanvas canvas(metafile.get(), 0);
  canvas.Brush()->SetColor(clTeal);
  canvas.FillRect(Rect(0, 0, 60, 40));
  canvas.Brush()->SetColor(clYellow);
  canvas.Ellipse(5, 5, 40, 30);
  canvas.Pen()->SetColor(clRed);
  canvas.MoveTo(0, 39);
  canvas.LineTo(59, 0);
  return metafile;
}

// Plays the graphic at its own 60 x 40 size on a white ground, so two metafiles can be compared by
// pixels. Whatever the drawing does not cover stays white in both.
TestSupport::Image Played(TGraphic* graphic) {
  TBitmap target;
  FillBitmap(target, 60, 40, clWhite);
  target.Canvas()->StretchDraw(Rect(0, 0, 60, 40), graphic);
  return PixelsOf(target);
}

// A graphic that is neither a bitmap nor a metafile.
class TOtherGraphic : public TGraphic {
 public:
  // The class name given here is the one expected in the refusal message, and the parent link
  // makes it a TGraphic to run-time class checks.
  static const Classes::TClassInfo* StaticClassInfo() {
    static const Classes::TClassInfo info{"TOtherGraphic", TGraphic::StaticClassInfo(), nullptr, {}, {}};
    return &info;
  }
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  // Reporting content keeps this graphic apart from an empty one, which would clear the clipboard
  // instead of being refused.
  bool Empty() const override { return false; }
  Integer Width() const override { return 1; }
  Integer Height() const override { return 1; }
  void SetWidth(Integer) override {}
  void SetHeight(Integer) override {}
  void LoadFromStream(Classes::TStream*) override {}
  void SaveToStream(Classes::TStream*) override {}
  TGraphic* NewInstance() const override { return new TOtherGraphic(); }

 protected:
  void Draw(TCanvas*, const TRect&) override {}
};

// The picture is captured by reference, so after the refusal a test can check that the same object
// still has its old image.
std::string PasteRefusal(TPicture& picture) {
  return RefusalOf([&] { picture.Assign(Clipboard()); });
}

}  // namespace

// Windows 7 and 8 are just two different handle values; no real window is needed. The one text
// block is first refused, then accepted, then read by the other window.
TEST_F(ClipboardTest, OneWindowHasItOpenAtATimeAndOnlyAnOpenClipboardIsReadOrWritten) {
  EXPECT_FALSE(CloseClipboard());
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
  const HGLOBAL text = Block("x");
  EXPECT_EQ(SetClipboardData(CF_TEXT, text), 0u);
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
  EXPECT_FALSE(EmptyClipboard());
  // A result of 0 also marks the end of the list, so only the error code tells a closed clipboard
  // from an empty one.
  EXPECT_EQ(EnumClipboardFormats(0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);

  ASSERT_TRUE(OpenClipboard(7));
  EXPECT_TRUE(OpenClipboard(7)) << "the window that has it open may open it again";
  EXPECT_FALSE(OpenClipboard(8));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetOpenClipboardWindow(), 7u);
  // The clipboard object opens on its own behalf and not as window 7, so it meets the same refusal
  // as window 8, reported as an exception.
  EXPECT_THROW(Clipboard()->Open(), Clipbrd::EClipboardException);
  // Emptying makes the window that has the clipboard open its owner, as the next check confirms.
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardOwner(), 7u);
  // The earlier refusal left the block with the test, so the same handle can be offered again.
  // From here the clipboard owns it and the test must not free it.
  EXPECT_EQ(SetClipboardData(CF_TEXT, text), text);
  EXPECT_EQ(GetClipboardData(CF_TEXT), text);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardData(CF_TEXT), 0u) << "reading needs the clipboard open";
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT)) << "asking what it holds does not";
  ASSERT_TRUE(OpenClipboard(8));
  EXPECT_EQ(GetClipboardData(CF_TEXT), text);
  CloseClipboard();
}

TEST_F(ClipboardTest, DataOfTheWrongKindOrOfTwoFormatsIsRefusedAndStaysTheCallers) {
  const HGLOBAL text = Block("text");
  const HBITMAP bitmap = SmallBitmap();
  // The handle is kept after the block is freed, to offer a stale one in the table below.
  const HGLOBAL freed = Block("gone");
  GlobalFree(freed);
  ASSERT_TRUE(OpenClipboard(0));
  // The text must be on the clipboard before the table runs: the last row offers this same block
  // under a second format, which would give it two owners and free it twice.
  ASSERT_EQ(SetClipboardData(CF_TEXT, text), text);
  struct Case {
    const char* name;
    UINT format;
    HANDLE data;
    DWORD error;
  };
  // Windows itself takes a null handle as a promise to render the data later. The "no data" row
  // expects it to be refused instead, leaving the text already there untouched.
  const Case cases[] = {
      {"format 0", 0, bitmap, ERROR_INVALID_PARAMETER},
      {"no data", CF_TEXT, 0, ERROR_INVALID_PARAMETER},
      {"a global block as a bitmap", CF_BITMAP, text, ERROR_INVALID_HANDLE},
      {"a bitmap as a palette", CF_PALETTE, bitmap, ERROR_INVALID_HANDLE},
      {"a bitmap as a metafile", CF_ENHMETAFILE, bitmap, ERROR_INVALID_HANDLE},
      {"a bitmap as a global block", CF_DIB, bitmap, ERROR_INVALID_HANDLE},
      {"a freed block", CF_OEMTEXT, freed, ERROR_INVALID_HANDLE},
      {"the block of another format", CF_OEMTEXT, text, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Neighbouring rows expect the same code, so without this reset an error left by one row could
    // satisfy the next.
    SetLastError(0);
    EXPECT_EQ(SetClipboardData(c.format, c.data), 0u);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(CountClipboardFormats(), 1);
  EXPECT_EQ(GetObjectType(bitmap), OBJ_BITMAP) << "a refused handle is not taken";
  // Only the bitmap is still the test's to delete: the clipboard owns the text, and the other
  // block was freed at the start.
  DeleteObject(bitmap);
  CloseClipboard();
}

TEST_F(ClipboardTest, FormatsKeepTheirOrderAndReplacedOrEmptiedDataIsFreed) {
  const HGLOBAL first = Block("first"), second = Block("second"), custom = Block("mine");
  const HBITMAP bitmap = SmallBitmap();
  const UINT mine = RegisterClipboardFormat("Zel Test Format");
  ASSERT_TRUE(OpenClipboard(0));
  EmptyClipboard();
  // Read after emptying, so that a higher number later can only come from the data being set.
  const DWORD sequence = GetClipboardSequenceNumber();
  SetClipboardData(CF_TEXT, first);
  SetClipboardData(mine, custom);
  SetClipboardData(CF_BITMAP, bitmap);
  EXPECT_GT(GetClipboardSequenceNumber(), sequence);
  EXPECT_EQ(SetClipboardData(CF_TEXT, second), second);
  EXPECT_FALSE(BlockAlive(first)) << "the replaced text is freed";
  // The old and new handles are the same here, so freeing the old one before storing the new would
  // leave the clipboard with a dead block.
  EXPECT_EQ(SetClipboardData(CF_TEXT, second), second) << "setting the same data again changes nothing";
  EXPECT_TRUE(BlockAlive(second));

  std::vector<UINT> order;
  // Each call takes the previous format and returns the next; 0 both starts the walk and ends it.
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) order.push_back(f);
  // CF_TEXT was set again last but keeps its first place: replacing data does not move its format
  // to the end.
  EXPECT_EQ(order, (std::vector<UINT>{CF_TEXT, mine, CF_BITMAP}));
  EXPECT_EQ(CountClipboardFormats(), 3);
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(CountClipboardFormats(), 0);
  EXPECT_FALSE(BlockAlive(second));
  EXPECT_FALSE(BlockAlive(custom));
  EXPECT_EQ(GetObjectType(bitmap), 0u) << "the bitmap is deleted";
  CloseClipboard();
}

TEST_F(ClipboardTest, RegisteredFormatsAreNumberedByNameWithoutRegardToCase) {
  const UINT a = RegisterClipboardFormat("Rich Picture");
  const UINT b = RegisterClipboardFormat("Other Picture");
  // Registered formats are numbered from 0xC000 up, clear of the predefined ones such as CF_TEXT.
  EXPECT_GE(a, 0xC000u);
  EXPECT_NE(a, b);
  EXPECT_EQ(RegisterClipboardFormat("RICH picture"), a);
  char name[64];
  // The length leaves out the closing zero. The spelling of the first registration is kept,
  // although the name was registered again in other capitals.
  ASSERT_EQ(GetClipboardFormatName(a, name, sizeof name), 12);
  EXPECT_STREQ(name, "Rich Picture");
  // A buffer of 5 has room for four letters and the closing zero.
  ASSERT_EQ(GetClipboardFormatName(a, name, 5), 4) << "cut to the buffer";
  EXPECT_STREQ(name, "Rich");
  EXPECT_EQ(GetClipboardFormatName(CF_TEXT, name, sizeof name), 0);
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);
  EXPECT_EQ(RegisterClipboardFormat(nullptr), 0u);
}

TEST_F(ClipboardTest, OpenNestsAndTheFirstAdditionOfAnOpeningEmptiesTheClipboard) {
  auto* clipboard = Clipboard();
  clipboard->SetAsText("old");
  const UINT mine = RegisterClipboardFormat("Zel Nesting");
  clipboard->Open();
  clipboard->Open();
  // The first addition since the outermost Open drops "old". The handle set next belongs to the
  // same opening, so it joins "new" instead of replacing it.
  clipboard->SetAsText("new");
  // The cast loses nothing, as format numbers fit in 16 bits.
  clipboard->SetAsHandle(static_cast<Clipbrd::Word>(mine), Block("mine"));
  clipboard->Close();
  EXPECT_FALSE(OpenClipboard(5)) << "still open after the inner Close";
  clipboard->Close();
  // Window 5 gets in only once both Opens have been matched by a Close. It must close again before
  // the clipboard object can be used below.
  ASSERT_TRUE(OpenClipboard(5));
  CloseClipboard();

  EXPECT_EQ(clipboard->AsText(), "new");
  ASSERT_EQ(clipboard->FormatCount(), 2);
  EXPECT_EQ(clipboard->Formats(0), CF_TEXT);
  EXPECT_EQ(clipboard->Formats(1), mine);
  EXPECT_THROW(clipboard->Formats(2), Classes::EListError);
  EXPECT_THROW(clipboard->Formats(-1), Classes::EListError);
  EXPECT_TRUE(clipboard->HasFormat(static_cast<Clipbrd::Word>(mine)));

  // Each addition outside an opening replaces everything.
  clipboard->SetAsText("alone");
  // SetAsText opens and closes the clipboard itself when nobody else has, so it counts as the
  // first addition of its own opening.
  EXPECT_EQ(clipboard->FormatCount(), 1);
  EXPECT_FALSE(clipboard->HasFormat(static_cast<Clipbrd::Word>(mine)));
  clipboard->Close();  // an unmatched Close does nothing

  // Text without a closing zero is read up to the block's end; no text reads as empty.
  clipboard->SetAsHandle(CF_TEXT, Block("abc"));
  EXPECT_EQ(clipboard->AsText(), "abc");
  const HGLOBAL held = clipboard->GetAsHandle(CF_TEXT);
  EXPECT_TRUE(BlockAlive(held)) << "a handle read stays the clipboard's";
  clipboard->Clear();
  EXPECT_FALSE(BlockAlive(held));
  EXPECT_EQ(clipboard->AsText(), "");
  EXPECT_EQ(clipboard->GetAsHandle(CF_TEXT), 0u);

  // Data the clipboard refuses stays with the caller.
  const HBITMAP bitmap = SmallBitmap();
  EXPECT_THROW(clipboard->SetAsHandle(CF_TEXT, bitmap), Clipbrd::EClipboardException);
  EXPECT_EQ(GetObjectType(bitmap), OBJ_BITMAP);
  DeleteObject(bitmap);
}

TEST_F(ClipboardTest, ABitmapRoundTripsWithItsPixelsAndPaletteAfterTheSourceIsFreed) {
  struct Case {
    const char* name;
    DisplayMode display;
    int bpp, colours;
    bool png;  // a descendant of TBitmap goes the same way
  };
  // Taken once before the loop and compared after every case, so a leak is reported under the case
  // that caused it.
  const std::size_t objects = GdiObjectsAlive(), blocks = GlobalBlocksAlive();
  const Case cases[] = {
      {"true colour, 24-bit", DisplayMode::TrueColor32, 24, 0, false},
      {"true colour, 8-bit with a palette", DisplayMode::TrueColor32, 8, 40, false},
      {"true colour, PNG image", DisplayMode::TrueColor32, 24, 0, true},
      {"256 colours, 8-bit with a palette", DisplayMode::Palette256, 8, 40, false},
      {"256 colours, 4-bit with a palette", DisplayMode::Palette256, 4, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The display mode is set before the source is loaded, so loading, copying and pasting all
    // happen in the same mode.
    SetDisplay(c.display);
    std::unique_ptr<TBitmap> source = c.png ? BitmapOf<TPNGImage>(c.bpp, c.colours, 9) : BitmapOf(c.bpp, c.colours, 9);
    const TestSupport::Image pixels = PixelsOf(*source);
    const std::vector<std::uint32_t> palette = EntriesOf(source->Palette());
    Classes::TMemoryStream file;
    // As with loading, the qualified call makes a TPNGImage write a bitmap file, which is what
    // CF_DIB is compared with.
    source->TBitmap::SaveToStream(&file);
    const Bytes fileBytes = StreamBytes(file);

    TPicture held;
    held.Assign(source.get());
    Clipboard()->Assign(&held);
    // Both the picture's copy and the source go before the paste, so the pixels checked below can
    // only come from what the clipboard holds.
    held.Assign(nullptr);
    source.reset();
    EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
    EXPECT_EQ(Clipboard()->HasFormat(CF_PALETTE), !palette.empty());
    ASSERT_TRUE(Clipboard()->HasFormat(CF_DIB));
    {
      // CF_DIB is the bitmap file without its file header.
      const HGLOBAL dib = Clipboard()->GetAsHandle(CF_DIB);
      ASSERT_EQ(GlobalSize(dib), fileBytes.size() - 14);
      EXPECT_EQ(std::memcmp(GlobalLock(dib), fileBytes.data() + 14, fileBytes.size() - 14), 0);
      GlobalUnlock(dib);
    }

    // The second paste shows that neither the first one nor the destruction of its picture uses up
    // the clipboard's data.
    for (int paste = 0; paste < 2; ++paste) {
      TPicture picture;
      picture.Assign(Clipboard());
      auto* bitmap = dynamic_cast<TBitmap*>(picture.Graphic());
      ASSERT_NE(bitmap, nullptr);
      EXPECT_TRUE(PixelsOf(*bitmap).pixels == pixels.pixels);
      EXPECT_EQ(EntriesOf(bitmap->Palette()), palette);
      EXPECT_NE(bitmap->Handle(), Clipboard()->GetAsHandle(CF_BITMAP)) << "the picture holds a copy";
    }
    Clipboard()->Clear();
    EXPECT_EQ(GdiObjectsAlive(), objects) << "no GDI object is left after Clear";
    EXPECT_EQ(GlobalBlocksAlive(), blocks) << "no global block is left after Clear";
  }
}

TEST_F(ClipboardTest, AMetafileRoundTripsAndPlaysTheSameAfterTheSourceIsFreed) {
  std::unique_ptr<TMetafile> source = Drawing();
  const TestSupport::Image played = Played(source.get());
  // The first call, without a buffer, only returns the size; the second fills the buffer.
  std::vector<BYTE> bytes(GetEnhMetaFileBits(source->Handle(), 0, nullptr));
  GetEnhMetaFileBits(source->Handle(), static_cast<UINT>(bytes.size()), bytes.data());
  Clipboard()->Assign(source.get());
  source.reset();
  // A metafile goes on as itself alone, with no bitmap rendering beside it, so a paste cannot pick
  // a bitmap by mistake.
  ASSERT_EQ(Clipboard()->FormatCount(), 1);
  EXPECT_EQ(Clipboard()->Formats(0), CF_ENHMETAFILE);

  TPicture picture;
  picture.Assign(Clipboard());
  auto* metafile = dynamic_cast<TMetafile*>(picture.Graphic());
  ASSERT_NE(metafile, nullptr);
  EXPECT_EQ(picture.Width(), 60);
  EXPECT_EQ(picture.Height(), 40);
  std::vector<BYTE> pasted(GetEnhMetaFileBits(metafile->Handle(), 0, nullptr));
  GetEnhMetaFileBits(metafile->Handle(), static_cast<UINT>(pasted.size()), pasted.data());
  EXPECT_EQ(pasted, bytes);
  EXPECT_TRUE(Played(metafile).pixels == played.pixels);

  // A bitmap and a metafile can be assigned from the clipboard directly.
  TMetafile direct;
  direct.Assign(Clipboard());
  EXPECT_TRUE(Played(&direct).pixels == played.pixels);
  // The temporary bitmap lives only to the end of this statement, so the paste below again works
  // without its source.
  Clipboard()->Assign(BitmapOf(24, 0, 2).get());
  TBitmap bitmap;
  bitmap.Assign(Clipboard());
  EXPECT_EQ(bitmap.Width(), 17);
}

TEST_F(ClipboardTest, APictureIsRefusedWhenTheClipboardHoldsNone) {
  TPicture picture;
  picture.Assign(BitmapOf(24, 0, 3).get());
  const TestSupport::Image before = PixelsOf(*picture.Bitmap());
  EXPECT_EQ(PasteRefusal(picture), "The clipboard holds no picture");
  Clipboard()->SetAsText("only text");
  EXPECT_EQ(PasteRefusal(picture), "The clipboard holds no picture");
  EXPECT_TRUE(PixelsOf(*picture.Bitmap()).pixels == before.pixels) << "the picture keeps its image";

  // An empty picture empties the clipboard; a graphic of another class is refused and the
  // clipboard stays as it was.
  TPicture empty;
  // The text from the previous check is still there, so a count of 0 shows that the empty picture
  // really cleared it.
  Clipboard()->Assign(&empty);
  EXPECT_EQ(Clipboard()->FormatCount(), 0);
  Clipboard()->SetAsText("kept");
  TOtherGraphic other;
  // The first addition of an opening empties the clipboard, so "kept" survives only if the class
  // is checked before anything is emptied.
  EXPECT_EQ(RefusalOf([&] { Clipboard()->Assign(&other); }), "Cannot put a TOtherGraphic on the clipboard");
  EXPECT_EQ(Clipboard()->AsText(), "kept");
}

TEST_F(ClipboardTest, ADIBThatAnotherProgramLeftIsPastedAndADamagedOneRefused) {
  const TDIB dib = MakeDIB(13, 6, 8, 30, 4);
  // A packed DIB is the 40-byte header, the colour table of 30 entries of 4 bytes, then the
  // pixels: 160 bytes before the first row.
  Bytes packed(dib.Info.begin(), dib.Info.begin() + 40 + 4 * 30);
  packed.insert(packed.end(), dib.Bits.begin(), dib.Bits.end());
  Clipboard()->SetAsHandle(CF_DIB, Block(std::string(packed.begin(), packed.end())));
  TPicture picture;
  picture.Assign(Clipboard());
  TBitmap expected;
  Classes::TMemoryStream stream;
  LoadBytes(stream, BitmapFileBytes(dib));
  expected.LoadFromStream(&stream);
  ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
  EXPECT_TRUE(PixelsOf(*picture.Bitmap()).pixels == PixelsOf(expected).pixels);

  // The three sizes cut the data in the header, in the last colour entry (156 of 160 bytes) and
  // one byte before the end of the pixels.
  for (const std::size_t size : {std::size_t{10}, std::size_t{40 + 4 * 29}, packed.size() - 1}) {
    SCOPED_TRACE(size);
    Clipboard()->SetAsHandle(CF_DIB, Block(std::string(packed.begin(), packed.begin() + static_cast<long>(size))));
    const std::string refusal = PasteRefusal(picture);
    // Finding the text at position 0 means the message starts with it; what follows may differ
    // from case to case.
    EXPECT_EQ(refusal.rfind("Bitmap image is not valid", 0), 0u) << refusal;
  }
}
