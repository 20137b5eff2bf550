// Classes: objects with class identity, the component model with ownership and free notification,
// method-pointer events, published properties, the text form format, and streams.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "SysUtils.hpp"

namespace ZelPlatform::Classes {

using SysUtils::Exception;
using SysUtils::Int64;
using SysUtils::Integer;

class TObject;
class TComponent;
class TPersistent;
struct TClassInfo;

// A set of the values of an enumeration E with at most 32 values, as the host's sets are used.
template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E e : items) FBits |= Bit(e);
  }
  static constexpr TSet FromBits(std::uint32_t bits) {
    TSet s;
    s.FBits = bits;
    return s;
  }
  constexpr std::uint32_t Bits() const { return FBits; }
  constexpr bool Contains(E e) const { return (FBits & Bit(e)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TSet& Include(E e) {
    FBits |= Bit(e);
    return *this;
  }
  constexpr TSet& Exclude(E e) {
    FBits &= ~Bit(e);
    return *this;
  }
  constexpr TSet operator+(TSet other) const { return FromBits(FBits | other.FBits); }
  constexpr TSet operator-(TSet other) const { return FromBits(FBits & ~other.FBits); }
  constexpr TSet operator*(TSet other) const { return FromBits(FBits & other.FBits); }
  constexpr TSet operator+(E e) const { return FromBits(FBits | Bit(e)); }
  constexpr TSet operator-(E e) const { return FromBits(FBits & ~Bit(e)); }
  constexpr bool operator==(const TSet&) const = default;

 private:
  static constexpr std::uint32_t Bit(E e) { return std::uint32_t{1} << static_cast<unsigned>(e); }
  std::uint32_t FBits = 0;
};

// ---------------------------------------------------------------------------------------------
// Run-time type information for published properties.

// tkSet: a set of an enumeration's values, as a bit mask (bit i: the value of ordinal i).
// tkBinary: bytes that the property reads and writes itself (a std::string of bytes in TPropValue).
enum class TTypeKind {
  tkInteger,
  tkCardinal,
  tkFloat,
  tkBoolean,
  tkEnumeration,
  tkString,
  tkClass,
  tkMethod,
  tkSet,
  tkBinary
};

// The integer types that integer properties are declared with; a property holds the values of its
// type and no others.
enum class TIntegerType { itByte, itWord, itInteger, itCardinal, itInt64 };

// The values an ordinal property's type holds: an integer type's range, an enumeration's ordinals,
// the bit masks of a set's elements.
struct TOrdinalRange {
  Int64 Min = INT32_MIN;
  Int64 Max = INT32_MAX;
  bool Contains(Int64 value) const { return value >= Min && value <= Max; }
};
TOrdinalRange IntegerTypeRange(TIntegerType type);

// An enumeration type with its value names; the ordinal of a value is its index.
struct TEnumTypeInfo {
  std::string TypeName;
  std::vector<std::string> Names;
  // The ordinal of `name` (case-insensitive), or -1.
  int OrdinalOf(std::string_view name) const;
};

// A property value as the form format sees it. Component references are names, events are handler
// method names; both are resolved against the root when a form is read.
// When a property's Get fills in Target or Data, the writer stores the reference only if it reads
// back to the same component, or to a handler of the root (others cannot be named in the form).
struct TComponentRef {
  std::string Name;
  const TComponent* Target = nullptr;
  bool operator==(const TComponentRef&) const = default;
};
struct TMethodRef {
  std::string Name;
  const TObject* Data = nullptr;  // the object the handler is bound to
  bool operator==(const TMethodRef&) const = default;
};
using TPropValue = std::variant<std::monostate, Int64, double, bool, std::string, TComponentRef, TMethodRef>;

struct TPropInfo {
  std::string Name;
  TTypeKind Kind = TTypeKind::tkInteger;
  const TEnumTypeInfo* EnumType = nullptr;  // tkEnumeration; tkSet: the element type
  // tkInteger, tkCardinal, tkEnumeration, tkSet: the values of the type. The form reader refuses a
  // value outside it, and so does the property's Set.
  TOrdinalRange Range;
  // The value as the form format sees it; enumerations as their ordinal.
  std::function<TPropValue(const TObject&)> Get;
  // Null for a read-only property. `root` resolves component and method references.
  std::function<void(TObject&, const TPropValue&, TComponent* root)> Set;
  std::optional<TPropValue> Default;  // the stored default; none: always stored
  // An owned object whose own properties are stored under dotted names ("Font.Name"): the object
  // itself, or null when there is none. Such a property has no Get and no Set of its own.
  std::function<TPersistent*(const TObject&)> Object;
  bool ReadOnly() const { return !Set; }
};

// The identity of an event's code: the bytes of the member-function pointer it calls.
using TMethodCode = std::array<unsigned char, 2 * sizeof(void*)>;

// One published method of a class: the handler that events of a form can name.
struct TMethodInfo {
  std::string Name;
  std::type_index Signature;
  // Returns a std::function of the handler's signature bound to `object`, in a std::any.
  std::function<std::any(TObject*)> Bind;
  // The member-function pointer's bytes, so that an event bound with TEvent::Method to this
  // method equals one bound by name, and is written under this name.
  TMethodCode Code{};
};

namespace detail {
template <class M>
TMethodCode CodeOf(M method) {
  static_assert(sizeof(M) <= sizeof(TMethodCode), "member-function pointer larger than expected");
  TMethodCode code{};
  std::memcpy(code.data(), &method, sizeof(M));
  return code;
}
// Serial numbers that tell events bound to distinct callables apart.
inline std::uintptr_t NextCallableSerial() {
  static std::uintptr_t serial = 0;
  return ++serial;
}
}  // namespace detail

// The identity of a class: its name, its parent, the factory that the form reader uses, and its own
// published properties and methods (the inherited ones are found through Parent).
struct TClassInfo {
  std::string Name;
  const TClassInfo* Parent = nullptr;
  std::function<TComponent*(TComponent* owner)> Factory;  // null for abstract classes
  std::vector<TPropInfo> Properties;
  std::vector<TMethodInfo> Methods;

  bool InheritsFrom(const TClassInfo* other) const;
  // Every published property, inherited ones first, each in declaration order.
  std::vector<const TPropInfo*> AllProperties() const;
  const TPropInfo* FindProperty(std::string_view name) const;
  const TMethodInfo* FindMethod(std::string_view name) const;
};

// Makes `info` findable by name for the form reader. Classes register themselves once.
void RegisterClass(const TClassInfo* info);
const TClassInfo* FindClass(std::string_view name);  // null when not registered

// ---------------------------------------------------------------------------------------------
// TObject

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  static const TClassInfo* StaticClassInfo();
  virtual const TClassInfo* ClassInfo() const { return StaticClassInfo(); }
  std::string ClassName() const { return ClassInfo()->Name; }
  bool InheritsFrom(const TClassInfo* other) const { return ClassInfo()->InheritsFrom(other); }
};

// The verifying cast: `obj` as a T, or EInvalidCast when it is of another class. Null stays null.
template <class T>
T* As(TObject* obj) {
  if (!obj) return nullptr;
  T* result = dynamic_cast<T*>(obj);
  if (!result) throw SysUtils::EInvalidCast();
  return result;
}
template <class T>
const T* As(const TObject* obj) {
  if (!obj) return nullptr;
  const T* result = dynamic_cast<const T*>(obj);
  if (!result) throw SysUtils::EInvalidCast();
  return result;
}

// ---------------------------------------------------------------------------------------------
// Method-pointer events: an object and one of its methods, or unassigned.

template <class Sig>
class TEvent;

template <class R, class... A>
class TEvent<R(A...)> {
 public:
  using Signature = R(A...);
  TEvent() = default;
  TEvent(std::nullptr_t) {}

  // Binds a method of `object`; two events bound to the same method of the same object compare equal.
  template <class C, class M>
  static TEvent Method(C* object, M method) {
    TEvent e;
    if (!object) return e;
    e.FData = object;
    e.FCode = [object, method](A... args) -> R { return (object->*method)(std::forward<A>(args)...); };
    e.FIdentity = detail::CodeOf(method);
    return e;
  }
  // Binds any callable (tests, lambdas). Such an event equals only its own copies.
  template <class F>
  static TEvent Callable(F&& f) {
    TEvent e;
    e.FCode = std::forward<F>(f);
    const std::uintptr_t serial = detail::NextCallableSerial();
    std::memcpy(e.FIdentity.data(), &serial, sizeof serial);
    return e;
  }
  // Binds a published method found by name on `root`; empty when the method or its signature is absent.
  static TEvent Published(TObject* root, std::string_view methodName);
  // A handler's name without code, as a form designer holds the events of a form whose class it
  // knows only from the form's text: unassigned (nothing is called), but written back under the name.
  static TEvent Named(std::string methodName) {
    TEvent e;
    e.FMethodName = std::move(methodName);
    return e;
  }

  explicit operator bool() const { return static_cast<bool>(FCode); }
  bool Assigned() const { return static_cast<bool>(FCode); }
  void Clear() { *this = TEvent(); }
  R operator()(A... args) const { return FCode(std::forward<A>(args)...); }
  TObject* Data() const { return FData; }
  const std::string& MethodName() const { return FMethodName; }
  // The name of the published method this event calls: MethodName() when it was bound by name,
  // else the published method of Data() with the same code and signature; empty when there is none.
  std::string HandlerName() const {
    if (!FMethodName.empty() || !FData || !Assigned()) return FMethodName;
    for (const TClassInfo* c = FData->ClassInfo(); c; c = c->Parent)
      for (const TMethodInfo& m : c->Methods)
        if (m.Code == FIdentity && m.Signature == std::type_index(typeid(R(A...)))) return m.Name;
    return {};
  }
  bool operator==(const TEvent& other) const {
    if (!Assigned() || !other.Assigned()) return Assigned() == other.Assigned();
    return FData == other.FData && FIdentity == other.FIdentity;
  }

 private:
  TObject* FData = nullptr;
  std::function<R(A...)> FCode;
  TMethodCode FIdentity{};
  std::string FMethodName;
};

using TNotifyEvent = TEvent<void(TObject* Sender)>;

// ---------------------------------------------------------------------------------------------
// TPersistent and TComponent

class TPersistent : public TObject {
 public:
  static const TClassInfo* StaticClassInfo();
  const TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  // Copies `source` into this object; the base refuses every class with EConvertError.
  virtual void Assign(const TPersistent* source);

 protected:
  virtual void AssignTo(TPersistent* dest) const;
};

enum TOperation { opInsert, opRemove };

enum TComponentStateItem { csLoading, csReading, csWriting, csDestroying, csDesigning };
using TComponentState = TSet<TComponentStateItem>;

class EComponentError : public Exception {
 public:
  using Exception::Exception;
};

// An index outside a list.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  static const TClassInfo* StaticClassInfo();
  const TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  // Raises EComponentError for a name that is not an identifier or that a sibling already has.
  void SetName(const std::string& value);
  Int64 Tag() const { return FTag; }
  void SetTag(Int64 value) { FTag = value; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  // EListError for an index outside 0 .. ComponentCount() - 1.
  TComponent* Components(int index) const;
  TComponent* FindComponent(std::string_view name) const;
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  void DestroyComponents();

  // Asks to be told, through Notification(..., opRemove), when `component` is destroyed; the
  // link works both ways, so either side may be destroyed first.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);
  bool Destroying() const { return FDestroying; }

  // csDestroying while the destructor runs, csLoading and csReading while a form is read into the
  // component, csDesigning when a design host edits it.
  TComponentState ComponentState() const;
  // Marks this component and those it owns as being designed (or no longer).
  void SetDesigning(bool value);

  // How the text form format sees the component tree. GetChildren calls `proc` for each component
  // written nested in this one when `root` is written (by default every component this one owns).
  // A component read nested in this one is owned by GetChildOwner (null: the root) and given
  // GetChildParent as its parent component through SetParentComponent (by default this one, which
  // plain components ignore).
  virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root);
  virtual TComponent* GetChildOwner() { return this; }
  virtual TComponent* GetChildParent() { return this; }
  virtual void SetParentComponent(TComponent* /*value*/) {}
  // Called once a form has been read completely, for every component read (after references are
  // resolved); csLoading is cleared first.
  virtual void Loaded();

 protected:
  // Called with opRemove for every component this one asked about (and for components removed from
  // it as owner) just before that component goes away. Overrides must call the inherited version.
  virtual void Notification(TComponent* component, TOperation operation);

 private:
  void Insert(TComponent* component);
  void Remove(TComponent* component);

  TComponent* FOwner = nullptr;
  std::string FName;
  Int64 FTag = 0;
  std::vector<TComponent*> FComponents;
  // The named components of FComponents by their names in lower case: finding one (as every
  // insertion does, to keep names unique) does not go through all the others.
  std::unordered_map<std::string, TComponent*> FComponentsByName;
  std::vector<TComponent*> FFreeNotifies;
  bool FDestroying = false;
  bool FDesigning = false;
  bool FLoading = false;
  friend void SetComponentLoading(TComponent* component, bool loading);
};

// Sets or clears csLoading and csReading of a component; the form reader's.
void SetComponentLoading(TComponent* component, bool loading);

// ---------------------------------------------------------------------------------------------
// Building published-property tables.

// An integer property of `type` (tkCardinal for itCardinal, tkInteger for the others); `set` is given
// values of the type only.
TPropInfo IntegerProperty(std::string name, std::function<Int64(const TObject&)> get,
                          std::function<void(TObject&, Int64)> set, std::optional<Int64> def = std::nullopt,
                          TIntegerType type = TIntegerType::itInteger);
TPropInfo BooleanProperty(std::string name, std::function<bool(const TObject&)> get,
                          std::function<void(TObject&, bool)> set, std::optional<bool> def = std::nullopt);
TPropInfo FloatProperty(std::string name, std::function<double(const TObject&)> get,
                        std::function<void(TObject&, double)> set, std::optional<double> def = std::nullopt);
TPropInfo StringProperty(std::string name, std::function<std::string(const TObject&)> get,
                         std::function<void(TObject&, const std::string&)> set,
                         std::optional<std::string> def = std::nullopt);
TPropInfo EnumProperty(std::string name, const TEnumTypeInfo* type, std::function<int(const TObject&)> get,
                       std::function<void(TObject&, int)> set, std::optional<int> def = std::nullopt);
// `root` itself, or the first component named `name` among those it owns, nearest first; null when none.
TComponent* FindComponentInTree(TComponent* root, std::string_view name);

TPropInfo ComponentProperty(std::string name, std::function<TComponent*(const TObject&)> get,
                            std::function<void(TObject&, TComponent*)> set);
// A set property; `elements` names the values. Written as [a, b].
TPropInfo SetProperty(std::string name, const TEnumTypeInfo* elements, std::function<std::uint32_t(const TObject&)> get,
                      std::function<void(TObject&, std::uint32_t)> set,
                      std::optional<std::uint32_t> def = std::nullopt);
// An owned object whose properties are written with dotted names.
TPropInfo ObjectProperty(std::string name, std::function<TPersistent*(const TObject&)> get);
// Bytes that the object writes and reads itself, written as hexadecimal digits in braces. An
// empty result of `get` is not stored.
TPropInfo BinaryProperty(std::string name, std::function<std::string(const TObject&)> get,
                         std::function<void(TObject&, const std::string&)> set);

// An event property of class C whose field is reached through `access`.
template <class C, class E>
TPropInfo EventProperty(std::string name, E& (*access)(C&)) {
  TPropInfo p;
  p.Name = std::move(name);
  p.Kind = TTypeKind::tkMethod;
  p.Get = [access](const TObject& o) -> TPropValue {
    const E& e = access(const_cast<C&>(dynamic_cast<const C&>(o)));
    if (!e.Assigned() && e.MethodName().empty()) return std::monostate{};
    std::string handler = e.HandlerName();
    if (handler.empty()) return std::monostate{};  // a handler without a published name is not stored
    return TMethodRef{std::move(handler), e.Data()};
  };
  p.Set = [access](TObject& o, const TPropValue& v, TComponent* root) {
    E& e = access(dynamic_cast<C&>(o));
    const auto* ref = std::get_if<TMethodRef>(&v);
    if (!ref || ref->Name.empty()) {
      e.Clear();
      return;
    }
    E bound = E::Published(root, ref->Name);
    if (bound.Assigned()) {
      e = bound;
    } else if (root && root->ComponentState().Contains(csDesigning) && !root->ClassInfo()->FindMethod(ref->Name)) {
      e = E::Named(ref->Name);  // a handler the designed form's class does not have: its name is kept
    } else {
      throw EComponentError(SysUtils::Format("Method %s not found", ref->Name));
    }
  };
  return p;
}

// Publishes method `method` of class C under `name`, so that events in forms can name it.
template <class E, class C, class M>
TMethodInfo PublishedMethod(std::string name, M method) {
  using Fn = std::function<typename E::Signature>;
  return TMethodInfo{std::move(name), std::type_index(typeid(typename E::Signature)),
                     [method](TObject* obj) -> std::any {
                       C* target = As<C>(obj);
                       return Fn([target, method](auto&&... args) {
                         return (target->*method)(std::forward<decltype(args)>(args)...);
                       });
                     },
                     detail::CodeOf(method)};
}

template <class R, class... A>
TEvent<R(A...)> TEvent<R(A...)>::Published(TObject* root, std::string_view methodName) {
  TEvent e;
  if (!root) return e;
  const TMethodInfo* m = root->ClassInfo()->FindMethod(methodName);
  if (!m || m->Signature != std::type_index(typeid(R(A...)))) return e;
  e.FCode = std::any_cast<std::function<R(A...)>>(m->Bind(root));
  e.FData = root;
  e.FMethodName = m->Name;
  e.FIdentity = m->Code;
  return e;
}

// ---------------------------------------------------------------------------------------------
// Streams

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };
constexpr int soFromBeginning = 0;
constexpr int soFromCurrent = 1;
constexpr int soFromEnd = 2;

class TStream : public TObject {
 public:
  static const TClassInfo* StaticClassInfo();
  const TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  // Reads up to `count` bytes; returns how many were read (0 at the end).
  virtual Integer Read(void* buffer, Integer count) = 0;
  // Writes up to `count` bytes; returns how many were written.
  virtual Integer Write(const void* buffer, Integer count) = 0;
  // Moves the position; returns the new position.
  virtual Int64 Seek(Int64 offset, TSeekOrigin origin) = 0;

  void ReadBuffer(void* buffer, Integer count);         // EReadError when short
  void WriteBuffer(const void* buffer, Integer count);  // EWriteError when short
  Int64 Position() { return Seek(0, soCurrent); }
  void SetPosition(Int64 value) { Seek(value, soBeginning); }
  virtual Int64 Size();
  virtual void SetSize(Int64 newSize);
  // Copies `count` bytes from `source`; a count of 0 copies the whole of `source` from its start.
  Int64 CopyFrom(TStream* source, Int64 count);
};

class TCustomMemoryStream : public TStream {
 public:
  Integer Read(void* buffer, Integer count) override;
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  void* Memory() const { return FMemory; }
  void SaveToStream(TStream* stream);
  // Through a TReplacingFileStream: the file is replaced only once all of it is written.
  void SaveToFile(const std::string& fileName);

 protected:
  void SetPointer(void* memory, Int64 size) {
    FMemory = memory;
    FSize = size;
  }
  void* FMemory = nullptr;
  Int64 FSize = 0;
  Int64 FPosition = 0;
};

class TMemoryStream : public TCustomMemoryStream {
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;
  static const TClassInfo* StaticClassInfo();
  const TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  Integer Write(const void* buffer, Integer count) override;
  Int64 Size() override { return FSize; }
  void SetSize(Int64 newSize) override;
  void Clear();
  void LoadFromStream(TStream* stream);
  void LoadFromFile(const std::string& fileName);

 private:
  void SetCapacity(Int64 capacity);
  Int64 FCapacity = 0;
};

// File open modes, as the host numbers them.
constexpr SysUtils::Word fmCreate = 0xFFFF;
constexpr SysUtils::Word fmOpenRead = 0x0000;
constexpr SysUtils::Word fmOpenWrite = 0x0001;
constexpr SysUtils::Word fmOpenReadWrite = 0x0002;

class THandleStream : public TStream {
 public:
  explicit THandleStream(int handle) : FHandle(handle) {}
  Integer Read(void* buffer, Integer count) override;
  Integer Write(const void* buffer, Integer count) override;
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  void SetSize(Int64 newSize) override;
  int Handle() const { return FHandle; }

 protected:
  int FHandle;
};

// A stream on a file. A file that cannot be opened or created raises EFOpenError or EFCreateError
// naming the file.
class TFileStream : public THandleStream {
 public:
  TFileStream(const std::string& fileName, SysUtils::Word mode);
  ~TFileStream() override;
  static const TClassInfo* StaticClassInfo();
  const TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
};

// A file written anew that replaces the file of that name only once all of it is written. The data
// goes to a new file in the same folder, one without a name where the file system has such files
// (else a hidden name ".NAME.PROGRAM-XXXXXX"), and Commit renames it onto the name in one step.
// Destroyed without Commit, the stream leaves the folder as it was: a file of that name stays byte
// for byte, and no new file remains. A replaced file's permission bits (without setuid and setgid)
// are kept, and its owner and group where the process may set them; a new file gets 0666 less the
// umask. A name that is a symbolic link replaces the file the link names (the kernel's rules for
// following links apply) and keeps the link; a device or a pipe is written in place, as there is
// nothing to keep. A file that cannot be created raises EFCreateError naming the file, as
// TFileStream does; a Commit that fails raises EWriteError or EFCreateError and has removed the new
// file.
class TReplacingFileStream : public THandleStream {
 public:
  explicit TReplacingFileStream(const std::string& fileName);
  ~TReplacingFileStream() override;
  TReplacingFileStream(const TReplacingFileStream&) = delete;
  TReplacingFileStream& operator=(const TReplacingFileStream&) = delete;
  static const TClassInfo* StaticClassInfo();
  const TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  const std::string& FileName() const { return FFileName; }
  // The name the new contents have before Commit, empty while they have none: a program that
  // removes such names when a signal ends it registers this one (with the signals held back from
  // construction until it is registered, and for the whole of Commit).
  const std::string& TemporaryName() const { return FTemporaryName; }
  void Commit();

 private:
  void NameUnnamed();
  void CopyToNamedFile();
  void Discard() noexcept;

  std::string FFileName;
  std::string FTarget;         // the file replaced: FFileName, or what the link FFileName names
  std::string FTemporaryName;  // the new file's name until Commit, or empty
  bool FInPlace = false;       // a device or a pipe, written directly
  bool FUnnamed = false;       // the new file has no name yet
  bool FCommitted = false;
};

// ---------------------------------------------------------------------------------------------
// The text form format.

class EParserError : public Exception {
 public:
  using Exception::Exception;
};

// Writes `root` and the components it owns (recursively) as text:
//   object Name: TClass
//     Property = value
//     object Child: TChildClass ... end
//   end
// One line per published, writable property whose value differs from its stored default.
std::string WriteComponentText(TComponent* root);

// Reads a form written by WriteComponentText into `root` (whose class must match the text) and
// creates the owned components it lists. References to components and methods resolve by name
// against `root`. Malformed text raises EParserError.
void ReadComponentText(std::string_view text, TComponent* root);

// Reads a form and creates a new root of the class the text names, owned by `owner`.
TComponent* ReadComponentTextNew(std::string_view text, TComponent* owner);

// Called by the form reader for a property it cannot read: one the object does not have or cannot
// write, a value that does not fit it, a value its setter refuses, or a reference that does not
// resolve; the message names the component and property (and the line, where there is one).
// Returning true skips the property and reads on; false fails the read with EParserError.
using TReaderErrorHandler = std::function<bool(const std::string& message)>;
// The class of the root that a text form describes ("object Name: TClass"); EParserError when the
// text does not begin like a form.
std::string FormTextClassName(std::string_view text);
void ReadComponentText(std::string_view text, TComponent* root, const TReaderErrorHandler& onError);
TComponent* ReadComponentTextNew(std::string_view text, TComponent* owner, const TReaderErrorHandler& onError);

}  // namespace ZelPlatform::Classes

#include "Palette.hpp"
#include "Resources.hpp"
