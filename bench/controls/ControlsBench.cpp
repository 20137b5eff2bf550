// Painting forms: a form image with a picture stretched over the client area on each display, and
// the same against a plain StretchDraw of the picture into a bitmap of that size (the floor that
// the control layer adds to).
#include <benchmark/benchmark.h>

#include <memory>

#include "ExtCtrls.hpp"
#include "Forms.hpp"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

void FillPicture(Graphics::TBitmap& bitmap) {
  bitmap.SetWidth(640);
  bitmap.SetHeight(480);
  for (int i = 0; i < 8; ++i) {
    bitmap.Canvas()->Brush()->SetColor(static_cast<Graphics::TColor>(0x1F3F7F * (i + 1)) & 0xFFFFFF);
    bitmap.Canvas()->FillRect(Graphics::Rect(i * 80, 0, i * 80 + 80, 480));
  }
}

void SetDisplay(const benchmark::State& state) {
  Windows::SetDisplayMode(state.range(0) == 32 ? Windows::DisplayMode::TrueColor32 : Windows::DisplayMode::Palette256);
}

void FormImage(benchmark::State& state) {
  SetDisplay(state);
  Forms::TForm form(nullptr);
  form.SetBounds(0, 0, kWidth, kHeight);
  auto* image = new ExtCtrls::TImage(&form);
  image->SetAlign(Controls::alClient);
  image->SetStretch(true);
  image->SetParent(&form);
  Graphics::TBitmap picture;
  FillPicture(picture);
  image->Picture()->SetGraphic(&picture);
  for (auto _ : state) {
    std::unique_ptr<Graphics::TBitmap> painted(form.GetFormImage());
    benchmark::DoNotOptimize(painted.get());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  Windows::SetDisplayMode(Windows::DisplayMode::TrueColor32);
}
BENCHMARK(FormImage)->Arg(32)->Arg(8)->Unit(benchmark::kMillisecond);

void PlainStretchDraw(benchmark::State& state) {
  SetDisplay(state);
  Graphics::TBitmap picture;
  FillPicture(picture);
  for (auto _ : state) {
    Graphics::TBitmap target;
    target.SetWidth(kWidth);
    target.SetHeight(kHeight);
    target.Canvas()->StretchDraw(Graphics::Rect(0, 0, kWidth, kHeight), &picture);
    benchmark::DoNotOptimize(&target);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  Windows::SetDisplayMode(Windows::DisplayMode::TrueColor32);
}
BENCHMARK(PlainStretchDraw)->Arg(32)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
