/*
 * Turns a library name and a function name into an address, keeping one handle per library name in
 * a map guarded by a mutex.
 */
#include "LazyLibrary.hpp"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

#include "SysUtils.hpp"

namespace ZelPlatform::Windows::detail {

void* LazySymbol(const char* soname, const char* name) {
  static std::mutex lock;
  static std::map<std::string, void*> loaded;  // kept for the process: the pointers stay valid
  void* handle;
  {
    const std::lock_guard<std::mutex> guard(lock);
    void*& slot = loaded[soname];
    // A failed load leaves the slot null, so the next call for that library tries dlopen again.
    if (!slot) {
      slot = ::dlopen(soname, RTLD_NOW | RTLD_GLOBAL);
      if (!slot) {
        const char* why = ::dlerror();
        throw SysUtils::Exception(std::string("Cannot load ") + soname + ": " + (why ? why : "not found"));
      }
    }
    handle = slot;
  }
  void* symbol = ::dlsym(handle, name);
  if (!symbol) throw SysUtils::Exception(std::string(soname) + " has no " + name);
  return symbol;
}

}  // namespace ZelPlatform::Windows::detail
