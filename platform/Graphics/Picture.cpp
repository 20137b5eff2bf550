// TPicture: a holder for one graphic of any class, and the registry of picture file formats.
#include <memory>
#include <mutex>
#include <optional>

#include "Graphics.hpp"
#include "PngImage.hpp"

namespace ZelPlatform::Graphics {

using Classes::TClassInfo;

namespace {

// Holds one owned graphic, relays its events, and keeps a process-wide table from file extensions
// to graphic classes. Loading by file name copies the matching entry, makes a graphic, fills it
// and hands it to Take, where SetGraphic and ForceType also end up. Take swaps the graphic in,
// hooks its events and then reports the change. Loads and copies are finished before that swap, so
// one that throws leaves the held graphic alone. Formats() must be used with FormatsLock() held.
std::vector<TFileFormat>& Formats() {
  // Built on the first call, so a registration made during another file's static initialisation
  // already finds these four entries in place.
  static std::vector<TFileFormat> formats{
      {"bmp", "Bitmaps", GraphicClassOf<TBitmap>()},
      {"emf", "Enhanced Metafiles", GraphicClassOf<TMetafile>()},
      {"ico", "Icons", GraphicClassOf<TIcon>()},
      {"png", "Portable Network Graphics", GraphicClassOf<TPNGImage>()},
  };
  return formats;
}

// Formats are registered and withdrawn while other threads may load pictures: one lock around the
// list. Entries are found under it and copied out before a graphic is made.
std::mutex& FormatsLock() {
  // Allocated and never deleted, so the mutex can still be locked while static objects are being
  // destroyed.
  static auto* lock = new std::mutex;
  return *lock;
}

std::optional<TGraphicClass> MakerOf(const TClassInfo* info) {
  const std::lock_guard<std::mutex> guard(FormatsLock());
  for (const TFileFormat& f : Formats())
    if (f.GraphicClass.Info == info) return f.GraphicClass;
  return std::nullopt;
}

std::string WithoutPeriod(const std::string& extension) {
  return !extension.empty() && extension[0] == '.' ? extension.substr(1) : extension;
}

// The latest format registered for `extension`; the caller holds the formats' lock.
const TFileFormat* FindFormatLocked(const std::string& extension);

}  // namespace

namespace detail {
Classes::TPropInfo PictureDataProperty();  // PictureData.cpp
}

const TClassInfo* TPicture::StaticClassInfo() {
  static const TClassInfo info{
      "TPicture", Classes::TPersistent::StaticClassInfo(), nullptr, {detail::PictureDataProperty()}, {}};
  return &info;
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  const TGraphicClass& graphicClass) {
  if (!graphicClass.Info || !graphicClass.Create)
    throw EInvalidGraphicOperation("Cannot register a file format without a graphic class");
  const std::lock_guard<std::mutex> guard(FormatsLock());
  // Appended without a check for duplicates: lookups search from the back, so a later entry
  // overrides an earlier one. ".PNG" is stored as "png".
  Formats().push_back(TFileFormat{SysUtils::LowerCase(WithoutPeriod(extension)), description, graphicClass});
}

void TPicture::UnregisterGraphicClass(const TClassInfo* graphicClass) {
  const std::lock_guard<std::mutex> guard(FormatsLock());
  auto& formats = Formats();
  // Compares exact class identity: every entry of this class goes, while entries of its
  // descendants stay.
  std::erase_if(formats, [graphicClass](const TFileFormat& f) { return f.GraphicClass.Info == graphicClass; });
}

std::vector<TFileFormat> TPicture::FileFormats() {
  const std::lock_guard<std::mutex> guard(FormatsLock());
  // Returns a copy, so a caller can loop over it and call UnregisterGraphicClass, which takes the
  // same non-recursive lock.
  return Formats();
}

const TFileFormat* TPicture::FindFormat(const std::string& extension) {
  const std::lock_guard<std::mutex> guard(FormatsLock());
  return FindFormatLocked(extension);
}

namespace {
const TFileFormat* FindFormatLocked(const std::string& extension) {
  const std::string ext = WithoutPeriod(extension);
  if (ext.empty()) return nullptr;
  const auto& formats = Formats();
  for (auto it = formats.rbegin(); it != formats.rend(); ++it)
    if (SysUtils::SameText(it->Extension, ext)) return &*it;
  return nullptr;
}
}  // namespace

std::string TPicture::GraphicFilter(const TClassInfo* graphicClass) {
  std::string masks, entries;
  for (const TFileFormat& f : FileFormats()) {
    // A null class lets every format through.
    if (graphicClass && !(f.GraphicClass.Info && f.GraphicClass.Info->InheritsFrom(graphicClass))) continue;
    const std::string mask = "*." + f.Extension;
    if (!masks.empty()) masks += ';';
    masks += mask;
    entries += '|' + f.Description + " (" + mask + ")|" + mask;
  }
  if (masks.empty()) return std::string();
  // With bmp and ico let through, the result is "All (*.bmp;*.ico)|*.bmp;*.ico|Bitmaps
  // (*.bmp)|*.bmp|Icons (*.ico)|*.ico".
  return "All (" + masks + ")|" + masks + entries;
}

void TPicture::Hook(TGraphic* graphic) {
  graphic->OnChange = Classes::TNotifyEvent::Method(this, &TPicture::Changed);
  graphic->OnProgress = TProgressEvent::Method(this, &TPicture::Progress);
}

// Takes ownership of `graphic`, which may be null. The old graphic is destroyed only once the new
// one is in place and hooked, and OnChange comes last so its handlers see the new state.
void TPicture::Take(TGraphic* graphic) {
  std::unique_ptr<TGraphic> old = std::move(FGraphic);
  FGraphic.reset(graphic);
  if (graphic) Hook(graphic);
  old.reset();
  Changed(this);
}

// Copies `value`, which stays the caller's. Passing the graphic already held does nothing and
// raises no OnChange.
void TPicture::SetGraphic(TGraphic* value) {
  if (!value) {
    Take(nullptr);
    return;
  }
  if (value == FGraphic.get()) return;
  // A copy of the same class: the registered maker of that class when there is one.
  std::unique_ptr<TGraphic> copy;
  if (const std::optional<TGraphicClass> maker = MakerOf(value->ClassInfo())) copy.reset(maker->Create());
  if (!copy) copy.reset(value->NewInstance());
  // The copy is not hooked yet, so changes made while it is filled do not reach OnChange; Take
  // reports once.
  copy->Assign(value);
  Take(copy.release());
}

template <class T>
T* TPicture::ForceType() {
  // A descendant counts as a match: a held TPNGImage satisfies Bitmap(). Anything else is
  // discarded for a new, default-constructed T, which raises OnChange even though the caller only
  // asked for the graphic.
  if (T* held = dynamic_cast<T*>(FGraphic.get())) return held;
  auto graphic = std::make_unique<T>();
  T* result = graphic.get();
  Take(graphic.release());
  return result;
}

TBitmap* TPicture::Bitmap() { return ForceType<TBitmap>(); }
TMetafile* TPicture::Metafile() { return ForceType<TMetafile>(); }
TIcon* TPicture::Icon() { return ForceType<TIcon>(); }

void TPicture::Assign(const Classes::TPersistent* source) {
  if (!source) {
    SetGraphic(nullptr);
  } else if (const auto* picture = dynamic_cast<const TPicture*>(source)) {
    if (picture != this) SetGraphic(picture->Graphic());
  } else if (const auto* graphic = dynamic_cast<const TGraphic*>(source)) {
    SetGraphic(const_cast<TGraphic*>(graphic));
  } else {
    Classes::TPersistent::Assign(source);
  }
}

void TPicture::AssignTo(Classes::TPersistent* dest) const {
  // The target's class must be that of the held graphic or an ancestor: a TPNGImage can go into a
  // TBitmap, but not the reverse.
  if (FGraphic && dest && dynamic_cast<TGraphic*>(dest) && FGraphic->InheritsFrom(dest->ClassInfo())) {
    dest->Assign(FGraphic.get());
    return;
  }
  Classes::TPersistent::AssignTo(dest);
}

void TPicture::LoadFromFile(const std::string& fileName) {
  const std::string ext = WithoutPeriod(SysUtils::ExtractFileExt(fileName));
  // The entry is copied out so that the lock is free again before the graphic is made and the file
  // read.
  std::optional<TGraphicClass> maker;
  {
    const std::lock_guard<std::mutex> guard(FormatsLock());
    if (const TFileFormat* format = FindFormatLocked(ext)) maker = format->GraphicClass;
  }
  if (!maker) throw EInvalidGraphic(SysUtils::Format("Unknown picture file extension (.%s)", ext));
  std::unique_ptr<TGraphic> graphic(maker->Create());
  // Progress while loading already reaches this picture's OnProgress.
  graphic->OnProgress = TProgressEvent::Method(this, &TPicture::Progress);
  graphic->LoadFromFile(fileName);
  Take(graphic.release());
}

void TPicture::SaveToFile(const std::string& fileName) {
  if (FGraphic) FGraphic->SaveToFile(fileName);
}

void TPicture::Changed(Classes::TObject* /*sender*/) {
  // Handlers get the picture as sender, not the graphic that changed.
  if (OnChange) OnChange(this);
}

void TPicture::Progress(Classes::TObject* Sender, TProgressStage Stage, Byte PercentDone, bool RedrawNow,
                        const TRect& R, const std::string& Msg) {
  if (OnProgress) OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

}  // namespace ZelPlatform::Graphics
