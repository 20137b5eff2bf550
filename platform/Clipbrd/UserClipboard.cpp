// The process's clipboard: the formats it holds in order, the data it owns, and who has it open.
#include "UserClipboard.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel.hpp"
#include "Metafile.hpp"
#include "SysUtils.hpp"

namespace Windows {

namespace {

// The kinds of data a format holds, each with how to check and how to free a handle of it.
struct DataKind {
  bool (*Valid)(HANDLE);
  void (*Free)(HANDLE);
};

bool IsGlobalBlock(HANDLE h) {
  // A block of 0 bytes locks to no address, so the error code tells a stale handle apart.
  SetLastError(ERROR_SUCCESS);
  if (!GlobalLock(h) && GetLastError() == ERROR_INVALID_HANDLE) return false;
  GlobalUnlock(h);
  return true;
}

constexpr DataKind kGlobal{IsGlobalBlock, [](HANDLE h) { GlobalFree(h); }};
constexpr DataKind kBitmap{[](HANDLE h) { return GetObjectType(h) == OBJ_BITMAP; }, [](HANDLE h) { DeleteObject(h); }};
constexpr DataKind kPalette{[](HANDLE h) { return GetObjectType(h) == OBJ_PAL; }, [](HANDLE h) { DeleteObject(h); }};
constexpr DataKind kMetafile{[](HANDLE h) { return GetObjectType(h) == OBJ_ENHMETAFILE; },
                             [](HANDLE h) { DeleteEnhMetaFile(h); }};

const DataKind& KindOf(UINT format) {
  switch (format) {
    case CF_BITMAP:
    case CF_DSPBITMAP: return kBitmap;
    case CF_PALETTE: return kPalette;
    case CF_ENHMETAFILE:
    case CF_DSPENHMETAFILE: return kMetafile;
    default: return kGlobal;
  }
}

struct Entry {
  UINT format;
  HANDLE data;
};

struct ClipboardState {
  bool open = false;
  HWND openedBy = 0;
  HWND owner = 0;
  DWORD sequence = 0;
  std::vector<Entry> entries;      // in the order the formats were first set
  std::vector<std::string> names;  // registered formats, from 0xC000 on
};

// Never destroyed: what it holds lives in the handle tables, which outlive every other object.
ClipboardState& State() {
  static auto* state = new ClipboardState();
  return *state;
}

constexpr UINT kFirstRegistered = 0xC000;
constexpr std::size_t kMaxRegistered = 0x10000 - kFirstRegistered;

bool RequireOpen() {
  if (State().open) return true;
  SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
  return false;
}

}  // namespace

BOOL OpenClipboard(HWND window) {
  ClipboardState& s = State();
  if (s.open && s.openedBy != window) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  s.open = true;
  s.openedBy = window;
  return TRUE;
}

BOOL CloseClipboard() {
  if (!RequireOpen()) return FALSE;
  State().open = false;
  State().openedBy = 0;
  return TRUE;
}

BOOL EmptyClipboard() {
  if (!RequireOpen()) return FALSE;
  ClipboardState& s = State();
  std::vector<Entry> entries = std::move(s.entries);
  s.entries.clear();
  for (const Entry& e : entries) KindOf(e.format).Free(e.data);
  s.owner = s.openedBy;
  ++s.sequence;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  if (!RequireOpen()) return 0;
  ClipboardState& s = State();
  if (format == 0 || data == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DataKind& kind = KindOf(format);
  if (!kind.Valid(data)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  auto same = std::find_if(s.entries.begin(), s.entries.end(), [format](const Entry& e) { return e.format == format; });
  // One handle has one owner: data that another format holds would be freed twice.
  if (std::any_of(s.entries.begin(), s.entries.end(),
                  [&](const Entry& e) { return e.data == data && e.format != format; })) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (same == s.entries.end()) {
    s.entries.push_back(Entry{format, data});
  } else if (same->data != data) {
    const HANDLE old = same->data;
    same->data = data;
    kind.Free(old);
  }
  ++s.sequence;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  if (!RequireOpen()) return 0;
  for (const Entry& e : State().entries)
    if (e.format == format) return e.data;
  SetLastError(ERROR_SUCCESS);
  return 0;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  const auto& entries = State().entries;
  return std::any_of(entries.begin(), entries.end(), [format](const Entry& e) { return e.format == format; }) ? TRUE
                                                                                                              : FALSE;
}

int CountClipboardFormats() { return static_cast<int>(State().entries.size()); }

UINT EnumClipboardFormats(UINT format) {
  if (!RequireOpen()) return 0;
  SetLastError(ERROR_SUCCESS);
  const auto& entries = State().entries;
  if (format == 0) return entries.empty() ? 0 : entries.front().format;
  for (std::size_t i = 0; i + 1 < entries.size(); ++i)
    if (entries[i].format == format) return entries[i + 1].format;
  return 0;
}

UINT RegisterClipboardFormat(const char* name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& names = State().names;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (SysUtils::SameText(names[i], name)) return kFirstRegistered + static_cast<UINT>(i);
  if (names.size() >= kMaxRegistered) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  names.emplace_back(name);
  return kFirstRegistered + static_cast<UINT>(names.size() - 1);
}

int GetClipboardFormatName(UINT format, char* buffer, int size) {
  const auto& names = State().names;
  if (format < kFirstRegistered || format - kFirstRegistered >= names.size() || !buffer || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string& name = names[format - kFirstRegistered];
  const std::size_t n = std::min(name.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

HWND GetClipboardOwner() { return State().owner; }
HWND GetOpenClipboardWindow() { return State().open ? State().openedBy : 0; }
DWORD GetClipboardSequenceNumber() { return State().sequence; }

void detail::FreeClipboardData(UINT format, HANDLE data) {
  if (data) KindOf(format).Free(data);
}

}  // namespace Windows
