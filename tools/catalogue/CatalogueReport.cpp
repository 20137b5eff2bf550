/*
 * Lays out a report over the catalogue's table, with a title band and a detail band, and prints it
 * to a PDF file. PrintReport builds the elements with the report as their owner, and PrintTo then
 * drives the run, reaching CatalogueImage::Print for each record. There the photograph is decoded
 * near its printed size, fitted into FBox, shrunk if still too large and printed, while Counts
 * gathers the result. FBox and FTotal must be set before printing starts. WriteReport does the
 * same through a temporary file, which it copies to a stream.
 */
#include "CatalogueReport.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Printers.hpp"
#include "QuickRpt.hpp"
#include "SysUtils.hpp"
#include "Zeljpeg.hpp"
#include "Zelqrjpg.hpp"

using namespace ZelPlatform;

namespace PhotoCatalogue {

namespace {

// The report image of the catalogue: names the record in a failure, or with skipDamaged prints an
// empty image for a record whose data is damaged and counts it.
class CatalogueImage : public Zelqrjpg::TQRDBJPEGImage {
 public:
  CatalogueImage(Classes::TComponent* owner, Catalogue& catalogue, const ReportSettings& settings)
      : TQRDBJPEGImage(owner), FCatalogue(catalogue), FSettings(settings) {}

  void Print(SysUtils::Integer OfsX, SysUtils::Integer OfsY) override {
    // The progress call stays outside the try, so an exception from that callback is not taken for
    // a damaged record.
    try {
      PrintInBox(OfsX, OfsY);
    } catch (const SysUtils::Exception& e) {
      // PrintInBox restores the bounds only at its end, so a failure can leave them shrunk to one
      // photograph; the box is put back before the error goes on or the empty image is printed.
      SetBounds(FBox.Left, FBox.Top, FBox.Width(), FBox.Height());
      if (!FSettings.skipDamaged) throw SysUtils::Exception(FCatalogue.CurrentRecord() + ": " + e.Message());
      if (FSettings.skipped) FSettings.skipped(FCatalogue.CurrentRecord() + " skipped: " + e.Message());
      ++Counts.skipped;
      // Clears the picture, so that a damaged record cannot show a photograph loaded earlier.
      Picture()->SetGraphic(nullptr);
      TQRImage::Print(OfsX, OfsY);
    }
    // A skipped record counts as printed too, so the percentage still advances: with FTotal 8 the
    // third record reports 3 * 100 / 8 = 37, damaged or not. An FTotal of 0 reports 100 instead of
    // dividing by zero.
    ++Counts.printed;
    if (FSettings.progress) FSettings.progress(FTotal ? static_cast<int>(Counts.printed * 100 / FTotal) : 100);
  }

  long long FTotal = 0;
  ReportCounts Counts;
  Graphics::TRect FBox;  // where the designer put the image, in the form's pixels

 private:
  // The photograph the largest it can be in the box with its proportions (or the whole box),
  // centred there, at no more than settings.dpi pixels per inch.
  void PrintInBox(SysUtils::Integer OfsX, SysUtils::Integer OfsY) {
    SetBounds(FBox.Left, FBox.Top, FBox.Width(), FBox.Height());
    const Graphics::TRect box = PrintRect(OfsX, OfsY);
    // The report lays out in the form's pixels, 96 to the inch.
    const double toPixels = FSettings.dpi / 96.0;
    // Decoded at the smallest scale not below the pixels the box takes at that resolution.
    LoadPictureAt([&](SysUtils::Integer w, SysUtils::Integer h) {
      // At 300 dpi toPixels is 3.125, so a fitted width of 212 asks the decoder for 662 pixels.
      const Graphics::TRect fitted = Fit(box, w, h);
      return std::pair{std::max(1, static_cast<int>(fitted.Width() * toPixels)),
                       std::max(1, static_cast<int>(fitted.Height() * toPixels))};
    });
    Graphics::TGraphic* graphic = Picture()->Graphic();
    if (graphic && !graphic->Empty()) {
      const Graphics::TRect at = Fit(FBox, graphic->Width(), graphic->Height());
      SetBounds(at.Left, at.Top, at.Width(), at.Height());
      const Graphics::TRect printed = PrintRect(OfsX, OfsY);
      const int most[2] = {std::max(1, static_cast<int>(printed.Width() * toPixels)),
                           std::max(1, static_cast<int>(printed.Height() * toPixels))};
      auto* bitmap = dynamic_cast<Graphics::TBitmap*>(graphic);
      // The decoded bitmap may still exceed the limit, as the codec has only certain scales. Each
      // side is cut to its own limit and never enlarged; a graphic that is no TBitmap is printed
      // as loaded.
      if (bitmap && (bitmap->Width() > most[0] || bitmap->Height() > most[1])) {
        const std::unique_ptr<Graphics::TBitmap> smaller(
            Zeljpeg::ReSizeBitmap(bitmap, std::min(bitmap->Width(), most[0]), std::min(bitmap->Height(), most[1])));
        Picture()->SetGraphic(smaller.get());
      }
    }
    TQRImage::Print(OfsX, OfsY);
    SetBounds(FBox.Left, FBox.Top, FBox.Width(), FBox.Height());
  }

  // Inside `box`, a picture of width x height: with settings.proportional the largest rectangle of
  // its proportions, centred; otherwise the box.
  Graphics::TRect Fit(const Graphics::TRect& box, SysUtils::Integer width, SysUtils::Integer height) const {
    if (!FSettings.proportional || width <= 0 || height <= 0) return box;
    // The tighter side sets the scale: 3000 x 2000 in a box of 400 x 300 takes min(0.133, 0.15),
    // giving 400 x 267 with 16 left above. Adding 0.5 rounds to the nearest pixel, and the minimum
    // of 1 keeps a very thin picture from vanishing.
    const double scale = std::min(static_cast<double>(box.Width()) / width, static_cast<double>(box.Height()) / height);
    const int w = std::max(1, static_cast<int>(width * scale + 0.5));
    const int h = std::max(1, static_cast<int>(height * scale + 0.5));
    return Graphics::Bounds(box.Left + (box.Width() - w) / 2, box.Top + (box.Height() - h) / 2, w, h);
  }

  // Both are references, so the catalogue and the settings must outlive the image.
  Catalogue& FCatalogue;
  const ReportSettings& FSettings;
};

// A temporary file for the printer, removed when it goes.
class TemporaryPdf {
 public:
  TemporaryPdf() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/zel-report-XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable copy ending in a null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw SysUtils::Exception("cannot make a temporary file in " + pattern.substr(0, pattern.rfind('/')));
    ::close(fd);
    FName = name.data();
  }
  ~TemporaryPdf() { ::unlink(FName.c_str()); }
  TemporaryPdf(const TemporaryPdf&) = delete;
  TemporaryPdf& operator=(const TemporaryPdf&) = delete;
  const std::string& Name() const { return FName; }

 private:
  std::string FName;
};

}  // namespace

ReportCounts WriteReport(Catalogue& catalogue, const ReportSettings& settings, Classes::TStream& output) {
  // Declared before the input stream, so the stream is closed first and the file removed after it.
  // A report that fails throws before output receives a byte.
  TemporaryPdf pdf;
  const ReportCounts counts = PrintReport(catalogue, settings, pdf.Name());
  Classes::TFileStream in(pdf.Name(), Classes::fmOpenRead);
  // A count of 0 copies the whole source from its start.
  output.CopyFrom(&in, 0);
  return counts;
}

ReportCounts PrintReport(Catalogue& catalogue, const ReportSettings& settings, const std::string& pdfFile) {
  const std::string& table = catalogue.Args().table;
  if (!catalogue.Table().FindField(settings.caption))
    throw SysUtils::Exception("table '" + table + "' has no field '" + settings.caption + "'");

  auto report = std::make_unique<QuickRpt::TQuickRep>(catalogue.Owner());
  report->SetDataSet(&catalogue.Table());
  report->SetReportTitle(settings.title.empty() ? FileNameOf(catalogue.Args().database) : settings.title);
  const int margins = 2 * 38;  // 10 mm at the form's 96 pixels per inch
  const int pageHeight = static_cast<int>(report->Page()->Length() * 96 / 25.4) - margins;
  const int pageWidth = static_cast<int>(report->Page()->Width() * 96 / 25.4) - margins;

  auto* title = new QuickRpt::TQRBand(report.get());
  title->SetParent(report.get());
  title->SetBandType(QuickRpt::rbTitle);
  title->SetHeight(40);
  auto* heading = new QuickRpt::TQRLabel(report.get());
  heading->SetParent(title);
  heading->SetBounds(0, 4, pageWidth, 32);
  heading->SetCaption(report->ReportTitle());
  heading->Font()->SetSize(16);

  auto* detail = new QuickRpt::TQRBand(report.get());
  detail->SetParent(report.get());
  detail->SetBandType(QuickRpt::rbDetail);
  // The title's 40 pixels are taken off first, so the first page has room for perPage records as
  // well. On a page 297 mm long, pageHeight is 1122 - 76 = 1046, and 6 per page gives 1006 / 6 =
  // 167. The minimum of 24 means that a large perPage puts fewer records on a page than asked.
  const int bandHeight = std::max(24, (pageHeight - 40) / std::max(1, settings.perPage));
  detail->SetHeight(bandHeight);
  auto* image = new CatalogueImage(report.get(), catalogue, settings);
  image->SetParent(detail);
  image->SetDataSet(&catalogue.Table());
  auto* decompressor = new Zeljpeg::TJPEGFileDecompressor(report.get());
  if (settings.prepare) settings.prepare(*decompressor);
  image->SetJPEGDecompressor(decompressor);
  image->SetDataField(catalogue.Args().field);
  image->SetStretch(true);
  image->SetCenter(true);
  // Leaves 4 pixels above and below the 4:3 box: a band of 167 gives a box 212 x 159, with the
  // caption starting at 228.
  const int imageHeight = bandHeight - 8;
  image->FBox = Graphics::Bounds(0, 4, imageHeight * 4 / 3, imageHeight);
  image->SetBounds(0, 4, imageHeight * 4 / 3, imageHeight);
  image->FTotal = catalogue.Table().RecordCount();
  auto* text = new QuickRpt::TQRDBText(report.get());
  text->SetParent(detail);
  text->SetDataSet(&catalogue.Table());
  text->SetDataField(settings.caption);
  text->Font()->SetSize(11);
  text->SetBounds(imageHeight * 4 / 3 + 16, 4, pageWidth - imageHeight * 4 / 3 - 16, 24);

  // Checked before the printer is given pdfFile, so a bad resolution leaves an existing file as it
  // was.
  if (settings.dpi < 1 || settings.dpi > 600)
    throw SysUtils::Exception("the report's resolution " + std::to_string(settings.dpi) + " is not 1 to 600");
  Printers::TPrinter printer;
  printer.SetResolution(settings.dpi > 300 ? 600 : 300);
  printer.SetFileName(pdfFile);
  printer.SetJpegQuality(settings.quality);
  printer.SetTitle(report->ReportTitle());
  report->PrintTo(&printer);
  return image->Counts;
}

}  // namespace PhotoCatalogue
