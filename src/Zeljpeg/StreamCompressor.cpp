// TJPEGStreamCompressor: the codec writes a host stream through a buffer of settable size.
#include "Zeljpeg.hpp"

namespace Zeljpeg {

TJPEGStreamCompressor* DefaultCompressor = nullptr;

namespace {
constexpr const char* kShortWrite = "Stream write error: %d of %d bytes written";
constexpr const char* kNoStream = "No JPEG destination stream is open";
}  // namespace

TJPEGStreamCompressor::TJPEGStreamCompressor(TComponent* AOwner) : TJPEGCompressor(AOwner) {
  SetBufSize(4096);
  if (!DefaultCompressor) DefaultCompressor = this;
}

TJPEGStreamCompressor::~TJPEGStreamCompressor() {
  SysUtils::FreeMem(FBuffer);
  FBuffer = nullptr;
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
  const Integer count = FStream->Write(FBuffer, FBufSize);
  SetNextOut(FBuffer);
  SetFreeIn(FBufSize);
  // A stream that takes fewer bytes would leave a JPEG with bytes missing.
  if (count != FBufSize) throw Classes::EWriteError(SysUtils::Format(kShortWrite, count, FBufSize));
  return true;
}

void TJPEGStreamCompressor::TermDestination() {
  const Integer length = FBufSize - GetFreeIn();
  const Integer count = FStream->Write(FBuffer, length);
  SetNextOut(FBuffer);
  SetFreeIn(FBufSize);
  if (count != length) throw Classes::EWriteError(SysUtils::Format(kShortWrite, count, length));
}

void TJPEGStreamCompressor::SaveDIBitmapToStream(TStream* Stream, const BITMAPINFO& BitmapInfo, const void* Bits) {
  OpenStream(Stream);
  try {
    WriteDIBitmap(BitmapInfo, Bits);
  } catch (...) {
    CloseStream();
    throw;
  }
  CloseStream();
}

}  // namespace Zeljpeg
