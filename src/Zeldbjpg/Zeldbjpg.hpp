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
// Field", DataField cleared); an empty value shows nothing, like a null one; a value the codec
// cannot decode shows nothing (never another record's image) and raises from the code that moved
// the data set while browsing, once for that value on that record, while a failure met in edit or
// insert state (Edit, Insert, an assignment to the field: done already) is not raised; a codec
// error while posting fails the post, and the field keeps its previous value, so the record can be
// posted again or cancelled.
//
// Controls share a codec component: a control that has to load while its decompressor is busy with
// another image (a progress handler that moves the data set under another control's load) shows
// nothing and loads when that control's load has ended.
//
// Changes the data set cannot take (ReadOnly, AutoEdit off, a read-only table or field) are
// refused: a paste or a cut changes nothing, and a picture assigned by the host is replaced by the
// field's image again, the link never marked modified.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Classes.hpp"
#include "Controls.hpp"
#include "DB.hpp"
#include "DBCtrls.hpp"
#include "ExtCtrls.hpp"
#include "Zeljpeg.hpp"

namespace Zeldbjpg {

using ZelPlatform::Classes::TComponent;
using ZelPlatform::Classes::TNotifyEvent;
using ZelPlatform::Classes::TObject;
using ZelPlatform::Classes::TOperation;
using ZelPlatform::Controls::TMessage;
using ZelPlatform::DB::TDataSource;
using ZelPlatform::DB::TField;
using ZelPlatform::DBCtrls::TFieldDataLink;
using ZelPlatform::SysUtils::Boolean;
using Zeljpeg::TJPEGFileCompressor;
using Zeljpeg::TJPEGFileDecompressor;

// The data-aware JPEG image control (see the unit's comment).
class TDBJPEGImage : public ZelPlatform::ExtCtrls::TImage {
 public:
  // A control owned by AOwner (may be null), with a field data link of its own.
  explicit TDBJPEGImage(TComponent* AOwner);
  // Ends the link; the codec components assigned stay with their owners.
  ~TDBJPEGImage() override;
  // The class's run-time type information: its name, parent and published properties.
  static const ZelPlatform::Classes::TClassInfo* StaticClassInfo();
  // This object's run-time type information (StaticClassInfo of its class).
  const ZelPlatform::Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  // The class's message handlers: cut, copy and paste.
  static const ZelPlatform::Controls::TMessageMap* StaticMessageMap();
  // This control's message handlers (StaticMessageMap of its class).
  const ZelPlatform::Controls::TMessageMap* MessageMap() const override { return StaticMessageMap(); }

  // Shows the current field's image, unless it shows already.
  void LoadPicture();

  // --- The link's notifications ---
  // The record or the field changed: shows its image (AutoDisplay) or nothing until LoadPicture.
  void DataChange(TObject* Sender);
  // The record is being posted: writes the picture into the field as JPEG data.
  void UpdateData(TObject* Sender);
  // The data set opened or closed: checks that the field is a BLOB field.
  void ActiveChanged(TObject* Sender);
  // The picture's change notification.
  void PictureChange(TObject* Sender);

  // Puts the picture on the clipboard.
  void CopyToClipboard();
  // Puts the picture on the clipboard and clears it, the data set put into edit mode.
  void CutToClipboard();
  // Takes the clipboard's picture, the data set put into edit mode.
  void PasteFromClipboard();

  // The field the control shows, or null.
  TField* GetField() const;
  // The assigned codec component, or the shared one (made on first need).
  TJPEGFileDecompressor* GetJPEGDecompressor();
  // The same for the compressor.
  TJPEGFileCompressor* GetJPEGCompressor();

  // --- Published ---
  // Whether each record's image shows at once (true), or only after LoadPicture.
  Boolean AutoDisplay() const { return FAutoDisplay; }
  // Sets AutoDisplay.
  void SetAutoDisplay(Boolean value) { FAutoDisplay = value; }
  // The name of the BLOB field of the images.
  std::string GetDataField() const;
  // Sets the field by name.
  void SetDataField(const std::string& value);
  // The data source of the records.
  TDataSource* GetDataSource() const;
  // Sets the data source (null: none).
  void SetDataSource(TDataSource* value);
  // Whether the control leaves the field unchanged (refusing paste and cut).
  Boolean GetReadOnly() const;
  // Sets ReadOnly.
  void SetReadOnly(Boolean value);
  // The compressor assigned (null: the shared one).
  TJPEGFileCompressor* JPEGCompressor() const { return FJPEGCompressor; }
  // Assigns a compressor (null: the shared one); the control is told when it is destroyed.
  void SetJPEGCompressor(TJPEGFileCompressor* value);
  // The decompressor assigned (null: the shared one).
  TJPEGFileDecompressor* JPEGDecompressor() const { return FJPEGDecompressor; }
  // Assigns a decompressor (null: the shared one); the control is told when it is destroyed.
  void SetJPEGDecompressor(TJPEGFileDecompressor* value);
  // Photographs shown upright, turned as their EXIF orientation says (default: as stored).
  Boolean AutoOrient() const { return FAutoOrient; }
  // Sets AutoOrient and shows the current image again.
  void SetAutoOrient(Boolean value);

  // The control's own picture decoded only as large as the control paints it (see ShrinkOnLoad.hpp;
  // default off, since the picture is also what Copy puts on the clipboard). The copies painted in
  // a data-control grid always are.
  Boolean ShrinkOnLoad() const { return FShrinkOnLoad; }
  // Sets ShrinkOnLoad.
  void SetShrinkOnLoad(Boolean value) { FShrinkOnLoad = value; }

  // The control's link to the field.
  TFieldDataLink* DataLink() const { return FDataLink.get(); }

 protected:
  // Forgets an assigned codec component or data source that is being destroyed.
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Paints the picture, or a copy for another record in a data-control grid.
  void Paint() override;

  // The message handlers of the edit shortcuts: CutToClipboard, CopyToClipboard and
  // PasteFromClipboard.
  //@{
  void WMCut(TMessage& message);
  void WMCopy(TMessage& message);
  void WMPaste(TMessage& message);

 //@}
 //
 private:
  void PaintCopy();
  // One pass of the reload loop; false when the decompressor is busy and the load has to wait.
  bool LoadCurrentImage();
  // Shows nothing for now and waits for the decompressor (see the unit's comment).
  void WaitForDecompressor();
  // Runs the loads that wait, for those whose decompressor is free now.
  static void RunWaitingLoads();
  // Whether the data set can take a change of the picture now (putting it into edit mode first).
  bool CanEditPicture();

  std::unique_ptr<TFieldDataLink> FDataLink;
  TNotifyEvent FSavedPictureChange;
  Boolean FAutoDisplay = true;
  Boolean FLoading = false;
  Boolean FModifying = false;
  Boolean FChangeWhileModifying = false;
  Boolean FPictureLoaded = false;
  Boolean FPaintingCopy = false;
  Boolean FReloadPending = false;
  Boolean FAutoOrient = false;
  Boolean FShrinkOnLoad = false;
  // The value that failed to load last, and its record (-1: met while inserting, the record it is
  // posted as): met again there, it shows nothing, quietly.
  std::optional<std::string> FFailedValue;
  ZelPlatform::SysUtils::Integer FFailedRecNo = 0;
  TJPEGFileCompressor* FJPEGCompressor = nullptr;
  TJPEGFileDecompressor* FJPEGDecompressor = nullptr;
};

// The codec components shared by every TDBJPEGImage without its own: empty at start, made on first
// need with the application object as owner. Each is cleared when its component is destroyed.
//@{
extern TJPEGFileDecompressor* SharedDBDecompressor;
extern TJPEGFileCompressor* SharedDBCompressor;

//@}
//
// The unit's finalisation: frees the shared components (their code goes when the package is
// unloaded, so the application object must not outlive them holding them).
void FinalizeUnit();

}  // namespace Zeldbjpg
