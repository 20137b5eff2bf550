// The decompressor and compressor that every TDBJPEGImage without its own shares.
#include "Forms.hpp"
#include "Zeldbjpg.hpp"

using namespace ZelPlatform;

namespace Zeldbjpg {

TJPEGFileDecompressor* SharedDBDecompressor = nullptr;
TJPEGFileCompressor* SharedDBCompressor = nullptr;

namespace {

// Clears a shared variable when the application object (or anyone) destroys its component.
class TSharedCodecWatcher : public TComponent {
 public:
  TSharedCodecWatcher() : TComponent(nullptr) {}

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation != Classes::opRemove) return;
    if (AComponent == SharedDBDecompressor) SharedDBDecompressor = nullptr;
    if (AComponent == SharedDBCompressor) SharedDBCompressor = nullptr;
  }
};

// Made with the first shared component and freed by the unit's finalisation, so that it outlives
// every shared component.
TSharedCodecWatcher*& Watcher() {
  static TSharedCodecWatcher* watcher = nullptr;
  return watcher;
}

template <class Codec>
Codec* Shared(Codec*& variable) {
  if (!variable) {
    if (!Watcher()) Watcher() = new TSharedCodecWatcher();
    variable = new Codec(Forms::Application());
    variable->FreeNotification(Watcher());
  }
  return variable;
}

}  // namespace

TJPEGFileDecompressor* TDBJPEGImage::GetJPEGDecompressor() {
  return FJPEGDecompressor ? FJPEGDecompressor : Shared(SharedDBDecompressor);
}

TJPEGFileCompressor* TDBJPEGImage::GetJPEGCompressor() {
  return FJPEGCompressor ? FJPEGCompressor : Shared(SharedDBCompressor);
}

void FinalizeUnit() {
  delete SharedDBDecompressor;
  delete SharedDBCompressor;
  delete Watcher();
  Watcher() = nullptr;
}

}  // namespace Zeldbjpg
