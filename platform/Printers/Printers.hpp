// Printers: the printer object. Headless, the printer writes each document as a PDF file: text as
// text, shapes as vectors, bitmaps as images. Photographs are stored as JPEG data made by the
// photo encoder that the JPEG package installs, other bitmaps losslessly. Pages are recorded from
// the printer's device context and written as each one is finished.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes.hpp"
#include "Graphics.hpp"
#include "PrinterDC.hpp"
#include "SysUtils.hpp"

namespace ZelPlatform::Printers {

class EPrinter : public SysUtils::Exception {
 public:
  using Exception::Exception;
};

enum TPrinterOrientation { poPortrait, poLandscape };

// Compresses a photograph (a 24-bit DIB) to JPEG data at `quality` (1 to 100).
using TPhotoEncoder =
    std::function<std::vector<std::uint8_t>(const Windows::BITMAPINFO& info, const void* bits, int quality)>;
// Installs the encoder used for photographs on printed pages (an empty one: photographs are stored
// losslessly like every other bitmap).
void SetPhotoEncoder(TPhotoEncoder encoder);
const TPhotoEncoder& PhotoEncoder();

// The drawing of one finished page, as recorded from the printer's device context.
struct TPrintedPage {
  std::vector<std::uint8_t> records;
  int width = 0;  // the sheet in device pixels
  int height = 0;
  int pixelsPerInch = 0;
};

// Renders a page at `pixelsPerInch` into a new true-colour bitmap that the caller owns.
Graphics::TBitmap* RenderPage(const TPrintedPage& page, int pixelsPerInch);
// Renders a page at `pixelsPerInch` into a PNG file; EPrinter when the file cannot be written.
void SavePageToPng(const TPrintedPage& page, int pixelsPerInch, const std::string& fileName);

class TPrinter : public Classes::TObject {
 public:
  TPrinter();
  ~TPrinter() override;  // aborts a document still being printed

  // Settings, changed between documents (EPrinter "Printing in progress" while printing).
  // The PDF file a document is written to; empty: none (pages are only kept, when asked).
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& value);
  // Device pixels per inch: 300 (default) or 600.
  int Resolution() const { return FResolution; }
  void SetResolution(int value);
  // The sheet in millimetres, portrait (default A4, 210 x 297); each side 10 to 2000 mm.
  double PaperWidth() const { return FPaperWidth; }
  double PaperHeight() const { return FPaperHeight; }
  void SetPaperSize(double widthMM, double heightMM);
  TPrinterOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TPrinterOrientation value);
  // The border of the sheet the printer cannot reach, in millimetres on every side (default 0).
  double UnprintableMargin() const { return FUnprintableMargin; }
  void SetUnprintableMargin(double mm);
  // The JPEG quality of photographs, 1 to 100 (default 90).
  int JpegQuality() const { return FJpegQuality; }
  void SetJpegQuality(int value);
  // Keeps every finished page of the next documents in Pages() (for previews).
  bool KeepPages() const { return FKeepPages; }
  void SetKeepPages(bool value);
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& value);

  // BeginDoc starts a document on page 1 (EPrinter when printing, or without a file name and
  // without KeepPages, or when the file cannot be created); NewPage finishes the page and starts the
  // next; EndDoc finishes the last page and the document. Abort drops the document and its file.
  // NewPage and EndDoc raise EPrinter "Printer is not currently printing" outside a document; a
  // failure while a page is written aborts the document before it is raised.
  void BeginDoc();
  void NewPage();
  void EndDoc();
  void Abort();
  bool Printing() const { return FDoc != nullptr; }
  bool Aborted() const { return FAborted; }
  int PageNumber() const { return FPageNumber; }
  // The printable area in device pixels.
  int PageWidth() const;
  int PageHeight() const;
  // The printer's device context while printing (EPrinter outside a document).
  Windows::HDC Handle() const;
  // A canvas on the device context, new for each document (its font, pen and brush go with the
  // document); drawing on it outside a document raises EPrinter.
  Graphics::TCanvas* Canvas() const { return FCanvas.get(); }
  // The pages kept from the last documents (KeepPages); cleared by BeginDoc.
  const std::vector<TPrintedPage>& Pages() const { return FPages; }

 private:
  struct Document;
  Windows::PRINTERDEVICE Device() const;
  // Opens the document's PDF surface and device context.
  void Start(Document& doc) const;
  void CheckNotPrinting() const;
  void CheckPrinting() const;
  void FinishPage();
  void Release();

  std::string FFileName;
  int FResolution = 300;
  double FPaperWidth = 210, FPaperHeight = 297;
  TPrinterOrientation FOrientation = poPortrait;
  double FUnprintableMargin = 0;
  int FJpegQuality = 90;
  bool FKeepPages = false;
  std::string FTitle;
  std::unique_ptr<Document> FDoc;
  bool FAborted = false;
  int FPageNumber = 0;
  std::unique_ptr<Graphics::TCanvas> FCanvas;
  std::vector<TPrintedPage> FPages;
};

// The application's printer: made on first use, destroyed at program exit.
TPrinter* Printer();

}  // namespace ZelPlatform::Printers
