#include "Dialogs.hpp"

#include <cstdio>

namespace ZelPlatform::Dialogs {

namespace {
const char* Caption(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirm";
    case mtCustom: break;
  }
  return "Message";
}

// The buttons and the help context are ignored, so a caller that offers only Yes and No still gets
// mrOk.
int DefaultMessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons, long) {
  std::fprintf(stderr, "%s: %s\n", Caption(type), msg.c_str());
  return mrOk;
}

// Never destroyed, so a component freed during program exit can still show a message.
TMessageDlgHandler& Handler() {
  static auto* handler = new TMessageDlgHandler;
  return *handler;
}

TMessageBoxHandler& BoxHandler() {
  static auto* handler = new TMessageBoxHandler;
  return *handler;
}

TMessageBoxHandlerEx& BoxHandlerEx() {
  static auto* handler = new TMessageBoxHandlerEx;
  return *handler;
}

// The buttons of each button set, in the order shown.
struct ButtonSet {
  // Unused places in answers hold 0, which is none of the button answers and so marks the end of
  // the set.
  int flags;
  int answers[3];
};
constexpr ButtonSet kButtonSets[] = {
    {MB_OK, {IDOK, 0, 0}},
    {MB_OKCANCEL, {IDOK, IDCANCEL, 0}},
    {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
    {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
    {MB_YESNO, {IDYES, IDNO, 0}},
    {MB_RETRYCANCEL, {IDRETRY, IDCANCEL, 0}},
};
}  // namespace

// For MB_OKCANCEL with MB_DEFBUTTON2 the flags are 0x101, so set is 1, index is 1 and the answer
// is IDCANCEL. With MB_DEFBUTTON3 the index is 2, where the entry is 0, so the answer is IDOK.
int DefaultButtonAnswer(int flags) {
  const int set = flags & 0xF;
  const int index = (flags >> 8) & 0xF;
  for (const ButtonSet& s : kButtonSets) {
    if (s.flags != set) continue;
    // A default button past the last one falls back to the first, as the host does.
    return index < 3 && s.answers[index] != 0 ? s.answers[index] : s.answers[0];
  }
  return 0;
}

int ShowMessageBox(const std::string& text, const std::string& caption, int flags) {
  if (BoxHandlerEx()) return BoxHandlerEx()(text, caption, flags);
  // The plain box returns nothing, so even when its handler shows the message the answer comes
  // from the flags.
  ShowMessageBox(text, caption);
  return DefaultButtonAnswer(flags);
}

TMessageBoxHandlerEx SetMessageBoxHandlerEx(TMessageBoxHandlerEx handler) {
  TMessageBoxHandlerEx old = std::move(BoxHandlerEx());
  BoxHandlerEx() = std::move(handler);
  return old;
}

int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, long helpCtx) {
  if (Handler()) return Handler()(msg, type, buttons, helpCtx);
  return DefaultMessageDlg(msg, type, buttons, helpCtx);
}

TMessageDlgHandler SetMessageDlgHandler(TMessageDlgHandler handler) {
  TMessageDlgHandler old = std::move(Handler());
  Handler() = std::move(handler);
  return old;
}

void ShowMessageBox(const std::string& text, const std::string& caption) {
  if (BoxHandler()) return BoxHandler()(text, caption);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler) {
  TMessageBoxHandler old = std::move(BoxHandler());
  BoxHandler() = std::move(handler);
  return old;
}

}  // namespace ZelPlatform::Dialogs
