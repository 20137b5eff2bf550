// TJPEGBase: the codec object's error, warning and progress machinery, and abort.
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Dialogs.hpp"
#include "CodecOwnership.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace Zeljpeg {

namespace detail {

CodecJump*& CurrentJump() {
  thread_local CodecJump* current = nullptr;
  return current;
}

void JumpOut(std::exception_ptr error) {
  CodecJump* jump = CurrentJump();
  if (!jump) {
    // A codec callback outside any guarded call is a programming error in the package itself.
    std::fputs("Zeljpeg: codec callback without a jump point\n", stderr);
    std::abort();
  }
  jump->error = std::move(error);
  std::longjmp(jump->buf, 1);
}

}  // namespace detail

namespace {

// Sets a flag for the lifetime of the scope, and clears it again however the scope is left.
class FlagScope {
 public:
  explicit FlagScope(Boolean& flag) : FFlag(flag) { FFlag = true; }
  ~FlagScope() { FFlag = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  Boolean& FFlag;
};

TJPEGBase* OwnerOf(Jpeglib::j_common_ptr cinfo) {
  return Classes::As<TJPEGBase>(static_cast<TObject*>(cinfo->client_data));
}

extern "C" void ErrorExitCallback(j_common_ptr cinfo) {
  std::exception_ptr error;
  try {
    OwnerOf(cinfo)->Error();
  } catch (...) {
    error = std::current_exception();
  }
  // When Error returns (an error while aborting, which is ignored) the jump leaves quietly all the
  // same: the library must not continue after reporting a fatal error.
  detail::JumpOut(std::move(error));
}

extern "C" void EmitMessageCallback(j_common_ptr cinfo, int msg_level) {
  std::exception_ptr error;
  try {
    TJPEGBase* owner = OwnerOf(cinfo);
    const TJPEGBase::TCallout callout(*owner);
    owner->Warning(msg_level);
    return;
  } catch (...) {
    error = std::current_exception();
  }
  detail::JumpOut(std::move(error));
}

extern "C" void ProgressMonitorCallback(j_common_ptr cinfo) {
  std::exception_ptr error;
  try {
    TJPEGBase* owner = OwnerOf(cinfo);
    const TJPEGBase::TCallout callout(*owner);
    owner->DoProgress();
    return;
  } catch (...) {
    error = std::current_exception();
  }
  detail::JumpOut(std::move(error));
}

}  // namespace

const Classes::TClassInfo* TJPEGBase::StaticClassInfo() {
  static const Classes::TClassInfo info{"TJPEGBase", TComponent::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

TJPEGBase::TJPEGBase(TComponent* AOwner) : TComponent(AOwner) {
  auto* err = static_cast<Jpeglib::jpeg_error_mgr*>(std::calloc(1, sizeof(Jpeglib::jpeg_error_mgr)));
  if (!err) throw SysUtils::EOutOfMemory();
  Jpeglib::jpeg_std_error(err);
  err->error_exit = ErrorExitCallback;
  err->emit_message = EmitMessageCallback;
  FPendingErr = err;
}

TJPEGBase::~TJPEGBase() {
  DestroyCodec();
  std::free(FPendingErr);
}

void TJPEGBase::CreateCodec() {
  Jpeglib::jpeg_error_mgr* err = FPendingErr;
  {
    // On failure no codec object exists; the destructor frees the error manager alone.
    detail::OnUnwind noCodec([&] { FCommonInfo = nullptr; });
    CodecCall([&] { CreateJPEGObject(err); });
  }
  // From here the codec object holds the error manager.
  FPendingErr = nullptr;
}

void TJPEGBase::AttachProgressManager() {
  auto* progress = static_cast<Jpeglib::jpeg_progress_mgr*>(std::calloc(1, sizeof(Jpeglib::jpeg_progress_mgr)));
  if (!progress) throw SysUtils::EOutOfMemory();
  progress->progress_monitor = ProgressMonitorCallback;
  progress->pass_counter = 0;
  progress->pass_limit = 0;
  progress->completed_passes = 0;
  progress->total_passes = 0;
  FCommonInfo->progress = progress;
}

void TJPEGBase::DestroyCodec() {
  if (!FCommonInfo) return;
  Jpeglib::j_common_ptr c = FCommonInfo;
  FCommonInfo = nullptr;
  Jpeglib::jpeg_error_mgr* err = c->err;
  Jpeglib::jpeg_progress_mgr* progress = c->progress;
  // Destroying frees only the library's pools; it reports nothing worth raising from a destructor.
  try {
    CodecCall([&] { Jpeglib::jpeg_destroy(c); });
  } catch (...) {}
  std::free(err);
  std::free(progress);
}

void TJPEGBase::CreateJPEGObject(Jpeglib::jpeg_error_mgr*) { throw SysUtils::EAbstractError(); }

std::string TJPEGBase::FormatCodecMessage() const {
  char buffer[JMSG_LENGTH_MAX + 1] = {};
  (*FCommonInfo->err->format_message)(FCommonInfo, buffer);
  return buffer;
}

void TJPEGBase::Error() {
  if (FAborting) return;
  const std::string message = FormatCodecMessage();
  {
    FlagScope inError(FInError);
    Abort();
  }
  throw Exception(message);
}

void TJPEGBase::Warning(Integer msg_level) {
  Jpeglib::jpeg_error_mgr* err = FCommonInfo->err;
  bool show;
  if (msg_level < 0) {
    show = err->num_warnings == 0 || err->trace_level >= 3;
    err->num_warnings++;
  } else {
    show = err->trace_level >= msg_level;
  }
  if (!show) return;
  const std::string message = FormatCodecMessage();
  if (OnWarning) {
    TEventScope scope(*this);
    OnWarning(message);
  } else {
    const TCallout callout(*this);
    Dialogs::MessageDlg(message, Dialogs::mtWarning, Dialogs::Buttons(Dialogs::mbOK), 0);
  }
}

void TJPEGBase::RefuseNestedOperation() const {
  if (FCallouts > 0) throw Exception(SysUtils::Format(Messages::Busy, ClassName()));
}

void TJPEGBase::RefuseWhileBusy() const {
  if (Busy()) throw Exception(SysUtils::Format(Messages::Busy, ClassName()));
}

void TJPEGBase::DoProgress() {
  if (!OnProgressReport) return;
  try {
    const TCallout callout(*this);
    FlagScope inEvent(FInProgressEvent);
    OnProgressReport(this);
  } catch (...) {
    // Outside the event now, so the codec object is aborted at once.
    Abort();
    throw;
  }
}

void TJPEGBase::Abort() {
  // Inside an event that the running codec raised, or any other code it called out to (a stream,
  // say), the codec must not be torn down under its own call: the request waits for the row
  // loop's next check.
  if (FInProgressEvent || (FCallouts > 0 && !FInError)) {
    FAbortPending = true;
    return;
  }
  if (!FCommonInfo) return;
  {
    FlagScope aborting(FAborting);
    CodecCall([&] { Jpeglib::jpeg_abort(FCommonInfo); });
  }
  // The image is dropped, and with it the bytes buffered for it.
  ResetTransfer();
}

void TJPEGBase::AbandonImage() noexcept {
  FAbortPending = false;
  if (FCommonInfo) {
    FlagScope aborting(FAborting);
    // jpeg_abort only frees the image's pool and sets the state; with FAborting set, an error it
    // might report is ignored by Error, so nothing can leave here.
    try {
      CodecCall([&] { Jpeglib::jpeg_abort(FCommonInfo); });
    } catch (...) {}
    if (Jpeglib::jpeg_progress_mgr* p = FCommonInfo->progress) {
      p->pass_counter = p->pass_limit = 0;
      p->completed_passes = p->total_passes = 0;
    }
  }
  ResetTransfer();
}

Integer TJPEGBase::GetWarnings() const { return static_cast<Integer>(FCommonInfo->err->num_warnings); }
Integer TJPEGBase::GetTraceLevel() const { return FCommonInfo->err->trace_level; }
void TJPEGBase::SetTraceLevel(Integer Value) { FCommonInfo->err->trace_level = Value; }

Integer TJPEGBase::GetPercentDone() const {
  const Jpeglib::jpeg_progress_mgr* p = FCommonInfo ? FCommonInfo->progress : nullptr;
  // Before the codec has started a pass the manager holds only zeros.
  if (!p || p->pass_limit == 0 || p->total_passes == 0) return 0;
  const long double percent =
      ((static_cast<long double>(p->pass_counter) / p->pass_limit) + p->completed_passes) / p->total_passes * 100;
  // Halves go to the even neighbour.
  return static_cast<Integer>(std::nearbyintl(percent));
}

void TJPEGBase::RaiseCodecError(int code) {
  FCommonInfo->err->msg_code = code;
  CodecCall([&] { (*FCommonInfo->err->error_exit)(FCommonInfo); });
}

void TJPEGBase::RaiseCodecWarning(int code) {
  FCommonInfo->err->msg_code = code;
  CodecCall([&] { (*FCommonInfo->err->emit_message)(FCommonInfo, -1); });
}

}  // namespace Zeljpeg
