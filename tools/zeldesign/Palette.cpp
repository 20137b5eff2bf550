// zeldesign palette PACKAGE: the package's classes on the component palette, in palette order.
#include <cstdio>

#include "Classes.hpp"
#include "DesignSession.hpp"

using namespace ZelPlatform;

namespace Zeldesign {

int RunPalette(const std::vector<std::string>& args) {
  if (args.size() != 1) throw UsageError("palette takes one argument: PACKAGE");
  const DesignSession session(args[0]);
  for (const Classes::TPaletteEntry& e : Classes::ComponentPalette())
    if (e.Module == session.Module()) std::printf("%s\t%s\n", e.Page.c_str(), e.ComponentClass->Name.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace Zeldesign
