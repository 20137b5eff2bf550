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

detail::HandleTable<GlobalBlock>& Blocks() {
  static detail::HandleTable<GlobalBlock> table(0x01);
  return table;
}

thread_local DWORD lastError = ERROR_SUCCESS;

}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  auto block = std::make_unique<GlobalBlock>();
  if (bytes != 0) {
    block->memory = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
    if (!block->memory) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
  }
  block->size = bytes;
  return Blocks().Add(std::move(block));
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
