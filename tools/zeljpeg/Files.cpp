#include "Files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "SysUtils.hpp"

using namespace ZelPlatform;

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
  if (path.size() >= sizeof gTempPath) return;  // longer than any path the system opens
  std::memcpy(gTempPath, path.c_str(), path.size() + 1);
}

// Forgets the temporary name when it goes (declared after a SignalsBlocked, before it unblocks).
struct ForgetTempPath {
  ForgetTempPath() = default;
  ForgetTempPath(const ForgetTempPath&) = delete;
  ForgetTempPath& operator=(const ForgetTempPath&) = delete;
  ~ForgetTempPath() { gTempPath[0] = 0; }
};

// An unnamed file in `folder`, or -1 with errno set; EOPNOTSUPP (and the like) when the file
// system has no unnamed files.
int OpenUnnamed(const std::filesystem::path& folder, int access, mode_t mode) {
  return ::open(folder.c_str(), O_TMPFILE | access | O_CLOEXEC, mode);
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

// The extension of the picture class for data that starts with `head`, or "" when none fits.
std::string ExtensionBySignature(const unsigned char* head, std::size_t size) {
  if (size >= 2 && head[0] == 0xFF && head[1] == 0xD8) return "jpg";
  if (size >= 2 && head[0] == 'B' && head[1] == 'M') return "bmp";
  // An enhanced metafile starts with its header record: type 1, then " EMF" at offset 40.
  if (size >= 44 && head[0] == 1 && head[1] == 0 && head[2] == 0 && head[3] == 0 &&
      std::memcmp(head + 40, " EMF", 4) == 0)
    return "emf";
  if (size >= 6 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0) return "ico";
  static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(head, png, 8) == 0) return "png";
  return "";
}

namespace {

void LoadStandardInput(Graphics::TPicture& picture) {
  FdInputStream input(STDIN_FILENO, "Standard input");
  const std::unique_ptr<Classes::TMemoryStream> memory = ReadToMemory(input, "Standard input");
  const std::string extension =
      ExtensionBySignature(static_cast<const unsigned char*>(memory->Memory()), static_cast<std::size_t>(memory->Size()));
  if (extension.empty())
    throw Graphics::EInvalidGraphic("Standard input holds no JPEG, bitmap, enhanced metafile, icon or PNG");
  const Graphics::TFileFormat* format = Graphics::TPicture::FindFormat(extension);
  if (!format) throw Graphics::EInvalidGraphic("Unknown picture file extension (." + extension + ")");
  std::unique_ptr<Graphics::TGraphic> graphic(format->GraphicClass.Create());
  graphic->LoadFromStream(memory.get());
  picture.SetGraphic(graphic.get());
}

}  // namespace

void LoadPictureFile(Graphics::TPicture& picture, const std::string& name) {
  if (name == "-") {
    LoadStandardInput(picture);
    if (picture.Graphic() && !picture.Graphic()->Empty()) return;
    throw Graphics::EInvalidGraphic("Standard input holds no picture");
  }
  picture.LoadFromFile(name);
  if (picture.Graphic() && !picture.Graphic()->Empty()) return;
  struct stat st {};
  const bool emptyFile = ::stat(name.c_str(), &st) == 0 && st.st_size == 0;
  throw Graphics::EInvalidGraphic(name + (emptyFile ? " is an empty file, not a picture" : " holds no picture"));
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
  if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (links == LinkPolicy::Refuse)
      throw Classes::EFCreateError("Cannot create file \"" + name +
                                   "\". It is a symbolic link (--follow-links writes the file it names)");
    OpenThroughLink();
  } else {
    OpenReplacing();
  }
  FStream = std::make_unique<FdOutputStream>(FFd, name);
}

void OutputFile::CreateError(int error) const {
  throw Classes::EFCreateError("Cannot create file \"" + FName + "\". " + Reason(error));
}

void OutputFile::OpenReplacing() {
  FKind = Kind::Replacing;
  // On a file system without unnamed files the new file has a name from the start: the signal
  // handler knows it before any signal that ends the run can come.
  SignalsBlocked blocked;
  FReplacing = std::make_unique<Classes::TReplacingFileStream>(FName);
  SetTempPath(FReplacing->TemporaryName());
  FFd = FReplacing->Handle();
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
  if (FReplacing) {
    SignalsBlocked blocked;
    const ForgetTempPath forget;
    FReplacing.reset();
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
    case Kind::Replacing: {
      // The new file's temporary name, where it gets one, lives only while the signals are held.
      SignalsBlocked blocked;
      const ForgetTempPath forget;
      FReplacing->Commit();
      break;
    }
    case Kind::ThroughLink: CommitThroughLink(); break;
  }
  FCommitted = true;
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
