// Forms in X windows: the connection, the table of the forms' windows, the events they get, and
// the application's event loop.
#include "FormWindows.hpp"

#include <cstdlib>
#include <map>
#include <vector>

#include "XWindows.hpp"

namespace ZelPlatform::Forms {

namespace {

// A null Connection means that forms run without windows. The table does not own its forms; a form
// is listed under its FXWindow, and FXWindow 0 means that it has no window.
struct TWindowState {
  std::unique_ptr<XWindows::TConnection> Connection;
  std::map<XWindows::TWindowId, TCustomForm*> Forms;
};

// Never destroyed: forms that live to program exit take their windows down in their destructors.
TWindowState& State() {
  static auto* state = new TWindowState;
  return *state;
}

// Null when the window is not in the table, as for events still queued when its form was detached.
TCustomForm* FormOf(XWindows::TWindowId window) {
  const auto it = State().Forms.find(window);
  return it == State().Forms.end() ? nullptr : it->second;
}

// Both conditions must hold: ZEL_WINDOWS is exactly "x11" and DISPLAY is set and not empty.
bool AskedForByEnvironment() {
  const char* setting = std::getenv("ZEL_WINDOWS");
  const char* display = std::getenv("DISPLAY");
  return setting && std::string(setting) == "x11" && display && *display;
}

}  // namespace

void FormWindows::Attach(TCustomForm& form) {
  TWindowState& state = State();
  // UseWindows attaches the shown forms it finds, which may include this one. The FXWindow test on
  // the next line then keeps it from getting a second window.
  if (!state.Connection && AskedForByEnvironment()) Application()->UseWindows();
  if (!state.Connection || form.FXWindow || !form.Visible() || !form.HandleAllocated()) return;
  // The FX fields record what the window was last given, so that Present can tell what has changed
  // since.
  form.FXWidth = form.ClientWidth();
  form.FXHeight = form.ClientHeight();
  form.FXTitle = form.Caption();
  form.FXWindow = state.Connection->CreateWindow(form.FXWidth, form.FXHeight, form.FXTitle);
  state.Forms[form.FXWindow] = &form;
}

void FormWindows::Detach(TCustomForm& form) {
  // Makes a second call harmless, so both hiding and the destructor can call this.
  if (!form.FXWindow) return;
  TWindowState& state = State();
  state.Forms.erase(form.FXWindow);
  if (state.Connection) state.Connection->DestroyWindow(form.FXWindow);
  form.FXWindow = 0;
}

// Brings the window up to date with the form: title and size if they differ from the recorded
// ones, then the whole picture. It does nothing while the form's surface is being painted.
void FormWindows::Present(TCustomForm& form) {
  TWindowState& state = State();
  if (!form.FXWindow || !state.Connection || form.SurfacePainting()) return;
  // The window follows the form's size and caption.
  if (form.Caption() != form.FXTitle) {
    form.FXTitle = form.Caption();
    state.Connection->SetTitle(form.FXWindow, form.FXTitle);
  }
  // Recording the new size first lets HandleEvent recognise the Resized event that reports it back
  // as no change.
  if (form.ClientWidth() != form.FXWidth || form.ClientHeight() != form.FXHeight) {
    form.FXWidth = form.ClientWidth();
    form.FXHeight = form.ClientHeight();
    state.Connection->Resize(form.FXWindow, form.FXWidth, form.FXHeight);
  }
  const Windows::HDC dc = form.SurfaceDC();
  if (!dc) return;
  const int width = form.Width();
  const int height = form.Height();
  // Read in the window's own terms, whatever the depth of the device bitmap: 32-bit rows.
  Windows::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(Windows::BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A positive height asks GetDIBits for rows from the bottom up, hence the reversal below.
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = Windows::BI_RGB;
  const std::size_t w = static_cast<std::size_t>(width);
  std::vector<std::uint32_t> bottomUp(w * static_cast<std::size_t>(height));
  const auto bitmap = static_cast<Windows::HBITMAP>(Windows::GetCurrentObject(dc, Windows::OBJ_BITMAP));
  // GetDIBits returns the number of rows it copied; anything short of the full height sends no
  // picture.
  if (Windows::GetDIBits(dc, bitmap, 0, static_cast<Windows::UINT>(height), bottomUp.data(), &info,
                         Windows::DIB_RGB_COLORS) != height)
    return;
  std::vector<std::uint32_t> topDown(bottomUp.size());
  // Turns the rows over and clears the top byte, which carries no colour in 32-bit BI_RGB. With
  // height 3, row 0 is read from row 2, row 1 from row 1 and row 2 from row 0.
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
    for (std::size_t x = 0; x < w; ++x)
      topDown[y * w + x] = bottomUp[(static_cast<std::size_t>(height) - 1 - y) * w + x] & 0xFFFFFF;
  state.Connection->PutPixels(form.FXWindow, topDown.data(), width, height);
}

// --- the application's side ---

void TApplication::UseWindows(const std::string& display) {
  TWindowState& state = State();
  if (state.Connection) return;
  state.Connection = std::make_unique<XWindows::TConnection>(display);
  state.Connection->OnWait = [] { return FormWindows::KeepWindowsWhileWaiting(); };
  // Forms shown before get their windows now.
  std::vector<TCustomForm*> shown;
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* form = dynamic_cast<TCustomForm*>(Components(i)); form && form->Visible()) shown.push_back(form);
  for (TCustomForm* form : shown) FormWindows::Attach(*form);
}

bool TApplication::WindowsInUse() const { return State().Connection != nullptr; }
XWindows::TConnection* TApplication::WindowConnection() const { return State().Connection.get(); }

// Forgets the windows without touching the forms' visibility. With FXWindow at 0 a later Detach
// returns at once, and Run ends because no connection is left.
void TApplication::CloseWindows() {
  TWindowState& state = State();
  // The server takes the windows down with the connection.
  for (auto& [window, form] : state.Forms) form->FXWindow = 0;
  state.Forms.clear();
  state.Connection.reset();
}

void FormWindows::HandleEvent(const XWindows::TEvent& event) {
  TCustomForm* form = FormOf(event.Window);
  if (!form) return;
  switch (event.Kind) {
    case XWindows::TEventKind::Expose: FormWindows::Present(*form); break;
    case XWindows::TEventKind::CloseRequest: form->Close(); break;
    case XWindows::TEventKind::Resized:
      if (event.Width != form->FXWidth || event.Height != form->FXHeight) {
        form->FXWidth = event.Width;
        form->FXHeight = event.Height;
        // Aligned controls are laid out again; the picture follows when the loop is idle.
        form->SetClientWidth(event.Width);
        form->SetClientHeight(event.Height);
      }
      break;
    case XWindows::TEventKind::ButtonPress:
    case XWindows::TEventKind::ButtonRelease:
    case XWindows::TEventKind::Motion:
    case XWindows::TEventKind::KeyPress:
    case XWindows::TEventKind::KeyRelease: {
      // A disabled form (the owner of a dialog being answered) takes no input.
      if (!form->Enabled()) break;
      try {
        form->HandleInputEvent(event);
      } catch (const SysUtils::Exception& e) {
        // What the user's action raised is shown to the user; the program goes on.
        Application()->MessageBox(e.Message(), form->Caption(), Dialogs::MB_OK | Dialogs::MB_ICONHAND);
      }
      break;
    }
    case XWindows::TEventKind::Destroyed:
      // Someone else took the window down: the form is closed without it.
      State().Forms.erase(event.Window);
      form->FXWindow = 0;
      form->Close();
      break;
  }
}

void FormWindows::PresentChanged() {
  // The forms are gathered first, so the table is not being walked while Present runs. A form
  // qualifies if its surface is out of date or its caption or size differs from what the window
  // has.
  std::vector<TCustomForm*> forms;
  for (auto& [window, form] : State().Forms)
    if (!form->SurfaceValid() || form->Caption() != form->FXTitle || form->ClientWidth() != form->FXWidth ||
        form->ClientHeight() != form->FXHeight)
      forms.push_back(form);
  for (TCustomForm* form : forms)
    if (form->XWindow()) FormWindows::Present(*form);
}

bool FormWindows::KeepWindowsWhileWaiting() {
  TWindowState& state = State();
  bool closed = false;
  try {
    XWindows::TEvent event;
    while (state.Connection && state.Connection->TakeWindowEvent(event)) {
      closed = closed || event.Kind == XWindows::TEventKind::CloseRequest ||
               event.Kind == XWindows::TEventKind::Destroyed;
      FormWindows::HandleEvent(event);
    }
    FormWindows::PresentChanged();
  } catch (const SysUtils::Exception&) {
    // A form that fails to paint fails again in the event loop, which reports it; the wait goes on.
  }
  return !closed;
}

// Handles the events that are waiting, then presents the changed forms once, so several changes to
// one form cost a single picture. The connection is tested on every round because a handler may
// call CloseWindows.
void TApplication::ProcessMessages() {
  TWindowState& state = State();
  if (!state.Connection) return;
  XWindows::TEvent event;
  while (state.Connection && state.Connection->NextEvent(event, false)) FormWindows::HandleEvent(event);
  FormWindows::PresentChanged();
}

void TApplication::HandleMessage() {
  TWindowState& state = State();
  if (!state.Connection) return;
  // Shows what changed before this call, ahead of asking for the next event; otherwise the change
  // would stay unseen until something arrived.
  FormWindows::PresentChanged();
  XWindows::TEvent event;
  if (state.Connection->NextEvent(event, true)) FormWindows::HandleEvent(event);
  // Takes the rest of the queue along and presents the outcome. It returns at once if the event
  // just handled closed the connection.
  ProcessMessages();
}

void TApplication::Run() {
  // Asked again before each message: the loop ends once the main form is hidden, destroyed or
  // without its window, or the connection is closed. Without windows it returns immediately.
  auto running = [this] { return FMainForm && FMainForm->Visible() && FMainForm->XWindow() && WindowsInUse(); };
  while (running()) HandleMessage();
}

}  // namespace ZelPlatform::Forms
