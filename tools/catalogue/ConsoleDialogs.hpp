// Dialogs of a command-line program: what the components would show in a message dialog or box is
// printed to standard error as "PROGRAM: TEXT" (warnings as "PROGRAM: warning: TEXT") and
// answered OK.
#pragma once

#include <string>

namespace ZelTools {

void ShowDialogsOnStandardError(const std::string& program);

}  // namespace ZelTools
