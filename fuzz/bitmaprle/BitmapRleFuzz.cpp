// Feeds arbitrary bytes to what encode makes of a bitmap file: an RLE8/RLE4 file expanded into the
// uncompressed file of the same depth (which the bitmap reader must then take, whatever the runs
// held), any bitmap turned into a DIB of 4, 8 or 24 bits, and that DIB compressed.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "BitmapFile.hpp"
#include "BitmapRle.hpp"
#include "Classes.hpp"
#include "PixelSize.hpp"
#include "Pnm.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  // The picture limit as zeljpeg sets it, lower so that the runs stay fast.
  static const bool limited = (Windows::SetPictureMaxPixels(1 << 22), true);
  (void)limited;
  Graphics::TDIB dib;
  if (ZeljpegTool::LooksLikeRleBitmap(data, size)) {
    std::vector<std::uint8_t> plain;
    try {
      plain = ZeljpegTool::ExpandRleBitmap(data, size);
    } catch (const Graphics::EInvalidGraphic&) {
      return 0;
    }
    try {
      dib = Graphics::ReadBitmapFile(plain.data(), plain.size());
    } catch (const Graphics::EInvalidGraphic&) {
      std::abort();  // the expansion made a file the bitmap reader refuses
    }
    const int bits = dib.BitCount();
    if (bits != 4 && bits != 8) std::abort();
  } else {
    try {
      ZeljpegTool::ExpandRleBitmap(data, size);
      std::abort();  // expanded what it does not take for an RLE bitmap
    } catch (const Graphics::EInvalidGraphic&) {
    }
    try {
      dib = Graphics::ReadBitmapFile(data, size);
    } catch (const Graphics::EInvalidGraphic&) {
      return 0;
    }
  }
  const int before = dib.BitCount();
  ZeljpegTool::ToCompressibleDIB(dib);
  const int bits = dib.BitCount();
  const int expected = before == 1 ? 4 : before == 16 || before == 32 ? 24 : before;
  if (bits != expected) std::abort();
  const std::size_t table = bits <= 8 ? (std::size_t{1} << bits) * 4 : 0;
  if (dib.Info.size() != sizeof(Windows::BITMAPINFOHEADER) + table) std::abort();
  if (dib.Bits.size() != dib.Stride() * static_cast<std::size_t>(dib.Height())) std::abort();

  static Zeljpeg::TJPEGFileCompressor* compressor = new Zeljpeg::TJPEGFileCompressor(nullptr);
  if (static_cast<std::uint64_t>(dib.Width()) * static_cast<std::uint64_t>(dib.Height()) > (std::uint64_t{1} << 20))
    return 0;
  Classes::TMemoryStream jpeg;
  try {
    compressor->SaveDIBitmapToStream(&jpeg, dib.BitmapInfo(), dib.Bits.data());
    if (bits != 4 && bits != 8 && bits != 24) std::abort();
  } catch (const SysUtils::Exception&) {
  }
  if (compressor->Info().global_state != Jpeglib::CSTATE_START || compressor->Stream() != nullptr) std::abort();
  return 0;
}
