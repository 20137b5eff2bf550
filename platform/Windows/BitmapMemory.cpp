// Pixel blocks of device-dependent bitmaps (large ones kept in a small pool for reuse), the screen
// surface, and the bitmap a context draws into.
#include <cstring>
#include <new>

#include "GdiInternal.hpp"

namespace ZelPlatform::Windows::gdi {

namespace {

// Large pixel blocks of deleted bitmaps are kept for a while and handed to the next bitmap of about
// the same size, so that making and deleting big bitmaps in turn does not map fresh memory each time.
class BlockPool {
 public:
  static constexpr std::size_t kMinBlock = Windows::detail::kLargeBlock;
  static constexpr std::size_t kMaxKept = 256u << 20;

  // `zeroed` says whether the block is fresh from the system, which maps it filled with zeros.
  std::uint8_t* Take(std::size_t bytes, std::size_t& capacity, bool& zeroed) {
    zeroed = false;
    if (bytes >= kMinBlock) {
      for (std::size_t i = 0; i < FBlocks.size(); ++i) {
        if (FBlocks[i].second >= bytes && FBlocks[i].second - bytes <= bytes / 4) {
          std::uint8_t* p = FBlocks[i].first;
          capacity = FBlocks[i].second;
          FKept -= capacity;
          FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(i));
          return p;
        }
      }
    }
    // No kept block fits a large request: the kept ones go back first, so the pool never raises
    // the peak.
    if (bytes >= kMinBlock) Clear();
    capacity = bytes;
    if (bytes >= kMinBlock) {
      zeroed = true;
      return static_cast<std::uint8_t*>(Windows::detail::MapLargeBlock(bytes));
    }
    return new (std::nothrow) std::uint8_t[bytes];
  }
  void Give(std::uint8_t* p, std::size_t capacity) {
    if (!p) return;
    if (capacity < kMinBlock) {
      delete[] p;
      return;
    }
    if (capacity > kMaxKept) {
      Windows::detail::UnmapLargeBlock(p, capacity);
      return;
    }
    while (!FBlocks.empty() && (FKept + capacity > kMaxKept || FBlocks.size() >= 2)) {
      FKept -= FBlocks.front().second;
      Windows::detail::UnmapLargeBlock(FBlocks.front().first, FBlocks.front().second);
      FBlocks.erase(FBlocks.begin());
    }
    FBlocks.emplace_back(p, capacity);
    FKept += capacity;
  }
  void Clear() {
    // Blocks from kMinBlock up are mapped whole-image blocks.
    for (auto& block : FBlocks) Windows::detail::UnmapLargeBlock(block.first, block.second);
    FBlocks.clear();
    FKept = 0;
  }

 private:
  std::vector<std::pair<std::uint8_t*, std::size_t>> FBlocks;
  std::size_t FKept = 0;
};

BlockPool& Pool() {
  static auto* pool = new BlockPool;
  return *pool;
}

}  // namespace

Bitmap::~Bitmap() { Pool().Give(bits.release(), capacity); }

std::unique_ptr<Bitmap> MakeBitmap(int width, int height, int bpp, bool zero) {
  if (width <= 0 || height <= 0 || !FormatFor(bpp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::optional<std::uint64_t> size = PixelBlockBytes(width, height, static_cast<unsigned>(bpp));
  if (!size) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto b = std::make_unique<Bitmap>();
  b->width = width;
  b->height = height;
  b->bpp = bpp;
  b->format = FormatFor(bpp);
  b->stride = static_cast<std::size_t>(DibRowBytes(width, static_cast<unsigned>(bpp)));
  const auto bytes = static_cast<std::size_t>(*size);
  bool zeroed = false;
  b->bits.reset(Pool().Take(bytes, b->capacity, zeroed));
  if (!b->bits) {
    b->capacity = 0;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A block fresh from the system is zeros already: writing them again would cost a pass over
  // the whole picture.
  if (zero && !zeroed) std::memset(b->bits.get(), 0, bytes);
  return b;
}

Bitmap& ScreenBitmap() {
  static std::unique_ptr<Bitmap>* screen = new std::unique_ptr<Bitmap>;
  const DisplayInfo& d = Display();
  if (!*screen || (*screen)->bpp != d.bpp || (*screen)->width != d.width || (*screen)->height != d.height) {
    *screen = MakeBitmap(d.width, d.height, d.bpp);
  }
  return **screen;
}

Bitmap* TargetBitmap(DeviceContext& dc) {
  switch (dc.kind) {
    case DcKind::Screen: return &ScreenBitmap();
    case DcKind::Memory: return Bitmaps().Find(dc.state.bitmap);
    case DcKind::Metafile: return nullptr;
  }
  return nullptr;
}

}  // namespace ZelPlatform::Windows::gdi
