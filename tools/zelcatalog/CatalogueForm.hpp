// The window of zelcatalog: a form read from the text form resource TCatalogueForm (the file
// CatalogueForm.dfm), bound to a catalogue's table. The text holds the controls and names the
// handlers of its buttons; this class publishes them, so the form reader wires them by name.
#pragma once

#include <string>

#include "CatalogueReport.hpp"
#include "DBCGrids.hpp"
#include "DBCtrls.hpp"
#include "ExtCtrls.hpp"
#include "Forms.hpp"
#include "LosslessRotate.hpp"
#include "PhotoCatalogue.hpp"
#include "Zeldbjpg.hpp"

namespace Zelcatalog {

using ZelPlatform::Classes::TObject;

// What the program hands the form besides the catalogue.
struct FormSettings {
  std::string reportFile;  // where Print puts the report
  PhotoCatalogue::ReportSettings report;
  bool autoOrient = true;  // photographs upright, as their EXIF orientation says
};

// The large image is the control that the edit shortcuts (Ctrl+C, Ctrl+X, Ctrl+V) reach, also after
// a click on a button. The navigator's delete asks "Delete record?" through the application's message box; the form
// answers it: the first click on delete names the record in the status line and cancels, a second
// click on the same record deletes it. Other questions (boxes with more than OK) are asked in a
// dialog window of their own while windows are in use.
class TCatalogueForm : public ZelPlatform::Forms::TForm {
 public:
  explicit TCatalogueForm(ZelPlatform::Classes::TComponent* AOwner) : TForm(AOwner) {}
  ~TCatalogueForm() override;
  static const ZelPlatform::Classes::TClassInfo* StaticClassInfo();
  const ZelPlatform::Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  // Binds the controls to the catalogue's table (through the form's PhotoSource) with its image and
  // name fields, and titles the form with the database's file name. Raises EComponentError when
  // the text lacks a control this class relies on.
  void Open(PhotoCatalogue::Catalogue& catalogue, const FormSettings& settings);

  // The handlers that the form text names. Each reports what it did, or why it failed, in the
  // status line; none raises.
  void PrintClick(TObject* Sender);
  void CopyClick(TObject* Sender);
  void CutClick(TObject* Sender);
  void PasteClick(TObject* Sender);
  // The current record's stored JPEG turned a quarter turn anticlockwise (left) or clockwise
  // (right) without loss and posted, its EXIF orientation 1, as zeljpeg rotate does; refused while
  // the record is edited or when it has no image.
  void RotateLeftClick(TObject* Sender);
  void RotateRightClick(TObject* Sender);
  // After each navigator button's action: what it did, in the status line.
  void NavigatorClick(TObject* Sender, ZelPlatform::DBCtrls::TNavigateBtn Button);

  // The window's keys, before the focused control's: Ctrl+Q closes the window; Escape cancels the
  // edit of the current record (a pasted image not yet posted) and otherwise does nothing; the
  // arrows move one record (Left/Right) or one row of the grid (Up/Down); PageUp/PageDown a page of
  // the grid; Home/End the first and the last record. Each says what it did in the status line.
  bool IsShortCut(ZelPlatform::Controls::WORD key, ZelPlatform::Controls::TShiftState shift) override;

  // A failure while the window handled an event: in the status line.
  void ReportFailure(const std::string& message);

  // With the record still edited (a pasted picture not posted): asks through the application's
  // message box whether to post it, default No; Yes posts it, No cancels the edit. Raises when the
  // post fails.
  void ConfirmPendingEdit();
  // Closing the window (its close button, Ctrl+Q) asks ConfirmPendingEdit's question while the
  // window is still shown, its dialog in front of it; a failing post keeps the window open. A close
  // that comes while a paste waits for the clipboard is done when the paste ends: the event loop
  // calls CloseIfAsked, true when it closed (or tried to).
  bool CloseQuery() override;
  bool CloseIfAsked();

  const std::string& StatusText() const;
  Zeldbjpg::TDBJPEGImage* Photo() const { return FPhoto; }
  ZelPlatform::DBCGrids::TDBCtrlGrid* Grid() const { return FGrid; }
  // The control named `name`, of class T: EComponentError when the form has none.
  template <class T>
  T* Control(const std::string& name) const;

 private:
  void SetStatus(const std::string& text);
  // Runs one action of a button; a failure goes to the status line (and standard error).
  template <class F>
  void Guarded(const char* action, F&& work);
  // Sends `message` (WM_CUT, WM_COPY, WM_PASTE) to the large image, as the keyboard's shortcuts do.
  void SendToPhoto(ZelPlatform::Windows::UINT message);
  // The framework's edit shortcuts (Ctrl+C, Ctrl+X, Ctrl+V, ...), as an action under way.
  bool EditShortCut(ZelPlatform::Controls::WORD key, ZelPlatform::Controls::TShiftState shift);
  // An action under way (a copy, cut or paste) while it lasts.
  struct Acting {
    explicit Acting(TCatalogueForm& form) : Form(form), Outer(form.FActing) { form.FActing = true; }
    ~Acting() { Form.FActing = Outer; }
    Acting(const Acting&) = delete;
    Acting& operator=(const Acting&) = delete;
    TCatalogueForm& Form;
    bool Outer;
  };
  // Copy and Cut: the current record's image (there must be one) to the clipboard through `message`;
  // the status line says `done` and names the record.
  void SendImageToClipboard(const char* action, ZelPlatform::Windows::UINT message, const std::string& done);
  void Rotate(PhotoCatalogue::Turn turn, const std::string& done);
  std::string RecordName() const;
  // "NAME (N of M)", or "no records".
  std::string Where() const;
  // Moves `delta` records (negative: back), as a key asks; the status line says where to.
  void MoveBy(int delta);
  // A click on the grid: the record it made current, in the status line.
  void GridMouseDown(TObject* Sender, ZelPlatform::Controls::TMouseButton Button, ZelPlatform::Controls::TShiftState Shift,
                     ZelPlatform::Controls::Integer X, ZelPlatform::Controls::Integer Y);
  // The application's message boxes while the form is open: the delete question is answered here,
  // the others are shown in the status line too.
  int MessageBox(const std::string& text, const std::string& caption, int flags);

  PhotoCatalogue::Catalogue* FCatalogue = nullptr;
  FormSettings FSettings;
  Zeldbjpg::TDBJPEGImage* FPhoto = nullptr;
  ZelPlatform::DBCGrids::TDBCtrlGrid* FGrid = nullptr;
  ZelPlatform::ExtCtrls::TPanel* FStatus = nullptr;
  ZelPlatform::Dialogs::TMessageBoxHandlerEx FPreviousMessageBox;
  bool FAnswering = false;      // FPreviousMessageBox is ours to put back
  long long FDeleteAsked = -1;  // the record whose delete was asked for once
  std::string FDeleted;         // the name of the record just deleted
  bool FActing = false;         // a copy, cut or paste is under way
  bool FAsking = false;         // the close question is being answered
  bool FCloseAsked = false;     // a close came while an action was under way
};

template <class T>
T* TCatalogueForm::Control(const std::string& name) const {
  auto* found = dynamic_cast<T*>(FindComponent(name));
  if (!found)
    throw ZelPlatform::Classes::EComponentError(
        ZelPlatform::SysUtils::Format("The catalogue form has no %s named %s", T::StaticClassInfo()->Name, name));
  return found;
}

}  // namespace Zelcatalog
