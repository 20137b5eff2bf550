/*
 * Gives two small component classes the static records that the property system, the form reader
 * and writer and the class registry work from. Each record is built on the first call to
 * StaticClassInfo and keeps one address afterwards, so classes can be compared by pointer. A
 * record holds the class name, the parent's record, a factory, the properties and the published
 * methods. At run time TTestItem also keeps its Peer reference valid: SetPeer registers for
 * notification and Notification clears the pointer.
 */
#include "FormFixtures.hpp"

namespace Fixtures {

const TEnumTypeInfo& ShadeType() {
  // The position of a name is its ordinal, so this list must stay in the order of TShade: shDark
  // is index 2.
  static const TEnumTypeInfo info{"TShade", {"shLight", "shMedium", "shDark"}};
  return info;
}

namespace {
// The cast is unchecked, so the accessors in the property table may only be used on objects that
// really are TTestItem.
TTestItem& Item(TObject& o) { return static_cast<TTestItem&>(o); }
const TTestItem& Item(const TObject& o) { return static_cast<const TTestItem&>(o); }
}  // namespace

const TClassInfo* TTestItem::StaticClassInfo() {
  static const TClassInfo info{
      "TTestItem",
      TComponent::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TTestItem(owner); },
      {EnumProperty(
           "Shade", &ShadeType(), [](const TObject& o) { return static_cast<int>(Item(o).Shade); },
           [](TObject& o, int v) { Item(o).Shade = static_cast<TShade>(v); }, int{shMedium}),
       BooleanProperty(
           "Enabled", [](const TObject& o) { return Item(o).Enabled; }, [](TObject& o, bool v) { Item(o).Enabled = v; },
           true),
       BooleanProperty(
           "Checked", [](const TObject& o) { return Item(o).Checked; },
           [](TObject& o, bool v) { Item(o).Checked = v; }),
       StringProperty(
           "Caption", [](const TObject& o) { return Item(o).Caption; },
           [](TObject& o, const std::string& v) { Item(o).Caption = v; }, std::string()),
       IntegerProperty(
           "Count", [](const TObject& o) { return Int64{Item(o).Count}; },
           [](TObject& o, Int64 v) { Item(o).Count = static_cast<Integer>(v); }, Int64{0}),
       FloatProperty(
           "Ratio", [](const TObject& o) { return Item(o).Ratio; }, [](TObject& o, double v) { Item(o).Ratio = v; },
           1.0),
       IntegerProperty(
           "Serial", [](const TObject&) { return Int64{7}; }, nullptr),  // read-only: never written
       ComponentProperty(
           "Peer", [](const TObject& o) { return Item(o).Peer(); },
           [](TObject& o, TComponent* v) { Item(o).SetPeer(v); }),
       EventProperty<TTestItem, TNotifyEvent>("OnChange", [](TTestItem& i) -> TNotifyEvent& { return i.OnChange; })},
      {}};
  return &info;
}

TTestItem::~TTestItem() {
  if (DestroyCount) ++*DestroyCount;
}

void TTestItem::SetPeer(TComponent* value) {
  if (value == FPeer) return;
  // The old peer must be released before the pointer is overwritten, since afterwards there is no
  // way to reach it. When the value is unchanged, the early return keeps the existing request.
  if (FPeer) FPeer->RemoveFreeNotification(this);
  FPeer = value;
  if (FPeer) FPeer->FreeNotification(this);
}

void TTestItem::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  // Records every removal heard of, including siblings reported by the owner, and not just the
  // peer.
  Removed.push_back(component);
  // The component is being destroyed, so the pointer is simply dropped. Going through SetPeer
  // would call back into it.
  if (component == FPeer) FPeer = nullptr;
}

const TClassInfo* TTestForm::StaticClassInfo() {
  static const TClassInfo info{
      "TTestForm",
      TComponent::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TTestForm(owner); },
      {},
      {PublishedMethod<TNotifyEvent, TTestForm>("HandleChange", &TTestForm::HandleChange),
       PublishedMethod<TNotifyEvent, TTestForm>("HandleOther", &TTestForm::HandleOther),
       PublishedMethod<TEvent<void(const std::string&)>, TTestForm>("HandleWarning", &TTestForm::HandleWarning)}};
  return &info;
}

void RegisterFixtures() {
  RegisterClass(TTestItem::StaticClassInfo());
  RegisterClass(TTestForm::StaticClassInfo());
}

}  // namespace Fixtures
