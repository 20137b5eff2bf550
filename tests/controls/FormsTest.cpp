// Forms: made by the application from a resource, read from text with nested controls and a
// picture, painted, written back and read again equal; shown and hidden; malformed text refused.
#include <string>
#include <vector>

#include "ControlsFixtures.hpp"

#include "ExtCtrls.hpp"
#include "Forms.hpp"
#include "TestSupport.hpp"

using namespace ZelPlatform;

namespace ControlsTest {
namespace {

using Graphics::TBitmap;
using Graphics::TRect;

// The form class of fixtures/FixtureForm.txt, with the handler that the text names.
class TFixtureForm : public Forms::TForm {
 public:
  // A null owner is allowed: most tests make the form on the stack with no owner, and only the
  // application test lets one own it.
  explicit TFixtureForm(Classes::TComponent* owner) : TForm(owner) {}
  // The record is a function-local static, built on the first call and then shared, so its address
  // can stand for the class. It links to the ancestor's record, holds the function that makes a
  // form when only the class is known, and lists ImageClick by name. That list is how a handler
  // name in form text finds the member function, so a renamed handler must be changed here and in
  // the fixture together.
  static const Classes::TClassInfo* StaticClassInfo() {
    static const Classes::TClassInfo info{
        "TFixtureForm",
        TForm::StaticClassInfo(),
        [](Classes::TComponent* owner) -> Classes::TComponent* { return new TFixtureForm(owner); },
        {},
        {Classes::PublishedMethod<Classes::TNotifyEvent, TFixtureForm>("ImageClick", &TFixtureForm::ImageClick)}};
    return &info;
  }
  // Returns the same record as the static function, so an object reached through a base pointer
  // still shows the published method of this class.
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  void ImageClick(Classes::TObject* /*sender*/) { ++Clicks; }
  // ExpectFixtureForm clicks the image once and expects exactly 1 here, so a form can go through
  // that check only once.
  int Clicks = 0;
};

// A plain component in the form, which is written before the controls.
const bool componentRegistered = (Classes::RegisterClass(Classes::TComponent::StaticClassInfo()), true);

// The bytes are taken over unchanged, line ends included, because the malformed cases search this
// text for exact pieces.
std::string FixtureText() {
  const auto bytes = TestSupport::ReadFile(TestSupport::SourceDir() + "/tests/controls/fixtures/FixtureForm.txt");
  return std::string(bytes.begin(), bytes.end());
}

// Checks the form that fixtures/FixtureForm.txt describes: the components, their owner and parent,
// the properties, and the painted image.
void ExpectFixtureForm(TFixtureForm& form) {
  // Both lookups are made on the form, although Image1 sits inside Panel1: they go by owner, not
  // by parent. The cast gives null for a missing component and for one of another class alike.
  auto* panel = dynamic_cast<ExtCtrls::TPanel*>(form.FindComponent("Panel1"));
  auto* image = dynamic_cast<ExtCtrls::TImage*>(form.FindComponent("Image1"));
  // A failed ASSERT leaves only this helper. The calling test runs on after it, so code behind the
  // call can't take the checks as passed.
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(image, nullptr) << "nested components are owned by the form";
  EXPECT_EQ(panel->Parent(), &form);
  EXPECT_EQ(image->Parent(), panel) << "the nesting gives the parent";
  ASSERT_NE(form.FindComponent("Source"), nullptr);
  EXPECT_EQ(form.FindComponent("Source")->Tag(), 7);
  EXPECT_EQ(form.Caption(), "Fixture form");
  EXPECT_EQ(form.Font()->Name(), "DejaVu Sans");
  EXPECT_EQ(form.Font()->Style(), Graphics::fsBold | Graphics::fsItalic);
  EXPECT_EQ(panel->BevelOuter(), ExtCtrls::bvNone);
  EXPECT_TRUE(image->Stretch());
  ASSERT_NE(dynamic_cast<TBitmap*>(image->Picture()->Graphic()), nullptr);
  EXPECT_EQ(image->Picture()->Width(), 2);
  // The click goes through the event that the reader bound by name, so it tests the published
  // method list and not just the handler.
  image->Click();
  EXPECT_EQ(form.Clicks, 1) << "the event is bound to the form's handler";

  // The caller owns the bitmap that GetFormImage returns, hence the unique_ptr.
  std::unique_ptr<TBitmap> painted(form.GetFormImage());
  EXPECT_EQ(painted->Width(), 200);
  EXPECT_EQ(painted->Height(), 150);
  // The 2 x 2 picture stretched over the image at (15, 15), 40 x 20, on the yellow panel.
  EXPECT_EQ(BoundsOf(*painted, Graphics::clRed), Graphics::Rect(15, 15, 35, 25));
  // Each picture pixel becomes 20 x 10: 40 / 2 across and 20 / 2 down. Red starts at (15, 15),
  // lime follows at x = 15 + 20 = 35, and blue lies under red at y = 15 + 10 = 25.
  EXPECT_EQ(BoundsOf(*painted, Graphics::clLime), Graphics::Rect(35, 15, 55, 25));
  EXPECT_EQ(BoundsOf(*painted, Graphics::clBlue), Graphics::Rect(15, 25, 35, 35));
  // This is the box around all yellow pixels, so the image lying inside the panel doesn't change
  // it.
  EXPECT_EQ(BoundsOf(*painted, Graphics::clYellow), Graphics::Rect(10, 10, 110, 70));
  EXPECT_EQ(PixelOf(*painted, 150, 100), Graphics::clWhite) << "the form's colour";
}

class FormsTest : public ControlsTest {};

TEST_F(FormsTest, TheApplicationMakesAFormFromItsResource) {
  TFixtureForm* form = nullptr;
  // The pointer is passed by reference and nothing else is given, so its type says which class to
  // make, and the call fills it in.
  Forms::Application()->CreateForm(form);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Owner(), Forms::Application());
  EXPECT_EQ(Forms::Application()->MainForm(), form);
  ExpectFixtureForm(*form);
  // The form is deleted by hand although the application owns it. The application must drop its
  // main form then, or the next line would see a pointer to a dead object.
  delete form;
  EXPECT_EQ(Forms::Application()->MainForm(), nullptr) << "the application hears of its form's end";
}

TEST_F(FormsTest, AFormWrittenBackReadsAgainEqual) {
  TFixtureForm first(nullptr);
  first.ReadForm(FixtureText());
  const std::string written = first.FormText();
  // These three searches cover what is hardest to write: binary data, a set inside a sub-object,
  // and nesting, where four spaces stand for two levels.
  EXPECT_NE(written.find("Picture.Data = {"), std::string::npos);
  EXPECT_NE(written.find("Font.Style = [fsBold, fsItalic]"), std::string::npos);
  EXPECT_NE(written.find("    object Image1: TImage"), std::string::npos) << "nested in the panel";

  TFixtureForm second(nullptr);
  second.ReadForm(written);
  ExpectFixtureForm(second);
  // Written text is compared with written text, not with the fixture, so the fixture is free to
  // differ from the writer's layout.
  EXPECT_EQ(second.FormText(), written);
  // Pixel for pixel the same image.
  std::unique_ptr<TBitmap> a(first.GetFormImage()), b(second.GetFormImage());
  Classes::TMemoryStream sa, sb;
  a->SaveToStream(&sa);
  b->SaveToStream(&sb);
  // The sizes must be asserted first: memcmp below takes the length of the first stream and would
  // read past the end of a shorter second one.
  ASSERT_EQ(sa.Size(), sb.Size());
  EXPECT_EQ(std::memcmp(sa.Memory(), sb.Memory(), static_cast<std::size_t>(sa.Size())), 0);
}

TEST_F(FormsTest, AFormReadsFromAFileAndFromANamedResource) {
  TFixtureForm fromFile(nullptr);
  fromFile.ReadFormFile(TestSupport::SourceDir() + "/tests/controls/fixtures/FixtureForm.txt");
  ExpectFixtureForm(fromFile);
  TFixtureForm fromResource(nullptr);
  fromResource.ReadFormResource(Classes::HInstance(), "TFixtureForm");
  ExpectFixtureForm(fromResource);
  // One form serves both failing calls, so the second also shows that a failed load doesn't get in
  // the way of the next.
  TFixtureForm none(nullptr);
  EXPECT_THROW(none.ReadFormResource(Classes::HInstance(), "NoSuchForm"), Classes::EResNotFound);
  EXPECT_THROW(none.ReadFormFile("/nonexistent/form.txt"), Classes::EFOpenError);
}

TEST_F(FormsTest, AShownFormHasAWindowAndPaintsOnDemand) {
  // Taken before the form exists, so the later check counts only the window that Show adds,
  // whatever else is alive.
  const std::size_t windows = Windows::WindowsAlive();
  Forms::TForm form(nullptr);
  form.SetBounds(0, 0, 50, 40);
  form.SetColor(Graphics::clBlue);
  std::vector<std::string> events;
  form.OnShow = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { events.push_back("show"); });
  form.OnHide = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { events.push_back("hide"); });
  int paints = 0;
  form.OnPaint = Classes::TNotifyEvent::Callable([&](Classes::TObject*) {
    ++paints;
    // The handler paints only a 10 x 10 corner. Pixel (5, 5) then tells whether it ran, and pixel
    // (20, 20) whether the form's own colour was laid down around it.
    form.Canvas()->Brush()->SetColor(Graphics::clRed);
    form.Canvas()->FillRect(Graphics::Rect(0, 0, 10, 10));
  });
  EXPECT_FALSE(form.Visible()) << "a form starts hidden";
  EXPECT_FALSE(form.HandleAllocated());
  // Without a window there is no surface, and the answer is 0.
  EXPECT_EQ(form.SurfaceDC(), 0u);
  form.Show();
  EXPECT_EQ(Windows::WindowsAlive(), windows + 1);
  EXPECT_EQ(paints, 0) << "painted on demand, not when shown";
  // Asking for the surface is what triggers the pending paint, so the count goes from 0 to 1 here
  // and not in Show.
  const Windows::HDC surface = form.SurfaceDC();
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(Windows::GetPixel(surface, 5, 5), Graphics::ColorToRGB(Graphics::clRed));
  EXPECT_EQ(Windows::GetPixel(surface, 20, 20), Graphics::ColorToRGB(Graphics::clBlue));
  form.SurfaceDC();
  EXPECT_EQ(paints, 1) << "up to date";
  // A new colour makes the surface out of date. It must be asked for again, as below, because the
  // repaint happens in SurfaceDC.
  form.SetColor(Graphics::clGreen);
  EXPECT_EQ(Windows::GetPixel(form.SurfaceDC(), 20, 20), Graphics::ColorToRGB(Graphics::clGreen));
  form.Hide();
  form.Show();
  EXPECT_EQ(events, (std::vector<std::string>{"show", "hide", "show"}));
  std::unique_ptr<TBitmap> image(form.GetFormImage());
  EXPECT_EQ(image->BitCount(), 32) << "in the display's format";
}

TEST_F(FormsTest, MalformedFormTextIsRefusedAndLeavesNothingBehind) {
  const std::string fixture = FixtureText();
  struct Case {
    // The first piece is looked up in the fixture and replaced by the second; the third must occur
    // somewhere in the error's message.
    std::string from, to, message;
  };
  // The last two cases guard against cutting a number down to 32 bits. 4294967306 is 2^32 + 10 and
  // would pass as 10; -2147483649 is one below the smallest integer and would wrap to 2147483647.
  const std::vector<Case> cases{
      {"Stretch = True", "Stretch = True\n      Picture.Data = {0}", "Invalid binary value"},
      {"Stretch = True", "Stretch = True\n      Picture.Data = {0454466F6F00}", "Unknown picture class TFoo"},
      {"Stretch = True", "Stretch = True\n      Picture.Data = {07544269746D6170424D}", ""},
      {"[fsBold, fsItalic]", "[fsBold, fsHeavy]", "Invalid property value fsHeavy"},
      {"[fsBold, fsItalic]", "[fsBold fsItalic]", "',' expected"},
      {"Font.Name", "Font.Nope", "Property Font.Nope does not exist"},
      {"Font.Name", "Caption.Name", "Property Caption.Name does not exist"},
      {"Stretch = True", "Stretch = True\n      Picture = 1", "Property Picture does not exist"},
      {"Stretch = True", "Stretch = True\n      Left = 4294967306", "Left: Invalid property value 4294967306"},
      {"Stretch = True", "Stretch = True\n      Height = -2147483649", "Invalid property value -2147483649"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string text = fixture;
    const auto at = text.find(c.from);
    // If the fixture changes and the piece is gone, the case fails here instead of reading
    // unaltered text.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    // A fresh form for each case, so the counts below speak of this text alone.
    TFixtureForm form(nullptr);
    // Only parser errors are caught. Any other exception leaves the loop and fails the test.
    try {
      form.ReadForm(text);
      ADD_FAILURE() << "accepted";
    } catch (const Classes::EParserError& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
    // Owned components and child controls are separate lists, so both are checked: a control freed
    // from one but left in the other would show.
    EXPECT_EQ(form.ComponentCount(), 0) << "none of what was read is left";
    EXPECT_EQ(form.ControlCount(), 0);
  }
}

// Bounds at the ends of the integer range are taken as they are; laying them out, painting them and
// finding the control under the pointer work them out without overflowing.
TEST_F(FormsTest, ControlsAtTheEndsOfTheIntegerRangeAreTakenLaidOutAndPainted) {
  const std::string far = R"(object Form1: TForm
  ClientWidth = 200
  ClientHeight = 100
  object Far: TPanel
    Left = -2147483648
    Top = -2147483648
    Width = 2147483647
    Height = 2147483647
    object Beyond: TImage
      Left = 2147483647
      Top = 2147483647
      Width = 2147483647
      Height = 2147483647
    end
  end
  object Huge: TPanel
    Left = 10
    Top = 10
    Width = 2147483647
    Height = 2147483647
    BevelWidth = 2147483647
    Caption = 'far away'
  end
end
)";
  Forms::TForm form(nullptr);
  form.ReadForm(far);
  auto* farPanel = dynamic_cast<Controls::TControl*>(form.FindComponent("Far"));
  auto* beyond = dynamic_cast<Controls::TControl*>(form.FindComponent("Beyond"));
  ASSERT_TRUE(farPanel && beyond);
  // The smallest integer is written as -2147483647 - 1 because 2147483648 doesn't fit an int
  // literal. The right edge is -2147483648 + 2147483647 = -1, so the panel ends just outside the
  // client area.
  EXPECT_EQ(farPanel->BoundsRect(), Graphics::Rect(-2147483647 - 1, -2147483647 - 1, -1, -1));
  EXPECT_EQ(beyond->Left(), 2147483647);
  // The child's offset is added to the panel's: -2147483648 + 2147483647 = -1 on each axis. Its
  // own right edge would be 2147483647 + 2147483647, which no int can hold.
  EXPECT_EQ(beyond->OriginInRoot(), Graphics::Point(-1, -1));
  EXPECT_NE(form.FormText().find(R"(    Left = -2147483648
    Top = -2147483648
    Width = 2147483647)"),
            std::string::npos)
      << "written back as read";
  TBitmap painted;
  painted.SetWidth(200);
  painted.SetHeight(100);
  form.PaintTo(painted.Canvas()->Handle(), 0, 0);
  EXPECT_EQ(PixelOf(painted, 10, 10), Graphics::clWhite) << "the huge panel's bevel, light at its top left";
  EXPECT_EQ(PixelOf(painted, 150, 80), Graphics::clWhite) << "and its bevel fills all that shows of it";
  // The far panel ends at -1 and the huge one starts at 10, so the form's own colour shows here.
  EXPECT_EQ(PixelOf(painted, 5, 5), Graphics::ColorToRGB(form.Color()));
  // The point (50, 50) lies in the huge panel, whose right edge, 10 + 2147483647, is past the
  // range. Nothing is expected of the message but that the search for the control copes with it.
  const Windows::LPARAM at = Windows::MakeLParam(50, 50);
  form.Perform(Windows::WM_MOUSEMOVE, 0, at);

  // A client area as high as the range, with aligned panels as high and as wide.
  const std::string aligned = R"(object Form1: TForm
  ClientWidth = 2147483647
  ClientHeight = 2147483647
  object A: TPanel
    Align = alTop
    Height = 2147483647
  end
  object B: TPanel
    Align = alBottom
    Height = 2147483647
  end
  object C: TPanel
    Align = alLeft
    Width = 2147483647
  end
  object D: TPanel
    Align = alRight
    Width = 2147483647
  end
  object E: TPanel
    Align = alClient
  end
end
)";
  Forms::TForm tall(nullptr);
  tall.ReadForm(aligned);
  // A name that is not found gives an empty rectangle at the origin. None of the expected ones
  // equals it, so the check fails without a null access.
  auto bounds = [&](const char* name) {
    auto* c = dynamic_cast<Controls::TControl*>(tall.FindComponent(name));
    return c ? c->BoundsRect() : Graphics::TRect{};
  };
  const int max = 2147483647;
  EXPECT_EQ(bounds("A"), Graphics::Rect(0, 0, max, max));
  // Its top is the bottom edge less its height, 2147483647 - 2147483647 = 0, so it overlaps A.
  EXPECT_EQ(bounds("B"), Graphics::Rect(0, 0, max, max)) << "at the bottom of what is left, and as high";
  // A has moved the free top down to the maximum and B has moved the free bottom up to 0. The
  // height left would be negative and is taken as 0.
  EXPECT_EQ(bounds("C"), Graphics::Rect(0, max, max, max)) << "no height left";
  EXPECT_EQ(bounds("D"), Graphics::Rect(0, max, max, max));
  // C has used up the width as A used up the height, so the free corner is (max, max) and both
  // sizes are held at 0.
  EXPECT_EQ(bounds("E"), Graphics::Rect(max, max, max, max)) << "no room left at all";
}

// A form of aligned controls, nested three deep, with a hidden one and others placed by hand: read
// from text, every control lies where aligning it control by control put it, and aligning every
// parent again moves nothing.
TEST_F(FormsTest, AnAlignedFormIsLaidOutAsWhenEveryControlAlignedItsParent) {
  const std::string text = R"(object Form1: TForm
  ClientWidth = 300
  ClientHeight = 200
  object Top: TPanel
    Align = alTop
    Height = 30
    object Button: TButton
      Left = 5
      Top = 3
      Width = 60
      Height = 24
    end
    object TopRight: TPanel
      Align = alRight
      Width = 40
    end
  end
  object Side: TPanel
    Align = alLeft
    Width = 80
    object SideTop: TPanel
      Align = alTop
      Height = 20
    end
    object SideBottom: TPanel
      Align = alBottom
      Height = 15
    end
    object SideRest: TPanel
      Align = alClient
      object Deep: TPanel
        Align = alLeft
        Width = 10
      end
      object DeepRest: TPanel
        Align = alClient
      end
    end
  end
  object Bottom: TPanel
    Align = alBottom
    Height = 25
  end
  object Right: TPanel
    Align = alRight
    Width = 50
  end
  object Hidden: TPanel
    Align = alTop
    Height = 17
    Visible = False
  end
  object Client: TPanel
    Align = alClient
    object Picture: TImage
      Align = alClient
    end
  end
  object Second: TPanel
    Align = alTop
    Height = 12
  end
end
)";
  Forms::TForm form(nullptr);
  form.ReadForm(text);
  // Bounds are in the parent's coordinates. Top-aligned panels go first even if they come last in
  // the text: Top takes 0 to 30 and Second 30 to 42. Bottom then leaves 42 to 175, Side and Right
  // cut off 80 and 50, and Client gets 80 to 250. Hidden takes no room; otherwise Second would
  // start at 47.
  const std::vector<std::pair<std::string, TRect>> expected{
      {"Top", Graphics::Rect(0, 0, 300, 30)},         {"Button", Graphics::Rect(5, 3, 65, 27)},
      {"TopRight", Graphics::Rect(260, 0, 300, 30)},  {"Side", Graphics::Rect(0, 42, 80, 175)},
      {"SideTop", Graphics::Rect(0, 0, 80, 20)},      {"SideBottom", Graphics::Rect(0, 118, 80, 133)},
      {"SideRest", Graphics::Rect(0, 20, 80, 118)},   {"Deep", Graphics::Rect(0, 0, 10, 98)},
      {"DeepRest", Graphics::Rect(10, 0, 80, 98)},    {"Bottom", Graphics::Rect(0, 175, 300, 200)},
      {"Right", Graphics::Rect(250, 42, 300, 175)},   {"Hidden", Graphics::Rect(0, 0, 185, 17)},
      {"Client", Graphics::Rect(80, 42, 250, 175)},   {"Picture", Graphics::Rect(0, 0, 170, 133)},
      {"Second", Graphics::Rect(0, 30, 300, 42)},
  };
  // Filled in the order of the expected list, so that one index serves both in the last loop.
  std::vector<Controls::TControl*> controls;
  for (const auto& [name, bounds] : expected) {
    auto* c = dynamic_cast<Controls::TControl*>(form.FindComponent(name));
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->BoundsRect(), bounds) << name;
    controls.push_back(c);
  }
  std::vector<TRect> loaded;
  for (Controls::TControl* c : controls) loaded.push_back(c->BoundsRect());
  // The form goes first and then each parent below it. A layout that had not settled on loading
  // would move something here.
  form.Realign();
  for (Controls::TControl* c : controls)
    if (auto* w = dynamic_cast<Controls::TWinControl*>(c)) w->Realign();
  for (std::size_t i = 0; i < controls.size(); ++i) EXPECT_EQ(controls[i]->BoundsRect(), loaded[i]) << expected[i].first;
}

}  // namespace
}  // namespace ControlsTest
