#include "XServer.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Forms.hpp"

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
  for (const char* program : {"xvfb-run", "Xvfb", "xauth", "xwd", "xwdtopnm", "xdotool"})
    if (!OnPath(program)) missing += std::string(missing.empty() ? "" : ", ") + program;
  return missing;
}

XServer::XServer(int depth, bool sharedMemory, int width, int height) {
  // xvfb-run keeps its own descriptors, so the command reports through a file it renames when done.
  char dir[] = "/tmp/zel-x11-XXXXXX";
  if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
  const std::string report = std::string(dir) + "/display";
  int hold[2];
  if (pipe(hold) != 0) throw std::runtime_error("pipe failed");
  FPid = fork();
  if (FPid == 0) {
    dup2(hold[0], 0);
    close(hold[0]);
    close(hold[1]);
    setenv("ZEL_X11_REPORT", report.c_str(), 1);
    // -noreset: the server keeps running when a test disconnects its last client and connects again.
    const std::string server = "-noreset -screen 0 " + std::to_string(width) + "x" + std::to_string(height) + "x" +
                               std::to_string(depth) + (sharedMemory ? "" : " -extension MIT-SHM");
    // -a from a number of this process's own, so that tests running side by side rarely race.
    const std::string first = std::to_string(100 + getpid() % 800);
    execlp("xvfb-run", "xvfb-run", "-a", "-n", first.c_str(), "-s", server.c_str(), "sh", "-c",
           "printf '%s\\n%s\\n' \"$DISPLAY\" \"$XAUTHORITY\" > \"$ZEL_X11_REPORT.part\" && "
           "mv \"$ZEL_X11_REPORT.part\" \"$ZEL_X11_REPORT\"; exec cat >/dev/null",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(hold[0]);
  FHold = hold[1];
  // Programs that a test starts (xclip stays in the background) must not keep the command waiting.
  fcntl(FHold, F_SETFD, FD_CLOEXEC);
  std::vector<std::string> lines;
  for (int i = 0; i < 300 && lines.size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream in(report);
    lines.clear();
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  std::remove(report.c_str());
  rmdir(dir);
  if (lines.size() < 2 || lines[0].empty()) {
    Stop();
    throw std::runtime_error("xvfb-run did not start an X server");
  }
  FDisplay = lines[0];
  setenv("DISPLAY", lines[0].c_str(), 1);
  setenv("XAUTHORITY", lines[1].c_str(), 1);
}

XServer::~XServer() { Stop(); }

bool XServer::Stop() {
  if (FHold >= 0) close(FHold);
  FHold = -1;
  if (FPid > 0) {
    int status = 0;
    // xvfb-run ends its server once the command has ended.
    for (int i = 0; i < 100 && waitpid(FPid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (waitpid(FPid, &status, WNOHANG) == 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, &status, 0);
    }
    FPid = -1;
  }
  if (FDisplay.empty()) return true;
  // The server removes its lock file when it exits.
  const std::string lock = "/tmp/.X" + FDisplay.substr(FDisplay.find(':') + 1) + "-lock";
  for (int i = 0; i < 50 && access(lock.c_str(), F_OK) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return access(lock.c_str(), F_OK) != 0;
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
