// Small component classes for the component-model and form-text suites.
#pragma once

#include <string>
#include <vector>

#include "Classes.hpp"

namespace Fixtures {

using namespace ZelPlatform::Classes;

enum TShade { shLight, shMedium, shDark };
const TEnumTypeInfo& ShadeType();

// A component with one published property of each kind the form format knows, and a reference to
// another component that it watches through free notification.
class TTestItem : public TComponent {
 public:
  explicit TTestItem(TComponent* AOwner) : TComponent(AOwner) {}
  ~TTestItem() override;
  static const TClassInfo* StaticClassInfo();
  const TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  TShade Shade = shMedium;  // stored default shMedium
  bool Enabled = true;      // stored default True
  bool Checked = false;     // no stored default: always written
  std::string Caption;      // stored default ''
  Integer Count = 0;        // stored default 0
  double Ratio = 1.0;       // stored default 1.0
  TNotifyEvent OnChange;

  TComponent* Peer() const { return FPeer; }
  void SetPeer(TComponent* value);
  // Every component this one was told about through Notification(..., opRemove).
  std::vector<TComponent*> Removed;
  // Set to count destructor calls.
  int* DestroyCount = nullptr;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TComponent* FPeer = nullptr;
};

// A form root: published handlers that events in a form name.
class TTestForm : public TComponent {
 public:
  explicit TTestForm(TComponent* AOwner) : TComponent(AOwner) {}
  static const TClassInfo* StaticClassInfo();
  const TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  void HandleChange(TObject* Sender) {
    ++Changes;
    LastSender = Sender;
  }
  void HandleOther(TObject*) { ++Others; }
  void HandleWarning(const std::string& text) { Warnings.push_back(text); }
  int Changes = 0;
  int Others = 0;
  TObject* LastSender = nullptr;
  std::vector<std::string> Warnings;
};

// Registers both classes (idempotent).
void RegisterFixtures();

}  // namespace Fixtures
