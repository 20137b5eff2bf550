// zeljpeg encode: a Windows bitmap file, a PPM or PGM file or a PNG file to a JPEG file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "BitmapFile.hpp"
#include "BitmapInput.hpp"
#include "CommandLine.hpp"
#include "Commands.hpp"
#include "Console.hpp"
#include "BitmapRle.hpp"
#include "Files.hpp"
#include "PngImage.hpp"
#include "Pnm.hpp"
#include "Settings.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

namespace {

// Compresses Windows bitmap files to JPEG. The command setup binds the options to a shared object
// and returns a closure that turns the file arguments into jobs. Each job reads its whole bitmap
// into memory, compresses it into the output stream and commits last.
struct EncodeOptions {
  FileArgs files;
  EncodeSettings codec;
};

// The input as a DIB the compressor takes, known by its first bytes. Bitmap files of 1, 16 and 32
// bits and PNG files are converted here, before the compressor sees them; a PGM sets grey output,
// as the reference encoder makes a grey JPEG of it.
// A stream that gives `head` first, then the rest of `rest`: the input after its first bytes were
// looked at. It seeks as far as the bitmap reader asks (forward from where it is).
class PrefixedStream : public Classes::TStream {
 public:
  PrefixedStream(const std::uint8_t* head, std::size_t size, Classes::TStream& rest)
      : FHead(head, head + size), FRest(rest) {}
  Classes::Integer Read(void* buffer, Classes::Integer count) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    Classes::Integer done = 0;
    while (done < count && FAt < FHead.size()) out[done++] = FHead[FAt++];
    if (done < count) done += FRest.Read(out + done, count - done);
    FPosition += done;
    return done;
  }
  Classes::Integer Write(const void*, Classes::Integer) override {
    throw Classes::EStreamError("The input cannot be written");
  }
  Classes::Int64 Seek(Classes::Int64 offset, Classes::TSeekOrigin origin) override {
    const Classes::Int64 target = origin == Classes::soBeginning ? offset : FPosition + offset;
    if (origin == Classes::soEnd || target < FPosition) throw Classes::EStreamError("The input cannot seek back");
    std::uint8_t skip[4096];
    while (FPosition < target) {
      const auto n = Read(skip, static_cast<Classes::Integer>(std::min<Classes::Int64>(sizeof skip, target - FPosition)));
      if (n <= 0) break;
    }
    return FPosition;
  }

 private:
  std::vector<std::uint8_t> FHead;
  std::size_t FAt = 0;
  Classes::TStream& FRest;
  Classes::Int64 FPosition = 0;
};

// The input as the DIB the compressor takes. A bitmap file is read as it streams in (endless input
// is refused at once), its pixels held once; the other formats are read whole first.
struct EncodeInput {
  CompressibleBitmap bitmap;  // a bitmap file
  Graphics::TDIB dib;         // any other picture
  const Windows::BITMAPINFO& Info() const { return dib.Info.empty() ? bitmap.Info() : dib.BitmapInfo(); }
  const std::uint8_t* Bits() const { return dib.Info.empty() ? bitmap.Bits() : dib.Bits.data(); }
};

EncodeInput ReadInput(const std::string& name, bool& grey) {
  std::unique_ptr<Classes::TStream> in = OpenInput(name);
  std::uint8_t head[34];
  Classes::Integer got = 0;
  for (Classes::Integer n = 1; got < static_cast<Classes::Integer>(sizeof head) && n > 0; got += n)
    n = in->Read(head + got, static_cast<Classes::Integer>(sizeof head) - got);
  // A regular file is read again from its start (the bitmap reader checks offsets against its size).
  PrefixedStream prefixed(head, static_cast<std::size_t>(got), *in);
  const bool regular = dynamic_cast<Classes::TFileStream*>(in.get()) != nullptr;
  if (regular) in->SetPosition(0);
  Classes::TStream& input = regular ? *in : static_cast<Classes::TStream&>(prefixed);
  EncodeInput result;
  Graphics::TDIB& dib = result.dib;
  const bool pnm = LooksLikePnm(head, static_cast<std::size_t>(got));
  const bool rle = LooksLikeRleBitmap(head, static_cast<std::size_t>(got));
  if (!pnm && !rle && ExtensionBySignature(head, static_cast<std::size_t>(got)) != "png") {
    result.bitmap = ReadCompressibleBitmap(input, OneBitRows::FourBits);
    return result;
  }
  const std::unique_ptr<Classes::TMemoryStream> memory = ReadToMemory(input, name == "-" ? "Standard input" : name);
  const auto* data = static_cast<const std::uint8_t*>(memory->Memory());
  const auto size = static_cast<std::size_t>(memory->Size());
  if (rle) {
    const std::vector<std::uint8_t> plain = ExpandRleBitmap(data, size);
    dib = Graphics::ReadBitmapFile(plain.data(), plain.size());
  } else if (pnm) {
    dib = ReadPnm(data, size);
    grey = data[1] == '5';
  } else if (ExtensionBySignature(data, size) == "png") {
    Graphics::TPNGImage png;
    png.LoadFromStream(memory.get());
    Classes::TMemoryStream bitmap;
    png.TBitmap::SaveToStream(&bitmap);
    dib = Graphics::ReadBitmapFile(static_cast<const std::uint8_t*>(bitmap.Memory()),
                                   static_cast<std::size_t>(bitmap.Size()));
  }
  ToCompressibleDIB(dib);
  return result;
}

int RunEncode(EncodeOptions& o) {
  // Nothing reaches the output's name before the whole JPEG is written.
  ReadMarkerFiles(o.codec);
  OutputFile out(o.files.output, o.files.links);
  bool grey = false;
  const EncodeInput input = ReadInput(o.files.input, grey);

  Console console(!o.files.quiet);
  Zeljpeg::TJPEGFileCompressor c(nullptr);
  ApplyEncodeSettings(c, o.codec);
  if (grey) c.GrayscaleOutput = true;
  c.OnWarning = Zeljpeg::TWarningEvent::Callable([&](const std::string& text) { console.CodecMessage(c, text); });
  if (console.BarShown())
    c.OnProgressReport = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { console.Progress(c.PercentDone()); });

  c.SaveDIBitmapToStream(&out.Stream(), input.Info(), input.Bits());
  console.Complete();
  out.Commit();
  return 0;
}

}  // namespace

CommandRun DefineEncode(CLI::App& command) {
  // Shared ownership keeps the options alive after this function returns.
  auto o = std::make_shared<EncodeOptions>();
  AddEncodeOptions(command, o->codec, OptionSet::Own);
  AddFileArgs(command, o->files, true);
  return [o] {
    const std::vector<FileArgs> jobs = FileJobs(o->files, ".jpg");
    CheckOutputKind("encode", jobs.front().output, {".jpg", ".jpeg", ".jpe", ".jfif"}, "a JPEG file");
    return RunJobs(jobs, o->files.jobs, [o](const FileArgs& job) {
      // Overwrites the shared file arguments, which is why the job list is built beforehand.
      o->files = job;
      return RunEncode(*o);
    });
  };
}

}  // namespace ZeljpegTool
