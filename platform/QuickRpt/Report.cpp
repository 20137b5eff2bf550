// TQuickRep: the report component, printing, preparing and previews.
#include "QuickRpt.hpp"
#include "ReportRun.hpp"

namespace ZelPlatform::QuickRpt {

using Classes::TClassInfo;

namespace {
// The cast is unchecked; the property accessors below belong to TQuickRep's own class info, so the
// objects they receive are reports.
const TQuickRep& R(const TObject& o) { return static_cast<const TQuickRep&>(o); }
TQuickRep& R(TObject& o) { return static_cast<TQuickRep&>(o); }
}  // namespace

const TClassInfo* TQuickRep::StaticClassInfo() {
  static const TClassInfo info{
      "TQuickRep",
      Controls::TWinControl::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TQuickRep(owner); },
      {Classes::ComponentProperty(
           "DataSet", [](const TObject& o) -> TComponent* { return R(o).DataSet(); },
           [](TObject& o, TComponent* v) { R(o).SetDataSet(Classes::As<DB::TDataSet>(v)); }),
       Classes::ObjectProperty("Page", [](const TObject& o) -> TPersistent* { return R(o).Page(); }),
       Classes::StringProperty(
           "ReportTitle", [](const TObject& o) { return R(o).ReportTitle(); },
           [](TObject& o, const std::string& v) { R(o).SetReportTitle(v); }, std::string())},
      {}};
  return &info;
}

namespace {
// The comma expression runs RegisterClass during static initialization; the bool exists just to
// give that call an initializer to sit in.
const bool registered = (Classes::RegisterClass(TQuickRep::StaticClassInfo()), true);
}

TQuickRep::TQuickRep(TComponent* AOwner) : TWinControl(AOwner), FPage(std::make_unique<TQRPage>()) {
  // Matches the default A4 page at 96 pixels per inch: 210 * 96 / 25.4 is 793.7 and 297 * 96 /
  // 25.4 is 1122.5, rounded to 794 by 1123.
  SetBounds(0, 0, 794, 1123);
}

TQuickRep::~TQuickRep() = default;

void TQuickRep::SetDataSet(DB::TDataSet* value) {
  if (value == FDataSet) return;
  // The old data set is released from notification before the new one is asked for it, so
  // Notification hears of the removal of the set in use and clears the pointer.
  if (FDataSet) FDataSet->RemoveFreeNotification(this);
  FDataSet = value;
  if (FDataSet) FDataSet->FreeNotification(this);
}

void TQuickRep::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == Classes::opRemove && AComponent == FDataSet) FDataSet = nullptr;
}

std::vector<TQRBand*> TQuickRep::Bands() const {
  std::vector<TQRBand*> bands;
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* band = dynamic_cast<TQRBand*>(Controls(i))) bands.push_back(band);
  return bands;
}

// FRun points at a local, so it is reset on both the normal and the throwing path before the run
// goes out of scope. While it is set, elements reach the canvas, page and record numbers through
// it, and a nested call is refused.
void TQuickRep::PrintTo(Printers::TPrinter* printer) {
  if (FRun) throw Printers::EPrinter("Printing in progress");
  Run run(*this, *printer);
  FRun = &run;
  try {
    run.Execute();
  } catch (...) {
    FRun = nullptr;
    throw;
  }
  FRun = nullptr;
}

void TQuickRep::Print() { PrintTo(Printers::Printer()); }

Integer TQuickRep::Prepare() {
  // A private printer lays out the pages at the application printer's resolution and keeps them.
  // The old preview is cleared first, so a failed run leaves PageCount at 0, and the pages are
  // taken before the local printer is destroyed.
  Printers::TPrinter printer;
  printer.SetResolution(Printers::Printer()->Resolution());
  printer.SetKeepPages(true);
  FPreview.clear();
  PrintTo(&printer);
  FPreview = printer.Pages();
  return PageCount();
}

const Printers::TPrintedPage& TQuickRep::PreparedPage(Integer Page) const {
  // Pages count from 1 and the vector from 0: with three prepared pages, page 3 is FPreview[2],
  // while 0 and 4 raise.
  if (Page < 1 || Page > PageCount())
    throw Classes::EListError(SysUtils::Format("Page %d is not a prepared page", Page));
  return FPreview[static_cast<std::size_t>(Page - 1)];
}

Integer TQuickRep::DisplayPixelsPerInch(Integer requested) const {
  if (requested > 0) return requested;
  const Windows::HDC screen = Windows::GetDC(0);
  const Integer ppi = Windows::GetDeviceCaps(screen, Windows::LOGPIXELSY);
  Windows::ReleaseDC(0, screen);
  return ppi;
}

Graphics::TBitmap* TQuickRep::PreviewPage(Integer Page, Integer PixelsPerInch) const {
  return Printers::RenderPage(PreparedPage(Page), DisplayPixelsPerInch(PixelsPerInch));
}

void TQuickRep::SavePreviewPage(Integer Page, const std::string& FileName, Integer PixelsPerInch) const {
  Printers::SavePageToPng(PreparedPage(Page), DisplayPixelsPerInch(PixelsPerInch), FileName);
}

namespace {
constexpr const char* kNotRunning = "The report is not being printed";
}

TCanvas* TQuickRep::PrintCanvas() const {
  // Drawing without a run has no canvas to go to, so this raises, whereas the numeric getters
  // below return 0.
  if (!FRun) throw Printers::EPrinter(kNotRunning);
  return FRun->Canvas();
}

Integer TQuickRep::PageNumber() const { return FRun ? FRun->PageNumber() : 0; }
Integer TQuickRep::RecordNumber() const { return FRun ? FRun->RecordNumber() : 0; }
SysUtils::Int64 TQuickRep::RunStarted() const { return FRun ? FRun->Started() : 0; }
Integer TQuickRep::PrintWidth() const { return FRun ? FRun->PrintWidth() : 0; }

}  // namespace ZelPlatform::QuickRpt
