// KERNEL global memory blocks and the last-error code.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Kernel.hpp"

using namespace ZelPlatform;

using namespace Windows;

// Counts are compared with the value read at the start, so blocks held from elsewhere do not upset
// the test. Locks nest: two locks need two unlocks.
TEST(KernelGlobalMemory, AllocLockUnlockFreeWithLiveCount) {
  const std::size_t alive = GlobalBlocksAlive();
  HGLOBAL h = GlobalAlloc(GHND, 100);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(GlobalBlocksAlive(), alive + 1);
  EXPECT_EQ(GlobalSize(h), 100u);

  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0) << i;  // GMEM_ZEROINIT
  std::memset(p, 0x5A, 100);
  EXPECT_EQ(GlobalLock(h), p);  // the same block, locked twice

  EXPECT_EQ(GlobalUnlock(h), TRUE);  // still locked once
  // The odd code 12345 shows that the last unlock writes ERROR_SUCCESS itself. FALSE alone is
  // ambiguous here, and only the error code tells "now free" from "was not locked".
  SetLastError(12345);
  EXPECT_EQ(GlobalUnlock(h), FALSE);  // now unlocked: FALSE with no error
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(GlobalUnlock(h), FALSE);  // not locked at all
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);

  auto* again = static_cast<unsigned char*>(GlobalLock(h));
  EXPECT_EQ(again[99], 0x5A);
  GlobalUnlock(h);

  EXPECT_EQ(GlobalFree(h), 0u);
  EXPECT_EQ(GlobalBlocksAlive(), alive);
}

TEST(KernelGlobalMemory, StaleAndBogusHandlesAreRefused) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
  ASSERT_EQ(GlobalFree(h), 0u);
  const std::size_t alive = GlobalBlocksAlive();
  HGLOBAL next = GlobalAlloc(GMEM_MOVEABLE, 8);  // a new block never takes the freed handle
  EXPECT_NE(next, h);
  // The three handles are one already freed, the null handle and one never handed out. The code is
  // reset before each checked call so that a value left by the previous call cannot pass.
  for (HGLOBAL bad : {h, HGLOBAL{0}, HGLOBAL{0xDEADBEEF}}) {
    SetLastError(0);
    EXPECT_EQ(GlobalLock(bad), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_EQ(GlobalUnlock(bad), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalSize(bad), 0u);
    SetLastError(0);
    EXPECT_EQ(GlobalFree(bad), bad);  // failure hands the handle back
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  // The baseline was read after h was freed, so only next adds to it, and the refused frees must
  // not lower it.
  EXPECT_EQ(GlobalBlocksAlive(), alive + 1);
  GlobalFree(next);
}

TEST(KernelGlobalMemory, EmptyAndImpossibleBlocks) {
  const std::size_t alive = GlobalBlocksAlive();
  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(empty, 0u);
  EXPECT_EQ(GlobalSize(empty), 0u);
  // An empty block has a valid handle but no address, so a null lock does not by itself mean a bad
  // handle.
  EXPECT_EQ(GlobalLock(empty), nullptr);
  EXPECT_EQ(GlobalFree(empty), 0u);

  for (SIZE_T huge : {SIZE_T{0x80000000u}, ~SIZE_T{0}}) {
    SetLastError(0);
    EXPECT_EQ(GlobalAlloc(GHND, huge), 0u);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  }
  EXPECT_EQ(GlobalBlocksAlive(), alive);
}

TEST(KernelLastError, IsKeptPerThread) {
  SetLastError(42);
  EXPECT_EQ(GetLastError(), 42u);
  // Starting at 1 means that a zero can only have come from the thread.
  DWORD seenByOther = 1;
  std::thread([&] { seenByOther = GetLastError(); }).join();
  EXPECT_EQ(seenByOther, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), 42u);
}
