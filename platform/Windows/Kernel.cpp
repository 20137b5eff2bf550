#include "Kernel.hpp"

#include <cstdlib>
#include <cstring>

#include "HandleTable.hpp"

namespace Windows {

namespace {

struct GlobalBlock {
  void* memory = nullptr;
  SIZE_T size = 0;
  unsigned locks = 0;
  ~GlobalBlock() { std::free(memory); }
};

// Never destroyed, so components freed during program exit can still release their blocks.
detail::HandleTable<GlobalBlock>& Blocks() {
  static auto* table = new detail::HandleTable<GlobalBlock>(0x01);
  return *table;
}

// The largest block a 32-bit process can hold.
constexpr SIZE_T kMaxBlock = 0x7FFFFFFF;

thread_local DWORD lastError = ERROR_SUCCESS;

}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (bytes > kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto block = std::make_unique<GlobalBlock>();
  if (bytes != 0) {
    block->memory = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
    if (!block->memory) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
  }
  block->size = bytes;
  const HGLOBAL handle = Blocks().Add(std::move(block));
  if (handle == 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

LPVOID GlobalLock(HGLOBAL mem) {
  GlobalBlock* block = Blocks().Find(mem);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++block->locks;
  return block->memory;
}

BOOL GlobalUnlock(HGLOBAL mem) {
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
  if (!Blocks().Remove(mem)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return mem;
  }
  return 0;
}

SIZE_T GlobalSize(HGLOBAL mem) {
  GlobalBlock* block = Blocks().Find(mem);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return block->size;
}

std::size_t GlobalBlocksAlive() { return Blocks().Count(); }

}  // namespace Windows
