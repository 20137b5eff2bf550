// TIcon: .ico files held, sized, saved unchanged, drawn through their masks, and malformed ones refused.
#include <gtest/gtest.h>

#include <cstring>

#include "GraphicsFixtures.hpp"

using namespace ZelPlatform;

using namespace Graphics;
using namespace GraphicsTest;

namespace {

class IconTest : public GdiTest {};

// Neither helper checks the range: `at` plus the size of the value must lie within `b`. memcpy
// allows odd offsets, and the bytes land in the machine's order, lowest first as icon files need
// on a little-endian one.
void Put16(Bytes& b, std::size_t at, std::uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
void Put32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

}  // namespace

namespace GraphicsTest {

// A 4 x 4 icon of 24 bits: green, with a transparent top row.
Bytes MakeIcon() {
  // A colour row of 4 x 3 = 12 bytes needs no padding, while a mask row of 4 bits is padded to 4
  // bytes. The image takes 40 + 48 + 16 = 104 bytes and the file 126.
  const std::size_t xorBytes = 12 * 4, andBytes = 4 * 4, imageBytes = 40 + xorBytes + andBytes;
  Bytes b(6 + 16 + imageBytes, 0);
  Put16(b, 2, 1);
  Put16(b, 4, 1);
  b[6] = 4;
  b[7] = 4;
  Put16(b, 6 + 4, 1);
  Put16(b, 6 + 6, 24);
  Put32(b, 6 + 8, static_cast<std::uint32_t>(imageBytes));
  // The image starts at 22, right after the 6 bytes of the file header and the 16 of the single
  // directory entry.
  Put32(b, 6 + 12, 22);
  const std::size_t h = 22;
  Put32(b, h, 40);
  Put32(b, h + 4, 4);
  // The stored height counts the colour rows and the mask rows together, so 4 visible rows are
  // given as 8.
  Put32(b, h + 8, 8);
  Put16(b, h + 12, 1);
  Put16(b, h + 14, 24);
  for (int row = 0; row < 4; ++row) {  // bottom-up: row 3 is the top row
    for (int x = 0; x < 4; ++x) {
      std::uint8_t* p = b.data() + h + 40 + 12 * static_cast<std::size_t>(row) + 3 * static_cast<std::size_t>(x);
      // Drawing combines colours with the target by XOR where the mask is set, so these pixels
      // must be black to leave the target unchanged.
      if (row != 3) p[1] = 255;  // green; the transparent row stays black
    }
    // The top four bits of the first byte are the mask of the four pixels; 0xF0 makes the row
    // transparent.
    b[h + 40 + xorBytes + 4 * static_cast<std::size_t>(row)] = row == 3 ? 0xF0 : 0x00;
  }
  return b;
}

}  // namespace GraphicsTest

TEST_F(IconTest, LoadedSizedDrawnAndSavedUnchanged) {
  const Bytes ico = MakeIcon();
  Classes::TMemoryStream in;
  LoadBytes(in, ico);
  TIcon icon;
  icon.LoadFromStream(&in);
  EXPECT_EQ(in.Position(), in.Size());
  EXPECT_FALSE(icon.Empty());
  EXPECT_EQ(icon.Width(), 4);
  EXPECT_EQ(icon.Height(), 4);
  EXPECT_EQ(icon.ImageCount(), 1);
  // The size belongs to the file that was loaded, so setting it is refused.
  EXPECT_THROW(icon.SetWidth(8), EInvalidGraphicOperation);

  Classes::TMemoryStream out;
  icon.SaveToStream(&out);
  EXPECT_TRUE(StreamBytes(out) == ico);

  TBitmap target;
  FillBitmap(target, 8, 8, clRed);
  // The icon covers 2 to 5 on both axes. Row 2 is its transparent top row, green begins at row 3,
  // and (6, 6) lies outside.
  target.Canvas()->Draw(2, 2, &icon);
  EXPECT_EQ(target.Canvas()->Pixels(3, 2), clRed) << "the transparent row shows what lies beneath";
  EXPECT_EQ(target.Canvas()->Pixels(3, 3), clLime);
  EXPECT_EQ(target.Canvas()->Pixels(5, 5), clLime);
  EXPECT_EQ(target.Canvas()->Pixels(6, 6), clRed);

  TIcon copy;
  copy.Assign(&icon);
  EXPECT_EQ(copy.Width(), 4);
  Classes::TMemoryStream out2;
  copy.SaveToStream(&out2);
  EXPECT_TRUE(StreamBytes(out2) == ico);
}

TEST_F(IconTest, MalformedFilesAreRefused) {
  const Bytes good = MakeIcon();
  struct Case {
    const char* name;
    std::function<void(Bytes&)> spoil;
  };
  // Each case starts from a good copy and spoils one thing. 500 directory entries would need 6 +
  // 16 * 500 = 8006 bytes of a file of 126. A stored height of 16 means 8 rows, 40 + 96 + 32 = 168
  // bytes, where the entry gives 104.
  const Case cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"a cursor", [](Bytes& b) { Put16(b, 2, 2); }},
      {"no image", [](Bytes& b) { Put16(b, 4, 0); }},
      {"directory past the end", [](Bytes& b) { Put16(b, 4, 500); }},
      {"image past the end", [](Bytes& b) { Put32(b, 6 + 8, 0x7FFFFFFF); }},
      {"image inside the directory", [](Bytes& b) { Put32(b, 6 + 12, 4); }},
      {"image of size zero", [](Bytes& b) { Put32(b, 6 + 8, 0); }},
      {"odd stored height", [](Bytes& b) { Put32(b, 22 + 8, 7); }},
      {"enormous width", [](Bytes& b) { Put32(b, 22 + 4, 0x40000000); }},
      {"unknown depth", [](Bytes& b) { Put16(b, 22 + 14, 3); }},
      {"compressed", [](Bytes& b) { Put32(b, 22 + 16, 1); }},
      {"pixels cut short", [](Bytes& b) { Put32(b, 22 + 8, 16); }},
      {"file cut short", [](Bytes& b) { b.resize(b.size() - 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = good;
    c.spoil(bytes);
    Classes::TMemoryStream in;
    LoadBytes(in, bytes);
    TIcon icon;
    const std::string refusal = RefusalOf([&] { icon.LoadFromStream(&in); });
    // Searching backwards from position 0 can match just at the start, so this tests the prefix;
    // "accepted" and "wrong exception: ..." both fail it and are printed.
    EXPECT_EQ(refusal.rfind("Icon image is not valid: ", 0), 0u) << refusal;
    EXPECT_TRUE(icon.Empty());
  }
}
