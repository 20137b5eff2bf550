// A block from the platform's heap that frees itself, for the unit's temporary rows and headers.
#pragma once

#include <memory>

#include "SysUtils.hpp"

namespace Zeljpeg::detail {

struct FreeMemDeleter {
  void operator()(void* p) const { ZelPlatform::SysUtils::FreeMem(p); }
};

template <class T>
using HeapBlock = std::unique_ptr<T, FreeMemDeleter>;

}  // namespace Zeljpeg::detail
