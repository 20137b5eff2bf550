// zeljpeg encode: a Windows bitmap file to a JPEG file.
#include <cstdio>
#include <memory>
#include <optional>

#include "BitmapFile.hpp"
#include "CommandLine.hpp"
#include "Commands.hpp"
#include "Console.hpp"
#include "Files.hpp"
#include "Settings.hpp"
#include "Zeljpeg.hpp"

namespace ZeljpegTool {

namespace {

struct EncodeOptions {
  std::string input, output;
  EncodeSettings codec;
  bool quiet = false;
  LinkPolicy links = LinkPolicy::Refuse;
};

std::optional<EncodeOptions> ParseEncode(const std::vector<std::string>& args) {
  std::vector<OptionSpec> specs = EncodeOptionSpecs();
  specs.push_back({"--quiet", false});
  specs.push_back({"--follow-links", false});
  const ParsedArgs parsed = ParseArgs(args, specs);
  if (parsed.help) return std::nullopt;
  EncodeOptions o;
  for (const auto& [name, value] : parsed.options) {
    if (TakeEncodeOption(name, value, o.codec)) continue;
    if (name == "--quiet") o.quiet = true;
    if (name == "--follow-links") o.links = LinkPolicy::Follow;
  }
  ExpectPositional(parsed, 2, "INPUT and OUTPUT");
  o.input = parsed.positional[0];
  o.output = parsed.positional[1];
  return o;
}

}  // namespace

int RunEncode(const std::vector<std::string>& args) {
  std::optional<EncodeOptions> parsed = ParseEncode(args);
  if (!parsed) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  EncodeOptions& o = *parsed;

  // Nothing reaches the output's name before the whole JPEG is written.
  ReadMarkerFiles(o.codec);
  OutputFile out(o.output, o.links);
  Graphics::TDIB dib;
  {
    std::unique_ptr<Classes::TStream> in = OpenInput(o.input);
    dib = Graphics::ReadBitmapFile(*in);
  }

  Console console(!o.quiet);
  Zeljpeg::TJPEGFileCompressor c(nullptr);
  ApplyEncodeSettings(c, o.codec);
  c.OnWarning = Zeljpeg::TWarningEvent::Callable([&](const std::string& text) { console.Warning(text); });
  if (console.BarShown())
    c.OnProgressReport = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { console.Progress(c.PercentDone()); });

  c.SaveDIBitmapToStream(&out.Stream(), *reinterpret_cast<const Windows::BITMAPINFO*>(dib.Info.data()),
                         dib.Bits.data());
  console.Complete();
  out.Commit();
  return 0;
}

}  // namespace ZeljpegTool
