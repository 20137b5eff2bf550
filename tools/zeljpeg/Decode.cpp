// zeljpeg decode: a JPEG file to a Windows bitmap file.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "BitmapFile.hpp"
#include "CommandLine.hpp"
#include "Commands.hpp"
#include "Console.hpp"
#include "Files.hpp"
#include "Kernel.hpp"
#include "CodecOwnership.hpp"
#include "Photo.hpp"
#include "Pnm.hpp"
#include "Settings.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

namespace {

using Zeljpeg::TJPEGFileDecompressor;
using Zeljpeg::TJPEGOutputType;

struct DecodeOptions {
  FileArgs files;
  DecodeSettings codec;
  bool autoOrient = false;
  bool pnm = false;  // --pnm: PPM, or PGM for a grey JPEG, as the reference decoder writes them
};

// Reads the header, chooses the output type (grey for a grey image unless one is given) and the
// scale, decodes, and writes the bitmap file in the layout of ConvertToDIB: file header, the
// information block with all its colour-table slots, the whole pixel block. (ConvertToDIB itself
// cannot be used: it reads the header, so scaling cannot be set in between.) The input is read once,
// front to back, so a pipe streams through.
// With `pnm` the 24-bit output is written as PPM, or as PGM for a grey JPEG (decoded to 24 bits,
// whose channels are then its samples: the grey output type has 64 levels).
void DecodeToBitmapFile(TJPEGFileDecompressor& d, Classes::TStream& in, Classes::TStream& out,
                        const DecodeSettings& o, bool autoOrient, bool pnm) {
  // The stream is closed however this ends.
  const Zeljpeg::detail::AttachedStream<TJPEGFileDecompressor> attached(d, &in);
  if (o.scale) {
    d.Setcinfoscale_num(o.scale->first);
    d.Setcinfoscale_denom(o.scale->second);
  }
  TJPEGOutputType type = o.type ? *o.type : Zeljpeg::jp24bit;
  const bool greyImage = d.Getcinfoout_color_space() == JCS_GRAYSCALE;
  if (!o.type && greyImage && !pnm) type = Zeljpeg::jpGrayscale;
  // The grey output type has 64 levels: for PGM the codec expands the grey samples to 24 bits.
  if (pnm && greyImage) d.Setcinfoout_color_space(JCS_RGB);
  const SysUtils::Integer bitsSize = d.GetDIBitsSize(type);
  const SysUtils::Integer infoSize = d.GetBitmapInfoSize(type);
  const Windows::UniqueGlobal block = Zeljpeg::detail::NewGlobalBlock(static_cast<std::size_t>(bitsSize));
  const Windows::GlobalLockGuard<> bits(block.Get());
  std::vector<unsigned char> info(static_cast<std::size_t>(infoSize), 0);
  d.ReadDIBitmap(*reinterpret_cast<Windows::BITMAPINFO*>(info.data()), type, bits.Get());
  if (autoOrient && d.Metadata().Orientation() != Zelmeta::orNormal) {
    Windows::BITMAPINFO& turnedInfo = *reinterpret_cast<Windows::BITMAPINFO*>(info.data());
    const Windows::UniqueGlobal turned(Zeljpeg::OrientDIBits(turnedInfo.bmiHeader, bits.Get(), d.Metadata().Orientation()));
    const Windows::GlobalLockGuard<> turnedBits(turned.Get());
    if (pnm) {
      WritePnm(out, turnedInfo.bmiHeader, static_cast<const std::uint8_t*>(turnedBits.Get()), greyImage);
      return;
    }
    Graphics::WriteBitmapFile(out, Graphics::BitmapFileContent(turnedInfo, info.size(), turnedBits.Get(),
                                                               static_cast<std::uint64_t>(Windows::GlobalSize(turned.Get()))));
    return;
  }
  if (pnm) {
    WritePnm(out, reinterpret_cast<const Windows::BITMAPINFO*>(info.data())->bmiHeader,
             static_cast<const std::uint8_t*>(bits.Get()), greyImage);
    return;
  }
  Graphics::WriteBitmapFile(
      out, Graphics::BitmapFileContent(*reinterpret_cast<const Windows::BITMAPINFO*>(info.data()), info.size(),
                                       bits.Get(), static_cast<std::uint64_t>(bitsSize)));
}

int RunDecode(const DecodeOptions& o) {
  Console console(!o.files.quiet);
  TJPEGFileDecompressor d(nullptr);
  ApplyDecodeSettings(d, o.codec);
  d.OnWarning = Zeljpeg::TWarningEvent::Callable([&](const std::string& text) { console.CodecMessage(d, text); });
  if (console.BarShown())
    d.OnProgressReport = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { console.Progress(d.PercentDone()); });

  std::unique_ptr<Classes::TStream> in = OpenInput(o.files.input);
  OutputFile out(o.files.output, o.files.links);
  DecodeToBitmapFile(d, *in, out.Stream(), o.codec, o.autoOrient, o.pnm);
  console.Complete();
  out.Commit();
  return 0;
}

}  // namespace

CommandRun DefineDecode(CLI::App& command) {
  auto o = std::make_shared<DecodeOptions>();
  AddDecodeOptions(command, o->codec, OptionSet::Own);
  AddAutoOrientOption(command, o->autoOrient);
  command.add_flag("--pnm,--ppm", o->pnm,
                   "write PPM (PGM for a grey JPEG) as the reference decoder's -pnm does, not a bitmap file");
  AddFileArgs(command, o->files, true);
  return [o, &command] {
    const std::vector<FileArgs> jobs = FileJobs(o->files, o->pnm ? ".pnm" : ".bmp");
    if (o->pnm) {
      CheckOutputKind("decode --pnm", jobs.front().output, {".ppm", ".pgm", ".pnm"}, "PPM or PGM");
      RefuseWithoutEffect(command, {"--output", "--grayscale", "--colors", "--onepass", "--dither"}, false,
                          "with --pnm (PPM or PGM of the 24-bit output)");
    } else {
      CheckOutputKind("decode", jobs.front().output, {".bmp", ".dib"}, "a Windows bitmap file");
    }
    if (command.count("--grayscale") > 0 && command.count("--output") > 0)
      throw UsageError("--grayscale and --output both choose the output type");
    DecodeSettings& s = o->codec;
    if (command.count("--colors") > 0 && !s.type) s.type = Zeljpeg::jp8bit;  // as the reference decoder's -colors
    const bool quantized = s.type == Zeljpeg::jp8bit || s.type == Zeljpeg::jp4bit;
    CheckDecodeOptions(command, s.type == Zeljpeg::jp8bit ? "" : "unless the output is 8bit",
                       quantized ? "" : "unless the output is 8bit or 4bit");
    return RunJobs(jobs, o->files.jobs, [o](const FileArgs& job) {
      o->files = job;
      return RunDecode(*o);
    });
  };
}

}  // namespace ZeljpegTool
