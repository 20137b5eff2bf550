// Enhanced metafiles: recording, the file format, playback with scaling, foreign and malformed files.
#include <fstream>

#include "GdiFixture.hpp"
#include "TestSupport.hpp"

namespace WinTest {
namespace {

using MetafileTest = GdiTest;

using Bytes = std::vector<std::uint8_t>;

Bytes BitsOf(HENHMETAFILE h) {
  Bytes b(GetEnhMetaFileBits(h, 0, nullptr));
  EXPECT_EQ(GetEnhMetaFileBits(h, static_cast<UINT>(b.size()), b.data()), b.size());
  return b;
}

// Overwrites four bytes in host byte order, which is the file's order on a little-endian machine.
// A failed ASSERT returns from this helper alone, so the calling test goes on with the bytes
// unchanged.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  ASSERT_LE(at + 4, b.size());
  std::memcpy(b.data() + at, &v, 4);
}

std::uint32_t U32(const Bytes& b, std::size_t at) {
  // There is no bounds check, so at + 4 must not pass the end of b. memcpy is used because the
  // offset need not be aligned for a 32-bit read.
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The record types of a file, in order.
std::vector<std::uint32_t> RecordTypes(const Bytes& b) {
  std::vector<std::uint32_t> types;
  for (std::size_t at = 0; at + 8 <= b.size();) {
    types.push_back(U32(b, at));
    const std::uint32_t size = U32(b, at + 4);
    // A size below 8 cannot cover the type and size fields, and a size of 0 would keep the walk on
    // the same record for ever.
    if (size < 8) break;
    at += size;
  }
  return types;
}

// Draws a small scene: a filled rectangle, an ellipse, a line and a polygon.
void Scene(HDC dc) {
  // The same calls serve a recording context and a bitmap context, which lets a test compare
  // playback with direct drawing pixel by pixel. The context gets its old brush and pen back
  // before the new ones are deleted.
  const HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  const HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  const HGDIOBJ oldBrush = SelectObject(dc, blue);
  const HGDIOBJ oldPen = SelectObject(dc, red);
  Rectangle(dc, 5, 5, 30, 25);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Ellipse(dc, 35, 5, 60, 30);
  MoveToEx(dc, 0, 35, nullptr);
  LineTo(dc, 63, 35);
  const POINT p[3] = {{10, 40}, {30, 40}, {20, 60}};
  Polygon(dc, p, 3);
  RoundRect(dc, 40, 40, 62, 62, 10, 8);
  // Arcs run counterclockwise by default, from the first radial to the second. This pie goes from
  // the right to the top, the chord below takes the upper half of its ellipse and the arc the
  // lower half.
  Pie(dc, 0, 0, 12, 12, 12, 6, 6, 0);
  Chord(dc, 44, 44, 58, 58, 58, 51, 44, 51);
  Arc(dc, 0, 50, 10, 60, 0, 55, 10, 55);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(blue);
  DeleteObject(red);
}

// A white 64 x 64 canvas.
void Clear(HDC dc, int w = 64, int h = 64) {
  const RECT r{0, 0, w, h};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

HENHMETAFILE RecordScene(const RECT* frame) {
  // The description is two strings with an extra zero after the second. The literal writes two
  // zeros and its own terminator is the third: 4 + 1 + 5 + 1 + 1 = 12 characters.
  const HDC rec = CreateEnhMetaFile(0, nullptr, frame, "test\0scene\0");
  EXPECT_NE(rec, 0u);
  Scene(rec);
  return CloseEnhMetaFile(rec);
}

// The frame of a w x h pixel picture in .01 mm on the screen.
RECT FrameOf(int w, int h) {
  const HDC screen = GetDC(0);
  const double mx = GetDeviceCaps(screen, HORZSIZE) * 100.0 / GetDeviceCaps(screen, HORZRES);
  const double my = GetDeviceCaps(screen, VERTSIZE) * 100.0 / GetDeviceCaps(screen, VERTRES);
  ReleaseDC(0, screen);
  // Adding 0.5 rounds to the nearest unit. On a screen 271 mm and 1024 pixels wide a pixel is
  // 26.46 units, so 64 pixels give 1693.75 and the frame gets 1694. Cutting off the fraction would
  // shrink the frame and put one-to-one playback slightly out of scale.
  return RECT{0, 0, static_cast<LONG>(w * mx + 0.5), static_cast<LONG>(h * my + 0.5)};
}

TEST_F(MetafileTest, RecordsInTheFileFormat) {
  const RECT frame = FrameOf(64, 64);
  const HENHMETAFILE meta = RecordScene(&frame);
  ASSERT_NE(meta, 0u);
  const Bytes bytes = BitsOf(meta);
  ENHMETAHEADER header{};
  ASSERT_EQ(GetEnhMetaFileHeader(meta, sizeof header, &header), sizeof header);
  EXPECT_EQ(header.iType, EMR_HEADER);
  EXPECT_EQ(header.dSignature, ENHMETA_SIGNATURE);
  EXPECT_EQ(header.nBytes, bytes.size());
  EXPECT_EQ(header.rclFrame.right, frame.right);
  EXPECT_EQ(header.rclBounds.left, 0);
  // Bounds are inclusive: the line ending at x = 63 reaches farthest right, so the value is 63 and
  // not 64.
  EXPECT_EQ(header.rclBounds.right, 63);
  EXPECT_EQ(header.szlDevice.cx, 1024);
  // Handle slot 0 stands for the metafile itself, and the blue brush and the red pen need two
  // more.
  EXPECT_GE(header.nHandles, 3);
  EXPECT_EQ(header.nDescription, 12u);  // "test\0scene\0\0"
  const std::vector<std::uint32_t> types = RecordTypes(bytes);
  EXPECT_EQ(header.nRecords, types.size());
  EXPECT_EQ(types.front(), EMR_HEADER);
  EXPECT_EQ(types.back(), EMR_EOF);
  // The polygon is expected in its 16-bit form, since its coordinates fit into 16 bits.
  for (std::uint32_t t : {EMR_CREATEBRUSHINDIRECT, EMR_CREATEPEN, EMR_SELECTOBJECT, EMR_RECTANGLE, EMR_ELLIPSE,
                          EMR_MOVETOEX, EMR_LINETO, EMR_POLYGON16})
    EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << "record " << t;
  // Bytes in, same bytes out; copies are the same file.
  const HENHMETAFILE again = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
  const HENHMETAFILE copy = CopyEnhMetaFile(meta, nullptr);
  EXPECT_EQ(BitsOf(again), bytes);
  EXPECT_EQ(BitsOf(copy), bytes);
  EXPECT_TRUE(DeleteEnhMetaFile(copy));
  EXPECT_FALSE(DeleteEnhMetaFile(copy));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  DeleteEnhMetaFile(again);
  DeleteEnhMetaFile(meta);
}

TEST_F(MetafileTest, PlaybackAtOneToOneEqualsDrawingDirectly) {
  const RECT frame = FrameOf(64, 64);
  const HENHMETAFILE meta = RecordScene(&frame);
  Canvas direct(64, 64), played(64, 64);
  Clear(direct.DC());
  Clear(played.DC());
  Scene(direct.DC());
  const RECT target{0, 0, 64, 64};
  ASSERT_TRUE(PlayEnhMetaFile(played.DC(), meta, &target));
  int differ = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) differ += GetPixel(direct.DC(), x, y) != GetPixel(played.DC(), x, y);
  EXPECT_EQ(differ, 0);
  DeleteEnhMetaFile(meta);
}

TEST_F(MetafileTest, PlaybackScalesTheFrameToTheRectangle) {
  const RECT frame = FrameOf(64, 64);
  const HENHMETAFILE meta = RecordScene(&frame);
  Canvas big(128, 96);
  Clear(big.DC(), 128, 96);
  // The scale is 128 / 64 = 2 across and 96 / 64 = 1.5 down, so mixing up the two directions would
  // show.
  const RECT target{0, 0, 128, 96};
  ASSERT_TRUE(PlayEnhMetaFile(big.DC(), meta, &target));
  // The rectangle (5,5)-(30,25) now covers (10,7.5)-(60,37.5): its inside is blue.
  EXPECT_EQ(GetPixel(big.DC(), 35, 22), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(big.DC(), 8, 22), RGB(255, 255, 255));
  // The ellipse (35,5)-(60,30) is centred at (95, 26).
  EXPECT_EQ(GetPixel(big.DC(), 95, 26), RGB(0, 0, 0));
  // The whole picture stays inside the rectangle at the offset given.
  Canvas offset(128, 96);
  Clear(offset.DC(), 128, 96);
  const RECT half{64, 48, 128, 96};
  ASSERT_TRUE(PlayEnhMetaFile(offset.DC(), meta, &half));
  // Here the scale is 1 across and 0.75 down, so the blue rectangle spans x 69 to 94 and y 51.75
  // to 66.75, and (81, 63) lies inside it.
  EXPECT_EQ(GetPixel(offset.DC(), 64 + 17, 48 + 15), RGB(0, 0, 255));
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 128; ++x) ASSERT_EQ(GetPixel(offset.DC(), x, y), RGB(255, 255, 255)) << x << "," << y;
  DeleteEnhMetaFile(meta);
}

TEST_F(MetafileTest, TextAndBitmapsPlayBack) {
  // Without a frame the picture's extent comes from what is drawn, which is why the target below
  // is built from rclBounds.
  const HDC rec = CreateEnhMetaFile(0, nullptr, nullptr, nullptr);
  const HFONT font = CreateFont(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Times New Roman");
  const HGDIOBJ old = SelectObject(rec, font);
  SetTextColor(rec, RGB(0, 128, 0));
  SetBkMode(rec, TRANSPARENT);
  TextOut(rec, 2, 2, "Meta", 4);
  SelectObject(rec, old);
  DeleteObject(font);
  // The four pixels share one colour, so neither the row order nor the stretching method can
  // change the result.
  Dib dib(2, 2, 24);
  dib.SetPixel24(0, 0, 200, 100, 50);
  dib.SetPixel24(1, 0, 200, 100, 50);
  dib.SetPixel24(0, 1, 200, 100, 50);
  dib.SetPixel24(1, 1, 200, 100, 50);
  EXPECT_EQ(StretchDIBits(rec, 50, 2, 10, 10, 0, 0, 2, 2, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY), 2);
  const HENHMETAFILE meta = CloseEnhMetaFile(rec);
  ASSERT_NE(meta, 0u);
  const std::vector<std::uint32_t> types = RecordTypes(BitsOf(meta));
  EXPECT_NE(std::find(types.begin(), types.end(), EMR_EXTTEXTOUTW), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), EMR_STRETCHDIBITS), types.end());
  ENHMETAHEADER header{};
  GetEnhMetaFileHeader(meta, sizeof header, &header);
  // Bounds are inclusive, so the width is right + 1. With a target of that size the bitmap stays
  // near its recorded place, x 50 to 60 and y 2 to 12, whose middle is the (55, 7) read below.
  const int w = header.rclBounds.right + 1, h = header.rclBounds.bottom + 1;
  Canvas c(w, h);
  Clear(c.DC(), w, h);
  const RECT target{0, 0, w, h};
  ASSERT_TRUE(PlayEnhMetaFile(c.DC(), meta, &target));
  EXPECT_EQ(GetPixel(c.DC(), 55, 7), RGB(200, 100, 50));
  // The count stops at column 47 to keep clear of the bitmap, which starts at 50. The threshold is
  // low because exact glyph shapes depend on the font.
  int ink = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 48; ++x) ink += GetPixel(c.DC(), x, y) == RGB(0, 128, 0);
  EXPECT_GT(ink, 40);
  DeleteEnhMetaFile(meta);
}

TEST_F(MetafileTest, FilesOnDisk) {
  TestSupport::TempDir dir;
  const std::string file = dir.File("scene.emf");
  const HDC rec = CreateEnhMetaFile(0, file.c_str(), nullptr, nullptr);
  Scene(rec);
  const HENHMETAFILE meta = CloseEnhMetaFile(rec);
  ASSERT_NE(meta, 0u);
  // The file is read after CloseEnhMetaFile, which completes it, and must hold the very bytes that
  // the handle reports.
  EXPECT_EQ(TestSupport::ReadFile(file), BitsOf(meta));
  const HENHMETAFILE read = GetEnhMetaFile(file.c_str());
  EXPECT_EQ(BitsOf(read), BitsOf(meta));
  DeleteEnhMetaFile(read);
  DeleteEnhMetaFile(meta);
  EXPECT_EQ(GetEnhMetaFile(dir.File("missing.emf").c_str()), 0u);
  EXPECT_EQ(CreateEnhMetaFile(0, (dir.File("no/such/dir") + "/x.emf").c_str(), nullptr, nullptr), 0u);
}

// Builds EMF bytes record by record, as another program would write them.
class EmfWriter {
 public:
  // h[i] lands at file offset 8 + 4 * i, so h[8] is the signature at 40 and h[16] the device width
  // at 72. h[10] and h[11], the byte and record totals at 48 and 52, stay zero until Finish.
  EmfWriter(RECTL bounds, RECTL frame) {
    std::vector<std::int32_t> h(27, 0);
    h[0] = bounds.left, h[1] = bounds.top, h[2] = bounds.right, h[3] = bounds.bottom;
    h[4] = frame.left, h[5] = frame.top, h[6] = frame.right, h[7] = frame.bottom;
    h[8] = static_cast<std::int32_t>(ENHMETA_SIGNATURE);
    h[9] = 0x10000;
    h[12] = 16;  // handles
    h[16] = 1024, h[17] = 768, h[18] = 271, h[19] = 203;
    h[23] = 271000, h[24] = 203000;
    // 100 parameter bytes and the 8-byte prefix make a header of 108 bytes, so the last two of the
    // 27 values are not written.
    Record(EMR_HEADER, h.data(), 100);
  }
  void Record(std::uint32_t type, const void* params, std::size_t bytes) {
    // Record sizes are multiples of four: 5 parameter bytes become 8, giving a size of 16, and the
    // resize fills the padding with zeros.
    const std::uint32_t size = static_cast<std::uint32_t>(8 + (bytes + 3) / 4 * 4);
    const std::size_t at = data.size();
    data.resize(at + size, 0);
    std::memcpy(data.data() + at, &type, 4);
    std::memcpy(data.data() + at + 4, &size, 4);
    // A record without parameters may come with a null pointer, which must not reach memcpy.
    if (bytes) std::memcpy(data.data() + at + 8, params, bytes);
    ++records;
  }
  void Ints(std::uint32_t type, std::initializer_list<std::int32_t> v) {
    std::vector<std::int32_t> x(v);
    Record(type, x.data(), x.size() * 4);
  }
  // Call this once, after the last record. The end record goes in first so that both totals
  // patched into the header include it. Its last value, 20, repeats its own size of 8 + 3 x 4.
  Bytes Finish() {
    Ints(EMR_EOF, {0, 16, 20});
    const std::uint32_t n = static_cast<std::uint32_t>(data.size());
    std::memcpy(data.data() + 48, &n, 4);
    std::memcpy(data.data() + 52, &records, 4);
    return data;
  }
  Bytes data;
  // This initializer runs before the constructor body, so the header written there is counted as
  // the first record.
  std::uint32_t records = 0;
};

// A picture in the style of a drawing program's export: anisotropic mapping at ten logical units a
// pixel, an extended pen, a path of Bezier curves filled, an extended font and UTF-16 text.
Bytes ForeignPicture() {
  // The frame is 100 pixels wide: on the header's device, 271 mm over 1024 pixels, a pixel is
  // 26.46 hundredths of a millimetre. The bounds end at 99 because they are inclusive.
  EmfWriter w(RECTL{0, 0, 99, 99}, RECTL{0, 0, 2646, 2646});
  // The mapping mode must come before the extents, because the fixed modes ignore them. A window
  // of 1000 on a viewport of 100 puts x = 500 at pixel 50.
  w.Ints(EMR_SETMAPMODE, {MM_ANISOTROPIC});
  w.Ints(EMR_SETWINDOWEXTEX, {1000, 1000});
  w.Ints(EMR_SETVIEWPORTEXTEX, {100, 100});
  w.Ints(EMR_SETBKMODE, {TRANSPARENT});
  w.Ints(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, static_cast<std::int32_t>(RGB(255, 128, 0)), 0});
  // Objects are named by the index given at their creation: 1 for this brush, then 2 for the pen
  // and 3 for the font.
  w.Ints(EMR_SELECTOBJECT, {1});
  // Extended pen: index, bitmap offsets and sizes, then style, width, brush style, colour, hatch, entries.
  w.Ints(EMR_EXTCREATEPEN,
         {2, 0, 0, 0, 0, 0x00010000 | PS_SOLID, 30, BS_SOLID, static_cast<std::int32_t>(RGB(0, 0, 160)), 0, 0});
  w.Ints(EMR_SELECTOBJECT, {2});
  w.Ints(EMR_BEGINPATH, {});
  // The curves start at the current position, so this move supplies their first point, the
  // leftmost of the circle, and the curve record does not repeat it.
  w.Ints(EMR_MOVETOEX, {100, 500});
  // Two Bezier curves through the top and bottom of a circle of radius 400 about (500, 500).
  std::vector<std::int16_t> curve = {100, 280, 280, 100, 500, 100, 720, 100, 900, 280, 900, 500,
                                     900, 720, 720, 900, 500, 900, 280, 900, 100, 720, 100, 500};
  // The record holds bounds (16 bytes), a count (4) and then the points. Twelve points make four
  // curves of three points: two controls and an end. A control offset of 220 is about 0.55 of the
  // radius 400, which brings a curve close to a quarter circle.
  std::vector<std::uint8_t> params(20 + curve.size() * 2, 0);
  const std::int32_t head[5] = {100, 100, 900, 900, static_cast<std::int32_t>(curve.size() / 2)};
  std::memcpy(params.data(), head, 20);
  std::memcpy(params.data() + 20, curve.data(), curve.size() * 2);
  w.Record(EMR_POLYBEZIERTO16, params.data(), params.size());
  w.Ints(EMR_CLOSEFIGURE, {});
  w.Ints(EMR_ENDPATH, {});
  w.Ints(EMR_STROKEANDFILLPATH, {100, 100, 900, 900});
  // An extended font record of full size (the logical font, then the full and style names).
  std::vector<std::uint8_t> font(4 + 332, 0);
  // The index comes first, so the fields sit 4 bytes later than in LOGFONTW: the weight at 16 + 4
  // = 20, the face name at 28 + 4 = 32. The negative height asks for a character height of 120
  // units, 12 pixels at this mapping.
  const std::int32_t index = 3, height = -120, weight = 700;
  std::memcpy(font.data(), &index, 4);
  std::memcpy(font.data() + 4, &height, 4);
  std::memcpy(font.data() + 20, &weight, 4);
  const char16_t face[] = u"Arial";
  std::memcpy(font.data() + 32, face, sizeof face);
  w.Record(EMR_EXTCREATEFONTINDIRECTW, font.data(), font.size());
  w.Ints(EMR_SELECTOBJECT, {3});
  w.Ints(EMR_SETTEXTCOLOR, {static_cast<std::int32_t>(RGB(0, 100, 0))});
  // With baseline alignment the letters stand on y = 980, pixel 98 of 100, and rise from the
  // bottom edge instead of hanging below it.
  w.Ints(EMR_SETTEXTALIGN, {TA_BASELINE | TA_LEFT});
  // Text "Hi" at (50, 980), baseline aligned, with advances.
  std::vector<std::uint8_t> text(68 + 4 + 8, 0);
  // Offsets passed here count from the parameters, which begin 8 bytes into the record, while
  // offsets stored in the record count from its start. The text at 68 is therefore stored as 76
  // and the advances at 72 as 80.
  auto put = [&](std::size_t at, std::int32_t v) { std::memcpy(text.data() + at, &v, 4); };
  put(16, GM_COMPATIBLE);
  put(28, 50);
  put(32, 980);
  put(36, 2);
  put(40, 76);
  put(64, 80);
  const char16_t hi[] = u"Hi";
  // Four bytes are the two UTF-16 letters without the closing zero, since the record carries a
  // character count.
  std::memcpy(text.data() + 68, hi, 4);
  put(72, 90);
  put(76, 40);
  w.Record(EMR_EXTTEXTOUTW, text.data(), text.size());
  // The high bit names a stock object instead of a table index. Selecting the white brush takes
  // brush 1 out of the context before the next record deletes it.
  w.Ints(EMR_SELECTOBJECT, {static_cast<std::int32_t>(0x80000000u | WHITE_BRUSH)});
  w.Ints(EMR_DELETEOBJECT, {1});
  w.Ints(9999, {1, 2, 3});  // a record this player does not know
  return w.Finish();
}

TEST_F(MetafileTest, ForeignPicturePlaysWithShapesColoursAndText) {
  const Bytes bytes = ForeignPicture();
  const HENHMETAFILE meta = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
  ASSERT_NE(meta, 0u);
  Canvas c(200, 200);
  Clear(c.DC(), 200, 200);
  // The 100-pixel frame goes onto 200 pixels, so the logical centre 500 becomes pixel 50 and then
  // 100. The pen of 30 units is 6 pixels wide, about y 17 to 23 at the top, where (100, 21) is
  // read.
  const RECT target{0, 0, 200, 200};
  ASSERT_TRUE(PlayEnhMetaFile(c.DC(), meta, &target));
  // The circle is centred at (100, 100) with radius 80: orange inside, a dark blue outline, white outside.
  EXPECT_EQ(GetPixel(c.DC(), 100, 100), RGB(255, 128, 0));
  EXPECT_EQ(GetPixel(c.DC(), 100, 21), RGB(0, 0, 160));
  EXPECT_EQ(GetPixel(c.DC(), 5, 5), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(c.DC(), 195, 100), RGB(255, 255, 255));
  int ink = 0;
  for (int y = 160; y < 200; ++y)
    for (int x = 0; x < 60; ++x) ink += GetPixel(c.DC(), x, y) == RGB(0, 100, 0);
  EXPECT_GT(ink, 20) << "text near the bottom left";
  DeleteEnhMetaFile(meta);
}

TEST_F(MetafileTest, MalformedFilesAreRefusedWithoutLeaks) {
  EXPECT_EQ(SetEnhMetaFileBits(10, reinterpret_cast<const BYTE*>("not an emf")), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  const Bytes good = ForeignPicture();
  Bytes wrongSignature = good;
  // Byte 40 starts the signature field, so one flipped bit spoils the signature and leaves the
  // rest of the file as it was.
  wrongSignature[40] ^= 1;
  EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(wrongSignature.size()), wrongSignature.data()), 0u);

  // Each case breaks a record after some objects have been created.
  const std::size_t firstAfterHeader = U32(good, 4);
  // Gives the offset of the first record of the type, or 0 when there is none, which is the offset
  // of the header.
  auto recordAt = [&](const Bytes& b, std::uint32_t type) {
    for (std::size_t at = firstAfterHeader; at + 8 <= b.size(); at += U32(b, at + 4))
      if (U32(b, at) == type) return at;
    return std::size_t{0};
  };
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  {
    Bytes b = good;
    const std::size_t at = recordAt(b, EMR_EXTTEXTOUTW);
    Put32(b, at + 4, 0x7FFFFFF0);
    cases.push_back({"record larger than the file", b});
  }
  {
    Bytes b = good;
    const std::size_t at = recordAt(b, EMR_EXTTEXTOUTW);
    Put32(b, at + 4, 6);
    cases.push_back({"record smaller than its header", b});
  }
  {
    Bytes b = good;
    const std::size_t at = recordAt(b, EMR_POLYBEZIERTO16);
    // The point count follows the 8-byte prefix and 16 bytes of bounds; the record really holds 12
    // points.
    Put32(b, at + 24, 100000);
    cases.push_back({"more points than the record holds", b});
  }
  {
    Bytes b = good;
    const std::size_t at = recordAt(b, EMR_EXTTEXTOUTW);
    // This is the stored text offset, normally 76. The new value of 65536 lies far past the
    // record's 88 bytes.
    Put32(b, at + 48, 0x10000);
    cases.push_back({"text outside the record", b});
  }
  {
    Bytes b = good;
    // Six bytes less leave 14 of the 20-byte end record, while the header still states the full
    // size.
    b.resize(b.size() - 6);
    cases.push_back({"cut short", b});
  }
  Canvas c(50, 50);
  const std::size_t alive = GdiObjectsAlive();
  for (const Case& k : cases) {
    const HENHMETAFILE meta = SetEnhMetaFileBits(static_cast<UINT>(k.bytes.size()), k.bytes.data());
    // These files keep their header intact, so loading accepts them and the damage is reported at
    // playback.
    ASSERT_NE(meta, 0u) << k.what;
    const RECT target{0, 0, 50, 50};
    SetLastError(0);
    EXPECT_FALSE(PlayEnhMetaFile(c.DC(), meta, &target)) << k.what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << k.what;
    DeleteEnhMetaFile(meta);
    EXPECT_EQ(GdiObjectsAlive(), alive) << k.what;
    // A playback that stops halfway must still give the context its own brush back.
    EXPECT_EQ(GetCurrentObject(c.DC(), OBJ_BRUSH), GetStockObject(WHITE_BRUSH)) << k.what;
  }
}

// A plot written by gnuplot's EMF terminal (fixtures/gnuplot-shapes.gp): a red rectangle, a blue disc,
// green text and a thick black line. The colour areas are compared with gnuplot's own rendering of
// the same plot through its PNG terminal, 400 x 300 pixels.
TEST_F(MetafileTest, PictureWrittenByAnotherProgramPlaysWhereItBelongs) {
  const std::string file = TestSupport::SourceDir() + "/tests/windows/fixtures/gnuplot-shapes.emf";
  const HENHMETAFILE meta = GetEnhMetaFile(file.c_str());
  ASSERT_NE(meta, 0u) << file;
  struct Area {
    const char* name;
    int reference;  // pixels of this colour in gnuplot's PNG rendering
    int count = 0;
  };
  // The references add up to 119,886 of the 400 x 300 = 120,000 pixels; the other 114 fall into
  // none of the five colours.
  Area areas[] = {{"red", 10302}, {"blue", 14512}, {"green", 449}, {"black", 1026}, {"white", 93597}};
  for (int scale : {1, 2}) {
    const int w = 400 / scale, h = 300 / scale;
    Canvas c(w, h);
    Clear(c.DC(), w, h);
    const RECT target{0, 0, w, h};
    ASSERT_TRUE(PlayEnhMetaFile(c.DC(), meta, &target));
    for (Area& a : areas) a.count = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const COLORREF p = GetPixel(c.DC(), x, y);
        const int r = GetRValue(p), g = GetGValue(p), b = GetBValue(p);
        // The branches follow the order of the areas array. The wide thresholds take in slightly
        // blended edge pixels, and a pixel that meets none of the tests is not counted.
        if (r > 200 && g < 60 && b < 60) ++areas[0].count;
        else if (b > 200 && r < 60 && g < 60) ++areas[1].count;
        else if (g > 100 && r < 60 && b < 60) ++areas[2].count;
        else if (r < 60 && g < 60 && b < 60) ++areas[3].count;
        else if (r > 200 && g > 200 && b > 200) ++areas[4].count;
      }
    for (const Area& a : areas) {
      // Text and lines do not shrink by area; at half size only the filled shapes are compared.
      if (scale > 1 && (a.reference < 2000)) continue;
      // Area shrinks with the square of the scale: red at half size is expected at 10302 / 4 =
      // 2575.5, give or take 30 percent plus 10, about 783 pixels.
      const double want = a.reference / static_cast<double>(scale * scale);
      EXPECT_NEAR(a.count, want, want * 0.3 + 10) << a.name << " at 1/" << scale;
    }
    // Where the shapes are: the rectangle's middle, the disc's centre, a point of the line, an empty corner.
    EXPECT_EQ(GetPixel(c.DC(), 112 / scale, 200 / scale), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(c.DC(), 263 / scale, 122 / scale), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(c.DC(), 300 / scale, 225 / scale), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(c.DC(), 380 / scale, 20 / scale), RGB(255, 255, 255));
  }
  DeleteEnhMetaFile(meta);
}

TEST_F(MetafileTest, ClipRegionsLimitDrawing) {
  EmfWriter w(RECTL{0, 0, 19, 19}, RECTL{0, 0, 529, 529});
  // A region of one rectangle (5, 5)-(10, 10), then a black fill of everything, then no region.
  std::vector<std::int32_t> region = {48, 5, 32, 1, 1, 16, 5, 5, 10, 10, 5, 5, 10, 10};
  // The values are 48 bytes of region data and mode 5, copy; then a 32-byte region header for one
  // rectangle of 16 bytes, and the rectangle itself: 32 + 16 = 48.
  w.Record(EMR_EXTSELECTCLIPRGN, region.data(), region.size() * 4);
  w.Ints(EMR_SELECTOBJECT, {static_cast<std::int32_t>(0x80000000u | BLACK_BRUSH)});
  w.Ints(EMR_RECTANGLE, {0, 0, 20, 20});
  // Copy mode with no region data removes the clip; otherwise the blue pixel at (15, 15) would be
  // cut off.
  w.Ints(EMR_EXTSELECTCLIPRGN, {0, 5});
  w.Ints(EMR_SETPIXELV, {15, 15, static_cast<std::int32_t>(RGB(0, 0, 255))});
  // A clip path: the rectangle (12, 0)-(16, 4).
  w.Ints(EMR_BEGINPATH, {});
  w.Ints(EMR_RECTANGLE, {12, 0, 16, 4});
  w.Ints(EMR_ENDPATH, {});
  // The rectangle recorded between the path's begin and end becomes the clip, so the black fill
  // after it reaches (14, 2) but not (18, 2).
  w.Ints(EMR_SELECTCLIPPATH, {5});
  w.Ints(EMR_RECTANGLE, {0, 0, 20, 20});
  const Bytes bytes = w.Finish();
  const HENHMETAFILE meta = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
  Canvas c(20, 20);
  Clear(c.DC(), 20, 20);
  const RECT target{0, 0, 20, 20};
  ASSERT_TRUE(PlayEnhMetaFile(c.DC(), meta, &target));
  EXPECT_EQ(GetPixel(c.DC(), 7, 7), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(c.DC(), 2, 2), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(c.DC(), 12, 7), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(c.DC(), 15, 15), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(c.DC(), 14, 2), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(c.DC(), 18, 2), RGB(255, 255, 255));
  DeleteEnhMetaFile(meta);
}

TEST_F(MetafileTest, SavedStatesInsideAPictureStayInsideIt) {
  EmfWriter w(RECTL{0, 0, 9, 9}, RECTL{0, 0, 265, 265});
  w.Ints(EMR_SAVEDC, {});
  w.Ints(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, static_cast<std::int32_t>(RGB(1, 2, 3)), 0});
  w.Ints(EMR_SELECTOBJECT, {1});
  w.Ints(EMR_SAVEDC, {});
  w.Ints(EMR_DELETEOBJECT, {1});  // still held by the saved state
  // This goes back to the latest save, in which the brush is still selected, so deleting the brush
  // above must not have destroyed it for that state.
  w.Ints(EMR_RESTOREDC, {-1});
  // One save of the picture is left here, so going back five would reach into the caller's states.
  w.Ints(EMR_RESTOREDC, {-5});  // beyond the picture's own saves
  // This save has no matching restore, so the player has to unwind it when the picture ends.
  w.Ints(EMR_SAVEDC, {});
  const Bytes bytes = w.Finish();
  const HENHMETAFILE meta = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
  Canvas c(10, 10);
  const int level = SaveDC(c.DC());
  // The colour is set after the save to tell the two states apart: (7, 7, 7) must survive the
  // playback, and black must come back with the caller's own RestoreDC.
  SetTextColor(c.DC(), RGB(7, 7, 7));
  const RECT target{0, 0, 10, 10};
  EXPECT_TRUE(PlayEnhMetaFile(c.DC(), meta, &target));
  EXPECT_EQ(GetTextColor(c.DC()), RGB(7, 7, 7));
  EXPECT_TRUE(RestoreDC(c.DC(), level)) << "the caller's saved state is still there";
  EXPECT_EQ(GetTextColor(c.DC()), RGB(0, 0, 0));
  DeleteEnhMetaFile(meta);
}

class MetafileModeTest : public GdiModeTest {};

// What rendering a metafile into a bitmap does: a white background, then the picture stretched over it.
TEST_P(MetafileModeTest, PartlyPaintedPictureLeavesTheRestWhite) {
  const RECT frame = FrameOf(64, 64);
  const HDC rec = CreateEnhMetaFile(0, nullptr, &frame, nullptr);
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // A quarter of the frame is painted, so frame and bounds differ, and playback must stretch the
  // frame. 32 x 100 / 64 = 50 and 32 x 60 / 64 = 30, which makes (49, 29) the last black pixel on
  // the diagonal and (50, 30) white.
  const RECT quarter{0, 0, 32, 32};
  FillRect(rec, &quarter, black);
  const HENHMETAFILE meta = CloseEnhMetaFile(rec);
  Canvas c(100, 60);
  Clear(c.DC(), 100, 60);
  const RECT target{0, 0, 100, 60};
  ASSERT_TRUE(PlayEnhMetaFile(c.DC(), meta, &target));
  EXPECT_EQ(GetPixel(c.DC(), 10, 10), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(c.DC(), 49, 29), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(c.DC(), 50, 30), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(c.DC(), 99, 59), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(c.DC(), 20, 45), RGB(255, 255, 255));
  DeleteEnhMetaFile(meta);
}

// MetafileModeTest is a suite of its own, so the instantiation of its base class does not cover
// it.
INSTANTIATE_TEST_SUITE_P(Displays, MetafileModeTest, ::testing::ValuesIn(AllModes()), ModeParamName);

}  // namespace
}  // namespace WinTest

namespace WinTest {
namespace {

// `meta`'s bytes with `records` (each a whole record) put before its end-of-file record.
Bytes WithRecords(HENHMETAFILE meta, const std::vector<Bytes>& records) {
  Bytes b = BitsOf(meta);
  // The end record closes with its own size, so the last four bytes of the file tell where that
  // record begins.
  const std::uint32_t eofSize = U32(b, b.size() - 4);
  Bytes extra;
  for (const Bytes& r : records) extra.insert(extra.end(), r.begin(), r.end());
  // The records are joined first and inserted in one go, so the end record moves once even for
  // 10,000 of them.
  b.insert(b.end() - eofSize, extra.begin(), extra.end());
  // The header's byte total at 48 and record total at 52 must follow the insertion.
  Put32(b, 48, static_cast<std::uint32_t>(b.size()));
  Put32(b, 52, U32(b, 52) + static_cast<std::uint32_t>(records.size()));
  return b;
}

Bytes Record(std::uint32_t type, const std::vector<std::int32_t>& values) {
  Bytes r(8 + 4 * values.size());
  std::memcpy(r.data(), &type, 4);
  const auto size = static_cast<std::uint32_t>(r.size());
  std::memcpy(r.data() + 4, &size, 4);
  if (!values.empty()) std::memcpy(r.data() + 8, values.data(), 4 * values.size());
  return r;
}

// A polyline of `n` 16-bit points zigzagging over 40 x 40 pixels.
Bytes Polyline16(int n) {
  std::vector<std::int32_t> v{0, 0, 40, 40, n};
  // A point packs x into the low half and y into the high half: i = 3 gives x = 21 and y = 39.
  // From point to point y moves 13 down or 27 up, so 20,000 points cross at least 19,999 x 13 =
  // 259,987 pixels within a small square.
  for (int i = 0; i < n; ++i) v.push_back(((i * 7) % 40) | (((i * 13) % 40) << 16));
  return Record(EMR_POLYLINE16, v);
}

struct PlaybackLimits {
  // The limits stay in force until they are set again. The destructor sets both to 0, no limit,
  // and not to their former values, so these objects must not be nested. It also runs when a
  // failed ASSERT leaves the scope.
  explicit PlaybackLimits(ENHMETAPLAYBACKLIMITS l) { SetEnhMetaFilePlaybackLimits(l); }
  ~PlaybackLimits() { SetEnhMetaFilePlaybackLimits({0, 0}); }
};

}  // namespace

// The work bounds of a playback: with them, full-picture fills stop once the painted pixels pass
// the multiple of the picture's area, and a figure or a path of more points than the bound stops
// at it; the context and its objects are left as they were, and without the bounds (the default)
// the same pictures play to the end.
TEST_F(MetafileTest, PlaybackWorkBoundsStopHostilePictures) {
  const RECT frame = FrameOf(48, 40);
  const HDC rec = CreateEnhMetaFile(0, nullptr, &frame, nullptr);
  const HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  // The brush is still selected when recording ends, so records inserted later draw with it. It is
  // deleted after the recording context has been closed.
  SelectObject(rec, blue);
  const HENHMETAFILE empty = CloseEnhMetaFile(rec);
  DeleteObject(blue);
  // The rectangle is larger than the 48 x 40 picture, and its visible part is what counts, 1,920
  // pixels a fill. 64 fills use up the budget of 122,880 exactly and pass; counting the full 1010
  // x 1010 would break it at the first fill.
  const Bytes fill = Record(EMR_RECTANGLE, {-10, -10, 1000, 1000});
  struct Case {
    const char* what;
    std::vector<Bytes> records;
    ENHMETAPLAYBACKLIMITS limits;
    const char* refusal;  // null: plays to the end within the bounds
  } cases[] = {
      {"10,000 full-picture fills",
       std::vector<Bytes>(10000, fill),
       {64, 0},
       "Metafile playback stopped: its records would paint more than 64 times the picture's area; raise "
       "MetafilePaintedAreas (0 for no limit)"},
      {"64 fills within 64 areas", std::vector<Bytes>(64, fill), {64, 0}, nullptr},
      {"a polyline of 2,000 points",
       {Polyline16(2000)},
       {0, 1000},
       "Metafile playback stopped: a figure or path of 2000 points exceeds the limit of 1000 points; raise "
       "MetafilePathPoints (0 for no limit)"},
      {"a polyline at the bound", {Polyline16(1000)}, {0, 1000}, nullptr},
      {"a path of three polylines",
       {Record(EMR_BEGINPATH, {}), Polyline16(400), Polyline16(400), Polyline16(400), Record(EMR_ENDPATH, {}),
        Record(EMR_FILLPATH, {0, 0, 40, 40})},
       {0, 1000},
       "Metafile playback stopped: a figure or path of 1200 points exceeds the limit of 1000 points; raise "
       "MetafilePathPoints (0 for no limit)"},
      {"a polygon of many points in little space",
       {Polyline16(20000)},
       {64, 0},
       "Metafile playback stopped: its records would paint more than 64 times the picture's area; raise "
       "MetafilePaintedAreas (0 for no limit)"},
  };
  Canvas c(48, 40);
  const RECT target{0, 0, 48, 40};
  // The baseline includes the canvas and the recorded metafile, which both outlive the loop.
  const std::size_t alive = GdiObjectsAlive();
  for (const Case& k : cases) {
    const Bytes bytes = WithRecords(empty, k.records);
    const HENHMETAFILE meta = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    ASSERT_NE(meta, 0u) << k.what;
    {
      // The inner scope lifts the limits before the unbounded playback below.
      const PlaybackLimits limits(k.limits);
      SetLastError(0);
      EXPECT_EQ(PlayEnhMetaFile(c.DC(), meta, &target), k.refusal ? FALSE : TRUE) << k.what;
      EXPECT_EQ(GetLastError(), k.refusal ? ERROR_NOT_ENOUGH_QUOTA : 0u) << k.what;
      EXPECT_EQ(EnhMetaFilePlaybackRefusal(), k.refusal ? k.refusal : "") << k.what;
    }
    EXPECT_EQ(GdiObjectsAlive(), alive + 1) << k.what;  // the metafile's own handle
    EXPECT_EQ(GetCurrentObject(c.DC(), OBJ_BRUSH), GetStockObject(WHITE_BRUSH)) << k.what;
    // The same handle plays to the end after a refusal, so a stopped playback must leave the
    // metafile intact.
    EXPECT_TRUE(PlayEnhMetaFile(c.DC(), meta, &target)) << k.what << " without bounds";
    EXPECT_EQ(EnhMetaFilePlaybackRefusal(), "") << k.what;
    DeleteEnhMetaFile(meta);
    EXPECT_EQ(GdiObjectsAlive(), alive) << k.what;
  }
  DeleteEnhMetaFile(empty);
}

}  // namespace WinTest
