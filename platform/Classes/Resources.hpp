// Module resources: data embedded in a module (the package library, a program, a test) under a
// type and a name or a numeric identifier, and the stream that reads one.
//
// A module is a loaded program or shared library. Its handle is a 32-bit number handed out by the
// table of modules that have been asked about; 0 stands for the program itself. Resources are put
// into a module by the build helper zel_add_resource (cmake/Resources.cmake), which compiles them
// into the module with a TResourceRegistration that enters them in the table of resources when the
// module is loaded and withdraws them when it is unloaded.
#pragma once

#include <cstddef>
#include <string>

#include "Classes.hpp"
#include "SysUtils.hpp"

namespace ZelPlatform::Classes {

using HINST = SysUtils::Cardinal;
using HMODULE = HINST;

// The resource that was asked for is not in the module.
class EResNotFound : public SysUtils::Exception {
 public:
  using SysUtils::Exception::Exception;
};

// The module that holds `address` (code or data of a loaded module); 0 when none does.
HINST FindModuleHandle(const void* address);
// The program's own module.
HINST MainInstance();

namespace detail {
// One byte in every module that includes this header; hidden, so that each module has its own.
[[gnu::visibility("hidden")]] inline const char ModuleAnchor = 0;
}  // namespace detail

// The module of the code that calls it: the program in a program, the library in a library.
[[gnu::visibility("hidden")]] inline HINST HInstance() { return FindModuleHandle(&detail::ModuleAnchor); }

// Enters a resource of the module that holds `anchor`, for as long as the object lives. The data is
// not copied: it must stay as long as the registration. Names and types compare without regard to
// ASCII case; a name of the form "#123" stands for the identifier 123.
class TResourceRegistration {
 public:
  TResourceRegistration(const void* anchor, const char* type, const char* name, const void* data, std::size_t size);
  TResourceRegistration(const void* anchor, const char* type, SysUtils::Integer id, const void* data, std::size_t size);
  ~TResourceRegistration();
  TResourceRegistration(const TResourceRegistration&) = delete;
  TResourceRegistration& operator=(const TResourceRegistration&) = delete;

 private:
  HINST FModule;
  std::size_t FSerial;
};

// Looks a resource up; false when the module holds none of that type and name (or identifier).
bool FindResourceData(HINST instance, const std::string& type, const std::string& name, const void*& data,
                      std::size_t& size);
bool FindResourceData(HINST instance, const std::string& type, SysUtils::Integer id, const void*& data,
                      std::size_t& size);

// A read-only stream over a resource of a module. A resource that the module does not hold raises
// EResNotFound "Resource %s not found" with the name (or the identifier in decimal).
class TResourceStream : public TCustomMemoryStream {
 public:
  TResourceStream(HINST Instance, const std::string& ResName, const std::string& ResType);
  TResourceStream(HINST Instance, SysUtils::Integer ResID, const std::string& ResType);
  static const TClassInfo* StaticClassInfo();
  const TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  // Raises EStreamError "Can't write to a read-only resource stream".
  Integer Write(const void* buffer, Integer count) override;
};

}  // namespace ZelPlatform::Classes
