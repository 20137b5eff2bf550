// One run of a report onto a printer: the page layout. Not part of the public header.
#pragma once

#include <ctime>

#include "QuickRpt.hpp"

namespace ZelPlatform::QuickRpt {

class TQuickRep::Run {
 public:
  Run(TQuickRep& report, Printers::TPrinter& printer);
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  // Prints the whole report; on failure the document is aborted and the failure raised.
  void Execute();

  TCanvas* Canvas() const { return FPrinter.Canvas(); }
  Integer PageNumber() const { return FPage; }
  Integer RecordNumber() const { return FRecord; }
  SysUtils::Int64 Started() const { return FStarted; }
  Integer PrintWidth() const { return FRight - FLeft; }

 private:
  void Body();
  // Report units from millimetres.
  Integer Units(double mm) const;
  void BeginPage();
  void EndPage();
  // Prints `band` where the page has room for its Height, on a new page otherwise.
  void PrintBand(TQRBand* band);
  // Prints `band` at the current position and moves down by the height it has afterwards.
  void Place(TQRBand* band);
  TQRBand* Find(TQRBandType type) const;

  TQuickRep& FReport;
  Printers::TPrinter& FPrinter;
  std::vector<TQRBand*> FBands;
  Integer FPixelsPerInch = 96;                           // report units per inch
  Integer FLeft = 0, FRight = 0, FTop = 0, FBottom = 0;  // the area inside the margins
  Integer FY = 0;                                        // where the next band goes
  Integer FBodyTop = 0;                                  // below the page's headers
  Integer FPage = 0;
  Integer FRecord = 0;
  SysUtils::Int64 FStarted = 0;
};

}  // namespace ZelPlatform::QuickRpt
