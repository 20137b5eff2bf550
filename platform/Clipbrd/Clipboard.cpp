// TClipboard: nested opening, text and handles, and pictures to and from the clipboard as copies.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ClipboardBitmaps.hpp"
#include "Clipbrd.hpp"
#include "Kernel.hpp"
#include "Metafile.hpp"
#include "Ownership.hpp"

namespace ZelPlatform::Clipbrd {

using detail::CopyClipboardBitmap;
using detail::LoadPackedDIB;
using detail::NewBlock;
using detail::PackedDIB;
using Graphics::EInvalidGraphic;
using Graphics::TBitmap;
using Graphics::TGraphic;
using Graphics::TMetafile;
using Graphics::TPicture;
using Windows::HANDLE;
using Windows::UINT;

namespace {

// Data meant for the clipboard, freed as the clipboard would unless it was handed over.
class OwnedData {
 public:
  OwnedData(UINT format, HANDLE data) : FFormat(format), FData(data) {}
  OwnedData(const OwnedData&) = delete;
  OwnedData& operator=(const OwnedData&) = delete;
  ~OwnedData() { Windows::detail::FreeClipboardData(FFormat, FData); }
  UINT Format() const { return FFormat; }
  HANDLE Data() const { return FData; }
  // Call it only once the clipboard has accepted the data: earlier, a failure would leak the
  // handle; without it, the destructor would free what the clipboard now owns.
  void Release() { FData = 0; }

 private:
  UINT FFormat;
  HANDLE FData;
};

// The clipboard open for one scope.
class OpenScope {
 public:
  // If Open raises, the scope was never constructed and its destructor does not run, so Close is
  // not called for an opening that failed.
  explicit OpenScope(TClipboard* clipboard) : FClipboard(clipboard) { clipboard->Open(); }
  OpenScope(const OpenScope&) = delete;
  OpenScope& operator=(const OpenScope&) = delete;
  ~OpenScope() { FClipboard->Close(); }

 private:
  TClipboard* FClipboard;
};

}  // namespace

const Classes::TClassInfo* TClipboard::StaticClassInfo() {
  static const Classes::TClassInfo info{"TClipboard", Classes::TPersistent::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

TClipboard::~TClipboard() {
  // Nested openings share one real one, so a single call is enough whatever the count.
  if (FOpenRefCount > 0) Windows::CloseClipboard();
}

// Only the outermost call opens the real clipboard; inner ones just count. A failure raises before
// the count changes. FEmptied starts afresh with each real opening.
void TClipboard::Open() {
  if (FOpenRefCount == 0) {
    if (!Windows::OpenClipboard(0)) throw EClipboardException("Cannot open clipboard");
    FEmptied = false;
  }
  ++FOpenRefCount;
}

void TClipboard::Close() {
  // A Close without an Open is ignored, so the count cannot go below zero.
  if (FOpenRefCount == 0) return;
  if (--FOpenRefCount == 0) {
    Windows::CloseClipboard();
    FEmptied = false;
  }
}

void TClipboard::Clear() {
  OpenScope open(this);
  Windows::EmptyClipboard();
}

// Empties the clipboard before the first addition of an opening and not again. Between one outer
// Open and Close, text and then a bitmap can be added and both stay; without the outer Open, each
// addition has its own opening and replaces the last.
void TClipboard::Adding() {
  if (FOpenRefCount != 0 && !FEmptied) {
    Windows::EmptyClipboard();
    FEmptied = true;
  }
}

bool TClipboard::HasFormat(Word format) const { return Windows::IsClipboardFormatAvailable(format) != FALSE; }

int TClipboard::FormatCount() const { return Windows::CountClipboardFormats(); }

Word TClipboard::Formats(int index) {
  if (index < 0 || index >= FormatCount())
    throw Classes::EListError(SysUtils::Format("List index out of bounds (%d)", index));
  OpenScope open(this);
  UINT format = Windows::EnumClipboardFormats(0);
  // Each format is found from the one before it, so index 2 takes two steps after the first. If
  // the list ends early, the result is 0.
  for (int i = 0; i < index && format; ++i) format = Windows::EnumClipboardFormats(format);
  return static_cast<Word>(format);
}

std::string TClipboard::AsText() {
  OpenScope open(this);
  const HANDLE data = Windows::GetClipboardData(Windows::CF_TEXT);
  if (!data) return std::string();
  // Declared after the scope, so the block is unlocked before the clipboard is closed.
  const Windows::GlobalLockGuard<const char> text(data);
  const char* chars = text.Get();
  // The length is bounded by the block's size, since text from another program may lack its
  // terminating zero.
  return chars ? std::string(chars, strnlen(chars, Windows::GlobalSize(data))) : std::string();
}

void TClipboard::SetAsText(const std::string& value) {
  // The extra byte is the terminating zero. If SetAsHandle raises, `text` still owns the block and
  // frees it.
  OwnedData text(Windows::CF_TEXT, NewBlock(value.c_str(), value.size() + 1));
  SetAsHandle(Windows::CF_TEXT, text.Data());
  text.Release();
}

HANDLE TClipboard::GetAsHandle(Word format) {
  OpenScope open(this);
  return Windows::GetClipboardData(format);
}

// On success the clipboard owns the handle; when this raises, it is still the caller's to free.
void TClipboard::SetAsHandle(Word format, HANDLE value) {
  OpenScope open(this);
  Adding();
  if (!Windows::SetClipboardData(format, value))
    throw EClipboardException(SysUtils::Format("The clipboard does not take this data (error %d)",
                                               static_cast<int>(Windows::GetLastError())));
}

void TClipboard::Assign(const Classes::TPersistent* source) {
  if (const auto* picture = dynamic_cast<const TPicture*>(source)) {
    // A picture without a graphic passes null on, which empties the clipboard.
    AssignGraphic(picture->Graphic());
  } else if (const auto* graphic = dynamic_cast<const TGraphic*>(source)) {
    AssignGraphic(graphic);
  } else {
    Classes::TPersistent::Assign(source);
  }
}

void TClipboard::AssignGraphic(const TGraphic* graphic) {
  // Every copy is made before the clipboard is touched, so that a failure leaves it as it was.
  std::vector<std::unique_ptr<OwnedData>> data;
  if (!graphic || graphic->Empty()) {
    // Nothing to copy: the clipboard is only emptied.
  } else if (const auto* bitmap = dynamic_cast<const TBitmap*>(graphic)) {
    TBitmap copy;  // a plain bitmap, whatever the source's class
    copy.Assign(bitmap);
    // Made first because it reads the copy, while the two calls after it take the palette and the
    // bitmap handle out of it.
    auto dib = std::make_unique<OwnedData>(Windows::CF_DIB, PackedDIB(copy));
    auto palette = std::make_unique<OwnedData>(Windows::CF_PALETTE, copy.ReleasePalette());
    data.push_back(std::make_unique<OwnedData>(Windows::CF_BITMAP, copy.ReleaseHandle()));
    data.push_back(std::move(palette));
    data.push_back(std::move(dib));
  } else if (const auto* metafile = dynamic_cast<const TMetafile*>(graphic)) {
    auto copy =
        std::make_unique<OwnedData>(Windows::CF_ENHMETAFILE, Windows::CopyEnhMetaFile(metafile->Handle(), nullptr));
    if (!copy->Data()) throw SysUtils::EOutOfMemory();
    data.push_back(std::move(copy));
  } else {
    throw EInvalidGraphic(SysUtils::Format("Cannot put a %s on the clipboard", graphic->ClassName()));
  }
  // Holds one opening around the whole loop, so the nested SetAsHandle calls do not each empty the
  // clipboard and drop the format before. For an empty graphic, Adding is all that happens.
  OpenScope open(this);
  Adding();
  for (const auto& item : data) {
    // A bitmap may have no palette. A null handle must not go to SetClipboardData, which takes it
    // as a promise to supply the data later.
    if (!item->Data()) continue;
    SetAsHandle(static_cast<Word>(item->Format()), item->Data());
    // Released one by one: if a later format is refused, those already accepted stay with the
    // clipboard and the rest are freed.
    item->Release();
  }
}

void TClipboard::AssignToPicture(TPicture* picture) {
  OpenScope open(this);
  // Listed first: another program's formats that turn out not to be had leave the list on the way.
  std::vector<UINT> formats;
  for (UINT format = Windows::EnumClipboardFormats(0); format; format = Windows::EnumClipboardFormats(format))
    formats.push_back(format);
  // The first picture format that yields data wins, in the clipboard's own order; formats of other
  // kinds are passed over.
  for (const UINT format : formats) {
    const HANDLE data = Windows::GetClipboardData(format);
    if (!data) continue;
    if (format == Windows::CF_BITMAP) {
      TBitmap bitmap;
      CopyClipboardBitmap(bitmap, data, Windows::GetClipboardData(Windows::CF_PALETTE));
      picture->Assign(&bitmap);
      return;
    }
    if (format == Windows::CF_ENHMETAFILE) {
      // The handle from the clipboard still belongs to it, so the metafile gets a copy of its own.
      Windows::UniqueEnhMetaFile copy(Windows::CopyEnhMetaFile(data, nullptr));
      if (!copy) throw SysUtils::EOutOfMemory();
      TMetafile metafile;
      metafile.SetHandle(copy.Get());
      // The metafile owns the copy from SetHandle on; without this it would be deleted twice.
      copy.Release();
      picture->Assign(&metafile);
      return;
    }
    if (format == Windows::CF_DIB) {
      TBitmap bitmap;
      LoadPackedDIB(bitmap, data);
      picture->Assign(&bitmap);
      return;
    }
  }
  // Another program offered a picture that could not be read, or did not send it: that is why.
  for (const UINT format : {Windows::CF_BITMAP, Windows::CF_DIB})
    if (const std::string why = Windows::detail::DesktopFailure(format); !why.empty())
      throw EInvalidGraphic("The clipboard's picture cannot be pasted: " + why);
  throw EInvalidGraphic("The clipboard holds no picture");
}

void TClipboard::AssignTo(Classes::TPersistent* dest) const {
  auto* self = const_cast<TClipboard*>(this);  // reading the clipboard opens and closes it
  if (auto* picture = dynamic_cast<TPicture*>(dest)) {
    self->AssignToPicture(picture);
  } else if (dynamic_cast<TBitmap*>(dest) || dynamic_cast<TMetafile*>(dest)) {
    // Pasted into a temporary picture first, so a failed paste leaves `dest` untouched. The
    // assignment that follows lets `dest` decide whether it takes the kind of graphic that was
    // found.
    TPicture pasted;
    self->AssignToPicture(&pasted);
    dest->Assign(&pasted);
  } else {
    Classes::TPersistent::AssignTo(dest);
  }
}

TClipboard* Clipboard() {
  // Created at the first call and shared by all callers, along with its open count. It must not be
  // deleted.
  static TClipboard clipboard;
  return &clipboard;
}

}  // namespace ZelPlatform::Clipbrd
