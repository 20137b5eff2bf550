// Ownership types for the handles of KERNEL and GDI: each releases what it holds in its destructor,
// so a function that takes several resources needs no cleanup ladder. `Release()` gives a handle up
// to the caller (for one that is returned or handed on); `Reset()` releases it early.
#pragma once

#include <utility>

#include "Gdi.hpp"
#include "Kernel.hpp"
#include "Metafile.hpp"

namespace ZelPlatform::Windows {

// A handle released by `Traits::Free` unless it was given up.
template <class Traits>
class Owned {
 public:
  Owned() = default;
  explicit Owned(HANDLE handle) : FHandle(handle) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& other) noexcept : FHandle(other.Release()) {}
  Owned& operator=(Owned&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  ~Owned() { Reset(); }

  HANDLE Get() const { return FHandle; }
  explicit operator bool() const { return FHandle != 0; }
  // Gives the handle up: the caller owns it now.
  HANDLE Release() { return std::exchange(FHandle, 0); }
  // Frees the handle held, if any, and takes `handle` instead.
  void Reset(HANDLE handle = 0) {
    if (FHandle != 0 && FHandle != handle) Traits::Free(FHandle);
    FHandle = handle;
  }

 private:
  HANDLE FHandle = 0;
};

namespace detail {
struct GlobalBlockFree {
  static void Free(HGLOBAL h) { GlobalFree(h); }
};
struct GdiObjectFree {
  static void Free(HGDIOBJ h) { DeleteObject(h); }
};
struct MemoryDCFree {
  static void Free(HDC h) { DeleteDC(h); }
};
struct ScreenDCFree {
  static void Free(HDC h) { ReleaseDC(0, h); }
};
struct EnhMetaFileFree {
  static void Free(HENHMETAFILE h) { DeleteEnhMetaFile(h); }
};
// A recording that is not closed by its owner is abandoned: closed and its metafile deleted.
struct RecordingDCFree {
  static void Free(HDC h) { DeleteEnhMetaFile(CloseEnhMetaFile(h)); }
};
}  // namespace detail

using UniqueGlobal = Owned<detail::GlobalBlockFree>;       // GlobalAlloc
using UniqueGdiObject = Owned<detail::GdiObjectFree>;      // bitmaps, brushes, pens, fonts, palettes
using UniqueDC = Owned<detail::MemoryDCFree>;              // CreateCompatibleDC
using UniqueScreenDC = Owned<detail::ScreenDCFree>;        // GetDC(0)
using UniqueEnhMetaFile = Owned<detail::EnhMetaFileFree>;  // CloseEnhMetaFile, SetEnhMetaFileBits, ...
using UniqueRecordingDC = Owned<detail::RecordingDCFree>;  // CreateEnhMetaFile

// A lock of a global block, unlocked by the destructor. `Get()` is null when the lock failed.
template <class T = void>
class GlobalLockGuard {
 public:
  explicit GlobalLockGuard(HGLOBAL block) : FBlock(block) {
    // A block of 0 bytes locks to no address, yet it is locked: only an error code tells them apart.
    SetLastError(ERROR_SUCCESS);
    FMemory = GlobalLock(block);
    FLocked = FMemory != nullptr || GetLastError() == ERROR_SUCCESS;
  }
  GlobalLockGuard(const GlobalLockGuard&) = delete;
  GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;
  ~GlobalLockGuard() { Unlock(); }

  T* Get() const { return static_cast<T*>(FMemory); }
  bool Locked() const { return FLocked; }
  void Unlock() {
    if (FLocked) GlobalUnlock(FBlock);
    FLocked = false;
    FMemory = nullptr;
  }

 private:
  HGLOBAL FBlock;
  void* FMemory = nullptr;
  bool FLocked = false;
};

// An object selected into a context; the destructor selects the previous one back. `Selected()` is
// false when the selection was refused (and there is nothing to undo).
class SelectionGuard {
 public:
  SelectionGuard(HDC dc, HGDIOBJ object) : FDC(dc), FPrevious(SelectObject(dc, object)) {}
  SelectionGuard(const SelectionGuard&) = delete;
  SelectionGuard& operator=(const SelectionGuard&) = delete;
  ~SelectionGuard() {
    if (FPrevious) SelectObject(FDC, FPrevious);
  }
  bool Selected() const { return FPrevious != 0; }
  HGDIOBJ Previous() const { return FPrevious; }

 private:
  HDC FDC;
  HGDIOBJ FPrevious;
};

// A logical palette selected into a context; the destructor selects the previous one back as a
// background palette, so that restoring never takes the system palette over.
class PaletteSelectionGuard {
 public:
  PaletteSelectionGuard(HDC dc, HPALETTE palette, BOOL background)
      : FDC(dc), FPrevious(SelectPalette(dc, palette, background)) {}
  PaletteSelectionGuard(const PaletteSelectionGuard&) = delete;
  PaletteSelectionGuard& operator=(const PaletteSelectionGuard&) = delete;
  ~PaletteSelectionGuard() {
    if (FPrevious) SelectPalette(FDC, FPrevious, TRUE);
  }
  bool Selected() const { return FPrevious != 0; }

 private:
  HDC FDC;
  HPALETTE FPrevious;
};

}  // namespace ZelPlatform::Windows
