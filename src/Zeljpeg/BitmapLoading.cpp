// Decoding into a device-dependent bitmap and palette in the display's format.
#include <cstring>

#include "Gdi.hpp"
#include "HeapBlock.hpp"
#include "Zeljpeg.hpp"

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

}  // namespace

void TJPEGDecompressor::ReadWinBitmap(Integer& BitmapHandle, Integer& PaletteHandle) {
  using namespace Windows;
  BitmapHandle = 0;
  PaletteHandle = 0;
  const HDC screen = GetDC(0);
  const HDC memory = CreateCompatibleDC(screen);
  const HBITMAP onePixel = CreateCompatibleBitmap(screen, 1, 1);
  const HGDIOBJ previousBitmap = SelectObject(memory, onePixel);
  HGLOBAL block = 0;
  void* bits = nullptr;
  detail::HeapBlock<std::uint8_t> info;
  HPALETTE palette = 0, previousPalette = 0;
  bool paletteSelected = false;
  // Everything the call took, in reverse order; the palette made for the caller stays.
  auto releaseAll = [&] {
    if (paletteSelected) {
      SelectPalette(memory, previousPalette, FALSE);
      RealizePalette(memory);
    }
    info.reset();
    if (block) {
      GlobalUnlock(block);
      GlobalFree(block);
    }
    SelectObject(memory, previousBitmap);
    DeleteObject(onePixel);
    DeleteDC(memory);
    ReleaseDC(0, screen);
  };
  try {
    const TJPEGOutputType type = OutputTypeFor(memory, GrayScaleOutput || Getcinfoout_color_space() == JCS_GRAYSCALE);
    const Integer bitsSize = GetDIBitsSize(type);
    block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<std::size_t>(bitsSize));
    if (!block) throw SysUtils::EOutOfMemory();
    bits = GlobalLock(block);
    const Integer infoSize = GetBitmapInfoSize(type);
    info.reset(static_cast<std::uint8_t*>(SysUtils::GetMem(static_cast<std::size_t>(infoSize))));
    std::memset(info.get(), 0, static_cast<std::size_t>(infoSize));
    auto& bitmapInfo = *reinterpret_cast<BITMAPINFO*>(info.get());
    ReadDIBitmap(bitmapInfo, type, bits);

    const BITMAPINFOHEADER& header = bitmapInfo.bmiHeader;
    if (header.biBitCount != 24) {
      const DWORD count = header.biClrUsed;
      const std::size_t recordSize = 4 + 4 * static_cast<std::size_t>(count);
      detail::HeapBlock<std::uint8_t> record(static_cast<std::uint8_t*>(SysUtils::GetMem(recordSize)));
      std::memset(record.get(), 0, recordSize);
      auto* logPalette = reinterpret_cast<LOGPALETTE*>(record.get());
      logPalette->palVersion = 0x300;
      logPalette->palNumEntries = static_cast<WORD>(count);
      for (DWORD i = 0; i < count; ++i) {
        const RGBQUAD& c = bitmapInfo.bmiColors[i];
        logPalette->palPalEntry[i] = {c.rgbRed, c.rgbGreen, c.rgbBlue, 0};
      }
      palette = CreatePalette(logPalette);
      if (!palette) throw SysUtils::EOutOfMemory();
      PaletteHandle = static_cast<Integer>(palette);
      previousPalette = SelectPalette(memory, palette, FALSE);
      paletteSelected = true;
    }
    RealizePalette(memory);
    const HBITMAP bitmap = CreateDIBitmap(memory, &header, CBM_INIT, bits, &bitmapInfo, DIB_RGB_COLORS);
    // A bitmap handle of 0 would be taken for a picture; the failure is reported instead.
    if (!bitmap)
      throw Exception(SysUtils::Format(kCannotCreateBitmap, header.biWidth, header.biHeight, GetLastError()));
    BitmapHandle = static_cast<Integer>(bitmap);
  } catch (...) {
    // The caller never sees a palette from a failed call.
    releaseAll();
    if (palette) DeleteObject(palette);
    PaletteHandle = 0;
    throw;
  }
  releaseAll();
}

namespace detail {
// The description of a device-dependent bitmap, from the device layer.
void DescribeBitmapWithGdi(Integer handle, Windows::BITMAP& bm) {
  if (Windows::GetObject(static_cast<Windows::HGDIOBJ>(handle), sizeof bm, &bm) == 0)
    throw Exception(SysUtils::Format("Invalid bitmap handle %d", handle));
}
}  // namespace detail

}  // namespace Zeljpeg

namespace Zeljpeg {

namespace {
constexpr const char* kNoPicture = "The Image Property is empty!";
}

Graphics::TBitmap* TJPEGDecompressor::ReadBitmap() {
  auto bitmap = std::make_unique<Graphics::TBitmap>();
  Integer bitmapHandle = 0, paletteHandle = 0;
  ReadWinBitmap(bitmapHandle, paletteHandle);
  try {
    bitmap->SetPalette(static_cast<Windows::HPALETTE>(paletteHandle));
  } catch (...) {
    Windows::DeleteObject(static_cast<Windows::HGDIOBJ>(paletteHandle));
    Windows::DeleteObject(static_cast<Windows::HGDIOBJ>(bitmapHandle));
    throw;
  }
  try {
    bitmap->SetHandle(static_cast<Windows::HBITMAP>(bitmapHandle));
  } catch (...) {
    Windows::DeleteObject(static_cast<Windows::HGDIOBJ>(bitmapHandle));
    throw;
  }
  return bitmap.release();
}

Graphics::TBitmap* TJPEGStreamDecompressor::ReadBitMapFromStream(TStream* Stream) {
  OpenStream(Stream);
  Graphics::TBitmap* bitmap;
  try {
    bitmap = ReadBitmap();
  } catch (...) {
    AbandonImage();
    CloseStream();
    throw;
  }
  CloseStream();
  return bitmap;
}

void TJPEGStreamDecompressor::LoadPictureFromStream(Graphics::TPicture* Picture, TStream* Stream) {
  if (!Picture) throw Exception(kNoPicture);
  std::unique_ptr<Graphics::TBitmap> bitmap(ReadBitMapFromStream(Stream));
  Picture->SetBitmap(bitmap.get());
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
