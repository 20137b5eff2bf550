// QuickRpt: reports. A report (TQuickRep) holds bands (TQRBand) that hold printable elements
// (TQRPrintable and its kinds). Printing lays the bands out on pages: the title once, a page header
// and footer on every page, the column header under the page header, the detail band once per
// record of the data set, and the summary at the end. A band that does not fit in what is left of
// the page goes to the next one; the space it takes is its Height after its elements have printed.
//
// Geometry is in the display's pixels, the units of a form: the report maps them onto the printer's
// resolution while it prints, so fonts and sizes look as they do on a form. The page is given in
// millimetres.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Controls.hpp"
#include "DB.hpp"
#include "ExtCtrls.hpp"
#include "Graphics.hpp"
#include "Printers.hpp"

namespace ZelPlatform::QuickRpt {

using Classes::TComponent;
using Classes::TObject;
using Classes::TOperation;
using Classes::TPersistent;
using Graphics::TCanvas;
using Graphics::TPicture;
using SysUtils::Integer;

class TQuickRep;
class TQRBand;

// ---------------------------------------------------------------------------------------------
// The page.

enum TQRPaperSize { A4, Letter, Custom };
extern const Classes::TEnumTypeInfo TQRPaperSizeInfo;
using Printers::poLandscape;
using Printers::poPortrait;
using Printers::TPrinterOrientation;
extern const Classes::TEnumTypeInfo TPrinterOrientationInfo;

// Paper, orientation and margins, in millimetres. Width and Length are the paper's own for A4 and
// Letter and settable for Custom (setting either makes the paper Custom); each is 10 to 2000 mm,
// margins 0 or more, leaving room between them.
class TQRPage : public TPersistent {
 public:
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  TQRPaperSize PaperSize() const { return FPaperSize; }
  void SetPaperSize(TQRPaperSize value);
  TPrinterOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TPrinterOrientation value) { FOrientation = value; }
  // The paper, portrait.
  double Width() const { return FWidth; }
  double Length() const { return FLength; }
  void SetWidth(double value);
  void SetLength(double value);
  double TopMargin() const { return FTopMargin; }
  double BottomMargin() const { return FBottomMargin; }
  double LeftMargin() const { return FLeftMargin; }
  double RightMargin() const { return FRightMargin; }
  void SetTopMargin(double value) { FTopMargin = Margin(value); }
  void SetBottomMargin(double value) { FBottomMargin = Margin(value); }
  void SetLeftMargin(double value) { FLeftMargin = Margin(value); }
  void SetRightMargin(double value) { FRightMargin = Margin(value); }
  void Assign(const TPersistent* source) override;

 private:
  static double Margin(double value);
  TQRPaperSize FPaperSize = A4;
  TPrinterOrientation FOrientation = poPortrait;
  double FWidth = 210, FLength = 297;
  double FTopMargin = 10, FBottomMargin = 10, FLeftMargin = 10, FRightMargin = 10;
};

// Lines drawn along a band's edges.
class TQRFrame : public TPersistent {
 public:
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  bool DrawTop = false, DrawBottom = false, DrawLeft = false, DrawRight = false;
  Graphics::TColor Color = Graphics::clBlack;
  Integer Width = 1;
  bool Any() const { return DrawTop || DrawBottom || DrawLeft || DrawRight; }
  void Assign(const TPersistent* source) override;
};

// ---------------------------------------------------------------------------------------------
// Bands.

enum TQRBandType { rbTitle, rbPageHeader, rbColumnHeader, rbDetail, rbPageFooter, rbSummary };
extern const Classes::TEnumTypeInfo TQRBandTypeInfo;

class TQRBand : public Controls::TWinControl {
 public:
  explicit TQRBand(TComponent* AOwner);
  ~TQRBand() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  TQRBandType BandType() const { return FBandType; }
  void SetBandType(TQRBandType value) { FBandType = value; }
  TQRFrame* Frame() const { return FFrame.get(); }
  // The report the band is placed on; null when none.
  TQuickRep* ParentReport() const;

  // Prints the frame and the enabled elements with the band's top-left corner at (OfsX, OfsY).
  virtual void Print(Integer OfsX, Integer OfsY);

 private:
  TQRBandType FBandType = rbTitle;
  std::unique_ptr<TQRFrame> FFrame;
};

// ---------------------------------------------------------------------------------------------
// Printable elements: placed on a band, printed at the offsets the band gives.

class TQRPrintable : public Controls::TGraphicControl {
 public:
  explicit TQRPrintable(TComponent* AOwner);
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  // The band the element is placed on; null when its parent is none.
  TQRBand* ParentBand() const;
  TQuickRep* ParentReport() const;
  // Prints the element with its band's top-left corner at (OfsX, OfsY) on the report's canvas.
  virtual void Print(Integer OfsX, Integer OfsY) = 0;

 protected:
  // The canvas of the report being printed (EPrinter when no report prints this element).
  TCanvas* PrintCanvas() const;
  // The element's rectangle on the page for the band offsets.
  Graphics::TRect PrintRect(Integer OfsX, Integer OfsY) const;
};

// Text in the element's font and alignment, clipped to its rectangle.
class TQRCustomLabel : public TQRPrintable {
 public:
  explicit TQRCustomLabel(TComponent* AOwner);
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  ExtCtrls::TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(ExtCtrls::TAlignment value) { FAlignment = value; }
  void Print(Integer OfsX, Integer OfsY) override;

 protected:
  // The text printed.
  virtual std::string PrintText() const = 0;

 private:
  ExtCtrls::TAlignment FAlignment = ExtCtrls::taLeftJustify;
};

class TQRLabel : public TQRCustomLabel {
 public:
  explicit TQRLabel(TComponent* AOwner) : TQRCustomLabel(AOwner) {}
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

 protected:
  std::string PrintText() const override { return Caption(); }
};

// The text of a field of the current record (empty when null or without a data set).
class TQRDBText : public TQRCustomLabel {
 public:
  explicit TQRDBText(TComponent* AOwner) : TQRCustomLabel(AOwner) {}
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  DB::TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(DB::TDataSet* value);
  const std::string& DataField() const { return FDataField; }
  void SetDataField(const std::string& value) { FDataField = value; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  std::string PrintText() const override;

 private:
  DB::TDataSet* FDataSet = nullptr;
  std::string FDataField;
};

enum TQRSysDataType { qrsPageNumber, qrsDate, qrsTime, qrsDateTime, qrsReportTitle, qrsDetailNo };
extern const Classes::TEnumTypeInfo TQRSysDataTypeInfo;

// A value of the report run: the page number, the date (YYYY-MM-DD) or time (HH:MM:SS) the report
// started, its title or the number of the detail record; after the element's Text.
class TQRSysData : public TQRCustomLabel {
 public:
  explicit TQRSysData(TComponent* AOwner) : TQRCustomLabel(AOwner) {}
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  TQRSysDataType Data() const { return FData; }
  void SetData(TQRSysDataType value) { FData = value; }
  const std::string& Text() const { return FText; }
  void SetText(const std::string& value) { FText = value; }

 protected:
  std::string PrintText() const override;

 private:
  TQRSysDataType FData = qrsPageNumber;
  std::string FText;
};

enum TQRShapeType { qrsRectangle, qrsCircle, qrsHorLine, qrsVertLine, qrsRoundRect };
extern const Classes::TEnumTypeInfo TQRShapeTypeInfo;

// A shape filling the element's rectangle with its brush and outlined with its pen; lines run
// through the middle of the rectangle.
class TQRShape : public TQRPrintable {
 public:
  explicit TQRShape(TComponent* AOwner);
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  TQRShapeType Shape() const { return FShape; }
  void SetShape(TQRShapeType value) { FShape = value; }
  Graphics::TPen* Pen() const { return FPen.get(); }
  Graphics::TBrush* Brush() const { return FBrush.get(); }
  void Print(Integer OfsX, Integer OfsY) override;

 private:
  TQRShapeType FShape = qrsRectangle;
  std::unique_ptr<Graphics::TPen> FPen;
  std::unique_ptr<Graphics::TBrush> FBrush;
};

// A picture printed in the element's rectangle: at its own size at the top left, centred with
// Center, scaled to the rectangle with Stretch, and clipped to it. With AutoSize the element takes
// the picture's size whenever the picture changes. Bitmaps reach the printer as DIBs.
class TQRImage : public TQRPrintable {
 public:
  explicit TQRImage(TComponent* AOwner);
  ~TQRImage() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  TPicture* Picture() const { return FPicture.get(); }
  void SetPicture(TPicture* value) { FPicture->Assign(value); }
  bool Stretch() const { return FStretch; }
  void SetStretch(bool value) { FStretch = value; }
  bool Center() const { return FCenter; }
  void SetCenter(bool value) { FCenter = value; }
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  void Print(Integer OfsX, Integer OfsY) override;

 protected:
  virtual void PictureChanged(TObject* Sender);

 private:
  std::unique_ptr<TPicture> FPicture;
  bool FStretch = false;
  bool FCenter = false;
  bool FAutoSize = false;
};

// ---------------------------------------------------------------------------------------------
// The report.

class TQuickRep : public Controls::TWinControl {
 public:
  explicit TQuickRep(TComponent* AOwner);
  ~TQuickRep() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  // The records the detail band prints (opened for the run when closed); null: the detail band
  // prints once.
  DB::TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(DB::TDataSet* value);
  TQRPage* Page() const { return FPage.get(); }
  const std::string& ReportTitle() const { return FReportTitle; }
  void SetReportTitle(const std::string& value) { FReportTitle = value; }
  // The bands placed on the report, in the order they were placed.
  std::vector<TQRBand*> Bands() const;

  // Prints to the application's printer (Printers::Printer()), with the report's page and title.
  void Print();
  // Prints to `printer` (used as it is set up, apart from paper, orientation and title).
  void PrintTo(Printers::TPrinter* printer);
  // Lays the report out without printing it; returns the number of pages, which are kept for the
  // preview until the next Prepare.
  Integer Prepare();
  Integer PageCount() const { return static_cast<Integer>(FPreview.size()); }
  // A prepared page (from 1) rendered at `pixelsPerInch` (default the display's), belonging to the
  // caller; EListError outside the prepared pages.
  Graphics::TBitmap* PreviewPage(Integer Page, Integer PixelsPerInch = 0) const;
  void SavePreviewPage(Integer Page, const std::string& FileName, Integer PixelsPerInch = 0) const;

  // While the report prints: the canvas in report units, the page number, the detail record number.
  bool Printing() const { return FRun != nullptr; }
  TCanvas* PrintCanvas() const;
  Integer PageNumber() const;
  Integer RecordNumber() const;
  // When the run began (seconds since the epoch).
  SysUtils::Int64 RunStarted() const;
  // The width between the left and right margins, in report units, while printing.
  Integer PrintWidth() const;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  class Run;
  const Printers::TPrintedPage& PreparedPage(Integer Page) const;
  Integer DisplayPixelsPerInch(Integer requested) const;

  DB::TDataSet* FDataSet = nullptr;
  std::unique_ptr<TQRPage> FPage;
  std::string FReportTitle;
  Run* FRun = nullptr;
  std::vector<Printers::TPrintedPage> FPreview;
};

}  // namespace ZelPlatform::QuickRpt
