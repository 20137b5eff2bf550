/*
 * Replaces the library's message dialog and message box handlers with lambdas that write to
 * standard error; each keeps its own copy of the program name, because it runs after this function
 * has returned.
 */
#include "ConsoleDialogs.hpp"

#include <cstdio>

#include "Dialogs.hpp"

using namespace ZelPlatform;

namespace ZelTools {

void ShowDialogsOnStandardError(const std::string& program) {
  Dialogs::SetMessageDlgHandler(
      [program](const std::string& msg, Dialogs::TMsgDlgType type, Dialogs::TMsgDlgButtons, long) {
        std::fprintf(stderr, "%s: %s%s\n", program.c_str(), type == Dialogs::mtWarning ? "warning: " : "",
                     msg.c_str());
        // The buttons offered are ignored, so a yes-or-no question gets mrOk too.
        return Dialogs::mrOk;
      });
  Dialogs::SetMessageBoxHandler([program](const std::string& text, const std::string&) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), text.c_str());
  });
}

}  // namespace ZelTools
