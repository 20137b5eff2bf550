// XWindows: a connection to an X server for the forms' windows. Top-level windows of a given size
// and title on the default screen, pixels put into them from 32-bit rows (converted to the server's
// visual, through shared memory where the server offers it), and the events the forms react to.
// The rest of the platform stays headless; this unit is used only when a program asks for windows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "SysUtils.hpp"

namespace XWindows {

// No X server answers, the connection broke, or the server's visual cannot be drawn on.
class EWindowSystemError : public SysUtils::Exception {
 public:
  using SysUtils::Exception::Exception;
};

using TWindowId = std::uint32_t;

class TSelection;

enum class TEventKind { Expose, CloseRequest, Resized, Destroyed };

struct TEvent {
  TEventKind Kind = TEventKind::Expose;
  TWindowId Window = 0;
  int Width = 0;  // Resized: the new client size
  int Height = 0;
};

class TConnection {
 public:
  // Connects to `display` (empty: the DISPLAY variable); EWindowSystemError when no server answers
  // or its default visual is not a true-colour one of 15 bits or more.
  explicit TConnection(const std::string& display);
  ~TConnection();
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  // A mapped top-level window with a client area of width x height; closing it from the window
  // manager arrives as CloseRequest.
  TWindowId CreateWindow(int width, int height, const std::string& title);
  void DestroyWindow(TWindowId window);
  void SetTitle(TWindowId window, const std::string& title);
  void Resize(TWindowId window, int width, int height);
  // Puts width x height pixels, rows top first, each pixel 0x00RRGGBB, at the window's origin.
  void PutPixels(TWindowId window, const std::uint32_t* pixels, int width, int height);
  void Flush();

  // The next event: false when none is queued (wait = false). Waiting on a broken connection raises
  // EWindowSystemError.
  bool NextEvent(TEvent& event, bool wait);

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

}  // namespace XWindows
