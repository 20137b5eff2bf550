#include "Dialogs.hpp"

#include <cstdio>

namespace Dialogs {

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
}  // namespace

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

}  // namespace Dialogs
