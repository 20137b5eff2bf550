// Input from synthetic window events, without an X server: mouse messages reach the control under
// the pointer (graphic controls through their parent) with the host's flags and coordinates, the
// capture keeps them; keys reach the focused control; clicks and Tab move the focus; the form's
// edit shortcuts reach the selected control, the data-aware image among them.
#include <memory>
#include <string>
#include <vector>

#include "Clipbrd.hpp"
#include "ControlsFixtures.hpp"
#include "ExtCtrls.hpp"
#include "Forms.hpp"
#include "StdCtrls.hpp"
#include "XWindows.hpp"
#include "Zeldbjpg.hpp"

using namespace ZelPlatform;

namespace ControlsTest {
namespace {

using Controls::TMessage;
using StdCtrls::TButton;
using XWindows::TEvent;
using XWindows::TEventKind;

// A graphic control that logs every message it gets as "name:msg wparam x,y" and takes the
// clipboard commands.
class TRecorder : public Controls::TGraphicControl {
 public:
  // Keeps a reference to the log, which therefore has to outlive the control.
  TRecorder(Classes::TComponent* owner, std::vector<std::string>& log) : TGraphicControl(owner), FLog(log) {}
  static const Controls::TMessageMap* StaticMessageMap() {
    // Adds the three clipboard commands to the handlers inherited from TGraphicControl. Having
    // such handlers is what lets a click select the control in the edit shortcut test.
    static const Controls::TMessageMap map{TGraphicControl::StaticMessageMap(),
                                           {Controls::MessageHandler(Windows::WM_CUT, &TRecorder::Command),
                                            Controls::MessageHandler(Windows::WM_COPY, &TRecorder::Command),
                                            Controls::MessageHandler(Windows::WM_PASTE, &TRecorder::Command)}};
    return &map;
  }
  const Controls::TMessageMap* MessageMap() const override { return StaticMessageMap(); }

 protected:
  // Logs before handing the message on, so an entry precedes whatever the base class does in
  // response. WM_PAINT is left out because repaints would disturb the exact log comparisons. The
  // coordinates are read as signed values: a drag off the form appears as -80, not as a large
  // positive number.
  void WndProc(TMessage& m) override {
    if (m.Msg != Windows::WM_PAINT)
      FLog.push_back(Name() + ":" + std::to_string(m.Msg) + " " + std::to_string(m.WParam) + " " +
                     std::to_string(Windows::GetXLParam(m.LParam)) + "," +
                     std::to_string(Windows::GetYLParam(m.LParam)));
    TGraphicControl::WndProc(m);
  }
  // Empty because WndProc has already logged the message; what counts is its entry in the message
  // map.
  void Command(TMessage& /*m*/) {}

 private:
  std::vector<std::string>& FLog;
};

// The state follows the X convention: modifiers and buttons as they were just before the event. A
// press therefore doesn't include its own button, while a release still does.
TEvent Mouse(TEventKind kind, int x, int y, int button = 0, std::uint16_t state = 0) {
  TEvent e;
  e.Kind = kind;
  e.X = x;
  e.Y = y;
  e.Button = button;
  e.State = state;
  return e;
}

// The symbol identifies the key and ch is the character it yields, 0 for keys without one, such as
// F2. The two differ under Shift: '1' comes with '!'.
TEvent Key(TEventKind kind, std::uint32_t sym, std::uint32_t ch, std::uint16_t state = 0) {
  TEvent e;
  e.Kind = kind;
  e.KeySym = sym;
  e.Char = ch;
  e.State = state;
  return e;
}

// A form 300 x 200 with a panel at (50, 40) holding two recorders, and three buttons.
class InputTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    form = std::make_unique<Forms::TForm>(nullptr);
    form->SetBounds(0, 0, 300, 200);
    panel = new ExtCtrls::TPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(50, 40, 120, 80);
    // Positions are relative to the panel: A lies at (50 + 10, 40 + 10) = (60, 50) of the form and
    // B at (110, 50), each 40 x 30. The pointer positions in the tests depend on these sums.
    a = MakeRecorder("A", 10, 10);
    b = MakeRecorder("B", 60, 10);
    for (int i = 0; i < 3; ++i) {
      auto* button = new TButton(form.get());
      button->SetName("Button" + std::to_string(i + 1));
      button->SetParent(form.get());
      // The buttons start at y 10, 50 and 90 and are 25 high, leaving gaps of 15 between them.
      button->SetBounds(200, 10 + 40 * i, 75, 25);
      // The button pointer is captured by value, since the loop variable is gone when the handler
      // runs; the name is looked up at the click.
      button->OnClick =
          Classes::TNotifyEvent::Callable([this, button](Classes::TObject*) { clicks.push_back(button->Name()); });
      buttons.push_back(button);
    }
    form->Show();
  }
  void TearDown() override {
    // Destroys the controls before the base fixture is taken down; the raw pointers below dangle
    // from here on.
    form.reset();
    ControlsTest::TearDown();
  }
  // The form owns the recorder but the panel is its parent, so its bounds count from the panel's
  // corner.
  TRecorder* MakeRecorder(const std::string& name, int x, int y) {
    auto* r = new TRecorder(form.get(), log);
    r->SetName(name);
    r->SetParent(panel);
    r->SetBounds(x, y, 40, 30);
    return r;
  }
  void Click(int x, int y, int button = 1) {
    form->HandleInputEvent(Mouse(TEventKind::ButtonPress, x, y, button));
    // The release carries the mask of the left button, which is still down just before it; for the
    // other buttons the state is left at 0.
    form->HandleInputEvent(Mouse(TEventKind::ButtonRelease, x, y, button, button == 1 ? XWindows::kButton1Mask : 0));
  }
  // The press produces the key-down and, where there is one, the character; the release produces
  // the key-up. Both carry the same modifiers.
  void Type(std::uint32_t sym, std::uint32_t ch, std::uint16_t state = 0) {
    form->HandleInputEvent(Key(TEventKind::KeyPress, sym, ch, state));
    form->HandleInputEvent(Key(TEventKind::KeyRelease, sym, ch, state));
  }

  // Declared before the form, so even plain member destruction ends the recorders before the log
  // they refer to.
  std::vector<std::string> log;
  std::vector<std::string> clicks;
  std::unique_ptr<Forms::TForm> form;
  // These pointers own nothing. A test that deletes a control must not use its pointer afterwards.
  ExtCtrls::TPanel* panel = nullptr;
  TRecorder* a = nullptr;
  TRecorder* b = nullptr;
  std::vector<TButton*> buttons;
};

using Log = std::vector<std::string>;

TEST_F(InputTest, MouseMessagesReachTheGraphicControlUnderThePointerInItsCoordinates) {
  // A at (60, 50) of the form: the event at (65, 57) is (5, 7) in A.
  form->HandleInputEvent(Mouse(TEventKind::Motion, 65, 57, 0, XWindows::kShiftMask));
  // The state holds only Control, and the host adds the pressed button: MK_RBUTTON 2 plus
  // MK_CONTROL 8 gives the 10 in the log. The release below works the other way: its state names
  // the button, yet the logged flags are 0.
  form->HandleInputEvent(Mouse(TEventKind::ButtonPress, 65, 57, 3, XWindows::kControlMask));
  form->HandleInputEvent(Mouse(TEventKind::ButtonRelease, 66, 58, 3, XWindows::kButton3Mask));
  // B starts at (110, 50), so (115, 55) becomes (5, 5).
  form->HandleInputEvent(Mouse(TEventKind::ButtonPress, 115, 55, 2));
  form->HandleInputEvent(Mouse(TEventKind::ButtonPress, 115, 55, 4));  // the wheel: nothing
  EXPECT_EQ(log, (Log{"A:512 4 5,7", "A:516 10 5,7", "A:517 0 6,8", "B:519 16 5,5"}))
      << "WM_MOUSEMOVE with MK_SHIFT, WM_RBUTTONDOWN with MK_RBUTTON | MK_CONTROL, WM_RBUTTONUP, WM_MBUTTONDOWN";
  log.clear();
  form->HandleInputEvent(Mouse(TEventKind::Motion, 10, 10));
  // Five pixels into the panel, while A begins ten pixels in, so this is bare panel.
  form->HandleInputEvent(Mouse(TEventKind::Motion, 55, 45));
  EXPECT_TRUE(log.empty()) << "the form and the panel are no recorders";
  b->SetEnabled(false);
  form->HandleInputEvent(Mouse(TEventKind::Motion, 115, 55));
  b->SetVisible(false);
  form->HandleInputEvent(Mouse(TEventKind::Motion, 115, 55));
  // The log has been empty since the clear, so the two setters may not send a recorded message
  // either.
  EXPECT_TRUE(log.empty()) << "disabled and hidden controls take no mouse messages";
}

TEST_F(InputTest, TheCaptureKeepsTheMouseUntilTheButtonIsReleased) {
  int downs = 0, ups = 0;
  Controls::TShiftState moveShift;
  a->OnMouseDown = Controls::TMouseEvent::Callable(
      [&](Classes::TObject*, Controls::TMouseButton button, Controls::TShiftState, int, int) {
        EXPECT_EQ(button, Controls::mbLeft);
        ++downs;
      });
  a->OnMouseUp = Controls::TMouseEvent::Callable(
      [&](Classes::TObject*, Controls::TMouseButton, Controls::TShiftState, int, int) { ++ups; });
  a->OnMouseMove = Controls::TMouseMoveEvent::Callable(
      [&](Classes::TObject*, Controls::TShiftState shift, int, int) { moveShift = shift; });
  int aClicks = 0;
  a->OnClick = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { ++aClicks; });
  form->HandleInputEvent(Mouse(TEventKind::ButtonPress, 65, 57, 1));
  EXPECT_EQ(Controls::GetCaptureControl(), a);
  // Dragged over B and off the form: A still gets the messages, in its own coordinates.
  form->HandleInputEvent(Mouse(TEventKind::Motion, 115, 55, 0, XWindows::kButton1Mask));
  // Minus A's corner (60, 50) this is (-80, 450): outside the form, negative, and still expressed
  // in A's coordinates.
  form->HandleInputEvent(Mouse(TEventKind::Motion, -20, 500, 0, XWindows::kButton1Mask));
  EXPECT_TRUE(moveShift.Contains(Controls::ssLeft));
  form->HandleInputEvent(Mouse(TEventKind::ButtonRelease, -20, 500, 1, XWindows::kButton1Mask));
  EXPECT_EQ(log, (Log{"A:513 1 5,7", "A:512 1 55,5", "A:512 1 -80,450", "A:514 0 -80,450"}));
  // Releasing the button gives up the capture even though the pointer is outside the control.
  EXPECT_EQ(Controls::GetCaptureControl(), nullptr);
  EXPECT_EQ(aClicks, 0) << "released outside: no click";
  // At (10, 10) inside A, so press and release both land on it and a click follows. It also brings
  // the counts of downs and ups to two.
  Click(70, 60);
  EXPECT_EQ(aClicks, 1);
  EXPECT_EQ(downs, 2);
  EXPECT_EQ(ups, 2);
  // A control destroyed while it holds the capture leaves none behind.
  form->HandleInputEvent(Mouse(TEventKind::ButtonPress, 65, 57, 1));
  delete a;
  EXPECT_EQ(Controls::GetCaptureControl(), nullptr);
  // The release arrives where the destroyed control was; it must not be sent through a stale
  // capture pointer.
  form->HandleInputEvent(Mouse(TEventKind::ButtonRelease, 65, 57, 1, XWindows::kButton1Mask));
}

TEST_F(InputTest, ClickingAButtonFocusesAndClicksIt) {
  // Button1 covers x 200 to 274 and y 10 to 34.
  Click(210, 20);
  EXPECT_EQ(clicks, Log{"Button1"});
  EXPECT_EQ(form->ActiveControl(), buttons[0]);
  EXPECT_TRUE(buttons[0]->Focused());
  // Pressed while the button is held over it; dragged off and released there: no click.
  form->HandleInputEvent(Mouse(TEventKind::ButtonPress, 210, 60, 1));
  // Checked between press and release: the press alone already sets the pressed look and moves the
  // focus.
  EXPECT_TRUE(buttons[1]->Pressed());
  EXPECT_EQ(form->ActiveControl(), buttons[1]);
  form->HandleInputEvent(Mouse(TEventKind::Motion, 10, 10, 0, XWindows::kButton1Mask));
  // The button keeps the capture, so it sees the pointer leave and drops its pressed state while
  // the mouse button is still down.
  EXPECT_FALSE(buttons[1]->Pressed());
  form->HandleInputEvent(Mouse(TEventKind::ButtonRelease, 10, 10, 1, XWindows::kButton1Mask));
  EXPECT_EQ(clicks, Log{"Button1"});
  // A right click neither clicks nor focuses; a disabled button takes nothing.
  Click(210, 100, 3);
  buttons[0]->SetEnabled(false);
  Click(210, 20);
  EXPECT_EQ(clicks, Log{"Button1"});
  // The focus stays where the press on Button2 put it; neither the right click nor the click on
  // the disabled button moved it.
  EXPECT_EQ(form->ActiveControl(), buttons[1]);
}

TEST_F(InputTest, KeysReachTheFocusedControl) {
  std::vector<std::string> keys;
  // Records the three key events of a control under its name. The control is captured by value
  // because the parameter ends with this call, while the list is shared by reference.
  auto logKeys = [&](Controls::TWinControl* control) {
    control->OnKeyDown =
        Controls::TKeyEvent::Callable([&, control](Classes::TObject*, Windows::WORD& key, Controls::TShiftState shift) {
          keys.push_back(control->Name() + " down " + std::to_string(key) +
                         (shift.Contains(Controls::ssCtrl) ? " ctrl" : "") +
                         (shift.Contains(Controls::ssShift) ? " shift" : ""));
        });
    control->OnKeyUp =
        Controls::TKeyEvent::Callable([&, control](Classes::TObject*, Windows::WORD& key, Controls::TShiftState) {
          keys.push_back(control->Name() + " up " + std::to_string(key));
        });
    control->OnKeyPress = Controls::TKeyPressEvent::Callable([&, control](Classes::TObject*, char& key) {
      keys.push_back(control->Name() + " char " + std::to_string(key));
    });
  };
  // The log entries start with the control's name, so the form needs one.
  form->SetName("Form");
  logKeys(form.get());
  logKeys(buttons[1]);
  Type('a', 'a');
  EXPECT_EQ(keys, (Log{"Form down 65", "Form char 97", "Form up 65"})) << "no focused control: the form";
  keys.clear();
  form->SetActiveControl(buttons[1]);
  // Shift changes the character but not the key code: 'a' and 'A' are both key 65, while the
  // character becomes 65 instead of 97.
  Type('a', 'A', XWindows::kShiftMask);
  // With Ctrl the letter turns into a control character: 'c' is 99, and 99 & 0x1F = 3, the value
  // expected in the log.
  Type('c', 'c', XWindows::kControlMask);
  // Keys without a character give a down and an up but no character entry.
  Type(0xFFBF, 0);  // F2
  Type(0xFF52, 0);  // Up
  Type('1', '!', XWindows::kShiftMask);
  EXPECT_EQ(keys, (Log{"Button2 down 65 shift", "Button2 char 65", "Button2 up 65", "Button2 down 67 ctrl",
                       "Button2 char 3", "Button2 up 67", "Button2 down 113", "Button2 up 113", "Button2 down 38",
                       "Button2 up 38", "Button2 down 49 shift", "Button2 char 33", "Button2 up 49"}));
  // Space and Enter click the focused button.
  Type(' ', ' ');
  // 0xFF0D is the X symbol of Return. No click came before in this test, so the two entries belong
  // to Space and Enter.
  Type(0xFF0D, 13);
  EXPECT_EQ(clicks, (Log{"Button2", "Button2"}));
  // A focused control that is hidden passes the keys to the form.
  keys.clear();
  buttons[1]->Hide();
  Type('b', 'b');
  // Only the first entry is checked: it shows that the form got the key, not the hidden button
  // that is still remembered as active.
  EXPECT_EQ(keys.front(), "Form down 66");
}

TEST_F(InputTest, TabMovesTheFocusInTabOrder) {
  auto active = [&] { return form->ActiveControl() ? form->ActiveControl()->Name() : std::string("none"); };
  std::vector<std::string> seen;
  const std::uint32_t tab = 0xFF09;
  // Starts with no active control, so the first Tab picks the first stop; the fourth wraps from
  // Button3 to Button1.
  for (int i = 0; i < 4; ++i) {
    Type(tab, 9);
    seen.push_back(active());
  }
  EXPECT_EQ(seen, (Log{"Button1", "Button2", "Button3", "Button1"})) << "the panel has no TabStop";
  // Backwards from Button1, the first stop, this wraps to the last.
  Type(tab, 9, XWindows::kShiftMask);
  EXPECT_EQ(active(), "Button3");
  buttons[1]->SetEnabled(false);
  // The order was panel 0, Button1 1, Button2 2, Button3 3. Moving Button3 to 0 shifts the others
  // up by one, so the panel becomes 1 and Button1 becomes 2.
  buttons[2]->SetTabOrder(0);
  EXPECT_EQ(buttons[2]->TabOrder(), 0);
  EXPECT_EQ(buttons[0]->TabOrder(), 2) << "after the panel";
  Type(tab, 9);
  EXPECT_EQ(active(), "Button1") << "after Button3, now first; Button2 disabled";
  // From Button1 the next in order is Button2, which is disabled, so the search wraps round to
  // Button3.
  Type(tab, 9);
  EXPECT_EQ(active(), "Button3");
  // Focus moves send WM_KILLFOCUS and WM_SETFOCUS: OnExit and OnEnter.
  std::vector<std::string> moves;
  buttons[2]->OnExit = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { moves.push_back("exit 3"); });
  buttons[0]->OnEnter = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { moves.push_back("enter 1"); });
  Type(tab, 9);
  // The order matters: the old control is left before the new one is entered.
  EXPECT_EQ(moves, (Log{"exit 3", "enter 1"}));
}

TEST_F(InputTest, FocusRulesAndTheActiveControl) {
  buttons[0]->SetEnabled(false);
  EXPECT_FALSE(buttons[0]->CanFocus());
  EXPECT_THROW(form->SetActiveControl(buttons[0]), Controls::EInvalidOperation);
  panel->Hide();
  auto* onPanel = new TButton(form.get());
  // Enabled and visible itself, but inside the hidden panel: CanFocus has to look at the parents
  // too.
  onPanel->SetParent(panel);
  EXPECT_FALSE(onPanel->CanFocus()) << "its parent is hidden";
  // A control without a parent belongs to no form. It has no owner either, so the end of the scope
  // destroys it.
  TButton stray(nullptr);
  EXPECT_FALSE(stray.CanFocus());
  EXPECT_THROW(form->SetActiveControl(&stray), Controls::EInvalidOperation);
  form->SetActiveControl(buttons[1]);
  // Null is a valid argument and clears the focus, unlike a control that can't take it, which
  // throws.
  form->SetActiveControl(nullptr);
  EXPECT_EQ(form->ActiveControl(), nullptr);
  // A focused control that goes away leaves no focus behind.
  form->SetActiveControl(buttons[2]);
  delete buttons[2];
  EXPECT_EQ(form->ActiveControl(), nullptr);
  EXPECT_EQ(form->SelectedControl(), nullptr);
  form->SetActiveControl(buttons[1]);
  // The button still exists and the same form still owns it; the change of parent alone takes the
  // focus away.
  buttons[1]->SetParent(panel);
  EXPECT_EQ(form->ActiveControl(), nullptr) << "moved to another parent";
}

TEST_F(InputTest, EditShortcutsReachTheSelectedControl) {
  // Clicking a graphic control that takes clipboard commands selects it; the focus stays.
  form->SetActiveControl(buttons[0]);
  Click(65, 57);
  EXPECT_EQ(form->SelectedControl(), a);
  EXPECT_EQ(form->ActiveControl(), buttons[0]);
  // Drops the mouse messages of the click, so that what follows in the log comes from the
  // shortcuts.
  log.clear();
  struct Case {
    std::uint32_t Sym;
    std::uint16_t State;
    Windows::UINT Command;
  };
  // 0xFFFF and 0xFF63 are the X symbols of Delete and Insert: Shift+Delete cuts, Ctrl+Insert
  // copies and Shift+Insert pastes, beside the usual letters.
  for (const Case& c :
       {Case{'x', XWindows::kControlMask, Windows::WM_CUT}, Case{'c', XWindows::kControlMask, Windows::WM_COPY},
        Case{'v', XWindows::kControlMask, Windows::WM_PASTE}, Case{0xFFFF, XWindows::kShiftMask, Windows::WM_CUT},
        Case{0xFF63, XWindows::kControlMask, Windows::WM_COPY},
        Case{0xFF63, XWindows::kShiftMask, Windows::WM_PASTE}}) {
    // Symbols below 0x100 equal their Latin-1 character; the two editing keys lie above and are
    // sent with character 0.
    form->HandleInputEvent(Key(TEventKind::KeyPress, c.Sym, c.Sym < 0x100 ? c.Sym : 0, c.State));
    // Stops the test here, because back() of an empty vector is undefined.
    ASSERT_FALSE(log.empty()) << c.Sym;
    EXPECT_EQ(log.back(), "A:" + std::to_string(c.Command) + " 0 0,0");
    log.clear();
  }
  // Ctrl+Shift+C and plain C are no shortcuts; they go to the focused button.
  int buttonKeys = 0;
  buttons[0]->OnKeyDown =
      Controls::TKeyEvent::Callable([&](Classes::TObject*, Windows::WORD&, Controls::TShiftState) { ++buttonKeys; });
  Type('c', 'C', XWindows::kControlMask | XWindows::kShiftMask);
  Type('c', 'c');
  EXPECT_TRUE(log.empty());
  // One key-down for each of the two key strokes, so neither was swallowed as a shortcut.
  EXPECT_EQ(buttonKeys, 2);
  // Once the focus moves, the focused control is the selected one; a button takes no WM_COPY, so
  // Ctrl+C is an ordinary key for it.
  Type(0xFF09, 9);
  EXPECT_EQ(form->SelectedControl(), buttons[1]);
  int secondKeys = 0;
  buttons[1]->OnKeyDown =
      Controls::TKeyEvent::Callable([&](Classes::TObject*, Windows::WORD&, Controls::TShiftState) { ++secondKeys; });
  Type('c', 'c', XWindows::kControlMask);
  EXPECT_EQ(secondKeys, 1);
  EXPECT_TRUE(log.empty());
}

TEST_F(InputTest, CtrlCAndCtrlVOnAClickedDataAwareImageUseTheClipboard) {
  auto* source = new Zeldbjpg::TDBJPEGImage(form.get());
  source->SetParent(form.get());
  source->SetBounds(10, 130, 40, 40);
  // Draws straight into the picture, so no data set is involved; the 8 x 6 size is what identifies
  // the pasted copy later.
  FillBitmap(*source->Picture()->Bitmap(), 8, 6, Graphics::clRed);
  auto* target = new Zeldbjpg::TDBJPEGImage(form.get());
  target->SetParent(form.get());
  target->SetBounds(60, 130, 40, 40);
  // The clipboard is shared by the whole program; old contents would make the check after Ctrl+C
  // pass by themselves.
  Clipbrd::Clipboard()->Clear();

  Click(20, 140);
  EXPECT_EQ(form->SelectedControl(), source);
  Type('c', 'c', XWindows::kControlMask);
  EXPECT_TRUE(Clipbrd::Clipboard()->HasFormat(Windows::CF_BITMAP)) << "Ctrl+C copied the picture";
  Click(70, 140);
  Type('v', 'v', XWindows::kControlMask);
  // The graphic is tested first, since a width can only be compared once something was pasted.
  ASSERT_NE(target->Picture()->Graphic(), nullptr) << "Ctrl+V pasted it";
  EXPECT_EQ(target->Picture()->Width(), 8);
  Click(20, 140);
  Type('x', 'x', XWindows::kControlMask);
  EXPECT_EQ(source->Picture()->Graphic(), nullptr) << "Ctrl+X cut it";
  Clipbrd::Clipboard()->Clear();
}

TEST_F(InputTest, TheActiveControlRoundTripsThroughATextForm) {
  const std::string text =
      "object Form: TForm\n"
      "  ActiveControl = Second\n"
      "  object First: TButton\n"
      "    TabOrder = 1\n"
      "  end\n"
      "  object Second: TButton\n"
      "    Left = 80\n"
      "    TabOrder = 0\n"
      "  end\n"
      "end\n";
  Forms::TForm read(nullptr);
  // A read that fails takes back what it made, the control named as the active one among them.
  EXPECT_THROW(read.ReadForm(text.substr(0, text.size() - 4) + "  object Broken: TButton\n"), Classes::EParserError);
  // The cut removes the closing "end" and its line break, four characters, and the added button is
  // never closed. First and Second have been read when the parser fails, so a count of 0 shows
  // that they were removed again.
  EXPECT_EQ(read.ComponentCount(), 0);
  read.ReadForm(text);
  ASSERT_NE(read.ActiveControl(), nullptr);
  // The text names Second before the object is described, so the reference can only be resolved
  // after the children have been read.
  EXPECT_EQ(read.ActiveControl()->Name(), "Second");
  // First is read while it has no sibling, yet must end at 1 once Second has taken 0.
  EXPECT_EQ(dynamic_cast<TButton*>(read.FindComponent("First"))->TabOrder(), 1);
  const std::string written = read.FormText();
  EXPECT_NE(written.find("ActiveControl = Second"), std::string::npos) << written;
  Forms::TForm again(nullptr);
  again.ReadForm(written);
  EXPECT_EQ(again.FormText(), written);
}

}  // namespace
}  // namespace ControlsTest
