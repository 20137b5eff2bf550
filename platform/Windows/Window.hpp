// USER windows of the headless display: window handles in a table with a live count, the parent
// chain, and message delivery to the procedure each window was created with. Windows have no pixels
// of their own; what a window shows is painted on demand into a device context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "Gdi.hpp"
#include "WinTypes.hpp"

namespace Windows {

using WPARAM = std::uint32_t;
using LPARAM = std::int32_t;
using LRESULT = std::int32_t;

// Message numbers, as the host numbers them.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;       // WParam: the device context to paint on (0: the window's own)
constexpr UINT WM_ERASEBKGND = 0x0014;  // WParam: the device context
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_USER = 0x0400;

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

}  // namespace Windows
