// zeljpeg decode: a JPEG file to a Windows bitmap file.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "CommandLine.hpp"
#include "Commands.hpp"
#include "Console.hpp"
#include "Files.hpp"
#include "Kernel.hpp"
#include "Zeljpeg.hpp"

namespace ZeljpegTool {

namespace {

using Zeljpeg::TJPEGFileDecompressor;
using Zeljpeg::TJPEGOutputType;

struct DecodeOptions {
  std::string input, output;
  std::optional<TJPEGOutputType> type;
  SysUtils::Integer colours = 64;
  bool onePass = false;
  J_DITHER_MODE dither = JDITHER_FS;
  J_DCT_METHOD dct = JDCT_ISLOW;
  bool fancyUpsampling = true;
  bool blockSmoothing = true;
  std::optional<std::pair<unsigned, unsigned>> scale;
  std::optional<SysUtils::Integer> buffer;
  std::optional<SysUtils::Integer> trace;
  bool quiet = false;
};

constexpr long long kIntMin = -2147483647LL - 1, kIntMax = 2147483647LL;

std::pair<unsigned, unsigned> ParseScale(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) throw UsageError("--scale: '" + text + "' is not of the form M/N");
  const auto num = ParseInteger("--scale", text.substr(0, slash), 1, 65535);
  const auto denom = ParseInteger("--scale", text.substr(slash + 1), 1, 65535);
  return {static_cast<unsigned>(num), static_cast<unsigned>(denom)};
}

std::optional<DecodeOptions> ParseDecode(const std::vector<std::string>& args) {
  static const std::vector<OptionSpec> specs = {
      {"--output", true}, {"--colours", true}, {"--one-pass", false}, {"--dither", true},
      {"--dct", true},    {"--no-fancy-upsampling", false},       {"--no-block-smoothing", false},
      {"--scale", true},  {"--buffer", true},  {"--trace", true},  {"--quiet", false}};
  const ParsedArgs parsed = ParseArgs(args, specs);
  if (parsed.help) return std::nullopt;
  DecodeOptions o;
  for (const auto& [name, value] : parsed.options) {
    if (name == "--output") {
      static const TJPEGOutputType types[] = {Zeljpeg::jp24bit, Zeljpeg::jp8bit, Zeljpeg::jp4bit, Zeljpeg::jpGrayscale};
      o.type = types[ParseChoice(name, value, {"24bit", "8bit", "4bit", "grayscale"})];
    } else if (name == "--colours") {
      o.colours = static_cast<SysUtils::Integer>(ParseInteger(name, value, kIntMin, kIntMax));
    } else if (name == "--one-pass") {
      o.onePass = true;
    } else if (name == "--dither") {
      static const J_DITHER_MODE modes[] = {JDITHER_FS, JDITHER_ORDERED, JDITHER_NONE};
      o.dither = modes[ParseChoice(name, value, {"fs", "ordered", "none"})];
    } else if (name == "--dct") {
      static const J_DCT_METHOD methods[] = {JDCT_ISLOW, JDCT_IFAST, JDCT_FLOAT};
      o.dct = methods[ParseChoice(name, value, {"islow", "ifast", "float"})];
    } else if (name == "--no-fancy-upsampling") {
      o.fancyUpsampling = false;
    } else if (name == "--no-block-smoothing") {
      o.blockSmoothing = false;
    } else if (name == "--scale") {
      o.scale = ParseScale(value);
    } else if (name == "--buffer") {
      o.buffer = static_cast<SysUtils::Integer>(ParseInteger(name, value, kIntMin, kIntMax));
    } else if (name == "--trace") {
      o.trace = static_cast<SysUtils::Integer>(ParseInteger(name, value, kIntMin, kIntMax));
    } else if (name == "--quiet") {
      o.quiet = true;
    }
  }
  ExpectPositional(parsed, 2, "INPUT and OUTPUT");
  o.input = parsed.positional[0];
  o.output = parsed.positional[1];
  return o;
}

void ApplySettings(TJPEGFileDecompressor& d, const DecodeOptions& o) {
  d.ColoursIn8bitMode = o.colours;
  d.TwoPassQuantize = !o.onePass;
  d.DitherMode = o.dither;
  d.DCTMethod = o.dct;
  d.DoFancyUpSampling = o.fancyUpsampling;
  d.DoBlockSmoothing = o.blockSmoothing;
  if (o.buffer) d.SetBufSize(*o.buffer);
  if (o.trace) d.SetTraceLevel(*o.trace);
}

// Whether the JPEG at the start of `in` is a one-component image; `in` is left at its start.
bool IsGreyImage(Classes::TStream& in, const DecodeOptions& o) {
  TJPEGFileDecompressor probe(nullptr);
  probe.OnWarning = Zeljpeg::TWarningEvent::Callable([](const std::string&) {});  // shown by the real read
  if (o.buffer) probe.SetBufSize(*o.buffer);
  bool grey = false;
  try {
    probe.OpenStream(&in);
    grey = probe.Getcinfoout_color_space() == JCS_GRAYSCALE;
    probe.CloseStream();
  } catch (const SysUtils::Exception&) {
    // The decode itself reports what is wrong with the data.
  }
  in.Seek(0, Classes::soBeginning);
  return grey;
}

// Owns a locked global memory block.
class GlobalBlock {
 public:
  explicit GlobalBlock(std::size_t size) {
    FHandle = Windows::GlobalAlloc(Windows::GMEM_MOVEABLE | Windows::GMEM_ZEROINIT, size);
    if (!FHandle) throw SysUtils::EOutOfMemory();
    FData = Windows::GlobalLock(FHandle);
  }
  ~GlobalBlock() {
    Windows::GlobalUnlock(FHandle);
    Windows::GlobalFree(FHandle);
  }
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  void* Data() const { return FData; }

 private:
  Windows::HGLOBAL FHandle = 0;
  void* FData = nullptr;
};

void Put16(Classes::TStream& out, unsigned v) {
  const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  out.WriteBuffer(b, 2);
}
void Put32(Classes::TStream& out, std::uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  out.WriteBuffer(b, 4);
}

// Decodes with the scale applied after the header read, and writes the bitmap file in the same
// layout as ConvertToDIB: file header, the information block with all its colour-table slots, the
// whole pixel block.
void DecodeScaled(TJPEGFileDecompressor& d, Classes::TStream& in, Classes::TStream& out, const DecodeOptions& o) {
  d.OpenStream(&in);
  try {
    d.Setcinfoscale_num(o.scale->first);
    d.Setcinfoscale_denom(o.scale->second);
    TJPEGOutputType type = o.type ? *o.type : Zeljpeg::jp24bit;
    if (!o.type && d.Getcinfoout_color_space() == JCS_GRAYSCALE) type = Zeljpeg::jpGrayscale;
    const SysUtils::Integer bitsSize = d.GetDIBitsSize(type);
    const SysUtils::Integer infoSize = d.GetBitmapInfoSize(type);
    GlobalBlock bits(static_cast<std::size_t>(bitsSize));
    std::vector<unsigned char> info(static_cast<std::size_t>(infoSize), 0);
    d.ReadDIBitmap(*reinterpret_cast<Windows::BITMAPINFO*>(info.data()), type, bits.Data());
    d.CloseStream();
    Put16(out, 0x4D42);
    Put32(out, static_cast<std::uint32_t>(14 + infoSize + bitsSize));
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, static_cast<std::uint32_t>(14 + infoSize));
    out.WriteBuffer(info.data(), infoSize);
    out.WriteBuffer(bits.Data(), bitsSize);
  } catch (...) {
    d.CloseStream();
    throw;
  }
}

}  // namespace

int RunDecode(const std::vector<std::string>& args) {
  const std::optional<DecodeOptions> parsed = ParseDecode(args);
  if (!parsed) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  const DecodeOptions& o = *parsed;

  Console console(!o.quiet);
  TJPEGFileDecompressor d(nullptr);
  ApplySettings(d, o);
  d.OnWarning = Zeljpeg::TWarningEvent::Callable([&](const std::string& text) { console.Warning(text); });
  if (console.BarShown())
    d.OnProgressReport = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { console.Progress(d.PercentDone()); });

  std::unique_ptr<Classes::TStream> in = OpenInput(o.input);
  OutputFile out(o.output);
  if (o.scale) {
    DecodeScaled(d, *in, out.Stream(), o);
  } else {
    TJPEGOutputType type = Zeljpeg::jp24bit;
    if (o.type) type = *o.type;
    else if (IsGreyImage(*in, o)) type = Zeljpeg::jpGrayscale;
    d.ConvertToDIB(in.get(), &out.Stream(), type);
  }
  console.Complete();
  out.Commit();
  return 0;
}

}  // namespace ZeljpegTool
