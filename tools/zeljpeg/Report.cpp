// zeljpeg report: a catalogue printed to PDF through the report engine, one detail band per record
// with the report JPEG image element and the record's caption beside it.
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "Catalogue.hpp"
#include "CatalogueReport.hpp"
#include "CommandLine.hpp"
#include "Commands.hpp"
#include "Console.hpp"
#include "Files.hpp"
#include "Photo.hpp"
#include "Settings.hpp"
#include "SysUtils.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

namespace {

// Held by shared pointer from DefineReport on, because the option callbacks and the returned run
// function use it after that function has returned.
struct ReportOptions {
  CatalogueArgs catalogue;
  std::string output;
  LinkPolicy links = LinkPolicy::Refuse;
  PhotoCatalogue::ReportSettings report;
  bool autoOrient = true;
};

// Checks the output name before anything is opened, then lets WriteReport pull records from the
// catalogue into the output stream. Commit comes last, so an exception from the report leaves the
// output uncommitted.
int RunReport(ReportOptions& o) {
  if (o.output != "-") {
    const std::string ext = SysUtils::ExtractFileExt(o.output);
    // The comparison ignores case, so "album.PDF" passes; "-" has no extension and skips the test.
    if (!SysUtils::SameText(ext, ".pdf")) throw UsageError("OUTPUT '" + o.output + "' does not end in .pdf");
  }
  OutputFile out(o.output, o.links);
  Catalogue catalogue(o.catalogue, false);
  Console console(!o.catalogue.quiet);
  // Gives the report's decompressor the tool's limits and the orientation choice, which
  // WriteReport has no other parameter for.
  o.report.prepare = [&o](Zeljpeg::TJPEGFileDecompressor& decompressor) {
    ApplyLimits(decompressor);
    decompressor.AutoOrient = o.autoOrient;
  };
  // This callback and the next hold a reference to the local console, so they are of use only
  // while this call runs.
  o.report.progress = [&console](int percent) { console.Progress(percent); };
  o.report.skipped = [&console](const std::string& message) { console.Warning(message); };

  const PhotoCatalogue::ReportCounts counts = PhotoCatalogue::WriteReport(catalogue, o.report, out.Stream());
  console.Complete();
  out.Commit();
  // Goes to standard error, since standard output may be carrying the PDF. Skipped records do not
  // change the exit code of 0.
  if (counts.skipped)
    std::fprintf(stderr, "zeljpeg: %lld damaged record%s skipped\n", counts.skipped, counts.skipped == 1 ? "" : "s");
  return 0;
}

}  // namespace

CommandRun DefineReport(CLI::App& command) {
  auto o = std::make_shared<ReportOptions>();
  AddCatalogueArgs(command, o->catalogue, false);
  command.add_option("OUTPUT", o->output, "the PDF file to write, - for standard output")->required();
  command.add_option("--caption", o->report.caption, "the field printed beside each image (default name)");
  command.add_option("--title", o->report.title, "the report's title (default: the database's file name)");
  AddInteger(
      command, "--per-page", 1, 20, [o](long long v) { o->report.perPage = static_cast<int>(v); },
      "records on a page (default 6)");
  AddInteger(
      command, "--quality", 1, 100, [o](long long v) { o->report.quality = static_cast<int>(v); },
      "JPEG quality of the photographs in the PDF (default 90)");
  AddInteger(
      command, "--dpi", 1, 600, [o](long long v) { o->report.dpi = static_cast<int>(v); },
      "print photographs at no more than N pixels per inch (default 300, the printer's resolution)");
  // The setting is stored the other way round from the flag: giving --stretch turns proportional
  // off.
  command.add_flag_callback(
      "--stretch", [o] { o->report.proportional = false; },
      "stretch each photograph to its box (by default it keeps its proportions, centred in the box)");
  command.add_flag("--skip-damaged", o->report.skipDamaged, "print an empty image for a damaged record and go on");
  AddNoAutoOrientOption(command, o->autoOrient);
  command.add_flag_callback(
      "--follow-links", [o] { o->links = LinkPolicy::Follow; }, "write the file that a symbolic link OUTPUT names");
  return [o] { return RunReport(*o); };
}

}  // namespace ZeljpegTool
