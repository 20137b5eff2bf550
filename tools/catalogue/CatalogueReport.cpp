#include "CatalogueReport.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Printers.hpp"
#include "QuickRpt.hpp"
#include "SysUtils.hpp"
#include "Zelqrjpg.hpp"

namespace PhotoCatalogue {

namespace {

// The report image of the catalogue: names the record in a failure, or with skipDamaged prints an
// empty image for a record whose data is damaged and counts it.
class CatalogueImage : public Zelqrjpg::TQRDBJPEGImage {
 public:
  CatalogueImage(Classes::TComponent* owner, Catalogue& catalogue, const ReportSettings& settings)
      : TQRDBJPEGImage(owner), FCatalogue(catalogue), FSettings(settings) {}

  void Print(SysUtils::Integer OfsX, SysUtils::Integer OfsY) override {
    try {
      TQRDBJPEGImage::Print(OfsX, OfsY);
    } catch (const SysUtils::Exception& e) {
      if (!FSettings.skipDamaged) throw SysUtils::Exception(FCatalogue.CurrentRecord() + ": " + e.Message());
      if (FSettings.skipped) FSettings.skipped(FCatalogue.CurrentRecord() + " skipped: " + e.Message());
      ++Counts.skipped;
      Picture()->SetGraphic(nullptr);
      TQRImage::Print(OfsX, OfsY);
    }
    ++Counts.printed;
    if (FSettings.progress) FSettings.progress(FTotal ? static_cast<int>(Counts.printed * 100 / FTotal) : 100);
  }

  long long FTotal = 0;
  ReportCounts Counts;

 private:
  Catalogue& FCatalogue;
  const ReportSettings& FSettings;
};

// A temporary file for the printer, removed when it goes.
class TemporaryPdf {
 public:
  TemporaryPdf() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/zel-report-XXXXXX";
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
  TemporaryPdf pdf;
  const ReportCounts counts = PrintReport(catalogue, settings, pdf.Name());
  Classes::TFileStream in(pdf.Name(), Classes::fmOpenRead);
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
  const int imageHeight = bandHeight - 8;
  image->SetBounds(0, 4, imageHeight * 4 / 3, imageHeight);
  image->FTotal = catalogue.Table().RecordCount();
  auto* text = new QuickRpt::TQRDBText(report.get());
  text->SetParent(detail);
  text->SetDataSet(&catalogue.Table());
  text->SetDataField(settings.caption);
  text->Font()->SetSize(11);
  text->SetBounds(imageHeight * 4 / 3 + 16, 4, pageWidth - imageHeight * 4 / 3 - 16, 24);

  Printers::TPrinter printer;
  printer.SetFileName(pdfFile);
  printer.SetJpegQuality(settings.quality);
  printer.SetTitle(report->ReportTitle());
  report->PrintTo(&printer);
  return image->Counts;
}

}  // namespace PhotoCatalogue
