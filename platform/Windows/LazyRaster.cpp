/*
 * Looks up cairo and FreeType functions by name, opening each library at most once and aborting
 * with a message on stderr when a library or symbol is missing.
 */
#include "LazyRaster.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace ZelPlatform::Windows::detail {

namespace {
void* Open(const char* soname) {
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_GLOBAL);
  if (!handle) {
    std::fprintf(stderr, "zel_platform: cannot load %s: %s\n", soname, ::dlerror());
    std::abort();
  }
  return handle;
}
}  // namespace

void* RasterSymbol(RasterLibrary library, const char* name) {
  static void* cairo = nullptr;
  static void* freetype = nullptr;
  static std::once_flag cairoOnce, freetypeOnce;
  void* handle;
  if (library == RasterLibrary::Cairo) {
    // call_once makes concurrent first callers wait until the handle is stored, so the read after
    // it needs no lock.
    std::call_once(cairoOnce, [] { cairo = Open("libcairo.so.2"); });
    handle = cairo;
  } else {
    std::call_once(freetypeOnce, [] { freetype = Open("libfreetype.so.6"); });
    handle = freetype;
  }
  void* symbol = ::dlsym(handle, name);
  if (!symbol) {
    std::fprintf(stderr, "zel_platform: %s lacks %s\n", library == RasterLibrary::Cairo ? "libcairo" : "libfreetype",
                 name);
    std::abort();
  }
  return symbol;
}

}  // namespace ZelPlatform::Windows::detail
