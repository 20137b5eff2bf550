// The desktop clipboard: the process's clipboard (UserClipboard.cpp) kept in step with the X
// server's CLIPBOARD selection while the program's windows are on one (XWindows::TConnection::
// Current()); headless, every function here does nothing and the store alone is the clipboard.
//
// What this program puts on the clipboard is offered to other programs when the clipboard is
// closed, and rendered only when one of them asks. What another program offers appears in the
// store as formats whose data are fetched and converted when first asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "WinTypes.hpp"

namespace ZelPlatform::Windows::detail {

// --- the desktop's side, for the store ---

// Another program's content: its owner window and the formats that its targets give.
struct TDesktopContent {
  std::uint32_t Owner = 0;
  std::vector<UINT> Formats;
  bool operator==(const TDesktopContent&) const = default;
};
// Another program's content, or nullopt while the store is the clipboard (no windows, or this
// program or no program owns the desktop clipboard).
std::optional<TDesktopContent> DesktopContent();
// Makes this program the desktop clipboard's owner with the store's formats (headless: nothing).
void DesktopPublish(const std::vector<UINT>& formats);

// The data of one of another program's formats and of the formats that come with it (a bitmap
// brings its DIB and palette); `Unavailable`: formats that turned out not to be had, and `Failure`
// why, when the owner offered them and what it sent could not be read or did not come.
struct TDesktopData {
  std::vector<std::pair<UINT, HANDLE>> Data;
  std::vector<UINT> Unavailable;
  std::string Failure;
};
TDesktopData DesktopRender(UINT format);

// --- the store's side, for the desktop ---

// The data the store holds for a format whether or not the clipboard is open (0: none).
HANDLE StoredData(UINT format);
// The formats whose data the store holds.
std::vector<UINT> StoredFormats();
// Another program took the desktop clipboard: the store is emptied as by that program (at once,
// or when this program closes the clipboard if it has it open).
void DesktopLost();

}  // namespace ZelPlatform::Windows::detail
