// TQRDBJPEGImage: the field of the record being printed, decompressed into the picture.
#include <cstdlib>
#include <memory>

#include "Forms.hpp"
#include "Zelqrjpg.hpp"

#include "ShrinkOnLoad.hpp"

using namespace ZelPlatform;

namespace Zelqrjpg {

using Classes::TClassInfo;
using Classes::TObject;

// Prints the JPEG held in a data set's BLOB field as a report element. Print loads the current
// record's field through LoadPictureAt, may grow the band, and then hands over to the inherited
// Print. Decoding uses the element's own decompressor or one shared through this pointer, made
// when first needed. A watch component resets the pointer when that object is destroyed, so the
// next request makes another.
TJPEGFileDecompressor* SharedQRDecompressor = nullptr;

namespace {

// Unchecked downcasts, so the property accessors below must be handed objects of this class.
const TQRDBJPEGImage& I(const TObject& o) { return static_cast<const TQRDBJPEGImage&>(o); }
TQRDBJPEGImage& I(TObject& o) { return static_cast<TQRDBJPEGImage&>(o); }

// Clears SharedQRDecompressor when the application object destroys it.
class TSharedWatch : public TComponent {
 public:
  TSharedWatch() : TComponent(nullptr) {}

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == Classes::opRemove && AComponent == SharedQRDecompressor) SharedQRDecompressor = nullptr;
  }
};

TSharedWatch* sharedWatch = nullptr;

}  // namespace

const TClassInfo* TQRDBJPEGImage::StaticClassInfo() {
  static const TClassInfo info{
      "TQRDBJPEGImage",
      QuickRpt::TQRImage::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TQRDBJPEGImage(owner); },
      {Classes::ComponentProperty(
           "DataSet", [](const TObject& o) -> TComponent* { return I(o).DataSet(); },
           [](TObject& o, TComponent* v) { I(o).SetDataSet(Classes::As<DB::TDataSet>(v)); }),
       Classes::StringProperty(
           "DataField", [](const TObject& o) { return I(o).DataField(); },
           [](TObject& o, const std::string& v) { I(o).SetDataField(v); }, std::string()),
       Classes::BooleanProperty(
           "AutoStretch", [](const TObject& o) { return I(o).AutoStretch(); },
           [](TObject& o, bool v) { I(o).SetAutoStretch(v); }, false),
       Classes::ComponentProperty(
           "JPEGDecompressor", [](const TObject& o) -> TComponent* { return I(o).JPEGDecompressor(); },
           [](TObject& o, TComponent* v) { I(o).SetJPEGDecompressor(Classes::As<TJPEGFileDecompressor>(v)); }),
       Classes::BooleanProperty(
           "AutoOrient", [](const TObject& o) { return I(o).AutoOrient(); },
           [](TObject& o, bool v) { I(o).SetAutoOrient(v); }, false)},
      {}};
  return &info;
}

namespace {
// The comma expression yields true after registering, which makes the registration run during
// static initialisation.
const bool registered = (Classes::RegisterClass(TQRDBJPEGImage::StaticClassInfo()), true);
}

TQRDBJPEGImage::TQRDBJPEGImage(TComponent* Owner) : TQRImage(Owner) {}

TQRDBJPEGImage::~TQRDBJPEGImage() = default;

void TQRDBJPEGImage::SetDataSet(DB::TDataSet* Value) {
  FDataSet = Value;
  if (Value) Value->FreeNotification(this);
}

void TQRDBJPEGImage::SetJPEGDecompressor(TJPEGFileDecompressor* Value) {
  FJPEGDecompressor = Value;
  // Clearing the property asks nothing of a component that is not there.
  if (Value) Value->FreeNotification(this);
}

// Going through the setters with null drops the reference without asking for another notification,
// since both setters skip FreeNotification for null.
void TQRDBJPEGImage::Notification(TComponent* AComponent, TOperation Operation) {
  TQRImage::Notification(AComponent, Operation);
  if (Operation != Classes::opRemove) return;
  if (AComponent == FDataSet) SetDataSet(nullptr);
  if (AComponent == FJPEGDecompressor) SetJPEGDecompressor(nullptr);
}

// An assigned decompressor wins. The shared one belongs to the application object, so the watch
// must be registered on it at once: without that, SharedQRDecompressor would dangle after the
// application frees it.
TJPEGFileDecompressor* TQRDBJPEGImage::GetJPEGDecompressor() {
  if (FJPEGDecompressor) return FJPEGDecompressor;
  if (!SharedQRDecompressor) {
    if (!sharedWatch) sharedWatch = new TSharedWatch();
    SharedQRDecompressor = new TJPEGFileDecompressor(Forms::Application());
    SharedQRDecompressor->FreeNotification(sharedWatch);
  }
  return SharedQRDecompressor;
}

void TQRDBJPEGImage::Print(Integer OfsX, Integer OfsY) {
  // A stretched photograph is decoded only as large as it is printed (ShrinkOnLoad.hpp): its box
  // in the printer's own pixels, which are finer than the report's units.
  if (Stretch()) {
    const Graphics::TRect box = PrintRect(OfsX, OfsY);
    Windows::POINT corners[2] = {{box.Left, box.Top}, {box.Right, box.Bottom}};
    // Converts both corners in place, from logical to device coordinates.
    Windows::LPtoDP(PrintCanvas()->Handle(), corners, 2);
    // The mapping may flip an axis, putting the second corner before the first, hence the absolute
    // values.
    const Integer width = std::abs(corners[1].x - corners[0].x), height = std::abs(corners[1].y - corners[0].y);
    // The picture's own size is ignored, because stretching fills the box whatever that size is.
    LoadPictureAt([&](Integer, Integer) { return std::pair{width, height}; });
  } else {
    LoadPicture();
  }
  Controls::TWinControl* band = Parent();
  // With Top 10 and Height 50, a band 40 high grows to 60, while one already 60 or higher keeps
  // its height. This runs after loading, so it sees the height the element has by then.
  if (FAutoStretch && band && band->Height() < Top() + Height()) band->SetHeight(Top() + Height());
  TQRImage::Print(OfsX, OfsY);
}

// The empty function makes LoadPictureAt take its undiminished branch.
void TQRDBJPEGImage::LoadPicture() { LoadPictureAt(nullptr); }

void TQRDBJPEGImage::LoadPictureAt(const Zeljpeg::TPaintedSize& printed) {
  DB::TField* field = FDataSet ? FDataSet->FieldByName(FDataField) : nullptr;
  if (!field) {
    Picture()->SetGraphic(nullptr);
    return;
  }
  if (!dynamic_cast<DB::TBlobField*>(field))
    throw SysUtils::Exception(SysUtils::Format("%s is not a Blob Field", FDataField));
  if (field->IsNull()) {
    Picture()->SetGraphic(nullptr);
    return;
  }
  // The blob stream is decoded as it is read, and freed also when the load raises.
  const std::unique_ptr<Classes::TStream> blob(field->DataSet()->CreateBlobStream(field, DB::bmRead));
  // Fetched after the checks above, so a null or missing field does not create the shared
  // decompressor.
  TJPEGFileDecompressor* decompressor = GetJPEGDecompressor();
  // A named local, so that it lives until the load below has ended.
  const Zeljpeg::TAutoOrientScope orient(*decompressor, FAutoOrient);
  if (printed) Zeljpeg::LoadPictureShrunk(*decompressor, Picture(), blob.get(), printed);
  else decompressor->LoadPictureFromStream(Picture(), blob.get());
}

void ReleaseSharedDecompressor() {
  delete SharedQRDecompressor;  // the watch clears the reference
  // Deleted second, as it must still be there to hear of the decompressor's end. Resetting the
  // pointer lets GetJPEGDecompressor build a new pair later.
  delete sharedWatch;
  sharedWatch = nullptr;
}

}  // namespace Zelqrjpg
