#include "Files.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "SysUtils.hpp"

namespace ZeljpegTool {

namespace {

constexpr std::size_t kChunk = 1 << 16;

std::string Reason(int error) { return std::strerror(error); }

// ---------------------------------------------------------------------------------------------
// Signals: the only moments an output has a temporary name are a commit (with the signals below
// blocked) and, on a file system without unnamed files, the whole run; a signal that ends the process
// then removes that name first.

char gTempPath[4096];  // the temporary name to remove, or empty

// Every signal whose default action ends the process and that a handler can catch.
const std::vector<int>& EndingSignals() {
  static const std::vector<int> signals = [] {
    std::vector<int> s = {SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,  SIGBUS,  SIGFPE,
                          SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,  SIGXCPU, SIGXFSZ,
                          SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGSTKFLT};
    for (int rt = SIGRTMIN; rt <= SIGRTMAX; ++rt) s.push_back(rt);
    return s;
  }();
  return signals;
}

extern "C" void RemoveTempAndDie(int sig) {
  if (gTempPath[0]) ::unlink(gTempPath);
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered with the default action once this handler returns
}

void WatchSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = RemoveTempAndDie;
  sigfillset(&action.sa_mask);
  for (int sig : EndingSignals()) {
    struct sigaction old {};
    // A signal that the caller set to be ignored stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

// Blocks the ending signals for its lifetime.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : EndingSignals()) sigaddset(&set, sig);
    ::sigprocmask(SIG_BLOCK, &set, &FOld);
  }
  ~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &FOld, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t FOld;
};

void SetTempPath(const std::string& path) {
  if (path.size() >= sizeof gTempPath) return;  // mkstemp names are checked before they are made
  std::memcpy(gTempPath, path.c_str(), path.size() + 1);
}

// ".NAME.zeljpeg-" followed by six random letters, beside `name`.
std::string TemporaryName(const std::filesystem::path& name) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
    for (unsigned char& r : random) r = static_cast<unsigned char>(std::rand());
  std::string suffix;
  for (unsigned char r : random) suffix += letters[r % (sizeof letters - 1)];
  return (name.parent_path() / ("." + name.filename().string() + ".zeljpeg-" + suffix)).string();
}

std::filesystem::path FolderOf(const std::string& name) {
  std::filesystem::path folder = std::filesystem::path(name).parent_path();
  return folder.empty() ? "." : folder;
}

// An unnamed file in `folder`, or -1 with errno set; EOPNOTSUPP (and the like) when the file
// system has no unnamed files.
int OpenUnnamed(const std::filesystem::path& folder, int access, mode_t mode) {
  return ::open(folder.c_str(), O_TMPFILE | access | O_CLOEXEC, mode);
}

bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Gives the unnamed file `fd` the name `path`.
bool LinkUnnamed(int fd, const std::string& path) {
  if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

void CloseQuietly(int& fd) noexcept {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Input

FdInputStream::FdInputStream(int fd, std::string name, std::unique_ptr<Classes::TStream> owner)
    : FOwner(std::move(owner)), FFd(fd), FName(std::move(name)) {}

Classes::Integer FdInputStream::Read(void* buffer, Classes::Integer count) {
  if (count <= 0) return 0;
  for (;;) {
    const ssize_t n = ::read(FFd, buffer, static_cast<std::size_t>(count));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Classes::EReadError("Cannot read " + FName + ": " + Reason(errno));
    FRead += n;
    return static_cast<Classes::Integer>(n);
  }
}

Classes::Integer FdInputStream::Write(const void*, Classes::Integer) {
  throw Classes::EWriteError("Cannot write to the input " + FName);
}

Classes::Int64 FdInputStream::Seek(Classes::Int64 offset, Classes::TSeekOrigin origin) {
  Classes::Int64 target = -1;
  if (origin == Classes::soCurrent) target = FRead + offset;
  else if (origin == Classes::soBeginning) target = offset;
  if (target < FRead) throw Classes::EStreamError("Cannot seek in " + FName);
  unsigned char scratch[4096];
  while (FRead < target) {
    const auto n = static_cast<Classes::Integer>(std::min<Classes::Int64>(target - FRead, sizeof scratch));
    if (Read(scratch, n) == 0) break;  // the end: the position stays there
  }
  return FRead;
}

std::unique_ptr<Classes::TStream> OpenInput(const std::string& name) {
  if (name == "-") return std::make_unique<FdInputStream>(0, "standard input");
  auto file = std::make_unique<Classes::TFileStream>(name, Classes::fmOpenRead);
  struct stat st {};
  if (::fstat(file->Handle(), &st) == 0 && S_ISREG(st.st_mode)) return file;
  const int fd = file->Handle();
  return std::make_unique<FdInputStream>(fd, name, std::move(file));
}

std::unique_ptr<Classes::TMemoryStream> ReadToMemory(Classes::TStream& stream, const std::string& name) {
  auto memory = std::make_unique<Classes::TMemoryStream>();
  std::vector<unsigned char> chunk(kChunk);
  for (;;) {
    const Classes::Integer n = stream.Read(chunk.data(), static_cast<Classes::Integer>(chunk.size()));
    if (n <= 0) break;
    if (memory->Size() > 0x7FFFFFFF - n) throw Classes::EReadError(name + " holds more than 2 GB");
    memory->WriteBuffer(chunk.data(), n);
  }
  memory->SetPosition(0);
  return memory;
}

std::vector<unsigned char> ReadWholeFile(const std::string& name) {
  std::unique_ptr<Classes::TStream> file = OpenInput(name);
  const std::unique_ptr<Classes::TMemoryStream> memory = ReadToMemory(*file, name);
  const auto* data = static_cast<const unsigned char*>(memory->Memory());
  return std::vector<unsigned char>(data, data + memory->Size());
}

void FileBuffer::Reserve(std::size_t capacity) {
  if (capacity <= FCapacity) return;
  auto grown = std::make_unique_for_overwrite<unsigned char[]>(capacity);
  if (FSize) std::memcpy(grown.get(), FData.get(), FSize);
  FData = std::move(grown);
  FCapacity = capacity;
}

void FileBuffer::Read(const std::string& name) {
  std::unique_ptr<Classes::TStream> file = OpenInput(name);
  FSize = 0;
  // Room for the whole of a regular file and one byte more, so that the read that finds the end
  // needs no more memory; a file that grows meanwhile, or one that tells no size, grows the buffer.
  std::size_t expected = 0;
  struct stat st {};
  if (const auto* regular = dynamic_cast<const Classes::TFileStream*>(file.get()))
    if (::fstat(regular->Handle(), &st) == 0 && st.st_size > 0) expected = static_cast<std::size_t>(st.st_size);
  if (expected > 0x7FFFFFFF) throw Classes::EReadError(name + " holds more than 2 GB");
  Reserve(std::max(expected + 1, std::size_t{4096}));
  for (;;) {
    if (FSize == FCapacity) Reserve(FCapacity * 2);
    const std::size_t room = std::min<std::size_t>(FCapacity - FSize, 0x7FFFFFFF);
    const Classes::Integer n = file->Read(FData.get() + FSize, static_cast<Classes::Integer>(room));
    if (n <= 0) break;
    if (FSize > static_cast<std::size_t>(0x7FFFFFFF - n)) throw Classes::EReadError(name + " holds more than 2 GB");
    FSize += static_cast<std::size_t>(n);
  }
}

// ---------------------------------------------------------------------------------------------
// Output stream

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
// Output file

OutputFile::OutputFile(const std::string& name, LinkPolicy links) : FName(name) {
  if (name == "-") {
    FFd = 1;
    FStream = std::make_unique<FdOutputStream>(1, "standard output");
    return;
  }
  WatchSignals();
  struct stat st {};
  const bool exists = ::lstat(name.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    if (links == LinkPolicy::Refuse)
      throw Classes::EFCreateError("Cannot create file \"" + name +
                                   "\". It is a symbolic link (--follow-links writes the file it names)");
    OpenThroughLink();
  } else if (exists && !S_ISREG(st.st_mode)) {
    // A device, a pipe or a folder: written in place (a folder fails here).
    FFd = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (FFd < 0) CreateError(errno);
    FOwnsFd = true;
  } else {
    OpenNewFile(exists ? &st : nullptr);
  }
  FStream = std::make_unique<FdOutputStream>(FFd, name);
}

void OutputFile::CreateError(int error) const {
  throw Classes::EFCreateError("Cannot create file \"" + FName + "\". " + Reason(error));
}

void OutputFile::OpenNewFile(const struct ::stat* replaced) {
  FKind = Kind::NewFile;
  const std::filesystem::path folder = FolderOf(FName);
  // A replaced file's bits are set below; a new file gets the usual ones, less the umask.
  FFd = OpenUnnamed(folder, O_RDWR, replaced ? 0600 : 0666);  // readable, for CopyToNamedFile
  FUnnamed = FFd >= 0;
  if (FFd < 0) {
    if (!NoUnnamedFiles(errno)) CreateError(errno);
    // This file system has no unnamed files: a named temporary file, removed by the signal handler.
    std::string pattern =
        (folder / ("." + std::filesystem::path(FName).filename().string() + ".zeljpeg-XXXXXX")).string();
    if (pattern.size() >= sizeof gTempPath) CreateError(ENAMETOOLONG);
    {
      SignalsBlocked blocked;
      FFd = ::mkstemp(pattern.data());
      if (FFd < 0) CreateError(errno);
      FTempName = pattern;
      SetTempPath(FTempName);
    }
    if (!replaced) {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(FFd, 0666 & ~mask);
    }
  }
  FOwnsFd = true;
  if (replaced) {
    // Owner and group where the process may set them (a user may still give a group of its own),
    // then the permission bits: setuid and setgid are never carried over to new contents.
    if (replaced->st_uid != ::geteuid() || replaced->st_gid != ::getegid()) {
      if (::fchown(FFd, replaced->st_uid, replaced->st_gid) != 0 &&
          ::fchown(FFd, static_cast<uid_t>(-1), replaced->st_gid) != 0) {
        // Neither can be set: the new file is the process's own.
      }
    }
    ::fchmod(FFd, replaced->st_mode & 01777);
  }
}

void OutputFile::OpenThroughLink() {
  FKind = Kind::ThroughLink;
  // The kernel follows the link with its own rules (protected links in shared sticky folders, loops).
  FTargetFd = ::open(FName.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (FTargetFd < 0 && errno != ENOENT) CreateError(errno);
  struct stat st {};
  if (FTargetFd >= 0 && ::fstat(FTargetFd, &st) == 0 && !S_ISREG(st.st_mode)) {
    FKind = Kind::Direct;  // a device or a pipe
    FFd = FTargetFd;
    FTargetFd = -1;
    FOwnsFd = true;
    return;
  }
  // The file is rewritten only once all of the output is there: until then it goes to an unnamed
  // file in the temporary folder.
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path folder = tmp && *tmp ? tmp : "/tmp";
  FFd = OpenUnnamed(folder, O_RDWR, 0600);
  if (FFd < 0) {
    std::string pattern = (folder / "zeljpeg-XXXXXX").string();
    SignalsBlocked blocked;
    FFd = ::mkstemp(pattern.data());
    if (FFd >= 0) ::unlink(pattern.c_str());
  }
  if (FFd < 0) {
    const int error = errno;
    CloseQuietly(FTargetFd);
    throw Classes::EFCreateError("Cannot create a temporary file in " + folder.string() + ". " + Reason(error));
  }
  FOwnsFd = true;
}

OutputFile::~OutputFile() {
  if (FCommitted) return;
  if (FOwnsFd) CloseQuietly(FFd);
  CloseQuietly(FTargetFd);
  if (!FTempName.empty()) {
    SignalsBlocked blocked;
    ::unlink(FTempName.c_str());
    gTempPath[0] = 0;
  }
}

void OutputFile::Commit() {
  FStream->Flush();
  switch (FKind) {
    case Kind::Direct:
      if (FOwnsFd) {
        const int fd = FFd;
        FFd = -1;
        if (::close(fd) != 0) throw Classes::EWriteError("Cannot write " + FName + ": " + Reason(errno));
      }
      break;
    case Kind::NewFile: CommitNewFile(); break;
    case Kind::ThroughLink: CommitThroughLink(); break;
  }
  FCommitted = true;
}

void OutputFile::CommitNewFile() {
  SignalsBlocked blocked;
  if (FUnnamed) {
    for (int attempt = 0; FTempName.empty(); ++attempt) {
      const std::string name = TemporaryName(FName);
      if (LinkUnnamed(FFd, name)) {
        FTempName = name;
        SetTempPath(FTempName);
      } else if (errno != EEXIST) {
        CopyToNamedFile();
      } else if (attempt == 100) {
        CreateError(errno);
      }
    }
  }
  const int fd = FFd;
  FFd = -1;
  if (::close(fd) != 0) throw Classes::EWriteError("Cannot write " + FName + ": " + Reason(errno));
  if (::rename(FTempName.c_str(), FName.c_str()) != 0) CreateError(errno);
  FTempName.clear();
  gTempPath[0] = 0;
}

void OutputFile::CopyToNamedFile() {
  // Where the unnamed file cannot be given a name (no /proc, and no right to link a descriptor), its
  // contents go to a named temporary file with the same bits, owner and group.
  std::string pattern =
      (FolderOf(FName) / ("." + std::filesystem::path(FName).filename().string() + ".zeljpeg-XXXXXX")).string();
  const int named = ::mkstemp(pattern.data());
  if (named < 0) CreateError(errno);
  FTempName = pattern;
  SetTempPath(FTempName);
  struct stat st {};
  if (::fstat(FFd, &st) == 0) {
    if (::fchown(named, st.st_uid, st.st_gid) != 0) {
      // The process's own owner and group stay.
    }
    ::fchmod(named, st.st_mode & 07777);
  }
  const int unnamed = FFd;
  FFd = named;
  CopyAll(unnamed, named);
  ::close(unnamed);
}

void OutputFile::CopyAll(int from, int to) const {
  if (::lseek(from, 0, SEEK_SET) != 0) throw Classes::EReadError("Cannot read the temporary file: " + Reason(errno));
  FdOutputStream target(to, FName);
  std::vector<unsigned char> chunk(kChunk);
  for (;;) {
    const ssize_t n = ::read(from, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Classes::EReadError("Cannot read the temporary file: " + Reason(errno));
    if (n == 0) break;
    target.WriteBuffer(chunk.data(), static_cast<Classes::Integer>(n));
  }
  target.Flush();
}

void OutputFile::CommitThroughLink() {
  if (FTargetFd < 0) {
    FTargetFd = ::open(FName.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (FTargetFd < 0) CreateError(errno);
  }
  if (::ftruncate(FTargetFd, 0) != 0) CreateError(errno);
  CopyAll(FFd, FTargetFd);
  const int fd = FTargetFd;
  FTargetFd = -1;
  if (::close(fd) != 0) throw Classes::EWriteError("Cannot write " + FName + ": " + Reason(errno));
  CloseQuietly(FFd);
}

}  // namespace ZeljpegTool
