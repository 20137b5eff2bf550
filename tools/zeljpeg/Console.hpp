// What zeljpeg shows on standard error while it runs: the progress bar, warnings and trace messages.
#pragma once

#include <string>

#include "Zeljpeg.hpp"

namespace ZeljpegTool {

class Console {
 public:
  // The bar is drawn only when `wanted` and standard error is a terminal.
  explicit Console(bool wanted);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Draws the bar at `percent` when that changes what is shown; 100 is left to Complete.
  void Progress(int percent);
  // "zeljpeg: warning: TEXT" on a line of its own; the bar is drawn again below it.
  void Warning(const std::string& text);
  // "zeljpeg: TEXT" on a line of its own, for a failure the work goes on after.
  void Error(const std::string& text);
  // A message of `component`'s codec, as it reports it through OnWarning: "zeljpeg: warning: TEXT"
  // for a warning, "zeljpeg: trace: TEXT" for a trace message (a --trace level of 1 and above).
  void CodecMessage(const Zeljpeg::TJPEGBase& component, const std::string& text);
  // The work has ended: the bar is drawn full, then removed.
  void Complete();
  // Removes the bar.
  void Finish();

  bool BarShown() const { return FEnabled; }

 private:
  void Line(const char* label, const std::string& text);
  void Draw();
  void Erase();
  bool FEnabled = false;
  bool FDrawn = false;
  int FPercent = -1;
};

}  // namespace ZeljpegTool
