// The forms' side of the window system: which form has which X window, and keeping the window
// (size, title, pixels) in step with the form.
#pragma once

#include "Forms.hpp"
#include "XWindows.hpp"

namespace ZelPlatform::Forms {

struct FormWindows {
  // Gives a shown form its window when windows are in use (asking for them first when the
  // environment says so); does nothing when it has one.
  static void Attach(TCustomForm& form);
  // Takes the form's window down, if it has one.
  static void Detach(TCustomForm& form);
  // Puts the form's surface, brought up to date, into its window.
  static void Present(TCustomForm& form);
  // What an event of a form's window does to the form.
  static void HandleEvent(const XWindows::TEvent& event);
  // Presents every form whose picture is out of date (or whose caption or size changed).
  static void PresentChanged();
  // The connection's OnWait while the clipboard waits for another program: the forms' windows are
  // exposed, resized and closed as in the event loop (their input waits for the loop); false, which
  // gives the wait up, once a form's window was closed meanwhile.
  static bool KeepWindowsWhileWaiting();
};

}  // namespace ZelPlatform::Forms
