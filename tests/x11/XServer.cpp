#include "XServer.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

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

XServer::XServer(int depth, bool sharedMemory) {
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
    const std::string server =
        "-noreset -screen 0 640x480x" + std::to_string(depth) + (sharedMemory ? "" : " -extension MIT-SHM");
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

}  // namespace x11test
