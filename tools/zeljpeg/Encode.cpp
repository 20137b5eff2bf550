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

// Compresses Windows bitmap files to JPEG. The command setup binds the options to a shared object
// and returns a closure that turns the file arguments into jobs. Each job reads its whole bitmap
// into memory, compresses it into the output stream and commits last.
struct EncodeOptions {
  FileArgs files;
  EncodeSettings codec;
};

int RunEncode(EncodeOptions& o) {
  // Nothing reaches the output's name before the whole JPEG is written.
  ReadMarkerFiles(o.codec);
  // An exception before Commit makes the destructor drop the temporary file, so a regular file
  // already there keeps its contents.
  OutputFile out(o.files.output, o.files.links);
  Graphics::TDIB dib;
  {
    // The inner block closes the input before compression starts.
    std::unique_ptr<Classes::TStream> in = OpenInput(o.files.input);
    dib = Graphics::ReadBitmapFile(*in);
  }

  Console console(!o.files.quiet);
  Zeljpeg::TJPEGFileCompressor c(nullptr);
  ApplyEncodeSettings(c, o.codec);
  c.OnWarning = Zeljpeg::TWarningEvent::Callable([&](const std::string& text) { console.CodecMessage(c, text); });
  if (console.BarShown())
    c.OnProgressReport = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { console.Progress(c.PercentDone()); });

  c.SaveDIBitmapToStream(&out.Stream(), *reinterpret_cast<const Windows::BITMAPINFO*>(dib.Info.data()),
                         dib.Bits.data());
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
