// Module resources: the table of modules, the table of resources registered by them, and
// TResourceStream.
#include "Resources.hpp"

#include <dlfcn.h>
#include <link.h>

#include <charconv>
#include <mutex>
#include <vector>

namespace ZelPlatform::Classes {

namespace {

// Gives loaded modules small numeric handles and finds registered data by module, type, and name
// or number. A TResourceRegistration adds one row when built and removes it when destroyed;
// FindResourceData and the stream constructors search the rows. Both tables share one
// non-recursive mutex, so functions that need a handle obtain it before locking for the rows. Rows
// keep the caller's data pointer and lookups hand the same one out, so the bytes must outlive
// both.
struct Module {
  const void* key;  // the loader's record of the module
};

// `byId` tells which of `name` and `id` is the key; lookups ignore the other.
struct Resource {
  std::size_t serial;
  HINST module;
  std::string type;
  bool byId;
  std::string name;
  Integer id;
  const void* data;
  std::size_t size;
};

struct Tables {
  std::mutex lock;
  std::vector<Module> modules;  // handle i + 1
  std::vector<Resource> resources;
  std::size_t nextSerial = 1;
};

Tables& GetTables() {
  static Tables* tables = new Tables();  // lives until the very end: libraries unregister late
  return *tables;
}

// The caller holds the lock. Modules are never removed from the table, so a handle keeps its
// meaning: the first key seen gets 1, the next new one 2, and 0 is left to mean no module.
HINST HandleOfKey(Tables& t, const void* key) {
  for (std::size_t i = 0; i < t.modules.size(); ++i)
    if (t.modules[i].key == key) return static_cast<HINST>(i + 1);
  if (t.modules.size() >= 0xFFFFFFFEu) return 0;
  t.modules.push_back(Module{key});
  return static_cast<HINST>(t.modules.size());
}

const void* MainProgramKey() {
  void* self = dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
  if (!self) return nullptr;
  link_map* map = nullptr;
  const void* key = dlinfo(self, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
  // This gives back only the reference taken above; the main program stays loaded, so its record
  // remains valid as a key.
  dlclose(self);
  return key;
}

// "#123" names the identifier 123.
bool NameIsId(const std::string& name, Integer& id) {
  if (name.size() < 2 || name[0] != '#') return false;
  const char* first = name.data() + 1;
  const char* last = name.data() + name.size();
  const auto [end, error] = std::from_chars(first, last, id);
  // The digits must run to the end: "#12x" stops at x and counts as a plain name, as do "#-5" and
  // a number too large for Integer. `id` may have been changed even when the result is false.
  return error == std::errc() && end == last && id >= 0;
}

bool Find(HINST instance, const std::string& type, bool byId, const std::string& name, Integer id, const void*& data,
          std::size_t& size) {
  // Must come before the guard, because MainInstance takes the same mutex and would block forever.
  if (instance == 0) instance = MainInstance();
  Tables& t = GetTables();
  std::lock_guard<std::mutex> guard(t.lock);
  // Rows are in registration order, so the earliest of several equal resources wins. When none
  // matches, `data` and `size` stay untouched.
  for (const Resource& r : t.resources) {
    if (r.module != instance || r.byId != byId || !SysUtils::SameText(r.type, type)) continue;
    if (byId ? r.id == id : SysUtils::SameText(r.name, name)) {
      data = r.data;
      size = r.size;
      return true;
    }
  }
  return false;
}

std::size_t Register(const void* anchor, const char* type, bool byId, const char* name, Integer id, const void* data,
                     std::size_t size, HINST& module) {
  // Also locks the tables itself, so it has to finish before the guard below.
  module = FindModuleHandle(anchor);
  Tables& t = GetTables();
  std::lock_guard<std::mutex> guard(t.lock);
  const std::size_t serial = t.nextSerial++;
  // Null strings are stored as empty ones, since std::string cannot be built from a null pointer.
  t.resources.push_back(
      Resource{serial, module, type ? type : "", byId, byId ? std::string() : (name ? name : ""), id, data, size});
  return serial;
}

}  // namespace

HINST FindModuleHandle(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  // The loader's record is the same for each address within one module, so any object defined
  // there can serve as the anchor.
  if (!address || dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map) return 0;
  Tables& t = GetTables();
  std::lock_guard<std::mutex> guard(t.lock);
  return HandleOfKey(t, map);
}

HINST MainInstance() {
  // The key is looked up once, on the first call; the handle is fetched from the table each time.
  static const void* key = MainProgramKey();
  if (!key) return 0;
  Tables& t = GetTables();
  std::lock_guard<std::mutex> guard(t.lock);
  return HandleOfKey(t, key);
}

TResourceRegistration::TResourceRegistration(const void* anchor, const char* type, const char* name, const void* data,
                                             std::size_t size) {
  Integer id = 0;
  const std::string text = name ? name : "";
  // A name such as "#7" is entered under the number 7, so a search by 7 and one by "#7" both find
  // it.
  const bool byId = NameIsId(text, id);
  FSerial = Register(anchor, type, byId, name, id, data, size, FModule);
}

TResourceRegistration::TResourceRegistration(const void* anchor, const char* type, Integer id, const void* data,
                                             std::size_t size) {
  FSerial = Register(anchor, type, true, nullptr, id, data, size, FModule);
}

TResourceRegistration::~TResourceRegistration() {
  Tables& t = GetTables();
  std::lock_guard<std::mutex> guard(t.lock);
  // Matched by serial, not by type and name, so that another registration with equal names keeps
  // its row.
  std::erase_if(t.resources, [this](const Resource& r) { return r.serial == FSerial; });
}

bool FindResourceData(HINST instance, const std::string& type, const std::string& name, const void*& data,
                      std::size_t& size) {
  Integer id = 0;
  // The same reading of "#" names as at registration, so that both sides agree on the kind of key.
  if (NameIsId(name, id)) return Find(instance, type, true, std::string(), id, data, size);
  return Find(instance, type, false, name, 0, data, size);
}

bool FindResourceData(HINST instance, const std::string& type, Integer id, const void*& data, std::size_t& size) {
  return Find(instance, type, true, std::string(), id, data, size);
}

// ---- TResourceStream ----

const TClassInfo* TResourceStream::StaticClassInfo() {
  static const TClassInfo info{"TResourceStream", TStream::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

TResourceStream::TResourceStream(HINST Instance, const std::string& ResName, const std::string& ResType) {
  const void* data = nullptr;
  std::size_t size = 0;
  if (!FindResourceData(Instance, ResType, ResName, data, size))
    throw EResNotFound(SysUtils::Format("Resource %s not found", ResName));
  // The cast only satisfies SetPointer's parameter; the registered bytes are const, which is why
  // Write is refused.
  SetPointer(const_cast<void*>(data), static_cast<Int64>(size));
}

TResourceStream::TResourceStream(HINST Instance, Integer ResID, const std::string& ResType) {
  const void* data = nullptr;
  std::size_t size = 0;
  if (!FindResourceData(Instance, ResType, ResID, data, size))
    throw EResNotFound(SysUtils::Format("Resource %d not found", ResID));
  SetPointer(const_cast<void*>(data), static_cast<Int64>(size));
}

// Throws whatever the count, even for zero bytes.
Integer TResourceStream::Write(const void* /*buffer*/, Integer /*count*/) {
  throw EStreamError("Can't write to a read-only resource stream");
}

}  // namespace ZelPlatform::Classes
