// The component palette: order, owning modules, refusals, and the replaceable registration procedure.
#include <gtest/gtest.h>

#include "Classes.hpp"

using namespace ZelPlatform;

using namespace Classes;

namespace {

// Makes a separate component class for each name array. The arrays are constants at namespace
// scope because a pointer used as a template argument must refer to an object with static storage.
template <const char* ClassName_>
class TPaletteItem : public TComponent {
 public:
  explicit TPaletteItem(TComponent* AOwner) : TComponent(AOwner) {}
  static const TClassInfo* StaticClassInfo() {
    // A static local gives each class a single record at a fixed address, so the tests can compare
    // classes by pointer. The lambda is the factory that creates an instance for a given owner.
    static const TClassInfo info{ClassName_,
                                 TComponent::StaticClassInfo(),
                                 [](TComponent* owner) -> TComponent* { return new TPaletteItem(owner); },
                                 {},
                                 {}};
    return &info;
  }
  const TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
};
constexpr char kAlpha[] = "TPaletteAlpha";
constexpr char kBeta[] = "TPaletteBeta";
constexpr char kGamma[] = "TPaletteGamma";
// It differs from kAlpha only in case, so it clashes only if names are compared without regard to
// case.
constexpr char kAlphaTwin[] = "TPALETTEALPHA";  // another class under the same name
using TAlpha = TPaletteItem<kAlpha>;
using TBeta = TPaletteItem<kBeta>;
using TGamma = TPaletteItem<kGamma>;
using TAlphaTwin = TPaletteItem<kAlphaTwin>;

std::vector<std::string> Listing() {
  std::vector<std::string> lines;
  for (const TPaletteEntry& e : ComponentPalette()) lines.push_back(e.Page + "/" + e.ComponentClass->Name);
  return lines;
}

// Each test starts and ends with no entry of this program on the palette.
class Palette : public testing::Test {
 protected:
  // The test classes belong to the program itself and not to a loaded package, so no unloading
  // would take them off; without this, entries would leak into the next test.
  void TearDown() override { UnRegisterModuleComponents(MainInstance()); }
};

TEST_F(Palette, PagesInFirstNamedOrderClassesInRegistrationOrderWithTheirModule) {
  // "Second" is named in two calls with "First" in between. The listing must still group by page:
  // TGamma, registered last, comes before TAlpha.
  RegisterComponents("Second", {TBeta::StaticClassInfo()});
  RegisterComponents("First", {TAlpha::StaticClassInfo()});
  RegisterComponents("Second", {TGamma::StaticClassInfo()});
  EXPECT_EQ(Listing(),
            (std::vector<std::string>{"Second/TPaletteBeta", "Second/TPaletteGamma", "First/TPaletteAlpha"}));
  EXPECT_EQ(PalettePages(), (std::vector<std::string>{"Second", "First"}));
  for (const TPaletteEntry& e : ComponentPalette()) EXPECT_EQ(e.Module, MainInstance()) << e.ComponentClass->Name;
  // Palette classes are known to the form reader.
  EXPECT_EQ(FindClass("TPaletteGamma"), TGamma::StaticClassInfo());
  // Names are looked up without regard to case. ASSERT stops the test here if the entry is
  // missing, as the next line dereferences it.
  ASSERT_TRUE(FindPaletteEntry("tpalettebeta"));
  EXPECT_EQ(FindPaletteEntry("tpalettebeta")->Page, "Second");
  EXPECT_FALSE(FindPaletteEntry("TPaletteNone"));

  // The same class again on its page changes nothing.
  RegisterComponents("Second", {TBeta::StaticClassInfo(), TBeta::StaticClassInfo()});
  // Neither the repeat of an earlier call nor the repeat within one call adds an entry, so the
  // count stays at 3.
  EXPECT_EQ(Listing().size(), 3u);

  UnRegisterModuleComponents(MainInstance());
  EXPECT_TRUE(ComponentPalette().empty());
  // A page exists only as long as it has entries.
  EXPECT_TRUE(PalettePages().empty());
}

TEST_F(Palette, RefusalsRegisterNothingOfTheCall) {
  // One entry is in place before the refusals, so each case can show both that it added nothing
  // and that it left this entry alone.
  RegisterComponents("Standard", {TAlpha::StaticClassInfo()});
  const struct {
    const char* page;
    std::vector<const TClassInfo*> classes;
    const char* message;
  } cases[] = {
      {"", {TBeta::StaticClassInfo()}, "Cannot register components on a palette page without a name"},
      {"Other", {TBeta::StaticClassInfo(), nullptr}, "Cannot register a nil class on palette page Other"},
      {"Other",
       {TBeta::StaticClassInfo(), TPersistent::StaticClassInfo()},
       "Cannot register TPersistent on the palette: it is not a component"},
      {"Other",
       {TBeta::StaticClassInfo(), TAlphaTwin::StaticClassInfo()},
       "A class named TPALETTEALPHA is already registered by"},
      {"Other", {TAlpha::StaticClassInfo()}, "A class named TPaletteAlpha is already registered by"},
  };
  // Where a case lists several classes, a valid one comes first, so registering them one by one up
  // to the bad one would show in the listing. The last case offers a registered class on another
  // page, which is refused, although repeating it on its own page is not.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      RegisterComponents(c.page, c.classes);
      ADD_FAILURE() << "not refused";
    } catch (const EComponentError&) {
      ADD_FAILURE() << "a descendant, not the general class";
    } catch (const SysUtils::Exception& e) {
      // `typeid` demands exactly the general class, where the catch clause alone would also accept
      // a descendant.
      EXPECT_EQ(typeid(e), typeid(SysUtils::Exception));
      // Only the start is compared, because the message goes on to name the module that holds the
      // class.
      EXPECT_EQ(e.Message().rfind(c.message, 0), 0u) << e.Message();
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"Standard/TPaletteAlpha"}));
  }
  // Two classes of one name in a single call.
  EXPECT_THROW(
      RegisterComponents("Other", {TBeta::StaticClassInfo(), TAlphaTwin::StaticClassInfo(), TAlpha::StaticClassInfo()}),
      SysUtils::Exception);
  // With TAlpha gone from the palette, the next call can fail only because two of its own classes
  // clash.
  UnRegisterModuleComponents(MainInstance());
  EXPECT_THROW(RegisterComponents("Other", {TAlpha::StaticClassInfo(), TAlphaTwin::StaticClassInfo()}),
               SysUtils::Exception);
  EXPECT_TRUE(ComponentPalette().empty());
}

TEST_F(Palette, TheRegistrationProcedureCanBeReplaced) {
  std::vector<std::string> seen;
  // The replacement gets the page and the whole list of a call at once, hence "Mine:2" for two
  // classes.
  SetRegisterComponentsProc([&](const std::string& page, const std::vector<const TClassInfo*>& classes) {
    seen.push_back(page + ":" + std::to_string(classes.size()));
  });
  RegisterComponents("Mine", {TAlpha::StaticClassInfo(), TBeta::StaticClassInfo()});
  EXPECT_EQ(seen, std::vector<std::string>{"Mine:2"});
  EXPECT_TRUE(ComponentPalette().empty());
  // Null brings back the built-in procedure. It also drops the lambda, which refers to the local
  // `seen` and must not outlive this test.
  SetRegisterComponentsProc(nullptr);
  RegisterComponents("Mine", {TAlpha::StaticClassInfo()});
  EXPECT_EQ(Listing(), std::vector<std::string>{"Mine/TPaletteAlpha"});
}

}  // namespace
