// Forms in X windows: what the window shows is what GetFormImage paints, at any server depth and
// display setting, with and without shared memory; the title follows the caption; closing the
// window ends the event loop; no server gives a clear error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "ExtCtrls.hpp"
#include "Forms.hpp"
#include "X11Fixture.hpp"
#include "XServer.hpp"
#include "XWindows.hpp"

using namespace ZelPlatform;

namespace {

using namespace x11test;

// A form with something of every kind to paint: its own OnPaint, a panel with a bevel and a caption.
struct TestForm {
  std::unique_ptr<Forms::TForm> Form;
  ExtCtrls::TPanel* Panel = nullptr;
  TestForm(int width, int height, const std::string& caption) {
    Forms::TForm* form = nullptr;
    // CreateForm, unlike a plain new, makes the form known to the application, and the close test
    // needs it to be the main form. It hands back a raw pointer, which Form then owns.
    Forms::Application()->CreateForm(form);
    Form.reset(form);
    Form->SetClientWidth(width);
    Form->SetClientHeight(height);
    Form->SetCaption(caption);
    Form->SetColor(Graphics::clWhite);
    // Copies the pointer, because the local variable form is gone by the time the form paints.
    Form->OnPaint = Classes::TNotifyEvent::Callable([f = form](Classes::TObject*) {
      f->Canvas()->Brush()->SetColor(static_cast<Graphics::TColor>(0x3366CC));
      f->Canvas()->Ellipse(5, 5, 90, 60);
      f->Canvas()->TextOut(10, 70, "X11");
    });
    Panel = new ExtCtrls::TPanel(form);
    Panel->SetParent(form);
    Panel->SetBounds(100, 20, 80, 50);
    Panel->SetCaption("Panel");
    Panel->SetColor(static_cast<Graphics::TColor>(0x2090E0));
  }
};

// Bits belongs to the server's depth and not to Display: 8 per channel at depth 24, and 5, 6 and 5
// at depth 16, where the window cannot show finer steps.
struct PixelCase {
  const char* Name;
  int Depth;
  bool SharedMemory;
  Windows::DisplayMode Display;
  int Bits[3];
};

class X11PixelsTest : public X11Test, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(X11PixelsTest, WindowShowsTheFormImageAfterExposeInvalidateAndUpdate) {
  const PixelCase& c = GetParam();
  // The mode outlasts the test, so TearDown sets TrueColor24 again, also when the test is skipped.
  Windows::SetDisplayMode(c.Display);
  if (!StartServer(c.Depth, c.SharedMemory)) return;
  // Makes sure that the case tests what its name says; a connection that fell back to another way
  // of drawing could still show the right pixels.
  ASSERT_EQ(Forms::Application()->WindowConnection()->Depth(), c.Depth);
  ASSERT_EQ(Forms::Application()->WindowConnection()->SharedMemory(), c.SharedMemory);
  TestForm t(200, 120, "Pixels");
  t.Form->Show();
  ASSERT_NE(t.Form->XWindow(), 0u);
  Settle();

  TPixels shown = WindowPixels(t.Form->XWindow());
  ASSERT_EQ(shown.Width, 200);
  ASSERT_EQ(shown.Height, 120);
  EXPECT_EQ(Differences(shown, FormRgb(*t.Form), c.Bits), 0) << "after the window was exposed";

  // Invalidate: the event loop puts the new picture in when it runs.
  t.Panel->SetColor(static_cast<Graphics::TColor>(0x00C040));
  Settle();
  EXPECT_EQ(Differences(WindowPixels(t.Form->XWindow()), FormRgb(*t.Form), c.Bits), 0) << "after Invalidate";

  // Update puts it in at once, without the loop.
  t.Panel->SetCaption("Updated");
  t.Panel->SetLeft(60);
  t.Form->Update();
  // The picture is read by another program, xwd, so requests still waiting in this connection have
  // to be sent first. Settle would send them too, but it runs the loop and would hide an Update
  // that does nothing.
  Forms::Application()->WindowConnection()->Flush();
  EXPECT_EQ(Differences(WindowPixels(t.Form->XWindow()), FormRgb(*t.Form), c.Bits), 0) << "after Update";
}

// Server depth and display setting vary separately: a 256-colour setting on a 24-bit server is
// still compared at 8 bits, and a 32-bit setting on a 16-bit server at 5, 6 and 5.
INSTANTIATE_TEST_SUITE_P(
    Depths, X11PixelsTest,
    ::testing::Values(PixelCase{"Depth24SharedMemory", 24, true, Windows::DisplayMode::TrueColor24, {8, 8, 8}},
                      PixelCase{"Depth24PutImage", 24, false, Windows::DisplayMode::TrueColor24, {8, 8, 8}},
                      PixelCase{"Depth24Palette256", 24, true, Windows::DisplayMode::Palette256, {8, 8, 8}},
                      PixelCase{"Depth16PutImage", 16, false, Windows::DisplayMode::TrueColor32, {5, 6, 5}},
                      PixelCase{"Depth16SharedMemory", 16, true, Windows::DisplayMode::HighColor16, {5, 6, 5}}),
    [](const ::testing::TestParamInfo<PixelCase>& param) { return std::string(param.param.Name); });

TEST_F(X11Test, TitleHoldsTheCaption) {
  if (!StartServer()) return;
  // The literal is split because a hex escape takes all hex digits that follow: the b of
  // "bersicht" would otherwise become part of \x9C.
  TestForm t(120, 80,
             "Fotos \xE2\x80\x93 \xC3\x9C"
             "bersicht");
  t.Form->Show();
  Settle();
  const std::string id = std::to_string(t.Form->XWindow());
  // xdotool ends the name with a line break, so the expected text has one too.
  EXPECT_EQ(x11test::Run("xdotool getwindowname " + id),
            "Fotos \xE2\x80\x93 \xC3\x9C"
            "bersicht\n");
  t.Form->SetCaption("photos.db");
  Settle();
  EXPECT_EQ(x11test::Run("xdotool getwindowname " + id), "photos.db\n");
}

// A window manager's close button sends WM_DELETE_WINDOW; another client may also destroy the window.
enum class CloseBy { DeleteMessage, Destroy };

class X11CloseTest : public X11Test, public ::testing::WithParamInterface<CloseBy> {};

TEST_P(X11CloseTest, ClosingTheWindowClosesTheFormAndEndsTheLoop) {
  if (!StartServer()) return;
  TestForm t(100, 60, "Close me");
  bool hidden = false;
  t.Form->OnHide = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { hidden = true; });
  t.Form->Show();
  // Run ends when the main form closes; with another main form the loop below would go on until
  // the alarm.
  ASSERT_EQ(Forms::Application()->MainForm(), t.Form.get());
  Settle();
  const unsigned window = t.Form->XWindow();
  if (GetParam() == CloseBy::Destroy) {
    x11test::Run("xdotool windowclose " + std::to_string(window));
  } else {
    // The message is sent before the loop starts and waits on the application's connection until
    // Run handles it.
    SendDeleteWindow(Server->Display(), window);
  }
  // A loop that never ends fails the test instead of hanging it.
  alarm(60);
  Forms::Application()->Run();
  // A pending alarm would later end the whole test program, as that is what SIGALRM does by
  // default.
  alarm(0);
  EXPECT_TRUE(hidden);
  EXPECT_FALSE(t.Form->Visible());
  EXPECT_EQ(t.Form->XWindow(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ways, X11CloseTest, ::testing::Values(CloseBy::DeleteMessage, CloseBy::Destroy),
                         [](const ::testing::TestParamInfo<CloseBy>& param) {
                           return std::string(param.param == CloseBy::Destroy ? "Destroy" : "DeleteMessage");
                         });

TEST_F(X11Test, EnvironmentSettingAsksForWindowsOnFirstShow) {
  if (!StartServer()) return;
  // StartServer has already asked for windows, so this undoes it and leaves the setting below as
  // the only reason for Show to use them. The server keeps running, and DISPLAY still names it.
  Forms::Application()->CloseWindows();
  setenv("ZEL_WINDOWS", "x11", 1);
  TestForm t(80, 40, "From the environment");
  t.Form->Show();
  // Removed at once, so that forms shown by later tests do not ask for windows.
  unsetenv("ZEL_WINDOWS");
  EXPECT_TRUE(Forms::Application()->WindowsInUse());
  EXPECT_NE(t.Form->XWindow(), 0u);
}

// A plain TEST without the fixture: it needs no server and runs even where the X programs are not
// installed.
TEST(X11NoServerTest, AskingForWindowsWithoutAServerIsAClearError) {
  const char* saved = std::getenv("DISPLAY");
  // Copied, because the pointer from getenv may not outlive the unsetenv below.
  const std::string display = saved ? saved : "";
  struct Case {
    const char* Display;
    const char* Message;
  };
  // The cases hold plain pointers into this string and the next, so both must live until the loop
  // ends.
  const std::string unused = x11test::UnusedDisplay();
  const std::string noServer = "Cannot open the X display \"" + unused + "\": no X server answers";
  for (const Case& c : {Case{unused.c_str(), noServer.c_str()},
                        Case{"", "Cannot open the X display: no display is named and DISPLAY is not set"}}) {
    // The empty name would otherwise fall back on DISPLAY and might reach a real server.
    unsetenv("DISPLAY");
    try {
      Forms::Application()->UseWindows(c.Display);
      ADD_FAILURE() << "no exception for " << c.Display;
    } catch (const XWindows::EWindowSystemError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    // The failed attempt must leave no half-open state behind, or the form below would try to get
    // a window.
    EXPECT_FALSE(Forms::Application()->WindowsInUse());
    // A form shown now is headless as before.
    TestForm t(40, 30, "Headless");
    t.Form->Show();
    EXPECT_EQ(t.Form->XWindow(), 0u);
  }
  // If DISPLAY was not set at the start, it stays unset.
  if (saved) setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
