// The text form format: a root with owned components written to text and read back into new objects.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "Classes.hpp"
#include "FormFixtures.hpp"

using namespace ZelPlatform;

using namespace Classes;
using Fixtures::TTestForm;
using Fixtures::TTestItem;

namespace {

class FormText : public ::testing::Test {
 protected:
  // Reading text creates objects from the class names in it, so both fixture classes must be in
  // the registry first. Registering is idempotent, which lets it run before each test.
  void SetUp() override { Fixtures::RegisterFixtures(); }

  // Form1 owns Item1 (every property changed, a reference, an event) and Item2 (all defaults but
  // Checked), which owns Item3.
  std::unique_ptr<TTestForm> MakeForm() {
    // Only the form is held by a smart pointer. Each item belongs to the owner passed to its
    // constructor, so destroying the form destroys Item1 and Item2, and Item2 takes Item3 with it.
    auto form = std::make_unique<TTestForm>(nullptr);
    form->SetName("Form1");
    auto* item1 = new TTestItem(form.get());
    item1->SetName("Item1");
    auto* item2 = new TTestItem(form.get());
    item2->SetName("Item2");
    auto* item3 = new TTestItem(item2);
    item3->SetName("Item3");
    item1->Shade = Fixtures::shDark;
    item1->Enabled = false;
    item1->Checked = true;
    // Covers each way a character is written: the apostrophe is doubled, double quotes stay as
    // they are, CR, LF, tab and 0x7f become #13#10#9 and #127 outside the quotes, and byte 0xe9 is
    // copied raw.
    item1->Caption = "it's \"quoted\"\r\n\ttab\x7f and \xe9";
    // The lowest Integer, written as a subtraction because 2147483648 does not fit a 32-bit int
    // before the minus sign is applied.
    item1->Count = -2147483647 - 1;
    // 0.1 has no exact binary form, so the writer must produce the short text 0.1 and the reader
    // must still arrive at the very same double.
    item1->Ratio = 0.1;
    item1->SetTag(99);
    // Item1 comes before Item3 in the text, so the reader meets this name before the object
    // exists. Item3 points back at Item1, which makes a cycle across two levels of ownership.
    item1->SetPeer(item3);
    item1->OnChange = TNotifyEvent::Method(form.get(), &TTestForm::HandleChange);
    item3->SetPeer(item1);
    // Bound by name here and by member pointer for Item1; both must come out as a plain handler
    // name.
    item3->OnChange = TNotifyEvent::Published(form.get(), "HandleOther");
    return form;
  }
};

// Item3 is owned by Item2 and not by the root, so the whole tree has to be searched. As passes a
// null result through and throws EInvalidCast for a component of another class.
TTestItem* ItemOf(TComponent* root, const char* name) { return As<TTestItem>(FindComponentInTree(root, name)); }

}  // namespace

TEST_F(FormText, WritesChangedPropertiesByValueName) {
  auto form = MakeForm();
  const std::string text = WriteComponentText(form.get());
  // Name has no line of its own because it stands in the object header, and the read-only Serial
  // is left out. The others follow table order, inherited first, and owned objects come after the
  // properties. Item2 still writes Checked = False, since that property has no stored default to
  // compare with.
  const std::string expected =
      "object Form1: TTestForm\n"
      "  object Item1: TTestItem\n"
      "    Tag = 99\n"
      "    Shade = shDark\n"
      "    Enabled = False\n"
      "    Checked = True\n"
      "    Caption = 'it''s \"quoted\"'#13#10#9'tab'#127' and \xe9'\n"
      "    Count = -2147483648\n"
      "    Ratio = 0.1\n"
      "    Peer = Item3\n"
      "    OnChange = HandleChange\n"
      "  end\n"
      "  object Item2: TTestItem\n"
      "    Checked = False\n"
      "    object Item3: TTestItem\n"
      "      Checked = False\n"
      "      Peer = Item1\n"
      "      OnChange = HandleOther\n"
      "    end\n"
      "  end\n"
      "end\n";
  EXPECT_EQ(text, expected);
}

TEST_F(FormText, ReadsBackIntoNewObjectsEqualToTheOriginals) {
  auto form = MakeForm();
  const std::string text = WriteComponentText(form.get());
  // With a null owner nobody else deletes the new root, so the caller must hold it.
  std::unique_ptr<TComponent> copy(ReadComponentTextNew(text, nullptr));
  ASSERT_NE(copy, nullptr);
  auto* root = As<TTestForm>(copy.get());
  EXPECT_NE(root, form.get());
  EXPECT_EQ(root->Name(), "Form1");
  ASSERT_EQ(root->ComponentCount(), 2);

  // Every published property of every component equals the original's, references aside.
  for (const char* name : {"Item1", "Item2", "Item3"}) {
    TTestItem* original = ItemOf(form.get(), name);
    TTestItem* read = ItemOf(root, name);
    ASSERT_NE(read, nullptr) << name;
    EXPECT_NE(read, original);
    // Owners are compared by name because the two trees share no objects. For Item3 this shows
    // that it was put back under Item2 and not directly under the root.
    EXPECT_EQ(read->Owner()->Name(), original->Owner()->Name());
    for (const TPropInfo* p : TTestItem::StaticClassInfo()->AllProperties()) {
      // References and events must differ between the trees, as each points into its own, so they
      // are checked separately after the loop.
      if (p->Kind == TTypeKind::tkClass || p->Kind == TTypeKind::tkMethod) continue;
      EXPECT_EQ(p->Get(*read), p->Get(*original)) << name << "." << p->Name;
    }
  }
  TTestItem* item1 = ItemOf(root, "Item1");
  TTestItem* item3 = ItemOf(root, "Item3");
  EXPECT_EQ(item1->Peer(), item3);  // references point into the new tree
  EXPECT_EQ(item3->Peer(), item1);
  EXPECT_EQ(item1->OnChange, TNotifyEvent::Method(root, &TTestForm::HandleChange));
  // Calling the events shows which form they are bound to: the counters of the new root go up,
  // while the original's Changes stays 0.
  item1->OnChange(item1);
  item3->OnChange(item3);
  EXPECT_EQ(root->Changes, 1);
  EXPECT_EQ(root->LastSender, item1);
  EXPECT_EQ(root->Others, 1);
  EXPECT_EQ(form->Changes, 0);
  EXPECT_FALSE(ItemOf(root, "Item2")->OnChange.Assigned());

  // Writing the copy gives the same text, and its references are watched like the originals.
  EXPECT_EQ(WriteComponentText(root), text);
  // Item3 leaves Item2's list when it is deleted, so destroying copy later does not delete it a
  // second time.
  delete item3;
  EXPECT_EQ(item1->Peer(), nullptr);
}

TEST_F(FormText, ReadsIntoAnExistingRootAndIntoAnOwner) {
  auto form = MakeForm();
  const std::string text = WriteComponentText(form.get());
  TTestForm target(nullptr);
  ReadComponentText(text, &target);
  EXPECT_EQ(target.Name(), "Form1");
  EXPECT_EQ(WriteComponentText(&target), text);

  // Here the new root belongs to owner, which destroys it at the end of the test; a smart pointer
  // on read would delete it twice.
  TComponent owner(nullptr);
  TComponent* read = ReadComponentTextNew(text, &owner);
  EXPECT_EQ(read->Owner(), &owner);
  EXPECT_EQ(owner.FindComponent("Form1"), read);

  // The text names TTestForm as the root's class, so a TTestItem cannot be filled from it.
  TTestItem wrongClass(nullptr);
  EXPECT_THROW(ReadComponentText(text, &wrongClass), EParserError);
}

TEST_F(FormText, SpecialValuesRoundTrip) {
  TTestForm form(nullptr);
  form.SetName("F");
  auto* item = new TTestItem(&form);  // unnamed
  // The length is given because building from the literal alone would stop at the zero byte and
  // keep 3 of the 8 characters.
  item->Caption = std::string("nul\0byte", 8);
  // Both infinities, a very large value, one just above the smallest normal magnitude (about
  // 2.2e-308), a whole number and NaN.
  for (double ratio : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e300,
                       -2.5e-308, 3.0, std::nan("")}) {
    item->Ratio = ratio;
    const std::string text = WriteComponentText(&form);
    std::unique_ptr<TComponent> copy(ReadComponentTextNew(text, nullptr));
    ASSERT_EQ(copy->ComponentCount(), 1) << text;
    auto* read = As<TTestItem>(copy->Components(0));
    EXPECT_EQ(read->Name(), "");
    EXPECT_EQ(read->Caption, item->Caption);
    // NaN compares unequal to itself, so EXPECT_EQ would fail even after a correct round trip.
    if (std::isnan(ratio)) {
      EXPECT_TRUE(std::isnan(read->Ratio)) << text;
    } else {
      EXPECT_EQ(read->Ratio, ratio) << text;
    }
  }
}

TEST_F(FormText, UnstorableReferencesAreLeftOut) {
  TTestForm form(nullptr), elsewhere(nullptr);
  form.SetName("F");
  auto* item = new TTestItem(&form);
  item->SetName("I");
  TTestItem outsider(nullptr);
  outsider.SetName("I");  // same name as a component of the form, but not that one
  item->SetPeer(&outsider);
  item->OnChange = TNotifyEvent::Method(&elsewhere, &TTestForm::HandleChange);  // not the root's
  // A line "Peer = I" would be worse than none: read back, the name would resolve to the item
  // itself instead of the outsider.
  EXPECT_EQ(WriteComponentText(&form), "object F: TTestForm\n  object I: TTestItem\n    Checked = False\n  end\nend\n");

  TTestItem unnamed(nullptr);
  // The unnamed component is destroyed before form, because locals go in reverse order. Free
  // notification clears the item's Peer at that point, so no dangling pointer is left when form
  // destroys the item.
  item->SetPeer(&unnamed);
  item->OnChange = TNotifyEvent::Callable([](TObject*) {});
  EXPECT_EQ(WriteComponentText(&form), "object F: TTestForm\n  object I: TTestItem\n    Checked = False\n  end\nend\n");
}

// A form designer knows a form's own handlers only by the names in its text: at design time a
// handler the root does not publish is kept by name and written back, and nothing is called.
TEST_F(FormText, AtDesignTimeAHandlerTheRootLacksIsKeptByName) {
  const std::string text =
      "object F: TTestForm\n  object I: TTestItem\n    Checked = False\n    OnChange = NotYetWritten\n  end\nend\n";
  TTestForm designed(nullptr);
  // Must be set before reading, because it decides whether an unknown handler name is kept or
  // raises an error.
  designed.SetDesigning(true);
  ReadComponentText(text, &designed);
  TTestItem* item = dynamic_cast<TTestItem*>(designed.FindComponent("I"));
  ASSERT_NE(item, nullptr);
  // A kept name does not make the event callable: Assigned stays false while HandlerName returns
  // the text that the writer puts back.
  EXPECT_FALSE(item->OnChange.Assigned());
  EXPECT_EQ(item->OnChange.HandlerName(), "NotYetWritten");
  EXPECT_EQ(WriteComponentText(&designed), text);

  // At run time the handler must exist; one published with another signature is refused at design
  // time too.
  TTestForm running(nullptr);
  EXPECT_THROW(ReadComponentText(text, &running), EParserError);
  std::string wrong = text;
  // 13 is the length of "NotYetWritten". HandleWarning is published but takes a string, where
  // OnChange passes a TObject pointer.
  wrong.replace(wrong.find("NotYetWritten"), 13, "HandleWarning");
  TTestForm designing(nullptr);
  designing.SetDesigning(true);
  EXPECT_THROW(ReadComponentText(wrong, &designing), EParserError);
}

TEST_F(FormText, MalformedTextRaisesEParserError) {
  const std::string ok = "object F: TTestForm\n  object I: TTestItem\n  end\nend\n";
  std::unique_ptr<TComponent>(ReadComponentTextNew(ok, nullptr));  // the base case reads
  std::string deep = "object F: TTestForm\n";
  // Each line opens another unnamed object inside the one before, 200 levels deep.
  for (int i = 0; i < 200; ++i) deep += "object TTestItem\n";
  const char* cases[] = {
      "",
      "   \n\t",
      "object",
      "object F",
      "object F:",
      "object F: TTestForm",
      "object F: TTestForm\n  object I: TTestItem\n  end\n",
      "thing F: TTestForm\nend\n",
      "object F: TNoSuchClass\nend\n",
      "object F: TComponentX\nend\n",
      "object F: TTestForm\nend\nend\n",
      "object F: TTestForm\nend\nobject G: TTestForm\nend\n",
      "object F: TTestForm\n  object I: TNoSuchClass\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Bogus = 1\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Serial = 1\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Count = 'x'\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Count = 1.5\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Count = 99999999999999999999\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Count = -\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Count\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Count = \n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Shade = shNope\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Shade = 2\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Enabled = 1\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Ratio = abc\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Caption = 'open\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Caption = #\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Caption = #256\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Caption = #1234\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Caption = x\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Peer = Nobody\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Peer = 'I'\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    OnChange = NoSuchMethod\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    OnChange = HandleWarning\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n  end\n  object i: TTestItem\n  end\nend\n",
      "object F: TTestForm\n  object 1x: TTestItem\n  end\nend\n",
      "object F: TTestForm\n  object a.b: TTestItem\n  end\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Name = 'bad name'\n  end\nend\n",
      "object F: TTestForm\n  @\nend\n",
      "object F: TTestForm\n  object I: TTestItem\n    Tag = = 1\n  end\nend\n",
      "object F.G: TTestForm\nend\n",
      "object F: TTestForm\n  object : TTestItem\n  end\nend\n",
  };
  for (const char* text : cases) {
    EXPECT_THROW(std::unique_ptr<TComponent>(ReadComponentTextNew(text, nullptr)), EParserError) << text;
    TTestForm target(nullptr);
    EXPECT_THROW(ReadComponentText(text, &target), EParserError) << text;
    // The target outlives the failed read, so whatever was already added to it has to be removed
    // again. This can only be checked on a root the test supplied, as the other call returns
    // nothing when it throws.
    EXPECT_EQ(target.ComponentCount(), 0) << "half-read components left behind: " << text;
  }
  EXPECT_THROW(std::unique_ptr<TComponent>(ReadComponentTextNew(deep, nullptr)), EParserError);
  EXPECT_THROW(ReadComponentText(ok, nullptr), EParserError);
  try {
    ReadComponentTextNew("object F: TTestForm\n  Bogus = 1\nend\n", nullptr);
  } catch (const EParserError& e) {
    EXPECT_NE(e.Message().find("Bogus"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("line 2"), std::string::npos) << e.Message();
  }
}

namespace {

using SysUtils::Byte;
using SysUtils::Cardinal;
using SysUtils::Word;

// One property of each integer type the type information knows, each kept in a field of that type.
class TRangeItem : public TComponent {
 public:
  explicit TRangeItem(TComponent* AOwner) : TComponent(AOwner) {}
  // The static local is built on the first call and keeps one address from then on. That pointer
  // stands for the class in the registry and in inheritance checks, so it must not change.
  static const TClassInfo* StaticClassInfo() {
    static const TClassInfo info{
        "TRangeItem",
        TComponent::StaticClassInfo(),
        [](TComponent* owner) -> TComponent* { return new TRangeItem(owner); },
        {IntegerProperty(
             "AByte", [](const TObject& o) { return Int64{R(o).AByte}; },
             [](TObject& o, Int64 v) { R(o).AByte = static_cast<Byte>(v); }, Int64{0}, TIntegerType::itByte),
         IntegerProperty(
             "AWord", [](const TObject& o) { return Int64{R(o).AWord}; },
             [](TObject& o, Int64 v) { R(o).AWord = static_cast<Word>(v); }, Int64{0}, TIntegerType::itWord),
         IntegerProperty(
             "AnInteger", [](const TObject& o) { return Int64{R(o).AnInteger}; },
             [](TObject& o, Int64 v) { R(o).AnInteger = static_cast<Integer>(v); }, Int64{0}),
         IntegerProperty(
             "ACardinal", [](const TObject& o) { return Int64{R(o).ACardinal}; },
             [](TObject& o, Int64 v) { R(o).ACardinal = static_cast<Cardinal>(v); }, Int64{0},
             TIntegerType::itCardinal)},
        {}};
    return &info;
  }
  const TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  Byte AByte = 0;
  Word AWord = 0;
  Integer AnInteger = 0;
  Cardinal ACardinal = 0;

 private:
  // The cast is unchecked, so this table may only be used on a TRangeItem or a class derived from
  // it.
  static TRangeItem& R(TObject& o) { return static_cast<TRangeItem&>(o); }
  static const TRangeItem& R(const TObject& o) { return static_cast<const TRangeItem&>(o); }
};

}  // namespace

// An integer property takes every value of its type, the limits included, and refuses the others
// with a message naming the property and the value, from the text as through its Set: never wrapped.
TEST_F(FormText, IntegerValuesOutsideTheirPropertysTypeAreRefused) {
  RegisterClass(TRangeItem::StaticClassInfo());
  const struct {
    const char* property;
    Int64 min, max;
  } types[] = {
      {"AByte", 0, 255},
      {"AWord", 0, 65535},
      {"AnInteger", -2147483647 - 1, 2147483647},
      {"ACardinal", 0, 4294967295},
      {"Tag", std::numeric_limits<Int64>::min(), std::numeric_limits<Int64>::max()},
  };
  auto form = [](const std::string& property, const std::string& value) {
    return "object F: TTestForm\n  object I: TRangeItem\n    " + property + " = " + value + "\n  end\nend\n";
  };
  for (const auto& t : types) {
    SCOPED_TRACE(t.property);
    const TPropInfo* p = TRangeItem::StaticClassInfo()->FindProperty(t.property);
    ASSERT_NE(p, nullptr);
    for (const Int64 taken : {t.min, t.max}) {
      std::unique_ptr<TComponent> read(ReadComponentTextNew(form(t.property, std::to_string(taken)), nullptr));
      EXPECT_EQ(p->Get(*read->Components(0)), TPropValue(taken));
    }
    // One past each limit (written out for the 64-bit type, whose neighbours have no Int64).
    const bool wide = t.max == std::numeric_limits<Int64>::max();
    // Only the chosen branch is evaluated, so the subtraction never overflows: for the narrower
    // types it is done in Int64, where 0 - 1 is simply -1.
    const std::string below = wide ? "-9223372036854775809" : std::to_string(t.min - 1);
    const std::string above = wide ? "9223372036854775808" : std::to_string(t.max + 1);
    // 4294967306 is 2^32 + 10. Cut to 8, 16 or 32 bits it becomes 10, a valid value for each
    // narrow type, so it exposes a check made after the cast. Tag can hold it and skips it.
    for (const std::string& refused : {below, above, std::string("4294967306")}) {
      if (refused == "4294967306" && t.max >= 4294967306) continue;
      TTestForm target(nullptr);
      try {
        ReadComponentText(form(t.property, refused), &target);
        ADD_FAILURE() << refused << " taken";
      } catch (const EParserError& e) {
        EXPECT_EQ(e.Message(), "Error reading I." + std::string(t.property) + ": Invalid property value " + refused +
                                   " on line 3");
      }
      EXPECT_EQ(target.ComponentCount(), 0);
    }
    // Tag is left out, since no Int64 lies beyond its limits and computing one would overflow.
    if (!wide) {
      TRangeItem item(nullptr);
      EXPECT_THROW(p->Set(item, TPropValue(t.max + 1), nullptr), EParserError);
      EXPECT_THROW(p->Set(item, TPropValue(t.min - 1), nullptr), EParserError);
    }
  }
}
