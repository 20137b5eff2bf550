// Forms: the application object, which owns what is created with it as owner.
#pragma once

#include "Classes.hpp"
#include "Dialogs.hpp"

namespace Forms {

class TApplication : public Classes::TComponent {
 public:
  explicit TApplication(Classes::TComponent* AOwner) : TComponent(AOwner) {}
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  // Shows `Text` in a message box captioned `Caption` with the host's MB_ flags, through the
  // dialogs' replaceable message box handler; returns the button pressed (IDOK, ...).
  int MessageBox(const std::string& Text, const std::string& Caption, int Flags = Dialogs::MB_OK);
};

// The application object: created on first use, destroyed (with everything it owns) at program exit.
TApplication* Application();

}  // namespace Forms
