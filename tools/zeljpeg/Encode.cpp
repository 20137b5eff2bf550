// zeljpeg encode: a Windows bitmap file to a JPEG file.
#include <cstdio>
#include <memory>
#include <optional>

#include "BitmapFile.hpp"
#include "CommandLine.hpp"
#include "Commands.hpp"
#include "Console.hpp"
#include "Files.hpp"
#include "Zeljpeg.hpp"

namespace ZeljpegTool {

namespace {

struct Marker {
  int number;  // the n of APPn
  std::string file;
  std::vector<unsigned char> data;
};

struct EncodeOptions {
  std::string input, output;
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
  bool quiet = false;
};

constexpr long long kIntMin = -2147483647LL - 1, kIntMax = 2147483647LL;
constexpr std::size_t kMaxMarkerPayload = 65533;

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

Marker ParseMarker(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon + 1 == text.size())
    throw UsageError("--marker: '" + text + "' is not of the form N:FILE");
  return {static_cast<int>(ParseInteger("--marker", text.substr(0, colon), 0, 15)), text.substr(colon + 1), {}};
}

std::optional<EncodeOptions> ParseEncode(const std::vector<std::string>& args) {
  static const std::vector<OptionSpec> specs = {
      {"--quality", true}, {"--grayscale", false}, {"--progressive", false}, {"--optimize", false},
      {"--restart", true}, {"--restart-rows", true}, {"--smooth", true},     {"--dct", true},
      {"--comment", true}, {"--density", true},      {"--no-jfif", false},   {"--abbreviated", false},
      {"--marker", true},  {"--buffer", true},       {"--quiet", false}};
  const ParsedArgs parsed = ParseArgs(args, specs);
  if (parsed.help) return std::nullopt;
  EncodeOptions o;
  for (const auto& [name, value] : parsed.options) {
    if (name == "--quality") o.quality = static_cast<SysUtils::Integer>(ParseInteger(name, value, 0, 100));
    else if (name == "--grayscale") o.grayscale = true;
    else if (name == "--progressive") o.progressive = true;
    else if (name == "--optimize") o.optimize = true;
    else if (name == "--restart") o.restart = static_cast<SysUtils::Cardinal>(ParseInteger(name, value, 0, 65535));
    else if (name == "--restart-rows") o.restartRows = static_cast<SysUtils::Integer>(ParseInteger(name, value, 0, 65535));
    else if (name == "--smooth") o.smooth = static_cast<SysUtils::Integer>(ParseInteger(name, value, 0, 100));
    else if (name == "--dct") {
      static const J_DCT_METHOD methods[] = {JDCT_ISLOW, JDCT_IFAST, JDCT_FLOAT};
      o.dct = methods[ParseChoice(name, value, {"islow", "ifast", "float"})];
    } else if (name == "--comment") o.comment = value;
    else if (name == "--density") o.density = ParseDensity(value);
    else if (name == "--no-jfif") o.noJfif = true;
    else if (name == "--abbreviated") o.abbreviated = true;
    else if (name == "--marker") o.markers.push_back(ParseMarker(value));
    else if (name == "--buffer") o.buffer = static_cast<SysUtils::Integer>(ParseInteger(name, value, kIntMin, kIntMax));
    else if (name == "--quiet") o.quiet = true;
  }
  ExpectPositional(parsed, 2, "INPUT and OUTPUT");
  o.input = parsed.positional[0];
  o.output = parsed.positional[1];
  return o;
}

void ApplySettings(Zeljpeg::TJPEGFileCompressor& c, const EncodeOptions& o) {
  c.SetQuality(o.quality);
  c.GrayscaleOutput = o.grayscale;
  c.ProgressiveJPEG = o.progressive;
  c.Setcinfooptimize_coding(o.optimize);
  if (o.restart) c.Setcinforestart_interval(*o.restart);
  if (o.restartRows) c.Setcinforestart_in_rows(*o.restartRows);
  c.Setcinfosmoothing_factor(o.smooth);
  c.Setcinfodct_method(o.dct);
  if (o.comment) c.Comment = *o.comment;
  if (o.density) {
    c.Setcinfodensity_unit(static_cast<SysUtils::Byte>((*o.density)[0]));
    c.SetcinfoX_density(static_cast<SysUtils::Word>((*o.density)[1]));
    c.SetcinfoY_Density(static_cast<SysUtils::Word>((*o.density)[2]));
  }
  if (o.noJfif) c.Setcinfowrite_JFIF_header(false);
  c.WriteAllTables = !o.abbreviated;
  if (o.buffer) c.SetBufSize(*o.buffer);
}

}  // namespace

int RunEncode(const std::vector<std::string>& args) {
  std::optional<EncodeOptions> parsed = ParseEncode(args);
  if (!parsed) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  EncodeOptions& o = *parsed;

  // Everything that can fail before the JPEG is written is done before the output is created.
  for (Marker& m : o.markers) {
    m.data = ReadWholeFile(m.file);
    if (m.data.size() > kMaxMarkerPayload)
      throw SysUtils::Exception("Marker file " + m.file + " holds " + std::to_string(m.data.size()) +
                                " bytes, more than the 65533 of one marker");
  }
  Graphics::TDIB dib;
  {
    std::unique_ptr<Classes::TStream> in = OpenInput(o.input);
    dib = Graphics::ReadBitmapFile(*in);
  }

  Console console(!o.quiet);
  Zeljpeg::TJPEGFileCompressor c(nullptr);
  ApplySettings(c, o);
  c.OnWarning = Zeljpeg::TWarningEvent::Callable([&](const std::string& text) { console.Warning(text); });
  if (console.BarShown())
    c.OnProgressReport = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { console.Progress(c.PercentDone()); });
  if (!o.markers.empty())
    c.OnWriteMarkers = Classes::TNotifyEvent::Callable([&](Classes::TObject*) {
      for (const Marker& m : o.markers)
        c.WriteMarker(0xE0 + m.number, m.data.data(), static_cast<SysUtils::Cardinal>(m.data.size()));
    });

  OutputFile out(o.output);
  c.SaveDIBitmapToStream(&out.Stream(), *reinterpret_cast<const Windows::BITMAPINFO*>(dib.Info.data()),
                         dib.Bits.data());
  console.Complete();
  out.Commit();
  return 0;
}

}  // namespace ZeljpegTool
