/*
 * Wraps the run of a command whose name is in a fixed list, so that one static set of limits, tied
 * to that command's options, is applied first; other runs pass through unchanged.
 */
#include "DecodingLimits.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace ZeljpegTool {

namespace {

constexpr std::array<std::string_view, 9> kReadingPictures = {"decode", "encode", "convert", "transform", "import",
                                                              "show",   "set",    "rotate",  "report"};

ToolOptions::PictureLimits& Limits() {
  static ToolOptions::PictureLimits limits;
  return limits;
}

}  // namespace

bool TakesDecodingLimits(const std::string& command) {
  return std::find(kReadingPictures.begin(), kReadingPictures.end(), command) != kReadingPictures.end();
}

CommandRun WithDecodingLimits(const std::string& name, CLI::App& command, CommandRun run) {
  if (!TakesDecodingLimits(name)) return run;
  ToolOptions::AddLimitOptions(command, Limits());
  return [run = std::move(run)] {
    // Read when the command runs, not when it is defined, so parsed values are used.
    ToolOptions::ApplyProcessLimits(Limits());
    return run();
  };
}

const ToolOptions::PictureLimits& DecodingLimits() { return Limits(); }

}  // namespace ZeljpegTool
