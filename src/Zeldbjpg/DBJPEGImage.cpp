// TDBJPEGImage: the field data link, loading the field's image, writing the picture back, the
// clipboard, and painting as a copy for another record.
#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "Clipbrd.hpp"
#include "Zeldbjpg.hpp"

#include "ShrinkOnLoad.hpp"

using namespace ZelPlatform;

namespace Zeldbjpg {

using Classes::TMemoryStream;
using Classes::TStream;

namespace {

// A flag that is true for one scope and false after it, also when the scope raised.
class RaisedFlag {
 public:
  explicit RaisedFlag(Boolean& flag) : FFlag(flag) { FFlag = true; }
  RaisedFlag(const RaisedFlag&) = delete;
  RaisedFlag& operator=(const RaisedFlag&) = delete;
  ~RaisedFlag() { FFlag = false; }

 private:
  Boolean& FFlag;
};

bool HoldsPicture(const Graphics::TPicture* picture) { return picture->Graphic() && !picture->Graphic()->Empty(); }

// Controls whose load waits for a decompressor that was busy with another image, in the order
// they came.
std::vector<TDBJPEGImage*>& WaitingLoads() {
  static std::vector<TDBJPEGImage*> waiting;
  return waiting;
}

void StopWaiting(TDBJPEGImage* image) {
  auto& waiting = WaitingLoads();
  waiting.erase(std::remove(waiting.begin(), waiting.end(), image), waiting.end());
}

// Empties a picture while an exception is on its way: a second one must not replace it.
void EmptyQuietly(Graphics::TPicture* picture) noexcept {
  try {
    picture->SetGraphic(nullptr);
  } catch (...) {}
}

}  // namespace

TDBJPEGImage::TDBJPEGImage(TComponent* AOwner) : TImage(AOwner), FDataLink(std::make_unique<TFieldDataLink>()) {
  FSavedPictureChange = Picture()->OnChange;
  Picture()->OnChange = TNotifyEvent::Method(this, &TDBJPEGImage::PictureChange);
  FDataLink->SetControl(this);
  FDataLink->OnDataChange = TNotifyEvent::Method(this, &TDBJPEGImage::DataChange);
  FDataLink->OnUpdateData = TNotifyEvent::Method(this, &TDBJPEGImage::UpdateData);
  FDataLink->OnActiveChange = TNotifyEvent::Method(this, &TDBJPEGImage::ActiveChanged);
  FControlStyle.Include(Controls::csReplicatable);
  FAutoDisplay = true;
}

TDBJPEGImage::~TDBJPEGImage() {
  StopWaiting(this);
  FDataLink.reset();
  // What remains is the image's; its picture must no longer reach this part.
  Picture()->OnChange = FSavedPictureChange;
}

// ---- Properties ---------------------------------------------------------------------------------

TField* TDBJPEGImage::GetField() const { return FDataLink ? FDataLink->Field() : nullptr; }

std::string TDBJPEGImage::GetDataField() const { return FDataLink->FieldName(); }
void TDBJPEGImage::SetDataField(const std::string& value) { FDataLink->SetFieldName(value); }
TDataSource* TDBJPEGImage::GetDataSource() const { return FDataLink->DataSource(); }
Boolean TDBJPEGImage::GetReadOnly() const { return FDataLink->ReadOnly(); }
void TDBJPEGImage::SetReadOnly(Boolean value) { FDataLink->SetReadOnly(value); }

void TDBJPEGImage::SetDataSource(TDataSource* value) {
  FDataLink->SetDataSource(value);
  if (value) value->FreeNotification(this);
}

void TDBJPEGImage::SetJPEGCompressor(TJPEGFileCompressor* value) {
  FJPEGCompressor = value;
  if (value) value->FreeNotification(this);
}

void TDBJPEGImage::SetJPEGDecompressor(TJPEGFileDecompressor* value) {
  FJPEGDecompressor = value;
  if (value) value->FreeNotification(this);
}

void TDBJPEGImage::SetAutoOrient(Boolean value) {
  if (value == FAutoOrient) return;
  FAutoOrient = value;
  // A picture on show is shown again the new way.
  if (FPictureLoaded) {
    FPictureLoaded = false;
    if (FAutoDisplay) LoadPicture();
  }
}

void TDBJPEGImage::Notification(TComponent* AComponent, TOperation Operation) {
  TImage::Notification(AComponent, Operation);
  if (Operation != Classes::opRemove) return;
  if (FDataLink && AComponent == GetDataSource()) SetDataSource(nullptr);
  if (AComponent == FJPEGCompressor) SetJPEGCompressor(nullptr);
  if (AComponent == FJPEGDecompressor) SetJPEGDecompressor(nullptr);
}

// ---- The field's image --------------------------------------------------------------------------

void TDBJPEGImage::DataChange(TObject* /*Sender*/) {
  if (FModifying) {
    // Normally the control's own edit request re-reading the record; a handler that ran meanwhile
    // may have moved the data set, which CanEditPicture sees.
    FChangeWhileModifying = true;
    return;
  }
  FPictureLoaded = false;
  // A refresh loads again what failed (whatever made it fail may be mended), reporting anew.
  if (const TField* field = GetField(); field && field->DataSet()->Refreshing()) FFailedValue.reset();
  if (FAutoDisplay) {
    if (FLoading) FReloadPending = true;
    else LoadPicture();
  } else {
    RaisedFlag loading(FLoading);
    Picture()->SetGraphic(nullptr);
  }
}

void TDBJPEGImage::LoadPicture() {
  if (FPictureLoaded || FLoading) return;
  {
    RaisedFlag loading(FLoading);
    // Each pass reads the record current at its start; a record change during a pass (a progress
    // handler that moves the data set) asks for another.
    do {
      FReloadPending = false;
      if (!LoadCurrentImage()) return;
    } while (FReloadPending);
    FPictureLoaded = true;
    StopWaiting(this);
  }
  // Loads that came while this one held the decompressor.
  RunWaitingLoads();
}

bool TDBJPEGImage::LoadCurrentImage() {
  // A field that is no BLOB shows nothing; the link refuses it when it becomes active.
  TField* field = GetField();
  if (!field || !field->IsBlob() || field->IsNull()) {
    FFailedValue.reset();
    Picture()->SetGraphic(nullptr);
    return true;
  }
  const std::unique_ptr<TStream> blob(field->DataSet()->CreateBlobStream(field, DB::bmRead));
  // The whole value copied into memory, read straight into the memory stream's block (which
  // refuses a size a 32-bit process cannot hold).
  TMemoryStream memory;
  const Classes::Int64 size = blob->Size();
  if (size == 0) {
    // An empty value holds no image, as a null one.
    FFailedValue.reset();
    Picture()->SetGraphic(nullptr);
    return true;
  }
  memory.SetSize(size);
  blob->ReadBuffer(memory.Memory(), static_cast<Classes::Integer>(size));
  memory.SetPosition(0);

  TJPEGFileDecompressor* decompressor = GetJPEGDecompressor();
  if (decompressor->Busy()) {
    // A copy is painted blank; the control's own load waits for the decompressor.
    if (FPaintingCopy) Picture()->SetGraphic(nullptr);
    else WaitForDecompressor();
    return FPaintingCopy;
  }
  const auto load = [&] {
    const Zeljpeg::TAutoOrientScope orient(*decompressor, FAutoOrient);
    if (FPaintingCopy || FShrinkOnLoad) {
      Zeljpeg::LoadPictureShrunk(*decompressor, Picture(), &memory, [this](SysUtils::Integer w, SysUtils::Integer h) {
        const Graphics::TRect r = DestRectFor(w, h);
        return std::pair{r.Width(), r.Height()};
      });
    } else {
      decompressor->LoadPictureFromStream(Picture(), &memory);
    }
  };
  if (FPaintingCopy) {
    load();
    return true;
  }
  DB::TDataSet* dataSet = field->DataSet();
  const std::string_view value(static_cast<const char*>(memory.Memory()), static_cast<std::size_t>(size));
  if (FFailedValue && *FFailedValue == value && (FFailedRecNo == -1 || FFailedRecNo == dataSet->RecNo())) {
    // Reported already (or met while editing): shown as nothing again, without another report. A
    // value met while inserting has its record number from here on.
    FFailedRecNo = dataSet->RecNo();
    Picture()->SetGraphic(nullptr);
    return true;
  }
  try {
    load();
  } catch (...) {
    // Never another record's image.
    EmptyQuietly(Picture());
    FFailedValue.emplace(value);
    // Browsing, the failure reaches the code that moved the data set. In edit or insert state the
    // operation that brought the value (Edit, Insert, an assignment to the field) has taken effect
    // and must not raise: the control shows nothing, and the post that stores the value shows
    // nothing again (an inserted record has no number before its post: -1).
    FFailedRecNo = dataSet->RecNo();
    if (dataSet->State() == DB::dsBrowse) throw;
    return true;
  }
  FFailedValue.reset();
  return true;
}

void TDBJPEGImage::WaitForDecompressor() {
  Picture()->SetGraphic(nullptr);
  auto& waiting = WaitingLoads();
  if (std::find(waiting.begin(), waiting.end(), this) == waiting.end()) waiting.push_back(this);
}

void TDBJPEGImage::RunWaitingLoads() {
  auto& waiting = WaitingLoads();
  for (std::size_t i = 0; i < waiting.size();) {
    TDBJPEGImage* image = waiting[i];
    if (image->FLoading || image->GetJPEGDecompressor()->Busy()) {
      ++i;
      continue;
    }
    waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
    // A load may end others' waits or make new ones: the list is walked again from its start.
    image->LoadPicture();
    i = 0;
  }
}

void TDBJPEGImage::PictureChange(TObject* Sender) {
  if (FPaintingCopy) return;
  if (FSavedPictureChange) FSavedPictureChange(Sender);
  if (FLoading) return;  // the control changed its picture itself
  if (!CanEditPicture()) {
    // The change is undone: the field shows again (already, after a data change meanwhile).
    if (!FChangeWhileModifying) DataChange(nullptr);
    return;
  }
  FDataLink->Modified();
}

bool TDBJPEGImage::CanEditPicture() {
  FChangeWhileModifying = false;
  if (GetReadOnly()) return false;
  if (!GetField()) return true;  // a control bound to nothing holds what it is given
  bool editing;
  {
    RaisedFlag modifying(FModifying);
    editing = FDataLink->Edit();
  }
  // Refused after a data change that came meanwhile (a handler of another control's load that
  // moved the data set and so ended the edit): the field shows again.
  if (!editing && FChangeWhileModifying) DataChange(nullptr);
  return editing;
}

void TDBJPEGImage::UpdateData(TObject* /*Sender*/) {
  TField* field = GetField();
  if (!field) return;
  if (HoldsPicture(Picture())) {
    // A compression that fails frees the stream while its exception unwinds, and the field keeps
    // its previous value.
    const std::unique_ptr<TStream> blob(field->DataSet()->CreateBlobStream(field, DB::bmWrite));
    GetJPEGCompressor()->SavePictureToStream(Picture(), blob.get());
  } else {
    field->Clear();
  }
}

void TDBJPEGImage::ActiveChanged(TObject* /*Sender*/) {
  TField* field = GetField();
  if (field && !field->InheritsFrom(DB::TBlobField::StaticClassInfo())) {
    const std::string name = GetDataField();
    SetDataField(std::string());
    throw SysUtils::Exception(SysUtils::Format("%s is not a Blob Field", name));
  }
}

// ---- The clipboard ------------------------------------------------------------------------------

void TDBJPEGImage::CopyToClipboard() { Clipbrd::Clipboard()->Assign(Picture()); }

void TDBJPEGImage::CutToClipboard() {
  CopyToClipboard();
  // Copied all the same; the picture goes only when the data set can take the change.
  if (!CanEditPicture()) return;
  Picture()->SetGraphic(nullptr);
}

void TDBJPEGImage::PasteFromClipboard() {
  // Taken from the clipboard first, so that a clipboard without a picture changes nothing, and
  // refused when the data set cannot take it.
  Graphics::TPicture pasted;
  pasted.Assign(Clipbrd::Clipboard());
  if (!CanEditPicture()) return;
  Picture()->Assign(&pasted);
}

void TDBJPEGImage::WMCut(TMessage& /*message*/) { CutToClipboard(); }
void TDBJPEGImage::WMCopy(TMessage& /*message*/) { CopyToClipboard(); }
void TDBJPEGImage::WMPaste(TMessage& /*message*/) { PasteFromClipboard(); }

// ---- Painting -----------------------------------------------------------------------------------

void TDBJPEGImage::Paint() {
  if (!ControlState().Contains(Controls::csPaintCopy)) {
    TImage::Paint();
    return;
  }
  if (FLoading || FPaintingCopy || !FAutoDisplay) return;
  PaintCopy();
}

void TDBJPEGImage::PaintCopy() {
  // The control's own picture and the assigned decompressor's progress handler are put back
  // afterwards, also when loading or painting the copy raised.
  struct Restore {
    TDBJPEGImage& image;
    Graphics::TPicture kept;
    TNotifyEvent progress;
    ~Restore() {
      if (image.FJPEGDecompressor) image.FJPEGDecompressor->OnProgressReport = progress;
      try {
        image.Picture()->Assign(&kept);
        image.FPictureLoaded = true;
      } catch (...) {
        // No memory to copy the picture back: it is emptied, and the next change shows the field.
        image.Picture()->SetGraphic(nullptr);
        image.FPictureLoaded = false;
      }
      image.FPaintingCopy = false;
    }
  };
  Restore restore{*this, {}, {}};
  FPaintingCopy = true;
  restore.kept.Assign(Picture());
  FPictureLoaded = false;
  if (FJPEGDecompressor) {
    // No progress events while copies are painted.
    restore.progress = FJPEGDecompressor->OnProgressReport;
    FJPEGDecompressor->OnProgressReport.Clear();
  }
  LoadPicture();
  Graphics::TCanvas* canvas = Controls::TGraphicControl::Canvas();
  if (!HoldsPicture(Picture())) canvas->FillRect(Graphics::Rect(0, 0, Width(), Height()));
  TImage::Paint();
}

}  // namespace Zeldbjpg
