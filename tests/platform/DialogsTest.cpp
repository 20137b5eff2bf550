/*
 * Checks MessageDlg and ShowMessageBox, first with a recording lambda installed as the handler and
 * then with the default, which prints to standard error. An installed handler stays in place after
 * the call that used it, so each test passes nullptr before it ends; otherwise a later message
 * would run a lambda whose captured locals are gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dialogs.hpp"

using namespace ZelPlatform;

using namespace Dialogs;

namespace {
struct Shown {
  std::string msg;
  TMsgDlgType type;
  TMsgDlgButtons buttons;
  long helpCtx;
};
}  // namespace

TEST(DialogsMessageDlg, GoesThroughTheReplaceableHandler) {
  std::vector<Shown> shown;
  TMessageDlgHandler previous =
      SetMessageDlgHandler([&](const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, long helpCtx) {
        shown.push_back({msg, type, buttons, helpCtx});
        return mrCancel;
      });
  EXPECT_FALSE(previous);  // the default was in place
  EXPECT_EQ(MessageDlg("Corrupt JPEG data", mtWarning, Buttons(mbOK), 0), mrCancel);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].msg, "Corrupt JPEG data");
  EXPECT_EQ(shown[0].type, mtWarning);
  EXPECT_EQ(shown[0].buttons, Buttons(mbOK));
  EXPECT_EQ(shown[0].helpCtx, 0);

  // Replacing hands back the handler in place; an empty one restores the default.
  TMessageDlgHandler mine = SetMessageDlgHandler(nullptr);
  EXPECT_TRUE(mine);
  testing::internal::CaptureStderr();
  // For this warning with only mbOK the default answers mrOk and puts "Warning: " before the text.
  // That shown still has one entry proves the lambda was not called again.
  EXPECT_EQ(MessageDlg("Printed instead", mtWarning, Buttons(mbOK), 0), mrOk);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Printed instead\n");
  EXPECT_EQ(shown.size(), 1u);
}

TEST(DialogsMessageBox, HandlerAndDefault) {
  std::vector<std::string> seen;
  SetMessageBoxHandler(
      [&](const std::string& text, const std::string& caption) { seen.push_back(caption + "|" + text); });
  ShowMessageBox("Register failed", "Error");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "Error|Register failed");
  SetMessageBoxHandler(nullptr);
  testing::internal::CaptureStderr();
  ShowMessageBox("text", "Caption");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Caption: text\n");
}
