// Decoding into a device-dependent bitmap and palette in the display's format.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "Gdi.hpp"
#include "PixelSize.hpp"
#include "HeapBlock.hpp"
#include "CodecOwnership.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace Zeljpeg {

namespace {

constexpr const char* kCannotCreateBitmap = "Cannot create a bitmap of %d x %d pixels (error %u)";

// The display decides the output type, unless the image or the settings ask for grey.
TJPEGOutputType OutputTypeFor(Windows::HDC dc, bool grey) {
  if (grey) return jpGrayscale;
  if (Windows::GetDeviceCaps(dc, Windows::RASTERCAPS) & Windows::RC_PALETTE) return jp8bit;
  if (Windows::GetDeviceCaps(dc, Windows::NUMCOLORS) == 16) return jp4bit;
  return jp24bit;
}

// The logical palette record of a DIB's colour table: version 0x300, the count, then red, green,
// blue and flags 0 for each colour.
detail::LogicalPalette LogicalPaletteOf(const Windows::BITMAPINFO& info) {
  const Windows::DWORD count = info.bmiHeader.biClrUsed;
  detail::LogicalPalette record(count);
  for (Windows::DWORD i = 0; i < count; ++i) {
    const Windows::RGBQUAD& c = info.bmiColors[i];
    record.Get()->palPalEntry[i] = {c.rgbRed, c.rgbGreen, c.rgbBlue, 0};
  }
  return record;
}

// The device bitmap has the display's format, and CreateDIBitmap refuses one whose pixels do not
// fit the platform's largest block: that is known from the header, so it is refused before
// anything is decoded or allocated, with CreateDIBitmap's own message.
void RefuseBitmapTheDisplayCannotHold(Windows::HDC dc, Cardinal width, Cardinal height) {
  const int depth = Windows::GetDeviceCaps(dc, Windows::BITSPIXEL) * Windows::GetDeviceCaps(dc, Windows::PLANES);
  if (!Windows::PixelBlockBytes(width, height, static_cast<unsigned>(depth)))
    throw Exception(SysUtils::Format(kCannotCreateBitmap, static_cast<Integer>(width), static_cast<Integer>(height),
                                     Windows::ERROR_NOT_ENOUGH_MEMORY));
}

}  // namespace

Windows::HBITMAP TJPEGDecompressor::ReadBandsIntoBitmap(Windows::HDC memory) {
  using namespace Windows;
  // As for any bitmap without a palette of its own.
  RealizePalette(memory);
  BITMAPINFO info{};
  Windows::UniqueGdiObject bitmap;
  std::vector<Byte> band;
  UINT height = 0, bandRows = 0, bandStart = 0, bandCount = 0;  // scans counted from the bottom
  std::size_t rowBytes = 0;
  const auto rowFor = [&](Cardinal line, std::size_t stride) -> Byte* {
    if (!bitmap) {
      // The first row: the codec's output size is known now.
      FillBitmapInfo(info, jp24bit, false);
      height = static_cast<UINT>(info.bmiHeader.biHeight);
      bitmap = Windows::UniqueGdiObject(CreateDIBitmap(memory, &info.bmiHeader, 0, nullptr, nullptr, DIB_RGB_COLORS));
      if (!bitmap)
        throw Exception(SysUtils::Format(kCannotCreateBitmap, info.bmiHeader.biWidth, info.bmiHeader.biHeight,
                                         GetLastError()));
      rowBytes = stride;
      constexpr std::size_t kBandBytes = std::size_t{1} << 20;
      bandRows = static_cast<UINT>(std::max<std::size_t>(1, std::min<std::size_t>(height, kBandBytes / stride)));
      try {
        band.resize(stride * bandRows);
      } catch (const std::bad_alloc&) {
        throw SysUtils::EOutOfMemory();
      }
    }
    const UINT scan = height - 1 - line;
    if (bandCount == 0) {
      bandCount = std::min(bandRows, scan + 1);
      bandStart = scan + 1 - bandCount;
    }
    return band.data() + rowBytes * (scan - bandStart);
  };
  const auto rowDone = [&](Cardinal line) {
    if (height - 1 - line != bandStart) return;
    if (SetDIBits(memory, static_cast<HBITMAP>(bitmap.Get()), bandStart, bandCount, band.data(), &info,
                  DIB_RGB_COLORS) == 0)
      throw Exception(SysUtils::Format(kCannotCreateBitmap, info.bmiHeader.biWidth, info.bmiHeader.biHeight,
                                       GetLastError()));
    bandCount = 0;
  };
  BITMAPINFO decoded{};
  ReadDIBRows(decoded, jp24bit, rowFor, rowDone);
  return static_cast<HBITMAP>(bitmap.Release());
}

void TJPEGDecompressor::ReadWinBitmap(Integer& BitmapHandle, Integer& PaletteHandle) {
  using namespace Windows;
  TOperation operation(*this);
  BitmapHandle = 0;
  PaletteHandle = 0;
  if (cinfo.global_state == Jpeglib::DSTATE_START) throw Exception(Messages::NoHeader);
  // Released in reverse order; the bitmap and palette made for the caller are handed over at the end.
  const Windows::UniqueScreenDC screen(Windows::GetDC(0));
  const Windows::UniqueDC memory(Windows::CreateCompatibleDC(screen.Get()));
  const detail::OnePixelSelection onePixel(screen.Get(), memory.Get());
  const TJPEGOutputType type =
      OutputTypeFor(memory.Get(), GrayScaleOutput || Getcinfoout_color_space() == JCS_GRAYSCALE);
  const Integer bitsSize = GetDIBitsSize(type);
  RefuseBitmapTheDisplayCannotHold(memory.Get(), cinfo.output_width, cinfo.output_height);
  if (type == jp24bit && !(AutoOrient && FMetadata.Orientation() != Zelmeta::orNormal)) {
    // Three-byte rows need no palette: they go into the device bitmap a band at a time as they
    // are decoded, so that the picture is held once, not as a DIB and a bitmap. (A photograph to
    // be turned is turned as a whole DIB, below.)
    BitmapHandle = static_cast<Integer>(ReadBandsIntoBitmap(memory.Get()));
    return;
  }
  Windows::UniqueGlobal block = detail::NewGlobalBlock(static_cast<std::size_t>(bitsSize));
  const Windows::GlobalLockGuard<> bits(block.Get());
  const Integer infoSize = GetBitmapInfoSize(type);
  detail::HeapBlock<std::uint8_t> info(
      static_cast<std::uint8_t*>(SysUtils::GetMem(static_cast<std::size_t>(infoSize))));
  std::memset(info.get(), 0, static_cast<std::size_t>(infoSize));
  auto& bitmapInfo = *reinterpret_cast<BITMAPINFO*>(info.get());
  ReadDIBitmap(bitmapInfo, type, bits.Get());
  const void* pixels = bits.Get();
  Windows::UniqueGlobal turnedBlock;
  std::optional<Windows::GlobalLockGuard<>> turned;
  if (AutoOrient && FMetadata.Orientation() != Zelmeta::orNormal) {
    turnedBlock = Windows::UniqueGlobal(OrientDIBits(bitmapInfo.bmiHeader, pixels, FMetadata.Orientation()));
    turned.emplace(turnedBlock.Get());
    pixels = turned->Get();
  }

  const BITMAPINFOHEADER& header = bitmapInfo.bmiHeader;
  Windows::UniqueGdiObject palette;
  if (header.biBitCount != 24) {
    palette = Windows::UniqueGdiObject(CreatePalette(LogicalPaletteOf(bitmapInfo).Get()));
    if (!palette) throw SysUtils::EOutOfMemory();
  }
  Windows::UniqueGdiObject bitmap;
  {
    const detail::PaletteSelection selected(memory.Get(), palette.Get());
    if (!palette) RealizePalette(memory.Get());
    bitmap = Windows::UniqueGdiObject(
        CreateDIBitmap(memory.Get(), &header, CBM_INIT, pixels, &bitmapInfo, DIB_RGB_COLORS));
    // A bitmap handle of 0 would be taken for a picture; the failure is reported instead.
    if (!bitmap)
      throw Exception(SysUtils::Format(kCannotCreateBitmap, header.biWidth, header.biHeight, GetLastError()));
  }
  BitmapHandle = static_cast<Integer>(bitmap.Release());
  PaletteHandle = static_cast<Integer>(palette.Release());
}

namespace detail {

void AdoptImage(Graphics::TBitmap& target, Windows::HBITMAP bitmap, Windows::HPALETTE palette) {
  Windows::UniqueGdiObject ownedBitmap(bitmap), ownedPalette(palette);
  // Each setter owns its handle before it notifies, and the notification may raise: whatever the
  // target holds by then is the target's, the rest is deleted with the owners above.
  OnUnwind settle([&] {
    if (ownedPalette && target.Palette() == ownedPalette.Get()) ownedPalette.Release();
    if (ownedBitmap && target.HandleAllocated() && target.Handle() == ownedBitmap.Get()) ownedBitmap.Release();
  });
  target.SetPalette(palette);
  ownedPalette.Release();
  target.SetHandle(bitmap);
  ownedBitmap.Release();
}

// The description of a device-dependent bitmap, from the device layer.
void DescribeBitmapWithGdi(Integer handle, Windows::BITMAP& bm) {
  if (Windows::GetObject(static_cast<Windows::HGDIOBJ>(handle), sizeof bm, &bm) == 0)
    throw Exception(SysUtils::Format("Invalid bitmap handle %d", handle));
}
}  // namespace detail

HGLOBAL OrientDIBits(BITMAPINFOHEADER& header, const void* bits, Integer orientation) {
  const int width = header.biWidth, height = header.biHeight, bitCount = header.biBitCount;
  if (width <= 0 || height <= 0) throw Exception(SysUtils::Format(kCannotCreateBitmap, width, height, 0u));
  const bool swaps = Zelmeta::SwapsSides(orientation);
  const int turnedWidth = swaps ? height : width, turnedHeight = swaps ? width : height;
  auto stride = [&](int w) { return ((static_cast<std::uint64_t>(w) * bitCount + 31) / 32) * 4; };
  const std::uint64_t size = stride(turnedWidth) * static_cast<std::uint64_t>(turnedHeight);
  if (size > static_cast<std::uint64_t>(std::numeric_limits<Integer>::max()))
    throw Exception(SysUtils::Format(kCannotCreateBitmap, turnedWidth, turnedHeight, 0u));
  Windows::UniqueGlobal block = detail::NewGlobalBlock(static_cast<std::size_t>(size));
  const Windows::GlobalLockGuard<std::uint8_t> turned(block.Get());
  // Bottom-up rows: the top row is the last one in memory.
  const auto sourceStride = static_cast<std::ptrdiff_t>(stride(width));
  const auto targetStride = static_cast<std::ptrdiff_t>(stride(turnedWidth));
  Zelmeta::OrientPixels(orientation, bitCount, width, height,
                        static_cast<const std::uint8_t*>(bits) + sourceStride * (height - 1), -sourceStride,
                        turned.Get() + targetStride * (turnedHeight - 1), -targetStride);
  header.biWidth = turnedWidth;
  header.biHeight = turnedHeight;
  return block.Release();
}

}  // namespace Zeljpeg

namespace Zeljpeg {

namespace {
constexpr const char* kNoPicture = "The Image Property is empty!";
}

Graphics::TBitmap* TJPEGDecompressor::ReadBitmap() {
  TOperation operation(*this);
  auto bitmap = std::make_unique<Graphics::TBitmap>();
  Integer bitmapHandle = 0, paletteHandle = 0;
  ReadWinBitmap(bitmapHandle, paletteHandle);
  detail::AdoptImage(*bitmap, static_cast<Windows::HBITMAP>(bitmapHandle),
                     static_cast<Windows::HPALETTE>(paletteHandle));
  return bitmap.release();
}

Graphics::TBitmap* TJPEGStreamDecompressor::ReadBitMapFromStream(TStream* Stream) {
  TOperation operation(*this);
  detail::AttachedStream attached(*this, Stream);
  return ReadBitmap();
}

void TJPEGStreamDecompressor::LoadPictureFromStream(Graphics::TPicture* Picture, TStream* Stream) {
  if (!Picture) throw Exception(kNoPicture);
  // The bitmap is made for the picture alone: it is handed over rather than copied.
  Picture->AdoptGraphic(std::unique_ptr<Graphics::TGraphic>(ReadBitMapFromStream(Stream)));
}

namespace {
constexpr const char* kResourceType = "JPEG";
}

void TJPEGStreamDecompressor::LoadPictureFromResource(Graphics::TPicture* Picture, Cardinal Instance,
                                                      const std::string& ResName) {
  Classes::TResourceStream stream(Instance, ResName, kResourceType);
  LoadPictureFromStream(Picture, &stream);
}

void TJPEGStreamDecompressor::LoadPictureFromResID(Graphics::TPicture* Picture, Cardinal Instance, Integer ResID) {
  Classes::TResourceStream stream(Instance, ResID, kResourceType);
  LoadPictureFromStream(Picture, &stream);
}

void TJPEGFileDecompressor::LoadPictureFromFile(Graphics::TPicture* Picture, const std::string& FileName) {
  Classes::TFileStream stream(FileName, Classes::fmOpenRead);
  LoadPictureFromStream(Picture, &stream);
}

}  // namespace Zeljpeg
