// Zelqrjpg: the report JPEG image, a printable element that prints the JPEG image held in a BLOB
// field of a data set. The unit also gives the printer the package's compressor for the
// photographs on printed pages.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "DB.hpp"
#include "QuickRpt.hpp"
#include "Zeljpeg.hpp"

namespace Zelqrjpg {

using ZelPlatform::Classes::TComponent;
using ZelPlatform::Classes::TOperation;
using ZelPlatform::SysUtils::Integer;
using Zeljpeg::TJPEGFileDecompressor;

// The report JPEG image (see the unit's comment): the picture of a BLOB field, printed in a band.
class TQRDBJPEGImage : public ZelPlatform::QuickRpt::TQRImage {
 public:
  // An element owned by Owner (may be null).
  explicit TQRDBJPEGImage(TComponent* Owner);
  // Frees the element; the decompressor assigned stays with its owner.
  ~TQRDBJPEGImage() override;
  // The class's run-time type information: its name, parent and published properties.
  static const ZelPlatform::Classes::TClassInfo* StaticClassInfo();
  // This object's run-time type information (StaticClassInfo of its class).
  const ZelPlatform::Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  // The data set of the records printed.
  ZelPlatform::DB::TDataSet* DataSet() const { return FDataSet; }
  // Sets the data set (null: none); the element is told when it is destroyed.
  void SetDataSet(ZelPlatform::DB::TDataSet* Value);
  // The name of the BLOB field of the images.
  const std::string& DataField() const { return FDataField; }
  // Sets the field by name.
  void SetDataField(const std::string& Value) { FDataField = Value; }
  // Whether the band grows to hold the element.
  bool AutoStretch() const { return FAutoStretch; }
  // Sets AutoStretch.
  void SetAutoStretch(bool Value) { FAutoStretch = Value; }
  // The decompressor assigned (null: the shared one).
  TJPEGFileDecompressor* JPEGDecompressor() const { return FJPEGDecompressor; }
  // Assigns a decompressor (null: the shared one); the element is told when it is destroyed.
  void SetJPEGDecompressor(TJPEGFileDecompressor* Value);
  // Photographs printed upright, turned as their EXIF orientation says (default: as stored).
  bool AutoOrient() const { return FAutoOrient; }
  // Sets AutoOrient.
  void SetAutoOrient(bool Value) { FAutoOrient = Value; }

  // Reads the field of the current record into the picture, then grows the band to hold the
  // element (AutoStretch) and prints the picture.
  void Print(Integer OfsX, Integer OfsY) override;
  // The field into the picture: empty without a data set or for a null value; "%s is not a Blob
  // Field" for a field of another kind; the codec's error for data that is not JPEG.
  void LoadPicture();
  // The assigned decompressor, or the shared one (made on first need).
  TJPEGFileDecompressor* GetJPEGDecompressor();

 protected:
  // Forgets an assigned decompressor or data set that is being destroyed.
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // LoadPicture, decoded only as large as `printed` says a picture of a given size is printed
  // (none: whole).
  void LoadPictureAt(const std::function<std::pair<Integer, Integer>(Integer, Integer)>& printed);

 private:

  bool FAutoStretch = false;
  bool FAutoOrient = false;
  TJPEGFileDecompressor* FJPEGDecompressor = nullptr;
  std::string FDataField;
  ZelPlatform::DB::TDataSet* FDataSet = nullptr;
};

// The decompressor of every report JPEG image without one of its own: made on first need with the
// application object as owner; null again once it is destroyed.
extern TJPEGFileDecompressor* SharedQRDecompressor;

// The unit's initialisation and finalisation: the printer's photographs are compressed by the
// package's own stream compressor while the unit is initialised.
//@{
void InitializeUnit();
void FinalizeUnit();
//@}
// Destroys the shared decompressor (the finalisation's; the package's code must not outlive it).
void ReleaseSharedDecompressor();

}  // namespace Zelqrjpg
