// CreateDIBitmap and GetDIBits of a 4000 x 3000 24-bit image on a true-colour display, against a
// plain copy of the same bytes; halftone StretchBlt from 4000 x 3000 to 1000 x 750, against
// pixman's separable box filter (area averaging) on the same pixels.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <vector>

#include "TestPicture.hpp"
#include "Windows.hpp"

using namespace ZelPlatform;

using namespace Windows;

namespace {

// Times moving one large picture between a 24-bit DIB and display bitmaps, and shrinking it to a
// quarter of its width and height, with memcpy and pixman as the yardsticks. Picture builds the
// image once and the benchmarks only read it. Those that draw set the display mode before they
// take the screen DC, then create their bitmaps from that DC. Conversions, filters and other
// preparation stay outside the timed loops.
constexpr int kWidth = 4000, kHeight = 3000;

struct Image24 {
  // 16 words are 64 bytes, enough for the 40-byte header and the colour entry that BITMAPINFO
  // declares after it, and aligned for both. A 24-bit image needs no palette.
  std::vector<std::uint32_t> info = std::vector<std::uint32_t>(16, 0);
  std::vector<std::uint8_t> bits;
  Image24() {
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    *h = BITMAPINFOHEADER{40, kWidth, kHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // The test picture's rows, bottom-up, as blue, green, red (4000 pixels of 3 bytes need no padding).
    const std::vector<std::uint8_t> rgb = TestPicture::PhotoLike(kWidth, kHeight);
    bits.resize(rgb.size());
    const std::size_t stride = static_cast<std::size_t>(kWidth) * 3;
    for (int y = 0; y < kHeight; ++y) {
      // A positive biHeight means the bottom row comes first: y = 0 takes picture row 2999, and y
      // = 2999 takes row 0.
      const std::uint8_t* in = rgb.data() + static_cast<std::size_t>(kHeight - 1 - y) * stride;
      std::uint8_t* out = bits.data() + static_cast<std::size_t>(y) * stride;
      for (std::size_t i = 0; i < stride; i += 3) {
        out[i] = in[i + 2];
        out[i + 1] = in[i + 1];
        out[i + 2] = in[i];
      }
    }
  }
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
  const BITMAPINFOHEADER* Header() const { return &Info()->bmiHeader; }
};

const Image24& Picture() {
  // Built on the first call, which the benchmarks make before their loops, so that drawing the
  // picture is not timed.
  static const Image24 image;
  return image;
}

// Only 24 selects the 24-bit display; another argument gives the 32-bit one.
DisplayMode ModeOf(const benchmark::State& state) {
  return state.range(0) == 24 ? DisplayMode::TrueColor24 : DisplayMode::TrueColor32;
}

void BM_Memcpy(benchmark::State& state) {
  const Image24& image = Picture();
  std::vector<std::uint8_t> out(image.bits.size(), 1);
  for (auto _ : state) {
    std::memcpy(out.data(), image.bits.data(), image.bits.size());
    benchmark::DoNotOptimize(out.data());
    // Makes the compiler treat the copied bytes as read, so that it cannot drop the copy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.bits.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_CreateDIBitmap24(benchmark::State& state) {
  SetDisplayMode(ModeOf(state));
  const Image24& image = Picture();
  const HDC screen = GetDC(0);
  for (auto _ : state) {
    // CBM_INIT has the pixels converted into the new bitmap; without it only the creation would be
    // timed. The deletion below is part of the time too, and keeps bitmaps from piling up over the
    // iterations.
    const HBITMAP b = CreateDIBitmap(screen, image.Header(), CBM_INIT, image.bits.data(), image.Info(), DIB_RGB_COLORS);
    if (!b) state.SkipWithError("CreateDIBitmap failed");
    DeleteObject(b);
  }
  ReleaseDC(0, screen);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.bits.size()));
}
BENCHMARK(BM_CreateDIBitmap24)->Arg(32)->Arg(24)->Unit(benchmark::kMillisecond);

void BM_GetDIBits24(benchmark::State& state) {
  SetDisplayMode(ModeOf(state));
  const Image24& image = Picture();
  const HDC screen = GetDC(0);
  const HBITMAP b = CreateDIBitmap(screen, image.Header(), CBM_INIT, image.bits.data(), image.Info(), DIB_RGB_COLORS);
  // A copy, because GetDIBits takes a writable BITMAPINFO and the shared picture must not change.
  // Its header asks for 24 bits, bottom-up, the layout of image.bits.
  std::vector<std::uint32_t> info = image.info;
  std::vector<std::uint8_t> out(image.bits.size());
  for (auto _ : state) {
    // The result is the number of rows copied, so anything but 3000 is a failure.
    if (GetDIBits(screen, b, 0, kHeight, out.data(), reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS) !=
        kHeight)
      state.SkipWithError("GetDIBits failed");
    benchmark::ClobberMemory();
  }
  // Both display modes keep 8 bits a channel, so the bytes must come back exactly; compared once,
  // after the timed loop.
  if (out != image.bits) state.SkipWithError("round trip changed the image");
  DeleteObject(b);
  ReleaseDC(0, screen);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.bits.size()));
}
BENCHMARK(BM_GetDIBits24)->Arg(32)->Arg(24)->Unit(benchmark::kMillisecond);

void BM_HalftoneStretchBlt(benchmark::State& state) {
  SetDisplayMode(DisplayMode::TrueColor32);
  const Image24& image = Picture();
  const HDC screen = GetDC(0);
  const HBITMAP big = CreateDIBitmap(screen, image.Header(), CBM_INIT, image.bits.data(), image.Info(), DIB_RGB_COLORS);
  const HBITMAP small = CreateCompatibleBitmap(screen, kWidth / 4, kHeight / 4);
  const HDC src = CreateCompatibleDC(screen), dst = CreateCompatibleDC(screen);
  const HGDIOBJ oldSrc = SelectObject(src, big), oldDst = SelectObject(dst, small);
  SetStretchBltMode(dst, HALFTONE);
  // Windows asks for the brush origin to be set again after HALFTONE is chosen, or the brush may
  // be misaligned.
  SetBrushOrgEx(dst, 0, 0, nullptr);
  for (auto _ : state) {
    if (!StretchBlt(dst, 0, 0, kWidth / 4, kHeight / 4, src, 0, 0, kWidth, kHeight, SRCCOPY))
      state.SkipWithError("StretchBlt failed");
  }
  // A bitmap cannot be deleted while it is selected into a DC, so the old ones go back first.
  SelectObject(src, oldSrc);
  SelectObject(dst, oldDst);
  DeleteDC(src);
  DeleteDC(dst);
  DeleteObject(big);
  DeleteObject(small);
  ReleaseDC(0, screen);
  // Counts the 12000000 source pixels of an iteration, not the 750000 written; the pixman
  // benchmark counts the same way, so the two rates compare directly.
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(kWidth) * kHeight, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HalftoneStretchBlt)->Unit(benchmark::kMillisecond);

void BM_PixmanBoxDownscale(benchmark::State& state) {
  const Image24& image = Picture();
  std::vector<std::uint32_t> src(static_cast<std::size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    // Turns the bottom-up rows top-down and packs the three bytes into one word, blue lowest: blue
    // 10, green 20, red 30 become 0x1E140A. The top byte is ignored in x8r8g8b8.
    const std::uint8_t* row = image.bits.data() + static_cast<std::size_t>(kHeight - 1 - y) * kWidth * 3;
    for (int x = 0; x < kWidth; ++x)
      src[static_cast<std::size_t>(y) * kWidth + x] =
          row[3 * x] | (row[3 * x + 1] << 8) | (static_cast<std::uint32_t>(row[3 * x + 2]) << 16);
  }
  std::vector<std::uint32_t> dst(static_cast<std::size_t>(kWidth / 4) * (kHeight / 4));
  pixman_image_t* in = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, src.data(), kWidth * 4);
  // The last argument is the row length in bytes: 1000 pixels of 4 bytes are 4000, which happens
  // to equal kWidth.
  pixman_image_t* out = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth / 4, kHeight / 4, dst.data(), kWidth);
  pixman_transform_t scale;
  // The transform maps destination to source coordinates, so shrinking to a quarter takes a factor
  // of 4, not 0.25.
  pixman_transform_init_scale(&scale, pixman_double_to_fixed(4.0), pixman_double_to_fixed(4.0));
  pixman_image_set_transform(in, &scale);
  int n = 0;
  pixman_fixed_t* params = pixman_filter_create_separable_convolution(
      &n, pixman_double_to_fixed(4.0), pixman_double_to_fixed(4.0), PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX,
      PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 1, 1);
  pixman_image_set_filter(in, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
  // pixman_image_set_filter keeps its own copy of the parameters, so this one can go at once.
  free(params);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, in, nullptr, out, 0, 0, 0, 0, 0, 0, kWidth / 4, kHeight / 4);
    benchmark::ClobberMemory();
  }
  // Frees the image objects only; the pixels belong to src and dst, which must outlive them.
  pixman_image_unref(in);
  pixman_image_unref(out);
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(kWidth) * kHeight, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PixmanBoxDownscale)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
