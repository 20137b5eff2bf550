// TJPEGStreamCompressor: the codec writes a host stream through a buffer of settable size.
#include <mutex>

#include "CodecOwnership.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace Zeljpeg {

TJPEGStreamCompressor* DefaultCompressor = nullptr;

namespace {
// Components made and destroyed on several threads at once: the first one made becomes the
// default exactly once, and a destroyed one is never left as the default.
std::mutex& DefaultCompressorLock() {
  // An object of this library, so that it goes with it when a package is unloaded.
  static std::mutex lock;
  return lock;
}
}  // namespace

namespace {
constexpr const char* kShortWrite = "Stream write error: %d of %d bytes written";
constexpr const char* kNoStream = "No JPEG destination stream is open";
}  // namespace

TJPEGStreamCompressor::TJPEGStreamCompressor(TComponent* AOwner) : TJPEGCompressor(AOwner) {
  SetBufSize(4096);
  const std::lock_guard<std::mutex> guard(DefaultCompressorLock());
  if (!DefaultCompressor) DefaultCompressor = this;
}

TJPEGStreamCompressor::~TJPEGStreamCompressor() {
  SysUtils::FreeMem(FBuffer);
  FBuffer = nullptr;
  const std::lock_guard<std::mutex> guard(DefaultCompressorLock());
  if (DefaultCompressor == this) DefaultCompressor = nullptr;
}

void TJPEGStreamCompressor::SetBufSize(Integer Value) {
  // The codec writes into the buffer for the whole compression, also at moments when it happens to
  // hold no unwritten bytes, so the size is fixed while a compression runs.
  if (FCompressing) throw Exception(Messages::BufferInUse);
  if (FBuffer) {
    if (GetFreeIn() != FBufSize) throw Exception(Messages::BufferInUse);
    SysUtils::FreeMem(FBuffer);
  }
  FBuffer = nullptr;
  FBufSize = Value;
  if (Value <= 0) throw SysUtils::EOutOfMemory();
  FBuffer = static_cast<JOCTET*>(SysUtils::GetMem(static_cast<std::size_t>(Value)));
  SetFreeIn(FBufSize);
}

void TJPEGStreamCompressor::InitDestination() {
  if (!FStream) throw Exception(kNoStream);
  if (!FBuffer) throw SysUtils::EOutOfMemory();
  SetNextOut(FBuffer);
  SetFreeIn(FBufSize);
}

Boolean TJPEGStreamCompressor::EmptyOutputBuffer() {
  // A handler may have closed the stream while the compression runs.
  if (!FStream) throw Exception(kNoStream);
  const Integer count = FStream->Write(FBuffer, FBufSize);
  SetNextOut(FBuffer);
  SetFreeIn(FBufSize);
  // A stream that takes fewer bytes would leave a JPEG with bytes missing.
  if (count != FBufSize) throw Classes::EWriteError(SysUtils::Format(kShortWrite, count, FBufSize));
  return true;
}

void TJPEGStreamCompressor::TermDestination() {
  if (!FStream) throw Exception(kNoStream);
  const Integer length = FBufSize - GetFreeIn();
  const Integer count = FStream->Write(FBuffer, length);
  SetNextOut(FBuffer);
  SetFreeIn(FBufSize);
  if (count != length) throw Classes::EWriteError(SysUtils::Format(kShortWrite, count, length));
}

void TJPEGStreamCompressor::ResetTransfer() noexcept {
  // The unwritten bytes belong to the failed image.
  if (!cinfo.dest) return;
  SetNextOut(FBuffer);
  SetFreeIn(FBuffer ? FBufSize : 0);
}

void TJPEGStreamCompressor::SaveDIBitmapToStream(TStream* Stream, const BITMAPINFO& BitmapInfo, const void* Bits) {
  const detail::AttachedStream attached(*this, Stream);
  WriteDIBitmap(BitmapInfo, Bits);
}

}  // namespace Zeljpeg
