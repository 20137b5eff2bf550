// Module unload procedures: how registries above the class registry withdraw a module's classes.
#include <algorithm>

#include "Packages.hpp"

namespace ZelPlatform::Packages {

namespace {
// Never destroyed, so that libraries can remove their procedures late in program exit.
std::vector<TModuleUnloadProc>& UnloadProcs() {
  static auto* procs = new std::vector<TModuleUnloadProc>;
  return *procs;
}
}  // namespace

void AddModuleUnloadProc(TModuleUnloadProc Proc) {
  auto& procs = UnloadProcs();
  if (Proc && std::find(procs.begin(), procs.end(), Proc) == procs.end()) procs.push_back(Proc);
}

void RemoveModuleUnloadProc(TModuleUnloadProc Proc) { std::erase(UnloadProcs(), Proc); }

void NotifyModuleUnload(HMODULE Module) {
  if (Module == 0) return;
  // A procedure may remove itself (its library going away), so walk a copy.
  const std::vector<TModuleUnloadProc> procs = UnloadProcs();
  for (TModuleUnloadProc proc : procs) proc(Module);
  Classes::UnRegisterModuleComponents(Module);
  Classes::UnRegisterModuleClasses(Module);
}

}  // namespace ZelPlatform::Packages
