// TBitmap: ownership of its bitmap and palette handles, copies, and bitmap files at every depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "GraphicsFixtures.hpp"

using namespace ZelPlatform;

using namespace Graphics;
using namespace GraphicsTest;
using Windows::GdiKind;
using Windows::GdiObjectCount;

namespace {

// The block holds a LOGPALETTE, whose last member is already an array of one entry, plus `entries`
// more, so the loop stays inside it. Red rises by 7 from entry to entry: 16 entries have reds 0 to
// 105. The caller owns the palette that comes back.
HPALETTE MakePalette(int entries) {
  std::vector<std::uint8_t> block(sizeof(Windows::LOGPALETTE) + entries * sizeof(Windows::PALETTEENTRY), 0);
  auto* log = reinterpret_cast<Windows::LOGPALETTE*>(block.data());
  log->palVersion = 0x300;
  log->palNumEntries = static_cast<Windows::WORD>(entries);
  for (int i = 0; i < entries; ++i) log->palPalEntry[i] = {static_cast<Windows::BYTE>(i * 7), 10, 200, 0};
  return Windows::CreatePalette(log);
}

// The screen's context gives the bitmap the display's format; a new memory context holds a
// monochrome bitmap and would yield another monochrome one. The bitmap outlives the released
// context and belongs to the caller.
HBITMAP MakeScreenBitmap(int width, int height) {
  const HDC screen = Windows::GetDC(0);
  const HBITMAP b = Windows::CreateCompatibleBitmap(screen, width, height);
  Windows::ReleaseDC(0, screen);
  return b;
}

// GetObjectType gives 0 for a handle that names no object, so a freed handle can be asked about
// without using the object.
bool Alive(HGDIOBJ h) { return Windows::GetObjectType(h) != 0; }

class BitmapOwnership : public GdiTest {};
class BitmapFiles : public GdiTest {};

}  // namespace

TEST_F(BitmapOwnership, PaletteThenHandleKeepsBothAndReleasesThePreviousOnes) {
  // Counted by kind, so that a failure at the end tells a lost bitmap from a lost palette; the
  // fixture compares just the total.
  const std::size_t bitmaps = GdiObjectCount(GdiKind::Bitmap), palettes = GdiObjectCount(GdiKind::Palette);
  {
    TBitmap bmp;
    EXPECT_TRUE(bmp.Empty());
    const HPALETTE p1 = MakePalette(16);
    const HBITMAP b1 = MakeScreenBitmap(30, 20);
    // The palette goes in first, so the checks below can see whether SetHandle drops what
    // SetPalette stored.
    bmp.SetPalette(p1);
    bmp.SetHandle(b1);
    EXPECT_EQ(bmp.Palette(), p1) << "setting the handle keeps the palette";
    EXPECT_EQ(bmp.Handle(), b1);
    EXPECT_EQ(bmp.Width(), 30);
    EXPECT_EQ(bmp.Height(), 20);
    EXPECT_FALSE(bmp.Empty());

    // Setting the same handles again changes nothing and frees nothing.
    bmp.SetPalette(p1);
    bmp.SetHandle(b1);
    // A setter that released the old handle without comparing it to the new one would have deleted
    // the very object it was given.
    EXPECT_TRUE(Alive(p1));
    EXPECT_TRUE(Alive(b1));

    const HPALETTE p2 = MakePalette(4);
    const HBITMAP b2 = MakeScreenBitmap(5, 6);
    // The palette and the bitmap are replaced in separate steps, each followed by its own check,
    // so a failure points to one setter.
    bmp.SetPalette(p2);
    EXPECT_FALSE(Alive(p1)) << "the palette held before is released";
    bmp.SetHandle(b2);
    EXPECT_FALSE(Alive(b1)) << "the bitmap held before is released";
    EXPECT_EQ(bmp.Width(), 5);

    // A handle of 0, as a failed CreateDIBitmap gives, leaves an empty bitmap.
    bmp.SetPalette(0);
    bmp.SetHandle(0);
    EXPECT_FALSE(Alive(p2));
    EXPECT_FALSE(Alive(b2));
    EXPECT_TRUE(bmp.Empty());
    EXPECT_EQ(bmp.Width(), 0);

    // These two are still held when the block ends, which gives the destructor something to free
    // before the counts are compared.
    bmp.SetPalette(MakePalette(2));
    bmp.SetHandle(MakeScreenBitmap(2, 2));
  }
  EXPECT_EQ(GdiObjectCount(GdiKind::Bitmap), bitmaps) << "destruction frees the handle";
  EXPECT_EQ(GdiObjectCount(GdiKind::Palette), palettes) << "destruction frees the palette";
}

TEST_F(BitmapOwnership, ReleasedHandlesBelongToTheCaller) {
  TBitmap bmp;
  bmp.SetPalette(MakePalette(8));
  bmp.SetHandle(MakeScreenBitmap(4, 4));
  bmp.Canvas()->Pixels(0, 0);  // the canvas holds the bitmap in its context
  // After a release nothing but the test owns the objects; without the two DeleteObject calls at
  // the end the fixture's count would not match.
  const HBITMAP b = bmp.ReleaseHandle();
  const HPALETTE p = bmp.ReleasePalette();
  EXPECT_TRUE(bmp.Empty());
  EXPECT_EQ(bmp.Palette(), 0u);
  ASSERT_TRUE(Alive(b));
  ASSERT_TRUE(Alive(p));
  // The caller can select the bitmap: no context of the TBitmap holds it any more.
  const HDC dc = Windows::CreateCompatibleDC(0);
  // GDI lets a bitmap be selected into one memory context at a time and returns 0 otherwise, so a
  // nonzero result shows that the canvas has let go of it.
  const HGDIOBJ old = Windows::SelectObject(dc, b);
  EXPECT_NE(old, 0u);
  // The context's first bitmap goes back in before the context is deleted, so `b` is selected
  // nowhere when DeleteObject reaches it.
  Windows::SelectObject(dc, old);
  Windows::DeleteDC(dc);
  Windows::DeleteObject(b);
  Windows::DeleteObject(p);
}

TEST_F(BitmapOwnership, HandlesOfAnotherKindAreRefusedAndNotTaken) {
  TBitmap bmp;
  const HPALETTE p = MakePalette(2);
  const HBITMAP b = MakeScreenBitmap(3, 3);
  // RefusalOf returns "accepted" just when the call throws nothing, so these two checks ask for an
  // exception and leave its text open.
  EXPECT_NE(RefusalOf([&] { bmp.SetHandle(p); }), "accepted");
  EXPECT_NE(RefusalOf([&] { bmp.SetPalette(b); }), "accepted");
  EXPECT_TRUE(bmp.Empty());
  // A refused handle stays the caller's: both must be alive here, and the test deletes them
  // itself.
  EXPECT_TRUE(Alive(p));
  EXPECT_TRUE(Alive(b));
  Windows::DeleteObject(p);
  Windows::DeleteObject(b);
}

TEST_F(BitmapOwnership, AssignMakesACopyWithItsOwnHandles) {
  TBitmap source;
  source.SetPalette(MakePalette(16));
  FillBitmap(source, 8, 6, clRed);
  // One pixel of another colour lets the check on the copy tell copied pixels from a bitmap merely
  // filled with the same red.
  source.Canvas()->SetPixels(2, 3, clBlue);
  {
    TBitmap copy;
    copy.SetHandle(MakeScreenBitmap(1, 1));  // replaced by the copy's own
    copy.Assign(&source);
    // Equal handles would mean two owners of one object, and the destructor of the copy would free
    // what the source still uses.
    EXPECT_NE(copy.Handle(), source.Handle());
    EXPECT_NE(copy.Palette(), 0u);
    EXPECT_NE(copy.Palette(), source.Palette());
    EXPECT_EQ(copy.Width(), 8);
    EXPECT_EQ(copy.Height(), 6);
    EXPECT_EQ(copy.BitCount(), source.BitCount());
    EXPECT_EQ(copy.Canvas()->Pixels(2, 3), clBlue);
    EXPECT_EQ(copy.Canvas()->Pixels(0, 0), clRed);
    // Drawing on the copy leaves the source alone.
    copy.Canvas()->SetPixels(0, 0, clLime);
    EXPECT_EQ(source.Canvas()->Pixels(0, 0), clRed);
  }
  // The copy is gone; the source's handles are intact.
  EXPECT_TRUE(Alive(source.Handle()));
  EXPECT_TRUE(Alive(source.Palette()));
  EXPECT_EQ(source.Canvas()->Pixels(2, 3), clBlue);

  // Assigning null empties; assigning itself changes nothing.
  source.Assign(&source);
  // An Assign that emptied the target before reading the argument would lose the image here, as
  // both are the same object.
  EXPECT_FALSE(source.Empty());
  source.Assign(nullptr);
  EXPECT_TRUE(source.Empty());
  EXPECT_EQ(source.Palette(), 0u);
}

TEST_F(BitmapOwnership, ANewBitmapTakesTheDisplayFormatAndIsWhite) {
  // The first element names std::pair so that the type of the list can be deduced; the braced
  // elements after it are converted to that type.
  for (auto [mode, bits] : {std::pair{Windows::DisplayMode::TrueColor32, 32},
                            {Windows::DisplayMode::TrueColor24, 24},
                            {Windows::DisplayMode::Palette256, 8},
                            {Windows::DisplayMode::Colors16, 4}}) {
    // The mode is set before the bitmap is made, since the expected depth is that of the display:
    // 8 bits for Palette256, 4 for Colors16. The fixture's TearDown puts 32 bits back.
    SetDisplay(mode);
    TBitmap bmp;
    bmp.SetWidth(10);
    EXPECT_TRUE(bmp.Empty()) << "no image until both sides are set";
    bmp.SetHeight(7);
    EXPECT_EQ(bmp.BitCount(), bits);
    // (9, 6) is the last pixel of a 10 x 7 image, the corner farthest from the origin.
    EXPECT_EQ(bmp.Canvas()->Pixels(9, 6), clWhite);
    bmp.Canvas()->SetPixels(1, 1, clBlack);
    // Growing keeps what fits; the new area is white.
    bmp.SetWidth(20);
    EXPECT_EQ(bmp.Canvas()->Pixels(1, 1), clBlack);
    // Column 19 is one of the columns 10 to 19 that growing from 10 to 20 has added.
    EXPECT_EQ(bmp.Canvas()->Pixels(19, 6), clWhite);
    bmp.SetMonochrome(true);
    EXPECT_EQ(bmp.BitCount(), 1);
    EXPECT_EQ(bmp.Canvas()->Pixels(1, 1), clBlack);
  }
}

TEST_F(BitmapOwnership, HandleCanBeSelectedElsewhereAfterCanvasDrawing) {
  TBitmap bmp;
  FillBitmap(bmp, 4, 4, clYellow);
  const HDC dc = Windows::CreateCompatibleDC(0);
  // GDI refuses a bitmap that another memory context still has selected. FillBitmap has just drawn
  // through the canvas, so this call succeeds only if reading Handle ended that hold.
  const HGDIOBJ old = Windows::SelectObject(dc, bmp.Handle());
  ASSERT_NE(old, 0u) << "reading Handle gives up the canvas' context";
  EXPECT_EQ(Windows::GetPixel(dc, 3, 3), static_cast<Windows::COLORREF>(clYellow));
  // The bitmap must leave this context before the canvas is used again, because the canvas needs
  // to select it into one of its own.
  Windows::SelectObject(dc, old);
  Windows::DeleteDC(dc);
  // The canvas makes a new context when used again.
  bmp.Canvas()->SetPixels(0, 0, clRed);
  EXPECT_EQ(bmp.Canvas()->Pixels(0, 0), clRed);
}

// ---- Files ---------------------------------------------------------------------------------------

namespace {

// Saves `bmp` and reads the file back as a DIB.
TDIB SavedDIB(TBitmap& bmp) {
  Classes::TMemoryStream out;
  bmp.SaveToStream(&out);
  // Writing leaves the position at the end of the file, so the stream has to be rewound before it
  // is read.
  out.SetPosition(0);
  return ReadBitmapFile(out);
}

// Depth and size are asserted first, because the comparisons below index both tables by them. A
// failed ASSERT ends this helper but not the test that called it.
void ExpectSameDIB(const TDIB& a, const TDIB& b) {
  ASSERT_EQ(a.BitCount(), b.BitCount());
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  const auto& ha = a.BitmapInfo().bmiHeader;
  const auto& hb = b.BitmapInfo().bmiHeader;
  if (a.BitCount() <= 8) {
    // A biClrUsed of 0 stands for a full table, 2^n entries: at 4 bits, 0 and 16 both count as 16.
    // Comparing the raw fields would reject such equal files.
    const std::size_t used = ha.biClrUsed ? ha.biClrUsed : std::size_t{1} << a.BitCount();
    EXPECT_EQ(hb.biClrUsed ? hb.biClrUsed : std::size_t{1} << b.BitCount(), used);
    // The table starts after the 40 bytes of the header, with 4 bytes an entry. With three colours
    // used, 12 bytes are compared and the unused slots are ignored.
    EXPECT_EQ(0, std::memcmp(a.Info.data() + 40, b.Info.data() + 40, 4 * used)) << "the colour table";
  }
  // Whole rows are compared, padding included. MakeDIB leaves the padding at 0, as well as the
  // fourth byte of 32-bit pixels, so a saved file must have zeros there too.
  EXPECT_TRUE(a.Bits == b.Bits) << "the pixel rows";
}

}  // namespace

TEST_F(BitmapFiles, EveryDepthIsReadAndWrittenAtItsOwnDepthOnEveryDisplay) {
  // The seed grows with each image, so the images differ while every run makes the same ones.
  std::uint32_t seed = 1;
  for (auto mode :
       {Windows::DisplayMode::TrueColor32, Windows::DisplayMode::Palette256, Windows::DisplayMode::Colors16}) {
    SetDisplay(mode);
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
      for (int colours : {0, 3}) {
        // Short tables are tried at 4 and 8 bits. A 1-bit table has two entries, too few for three
        // colours, and deeper images made here have no table.
        if ((bpp > 8 || bpp == 1) && colours) continue;
        SCOPED_TRACE(testing::Message() << "display " << static_cast<int>(mode) << ", " << bpp << " bits, " << colours
                                        << " colours");
        // A width of 13 makes the rows need padding at each depth but 32: 13 bits fill 2 bytes of
        // 4, and at 24 bits 39 bytes fill 40.
        const TDIB dib = MakeDIB(13, 7, bpp, colours, seed++);
        Classes::TMemoryStream in;
        LoadBytes(in, BitmapFileBytes(dib));
        TBitmap bmp;
        bmp.LoadFromStream(&in);
        EXPECT_EQ(in.Position(), in.Size());
        EXPECT_EQ(bmp.Width(), 13);
        EXPECT_EQ(bmp.Height(), 7);
        EXPECT_EQ(bmp.Palette() != 0, bpp <= 8) << "a palette of the colour table";
        // The expected DIB is the same under each display mode, so a 24-bit file must come back
        // exact even where the display has 16 colours.
        ExpectSameDIB(SavedDIB(bmp), dib);
        // A copy saves the same file.
        TBitmap copy;
        copy.Assign(&bmp);
        ExpectSameDIB(SavedDIB(copy), dib);
      }
    }
  }
}

TEST_F(BitmapFiles, TheImageKeepsTheFilesDepthWhenThatDepthHoldsItsColours) {
  // 24 and 32 bits always; 4 bits when the colours are the 16 standard ones; true colour when not.
  const TDIB rgb = MakeDIB(4, 4, 24, 0, 3);
  Classes::TMemoryStream in;
  LoadBytes(in, BitmapFileBytes(rgb));
  TBitmap bmp;
  bmp.LoadFromStream(&in);
  EXPECT_EQ(bmp.BitCount(), 24);

  // MakeDIB supplies random indices and the loop below replaces just the table, so the pixels go
  // on naming entries 0 to 15.
  TDIB standard = MakeDIB(4, 4, 4, 0, 4);
  static const std::uint8_t kStandard[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                                {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                                {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                                {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  for (int i = 0; i < 16; ++i) {
    // A table entry is stored blue, green, red, the reverse of the rows of kStandard: {128, 0, 0}
    // becomes the bytes 0, 0, 128.
    std::uint8_t* e = standard.Info.data() + 40 + 4 * i;
    e[0] = kStandard[i][2];
    e[1] = kStandard[i][1];
    e[2] = kStandard[i][0];
  }
  LoadBytes(in, BitmapFileBytes(standard));
  bmp.LoadFromStream(&in);
  const TDIB saved = SavedDIB(bmp);
  EXPECT_EQ(saved.BitCount(), 4);
  // Equal rows mean that the indices came back as they were, not renumbered to another order of
  // the same colours.
  EXPECT_TRUE(saved.Bits == standard.Bits);

  LoadBytes(in, BitmapFileBytes(MakeDIB(4, 4, 4, 0, 5)));
  bmp.LoadFromStream(&in);
  EXPECT_EQ(bmp.BitCount(), 32) << "random colours do not fit the 16 standard ones";

  // A tall image whose one odd colour sits in the top row, the last rows compared.
  TDIB tall = MakeDIB(3, 150, 4, 0, 6);
  // 64 bytes are the 16 entries of 4 bytes each, copied from the standard table made above.
  std::memcpy(tall.Info.data() + 40, standard.Info.data() + 40, 64);
  tall.Info[40 + 4 * 15] = 1;  // entry 15 is no standard colour
  // With each pixel at entry 0, nothing refers to entry 15 until the top row is changed below.
  std::fill(tall.Bits.begin(), tall.Bits.end(), 0);
  LoadBytes(in, BitmapFileBytes(tall));
  bmp.LoadFromStream(&in);
  EXPECT_EQ(bmp.BitCount(), 4) << "the odd entry is not used";
  // Rows are stored from the bottom, so the top one of 150 starts at 4 * 149 = 596. The high half
  // of 0xF0 is the index 15 of its first pixel.
  tall.Bits[tall.Stride() * 149] = 0xF0;  // the top row's first pixel uses it
  LoadBytes(in, BitmapFileBytes(tall));
  bmp.LoadFromStream(&in);
  EXPECT_EQ(bmp.BitCount(), 32);
  // Held at 32 bits, the image must still be saved as the 4-bit file it came from, odd entry
  // included.
  ExpectSameDIB(SavedDIB(bmp), tall);
}

TEST_F(BitmapFiles, FileOperationsAndEmptyBitmaps) {
  TestSupport::TempDir dir;
  const TDIB dib = MakeDIB(6, 5, 8, 20, 11);
  TestSupport::WriteFile(dir.File("a.bmp"), BitmapFileBytes(dib));
  TBitmap bmp;
  bmp.LoadFromFile(dir.File("a.bmp"));
  bmp.SaveToFile(dir.File("b.bmp"));
  // With 20 colours out of 256 slots, equal bytes also mean that the number of colours used
  // survived the round trip.
  EXPECT_TRUE(TestSupport::ReadFile(dir.File("b.bmp")) == BitmapFileBytes(dib));
  // An empty bitmap saves nothing and an empty stream loads an empty bitmap.
  TBitmap empty;
  Classes::TMemoryStream out;
  empty.SaveToStream(&out);
  EXPECT_EQ(out.Size(), 0);
  // `out` is still empty after the save above and serves as the empty stream. `bmp` held an image
  // until now, so Empty shows that loading replaced it.
  bmp.LoadFromStream(&out);
  EXPECT_TRUE(bmp.Empty());
  EXPECT_THROW(bmp.LoadFromFile(dir.File("missing.bmp")), Classes::EFOpenError);
}

TEST_F(BitmapFiles, HostileFilesAreRefusedAndTheImageStays) {
  TBitmap bmp;
  FillBitmap(bmp, 3, 3, clRed);
  // The handle is compared after each refusal: a load may give up the image it holds only once the
  // new file has proved good.
  const HBITMAP before = bmp.Handle();
  Bytes good = BitmapFileBytes(MakeDIB(9, 9, 8, 0, 2));
  std::vector<Bytes> hostile;
  // 30 bytes hold the 14 of the file header and 16 of the 40 that follow for the image header.
  hostile.push_back(Bytes(good.begin(), good.begin() + 30));  // cut in the header
  hostile.push_back(Bytes(good.begin(), good.end() - 10));    // cut in the pixels
  Bytes huge = good;
  // The width lies at offset 18, lowest byte first, so these four bytes make 0x7FFFFFFF, the
  // largest positive 32-bit value, where a stride computed in 32 bits would overflow.
  huge[18] = 0xFF, huge[19] = 0xFF, huge[20] = 0xFF, huge[21] = 0x7F;  // an enormous width
  hostile.push_back(huge);
  // 0x42 is the letter B, so the junk begins with "BB" where a bitmap file has "BM".
  Bytes junk(200, 0x42);
  hostile.push_back(junk);
  for (const Bytes& bytes : hostile) {
    Classes::TMemoryStream in;
    LoadBytes(in, bytes);
    EXPECT_NE(RefusalOf([&] { bmp.LoadFromStream(&in); }), "accepted");
    EXPECT_EQ(bmp.Handle(), before);
    EXPECT_EQ(bmp.Canvas()->Pixels(1, 1), clRed);
  }
}

TEST_F(BitmapOwnership, AHandleOwnedByAnotherBitmapIsCopiedNotShared) {
  TBitmap source;
  source.SetPalette(MakePalette(16));
  FillBitmap(source, 5, 5, clRed);
  {
    // As a stretched copy passes on the source's palette: the result must not free it.
    TBitmap result;
    result.SetPalette(source.Palette());
    result.SetHandle(source.Handle());
    // Different handles show that the setters made copies. Taking the originals would give each
    // object two owners, and the end of this block would free them under `source`.
    EXPECT_NE(result.Palette(), source.Palette());
    EXPECT_NE(result.Handle(), source.Handle());
    EXPECT_EQ(result.Canvas()->Pixels(4, 4), clRed);
  }
  EXPECT_TRUE(Alive(source.Palette()));
  EXPECT_TRUE(Alive(source.Handle()));
  // Once released, a handle can be taken by another bitmap as it is.
  const HBITMAP released = source.ReleaseHandle();
  TBitmap other;
  // ReleaseHandle has ended the ownership of `source`, so `other` may take this very handle and
  // has to free it.
  other.SetHandle(released);
  EXPECT_EQ(other.Handle(), released);
}

TEST_F(BitmapFiles, PixelsNamingEntriesPastTheColoursUsedKeepTheirBlack) {
  TDIB dib = MakeDIB(4, 2, 8, 3, 21);  // three colours, none of them black
  // The first byte of an entry is blue; setting its top bit keeps each of the three colours from
  // being black.
  for (int i = 0; i < 3; ++i) dib.Info[40 + 4 * i] |= 0x80;
  // Byte 1 of the first stored row is the second pixel of the bottom row, which is (1, 1) on the
  // canvas as the image is 2 high.
  dib.Bits[1] = 200;  // shown black: entry 200 is past the colours used
  Classes::TMemoryStream in;
  LoadBytes(in, BitmapFileBytes(dib));
  TBitmap bmp;
  bmp.LoadFromStream(&in);
  EXPECT_EQ(bmp.Canvas()->Pixels(1, 1), clBlack);
  const TDIB saved = SavedDIB(bmp);
  ASSERT_EQ(saved.BitCount(), 8);
  // The saved file may use another index than 200, so the test follows whatever index it finds to
  // the colour in the table.
  const std::uint8_t index = saved.Bits[1];
  const std::uint8_t* entry = saved.Info.data() + 40 + 4 * index;
  EXPECT_EQ(entry[0] | entry[1] | entry[2], 0) << "still black after saving";
  // The neighbour names one of the three used entries, and its index must not move when black is
  // kept.
  EXPECT_EQ(saved.Bits[0], dib.Bits[0]);
}
