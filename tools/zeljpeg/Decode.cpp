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
#include "Settings.hpp"
#include "Zeljpeg.hpp"

namespace ZeljpegTool {

namespace {

using Zeljpeg::TJPEGFileDecompressor;
using Zeljpeg::TJPEGOutputType;

struct DecodeOptions {
  std::string input, output;
  DecodeSettings codec;
  bool quiet = false;
  LinkPolicy links = LinkPolicy::Refuse;
};

std::optional<DecodeOptions> ParseDecode(const std::vector<std::string>& args) {
  std::vector<OptionSpec> specs = DecodeOptionSpecs();
  specs.push_back({"--quiet", false});
  specs.push_back({"--follow-links", false});
  const ParsedArgs parsed = ParseArgs(args, specs);
  if (parsed.help) return std::nullopt;
  DecodeOptions o;
  for (const auto& [name, value] : parsed.options) {
    if (TakeDecodeOption(name, value, o.codec)) continue;
    if (name == "--quiet") o.quiet = true;
    if (name == "--follow-links") o.links = LinkPolicy::Follow;
  }
  ExpectPositional(parsed, 2, "INPUT and OUTPUT");
  o.input = parsed.positional[0];
  o.output = parsed.positional[1];
  return o;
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

// Reads the header, chooses the output type (grey for a grey image unless one is given) and the
// scale, decodes, and writes the bitmap file in the layout of ConvertToDIB: file header, the
// information block with all its colour-table slots, the whole pixel block. The input is read once,
// front to back, so a pipe streams through.
void DecodeToBitmapFile(TJPEGFileDecompressor& d, Classes::TStream& in, Classes::TStream& out, const DecodeSettings& o) {
  d.OpenStream(&in);
  try {
    if (o.scale) {
      d.Setcinfoscale_num(o.scale->first);
      d.Setcinfoscale_denom(o.scale->second);
    }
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
  ApplyDecodeSettings(d, o.codec);
  d.OnWarning = Zeljpeg::TWarningEvent::Callable([&](const std::string& text) { console.Warning(text); });
  if (console.BarShown())
    d.OnProgressReport = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { console.Progress(d.PercentDone()); });

  std::unique_ptr<Classes::TStream> in = OpenInput(o.input);
  OutputFile out(o.output, o.links);
  DecodeToBitmapFile(d, *in, out.Stream(), o.codec);
  console.Complete();
  out.Commit();
  return 0;
}

}  // namespace ZeljpegTool
