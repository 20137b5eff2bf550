/*
 * Surrounds each graphics test with a leak check and makes and reads back its test data. SetUp
 * notes how many GDI objects are alive and TearDown compares, so a test has to free what it makes
 * before its body ends. Data for loading runs from MakeDIB through BitmapFileBytes to LoadBytes,
 * which leaves a rewound stream for a graphic to read. RefusalOf turns the outcome of such a load
 * into text, and PixelsOf goes the other way, from a bitmap to plain RGB rows.
 */
#include "GraphicsFixtures.hpp"

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

using namespace ZelPlatform;

namespace GraphicsTest {

// The mode is set before counting, so that objects a mode change may make or free do not enter the
// comparison.
void GdiTest::SetUp() {
  SetDisplay(Windows::DisplayMode::TrueColor32);
  FAliveAtStart = Windows::GdiObjectsAlive();
}

// This runs after the locals of the test body are destroyed, so objects they owned should be gone.
// The count is taken before the mode is put back, for the same reason as in SetUp.
void GdiTest::TearDown() {
  EXPECT_EQ(Windows::GdiObjectsAlive(), FAliveAtStart) << "GDI objects leaked or freed twice";
  Windows::SetDisplayMode(Windows::DisplayMode::TrueColor32);
}

void GdiTest::SetDisplay(Windows::DisplayMode mode) { Windows::SetDisplayMode(mode); }

// The same arguments give the same image, as the seed is the sole source of randomness. Info has
// room for the full table even when fewer colours are used: at 8 bits with 3 colours it is 40 +
// 1024 bytes.
Graphics::TDIB MakeDIB(int width, int height, int bpp, int colours, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Graphics::TDIB dib;
  const std::size_t slots = bpp <= 8 ? std::size_t{1} << bpp : 0;
  // The number is capped at the slots there are: 3 colours asked for at 1 bit become 2.
  const std::size_t used = bpp <= 8 ? std::min(colours ? static_cast<std::size_t>(colours) : slots, slots) : 0;
  dib.Info.assign(sizeof(Windows::BITMAPINFOHEADER) + 4 * slots, 0);
  Windows::BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<Windows::WORD>(bpp);
  h.biCompression = Windows::BI_RGB;
  h.biSizeImage = static_cast<Windows::DWORD>(Graphics::DIBStride(width, bpp) * static_cast<std::size_t>(height));
  // A full table is written as 0, the header's way of saying 2^n; a short one gives its count.
  h.biClrUsed = bpp <= 8 && used < slots ? static_cast<Windows::DWORD>(used) : 0;
  std::memcpy(dib.Info.data(), &h, sizeof h);
  // Distinct table colours, so that a colour names one entry.
  std::set<std::uint32_t> seen;
  for (std::size_t i = 0; i < used; ++i) {
    std::uint32_t c;
    // A colour already in the table is drawn again. This ends soon, as at most 256 are needed out
    // of 2^24.
    do c = rng() & 0xFFFFFF;
    while (!seen.insert(c).second);
    std::uint8_t* e = dib.Info.data() + sizeof h + 4 * i;
    e[0] = static_cast<std::uint8_t>(c);
    e[1] = static_cast<std::uint8_t>(c >> 8);
    e[2] = static_cast<std::uint8_t>(c >> 16);
  }
  const std::size_t stride = Graphics::DIBStride(width, bpp);
  dib.Bits.assign(stride * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = dib.Bits.data() + stride * static_cast<std::size_t>(y);
    for (int x = 0; x < width; ++x) {
      if (bpp <= 8) {
        const std::uint32_t v = static_cast<std::uint32_t>(rng() % used);
        const int bit = x * bpp;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12: byte 1,
        // shifted by 8 - 4 - 4 = 0, the low half. OR suffices because the rows start as zeros.
        row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (v << (8 - bpp - bit % 8)));
      } else if (bpp == 16) {
        // Uncompressed 16-bit pixels use 5 bits a colour, and the unused top bit is kept 0.
        const std::uint16_t v = static_cast<std::uint16_t>(rng() & 0x7FFF);
        std::memcpy(row + 2 * x, &v, 2);
      } else {
        for (int k = 0; k < 3; ++k) row[(bpp / 8) * x + k] = static_cast<std::uint8_t>(rng());
      }
    }
  }
  return dib;
}

Bytes BitmapFileBytes(const Graphics::TDIB& dib) {
  Classes::TMemoryStream stream;
  Graphics::WriteBitmapFile(stream, dib.BitmapInfo(), dib.Bits.data());
  return StreamBytes(stream);
}

Bytes StreamBytes(Classes::TMemoryStream& stream) {
  const auto* p = static_cast<const std::uint8_t*>(stream.Memory());
  return Bytes(p, p + stream.Size());
}

void LoadBytes(Classes::TMemoryStream& stream, const Bytes& bytes) {
  stream.Clear();
  // An empty vector may have a null data pointer, so nothing is written and the cleared stream
  // stays empty.
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<Classes::Integer>(bytes.size()));
  stream.SetPosition(0);
}

std::string RefusalOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Graphics::EInvalidGraphic& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return std::string("wrong exception: ") + e.what();
  }
  return "accepted";
}

// The brush keeps `colour` afterwards, so a test that fills again without setting it gets the same
// colour.
void FillBitmap(Graphics::TBitmap& bitmap, int width, int height, Graphics::TColor colour) {
  bitmap.SetWidth(width);
  bitmap.SetHeight(height);
  bitmap.Canvas()->Brush()->SetColor(colour);
  bitmap.Canvas()->FillRect(Graphics::Rect(0, 0, width, height));
}

// The pixels a bitmap shows, as RGB rows from the top, read by the GDI through its palette.
TestSupport::Image PixelsOf(Graphics::TBitmap& bitmap) {
  TestSupport::Image image;
  image.width = bitmap.Width();
  image.height = bitmap.Height();
  const std::size_t stride = Graphics::DIBStride(image.width, 24);
  Bytes rows(stride * static_cast<std::size_t>(image.height));
  Windows::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = image.width;
  // A positive height asks for rows from the bottom up, which is why the loop below starts with
  // the last one, the top of the image.
  info.bmiHeader.biHeight = image.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  const Windows::HDC dc = Windows::CreateCompatibleDC(0);
  // GetDIBits turns the indices of a palette bitmap into colours through the palette selected in
  // the context; a bitmap without one needs none.
  const Windows::HPALETTE old = bitmap.Palette() ? Windows::SelectPalette(dc, bitmap.Palette(), TRUE) : 0;
  if (old) Windows::RealizePalette(dc);
  // Reading Handle also makes the canvas give up the bitmap, which GetDIBits requires not to be
  // selected in a context.
  const int lines = Windows::GetDIBits(dc, bitmap.Handle(), 0, static_cast<Windows::UINT>(image.height), rows.data(),
                                       &info, Windows::DIB_RGB_COLORS);
  if (old) Windows::SelectPalette(dc, old, TRUE);
  Windows::DeleteDC(dc);
  EXPECT_EQ(lines, image.height);
  for (int y = image.height - 1; y >= 0; --y)
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = rows.data() + stride * static_cast<std::size_t>(y) + 3 * static_cast<std::size_t>(x);
      // The pixels arrive as blue, green, red and are stored as red, green, blue.
      image.pixels.insert(image.pixels.end(), {p[2], p[1], p[0]});
    }
  return image;
}

}  // namespace GraphicsTest
