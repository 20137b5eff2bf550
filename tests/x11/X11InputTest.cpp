// Input in real X windows, driven by xdotool: a click on a TButton runs OnClick (and what a handler
// raises is shown in a message box), a click on the navigator's next button moves the data set,
// Ctrl+C on the focused control reaches it as WM_COPY; resizing the window lays the aligned
// controls out again and the window shows the form's new image.
#include <sqlite3.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

#include <memory>
#include <string>

#include "DBCtrls.hpp"
#include "Dialogs.hpp"
#include "ExtCtrls.hpp"
#include "StdCtrls.hpp"
#include "TestSupport.hpp"
#include "X11Fixture.hpp"

using namespace ZelPlatform;

namespace {

using namespace x11test;

// A form of the given client size, shown in its window and drawn there.
std::unique_ptr<Forms::TForm> ShownForm(int width, int height) {
  auto form = std::make_unique<Forms::TForm>(nullptr);
  form->SetClientWidth(width);
  form->SetClientHeight(height);
  form->SetCaption("Input");
  form->Show();
  return form;
}

// xdotool moves the pointer into the window (which gets the keys while the pointer is in it) and
// clicks or types there.
void PointerTo(const Forms::TForm& form, int x, int y) {
  // The coordinates count from the window's top left corner. --sync returns once the pointer has
  // moved, so a click sent next lands at the new place.
  x11test::Run("xdotool mousemove --sync --window " + std::to_string(form.XWindow()) + " " + std::to_string(x) + " " +
               std::to_string(y));
}

class X11InputTest : public X11Test {};

TEST_F(X11InputTest, ClickingAButtonRunsOnClickAndAnErrorIsShown) {
  if (!StartServer()) return;
  auto form = ShownForm(200, 80);
  auto* ok = new StdCtrls::TButton(form.get());
  ok->SetParent(form.get());
  ok->SetBounds(10, 10, 80, 25);
  ok->SetCaption("OK");
  auto* failing = new StdCtrls::TButton(form.get());
  failing->SetParent(form.get());
  failing->SetBounds(100, 10, 80, 25);
  failing->SetCaption("Fail");
  int clicks = 0;
  ok->OnClick = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { ++clicks; });
  failing->OnClick =
      Classes::TNotifyEvent::Callable([](Classes::TObject*) { throw SysUtils::Exception("Nothing to do"); });
  std::string shown;
  // Takes the place of the message box: it records what would be shown and answers OK at once, so
  // no box waits for a user.
  const auto previous = Dialogs::SetMessageBoxHandlerEx([&](const std::string& text, const std::string& caption, int) {
    shown = caption + ": " + text;
    return Dialogs::IDOK;
  });
  // The window has to be on the screen with its buttons before xdotool can aim at them.
  Settle();
  // (50, 20) lies inside OK, which covers x 10 to 90 and y 10 to 35; (140, 20) below lies inside
  // Fail, x 100 to 180.
  PointerTo(*form, 50, 20);
  x11test::Run("xdotool click 1");
  EXPECT_TRUE(WaitFor([&] { return clicks == 1; })) << "OnClick did not run";
  EXPECT_TRUE(ok->Focused());
  PointerTo(*form, 140, 20);
  x11test::Run("xdotool click 1");
  // The exception leaves OnClick while WaitFor is handling messages; it has to end up in the
  // handler above and not in this test.
  EXPECT_TRUE(WaitFor([&] { return !shown.empty(); }));
  EXPECT_EQ(shown, "Input: Nothing to do");
  // The handler writes to the local string shown, so it must be taken out before that string goes.
  Dialogs::SetMessageBoxHandlerEx(previous);
  // The keyboard: Tab moves the focus back to OK, Space clicks it.
  x11test::Run("xdotool key Tab space");
  // The click left the focus on Fail, the last of the two buttons, so Tab has to wrap round to OK.
  // The count goes from 1 to 2.
  EXPECT_TRUE(WaitFor([&] { return clicks == 2; })) << "Tab and Space did not click OK";
}

TEST_F(X11InputTest, ClickingTheNavigatorsNextButtonMovesTheDataSet) {
  if (!StartServer()) return;
  TestSupport::TempDir dir;
  const std::string path = dir.File("photos.db");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE photos (id INTEGER PRIMARY KEY, name TEXT);"
                         "INSERT INTO photos (name) VALUES ('one'), ('two'), ('three');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // The rows are written through SQLite directly and this connection is closed before the table
  // opens the same file.
  sqlite3_close(db);
  DB::TTable table(nullptr);
  table.SetDatabaseName(path);
  table.SetTableName("photos");
  DB::TDataSource source(nullptr);
  // The navigator acts on the source, the source on the table. The table is opened at its first
  // record, so next leads to record 2 of 3.
  source.SetDataSet(&table);
  table.Open();
  auto form = ShownForm(260, 40);
  auto* navigator = new DBCtrls::TDBNavigator(form.get());
  navigator->SetParent(form.get());
  navigator->SetBounds(5, 5, 250, 25);
  navigator->SetDataSource(&source);
  Settle();
  const DBCtrls::TNavButton* next = navigator->Buttons(DBCtrls::nbNext);
  const DBCtrls::TNavButton* last = navigator->Buttons(DBCtrls::nbLast);
  // A button's Left counts from the navigator, so the navigator's own 5 is added, then half the
  // button's width to hit its middle. The height 17 is 5 + 25 / 2, rounded down.
  PointerTo(*form, 5 + next->Left() + next->Width() / 2, 17);
  x11test::Run("xdotool click 1");
  EXPECT_TRUE(WaitFor([&] { return table.RecNo() == 2; })) << "still at record " << table.RecNo();
  PointerTo(*form, 5 + last->Left() + last->Width() / 2, 17);
  x11test::Run("xdotool click 1");
  EXPECT_TRUE(WaitFor([&] { return table.Eof(); }));
  EXPECT_EQ(table.FieldByName("name")->AsString(), "three");
  // At the last record the buttons change their state; the new picture must reach the window
  // before the two images are compared.
  Settle();
  const int bits[3] = {8, 8, 8};
  EXPECT_EQ(Differences(WindowPixels(form->XWindow()), FormRgb(*form), bits), 0)
      << "the window shows next and last disabled";
  // The form goes while the source and the table that its navigator refers to still exist.
  form.reset();
}

// A windowed control that can take the focus and counts the clipboard commands it gets.
class TCopyTarget : public Controls::TCustomControl {
 public:
  explicit TCopyTarget(Classes::TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
  static const Controls::TMessageMap* StaticMessageMap() {
    // Chained to the base class's map, so messages without an entry here can still find their
    // handler there. The map is built once, at the first call.
    static const Controls::TMessageMap map{TCustomControl::StaticMessageMap(),
                                           {Controls::MessageHandler(Windows::WM_COPY, &TCopyTarget::WMCopy)}};
    return &map;
  }
  // Without this override a call through the base class would get the base map, and WMCopy would
  // not be found.
  const Controls::TMessageMap* MessageMap() const override { return StaticMessageMap(); }
  int Copies = 0;

 private:
  void WMCopy(Controls::TMessage& /*message*/) { ++Copies; }
};

TEST_F(X11InputTest, CtrlCOnTheFocusedControlReachesItAsWmCopy) {
  if (!StartServer()) return;
  auto form = ShownForm(120, 60);
  auto* target = new TCopyTarget(form.get());
  target->SetParent(form.get());
  target->SetBounds(10, 10, 100, 40);
  Settle();
  PointerTo(*form, 30, 30);
  x11test::Run("xdotool click 1");
  ASSERT_TRUE(WaitFor([&] { return target->Focused(); })) << "the click did not focus the control";
  x11test::Run("xdotool key ctrl+c");
  EXPECT_TRUE(WaitFor([&] { return target->Copies == 1; }));
  x11test::Run("xdotool key c");
  // That something does not happen cannot be waited for with a condition, so this gives a wrong
  // WM_COPY time to arrive before the count is checked.
  Settle();
  EXPECT_EQ(target->Copies, 1) << "a plain c is no shortcut";
}

// A windowed control that logs the key messages it gets as "msg key previous-state".
class TKeyLog : public Controls::TCustomControl {
 public:
  explicit TKeyLog(Classes::TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
  std::vector<std::string> Log;

 protected:
  void WndProc(Controls::TMessage& m) override {
    // Bit 30 of LParam holds the key's previous state: 0 for a first press, 1 for a repeat or a
    // release. The entry is made before the base class handles the message, so the log keeps the
    // order of arrival.
    if (m.Msg == Windows::WM_KEYDOWN || m.Msg == Windows::WM_KEYUP)
      Log.push_back(std::string(m.Msg == Windows::WM_KEYDOWN ? "down " : "up ") + std::to_string(m.WParam) +
                    ((static_cast<std::uint32_t>(m.LParam) >> 30) & 1 ? " was down" : ""));
    TCustomControl::WndProc(m);
  }
};

// The key code of a key symbol in the server's keyboard map.
xcb_keycode_t KeyCodeOf(xcb_connection_t* c, xcb_keysym_t sym) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  // Key codes start at 8 or above and end at 255 at most, so the count is at most 248 and fits the
  // byte that the request takes.
  const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  xcb_get_keyboard_mapping_reply_t* map =
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  xcb_keycode_t code = 0;
  // The map is one row of keysyms_per_keycode symbols for each key code, so the index divided by
  // the row length is the row. With min_keycode 8 and 7 symbols a row, index 212 is in row 30, key
  // code 38. The first match ends the loop; 0, which is no valid key code, means that the symbol
  // is not in the map.
  for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(map) && !code; ++i)
    if (syms[i] == sym) code = static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
  // syms points into this reply, so it can be freed only after the search.
  std::free(map);
  return code;
}

TEST_F(X11InputTest, AKeyHeldDownRepeatsWithoutReleases) {
  if (!StartServer()) return;
  auto form = ShownForm(60, 40);
  auto* target = new TKeyLog(form.get());
  target->SetParent(form.get());
  target->SetBounds(0, 0, 60, 40);
  // Gives the control the keys without a click, so that the log holds nothing but the events sent
  // below.
  form->SetActiveControl(target);
  Settle();
  // What the server sends for a held key: a press, then a release and a press at the same time for
  // each repeat, and the last release.
  xcb_connection_t* other = xcb_connect(Server->Display().c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(other), 0);
  const xcb_keycode_t a = KeyCodeOf(other, 'a');
  ASSERT_NE(a, 0);
  struct Sent {
    std::uint8_t Type;
    xcb_timestamp_t Time;
  };
  // Expected result: the press at 100 gives "down 65"; the pairs at 200 and at 300 each give one
  // "down 65 was down", their releases being dropped because a press has the same time; the
  // release at 450 has no such press and gives "up 65 was down".
  for (const Sent& sent : {Sent{XCB_KEY_PRESS, 100}, Sent{XCB_KEY_RELEASE, 200}, Sent{XCB_KEY_PRESS, 200},
                           Sent{XCB_KEY_RELEASE, 300}, Sent{XCB_KEY_PRESS, 300}, Sent{XCB_KEY_RELEASE, 450}}) {
    // X press and release events have the same layout, so one struct serves for both and
    // response_type tells them apart.
    xcb_key_press_event_t key{};
    key.response_type = sent.Type;
    key.detail = a;
    key.time = sent.Time;
    key.root = key.event = form->XWindow();
    key.event_x = key.event_y = 5;
    key.same_screen = 1;
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is the application.
    xcb_send_event(other, 0, form->XWindow(), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&key));
  }
  // Waits for a reply, which the server sends after it has handled the events before it, so none
  // is lost when this client disconnects.
  std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
  xcb_disconnect(other);
  EXPECT_TRUE(WaitFor([&] { return target->Log.size() >= 4; }));
  // The wait above ends at four entries; a release that was wrongly let through could still
  // follow, and this gives it time to show up in the log.
  Settle();
  EXPECT_EQ(target->Log,
            (std::vector<std::string>{"down 65", "down 65 was down", "down 65 was down", "up 65 was down"}));
}

TEST_F(X11InputTest, ResizingTheWindowLaysOutAlignedControlsAndRepaints) {
  if (!StartServer()) return;
  auto form = ShownForm(200, 120);
  auto panel = [&](Controls::TAlign align, Graphics::TColor colour, int size) {
    auto* p = new ExtCtrls::TPanel(form.get());
    p->SetParent(form.get());
    p->SetBounds(0, 0, size, size);
    p->SetColor(colour);
    p->SetCaption("");
    // Set last, when the panel has its parent and size. Alignment keeps the size only across the
    // edge: the height for top and bottom, the width for left.
    p->SetAlign(align);
    return p;
  };
  ExtCtrls::TPanel* top = panel(Controls::alTop, Graphics::clRed, 20);
  ExtCtrls::TPanel* bottom = panel(Controls::alBottom, Graphics::clBlue, 15);
  ExtCtrls::TPanel* left = panel(Controls::alLeft, Graphics::clLime, 30);
  ExtCtrls::TPanel* client = panel(Controls::alClient, Graphics::clYellow, 10);
  Settle();
  x11test::Run("xdotool windowsize --sync " + std::to_string(form->XWindow()) + " 320 200");
  // xdotool returns when the server has the new size; the form learns of it only by handling the
  // event, hence the wait.
  ASSERT_TRUE(WaitFor([&] { return form->ClientWidth() == 320 && form->ClientHeight() == 200; }))
      << "the form is " << form->ClientWidth() << " x " << form->ClientHeight();
  // Top and bottom take the full width first, left gets the height between them and client the
  // rest. With 320 x 200, bottom starts at 200 - 15 = 185, left runs from 20 to 185 and client
  // from x 30 to 320.
  EXPECT_EQ(top->BoundsRect(), Graphics::Rect(0, 0, 320, 20));
  EXPECT_EQ(bottom->BoundsRect(), Graphics::Rect(0, 185, 320, 200));
  EXPECT_EQ(left->BoundsRect(), Graphics::Rect(0, 20, 30, 185));
  EXPECT_EQ(client->BoundsRect(), Graphics::Rect(30, 20, 320, 185));
  Settle();
  const TPixels shown = WindowPixels(form->XWindow());
  ASSERT_EQ(shown.Width, 320);
  ASSERT_EQ(shown.Height, 200);
  const int bits[3] = {8, 8, 8};
  EXPECT_EQ(Differences(shown, FormRgb(*form), bits), 0) << "the window shows the form laid out again";
  // Smaller again.
  x11test::Run("xdotool windowsize --sync " + std::to_string(form->XWindow()) + " 90 60");
  ASSERT_TRUE(WaitFor([&] { return form->ClientWidth() == 90; }));
  // The same rule at 90 x 60: client ends at 60 - 15 = 45.
  EXPECT_EQ(client->BoundsRect(), Graphics::Rect(30, 20, 90, 45));
  Settle();
  EXPECT_EQ(Differences(WindowPixels(form->XWindow()), FormRgb(*form), bits), 0);
}

}  // namespace
