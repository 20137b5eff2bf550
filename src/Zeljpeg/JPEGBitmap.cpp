// TJPEGBitmap: JPEG as a file format of the picture framework.
#include <exception>
#include <memory>

#include "CodecOwnership.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace Zeljpeg {

namespace {
constexpr const char* kOpening = "Opening JPEG Image";
constexpr const char* kDecompressing = "Decompressing Image";
constexpr const char* kCompressing = "Compressing Image";
// A save ends with the same text as a load.
constexpr const char* kCompleted = "Decompression completed";
const Graphics::TRect kNoRect = Graphics::Rect(0, 0, 0, 0);

// Marks a bitmap's JPEG load or save for its run; refuses one while another runs on that bitmap.
class BusyBitmap {
 public:
  BusyBitmap(Boolean& busy, const TObject& bitmap) : FBusy(busy) {
    if (FBusy) throw Exception(SysUtils::Format(Messages::Busy, bitmap.ClassName()));
    FBusy = true;
  }
  ~BusyBitmap() { FBusy = false; }
  BusyBitmap(const BusyBitmap&) = delete;
  BusyBitmap& operator=(const BusyBitmap&) = delete;

 private:
  Boolean& FBusy;
};

// The codecs the class made for itself when there was no default (they became the defaults); the
// unit's finalisation frees them, so that none outlives an unloaded package. Each is forgotten when
// it is destroyed (the host may free a default), so the finalisation frees only a component the
// class made and that still lives, never one of the host's that took its place or its address.
TJPEGStreamDecompressor* madeDecompressor = nullptr;
TJPEGStreamCompressor* madeCompressor = nullptr;

class TMadeCodecWatcher : public Classes::TComponent {
 public:
  TMadeCodecWatcher() : TComponent(nullptr) {}

 protected:
  void Notification(TComponent* AComponent, Classes::TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation != Classes::opRemove) return;
    if (AComponent == madeDecompressor) madeDecompressor = nullptr;
    if (AComponent == madeCompressor) madeCompressor = nullptr;
  }
};

// Made with the first codec the class makes; freed by the finalisation after the codecs.
TMadeCodecWatcher*& Watcher() {
  static TMadeCodecWatcher* watcher = nullptr;
  return watcher;
}

template <class Codec>
Codec* Made(Codec*& variable) {
  if (!Watcher()) Watcher() = new TMadeCodecWatcher();
  auto codec = std::make_unique<Codec>(nullptr);
  codec->FreeNotification(Watcher());
  variable = codec.get();
  return codec.release();
}
}  // namespace

const Classes::TClassInfo* TJPEGBitmap::StaticClassInfo() {
  static const Classes::TClassInfo info{
      "TJPEGBitmap",
      Graphics::TBitmap::StaticClassInfo(),
      nullptr,
      {Classes::BooleanProperty(
          "AutoOrient",
          [](const TObject& o) { return static_cast<bool>(dynamic_cast<const TJPEGBitmap&>(o).AutoOrient); },
          [](TObject& o, bool v) { dynamic_cast<TJPEGBitmap&>(o).AutoOrient = v; }, false)},
      {}};
  return &info;
}

void TJPEGBitmap::LoadFromStream(TStream* Stream) {
  // Every picture shares the default: one asked for from inside another's load (its progress
  // handler, say) or this bitmap's own is refused before a handler or stream is touched.
  const BusyBitmap busy(FBusy, *this);
  if (DefaultDecompressor) DefaultDecompressor->RefuseWhileBusy();
  TJPEGStreamDecompressor* decompressor = DefaultDecompressor ? DefaultDecompressor : Made(madeDecompressor);
  FDecompressor = decompressor;
  bool relayed = false;
  auto finish = [&] { Finish(decompressor, relayed, [&] { return DefaultDecompressor == nullptr; }); };
  try {
    Progress(this, Graphics::psStarting, 0, false, kNoRect, kOpening);
    FSavedProgressReport = decompressor->OnProgressReport;
    decompressor->OnProgressReport = TNotifyEvent::Method(this, &TJPEGBitmap::HandleDecompressOnProgress);
    relayed = true;
    const TAutoOrientScope orient(*decompressor, AutoOrient);
    const detail::AttachedStream attached(*decompressor, Stream);
    Integer bitmap = 0, palette = 0;
    decompressor->ReadWinBitmap(bitmap, palette);
    // The previous image stays until the new one is complete.
    detail::AdoptImage(*this, static_cast<Windows::HBITMAP>(bitmap), static_cast<Windows::HPALETTE>(palette));
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TJPEGBitmap::SaveToStream(TStream* Stream) {
  if (FSaveAsBitmap) {
    Graphics::TBitmap::SaveToStream(Stream);
    return;
  }
  const BusyBitmap busy(FBusy, *this);
  if (DefaultCompressor) DefaultCompressor->RefuseWhileBusy();
  TJPEGStreamCompressor* compressor = DefaultCompressor ? DefaultCompressor : Made(madeCompressor);
  FCompressor = compressor;
  bool relayed = false;
  auto finish = [&] { Finish(compressor, relayed, [&] { return DefaultCompressor == nullptr; }); };
  try {
    Progress(this, Graphics::psStarting, 0, false, kNoRect, kOpening);
    FSavedProgressReport = compressor->OnProgressReport;
    compressor->OnProgressReport = TNotifyEvent::Method(this, &TJPEGBitmap::HandleCompressOnProgress);
    relayed = true;
    compressor->SaveBitMapToStream(this, Stream);
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

template <class Codec, class IsUnowned>
void TJPEGBitmap::Finish(Codec* codec, bool relayed, IsUnowned isUnowned) {
  // The codec's own handler comes back and a borrowed-for-once codec goes, even when the ending
  // notification raises.
  std::exception_ptr error;
  try {
    Progress(this, Graphics::psEnding, 0, false, kNoRect, kCompleted);
  } catch (...) {
    error = std::current_exception();
  }
  if (relayed) codec->OnProgressReport = FSavedProgressReport;
  if (isUnowned()) delete codec;
  if (error) std::rethrow_exception(error);
}

void TJPEGBitmap::SaveToFile(const std::string& FileName) {
  const std::string ext = SysUtils::ExtractFileExt(FileName);
  FSaveAsBitmap = !(SysUtils::SameText(ext, ".jpeg") || SysUtils::SameText(ext, ".jpg"));
  // The choice holds for this save only.
  struct Reset {
    Boolean& flag;
    ~Reset() { flag = false; }
  } reset{FSaveAsBitmap};
  // Put in place only when the whole save succeeded: a failure leaves the file it would replace.
  Classes::TReplacingFileStream file(FileName);
  SaveToStream(&file);
  file.Commit();
}

void TJPEGBitmap::HandleDecompressOnProgress(TObject* Sender) {
  if (FSavedProgressReport) FSavedProgressReport(Sender);
  Progress(Sender, Graphics::psRunning, static_cast<Byte>(FDecompressor->PercentDone()), false, kNoRect,
           kDecompressing);
}

void TJPEGBitmap::HandleCompressOnProgress(TObject* Sender) {
  if (FSavedProgressReport) FSavedProgressReport(Sender);
  Progress(Sender, Graphics::psRunning, static_cast<Byte>(FCompressor->PercentDone()), false, kNoRect, kCompressing);
}

// ---- unit initialisation and finalisation ----

namespace {
int initializations = 0;
}  // namespace

void InitializeUnit() {
  if (initializations++ != 0) return;
  Graphics::TPicture::RegisterFileFormat<TJPEGBitmap>("jpg", "JPEG Image");
  Graphics::TPicture::RegisterFileFormat<TJPEGBitmap>("jpeg", "JPEG Image");
}

void FinalizeUnit() {
  if (initializations == 0 || --initializations != 0) return;
  Graphics::TPicture::UnregisterGraphicClass<TJPEGBitmap>();
  // Each destruction clears its variable through the watcher.
  delete madeDecompressor;
  delete madeCompressor;
  delete Watcher();
  Watcher() = nullptr;
}

}  // namespace Zeljpeg
