// The application's message box: flags through to the handler, the button pressed back, and the
// headless default.
#include <gtest/gtest.h>

#include "Dialogs.hpp"
#include "Forms.hpp"

using namespace ZelPlatform;

using namespace Dialogs;

TEST(ApplicationMessageBox, FlagsReachTheHandlerAndItsAnswerComesBack) {
  std::vector<std::string> seen;
  // The handler answers IDNO even for the second call, whose flags offer only OK, so its answer is
  // passed on without a check against the buttons.
  SetMessageBoxHandlerEx([&](const std::string& text, const std::string& caption, int flags) {
    seen.push_back(caption + "|" + text + "|" + std::to_string(flags));
    return IDNO;
  });
  EXPECT_EQ(Forms::Application()->MessageBox("Overwrite?", "Confirm", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(Forms::Application()->MessageBox("", "Error", 0), IDNO);
  // 36 is MB_YESNO (4) plus MB_ICONQUESTION (32), so the flags arrive whole.
  EXPECT_EQ(seen, (std::vector<std::string>{"Confirm|Overwrite?|36", "Error||0"}));
  // The handler refers to the local seen, so it has to be removed before the test returns.
  SetMessageBoxHandlerEx(nullptr);
}

TEST(ApplicationMessageBox, HeadlessItPrintsAndAnswersTheDefaultButton) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(Forms::Application()->MessageBox("A class named X is already registered", "Error", 0), IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: A class named X is already registered\n");

  // The plain box handler, where one is set, shows it.
  std::vector<std::string> plain;
  // This handler returns nothing, so the answer still comes from the default button, here OK.
  SetMessageBoxHandler(
      [&](const std::string& text, const std::string& caption) { plain.push_back(caption + "|" + text); });
  EXPECT_EQ(Forms::Application()->MessageBox("text", "Caption", MB_OKCANCEL), IDOK);
  EXPECT_EQ(plain, std::vector<std::string>{"Caption|text"});
  SetMessageBoxHandler(nullptr);

  // The low four bits choose the button set and the MB_DEFBUTTON bits the position in it:
  // MB_YESNOCANCEL with MB_DEFBUTTON2 picks the second button, No. Icon bits such as MB_ICONHAND
  // do not change the answer.
  const struct {
    int flags;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_ICONHAND, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_ABORTRETRYIGNORE, IDABORT},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
      {MB_YESNO, IDYES},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_YESNO | MB_DEFBUTTON3, IDYES},  // past the last button: the first
      {0xF, 0},                           // no such button set
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBox("t", "c", c.flags), c.answer) << c.flags;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "c: t\n");
  }
}
