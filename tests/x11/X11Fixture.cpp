/*
 * Runs the application's windows against an X server started for one test, and counts the pixels
 * in which a window's picture departs from an expected one. StartServer must succeed before a test
 * uses windows; TearDown closes them while the server still answers, then stops it. Settle and
 * WaitFor handle messages between short sleeps, because events from the server arrive with a
 * delay.
 */
#include "X11Fixture.hpp"

#include <chrono>
#include <stdexcept>
#include <thread>

using namespace ZelPlatform;

namespace x11test {

int Differences(const TPixels& shown, const std::vector<unsigned char>& expected, const int (&bits)[3]) {
  if (shown.Rgb.size() != expected.size()) return static_cast<int>(expected.size() / 3);
  int wrong = 0;
  for (std::size_t i = 0; i < expected.size(); i += 3) {
    bool same = true;
    for (std::size_t c = 0; c < 3; ++c) {
      const int levels = (1 << bits[c]) - 1;
      const int want = expected[i + c] >> (8 - bits[c]);
      // Rounds the shown value to the channel's own steps, while the expected byte only loses its
      // low bits. With 5 bits, 204 wants 204 >> 3 = 25, and a shown 206 of 255 gives (206 * 31 +
      // 127) / 255 = 25.
      const int got = (shown.Rgb[i + c] * levels + shown.MaxValue / 2) / shown.MaxValue;
      same = same && want == got;
    }
    wrong += same ? 0 : 1;
  }
  return wrong;
}

bool X11Test::StartServer(int depth, bool sharedMemory) {
  // GTEST_SKIP returns from the function it stands in, which must be void, so it sits in a lambda
  // and StartServer itself returns false afterwards.
  auto skip = [](const std::string& why) { GTEST_SKIP() << "X11 tests skipped: " << why; };
  if (const std::string missing = MissingPrograms(); !missing.empty()) {
    skip(missing + " not found (Debian packages xvfb, xauth, x11-apps, netpbm and xdotool)");
    return false;
  }
  try {
    Server = std::make_unique<XServer>(depth, sharedMemory);
  } catch (const std::runtime_error& e) {
    skip(std::string("xvfb cannot run here (") + e.what() + ")");
    return false;
  }
  Forms::Application()->UseWindows(Server->Display());
  return true;
}

void X11Test::TearDown() {
  Forms::Application()->CloseWindows();
  if (Server) {
    EXPECT_TRUE(Server->Stop()) << "the X server is still running";
  }
  Server.reset();
  Windows::SetDisplayMode(Windows::DisplayMode::TrueColor24);
}

void X11Test::Settle() {
  for (int i = 0; i < 5; ++i) {
    Forms::Application()->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool X11Test::WaitFor(const std::function<bool()>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Forms::Application()->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace x11test
