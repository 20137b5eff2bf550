// An X server of a test's own: xvfb-run with a command that reports the display and then waits
// for its standard input to close, so that ending the test ends the server.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace x11test {

// The programs the tests need that are not on PATH (empty: all there).
std::string MissingPrograms();

struct TPixels {
  int Width = 0;
  int Height = 0;
  int MaxValue = 255;
  std::vector<unsigned char> Rgb;
};

class XServer {
 public:
  // `depth`: the screen's depth; `sharedMemory`: whether the server offers MIT-SHM.
  XServer(int depth, bool sharedMemory);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& Display() const { return FDisplay; }
  // Ends the server and waits until it is gone; true when it is.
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

}  // namespace x11test
