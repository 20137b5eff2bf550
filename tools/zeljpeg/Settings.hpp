// The codec settings that zeljpeg's commands take from the command line: the decode options and the
// encode options, each parsed one at a time and applied to a decompressor or a compressor.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CommandLine.hpp"
#include "Zeljpeg.hpp"

namespace ZeljpegTool {

constexpr long long kIntMin = -2147483647LL - 1, kIntMax = 2147483647LL;

struct DecodeSettings {
  std::optional<Zeljpeg::TJPEGOutputType> type;
  SysUtils::Integer colours = 64;
  bool onePass = false;
  J_DITHER_MODE dither = JDITHER_FS;
  J_DCT_METHOD dct = JDCT_ISLOW;
  bool fancyUpsampling = true;
  bool blockSmoothing = true;
  std::optional<std::pair<unsigned, unsigned>> scale;
  std::optional<SysUtils::Integer> buffer;
  std::optional<SysUtils::Integer> trace;
};

// The decode options (--quiet not among them).
const std::vector<OptionSpec>& DecodeOptionSpecs();
// Takes `name` into `s` when it is a decode option; false when it is not one.
bool TakeDecodeOption(const std::string& name, const std::string& value, DecodeSettings& s);
// The settings held by the component (not the output type nor the scale, which a command applies).
void ApplyDecodeSettings(Zeljpeg::TJPEGFileDecompressor& d, const DecodeSettings& s);

struct Marker {
  int number;  // the n of APPn
  std::string file;
  std::vector<unsigned char> data;
};

struct EncodeSettings {
  SysUtils::Integer quality = 75;
  bool grayscale = false, progressive = false, optimize = false;
  std::optional<SysUtils::Cardinal> restart;
  std::optional<SysUtils::Integer> restartRows;
  SysUtils::Integer smooth = 0;
  J_DCT_METHOD dct = JDCT_ISLOW;
  std::optional<std::string> comment;
  std::optional<std::array<unsigned, 3>> density;
  bool noJfif = false, abbreviated = false;
  std::vector<Marker> markers;
  std::optional<SysUtils::Integer> buffer;
};

// The encode options (--quiet not among them).
const std::vector<OptionSpec>& EncodeOptionSpecs();
bool TakeEncodeOption(const std::string& name, const std::string& value, EncodeSettings& s);
// Reads the marker files; a missing or oversized one raises.
void ReadMarkerFiles(EncodeSettings& s);
// Every setting, the markers written from OnWriteMarkers included.
void ApplyEncodeSettings(Zeljpeg::TJPEGFileCompressor& c, const EncodeSettings& s);

}  // namespace ZeljpegTool
