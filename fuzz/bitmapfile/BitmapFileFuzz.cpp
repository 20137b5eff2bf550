// Feeds arbitrary bytes to the bitmap file reader. A malformed file must raise EInvalidGraphic and
// nothing else; a file that reads must read the same from a stream, and the DIB it gives must write
// out as a file that reads back to the very same DIB.
#include <cstdint>
#include <cstdlib>

#include "BitmapFile.hpp"
#include "Classes.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace {

using Graphics::TDIB;

TDIB ReadStream(const std::uint8_t* data, std::size_t size) {
  Classes::TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<Classes::Integer>(size));
  stream.SetPosition(0);
  TDIB dib = Graphics::ReadBitmapFile(stream);
  if (stream.Position() > static_cast<Classes::Int64>(size)) std::abort();
  return dib;
}

bool Same(const TDIB& a, const TDIB& b) { return a.Info == b.Info && a.Bits == b.Bits; }

// Checks that the DIB keeps the reader's promises: a full colour table and exactly its rows.
void CheckShape(const TDIB& dib) {
  const int bits = dib.BitCount();
  const std::size_t table = bits <= 8 ? (std::size_t{1} << bits) * 4 : 0;
  if (dib.Info.size() != 40 + table) std::abort();
  if (dib.Width() <= 0 || dib.Height() <= 0) std::abort();
  if (dib.Bits.size() != dib.Stride() * static_cast<std::size_t>(dib.Height())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  TDIB dib;
  try {
    dib = Graphics::ReadBitmapFile(data, size);
  } catch (const Graphics::EInvalidGraphic&) {
    // The stream reader must refuse the same bytes.
    try {
      ReadStream(data, size);
    } catch (const Graphics::EInvalidGraphic&) {
      return 0;
    }
    std::abort();
  }
  CheckShape(dib);
  if (!Same(ReadStream(data, size), dib)) std::abort();

  // Written back and read again, the DIB is unchanged.
  Classes::TMemoryStream written;
  Graphics::WriteBitmapFile(written, dib.BitmapInfo(), dib.Bits.data());
  written.SetPosition(0);
  TDIB again;
  try {
    again = Graphics::ReadBitmapFile(written);
  } catch (const Graphics::EInvalidGraphic&) {
    std::abort();  // the writer produced a file its own reader refuses
  }
  if (!Same(again, dib)) std::abort();

  // ---- JPEG compression of the DIB -------------------------------------------------------------
  // Depths the compressor does not take are refused with its message; the others compress, unless
  // the codec refuses the size, and leave the compressor ready for the next image.
  static Zeljpeg::TJPEGFileCompressor* compressor = new Zeljpeg::TJPEGFileCompressor(nullptr);
  if (static_cast<std::uint64_t>(dib.Width()) * static_cast<std::uint64_t>(dib.Height()) > (std::uint64_t{4} << 20))
    return 0;
  Classes::TMemoryStream jpeg;
  try {
    compressor->SaveDIBitmapToStream(&jpeg, dib.BitmapInfo(), dib.Bits.data());
    const int bits = dib.BitCount();
    if (bits != 4 && bits != 8 && bits != 24) std::abort();
  } catch (const SysUtils::Exception&) {}
  if (compressor->Info().global_state != Jpeglib::CSTATE_START || compressor->Stream() != nullptr) std::abort();
  return 0;
}
