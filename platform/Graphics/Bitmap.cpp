// TBitmap: a device-dependent bitmap with its palette, its canvas, copies and bitmap files.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "Graphics.hpp"
#include "Ownership.hpp"
#include "PixelSize.hpp"

namespace ZelPlatform::Graphics {

using Classes::TClassInfo;

namespace {

// A memory context compatible with the screen, with `palette` selected (if any) and realized.
class MemoryContext {
 public:
  // `background` becomes SelectPalette's force-background flag. When no context can be made the
  // constructor throws and the destructor does not run, so there is nothing to undo.
  explicit MemoryContext(HPALETTE palette, bool background = false) {
    FDC = Windows::CreateCompatibleDC(0);
    if (!FDC) throw SysUtils::EOutOfMemory();
    if (palette) {
      FOldPalette = Windows::SelectPalette(FDC, palette, background ? TRUE : FALSE);
      Windows::RealizePalette(FDC);
    }
  }
  MemoryContext(const MemoryContext&) = delete;
  MemoryContext& operator=(const MemoryContext&) = delete;
  ~MemoryContext() {
    // The bitmap has to leave the context before DeleteDC: GDI allows a bitmap in one context at a
    // time and does not delete one that is still selected.
    if (FOldBitmap) Windows::SelectObject(FDC, FOldBitmap);
    if (FOldPalette) Windows::SelectPalette(FDC, FOldPalette, TRUE);
    Windows::DeleteDC(FDC);
  }
  // Selects a bitmap, remembering the one selected before the first time.
  bool Select(HBITMAP bitmap) {
    // SelectObject gives 0 when the bitmap cannot be selected, for example because another context
    // holds it; the context then keeps what it had.
    const HGDIOBJ old = Windows::SelectObject(FDC, bitmap);
    if (!old) return false;
    if (!FOldBitmap) FOldBitmap = old;
    return true;
  }
  HDC DC() const { return FDC; }

 private:
  HDC FDC = 0;
  HGDIOBJ FOldBitmap = 0;
  HGDIOBJ FOldPalette = 0;
};

Windows::BITMAP Describe(HBITMAP handle) {
  // Zeroed first, so that handle 0 comes back with width, height and depth 0.
  Windows::BITMAP bm{};
  if (handle) Windows::GetObject(handle, static_cast<int>(sizeof bm), &bm);
  return bm;
}

// A copy of a logical palette; 0 for 0.
HPALETTE CopyPalette(HPALETTE palette) {
  if (!palette) return 0;
  Windows::WORD count = 0;
  // For a palette, GetObject yields the entry count as a WORD. An unreadable handle and a palette
  // without entries both end as 0, like no palette, whereas a failing CreatePalette throws.
  if (Windows::GetObject(palette, static_cast<int>(sizeof count), &count) == 0 || count == 0) return 0;
  std::vector<std::uint8_t> block(sizeof(Windows::LOGPALETTE) + count * sizeof(Windows::PALETTEENTRY));
  auto* log = reinterpret_cast<Windows::LOGPALETTE*>(block.data());
  log->palVersion = 0x300;
  log->palNumEntries = count;
  Windows::GetPaletteEntries(palette, 0, count, log->palPalEntry);
  const HPALETTE copy = Windows::CreatePalette(log);
  if (!copy) throw SysUtils::EOutOfMemory();
  return copy;
}

// The logical palette of a DIB of up to 8 bits (0 for more), from its colour table. Pixels may
// name entries past the colours used (they show black): the palette then takes the whole table, so
// that saving keeps every pixel's colour.
HPALETTE PaletteOf(const TDIB& dib) {
  const int depth = dib.BitCount();
  if (depth > 8) return 0;
  const Windows::BITMAPINFO& info = dib.BitmapInfo();
  const std::size_t full = std::size_t{1} << depth;
  // A biClrUsed of 0 means the full table, and larger values are capped at it. With 4 bits, full
  // is 16: a file that uses 10 colours gets 10 entries, but if some pixel has index 12 the palette
  // takes all 16.
  std::size_t used = info.bmiHeader.biClrUsed == 0 ? full : std::min<std::size_t>(info.bmiHeader.biClrUsed, full);
  if (used < full && dib.HighestIndex() >= used) used = full;
  std::vector<std::uint8_t> block(sizeof(Windows::LOGPALETTE) + used * sizeof(Windows::PALETTEENTRY), 0);
  auto* log = reinterpret_cast<Windows::LOGPALETTE*>(block.data());
  log->palVersion = 0x300;
  log->palNumEntries = static_cast<Windows::WORD>(used);
  const std::uint8_t* table = dib.Info.data() + sizeof(Windows::BITMAPINFOHEADER);
  // Table entries are four bytes in the order blue, green, red, reserved, so entry 3 starts at
  // byte 12 and has its red at byte 14. Info must hold 4 * used bytes after the header.
  for (std::size_t i = 0; i < used; ++i) {
    log->palPalEntry[i].peRed = table[4 * i + 2];
    log->palPalEntry[i].peGreen = table[4 * i + 1];
    log->palPalEntry[i].peBlue = table[4 * i];
    log->palPalEntry[i].peFlags = 0;
  }
  const HPALETTE palette = Windows::CreatePalette(log);
  if (!palette) throw SysUtils::EOutOfMemory();
  return palette;
}

// Whether two bitmaps of `width` x `height` read back as the same 24-bit colours through `dc`.
// Compared in bands of rows, so that the comparison needs little memory of its own; without the
// memory to compare, they count as different.
bool SameColours(HDC dc, HBITMAP first, HBITMAP second, int width, int height) {
  Windows::BITMAPINFO probe{};
  probe.bmiHeader = {sizeof(Windows::BITMAPINFOHEADER), width, height, 1, 24, Windows::BI_RGB, 0, 0, 0, 0, 0};
  const int band = 64;
  const std::size_t stride = DIBStride(width, 24);
  try {
    std::vector<std::uint8_t> a(stride * static_cast<std::size_t>(std::min(band, height))), b(a.size());
    // A height of 150 is compared as rows 0 to 63, 64 to 127 and 128 to 149, the last band having
    // 22 lines. The buffers are sized once, for the largest band.
    for (int start = 0; start < height; start += band) {
      const int lines = std::min(band, height - start);
      // GetDIBits may write into the header it is given, so each call starts from a fresh copy of
      // the probe.
      Windows::BITMAPINFO infoA = probe, infoB = probe;
      const auto from = static_cast<Windows::UINT>(start), count = static_cast<Windows::UINT>(lines);
      if (Windows::GetDIBits(dc, first, from, count, a.data(), &infoA, Windows::DIB_RGB_COLORS) != lines ||
          Windows::GetDIBits(dc, second, from, count, b.data(), &infoB, Windows::DIB_RGB_COLORS) != lines ||
          std::memcmp(a.data(), b.data(), stride * static_cast<std::size_t>(lines)) != 0)
        return false;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The bitmap and palette handles owned by live TBitmap objects, and their owners. Bitmaps on
// different threads register their handles at the same time, so every use holds the lock.
class OwnerTable {
 public:
  void Set(HGDIOBJ handle, TBitmap* owner) {
    const std::lock_guard<std::mutex> lock(FMutex);
    FOwners[handle] = owner;
  }
  void Erase(HGDIOBJ handle) {
    const std::lock_guard<std::mutex> lock(FMutex);
    FOwners.erase(handle);
  }
  TBitmap* Find(HGDIOBJ handle) {
    const std::lock_guard<std::mutex> lock(FMutex);
    const auto it = FOwners.find(handle);
    return it == FOwners.end() ? nullptr : it->second;
  }

 private:
  std::mutex FMutex;
  std::unordered_map<HGDIOBJ, TBitmap*> FOwners;
};

OwnerTable& Owners() {
  // Built on the first call, which C++ makes thread-safe, so that a bitmap created during static
  // initialisation can register too.
  static OwnerTable owners;
  return owners;
}

// A copy of a device-dependent bitmap at its own depth, read through `sourceDC` when the bitmap is
// selected there, else through a context of its own.
HBITMAP CopyBitmap(HBITMAP source, HDC sourceDC = 0) {
  const Windows::BITMAP bm = Describe(source);
  Windows::UniqueGdiObject image(Windows::CreateBitmap(bm.bmWidth, bm.bmHeight, 1, bm.bmBitsPixel, nullptr));
  if (!image.Get()) throw SysUtils::EOutOfMemory();
  // Declared after `image`, so it is destroyed first: the new bitmap is out of this context before
  // `image` goes, and before the caller gets to use the result.
  MemoryContext target(0);
  target.Select(static_cast<HBITMAP>(image.Get()));
  // A bitmap already selected in `sourceDC` could not be selected into a second context, so its
  // pixels have to be read from there.
  if (sourceDC) {
    Windows::BitBlt(target.DC(), 0, 0, bm.bmWidth, bm.bmHeight, sourceDC, 0, 0, Windows::SRCCOPY);
  } else {
    MemoryContext from(0);
    if (!from.Select(source)) throw EInvalidGraphicOperation("Cannot select the bitmap into a device context");
    Windows::BitBlt(target.DC(), 0, 0, bm.bmWidth, bm.bmHeight, from.DC(), 0, 0, Windows::SRCCOPY);
  }
  return static_cast<HBITMAP>(image.Release());
}

}  // namespace

// The canvas of a bitmap draws on a memory context that holds the bitmap and its palette; the
// context is made when the canvas is first used and given up by FreeContext.
class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* bitmap) : FBitmap(bitmap) {}
  ~TBitmapCanvas() override { FreeContext(); }

  void FreeContext() {
    // Checked before asking for Handle(), which would otherwise make a context just to free it.
    if (!HandleAllocated()) return;
    const HDC dc = Handle();
    // The canvas lets go of the context before it is taken apart. Putting the old objects back
    // frees the bitmap and palette, so that their owner can delete them or select them elsewhere.
    SetHandle(0);
    if (FOldBitmap) Windows::SelectObject(dc, FOldBitmap);
    if (FOldPalette) Windows::SelectPalette(dc, FOldPalette, TRUE);
    FOldBitmap = FOldPalette = 0;
    Windows::DeleteDC(dc);
  }

 protected:
  void CreateHandle() override {
    const HDC dc = Windows::CreateCompatibleDC(0);
    if (!dc) throw SysUtils::EOutOfMemory();
    // An empty bitmap gets a context as well; it keeps the 1 by 1 monochrome bitmap that a new
    // memory context starts with.
    if (FBitmap->FHandle) {
      FOldBitmap = Windows::SelectObject(dc, FBitmap->FHandle);
      // The context is not yet stored in the canvas at this point, so FreeContext would not find
      // it and it must be deleted here.
      if (!FOldBitmap) {
        Windows::DeleteDC(dc);
        throw EInvalidGraphicOperation("Cannot select the bitmap into a device context");
      }
    }
    if (FBitmap->FPalette) {
      FOldPalette = Windows::SelectPalette(dc, FBitmap->FPalette, TRUE);
      Windows::RealizePalette(dc);
    }
    SetHandle(dc);
  }

 private:
  TBitmap* FBitmap;
  HGDIOBJ FOldBitmap = 0;
  HGDIOBJ FOldPalette = 0;
};

const TClassInfo* TBitmap::StaticClassInfo() {
  static const TClassInfo info{"TBitmap", TGraphic::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

TBitmap::TBitmap() = default;

// The context goes first, because the image and palette cannot be deleted properly while they are
// selected in it.
TBitmap::~TBitmap() {
  FreeContext();
  FCanvas.reset();
  TakeImage(0);
  TakePalette(0);
}

// Takes ownership of `value` and deletes the image held before. Callers free the canvas context
// first and afterwards set the size and call Changed. Passing the current handle does nothing, as
// it would otherwise be deleted while still in use. The new handle is registered before FHandle
// changes, so a throw there leaves the old image in place.
void TBitmap::TakeImage(HBITMAP value) {
  if (value == FHandle) return;
  const HBITMAP old = FHandle;
  if (value) Owners().Set(value, this);
  FHandle = value;
  if (old) {
    Owners().Erase(old);
    Windows::DeleteObject(old);
  }
}

// Follows the same order as TakeImage, and likewise expects the canvas context to be freed
// already.
void TBitmap::TakePalette(HPALETTE value) {
  if (value == FPalette) return;
  const HPALETTE old = FPalette;
  if (value) Owners().Set(value, this);
  FPalette = value;
  if (old) {
    Owners().Erase(old);
    Windows::DeleteObject(old);
  }
}

// False for a handle that no TBitmap has registered, which is why SetHandle and SetPalette adopt
// such a handle as it is instead of copying it.
bool TBitmap::OwnedElsewhere(Windows::HGDIOBJ handle) const {
  const TBitmap* owner = Owners().Find(handle);
  return owner && owner != this;
}

void TBitmap::FreeContext() {
  // The cast holds because Canvas() fills FCanvas with a TBitmapCanvas. The canvas object stays,
  // so pointers to it remain good and its next use makes a new context.
  if (FCanvas) static_cast<TBitmapCanvas*>(FCanvas.get())->FreeContext();
}

HBITMAP TBitmap::Handle() {
  // Frees the bitmap from the canvas context so that the caller can select it into one of its own.
  // Drawing on the canvas later selects it there again.
  FreeContext();
  return FHandle;
}

void TBitmap::SetHandle(HBITMAP value) {
  if (value == FHandle) return;
  // Checked before anything is touched, so a wrong handle leaves the bitmap as it was.
  if (value && Windows::GetObjectType(value) != Windows::OBJ_BITMAP)
    throw EInvalidGraphic("Bitmap image is not valid: the handle is not a bitmap");
  FreeContext();
  // A bitmap that another TBitmap owns is copied: one handle never has two owners.
  if (value && OwnedElsewhere(value)) {
    // The owner's canvas may have the bitmap selected, and CopyBitmap, called here without a
    // source context, must be able to select it itself.
    Owners().Find(value)->FreeContext();
    value = CopyBitmap(value);
  }
  const Windows::BITMAP bm = Describe(value);
  TakeImage(value);
  FWidth = value ? bm.bmWidth : 0;
  FHeight = value ? bm.bmHeight : 0;
  // Forgets the depth of a file loaded earlier, so SaveToStream goes by the new image's own depth.
  FFileDepth = 0;
  Changed(this);
}

// Hands the image to the caller, who must delete it from then on. Dropping it from the owner table
// lets another TBitmap adopt it without a copy. The palette stays here.
HBITMAP TBitmap::ReleaseHandle() {
  FreeContext();
  const HBITMAP h = FHandle;
  if (h) Owners().Erase(h);
  FHandle = 0;
  FWidth = FHeight = 0;
  FFileDepth = 0;
  if (h) Changed(this);
  return h;
}

// Replaces the palette without converting the pixels. Unlike in SetHandle, the other owner's
// context can stay, since palette entries are read without selecting the palette.
void TBitmap::SetPalette(HPALETTE value) {
  if (value == FPalette) return;
  if (value && Windows::GetObjectType(value) != Windows::OBJ_PAL)
    throw EInvalidGraphic("Bitmap image is not valid: the handle is not a palette");
  FreeContext();
  // A palette that another TBitmap owns is copied: one handle never has two owners.
  if (value && OwnedElsewhere(value)) value = CopyPalette(value);
  TakePalette(value);
  Changed(this);
}

HPALETTE TBitmap::ReleasePalette() {
  FreeContext();
  const HPALETTE h = FPalette;
  if (h) Owners().Erase(h);
  FPalette = 0;
  if (h) Changed(this);
  return h;
}

Integer TBitmap::BitCount() const { return FHandle ? Describe(FHandle).bmBitsPixel : 0; }

// With one side still 0 only the size is recorded: on a new bitmap SetWidth(100) makes no image,
// and SetHeight(50) then creates one of 100 by 50.
void TBitmap::SetWidth(Integer value) { Resize(value, FHeight, Monochrome()); }
void TBitmap::SetHeight(Integer value) { Resize(FWidth, value, Monochrome()); }
void TBitmap::SetMonochrome(bool value) { Resize(FWidth, FHeight, value); }

void TBitmap::Resize(Integer width, Integer height, bool monochrome) {
  if (width < 0 || height < 0) throw EInvalidGraphicOperation("Invalid bitmap size");
  // Without an image the monochrome flag is not compared, so SetMonochrome on an empty bitmap
  // returns here and changes nothing.
  if (width == FWidth && height == FHeight && (!FHandle || monochrome == Monochrome())) return;
  FreeContext();
  Windows::UniqueGdiObject image;
  // If either side is 0, `image` stays empty and TakeImage(0) below deletes the old pixels; giving
  // the size back later starts from white.
  if (width > 0 && height > 0) {
    if (monochrome) {
      image.Reset(Windows::CreateBitmap(width, height, 1, 1, nullptr));
    } else {
      // The screen's context is used because a new memory context holds a monochrome bitmap, and a
      // bitmap compatible with it would be monochrome too.
      const HDC screen = Windows::GetDC(0);
      image.Reset(Windows::CreateCompatibleBitmap(screen, width, height));
      Windows::ReleaseDC(0, screen);
    }
    if (!image.Get()) throw SysUtils::EOutOfMemory();
    // Both memory contexts end with their blocks, so the old image is no longer selected when
    // TakeImage deletes it.
    MemoryContext target(FPalette, true);
    target.Select(image.Get());
    Windows::PatBlt(target.DC(), 0, 0, width, height, Windows::WHITENESS);
    if (FHandle) {
      MemoryContext source(FPalette, true);
      source.Select(FHandle);
      // Copies the part common to both sizes. Going from 100 by 50 to 80 by 70 copies 80 by 50 and
      // leaves the lowest 20 rows white.
      Windows::BitBlt(target.DC(), 0, 0, std::min(width, FWidth), std::min(height, FHeight), source.DC(), 0, 0,
                      Windows::SRCCOPY);
    }
  }
  TakeImage(static_cast<HBITMAP>(image.Release()));
  FWidth = width;
  FHeight = height;
  // A colour bitmap keeps the file's depth through a resize; a monochrome one is saved by its own
  // depth.
  if (monochrome) FFileDepth = 0;
  Changed(this);
}

TCanvas* TBitmap::Canvas() {
  if (!FCanvas) {
    FCanvas = std::make_unique<TBitmapCanvas>(this);
    // Changes reported by the canvas reach the bitmap's own Changed through CanvasChanged.
    FCanvas->OnChange = Classes::TNotifyEvent::Method(this, &TBitmap::CanvasChanged);
  }
  return FCanvas.get();
}

void TBitmap::CanvasChanged(Classes::TObject* /*sender*/) { Changed(this); }

// Gives up the device context only; image, palette and canvas object stay.
void TBitmap::Dormant() { FreeContext(); }

void TBitmap::Assign(const Classes::TPersistent* source) {
  if (!source) {
    FreeContext();
    TakeImage(0);
    TakePalette(0);
    FWidth = FHeight = FFileDepth = 0;
    Changed(this);
    return;
  }
  const auto* other = dynamic_cast<const TBitmap*>(source);
  if (!other) {
    TGraphic::Assign(source);
    return;
  }
  if (other == this) return;
  // Build the whole copy first, so that a failure leaves this bitmap as it was.
  Windows::UniqueGdiObject palette(CopyPalette(other->FPalette));
  Windows::UniqueGdiObject image;
  if (other->FHandle) {
    // The other bitmap may be selected into its canvas' context: copy from there if so.
    auto* otherCanvas = static_cast<TBitmapCanvas*>(other->FCanvas.get());
    // HandleAllocated is asked first, so that copying does not create a context for the source's
    // canvas.
    image.Reset(CopyBitmap(other->FHandle, otherCanvas && otherCanvas->HandleAllocated() ? otherCanvas->Handle() : 0));
  }
  FreeContext();
  TakeImage(static_cast<HBITMAP>(image.Release()));
  TakePalette(static_cast<HPALETTE>(palette.Release()));
  FWidth = other->FWidth;
  FHeight = other->FHeight;
  FFileDepth = other->FFileDepth;
  Changed(this);
}

void TBitmap::LoadFromStream(Classes::TStream* stream) {
  if (!stream) throw EInvalidGraphic("Bitmap image is not valid: no stream");
  if (stream->Position() >= stream->Size()) {
    // Nothing left to read: an empty bitmap, as an empty bitmap saves nothing.
    Assign(nullptr);
    return;
  }
  TDIB dib = ReadBitmapFile(*stream);
  const Windows::BITMAPINFO& info = dib.BitmapInfo();
  const int depth = dib.BitCount();
  const int width = dib.Width(), height = dib.Height();

  Windows::UniqueGdiObject palette(PaletteOf(dib));
  // With the file's palette selected, colours of palette-based bitmaps are matched against the
  // file's own. Being declared after `palette`, the context is destroyed first if something below
  // throws.
  MemoryContext dc(static_cast<HPALETTE>(palette.Get()));
  auto make = [&](int bpp) {
    const HBITMAP b = Windows::CreateBitmap(width, height, 1, static_cast<Windows::UINT>(bpp), nullptr);
    if (!b) throw SysUtils::EOutOfMemory();
    // SetDIBits requires that the bitmap is not selected into a context, so `b` is passed by
    // handle only.
    if (Windows::SetDIBits(dc.DC(), b, 0, static_cast<Windows::UINT>(height), dib.Bits.data(), &info,
                           Windows::DIB_RGB_COLORS) == 0) {
      Windows::DeleteObject(b);
      throw EInvalidGraphic("Bitmap image is not valid: the pixels cannot be converted");
    }
    return b;
  };
  // Depths 1, 4, 8 and 16 are first converted to 32 bits as the reference. If the bitmap at the
  // file's depth then reads back with the same colours, it replaces this one; otherwise the 32-bit
  // image stays.
  Windows::UniqueGdiObject image(make(depth == 24 || depth == 32 ? depth : 32));
  if (depth <= 16) {
    // Keep the file's depth when a bitmap of that depth shows every pixel's colour exactly.
    Windows::UniqueGdiObject own(make(depth));
    if (SameColours(dc.DC(), static_cast<HBITMAP>(image.Get()), static_cast<HBITMAP>(own.Get()), width, height))
      image.Reset(own.Release());
  }

  // Reading and converting are done by now, so a bad file has thrown before the old image is
  // touched.
  FreeContext();
  TakeImage(static_cast<HBITMAP>(image.Release()));
  TakePalette(static_cast<HPALETTE>(palette.Release()));
  FWidth = width;
  FHeight = height;
  // Kept even when the image is held at 32 bits, so that an 8-bit file is saved with 8 bits again.
  FFileDepth = depth;
  Changed(this);
}

void TBitmap::SaveToStream(Classes::TStream* stream) {
  if (!stream) throw EInvalidGraphic("Bitmap image is not valid: no stream");
  if (!FHandle) return;
  int depth = FFileDepth ? FFileDepth : BitCount();
  if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) depth = 24;
  const std::size_t tableEntries = depth <= 8 ? (std::size_t{1} << depth) : 0;
  std::vector<std::uint8_t> infoBlock;
  if (!Windows::PixelBlockBytes(FWidth, FHeight, static_cast<unsigned>(depth))) throw SysUtils::EOutOfMemory();
  try {
    infoBlock.assign(sizeof(Windows::BITMAPINFOHEADER) + 4 * tableEntries, 0);
  } catch (const std::bad_alloc&) {
    throw SysUtils::EOutOfMemory();
  }
  auto* info = reinterpret_cast<Windows::BITMAPINFO*>(infoBlock.data());
  info->bmiHeader.biSize = sizeof(Windows::BITMAPINFOHEADER);
  info->bmiHeader.biWidth = FWidth;
  info->bmiHeader.biHeight = FHeight;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = static_cast<Windows::WORD>(depth);
  info->bmiHeader.biCompression = Windows::BI_RGB;
  // Asked for no rows, GetDIBits fills the colour table; the rows then go to the file a band at a
  // time, read from the bitmap's own memory, so that the picture is not copied whole.
  MemoryContext dc(FPalette);
  // Each band is read with the header as the whole image would have been.
  const std::vector<std::uint8_t> asked = infoBlock;
  std::vector<std::uint8_t> bandInfo;
  const auto unreadable = [] { return EInvalidGraphic("Bitmap image is not valid: the pixels cannot be read"); };
  if (Windows::GetDIBits(dc.DC(), FHandle, 0, static_cast<Windows::UINT>(FHeight), nullptr, info,
                         Windows::DIB_RGB_COLORS) == 0)
    throw unreadable();
  if (depth <= 8 && FPalette) {
    Windows::WORD count = 0;
    Windows::GetObject(FPalette, static_cast<int>(sizeof count), &count);
    if (count > 0 && count < tableEntries) info->bmiHeader.biClrUsed = count;
  }
  WriteBitmapFile(*stream, *info, [&](std::uint32_t first, std::uint32_t count, std::uint8_t* into) {
    bandInfo = asked;
    auto* readInfo = reinterpret_cast<Windows::BITMAPINFO*>(bandInfo.data());
    if (Windows::GetDIBits(dc.DC(), FHandle, first, count, into, readInfo, Windows::DIB_RGB_COLORS) !=
        static_cast<int>(count))
      throw unreadable();
  });
}

void TBitmap::Draw(TCanvas* canvas, const TRect& rect) {
  if (!FHandle) return;
  const HDC dest = canvas->Handle();
  // Selects the bitmap into its own canvas context, where it stays after drawing until
  // FreeContext.
  const HDC src = Canvas()->Handle();
  HPALETTE oldPalette = 0;
  if (FPalette) {
    oldPalette = Windows::SelectPalette(dest, FPalette, TRUE);
    Windows::RealizePalette(dest);
  }
  // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining their bits.
  const int oldMode = Windows::SetStretchBltMode(dest, Windows::COLORONCOLOR);
  Windows::COLORREF oldText = 0, oldBack = 0;
  const bool mono = Monochrome();
  if (mono) {
    // When a monochrome source is copied to a colour context, its 0 bits take the text colour and
    // its 1 bits the background colour. Black and white are set so that the result does not depend
    // on the target's own colours, which are put back afterwards.
    oldText = Windows::SetTextColor(dest, Windows::RGB(0, 0, 0));
    oldBack = Windows::SetBkColor(dest, Windows::RGB(255, 255, 255));
  }
  Windows::StretchBlt(dest, rect.Left, rect.Top, rect.Width(), rect.Height(), src, 0, 0, FWidth, FHeight,
                      Windows::SRCCOPY);
  if (mono) {
    Windows::SetTextColor(dest, oldText);
    Windows::SetBkColor(dest, oldBack);
  }
  Windows::SetStretchBltMode(dest, oldMode);
  if (FPalette) Windows::SelectPalette(dest, oldPalette, TRUE);
}

}  // namespace ZelPlatform::Graphics
