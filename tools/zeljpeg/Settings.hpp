// The codec settings that zeljpeg's commands take from the command line: the decode options and the
// encode options, declared on a command, checked once the line is parsed, and applied to a
// decompressor or a compressor. Names follow the reference tools where they have the option
// (--colors, --onepass, --nosmooth, --dct int|fast|float, --restart N|NB); this program's earlier
// names stay as aliases.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CommandLine.hpp"
#include "Metafile.hpp"
#include "ToolOptions.hpp"
#include "Zeljpeg.hpp"

namespace ZeljpegTool {

constexpr long long kIntMax = 2147483647LL;

// Which options a command takes: decode and encode take all of theirs; convert takes both sets
// less what it chooses itself (the output type comes from the display) and --dct and --buffer once
// for both components.
enum class OptionSet { Own, ForConvert };

// The decode options. (The limits against hostile pictures are the command line's, DecodingLimits.hpp.)
struct DecodeSettings {
  std::optional<Zeljpeg::TJPEGOutputType> type;
  ZelPlatform::SysUtils::Integer colours = 64;
  bool onePass = false;
  J_DITHER_MODE dither = JDITHER_FS;
  J_DCT_METHOD dct = JDCT_ISLOW;
  bool noFancyUpsampling = false;
  bool noBlockSmoothing = false;
  std::optional<std::pair<unsigned, unsigned>> scale;
  std::optional<ZelPlatform::SysUtils::Integer> buffer;
  std::optional<ZelPlatform::SysUtils::Integer> trace;
};

void AddDecodeOptions(CLI::App& command, DecodeSettings& s, OptionSet set);
// The command line's limits against hostile pictures as the decompressor's own settings (they are
// also set process-wide, for every other decoder of the command).
void ApplyLimits(Zeljpeg::TJPEGFileDecompressor& d);
// --display 32|24|16|8|4|1: the depth of the display the pictures are made for, into `display`.
void AddDisplayOption(CLI::App& command, ZelPlatform::Windows::DisplayMode& display, const std::string& description);
// After parsing: the checks between decode options. `coloursUnused` and `quantizeUnused` are empty
// when the output uses the colour count (--colors) and is quantized (--onepass, --dither), else
// they say when it would ("unless ...").
void CheckDecodeOptions(const CLI::App& command, const std::string& coloursUnused, const std::string& quantizeUnused);
// The settings held by the component (not the output type nor the scale, which a command applies).
void ApplyDecodeSettings(Zeljpeg::TJPEGFileDecompressor& d, const DecodeSettings& s);

// A metafile's frame as large as its header says can be: refused before its bitmap is asked for,
// beyond the process's picture pixel limit or beyond what a bitmap can hold.
void CheckRenderSize(ZelPlatform::SysUtils::Integer width, ZelPlatform::SysUtils::Integer height);

// Runs `f`, which may render a metafile through the codec's helpers: a playback stopped by its
// bounds fails with the bound's own message instead of the helpers' error code.
template <class F>
auto NamingPlaybackBounds(F&& f) {
  try {
    return f();
  } catch (const ZelPlatform::SysUtils::Exception&) {
    const std::string refusal = ZelPlatform::Windows::EnhMetaFilePlaybackRefusal();
    if (refusal.empty()) throw;
    throw ZelPlatform::SysUtils::Exception(refusal);
  }
}

struct Marker {
  int number;  // the n of APPn
  std::string file;
  std::vector<unsigned char> data;
};

struct EncodeSettings {
  ZelPlatform::SysUtils::Integer quality = 75;
  bool grayscale = false, progressive = false, optimize = false;
  Zeljpeg::TJPEGSubsampling sample = Zeljpeg::ss2x2;  // --sample, as cjpeg's
  std::optional<ZelPlatform::SysUtils::Cardinal> restartMCUs;
  std::optional<ZelPlatform::SysUtils::Integer> restartRows;
  ZelPlatform::SysUtils::Integer smooth = 0;
  J_DCT_METHOD dct = JDCT_ISLOW;
  std::optional<std::string> comment;
  std::optional<std::array<unsigned, 3>> density;
  bool noJfif = false, abbreviated = false;
  std::vector<Marker> markers;
  std::optional<ZelPlatform::SysUtils::Integer> buffer;
};

void AddEncodeOptions(CLI::App& command, EncodeSettings& s, OptionSet set);
// The names of the encode options, for the checks of what has an effect.
const std::vector<const char*>& EncodeOptionNames();
// Reads the marker files; a missing or oversized one raises.
void ReadMarkerFiles(EncodeSettings& s);
// Every setting, the markers written from OnWriteMarkers included.
void ApplyEncodeSettings(Zeljpeg::TJPEGFileCompressor& c, const EncodeSettings& s);

}  // namespace ZeljpegTool
