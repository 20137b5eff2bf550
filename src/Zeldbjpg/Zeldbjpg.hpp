// Zeldbjpg: TDBJPEGImage, an image control bound to a BLOB field that holds JPEG data.
//
// The control shows the JPEG image of the current record's field as a bitmap (decoded on every
// record change, or only when LoadPicture is called with AutoDisplay off), puts the data set into
// edit mode when its picture changes (paste, cut, assignment), and writes the picture back into the
// field as JPEG data when the record is posted. Decoding and encoding use the codec components
// assigned to JPEGDecompressor and JPEGCompressor, or a pair shared by every such control that the
// unit makes on first need, owned by the application object.
//
// In a data-control grid the control is painted as a copy for the other records: each copy loads
// that record's image on the fly and the control's own picture is put back afterwards.
//
// Failures: a field that is no BLOB is refused when the link becomes active ("%s is not a Blob
// Field", DataField cleared); a codec error while loading reaches the code that moved the data set
// and the picture keeps what it held; a codec error while posting fails the post, and the field
// keeps its previous value, so the record can be posted again or cancelled.
#pragma once

#include <memory>
#include <string>

#include "Classes.hpp"
#include "Controls.hpp"
#include "DB.hpp"
#include "DBCtrls.hpp"
#include "ExtCtrls.hpp"
#include "Zeljpeg.hpp"

namespace Zeldbjpg {

using Classes::TComponent;
using Classes::TNotifyEvent;
using Classes::TObject;
using Classes::TOperation;
using Controls::TMessage;
using DB::TDataSource;
using DB::TField;
using DBCtrls::TFieldDataLink;
using SysUtils::Boolean;
using Zeljpeg::TJPEGFileCompressor;
using Zeljpeg::TJPEGFileDecompressor;

class TDBJPEGImage : public ExtCtrls::TImage {
 public:
  explicit TDBJPEGImage(TComponent* AOwner);
  ~TDBJPEGImage() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  static const Controls::TMessageMap* StaticMessageMap();
  const Controls::TMessageMap* MessageMap() const override { return StaticMessageMap(); }

  // Shows the current field's image, unless it shows already.
  void LoadPicture();

  // The link's notifications.
  void DataChange(TObject* Sender);
  void UpdateData(TObject* Sender);
  void ActiveChanged(TObject* Sender);
  // The picture's change notification.
  void PictureChange(TObject* Sender);

  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();

  TField* GetField() const;
  // The assigned codec component, or the shared one (made on first need).
  TJPEGFileDecompressor* GetJPEGDecompressor();
  TJPEGFileCompressor* GetJPEGCompressor();

  // Published.
  Boolean AutoDisplay() const { return FAutoDisplay; }
  void SetAutoDisplay(Boolean value) { FAutoDisplay = value; }
  std::string GetDataField() const;
  void SetDataField(const std::string& value);
  TDataSource* GetDataSource() const;
  void SetDataSource(TDataSource* value);
  Boolean GetReadOnly() const;
  void SetReadOnly(Boolean value);
  TJPEGFileCompressor* JPEGCompressor() const { return FJPEGCompressor; }
  void SetJPEGCompressor(TJPEGFileCompressor* value);
  TJPEGFileDecompressor* JPEGDecompressor() const { return FJPEGDecompressor; }
  void SetJPEGDecompressor(TJPEGFileDecompressor* value);
  // Photographs shown upright, turned as their EXIF orientation says (default: as stored).
  Boolean AutoOrient() const { return FAutoOrient; }
  void SetAutoOrient(Boolean value);

  TFieldDataLink* DataLink() const { return FDataLink.get(); }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Paint() override;

  void WMCut(TMessage& message);
  void WMCopy(TMessage& message);
  void WMPaste(TMessage& message);

 private:
  void PaintCopy();

  std::unique_ptr<TFieldDataLink> FDataLink;
  TNotifyEvent FSavedPictureChange;
  Boolean FAutoDisplay = true;
  Boolean FLoading = false;
  Boolean FModifying = false;
  Boolean FPictureLoaded = false;
  Boolean FPaintingCopy = false;
  Boolean FReloadPending = false;
  Boolean FAutoOrient = false;
  TJPEGFileCompressor* FJPEGCompressor = nullptr;
  TJPEGFileDecompressor* FJPEGDecompressor = nullptr;
};

// The codec components shared by every TDBJPEGImage without its own: empty at start, made on first
// need with the application object as owner. Each is cleared when its component is destroyed.
extern TJPEGFileDecompressor* SharedDBDecompressor;
extern TJPEGFileCompressor* SharedDBCompressor;

// The unit's finalisation: frees the shared components (their code goes when the package is
// unloaded, so the application object must not outlive them holding them).
void FinalizeUnit();

}  // namespace Zeldbjpg
