// Running a package's units, and the start-up of package libraries linked into programs.
#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "Packages.hpp"

namespace ZelPlatform::Packages {

namespace {
// Never destroyed: libraries destroy their start-ups late in program exit.
std::vector<TPackageStartup*>& Startups() {
  // Allocated once and never freed, so a start-up destroyed during program exit can still erase
  // itself from the list.
  static auto* startups = new std::vector<TPackageStartup*>;
  return *startups;
}

// Null means a new start-up runs its units at once. Being per thread, a list set by one thread's
// load does not divert start-ups constructed on another thread.
thread_local std::vector<TPackageStartup*>* collecting = nullptr;
}  // namespace

namespace detail {

std::string CurrentExceptionMessage() {
  try {
    throw;
  } catch (const SysUtils::Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    // Reached by thrown values outside both hierarchies, such as an int, for which the type name
    // is all there is to report.
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return "an unknown exception";
    int status = 0;
    char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    const std::string text = "an exception of type " + std::string(status == 0 && name ? name : type->name());
    // The demangled name is a malloc buffer. The text already holds a copy, and freeing null after
    // a failed demangling does nothing.
    std::free(name);
    return text;
  }
}

void InitializeUnits(const TPackageInfo& info) {
  std::size_t done = 0;
  std::string failure;
  try {
    // After a throw, `done` is the index of the failed unit. If unit 2 of 4 throws, the loop below
    // finalises 1 and 0, but not 2.
    for (; done < info.UnitCount; ++done)
      if (info.Units[done].Initialize) info.Units[done].Initialize();
    return;
  } catch (...) {
    failure = SysUtils::Format("initialization of unit %s failed: %s", info.Units[done].Name, CurrentExceptionMessage());
  }
  // The initialisation's failure is the one to report; later failures of finalisations are not.
  while (done-- > 0) {
    try {
      if (info.Units[done].Finalize) info.Units[done].Finalize();
    } catch (...) {}
  }
  throw EPackageError(failure);
}

std::string FinalizeUnits(const TPackageInfo& info) {
  std::string failure;
  // The test comes before the decrement takes effect, so a package with no units runs no step and
  // the unsigned index stays in range.
  for (std::size_t i = info.UnitCount; i-- > 0;) {
    try {
      if (info.Units[i].Finalize) info.Units[i].Finalize();
    } catch (...) {
      if (failure.empty())
        failure = SysUtils::Format("finalization of unit %s failed: %s", info.Units[i].Name, CurrentExceptionMessage());
    }
  }
  return failure;
}

TPackageStartup* FindStartup(HMODULE module) {
  for (TPackageStartup* s : Startups())
    if (Classes::FindModuleHandle(s->Info()) == module) return s;
  return nullptr;
}

TPackageStartup* FindStartup(std::string_view packageName) {
  for (TPackageStartup* s : Startups())
    if (SysUtils::SameText(s->Info()->Name, packageName)) return s;
  return nullptr;
}

std::vector<TPackageStartup*>* CollectingStartups() { return collecting; }
void SetCollectingStartups(std::vector<TPackageStartup*>* list) { collecting = list; }

}  // namespace detail

TPackageStartup::TPackageStartup(const TPackageInfo* Info) : FInfo(Info) {
  Startups().push_back(this);
  if (collecting) {
    collecting->push_back(this);
    return;
  }
  InitializeUnits();
}

TPackageStartup::~TPackageStartup() {
  // LoadPackage runs its own package's units without setting this flag, so units that
  // UnloadPackage finalised are not finalised again here.
  if (FUnitsInitialized) (void)detail::FinalizeUnits(*FInfo);
  std::erase(Startups(), this);
}

void TPackageStartup::InitializeUnits() {
  if (FUnitsInitialized) return;
  // The flag is set only on success. After a throw the units are already rolled back, and the
  // destructor must leave them alone.
  detail::InitializeUnits(*FInfo);
  FUnitsInitialized = true;
}

}  // namespace ZelPlatform::Packages
