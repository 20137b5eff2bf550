#include "Kernel.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "HandleTable.hpp"
#include "PixelSize.hpp"

namespace ZelPlatform::Windows {

namespace {

// Large blocks (whole images) are mapped on their own and asked for huge pages: the kernel hands
// them out zeroed, and first touching them costs one fault per 2 MB instead of one per 4 KB.
constexpr SIZE_T kMappedBlock = SIZE_T{8} << 20;

struct GlobalBlock {
  void* memory = nullptr;
  SIZE_T size = 0;
  unsigned locks = 0;
  bool mapped = false;
  ~GlobalBlock() {
    if (mapped) detail::UnmapLargeBlock(memory, size);
    else std::free(memory);
  }
};

constexpr SIZE_T kHugePage = SIZE_T{2} << 20;

}  // namespace

// Maps `bytes` at a 2 MB boundary, so that every part of the block can be a huge page.
void* detail::MapLargeBlock(SIZE_T bytes) {
  const SIZE_T span = bytes + kHugePage;
  void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
  if (aligned > start) ::munmap(p, aligned - start);
  const std::uintptr_t end = start + span, used = aligned + bytes;
  if (end > used) ::munmap(reinterpret_cast<void*>(used), end - used);
  ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void detail::UnmapLargeBlock(void* block, SIZE_T bytes) {
  if (block) ::munmap(block, bytes);
}

namespace {

// Every use of the block table and of a block's lock count holds this lock, so memory functions may
// be called from any thread. Never destroyed, as the table is not.
std::mutex& BlocksMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// Never destroyed, so components freed during program exit can still release their blocks.
detail::HandleTable<GlobalBlock>& Blocks() {
  static auto* table = new detail::HandleTable<GlobalBlock>(0x01);
  return *table;
}

thread_local DWORD lastError = ERROR_SUCCESS;

}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (bytes > kMaxHostBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto block = std::make_unique<GlobalBlock>();
  if (bytes != 0) {
    if (bytes >= kMappedBlock) {
      block->memory = detail::MapLargeBlock(bytes);
      block->mapped = block->memory != nullptr;
    } else {
      block->memory = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
    }
    if (!block->memory) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
  }
  block->size = bytes;
  const std::lock_guard<std::mutex> lock(BlocksMutex());
  const HGLOBAL handle = Blocks().Add(std::move(block));
  if (handle == 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

LPVOID GlobalLock(HGLOBAL mem) {
  const std::lock_guard<std::mutex> lock(BlocksMutex());
  GlobalBlock* block = Blocks().Find(mem);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++block->locks;
  return block->memory;
}

BOOL GlobalUnlock(HGLOBAL mem) {
  const std::lock_guard<std::mutex> lock(BlocksMutex());
  GlobalBlock* block = Blocks().Find(mem);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (block->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--block->locks == 0) {
    SetLastError(ERROR_SUCCESS);
    return FALSE;
  }
  return TRUE;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  const std::lock_guard<std::mutex> lock(BlocksMutex());
  if (!Blocks().Remove(mem)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return mem;
  }
  return 0;
}

SIZE_T GlobalSize(HGLOBAL mem) {
  const std::lock_guard<std::mutex> lock(BlocksMutex());
  GlobalBlock* block = Blocks().Find(mem);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return block->size;
}

std::size_t GlobalBlocksAlive() {
  const std::lock_guard<std::mutex> lock(BlocksMutex());
  return Blocks().Count();
}

}  // namespace ZelPlatform::Windows
