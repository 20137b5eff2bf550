// TMetafile and TMetafileCanvas: recording, sizes, EMF files, drawing, and malformed files.
#include <gtest/gtest.h>

#include <cstring>

#include "GraphicsFixtures.hpp"

using namespace ZelPlatform;

using namespace Graphics;
using namespace GraphicsTest;

namespace {

// Records one small picture and follows it through saving, loading, drawing and copying, then
// edits its saved bytes to test the reader. RecordHalfRed supplies the picture and SavedBytes
// turns a metafile into the bytes that the tests compare or patch. A recording ends when its
// TMetafileCanvas is destroyed, so the canvas must go out of scope before the metafile is
// measured, saved or drawn. The patches rely on fixed offsets in the EMF header and on records
// that start with a type and a size.
class MetafileTest : public GdiTest {};

// A metafile of 2 x 1 inches whose left half is red.
void RecordHalfRed(TMetafile& mf) {
  // Frame sizes are in hundredths of a millimetre: 5080 is 50.8 mm or two inches, hence 192 pixels
  // at 96 per inch.
  mf.SetMMWidth(5080);
  mf.SetMMHeight(2540);
  TMetafileCanvas canvas(&mf, 0, "tests", "half red");
  canvas.Brush()->SetColor(clRed);
  canvas.Pen()->SetStyle(psClear);
  // Fills columns 0 to 95, exactly half of the 192-pixel width, and the full height of 96.
  canvas.Rectangle(0, 0, 97, 97);  // pen-less rectangles leave out the right and bottom edges
}

Bytes SavedBytes(TMetafile& mf) {
  Classes::TMemoryStream out;
  mf.SaveToStream(&out);
  return StreamBytes(out);
}

}  // namespace

TEST_F(MetafileTest, RecordedSavedLoadedAndDrawn) {
  const std::size_t before = Windows::GdiObjectCount(Windows::GdiKind::EnhMetaFile);
  TMetafile mf;
  EXPECT_TRUE(mf.Empty());
  RecordHalfRed(mf);
  ASSERT_FALSE(mf.Empty());
  EXPECT_EQ(mf.MMWidth(), 5080);
  EXPECT_EQ(mf.MMHeight(), 2540);
  EXPECT_EQ(mf.Width(), 192) << "pixels at the display's 96 per inch";
  EXPECT_EQ(mf.Height(), 96);

  const Bytes bytes = SavedBytes(mf);
  ASSERT_GE(bytes.size(), 108u);
  // The header's signature field, at offset 40, reads " EMF" in file order.
  EXPECT_EQ(bytes[40], ' ');
  EXPECT_EQ(bytes[41], 'E');
  EXPECT_EQ(bytes[42], 'M');
  EXPECT_EQ(bytes[43], 'F');

  Classes::TMemoryStream in;
  LoadBytes(in, bytes);
  TMetafile loaded;
  loaded.LoadFromStream(&in);
  EXPECT_EQ(in.Position(), in.Size());
  EXPECT_EQ(loaded.MMWidth(), 5080);
  EXPECT_EQ(loaded.Width(), 192);
  EXPECT_TRUE(SavedBytes(loaded) == bytes);

  // Drawn stretched into a bitmap: the left half red, the rest untouched.
  TBitmap target;
  FillBitmap(target, 40, 10, clWhite);
  target.Canvas()->StretchDraw(Rect(0, 0, 40, 10), &loaded);
  // The stretched picture changes colour at x = 20, so 5 and 35 lie well clear of the edge.
  EXPECT_EQ(target.Canvas()->Pixels(5, 5), clRed);
  EXPECT_EQ(target.Canvas()->Pixels(35, 5), clWhite);

  TMetafile copy;
  copy.Assign(&loaded);
  EXPECT_NE(copy.Handle(), loaded.Handle());
  EXPECT_TRUE(SavedBytes(copy) == bytes);
  loaded.Clear();
  EXPECT_TRUE(loaded.Empty());
  // One handle each for mf and copy; Clear has released the one that loaded held.
  EXPECT_EQ(Windows::GdiObjectCount(Windows::GdiKind::EnhMetaFile), before + 2);
}

TEST_F(MetafileTest, RecordingReplacesTheMetafilesContentAndWidthSetsTheFrame) {
  TMetafile mf;
  RecordHalfRed(mf);
  const HENHMETAFILE first = mf.Handle();
  mf.SetWidth(96);
  EXPECT_EQ(mf.MMWidth(), 2540);
  {
    // The inner block ends the recording before the checks, which need the new handle in place.
    TMetafileCanvas canvas(&mf, 0);
    canvas.Brush()->SetColor(clBlue);
    canvas.FillRect(Rect(0, 0, 10, 10));
  }
  EXPECT_NE(mf.Handle(), first);
  EXPECT_EQ(Windows::GetObjectType(first), 0u) << "the previous metafile is deleted";
  EXPECT_EQ(mf.Width(), 96);
}

TEST_F(MetafileTest, MalformedFilesAreRefused) {
  TMetafile mf;
  RecordHalfRed(mf);
  const Bytes good = SavedBytes(mf);
  auto put32 = [](Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  struct Case {
    const char* name;
    std::function<void(Bytes&)> spoil;
  };
  // Offset 0 holds the record type, 24 the frame's left edge, 40 the signature and 48 the file's
  // total size. A left edge of 0x80000000 is the lowest 32-bit integer, so right minus left
  // overflows; 0x7FFFFFFF puts left beyond right.
  const Case cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"short", [](Bytes& b) { b.resize(50); }},
      {"not a header", [&](Bytes& b) { put32(b, 0, 2); }},
      {"no signature", [](Bytes& b) { b[41] = 'X'; }},
      {"total past the end", [&](Bytes& b) { put32(b, 48, static_cast<std::uint32_t>(b.size() + 4)); }},
      {"cut short", [](Bytes& b) { b.resize(b.size() - 8); }},
      {"record size zero",
       [&](Bytes& b) {
         // The record after the header starts at headerSize, with its size four bytes in. A zero
         // there would keep a record walk on the same spot forever.
         const std::uint32_t headerSize = static_cast<std::uint32_t>(b[4] | (b[5] << 8));
         put32(b, headerSize + 4, 0);
       }},
      {"record past the end",
       [&](Bytes& b) {
         // This size is a multiple of four, as record sizes must be, so its length is what rules
         // it out.
         const std::uint32_t headerSize = static_cast<std::uint32_t>(b[4] | (b[5] << 8));
         put32(b, headerSize + 4, 0x7FFFFFF0);
       }},
      {"huge total", [&](Bytes& b) { put32(b, 48, 0xFFFFFFF0); }},
      {"frame wider than an Integer", [&](Bytes& b) { put32(b, 24, 0x80000000); }},
      {"frame reversed", [&](Bytes& b) { put32(b, 24, 0x7FFFFFFF); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = good;
    c.spoil(bytes);
    Classes::TMemoryStream in;
    LoadBytes(in, bytes);
    TMetafile target;
    EXPECT_NE(RefusalOf([&] { target.LoadFromStream(&in); }), "accepted");
    EXPECT_TRUE(target.Empty());
  }
}

TEST_F(MetafileTest, APaletteInTheEndRecordBecomesThePalette) {
  TMetafile mf;
  RecordHalfRed(mf);
  EXPECT_EQ(mf.Palette(), 0u) << "nothing recorded a palette";
  Bytes bytes = SavedBytes(mf);
  // Replace the end-of-file record by one that holds two palette entries.
  std::uint32_t eofSize;
  // An end record repeats its size in its last four bytes, so it can be found from the end of the
  // file.
  std::memcpy(&eofSize, bytes.data() + bytes.size() - 4, 4);
  ASSERT_EQ(eofSize, 20u);
  bytes.resize(bytes.size() - eofSize);
  // Type, size, entry count, offset of the entries, two entries, size again: seven values of four
  // bytes make 28. In little-endian order 0x00302010 is red 0x10, green 0x20, blue 0x30.
  const std::uint32_t eof[] = {Windows::EMR_EOF, 28, 2, 16, 0x00302010, 0x00605040, 28};
  const auto* p = reinterpret_cast<const std::uint8_t*>(eof);
  bytes.insert(bytes.end(), p, p + sizeof eof);
  // The file has grown by eight bytes, so the header's total and entry count must follow.
  const std::uint32_t total = static_cast<std::uint32_t>(bytes.size()), entries = 2;
  std::memcpy(bytes.data() + 48, &total, 4);
  std::memcpy(bytes.data() + 68, &entries, 4);  // nPalEntries

  Classes::TMemoryStream in;
  LoadBytes(in, bytes);
  TMetafile loaded;
  loaded.LoadFromStream(&in);
  ASSERT_NE(loaded.Palette(), 0u);
  Windows::PALETTEENTRY got[2]{};
  ASSERT_EQ(Windows::GetPaletteEntries(loaded.Palette(), 0, 2, got), 2u);
  EXPECT_EQ(got[0].peRed, 0x10);
  EXPECT_EQ(got[0].peGreen, 0x20);
  EXPECT_EQ(got[1].peBlue, 0x60);
  TMetafile copy;
  copy.Assign(&loaded);
  EXPECT_NE(copy.Palette(), 0u);
  EXPECT_NE(copy.Palette(), loaded.Palette());
}
