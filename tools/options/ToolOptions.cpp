/*
 * Turns command-line text into picture limits and hands them to the platform. AddLimitOptions
 * registers options whose values pass through ParseInteger into a PictureLimits;
 * ApplyProcessLimits, called after parsing, copies that struct into the process-wide settings.
 * WithLimitOptions works the other way, rewording failure messages so that they name the options.
 */
#include "ToolOptions.hpp"

#include <charconv>
#include <utility>

#include "Metafile.hpp"
#include "PixelSize.hpp"

using namespace ZelPlatform;

namespace ToolOptions {

namespace {
constexpr long long kIntMax = 2147483647LL;
constexpr long long kMaxLimit = 1LL << 53;
constexpr PictureLimits kDefaults;

// A default as the help shows it: a large power of two as 2^K.
std::string Default(long long value) {
  if (value == 0) return "none";
  // Powers below 2^20 stay decimal, so 100000 prints as is while 1 << 28 prints as 2^28. The loop
  // stops at 62, the highest bit a positive long long can hold.
  for (int k = 20; k < 63; ++k)
    if (value == 1LL << k) return "2^" + std::to_string(k);
  return std::to_string(value);
}
}  // namespace

long long ParseInteger(const std::string& option, const std::string& text, long long min, long long max) {
  long long value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // std::from_chars takes a minus sign but no plus, so a leading plus is skipped here.
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  // Digits too large for long long still reach the end of the text, so they pass this test and get
  // the range message below; "12x" stops early and fails here.
  if (text.empty() || ec == std::errc::invalid_argument || end != last)
    throw UsageError(option + ": '" + text + "' is not a whole number");
  if (ec == std::errc::result_out_of_range || value < min || value > max)
    throw UsageError(option + ": " + text + " is outside " + std::to_string(min) + ".." + std::to_string(max));
  return value;
}

// The callbacks keep a reference to the struct, so it must outlive the command's parsing.
void AddLimitOptions(CLI::App& command, PictureLimits& s) {
  AddInteger(
      command, "--max-pixels", 0, kMaxLimit, [&s](long long v) { s.maxPixels = v; },
      "refuse a picture of more pixels than N (default " + Default(kDefaults.maxPixels) + "; 0: no limit)");
  AddInteger(
      command, "--max-scans", 0, kIntMax, [&s](long long v) { s.maxScans = static_cast<SysUtils::Integer>(v); },
      "refuse a JPEG of more scans than N (default " + Default(kDefaults.maxScans) + "; 0: no limit)");
  command.add_flag("--strict", s.strict, "a corrupt-data warning of the codec is a failure");
  // Dividing by 1024 keeps the later conversion to bytes at or below 2^53.
  AddInteger(
      command, "--max-memory", 0, kMaxLimit / 1024, [&s](long long v) { s.maxMemoryKB = v; },
      "the codec's memory limit in kilobytes (default none)");
  AddInteger(
      command, "--max-metafile-paint", 0, kIntMax,
      [&s](long long v) { s.maxMetafilePaint = static_cast<SysUtils::Integer>(v); },
      "stop a metafile that paints more than N times its area (default " + Default(kDefaults.maxMetafilePaint) +
          "; 0: no limit)");
  AddInteger(
      command, "--max-path-points", 0, kIntMax,
      [&s](long long v) { s.maxPathPoints = static_cast<SysUtils::Integer>(v); },
      "stop a metafile at a path of more than N points (default " + Default(kDefaults.maxPathPoints) +
          "; 0: no limit)");
}

void ApplyProcessLimits(const PictureLimits& s) {
  Windows::SetPictureMaxPixels(s.maxPixels);
  // An unset memory limit is passed as 0.
  Windows::SetPictureDecoderLimits({s.maxScans, s.strict, s.maxMemoryKB ? *s.maxMemoryKB * 1024 : 0});
  Windows::SetEnhMetaFilePlaybackLimits(
      {static_cast<Windows::DWORD>(s.maxMetafilePaint), static_cast<Windows::DWORD>(s.maxPathPoints)});
}

std::string WithLimitOptions(std::string message) {
  for (const auto& [setting, option] :
       {std::pair{"raise MaxPixels", "raise --max-pixels"}, std::pair{"raise MaxScans", "raise --max-scans"},
        std::pair{"raise PictureMaxPixels", "raise --max-pixels"}, std::pair{"raise PictureMaxScans", "raise --max-scans"},
        std::pair{"raise MetafilePaintedAreas", "raise --max-metafile-paint"},
        std::pair{"raise MetafilePathPoints", "raise --max-path-points"}}) {
    // Only the first occurrence is replaced. Including "raise " in the key keeps MaxPixels from
    // matching inside PictureMaxPixels.
    const std::size_t at = message.find(setting);
    if (at != std::string::npos) message.replace(at, std::string(setting).size(), option);
  }
  return message;
}

}  // namespace ToolOptions
