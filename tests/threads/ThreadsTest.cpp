// Eight threads decode, encode, and load and save pictures at once, each with its own components;
// every result equals a single thread's, and no memory block or GDI object is left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Graphics.hpp"
#include "Palette.hpp"
#include "TestSupport.hpp"
#include "Windows.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace {

using TestSupport::Bytes;
using namespace Windows;

constexpr int kThreads = 8;
constexpr int kRounds = 6;

Bytes BytesOf(Classes::TMemoryStream& s) {
  const auto* p = static_cast<const std::uint8_t*>(s.Memory());
  return Bytes(p, p + s.Size());
}
std::unique_ptr<Classes::TMemoryStream> StreamOf(const Bytes& bytes) {
  auto s = std::make_unique<Classes::TMemoryStream>();
  s->WriteBuffer(bytes.data(), static_cast<Classes::Integer>(bytes.size()));
  s->SetPosition(0);
  return s;
}

// What one round makes; equal rounds make equal results.
struct Results {
  Bytes dib24, dib8;  // bitmap files from ConvertToDIB
  Bytes deviceRows;   // the device bitmap from ReadWinBitmap, read back with GetDIBits
  Bytes jpeg;         // the 24-bit bitmap file compressed again
  Bytes saved;        // a bitmap picture loaded, drawn on and saved
  bool operator==(const Results&) const = default;
};

Bytes Decode(const Bytes& jpeg, Zeljpeg::TJPEGOutputType type) {
  Zeljpeg::TJPEGFileDecompressor d(nullptr);
  auto in = StreamOf(jpeg);
  Classes::TMemoryStream out;
  d.ConvertToDIB(in.get(), &out, type);
  return BytesOf(out);
}

Bytes DeviceRows(const Bytes& jpeg) {
  Zeljpeg::TJPEGFileDecompressor d(nullptr);
  auto in = StreamOf(jpeg);
  d.OpenStream(in.get());
  Classes::Integer bitmap = 0, palette = 0;
  d.ReadWinBitmap(bitmap, palette);
  d.CloseStream();
  const UniqueGdiObject ownBitmap(static_cast<HBITMAP>(bitmap)), ownPalette(static_cast<HPALETTE>(palette));
  BITMAP bm{};
  GetObject(ownBitmap.Get(), sizeof bm, &bm);
  BITMAPINFOHEADER header{40, bm.bmWidth, bm.bmHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  Bytes rows(DibRowBytes(bm.bmWidth, 24) * static_cast<std::size_t>(bm.bmHeight));
  const UniqueScreenDC screen(GetDC(0));
  GetDIBits(screen.Get(), ownBitmap.Get(), 0, static_cast<UINT>(bm.bmHeight), rows.data(),
            reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
  return rows;
}

Bytes Encode(const Bytes& bitmapFile) {
  BITMAPFILEHEADER file;
  std::memcpy(&file, bitmapFile.data(), sizeof file);
  // The header and colour table, copied out to aligned memory.
  std::vector<std::uint32_t> info((file.bfOffBits - sizeof file + 3) / 4);
  std::memcpy(info.data(), bitmapFile.data() + sizeof file, file.bfOffBits - sizeof file);
  Zeljpeg::TJPEGFileCompressor c(nullptr);
  c.SetQuality(80);
  Classes::TMemoryStream out;
  c.SaveDIBitmapToStream(&out, *reinterpret_cast<const BITMAPINFO*>(info.data()), bitmapFile.data() + file.bfOffBits);
  return BytesOf(out);
}

Bytes LoadDrawSave(const Bytes& bitmapFile) {
  Graphics::TBitmap picture;
  auto in = StreamOf(bitmapFile);
  picture.LoadFromStream(in.get());
  picture.Canvas()->Rectangle(3, 4, 30, 20);
  Classes::TMemoryStream out;
  picture.SaveToStream(&out);
  return BytesOf(out);
}

Results Round(const Bytes& jpeg) {
  Results r;
  r.dib24 = Decode(jpeg, Zeljpeg::jp24bit);
  r.dib8 = Decode(jpeg, Zeljpeg::jp8bit);
  r.deviceRows = DeviceRows(jpeg);
  r.jpeg = Encode(r.dib24);
  r.saved = LoadDrawSave(r.dib8);
  return r;
}

TEST(Threads, EightThreadsWithTheirOwnComponentsGiveOneThreadsResults) {
  const Bytes jpeg = TestSupport::Cjpeg(TestSupport::MakePhotoLike(96, 64), "-quality 85");
  // The unit's default codecs are the first ones made; these two stay the defaults while the
  // threads make and free their own.
  Zeljpeg::TJPEGStreamDecompressor defaultDecompressor(nullptr);
  Zeljpeg::TJPEGStreamCompressor defaultCompressor(nullptr);
  const Results expected = Round(jpeg);
  const std::size_t blocks = GlobalBlocksAlive(), objects = GdiObjectsAlive();

  std::atomic<int> mismatches{0}, failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        try {
          if (!(Round(jpeg) == expected)) ++mismatches;
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(GlobalBlocksAlive(), blocks);
  EXPECT_EQ(GdiObjectsAlive(), objects);
}

// Components made and freed on every thread while none is the default, and the registries read
// while classes and formats come and go: no race, and no destroyed component left as the default.
TEST(Threads, DefaultComponentsAndRegistriesAreSetUpRaceFree) {
  ASSERT_EQ(Zeljpeg::DefaultDecompressor, nullptr);
  ASSERT_EQ(Zeljpeg::DefaultCompressor, nullptr);
  static const Classes::TClassInfo probe{"TThreadsProbe", Graphics::TBitmap::StaticClassInfo(), nullptr, {}, {}};
  const Graphics::TGraphicClass probeGraphic{&probe,
                                             [] { return static_cast<Graphics::TGraphic*>(new Graphics::TBitmap()); }};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        // Which one is the default at a moment is not for other threads to read (the variable is
        // the unit's plain pointer); that none is left dangling is checked at the end.
        Zeljpeg::TJPEGStreamDecompressor d(nullptr);
        Zeljpeg::TJPEGStreamCompressor c(nullptr);
        if (t == 0) {
          Classes::RegisterClass(&probe);
          Graphics::TPicture::RegisterFileFormat("probe", "Probe", probeGraphic);
          Graphics::TPicture::UnregisterGraphicClass(&probe);
          Classes::UnRegisterClass(&probe);
        }
        (void)Classes::FindClass("TThreadsProbe");
        if (!Graphics::TPicture::FindFormat("bmp")) ++wrong;
        (void)Graphics::TPicture::FileFormats();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(Zeljpeg::DefaultDecompressor, nullptr) << "a destroyed component left as the default";
  EXPECT_EQ(Zeljpeg::DefaultCompressor, nullptr);
}

}  // namespace
