#include "CatalogueForm.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QuestionDialog.hpp"
#include "SysUtils.hpp"
#include "ToolOptions.hpp"

using namespace ZelPlatform;

namespace Zelcatalog {

namespace {

// The data set's controls stay as they are while the report runs through the records; afterwards
// the record that was current is current again and the controls show it.
class ReportPosition {
 public:
  explicit ReportPosition(PhotoCatalogue::Catalogue& catalogue) : FCatalogue(catalogue) {
    DB::TTable& table = FCatalogue.Table();
    // An empty table has no current id to read, and the destructor then skips Locate.
    // DisableControls comes last, since the destructor does not run when a constructor throws: a
    // failing CurrentId leaves the controls enabled.
    FHadRecord = !table.IsEmpty();
    if (FHadRecord) FId = FCatalogue.CurrentId();
    table.DisableControls();
  }
  ~ReportPosition() {
    // This also runs while an exception from the report unwinds, so a failed Locate must not
    // escape, which would end the program. The controls are enabled after the move, so they do not
    // follow it.
    try {
      if (FHadRecord) FCatalogue.Locate(FId);
    } catch (const SysUtils::Exception&) {
      FCatalogue.Table().First();  // the record went away meanwhile
    }
    FCatalogue.Table().EnableControls();
  }
  ReportPosition(const ReportPosition&) = delete;
  ReportPosition& operator=(const ReportPosition&) = delete;

 private:
  PhotoCatalogue::Catalogue& FCatalogue;
  bool FHadRecord = false;
  long long FId = 0;
};

}  // namespace

const Classes::TClassInfo* TCatalogueForm::StaticClassInfo() {
  using Classes::PublishedMethod;
  using Classes::TNotifyEvent;
  static const Classes::TClassInfo info{
      "TCatalogueForm",
      TForm::StaticClassInfo(),
      [](Classes::TComponent* owner) -> Classes::TComponent* { return new TCatalogueForm(owner); },
      {},
      {PublishedMethod<TNotifyEvent, TCatalogueForm>("CopyClick", &TCatalogueForm::CopyClick),
       PublishedMethod<TNotifyEvent, TCatalogueForm>("CutClick", &TCatalogueForm::CutClick),
       PublishedMethod<DBCtrls::TNavClick, TCatalogueForm>("NavigatorClick", &TCatalogueForm::NavigatorClick),
       PublishedMethod<TNotifyEvent, TCatalogueForm>("PasteClick", &TCatalogueForm::PasteClick),
       PublishedMethod<TNotifyEvent, TCatalogueForm>("PrintClick", &TCatalogueForm::PrintClick),
       PublishedMethod<TNotifyEvent, TCatalogueForm>("RotateLeftClick", &TCatalogueForm::RotateLeftClick),
       PublishedMethod<TNotifyEvent, TCatalogueForm>("RotateRightClick", &TCatalogueForm::RotateRightClick)}};
  return &info;
}

void TCatalogueForm::Open(PhotoCatalogue::Catalogue& catalogue, const FormSettings& settings) {
  FCatalogue = &catalogue;
  FSettings = settings;
  auto* source = Control<DB::TDataSource>("PhotoSource");
  FPhoto = Control<Zeldbjpg::TDBJPEGImage>("Photo");
  FGrid = Control<DBCGrids::TDBCtrlGrid>("Grid");
  FStatus = Control<ExtCtrls::TPanel>("Status");
  const std::string& image = catalogue.Args().field;
  const std::string& name = catalogue.Args().nameField;
  auto* gridPhoto = Control<Zeldbjpg::TDBJPEGImage>("GridPhoto");
  FPhoto->SetDataField(image);
  FPhoto->SetAutoOrient(settings.autoOrient);
  gridPhoto->SetDataField(image);
  gridPhoto->SetAutoOrient(settings.autoOrient);
  // The current record's panel decodes its image only as large as the panel shows it, as the
  // other panels' copies are: a photograph of 2^28 pixels is then held once at full size (by the
  // large image, whose picture the clipboard takes), not twice.
  gridPhoto->SetShrinkOnLoad(true);
  Control<DBCtrls::TDBText>("PhotoName")->SetDataField(name);
  Control<DBCtrls::TDBText>("GridName")->SetDataField(name);
  SetCaption(PhotoCatalogue::FileNameOf(catalogue.Args().database) + " - " + catalogue.Args().table);
  // The images are bound without showing the first record, so that a damaged one cannot keep the
  // controls after them from being bound; it is shown (and reported) below.
  for (Zeldbjpg::TDBJPEGImage* photo : {FPhoto, gridPhoto}) photo->SetAutoDisplay(false);
  source->SetDataSet(&catalogue.Table());
  for (Zeldbjpg::TDBJPEGImage* photo : {FPhoto, gridPhoto}) photo->SetAutoDisplay(true);
  FPreviousMessageBox = Dialogs::SetMessageBoxHandlerEx([this](const std::string& text, const std::string& caption,
                                                               int flags) { return MessageBox(text, caption, flags); });
  FAnswering = true;
  // The edit shortcuts act on the large image from the start.
  SelectControl(FPhoto);
  FGrid->OnMouseDown = Controls::TMouseEvent::Method(this, &TCatalogueForm::GridMouseDown);
  const int records = catalogue.Table().RecordCount();
  SetStatus(std::to_string(records) + (records == 1 ? " record" : " records") + " in " + catalogue.Args().table);
  // A first record whose image cannot be decoded shows no image and is reported as a damaged record
  // met on moving there is: the window opens all the same.
  for (Zeldbjpg::TDBJPEGImage* photo : {gridPhoto, FPhoto}) {
    try {
      photo->LoadPicture();
    } catch (const SysUtils::Exception& e) {
      Forms::Application()->MessageBox(e.Message(), Caption(), Dialogs::MB_OK | Dialogs::MB_ICONHAND);
      break;  // the other image would fail the same way
    }
  }
}

TCatalogueForm::~TCatalogueForm() {
  if (FAnswering) Dialogs::SetMessageBoxHandlerEx(FPreviousMessageBox);
}

int TCatalogueForm::MessageBox(const std::string& text, const std::string& caption, int flags) {
  if (text == "Delete record?" && FCatalogue && !FCatalogue->Table().IsEmpty()) {
    const long long id = FCatalogue->CurrentId();
    if (FDeleteAsked == id) {
      FDeleteAsked = -1;
      FDeleted = RecordName();
      return Dialogs::IDOK;
    }
    FDeleteAsked = id;
    SetStatus("Delete " + RecordName() + "? Click delete again to delete it");
    return Dialogs::IDCANCEL;
  }
  // A question is asked in a window of its own.
  if ((flags & 0x0F) != Dialogs::MB_OK && CanShowDialogWindow()) return AskInDialogWindow(text, caption, flags, this);
  // Any other box (a failure of an input handler, say) is shown in the status line, and as before.
  const std::string shown = ToolOptions::WithLimitOptions(text);
  SetStatus((flags & 0xF0) == Dialogs::MB_ICONHAND ? "Failed: " + shown : shown);
  if (FPreviousMessageBox) return FPreviousMessageBox(shown, caption, flags);
  Dialogs::ShowMessageBox(shown, caption);
  return Dialogs::DefaultButtonAnswer(flags);
}

std::string TCatalogueForm::Where() const {
  DB::TTable& table = FCatalogue->Table();
  if (table.IsEmpty()) return "no records";
  return RecordName() + " (" + std::to_string(table.RecNo()) + " of " + std::to_string(table.RecordCount()) + ")";
}

void TCatalogueForm::NavigatorClick(TObject* /*Sender*/, DBCtrls::TNavigateBtn Button) {
  const std::string where = Where();
  SelectControl(FPhoto);
  if (Button != DBCtrls::nbDelete) FDeleteAsked = -1;
  switch (Button) {
    case DBCtrls::nbPost: SetStatus("Posted: " + where); break;
    case DBCtrls::nbCancel: SetStatus("Changes cancelled: " + where); break;
    case DBCtrls::nbInsert: SetStatus("New record: paste a picture, then post"); break;
    case DBCtrls::nbEdit: SetStatus("Editing " + RecordName() + ": paste a picture, then post"); break;
    case DBCtrls::nbDelete:
      if (!FDeleted.empty()) SetStatus("Deleted " + FDeleted + "; now at " + where);
      FDeleted.clear();
      break;
    case DBCtrls::nbRefresh: SetStatus("Refreshed: " + where); break;
    default: SetStatus(where); break;
  }
}

void TCatalogueForm::GridMouseDown(TObject* /*Sender*/, Controls::TMouseButton Button, Controls::TShiftState /*Shift*/,
                                   Controls::Integer /*X*/, Controls::Integer /*Y*/) {
  if (Button != Controls::mbLeft || !FCatalogue) return;
  FDeleteAsked = -1;
  SetStatus("Grid: " + Where());
}

void TCatalogueForm::MoveBy(int delta) {
  Guarded("Move", [&] {
    DB::TTable& table = FCatalogue->Table();
    FDeleteAsked = -1;
    if (table.IsEmpty()) throw SysUtils::Exception("the catalogue has no records");
    table.MoveBy(delta);
    SetStatus(Where());
  });
}

bool TCatalogueForm::IsShortCut(Controls::WORD key, Controls::TShiftState shift) {
  if (!FCatalogue) return TForm::IsShortCut(key, shift);
  const bool plain = shift.Empty();
  if (key == 'Q' && shift == Controls::TShiftState{Controls::ssCtrl}) {
    SetStatus("Closing");
    Close();
    return true;
  }
  if (!plain) return EditShortCut(key, shift);
  DB::TTable& table = FCatalogue->Table();
  const int row = FGrid->Orientation() == DBCGrids::goVertical ? FGrid->ColCount() : 1;
  const int page = FGrid->PanelCount();
  switch (key) {
    case Windows::VK_ESCAPE:
      if (table.State() == DB::dsEdit || table.State() == DB::dsInsert) {
        Guarded("Cancel", [&] {
          table.Cancel();
          SetStatus("Changes cancelled: " + Where());
        });
      } else {
        SetStatus("Nothing to cancel (Ctrl+Q closes the window)");
      }
      return true;
    case Windows::VK_LEFT: MoveBy(-1); return true;
    case Windows::VK_RIGHT: MoveBy(1); return true;
    case Windows::VK_UP: MoveBy(-row); return true;
    case Windows::VK_DOWN: MoveBy(row); return true;
    case Windows::VK_PRIOR: MoveBy(-page); return true;
    case Windows::VK_NEXT: MoveBy(page); return true;
    case Windows::VK_HOME:
      Guarded("Move", [&] {
        table.First();
        SetStatus(Where());
      });
      return true;
    case Windows::VK_END:
      Guarded("Move", [&] {
        table.Last();
        SetStatus(Where());
      });
      return true;
    default: return EditShortCut(key, shift);
  }
}

void TCatalogueForm::ReportFailure(const std::string& message) { SetStatus("Failed: " + message); }

const std::string& TCatalogueForm::StatusText() const { return FStatus->Caption(); }

void TCatalogueForm::SetStatus(const std::string& text) { FStatus->SetCaption(text); }

template <class F>
void TCatalogueForm::Guarded(const char* action, F&& work) {
  // A click on a button focuses it; the edit shortcuts still go to the large image.
  SelectControl(FPhoto);
  try {
    work();
  } catch (const SysUtils::Exception& e) {
    const std::string message = ToolOptions::WithLimitOptions(e.Message());
    SetStatus(std::string(action) + " failed: " + message);
    std::fprintf(stderr, "zelcatalog: %s: %s\n", action, message.c_str());
  } catch (const std::exception& e) {
    SetStatus(std::string(action) + " failed: " + e.what());
    std::fprintf(stderr, "zelcatalog: %s: %s\n", action, e.what());
  }
}

std::string TCatalogueForm::RecordName() const {
  if (FCatalogue->Table().State() == DB::dsInsert) return "the new record";
  // A missing name field and an empty name both fall back on the catalogue's own description of
  // the record.
  DB::TField* name = FCatalogue->Name();
  const std::string text = name ? name->AsString() : std::string();
  return text.empty() ? FCatalogue->CurrentRecord() : text;
}

void TCatalogueForm::SendToPhoto(Windows::UINT message) {
  const Acting acting(*this);
  FPhoto->Perform(message, 0, 0);
}

bool TCatalogueForm::EditShortCut(Controls::WORD key, Controls::TShiftState shift) {
  const Acting acting(*this);
  return TForm::IsShortCut(key, shift);
}

bool TCatalogueForm::CloseQuery() {
  // A paste may wait for the clipboard's owner, handling the window's events meanwhile: a close
  // then gives the wait up, and the question comes once the paste has ended (CloseIfAsked).
  if (FActing) {
    FCloseAsked = true;
    return false;
  }
  if (FAsking) return false;  // the question is being answered
  ConfirmPendingEdit();
  return true;
}

bool TCatalogueForm::CloseIfAsked() {
  if (!FCloseAsked) return false;
  FCloseAsked = false;
  Close();
  return true;
}

void TCatalogueForm::PrintClick(TObject* /*Sender*/) {
  Guarded("Print", [this] {
    const DB::TDataSetState state = FCatalogue->Table().State();
    if (state == DB::dsEdit || state == DB::dsInsert)
      throw SysUtils::Exception("the record is being edited: post or cancel it first");
    // The file zeljpeg report writes: named only when whole, 0666 less the umask when new.
    Classes::TReplacingFileStream pdf(FSettings.reportFile);
    // The report runs here, in the window's own turn: the status line says so while it does.
    SetStatus("Printing the report to " + FSettings.reportFile + " ...");
    Update();
    PhotoCatalogue::ReportCounts counts;
    {
      ReportPosition position(*FCatalogue);
      counts = PhotoCatalogue::WriteReport(*FCatalogue, FSettings.report, pdf);
    }
    pdf.Commit();
    SetStatus("Report of " + std::to_string(counts.printed) + (counts.printed == 1 ? " record" : " records") +
              " printed to " + FSettings.reportFile);
  });
}

void TCatalogueForm::SendImageToClipboard(const char* action, Windows::UINT message, const std::string& done) {
  Guarded(action, [&] {
    // The result of the message is not looked at, so an empty table and a missing picture are
    // ruled out beforehand; otherwise the status line would claim a copy that was never made.
    if (FCatalogue->Table().IsEmpty()) throw SysUtils::Exception("the catalogue has no records");
    if (!FPhoto->Picture()->Graphic()) throw SysUtils::Exception(RecordName() + " has no image");
    const std::string name = RecordName();
    SendToPhoto(message);
    SetStatus(done + " the image of " + name);
  });
}

void TCatalogueForm::CopyClick(TObject* /*Sender*/) {
  SendImageToClipboard("Copy", Windows::WM_COPY, "Copied to the clipboard:");
}

void TCatalogueForm::CutClick(TObject* /*Sender*/) {
  SendImageToClipboard("Cut", Windows::WM_CUT, "Cut to the clipboard (post to remove it, cancel to keep it):");
}

void TCatalogueForm::PasteClick(TObject* /*Sender*/) {
  Guarded("Paste", [this] {
    // Only an empty table in browse state is refused: a first record being inserted can take a
    // picture although the table may still count as empty.
    if (FCatalogue->Table().State() == DB::dsBrowse && FCatalogue->Table().IsEmpty())
      throw SysUtils::Exception("the catalogue has no records; insert one with the navigator first");
    SendToPhoto(Windows::WM_PASTE);
    SetStatus("Pasted into " + RecordName() + ": post to keep it, cancel to drop it");
  });
}

void TCatalogueForm::Rotate(PhotoCatalogue::Turn turn, const std::string& done) {
  Guarded("Rotate", [&] {
    DB::TTable& table = FCatalogue->Table();
    if (table.State() == DB::dsEdit || table.State() == DB::dsInsert)
      throw SysUtils::Exception("the record is being edited: post or cancel it first");
    if (table.IsEmpty()) throw SysUtils::Exception("the catalogue has no records");
    const std::string name = RecordName();
    if (FCatalogue->Image().IsNull()) throw SysUtils::Exception(name + " has no image to rotate");
    FDeleteAsked = -1;
    std::string warnings;
    PhotoCatalogue::RotateCurrentRecord(*FCatalogue, turn, {}, [&](const std::string& text) {
      std::fprintf(stderr, "zelcatalog: warning: %s\n", text.c_str());
      warnings += "; warning: " + text;
    });
    SetStatus("Rotated " + name + " " + done + " without loss (posted)" + warnings);
  });
}

void TCatalogueForm::RotateLeftClick(TObject* /*Sender*/) {
  Rotate(PhotoCatalogue::Turn::Anticlockwise270, "left (a quarter turn anticlockwise)");
}

void TCatalogueForm::RotateRightClick(TObject* /*Sender*/) {
  Rotate(PhotoCatalogue::Turn::Clockwise90, "right (a quarter turn clockwise)");
}

void TCatalogueForm::ConfirmPendingEdit() {
  if (!FCatalogue) return;
  DB::TTable& table = FCatalogue->Table();
  if (table.State() != DB::dsEdit && table.State() != DB::dsInsert) return;
  const std::string question = "The picture pasted into " + RecordName() + " is not posted. Post it before closing?";
  struct Asking {
    explicit Asking(bool& flag) : Flag(flag) { Flag = true; }
    ~Asking() { Flag = false; }
    bool& Flag;
  } asking(FAsking);
  const int answer = Forms::Application()->MessageBox(
      question, "Close " + Caption(), Dialogs::MB_YESNO | Dialogs::MB_ICONQUESTION | Dialogs::MB_DEFBUTTON2);
  if (answer == Dialogs::IDYES) table.Post();
  else table.Cancel();
}

}  // namespace Zelcatalog
