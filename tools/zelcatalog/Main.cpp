// zelcatalog DB [TABLE]: a photo catalogue made by `zeljpeg import`, in a window on the X server.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "CatalogueForm.hpp"
#include "ConsoleDialogs.hpp"
#include "SysUtils.hpp"
#include "ToolOptions.hpp"
#include "XWindows.hpp"

using namespace ZelPlatform;

namespace Zelcatalog {

namespace {

using ToolOptions::UsageError;

struct Options {
  PhotoCatalogue::CatalogueArgs catalogue;
  std::string report;   // --report; empty: next to the database
  std::string display;  // --display; empty: DISPLAY
  bool autoOrient = true;  // --no-auto-orient: the stored pixels
  ToolOptions::PictureLimits limits;
  int dpi = PhotoCatalogue::ReportSettings{}.dpi;  // --dpi: Print's photographs at most this many pixels per inch
  bool stretch = false;                            // --stretch: Print stretches each photograph to its box
};

constexpr const char* kFooter = R"(Move with the navigator, a click on the grid or the keys: Left/Right one record,
Up/Down one row of the grid, PageUp/PageDown a page of it, Home/End the first and
the last record; the current record's panel is marked in the grid. Escape cancels
the edit of the current record (a pasted picture not yet posted) and does nothing
else; Ctrl+Q closes the window. Copy, Cut and Paste (or Ctrl+C,
Ctrl+X and Ctrl+V) work on the large image through the desktop clipboard; the
navigator's post button writes a pasted picture into the table as JPEG data, and
its delete takes a second click. Closing the window with a pasted picture not yet
posted asks whether to post it (default No: it is dropped), in a dialog window in
front of the catalogue's. Print writes the report that 'zeljpeg report' makes (with
--dpi and --stretch as there), by default into DB's folder as NAME-TABLE.pdf (NAME:
DB's file name without its extension). The status line at the bottom says what each action did. The
limits against hostile pictures are zeljpeg's, with its defaults: they apply to
the records' images, the report and what is pasted.
Exit status: 0 when the window is closed, 1 on failure ("zelcatalog: MESSAGE"),
2 on a usage error.)";

int UsageFailure(const std::string& message) {
  std::fprintf(stderr, "zelcatalog: %s\nTry 'zelcatalog --help'.\n", message.c_str());
  return 2;
}

std::string DefaultReportFile(const PhotoCatalogue::CatalogueArgs& args) {
  // A server's database has no folder: the report goes to the current one.
  if (DB::IsServerDatabaseName(args.database)) return DB::DatabaseShortName(args.database) + "-" + args.table + ".pdf";
  const std::filesystem::path database(args.database);
  return (database.parent_path() / (database.stem().string() + "-" + args.table + ".pdf")).string();
}

// The event loop: until the window is closed. A failure while the window handles an event (a
// navigator button on a record whose data cannot be decoded, say) is shown and the loop goes on; a
// broken connection to the X server ends the program.
void RunWindow(TCatalogueForm& form) {
  Forms::TApplication* app = Forms::Application();
  std::string last;
  while (form.Visible() && form.XWindow() && app->WindowsInUse()) {
    try {
      if (form.CloseIfAsked()) continue;
      app->HandleMessage();
    } catch (const XWindows::EWindowSystemError&) {
      throw;
    } catch (const SysUtils::Exception& e) {
      const std::string message = ToolOptions::WithLimitOptions(e.Message());
      if (message != last) std::fprintf(stderr, "zelcatalog: %s\n", message.c_str());
      form.ReportFailure(message);
      last = message;
      // What failed may fail again at once: give the window's own events their turn.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

int Run(const Options& o) {
  if (o.catalogue.table.empty()) throw UsageError("TABLE is empty");
  if (o.catalogue.field.empty()) throw UsageError("--field is empty");
  if (o.catalogue.nameField.empty()) throw UsageError("--name-field is empty");
  FormSettings settings;
  settings.reportFile = o.report.empty() ? DefaultReportFile(o.catalogue) : o.report;
  if (!SysUtils::SameText(SysUtils::ExtractFileExt(settings.reportFile), ".pdf"))
    throw UsageError("--report '" + settings.reportFile + "' does not end in .pdf");
  settings.report.caption = o.catalogue.nameField;
  settings.report.dpi = o.dpi;
  settings.report.proportional = !o.stretch;
  settings.autoOrient = o.autoOrient;
  settings.report.prepare = [upright = o.autoOrient](Zeljpeg::TJPEGFileDecompressor& d) { d.AutoOrient = upright; };
  // Every decoder of the program, the controls' shared one, the report's and the clipboard's, is
  // bound by the limits.
  ToolOptions::ApplyProcessLimits(o.limits);

  PhotoCatalogue::Catalogue catalogue(o.catalogue, false);
  if (!catalogue.Name())
    throw SysUtils::Exception("table '" + o.catalogue.table + "' has no field '" + o.catalogue.nameField + "'");
  Forms::Application()->UseWindows(o.display);

  TCatalogueForm* created = nullptr;
  Forms::Application()->CreateForm(created);
  // The form goes before the catalogue it shows.
  std::unique_ptr<TCatalogueForm> form(created);
  form->Open(catalogue, settings);
  form->Show();
  RunWindow(*form);
  form->ConfirmPendingEdit();
  form.reset();
  Forms::Application()->CloseWindows();
  return 0;
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
  Options o;
  o.catalogue.table = "photos";
  CLI::App app(
      "zelcatalog: a photo catalogue made by 'zeljpeg import', in a window: a grid of the photographs, "
      "the current one large with its name, a navigator, printing to PDF and the clipboard.",
      "zelcatalog");
  app.footer(kFooter);
  app.set_version_flag("--version", std::string("zelcatalog ") + ZELCATALOG_VERSION);
  app.option_defaults()->disable_flag_override()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("DB", o.catalogue.database, "the SQLite database file, or a PostgreSQL URI (postgresql://...)")
      ->required();
  app.add_option("TABLE", o.catalogue.table, "the table of photographs (default photos)");
  app.add_option("--field", o.catalogue.field, "the BLOB field of the images (default image)");
  app.add_option("--name-field", o.catalogue.nameField, "the field of the names (default name)");
  app.add_option("--report", o.report, "the PDF file that Print writes (default: DB's folder, NAME-TABLE.pdf)")
      ->type_name("FILE");
  // Print's report is zeljpeg report's: the same options for it.
  ToolOptions::AddInteger(
      app, "--dpi", 1, 600, [&o](long long v) { o.dpi = static_cast<int>(v); },
      "Print puts photographs at no more than N pixels per inch (default 300, the printer's resolution)");
  app.add_flag("--stretch", o.stretch,
               "Print stretches each photograph to its box (by default it keeps its proportions, centred in the box)");
  app.add_option("--display", o.display, "the X display (default: the DISPLAY variable)")->type_name("NAME");
  app.add_flag_callback(
      "--no-auto-orient", [&o] { o.autoOrient = false; },
      "show and print the stored pixels (by default photographs stand upright, as their EXIF orientation says)");
  ToolOptions::AddLimitOptions(app, o.limits);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion& e) {
    std::printf("%s\n", e.what());
    return 0;
  } catch (const CLI::ParseError& e) {
    return UsageFailure(e.what());
  } catch (const UsageError& e) {
    return UsageFailure(e.what());
  }
  try {
    return Run(o);
  } catch (const UsageError& e) {
    return UsageFailure(e.what());
  } catch (const SysUtils::Exception& e) {
    std::fprintf(stderr, "zelcatalog: %s\n", ToolOptions::WithLimitOptions(e.Message()).c_str());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "zelcatalog: Out of memory\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelcatalog: %s\n", e.what());
  }
  return 1;
}

}  // namespace Zelcatalog

int main(int argc, char** argv) {
  // Comes before the command line is handled, so it is in force before the form installs its own
  // message box handler.
  ZelTools::ShowDialogsOnStandardError("zelcatalog");
  return Zelcatalog::RunCommandLine(argc, argv);
}
