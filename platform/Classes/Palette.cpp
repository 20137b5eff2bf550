// The component palette and the procedure through which RegisterComponents reaches it.
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>

#include "Classes.hpp"

namespace ZelPlatform::Classes {

namespace {

// Keeps one process-wide list of component classes grouped by page, behind one mutex. A
// registration goes to the installed procedure if there is one; otherwise the whole request is
// checked, then entered class by class, with new entries noted in the calling thread's journal and
// passed to RegisterClass. Readers receive copies made under the lock. Withdrawal, by module or by
// a journal's Undo, shares one helper that also drops emptied pages. Journals form a stack per
// thread, so they must be destroyed in reverse order of creation.
struct Palette {
  std::vector<std::string> pages;      // in the order first named
  std::vector<TPaletteEntry> entries;  // in the order registered
};

// Never destroyed: libraries withdraw their entries late in program exit.
Palette& ThePalette() {
  static auto* palette = new Palette;
  return *palette;
}

// Palette registration and reading may run on several threads at once: one lock around it, taken
// before the class registry's own.
std::mutex& PaletteLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// Holds an empty function until SetRegisterComponentsProc stores one; empty is what selects
// RegisterOnPalette.
TRegisterComponentsProc& RegisterProc() {
  static auto* proc = new TRegisterComponentsProc;
  return *proc;
}

// The file name of the module that holds `address`, for messages.
std::string ModuleFileName(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return "the program";
  return std::filesystem::path(info.dli_fname).filename().string();
}

// The result points into `entries`, so it holds only under the lock and until the next insertion
// or removal.
const TPaletteEntry* FindEntry(const Palette& palette, std::string_view name) {
  for (const TPaletteEntry& e : palette.entries)
    if (SysUtils::SameText(e.ComponentClass->Name, name)) return &e;
  return nullptr;
}

// Checks the whole request before anything is entered, so that a refused call leaves the palette
// as it was.
void CheckRegistration(const Palette& palette, const std::string& page, const std::vector<const TClassInfo*>& classes) {
  if (page.empty()) throw Exception("Cannot register components on a palette page without a name");
  for (std::size_t i = 0; i < classes.size(); ++i) {
    const TClassInfo* c = classes[i];
    if (!c) throw Exception(SysUtils::Format("Cannot register a nil class on palette page %s", page));
    if (!c->InheritsFrom(TComponent::StaticClassInfo()))
      throw Exception(SysUtils::Format("Cannot register %s on the palette: it is not a component", c->Name));
    // Only an exact repeat passes: a class already on page "Data" may be named for "Data" again,
    // but not for "Extra", and another class of the same name is refused on either.
    const TPaletteEntry* existing = FindEntry(palette, c->Name);
    if (existing && !(existing->ComponentClass == c && existing->Page == page))
      throw Exception(SysUtils::Format("A class named %s is already registered by %s", c->Name,
                                       ModuleFileName(existing->ComponentClass)));
    // Earlier classes of this request are not on the palette yet, so FindEntry cannot see a clash
    // among them. The same class listed twice passes here and is skipped on entry.
    for (std::size_t j = 0; j < i; ++j)
      if (classes[j] != c && SysUtils::SameText(classes[j]->Name, c->Name))
        throw Exception(SysUtils::Format("A class named %s is registered twice on palette page %s", c->Name, page));
  }
}

void RegisterOnPalette(const std::string& page, const std::vector<const TClassInfo*>& classes) {
  // Held over both check and entry, so that no other thread can take a name in between.
  const std::lock_guard<std::mutex> guard(PaletteLock());
  Palette& palette = ThePalette();
  CheckRegistration(palette, page, classes);
  for (const TClassInfo* c : classes) {
    if (FindEntry(palette, c->Name)) continue;  // the same class again on the same page
    // Pages are added only along with an entry, so a call with no classes creates no page.
    if (std::find(palette.pages.begin(), palette.pages.end(), page) == palette.pages.end())
      palette.pages.push_back(page);
    palette.entries.push_back(TPaletteEntry{page, c, FindModuleHandle(c)});
    // Reached only for new entries, so Undo leaves alone a class that was on the palette before
    // the journal opened.
    if (TRegistrationJournal* journal = TRegistrationJournal::Current()) journal->RecordComponent(c);
    RegisterClass(c);
  }
}

}  // namespace

void RegisterComponents(const std::string& Page, const std::vector<const TClassInfo*>& ComponentClasses) {
  if (const TRegisterComponentsProc& proc = RegisterProc()) return proc(Page, ComponentClasses);
  RegisterOnPalette(Page, ComponentClasses);
}

void RegisterComponents(const std::string& Page, std::initializer_list<const TClassInfo*> ComponentClasses) {
  // The explicit vector selects the other overload; passing the initializer list on would call
  // this function again without end.
  RegisterComponents(Page, std::vector<const TClassInfo*>(ComponentClasses));
}

TRegisterComponentsProc SetRegisterComponentsProc(TRegisterComponentsProc proc) {
  TRegisterComponentsProc old = std::move(RegisterProc());
  RegisterProc() = std::move(proc);
  return old;
}

std::vector<TPaletteEntry> ComponentPalette() {
  const std::lock_guard<std::mutex> guard(PaletteLock());
  const Palette& palette = ThePalette();
  std::vector<TPaletteEntry> result;
  result.reserve(palette.entries.size());
  // Entries are stored in registration order across pages, hence one pass per page: A on P1, B on
  // P2, C on P1 comes out as A, C, B.
  for (const std::string& page : palette.pages)
    for (const TPaletteEntry& e : palette.entries)
      if (e.Page == page) result.push_back(e);
  return result;
}

std::vector<std::string> PalettePages() {
  const std::lock_guard<std::mutex> guard(PaletteLock());
  return ThePalette().pages;
}

std::optional<TPaletteEntry> FindPaletteEntry(std::string_view ClassName) {
  const std::lock_guard<std::mutex> guard(PaletteLock());
  const TPaletteEntry* e = FindEntry(ThePalette(), ClassName);
  if (!e) return std::nullopt;
  // Copied while the guard is still held, as the pointer means nothing after it.
  return *e;
}

namespace {
template <class Withdraw>
void WithdrawEntries(Withdraw withdraw) {
  // `withdraw` runs under this lock, so it must not call anything that takes PaletteLock again.
  const std::lock_guard<std::mutex> guard(PaletteLock());
  Palette& palette = ThePalette();
  std::erase_if(palette.entries, withdraw);
  std::erase_if(palette.pages, [&palette](const std::string& page) {
    return std::none_of(palette.entries.begin(), palette.entries.end(),
                        [&page](const TPaletteEntry& e) { return e.Page == page; });
  });
}

thread_local TRegistrationJournal* currentJournal = nullptr;
}  // namespace

void UnRegisterModuleComponents(HMODULE Module) {
  // Entries whose module could not be determined carry 0, and without this test they would all be
  // withdrawn together.
  if (Module == 0) return;
  WithdrawEntries([Module](const TPaletteEntry& e) { return e.Module == Module; });
}

TRegistrationJournal::TRegistrationJournal() : FOuter(currentJournal) { currentJournal = this; }

TRegistrationJournal::~TRegistrationJournal() {
  currentJournal = FOuter;
  // The outermost journal just forgets its records; the registrations stay.
  if (!FOuter) return;
  FOuter->FComponents.insert(FOuter->FComponents.end(), FComponents.begin(), FComponents.end());
  FOuter->FClasses.insert(FOuter->FClasses.end(), FClasses.begin(), FClasses.end());
}

TRegistrationJournal* TRegistrationJournal::Current() { return currentJournal; }

void TRegistrationJournal::Undo() {
  // Emptying the lists makes a second Undo harmless and leaves nothing to hand to the outer
  // journal.
  const std::vector<const TClassInfo*> components = std::exchange(FComponents, {});
  WithdrawEntries([&components](const TPaletteEntry& e) {
    return std::find(components.begin(), components.end(), e.ComponentClass) != components.end();
  });
  for (const TClassInfo* c : std::exchange(FClasses, {})) UnRegisterClass(c);
}

}  // namespace ZelPlatform::Classes
