// Feeds arbitrary bytes to zeljpeg's PPM/PGM reader as encode does. A malformed file must raise
// EInvalidGraphic and nothing else; a file that reads gives a DIB of exactly its rows that the
// compressor takes, and a colour one written out as PPM reads back to the very same DIB.
#include <cstdint>
#include <cstdlib>

#include "Classes.hpp"
#include "PixelSize.hpp"
#include "Pnm.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace {

void CheckShape(const Graphics::TDIB& dib, bool colour) {
  const int bits = dib.BitCount();
  if (bits != (colour ? 24 : 8)) std::abort();
  if (dib.Info.size() != sizeof(Windows::BITMAPINFOHEADER) + (colour ? 0 : 256 * 4)) std::abort();
  if (dib.Width() <= 0 || dib.Height() <= 0) std::abort();
  if (dib.Bits.size() != dib.Stride() * static_cast<std::size_t>(dib.Height())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The picture limit as zeljpeg sets it, lower so that the runs stay fast.
  static const bool limited = (Windows::SetPictureMaxPixels(1 << 22), true);
  (void)limited;
  if (!ZeljpegTool::LooksLikePnm(data, size)) {
    try {
      ZeljpegTool::ReadPnm(data, size);
    } catch (const Graphics::EInvalidGraphic&) {
      return 0;
    }
    std::abort();  // read what it does not take for a PNM
  }
  const bool colour = data[1] == '6';
  Graphics::TDIB dib;
  try {
    dib = ZeljpegTool::ReadPnm(data, size);
  } catch (const Graphics::EInvalidGraphic&) {
    return 0;
  }
  CheckShape(dib, colour);
  ZeljpegTool::ToCompressibleDIB(dib);
  CheckShape(dib, colour);

  if (colour) {
    Classes::TMemoryStream written;
    ZeljpegTool::WritePnm(written, *reinterpret_cast<const Windows::BITMAPINFOHEADER*>(dib.Info.data()),
                          dib.Bits.data(), false);
    const Graphics::TDIB again = ZeljpegTool::ReadPnm(static_cast<const std::uint8_t*>(written.Memory()),
                                                      static_cast<std::size_t>(written.Size()));
    if (again.Info != dib.Info || again.Bits != dib.Bits) std::abort();
  }

  static Zeljpeg::TJPEGFileCompressor* compressor = new Zeljpeg::TJPEGFileCompressor(nullptr);
  if (static_cast<std::uint64_t>(dib.Width()) * static_cast<std::uint64_t>(dib.Height()) > (std::uint64_t{1} << 20))
    return 0;
  Classes::TMemoryStream jpeg;
  try {
    compressor->SaveDIBitmapToStream(&jpeg, dib.BitmapInfo(), dib.Bits.data());
  } catch (const SysUtils::Exception&) {
  }
  if (compressor->Info().global_state != Jpeglib::CSTATE_START || compressor->Stream() != nullptr) std::abort();
  return 0;
}
