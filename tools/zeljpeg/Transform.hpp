// zeljpeg transform's work, for the commands that transform JPEG data: the options with the
// reference tool's meanings, and the transform of JPEG bytes in memory.
#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.hpp"
#include "Console.hpp"
#include "SysUtils.hpp"

namespace ZeljpegTool {

enum class Copy { None, Comments, All };

struct Crop {
  long long width = 0, height = 0, x = 0, y = 0;
};

struct TransformOptions {
  FileArgs files;
  int op = TJXOP_NONE;
  std::string opOption;  // the option that chose it, for the refusal of a second one
  std::optional<Crop> crop;
  bool perfect = false, trim = false, grayscale = false, progressive = false, optimize = false;
  bool autoOrient = false;
  Copy copy = Copy::Comments;  // as the reference tool
};

// `jpeg` transformed as `o` says (its files aside); failures raise ZelPlatform::SysUtils::Exception, a
// JPEG beyond the process's picture limits is refused first, a codec warning goes to `console`
// unless the process's strict warnings (--strict) make it a failure.
std::vector<std::uint8_t> TransformJpeg(const std::vector<std::uint8_t>& jpeg, const TransformOptions& o, Console& console);

}  // namespace ZeljpegTool
