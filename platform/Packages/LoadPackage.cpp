// LoadPackage and UnloadPackage: package libraries in and out of memory, with their units
// initialised and finalised around it.
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>

#include "Packages.hpp"

namespace ZelPlatform::Packages {

namespace {

struct LoadedPackage {
  HMODULE module;
  void* library;
  const TPackageInfo* info;
  std::string fileName;
};

// Never destroyed: the exit handler below still needs it.
std::vector<LoadedPackage>& Loaded() {
  static auto* loaded = new std::vector<LoadedPackage>;
  return *loaded;
}

LoadedPackage* FindLoaded(HMODULE module) {
  for (LoadedPackage& p : Loaded())
    if (p.module == module) return &p;
  return nullptr;
}

LoadedPackage* FindLoaded(std::string_view name) {
  for (LoadedPackage& p : Loaded())
    if (SysUtils::SameText(p.info->Name, name)) return &p;
  return nullptr;
}

std::string DlError() {
  const char* e = dlerror();
  return e ? e : "unknown error";
}

// A library reference from dlopen, closed on destruction unless it was kept.
class LibraryRef {
 public:
  explicit LibraryRef(void* library) : FLibrary(library) {}
  ~LibraryRef() {
    if (FLibrary) dlclose(FLibrary);
  }
  LibraryRef(const LibraryRef&) = delete;
  LibraryRef& operator=(const LibraryRef&) = delete;
  void* Get() const { return FLibrary; }
  void* Keep() { return std::exchange(FLibrary, nullptr); }

 private:
  void* FLibrary;
};

// Start-ups collect, rather than run, while the library is being loaded.
class CollectStartups {
 public:
  explicit CollectStartups(std::vector<TPackageStartup*>& list) { detail::SetCollectingStartups(&list); }
  ~CollectStartups() { detail::SetCollectingStartups(nullptr); }
  CollectStartups(const CollectStartups&) = delete;
  CollectStartups& operator=(const CollectStartups&) = delete;
};

bool AlreadyInMemory(const std::string& fileName) {
  void* library = dlopen(fileName.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!library) return false;
  dlclose(library);
  return true;
}

// The package description that `library` exports itself (not one of a library it depends on).
TGetPackageInfo OwnPackageExport(void* library) {
  void* symbol = dlsym(library, PackageInfoExport);
  if (!symbol) return nullptr;
  link_map* own = nullptr;
  link_map* holder = nullptr;
  Dl_info info{};
  if (dlinfo(library, RTLD_DI_LINKMAP, &own) != 0 ||
      dladdr1(symbol, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) == 0 || holder != own)
    return nullptr;
  return reinterpret_cast<TGetPackageInfo>(symbol);
}

bool ValidInfo(const TPackageInfo* info) {
  if (!info || !info->Name || !*info->Name || (info->UnitCount != 0 && !info->Units)) return false;
  return std::all_of(info->Units, info->Units + info->UnitCount,
                     [](const TPackageUnit& u) { return u.Name != nullptr; });
}

void UnloadAtExit() {
  while (!Loaded().empty()) {
    try {
      UnloadPackage(Loaded().back().module);
    } catch (const std::exception&) {
      // Nothing is left to report to at exit.
    }
  }
}

}  // namespace

HMODULE LoadPackage(const std::string& FileName) {
  const auto fail = [&FileName](const std::string& why) {
    return EPackageError(SysUtils::Format("Cannot load package %s: %s", FileName, why));
  };
  if (FileName.empty()) throw EPackageError("Cannot load a package without a file name");

  // A bare name is looked up by the loader among the installed libraries; a file named by its path
  // may be anything.
  if (FileName.find('/') != std::string::npos)
    if (const std::string why = detail::LibraryFileRefusal(FileName); !why.empty()) throw fail(why);
  const bool wasInMemory = AlreadyInMemory(FileName);
  std::vector<TPackageStartup*> startups;
  void* opened = nullptr;
  {
    CollectStartups collect(startups);
    dlerror();
    opened = dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (!opened) throw fail(DlError());
  LibraryRef library(opened);
  // Whatever a library that turns out not to load as a package registered on its own is
  // withdrawn before it leaves memory, unless it was in memory before this call.
  const auto refuse = [&](const std::string& why, HMODULE module) {
    if (!wasInMemory && module != 0) NotifyModuleUnload(module);
    return fail(why);
  };

  const TGetPackageInfo getInfo = OwnPackageExport(library.Get());
  if (!getInfo) {
    link_map* map = nullptr;
    const HMODULE module =
        dlinfo(library.Get(), RTLD_DI_LINKMAP, &map) == 0 && map ? Classes::FindModuleHandle(map->l_ld) : 0;
    throw refuse(SysUtils::Format("the library does not export %s, so it is not a package", PackageInfoExport), module);
  }
  const HMODULE module = Classes::FindModuleHandle(reinterpret_cast<const void*>(getInfo));
  const TPackageInfo* info = getInfo();
  if (!ValidInfo(info)) throw refuse("its package description is incomplete", module);

  if (FindLoaded(module)) throw fail("the package is loaded already");
  if (const TPackageStartup* s = detail::FindStartup(module); s && s->UnitsInitialized())
    throw fail("the package is linked into the program");
  if (const LoadedPackage* other = FindLoaded(info->Name))
    throw refuse(SysUtils::Format("a package named %s is loaded already from %s", info->Name, other->fileName), module);
  if (const TPackageStartup* s = detail::FindStartup(info->Name); s && s->UnitsInitialized())
    throw refuse(SysUtils::Format("a package named %s is linked into the program", info->Name), module);

  try {
    // Package libraries that this one pulled in as ordinary dependencies start as if linked.
    for (TPackageStartup* s : startups)
      if (Classes::FindModuleHandle(s->Info()) != module) s->InitializeUnits();
    detail::InitializeUnits(*info);
  } catch (const std::exception& e) {
    // Only platform exceptions reach here (InitializeUnits copies the unit's message), so the
    // exception object outlives the library.
    throw refuse(e.what(), module);
  }

  Loaded().push_back(LoadedPackage{module, library.Keep(), info, FileName});
  // Handlers run in reverse order of registration and after every library's static objects that
  // were made before, so this one unloads the packages while their libraries are still intact.
  std::atexit(UnloadAtExit);
  return module;
}

void UnloadPackage(HMODULE Module) {
  LoadedPackage* found = FindLoaded(Module);
  if (!found) throw EPackageError(SysUtils::Format("Cannot unload module %u: it is not a loaded package", Module));
  const LoadedPackage package = *found;
  const std::string failure = detail::FinalizeUnits(*package.info);
  NotifyModuleUnload(Module);
  std::erase_if(Loaded(), [Module](const LoadedPackage& p) { return p.module == Module; });
  dlclose(package.library);
  if (!failure.empty())
    throw EPackageError(SysUtils::Format("Package %s was unloaded, but %s", package.fileName, failure));
}

const TPackageInfo* GetPackageInfo(HMODULE Module) {
  const LoadedPackage* p = FindLoaded(Module);
  return p ? p->info : nullptr;
}

std::vector<HMODULE> LoadedPackages() {
  std::vector<HMODULE> result;
  for (const LoadedPackage& p : Loaded()) result.push_back(p.module);
  return result;
}

void RegisterPackage(HMODULE Module) {
  const LoadedPackage* p = FindLoaded(Module);
  if (!p) throw EPackageError(SysUtils::Format("Cannot register module %u: it is not a loaded package", Module));
  Classes::TRegistrationJournal journal;
  for (std::size_t i = 0; i < p->info->UnitCount; ++i) {
    const TPackageUnit& unit = p->info->Units[i];
    if (!unit.Register) continue;
    try {
      unit.Register();
    } catch (...) {
      // The message is copied before anything is withdrawn: the exception's code is the package's.
      const std::string why = detail::CurrentExceptionMessage();
      journal.Undo();
      throw EPackageError(
          SysUtils::Format("Registration of package %s failed in unit %s: %s", p->info->Name, unit.Name, why));
    }
  }
}

}  // namespace ZelPlatform::Packages
