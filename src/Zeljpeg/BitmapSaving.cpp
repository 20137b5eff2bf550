// Bitmaps, stretched and cropped bitmaps, metafiles and pictures into JPEG.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Gdi.hpp"
#include "HeapBlock.hpp"
#include "Metafile.hpp"
#include "CodecOwnership.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace Zeljpeg {

namespace {

// Reduces each kind of source to a plain bitmap and feeds its rows to the codec. Control runs down
// through three layers: the file methods open a replacing file and call the stream methods, these
// attach the stream and call the writers, and the writers end in WriteBitmap. Stretched bitmaps
// and metafiles are drawn into a temporary bitmap first. WriteBitmap reads the pixels back from
// GDI in bands while WriteDIBRows asks for them line by line. Failures travel as exceptions, so a
// file is committed only after its save has returned.
constexpr const char* kNoDIB = "Cannot obtain a Device Independent Bitmap";
constexpr const char* kNotBitmapOrMetafile = "cannot save a picture that is neither a bitmap nor metafile";
constexpr const char* kCannotRender = "Unable to render metafile as a bitmap - PlayEnhMetaFile returned %d";
constexpr const char* kBadSize = "Cannot make a bitmap of %d x %d pixels";

// A palette of its own with the same colours, so that two bitmaps never share one handle.
Windows::HPALETTE CopyPalette(Windows::HPALETTE source) {
  using namespace Windows;
  // No palette gives no palette: the 0 passes through to AdoptImage unchanged.
  if (!source) return 0;
  WORD count = 0;
  // For a palette GetObject delivers the number of entries as a WORD, hence the two-byte buffer.
  // An unreadable or empty palette counts as none and raises nothing.
  if (GetObject(source, sizeof count, &count) == 0 || count == 0) return 0;
  const detail::LogicalPalette record(count);
  GetPaletteEntries(source, 0, count, record.Get()->palPalEntry);
  const HPALETTE copy = CreatePalette(record.Get());
  if (!copy) throw SysUtils::EOutOfMemory();
  return copy;
}

}  // namespace

// ---- conversion to a DIB ----

void TJPEGCompressor::Bitmap2DIB(Graphics::TBitmap* Bitmap, TBitmapResolution Resolution, void* BitmapInfo,
                                 void* Bits) {
  using namespace Windows;
  // BitmapInfo needs room for the header and the colour table, since GetDIBits fills both.
  // GetDIBSizes with the same Resolution gives the sizes of the two buffers.
  if (!Bitmap || Bitmap->Empty()) throw Exception(kNoDIB);
  auto* info = static_cast<BITMAPINFO*>(BitmapInfo);
  const HBITMAP handle = Bitmap->Handle();
  // The header has to be complete before GetDIBits runs, because its size and bit count tell GDI
  // which format to convert to.
  GetBitmapInfoHeader(static_cast<Integer>(handle), Resolution, info->bmiHeader);
  int lines;
  {
    const Windows::UniqueScreenDC screen(Windows::GetDC(0));
    const Windows::UniqueDC memory(Windows::CreateCompatibleDC(screen.Get()));
    // A new memory context starts with a monochrome pixel. This one puts it in the screen's colour
    // format without selecting `handle`, which GetDIBits requires to be in no context.
    const detail::OnePixelSelection onePixel(screen.Get(), memory.Get());
    // GDI uses the realized palette to translate a palette bitmap's pixels. The last argument
    // skips a second realization on release, as the context is deleted right afterwards.
    const detail::PaletteSelection selected(memory.Get(), Bitmap->Palette(), FALSE, false);
    lines = GetDIBits(memory.Get(), handle, 0, static_cast<UINT>(info->bmiHeader.biHeight), Bits, info, DIB_RGB_COLORS);
  }
  if (lines == 0) throw Exception(kNoDIB);
}

// Prepares the header and colour table, then lets WriteDIBRows pull lines through the lambda, so
// the codec sets the pace. The lambda uses the contexts, selections and buffers declared here,
// which therefore have to outlive that call.
void TJPEGCompressor::WriteBitmap(Graphics::TBitmap* Bitmap) {
  using namespace Windows;
  if (!Bitmap || Bitmap->Empty()) throw Exception(kNoDIB);
  const HBITMAP handle = Bitmap->Handle();
  Integer infoSize = 0;
  Cardinal imageSize = 0;
  // With bmDefault a 256-colour bitmap needs 40 + 4 * 256 = 1064 bytes of information and a 24-bit
  // one just the 40-byte header.
  GetDIBSizes(static_cast<Integer>(handle), bmDefault, infoSize, imageSize);
  detail::HeapBlock<std::uint8_t> infoBlock(
      static_cast<std::uint8_t*>(SysUtils::GetMem(static_cast<std::size_t>(infoSize))));
  std::memset(infoBlock.get(), 0, static_cast<std::size_t>(infoSize));
  auto* info = reinterpret_cast<BITMAPINFO*>(infoBlock.get());
  GetBitmapInfoHeader(static_cast<Integer>(handle), bmDefault, info->bmiHeader);
  // The DIB that Bitmap2DIB would make, read a band of rows at a time as the codec takes them, so
  // that the picture is never copied whole. Asked for no rows, GetDIBits fills the colour table.
  const Windows::UniqueScreenDC screen(Windows::GetDC(0));
  const Windows::UniqueDC memory(Windows::CreateCompatibleDC(screen.Get()));
  const detail::OnePixelSelection onePixel(screen.Get(), memory.Get());
  const detail::PaletteSelection selected(memory.Get(), Bitmap->Palette(), FALSE, false);
  const auto height = static_cast<UINT>(info->bmiHeader.biHeight);
  // Each band is read with the header as the whole image would have been.
  const std::vector<std::uint8_t> asked(infoBlock.get(), infoBlock.get() + infoSize);
  // GetDIBits writes into the information block it is given. Each band works on a fresh copy, so
  // that `info`, from which WriteDIBRows takes its header and colours, stays untouched.
  std::vector<std::uint8_t> bandInfo;
  if (GetDIBits(memory.Get(), handle, 0, height, nullptr, info, DIB_RGB_COLORS) == 0) throw Exception(kNoDIB);
  // The image size is row size times height, so this divides exactly. The result has to equal the
  // stride that WriteDIBRows works out: 101 pixels of 24 bits give 304 bytes in both places.
  const std::size_t stride = imageSize / height;
  constexpr std::size_t kBandBytes = std::size_t{1} << 20;
  // A band holds about 1 MiB: a stride of 3000 gives 349 rows. A row longer than the band size
  // would give 0 and is raised to 1, and a small image is capped at its own height.
  const auto bandRows = static_cast<UINT>(std::max<std::size_t>(1, std::min<std::size_t>(height, kBandBytes / stride)));
  detail::HeapBlock<Byte> band(static_cast<Byte*>(SysUtils::GetMem(stride * bandRows)));
  if (!band) throw SysUtils::EOutOfMemory();
  // A count of 0 makes the first request miss, so that it loads a band.
  UINT bandStart = 0, bandCount = 0;  // the scans (counted from the bottom) the band holds
  WriteDIBRows(*info, [&](Cardinal line, std::size_t) -> const Byte* {
    const UINT scan = height - 1 - line;
    if (scan < bandStart || scan >= bandStart + bandCount) {
      // Lines come top first: the next band ends at this scan.
      bandCount = std::min(bandRows, scan + 1);
      // With 1000 rows and 349 a band, scan 999 loads 651 to 999, scan 650 loads 302 to 650, and
      // scan 301 loads the remaining 302 rows from 0.
      bandStart = scan + 1 - bandCount;
      bandInfo = asked;
      auto* readInfo = reinterpret_cast<BITMAPINFO*>(bandInfo.data());
      // A short read has to fail, or rows left from the previous band would be compressed in place
      // of the missing ones.
      if (GetDIBits(memory.Get(), handle, bandStart, bandCount, band.get(), readInfo, DIB_RGB_COLORS) !=
          static_cast<int>(bandCount))
        throw Exception(kNoDIB);
    }
    // The pointer holds until the next band overwrites the buffer. That is long enough, because
    // WriteDIBRows hands each row to the codec before it asks for another.
    return band.get() + stride * (scan - bandStart);
  });
}

void TJPEGCompressor::WriteStretchedBitmap(Graphics::TBitmap* Bitmap, Integer Width, Integer Height) {
  // The temporary bitmap belongs to this scope and is freed even when WriteBitmap raises.
  std::unique_ptr<Graphics::TBitmap> stretched(ReSizeBitmap(Bitmap, Width, Height));
  WriteBitmap(stretched.get());
}

void TJPEGCompressor::WriteMetaFile(Graphics::TMetafile* Metafile, Integer Width, Integer Height) {
  std::unique_ptr<Graphics::TBitmap> rendered(MetaToBitmap(Metafile, Width, Height));
  WriteBitmap(rendered.get());
}

// ---- new bitmaps ----

Graphics::TBitmap* ReSizeBitmap(Graphics::TBitmap* Bitmap, Integer Width, Integer Height) {
  // Null is refused here because the bitmap's size is read before CropBitmap can make its own
  // check.
  if (!Bitmap) throw Exception(kNoDIB);
  return CropBitmap(Bitmap, Width, Height, Graphics::Rect(0, 0, Bitmap->Width(), Bitmap->Height()));
}

// Scales SourceRect to Width x Height in a new bitmap that the caller owns. A source of 100 x 50
// drawn to 200 x 100 is doubled; differing ratios distort the picture.
Graphics::TBitmap* CropBitmap(Graphics::TBitmap* Bitmap, Integer Width, Integer Height,
                              const Graphics::TRect& SourceRect) {
  using namespace Windows;
  if (!Bitmap || Bitmap->Empty()) throw Exception(kNoDIB);
  if (Width <= 0 || Height <= 0) throw Exception(SysUtils::Format(kBadSize, Width, Height));
  const HBITMAP sourceHandle = Bitmap->Handle();
  const HPALETTE palette = Bitmap->Palette();
  const Windows::UniqueScreenDC screen(Windows::GetDC(0));
  const Windows::UniqueDC source(Windows::CreateCompatibleDC(screen.Get()));
  const Windows::UniqueDC target(Windows::CreateCompatibleDC(screen.Get()));
  const Windows::SelectionGuard sourceSelected(source.Get(), sourceHandle);
  // Made from the screen context, since a fresh memory context would yield a monochrome bitmap.
  Windows::UniqueGdiObject result(CreateCompatibleBitmap(screen.Get(), Width, Height));
  if (!result) throw SysUtils::EOutOfMemory();
  {
    // The inner scope takes the result out of the context before a TBitmap gets it; GDI allows a
    // bitmap in one context at a time.
    const Windows::SelectionGuard targetSelected(target.Get(), result.Get());
    const detail::PaletteSelection sourcePalette(source.Get(), palette);
    const detail::PaletteSelection targetPalette(target.Get(), palette);
    SetStretchBltMode(target.Get(), HALFTONE);
    // HALFTONE, which averages source pixels when shrinking, requires the brush origin to be set
    // again after the mode is chosen.
    SetBrushOrgEx(target.Get(), 0, 0, nullptr);
    StretchBlt(target.Get(), 0, 0, Width, Height, source.Get(), SourceRect.Left, SourceRect.Top, SourceRect.Width(),
               SourceRect.Height(), SRCCOPY);
  }
  // The result holds a palette of its own, so that freeing either bitmap leaves the other's intact.
  Windows::UniqueGdiObject paletteCopy(CopyPalette(palette));
  auto bitmap = std::make_unique<Graphics::TBitmap>();
  // Both handles leave their guards here; from this call on AdoptImage answers for them, even when
  // it raises.
  detail::AdoptImage(*bitmap, result.Release(), paletteCopy.Release());
  return bitmap.release();
}

Graphics::TBitmap* MetaToBitmap(Graphics::TMetafile* Metafile, Integer Width, Integer Height) {
  using namespace Windows;
  // A missing or empty metafile is reported with the playback message, carrying
  // ERROR_INVALID_HANDLE as its code.
  if (!Metafile || Metafile->Empty())
    throw Exception(SysUtils::Format(kCannotRender, static_cast<Integer>(ERROR_INVALID_HANDLE)));
  if (Width <= 0 || Height <= 0) throw Exception(SysUtils::Format(kBadSize, Width, Height));
  auto bitmap = std::make_unique<Graphics::TBitmap>();
  {
    const Windows::UniqueScreenDC screen(Windows::GetDC(0));
    const HBITMAP handle = CreateCompatibleBitmap(screen.Get(), Width, Height);
    if (!handle) throw SysUtils::EOutOfMemory();
    detail::AdoptImage(*bitmap, handle, 0);
  }
  const HDC canvas = bitmap->Canvas()->Handle();
  BOOL played;
  DWORD error;
  {
    const detail::PaletteSelection selected(canvas, Metafile->Palette(), TRUE, false);
    const Graphics::TRect all = Graphics::Rect(0, 0, Width, Height);
    // A metafile paints only what its records cover, so the background is filled first; other
    // pixels would keep whatever the new bitmap held.
    bitmap->Canvas()->FillRect(all);
    // Playback stretches the picture to this rectangle, whatever its own proportions.
    const RECT rect{0, 0, Width, Height};
    played = PlayEnhMetaFile(canvas, Metafile->Handle(), &rect);
    // Read before the palette selection is undone, since those GDI calls could replace the error
    // code.
    error = played ? 0 : GetLastError();
  }
  if (!played) throw Exception(SysUtils::Format(kCannotRender, static_cast<Integer>(error)));
  return bitmap.release();
}

// ---- streams ----

namespace {
// Closes the stream however `f` ends. The picture methods nest: their `f` calls another save
// method, which attaches the same stream again inside the first attachment.
template <class F>
void WithStream(TJPEGStreamCompressor& c, TStream* s, F&& f) {
  const detail::AttachedStream attached(c, s);
  f();
}
}  // namespace

void TJPEGStreamCompressor::SaveBitMapToStream(Graphics::TBitmap* Bitmap, TStream* Stream) {
  WithStream(*this, Stream, [&] { WriteBitmap(Bitmap); });
}

void TJPEGStreamCompressor::SaveStretchedBitMapToStream(Graphics::TBitmap* Bitmap, Integer Width, Integer Height,
                                                        TStream* Stream) {
  WithStream(*this, Stream, [&] { WriteStretchedBitmap(Bitmap, Width, Height); });
}

void TJPEGStreamCompressor::SaveMetaFileToStream(Graphics::TMetafile* Metafile, TStream* Stream, Integer Width,
                                                 Integer Height) {
  WithStream(*this, Stream, [&] { WriteMetaFile(Metafile, Width, Height); });
}

void TJPEGStreamCompressor::SavePictureToStream(Graphics::TPicture* Picture, TStream* Stream) {
  WithStream(*this, Stream, [&] {
    // A null picture gives a null graphic, which fails both casts and ends in the exception.
    Graphics::TGraphic* graphic = Picture ? Picture->Graphic() : nullptr;
    if (dynamic_cast<Graphics::TBitmap*>(graphic)) SaveBitMapToStream(Picture->Bitmap(), Stream);
    else if (dynamic_cast<Graphics::TMetafile*>(graphic))
      SaveMetaFileToStream(Picture->Metafile(), Stream, Picture->Width(), Picture->Height());
    else throw Exception(kNotBitmapOrMetafile);
  });
}

void TJPEGStreamCompressor::SaveStretchedPictureToStream(Graphics::TPicture* Picture, Integer Width, Integer Height,
                                                         TStream* Stream) {
  WithStream(*this, Stream, [&] {
    Graphics::TGraphic* graphic = Picture ? Picture->Graphic() : nullptr;
    if (dynamic_cast<Graphics::TBitmap*>(graphic))
      SaveStretchedBitMapToStream(Picture->Bitmap(), Width, Height, Stream);
    else if (dynamic_cast<Graphics::TMetafile*>(graphic))
      SaveMetaFileToStream(Picture->Metafile(), Stream, Width, Height);
    else throw Exception(kNotBitmapOrMetafile);
  });
}

// ---- files ----
// A save that is refused, fails or is aborted leaves the file it would replace as it was.

namespace {
template <typename Save>
void SaveToFileNamed(const std::string& FileName, Save save) {
  Classes::TReplacingFileStream file(FileName);
  save(&file);
  // Skipped when `save` raises, which includes the exception for an aborted compression.
  // CloseStream has already run by this point.
  file.Commit();
}
}  // namespace

void TJPEGFileCompressor::SavePictureToFile(Graphics::TPicture* Picture, const std::string& FileName) {
  SaveToFileNamed(FileName, [&](TStream* file) { SavePictureToStream(Picture, file); });
}

void TJPEGFileCompressor::SaveStretchedPictureToFile(Graphics::TPicture* Picture, Integer Width, Integer Height,
                                                     const std::string& FileName) {
  SaveToFileNamed(FileName, [&](TStream* file) { SaveStretchedPictureToStream(Picture, Width, Height, file); });
}

void TJPEGFileCompressor::SaveBitmapToFile(Graphics::TBitmap* Bitmap, const std::string& FileName) {
  SaveToFileNamed(FileName, [&](TStream* file) { SaveBitMapToStream(Bitmap, file); });
}

void TJPEGFileCompressor::SaveStretchedBitmapToFile(Graphics::TBitmap* Bitmap, Integer Width, Integer Height,
                                                    const std::string& FileName) {
  SaveToFileNamed(FileName, [&](TStream* file) { SaveStretchedBitMapToStream(Bitmap, Width, Height, file); });
}

void TJPEGFileCompressor::SaveMetafileToFile(Graphics::TMetafile* Metafile, Integer Width, Integer Height,
                                             const std::string& FileName) {
  // The stream goes before the sizes here, unlike in the other stretched saves.
  SaveToFileNamed(FileName, [&](TStream* file) { SaveMetaFileToStream(Metafile, file, Width, Height); });
}

}  // namespace Zeljpeg
