// The fixture of the X11 suites: an X server of the test's own with the application's windows on
// it, and the comparison of what a window shows with the form's image.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Forms.hpp"
#include "XServer.hpp"

namespace x11test {

// Pixels that differ between the window and the form image, at the precision of the server's
// channels (`bits` per channel: red, green, blue).
int Differences(const TPixels& shown, const std::vector<unsigned char>& expected, const int (&bits)[3]);

class X11Test : public ::testing::Test {
 protected:
  // Starts the server and puts the application's windows on it; false (the test skipped, with the
  // reason) when the programs are missing or xvfb cannot run here. Use: if (!StartServer()) return;
  bool StartServer(int depth = 24, bool sharedMemory = true);
  void TearDown() override;
  // Handles window events until the server has shown what the form painted.
  static void Settle();
  // Handles window events until `done` holds; false when it does not within `seconds`.
  static bool WaitFor(const std::function<bool()>& done, int seconds = 10);
  std::unique_ptr<XServer> Server;
};

}  // namespace x11test
