// Dialogs: the modal message dialog, shown through a replaceable handler (the platform is headless).
#pragma once

#include <functional>
#include <string>

namespace Dialogs {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
// A set of buttons, one bit per TMsgDlgBtn.
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons Buttons(TMsgDlgBtn b) { return 1u << b; }

// Modal results.
constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7;

using TMessageDlgHandler =
    std::function<int(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, long helpCtx)>;

// Shows `msg` and waits for it to be closed; returns the modal result. The default handler prints
// "Warning: msg" (or the type's caption) to standard error and answers mrOk.
int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, long helpCtx);

// Replaces the handler; returns the previous one. An empty handler restores the default.
TMessageDlgHandler SetMessageDlgHandler(TMessageDlgHandler handler);

// Shows a plain message box with a caption (used for failures shown to the user).
void ShowMessageBox(const std::string& text, const std::string& caption);
using TMessageBoxHandler = std::function<void(const std::string& text, const std::string& caption)>;
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler);

}  // namespace Dialogs
