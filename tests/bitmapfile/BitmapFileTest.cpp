// Reading and writing bitmap files: round trips at every depth and odd widths, files of the reference
// decoder read pixel for pixel, files we write accepted by the reference encoder, and a table of
// malformed files, each refused with its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "BitmapFile.hpp"
#include "Classes.hpp"
#include "TestSupport.hpp"

using namespace ZelPlatform;

namespace {

using namespace Graphics;
using TestSupport::Bytes;

// Checks the bitmap file reader and writer against sources that do not depend on them. BuildFile
// lays out files by hand and keeps the expected table and rows beside them, while MakeDIB supplies
// in-memory bitmaps for the writer; fixed seeds make both repeatable. The setters patch
// little-endian fields by byte offset, and a field of the info header lies 14 bytes further on in
// a file than in a DIB. RefusalOf turns an exception into text, so that the refusal tables can
// compare messages. Other tests compare results with the djpeg and cjpeg tools and with stored
// files.
void Set16(Bytes& b, std::size_t at, std::uint32_t v) {
  b.at(at) = static_cast<std::uint8_t>(v);
  b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
// Stores the low half first: 0x12345678 at 10 becomes 78 56 34 12 in bytes 10 to 13. Set16 goes
// through at(), so an offset outside the buffer throws instead of writing past it.
void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
  Set16(b, at, v);
  Set16(b, at + 2, v >> 16);
}
// The top byte is widened to unsigned before its shift, since 0x80 or more would otherwise reach
// the sign bit of an int. The caller must supply four readable bytes.
std::uint32_t Get32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Rows are padded to whole groups of 32 bits. Three pixels at 24 bits are 72 bits, and (72 + 31) /
// 32 gives 3 groups, or 12 bytes. The division must come before the multiplication by 4, because
// it does the rounding.
std::size_t StrideOf(int width, int bpp) { return (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4; }

// A bitmap file put together byte by byte, independently of the writer under test.
struct TFileSpec {
  int width = 3;
  int height = 2;
  int bpp = 24;
  // Sizes above 40 leave the additional header bytes zero, apart from bit-field masks.
  std::uint32_t headerSize = 40;
  std::uint32_t compression = Windows::BI_RGB;
  std::array<std::uint32_t, 3> masks{};  // written when compression is BI_BITFIELDS
  // Independent of tableEntries, so a file can declare 0 colours and still store the full 256
  // entries, which is how most of the palette cases here are built.
  std::uint32_t clrUsed = 0;
  std::size_t tableEntries = 0;  // colour-table entries stored in the file
  bool topDown = false;
  std::size_t gap = 0;  // bytes between the colour table and the pixels
  // Equal seeds with equal dimensions and depth give equal rows, whatever the header form.
  std::uint32_t seed = 1;
};

// What a reader should deliver is kept next to the file, so tests need not take the file apart
// again.
struct TBuilt {
  Bytes file;
  Bytes table;  // the stored entries
  Bytes rows;   // the pixel rows bottom-up, as a DIB holds them
};

// Draws the rows first and the table second, so that a different table leaves the pixels
// unchanged. The padding bytes of the rows are random too, which means comparisons of whole rows
// also cover the padding.
TBuilt BuildFile(const TFileSpec& s) {
  std::mt19937 rng(s.seed);
  TBuilt b;
  const std::size_t stride = StrideOf(s.width, s.bpp);
  b.rows.resize(stride * static_cast<std::size_t>(s.height));
  for (auto& v : b.rows) v = static_cast<std::uint8_t>(rng());
  b.table.resize(4 * s.tableEntries);
  for (auto& v : b.table) v = static_cast<std::uint8_t>(rng());
  // A 40-byte header has no room for the masks, so they follow it as 12 more bytes; longer headers
  // hold them inside.
  const bool maskAfterHeader = s.compression == Windows::BI_BITFIELDS && s.headerSize == 40;
  // For 5 x 3 pixels at 8 bits with 256 entries and a gap of 7 this is 14 + 40 + 0 + 1024 + 7 =
  // 1085.
  const std::size_t offBits = 14 + s.headerSize + (maskAfterHeader ? 12 : 0) + b.table.size() + s.gap;
  Bytes& f = b.file;
  f.assign(offBits, 0);
  f[0] = 'B';
  f[1] = 'M';
  Set32(f, 2, static_cast<std::uint32_t>(offBits + b.rows.size()));
  Set32(f, 10, static_cast<std::uint32_t>(offBits));
  Set32(f, 14, s.headerSize);
  Set32(f, 18, static_cast<std::uint32_t>(s.width));
  // A negative height declares that the top row is stored first.
  Set32(f, 22, static_cast<std::uint32_t>(s.topDown ? -s.height : s.height));
  Set16(f, 26, 1);
  Set16(f, 28, static_cast<std::uint32_t>(s.bpp));
  Set32(f, 30, s.compression);
  // The two resolutions differ, so a reader that swapped them would be noticed.
  Set32(f, 38, 2835);
  Set32(f, 42, 3780);
  Set32(f, 46, s.clrUsed);
  // Offset 54 is 14 + 40, which is right both for masks behind a 40-byte header and for masks
  // inside a longer one.
  if (s.compression == Windows::BI_BITFIELDS)
    for (int i = 0; i < 3; ++i) Set32(f, 54 + 4 * static_cast<std::size_t>(i), s.masks[static_cast<std::size_t>(i)]);
  // Counted back from the pixels: the table ends where the gap begins, whatever the header's
  // length. Behind a 108-byte header it starts at 122.
  std::copy(b.table.begin(), b.table.end(), f.begin() + static_cast<std::ptrdiff_t>(offBits - s.gap - b.table.size()));
  for (int r = 0; r < s.height; ++r) {
    // The rows are kept bottom-up, so a top-down file takes them in reverse: with height 4, the
    // first one stored is row 3.
    const int from = s.topDown ? s.height - 1 - r : r;
    const auto* row = b.rows.data() + stride * static_cast<std::size_t>(from);
    f.insert(f.end(), row, row + stride);
  }
  return b;
}

TDIB ReadBytes(const Bytes& bytes) { return ReadBitmapFile(bytes.data(), bytes.size()); }

TDIB ReadThroughStream(const Bytes& bytes) {
  Classes::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<Classes::Integer>(bytes.size()));
  // Writing leaves the position at the end, and the reader starts at the current position.
  stream.SetPosition(0);
  return ReadBitmapFile(stream);
}

Bytes WriteBytes(const TDIB& dib) {
  Classes::TMemoryStream stream;
  WriteBitmapFile(stream, dib.BitmapInfo(), dib.Bits.data());
  // The bytes are copied out because the stream's memory goes away with the stream on return.
  const auto* p = static_cast<const std::uint8_t*>(stream.Memory());
  return Bytes(p, p + stream.Size());
}

// A DIB of random pixels and colours; for n <= 8 bits the entries past clrUsed stay black.
TDIB MakeDIB(int width, int height, int bpp, std::uint32_t clrUsed, std::uint32_t seed) {
  std::mt19937 rng(seed);
  TDIB dib;
  // Room for the full table whatever clrUsed says: 16 slots at 4 bits, making Info 40 + 64 = 104
  // bytes. This is also the form the reader returns, so the tests can compare Info as a whole.
  const std::size_t slots = bpp <= 8 ? std::size_t{1} << bpp : 0;
  dib.Info.assign(40 + 4 * slots, 0);
  Bytes& info = dib.Info;
  Set32(info, 0, 40);
  Set32(info, 4, static_cast<std::uint32_t>(width));
  Set32(info, 8, static_cast<std::uint32_t>(height));
  Set16(info, 12, 1);
  Set16(info, 14, static_cast<std::uint32_t>(bpp));
  // The reader fills in the size of the rows, so it must be set here for the headers to match
  // after a round trip.
  Set32(info, 20, static_cast<std::uint32_t>(StrideOf(width, bpp) * static_cast<std::size_t>(height)));
  Set32(info, 24, 3780);
  Set32(info, 28, 2835);
  if (bpp <= 8) {
    Set32(info, 32, clrUsed);
    // A count of 0 stands for the full table.
    const std::size_t entries = clrUsed ? clrUsed : slots;
    for (std::size_t i = 0; i < entries * 4; ++i) info[40 + i] = static_cast<std::uint8_t>(rng());
  }
  dib.Bits.resize(StrideOf(width, bpp) * static_cast<std::size_t>(height));
  for (auto& v : dib.Bits) v = static_cast<std::uint8_t>(rng());
  return dib;
}

// Blue, green, red of pixel (x, y), y counted from the top, for 8, 24 and 32 bits.
std::array<std::uint8_t, 3> PixelBGR(const TDIB& dib, int x, int y) {
  // The block is stored bottom-up, so with height 4 the top line y = 0 is row 3.
  const std::uint8_t* row = dib.Bits.data() + dib.Stride() * static_cast<std::size_t>(dib.Height() - 1 - y);
  switch (dib.BitCount()) {
    case 8: {
      // The pixel is an index into the four-byte entries behind the 40-byte header: index 2 leads
      // to byte 48.
      const std::uint8_t* e = dib.Info.data() + 40 + 4 * row[x];
      return {e[0], e[1], e[2]};
    }
    case 24: return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    case 32: return {row[4 * x], row[4 * x + 1], row[4 * x + 2]};
    // Other depths fail loudly instead of yielding made-up colours.
    default: throw std::runtime_error("no pixel access at this depth");
  }
}

// Counts the differing pixels and reports them once, since an expectation per pixel would flood
// the log. A failed size assertion leaves this helper but not the test that called it; it also
// keeps the loops from reading beyond the smaller picture.
void ExpectSameAsImage(const TDIB& dib, const TestSupport::Image& image) {
  ASSERT_EQ(dib.Width(), image.width);
  ASSERT_EQ(dib.Height(), image.height);
  int wrong = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const auto bgr = PixelBGR(dib, x, y);
      const std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * image.components;
      // A one-component image is grey, so its single value serves as red, green and blue.
      const std::uint8_t r = p[0], g = image.components == 3 ? p[1] : p[0], b = image.components == 3 ? p[2] : p[0];
      if (bgr[0] != b || bgr[1] != g || bgr[2] != r) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

// Runs f and returns the refusal's message. Another standard exception gets a prefix and a normal
// return gives "accepted", so neither can pass for an expected message.
std::string RefusalOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EInvalidGraphic& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return std::string("wrong exception: ") + e.what();
  }
  return "accepted";
}

// ---- Round trips ---------------------------------------------------------------------------------

TEST(BitmapFileRoundTrip, EveryDepthOddWidthsAndHeights) {
  std::uint32_t seed = 1;
  for (int bpp : {1, 4, 8, 16, 24, 32})
    for (std::uint32_t clrUsed : {0u, bpp == 1 ? 1u : bpp == 4 ? 5u : 3u}) {
      // Deeper pixels have no colour table, so they run just once, with a count of 0.
      if (bpp > 8 && clrUsed) continue;
      for (int width : {1, 2, 3, 5, 7})
        for (int height : {1, 4}) {
          SCOPED_TRACE(testing::Message()
                       << bpp << " bits, " << width << " x " << height << ", " << clrUsed << " colours");
          const TDIB dib = MakeDIB(width, height, bpp, clrUsed, seed++);
          const Bytes file = WriteBytes(dib);

          // The file as an independent parser sees it.
          const auto parsed = TestSupport::ParseBitmapFile(file);
          // The writer stores the declared entries, not the full set of slots. At 4 bits with 5
          // colours that is 5 entries, and the pixels start at 54 + 20 = 74.
          const std::size_t entries = bpp > 8 ? 0 : clrUsed ? clrUsed : 1u << bpp;
          EXPECT_EQ(parsed.fileSize, file.size());
          EXPECT_EQ(parsed.offBits, 54 + 4 * entries);
          EXPECT_EQ(parsed.width, width);
          EXPECT_EQ(parsed.height, height);
          EXPECT_EQ(parsed.bitCount, bpp);
          EXPECT_EQ(parsed.clrUsed, clrUsed);
          // Compares the stored entries alone, as the black slots behind them exist in memory but
          // not in the file.
          EXPECT_EQ(Bytes(parsed.colorTable),
                    Bytes(dib.Info.begin() + 40, dib.Info.begin() + 40 + 4 * static_cast<std::ptrdiff_t>(entries)));
          EXPECT_EQ(parsed.bits, dib.Bits);
          EXPECT_EQ(dib.Stride(), parsed.Stride());

          const TDIB back = ReadBytes(file);
          // Equality of the whole Info also requires the reader to put back the black slots that
          // were left out of the file.
          EXPECT_EQ(back.Info, dib.Info);
          EXPECT_EQ(back.Bits, dib.Bits);
          const TDIB fromStream = ReadThroughStream(file);
          EXPECT_EQ(fromStream.Info, dib.Info);
          EXPECT_EQ(fromStream.Bits, dib.Bits);
        }
    }
}

TEST(BitmapFileRoundTrip, StreamReadStartsAtPositionAndStopsAfterPixels) {
  // The gap and the bytes around the file reveal a reader that takes offsets from the start of the
  // stream instead of from where it began.
  const TBuilt built = BuildFile({.width = 5, .height = 3, .bpp = 8, .tableEntries = 256, .gap = 7});
  Bytes bytes = {'x', 'y', 'z'};
  bytes.insert(bytes.end(), built.file.begin(), built.file.end());
  bytes.insert(bytes.end(), {'t', 'a', 'i', 'l'});
  Classes::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<Classes::Integer>(bytes.size()));
  stream.SetPosition(3);
  const TDIB dib = ReadBitmapFile(stream);
  // The file is 1085 + 3 * 8 = 1109 bytes long and starts at 3, so reading must stop at 1112, just
  // before the tail.
  EXPECT_EQ(stream.Position(), static_cast<Classes::Int64>(3 + built.file.size()));
  EXPECT_EQ(dib.Bits, built.rows);
  EXPECT_EQ(Bytes(dib.Info.begin() + 40, dib.Info.end()), built.table);
}

// A stream that cannot seek, like a pipe: it reports no size.
class TPipeStream : public Classes::TStream {
 public:
  explicit TPipeStream(Bytes bytes) : FBytes(std::move(bytes)) {}
  // Copies the smallest of the requested count, 5 and what is left, and returns 0 at the end. A
  // reader that takes a short count for the end of the data would fail here.
  Classes::Integer Read(void* buffer, Classes::Integer count) override {
    // Hands out at most 5 bytes at a time, as a pipe may.
    const auto n =
        static_cast<std::size_t>(std::min<std::size_t>({static_cast<std::size_t>(count), 5, FBytes.size() - FPos}));
    std::memcpy(buffer, FBytes.data() + FPos, n);
    FPos += n;
    return static_cast<Classes::Integer>(n);
  }
  Classes::Integer Write(const void*, Classes::Integer) override { return 0; }
  // Makes the reader cross the gap before the pixels by reading, not by seeking.
  Classes::Int64 Seek(Classes::Int64, Classes::TSeekOrigin) override {
    throw Classes::EStreamError("Stream seek error");
  }

 private:
  Bytes FBytes;
  std::size_t FPos = 0;
};

TEST(BitmapFileRoundTrip, StreamWithoutSizeIsReadAsFarAsItGoes) {
  // The pixels start at 14 + 40 + 64 + 3 = 121 and take 3 rows of 4 bytes, so the file has 133
  // bytes.
  const TBuilt built = BuildFile({.width = 7, .height = 3, .bpp = 4, .tableEntries = 16, .gap = 3});
  TPipeStream pipe(built.file);
  const TDIB dib = ReadBitmapFile(pipe);
  EXPECT_EQ(dib.Bits, built.rows);
  EXPECT_EQ(Bytes(dib.Info.begin() + 40, dib.Info.end()), built.table);

  // One byte short leaves 11 of 12. Without a size the reader cannot say in advance how many there
  // are, so the message differs from the one for files in memory.
  Bytes shortPixels(built.file.begin(), built.file.end() - 1);
  TPipeStream cut(shortPixels);
  EXPECT_EQ(RefusalOf([&] { ReadBitmapFile(cut); }),
            "Bitmap image is not valid: truncated pixel data (fewer than 12 bytes)");
  // 60 bytes hold both headers and 6 bytes of the table. With no size to check the pixel offset
  // against, the lack shows up only while the table is read.
  Bytes shortTable(built.file.begin(), built.file.begin() + 60);
  TPipeStream cutTable(shortTable);
  EXPECT_EQ(RefusalOf([&] { ReadBitmapFile(cutTable); }), "Bitmap image is not valid: truncated colour table");
}

TEST(BitmapFileRoundTrip, FrontLeavesTheRowsToTheCaller) {
  for (const bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    const TBuilt built = BuildFile({.width = 5, .height = 3, .bpp = 8, .tableEntries = 256, .topDown = topDown, .gap = 7});
    const TDIB whole = ReadBytes(built.file);
    const TBitmapFileRows inMemory = ReadBitmapFileFront(built.file.data(), built.file.size());
    TPipeStream pipe(built.file);
    const TBitmapFileRows streamed = ReadBitmapFileFront(pipe);
    // Both sources must give the same front as the complete reader, but with the rows left out and
    // the stored order reported in TopDown.
    for (const TBitmapFileRows* front : {&inMemory, &streamed}) {
      EXPECT_EQ(front->Header.Info, whole.Info);
      EXPECT_TRUE(front->Header.Bits.empty());
      EXPECT_EQ(front->TopDown, topDown);
      // The rows are the last thing in the file, so subtracting their size gives their offset:
      // 1109 - 24 = 1085.
      EXPECT_EQ(front->Offset, built.file.size() - whole.Bits.size());
    }
    // The stream is left at the rows, as stored.
    Bytes rows(whole.Bits.size());
    ReadBitmapFileRows(pipe, streamed, rows.data(), rows.size());
    // Compared with the file and not with whole.Bits, because the rows arrive in file order, which
    // for the top-down case is the reverse of the DIB's.
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), built.file.begin() + static_cast<long>(inMemory.Offset)));
    // The pipe is used up by now, so even a request for one byte is refused, with the message
    // naming the full 24 bytes.
    EXPECT_EQ(RefusalOf([&] { ReadBitmapFileRows(pipe, streamed, rows.data(), 1); }),
              "Bitmap image is not valid: truncated pixel data (fewer than 24 bytes)");
  }
  // Its checks are the whole reader's: rows that the file cannot hold are refused before any is read.
  const TBuilt built = BuildFile({.width = 5, .height = 3, .bpp = 24});
  // Five pixels at 24 bits take 15 bytes, padded to 16, and three rows make 48; one byte less
  // leaves 47.
  EXPECT_EQ(RefusalOf([&] { ReadBitmapFileFront(built.file.data(), built.file.size() - 1); }),
            "Bitmap image is not valid: truncated pixel data (47 of 48 bytes)");
}

// ---- Header forms and normalisation ---------------------------------------------------------------

TEST(BitmapFileForms, LargerHeadersTopDownRowsAndPlainBitFieldsReadAsThePlainFile) {
  // A pair of specs that must read as the same DIB: the usual form and a variant of it.
  struct TCase {
    const char* name;
    TFileSpec plain, other;
  };
  // These masks describe the layout that uncompressed 16-bit and 32-bit pixels have anyway, so
  // such files need no conversion.
  const std::array<std::uint32_t, 3> m555{0x7C00, 0x03E0, 0x001F}, m888{0xFF0000, 0xFF00, 0xFF};
  const TCase cases[] = {
      {"V4 header", {.bpp = 24}, {.bpp = 24, .headerSize = 108}},
      {"V5 header, 8 bits", {.bpp = 8, .tableEntries = 256}, {.bpp = 8, .headerSize = 124, .tableEntries = 256}},
      {"52-byte header", {.bpp = 4, .tableEntries = 16}, {.bpp = 4, .headerSize = 52, .tableEntries = 16}},
      {"top-down rows",
       {.width = 5, .height = 4, .bpp = 1, .tableEntries = 2},
       {.width = 5, .height = 4, .bpp = 1, .tableEntries = 2, .topDown = true}},
      {"top-down V5, odd height",
       {.width = 3, .height = 5, .bpp = 24},
       {.width = 3, .height = 5, .bpp = 24, .headerSize = 124, .topDown = true}},
      {"16-bit 5-5-5 bit fields", {.bpp = 16}, {.bpp = 16, .compression = Windows::BI_BITFIELDS, .masks = m555}},
      {"32-bit 8-8-8 bit fields in V5",
       {.bpp = 32},
       {.bpp = 32, .headerSize = 124, .compression = Windows::BI_BITFIELDS, .masks = m888}},
      {"gap before the pixels", {.bpp = 24}, {.bpp = 24, .gap = 9}},
      {"colour table in a 24-bit file", {.bpp = 24}, {.bpp = 24, .clrUsed = 2, .tableEntries = 2}},
      {"64-byte OS/2 header, 8 bits",
       {.bpp = 8, .tableEntries = 256},
       {.bpp = 8, .headerSize = 64, .tableEntries = 256}},
      {"64-byte OS/2 header, 24 bits", {.bpp = 24}, {.bpp = 24, .headerSize = 64}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TBuilt plain = BuildFile(c.plain), other = BuildFile(c.other);
    // Guards the premise of the comparison: if the rows differed, unequal results would say
    // nothing about the reader.
    ASSERT_EQ(plain.rows, other.rows);  // same seed, same pixels
    const TDIB a = ReadBytes(plain.file), b = ReadBytes(other.file);
    EXPECT_EQ(a.Bits, plain.rows);
    EXPECT_EQ(b.Info, a.Info);
    EXPECT_EQ(b.Bits, a.Bits);
    // The normal form of the header.
    const auto& h = b.BitmapInfo().bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    // Holds for the top-down variants as well, whose rows must have been turned over on reading.
    EXPECT_GT(h.biHeight, 0);
    EXPECT_EQ(h.biCompression, Windows::BI_RGB);
    EXPECT_EQ(h.biSizeImage, b.Bits.size());
    EXPECT_EQ(h.biXPelsPerMeter, 2835);
    EXPECT_EQ(h.biYPelsPerMeter, 3780);
    // Table depths get all their slots, 4 << 8 = 1024 bytes at 8 bits. Deeper pixels end at 40
    // bytes, so the table stored in the 24-bit case has to be dropped.
    EXPECT_EQ(b.Info.size(), 40u + (c.plain.bpp <= 8 ? 4u << c.plain.bpp : 0u));
  }
}

TEST(BitmapFileForms, ShortColourTableIsFilledWithBlackAndIndexesStayInside) {
  // Three colours are declared and stored, while the random pixels use indexes over the full range
  // of a byte.
  const TBuilt built = BuildFile({.width = 5, .height = 2, .bpp = 8, .clrUsed = 3, .tableEntries = 3});
  const TDIB dib = ReadBytes(built.file);
  ASSERT_EQ(dib.Info.size(), 40u + 1024u);
  EXPECT_EQ(dib.BitmapInfo().bmiHeader.biClrUsed, 3u);
  // Three entries of four bytes take up bytes 40 to 51; the slots from 52 on must be black.
  EXPECT_EQ(Bytes(dib.Info.begin() + 40, dib.Info.begin() + 52), built.table);
  EXPECT_TRUE(std::all_of(dib.Info.begin() + 52, dib.Info.end(), [](std::uint8_t v) { return v == 0; }));
  // Every index, also those past the three colours, finds a table slot.
  for (std::size_t i = 0; i < dib.Bits.size(); ++i) EXPECT_LT(40u + 4u * dib.Bits[i] + 3u, dib.Info.size());
}

TEST(BitmapFileForms, AccessorsOfAnEmptyDIB) {
  // Without a header the dimensions read as 0, but BitmapInfo has nothing to refer to and refuses.
  const TDIB dib;
  EXPECT_EQ(dib.Width(), 0);
  EXPECT_EQ(dib.Height(), 0);
  EXPECT_EQ(dib.Stride(), 0u);
  EXPECT_EQ(RefusalOf([&] { (void)dib.BitmapInfo(); }), "Bitmap image is not valid: no bitmap header");
}

// ---- The reference tools as oracles --------------------------------------------------------------

class BitmapFileOracle : public testing::Test {
 protected:
  // Encoded at the first call and kept, so the tests of this fixture share one image. Its 37
  // pixels make 111 bytes at 24 bits and 37 at 8, so the rows need padding at both depths.
  static const Bytes& Jpeg() {
    static const Bytes jpeg = TestSupport::Cjpeg(TestSupport::MakePhotoLike(37, 23), "-quality 90");
    return jpeg;
  }
};

TEST_F(BitmapFileOracle, ReadsTheReferenceDecodersFilesPixelForPixel) {
  struct TCase {
    const char* bmpArgs;
    const char* pnmArgs;
    int bpp;
  };
  // The same options are given for both output formats, so the decoder produces the same pixels
  // twice and a difference points to the reading of the bitmap.
  for (const TCase& c : {TCase{"-bmp", "-pnm", 24}, TCase{"-bmp -colors 37", "-pnm -colors 37", 8},
                         TCase{"-bmp -colors 200 -dither none", "-pnm -colors 200 -dither none", 8},
                         TCase{"-bmp -grayscale", "-pnm -grayscale", 8}}) {
    SCOPED_TRACE(c.bmpArgs);
    const TDIB dib = ReadBytes(TestSupport::Djpeg(Jpeg(), c.bmpArgs));
    EXPECT_EQ(dib.BitCount(), c.bpp);
    ExpectSameAsImage(dib, TestSupport::DecodePnm(TestSupport::Djpeg(Jpeg(), c.pnmArgs)));
  }
}

// The reference decoder writes the 12-byte core header with its three-byte colour entries.
TEST_F(BitmapFileOracle, ReadsTheCoreHeaderFormPixelForPixel) {
  for (const char* args : {"", " -colors 50", " -grayscale"}) {
    SCOPED_TRACE(args);
    const Bytes os2 = TestSupport::Djpeg(Jpeg(), std::string("-os2") + args);
    // Makes sure the tool wrote the 12-byte header; otherwise the test would pass without covering
    // it.
    ASSERT_EQ(Get32(os2.data() + 14), 12u);
    const TDIB dib = ReadBytes(os2);
    // An empty option string gives full colour at 24 bits, while colour reduction and greyscale
    // give 8-bit files.
    EXPECT_EQ(dib.BitCount(), args[0] ? 8 : 24);
    EXPECT_EQ(dib.BitmapInfo().bmiHeader.biSize, 40u);
    EXPECT_EQ(dib.BitmapInfo().bmiHeader.biXPelsPerMeter, 0);
    ExpectSameAsImage(dib, TestSupport::DecodePnm(TestSupport::Djpeg(Jpeg(), std::string("-pnm") + args)));
    // The same DIB as the reference decoder's 40-byte form of the image, but for what the core
    // header has no room for: resolution and colour counts.
    TDIB windows = ReadBytes(TestSupport::Djpeg(Jpeg(), std::string("-bmp") + args));
    // Offsets 24 and 28 hold the resolutions, 32 and 36 the two colour counts.
    for (std::size_t at : {24, 28, 32, 36}) Set32(windows.Info, at, 0);
    EXPECT_EQ(dib.Info, windows.Info);
    EXPECT_EQ(dib.Bits, windows.Bits);
  }
}

// A core-header file of every depth it allows, built from the 40-byte one with the same pixels and
// colours; and what the core header cannot hold.
TEST(BitmapFileForms, CoreHeaderOfEveryDepthReadsAsThe40ByteFile) {
  // Writes the 14-byte file header and a 12-byte core header whose dimensions are 16 bits wide.
  // The pixel offset is set while f ends with the table, and the file size after the rows are
  // added, so the order of these steps matters.
  auto toCore = [](const TBuilt& built, int bpp, int width, int height) {
    const std::size_t entries = built.table.size() / 4;
    Bytes f = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    Set16(f, 18, static_cast<std::uint32_t>(width));
    Set16(f, 20, static_cast<std::uint32_t>(height));
    Set16(f, 24, static_cast<std::uint32_t>(bpp));
    // Takes the first three bytes of each four-byte entry.
    for (std::size_t i = 0; i < entries; ++i) f.insert(f.end(), &built.table[4 * i], &built.table[4 * i] + 3);
    Set32(f, 10, static_cast<std::uint32_t>(f.size()));
    f.insert(f.end(), built.rows.begin(), built.rows.end());
    Set32(f, 2, static_cast<std::uint32_t>(f.size()));
    return f;
  };
  for (const int bpp : {1, 4, 8, 24}) {
    SCOPED_TRACE(bpp);
    const std::size_t entries = bpp <= 8 ? std::size_t{1} << bpp : 0;
    TBuilt plain = BuildFile({.width = 7, .height = 3, .bpp = bpp, .tableEntries = entries});
    for (std::size_t i = 0; i < entries; ++i) plain.table[4 * i + 3] = 0;  // a triple has no fourth byte
    // The file was built before the fourth bytes were cleared, so its own copy of the table, at
    // 54, has to be replaced too.
    std::copy(plain.table.begin(), plain.table.end(), plain.file.begin() + 54);
    // The core header carries no resolution, so the plain file must not have one either.
    Set32(plain.file, 38, 0);
    Set32(plain.file, 42, 0);
    const Bytes core = toCore(plain, bpp, 7, 3);
    const TDIB a = ReadBytes(plain.file), b = ReadBytes(core), c = ReadThroughStream(core);
    EXPECT_EQ(b.Info, a.Info);
    EXPECT_EQ(b.Bits, a.Bits);
    EXPECT_EQ(c.Bits, a.Bits);
  }
  const TBuilt rgb = BuildFile({.width = 2, .height = 2, .bpp = 24});
  // The header claims 16 bits over rows made for 24. The depth is refused, so the mismatch of the
  // rows plays no part.
  Bytes b16 = toCore(rgb, 16, 2, 2);
  EXPECT_EQ(RefusalOf([&] { ReadBytes(b16); }), "Bitmap image is not valid: unsupported bit count 16");
  const TBuilt pal = BuildFile({.width = 2, .height = 2, .bpp = 8, .tableEntries = 256});
  Bytes cut = toCore(pal, 8, 2, 2);
  // The table of 256 triples ends at 26 + 768 = 794, where the pixels should start, but only 126
  // bytes are left.
  cut.resize(26 + 100);
  EXPECT_EQ(RefusalOf([&] { ReadBytes(cut); }),
            "Bitmap image is not valid: pixel data offset 794 beyond the end of the file (126 bytes)");
  Bytes wide = toCore(rgb, 24, 2, 2);
  Set16(wide, 18, 0);
  EXPECT_EQ(RefusalOf([&] { ReadBytes(wide); }), "Bitmap image is not valid: bad width 0");
}

// What the reference encoder makes of a file we wrote must equal what it makes of the same pixels
// given as a PPM.
TEST_F(BitmapFileOracle, WrittenFilesEncodeLikeTheirPixmap) {
  TestSupport::TempDir dir;
  std::uint32_t seed = 100;
  // Limited to depths that PixelBGR can read, as the comparison image is built from it.
  for (int bpp : {8, 24, 32})
    for (int width : {1, 2, 3, 5, 7})
      for (int height : {1, 6}) {
        SCOPED_TRACE(testing::Message() << bpp << " bits, " << width << " x " << height);
        TDIB dib = MakeDIB(width, height, bpp, 0, seed++);
        Set32(dib.Info, 24, 0);  // no resolution, which the encoder would copy into its density fields
        Set32(dib.Info, 28, 0);
        TestSupport::Image image{width, height, 3, Bytes(static_cast<std::size_t>(width * height * 3))};
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) {
            const auto bgr = PixelBGR(dib, x, y);
            std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            // The pixmap wants red first, whereas the DIB stores blue first.
            p[0] = bgr[2];
            p[1] = bgr[1];
            p[2] = bgr[0];
          }
        TestSupport::WriteFile(dir.File("in.bmp"), WriteBytes(dib));
        std::string log;
        // Standard error is merged into the output so that the log shows the encoder's complaint
        // if it refuses the file.
        ASSERT_EQ(TestSupport::Run("cjpeg -quality 85 -outfile " + TestSupport::ShellQuote(dir.File("out.jpg")) + " " +
                                       TestSupport::ShellQuote(dir.File("in.bmp")) + " 2>&1",
                                   &log),
                  0)
            << log;
        // Equal pixels at equal quality must give the same JPEG byte for byte, so padding or row
        // order gone wrong would show.
        EXPECT_EQ(TestSupport::ReadFile(dir.File("out.jpg")), TestSupport::Cjpeg(image, "-quality 85"));
      }
}

// ---- Refusals ------------------------------------------------------------------------------------

TEST(BitmapFileRefusals, MalformedFilesEachWithTheirMessage) {
  // These well-formed files are the starting points; the cases below change copies of them, mostly
  // in a single field.
  const Bytes rgb = BuildFile({.width = 3, .height = 2, .bpp = 24}).file;                      // 54 + 24 bytes
  const Bytes pal = BuildFile({.width = 3, .height = 2, .bpp = 8, .tableEntries = 256}).file;  // 1078 + 8 bytes
  const Bytes mono = BuildFile({.width = 3, .height = 2, .bpp = 1, .tableEntries = 2}).file;
  const Bytes b16 =
      BuildFile(
          {.width = 3, .height = 2, .bpp = 16, .compression = Windows::BI_BITFIELDS, .masks = {0xF800, 0x07E0, 0x001F}})
          .file;
  // The same compression numbers mean other things under a 64-byte header: 3 is Huffman 1D here
  // but bit fields under a 40-byte one, and 4 is RLE24 instead of JPEG.
  const Bytes os2 = BuildFile({.width = 3, .height = 2, .bpp = 24, .headerSize = 64}).file;
  using TEdit = std::function<void(Bytes&)>;
  // The factories capture their arguments by value, because the edits run long after the factory
  // has returned.
  auto cut = [](std::size_t n) { return TEdit([n](Bytes& b) { b.resize(n); }); };
  auto set16 = [](std::size_t at, std::uint32_t v) { return TEdit([=](Bytes& b) { Set16(b, at, v); }); };
  auto set32 = [](std::size_t at, std::uint32_t v) { return TEdit([=](Bytes& b) { Set32(b, at, v); }); };
  // Takes signed values so that negative heights can be written; the cast keeps their two's
  // complement bits.
  auto dims = [](std::int32_t w, std::int32_t h) {
    return TEdit([=](Bytes& b) {
      Set32(b, 18, static_cast<std::uint32_t>(w));
      Set32(b, 22, static_cast<std::uint32_t>(h));
    });
  };
  struct TCase {
    const char* name;
    const Bytes* base;
    TEdit edit;
    std::string message;
  };
  // Several cases sit just at a limit. A 64-byte header ends at 78, exactly the file's length, so
  // it is not truncated but reaches over the pixel offset 54. A picture of 20000 x 20000 at 8 bits
  // is 400000000 bytes, which is an allowed size, so the refusal comes from the 8 bytes present.
  const TCase cases[] = {
      {"empty", &rgb, cut(0), "truncated file header"},
      {"13 bytes", &rgb, cut(13), "truncated file header"},
      {"signature", &rgb, set16(0, 'B' | 'A' << 8), "no bitmap file signature"},
      {"header size cut", &rgb, cut(16), "truncated info header"},
      {"header cut", &rgb, cut(53), "truncated info header"},
      {"V5 header cut", &rgb, set32(14, 124), "truncated info header"},
      {"header size 20", &rgb, set32(14, 20), "unsupported info header size 20"},
      {"64-byte header on a 40-byte file", &rgb, set32(14, 64),
       "pixel data offset 54 inside the headers (they end at 78)"},
      {"header size 0", &rgb, set32(14, 0), "unsupported info header size 0"},
      {"planes 0", &rgb, set16(26, 0), "0 colour planes (must be 1)"},
      {"planes 3", &rgb, set16(26, 3), "3 colour planes (must be 1)"},
      {"bit count 0", &rgb, set16(28, 0), "unsupported bit count 0"},
      {"bit count 2", &rgb, set16(28, 2), "unsupported bit count 2"},
      {"bit count 48", &rgb, set16(28, 48), "unsupported bit count 48"},
      {"RLE8", &pal, set32(30, 1), "RLE8 compression is not supported"},
      {"RLE4", &pal, set32(30, 2), "RLE4 compression is not supported"},
      {"bit fields at 8 bits", &pal, set32(30, 3), "bit-field compression is not supported"},
      {"bit fields at 24 bits", &rgb, set32(30, 3), "bit-field compression is not supported"},
      {"JPEG", &rgb, set32(30, 4), "JPEG compression is not supported"},
      {"PNG", &rgb, set32(30, 5), "PNG compression is not supported"},
      {"alpha bit fields", &rgb, set32(30, 6), "alpha bit-field compression is not supported"},
      {"compression 99", &rgb, set32(30, 99), "compression 99 is not supported"},
      {"OS/2 Huffman 1D", &os2, set32(30, 3), "Huffman 1D compression is not supported"},
      {"OS/2 RLE24", &os2, set32(30, 4), "RLE24 compression is not supported"},
      {"5-6-5 bit fields", &b16, {}, "unsupported bit-field masks 0000f800 000007e0 0000001f for 16-bit pixels"},
      {"masks cut", &b16, cut(60), "truncated bit-field masks"},
      {"width 0", &rgb, dims(0, 2), "bad width 0"},
      {"width negative", &rgb, dims(-3, 2), "bad width -3"},
      {"height 0", &rgb, dims(3, 0), "bad height 0"},
      {"height most negative", &rgb, dims(3, INT_MIN), "bad height -2147483648"},
      {"257 colours", &pal, set32(46, 257), "257 colour-table entries for 8-bit pixels (at most 256)"},
      {"3 colours at 1 bit", &mono, set32(46, 3), "3 colour-table entries for 1-bit pixels (at most 2)"},
      {"huge colour count", &pal, set32(46, 0xFFFFFFFF),
       "4294967295 colour-table entries for 8-bit pixels (at most 256)"},
      {"offset past the end", &rgb, set32(10, 79), "pixel data offset 79 beyond the end of the file (78 bytes)"},
      {"offset far past the end", &rgb, set32(10, 0x7FFFFFF0),
       "pixel data offset 2147483632 beyond the end of the file (78 bytes)"},
      {"offset beyond 32 bits", &rgb, set32(10, 0xFFFFFFFF),
       "pixel data offset 4294967295 beyond the end of the file (78 bytes)"},
      {"offset in the header", &rgb, set32(10, 50), "pixel data offset 50 inside the headers (they end at 54)"},
      {"offset in the colour table", &pal, set32(10, 58), "pixel data offset 58 inside the headers (they end at 1078)"},
      {"file ends in the colour table", &pal, cut(100),
       "pixel data offset 1078 beyond the end of the file (100 bytes)"},
      {"pixels one byte short", &rgb, cut(77), "truncated pixel data (23 of 24 bytes)"},
      {"no pixels", &rgb, cut(54), "truncated pixel data (0 of 24 bytes)"},
      {"rows beyond 32 bits", &rgb, dims(50000, 50000), "too large (50000 x 50000 pixels at 24 bits)"},
      {"one row beyond 32 bits", &rgb, dims(INT_MAX, 1), "too large (2147483647 x 1 pixels at 24 bits)"},
      {"top-down beyond 32 bits", &rgb, dims(50000, -50000), "too large (50000 x 50000 pixels at 24 bits)"},
      {"rows fit, file does not", &rgb,
       [](Bytes& b) {
         // The row takes 536870911 * 4 = 2147483644 bytes, still below 2 GB, but the 54 header
         // bytes push the file past 2147483647.
         Set16(b, 28, 32);
         Set32(b, 18, 0x1FFFFFFF);
         Set32(b, 22, 1);
       },
       "too large (536870911 x 1 pixels at 32 bits)"},
      {"400 MB claimed by a small file", &pal, dims(20000, 20000), "truncated pixel data (8 of 400000000 bytes)"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that edits do not pile up in the shared base.
    Bytes bytes = *c.base;
    // The 5-6-5 case has no edit, and calling an empty function would throw.
    if (c.edit) c.edit(bytes);
    const std::string expected = "Bitmap image is not valid: " + c.message;
    EXPECT_EQ(RefusalOf([&] { ReadBytes(bytes); }), expected) << c.name;
    // The stream knows its size, so even the messages that quote the file's length must agree with
    // those for memory.
    EXPECT_EQ(RefusalOf([&] { ReadThroughStream(bytes); }), expected) << c.name << " (stream)";
  }
  // The class of the refusals.
  try {
    // Caught as the general exception class first, then examined for the specific one, so code
    // that handles only the base class is covered as well.
    ReadBytes({});
    FAIL();
  } catch (const SysUtils::Exception& e) {
    EXPECT_NE(dynamic_cast<const EInvalidGraphic*>(&e), nullptr);
  }
  // Ten bytes are fewer than a file header, so the size alone decides and the null pointer is not
  // reached.
  EXPECT_EQ(RefusalOf([] { ReadBitmapFile(nullptr, 10); }), "Bitmap image is not valid: truncated file header");
}

TEST(BitmapFileRefusals, WriterRefusesWhatCannotBeWrittenAndNothingIsWritten) {
  // The edits use offsets within the DIB, without a file header: compression is at 16 here but at
  // 30 in a file.
  struct TCase {
    const char* name;
    std::function<void(TDIB&)> edit;
    std::string message;
  };
  const TCase cases[] = {
      {"RLE8", [](TDIB& d) { Set32(d.Info, 16, Windows::BI_RLE8); }, "RLE8 compression is not supported"},
      {"bit fields", [](TDIB& d) { Set32(d.Info, 16, Windows::BI_BITFIELDS); },
       "bit-field compression is not supported"},
      {"header size 12", [](TDIB& d) { Set32(d.Info, 0, 12); }, "unsupported info header size 12"},
      {"bit count 3", [](TDIB& d) { Set16(d.Info, 14, 3); }, "unsupported bit count 3"},
      {"planes 2", [](TDIB& d) { Set16(d.Info, 12, 2); }, "2 colour planes (must be 1)"},
      {"300 colours", [](TDIB& d) { Set32(d.Info, 32, 300); },
       "300 colour-table entries for 8-bit pixels (at most 256)"},
      {"width 0", [](TDIB& d) { Set32(d.Info, 4, 0); }, "bad width 0"},
      {"height 0", [](TDIB& d) { Set32(d.Info, 8, 0); }, "bad height 0"},
      {"too large", [](TDIB& d) { Set32(d.Info, 4, 0x7FFFFFF0); }, "too large (2147483632 x 2 pixels at 8 bits)"},
  };
  for (const auto& c : cases) {
    TDIB dib = MakeDIB(3, 2, 8, 0, 5);
    c.edit(dib);
    Classes::TMemoryStream stream;
    EXPECT_EQ(RefusalOf([&] { WriteBitmapFile(stream, dib.BitmapInfo(), dib.Bits.data()); }),
              "Bitmap image is not valid: " + c.message)
        << c.name;
    // An empty stream proves that the checks come before the first write, so a refusal leaves no
    // partial file behind.
    EXPECT_EQ(stream.Size(), 0) << c.name;
  }
}

TEST(BitmapFileRefusals, WriterTopDownAndLongerHeader) {
  // A top-down DIB is written as a top-down file and reads back bottom-up; a DIB whose header is
  // longer than 40 bytes has its colour table found after it and is written with a 40-byte header.
  const TDIB dib = MakeDIB(5, 3, 4, 0, 9);
  TDIB topDown = dib;
  Set32(topDown.Info, 8, static_cast<std::uint32_t>(-3));
  const std::size_t stride = dib.Stride();
  // Reverses the rows to match the negative height: row 0 goes to place 2, row 1 stays, and row 2
  // goes to place 0.
  for (int r = 0; r < 3; ++r)
    std::copy_n(dib.Bits.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(r)), stride,
                topDown.Bits.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(2 - r)));
  const Bytes file = WriteBytes(topDown);
  // The sign survives in the file; turning the rows over is left to the reader.
  EXPECT_EQ(static_cast<std::int32_t>(Get32(file.data() + 22)), -3);
  const TDIB back = ReadBytes(file);
  EXPECT_EQ(back.Info, dib.Info);
  EXPECT_EQ(back.Bits, dib.Bits);

  // Header, 84 zero bytes and then the colours. A writer that looked for the table at byte 40
  // would store black entries, and the comparison below would fail.
  Bytes longer(dib.Info.begin(), dib.Info.begin() + 40);
  longer.resize(124, 0);
  Set32(longer, 0, 124);
  longer.insert(longer.end(), dib.Info.begin() + 40, dib.Info.end());
  Classes::TMemoryStream stream;
  WriteBitmapFile(stream, *reinterpret_cast<const Windows::BITMAPINFO*>(longer.data()), dib.Bits.data());
  const auto* p = static_cast<const std::uint8_t*>(stream.Memory());
  EXPECT_EQ(Get32(p + 14), 40u);
  const TDIB again = ReadBytes(Bytes(p, p + stream.Size()));
  EXPECT_EQ(again.Info, dib.Info);
  EXPECT_EQ(again.Bits, dib.Bits);
}

}  // namespace

namespace {

TEST(BitmapFileWriter, WritesTheCheckedInFiles) {
  // Files written before the layout was shared with the codec's bitmap files, byte for byte: the
  // header normalised (40 bytes, biSizeImage the rows' size, no colour counts past 8 bits), the
  // colour table of biClrUsed entries or all 2^n, rows in the order of the height's sign.
  struct TCase {
    const char* name;
    int width, height, bpp;
    std::uint32_t clrUsed;
    std::function<void(TDIB&)> edit;
  };
  const auto none = [](TDIB&) {};
  // Changes the sign and leaves the rows where they are, as the test looks at the bytes written
  // and not at the picture's orientation.
  const auto topDown = [](TDIB& d) { Set32(d.Info, 8, static_cast<std::uint32_t>(-d.Height())); };
  const TCase cases[] = {
      {"1bit-5x3", 5, 3, 1, 0, none},
      {"1bit-9x2-one-colour", 9, 2, 1, 1, none},
      {"4bit-3x4-five-colours", 3, 4, 4, 5, [](TDIB& d) { Set32(d.Info, 36, 2); }},
      {"4bit-7x3-top-down", 7, 3, 4, 0, topDown},
      {"8bit-5x3-no-image-size", 5, 3, 8, 3, [](TDIB& d) { Set32(d.Info, 20, 0); }},
      {"8bit-1x1-long-header", 1, 1, 8, 0,
       [](TDIB& d) {
         // Pads the header from 40 to 124 bytes with a conspicuous value, which would show up in
         // the output if the padding were written as header or colours.
         d.Info.insert(d.Info.begin() + 40, 84, 0xEE);
         Set32(d.Info, 0, 124);
       }},
      {"16bit-3x2", 3, 2, 16, 0, none},
      {"24bit-5x3-top-down", 5, 3, 24, 0, topDown},
      {"24bit-7x2-stray-colour-count", 7, 2, 24, 0, [](TDIB& d) { Set32(d.Info, 32, 7); }},
      {"32bit-3x3", 3, 3, 32, 0, none},
  };
  // Each case draws the next seed, so the stored files depend on the order of the table. New cases
  // belong at the end: one put in the middle would change the data of those after it. Changing the
  // order in which MakeDIB draws its numbers would do the same.
  std::uint32_t seed = 40;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TDIB dib = MakeDIB(c.width, c.height, c.bpp, c.clrUsed, seed++);
    c.edit(dib);
    Classes::TMemoryStream stream;
    WriteBitmapFile(stream, *reinterpret_cast<const Windows::BITMAPINFO*>(dib.Info.data()), dib.Bits.data());
    const auto* p = static_cast<const std::uint8_t*>(stream.Memory());
    EXPECT_EQ(TestSupport::DifferenceFromFile(Bytes(p, p + stream.Size()),
                                              std::string("tests/bitmapfile/fixtures/") + c.name + ".bmp"),
              "");
  }
}

}  // namespace

namespace {

// Uses the writer's other entry point, which takes sizes along with the pointers and can therefore
// notice a block or table that does not match the header.
TEST(BitmapFileWriter, ContentThatDoesNotFitItsHeaderIsRefusedAndNothingIsWritten) {
  struct TCase {
    const char* name;
    int bpp;
    std::function<void(TBitmapFileContent&, Windows::BITMAPINFOHEADER&)> edit;
    std::string message;
  };
  // The base is 3 x 2 pixels, 8 bytes of rows at 4 or 8 bits. In the last case the claimed size
  // stays below 2 GB by itself and passes it once the headers are added; dib.Bits really holds 8
  // bytes, so the refusal must come before the pixels are read.
  const TCase cases[] = {
      {"fewer entries than colours used", 8, [](auto& c, auto&) { c.tableEntries = 2; },
       "2 colour-table entries for 8-bit pixels of 3 colours"},
      {"more entries than slots", 4, [](auto& c, auto&) { c.tableEntries = 17; },
       "17 colour-table entries for 4-bit pixels of 3 colours"},
      {"entries past 8 bits", 24, [](auto& c, auto&) { c.tableEntries = 1; },
       "1 colour-table entries for 24-bit pixels of 0 colours"},
      {"header of 124 bytes", 8, [](auto&, auto& h) { h.biSize = 124; }, "unsupported info header size 124"},
      {"no header", 8, [](auto& c, auto&) { c.header = nullptr; }, "no bitmap header"},
      {"no colour table", 8, [](auto& c, auto&) { c.colours = nullptr; }, "no colour table"},
      {"pixel block short of the rows", 8, [](auto& c, auto&) { c.bitsSize -= 1; },
       "a pixel block of 7 bytes for rows of 8"},
      {"surplus passing 2 GB", 8, [](auto& c, auto&) { c.bitsSize = 0x7FFFFFF0; },
       "too large (3 x 2 pixels at 8 bits)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Palette depths declare 3 colours, the number that appears in the messages, and deeper ones
    // 0.
    const TDIB dib = MakeDIB(3, 2, c.bpp, c.bpp <= 8 ? 3 : 0, 7);
    Windows::BITMAPINFOHEADER header = dib.BitmapInfo().bmiHeader;
    TBitmapFileContent content = BitmapFileContent(dib.BitmapInfo(), dib.Info.size(), dib.Bits.data(), dib.Bits.size());
    // Points at the local copy before the edit runs, so that changes to the header reach the
    // writer and a case can still replace the pointer with null.
    content.header = &header;
    c.edit(content, header);
    Classes::TMemoryStream stream;
    EXPECT_EQ(RefusalOf([&] { WriteBitmapFile(stream, content); }), "Bitmap image is not valid: " + c.message);
    EXPECT_EQ(stream.Size(), 0);
  }
}

}  // namespace
