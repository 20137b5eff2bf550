// Packed DIBs to and from bitmaps, by way of the bitmap file reader and writer.
#include "ClipboardBitmaps.hpp"

#include <algorithm>
#include <cstring>

#include "BitmapFile.hpp"
#include "Ownership.hpp"

namespace ZelPlatform::Clipbrd::detail {

using Graphics::EInvalidGraphic;
using Graphics::TBitmap;

namespace {
constexpr std::size_t kFileHeader = Graphics::kBitmapFileHeaderSize;
}

Windows::HGLOBAL NewBlock(const void* data, std::size_t size) {
  // The guard frees the block if anything throws before Release hands it to the caller.
  Windows::UniqueGlobal block(Windows::GlobalAlloc(Windows::GMEM_MOVEABLE, size));
  if (!block) throw SysUtils::EOutOfMemory();
  // A block of 0 bytes locks to no address, so the copy is skipped for it.
  if (size) std::memcpy(Windows::GlobalLockGuard<>(block.Get()).Get(), data, size);
  return block.Release();
}

Windows::HGLOBAL PackedDIB(TBitmap& bitmap) {
  Classes::TMemoryStream file;
  bitmap.SaveToStream(&file);
  const auto* bytes = static_cast<const std::uint8_t*>(file.Memory());
  // The stream still owns these bytes, so they are copied into the block before it goes out of
  // scope.
  return NewBlock(bytes + kFileHeader, static_cast<std::size_t>(file.Size()) - kFileHeader);
}

std::string BitmapFileOf(Windows::HGLOBAL block) {
  const Windows::GlobalLockGuard<const std::uint8_t> dib(block);
  // A block that does not lock counts as 0 bytes and fails the length check below.
  const std::size_t size = dib.Get() ? Windows::GlobalSize(block) : 0;
  Windows::BITMAPINFOHEADER header{};
  if (size < sizeof header) throw EInvalidGraphic("Bitmap image is not valid: the DIB is cut short");
  std::memcpy(&header, dib.Get(), sizeof header);
  std::uint64_t table = header.biClrUsed;
  // Zero colours used means a full table at 8 bits or fewer: 8 bits give 256 entries of 4 bytes,
  // so with a 40-byte header the rows start 1064 bytes into the block. The sums are 64-bit so that
  // a huge colour count cannot wrap past the check.
  if (header.biBitCount <= 8 && table == 0) table = std::uint64_t{1} << header.biBitCount;
  std::uint64_t offset = kFileHeader + static_cast<std::uint64_t>(header.biSize) + 4 * table;
  // The three colour masks follow a header of the basic size only; a longer header has them
  // inside.
  if (header.biSize == sizeof header && header.biCompression == Windows::BI_BITFIELDS) offset += 12;
  if (offset > kFileHeader + size) throw EInvalidGraphic("Bitmap image is not valid: the DIB is cut short");
  std::uint8_t fileHeader[Graphics::kBitmapFileHeaderSize];
  Graphics::PutBitmapFileHeader(fileHeader, kFileHeader + size, offset);
  std::string file(kFileHeader + size, '\0');
  std::memcpy(file.data(), fileHeader, kFileHeader);
  std::memcpy(file.data() + kFileHeader, dib.Get(), size);
  return file;
}

void LoadPackedDIB(TBitmap& bitmap, Windows::HGLOBAL block) {
  const std::string bytes = BitmapFileOf(block);
  Classes::TMemoryStream file;
  file.WriteBuffer(bytes.data(), static_cast<Classes::Integer>(bytes.size()));
  // Writing left the position at the end, and loading reads from the current position.
  file.SetPosition(0);
  bitmap.LoadFromStream(&file);
}

void CopyClipboardBitmap(TBitmap& out, Windows::HBITMAP image, Windows::HPALETTE palette) {
  TBitmap borrowed;
  // Declared after `borrowed`, so it is destroyed first, also when Assign throws: the handles are
  // detached before the bitmap's destructor could delete what the caller still owns.
  struct GiveBack {
    TBitmap& bitmap;
    ~GiveBack() {
      bitmap.ReleaseHandle();
      bitmap.ReleasePalette();
    }
  } giveBack{borrowed};
  borrowed.SetPalette(palette);
  borrowed.SetHandle(image);
  out.Assign(&borrowed);
}

}  // namespace ZelPlatform::Clipbrd::detail
