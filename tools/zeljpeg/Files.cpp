#include "Files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "SysUtils.hpp"

namespace ZeljpegTool {

namespace {

constexpr std::size_t kChunk = 1 << 16;

std::string Reason(int error) { return std::strerror(error); }

// Reads `fd` to its end into a memory stream positioned at 0.
std::unique_ptr<Classes::TStream> ReadAllInto(int fd, const std::string& name) {
  auto memory = std::make_unique<Classes::TMemoryStream>();
  std::vector<unsigned char> chunk(kChunk);
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Classes::EReadError("Cannot read " + name + ": " + Reason(errno));
    if (n == 0) break;
    memory->WriteBuffer(chunk.data(), static_cast<Classes::Integer>(n));
  }
  memory->SetPosition(0);
  return memory;
}

// The temporary file of the running output, removed if a signal ends the process.
char gTempPath[4096];

extern "C" void RemoveTempAndDie(int sig) {
  if (gTempPath[0]) ::unlink(gTempPath);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void WatchSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction action {};
    action.sa_handler = RemoveTempAndDie;
    sigemptyset(&action.sa_mask);
    struct sigaction old {};
    // A signal that the caller set to be ignored stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace

std::unique_ptr<Classes::TStream> OpenInput(const std::string& name) {
  if (name == "-") return ReadAllInto(0, "standard input");
  auto file = std::make_unique<Classes::TFileStream>(name, Classes::fmOpenRead);
  struct stat st {};
  if (::fstat(file->Handle(), &st) == 0 && S_ISREG(st.st_mode)) return file;
  return ReadAllInto(file->Handle(), name);
}

std::vector<unsigned char> ReadWholeFile(const std::string& name) {
  Classes::TFileStream file(name, Classes::fmOpenRead);
  std::unique_ptr<Classes::TStream> memory = ReadAllInto(file.Handle(), name);
  auto& m = static_cast<Classes::TMemoryStream&>(*memory);
  const auto* data = static_cast<const unsigned char*>(m.Memory());
  return std::vector<unsigned char>(data, data + m.Size());
}

// ---------------------------------------------------------------------------------------------

FdOutputStream::FdOutputStream(int fd, std::string name) : FFd(fd), FName(std::move(name)), FBuffer(kChunk) {}

Classes::Integer FdOutputStream::Read(void*, Classes::Integer) {
  throw Classes::EReadError("Cannot read from the output " + FName);
}

Classes::Integer FdOutputStream::Write(const void* buffer, Classes::Integer count) {
  if (count <= 0) return 0;
  const auto* data = static_cast<const unsigned char*>(buffer);
  const auto n = static_cast<std::size_t>(count);
  if (FUsed + n > FBuffer.size()) Flush();
  if (n >= FBuffer.size()) {
    WriteAll(data, n);  // large blocks go straight through
  } else {
    std::memcpy(FBuffer.data() + FUsed, data, n);
    FUsed += n;
  }
  FWritten += count;
  return count;
}

Classes::Int64 FdOutputStream::Seek(Classes::Int64 offset, Classes::TSeekOrigin origin) {
  if (offset == 0 && origin != Classes::soBeginning) return FWritten;
  throw Classes::EStreamError("Cannot seek in the output " + FName);
}

void FdOutputStream::Flush() {
  if (FUsed == 0) return;
  const std::size_t n = FUsed;
  FUsed = 0;
  WriteAll(FBuffer.data(), n);
}

void FdOutputStream::WriteAll(const unsigned char* data, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(FFd, data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Classes::EWriteError("Cannot write " + FName + ": " + Reason(n < 0 ? errno : ENOSPC));
    data += n;
    count -= static_cast<std::size_t>(n);
  }
}

// ---------------------------------------------------------------------------------------------

OutputFile::OutputFile(const std::string& name) : FName(name) {
  if (name == "-") {
    FFd = 1;
    FStream = std::make_unique<FdOutputStream>(1, "standard output");
    return;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = name;
  // Through a symbolic link (also one whose file does not exist yet): write the file it names,
  // not the link.
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(target, ec)); ++hops) {
    const fs::path link = fs::read_symlink(target, ec);
    if (ec) break;
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device, a pipe or a directory: written in place (a directory fails here).
    FFd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (FFd < 0) throw Classes::EFCreateError("Cannot create file \"" + name + "\". " + Reason(errno));
    FOwnsFd = true;
    FStream = std::make_unique<FdOutputStream>(FFd, name);
    return;
  }
  mode_t mode = 0;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string pattern = (folder / ("." + target.filename().string() + ".zeljpeg-XXXXXX")).string();
  WatchSignals();
  if (pattern.size() >= sizeof gTempPath) throw Classes::EFCreateError("Cannot create file \"" + name + "\". " + Reason(ENAMETOOLONG));
  FFd = ::mkstemp(pattern.data());
  if (FFd < 0) throw Classes::EFCreateError("Cannot create file \"" + name + "\". " + Reason(errno));
  FOwnsFd = true;
  FTempName = pattern;
  std::memcpy(gTempPath, FTempName.c_str(), FTempName.size() + 1);
  ::fchmod(FFd, mode);
  FName = target.string();
  FStream = std::make_unique<FdOutputStream>(FFd, name);
}

OutputFile::~OutputFile() {
  if (!FCommitted) Discard();
}

void OutputFile::Discard() noexcept {
  if (FOwnsFd && FFd >= 0) ::close(FFd);
  FFd = -1;
  if (!FTempName.empty()) {
    ::unlink(FTempName.c_str());
    gTempPath[0] = 0;
  }
}

void OutputFile::Commit() {
  FStream->Flush();
  if (FOwnsFd) {
    const int fd = FFd;
    FFd = -1;
    if (::close(fd) != 0) {
      const int error = errno;
      Discard();
      throw Classes::EWriteError("Cannot write " + FName + ": " + Reason(error));
    }
  }
  if (!FTempName.empty()) {
    if (::rename(FTempName.c_str(), FName.c_str()) != 0) {
      const int error = errno;
      Discard();
      throw Classes::EFCreateError("Cannot create file \"" + FName + "\". " + Reason(error));
    }
    gTempPath[0] = 0;
  }
  FCommitted = true;
}

}  // namespace ZeljpegTool
