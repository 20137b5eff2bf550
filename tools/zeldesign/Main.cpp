// zeldesign: a design-time host for packages. It loads a package, calls its registration as a
// design environment does, and works with the package's components on text forms.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "DB.hpp"
#include "DesignSession.hpp"
#include "Dialogs.hpp"
#include "SysUtils.hpp"

using namespace Zeldesign;

namespace {

const char* UsageText() {
  return R"(Usage: zeldesign palette PACKAGE
       zeldesign check PACKAGE FORM
       zeldesign render PACKAGE FORM OUT.png
       zeldesign --help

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

Messages the package shows (a registration it could not complete, say) go to
standard error. Exit status: 0 success, 1 failure, 2 usage error.
)";
}

int UsageFailure(const std::string& message) {
  std::fprintf(stderr, "zeldesign: %s\n\n%s", message.c_str(), UsageText());
  return 2;
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "zeldesign: %s\n", message.c_str());
  return 1;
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
  // read-only and make none.
  DB::SetDatabaseAccess({.ReadOnly = true});

  if (argc < 2) return UsageFailure("missing command");
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(UsageText(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  try {
    if (command == "palette") return RunPalette(args);
    if (command == "check") return RunCheck(args);
    if (command == "render") return RunRender(args);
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
