// zeldesign: a design-time host for packages. It loads a package, calls its registration as a
// design environment does, and works with the package's components on text forms.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "DB.hpp"
#include "DesignSession.hpp"
#include "Dialogs.hpp"
#include "SysUtils.hpp"

using namespace ZelPlatform;

using namespace Zeldesign;

namespace {

constexpr const char* kUsage = R"(Usage: zeldesign palette PACKAGE
       zeldesign check [OPTIONS] PACKAGE FORM
       zeldesign render [OPTIONS] PACKAGE FORM OUT.png
       zeldesign --help
       zeldesign --version

PACKAGE is the path of a package's shared library. zeldesign loads it and calls
its registration, as a design environment does when it installs a package.

zeldesign palette: one line per class the package puts on the component
  palette, PAGE<tab>CLASS, pages in the order first named, classes in the order
  registered.
zeldesign check: reads the text form FORM and writes it back to standard
  output; every property that could not be read is reported on standard error
  and makes the check fail.
zeldesign render: creates the form FORM as the form designer does and writes
  its picture to OUT.png.

The tables and queries of a form read their databases read-only: checking or
rendering a form changes no data and makes no database file, and a query that
would change data is refused. They read a bounded part of their rows.
)";

constexpr const char* kFooter = R"(
Messages the package shows (a registration it could not complete, say) go to
standard error. Exit status: 0 success, 1 failure, 2 usage error.
)";

// The options of check and render, declared on `parser` with the arguments into `positional`.
void DeclareFormCommand(CLI::App& parser, FormOptions& options, std::vector<std::string>& positional) {
  parser.set_help_flag();
  parser.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  parser.add_option("ARGS", positional);
  AddFormOptions(parser, options);
}

std::string UsageText() {
  FormOptions options;
  std::vector<std::string> positional;
  CLI::App parser;
  DeclareFormCommand(parser, options, positional);
  // The options' lines as CLI11 lays them out, without the group of the arguments.
  std::string lines = CLI::Formatter().make_groups(&parser, CLI::AppFormatMode::Normal);
  const std::string heading = "Options:\n";
  if (const std::size_t at = lines.find(heading); at != std::string::npos) lines = lines.substr(at + heading.size());
  return std::string(kUsage) + "\nOptions of check and render, limits against what a form holds:\n" + lines + kFooter;
}

int UsageFailure(const std::string& message) {
  std::fprintf(stderr, "zeldesign: %s\n\n%s", message.c_str(), UsageText().c_str());
  return 2;
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "zeldesign: %s\n", WithOptionNames(message).c_str());
  return 1;
}

// check and render: the options, set for the process, then the command on its arguments.
int RunFormCommand(int (*run)(const std::vector<std::string>&), const std::vector<std::string>& args) {
  FormOptions options;
  std::vector<std::string> positional;
  CLI::App parser;
  DeclareFormCommand(parser, options, positional);
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    parser.parse(reversed);
  } catch (const CLI::ParseError& e) {
    throw UsageError(e.what());
  }
  ApplyFormOptions(options);
  return run(positional);
}

}  // namespace

int main(int argc, char** argv) {
  // Boxes and dialogs of the package are shown on standard error, answered with their default.
  Dialogs::SetMessageBoxHandlerEx([](const std::string& text, const std::string& caption, int flags) {
    std::fprintf(stderr, "zeldesign: %s: %s\n", caption.c_str(), text.c_str());
    return Dialogs::DefaultButtonAnswer(flags);
  });
  Dialogs::SetMessageDlgHandler([](const std::string& msg, Dialogs::TMsgDlgType, Dialogs::TMsgDlgButtons, long) {
    std::fprintf(stderr, "zeldesign: %s\n", msg.c_str());
    return Dialogs::mrOk;
  });

  // Checking or rendering a form never writes: the data sets a form opens read their databases
  // read-only and make none (the form commands add their bounds).
  DB::SetDatabaseAccess({.ReadOnly = true});

  if (argc < 2) return UsageFailure("missing command");
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "--version" || command == "-V") {
    std::printf("zeldesign %s\n", ZELDESIGN_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(UsageText().c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  try {
    if (command == "palette") return RunPalette(args);
    if (command == "check") return RunFormCommand(RunCheck, args);
    if (command == "render") return RunFormCommand(RunRender, args);
    return UsageFailure("unknown command '" + command + "'");
  } catch (const UsageError& e) {
    return UsageFailure(e.what());
  } catch (const SysUtils::Exception& e) {
    return Failure(e.Message());
  } catch (const std::bad_alloc&) {
    return Failure("Out of memory");
  } catch (const std::exception& e) {
    return Failure(e.what());
  }
}
