// An X server of a test's own, started by scripts/x_server.sh (on a display the server picks itself,
// admitting only the cookie of an authority file of its own) with a command that reports the
// display and then waits for its standard input to close, so that ending the test ends the server.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ZelPlatform::Forms {
class TCustomForm;
}
namespace ZelPlatform::Graphics {
class TBitmap;
}

namespace x11test {

// The programs the tests need that are not on PATH (empty: all there).
std::string MissingPrograms();

// A display (":N") that no X server serves now: no lock file, no socket file, and a connection to
// it fails. For the tests of "no X server"; a fixed number could be one that a server of the
// machine's holds.
std::string UnusedDisplay();

struct TPixels {
  int Width = 0;
  int Height = 0;
  int MaxValue = 255;
  std::vector<unsigned char> Rgb;
};

class XServer {
 public:
  // `depth`: the screen's depth; `sharedMemory`: whether the server offers MIT-SHM; the screen's size.
  XServer(int depth, bool sharedMemory, int width = 640, int height = 480);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& Display() const { return FDisplay; }
  // Ends the server and waits until it is gone; true when it went by itself in time (else the
  // server, the script and the command are killed).
  bool Stop();

 private:
  pid_t FPid = -1;
  int FHold = -1;  // the write end of the command's standard input
  std::string FDisplay;
};

// Runs a shell command with the server's DISPLAY and XAUTHORITY (set in this process) and returns
// its standard output; an exception when it fails.
std::string Run(const std::string& command);
// The window's pixels as the server shows them: xwd -id, converted by xwdtopnm.
TPixels WindowPixels(unsigned window);
// What a window manager's close button does: a WM_DELETE_WINDOW message to `window`, sent by a
// client of its own that the server has handled the message for before it goes.
void SendDeleteWindow(const std::string& display, unsigned window);
// A bitmap's pixels as 8-bit RGB samples, rows top first.
std::vector<unsigned char> BitmapRgb(ZelPlatform::Graphics::TBitmap& bitmap);
// The form's picture (GetFormImage) in the same way.
std::vector<unsigned char> FormRgb(ZelPlatform::Forms::TCustomForm& form);

}  // namespace x11test
