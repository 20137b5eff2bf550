// zeljpeg transform: a JPEG file turned, mirrored, cropped or made grey without decoding it, on the
// codec library's own lossless transform (TurboJPEG's tjTransform), with the reference tool's
// meanings of the options (jpegtran's -rotate, -flip, -transpose, -transverse, -crop, -perfect,
// -trim, -grayscale, -progressive, -optimize and -copy).
#include "TurboTransform.hpp"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.hpp"
#include "Commands.hpp"
#include "Console.hpp"
#include "Files.hpp"
#include "JpegLimits.hpp"
#include "LosslessRotate.hpp"
#include "Photo.hpp"
#include "PixelSize.hpp"
#include "Settings.hpp"
#include "SysUtils.hpp"
#include "Transcode.hpp"
#include "Transform.hpp"
#include "Zelmeta.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- the input's marker segments ----------------------------------------------------------------

using PhotoCatalogue::JpegSegment;
using PhotoCatalogue::OperationFor;
using PhotoCatalogue::TjBuffer;
using PhotoCatalogue::TjHandle;
using Segment = JpegSegment;

struct Layout {
  std::vector<Segment> segments;  // up to the first scan
  int maxH = 1, maxV = 1;         // the frame's largest sampling factors
  bool frame = false;
  bool grey = false;  // one component
};

bool IsFrameMarker(int m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// The segments before the first scan and the frame's sampling.
Layout ReadLayout(const Bytes& jpeg) {
  Layout layout;
  layout.segments = PhotoCatalogue::SegmentsOf(jpeg);
  for (const Segment& s : layout.segments) {
    if (!IsFrameMarker(s.marker) || s.length < 10) continue;
    const std::size_t i = s.start, length = s.length;
    const std::size_t components = jpeg[i + 9];
    layout.frame = true;
    layout.grey = components == 1;
    for (std::size_t c = 0; c < components && i + 10 + 3 * c + 2 <= i + length - 1; ++c) {
      const std::uint8_t factors = jpeg[i + 10 + 3 * c + 1];
      layout.maxH = std::max(layout.maxH, factors >> 4);
      layout.maxV = std::max(layout.maxV, factors & 0x0F);
    }
  }
  return layout;
}

Zelmeta::TJPEGMetadata MetadataOf(const Bytes& jpeg, const Layout& layout) {
  Zelmeta::TJPEGMetadata metadata;
  for (const Segment& s : layout.segments)
    metadata.AddSegment(s.marker, jpeg.data() + s.start + 4, s.length - 4);
  metadata.Complete();
  return metadata;
}

// Where the copied markers go in a JPEG the library wrote: after SOI and the JFIF and Adobe markers
// it writes itself, as the reference tool's marker copy puts them.
std::size_t CopiedMarkersPlace(const Bytes& jpeg) {
  std::size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF && (jpeg[i + 1] == 0xE0 || jpeg[i + 1] == 0xEE))
    i += 2 + (std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
  return i;
}

Bytes SegmentBytes(int marker, const Bytes& payload) {
  Bytes s = {0xFF, static_cast<std::uint8_t>(marker), static_cast<std::uint8_t>((payload.size() + 2) >> 8),
             static_cast<std::uint8_t>(payload.size() + 2)};
  s.insert(s.end(), payload.begin(), payload.end());
  return s;
}

// ---- the transform ----------------------------------------------------------------------------

bool SwapsSides(int op) { return op == TJXOP_TRANSPOSE || op == TJXOP_TRANSVERSE || op == TJXOP_ROT90 || op == TJXOP_ROT270; }

// The crop region as the reference tool takes it: inside the transformed image, its corner moved up
// and left to a whole MCU and its size grown by as much.
tjregion CropRegion(const Crop& crop, int width, int height, int mcuWidth, int mcuHeight) {
  if (crop.x + crop.width > width || crop.y + crop.height > height)
    throw SysUtils::Exception("--crop: the region " + std::to_string(crop.width) + "x" + std::to_string(crop.height) +
                              "+" + std::to_string(crop.x) + "+" + std::to_string(crop.y) + " is not inside the " +
                              std::to_string(width) + "x" + std::to_string(height) + " picture");
  const long long dx = crop.x % mcuWidth, dy = crop.y % mcuHeight;
  tjregion r{};
  r.x = static_cast<int>(crop.x - dx);
  r.y = static_cast<int>(crop.y - dy);
  r.w = static_cast<int>(crop.width + dx);
  r.h = static_cast<int>(crop.height + dy);
  return r;
}

std::string TjMessage(tjhandle handle) { return tjGetErrorStr2(handle); }

}  // namespace

Bytes TransformJpeg(const Bytes& jpeg, const TransformOptions& o, Console& console) {
  const Layout layout = ReadLayout(jpeg);
  TjHandle tj;
  if (!tj.handle) throw SysUtils::Exception("Cannot start the codec library's transform: " + std::string(tjGetErrorStr2(nullptr)));
  int width = 0, height = 0, subsamp = 0, colourspace = 0;
  if (tjDecompressHeader3(tj.handle, jpeg.data(), jpeg.size(), &width, &height, &subsamp, &colourspace) != 0) {
    // TurboJPEG knows the usual samplings alone (4:4:4, 4:2:2, 4:2:0, grey, 4:4:0, 4:1:1).
    const std::string message = TjMessage(tj.handle);
    if (message.find("subsampling") == std::string::npos) throw SysUtils::Exception(message);
    throw SysUtils::Exception("The codec library's lossless transform takes no JPEG of this chroma sampling (" +
                              message + ")");
  }
  if (const std::string refusal = PhotoCatalogue::JpegLimitRefusal(jpeg.data(), jpeg.size()); !refusal.empty())
    throw SysUtils::Exception(refusal);

  const Zelmeta::TJPEGMetadata metadata = MetadataOf(jpeg, layout);
  const int op = o.autoOrient ? OperationFor(metadata.Orientation()) : o.op;

  tjtransform t{};
  t.op = op;
  if (o.perfect) t.options |= TJXOPT_PERFECT;
  if (o.trim) t.options |= TJXOPT_TRIM;
  if (o.grayscale) t.options |= TJXOPT_GRAY;
  if (o.progressive) t.options |= TJXOPT_PROGRESSIVE;
  if (o.copy != Copy::All) t.options |= TJXOPT_COPYNONE;
  if (o.crop) {
    // An MCU of the picture written: of one block when it is grey, turned with the picture.
    const bool grey = layout.grey || o.grayscale;
    int mcuWidth = grey ? 8 : 8 * layout.maxH, mcuHeight = grey ? 8 : 8 * layout.maxV;
    if (SwapsSides(op)) std::swap(mcuWidth, mcuHeight);
    t.r = CropRegion(*o.crop, SwapsSides(op) ? height : width, SwapsSides(op) ? width : height, mcuWidth, mcuHeight);
    t.options |= TJXOPT_CROP;
  }
  const bool strict = Windows::GetPictureDecoderLimits().StrictWarnings;
  const int flags = strict ? TJFLAG_STOPONWARNING : 0;
  const auto transform = [&](const Bytes& from, tjtransform& step) {
    TjBuffer out;
    if (tjTransform(tj.handle, from.data(), from.size(), 1, &out.data, &out.size, &step, flags) != 0) {
      if (tjGetErrorCode(tj.handle) != TJERR_WARNING || strict || !out.data)
        throw SysUtils::Exception(TjMessage(tj.handle));
      console.Warning(TjMessage(tj.handle));
    }
    return Bytes(out.data, out.data + out.size);
  };
  Bytes result;
  const bool squareMCU = layout.grey || o.grayscale || layout.maxH == layout.maxV;
  if ((t.options & TJXOPT_CROP) && SwapsSides(op) && !squareMCU) {
    // TurboJPEG checks a crop's corner against the MCU of the picture read, not of the one turned:
    // with an MCU that is not square, the turn goes first, keeping every marker, and the crop is
    // made of its result.
    tjtransform turn{};
    turn.op = op;
    turn.options = t.options & (TJXOPT_PERFECT | TJXOPT_TRIM);
    const Bytes turned = transform(jpeg, turn);
    t.op = TJXOP_NONE;
    t.options &= ~(TJXOPT_PERFECT | TJXOPT_TRIM);
    result = transform(turned, t);
  } else {
    result = transform(jpeg, t);
  }

  // What the library does not copy itself: the comments alone, and with --auto-orient the EXIF
  // block too, its orientation 1 once the turn it asked for is done.
  const bool oriented = o.autoOrient && op != TJXOP_NONE;
  if (o.copy == Copy::Comments) {
    Bytes copied;
    bool exifDone = false;
    for (const Segment& s : layout.segments) {
      if (s.marker == 0xFE) {
        copied.insert(copied.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(s.start),
                      jpeg.begin() + static_cast<std::ptrdiff_t>(s.start + s.length));
      } else if (o.autoOrient && !exifDone && PhotoCatalogue::IsExifSegment(jpeg, s)) {
        exifDone = true;  // the first, as the metadata reader takes it
        const Bytes segment = SegmentBytes(
            0xE1, oriented ? Zelmeta::ExifWithOrientation(metadata.Exif(), Zelmeta::orNormal) : metadata.Exif());
        copied.insert(copied.end(), segment.begin(), segment.end());
      }
    }
    result.insert(result.begin() + static_cast<std::ptrdiff_t>(CopiedMarkersPlace(result)), copied.begin(), copied.end());
  } else if (o.copy == Copy::All && oriented) {
    PhotoCatalogue::ResetExifOrientation(result);
  }
  if (o.optimize && !o.progressive) result = OptimizedCoding(result);
  return result;
}

namespace {

int RunTransform(TransformOptions& o) {
  Console console(false);
  Bytes jpeg;
  {
    std::unique_ptr<Classes::TStream> in = OpenInput(o.files.input);
    std::unique_ptr<Classes::TMemoryStream> memory =
        ReadToMemory(*in, o.files.input == "-" ? "Standard input" : o.files.input);
    const auto* p = static_cast<const std::uint8_t*>(memory->Memory());
    jpeg.assign(p, p + memory->Size());
  }
  const Bytes result = TransformJpeg(jpeg, o, console);
  OutputFile file(o.files.output, o.files.links);
  file.Stream().WriteBuffer(result.data(), static_cast<Classes::Integer>(result.size()));
  file.Commit();
  return 0;
}

Crop ParseCrop(const std::string& text) {
  // WxH, then +X+Y (both or neither).
  const std::size_t x = text.find_first_of("xX"), plus = text.find('+');
  const std::size_t second = plus == std::string::npos ? std::string::npos : text.find('+', plus + 1);
  if (x == std::string::npos || (plus != std::string::npos && (plus < x || second == std::string::npos)))
    throw UsageError("--crop: '" + text + "' is not of the form WxH+X+Y");
  Crop c;
  const std::size_t sizeEnd = plus == std::string::npos ? text.size() : plus;
  c.width = ParseInteger("--crop", text.substr(0, x), 1, 65535);
  c.height = ParseInteger("--crop", text.substr(x + 1, sizeEnd - x - 1), 1, 65535);
  if (plus != std::string::npos) {
    c.x = ParseInteger("--crop", text.substr(plus + 1, second - plus - 1), 0, 65535);
    c.y = ParseInteger("--crop", text.substr(second + 1), 0, 65535);
  }
  return c;
}

// The transform chosen by `option`: one at a time, as the reference tool allows.
void Choose(TransformOptions& o, int op, const std::string& option) {
  if (o.op != TJXOP_NONE && o.op != op)
    throw UsageError(option + " and " + o.opOption + " both choose the transformation: give one at a time");
  o.op = op;
  o.opOption = option;
}

void AddTransformOptions(CLI::App& command, TransformOptions& o) {
  command
      .add_option_function<std::string>(
          "--rotate",
          [&o](const std::string& v) {
            if (v == "90") Choose(o, TJXOP_ROT90, "--rotate");
            else if (v == "180") Choose(o, TJXOP_ROT180, "--rotate");
            else if (v == "270") Choose(o, TJXOP_ROT270, "--rotate");
            else throw UsageError("--rotate: '" + v + "' is not one of 90|180|270");
          },
          "turn clockwise by that many degrees")
      ->type_name("90|180|270");
  command
      .add_option_function<std::string>(
          "--flip",
          [&o](const std::string& v) {
            if (v == "horizontal") Choose(o, TJXOP_HFLIP, "--flip");
            else if (v == "vertical") Choose(o, TJXOP_VFLIP, "--flip");
            else throw UsageError("--flip: '" + v + "' is not one of horizontal|vertical");
          },
          "mirror left to right (horizontal) or top to bottom (vertical)")
      ->type_name("horizontal|vertical");
  command.add_flag_callback(
      "--transpose", [&o] { Choose(o, TJXOP_TRANSPOSE, "--transpose"); }, "mirror across the top-left to bottom-right diagonal");
  command.add_flag_callback(
      "--transverse", [&o] { Choose(o, TJXOP_TRANSVERSE, "--transverse"); },
      "mirror across the top-right to bottom-left diagonal");
  command
      .add_option_function<std::string>(
          "--crop", [&o](const std::string& v) { o.crop = ParseCrop(v); },
          "keep that region of the transformed picture; its corner moves up and left to a whole MCU")
      ->type_name("WxH+X+Y");
  command.add_flag("--perfect", o.perfect, "fail rather than leave the partial MCUs at an edge untransformed");
  command.add_flag("--trim", o.trim, "drop the partial MCUs at an edge that cannot be transformed");
  command.add_flag("--grayscale", o.grayscale, "keep the grey component alone");
  command.add_flag("--progressive", o.progressive, "write a progressive JPEG");
  command.add_flag("--optimize", o.optimize, "optimized Huffman tables");
  AddChoice<Copy>(command, "--copy", o.copy, {{"none", Copy::None}, {"comments", Copy::Comments}, {"all", Copy::All}},
                  "none|comments|all", "the markers copied from INPUT (default comments)");
  command.add_flag("--auto-orient", o.autoOrient,
                   "turn as the EXIF orientation says and set it to 1, keeping the EXIF block (unless --copy none)");
  AddFileArgs(command, o.files, true);
}

}  // namespace

CommandRun DefineTransform(CLI::App& command) {
  auto o = std::make_shared<TransformOptions>();
  AddTransformOptions(command, *o);
  return [o] {
    if (o->autoOrient && o->op != TJXOP_NONE)
      throw UsageError("--auto-orient and " + o->opOption + " both choose the transformation: give one at a time");
    const std::vector<FileArgs> jobs = FileJobs(o->files, ".jpg");
    CheckOutputKind("transform", jobs.front().output, {".jpg", ".jpeg", ".jpe", ".jfif"}, "a JPEG file");
    return RunJobs(jobs, o->files.jobs, [o](const FileArgs& job) {
      o->files = job;
      return RunTransform(*o);
    });
  };
}

}  // namespace ZeljpegTool
