// USER: the system clipboard of the process, with the host's standard format numbers.
//
// The clipboard owns whatever SetClipboardData gives it: a bitmap (CF_BITMAP, CF_DSPBITMAP) or a
// palette (CF_PALETTE) is deleted with DeleteObject, an enhanced metafile (CF_ENHMETAFILE,
// CF_DSPENHMETAFILE) with DeleteEnhMetaFile, the data of every other format is a global memory
// block freed with GlobalFree, when the format is replaced or the clipboard emptied. Handles that
// GetClipboardData returns stay the clipboard's: callers copy them and never free them.
//
// Reading and writing need the clipboard open (OpenClipboard); one window has it open at a time.
// Formats are listed in the order they were first set. Delayed rendering (data 0) is not offered:
// SetClipboardData needs the data itself.
//
// While the program's windows are on an X server, the clipboard is the desktop's: what this program
// puts on it is offered to other programs, and what another program offers can be read here
// (DesktopClipboard.hpp; docs/clipboard.md).
#pragma once

#include <cstddef>
#include <string>

#include "Gdi.hpp"
#include "WinTypes.hpp"

namespace ZelPlatform::Windows {

// Standard formats.
constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_METAFILEPICT = 3;
constexpr UINT CF_SYLK = 4;
constexpr UINT CF_DIF = 5;
constexpr UINT CF_TIFF = 6;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_PALETTE = 9;
constexpr UINT CF_PENDATA = 10;
constexpr UINT CF_RIFF = 11;
constexpr UINT CF_WAVE = 12;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_ENHMETAFILE = 14;
constexpr UINT CF_HDROP = 15;
constexpr UINT CF_LOCALE = 16;
constexpr UINT CF_DIBV5 = 17;
constexpr UINT CF_OWNERDISPLAY = 0x0080;
constexpr UINT CF_DSPTEXT = 0x0081;
constexpr UINT CF_DSPBITMAP = 0x0082;
constexpr UINT CF_DSPMETAFILEPICT = 0x0083;
constexpr UINT CF_DSPENHMETAFILE = 0x008E;
constexpr UINT CF_PRIVATEFIRST = 0x0200;
constexpr UINT CF_PRIVATELAST = 0x02FF;
constexpr UINT CF_GDIOBJFIRST = 0x0300;
constexpr UINT CF_GDIOBJLAST = 0x03FF;

// Last-error codes of the clipboard functions.
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;

// Opens the clipboard for `window` (0: the program itself). FALSE (ERROR_ACCESS_DENIED) while
// another window has it open; TRUE again for the window that has it open.
BOOL OpenClipboard(HWND window);
// FALSE (ERROR_CLIPBOARD_NOT_OPEN) when it is not open.
BOOL CloseClipboard();
// Frees every format's data and makes the opening window the owner.
BOOL EmptyClipboard();
// Puts `data` on the clipboard under `format`, replacing (and freeing) what that format held, and
// takes ownership of it. Returns `data`, or 0 without taking it: ERROR_CLIPBOARD_NOT_OPEN when the
// clipboard is not open, ERROR_INVALID_PARAMETER for format 0, data 0, or data that another format
// already holds, ERROR_INVALID_HANDLE when `data` is not of the kind the format holds.
HANDLE SetClipboardData(UINT format, HANDLE data);
// The data of `format` (still the clipboard's), or 0 when the clipboard lacks it or is not open.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
int CountClipboardFormats();
// The format after `format` (0: the first) in the clipboard's order; 0 after the last, or when the
// clipboard is not open (ERROR_CLIPBOARD_NOT_OPEN).
UINT EnumClipboardFormats(UINT format);
// A format number from 0xC000 up for a name; the same name (without regard to case) gives the same
// number. 0 (ERROR_INVALID_PARAMETER) for a null or empty name.
UINT RegisterClipboardFormat(const char* name);
// Copies the name of a registered format into `buffer` (at most `size` - 1 characters and a zero);
// returns the characters copied, 0 for a format that was not registered.
int GetClipboardFormatName(UINT format, char* buffer, int size);
// The window that emptied the clipboard last, and the window that has it open (0 when none).
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();
// Rises with every change of the clipboard's content.
DWORD GetClipboardSequenceNumber();

namespace detail {
// Frees data of `format` as the clipboard would: for code that holds data meant for it.
void FreeClipboardData(UINT format, HANDLE data);
// Why another program's data of `format`, which it offered, could not be had while the clipboard
// is open ("" when nothing failed): data that could not be read, or that did not come.
std::string DesktopFailure(UINT format);
}  // namespace detail

}  // namespace ZelPlatform::Windows
