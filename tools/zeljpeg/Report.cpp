// zeljpeg report: a catalogue printed to PDF through the report engine, one detail band per record
// with the report JPEG image element and the record's caption beside it.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "Catalogue.hpp"
#include "CommandLine.hpp"
#include "Commands.hpp"
#include "Console.hpp"
#include "Files.hpp"
#include "Printers.hpp"
#include "QuickRpt.hpp"
#include "Settings.hpp"
#include "SysUtils.hpp"
#include "Zelqrjpg.hpp"

namespace ZeljpegTool {

namespace {

struct ReportOptions {
  CatalogueArgs catalogue;
  std::string output;
  LinkPolicy links = LinkPolicy::Refuse;
  std::string caption = "name";
  std::string title;
  int perPage = 6;
  int quality = 90;
  bool skipDamaged = false;
  DecodeSettings limits;
};

// The report image of the catalogue: names the record in a failure, or with --skip-damaged prints
// an empty image for a record whose data is damaged and counts it.
class CatalogueImage : public Zelqrjpg::TQRDBJPEGImage {
 public:
  CatalogueImage(Classes::TComponent* owner, Catalogue& catalogue, bool skipDamaged, Console& console)
      : TQRDBJPEGImage(owner), FCatalogue(catalogue), FSkipDamaged(skipDamaged), FConsole(console) {}

  void Print(SysUtils::Integer OfsX, SysUtils::Integer OfsY) override {
    try {
      TQRDBJPEGImage::Print(OfsX, OfsY);
    } catch (const SysUtils::Exception& e) {
      if (!FSkipDamaged) throw SysUtils::Exception(FCatalogue.CurrentRecord() + ": " + e.Message());
      FConsole.Warning(FCatalogue.CurrentRecord() + " skipped: " + e.Message());
      ++FSkipped;
      Picture()->SetGraphic(nullptr);
      TQRImage::Print(OfsX, OfsY);
    }
    ++FPrinted;
    FConsole.Progress(FTotal ? static_cast<int>(FPrinted * 100 / FTotal) : 100);
  }

  long long FTotal = 0;
  long long FPrinted = 0;
  long long FSkipped = 0;

 private:
  Catalogue& FCatalogue;
  bool FSkipDamaged;
  Console& FConsole;
};

// A temporary file for the printer, removed when it goes.
class TemporaryPdf {
 public:
  TemporaryPdf() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/zeljpeg-report-XXXXXX";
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

int RunReport(ReportOptions& o) {
  if (o.output != "-") {
    const std::string ext = SysUtils::ExtractFileExt(o.output);
    if (!SysUtils::SameText(ext, ".pdf")) throw UsageError("OUTPUT '" + o.output + "' does not end in .pdf");
  }
  OutputFile out(o.output, o.links);
  Catalogue catalogue(o.catalogue, false);
  DB::TField* caption = catalogue.Table().FindField(o.caption);
  if (!caption) throw SysUtils::Exception("table '" + o.catalogue.table + "' has no field '" + o.caption + "'");
  Console console(!o.catalogue.quiet);

  auto report = std::make_unique<QuickRpt::TQuickRep>(catalogue.Owner());
  report->SetDataSet(&catalogue.Table());
  report->SetReportTitle(o.title.empty() ? FileNameOf(o.catalogue.database) : o.title);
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
  const int bandHeight = std::max(24, (pageHeight - 40) / o.perPage);
  detail->SetHeight(bandHeight);
  auto* image = new CatalogueImage(report.get(), catalogue, o.skipDamaged, console);
  image->SetParent(detail);
  image->SetDataSet(&catalogue.Table());
  auto* decompressor = new Zeljpeg::TJPEGFileDecompressor(report.get());
  ApplyLimits(*decompressor, o.limits);
  image->SetJPEGDecompressor(decompressor);
  image->SetDataField(o.catalogue.field);
  image->SetStretch(true);
  image->SetCenter(true);
  const int imageHeight = bandHeight - 8;
  image->SetBounds(0, 4, imageHeight * 4 / 3, imageHeight);
  image->FTotal = catalogue.Table().RecordCount();
  auto* text = new QuickRpt::TQRDBText(report.get());
  text->SetParent(detail);
  text->SetDataSet(&catalogue.Table());
  text->SetDataField(o.caption);
  text->Font()->SetSize(11);
  text->SetBounds(imageHeight * 4 / 3 + 16, 4, pageWidth - imageHeight * 4 / 3 - 16, 24);

  TemporaryPdf pdf;
  Printers::TPrinter printer;
  printer.SetFileName(pdf.Name());
  printer.SetJpegQuality(o.quality);
  printer.SetTitle(report->ReportTitle());
  report->PrintTo(&printer);
  console.Complete();
  {
    Classes::TFileStream in(pdf.Name(), Classes::fmOpenRead);
    out.Stream().CopyFrom(&in, 0);
  }
  out.Commit();
  if (image->FSkipped)
    std::fprintf(stderr, "zeljpeg: %lld damaged record%s skipped\n", image->FSkipped, image->FSkipped == 1 ? "" : "s");
  return 0;
}

}  // namespace

CommandRun DefineReport(CLI::App& command) {
  auto o = std::make_shared<ReportOptions>();
  AddCatalogueArgs(command, o->catalogue, false);
  command.add_option("OUTPUT", o->output, "the PDF file to write, - for standard output")->required();
  command.add_option("--caption", o->caption, "the field printed beside each image (default name)");
  command.add_option("--title", o->title, "the report's title (default: the database's file name)");
  AddInteger(
      command, "--per-page", 1, 20, [o](long long v) { o->perPage = static_cast<int>(v); },
      "records on a page (default 6)");
  AddInteger(
      command, "--quality", 1, 100, [o](long long v) { o->quality = static_cast<int>(v); },
      "JPEG quality of the photographs in the PDF (default 90)");
  command.add_flag("--skip-damaged", o->skipDamaged, "print an empty image for a damaged record and go on");
  AddLimitOptions(command, o->limits);
  command.add_flag_callback(
      "--follow-links", [o] { o->links = LinkPolicy::Follow; }, "write the file that a symbolic link OUTPUT names");
  return [o] { return RunReport(*o); };
}

}  // namespace ZeljpegTool
