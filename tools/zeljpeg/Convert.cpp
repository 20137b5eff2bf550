// zeljpeg convert: any picture the picture framework loads (JPEG, bitmap, enhanced metafile, icon, PNG)
// to a JPEG file or a bitmap file, chosen by the output's extension.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "BitmapInput.hpp"
#include "CommandLine.hpp"
#include "Commands.hpp"
#include "Console.hpp"
#include "Files.hpp"
#include "Gdi.hpp"
#include "Graphics.hpp"
#include "Geometry.hpp"
#include "Photo.hpp"
#include "PngImage.hpp"
#include "Settings.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

namespace {

using Graphics::TBitmap;
using Graphics::TMetafile;
using Graphics::TPicture;

enum class Format { Jpeg, Bitmap, Png };

constexpr SysUtils::Integer kMaxJpegDimension = 65500;

struct ConvertOptions {
  FileArgs files;
  DecodeSettings decode;
  EncodeSettings encode;
  std::optional<SysUtils::Integer> width, height;
  std::optional<Geometry> resize;  // the size asked for, from --resize or --width and --height
  std::optional<Graphics::TRect> crop;
  Windows::DisplayMode display = Windows::DisplayMode::TrueColor32;
  std::optional<Format> format;  // --format, for standard output
  bool autoOrient = false, strip = false;
};

Graphics::TRect ParseCrop(const std::string& text) {
  long long v[4] = {};
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = text.find(',', start);
    if ((i < 3) != (comma != std::string::npos))
      throw UsageError("--crop: '" + text + "' is not of the form LEFT,TOP,RIGHT,BOTTOM");
    v[i] = ParseInteger("--crop", text.substr(start, i < 3 ? comma - start : std::string::npos), 0, 65535);
    start = comma + 1;
  }
  if (v[2] <= v[0] || v[3] <= v[1]) throw UsageError("--crop: '" + text + "' is an empty rectangle");
  return Graphics::Rect(static_cast<SysUtils::Integer>(v[0]), static_cast<SysUtils::Integer>(v[1]),
                        static_cast<SysUtils::Integer>(v[2]), static_cast<SysUtils::Integer>(v[3]));
}

std::optional<Format> FormatOfName(const std::string& name) {
  const std::string ext = SysUtils::ExtractFileExt(name);
  if (SysUtils::SameText(ext, ".jpg") || SysUtils::SameText(ext, ".jpeg")) return Format::Jpeg;
  if (SysUtils::SameText(ext, ".bmp")) return Format::Bitmap;
  if (SysUtils::SameText(ext, ".png")) return Format::Png;
  return std::nullopt;
}

void AddConvertOptions(CLI::App& command, ConvertOptions& o) {
  AddInteger(
      command, "--width", 1, 65535, [&o](long long v) { o.width = static_cast<SysUtils::Integer>(v); },
      "make it W pixels wide (alone: the height in proportion; with --height: exactly W x H; at most 65500 for "
      "a JPEG)");
  AddInteger(
      command, "--height", 1, 65535, [&o](long long v) { o.height = static_cast<SysUtils::Integer>(v); },
      "make it H pixels high (alone: the width in proportion)");
  command
      .add_option_function<std::string>(
          "--resize", [&o](const std::string& v) { o.resize = ParseGeometry(v); },
          "W or xH (the other side in proportion), WxH (fit inside, keeping the aspect ratio), WxH! (exactly), "
          "P% or PxQ% (of the picture's size)")
      ->type_name("GEOMETRY");
  command
      .add_option_function<std::string>(
          "--crop", [&o](const std::string& v) { o.crop = ParseCrop(v); }, "take that rectangle of the picture first")
      ->type_name("LEFT,TOP,RIGHT,BOTTOM");
  AddDisplayOption(command, o.display,
                   "bits per pixel of the display the pictures are made for (default 32; 8 is a 256-colour "
                   "palette display)");
  AddChoice<Format>(command, "--format", o.format,
                    {{"jpg", Format::Jpeg}, {"bmp", Format::Bitmap}, {"png", Format::Png}}, "jpg|bmp|png",
                    "the output format, needed when OUTPUT is -");
  AddDecodeOptions(command, o.decode, OptionSet::ForConvert);
  AddEncodeOptions(command, o.encode, OptionSet::ForConvert);
  AddAutoOrientOption(command, o.autoOrient);
  AddStripOption(command, o.strip);
  AddFileArgs(command, o.files, true);
  command.footer(R"(INPUT is read by the picture class of its extension (or, for -, of its first
bytes); OUTPUT is a JPEG file (.jpg or .jpeg), or a bitmap file (.bmp) or PNG file
(.png) of the display's bitmap. The decode options apply to a JPEG read, the encode options
to a JPEG written; --dct and --buffer set both.
)" + std::string(command.get_footer()));
}

// The checks between the options, once the line is parsed.
std::vector<FileArgs> CheckConvert(const CLI::App& command, ConvertOptions& o) {
  if (o.resize && (o.width || o.height)) throw UsageError("--resize and --width or --height both give the size");
  if (o.width || o.height) {
    o.resize = Geometry{};
    if (o.width) o.resize->width = *o.width;
    if (o.height) o.resize->height = *o.height;
    o.resize->exact = o.width && o.height;
  }
  if (!o.files.outDir.empty() && !o.format) throw UsageError("--format jpg|bmp|png is needed with --out-dir");
  const std::vector<FileArgs> jobs =
      FileJobs(o.files, o.format == Format::Jpeg ? ".jpg" : o.format == Format::Png ? ".png" : ".bmp");
  // --dct and --buffer are options of both: they set the decompressor and the compressor. The
  // decompressor's larger least buffer is checked only when it reads a JPEG.
  o.decode.dct = o.encode.dct;
  o.decode.buffer = o.encode.buffer;
  // The display chooses the colour output of a JPEG; only grey output can be asked for.
  if (o.decode.type && *o.decode.type != Zeljpeg::jpGrayscale)
    throw UsageError("--output: convert takes only grayscale; the display (--display) chooses the colour output");
  const bool palette = o.display == Windows::DisplayMode::Palette256;
  CheckDecodeOptions(command, palette ? "" : "unless --display is 8 (the 256-colour palette display)",
                     palette || o.display == Windows::DisplayMode::Colors16 ? "" : "unless --display is 8 or 4");
  const std::string& output = jobs.front().output;
  if (output == "-") {
    if (!o.format) throw UsageError("--format jpg|bmp|png is needed to write standard output");
  } else {
    const std::optional<Format> byName = FormatOfName(output);
    if (!byName) throw UsageError("OUTPUT '" + output + "' ends in neither .jpg, .jpeg, .bmp nor .png");
    if (o.format && *o.format != *byName) throw UsageError("--format contradicts OUTPUT's extension");
    o.format = byName;
  }
  RefuseWithoutEffect(command, EncodeOptionNames(), *o.format == Format::Jpeg, "on a bitmap OUTPUT");
  RefuseWithoutEffect(command, {"--strip"}, *o.format == Format::Jpeg, "on a bitmap OUTPUT (which has no metadata)");
  RefuseWithoutEffect(command, {"--grayscale"}, *o.format == Format::Jpeg,
                      "on a bitmap OUTPUT (--output grayscale is the grey bitmap)");
  // The codec refuses larger JPEG images only once the picture is made: say so before any work.
  if (*o.format == Format::Jpeg)
    for (const auto& [name, value] : {std::pair{"--width", o.width}, std::pair{"--height", o.height}})
      if (value && *value > kMaxJpegDimension)
        throw UsageError(std::string(name) + ": " + std::to_string(*value) + " is more than " +
                         std::to_string(kMaxJpegDimension) + ", the largest dimension of a JPEG image");
  return jobs;
}

bool IsRegularFile(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// INPUT and the picture class that reads it: a regular file is left to the picture framework, which
// chooses by extension. Anything else is read into memory, since the picture classes may seek, once
// its first bytes show a picture the framework knows (so that an endless device is refused at once):
// standard input is then known by those bytes, a pipe or a device by its extension.
struct Input {
  std::unique_ptr<Classes::TStream> stream;  // null for a regular file
  std::string extension;                     // without the period
};

Input OpenPictureInput(const std::string& name) {
  Input in;
  if (name != "-" && IsRegularFile(name)) {
    in.extension = SysUtils::ExtractFileExt(name);
  } else {
    const std::string shown = name == "-" ? "Standard input" : name;
    std::unique_ptr<Classes::TStream> source = OpenInput(name);
    unsigned char head[64];
    Classes::Integer got = 0;
    for (Classes::Integer n = 1; got < static_cast<Classes::Integer>(sizeof head) && n > 0; got += n)
      n = source->Read(head + got, static_cast<Classes::Integer>(sizeof head) - got);
    const std::string bySignature = ExtensionBySignature(head, static_cast<std::size_t>(got));
    if (bySignature.empty())
      throw SysUtils::Exception(shown + " holds no JPEG, bitmap, enhanced metafile, icon or PNG");
    in.extension = name == "-" ? bySignature : SysUtils::ExtractFileExt(name);
    auto memory = std::make_unique<Classes::TMemoryStream>();
    memory->WriteBuffer(head, got);
    std::unique_ptr<Classes::TMemoryStream> rest = ReadToMemory(*source, shown);
    memory->WriteBuffer(rest->Memory(), static_cast<Classes::Integer>(rest->Size()));
    memory->SetPosition(0);
    in.stream = std::move(memory);
  }
  if (!in.extension.empty() && in.extension[0] == '.') in.extension.erase(0, 1);
  return in;
}

void LoadInput(TPicture& picture, const std::string& name, Input& in) {
  if (!in.stream) {
    LoadPictureFile(picture, name);
    return;
  }
  const Graphics::TFileFormat* format = TPicture::FindFormat(in.extension);
  if (!format) throw Graphics::EInvalidGraphic("Unknown picture file extension (." + in.extension + ")");
  std::unique_ptr<Graphics::TGraphic> graphic(format->GraphicClass.Create());
  graphic->LoadFromStream(in.stream.get());
  picture.SetGraphic(graphic.get());
}

// Moves the image and palette of `from` into `to`; `from` is left empty.
void MoveImage(TBitmap& to, TBitmap& from) {
  to.SetPalette(from.ReleasePalette());
  to.SetHandle(from.ReleaseHandle());
}

TBitmap* RenderMetafile(TMetafile* metafile, SysUtils::Integer width, SysUtils::Integer height) {
  return NamingPlaybackBounds([&] { return Zeljpeg::MetaToBitmap(metafile, width, height); });
}

// Whether the picture class of the input's extension is the plain bitmap class.
bool IsBitmapClassInput(const std::string& extension) {
  const Graphics::TFileFormat* format = TPicture::FindFormat(extension);
  return format && format->GraphicClass.Info == TBitmap::StaticClassInfo();
}

// A bitmap file to a JPEG file, with the pixels held once: the JPEG that the bitmap class's picture
// gives (saved as the graphic class saves a bitmap: the DIB at the bitmap's depth, or 24 bits), made
// from the file's rows without the device bitmap between.
void ConvertBitmapFile(const ConvertOptions& o, Input& in, Zeljpeg::TJPEGFileCompressor& c, OutputFile& out) {
  std::unique_ptr<Classes::TStream> file = in.stream ? std::move(in.stream) : OpenInput(o.files.input);
  // The bitmap class reads a file with nothing in it as an empty picture.
  if (file->Position() >= file->Size())
    throw Graphics::EInvalidGraphic(o.files.input + " is an empty file, not a picture");
  const CompressibleBitmap bitmap = ReadCompressibleBitmap(*file, OneBitRows::AsBitmapClass);
  c.SaveDIBitmapToStream(&out.Stream(), bitmap.Info(), bitmap.Bits());
}

// Splits the progress of a run into its decompression and compression halves, so the bar only grows.
struct ProgressShare {
  int base = 0, span = 100;
  int Of(int percent) const { return base + percent * span / 100; }
};

int RunConvert(ConvertOptions& o) {
  ReadMarkerFiles(o.encode);
  OutputFile out(o.files.output, o.files.links);
  Windows::SetDisplayMode(o.display);

  Console console(!o.files.quiet);
  // Constructed before anything else makes a codec component, these two are the defaults that the
  // JPEG graphic class borrows: they carry every decode and encode option to its loads and saves.
  Zeljpeg::TJPEGFileDecompressor d(nullptr);
  Zeljpeg::TJPEGFileCompressor c(nullptr);
  if (Zeljpeg::DefaultDecompressor != &d || Zeljpeg::DefaultCompressor != &c)
    throw SysUtils::Exception("Internal error: the command's codec components are not the defaults");
  d.GrayScaleOutput = o.decode.type == Zeljpeg::jpGrayscale;
  d.AutoOrient = o.autoOrient;
  ApplyEncodeSettings(c, o.encode);
  d.OnWarning = Zeljpeg::TWarningEvent::Callable([&](const std::string& text) { console.CodecMessage(d, text); });
  c.OnWarning = Zeljpeg::TWarningEvent::Callable([&](const std::string& text) { console.CodecMessage(c, text); });
  Input in = OpenPictureInput(o.files.input);
  const bool jpegIn = SysUtils::SameText(in.extension, "jpg") || SysUtils::SameText(in.extension, "jpeg");
  ProgressShare decodeShare, encodeShare;
  if (jpegIn && *o.format == Format::Jpeg) {
    decodeShare.span = encodeShare.base = encodeShare.span = 50;
  }
  if (console.BarShown()) {
    d.OnProgressReport =
        Classes::TNotifyEvent::Callable([&](Classes::TObject*) { console.Progress(decodeShare.Of(d.PercentDone())); });
    c.OnProgressReport =
        Classes::TNotifyEvent::Callable([&](Classes::TObject*) { console.Progress(encodeShare.Of(c.PercentDone())); });
  }

  // The decompressor's settings; its buffer size is checked only when it is used.
  {
    DecodeSettings s = o.decode;
    if (!jpegIn) s.buffer.reset();
    ApplyDecodeSettings(d, s);
  }
  if (!jpegIn && *o.format == Format::Jpeg && !o.crop && !o.resize && IsBitmapClassInput(in.extension)) {
    ConvertBitmapFile(o, in, c, out);
    console.Complete();
    out.Commit();
    return 0;
  }
  TPicture picture;
  if (o.decode.scale && jpegIn) {
    // A scale is set between reading the header and decoding, so the image is read here with the
    // same choice of output by the display as the graphic class makes.
    if (!in.stream) in.stream = OpenInput(o.files.input);  // a regular file: seekable
    d.OpenStream(in.stream.get());
    std::unique_ptr<TBitmap> image;
    try {
      d.Setcinfoscale_num(o.decode.scale->first);
      d.Setcinfoscale_denom(o.decode.scale->second);
      image.reset(d.ReadBitmap());
    } catch (...) {
      d.CloseStream();
      throw;
    }
    d.CloseStream();
    MoveImage(*picture.Bitmap(), *image);
  } else {
    LoadInput(picture, o.files.input, in);
  }
  in.stream.reset();
  // A JPEG keeps the photograph's metadata in a JPEG, its orientation 1 once the pixels stand upright.
  if (jpegIn && *o.format == Format::Jpeg && !o.strip)
    KeepMetadata(c, d.Metadata(), o.autoOrient && d.Metadata().Orientation() != Zelmeta::orNormal);

  auto* metafile = dynamic_cast<TMetafile*>(picture.Graphic());
  const bool bitmapLike = dynamic_cast<TBitmap*>(picture.Graphic()) != nullptr;
  if (metafile) {
    // A metafile is rendered into a bitmap at its own size (to crop it) or at the size asked for.
    const bool ownSize = o.crop || !o.resize;
    const auto [w, h] = ownSize ? std::pair<long long, long long>{picture.Width(), picture.Height()}
                                : ResolveGeometry(*o.resize, picture.Width(), picture.Height());
    CheckRenderSize(static_cast<SysUtils::Integer>(w), static_cast<SysUtils::Integer>(h));
  }
  if (o.crop && (bitmapLike || metafile)) {
    const Graphics::TRect& r = *o.crop;
    if (r.Right > picture.Width() || r.Bottom > picture.Height())
      throw SysUtils::Exception("The rectangle " + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
                                std::to_string(r.Right) + "," + std::to_string(r.Bottom) + " is not inside the " +
                                std::to_string(picture.Width()) + "x" + std::to_string(picture.Height()) + " picture");
    std::unique_ptr<TBitmap> rendered;
    TBitmap* source = bitmapLike ? picture.Bitmap() : nullptr;
    if (metafile) {
      rendered.reset(RenderMetafile(metafile, picture.Width(), picture.Height()));
      source = rendered.get();
    }
    std::unique_ptr<TBitmap> cropped(Zeljpeg::CropBitmap(source, r.Width(), r.Height(), r));
    rendered.reset();
    MoveImage(*picture.Bitmap(), *cropped);
    metafile = nullptr;
  }
  const bool stretch = o.resize.has_value();
  const auto [resolvedWidth, resolvedHeight] = stretch ? ResolveGeometry(*o.resize, picture.Width(), picture.Height())
                                                       : std::pair<long long, long long>{picture.Width(), picture.Height()};
  const auto width = static_cast<SysUtils::Integer>(resolvedWidth);
  const auto height = static_cast<SysUtils::Integer>(resolvedHeight);
  // The size asked for is held as a bitmap: beyond the pixel limit it is refused as a picture of
  // that size read from a file would be, before anything is allocated.
  if (stretch && !metafile && Windows::PictureMaxPixels() > 0 &&
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) >
          static_cast<std::uint64_t>(Windows::PictureMaxPixels()))
    throw SysUtils::Exception("The size " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels asked for exceeds the limit of " + std::to_string(Windows::PictureMaxPixels()) +
                              " pixels; raise --max-pixels (0 for no limit)");
  if (stretch && *o.format == Format::Jpeg && (width > kMaxJpegDimension || height > kMaxJpegDimension))
    throw SysUtils::Exception("The size " + std::to_string(width) + " x " + std::to_string(height) +
                              " is more than the largest dimension of a JPEG image (" +
                              std::to_string(kMaxJpegDimension) + ")");

  if (*o.format == Format::Jpeg) {
    NamingPlaybackBounds([&] {
      if (stretch) c.SaveStretchedPictureToStream(&picture, width, height, &out.Stream());
      else c.SavePictureToStream(&picture, &out.Stream());
    });
    console.Complete();
    out.Commit();
    return 0;
  }

  // A bitmap file: the JPEG graphic class's plain bitmap, as it saves itself under a name that does
  // not end in .jpg or .jpeg, at the depth of the bitmap made for the display.
  Zeljpeg::TJPEGBitmap ownBitmap;
  Zeljpeg::TJPEGBitmap* bitmap = dynamic_cast<Zeljpeg::TJPEGBitmap*>(picture.Graphic());
  if (metafile) {
    std::unique_ptr<TBitmap> rendered(RenderMetafile(metafile, width, height));
    MoveImage(ownBitmap, *rendered);
    bitmap = &ownBitmap;
  } else {
    if (!bitmap) {
      ownBitmap.Assign(picture.Graphic());  // an icon is refused here
      bitmap = &ownBitmap;
    }
    if (stretch) {
      std::unique_ptr<TBitmap> stretched(Zeljpeg::ReSizeBitmap(bitmap, width, height));
      MoveImage(*bitmap, *stretched);
    }
  }
  // An empty bitmap would save as an empty file.
  if (bitmap->Empty()) throw SysUtils::Exception("The picture is empty: there is no bitmap to write");
  if (*o.format == Format::Png) {
    // The same bitmap in a PNG file (palette bitmaps as palette images of their depth).
    Graphics::TPNGImage png;
    png.Assign(static_cast<TBitmap*>(bitmap));
    png.SaveToStream(&out.Stream());
  } else {
    bitmap->Graphics::TBitmap::SaveToStream(&out.Stream());
  }
  console.Complete();
  out.Commit();
  return 0;
}

}  // namespace

CommandRun DefineConvert(CLI::App& command) {
  auto o = std::make_shared<ConvertOptions>();
  AddConvertOptions(command, *o);
  return [o, &command] {
    const std::vector<FileArgs> jobs = CheckConvert(command, *o);
    return RunJobs(jobs, o->files.jobs, [o](const FileArgs& job) {
      o->files = job;
      return RunConvert(*o);
    });
  };
}

}  // namespace ZeljpegTool
