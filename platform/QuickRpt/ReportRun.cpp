// The page layout of a report run: headers, bands in order, page breaks, footers.
#include "ReportRun.hpp"

#include <cmath>

using namespace ZelPlatform;

namespace ZelPlatform::QuickRpt {

using namespace Windows;

// The bands are collected once, so one added during the run is not printed. The start time is
// taken once too and stays the same on every page.
TQuickRep::Run::Run(TQuickRep& report, Printers::TPrinter& printer)
    : FReport(report), FPrinter(printer), FBands(report.Bands()), FStarted(std::time(nullptr)) {}

// At 96 units per inch, 10 mm is 37.8 and rounds to 38.
Integer TQuickRep::Run::Units(double mm) const { return static_cast<Integer>(std::lround(mm * FPixelsPerInch / 25.4)); }

// The first enabled band of the type wins, in placing order; Enabled is read afresh at each
// search.
TQRBand* TQuickRep::Run::Find(TQRBandType type) const {
  for (TQRBand* band : FBands)
    if (band->BandType() == type && band->Enabled()) return band;
  return nullptr;
}

void TQuickRep::Run::Execute() {
  const TQRPage& page = *FReport.Page();
  FPrinter.SetPaperSize(page.Width(), page.Length());
  FPrinter.SetOrientation(page.Orientation());
  FPrinter.SetTitle(FReport.ReportTitle());

  // A data set closed before the run is closed again after it.
  DB::TDataSet* data = FReport.DataSet();
  const bool opened = data && !data->Active();
  // Opened outside the try: if Open itself fails, there is no document to abort.
  if (opened) data->Open();
  try {
    FPrinter.BeginDoc();
    Body();
    FPrinter.EndDoc();
  } catch (...) {
    // BeginDoc may be what failed, leaving no document to abort.
    if (FPrinter.Printing()) FPrinter.Abort();
    if (opened) data->Close();
    throw;
  }
  if (opened) data->Close();
}

void TQuickRep::Run::Body() {
  // Report units are the display's pixels, mapped onto the printer's from the sheet's corner.
  const HDC dc = FPrinter.Handle();
  const HDC screen = GetDC(0);
  FPixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(0, screen);
  // The extents take effect only in a mapping mode that allows them, so the mode comes first. On a
  // 600 dpi printer and a 96 ppi display, 96 units cover 600 dots.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, FPixelsPerInch, FPixelsPerInch, nullptr);
  SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
  // Device coordinates start at the printable area; the negative offset moves the origin to the
  // sheet's corner, so margins count from the paper's edge.
  SetViewportOrgEx(dc, -GetDeviceCaps(dc, PHYSICALOFFSETX), -GetDeviceCaps(dc, PHYSICALOFFSETY), nullptr);

  const TQRPage& page = *FReport.Page();
  const bool landscape = page.Orientation() == poLandscape;
  // The page keeps its portrait size, so landscape swaps the sides: A4 becomes 297 wide and 210
  // high.
  const double width = landscape ? page.Length() : page.Width(), height = landscape ? page.Width() : page.Length();
  FLeft = Units(page.LeftMargin());
  FRight = Units(width - page.RightMargin());
  FTop = Units(page.TopMargin());
  FBottom = Units(height - page.BottomMargin());
  if (FRight <= FLeft || FBottom <= FTop) throw Printers::EPrinter("The page margins leave no room to print");

  FPage = 1;
  BeginPage();
  if (TQRBand* title = Find(rbTitle)) PrintBand(title);
  if (TQRBand* detail = Find(rbDetail)) {
    DB::TDataSet* data = FReport.DataSet();
    if (!data) {
      FRecord = 1;
      PrintBand(detail);
    } else {
      // An empty data set prints no detail band, and the record number stays 0.
      for (data->First(); !data->Eof(); data->Next()) {
        ++FRecord;
        PrintBand(detail);
      }
    }
  }
  if (TQRBand* summary = Find(rbSummary)) PrintBand(summary);
  EndPage();
}

void TQuickRep::Run::BeginPage() {
  FY = FTop;
  if (TQRBand* header = Find(rbPageHeader)) Place(header);
  if (TQRBand* columns = Find(rbColumnHeader)) Place(columns);
  FBodyTop = FY;
}

void TQuickRep::Run::EndPage() {
  if (TQRBand* footer = Find(rbPageFooter)) {
    // The footer is placed upwards from the bottom margin, wherever the body ended.
    FY = FBottom - footer->Height();
    Place(footer);
  }
}

void TQuickRep::Run::PrintBand(TQRBand* band) {
  const TQRBand* footer = Find(rbPageFooter);
  const Integer limit = FBottom - (footer ? footer->Height() : 0);
  // A band taller than an empty page prints there all the same, rather than on no page at all.
  if (FY + band->Height() > limit && FY > FBodyTop) {
    // The footer prints before FPage goes up and the headers after, so each shows its own page's
    // number.
    EndPage();
    FPrinter.NewPage();
    ++FPage;
    BeginPage();
  }
  Place(band);
}

void TQuickRep::Run::Place(TQRBand* band) {
  // Height is read after printing, so a band that grew pushes the next one down; PrintBand checked
  // the room with the height before.
  band->Print(FLeft, FY);
  FY += band->Height();
}

}  // namespace ZelPlatform::QuickRpt
