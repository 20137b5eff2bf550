// What zeljpeg shows on standard error while it runs: the progress bar and warnings.
#pragma once

#include <string>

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
  // The work has ended: the bar is drawn full, then removed.
  void Complete();
  // Removes the bar.
  void Finish();

  bool BarShown() const { return FEnabled; }

 private:
  void Draw();
  void Erase();
  bool FEnabled = false;
  bool FDrawn = false;
  int FPercent = -1;
};

}  // namespace ZeljpegTool
