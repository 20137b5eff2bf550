// Input and output streams of zeljpeg: files, standard input and standard output ("-").
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes.hpp"
#include "Graphics.hpp"

namespace ZeljpegTool {

// A stream over a file descriptor that cannot seek (standard input, a pipe, a device). Reads pass
// straight through; the position counts the bytes read so far, and a seek forward from the current
// position reads and drops the bytes, which is all the codec components' stream reading asks for.
// Any other seek, and asking for the size, raise EStreamError.
class FdInputStream : public ZelPlatform::Classes::TStream {
 public:
  // `owner`, when given, is the stream whose descriptor `fd` is; it is closed with this one.
  FdInputStream(int fd, std::string name, std::unique_ptr<ZelPlatform::Classes::TStream> owner = nullptr);
  ZelPlatform::Classes::Integer Read(void* buffer, ZelPlatform::Classes::Integer count) override;
  ZelPlatform::Classes::Integer Write(const void* buffer, ZelPlatform::Classes::Integer count) override;
  ZelPlatform::Classes::Int64 Seek(ZelPlatform::Classes::Int64 offset, ZelPlatform::Classes::TSeekOrigin origin) override;

 private:
  std::unique_ptr<ZelPlatform::Classes::TStream> FOwner;
  int FFd;
  std::string FName;
  ZelPlatform::Classes::Int64 FRead = 0;
};

// The input named `name`: a file stream for a regular file, an FdInputStream for standard input
// ("-"), pipes and devices.
std::unique_ptr<ZelPlatform::Classes::TStream> OpenInput(const std::string& name);

// The rest of `stream` in a memory stream positioned at 0, for readers that must seek.
std::unique_ptr<ZelPlatform::Classes::TMemoryStream> ReadToMemory(ZelPlatform::Classes::TStream& stream, const std::string& name);

// The picture file `name`, loaded as TPicture::LoadFromFile does (by its extension). A file that
// gives no picture is refused naming it: the bitmap and PNG classes read an empty file as an empty
// picture, which the components would only later find they cannot use.
// "-" is standard input, known by its first bytes (see ExtensionBySignature).
void LoadPictureFile(ZelPlatform::Graphics::TPicture& picture, const std::string& name);

// The extension of the picture class for data that starts with `head` (jpg, bmp, emf, ico, png), or
// "" when none fits.
std::string ExtensionBySignature(const unsigned char* head, std::size_t size);

// The bytes of one file at a time, for a caller that reads many: the memory is kept from file to
// file and is not cleared before it is read into, and a regular file is read in one piece of its
// own size. Errors are those of OpenInput and ReadToMemory.
class FileBuffer {
 public:
  // Replaces the contents with the whole of the file `name` (not "-").
  void Read(const std::string& name);
  const unsigned char* Data() const { return FData.get(); }
  std::size_t Size() const { return FSize; }

 private:
  void Reserve(std::size_t capacity);
  std::unique_ptr<unsigned char[]> FData;
  std::size_t FCapacity = 0;
  std::size_t FSize = 0;
};

// A stream that writes to a file descriptor through a buffer. Write errors raise EWriteError with the
// system's reason; it cannot seek (Position reports the bytes written so far).
class FdOutputStream : public ZelPlatform::Classes::TStream {
 public:
  FdOutputStream(int fd, std::string name);
  ~FdOutputStream() override = default;
  ZelPlatform::Classes::Integer Read(void* buffer, ZelPlatform::Classes::Integer count) override;
  ZelPlatform::Classes::Integer Write(const void* buffer, ZelPlatform::Classes::Integer count) override;
  ZelPlatform::Classes::Int64 Seek(ZelPlatform::Classes::Int64 offset, ZelPlatform::Classes::TSeekOrigin origin) override;
  void Flush();

 private:
  void WriteAll(const unsigned char* data, std::size_t count);
  int FFd;
  std::string FName;
  std::vector<unsigned char> FBuffer;
  std::size_t FUsed = 0;
  ZelPlatform::Classes::Int64 FWritten = 0;
};

// What an output name that is a symbolic link gets.
enum class LinkPolicy {
  Refuse,  // the output is refused (the default: see docs/zeljpeg.md)
  Follow,  // the file it names is written, opened with the kernel's own rules for links
};

// The output named `name`, opened (and every reason it cannot be written reported) before any work.
// - A regular file, or a name that does not exist yet, is written through a
//   ZelPlatform::Classes::TReplacingFileStream: a new file in the same folder that has no name until Commit gives
//   it the output's name, so that a failure, a signal or a limit never leaves a partial file and
//   never harms an existing one. A replaced file's permission bits (without setuid and setgid) are
//   kept, and its owner and group where the process may set them. A temporary name that the new
//   file has is removed by a handler of every signal that ends the run.
// - A symbolic link is refused, or with LinkPolicy::Follow opened through the kernel; the data is
//   collected in an unnamed temporary file and copied into the file at Commit.
// - Devices and pipes are written directly; "-" is standard output.
class OutputFile {
 public:
  OutputFile(const std::string& name, LinkPolicy links);
  ~OutputFile();  // without Commit: nothing of the output is left
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  ZelPlatform::Classes::TStream& Stream() { return *FStream; }
  void Commit();

 private:
  enum class Kind { Direct, Replacing, ThroughLink };
  void OpenReplacing();
  void OpenThroughLink();
  void CommitThroughLink();
  void CopyAll(int from, int to) const;
  [[noreturn]] void CreateError(int error) const;

  std::string FName;
  Kind FKind = Kind::Direct;
  int FFd = -1;  // what the stream writes to
  bool FOwnsFd = false;
  std::unique_ptr<ZelPlatform::Classes::TReplacingFileStream> FReplacing;  // Replacing: owns FFd
  int FTargetFd = -1;     // ThroughLink: the file the link names, -1 when it is created at Commit
  bool FCommitted = false;
  std::unique_ptr<FdOutputStream> FStream;
};

}  // namespace ZeljpegTool
