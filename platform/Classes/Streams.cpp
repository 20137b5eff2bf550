// TStream and its memory and file descendants.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Classes.hpp"

namespace ZelPlatform::Classes {

// Moves bytes between memory, open descriptors and files behind one stream interface. The base
// class builds its whole-buffer, size and copy operations from the virtual Read, Write and Seek,
// so a descendant supplies those three and inherits the rest. Read and Write may report a short
// count; ReadBuffer and WriteBuffer turn that into an exception, and the copy, load and save loops
// rely on it to stop. Memory streams keep a block, a size, a capacity and a position, where the
// position may lie outside the data. File streams keep only the descriptor and leave the position
// to the kernel.
const TClassInfo* TStream::StaticClassInfo() {
  static const TClassInfo info{"TStream", TObject::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

// A zero count never reaches Read. A negative one does; the streams here answer it with 0, which
// differs from the count and so raises.
void TStream::ReadBuffer(void* buffer, Integer count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, Integer count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

// Measures by seeking to the end, then puts the position back so that callers can ask in the
// middle of reading.
Int64 TStream::Size() {
  const Int64 pos = Seek(0, soCurrent);
  const Int64 size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(Int64) { throw EStreamError("Stream size cannot be changed"); }

// A count of 0 means the whole source from its start; any other count copies from the source's
// current position. For 150000 bytes the loop moves 61440, 61440 and 27120. A source that ends
// early raises from ReadBuffer, with the earlier chunks already written.
Int64 TStream::CopyFrom(TStream* source, Int64 count) {
  if (count == 0) {
    source->SetPosition(0);
    count = source->Size();
  }
  const Int64 result = count;
  constexpr Integer kChunk = 61440;
  std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<Int64>(count, kChunk)) + 1);
  while (count > 0) {
    const Integer n = static_cast<Integer>(std::min<Int64>(count, kChunk));
    source->ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    count -= n;
  }
  return result;
}

// --- memory streams ---

Integer TCustomMemoryStream::Read(void* buffer, Integer count) {
  // A position before the data or at or past its end reads nothing, so the subtraction below is
  // positive. With size 10, position 7 and count 5, 3 bytes are copied.
  if (count <= 0 || FPosition < 0 || FPosition >= FSize) return 0;
  const Int64 n = std::min<Int64>(count, FSize - FPosition);
  std::memcpy(buffer, static_cast<const char*>(FMemory) + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return static_cast<Integer>(n);
}

Int64 TCustomMemoryStream::Seek(Int64 offset, TSeekOrigin origin) {
  Int64 base = 0;
  switch (origin) {
    case soBeginning: base = 0; break;
    case soCurrent: base = FPosition; break;
    case soEnd: base = FSize; break;
    default: throw EStreamError("Invalid seek origin");
  }
  Int64 position = 0;
  // The sum goes into a local first, so an overflow leaves the position as it was. Positions below
  // 0 or past the end are accepted here; Read and Write deal with them when they are used.
  if (__builtin_add_overflow(base, offset, &position)) throw EStreamError("Stream seek error");
  FPosition = position;
  return FPosition;
}

// Writes from the start of the block, whatever the current position, and does not move it. The
// pieces exist because WriteBuffer takes an Integer count while the size is an Int64.
void TCustomMemoryStream::SaveToStream(TStream* stream) {
  if (FSize == 0) return;
  const char* p = static_cast<const char*>(FMemory);
  Int64 left = FSize;
  while (left > 0) {
    const Integer n = static_cast<Integer>(std::min<Int64>(left, std::numeric_limits<Integer>::max()));
    stream->WriteBuffer(p, n);
    p += n;
    left -= n;
  }
}

// Put in place only once all of it is written: a failure leaves the file it would replace.
void TCustomMemoryStream::SaveToFile(const std::string& fileName) {
  TReplacingFileStream file(fileName);
  SaveToStream(&file);
  file.Commit();
}

const TClassInfo* TMemoryStream::StaticClassInfo() {
  static const TClassInfo info{"TMemoryStream", TStream::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

TMemoryStream::~TMemoryStream() { std::free(FMemory); }

void TMemoryStream::SetCapacity(Int64 capacity) {
  if (capacity == FCapacity) return;
  // A 32-bit process cannot hold more; refuse before asking the heap.
  if (capacity < 0 || static_cast<std::uint64_t>(capacity) > SysUtils::MaxAllocSize) throw SysUtils::EOutOfMemory();
  if (capacity == 0) {
    std::free(FMemory);
    FMemory = nullptr;
    FCapacity = 0;
    return;
  }
  // The result goes into a local: a failed realloc leaves the old block allocated, and FMemory
  // must still point at it.
  void* p = std::realloc(FMemory, static_cast<std::size_t>(capacity));
  if (!p) throw SysUtils::EOutOfMemory();
  FMemory = p;
  FCapacity = capacity;
}

void TMemoryStream::SetSize(Int64 newSize) {
  if (newSize < 0) throw EStreamError("Invalid stream size");
  const Int64 oldPosition = FPosition;
  // The allocation can raise, so it comes before any change to the size. Shrinking keeps the
  // capacity for later growth.
  if (newSize > FCapacity) SetCapacity(newSize);
  // realloc does not clear new memory, and bytes from before an earlier shrink may still be there;
  // both must read as zero.
  if (newSize > FSize) std::memset(static_cast<char*>(FMemory) + FSize, 0, static_cast<std::size_t>(newSize - FSize));
  FSize = newSize;
  if (oldPosition > newSize) FPosition = newSize;
}

void TMemoryStream::Clear() {
  SetCapacity(0);
  FSize = 0;
  FPosition = 0;
}

Integer TMemoryStream::Write(const void* buffer, Integer count) {
  if (count <= 0 || FPosition < 0) return 0;
  constexpr Int64 kMax = static_cast<Int64>(SysUtils::MaxAllocSize);
  // Written as a subtraction so that the sum on the next line cannot overflow.
  if (FPosition > kMax - count) throw SysUtils::EOutOfMemory();
  const Int64 end = FPosition + count;
  if (end > FCapacity) {
    // Grow geometrically so that many small writes stay linear overall.
    Int64 capacity = std::max<Int64>(end, FCapacity + FCapacity / 2);
    // Rounds up to a multiple of 4096: a first write of 10 bytes allocates 4096, and one more byte
    // on a full 4096 asks for 6144 and gets 8192. The cap at kMax still leaves room for `end`,
    // which was checked above.
    capacity = std::min<Int64>((capacity + 0xFFF) & ~Int64{0xFFF}, kMax);
    SetCapacity(capacity);
  }
  // After a seek past the end, the gap between the old data and this write is filled with zeros.
  if (FPosition > FSize)
    std::memset(static_cast<char*>(FMemory) + FSize, 0, static_cast<std::size_t>(FPosition - FSize));
  std::memcpy(static_cast<char*>(FMemory) + FPosition, buffer, static_cast<std::size_t>(count));
  FPosition = end;
  if (end > FSize) FSize = end;
  return count;
}

// Replaces the contents with the whole of the other stream, from its start. The size changes
// before the data arrives, so a failed read does not bring the old contents back.
void TMemoryStream::LoadFromStream(TStream* stream) {
  stream->SetPosition(0);
  const Int64 count = stream->Size();
  SetSize(count);
  if (count != 0) {
    char* p = static_cast<char*>(FMemory);
    Int64 left = count;
    while (left > 0) {
      const Integer n = static_cast<Integer>(std::min<Int64>(left, std::numeric_limits<Integer>::max()));
      stream->ReadBuffer(p, n);
      p += n;
      left -= n;
    }
  }
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  // Opened before anything is changed: a file that cannot be opened leaves the stream's contents
  // alone.
  TFileStream file(fileName, fmOpenRead);
  LoadFromStream(&file);
}

// --- handle and file streams ---

Integer THandleStream::Read(void* buffer, Integer count) {
  if (count <= 0) return 0;
  Integer total = 0;
  // A single read may return less than asked, from a pipe for instance, so it is repeated until
  // the count is met. End of file and an error both end the loop with a short total; a call
  // interrupted by a signal is tried again.
  while (total < count) {
    const ssize_t n = ::read(FHandle, static_cast<char*>(buffer) + total, static_cast<std::size_t>(count - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<Integer>(n);
  }
  return total;
}

Integer THandleStream::Write(const void* buffer, Integer count) {
  if (count <= 0) return 0;
  Integer total = 0;
  while (total < count) {
    const ssize_t n =
        ::write(FHandle, static_cast<const char*>(buffer) + total, static_cast<std::size_t>(count - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<Integer>(n);
  }
  return total;
}

Int64 THandleStream::Seek(Int64 offset, TSeekOrigin origin) {
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(FHandle, static_cast<off_t>(offset), whence);
  if (r < 0) throw EStreamError(SysUtils::Format("Stream seek error: %s", std::strerror(errno)));
  return static_cast<Int64>(r);
}

void THandleStream::SetSize(Int64 newSize) {
  const Int64 pos = Position();
  if (::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0)
    throw EStreamError(SysUtils::Format("Stream size error: %s", std::strerror(errno)));
  // ftruncate does not move the file offset. Cutting a file to 40 bytes with the position at 100
  // brings the position back to 40.
  if (pos > newSize) Seek(newSize, soBeginning);
}

namespace {
int OpenFile(const std::string& fileName, SysUtils::Word mode) {
  // The creating mode is compared as a whole, before the low bits are taken for the access mode.
  // It empties an existing file at once.
  if (mode == fmCreate) {
    const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw EFCreateError(SysUtils::Format("Cannot create file \"%s\". %s", fileName, std::strerror(errno)));
    return fd;
  }
  int flags = O_CLOEXEC;
  switch (mode & 3) {
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  const int fd = ::open(fileName.c_str(), flags);
  if (fd < 0) throw EFOpenError(SysUtils::Format("Cannot open file \"%s\". %s", fileName, std::strerror(errno)));
  // Opening a directory for reading succeeds on POSIX systems, so it has to be refused here. The
  // descriptor is closed before the throw because no stream owns it yet.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw EFOpenError(SysUtils::Format("Cannot open file \"%s\". %s", fileName, std::strerror(EISDIR)));
  }
  return fd;
}
}  // namespace

const TClassInfo* TFileStream::StaticClassInfo() {
  static const TClassInfo info{"TFileStream", TStream::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

// The file is opened before the base is constructed; when that raises, no destructor runs and
// there is no descriptor to close.
TFileStream::TFileStream(const std::string& fileName, SysUtils::Word mode)
    : THandleStream(OpenFile(fileName, mode)), FFileName(fileName) {}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

}  // namespace ZelPlatform::Classes
