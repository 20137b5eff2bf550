// The desktop clipboard over the X CLIPBOARD selection: which targets stand for which formats,
// rendering the store's pictures and text for other programs, and converting theirs.
//
// Pictures go out as PNG (our writer) and as a bitmap file; text as UTF-8 and as Latin-1 for
// STRING. Pictures come in as PNG, a bitmap file or, when a graphic class is registered for "jpg"
// (the JPEG package registers one), JPEG, read by the picture framework's class for that file
// type: the platform itself reads no JPEG.
#include "DesktopClipboard.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "ClipboardBitmaps.hpp"
#include "Graphics.hpp"
#include "Ownership.hpp"
#include "PngImage.hpp"
#include "Selection.hpp"
#include "UserClipboard.hpp"
#include "XWindows.hpp"

namespace ZelPlatform::Windows::detail {

using Graphics::TBitmap;
using XWindows::TSelection;

namespace {

// Picture targets we read, in the order we prefer them, with the file type that reads each.
struct TImageTarget {
  const char* Target;
  const char* Extension;
};
constexpr TImageTarget kImageTargets[] = {{"image/png", "png"},
                                          {"image/bmp", "bmp"},
                                          {"image/x-bmp", "bmp"},
                                          {"image/x-ms-bmp", "bmp"},
                                          {"image/jpeg", "jpg"}};
constexpr const char* kPictureOffers[] = {"image/png", "image/bmp"};

// Text targets, the ones we read in the order we prefer them; what comes is decoded by its type.
constexpr const char* kUtf8 = "UTF8_STRING";
constexpr const char* kPlainUtf8 = "text/plain;charset=utf-8";
constexpr const char* kLatin1 = "STRING";
constexpr const char* kTextTargets[] = {kUtf8, kPlainUtf8, "TEXT", kLatin1};

std::string Latin1FromUtf8(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80 ? 1 : c >> 5 == 6 ? 2 : c >> 4 == 14 ? 3 : c >> 3 == 30 ? 4 : 1;
    if (length == 2 && i + 1 < text.size() && c <= 0xC3)
      out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
    else out += length == 1 && c < 0x80 ? static_cast<char>(c) : '?';  // beyond Latin-1
    i += std::min(length, text.size() - i);
  }
  return out;
}

std::string Utf8FromLatin1(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool IsPictureFormat(UINT format) { return format == CF_BITMAP || format == CF_DIB || format == CF_PALETTE; }

// The store's picture as a plain bitmap: from its DIB when it has one, else from its bitmap.
bool StoredPicture(TBitmap& out) {
  if (const HANDLE dib = StoredData(CF_DIB)) {
    Clipbrd::detail::LoadPackedDIB(out, dib);
    return true;
  }
  if (const HANDLE bitmap = StoredData(CF_BITMAP)) {
    Clipbrd::detail::CopyClipboardBitmap(out, bitmap, StoredData(CF_PALETTE));
    return true;
  }
  return false;
}

std::string BytesOf(Classes::TMemoryStream& stream) {
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

// The store's data for one target that we offer.
std::optional<TSelection::TData> Render(const std::string& target) {
  if (target == "image/bmp") {
    if (const HANDLE dib = StoredData(CF_DIB)) return TSelection::TData{target, Clipbrd::detail::BitmapFileOf(dib)};
    TBitmap bitmap;
    if (!StoredPicture(bitmap)) return std::nullopt;
    Classes::TMemoryStream file;
    bitmap.SaveToStream(&file);
    return TSelection::TData{target, BytesOf(file)};
  }
  if (target == "image/png") {
    TBitmap bitmap;
    if (!StoredPicture(bitmap)) return std::nullopt;
    Graphics::TPNGImage png;
    png.Assign(&bitmap);
    Classes::TMemoryStream file;
    png.SaveToStream(&file);
    return TSelection::TData{target, BytesOf(file)};
  }
  const HANDLE text = StoredData(CF_TEXT);
  if (!text) return std::nullopt;
  const GlobalLockGuard<const char> chars(text);
  const std::string utf8 = chars.Get() ? std::string(chars.Get(), strnlen(chars.Get(), GlobalSize(text))) : "";
  if (target == kLatin1) return TSelection::TData{kLatin1, Latin1FromUtf8(utf8)};
  return TSelection::TData{target == kPlainUtf8 ? kPlainUtf8 : kUtf8, utf8};
}

// Renders each target once per content: requestors often ask again for what they had.
struct TRenderCache {
  std::map<std::string, std::optional<TSelection::TData>> Done;
  std::optional<TSelection::TData> operator()(const std::string& target) {
    auto it = Done.find(target);
    if (it == Done.end()) {
      std::optional<TSelection::TData> data;
      try {
        data = Render(target);
      } catch (const SysUtils::Exception&) {
        // A picture the writers refuse is refused to the requestor.
      }
      it = Done.emplace(target, std::move(data)).first;
    }
    return it->second;
  }
};

// The targets of another owner, as they were when its content was last looked at.
std::vector<std::string>& ForeignTargets() {
  static auto* targets = new std::vector<std::string>;
  return *targets;
}

bool Offers(const std::string& target) {
  const auto& targets = ForeignTargets();
  return std::find(targets.begin(), targets.end(), target) != targets.end();
}

std::optional<Graphics::TGraphicClass> ReaderOf(const char* extension) {
  const Graphics::TFileFormat* format = Graphics::TPicture::FindFormat(extension);
  return format ? std::optional(format->GraphicClass) : std::nullopt;
}

// The selection of the windows' connection, on first contact told where a loss goes and given
// what the store already holds.
TSelection* Desktop() {
  XWindows::TConnection* connection = XWindows::TConnection::Current();
  if (!connection) return nullptr;
  TSelection& selection = connection->Clipboard();
  if (!selection.OnLost) {
    selection.OnLost = [] { DesktopLost(); };
    if (const std::vector<UINT> formats = StoredFormats(); !formats.empty()) DesktopPublish(formats);
  }
  return &selection;
}

// Another owner's picture through the first target that gives one; when none does, why the first
// that failed did.
TDesktopData FetchPicture(TSelection& selection) {
  std::string failure;
  for (const TImageTarget& image : kImageTargets) {
    const auto reader = ReaderOf(image.Extension);
    if (!reader || !Offers(image.Target)) continue;
    const TSelection::TFetched fetched = selection.Fetch(image.Target);
    if (fetched.Result == TSelection::TResult::NoAnswer) {
      // Too slow, or given up: the other targets would fare no better.
      if (failure.empty()) failure = fetched.Failure;
      break;
    }
    if (fetched.Result != TSelection::TResult::Ok) continue;
    try {
      std::unique_ptr<Graphics::TGraphic> graphic(reader->Create());
      Classes::TMemoryStream file;
      file.WriteBuffer(fetched.Data.Bytes.data(), static_cast<Classes::Integer>(fetched.Data.Bytes.size()));
      file.SetPosition(0);
      graphic->LoadFromStream(&file);
      TBitmap bitmap;  // a plain bitmap, whatever class read it
      bitmap.Assign(graphic.get());
      if (bitmap.Empty()) continue;
      TDesktopData out;
      out.Data.emplace_back(CF_DIB, Clipbrd::detail::PackedDIB(bitmap));
      if (const HPALETTE palette = bitmap.ReleasePalette()) out.Data.emplace_back(CF_PALETTE, palette);
      out.Data.emplace_back(CF_BITMAP, bitmap.ReleaseHandle());
      return out;
    } catch (const SysUtils::Exception& e) {
      // Not a picture we can read (or one beyond the limits): the next target may be.
      if (failure.empty()) failure = e.Message();
    }
  }
  return TDesktopData{{}, {CF_BITMAP, CF_DIB, CF_PALETTE}, failure};
}

TDesktopData FetchText(TSelection& selection) {
  for (const char* target : kTextTargets) {
    if (!Offers(target)) continue;
    const TSelection::TFetched fetched = selection.Fetch(target);
    if (fetched.Result == TSelection::TResult::NoAnswer) return TDesktopData{{}, {CF_TEXT}, fetched.Failure};
    if (fetched.Result != TSelection::TResult::Ok) continue;
    const std::string& type = fetched.Data.Type;
    std::string text;
    if (type == kUtf8 || type == kPlainUtf8) text = fetched.Data.Bytes;
    else if (type == kLatin1) text = Utf8FromLatin1(fetched.Data.Bytes);
    else continue;  // a text encoding we do not read
    text.resize(strnlen(text.c_str(), text.size()));
    return TDesktopData{{{CF_TEXT, Clipbrd::detail::NewBlock(text.c_str(), text.size() + 1)}}, {}, {}};
  }
  return TDesktopData{{}, {CF_TEXT}, {}};
}

}  // namespace

std::optional<TDesktopContent> DesktopContent() {
  TSelection* selection = Desktop();
  if (!selection) return std::nullopt;
  TDesktopContent content;
  if (selection->Owner(&content.Owner) != TSelection::TOwner::Other) return std::nullopt;
  ForeignTargets() = selection->Targets();
  const bool picture = std::any_of(std::begin(kImageTargets), std::end(kImageTargets), [](const TImageTarget& image) {
    return Offers(image.Target) && ReaderOf(image.Extension);
  });
  const bool text = std::any_of(std::begin(kTextTargets), std::end(kTextTargets), Offers);
  if (picture) content.Formats.insert(content.Formats.end(), {CF_BITMAP, CF_DIB});
  if (text) content.Formats.push_back(CF_TEXT);
  return content;
}

void DesktopPublish(const std::vector<UINT>& formats) {
  TSelection* selection = Desktop();
  if (!selection) return;
  std::vector<std::string> targets;
  if (std::any_of(formats.begin(), formats.end(), [](UINT f) { return f == CF_BITMAP || f == CF_DIB; }))
    targets.insert(targets.end(), std::begin(kPictureOffers), std::end(kPictureOffers));
  if (std::find(formats.begin(), formats.end(), CF_TEXT) != formats.end())
    targets.insert(targets.end(), std::begin(kTextTargets), std::end(kTextTargets));
  selection->Own(std::move(targets), TRenderCache{});
}

TDesktopData DesktopRender(UINT format) {
  TSelection* selection = Desktop();
  if (!selection) return TDesktopData{{}, {format}, {}};
  if (IsPictureFormat(format)) return FetchPicture(*selection);
  if (format == CF_TEXT) return FetchText(*selection);
  return TDesktopData{{}, {format}, {}};
}

}  // namespace ZelPlatform::Windows::detail
