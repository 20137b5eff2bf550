// What the programs' command lines share (CLI11): usage errors, integer options checked with the
// programs' messages, and the limits against hostile pictures, with their options and defaults,
// set process-wide so that they bound every decoder of the program, also those of components it
// did not create itself (a form's, a loaded package's).
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <stdexcept>
#include <string>

#include "SysUtils.hpp"

namespace ToolOptions {

// A malformed command line: exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole of `text` as a decimal number in [min, max], else a UsageError naming `option`.
long long ParseInteger(const std::string& option, const std::string& text, long long min, long long max);

// An integer option NAME in [min, max] whose value goes through `store`.
template <class Store>
CLI::Option* AddInteger(CLI::App& command, const std::string& name, long long min, long long max, Store store,
                        const std::string& description) {
  const std::string option = name.substr(0, name.find(','));
  return command
      .add_option_function<std::string>(
          name, [option, min, max, store](const std::string& text) { store(ParseInteger(option, text, min, max)); },
          description)
      ->type_name(std::to_string(min) + ".." + std::to_string(max));
}

// The limits against hostile pictures, on by default on the command line (the components' and the
// platform's own defaults are off).
struct PictureLimits {
  ZelPlatform::SysUtils::Int64 maxPixels = ZelPlatform::SysUtils::Int64{1} << 28;
  ZelPlatform::SysUtils::Integer maxScans = 100;  // progressive files in the wild have about 10
  bool strict = false;
  std::optional<ZelPlatform::SysUtils::Int64> maxMemoryKB;
  // Bounds on the playback of a metafile: painted pixels as a multiple of its area, points of a path.
  ZelPlatform::SysUtils::Integer maxMetafilePaint = 32;
  ZelPlatform::SysUtils::Integer maxPathPoints = 100000;
};

// --max-pixels, --max-scans, --strict, --max-memory, --max-metafile-paint and --max-path-points.
void AddLimitOptions(CLI::App& command, PictureLimits& limits);
// Sets the limits for every picture the process reads: the platform's loaders, metafile playback
// and the decoders of every component (ZelPlatform::Windows::SetPictureMaxPixels, SetPictureDecoderLimits).
void ApplyProcessLimits(const PictureLimits& limits);
// A message of the components or the platform with the setting it says to raise named by the
// option that sets it ("raise MaxScans" becomes "raise --max-scans").
std::string WithLimitOptions(std::string message);

}  // namespace ToolOptions
