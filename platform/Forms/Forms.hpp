// Forms: the application object, which owns what is created with it as owner, and the forms:
// top-level windowed controls read from text forms, shown and painted on demand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Classes.hpp"
#include "Controls.hpp"
#include "Dialogs.hpp"
#include "Graphics.hpp"

namespace ZelPlatform::XWindows {
class TConnection;
struct TEvent;
}  // namespace ZelPlatform::XWindows

namespace ZelPlatform::Forms {

class TCustomForm;

class TApplication : public Classes::TComponent {
 public:
  explicit TApplication(Classes::TComponent* AOwner) : TComponent(AOwner) {}
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  // Shows `Text` in a message box captioned `Caption` with the host's MB_ flags, through the
  // dialogs' replaceable message box handler; returns the button pressed (IDOK, ...).
  int MessageBox(const std::string& Text, const std::string& Caption, int Flags = Dialogs::MB_OK);

  // Makes a form of class T owned by the application and stores it in `Reference` (before the form
  // reads its text, as the host does). A form class whose text form is a resource of the calling
  // module (type RCDATA, named after the class) reads it. The first form made is the main form.
  template <class T>
  void CreateForm(T*& Reference);
  // The first form made with CreateForm while none was; null when there is none (or it is gone).
  TCustomForm* MainForm() const { return FMainForm; }

  // The window system. Headless by default: forms are painted on demand only. UseWindows connects
  // to the X server of `display` (empty: the DISPLAY variable) and from then on every shown form is
  // a window of its client size titled with its caption; XWindows::EWindowSystemError when no
  // server answers. With DISPLAY set and the variable ZEL_WINDOWS set to "x11", the first form shown
  // asks for windows itself. CloseWindows takes the forms' windows down and goes back to headless.
  void UseWindows(const std::string& display = {});
  bool WindowsInUse() const;
  // The connection while windows are in use; null when headless.
  XWindows::TConnection* WindowConnection() const;
  void CloseWindows();
  // Handles every queued window event (exposure, resizing, closing, the mouse and the keys), then
  // puts the pictures of forms painted since into their windows. An exception raised while input is
  // handled is shown in a message box, as the host's event loop does. Headless: nothing to do.
  void ProcessMessages();
  // Waits for the next window event, then does what ProcessMessages does.
  void HandleMessage();
  // The event loop: runs until the main form is closed (hidden or destroyed). Headless, or without
  // a main form shown, it returns at once: nothing could close it.
  void Run();

 protected:
  void Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) override;

 private:
  void FormCreated(TCustomForm* form);
  TCustomForm* FMainForm = nullptr;
};

// The application object: created on first use, destroyed (with everything it owns) at program exit.
TApplication* Application();

// ---------------------------------------------------------------------------------------------
// Forms

// The type of the text form resources of a module.
inline constexpr const char* RT_RCDATA = "RCDATA";

// A top-level windowed control with a caption. A form is created hidden; Show makes its window and
// shows it. A shown form is painted into an off-screen device bitmap (SurfaceDC), and GetFormImage
// paints it into a new bitmap; when windows are in use (TApplication::UseWindows), the surface is
// also put into the form's X window on exposure and after Update.
class TCustomForm : public Controls::TWinControl {
 public:
  explicit TCustomForm(Classes::TComponent* AOwner);
  ~TCustomForm() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  // Draws on the form's client area: while painting on the device context painted, otherwise on
  // the form's surface.
  Graphics::TCanvas* Canvas() const { return FCanvas.get(); }

  void SetVisible(bool value) override;
  void Show();
  void Hide();
  // Hides the form when CloseQuery allows it. The window manager's close and the form's own close
  // keys come here.
  void Close() {
    if (CloseQuery()) Hide();
  }
  // Whether the form may close now (true here). A form that asks first (changes not saved)
  // overrides it; it runs while the form's window is still shown.
  virtual bool CloseQuery() { return true; }

  // Paints what is out of date into the surface and, when the form has an X window, puts the
  // picture into it.
  void Update() override;
  // The form's X window while it has one (windows in use and the form shown); 0 otherwise.
  std::uint32_t XWindow() const { return FXWindow; }

  // A new bitmap (owned by the caller) of the client area as the form paints it now, in the
  // display's format.
  Graphics::TBitmap* GetFormImage();

  // The focused control of the form (null: the form itself gets the keys). Setting it focuses the
  // control; EInvalidOperation when it is not on this form or cannot take the focus (while the form
  // is read, it is only kept).
  Controls::TWinControl* ActiveControl() const { return FocusedControl(); }
  void SetActiveControl(Controls::TWinControl* control);

  // Input in the form's window, as the window system reports it (pointer position in the form's
  // client area), turned into the host's messages:
  // - buttons and movement into WM_LBUTTONDOWN/UP, WM_RBUTTONDOWN/UP, WM_MBUTTONDOWN/UP and
  //   WM_MOUSEMOVE with the MK_ flags and the position in the receiver's client coordinates, sent
  //   to the windowed control under the pointer (or the one holding the mouse capture), which
  //   passes them on to its graphic child there; a disabled windowed control takes none;
  // - keys into WM_KEYDOWN, WM_CHAR and WM_KEYUP with the host's virtual-key codes, sent to the
  //   active control (the form when there is none), after the form's own keys: Tab and Shift+Tab
  //   move the focus, and the edit shortcuts Ctrl+X (Shift+Del), Ctrl+C (Ctrl+Ins) and Ctrl+V
  //   (Shift+Ins) send WM_CUT, WM_COPY and WM_PASTE to the selected control (SelectedControl)
  //   when it handles them.
  // The event loop calls it for the form's X window; tests and programs may call it directly.
  void HandleInputEvent(const XWindows::TEvent& event);
  // Runs the form's own key: true when it was one (and is not passed on).
  virtual bool IsShortCut(Controls::WORD key, Controls::TShiftState shift);

  // Reads a text form of this form's class into it: its properties and the components it lists,
  // controls taking their parent from the nesting. Malformed text raises Classes::EParserError and
  // leaves none of the components it had read.
  void ReadForm(std::string_view text);
  void ReadFormFile(const std::string& fileName);
  // The text form stored as resource `name` of type RCDATA in `instance`; EResNotFound when absent.
  void ReadFormResource(Classes::HINST instance, const std::string& name);
  // Reads the resource named after the form's class when `instance` has one; true when it did.
  bool ReadClassResource(Classes::HINST instance);
  // The form as text, as ReadForm reads it.
  std::string FormText();

  Classes::TNotifyEvent OnCreate;
  Classes::TNotifyEvent OnDestroy;
  Classes::TNotifyEvent OnShow;
  Classes::TNotifyEvent OnHide;
  Classes::TNotifyEvent OnPaint;

 protected:
  // Paints the form's face: OnPaint with Canvas on the device context.
  void PaintWindow(Windows::HDC dc) override;
  virtual void Paint();
  virtual void DoCreate();
  virtual void DoShow();
  virtual void DoHide();
  void Loaded() override;
  void Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) override;

 private:
  friend class TApplication;
  friend struct FormWindows;
  std::unique_ptr<Controls::TControlCanvas> FCanvas;
  Controls::TWinControl* FPendingActiveControl = nullptr;  // named by the text form being read
  std::uint32_t FXWindow = 0;
  std::string FXTitle;
  SysUtils::Integer FXWidth = 0;
  SysUtils::Integer FXHeight = 0;
  bool FCreated = false;
};

class TForm : public TCustomForm {
 public:
  explicit TForm(Classes::TComponent* AOwner) : TCustomForm(AOwner) {}
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
};

template <class T>
void TApplication::CreateForm(T*& Reference) {
  auto form = std::make_unique<T>(this);
  Reference = form.get();
  try {
    form->ReadClassResource(Classes::HInstance());
    form->DoCreate();
  } catch (...) {
    Reference = nullptr;
    throw;
  }
  FormCreated(form.release());
}

}  // namespace ZelPlatform::Forms
