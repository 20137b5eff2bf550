// Ownership for what the unit's operations take from the platform, beyond the platform's own
// ownership types (ZelPlatform::Windows::UniqueGlobal, GlobalLockGuard, UniqueGdiObject, UniqueDC,
// UniqueScreenDC, SelectionGuard, used directly): palette selections that realize again, the
// one-pixel bitmap of a memory context, an attached stream, a logical palette record. Each gives
// back what it holds in its destructor, so that success and failure leave by the same path; the
// release order is the reverse of the declaration order, as the platform wants it (deselect, then
// delete).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

#include "Classes.hpp"
#include "Gdi.hpp"
#include "Graphics.hpp"
#include "HeapBlock.hpp"
#include "Kernel.hpp"
#include "SysUtils.hpp"
#include "Windows.hpp"

namespace Zeljpeg::detail {

// A movable, zero-filled global memory block of `bytes` bytes (the platform's owner frees it);
// raises EOutOfMemory when it cannot be had.
inline ZelPlatform::Windows::UniqueGlobal NewGlobalBlock(std::size_t bytes) {
  ZelPlatform::Windows::UniqueGlobal block(ZelPlatform::Windows::GlobalAlloc(ZelPlatform::Windows::GMEM_MOVEABLE | ZelPlatform::Windows::GMEM_ZEROINIT, bytes));
  if (!block) throw ZelPlatform::SysUtils::EOutOfMemory();
  return block;
}

// A palette selected into a device context and realized (none when `palette` is 0); the previous
// one is selected again and, when `realizeAgain`, realized again.
class PaletteSelection {
 public:
  PaletteSelection(ZelPlatform::Windows::HDC dc, ZelPlatform::Windows::HPALETTE palette, ZelPlatform::Windows::BOOL forceBackground = FALSE,
                   bool realizeAgain = true)
      : FDC(dc), FForceBackground(forceBackground), FRealizeAgain(realizeAgain), FSelected(palette != 0) {
    if (!FSelected) return;
    FPrevious = ZelPlatform::Windows::SelectPalette(dc, palette, forceBackground);
    ZelPlatform::Windows::RealizePalette(dc);
  }
  ~PaletteSelection() {
    if (!FSelected) return;
    ZelPlatform::Windows::SelectPalette(FDC, FPrevious, FForceBackground);
    if (FRealizeAgain) ZelPlatform::Windows::RealizePalette(FDC);
  }
  PaletteSelection(const PaletteSelection&) = delete;
  PaletteSelection& operator=(const PaletteSelection&) = delete;

 private:
  ZelPlatform::Windows::HDC FDC;
  ZelPlatform::Windows::BOOL FForceBackground;
  bool FRealizeAgain;
  bool FSelected;
  ZelPlatform::Windows::HPALETTE FPrevious{};
};

// A one-pixel bitmap in the screen's format selected into `dc`, so that a bitmap of the caller's
// can be read or made through it; both go when this does.
class OnePixelSelection {
 public:
  OnePixelSelection(ZelPlatform::Windows::HDC screen, ZelPlatform::Windows::HDC dc)
      : FBitmap(ZelPlatform::Windows::CreateCompatibleBitmap(screen, 1, 1)), FSelection(dc, FBitmap.Get()) {}

 private:
  ZelPlatform::Windows::UniqueGdiObject FBitmap;
  ZelPlatform::Windows::SelectionGuard FSelection;
};

// Runs `f` when the scope is left by an exception, and only then.
template <class F>
class OnUnwind {
 public:
  explicit OnUnwind(F f) : FAction(std::move(f)), FExceptions(std::uncaught_exceptions()) {}
  ~OnUnwind() {
    if (std::uncaught_exceptions() > FExceptions) FAction();
  }
  OnUnwind(const OnUnwind&) = delete;
  OnUnwind& operator=(const OnUnwind&) = delete;

 private:
  F FAction;
  int FExceptions;
};

// A codec component's stream for the lifetime of this object: opened here, closed however the
// scope is left. (An OpenStream that fails closes the stream itself.)
template <class Codec>
class AttachedStream {
 public:
  AttachedStream(Codec& codec, ZelPlatform::Classes::TStream* stream) : FCodec(codec) { codec.OpenStream(stream); }
  ~AttachedStream() { FCodec.CloseStream(); }
  AttachedStream(const AttachedStream&) = delete;
  AttachedStream& operator=(const AttachedStream&) = delete;

 private:
  Codec& FCodec;
};

// A logical palette record of `count` entries, zero-filled, with its version and count set.
class LogicalPalette {
 public:
  explicit LogicalPalette(ZelPlatform::Windows::DWORD count)
      : FRecord(static_cast<std::uint8_t*>(ZelPlatform::SysUtils::GetMem(4 + 4 * static_cast<std::size_t>(count)))) {
    std::memset(FRecord.get(), 0, 4 + 4 * static_cast<std::size_t>(count));
    Get()->palVersion = 0x300;
    Get()->palNumEntries = static_cast<ZelPlatform::Windows::WORD>(count);
  }
  ZelPlatform::Windows::LOGPALETTE* Get() const { return reinterpret_cast<ZelPlatform::Windows::LOGPALETTE*>(FRecord.get()); }

 private:
  HeapBlock<std::uint8_t> FRecord;
};

// Gives `target` the image (palette first, then bitmap), which it owns from then on. When a setter
// raises, every handle ends with exactly one owner: the target, or nobody (deleted).
void AdoptImage(ZelPlatform::Graphics::TBitmap& target, ZelPlatform::Windows::HBITMAP bitmap, ZelPlatform::Windows::HPALETTE palette);

}  // namespace Zeljpeg::detail
