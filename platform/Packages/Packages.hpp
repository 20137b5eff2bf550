// Packages: shared libraries that hold units and are loaded at run time (by a design environment,
// or by a program that chooses its packages), as well as linked into programs the ordinary way.
//
// A package library describes itself with a TPackageInfo: its name and its units in the order they
// are initialised. ZEL_DEFINE_PACKAGE exports the description and arranges the units' start-up:
//   * linked into a program, the library initialises its units when it is loaded with the program
//     and finalises them in reverse order at exit;
//   * loaded by LoadPackage, the library's units are initialised by LoadPackage once the library is
//     in memory, where a failure can be reported, and finalised by UnloadPackage.
// Either way each unit is initialised once. Unloading withdraws whatever the package's classes are
// registered for: the form reader's classes, the palette and everything a module unload procedure
// (AddModuleUnloadProc) withdraws, such as picture formats.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Classes.hpp"
#include "SysUtils.hpp"

namespace ZelPlatform::Packages {

using Classes::HMODULE;

// One unit of a package. Initialize and Finalize may be null; Register is the unit's design-time
// registration, null when the unit registers nothing on the palette.
struct TPackageUnit {
  const char* Name;
  void (*Initialize)();
  void (*Finalize)();
  void (*Register)();
};

struct TPackageInfo {
  const char* Name;
  const TPackageUnit* Units;  // in initialisation order
  std::size_t UnitCount;
};

// The exported function that makes a shared library a package: extern "C", no arguments, returning
// a const TPackageInfo*.
inline constexpr char PackageInfoExport[] = "ZelGetPackageInfo";
using TGetPackageInfo = const TPackageInfo* (*)();

// A package that cannot be loaded or unloaded.
class EPackageError : public SysUtils::Exception {
 public:
  using SysUtils::Exception::Exception;
};

// Loads the package library `FileName` (a path, or a name looked up where the system looks up
// shared libraries) and initialises its units in order; returns its module. Raises EPackageError
// when the file is missing or no shared library (a file named by a path is checked first against
// its size: one cut short is no package), when it exports no package description, when the
// library or a package of the same name is loaded already (also when it is linked into the
// program), and when a unit's initialisation fails: then the units initialised so far are
// finalised in reverse order, everything the library registered is withdrawn and it is unloaded
// before the exception is raised, with the unit's message.
HMODULE LoadPackage(const std::string& FileName);

// Finalises the package's units in reverse order, withdraws everything its classes are registered
// for and unloads the library. Raises EPackageError for a module that LoadPackage did not load;
// a unit whose finalisation fails does not stop the others, and its message is raised after the
// library is unloaded.
void UnloadPackage(HMODULE Module);

// The description of a package that LoadPackage loaded; null for any other module.
const TPackageInfo* GetPackageInfo(HMODULE Module);
// The packages LoadPackage loaded, in load order.
std::vector<HMODULE> LoadedPackages();

// What a design environment does after loading a package: calls the Register procedure of each of
// its units, in unit order. Raises EPackageError for a module that is not a loaded package, and
// when a Register procedure raises anything at all: then what the registration entered so far (on
// the palette and in the form reader's classes) is withdrawn first, and the message names the
// unit and what it raised.
void RegisterPackage(HMODULE Module);

// Procedures called with the module being unloaded, after its units are finalised and before the
// library leaves memory, so that registries that hold its classes can withdraw them. Adding a
// procedure twice has no further effect.
using TModuleUnloadProc = void (*)(HMODULE Module);
void AddModuleUnloadProc(TModuleUnloadProc Proc);
void RemoveModuleUnloadProc(TModuleUnloadProc Proc);
// Withdraws the module's classes from every registry: the form reader's, the palette, and those of
// the module unload procedures.
void NotifyModuleUnload(HMODULE Module);

// The start-up of a package library: one static object per package (made by ZEL_DEFINE_PACKAGE).
// Linked into a program, it initialises the units at once and finalises them on destruction;
// constructed while LoadPackage loads its library, it leaves the units to LoadPackage.
class TPackageStartup {
 public:
  explicit TPackageStartup(const TPackageInfo* Info);
  ~TPackageStartup();
  TPackageStartup(const TPackageStartup&) = delete;
  TPackageStartup& operator=(const TPackageStartup&) = delete;

  const TPackageInfo* Info() const { return FInfo; }
  bool UnitsInitialized() const { return FUnitsInitialized; }
  // Runs the units' initialisation now, as linking into a program does (for packages that a loaded
  // package pulls in as ordinary dependencies).
  void InitializeUnits();

 private:
  const TPackageInfo* FInfo;
  bool FUnitsInitialized = false;
};

namespace detail {
// The message of the exception being handled, copied (its object may belong to a library that is
// about to be unloaded): an Exception's message, a std::exception's what(), else its type.
std::string CurrentExceptionMessage();
// Empty when the library file at `path` may be given to the system loader; else why it is no
// package: an ELF file of this machine's class whose headers or segments reach past its end, which
// the loader would map and touch. Files it cannot read, and files that are no such ELF file, the
// loader refuses itself.
std::string LibraryFileRefusal(const std::string& path);
// Runs the units' initialisations in order; when one fails, finalises the ones before it in
// reverse order and raises EPackageError "initialization of unit NAME failed: MESSAGE".
void InitializeUnits(const TPackageInfo& info);
// Runs the units' finalisations in reverse order; every one runs, the first failure's message is
// returned as "finalization of unit NAME failed: MESSAGE" (empty when none failed).
std::string FinalizeUnits(const TPackageInfo& info);
// The start-ups made so far that belong to `module`, for LoadPackage.
TPackageStartup* FindStartup(HMODULE module);
TPackageStartup* FindStartup(std::string_view packageName);
// While a LoadPackage call loads a library, start-ups constructed meanwhile are collected here
// instead of initialising their units.
std::vector<TPackageStartup*>* CollectingStartups();
void SetCollectingStartups(std::vector<TPackageStartup*>* list);
}  // namespace detail

}  // namespace ZelPlatform::Packages

// Makes the current shared library the package described by `info` (a TPackageInfo with static
// storage): exports its description and creates its start-up. Use once per library, at namespace
// scope.
#define ZEL_DEFINE_PACKAGE(info)                                                                                    \
  extern "C" [[gnu::visibility("default")]] const ::ZelPlatform::Packages::TPackageInfo* ZelGetPackageInfo() { return &(info); } \
  static const ::ZelPlatform::Packages::TPackageStartup zelPackageStartup(&(info))
