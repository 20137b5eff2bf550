// The ownership types of the platform header and the checked size of pixel blocks.
#include <limits>

#include "GdiFixture.hpp"

namespace WinTest {
namespace {

using OwnershipTest = GdiTest;

TEST_F(OwnershipTest, EachTypeReleasesWhatItHoldsAndGivesUpWhatIsReleased) {
  const std::size_t objects = GdiObjectsAlive(), blocks = GlobalBlocksAlive();
  {
    UniqueGlobal block(GlobalAlloc(GHND, 16));
    UniqueGdiObject bitmap(CreateBitmap(2, 2, 1, 32, nullptr));
    UniqueDC memory(CreateCompatibleDC(0));
    UniqueScreenDC screen(GetDC(0));
    UniqueRecordingDC recording(CreateEnhMetaFile(0, nullptr, nullptr, nullptr));
    ASSERT_TRUE(block && bitmap && memory && screen && recording);
    EXPECT_EQ(GlobalBlocksAlive(), blocks + 1);
    EXPECT_EQ(GdiObjectsAlive(), objects + 4);
  }
  EXPECT_EQ(GlobalBlocksAlive(), blocks);
  EXPECT_EQ(GdiObjectsAlive(), objects);

  UniqueGdiObject brush(CreateSolidBrush(RGB(1, 2, 3)));
  const HBRUSH handle = brush.Release();
  EXPECT_FALSE(brush);
  EXPECT_EQ(GetObjectType(handle), static_cast<DWORD>(OBJ_BRUSH));  // still alive: given up, not freed
  UniqueGdiObject again(handle);
  UniqueGdiObject moved(std::move(again));
  moved.Reset(CreateSolidBrush(0));  // frees the first brush, holds the second
  EXPECT_EQ(GetObjectType(handle), 0u);
  EXPECT_EQ(GdiObjectsAlive(), objects + 1);
}

TEST_F(OwnershipTest, LockAndSelectionGuardsUndoOnlyWhatTheyDid) {
  UniqueGlobal block(GlobalAlloc(GHND, 8));
  {
    const GlobalLockGuard<std::uint8_t> lock(block.Get());
    ASSERT_TRUE(lock.Locked());
    EXPECT_EQ(lock.Get()[7], 0);
  }
  EXPECT_FALSE(GlobalUnlock(block.Get()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));  // the guard unlocked it
  UniqueGlobal empty(GlobalAlloc(GHND, 0));
  { EXPECT_TRUE(GlobalLockGuard<>(empty.Get()).Locked()); }  // locked, at no address
  EXPECT_FALSE(GlobalLockGuard<>(0x7777).Locked());

  UniqueDC dc(CreateCompatibleDC(0));
  UniqueGdiObject brush(CreateSolidBrush(RGB(9, 9, 9)));
  const HGDIOBJ original = GetCurrentObject(dc.Get(), OBJ_BRUSH);
  {
    const SelectionGuard selected(dc.Get(), brush.Get());
    EXPECT_TRUE(selected.Selected());
    EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_BRUSH), brush.Get());
    const SelectionGuard refused(dc.Get(), 0x7777);
    EXPECT_FALSE(refused.Selected());
  }
  EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_BRUSH), original);
}

TEST(PixelSizeTest, SizesBeyondTheHostLimitAreRefusedWithoutWrapping) {
  struct Case {
    std::int64_t width, height;
    unsigned bits;
    std::uint64_t header;
    std::optional<std::uint64_t> expected;
  };
  const std::int64_t maxInt = std::numeric_limits<std::int32_t>::max();
  const Case cases[] = {
      {1, 1, 1, 0, 4},
      {3, 2, 24, 0, 24},       // rows padded to four bytes
      {33, 1, 1, 54, 8 + 54},  // headers added
      {0, 5, 24, 0, 0},
      {-1, 1, 24, 0, std::nullopt},
      {1, -1, 24, 0, std::nullopt},
      {0x1FFFFFFF, 1, 32, 0, 0x7FFFFFFC},    // the largest row that fits
      {0x1FFFFFFF, 1, 32, 4, std::nullopt},  // its headers do not
      {0x20000000, 1, 32, 0, std::nullopt},
      {0x4000, 0x8000, 32, 0, std::nullopt},  // 2^31 bytes: one too many
      {maxInt, maxInt, 32, 0, std::nullopt},  // would wrap in 64 bits times 4 bytes
      {16, 16, 32, 0x7FFFFFFF, std::nullopt},
      {0, 0, 8, 0x7FFFFFFF, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PixelBlockBytes(c.width, c.height, c.bits, c.header), c.expected)
        << c.width << " x " << c.height << " at " << c.bits << " + " << c.header;
  }
}

}  // namespace
}  // namespace WinTest
