// A table that hands out 32-bit handles for objects of one kind and counts the live ones.
// Handles are not reused until 2^24 - 1 more have been handed out, and never while alive, so a stale
// handle is recognised.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace ZelPlatform::Windows::detail {

template <class T>
class HandleTable {
 public:
  // `tag` goes into the top bits, so that handles of different kinds never coincide.
  explicit HandleTable(std::uint32_t tag) : FTag(tag << 24) {}

  // Returns 0 (no handle) when every handle of this kind is in use.
  std::uint32_t Add(std::unique_ptr<T> object) {
    if (FObjects.size() >= 0x00FFFFFF) return 0;
    std::uint32_t handle;
    do {
      // After the counter wraps, handles still alive are skipped, never handed out twice.
      handle = FTag | FNext;
      FNext = (FNext & 0x00FFFFFF) == 0x00FFFFFF ? 1 : FNext + 1;
    } while (FObjects.count(handle) != 0);
    FObjects.emplace(handle, std::move(object));
    return handle;
  }
  T* Find(std::uint32_t handle) const {
    auto it = FObjects.find(handle);
    return it == FObjects.end() ? nullptr : it->second.get();
  }
  bool Remove(std::uint32_t handle) { return FObjects.erase(handle) != 0; }
  std::size_t Count() const { return FObjects.size(); }
  // Calls f(handle, object) for every live object, in no particular order.
  template <class F>
  void ForEach(F&& f) const {
    for (const auto& [handle, object] : FObjects) f(handle, *object);
  }

 private:
  std::uint32_t FTag;
  std::uint32_t FNext = 1;
  std::unordered_map<std::uint32_t, std::unique_ptr<T>> FObjects;
};

}  // namespace ZelPlatform::Windows::detail
