// TComponent: ownership, names and free notification.
#include <algorithm>

#include "Classes.hpp"

namespace ZelPlatform::Classes {

namespace {
// Takes ASCII letters, digits and underscores, with no digit first: Edit1 passes, 1Edit and A.B do
// not. A name that passes is read back by the form lexer as one identifier token.
bool IsIdentifier(const std::string& s) {
  if (s.empty()) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!alpha(s[0])) return false;
  return std::all_of(s.begin(), s.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}
}  // namespace

// Built on the first call and then kept, so callers share one address. The Name setter goes
// through SetName, which gives names set by property the same checks as names set in code.
const TClassInfo* TComponent::StaticClassInfo() {
  static const TClassInfo info{
      "TComponent",
      TPersistent::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TComponent(owner); },
      {StringProperty(
           "Name", [](const TObject& o) { return static_cast<const TComponent&>(o).Name(); },
           [](TObject& o, const std::string& v) { static_cast<TComponent&>(o).SetName(v); }, std::string()),
       IntegerProperty(
           "Tag", [](const TObject& o) { return static_cast<const TComponent&>(o).Tag(); },
           [](TObject& o, Int64 v) { static_cast<TComponent&>(o).SetTag(v); }, Int64{0},
           TIntegerType::itInt64)},
      {}};
  return &info;
}

// The name is still empty here, so the insertion cannot meet a duplicate; SetName indexes the
// component later. The owner's Notification runs while just the TComponent part of the object is
// built.
TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  FDestroying = true;
  // Tell everyone who asked, and unlink both directions, before anything is freed.
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    // Popped, and unlinked on the other side, before the call below, so that Notification finds no
    // link left to this object.
    FFreeNotifies.pop_back();
    auto& theirs = other->FFreeNotifies;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    other->Notification(this, opRemove);
  }
  DestroyComponents();
  // Skipped when the owner's DestroyComponents deletes this object, because RemoveComponent has
  // cleared FOwner by then.
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::SetName(const std::string& value) {
  // Case counts here: a change from edit1 to Edit1 goes on, and the lookup below then finds this
  // very component, which is why its result is compared with this.
  if (value == FName) return;
  if (!value.empty() && !IsIdentifier(value))
    throw EComponentError(SysUtils::Format("'%s' is not a valid component name", value));
  if (!value.empty() && FOwner) {
    TComponent* other = FOwner->FindComponent(value);
    if (other && other != this) throw EComponentError(SysUtils::Format("A component named %s already exists", value));
  }
  if (FOwner) {
    // The old key goes first: from edit1 to Edit1 both keys are edit1, and the reverse order would
    // erase the new entry. The checks are done by now, so a refused name leaves FName and the
    // index as they were.
    if (!FName.empty()) FOwner->FComponentsByName.erase(SysUtils::LowerCase(FName));
    if (!value.empty()) FOwner->FComponentsByName[SysUtils::LowerCase(value)] = this;
  }
  FName = value;
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= FComponents.size())
    throw EListError(SysUtils::Format("List index out of bounds (%d)", index));
  return FComponents[static_cast<std::size_t>(index)];
}

// Searches the directly owned components, not deeper ones, and ignores case through the lower-case
// keys. Unnamed components are not in the index.
TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  const auto it = FComponentsByName.find(SysUtils::LowerCase(name));
  return it == FComponentsByName.end() ? nullptr : it->second;
}

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->FOwner == this) return;
  // Checked before the old owner lets go, so a name clash leaves the component where it was.
  if (!component->FName.empty() && FindComponent(component->FName))
    throw EComponentError(SysUtils::Format("A component named %s already exists", component->FName));
  if (component->FOwner) component->FOwner->RemoveComponent(component);
  Insert(component);
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (!component || component->FOwner != this) return;
  // Sent while the component is still listed and owned, so handlers can look at it in place.
  // Removal does not delete it.
  Notification(component, opRemove);
  Remove(component);
}

void TComponent::Insert(TComponent* component) {
  FComponents.push_back(component);
  if (!component->FName.empty()) FComponentsByName[SysUtils::LowerCase(component->FName)] = component;
  component->FOwner = this;
  if (FDesigning) component->SetDesigning(true);
}

void TComponent::Remove(TComponent* component) {
  // The last one first: a component destroying what it owns removes them from the end.
  if (!FComponents.empty() && FComponents.back() == component) FComponents.pop_back();
  else FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), component), FComponents.end());
  if (!component->FName.empty()) {
    const auto it = FComponentsByName.find(SysUtils::LowerCase(component->FName));
    if (it != FComponentsByName.end() && it->second == component) FComponentsByName.erase(it);
  }
  component->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    // Read afresh each round, since a handler or destructor may change the list.
    TComponent* c = FComponents.back();
    // The siblings that are left hear of it, so none keeps a reference to a destroyed component.
    RemoveComponent(c);
    delete c;
  }
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end())
    FFreeNotifies.push_back(component);
  // The link goes both ways, so whichever side is destroyed first can tell the other and take
  // itself out of its list.
  auto& theirs = component->FFreeNotifies;
  if (std::find(theirs.begin(), theirs.end(), this) == theirs.end()) theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (!component) return;
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), component), FFreeNotifies.end());
  auto& theirs = component->FFreeNotifies;
  theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  // News of an insertion stops here, while a removal goes on down the tree. That walk runs
  // backwards and tests the index again because a handler may shrink the list.
  if (operation == opRemove && component) RemoveFreeNotification(component);
  // An owner passes the news on to what it owns, so siblings can drop their references too.
  if (operation == opRemove)
    for (std::size_t i = FComponents.size(); i-- > 0;)
      if (i < FComponents.size() && FComponents[i] != component) FComponents[i]->Notification(component, operation);
}

TComponentState TComponent::ComponentState() const {
  TComponentState state;
  if (FDestroying) state.Include(csDestroying);
  if (FLoading) state.Include(csLoading).Include(csReading);
  if (FDesigning) state.Include(csDesigning);
  return state;
}

void TComponent::SetDesigning(bool value) {
  FDesigning = value;
  for (TComponent* c : FComponents) c->SetDesigning(value);
}

void TComponent::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* /*root*/) {
  // Walks a copy, so proc may insert or remove components without upsetting the loop.
  for (TComponent* c : std::vector<TComponent*>(FComponents)) proc(c);
}

void TComponent::Loaded() {}

void SetComponentLoading(TComponent* component, bool loading) {
  if (component) component->FLoading = loading;
}

}  // namespace ZelPlatform::Classes
