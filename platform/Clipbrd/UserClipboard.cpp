// The process's clipboard: the formats it holds in order, the data it owns, and who has it open;
// in step with the desktop clipboard when windows are on (DesktopClipboard.hpp).
#include "UserClipboard.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "DesktopClipboard.hpp"
#include "Kernel.hpp"
#include "Metafile.hpp"
#include "SysUtils.hpp"

namespace ZelPlatform::Windows {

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
  bool pending = false;  // another program's, fetched when first asked for
};

struct ClipboardState {
  bool open = false;
  HWND openedBy = 0;
  HWND owner = 0;
  DWORD sequence = 0;
  std::vector<Entry> entries;                      // in the order the formats were first set
  std::vector<std::string> names;                  // registered formats, from 0xC000 on
  bool changed = false;                            // this program changed the content while it had it open
  bool lostWhileOpen = false;                      // another program took the desktop clipboard meanwhile
  std::optional<detail::TDesktopContent> foreign;  // the other program's content seen last
  std::vector<std::pair<UINT, std::string>> failures;  // its formats that could not be had, and why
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

void FreeEntries(std::vector<Entry>& entries) {
  std::vector<Entry> gone = std::move(entries);
  entries.clear();
  for (const Entry& e : gone)
    if (e.data) KindOf(e.format).Free(e.data);
}

// Emptied as by another program: nothing of this program's is left, and no window of it owns it.
void EmptyForOtherProgram(ClipboardState& s) {
  FreeEntries(s.entries);
  s.failures.clear();
  s.owner = 0;
  ++s.sequence;
}

// While the clipboard is closed, another program may own the desktop clipboard: its formats
// replace the store's then; otherwise only its formats seen before go.
void FollowDesktop() {
  ClipboardState& s = State();
  if (s.open) return;
  std::optional<detail::TDesktopContent> content = detail::DesktopContent();
  if (!content) {
    if (s.foreign) EmptyForOtherProgram(s);  // the other program has gone or emptied it
    s.foreign.reset();
    return;
  }
  const bool same = s.foreign == content;
  FreeEntries(s.entries);
  s.failures.clear();
  for (UINT format : content->Formats) s.entries.push_back(Entry{format, 0, true});
  s.owner = 0;
  s.foreign = std::move(content);
  if (!same) ++s.sequence;
}

// Fetches another program's data for a format; false when it turned out not to be had (the
// format is gone from the list then).
bool FetchPending(ClipboardState& s, UINT format) {
  detail::TDesktopData fetched = detail::DesktopRender(format);
  for (const auto& [f, data] : fetched.Data) {
    auto it = std::find_if(s.entries.begin(), s.entries.end(), [f = f](const Entry& e) { return e.format == f; });
    if (it == s.entries.end()) {
      s.entries.push_back(Entry{f, data, false});
    } else {
      if (it->data) KindOf(f).Free(it->data);
      *it = Entry{f, data, false};
    }
  }
  for (UINT gone : fetched.Unavailable) {
    if (!fetched.Failure.empty() && std::any_of(s.entries.begin(), s.entries.end(), [gone](const Entry& e) {
          return e.format == gone && e.pending;
        }))
      s.failures.emplace_back(gone, fetched.Failure);
    std::erase_if(s.entries, [gone](const Entry& e) { return e.format == gone && e.pending; });
  }
  return std::any_of(s.entries.begin(), s.entries.end(),
                     [format](const Entry& e) { return e.format == format && !e.pending; });
}

}  // namespace

BOOL OpenClipboard(HWND window) {
  ClipboardState& s = State();
  if (s.open && s.openedBy != window) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!s.open) FollowDesktop();
  s.open = true;
  s.openedBy = window;
  return TRUE;
}

BOOL CloseClipboard() {
  if (!RequireOpen()) return FALSE;
  ClipboardState& s = State();
  // Offered while still open, so that a loss reported meanwhile waits for the close.
  if (s.changed) detail::DesktopPublish(detail::StoredFormats());
  const bool lost = s.lostWhileOpen && !s.changed;
  s.open = false;
  s.openedBy = 0;
  s.changed = false;
  s.lostWhileOpen = false;
  if (lost) EmptyForOtherProgram(s);
  return TRUE;
}

BOOL EmptyClipboard() {
  if (!RequireOpen()) return FALSE;
  ClipboardState& s = State();
  FreeEntries(s.entries);
  s.failures.clear();
  s.owner = s.openedBy;
  s.foreign.reset();
  s.changed = true;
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
    same->pending = false;
    if (old) kind.Free(old);
  }
  s.changed = true;
  ++s.sequence;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  if (!RequireOpen()) return 0;
  ClipboardState& s = State();
  const auto it =
      std::find_if(s.entries.begin(), s.entries.end(), [format](const Entry& e) { return e.format == format; });
  if (it != s.entries.end() && (!it->pending || FetchPending(s, format))) return detail::StoredData(format);
  SetLastError(ERROR_SUCCESS);
  return 0;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  FollowDesktop();
  const auto& entries = State().entries;
  return std::any_of(entries.begin(), entries.end(), [format](const Entry& e) { return e.format == format; }) ? TRUE
                                                                                                              : FALSE;
}

int CountClipboardFormats() {
  FollowDesktop();
  return static_cast<int>(State().entries.size());
}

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

std::string detail::DesktopFailure(UINT format) {
  for (const auto& [f, why] : State().failures)
    if (f == format) return why;
  return {};
}

void detail::FreeClipboardData(UINT format, HANDLE data) {
  if (data) KindOf(format).Free(data);
}

HANDLE detail::StoredData(UINT format) {
  for (const Entry& e : State().entries)
    if (e.format == format) return e.data;
  return 0;
}

std::vector<UINT> detail::StoredFormats() {
  std::vector<UINT> formats;
  for (const Entry& e : State().entries)
    if (e.data) formats.push_back(e.format);
  return formats;
}

void detail::DesktopLost() {
  ClipboardState& s = State();
  if (s.open) s.lostWhileOpen = true;
  else EmptyForOtherProgram(s);
}

}  // namespace ZelPlatform::Windows
