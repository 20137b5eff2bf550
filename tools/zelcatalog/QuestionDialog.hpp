// The application's message box as a window of its own on the X server: the text, and a button for
// each answer that the box's flags name, the default one focused.
#pragma once

#include <string>

#include "Forms.hpp"

namespace Zelcatalog {

// Whether a dialog window can be shown now (windows are in use).
bool CanShowDialogWindow();

// Shows `text` in a window captioned `caption` with the buttons of `flags` (the host's MB_OK,
// MB_OKCANCEL, MB_YESNO, MB_YESNOCANCEL, MB_RETRYCANCEL; MB_DEFBUTTON1..3 the default one) and runs
// the window events until it is answered: a click on a button, Return (the focused button, the
// default one at first; Tab moves), Y/N for Yes/No, or Escape and closing the window, which answer
// Cancel or No (OK for a box with OK alone). Returns the answer (IDYES, IDNO, ...). Requires
// CanShowDialogWindow(). With an `owner` (a form shown), the window is its dialog (WM_TRANSIENT_FOR,
// kept above it by window managers) and the owner takes no input until it is answered.
int AskInDialogWindow(const std::string& text, const std::string& caption, int flags,
                      ZelPlatform::Forms::TCustomForm* owner = nullptr);

}  // namespace Zelcatalog
