// zeldesign check PACKAGE FORM: reads a text form with the package loaded, as the form designer
// does, and writes it back to standard output; each property that could not be read is reported
// on standard error and fails the check.
#include <cstdio>
#include <memory>

#include "Classes.hpp"
#include "DesignSession.hpp"

using namespace ZelPlatform;

namespace Zeldesign {

int RunCheck(const std::vector<std::string>& args) {
  if (args.size() != 2) throw UsageError("check takes two arguments: PACKAGE FORM");
  const DesignSession session(args[0]);
  const std::string& formFile = args[1];
  int unread = 0;
  std::unique_ptr<Classes::TComponent> form;
  try {
    form = ReadDesignForm(ReadTextFile(formFile), [&](const std::string& message) {
      std::fprintf(stderr, "zeldesign: %s: %s\n", formFile.c_str(), WithOptionNames(message).c_str());
      ++unread;
      return true;
    });
  } catch (const Classes::EParserError& e) {
    std::fprintf(stderr, "zeldesign: %s: %s\n", formFile.c_str(), WithOptionNames(e.Message()).c_str());
    return 1;
  }
  const std::string written = Classes::WriteComponentText(form.get());
  std::fwrite(written.data(), 1, written.size(), stdout);
  if (std::fflush(stdout) != 0) return 1;
  if (unread == 0) return 0;
  std::fprintf(stderr, "zeldesign: %s: %d %s could not be read\n", formFile.c_str(), unread,
               unread == 1 ? "property" : "properties");
  return 1;
}

}  // namespace Zeldesign
