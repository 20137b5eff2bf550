// Class identity, the class registry and the builders of published-property tables.
#include <algorithm>
#include <map>
#include <mutex>

#include "Classes.hpp"

namespace ZelPlatform::Classes {

// Answers questions about classes at run time: ancestry, published properties and methods, and
// which class goes by a name. Class infos form a chain through Parent, and the look-ups walk it
// from the derived class to the root, comparing names without regard to case. The registry maps
// lower-case names to class infos and is used only with its lock held. The property builders wrap
// typed getters and setters in functions over TPropValue, which check the type of a value, and its
// range for ordinals, before the object is touched. Component references are stored by name and
// resolved in the tree of a root component.
int TEnumTypeInfo::OrdinalOf(std::string_view name) const {
  for (std::size_t i = 0; i < Names.size(); ++i)
    if (SysUtils::SameText(Names[i], name)) return static_cast<int>(i);
  return -1;
}

// A class inherits from itself here. A null `other` gives false, since the walk ends before null
// is compared.
bool TClassInfo::InheritsFrom(const TClassInfo* other) const {
  for (const TClassInfo* c = this; c; c = c->Parent)
    if (c == other) return true;
  return false;
}

// The chain is gathered from the class upwards and read backwards, so inherited properties come
// before the class's own. A name declared again in a descendant appears twice. The pointers lead
// into the class infos themselves, not into copies.
std::vector<const TPropInfo*> TClassInfo::AllProperties() const {
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = this; c; c = c->Parent) chain.push_back(c);
  std::vector<const TPropInfo*> result;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const TPropInfo& p : (*it)->Properties) result.push_back(&p);
  return result;
}

// The most derived declaration wins: a property declared again in a descendant hides the inherited
// one.
const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
  for (const TClassInfo* c = this; c; c = c->Parent)
    for (const TPropInfo& p : c->Properties)
      if (SysUtils::SameText(p.Name, name)) return &p;
  return nullptr;
}

const TMethodInfo* TClassInfo::FindMethod(std::string_view name) const {
  for (const TClassInfo* c = this; c; c = c->Parent)
    for (const TMethodInfo& m : c->Methods)
      if (SysUtils::SameText(m.Name, name)) return &m;
  return nullptr;
}

namespace {
// Each name maps to the classes registered under it, the latest last: withdrawing a module's class
// uncovers the one it had hidden. Never destroyed, so that registration and look-up work during
// program exit too.
using ClassRegistry = std::map<std::string, std::vector<const TClassInfo*>, std::less<>>;
// Created at the first call, so static initialisers can register classes whatever order they run
// in. Hold RegistryLock for as long as the reference is in use.
ClassRegistry& Registry() {
  static auto* registry = new ClassRegistry;
  return *registry;
}
// Registration and look-up may run on several threads at once (a package loaded while forms are
// read elsewhere): one lock around the map.
std::mutex& RegistryLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// The predicate runs with the lock held. The mutex is not recursive, so the predicate must not
// call back into the registry.
template <class Withdraw>
void WithdrawClasses(Withdraw withdraw) {
  const std::lock_guard<std::mutex> guard(RegistryLock());
  ClassRegistry& registry = Registry();
  for (auto it = registry.begin(); it != registry.end();) {
    std::erase_if(it->second, withdraw);
    // A name goes together with its last class, because FindClass calls back() on the list it
    // finds and that needs at least one entry.
    it = it->second.empty() ? registry.erase(it) : std::next(it);
  }
}
}  // namespace

// Registering a class again moves it to the end of its list and makes it the one found: A, B and
// then A again leaves B, A. Null is ignored.
void RegisterClass(const TClassInfo* info) {
  if (!info) return;
  const std::lock_guard<std::mutex> guard(RegistryLock());
  std::vector<const TClassInfo*>& classes = Registry()[SysUtils::LowerCase(info->Name)];
  // A registration journal withdraws what it saw registered for the first time.
  if (std::erase(classes, info) == 0)
    if (TRegistrationJournal* journal = TRegistrationJournal::Current()) journal->RecordClass(info);
  classes.push_back(info);
}

// The lock protects the map, not the class info returned, which is used after the lock is gone.
const TClassInfo* FindClass(std::string_view name) {
  const std::lock_guard<std::mutex> guard(RegistryLock());
  auto& registry = Registry();
  auto it = registry.find(SysUtils::LowerCase(name));
  return it == registry.end() ? nullptr : it->second.back();
}

// Compares by address, so another class registered under the same name stays and is found again.
void UnRegisterClass(const TClassInfo* info) {
  WithdrawClasses([info](const TClassInfo* c) { return c == info; });
}

void UnRegisterModuleClasses(HMODULE Module) {
  // 0 stands for the program itself, whose classes are not to be withdrawn as a group.
  if (Module == 0) return;
  // The module of every class first, outside the registry's lock (the module table has its own).
  std::vector<const TClassInfo*> ofModule;
  {
    const std::lock_guard<std::mutex> guard(RegistryLock());
    for (const auto& [name, classes] : Registry())
      for (const TClassInfo* c : classes) ofModule.push_back(c);
  }
  // The address of the class info tells its module, which works because StaticClassInfo keeps it
  // in the static data of the module that defines it.
  std::erase_if(ofModule, [Module](const TClassInfo* c) { return FindModuleHandle(c) != Module; });
  WithdrawClasses(
      [&ofModule](const TClassInfo* c) { return std::find(ofModule.begin(), ofModule.end(), c) != ofModule.end(); });
}

// The root of the chain: its null Parent is what ends the walks above.
const TClassInfo* TObject::StaticClassInfo() {
  static const TClassInfo info{"TObject", nullptr, nullptr, {}, {}};
  return &info;
}

const TClassInfo* TPersistent::StaticClassInfo() {
  static const TClassInfo info{"TPersistent", TObject::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

// The second half of a two-way exchange: a class whose own Assign does not know the source passes
// it here, and the source is asked to write itself into this object through AssignTo. If neither
// side knows the other, the base AssignTo raises.
void TPersistent::Assign(const TPersistent* source) {
  if (source) {
    source->AssignTo(this);
    return;
  }
  throw SysUtils::EConvertError(SysUtils::Format("Cannot assign a nil to a %s", ClassName()));
}

void TPersistent::AssignTo(TPersistent* dest) const {
  throw SysUtils::EConvertError(
      SysUtils::Format("Cannot assign a %s to a %s", ClassName(), dest ? dest->ClassName() : std::string("nil")));
}

// --- property builders ---

TComponent* FindComponentInTree(TComponent* root, std::string_view name) {
  // Unnamed components have an empty name, so an empty name must not be searched for.
  if (!root || name.empty()) return nullptr;
  if (SysUtils::SameText(root->Name(), name)) return root;
  // The root's own FindComponent is asked before any subtree is entered; the recursion then goes
  // depth first, in component order.
  if (TComponent* c = root->FindComponent(name)) return c;
  for (int i = 0; i < root->ComponentCount(); ++i)
    if (TComponent* c = FindComponentInTree(root->Components(i), name)) return c;
  return nullptr;
}

// Both bounds are inclusive and held in 64 bits, so that 4294967295 for itCardinal fits beside the
// negative bounds of the signed types.
TOrdinalRange IntegerTypeRange(TIntegerType type) {
  switch (type) {
    case TIntegerType::itByte: return {0, UINT8_MAX};
    case TIntegerType::itWord: return {0, UINT16_MAX};
    case TIntegerType::itInteger: return {INT32_MIN, INT32_MAX};
    case TIntegerType::itCardinal: return {0, UINT32_MAX};
    case TIntegerType::itInt64: return {INT64_MIN, INT64_MAX};
  }
  return {};
}

namespace {
// The Set of an ordinal property: values outside `range` are refused, the others go to `set` as T.
template <class T>
std::function<void(TObject&, const TPropValue&, TComponent*)> OrdinalSetter(TOrdinalRange range,
                                                                            std::function<void(TObject&, T)> set) {
  // No setter gives an empty Set, by which a read-only property can be told.
  if (!set) return nullptr;
  return [set = std::move(set), range](TObject& o, const TPropValue& v, TComponent*) {
    const auto* i = std::get_if<Int64>(&v);
    // Checked before the cast to T, which could turn a large value into a valid one. For a byte
    // property 255 passes and 256 is refused; a bool or a floating-point value is refused whatever
    // it holds.
    if (!i || !range.Contains(*i)) throw EParserError("Invalid property value");
    set(o, static_cast<T>(*i));
  };
}
}  // namespace

TPropInfo IntegerProperty(std::string name, std::function<Int64(const TObject&)> get,
                          std::function<void(TObject&, Int64)> set, std::optional<Int64> def, TIntegerType type) {
  TPropInfo p;
  p.Name = std::move(name);
  // Only itCardinal has a kind of its own; the other integer types, the 64-bit one included, share
  // tkInteger and differ by Range.
  p.Kind = type == TIntegerType::itCardinal ? TTypeKind::tkCardinal : TTypeKind::tkInteger;
  p.Range = IntegerTypeRange(type);
  p.Get = [get](const TObject& o) -> TPropValue { return get(o); };
  p.Set = OrdinalSetter(p.Range, std::move(set));
  if (def) p.Default = *def;
  return p;
}

TPropInfo BooleanProperty(std::string name, std::function<bool(const TObject&)> get,
                          std::function<void(TObject&, bool)> set, std::optional<bool> def) {
  TPropInfo p;
  p.Name = std::move(name);
  p.Kind = TTypeKind::tkBoolean;
  p.Get = [get](const TObject& o) -> TPropValue { return get(o); };
  if (set)
    p.Set = [set](TObject& o, const TPropValue& v, TComponent*) {
      if (const auto* b = std::get_if<bool>(&v)) return set(o, *b);
      throw EParserError("Invalid property value");
    };
  if (def) p.Default = *def;
  return p;
}

TPropInfo FloatProperty(std::string name, std::function<double(const TObject&)> get,
                        std::function<void(TObject&, double)> set, std::optional<double> def) {
  TPropInfo p;
  p.Name = std::move(name);
  p.Kind = TTypeKind::tkFloat;
  p.Get = [get](const TObject& o) -> TPropValue { return get(o); };
  if (set)
    p.Set = [set](TObject& o, const TPropValue& v, TComponent*) {
      if (const auto* d = std::get_if<double>(&v)) return set(o, *d);
      // A whole number arrives as an Int64 and is accepted: 12 becomes 12.0. Above 2^53 the
      // conversion may round.
      if (const auto* i = std::get_if<Int64>(&v)) return set(o, static_cast<double>(*i));
      throw EParserError("Invalid property value");
    };
  if (def) p.Default = *def;
  return p;
}

TPropInfo StringProperty(std::string name, std::function<std::string(const TObject&)> get,
                         std::function<void(TObject&, const std::string&)> set, std::optional<std::string> def) {
  TPropInfo p;
  p.Name = std::move(name);
  p.Kind = TTypeKind::tkString;
  p.Get = [get](const TObject& o) -> TPropValue { return get(o); };
  if (set)
    p.Set = [set](TObject& o, const TPropValue& v, TComponent*) {
      if (const auto* s = std::get_if<std::string>(&v)) return set(o, *s);
      throw EParserError("Invalid property value");
    };
  if (def) p.Default = *def;
  return p;
}

TPropInfo EnumProperty(std::string name, const TEnumTypeInfo* type, std::function<int(const TObject&)> get,
                       std::function<void(TObject&, int)> set, std::optional<int> def) {
  TPropInfo p;
  p.Name = std::move(name);
  p.Kind = TTypeKind::tkEnumeration;
  p.EnumType = type;
  // Three names give 0 to 2. `type` is read at once, so it must not be null, and its pointer is
  // kept, so it must outlive the property.
  p.Range = {0, static_cast<Int64>(type->Names.size()) - 1};
  // Widened to Int64 because that is the alternative OrdinalSetter looks for; a value from Get can
  // then be handed back to Set.
  p.Get = [get](const TObject& o) -> TPropValue { return Int64{get(o)}; };
  p.Set = OrdinalSetter(p.Range, std::move(set));
  if (def) p.Default = Int64{*def};
  return p;
}

TPropInfo ComponentProperty(std::string name, std::function<TComponent*(const TObject&)> get,
                            std::function<void(TObject&, TComponent*)> set) {
  TPropInfo p;
  p.Name = std::move(name);
  p.Kind = TTypeKind::tkClass;
  p.Get = [get](const TObject& o) -> TPropValue {
    TComponent* c = get(o);
    if (!c || c->Name().empty()) return std::monostate{};  // an unnamed component cannot be referred to
    return TComponentRef{c->Name(), c};
  };
  if (set)
    p.Set = [set](TObject& o, const TPropValue& v, TComponent* root) {
      const auto* ref = std::get_if<TComponentRef>(&v);
      // Anything that is not a named reference clears the property, including the empty value Get
      // returns for a missing or unnamed component.
      if (!ref || ref->Name.empty() || SysUtils::SameText(ref->Name, "nil")) return set(o, nullptr);
      // Only the name counts; the pointer inside the reference is not used. With a null root
      // nothing is found and the call raises.
      TComponent* target = FindComponentInTree(root, ref->Name);
      if (!target) throw EComponentError(SysUtils::Format("Component %s not found", ref->Name));
      set(o, target);
    };
  return p;
}

TPropInfo SetProperty(std::string name, const TEnumTypeInfo* elements, std::function<std::uint32_t(const TObject&)> get,
                      std::function<void(TObject&, std::uint32_t)> set, std::optional<std::uint32_t> def) {
  TPropInfo p;
  p.Name = std::move(name);
  p.Kind = TTypeKind::tkSet;
  p.EnumType = elements;
  // A set holds up to 32 elements: the masks of the first 32 values at most.
  const auto count = std::min<std::size_t>(elements->Names.size(), 32);
  // Three elements give the masks 0 to 7. The shift is done in 64 bits because with 32 elements it
  // would not fit in 32.
  p.Range = {0, static_cast<Int64>((std::uint64_t{1} << count) - 1)};
  p.Get = [get](const TObject& o) -> TPropValue { return Int64{get(o)}; };
  p.Set = OrdinalSetter(p.Range, std::move(set));
  if (def) p.Default = Int64{*def};
  return p;
}

// Fills Object and leaves Get and Set empty. Component references have the kind tkClass too, so
// test Object to tell the two apart.
TPropInfo ObjectProperty(std::string name, std::function<TPersistent*(const TObject&)> get) {
  TPropInfo p;
  p.Name = std::move(name);
  p.Kind = TTypeKind::tkClass;
  p.Object = std::move(get);
  return p;
}

// The bytes travel in a std::string, as text does; only Kind tells them apart.
TPropInfo BinaryProperty(std::string name, std::function<std::string(const TObject&)> get,
                         std::function<void(TObject&, const std::string&)> set) {
  TPropInfo p;
  p.Name = std::move(name);
  p.Kind = TTypeKind::tkBinary;
  p.Get = [get](const TObject& o) -> TPropValue { return get(o); };
  if (set)
    p.Set = [set](TObject& o, const TPropValue& v, TComponent*) {
      if (const auto* s = std::get_if<std::string>(&v)) return set(o, *s);
      throw EParserError("Invalid property value");
    };
  p.Default = std::string();
  return p;
}

}  // namespace ZelPlatform::Classes
