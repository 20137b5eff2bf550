// Painting forms: a form image with a picture stretched over the client area on each display, and
// the same against a plain StretchDraw of the picture into a bitmap of that size (the floor that
// the control layer adds to). Reading forms of many sibling controls, whose layout after loading
// should grow with their number, not with its square.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ExtCtrls.hpp"
#include "Forms.hpp"
#include "StdCtrls.hpp"

using namespace ZelPlatform;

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

// A form of `count` buttons side by side, as the form writer stores them (each with its tab order),
// or of `count` panels taking turns at each alignment.
std::string SiblingsForm(int count, bool aligned) {
  static const char* const aligns[] = {"alTop", "alBottom", "alLeft", "alRight", "alClient"};
  std::string text = "object Form1: TForm\n  ClientWidth = 800\n  ClientHeight = 600\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    if (aligned)
      text += "  object Panel" + n + ": TPanel\n    Align = " + aligns[i % 5] + "\n    Height = " +
              std::to_string(1 + i % 7) + "\n  end\n";
    else
      text += "  object Button" + n + ": TButton\n    Left = " + std::to_string(i % 700) +
              "\n    Top = " + std::to_string(i % 500) + "\n    Caption = 'B" + n + "'\n    TabOrder = " + n +
              "\n  end\n";
  }
  return text + "end\n";
}

// Reading the form (with laying it out when loaded); destroying it is left out of the time.
void ReadSiblings(benchmark::State& state) {
  (void)StdCtrls::TButton::StaticClassInfo();
  (void)ExtCtrls::TPanel::StaticClassInfo();
  const std::string text = SiblingsForm(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    auto form = std::make_unique<Forms::TForm>(nullptr);
    form->ReadForm(text);
    state.PauseTiming();
    form.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ReadSiblings)
    ->ArgsProduct({{5000, 10000, 20000, 40000}, {0, 1}})
    ->ArgNames({"controls", "aligned"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
