// Feeds arbitrary text to the form reader. Malformed text must raise EParserError and nothing else;
// text that reads must write back to text that reads to the same form again. Only the two classes
// below are registered, so no input can make a component that touches files.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "Classes.hpp"
#include "Palette.hpp"

using namespace ZelPlatform;

namespace {

using namespace Classes;

enum TKind { kdNone, kdSome, kdAll };

const TEnumTypeInfo& KindType() {
  static const TEnumTypeInfo info{"TKind", {"kdNone", "kdSome", "kdAll"}};
  return info;
}

class TFuzzItem : public TComponent {
 public:
  explicit TFuzzItem(TComponent* AOwner) : TComponent(AOwner) {}
  static const TClassInfo* StaticClassInfo();
  const TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  TKind Kind = kdSome;
  bool Flag = true;
  std::string Text;
  Integer Number = 0;
  double Scale = 1.0;
  TNotifyEvent OnFire;
  TComponent* Link() const { return FLink; }
  void SetLink(TComponent* value) {
    if (FLink) FLink->RemoveFreeNotification(this);
    FLink = value;
    if (FLink) FLink->FreeNotification(this);
  }

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FLink) FLink = nullptr;
  }

 private:
  TComponent* FLink = nullptr;
};

TFuzzItem& Item(TObject& o) { return static_cast<TFuzzItem&>(o); }
const TFuzzItem& Item(const TObject& o) { return static_cast<const TFuzzItem&>(o); }

const TClassInfo* TFuzzItem::StaticClassInfo() {
  static const TClassInfo info{
      "TFuzzItem",
      TComponent::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TFuzzItem(owner); },
      {EnumProperty(
           "Kind", &KindType(), [](const TObject& o) { return static_cast<int>(Item(o).Kind); },
           [](TObject& o, int v) { Item(o).Kind = static_cast<TKind>(v); }, int{kdSome}),
       BooleanProperty(
           "Flag", [](const TObject& o) { return Item(o).Flag; }, [](TObject& o, bool v) { Item(o).Flag = v; }, true),
       StringProperty(
           "Text", [](const TObject& o) { return Item(o).Text; },
           [](TObject& o, const std::string& v) { Item(o).Text = v; }, std::string()),
       IntegerProperty(
           "Number", [](const TObject& o) { return Int64{Item(o).Number}; },
           [](TObject& o, Int64 v) { Item(o).Number = static_cast<Integer>(v); }, Int64{0}),
       FloatProperty(
           "Scale", [](const TObject& o) { return Item(o).Scale; }, [](TObject& o, double v) { Item(o).Scale = v; },
           1.0),
       ComponentProperty(
           "Link", [](const TObject& o) { return Item(o).Link(); },
           [](TObject& o, TComponent* v) { Item(o).SetLink(v); }),
       EventProperty<TFuzzItem, TNotifyEvent>("OnFire", [](TFuzzItem& i) -> TNotifyEvent& { return i.OnFire; })},
      {}};
  return &info;
}

class TFuzzForm : public TComponent {
 public:
  explicit TFuzzForm(TComponent* AOwner) : TComponent(AOwner) {}
  static const TClassInfo* StaticClassInfo();
  const TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  void Fired(TObject*) { ++Count; }
  int Count = 0;
};

const TClassInfo* TFuzzForm::StaticClassInfo() {
  static const TClassInfo info{"TFuzzForm",
                               TComponent::StaticClassInfo(),
                               [](TComponent* owner) -> TComponent* { return new TFuzzForm(owner); },
                               {},
                               {PublishedMethod<TNotifyEvent, TFuzzForm>("Fired", &TFuzzForm::Fired)}};
  return &info;
}

// Fires every event in the tree, so that a bound handler is shown to point at a live root.
void FireAll(TComponent* c) {
  if (auto* item = dynamic_cast<TFuzzItem*>(c); item && item->OnFire.Assigned()) item->OnFire(item);
  for (int i = 0; i < c->ComponentCount(); ++i) FireAll(c->Components(i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    // Only the fuzzer's own classes can be read. The platform registers its components when it is
    // loaded, among them data sets whose properties name database files, which opening them would
    // create or change: input must never reach the disk.
    UnRegisterModuleClasses(FindModuleHandle(TComponent::StaticClassInfo()));
    for (const char* name : {"TTable", "TQuery", "TDataSource", "TForm"})
      if (FindClass(name)) std::abort();
    RegisterClass(TFuzzItem::StaticClassInfo());
    RegisterClass(TFuzzForm::StaticClassInfo());
    return true;
  }();
  (void)registered;

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<TComponent> root;
  try {
    root.reset(ReadComponentTextNew(text, nullptr));
  } catch (const EParserError&) {
    return 0;
  }
  FireAll(root.get());
  const std::string written = WriteComponentText(root.get());
  std::unique_ptr<TComponent> again;
  try {
    again.reset(ReadComponentTextNew(written, nullptr));
  } catch (const EParserError&) {
    std::abort();  // the writer produced text its own reader refuses
  }
  if (WriteComponentText(again.get()) != written) std::abort();  // the round trip lost something
  return 0;
}
