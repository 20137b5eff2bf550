// Files written anew beside the file they replace and put in place by one rename.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Classes.hpp"

namespace ZelPlatform::Classes {

namespace {

[[noreturn]] void CreateError(const std::string& name, int error) {
  throw EFCreateError(SysUtils::Format("Cannot create file \"%s\". %s", name, std::strerror(error)));
}

[[noreturn]] void WriteError(const std::string& name, int error) {
  throw EWriteError(SysUtils::Format("Cannot write %s: %s", name, std::strerror(error)));
}

std::filesystem::path FolderOf(const std::string& name) {
  std::filesystem::path folder = std::filesystem::path(name).parent_path();
  return folder.empty() ? "." : folder;
}

// ".NAME.PROGRAM-" and six random letters, beside `name`: a name left behind (a process killed
// on a file system without unnamed files) tells what made it.
std::string FreshTemporaryName(const std::string& name) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
    for (unsigned char& r : random) r = static_cast<unsigned char>(std::rand());
  std::string suffix;
  for (unsigned char r : random) suffix += letters[r % (sizeof letters - 1)];
  const std::string file = std::filesystem::path(name).filename().string();
  return (FolderOf(name) / ("." + file + "." + program_invocation_short_name + "-" + suffix)).string();
}

// A new file of a fresh temporary name beside `name`, with `mode` less the umask; sets `created`.
int CreateNamed(const std::string& name, mode_t mode, std::string& created) {
  for (int attempt = 0;; ++attempt) {
    std::string candidate = FreshTemporaryName(name);
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (fd >= 0) {
      created = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST || attempt == 100) CreateError(name, errno);
  }
}

// The file systems that have no unnamed files say so with one of these.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Gives the unnamed file `fd` the name `path`: false with errno set when it cannot.
bool LinkUnnamed(int fd, const std::string& path) {
  if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The replaced file's owner and group where the process may set them (a user may still give a
// group of its own), then its permission bits: setuid and setgid never carry over to new contents.
void TakeOwnerAndMode(int fd, const struct stat& replaced) {
  if (replaced.st_uid != ::geteuid() || replaced.st_gid != ::getegid()) {
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) != 0) {
      // Neither can be set: the new file is the process's own.
    }
  }
  ::fchmod(fd, replaced.st_mode & 01777);
}

// The path of the file that the symbolic link `name` names, opened by the kernel with its own
// rules for links (protected links in shared sticky folders, loops); empty when it names nothing.
std::string LinkTarget(const std::string& name) {
  const int fd = ::open(name.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    CreateError(name, errno);
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  std::vector<char> target(4096);
  const ssize_t n = ::readlink(self.c_str(), target.data(), target.size());
  const int error = errno;
  ::close(fd);
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) CreateError(name, n < 0 ? error : ENAMETOOLONG);
  return std::string(target.data(), static_cast<std::size_t>(n));
}

}  // namespace

const TClassInfo* TReplacingFileStream::StaticClassInfo() {
  static const TClassInfo info{"TReplacingFileStream", TStream::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

TReplacingFileStream::TReplacingFileStream(const std::string& fileName)
    : THandleStream(-1), FFileName(fileName), FTarget(fileName) {
  struct stat st {};
  bool exists = ::lstat(fileName.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    FTarget = LinkTarget(fileName);
    exists = !FTarget.empty() && ::stat(FTarget.c_str(), &st) == 0;
    if (FTarget.empty()) {
      // A link to nothing: the file it names is created through it, as any create does.
      FTarget = fileName;
      FInPlace = true;
    }
  }
  if (FInPlace || (exists && !S_ISREG(st.st_mode))) {
    // A device, a pipe or a link to nothing; a folder fails here.
    FInPlace = true;
    FHandle = ::open(FTarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (FHandle < 0) CreateError(fileName, errno);
    return;
  }
  // A replaced file's bits are set below; a new file gets the usual ones, less the umask.
  const mode_t mode = exists ? 0600 : 0666;
  FHandle = ::open(FolderOf(FTarget).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  FUnnamed = FHandle >= 0;
  if (FHandle < 0) {
    if (!NoUnnamedFiles(errno)) CreateError(fileName, errno);
    FHandle = CreateNamed(FTarget, mode, FTemporaryName);
  }
  if (exists) TakeOwnerAndMode(FHandle, st);
}

TReplacingFileStream::~TReplacingFileStream() {
  if (FCommitted) return;
  Discard();
}

void TReplacingFileStream::Discard() noexcept {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
  if (!FTemporaryName.empty()) ::unlink(FTemporaryName.c_str());
  FTemporaryName.clear();
}

void TReplacingFileStream::Commit() {
  if (FCommitted) return;
  // A commit that fails removes the new file at once, not only when the stream goes.
  struct DiscardUnlessDone {
    TReplacingFileStream& stream;
    bool done = false;
    ~DiscardUnlessDone() {
      if (!done) stream.Discard();
    }
  } guard{*this};
  if (FUnnamed) NameUnnamed();
  const int fd = FHandle;
  FHandle = -1;
  if (::close(fd) != 0) WriteError(FFileName, errno);
  if (!FInPlace && ::rename(FTemporaryName.c_str(), FTarget.c_str()) != 0) CreateError(FFileName, errno);
  FTemporaryName.clear();
  guard.done = true;
  FCommitted = true;
}

void TReplacingFileStream::NameUnnamed() {
  for (int attempt = 0; FUnnamed; ++attempt) {
    const std::string name = FreshTemporaryName(FTarget);
    if (LinkUnnamed(FHandle, name)) {
      FTemporaryName = name;
      FUnnamed = false;
    } else if (errno != EEXIST) {
      CopyToNamedFile();
    } else if (attempt == 100) {
      CreateError(FFileName, errno);
    }
  }
}

void TReplacingFileStream::CopyToNamedFile() {
  // Where the unnamed file cannot be given a name (no /proc, and no right to link a descriptor),
  // its contents go to a named file with the same bits, owner and group.
  const int unnamed = FHandle;
  FHandle = CreateNamed(FTarget, 0600, FTemporaryName);
  FUnnamed = false;
  struct stat st {};
  if (::fstat(unnamed, &st) == 0) TakeOwnerAndMode(FHandle, st);
  struct CloseAtEnd {
    int fd;
    ~CloseAtEnd() { ::close(fd); }
  } closeUnnamed{unnamed};
  if (::lseek(unnamed, 0, SEEK_SET) != 0) WriteError(FFileName, errno);
  std::vector<char> chunk(1 << 16);
  for (;;) {
    const ssize_t n = ::read(unnamed, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) WriteError(FFileName, errno);
    if (n == 0) break;
    WriteBuffer(chunk.data(), static_cast<Integer>(n));
  }
}

}  // namespace ZelPlatform::Classes
