#include "Settings.hpp"

#include "Files.hpp"

namespace ZeljpegTool {

namespace {

constexpr std::size_t kMaxMarkerPayload = 65533;

std::pair<unsigned, unsigned> ParseScale(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) throw UsageError("--scale: '" + text + "' is not of the form M/N");
  const auto num = ParseInteger("--scale", text.substr(0, slash), 1, 65535);
  const auto denom = ParseInteger("--scale", text.substr(slash + 1), 1, 65535);
  return {static_cast<unsigned>(num), static_cast<unsigned>(denom)};
}

J_DCT_METHOD ParseDct(const std::string& name, const std::string& value) {
  static const J_DCT_METHOD methods[] = {JDCT_ISLOW, JDCT_IFAST, JDCT_FLOAT};
  return methods[ParseChoice(name, value, {"islow", "ifast", "float"})];
}

std::array<unsigned, 3> ParseDensity(const std::string& text) {
  std::array<std::string, 3> parts;
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t comma = text.find(',', start);
    if ((i < 2) != (comma != std::string::npos)) throw UsageError("--density: '" + text + "' is not of the form UNIT,X,Y");
    parts[static_cast<std::size_t>(i)] = text.substr(start, i < 2 ? comma - start : std::string::npos);
    start = comma + 1;
  }
  return {static_cast<unsigned>(ParseInteger("--density", parts[0], 0, 2)),
          static_cast<unsigned>(ParseInteger("--density", parts[1], 1, 65535)),
          static_cast<unsigned>(ParseInteger("--density", parts[2], 1, 65535))};
}

// One COM segment holds at most 65533 bytes; the compressor skips a longer comment without a word.
std::string ParseComment(const std::string& text) {
  if (text.size() > kMaxMarkerPayload)
    throw UsageError("--comment: " + std::to_string(text.size()) + " bytes, more than the 65533 of one marker");
  return text;
}

Marker ParseMarker(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon + 1 == text.size())
    throw UsageError("--marker: '" + text + "' is not of the form N:FILE");
  return {static_cast<int>(ParseInteger("--marker", text.substr(0, colon), 0, 15)), text.substr(colon + 1), {}};
}

}  // namespace

const std::vector<OptionSpec>& DecodeOptionSpecs() {
  static const std::vector<OptionSpec> specs = {
      {"--output", true}, {"--colours", true}, {"--one-pass", false}, {"--dither", true},
      {"--dct", true},    {"--no-fancy-upsampling", false},       {"--no-block-smoothing", false},
      {"--scale", true},  {"--buffer", true},  {"--trace", true}};
  return specs;
}

bool TakeDecodeOption(const std::string& name, const std::string& value, DecodeSettings& s) {
  if (name == "--output") {
    static const Zeljpeg::TJPEGOutputType types[] = {Zeljpeg::jp24bit, Zeljpeg::jp8bit, Zeljpeg::jp4bit,
                                                     Zeljpeg::jpGrayscale};
    s.type = types[ParseChoice(name, value, {"24bit", "8bit", "4bit", "grayscale"})];
  } else if (name == "--colours") {
    s.colours = static_cast<SysUtils::Integer>(ParseInteger(name, value, kIntMin, kIntMax));
  } else if (name == "--one-pass") {
    s.onePass = true;
  } else if (name == "--dither") {
    static const J_DITHER_MODE modes[] = {JDITHER_FS, JDITHER_ORDERED, JDITHER_NONE};
    s.dither = modes[ParseChoice(name, value, {"fs", "ordered", "none"})];
  } else if (name == "--dct") {
    s.dct = ParseDct(name, value);
  } else if (name == "--no-fancy-upsampling") {
    s.fancyUpsampling = false;
  } else if (name == "--no-block-smoothing") {
    s.blockSmoothing = false;
  } else if (name == "--scale") {
    s.scale = ParseScale(value);
  } else if (name == "--buffer") {
    // The source buffer holds at least the two bytes of the end marker put in at a premature end.
    s.buffer = static_cast<SysUtils::Integer>(ParseInteger(name, value, 2, kIntMax));
  } else if (name == "--trace") {
    s.trace = static_cast<SysUtils::Integer>(ParseInteger(name, value, kIntMin, kIntMax));
  } else {
    return false;
  }
  return true;
}

void ApplyDecodeSettings(Zeljpeg::TJPEGFileDecompressor& d, const DecodeSettings& s) {
  d.ColoursIn8bitMode = s.colours;
  d.TwoPassQuantize = !s.onePass;
  d.DitherMode = s.dither;
  d.DCTMethod = s.dct;
  d.DoFancyUpSampling = s.fancyUpsampling;
  d.DoBlockSmoothing = s.blockSmoothing;
  if (s.buffer) d.SetBufSize(*s.buffer);
  if (s.trace) d.SetTraceLevel(*s.trace);
}

const std::vector<OptionSpec>& EncodeOptionSpecs() {
  static const std::vector<OptionSpec> specs = {
      {"--quality", true}, {"--grayscale", false}, {"--progressive", false}, {"--optimize", false},
      {"--restart", true}, {"--restart-rows", true}, {"--smooth", true},     {"--dct", true},
      {"--comment", true}, {"--density", true},      {"--no-jfif", false},   {"--abbreviated", false},
      {"--marker", true},  {"--buffer", true}};
  return specs;
}

bool TakeEncodeOption(const std::string& name, const std::string& value, EncodeSettings& s) {
  if (name == "--quality") s.quality = static_cast<SysUtils::Integer>(ParseInteger(name, value, 0, 100));
  else if (name == "--grayscale") s.grayscale = true;
  else if (name == "--progressive") s.progressive = true;
  else if (name == "--optimize") s.optimize = true;
  else if (name == "--restart") s.restart = static_cast<SysUtils::Cardinal>(ParseInteger(name, value, 0, 65535));
  else if (name == "--restart-rows") s.restartRows = static_cast<SysUtils::Integer>(ParseInteger(name, value, 0, 65535));
  else if (name == "--smooth") s.smooth = static_cast<SysUtils::Integer>(ParseInteger(name, value, 0, 100));
  else if (name == "--dct") s.dct = ParseDct(name, value);
  else if (name == "--comment") s.comment = ParseComment(value);
  else if (name == "--density") s.density = ParseDensity(value);
  else if (name == "--no-jfif") s.noJfif = true;
  else if (name == "--abbreviated") s.abbreviated = true;
  else if (name == "--marker") s.markers.push_back(ParseMarker(value));
  else if (name == "--buffer") s.buffer = static_cast<SysUtils::Integer>(ParseInteger(name, value, 1, kIntMax));
  else return false;
  return true;
}

void ReadMarkerFiles(EncodeSettings& s) {
  for (Marker& m : s.markers) {
    m.data = ReadWholeFile(m.file);
    if (m.data.size() > kMaxMarkerPayload)
      throw SysUtils::Exception("Marker file " + m.file + " holds " + std::to_string(m.data.size()) +
                                " bytes, more than the 65533 of one marker");
  }
}

void ApplyEncodeSettings(Zeljpeg::TJPEGFileCompressor& c, const EncodeSettings& s) {
  c.SetQuality(s.quality);
  c.GrayscaleOutput = s.grayscale;
  c.ProgressiveJPEG = s.progressive;
  c.Setcinfooptimize_coding(s.optimize);
  if (s.restart) c.Setcinforestart_interval(*s.restart);
  if (s.restartRows) c.Setcinforestart_in_rows(*s.restartRows);
  c.Setcinfosmoothing_factor(s.smooth);
  c.Setcinfodct_method(s.dct);
  if (s.comment) c.Comment = *s.comment;
  if (s.density) {
    c.Setcinfodensity_unit(static_cast<SysUtils::Byte>((*s.density)[0]));
    c.SetcinfoX_density(static_cast<SysUtils::Word>((*s.density)[1]));
    c.SetcinfoY_Density(static_cast<SysUtils::Word>((*s.density)[2]));
  }
  if (s.noJfif) c.Setcinfowrite_JFIF_header(false);
  c.WriteAllTables = !s.abbreviated;
  if (s.buffer) c.SetBufSize(*s.buffer);
  if (!s.markers.empty()) {
    const std::vector<Marker>* markers = &s.markers;
    Zeljpeg::TJPEGFileCompressor* compressor = &c;
    c.OnWriteMarkers = Classes::TNotifyEvent::Callable([markers, compressor](Classes::TObject*) {
      for (const Marker& m : *markers)
        compressor->WriteMarker(0xE0 + m.number, m.data.data(), static_cast<SysUtils::Cardinal>(m.data.size()));
    });
  }
}

}  // namespace ZeljpegTool
