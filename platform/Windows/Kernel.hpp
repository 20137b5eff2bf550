// KERNEL: movable global memory blocks and the thread's last-error code.
#pragma once

#include "WinTypes.hpp"

namespace ZelPlatform::Windows {

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Allocates a block of `bytes` bytes; returns 0 (last error ERROR_NOT_ENOUGH_MEMORY) when the heap
// cannot satisfy it or the size is more than a 32-bit process can hold (over 0x7FFFFFFF). A block of 0 bytes is valid
// and locks to no address.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's address; the lock count rises by one. 0/null and ERROR_INVALID_HANDLE for a stale handle.
LPVOID GlobalLock(HGLOBAL mem);
// Lowers the lock count; returns TRUE while the block stays locked, FALSE when it is unlocked
// (last error ERROR_SUCCESS) or the handle is invalid (ERROR_INVALID_HANDLE) or not locked (ERROR_NOT_LOCKED).
BOOL GlobalUnlock(HGLOBAL mem);
// Frees the block; returns 0 on success and `mem` itself on failure.
HGLOBAL GlobalFree(HGLOBAL mem);
// The block's size in bytes, 0 for an invalid handle.
SIZE_T GlobalSize(HGLOBAL mem);

DWORD GetLastError();
void SetLastError(DWORD code);

// For tests: the number of global memory blocks alive.
std::size_t GlobalBlocksAlive();

namespace detail {
// Memory for whole images: mapped on its own at a 2 MB boundary, zeroed, with huge pages where the
// system offers them, so first touching it costs one fault per 2 MB. Null when it cannot be had.
void* MapLargeBlock(SIZE_T bytes);
void UnmapLargeBlock(void* block, SIZE_T bytes);
// Blocks of at least this size are worth mapping.
constexpr SIZE_T kLargeBlock = SIZE_T{1} << 20;
}  // namespace detail

}  // namespace ZelPlatform::Windows
