// The application object's message box, and what it owns of a module that is being unloaded.
#include "Forms.hpp"
#include "Packages.hpp"

namespace ZelPlatform::Forms {

int TApplication::MessageBox(const std::string& Text, const std::string& Caption, int Flags) {
  return Dialogs::ShowMessageBox(Text, Caption, Flags);
}

namespace {
// Components of a module's classes cannot outlive its code: those the application owns (shared
// components that units create on first need) are destroyed before the module leaves memory.
void FreeModuleComponents(Classes::HMODULE module) {
  TApplication* app = Application();
  if (!app) return;  // late in program exit, after the application object is gone
  for (int i = app->ComponentCount(); i-- > 0;) {
    if (i >= app->ComponentCount()) continue;  // a destructor freed others too
    Classes::TComponent* c = app->Components(i);
    if (Classes::FindModuleHandle(c->ClassInfo()) == module) delete c;
  }
}

const bool hooked = (Packages::AddModuleUnloadProc(&FreeModuleComponents), true);
}  // namespace

}  // namespace ZelPlatform::Forms
