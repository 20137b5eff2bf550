// XWindows: a connection to an X server for the forms' windows. Top-level windows of a given size
// and title on the default screen, pixels put into them from 32-bit rows (converted to the server's
// visual, through shared memory where the server offers it), and the events the forms react to.
// The rest of the platform stays headless; this unit is used only when a program asks for windows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "SysUtils.hpp"

namespace ZelPlatform::XWindows {

// No X server answers, the connection broke, or the server's visual cannot be drawn on.
class EWindowSystemError : public SysUtils::Exception {
 public:
  using SysUtils::Exception::Exception;
};

using TWindowId = std::uint32_t;

class TSelection;

enum class TEventKind {
  Expose,
  CloseRequest,
  Resized,
  Destroyed,
  ButtonPress,
  ButtonRelease,
  Motion,
  KeyPress,
  KeyRelease
};

// The modifier and button state of an input event, as X reports it: the keys and buttons held
// just before the event.
constexpr std::uint16_t kShiftMask = 0x0001, kLockMask = 0x0002, kControlMask = 0x0004, kAltMask = 0x0008;
constexpr std::uint16_t kButton1Mask = 0x0100, kButton2Mask = 0x0200, kButton3Mask = 0x0400;

struct TEvent {
  TEventKind Kind = TEventKind::Expose;
  TWindowId Window = 0;
  int Width = 0;  // Resized: the new client size
  int Height = 0;
  // Input events: the pointer in the window's client coordinates, and the state mask above.
  int X = 0;
  int Y = 0;
  std::uint16_t State = 0;
  // ButtonPress, ButtonRelease: 1 left, 2 middle, 3 right, 4 and 5 the wheel up and down.
  int Button = 0;
  // KeyPress, KeyRelease: the key's own symbol, unshifted (an X keysym: letters in lower case,
  // 0xFF0D Return, 0xFF09 Tab, ...), and the character it types with the modifiers held as a
  // Unicode code point (0: none, as for arrows or function keys).
  std::uint32_t KeySym = 0;
  std::uint32_t Char = 0;
  // KeyPress: the key was held down and repeats (its release before this one was left out).
  bool Repeat = false;
};

class TConnection {
 public:
  // Connects to `display` (empty: the DISPLAY variable); EWindowSystemError when no server answers
  // or its default visual is not a true-colour one of 15 bits or more.
  explicit TConnection(const std::string& display);
  ~TConnection();
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  // A mapped top-level window with a client area of width x height that reports the pointer's
  // buttons and movement and the keys; closing it from the window manager arrives as CloseRequest.
  TWindowId CreateWindow(int width, int height, const std::string& title);
  void DestroyWindow(TWindowId window);
  void SetTitle(TWindowId window, const std::string& title);
  // Marks `window` as a dialog of `owner` (WM_TRANSIENT_FOR), which window managers keep above it.
  void SetTransientFor(TWindowId window, TWindowId owner);
  void Resize(TWindowId window, int width, int height);
  // Puts width x height pixels, rows top first, each pixel 0x00RRGGBB, at the window's origin.
  void PutPixels(TWindowId window, const std::uint32_t* pixels, int width, int height);
  void Flush();

  // The next event: false when none is queued (wait = false). Waiting on a broken connection raises
  // EWindowSystemError.
  bool NextEvent(TEvent& event, bool wait);
  // The first queued event about a window as a whole (Expose, Resized, CloseRequest, Destroyed),
  // taken out ahead of the input events queued before it; false when none is queued. For code
  // that keeps the windows alive while the program waits (OnWait) without handling their input.
  bool TakeWindowEvent(TEvent& event);

  // While the clipboard waits for another program (a paste whose data come slowly), what the
  // program does meanwhile: called at every turn of the wait, at least every 100 ms, with the
  // events read meanwhile queued for NextEvent. The wait is given up when it returns false. Unset:
  // the wait goes on.
  std::function<bool()> OnWait;

  int Depth() const;
  bool SharedMemory() const;

  // The CLIPBOARD selection on this connection (Selection.hpp), made on first use and gone with the
  // connection. Its events never come out of NextEvent.
  TSelection& Clipboard();
  // The connection the program's windows use: the latest one made that is still open (null: none).
  static TConnection* Current();

 private:
  friend struct TNative;  // the unit's own access to the native connection (Native.hpp)
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace ZelPlatform::XWindows
