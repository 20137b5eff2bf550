// Input and output streams of zeljpeg: files, standard input and standard output ("-").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes.hpp"

namespace ZeljpegTool {

// The input named `name`: a file stream for a regular file; standard input ("-"), pipes and devices
// are read to their end into memory first, because the codec components may seek.
std::unique_ptr<Classes::TStream> OpenInput(const std::string& name);

// The whole of the file `name` (not "-").
std::vector<unsigned char> ReadWholeFile(const std::string& name);

// A stream that writes to a file descriptor through a buffer. Write errors raise EWriteError with the
// system's reason; it cannot seek (Position reports the bytes written so far).
class FdOutputStream : public Classes::TStream {
 public:
  FdOutputStream(int fd, std::string name);
  ~FdOutputStream() override = default;
  Classes::Integer Read(void* buffer, Classes::Integer count) override;
  Classes::Integer Write(const void* buffer, Classes::Integer count) override;
  Classes::Int64 Seek(Classes::Int64 offset, Classes::TSeekOrigin origin) override;
  void Flush();

 private:
  void WriteAll(const unsigned char* data, std::size_t count);
  int FFd;
  std::string FName;
  std::vector<unsigned char> FBuffer;
  std::size_t FUsed = 0;
  Classes::Int64 FWritten = 0;
};

// The output named `name`. A regular file is written under a temporary name in the same folder and
// renamed into place by Commit, so a failed run never leaves a partial file and never clobbers an
// existing one; devices and pipes are written directly; "-" is standard output.
class OutputFile {
 public:
  explicit OutputFile(const std::string& name);
  ~OutputFile();  // without Commit: removes the temporary file
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  Classes::TStream& Stream() { return *FStream; }
  void Commit();

 private:
  void Discard() noexcept;
  std::string FName;
  std::string FTempName;  // empty when writing directly
  int FFd = -1;
  bool FOwnsFd = false;
  bool FCommitted = false;
  std::unique_ptr<FdOutputStream> FStream;
};

}  // namespace ZeljpegTool
