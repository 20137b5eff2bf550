// Dialogs: the modal message dialog, shown through a replaceable handler (the platform is headless).
#pragma once

#include <functional>
#include <string>

namespace ZelPlatform::Dialogs {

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

// Message box flags and answers, as the host numbers them. The low four bits of the flags choose
// the buttons, the next four the icon, the next four the default button.
constexpr int MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
              MB_RETRYCANCEL = 0x5;
constexpr int MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONASTERISK = 0x40;
constexpr int MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200;
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// A message box with flags, answering the button pressed. The handler set here takes precedence
// over the one of SetMessageBoxHandler; without either, the caption and text are printed to
// standard error and the box answers its default button (IDOK for MB_OK).
int ShowMessageBox(const std::string& text, const std::string& caption, int flags);
using TMessageBoxHandlerEx = std::function<int(const std::string& text, const std::string& caption, int flags)>;
TMessageBoxHandlerEx SetMessageBoxHandlerEx(TMessageBoxHandlerEx handler);
// The answer of the default button of `flags` (what pressing Enter would answer); 0 for flags that
// name no known button set.
int DefaultButtonAnswer(int flags);

}  // namespace ZelPlatform::Dialogs
