// USER windows of the headless display: window handles in a table with a live count, the parent
// chain, and message delivery to the procedure each window was created with. Windows have no pixels
// of their own; what a window shows is painted on demand into a device context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "Gdi.hpp"
#include "WinTypes.hpp"

namespace ZelPlatform::Windows {

using WPARAM = std::uint32_t;
using LPARAM = std::int32_t;
using LRESULT = std::int32_t;

// Message numbers, as the host numbers them.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;   // WParam: the window that lost the focus
constexpr UINT WM_KILLFOCUS = 0x0008;  // WParam: the window that gets the focus
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;       // WParam: the device context to paint on (0: the window's own)
constexpr UINT WM_ERASEBKGND = 0x0014;  // WParam: the device context
constexpr UINT WM_SHOWWINDOW = 0x0018;
// Keys: WParam the virtual-key code (WM_CHAR: the character), LParam the repeat count in the low
// word, bit 29 when Alt is held, bits 30 and 31 on the key's release.
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
// The mouse: WParam the MK_ flags of the buttons and keys held, LParam the position in the
// receiving window's client coordinates, x in the low and y in the high signed 16-bit word.
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;  // the high word of WParam: the distance turned, 120 a notch
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008, MK_MBUTTON = 0x0010;

inline LPARAM MakeLParam(int low, int high) {
  return static_cast<LPARAM>((static_cast<std::uint32_t>(high & 0xFFFF) << 16) |
                             static_cast<std::uint32_t>(low & 0xFFFF));
}
// The signed words of a mouse message's position.
inline int GetXLParam(LPARAM lParam) { return static_cast<std::int16_t>(lParam & 0xFFFF); }
inline int GetYLParam(LPARAM lParam) {
  return static_cast<std::int16_t>((static_cast<std::uint32_t>(lParam) >> 16) & 0xFFFF);
}

// Virtual-key codes, as the host numbers them; letters and digits are their upper-case ASCII codes.
constexpr WORD VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12,
               VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
               VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D,
               VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F12 = 0x7B;

// The procedure that receives a window's messages.
using TWindowProcedure = std::function<LRESULT(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)>;

// Makes a window, a child of `parent` (0 for a top-level window). Returns 0 when `parent` is not a
// window or every handle is in use.
HWND CreateWindowHandle(HWND parent, TWindowProcedure procedure);
// Destroys the window and its child windows, children first. FALSE for a handle that is no window.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
HWND GetParent(HWND window);
// Delivers a message to the window's procedure and returns its result; 0 for a handle that is no window.
LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
// The number of live windows, for tests.
std::size_t WindowsAlive();

}  // namespace ZelPlatform::Windows
