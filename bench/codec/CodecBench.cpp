// The codec components against TurboJPEG on one 12-megapixel photo-like picture, in the same run:
//   decode: ReadDIBitmapFromStream to a 24-bit DIB     vs tjDecompress2 to BGR
//   encode: WriteDIBitmap of a 24-bit DIB (quality 90)  vs tjCompress2 from BGR (quality 90, 4:2:0),
//           each with the accurate and with the fast integer DCT (TurboJPEG's default when compressing)
// TurboJPEG gets its fastest use: buffers allocated once, outside the timed loop; the components
// take their pixel block per image, as their callers do. Two more decode runs show where the
// difference lies: the components into a block taken once, TurboJPEG into a fresh one per image.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "Classes.hpp"
#include "Kernel.hpp"
#include "Photo.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace {

constexpr int kQuality = 90;
constexpr int kPixels = BenchPhoto::kWidth * BenchPhoto::kHeight;

int Stride24(int width) { return (width * 3 + 3) & ~3; }

struct Fixture {
  std::vector<std::uint8_t> bgr;   // bottom-up 24-bit DIB rows, padded
  std::vector<std::uint8_t> info;  // its BITMAPINFO
  std::vector<unsigned char> jpeg;

  Fixture() {
    const std::vector<std::uint8_t> rgb = BenchPhoto::MakeRGB();
    const int w = BenchPhoto::kWidth, h = BenchPhoto::kHeight, stride = Stride24(w);
    bgr.assign(static_cast<std::size_t>(stride) * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
        std::uint8_t* q = &bgr[static_cast<std::size_t>(h - 1 - y) * stride + static_cast<std::size_t>(x) * 3];
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
      }
    Windows::BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 24;
    info.resize(sizeof header);
    std::memcpy(info.data(), &header, sizeof header);

    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj, bgr.data(), w, stride, h, TJPF_BGR, &out, &size, TJSAMP_420, kQuality, TJFLAG_BOTTOMUP) != 0)
      throw std::runtime_error(tjGetErrorStr2(tj));
    jpeg.assign(out, out + size);
    tjFree(out);
    tjDestroy(tj);
  }
  const Windows::BITMAPINFO& BitmapInfo() const { return *reinterpret_cast<const Windows::BITMAPINFO*>(info.data()); }
};

const Fixture& TheFixture() {
  static const Fixture f;
  return f;
}

void BM_Decode_ReadDIBitmapFromStream(benchmark::State& state) {
  const Fixture& f = TheFixture();
  Classes::TMemoryStream stream;
  stream.WriteBuffer(f.jpeg.data(), static_cast<Classes::Integer>(f.jpeg.size()));
  Zeljpeg::TJPEGStreamDecompressor d(nullptr);
  std::vector<std::uint8_t> info(40);
  for (auto _ : state) {
    stream.SetPosition(0);
    Windows::HGLOBAL bits = 0;
    d.ReadDIBitmapFromStream(&stream, *reinterpret_cast<Windows::BITMAPINFO*>(info.data()), Zeljpeg::jp24bit, bits);
    benchmark::DoNotOptimize(bits);
    Windows::GlobalFree(bits);
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_Decode_tjDecompress2(benchmark::State& state) {
  const Fixture& f = TheFixture();
  tjhandle tj = tjInitDecompress();
  const int stride = Stride24(BenchPhoto::kWidth);
  std::vector<unsigned char> out(static_cast<std::size_t>(stride) * BenchPhoto::kHeight);
  for (auto _ : state) {
    if (tjDecompress2(tj, f.jpeg.data(), f.jpeg.size(), out.data(), BenchPhoto::kWidth, stride, BenchPhoto::kHeight,
                      TJPF_BGR, TJFLAG_BOTTOMUP) != 0)
      state.SkipWithError(tjGetErrorStr2(tj));
    benchmark::DoNotOptimize(out.data());
  }
  tjDestroy(tj);
  state.SetItemsProcessed(state.iterations() * kPixels);
}

// Where the time goes: the same decode into a block taken once, outside the loop.
void BM_Decode_ReadDIBitmap_BlockReused(benchmark::State& state) {
  const Fixture& f = TheFixture();
  Classes::TMemoryStream stream;
  stream.WriteBuffer(f.jpeg.data(), static_cast<Classes::Integer>(f.jpeg.size()));
  Zeljpeg::TJPEGStreamDecompressor d(nullptr);
  std::vector<std::uint8_t> info(40);
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(Stride24(BenchPhoto::kWidth)) * BenchPhoto::kHeight);
  for (auto _ : state) {
    stream.SetPosition(0);
    d.OpenStream(&stream);
    d.ReadDIBitmap(*reinterpret_cast<Windows::BITMAPINFO*>(info.data()), Zeljpeg::jp24bit, bits.data());
    d.CloseStream();
    benchmark::DoNotOptimize(bits.data());
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

// And TurboJPEG into a fresh zeroed block per image, as the components' callers get theirs.
void BM_Decode_tjDecompress2_FreshBlock(benchmark::State& state) {
  const Fixture& f = TheFixture();
  tjhandle tj = tjInitDecompress();
  const int stride = Stride24(BenchPhoto::kWidth);
  for (auto _ : state) {
    void* out = std::calloc(static_cast<std::size_t>(stride) * BenchPhoto::kHeight, 1);
    if (tjDecompress2(tj, f.jpeg.data(), f.jpeg.size(), static_cast<unsigned char*>(out), BenchPhoto::kWidth, stride,
                      BenchPhoto::kHeight, TJPF_BGR, TJFLAG_BOTTOMUP) != 0)
      state.SkipWithError(tjGetErrorStr2(tj));
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  tjDestroy(tj);
  state.SetItemsProcessed(state.iterations() * kPixels);
}

// Discards what is written, so that only the compression is timed.
class NullStream : public Classes::TStream {
 public:
  Classes::Integer Read(void*, Classes::Integer) override { return 0; }
  Classes::Integer Write(const void*, Classes::Integer count) override {
    written += count;
    return count;
  }
  Classes::Int64 Seek(Classes::Int64, Classes::TSeekOrigin) override { return written; }
  Classes::Int64 written = 0;
};

void EncodeWithComponents(benchmark::State& state, J_DCT_METHOD method) {
  const Fixture& f = TheFixture();
  Zeljpeg::TJPEGStreamCompressor c(nullptr);
  c.SetQuality(kQuality);
  c.Setcinfodct_method(method);
  NullStream out;
  for (auto _ : state) {
    c.OpenStream(&out);
    c.WriteDIBitmap(f.BitmapInfo(), f.bgr.data());
    c.CloseStream();
  }
  state.counters["bytes"] = static_cast<double>(out.written) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kPixels);
}

void EncodeWithTurboJPEG(benchmark::State& state, int flags) {
  const Fixture& f = TheFixture();
  tjhandle tj = tjInitCompress();
  const unsigned long capacity = tjBufSize(BenchPhoto::kWidth, BenchPhoto::kHeight, TJSAMP_420);
  unsigned char* buffer = tjAlloc(static_cast<int>(capacity));
  unsigned long size = 0;
  for (auto _ : state) {
    size = capacity;
    if (tjCompress2(tj, f.bgr.data(), BenchPhoto::kWidth, Stride24(BenchPhoto::kWidth), BenchPhoto::kHeight, TJPF_BGR,
                    &buffer, &size, TJSAMP_420, kQuality, TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC | flags) != 0)
      state.SkipWithError(tjGetErrorStr2(tj));
    benchmark::DoNotOptimize(buffer);
  }
  state.counters["bytes"] = static_cast<double>(size);
  tjFree(buffer);
  tjDestroy(tj);
  state.SetItemsProcessed(state.iterations() * kPixels);
}

// The components' default DCT against TurboJPEG made to use the same one (same settings: the
// "bytes" counters agree).
void BM_Encode_WriteDIBitmap(benchmark::State& state) { EncodeWithComponents(state, JDCT_ISLOW); }
void BM_Encode_tjCompress2_AccurateDCT(benchmark::State& state) { EncodeWithTurboJPEG(state, TJFLAG_ACCURATEDCT); }
// TurboJPEG's own default, its fastest: the fast integer DCT, against the components set to it.
void BM_Encode_WriteDIBitmap_FastDCT(benchmark::State& state) { EncodeWithComponents(state, JDCT_IFAST); }
void BM_Encode_tjCompress2(benchmark::State& state) { EncodeWithTurboJPEG(state, 0); }

}  // namespace

BENCHMARK(BM_Decode_ReadDIBitmapFromStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode_tjDecompress2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode_ReadDIBitmap_BlockReused)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode_tjDecompress2_FreshBlock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Encode_WriteDIBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Encode_tjCompress2_AccurateDCT)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Encode_WriteDIBitmap_FastDCT)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Encode_tjCompress2)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
