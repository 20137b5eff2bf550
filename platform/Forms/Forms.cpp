/*
 * Supplies the application object's class record, chained to TComponent's, and the one shared
 * instance.
 */
#include "Forms.hpp"

#include <memory>

namespace ZelPlatform::Forms {

const Classes::TClassInfo* TApplication::StaticClassInfo() {
  static const Classes::TClassInfo info{"TApplication", TComponent::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

TApplication* Application() {
  static std::unique_ptr<TApplication> app = [] {
    // Made with no owner, so the static pointer alone deletes it.
    auto a = std::make_unique<TApplication>(nullptr);
    a->SetName("Application");
    return a;
  }();
  return app.get();
}

}  // namespace ZelPlatform::Forms
