// zeldesign render PACKAGE FORM OUT.png: the form as the form designer shows it, as a PNG file.
#include "DesignSession.hpp"

namespace Zeldesign {

int RunRender(const std::vector<std::string>& args) {
  if (args.size() != 3) throw UsageError("render takes three arguments: PACKAGE FORM OUT.png");
  throw SysUtils::Exception("render is not available: this platform has no forms yet");
}

}  // namespace Zeldesign
