// TDBJPEGImage: the field data link, loading the field's image, writing the picture back, the
// clipboard, and painting as a copy for another record.
#include <memory>

#include "Clipbrd.hpp"
#include "Zeldbjpg.hpp"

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
  if (FModifying) return;  // the control's own edit request
  FPictureLoaded = false;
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
  RaisedFlag loading(FLoading);
  // Each pass reads the record current at its start; a record change during a pass (a progress
  // handler that moves the data set) asks for another.
  do {
    FReloadPending = false;
    // A field that is no BLOB shows nothing; the link refuses it when it becomes active.
    TField* field = GetField();
    if (!field || !field->IsBlob() || field->IsNull()) {
      Picture()->SetGraphic(nullptr);
      continue;
    }
    const std::unique_ptr<TStream> blob(field->DataSet()->CreateBlobStream(field, DB::bmRead));
    // The whole value copied into memory, read straight into the memory stream's block (which
    // refuses a size a 32-bit process cannot hold).
    TMemoryStream memory;
    const Classes::Int64 size = blob->Size();
    memory.SetSize(size);
    if (size > 0) blob->ReadBuffer(memory.Memory(), static_cast<Classes::Integer>(size));
    memory.SetPosition(0);
    TJPEGFileDecompressor* decompressor = GetJPEGDecompressor();
    const Zeljpeg::TAutoOrientScope orient(*decompressor, FAutoOrient);
    decompressor->LoadPictureFromStream(Picture(), &memory);
  } while (FReloadPending);
  FPictureLoaded = true;
}

void TDBJPEGImage::PictureChange(TObject* Sender) {
  if (FPaintingCopy) return;
  if (FSavedPictureChange) FSavedPictureChange(Sender);
  if (FLoading) return;  // the control changed its picture itself
  if (GetReadOnly()) {
    DataChange(nullptr);  // the change is undone: the field shows again
    return;
  }
  {
    RaisedFlag modifying(FModifying);
    FDataLink->Edit();
  }
  FDataLink->Modified();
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
  Picture()->SetGraphic(nullptr);
}

void TDBJPEGImage::PasteFromClipboard() { Picture()->Assign(Clipbrd::Clipboard()); }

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
