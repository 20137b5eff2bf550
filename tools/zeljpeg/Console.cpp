#include "Console.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "ToolOptions.hpp"

namespace ZeljpegTool {

namespace {
constexpr int kBarWidth = 40;
}

Console::Console(bool wanted) : FEnabled(wanted && ::isatty(2) == 1) {}

Console::~Console() { Finish(); }

void Console::Progress(int percent) {
  if (!FEnabled) return;
  // The components report 100 once all rows are through, and a compression that runs further passes
  // (optimized or progressive coding) then goes on from where the rows left it: 100 is shown by
  // Complete, when the work has ended, so that the bar never runs backwards.
  if (percent >= 100) return;
  percent = std::max(percent, 0);
  if (percent == FPercent && FDrawn) return;
  FPercent = percent;
  Draw();
}

// A warning or an error line may pass on a refusal of the components (a damaged record skipped, a
// file that --keep-going goes past), which names the setting to raise: here it is the option, as in
// a failure.
void Console::Warning(const std::string& text) { Line("warning", ToolOptions::WithLimitOptions(text)); }

void Console::Error(const std::string& text) { Line(nullptr, ToolOptions::WithLimitOptions(text)); }

void Console::CodecMessage(const Zeljpeg::TJPEGBase& component, const std::string& text) {
  // The codec reports warnings and trace messages alike; the code of the message tells them apart:
  // the codec's table lists every trace message before its first warning, and everything after it
  // that is reported rather than raised is a warning.
  const int code = component.CommonInfo()->err->msg_code;
  const bool warning = code >= JWRN_ADOBE_XFORM;
  Line(warning ? "warning" : "trace", text);
}

void Console::Line(const char* label, const std::string& text) {
  const bool redraw = FDrawn;
  Erase();
  if (label) std::fprintf(stderr, "zeljpeg: %s: %s\n", label, text.c_str());
  else std::fprintf(stderr, "zeljpeg: %s\n", text.c_str());
  std::fflush(stderr);
  if (redraw) Draw();
}

void Console::Complete() {
  if (FDrawn) {
    FPercent = 100;
    Draw();
  }
  Erase();
}

void Console::Finish() { Erase(); }

void Console::Draw() {
  const int filled = FPercent * kBarWidth / 100;
  char bar[kBarWidth + 1];
  for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kBarWidth] = 0;
  std::fprintf(stderr, "\r[%s] %3d%%", bar, FPercent);
  std::fflush(stderr);
  FDrawn = true;
}

void Console::Erase() {
  if (!FDrawn) return;
  std::fprintf(stderr, "\r%*s\r", kBarWidth + 8, "");
  std::fflush(stderr);
  FDrawn = false;
}

}  // namespace ZeljpegTool
