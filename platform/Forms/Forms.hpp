// Forms: the application object, which owns what is created with it as owner.
#pragma once

#include "Classes.hpp"

namespace Forms {

class TApplication : public Classes::TComponent {
 public:
  explicit TApplication(Classes::TComponent* AOwner) : TComponent(AOwner) {}
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
};

// The application object: created on first use, destroyed (with everything it owns) at program exit.
TApplication* Application();

}  // namespace Forms
