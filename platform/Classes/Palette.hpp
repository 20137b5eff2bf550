// Registration by module: the classes a module registered for the form reader, and the component
// palette of the design environment, with what a module put there withdrawn when it is unloaded.
//
// A class belongs to the module that holds its class information (TClassInfo), which is the
// module that defines the class.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "Classes.hpp"

namespace ZelPlatform::Classes {

using HMODULE = SysUtils::Cardinal;  // as in Resources.hpp

// Withdraws one class, or every class of a module, from the form reader's registry; a name that a
// withdrawn class had hidden finds the class registered under it before.
void UnRegisterClass(const TClassInfo* info);
void UnRegisterModuleClasses(HMODULE Module);

// One class on the palette: its page, its class and the module that owns the class.
struct TPaletteEntry {
  std::string Page;
  const TClassInfo* ComponentClass = nullptr;
  HMODULE Module = 0;
};

// Puts `ComponentClasses` on the palette page `Page`, through the registration procedure in force
// (by default the palette below). The palette refuses, with an Exception and before it registers
// any of the classes, a page without a name, a class that is null or no component, and a class
// whose name is on the palette already for another class (of the same module or another); a class
// registered again under the page it is on is left where it is. Registered classes are also made
// known to the form reader.
void RegisterComponents(const std::string& Page, std::initializer_list<const TClassInfo*> ComponentClasses);
void RegisterComponents(const std::string& Page, const std::vector<const TClassInfo*>& ComponentClasses);

// The procedure that RegisterComponents calls: a design environment may install its own (tests
// install one that fails). Returns the previous one; an empty procedure restores the palette's.
using TRegisterComponentsProc =
    std::function<void(const std::string& Page, const std::vector<const TClassInfo*>& ComponentClasses)>;
TRegisterComponentsProc SetRegisterComponentsProc(TRegisterComponentsProc proc);

// The palette in order: pages in the order they were first named, on each page its classes in the
// order they were registered.
std::vector<TPaletteEntry> ComponentPalette();
std::vector<std::string> PalettePages();
// The entry of the class named `ClassName` (without regard to case); null when it is not on it.
std::optional<TPaletteEntry> FindPaletteEntry(std::string_view ClassName);

// Withdraws every palette entry of the classes of `Module`; a page left empty disappears.
void UnRegisterModuleComponents(HMODULE Module);

// While it exists, records what the calling thread's registrations enter: the classes that
// RegisterComponents puts on the palette and those that RegisterClass makes known to the form
// reader for the first time. Undo withdraws all of it, for a registration that fails part-way.
// Journals nest; what an inner one kept goes to the outer one.
class TRegistrationJournal {
 public:
  TRegistrationJournal();
  ~TRegistrationJournal();
  TRegistrationJournal(const TRegistrationJournal&) = delete;
  TRegistrationJournal& operator=(const TRegistrationJournal&) = delete;
  void Undo();

  // For the registries: the innermost journal of the thread (null when none is open).
  static TRegistrationJournal* Current();
  void RecordComponent(const TClassInfo* info) { FComponents.push_back(info); }
  void RecordClass(const TClassInfo* info) { FClasses.push_back(info); }

 private:
  std::vector<const TClassInfo*> FComponents;
  std::vector<const TClassInfo*> FClasses;
  TRegistrationJournal* FOuter;
};

}  // namespace ZelPlatform::Classes
