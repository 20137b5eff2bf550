// Feeds arbitrary bytes through ReadDIBitmapFromStream for every output type.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Dialogs.hpp"
#include "Kernel.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

using namespace Zeljpeg;

namespace {
// Big frames from tiny inputs only make the run slow; they are refused by size elsewhere.
constexpr std::uint64_t kMaxPixels = 4u << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One decoder serves every input and output type, so whatever state a failed decode leaves in it
  // carries into the next.
  static TJPEGFileDecompressor* decoder = [] {
    Dialogs::SetMessageDlgHandler(
        [](const std::string&, Dialogs::TMsgDlgType, Dialogs::TMsgDlgButtons, long) { return Dialogs::mrOk; });
    return new TJPEGFileDecompressor(nullptr);
  }();
  // Counted after the decoder exists, so blocks it allocated while being built don't show up as a
  // difference at the end.
  const std::size_t blocks = Windows::GlobalBlocksAlive();
  for (TJPEGOutputType type : {jp24bit, jp8bit, jp4bit, jpGrayscale}) {
    Classes::TMemoryStream in;
    if (size) in.WriteBuffer(data, static_cast<int>(size));
    in.SetPosition(0);
    try {
      decoder->OpenStream(&in);
      // Widening the first factor makes the product 64-bit; 2048 x 2048 gives exactly kMaxPixels
      // and still decodes.
      const std::uint64_t pixels = std::uint64_t{decoder->Getcinfooutput_width()} * decoder->Getcinfooutput_height();
      decoder->Abort();
      decoder->CloseStream();
      if (pixels > kMaxPixels) return 0;
    } catch (const SysUtils::Exception&) {
      continue;
    }
    in.SetPosition(0);
    // Room for a 40-byte header plus 256 four-byte palette entries: 40 + 1024 = 1064.
    auto* info = static_cast<Windows::BITMAPINFO*>(std::calloc(1, 1064));
    HGLOBAL bits = 0;
    try {
      decoder->ReadDIBitmapFromStream(&in, *info, type, bits);
      // Skipped when the read throws, so the final count also catches a block left behind by a
      // failed read.
      Windows::GlobalFree(bits);
    } catch (const SysUtils::Exception&) {}
    std::free(info);
  }
  if (Windows::GlobalBlocksAlive() != blocks) std::abort();
  return 0;
}
