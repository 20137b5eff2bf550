// zeldesign check PACKAGE FORM: reads a text form with the package loaded and writes it back to
// standard output; what could not be read is reported on standard error.
#include <cstdio>
#include <memory>

#include "Classes.hpp"
#include "DesignSession.hpp"

namespace Zeldesign {

int RunCheck(const std::vector<std::string>& args) {
  if (args.size() != 2) throw UsageError("check takes two arguments: PACKAGE FORM");
  const DesignSession session(args[0]);
  const std::string text = ReadTextFile(args[1]);
  std::unique_ptr<Classes::TComponent> root;
  try {
    root.reset(Classes::ReadComponentTextNew(text, nullptr));
  } catch (const Classes::EParserError& e) {
    std::fprintf(stderr, "zeldesign: %s: %s\n", args[1].c_str(), e.Message().c_str());
    return 1;
  }
  const std::string written = Classes::WriteComponentText(root.get());
  std::fwrite(written.data(), 1, written.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace Zeldesign
