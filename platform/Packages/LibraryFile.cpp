// The check of a library file before the system loader maps it: the loader maps the segments that
// the ELF program headers name and touches them, and a file cut short ends a process with SIGBUS
// there instead of failing the load.
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "Packages.hpp"

namespace ZelPlatform::Packages::detail {

namespace {

// A file descriptor closed on destruction.
class FileHandle {
 public:
  explicit FileHandle(int fd) : FFd(fd) {}
  ~FileHandle() {
    if (FFd >= 0) ::close(FFd);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int Get() const { return FFd; }

 private:
  int FFd;
};

bool ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  auto* bytes = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Whether [offset, offset + size) lies within a file of `fileSize` bytes, without wrapping.
bool Within(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

std::string CutShort(std::uint64_t fileSize, const char* what) {
  return "the file is cut short or damaged (" + std::string(what) + " past its " + std::to_string(fileSize) +
         " bytes), so it is not a package";
}

}  // namespace

std::string LibraryFileRefusal(const std::string& path) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  const auto fileSize = static_cast<std::uint64_t>(info.st_size);
  ElfW(Ehdr) header{};
  // What is no ELF file of this machine's class the loader refuses itself, before it maps anything.
  if (!ReadAt(file.Get(), &header, sizeof header, 0)) return {};
  if (header.e_ident[EI_MAG0] != ELFMAG0 || header.e_ident[EI_MAG1] != ELFMAG1 ||
      header.e_ident[EI_MAG2] != ELFMAG2 || header.e_ident[EI_MAG3] != ELFMAG3)
    return {};
  if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32)) return {};

  if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0)
    return "the file's ELF header names no program headers, so it is not a package";
  const std::uint64_t tableBytes = std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr));
  if (!Within(header.e_phoff, tableBytes, fileSize)) return CutShort(fileSize, "its program headers reach");
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!ReadAt(file.Get(), segments.data(), tableBytes, header.e_phoff))
    return CutShort(fileSize, "its program headers reach");
  for (const ElfW(Phdr)& s : segments) {
    // Every part of the file that the loader maps or reads.
    if (s.p_type == PT_NULL) continue;
    if (!Within(s.p_offset, s.p_filesz, fileSize)) return CutShort(fileSize, "a segment reaches");
  }
  if (header.e_shoff != 0 &&
      !Within(header.e_shoff, std::uint64_t{header.e_shnum} * header.e_shentsize, fileSize))
    return CutShort(fileSize, "its section headers reach");
  return {};
}

}  // namespace ZelPlatform::Packages::detail
