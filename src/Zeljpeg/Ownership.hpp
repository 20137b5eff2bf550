// Ownership types for what the unit's operations take from the platform: global blocks and their
// locks, GDI objects, device contexts and the objects selected into them. Each gives back what it
// holds in its destructor, so that success and failure leave by the same path; the release order
// is the reverse of the declaration order, as the platform wants it (deselect, then delete).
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

namespace Zeljpeg::detail {

// A movable global memory block, zero-filled; raises EOutOfMemory when it cannot be had.
class GlobalBlock {
 public:
  explicit GlobalBlock(std::size_t bytes)
      : FHandle(Windows::GlobalAlloc(Windows::GMEM_MOVEABLE | Windows::GMEM_ZEROINIT, bytes)) {
    if (!FHandle) throw SysUtils::EOutOfMemory();
  }
  ~GlobalBlock() {
    if (FHandle) Windows::GlobalFree(FHandle);
  }
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;

  Windows::HGLOBAL Get() const { return FHandle; }
  // Hands the block to the caller, who frees it from now on.
  Windows::HGLOBAL Release() { return std::exchange(FHandle, Windows::HGLOBAL{}); }

 private:
  Windows::HGLOBAL FHandle;
};

// The block's memory for the lifetime of this object.
class GlobalLocked {
 public:
  explicit GlobalLocked(const GlobalBlock& block) : FHandle(block.Get()), FMemory(Windows::GlobalLock(FHandle)) {}
  ~GlobalLocked() { Windows::GlobalUnlock(FHandle); }
  GlobalLocked(const GlobalLocked&) = delete;
  GlobalLocked& operator=(const GlobalLocked&) = delete;

  void* Get() const { return FMemory; }

 private:
  Windows::HGLOBAL FHandle;
  void* FMemory;
};

// A GDI object (bitmap, palette) that is deleted unless it was handed on.
class GdiObject {
 public:
  GdiObject() = default;
  explicit GdiObject(Windows::HGDIOBJ handle) : FHandle(handle) {}
  ~GdiObject() { Reset(); }
  GdiObject(GdiObject&& other) noexcept : FHandle(other.Release()) {}
  GdiObject& operator=(GdiObject&& other) noexcept {
    if (this != &other) {
      Reset();
      FHandle = other.Release();
    }
    return *this;
  }

  Windows::HGDIOBJ Get() const { return FHandle; }
  explicit operator bool() const { return FHandle != Windows::HGDIOBJ{}; }
  Windows::HGDIOBJ Release() { return std::exchange(FHandle, Windows::HGDIOBJ{}); }
  void Reset() {
    if (FHandle) Windows::DeleteObject(Release());
  }

 private:
  Windows::HGDIOBJ FHandle{};
};

// The screen's device context.
class ScreenDC {
 public:
  ScreenDC() : FDC(Windows::GetDC(0)) {}
  ~ScreenDC() { Windows::ReleaseDC(0, FDC); }
  ScreenDC(const ScreenDC&) = delete;
  ScreenDC& operator=(const ScreenDC&) = delete;
  Windows::HDC Get() const { return FDC; }

 private:
  Windows::HDC FDC;
};

// A memory device context compatible with `dc`.
class MemoryDC {
 public:
  explicit MemoryDC(Windows::HDC dc) : FDC(Windows::CreateCompatibleDC(dc)) {}
  ~MemoryDC() { Windows::DeleteDC(FDC); }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  Windows::HDC Get() const { return FDC; }

 private:
  Windows::HDC FDC;
};

// An object selected into a device context; the one it replaced comes back.
class Selection {
 public:
  Selection(Windows::HDC dc, Windows::HGDIOBJ object) : FDC(dc), FPrevious(Windows::SelectObject(dc, object)) {}
  ~Selection() { Windows::SelectObject(FDC, FPrevious); }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  Windows::HDC FDC;
  Windows::HGDIOBJ FPrevious;
};

// A palette selected into a device context and realized (none when `palette` is 0); the previous
// one is selected again and, when `realizeAgain`, realized again.
class PaletteSelection {
 public:
  PaletteSelection(Windows::HDC dc, Windows::HPALETTE palette, Windows::BOOL forceBackground = FALSE,
                   bool realizeAgain = true)
      : FDC(dc), FForceBackground(forceBackground), FRealizeAgain(realizeAgain), FSelected(palette != 0) {
    if (!FSelected) return;
    FPrevious = Windows::SelectPalette(dc, palette, forceBackground);
    Windows::RealizePalette(dc);
  }
  ~PaletteSelection() {
    if (!FSelected) return;
    Windows::SelectPalette(FDC, FPrevious, FForceBackground);
    if (FRealizeAgain) Windows::RealizePalette(FDC);
  }
  PaletteSelection(const PaletteSelection&) = delete;
  PaletteSelection& operator=(const PaletteSelection&) = delete;

 private:
  Windows::HDC FDC;
  Windows::BOOL FForceBackground;
  bool FRealizeAgain;
  bool FSelected;
  Windows::HPALETTE FPrevious{};
};

// A one-pixel bitmap in the screen's format selected into `dc`, so that a bitmap of the caller's
// can be read or made through it; both go when this does.
class OnePixelSelection {
 public:
  OnePixelSelection(Windows::HDC screen, Windows::HDC dc)
      : FBitmap(Windows::CreateCompatibleBitmap(screen, 1, 1)), FSelection(dc, FBitmap.Get()) {}

 private:
  GdiObject FBitmap;
  Selection FSelection;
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
  AttachedStream(Codec& codec, Classes::TStream* stream) : FCodec(codec) { codec.OpenStream(stream); }
  ~AttachedStream() { FCodec.CloseStream(); }
  AttachedStream(const AttachedStream&) = delete;
  AttachedStream& operator=(const AttachedStream&) = delete;

 private:
  Codec& FCodec;
};

// A logical palette record of `count` entries, zero-filled, with its version and count set.
class LogicalPalette {
 public:
  explicit LogicalPalette(Windows::DWORD count)
      : FRecord(static_cast<std::uint8_t*>(SysUtils::GetMem(4 + 4 * static_cast<std::size_t>(count)))) {
    std::memset(FRecord.get(), 0, 4 + 4 * static_cast<std::size_t>(count));
    Get()->palVersion = 0x300;
    Get()->palNumEntries = static_cast<Windows::WORD>(count);
  }
  Windows::LOGPALETTE* Get() const { return reinterpret_cast<Windows::LOGPALETTE*>(FRecord.get()); }

 private:
  HeapBlock<std::uint8_t> FRecord;
};

// Gives `target` the image (palette first, then bitmap), which it owns from then on. When a setter
// raises, every handle ends with exactly one owner: the target, or nobody (deleted).
void AdoptImage(Graphics::TBitmap& target, Windows::HBITMAP bitmap, Windows::HPALETTE palette);

}  // namespace Zeljpeg::detail
