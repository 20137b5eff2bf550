// Forms: made by the application from a resource, read from text with nested controls and a
// picture, painted, written back and read again equal; shown and hidden; malformed text refused.
#include <string>
#include <vector>

#include "ControlsFixtures.hpp"

#include "ExtCtrls.hpp"
#include "Forms.hpp"
#include "TestSupport.hpp"

namespace ControlsTest {
namespace {

using Graphics::TBitmap;

// The form class of fixtures/FixtureForm.txt, with the handler that the text names.
class TFixtureForm : public Forms::TForm {
 public:
  explicit TFixtureForm(Classes::TComponent* owner) : TForm(owner) {}
  // The local static is built on the first call, and later calls return the same address. The
  // lambda lets a form be made from its class information alone, and the last list ties the name
  // ImageClick in the text to the member function.
  static const Classes::TClassInfo* StaticClassInfo() {
    static const Classes::TClassInfo info{
        "TFixtureForm",
        TForm::StaticClassInfo(),
        [](Classes::TComponent* owner) -> Classes::TComponent* { return new TFixtureForm(owner); },
        {},
        {Classes::PublishedMethod<Classes::TNotifyEvent, TFixtureForm>("ImageClick", &TFixtureForm::ImageClick)}};
    return &info;
  }
  // Lets code that holds the form as a plain TForm reach this class's information, and through it
  // the ImageClick handler.
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  void ImageClick(Classes::TObject* /*sender*/) { ++Clicks; }
  int Clicks = 0;
};

// A plain component in the form, which is written before the controls.
const bool componentRegistered = (Classes::RegisterClass(Classes::TComponent::StaticClassInfo()), true);

// Returns the file's bytes unchanged, so a test can edit the text before a form reads it.
std::string FixtureText() {
  const auto bytes = TestSupport::ReadFile(TestSupport::SourceDir() + "/tests/controls/fixtures/FixtureForm.txt");
  return std::string(bytes.begin(), bytes.end());
}

// Checks the form that fixtures/FixtureForm.txt describes: the components, their owner and parent,
// the properties, and the painted image.
void ExpectFixtureForm(TFixtureForm& form) {
  auto* panel = dynamic_cast<ExtCtrls::TPanel*>(form.FindComponent("Panel1"));
  auto* image = dynamic_cast<ExtCtrls::TImage*>(form.FindComponent("Image1"));
  // A failed ASSERT leaves only this function; the test that called it carries on with its next
  // line.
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
  // The count must be exactly 1 afterwards, so this function can check a given form only once.
  image->Click();
  EXPECT_EQ(form.Clicks, 1) << "the event is bound to the form's handler";

  // The caller owns the bitmap that GetFormImage returns, hence the unique_ptr.
  std::unique_ptr<TBitmap> painted(form.GetFormImage());
  EXPECT_EQ(painted->Width(), 200);
  EXPECT_EQ(painted->Height(), 150);
  // The 2 x 2 picture stretched over the image at (15, 15), 40 x 20, on the yellow panel.
  EXPECT_EQ(BoundsOf(*painted, Graphics::clRed), Graphics::Rect(15, 15, 35, 25));
  EXPECT_EQ(BoundsOf(*painted, Graphics::clLime), Graphics::Rect(35, 15, 55, 25));
  EXPECT_EQ(BoundsOf(*painted, Graphics::clBlue), Graphics::Rect(15, 25, 35, 35));
  // BoundsOf gives the outermost yellow pixels, so the whole 100 x 60 panel is found although the
  // image covers part of it.
  EXPECT_EQ(BoundsOf(*painted, Graphics::clYellow), Graphics::Rect(10, 10, 110, 70));
  EXPECT_EQ(PixelOf(*painted, 150, 100), Graphics::clWhite) << "the form's colour";
}

class FormsTest : public ControlsTest {};

TEST_F(FormsTest, TheApplicationMakesAFormFromItsResource) {
  TFixtureForm* form = nullptr;
  // Sets the variable passed in; its type tells the application which form class to make.
  Forms::Application()->CreateForm(form);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Owner(), Forms::Application());
  EXPECT_EQ(Forms::Application()->MainForm(), form);
  ExpectFixtureForm(*form);
  // The application owns the form and outlives the test, so without this delete the form would
  // still be alive when TearDown counts.
  delete form;
  EXPECT_EQ(Forms::Application()->MainForm(), nullptr) << "the application hears of its form's end";
}

TEST_F(FormsTest, AFormWrittenBackReadsAgainEqual) {
  TFixtureForm first(nullptr);
  first.ReadForm(FixtureText());
  // Written text is compared with written text further down, not with the fixture, whose layout
  // need not match the writer's.
  const std::string written = first.FormText();
  EXPECT_NE(written.find("Picture.Data = {"), std::string::npos);
  EXPECT_NE(written.find("Font.Style = [fsBold, fsItalic]"), std::string::npos);
  EXPECT_NE(written.find("    object Image1: TImage"), std::string::npos) << "nested in the panel";

  TFixtureForm second(nullptr);
  second.ReadForm(written);
  // Run on the second form, so it shows that the handler, the nesting and the picture all survived
  // the writing, not just that the text is stable.
  ExpectFixtureForm(second);
  EXPECT_EQ(second.FormText(), written);
  // Pixel for pixel the same image.
  std::unique_ptr<TBitmap> a(first.GetFormImage()), b(second.GetFormImage());
  Classes::TMemoryStream sa, sb;
  a->SaveToStream(&sa);
  b->SaveToStream(&sb);
  // The sizes must agree first, because memcmp reads sa.Size() bytes from both streams.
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
  TFixtureForm none(nullptr);
  // A missing resource and a missing file raise different exceptions, so a caller can tell them
  // apart.
  EXPECT_THROW(none.ReadFormResource(Classes::HInstance(), "NoSuchForm"), Classes::EResNotFound);
  EXPECT_THROW(none.ReadFormFile("/nonexistent/form.txt"), Classes::EFOpenError);
}

TEST_F(FormsTest, AShownFormHasAWindowAndPaintsOnDemand) {
  // Taken as a base because windows may already exist; the test then looks for exactly one more.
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
    form.Canvas()->Brush()->SetColor(Graphics::clRed);
    // Covers only the top left 10 x 10 pixels, so (5, 5) shows what the handler drew and (20, 20)
    // shows the form's own background.
    form.Canvas()->FillRect(Graphics::Rect(0, 0, 10, 10));
  });
  EXPECT_FALSE(form.Visible()) << "a form starts hidden";
  EXPECT_FALSE(form.HandleAllocated());
  // With no window there is no surface, and asking for one must not create the window.
  EXPECT_EQ(form.SurfaceDC(), 0u);
  form.Show();
  EXPECT_EQ(Windows::WindowsAlive(), windows + 1);
  EXPECT_EQ(paints, 0) << "painted on demand, not when shown";
  // Asking for the surface is what triggers a pending paint: the first call after Show paints
  // once, and a second call with nothing changed does not paint.
  const Windows::HDC surface = form.SurfaceDC();
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(Windows::GetPixel(surface, 5, 5), Graphics::ColorToRGB(Graphics::clRed));
  EXPECT_EQ(Windows::GetPixel(surface, 20, 20), Graphics::ColorToRGB(Graphics::clBlue));
  form.SurfaceDC();
  EXPECT_EQ(paints, 1) << "up to date";
  form.SetColor(Graphics::clGreen);
  // The surface is asked for again because the colour change is painted only by that call; reading
  // through the earlier handle would not bring it up to date.
  EXPECT_EQ(Windows::GetPixel(form.SurfaceDC(), 20, 20), Graphics::ColorToRGB(Graphics::clGreen));
  form.Hide();
  form.Show();
  EXPECT_EQ(events, (std::vector<std::string>{"show", "hide", "show"}));
  std::unique_ptr<TBitmap> image(form.GetFormImage());
  // SetUp chose TrueColor32, which is where the 32 comes from.
  EXPECT_EQ(image->BitCount(), 32) << "in the display's format";
}

TEST_F(FormsTest, MalformedFormTextIsRefusedAndLeavesNothingBehind) {
  const std::string fixture = FixtureText();
  struct Case {
    std::string from, to, message;
  };
  // Each case changes one place in a fixture that otherwise reads well, so the refusal comes from
  // that change alone. Lines added after Stretch are read as further properties of the image.
  const std::vector<Case> cases{
      {"Stretch = True", "Stretch = True\n      Picture.Data = {0}", "Invalid binary value"},
      {"Stretch = True", "Stretch = True\n      Picture.Data = {0454466F6F00}", "Unknown picture class TFoo"},
      {"Stretch = True", "Stretch = True\n      Picture.Data = {07544269746D6170424D}", ""},
      {"[fsBold, fsItalic]", "[fsBold, fsHeavy]", "Invalid property value fsHeavy"},
      {"[fsBold, fsItalic]", "[fsBold fsItalic]", "',' expected"},
      {"Font.Name", "Font.Nope", "Property Font.Nope does not exist"},
      {"Font.Name", "Caption.Name", "Property Caption.Name does not exist"},
      {"Stretch = True", "Stretch = True\n      Picture = 1", "Property Picture does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string text = fixture;
    const auto at = text.find(c.from);
    // Ends the test with the case named in the trace; otherwise replace would throw out_of_range
    // when the fixture no longer holds the text.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    TFixtureForm form(nullptr);
    try {
      form.ReadForm(text);
      ADD_FAILURE() << "accepted";
    } catch (const Classes::EParserError& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
    // The form itself belongs to the test and outlives the refusal. Owned components and child
    // controls are separate lists, so both must be empty.
    EXPECT_EQ(form.ComponentCount(), 0) << "none of what was read is left";
    EXPECT_EQ(form.ControlCount(), 0);
  }
}

}  // namespace
}  // namespace ControlsTest
