/*
 * Turns drawing on a printer canvas into pages, written as a PDF stream, kept as records for
 * previews, or both. BeginDoc freezes the settings into a Document and gives its printer DC to the
 * canvas. Finishing a page takes the records gathered by that DC, plays them onto the PDF context
 * and optionally stores them. EndDoc or Abort then closes the output and drops the Document, whose
 * presence marks the printing state for the page size methods. Kept pages can later be replayed
 * onto an image surface, to become a bitmap or a PNG file.
 */
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "LazyCairo.hpp"
#include "PagePlayer.hpp"
#include "Printers.hpp"

using namespace ZelPlatform;

namespace ZelPlatform::Printers {

using namespace Windows;

namespace {

// Created on first use, so it can be set from other static initialisers whatever their order.
TPhotoEncoder& Encoder() {
  static TPhotoEncoder encoder;
  return encoder;
}

constexpr const char* kNotPrinting = "Printer is not currently printing";
constexpr const char* kPrinting = "Printing in progress";

// The printer's canvas draws only while a document is open.
class TPrinterCanvas : public Graphics::TCanvas {
 protected:
  void CreateHandle() override { throw EPrinter(kNotPrinting); }
};

void CheckCairo(cairo_status_t status, const char* what) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw EPrinter(SysUtils::Format("%s: %s", std::string(what), std::string(cairo_status_to_string(status))));
}

}  // namespace

void SetPhotoEncoder(TPhotoEncoder encoder) { Encoder() = std::move(encoder); }
const TPhotoEncoder& PhotoEncoder() { return Encoder(); }

// ---- The document being printed ----------------------------------------------------------------

struct TPrinter::Document {
  // The PDF stream holds this object's address as its closure, so a Document must stay at one
  // address: copying is deleted, and BeginDoc moves only the pointer to it.
  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document() {
    // The order matters: destroying an unfinished PDF surface still writes through Write, which
    // needs the file open.
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
    if (file) std::fclose(file);
    if (dc) DeleteDC(dc);
  }
  // Finishes the PDF; false when it could not be written completely.
  bool Finish() {
    bool ok = true;
    if (cr) {
      cairo_destroy(cr);
      cr = nullptr;
    }
    if (surface) {
      // Finishing pushes the rest of the PDF through Write, so the status and writeFailed are
      // final only after this call and must be read before the surface is destroyed.
      cairo_surface_finish(surface);
      ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && !writeFailed;
      cairo_surface_destroy(surface);
      surface = nullptr;
    }
    if (file) {
      // fclose stands first in the condition so that the file is closed even after an earlier
      // failure. It also flushes buffered data, so a full disk may show up only here.
      ok = std::fclose(file) == 0 && ok;
      file = nullptr;
    }
    return ok;
  }
  // Stream callback of the PDF surface. The failure is also remembered in writeFailed, which
  // FinishPage and Finish test beside cairo's own status.
  static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
    auto* doc = static_cast<Document*>(closure);
    if (std::fwrite(data, 1, length, doc->file) != length) {
      doc->writeFailed = true;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
  }

  PRINTERDEVICE device{};
  HDC dc = 0;
  std::FILE* file = nullptr;
  std::string fileName;
  bool writeFailed = false;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
};

// ---- Settings ----------------------------------------------------------------------------------

TPrinter::TPrinter() : FCanvas(std::make_unique<TPrinterCanvas>()) {}

TPrinter::~TPrinter() {
  // A document still open here was never completed, so its partial file is removed as well.
  if (Printing()) Abort();
}

void TPrinter::CheckNotPrinting() const {
  if (Printing()) throw EPrinter(kPrinting);
}

void TPrinter::CheckPrinting() const {
  if (!Printing()) throw EPrinter(kNotPrinting);
}

void TPrinter::SetFileName(const std::string& value) {
  CheckNotPrinting();
  FFileName = value;
}

void TPrinter::SetResolution(int value) {
  CheckNotPrinting();
  if (value != 300 && value != 600) throw EPrinter(SysUtils::Format("Printer resolution %d is not supported", value));
  FResolution = value;
}

void TPrinter::SetPaperSize(double widthMM, double heightMM) {
  CheckNotPrinting();
  // Written as a negated range test so that NaN, which fails each comparison, is rejected too.
  if (!(widthMM >= 10 && widthMM <= 2000 && heightMM >= 10 && heightMM <= 2000))
    throw EPrinter("Paper size out of range");
  FPaperWidth = widthMM;
  FPaperHeight = heightMM;
}

void TPrinter::SetOrientation(TPrinterOrientation value) {
  CheckNotPrinting();
  FOrientation = value;
}

void TPrinter::SetUnprintableMargin(double mm) {
  CheckNotPrinting();
  // Both margins must leave some paper on the shorter side, which is the same in either
  // orientation. On 210 x 297 mm paper the margin must be below 105 mm.
  if (!(mm >= 0 && 2 * mm < std::min(FPaperWidth, FPaperHeight))) throw EPrinter("Unprintable margin out of range");
  FUnprintableMargin = mm;
}

void TPrinter::SetJpegQuality(int value) {
  // Allowed during printing, unlike the other setters: FinishPage reads the quality for each page,
  // so a change already applies to the page in progress.
  if (value < 1 || value > 100) throw EPrinter(SysUtils::Format("JPEG quality %d is not between 1 and 100", value));
  FJpegQuality = value;
}

void TPrinter::SetKeepPages(bool value) {
  CheckNotPrinting();
  FKeepPages = value;
}

void TPrinter::SetTitle(const std::string& value) {
  CheckNotPrinting();
  FTitle = value;
}

PRINTERDEVICE TPrinter::Device() const {
  const bool landscape = FOrientation == poLandscape;
  const double w = landscape ? FPaperHeight : FPaperWidth, h = landscape ? FPaperWidth : FPaperHeight;
  // Millimetres to the nearest device pixel. At 600 pixels per inch, 210 mm gives 4960.6, so 4961;
  // a 5 mm margin gives 118, leaving a printable width of 4961 - 236 = 4725.
  auto pixels = [&](double mm) { return static_cast<int>(std::lround(mm * FResolution / 25.4)); };
  PRINTERDEVICE d;
  d.pixelsPerInchX = d.pixelsPerInchY = FResolution;
  d.physicalWidth = pixels(w);
  d.physicalHeight = pixels(h);
  d.offsetX = d.offsetY = pixels(FUnprintableMargin);
  d.width = d.physicalWidth - 2 * d.offsetX;
  d.height = d.physicalHeight - 2 * d.offsetY;
  return d;
}

int TPrinter::PageWidth() const { return FDoc ? FDoc->device.width : Device().width; }
int TPrinter::PageHeight() const { return FDoc ? FDoc->device.height : Device().height; }

HDC TPrinter::Handle() const {
  CheckPrinting();
  return FDoc->dc;
}

// ---- Documents ---------------------------------------------------------------------------------

void TPrinter::BeginDoc() {
  CheckNotPrinting();
  // Without a file name the document is still useful if its pages are kept: the records are then
  // collected and no PDF is made.
  if (FFileName.empty() && !FKeepPages) throw EPrinter("No output file is set for the printer");
  auto doc = std::make_unique<Document>();
  doc->device = Device();
  if (!FFileName.empty()) {
    doc->file = std::fopen(FFileName.c_str(), "wb");
    if (!doc->file)
      throw Classes::EFCreateError(
          SysUtils::Format("Cannot create file \"%s\". %s", FFileName, std::string(std::strerror(errno))));
    doc->fileName = FFileName;
  }
  try {
    // FDoc is assigned only after this succeeds, so a failed start leaves the printer not printing
    // and the previously kept pages intact.
    Start(*doc);
  } catch (...) {
    // Closes the file before it is removed by name.
    doc.reset();
    if (!FFileName.empty()) std::remove(FFileName.c_str());
    throw;
  }
  FPages.clear();
  FDoc = std::move(doc);
  FAborted = false;
  FPageNumber = 1;
  FCanvas->SetHandle(FDoc->dc);
}

void TPrinter::Start(Document& doc) const {
  if (doc.file) {
    // PDF surfaces are measured in points, 72 to the inch. At 600 pixels per inch a pixel is 0.12
    // points, so 4961 pixels become 595.32 points.
    const double points = 72.0 / FResolution;
    doc.surface = cairo_pdf_surface_create_for_stream(&Document::Write, &doc, doc.device.physicalWidth * points,
                                                      doc.device.physicalHeight * points);
    doc.cr = cairo_create(doc.surface);
    // cairo_create on a failed surface returns a context carrying that error, so this one check
    // covers both calls.
    CheckCairo(cairo_status(doc.cr), "Cannot start the PDF document");
    if (!FTitle.empty()) cairo_pdf_surface_set_metadata(doc.surface, CAIRO_PDF_METADATA_TITLE, FTitle.c_str());
    // User space is the printable area in device pixels.
    cairo_scale(doc.cr, points, points);
    // Comes after the scale, so the offsets count in device pixels.
    cairo_translate(doc.cr, doc.device.offsetX, doc.device.offsetY);
  }
  doc.dc = CreatePrinterDC(doc.device);
  if (!doc.dc) throw EPrinter("Cannot create the printer's device context");
}

// Ends the current page for both NewPage and EndDoc. On failure the whole document is aborted
// before the exception goes on, so FDoc is gone and callers must not continue.
void TPrinter::FinishPage() {
  // The canvas selects its objects again on the next page.
  FCanvas->SetHandle(0);
  std::vector<std::uint8_t> records = TakePrinterPage(FDoc->dc);
  try {
    if (FDoc->cr) {
      // Declared outside PlayPage so that the page's bitmaps live until cairo_show_page has
      // emitted the page.
      std::vector<detail::SurfaceHolder> bitmaps;
      const detail::PlayOptions options{&Encoder(), FJpegQuality, &bitmaps};
      // Showing a page does not reset the graphics state, so save and restore keep this page's
      // clip and transformation from reaching the next one.
      cairo_save(FDoc->cr);
      detail::PlayPage(FDoc->cr, records.data(), records.size(), options);
      cairo_restore(FDoc->cr);
      cairo_show_page(FDoc->cr);
      CheckCairo(cairo_status(FDoc->cr), "Cannot write the page");
      if (FDoc->writeFailed) throw Classes::EWriteError(SysUtils::Format("Cannot write to \"%s\"", FDoc->fileName));
    }
  } catch (...) {
    Abort();
    throw;
  }
  if (FKeepPages)
    FPages.push_back(
        TPrintedPage{std::move(records), FDoc->device.physicalWidth, FDoc->device.physicalHeight, FResolution});
}

void TPrinter::NewPage() {
  CheckPrinting();
  FinishPage();
  ++FPageNumber;
  FCanvas->SetHandle(FDoc->dc);
}

void TPrinter::EndDoc() {
  CheckPrinting();
  FinishPage();
  // Copied because Release destroys the Document that holds the name.
  const std::string file = FDoc->fileName;
  const bool ok = FDoc->Finish();
  Release();
  if (!ok) {
    std::remove(file.c_str());
    throw Classes::EWriteError(SysUtils::Format("Cannot write to \"%s\"", file));
  }
}

void TPrinter::Abort() {
  CheckPrinting();
  const std::string file = FDoc->fileName;
  Release();
  if (!file.empty()) std::remove(file.c_str());
  FAborted = true;
}

void TPrinter::Release() {
  // A fresh canvas for the next document, so that no font, pen or brush outlives this one.
  FCanvas = std::make_unique<TPrinterCanvas>();
  // The DC goes with the Document, so the old canvas is replaced before this while its DC still
  // exists.
  FDoc.reset();
  FPageNumber = 0;
}

TPrinter* Printer() {
  static std::unique_ptr<TPrinter> printer = std::make_unique<TPrinter>();
  return printer.get();
}

// ---- Previews ----------------------------------------------------------------------------------

namespace {

// The page drawn on a white RGB24 surface at `pixelsPerInch`.
cairo_surface_t* RenderSurface(const TPrintedPage& page, int pixelsPerInch) {
  // The page's own resolution is tested too, since it is the divisor below.
  if (pixelsPerInch < 10 || pixelsPerInch > 1200 || page.pixelsPerInch <= 0)
    throw EPrinter(SysUtils::Format("Preview resolution %d is not supported", pixelsPerInch));
  const double scale = static_cast<double>(pixelsPerInch) / page.pixelsPerInch;
  // A 4961 pixel wide page recorded at 600 and shown at 96 has scale 0.16 and becomes 794 pixels.
  // The lower bound of 1 keeps a tiny page from rounding to an empty surface.
  const int w = std::max(1, static_cast<int>(std::lround(page.width * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(page.height * scale)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, scale, scale);
  try {
    const detail::PlayOptions options{nullptr, 90};
    detail::PlayPage(cr, page.records.data(), page.records.size(), options);
  } catch (...) {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    throw;
  }
  // Read before the context is destroyed, as drawing errors are collected there; the surface has
  // its own reference and outlives it.
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    CheckCairo(status, "Cannot render the page");
  }
  cairo_surface_flush(surface);
  return surface;
}

// Releases the rendered surface on each way out, including the exceptions thrown by its users
// below.
struct SurfaceHolder {
  cairo_surface_t* surface;
  ~SurfaceHolder() { cairo_surface_destroy(surface); }
};

}  // namespace

// The caller owns the returned bitmap.
Graphics::TBitmap* RenderPage(const TPrintedPage& page, int pixelsPerInch) {
  SurfaceHolder holder{RenderSurface(page, pixelsPerInch)};
  const int w = cairo_image_surface_get_width(holder.surface), h = cairo_image_surface_get_height(holder.surface);
  BITMAPINFO info{};
  // The negative height marks the rows as top-down, matching cairo's row order.
  info.bmiHeader = BITMAPINFOHEADER{40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  // cairo's RGB24 rows are 32-bit blue, green, red, unused: a top-down 32-bit DIB when the stride matches.
  const int stride = cairo_image_surface_get_stride(holder.surface);
  if (stride != 4 * w) throw EPrinter("Unexpected preview surface layout");
  const HDC screen = GetDC(0);
  const HBITMAP handle = CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, cairo_image_surface_get_data(holder.surface),
                                        &info, DIB_RGB_COLORS);
  ReleaseDC(0, screen);
  if (!handle) throw SysUtils::EOutOfMemory();
  auto bitmap = std::make_unique<Graphics::TBitmap>();
  bitmap->SetHandle(handle);
  return bitmap.release();
}

void SavePageToPng(const TPrintedPage& page, int pixelsPerInch, const std::string& fileName) {
  SurfaceHolder holder{RenderSurface(page, pixelsPerInch)};
  if (cairo_surface_write_to_png(holder.surface, fileName.c_str()) != CAIRO_STATUS_SUCCESS)
    throw EPrinter(SysUtils::Format("Cannot write the page to \"%s\"", fileName));
}

}  // namespace ZelPlatform::Printers
