#include "XServer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Forms.hpp"

using namespace ZelPlatform;

namespace x11test {

namespace {

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace

std::string MissingPrograms() {
  std::string missing;
  for (const char* program : {"Xvfb", "xauth", "xdpyinfo", "xwd", "xwdtopnm", "xdotool"})
    if (!OnPath(program)) missing += std::string(missing.empty() ? "" : ", ") + program;
  return missing;
}

std::string UnusedDisplay() {
  // Far above the numbers that servers picking a free display (-displayfd) find first.
  std::srand(static_cast<unsigned>(getpid()));
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int number = 20000 + std::rand() % 10000;
    const std::string n = std::to_string(number);
    if (access(("/tmp/.X" + n + "-lock").c_str(), F_OK) == 0 || access(("/tmp/.X11-unix/X" + n).c_str(), F_OK) == 0)
      continue;
    const std::string display = ":" + n;
    xcb_connection_t* probe = xcb_connect(display.c_str(), nullptr);
    const bool served = !xcb_connection_has_error(probe);
    xcb_disconnect(probe);
    if (!served) return display;
  }
  throw std::runtime_error("no unused X display number found");
}

XServer::XServer(int depth, bool sharedMemory, int width, int height) {
  // The script starts the server (on a display it picks itself, with a cookie of its own) and runs
  // the command once the server answers; the command reports the display and the authority file
  // on its standard output and then waits for its standard input to close.
  int hold[2], report[2];
  if (pipe(hold) != 0) throw std::runtime_error("pipe failed");
  if (pipe(report) != 0) {
    close(hold[0]);
    close(hold[1]);
    throw std::runtime_error("pipe failed");
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  FPid = fork();
  if (FPid == 0) {
    // A process group of its own: Stop can end the script, its server and the command together.
    setpgid(0, 0);
    dup2(hold[0], 0);
    dup2(report[1], 1);
    for (int fd : {hold[0], hold[1], report[0], report[1]}) close(fd);
    // (The script's server keeps running when a test disconnects its last client: -noreset.)
    std::vector<const char*> args = {"bash", ZEL_X_SERVER_SCRIPT, "-screen", "0", screen.c_str()};
    if (!sharedMemory) args.insert(args.end(), {"-extension", "MIT-SHM"});
    args.insert(args.end(), {"--", "sh", "-c",
                             "printf '%s\\n%s\\n' \"$DISPLAY\" \"$XAUTHORITY\" && exec cat >/dev/null",
                             nullptr});
    execvp("bash", const_cast<char* const*>(args.data()));
    _exit(127);
  }
  close(hold[0]);
  close(report[1]);
  FHold = hold[1];
  // Programs that a test starts (xclip stays in the background) must not keep the command waiting.
  fcntl(FHold, F_SETFD, FD_CLOEXEC);
  std::string out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::count(out.begin(), out.end(), '\n') < 2 && std::chrono::steady_clock::now() < end) {
    pollfd readable{report[0], POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(report[0], buffer, sizeof buffer);
    if (n <= 0) break;  // the script ended: no server
    out.append(buffer, static_cast<std::size_t>(n));
  }
  close(report[0]);
  std::istringstream lines(out);
  std::string display, authority;
  std::getline(lines, display);
  std::getline(lines, authority);
  if (display.empty() || authority.empty()) {
    Stop();
    throw std::runtime_error("no X server started (scripts/x_server.sh said why on standard error)");
  }
  FDisplay = display;
  setenv("DISPLAY", display.c_str(), 1);
  setenv("XAUTHORITY", authority.c_str(), 1);
}

XServer::~XServer() { Stop(); }

bool XServer::Stop() {
  if (FHold >= 0) close(FHold);
  FHold = -1;
  if (FPid <= 0) return true;
  // The command ends with its standard input; the script then stops its server, waits for it and
  // removes the authority files.
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 200 && !(ended = waitpid(FPid, &status, WNOHANG) == FPid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!ended) {
    kill(-FPid, SIGKILL);
    waitpid(FPid, &status, 0);
  }
  FPid = -1;
  return ended;
}

std::string Run(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string out;
  char buffer[65536];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
  return out;
}

TPixels WindowPixels(unsigned window) {
  const std::string ppm = Run("xwd -silent -id " + std::to_string(window) + " | xwdtopnm 2>/dev/null");
  std::istringstream in(ppm);
  std::string magic;
  TPixels p;
  in >> magic >> p.Width >> p.Height >> p.MaxValue;
  in.get();
  if (magic != "P6" || p.MaxValue > 255) throw std::runtime_error("xwdtopnm gave no 8-bit P6 picture");
  p.Rgb.resize(static_cast<std::size_t>(p.Width) * static_cast<std::size_t>(p.Height) * 3);
  in.read(reinterpret_cast<char*>(p.Rgb.data()), static_cast<std::streamsize>(p.Rgb.size()));
  if (in.gcount() != static_cast<std::streamsize>(p.Rgb.size())) throw std::runtime_error("short P6 picture");
  return p;
}

void SendDeleteWindow(const std::string& display, unsigned window) {
  xcb_connection_t* other = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(other)) {
    xcb_disconnect(other);
    throw std::runtime_error("cannot connect to " + display);
  }
  auto atom = [&](const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        other, xcb_intern_atom(other, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
  };
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = atom("WM_PROTOCOLS");
  message.data.data32[0] = atom("WM_DELETE_WINDOW");
  xcb_send_event(other, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  // A round trip: the server has handled the event before this client goes.
  std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
  xcb_disconnect(other);
}

std::vector<unsigned char> FormRgb(Forms::TCustomForm& form) {
  std::unique_ptr<Graphics::TBitmap> image(form.GetFormImage());
  return BitmapRgb(*image);
}

std::vector<unsigned char> BitmapRgb(Graphics::TBitmap& image) {
  const int w = image.Width(), h = image.Height();
  Windows::BITMAPINFO info{};
  info.bmiHeader = {sizeof(Windows::BITMAPINFOHEADER), w, -h, 1, 32, Windows::BI_RGB, 0, 0, 0, 0, 0};
  std::vector<std::uint32_t> bits(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  const Windows::HDC dc = Windows::CreateCompatibleDC(0);
  const int lines = Windows::GetDIBits(dc, image.Handle(), 0, static_cast<Windows::UINT>(h), bits.data(), &info,
                                       Windows::DIB_RGB_COLORS);
  Windows::DeleteDC(dc);
  if (lines != h)
    throw std::runtime_error("GetDIBits read " + std::to_string(lines) + " of " + std::to_string(h) + " rows");
  std::vector<unsigned char> rgb;
  for (std::uint32_t p : bits) {
    rgb.push_back(static_cast<unsigned char>(p >> 16));
    rgb.push_back(static_cast<unsigned char>(p >> 8));
    rgb.push_back(static_cast<unsigned char>(p));
  }
  return rgb;
}

}  // namespace x11test
