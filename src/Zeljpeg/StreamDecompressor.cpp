// TJPEGStreamDecompressor: the codec reads a host stream through a buffer of settable size.
#include <mutex>

#include "CodecOwnership.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace Zeljpeg {

TJPEGStreamDecompressor* DefaultDecompressor = nullptr;

namespace {
// Components made and destroyed on several threads at once: the first one made becomes the
// default exactly once, and a destroyed one is never left as the default.
std::mutex& DefaultDecompressorLock() {
  // An object of this library, so that it goes with it when a package is unloaded.
  static std::mutex lock;
  return lock;
}
}  // namespace

namespace {
constexpr const char* kBufferTooSmall = "Buffer size must be at least 2 bytes";
constexpr const char* kNoStream = "No JPEG source stream is open";
}  // namespace

TJPEGStreamDecompressor::TJPEGStreamDecompressor(TComponent* AOwner) : TJPEGDecompressor(AOwner) {
  SetBufSize(4096);
  const std::lock_guard<std::mutex> guard(DefaultDecompressorLock());
  if (!DefaultDecompressor) DefaultDecompressor = this;
}

TJPEGStreamDecompressor::~TJPEGStreamDecompressor() {
  SysUtils::FreeMem(FBuffer);
  FBuffer = nullptr;
  const std::lock_guard<std::mutex> guard(DefaultDecompressorLock());
  if (DefaultDecompressor == this) DefaultDecompressor = nullptr;
}

void TJPEGStreamDecompressor::SetBufSize(Integer Value) {
  // The end-of-data path puts a two-byte marker into the buffer.
  if (Value < 2) throw Exception(kBufferTooSmall);
  if (FBuffer) {
    // A running operation may be reading into the buffer (a stream's Read) even when it holds no
    // unread bytes.
    if (cinfo.src->bytes_in_buffer != 0 || Busy()) throw Exception(Messages::BufferInUse);
    SysUtils::FreeMem(FBuffer);
  }
  FBuffer = nullptr;
  FBufSize = Value;
  FBuffer = static_cast<JOCTET*>(SysUtils::GetMem(static_cast<std::size_t>(Value)));
}

void TJPEGStreamDecompressor::OpenStream(TStream* Stream) {
  RefuseNestedOperation();
  FStream = Stream;
  detail::OnUnwind detach([&] { CloseStream(); });
  ReadHeader();
}

void TJPEGStreamDecompressor::CloseStream() { FStream = nullptr; }

void TJPEGStreamDecompressor::ResetTransfer() noexcept {
  // The unread bytes belong to the failed image; the next one starts from its own stream.
  if (!cinfo.src) return;
  cinfo.src->next_input_byte = FBuffer;
  cinfo.src->bytes_in_buffer = 0;
}

void TJPEGStreamDecompressor::InitSource() { cinfo.src->bytes_in_buffer = 0; }

Boolean TJPEGStreamDecompressor::FillInputBuffer() {
  if (!FStream) throw Exception(kNoStream);
  if (!FBuffer) throw SysUtils::EOutOfMemory();
  const Integer count = FStream->Read(FBuffer, FBufSize);
  cinfo.src->next_input_byte = FBuffer;
  cinfo.src->bytes_in_buffer = count > 0 ? static_cast<std::size_t>(count) : 0;
  if (count > 0) return true;
  // The data has ended: nothing at all is an error, a premature end a warning after which the
  // codec is handed an end-of-image marker.
  if (FStream->Position() == 0) RaiseCodecError(JERR_INPUT_EOF);
  RaiseCodecWarning(JWRN_JPEG_EOF);
  FBuffer[0] = 0xFF;
  FBuffer[1] = JPEG_EOI;
  cinfo.src->next_input_byte = FBuffer;
  cinfo.src->bytes_in_buffer = 2;
  return true;
}

void TJPEGStreamDecompressor::SkipInputBytes(Integer num_bytes) {
  if (num_bytes <= 0) return;
  const auto wanted = static_cast<std::size_t>(num_bytes);
  if (cinfo.src->bytes_in_buffer < wanted) {
    if (!FStream) throw Exception(kNoStream);
    FStream->Seek(static_cast<Classes::Int64>(wanted - cinfo.src->bytes_in_buffer), Classes::soCurrent);
    cinfo.src->bytes_in_buffer = 0;
  } else {
    cinfo.src->next_input_byte += wanted;
    cinfo.src->bytes_in_buffer -= wanted;
  }
}

Boolean TJPEGStreamDecompressor::ResyncToRestart(Integer desired) {
  return CodecCall([&] { return Jpeglib::jpeg_resync_to_restart(&cinfo, desired); }) != 0;
}

void TJPEGStreamDecompressor::TermSource() {}

}  // namespace Zeljpeg
