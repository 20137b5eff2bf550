// TStream through TMemoryStream and TFileStream.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "Classes.hpp"
#include "TestSupport.hpp"

using namespace ZelPlatform;

using namespace Classes;
using Bytes = std::vector<unsigned char>;

namespace {

// Values run 3, 10, 17 and so on, modulo 256. As 7 is odd they repeat only after 256 bytes, so
// data read from a slightly wrong offset does not match. A shorter sequence is a prefix of a
// longer one.
Bytes Sequence(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i * 7 + 3);
  return b;
}

// Reads the buffer directly and leaves the position alone. A stream without a buffer gives a null
// pointer, which becomes an empty vector.
Bytes Contents(TMemoryStream& s) {
  const auto* p = static_cast<const unsigned char*>(s.Memory());
  return p ? Bytes(p, p + s.Size()) : Bytes();
}

// WriteBuffer raises on a short write, so a failed fill ends the test at once.
void Fill(TStream& s, const Bytes& b) { s.WriteBuffer(b.data(), static_cast<Integer>(b.size())); }

}  // namespace

TEST(Streams, ReadWritePositionAndSize) {
  TMemoryStream s;
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
  const Bytes data = Sequence(10);
  EXPECT_EQ(s.Write(data.data(), 10), 10);
  EXPECT_EQ(s.Position(), 10);
  EXPECT_EQ(s.Size(), 10);

  unsigned char buf[16] = {};
  EXPECT_EQ(s.Read(buf, 4), 0);  // at the end
  s.SetPosition(6);
  EXPECT_EQ(s.Read(buf, 16), 4);  // a short read returns what there is
  EXPECT_EQ(std::memcmp(buf, data.data() + 6, 4), 0);
  EXPECT_EQ(s.Position(), 10);
  // A count of zero or below moves nothing and is not an error.
  EXPECT_EQ(s.Write(buf, 0), 0);
  EXPECT_EQ(s.Read(buf, -1), 0);
}

TEST(Streams, SeekWithEachOrigin) {
  TMemoryStream s;
  Fill(s, Sequence(100));
  EXPECT_EQ(s.Seek(30, soBeginning), 30);
  EXPECT_EQ(s.Seek(5, soCurrent), 35);
  EXPECT_EQ(s.Seek(-10, soCurrent), 25);
  EXPECT_EQ(s.Seek(-1, soEnd), 99);
  EXPECT_EQ(s.Seek(0, soEnd), 100);
  unsigned char b = 0;
  s.Seek(-1, soEnd);
  s.ReadBuffer(&b, 1);
  // Byte 99 is 99 * 7 + 3 = 696, which is 184 modulo 256.
  EXPECT_EQ(b, Sequence(100)[99]);
  // Before the start reads nothing; arithmetic overflow is refused, never wrapped.
  EXPECT_EQ(s.Seek(-5, soBeginning), -5);
  EXPECT_EQ(s.Read(&b, 1), 0);
  // The position is still -5 here, so adding the smallest Int64 would fall below the range.
  EXPECT_THROW(s.Seek(std::numeric_limits<Int64>::min(), soCurrent), EStreamError);
  s.SetPosition(1);
  // From position 1 the largest Int64 is one too many. The refused seek must leave the position at
  // 1.
  EXPECT_THROW(s.Seek(std::numeric_limits<Int64>::max(), soCurrent), EStreamError);
  EXPECT_EQ(s.Position(), 1);
}

TEST(Streams, ShortReadBufferAndWriteBufferRaise) {
  TMemoryStream s;
  Fill(s, Sequence(8));
  s.SetPosition(0);
  unsigned char buf[16];
  EXPECT_NO_THROW(s.ReadBuffer(buf, 8));
  EXPECT_NO_THROW(s.ReadBuffer(buf, 0));
  s.SetPosition(4);
  // Only four of the eight bytes remain after position 4, so five cannot be delivered in full.
  EXPECT_THROW(s.ReadBuffer(buf, 5), EReadError);
  try {
    s.SetPosition(0);
    s.ReadBuffer(buf, 9);
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
  }

  TestSupport::TempDir dir;
  const std::string path = dir.File("ro.bin");
  TestSupport::WriteFile(path, std::string("abc"));
  TFileStream readOnly(path, fmOpenRead);
  // Write reports a refusal by its count, 0, while WriteBuffer turns the same short count into an
  // exception.
  EXPECT_EQ(readOnly.Write(buf, 3), 0);
  EXPECT_THROW(readOnly.WriteBuffer(buf, 3), EWriteError);
}

TEST(Streams, MemoryStreamGrowsAndKeepsItsBytes) {
  TMemoryStream s;
  Bytes expected;
  // The pieces run from 1 to 13 bytes and start over, 34980 bytes in all, so the buffer has to
  // grow many times with its contents carried along.
  for (int i = 0; i < 5000; ++i) {  // many small writes of growing length
    const Bytes piece = Sequence(static_cast<std::size_t>(i % 13 + 1));
    Fill(s, piece);
    expected.insert(expected.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(s.Size(), static_cast<Int64>(expected.size()));
  EXPECT_EQ(Contents(s), expected);

  // Writing past the end fills the gap with zeros.
  s.Seek(10, soEnd);
  const unsigned char tail = 0xAB;
  s.WriteBuffer(&tail, 1);
  EXPECT_EQ(s.Size(), static_cast<Int64>(expected.size()) + 11);
  const Bytes all = Contents(s);
  // The last 11 bytes are the ten of the gap and then the tail. The sum covers just the ten, and
  // zero means that each of them is zero.
  EXPECT_EQ(std::accumulate(all.end() - 11, all.end() - 1, 0), 0);
  EXPECT_EQ(all.back(), 0xAB);
}

TEST(Streams, MemoryStreamSetSizeAndClear) {
  TMemoryStream s;
  Fill(s, Sequence(50));
  s.SetSize(20);
  EXPECT_EQ(s.Size(), 20);
  EXPECT_EQ(s.Position(), 20);  // clamped to the new end
  s.SetSize(40);                // growing adds zero bytes
  Bytes expected = Sequence(20);
  expected.resize(40, 0);
  EXPECT_EQ(Contents(s), expected);
  EXPECT_EQ(s.Position(), 20);
  EXPECT_THROW(s.SetSize(-1), EStreamError);
  EXPECT_THROW(s.SetSize(Int64{1} << 40), SysUtils::EOutOfMemory);  // refused before the heap is asked
  // Both refused sizes leave the stream as it was.
  EXPECT_EQ(s.Size(), 40);
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(s.Memory(), nullptr);
  // A position far past the end costs no memory until something is written. One more byte would
  // end at the maximum less 1, which still fits an Int64, so the refusal comes from the size limit
  // and not from overflow.
  s.SetPosition(std::numeric_limits<Int64>::max() - 2);
  const unsigned char b = 1;
  EXPECT_THROW(s.Write(&b, 1), SysUtils::EOutOfMemory);
}

TEST(Streams, CopyFromCountZeroCopiesTheWholeSource) {
  TMemoryStream source;
  const Bytes data = Sequence(200000);  // more than one copy chunk
  Fill(source, data);
  // A count of zero rewinds the source first, so this position must not shorten the copy.
  source.SetPosition(123);

  TMemoryStream whole;
  EXPECT_EQ(whole.CopyFrom(&source, 0), 200000);
  EXPECT_EQ(Contents(whole), data);

  TMemoryStream part;
  // A count above zero starts at the current position: bytes 10 to 14 are copied and the source is
  // left at 15.
  source.SetPosition(10);
  EXPECT_EQ(part.CopyFrom(&source, 5), 5);
  EXPECT_EQ(Contents(part), Bytes(data.begin() + 10, data.begin() + 15));
  EXPECT_EQ(source.Position(), 15);

  // Three bytes remain, so asking for four raises instead of returning a short count.
  source.Seek(-3, soEnd);
  EXPECT_THROW(part.CopyFrom(&source, 4), EReadError);
}

TEST(Streams, FileStreamCreateReadAndSeek) {
  TestSupport::TempDir dir;
  const std::string path = dir.File("data.bin");
  const Bytes data = Sequence(1000);
  {
    TFileStream out(path, fmCreate);
    EXPECT_EQ(out.FileName(), path);
    Fill(out, data);
    EXPECT_EQ(out.Size(), 1000);
  }
  {
    // Writing 300 bytes over 1000 shows the emptying: without it the size below would still be
    // 1000.
    TFileStream out(path, fmCreate);  // fmCreate empties an existing file
    Fill(out, Bytes(data.begin(), data.begin() + 300));
  }
  TFileStream in(path, fmOpenRead);
  EXPECT_EQ(in.Size(), 300);
  EXPECT_EQ(in.Position(), 0);
  EXPECT_EQ(in.Seek(-100, soEnd), 200);
  unsigned char buf[100];
  in.ReadBuffer(buf, 100);
  EXPECT_EQ(std::memcmp(buf, data.data() + 200, 100), 0);
  // The read above ended at 300, so this lands on 250 and leaves 50 bytes for the next read.
  EXPECT_EQ(in.Seek(-50, soCurrent), 250);
  EXPECT_EQ(in.Read(buf, 100), 50);
  EXPECT_THROW(in.ReadBuffer(buf, 1), EReadError);

  TMemoryStream copy;
  copy.LoadFromFile(path);
  EXPECT_EQ(Contents(copy), Bytes(data.begin(), data.begin() + 300));
  const std::string saved = dir.File("saved.bin");
  copy.SaveToFile(saved);
  const auto savedBytes = TestSupport::ReadFile(saved);
  EXPECT_EQ(Bytes(savedBytes.begin(), savedBytes.end()), Contents(copy));
}

TEST(Streams, FileErrorsNameTheFile) {
  TestSupport::TempDir dir;
  const std::string missing = dir.File("missing.jpg");
  try {
    TFileStream s(missing, fmOpenRead);
    ADD_FAILURE() << "opened a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find(missing), std::string::npos) << e.Message();
  }
  const std::string noFolder = dir.File("no/such/folder/out.jpg");
  try {
    TFileStream s(noFolder, fmCreate);
    ADD_FAILURE() << "created a file in a missing folder";
  } catch (const EFCreateError& e) {
    EXPECT_NE(e.Message().find(noFolder), std::string::npos) << e.Message();
  }
  // A folder is not a file to read, and both errors are stream errors.
  EXPECT_THROW(TFileStream(dir.Path().string(), fmOpenRead), EFOpenError);
  // The constructor's own error is caught here by its base class, EStreamError.
  EXPECT_THROW(TFileStream(dir.Path().string(), fmCreate), EStreamError);
  TMemoryStream m;
  EXPECT_THROW(m.LoadFromFile(missing), EFOpenError);
}
