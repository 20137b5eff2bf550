// Libraries that the platform loads when a program first calls one of their functions, not when
// the program starts: SQLite (the database layer), libpng (PNG pictures) and the X protocol
// library (windows on an X server). A command that never opens a database, reads a PNG or shows a
// window does not pay for loading and linking them. Each unit that calls such a library includes
// its header (LazySqlite.hpp, LazyPng.hpp, LazyXcb.hpp) after the library's own, which routes
// every call through a pointer resolved once, on first use.
#pragma once

namespace ZelPlatform::Windows::detail {

// The address of `name` in the shared library `soname`, which is loaded on the first call (once
// for the process). A library or a symbol that is not there raises SysUtils::Exception naming it.
void* LazySymbol(const char* soname, const char* name);

namespace {
// The pointer of one call site (Site, a type of its own), resolved on the site's first call. In an
// unnamed namespace, the pointer and its guard stay inside the library that calls: as a static of
// an inline function they would be exported symbols that the dynamic loader binds at every start.
template <class Function, class Site>
Function LazyFunction(const char* soname, const char* name) {
  static const Function fn = reinterpret_cast<Function>(LazySymbol(soname, name));
  return fn;
}
}  // namespace

}  // namespace ZelPlatform::Windows::detail

// The function `name` of the library `soname`, as a pointer of its own type.
#define ZEL_LAZY_CALL(soname, name) \
  (::ZelPlatform::Windows::detail::LazyFunction<decltype(&::name), decltype([] {})>(soname, #name))
