// TButton: a click raises OnClick, the default look (face, edge, centred caption, greyed when
// disabled), and the button in a text form.
#include <memory>
#include <string>

#include "ControlsFixtures.hpp"
#include "Forms.hpp"
#include "StdCtrls.hpp"

using namespace ZelPlatform;

namespace ControlsTest {
namespace {

using Graphics::TBitmap;
using StdCtrls::TButton;

// Drives a TButton by direct calls and by painting its host into a bitmap, without window events.
// The click test counts OnClick calls, the paint test samples single pixels and then searches a
// crop of the button's inside for caption colours, and the form test builds buttons from text.
// TButtonForm supplies the method table through which the text's handler name finds a C++ method.
// The painting must be repeated after a state change, because each bitmap is a snapshot.
class ButtonTest : public ControlsTest {};

TEST_F(ButtonTest, ClickRaisesOnClick) {
  TTestHost host(nullptr);
  auto* button = new TButton(&host);
  button->SetParent(&host);
  int clicks = 0;
  Classes::TObject* sender = nullptr;
  button->OnClick = Classes::TNotifyEvent::Callable([&](Classes::TObject* s) {
    ++clicks;
    sender = s;
  });
  button->Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(sender, button);
  // Nothing above sets a size, so 75 x 25 is the default the control gives itself.
  EXPECT_EQ(button->Width(), 75);
  EXPECT_EQ(button->Height(), 25);
}

TEST_F(ButtonTest, PaintsFaceEdgeAndCentredCaptionGreyedWhenDisabled) {
  TTestHost host(nullptr, Graphics::clWhite);
  host.SetBounds(0, 0, 120, 40);
  auto* button = new TButton(&host);
  button->SetParent(&host);
  button->SetBounds(10, 5, 100, 30);
  button->SetCaption("OK");

  TBitmap enabled;
  PaintToBitmap(host, enabled);
  // The raised edge: highlight at the top and left, the dark shadow at the bottom and right, the
  // face inside.
  EXPECT_EQ(PixelOf(enabled, 10, 5), Graphics::clWhite);
  // The button covers x 10 to 109 and y 5 to 34, so this is its last pixel; the next check sits
  // one column further in.
  EXPECT_EQ(PixelOf(enabled, 109, 34), Graphics::clBlack);
  EXPECT_EQ(PixelOf(enabled, 108, 20), Graphics::clGray) << "the inner shadow";
  EXPECT_EQ(PixelOf(enabled, 14, 9), StdCtrls::clBtnFace);
  {
    // Inside its edge the button's only black pixels are those of the caption, in the middle.
    TBitmap crop;
    FillBitmap(crop, 96, 26, Graphics::clWhite);
    // The source starts two pixels inside each edge: 100 - 4 = 96 wide and 30 - 4 = 26 high. This
    // keeps the black and grey shadow lines out of the colour searches.
    crop.Canvas()->CopyRect(Graphics::Rect(0, 0, 96, 26), enabled.Canvas(), Graphics::Rect(12, 7, 108, 33));
    const Graphics::TRect r = BoundsOf(crop, Graphics::clBlack);
    ASSERT_FALSE(r.Width() == 0) << "no caption drawn";
    // Adding 12 and 7 turns crop coordinates back into those of the host. The button's own centre
    // is 10 + 50 = 60 and 5 + 15 = 20; the tolerances leave room for the shapes of the letters.
    const int centreX = 12 + (r.Left + r.Right) / 2, centreY = 7 + (r.Top + r.Bottom) / 2;
    EXPECT_NEAR(centreX, 60, 2);
    EXPECT_NEAR(centreY, 20, 3);
    EXPECT_EQ(BoundsOf(crop, Graphics::clGray).Width(), 0) << "no greyed text while enabled";
  }

  button->SetEnabled(false);
  TBitmap disabled;
  PaintToBitmap(host, disabled);
  TBitmap crop;
  FillBitmap(crop, 96, 26, Graphics::clSilver);
  crop.Canvas()->CopyRect(Graphics::Rect(0, 0, 96, 26), disabled.Canvas(), Graphics::Rect(12, 7, 108, 33));
  EXPECT_EQ(BoundsOf(crop, Graphics::clBlack).Width(), 0) << "a disabled caption is not black";
  EXPECT_GT(BoundsOf(crop, Graphics::clGray).Width(), 0) << "but grey";
  EXPECT_GT(BoundsOf(crop, Graphics::clWhite).Width(), 0) << "with its highlight";
}

// The form class of the text below, with the handler the text names.
class TButtonForm : public Forms::TForm {
 public:
  explicit TButtonForm(Classes::TComponent* owner) : TForm(owner) {}
  static const Classes::TClassInfo* StaticClassInfo() {
    // Built once, on the first call, and shared by the instances. It links to the parent's info,
    // gives a function that creates the form, and maps the string "OkClick" to the method, which
    // is how a handler named in a text is resolved.
    static const Classes::TClassInfo info{
        "TButtonForm",
        TForm::StaticClassInfo(),
        [](Classes::TComponent* owner) -> Classes::TComponent* { return new TButtonForm(owner); },
        {},
        {Classes::PublishedMethod<Classes::TNotifyEvent, TButtonForm>("OkClick", &TButtonForm::OkClick)}};
    return &info;
  }
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  void OkClick(Classes::TObject* /*sender*/) { ++Clicks; }
  int Clicks = 0;
};

TEST_F(ButtonTest, RoundTripsThroughATextForm) {
  const std::string text =
      "object ButtonForm: TButtonForm\n"
      "  Caption = 'Buttons'\n"
      "  object Ok: TButton\n"
      "    Left = 8\n"
      "    Top = 8\n"
      "    Width = 75\n"
      "    Height = 25\n"
      "    Caption = '&OK'\n"
      "    OnClick = OkClick\n"
      "  end\n"
      "  object Off: TButton\n"
      "    Left = 90\n"
      "    Top = 8\n"
      "    Width = 75\n"
      "    Height = 25\n"
      "    Caption = 'Off'\n"
      "    Enabled = False\n"
      "  end\n"
      "end\n";
  TButtonForm form(nullptr);
  form.ReadForm(text);
  auto* ok = dynamic_cast<TButton*>(form.FindComponent("Ok"));
  auto* off = dynamic_cast<TButton*>(form.FindComponent("Off"));
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(ok->Parent(), &form);
  EXPECT_FALSE(off->Enabled());
  ok->Click();
  // The count belongs to this instance, so it also shows that the handler was bound to the form
  // being read.
  EXPECT_EQ(form.Clicks, 1);

  const std::string written = form.FormText();
  TButtonForm again(nullptr);
  again.ReadForm(written);
  // Compares two generations of written text rather than the hand-written one, which may differ in
  // form. The searches below are still needed: a property lost in the first writing would leave
  // both generations equal.
  EXPECT_EQ(again.FormText(), written);
  EXPECT_NE(written.find("OnClick = OkClick"), std::string::npos) << written;
  EXPECT_NE(written.find("Enabled = False"), std::string::npos) << written;
}

}  // namespace
}  // namespace ControlsTest
