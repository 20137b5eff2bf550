/*
 * Small helpers for file extensions, ASCII case folding that ignores the locale, and allocation on
 * top of malloc and free, where GetMem reports failure by throwing.
 */
#include "SysUtils.hpp"

#include <cstdlib>
#include <new>

namespace ZelPlatform::SysUtils {

std::string ExtractFileExt(std::string_view fileName) {
  // Separators are searched for along with the period, so a slash after it is found first:
  // dir.d/file has no extension.
  const std::size_t pos = fileName.find_last_of("./\\");
  if (pos == std::string_view::npos || fileName[pos] != '.') return {};
  return std::string(fileName.substr(pos));
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

void* GetMem(std::size_t size) {
  if (size == 0) return nullptr;
  if (size > MaxAllocSize) throw EOutOfMemory();
  void* block = std::malloc(size);
  if (!block) throw EOutOfMemory();
  return block;
}

void FreeMem(void* block) noexcept { std::free(block); }

}  // namespace ZelPlatform::SysUtils
