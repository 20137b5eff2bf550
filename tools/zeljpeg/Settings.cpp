/*
 * Turns command-line text into decoding and encoding settings, and those settings into properties
 * of the decompressor and compressor. The Add functions register options whose callbacks write
 * into a settings object by reference, so that object must live as long as the parsing. After
 * parsing, marker files are read in, and the Apply functions copy the values over, leaving a
 * component's own default wherever an optional setting was not given. Text that does not parse is
 * refused as a usage error before any picture is touched. A separate check keeps oversized
 * metafile frames from being rendered.
 */
#include "Settings.hpp"

#include <cstdint>

#include "DecodingLimits.hpp"
#include "Files.hpp"
#include "PixelSize.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

namespace {

// A marker segment's 16-bit length counts its own two bytes, so 65535 - 2 remain for the payload.
constexpr std::size_t kMaxMarkerPayload = 65533;

// Splits at the first slash, so "3/8" gives 3 and 8. The lower bound of 1 keeps a zero denominator
// out.
std::pair<unsigned, unsigned> ParseScale(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) throw UsageError("--scale: '" + text + "' is not of the form M/N");
  const auto num = ParseInteger("--scale", text.substr(0, slash), 1, 65535);
  const auto denom = ParseInteger("--scale", text.substr(slash + 1), 1, 65535);
  return {static_cast<unsigned>(num), static_cast<unsigned>(denom)};
}

std::array<unsigned, 3> ParseDensity(const std::string& text) {
  std::array<std::string, 3> parts;
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t comma = text.find(',', start);
    // The first two parts must end in a comma and the third must not: "1,300" fails on the second
    // pass, "1,300,300,2" on the third.
    if ((i < 2) != (comma != std::string::npos))
      throw UsageError("--density: '" + text + "' is not of the form UNIT,X,Y");
    parts[static_cast<std::size_t>(i)] = text.substr(start, i < 2 ? comma - start : std::string::npos);
    // On the last pass no comma was found and the sum wraps to 0, which is harmless as start is
    // not used again.
    start = comma + 1;
  }
  return {static_cast<unsigned>(ParseInteger("--density", parts[0], 0, 2)),
          static_cast<unsigned>(ParseInteger("--density", parts[1], 1, 65535)),
          static_cast<unsigned>(ParseInteger("--density", parts[2], 1, 65535))};
}

// Splits at the first colon only, so a file name may hold more of them: "1:a:b" is marker 1 from
// file "a:b". The payload stays empty until ReadMarkerFiles fills it.
Marker ParseMarker(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon + 1 == text.size())
    throw UsageError("--marker: '" + text + "' is not of the form N:FILE");
  return {static_cast<int>(ParseInteger("--marker", text.substr(0, colon), 0, 15)), text.substr(colon + 1), {}};
}

// One COM segment holds at most 65533 bytes; the compressor skips a longer comment without a word.
std::string ParseComment(const std::string& text) {
  if (text.size() > kMaxMarkerPayload)
    throw UsageError("--comment: " + std::to_string(text.size()) + " bytes, more than the 65533 of one marker");
  return text;
}

// As the reference encoder: N restarts every N MCU rows, NB every N MCUs (blocks).
void ParseRestart(const std::string& text, EncodeSettings& s) {
  const bool blocks = !text.empty() && (text.back() == 'B' || text.back() == 'b');
  const long long n = ParseInteger("--restart", blocks ? text.substr(0, text.size() - 1) : text, 0, 65535);
  // "8B" sets restartMCUs to 8, "4" sets restartRows to 4. They are separate settings, and
  // ApplyEncodeSettings passes on whichever are present.
  if (blocks) s.restartMCUs = static_cast<SysUtils::Cardinal>(n);
  else s.restartRows = static_cast<SysUtils::Integer>(n);
}

// Shared by the decoding and encoding options, so both accept the same names, including the
// aliases islow and ifast.
void AddDct(CLI::App& command, J_DCT_METHOD& dct, const std::string& description) {
  AddChoice<J_DCT_METHOD>(
      command, "--dct", dct,
      {{"int", JDCT_ISLOW}, {"islow", JDCT_ISLOW}, {"fast", JDCT_IFAST}, {"ifast", JDCT_IFAST}, {"float", JDCT_FLOAT}},
      "int|fast|float", description);
}

}  // namespace

// With a set other than Own, --grayscale, --dct and --buffer are not registered here.
// AddEncodeOptions registers the same three names, and CLI11 refuses a name added twice to one
// command.
void AddDecodeOptions(CLI::App& command, DecodeSettings& s, OptionSet set) {
  if (set == OptionSet::Own) {
    AddChoice<Zeljpeg::TJPEGOutputType>(command, "--output", s.type,
                                        {{"24bit", Zeljpeg::jp24bit},
                                         {"8bit", Zeljpeg::jp8bit},
                                         {"4bit", Zeljpeg::jp4bit},
                                         {"grayscale", Zeljpeg::jpGrayscale}},
                                        "24bit|8bit|4bit|grayscale",
                                        "output type (default 24bit, grayscale for a grey image; 8bit with --colors)");
    command.add_flag_callback(
        "--grayscale", [&s] { s.type = Zeljpeg::jpGrayscale; }, "grey output (--output grayscale)");
  } else {
    // Every type is taken, so that the refusal of a colour one can say why.
    AddChoice<Zeljpeg::TJPEGOutputType>(command, "--output", s.type,
                                        {{"24bit", Zeljpeg::jp24bit},
                                         {"8bit", Zeljpeg::jp8bit},
                                         {"4bit", Zeljpeg::jp4bit},
                                         {"grayscale", Zeljpeg::jpGrayscale}},
                                        "grayscale",
                                        "grey output of a colour JPEG (the display chooses the colour output)");
  }
  // The quantizers of the codec need 8 colours for a colour image and take no more than 256.
  AddInteger(
      command, "--colors,--colours", 8, 256, [&s](long long v) { s.colours = static_cast<SysUtils::Integer>(v); },
      "colours of quantized output (default 64)");
  command.add_flag("--onepass,--one-pass", s.onePass, "one-pass colour quantization (default two-pass)");
  AddChoice<J_DITHER_MODE>(command, "--dither", s.dither,
                           {{"fs", JDITHER_FS}, {"ordered", JDITHER_ORDERED}, {"none", JDITHER_NONE}},
                           "fs|ordered|none", "dither mode of quantized output (default fs)");
  if (set == OptionSet::Own) AddDct(command, s.dct, "DCT method (default int; islow and ifast are int and fast)");
  command.add_flag("--nosmooth,--no-fancy-upsampling", s.noFancyUpsampling, "plain replication of subsampled colour");
  command.add_flag("--no-block-smoothing", s.noBlockSmoothing,
                   "no smoothing of blocks of an unfinished progressive image");
  command
      .add_option_function<std::string>(
          "--scale", [&s](const std::string& v) { s.scale = ParseScale(v); },
          "scale the output by M/N (the codec takes the smallest multiple of 1/8 "
          "at or above M/N, at most 16/8)")
      ->type_name("M/N");
  if (set == OptionSet::Own)
    AddInteger(
        command, "--buffer", 2, kIntMax, [&s](long long v) { s.buffer = static_cast<SysUtils::Integer>(v); },
        "source buffer size in bytes (default 4096)");
  AddInteger(
      command, "--trace", 0, 100, [&s](long long v) { s.trace = static_cast<SysUtils::Integer>(v); },
      "trace level of the codec's messages (default 0)");
}

void AddDisplayOption(CLI::App& command, Windows::DisplayMode& display, const std::string& description) {
  using Windows::DisplayMode;
  AddChoice<DisplayMode>(command, "--display", display,
                         {{"32", DisplayMode::TrueColor32},
                          {"24", DisplayMode::TrueColor24},
                          {"16", DisplayMode::HighColor16},
                          {"8", DisplayMode::Palette256},
                          {"4", DisplayMode::Colors16},
                          {"1", DisplayMode::Monochrome}},
                         "32|24|16|8|4|1", description);
}

// Also called directly by commands that take no decoding options, so that they keep to the same
// limits. The memory bound is given in KB and set in bytes: 1000 becomes 1024000. Without one, the
// component's own value stays.
void ApplyLimits(Zeljpeg::TJPEGFileDecompressor& d) {
  const ToolOptions::PictureLimits& s = DecodingLimits();
  d.MaxPixels = s.maxPixels;
  d.MaxScans = s.maxScans;
  d.StrictWarnings = s.strict;
  if (s.maxMemoryKB) d.SetMaxMemoryToUse(*s.maxMemoryKB * 1024);
}

// Each string is the reason why its options would do nothing for this command; an empty one means
// they do have an effect.
void CheckDecodeOptions(const CLI::App& command, const std::string& coloursUnused, const std::string& quantizeUnused) {
  RefuseWithoutEffect(command, {"--colors"}, coloursUnused.empty(), coloursUnused);
  RefuseWithoutEffect(command, {"--onepass", "--dither"}, quantizeUnused.empty(), quantizeUnused);
}

// Leaves the output type and the scale alone: a caller that offers those options has to apply them
// itself. The flags named "no" and the one-pass flag are inverted, because the component's
// properties state the positive.
void ApplyDecodeSettings(Zeljpeg::TJPEGFileDecompressor& d, const DecodeSettings& s) {
  d.ColoursIn8bitMode = s.colours;
  d.TwoPassQuantize = !s.onePass;
  d.DitherMode = s.dither;
  d.DCTMethod = s.dct;
  d.DoFancyUpSampling = !s.noFancyUpsampling;
  d.DoBlockSmoothing = !s.noBlockSmoothing;
  if (s.buffer) d.SetBufSize(*s.buffer);
  if (s.trace) d.SetTraceLevel(*s.trace);
  ApplyLimits(d);
}

// Registers --grayscale, --dct and --buffer for either set. When a command also decodes, these
// serve both directions, and only their help texts differ.
void AddEncodeOptions(CLI::App& command, EncodeSettings& s, OptionSet set) {
  AddInteger(
      command, "--quality", 0, 100, [&s](long long v) { s.quality = static_cast<SysUtils::Integer>(v); },
      "quality (default 75); tables are kept baseline");
  command.add_flag("--grayscale", s.grayscale, "one-component grey JPEG");
  command.add_flag("--progressive", s.progressive, "progressive JPEG");
  command.add_flag("--optimize", s.optimize, "optimized Huffman tables");
  AddChoice<Zeljpeg::TJPEGSubsampling>(
      command, "--sample", s.sample,
      {{"2x2", Zeljpeg::ss2x2}, {"2x1", Zeljpeg::ss2x1}, {"1x2", Zeljpeg::ss1x2}, {"1x1", Zeljpeg::ss1x1}},
      "2x2|2x1|1x2|1x1", "chroma subsampling: the luminance's factors HxV, as cjpeg -sample (default 2x2)");
  command
      .add_option_function<std::string>(
          "--restart", [&s](const std::string& v) { ParseRestart(v, s); },
          "restart interval: every N MCU rows, or every N MCUs with NB (0..65535)")
      ->type_name("N|NB");
  // Writes the same setting as --restart with a plain number.
  AddInteger(
      command, "--restart-rows", 0, 65535, [&s](long long v) { s.restartRows = static_cast<SysUtils::Integer>(v); },
      "restart interval in MCU rows (--restart N)");
  AddInteger(
      command, "--smooth", 0, 100, [&s](long long v) { s.smooth = static_cast<SysUtils::Integer>(v); },
      "smoothing factor");
  AddDct(command, s.dct,
         set == OptionSet::Own ? "DCT method (default int; islow and ifast are int and fast)"
                               : "DCT method of the JPEG read and the JPEG written (default int)");
  command
      .add_option_function<std::string>(
          "--comment", [&s](const std::string& v) { s.comment = ParseComment(v); },
          "write TEXT as a COM marker (at most 65533 bytes)")
      ->type_name("TEXT");
  command
      .add_option_function<std::string>(
          "--density", [&s](const std::string& v) { s.density = ParseDensity(v); },
          "JFIF density: UNIT 0 (aspect ratio), 1 (per inch) or 2 (per cm); X and Y "
          "1..65535")
      ->type_name("UNIT,X,Y");
  command.add_flag("--no-jfif", s.noJfif, "no JFIF APP0 marker");
  command.add_flag("--abbreviated", s.abbreviated, "abbreviated datastream without tables");
  // Each occurrence is parsed and appended separately, which preserves the order given. Only the
  // number and the file name are checked here; the file itself is opened later.
  command
      .add_option("--marker",
                  "write FILE's bytes (at most 65533) as an APPn marker, N 0..15; repeatable, written in "
                  "the order given")
      ->each([&s](const std::string& v) { s.markers.push_back(ParseMarker(v)); })
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->type_name("N:FILE");
  AddInteger(
      command, "--buffer", 1, kIntMax, [&s](long long v) { s.buffer = static_cast<SysUtils::Integer>(v); },
      set == OptionSet::Own ? "destination buffer size in bytes (default 4096)"
                            : "buffer size of both components in bytes (default 4096; at least 2 for a JPEG "
                              "read)");
}

// The options that concern encoding alone. --grayscale, --dct and --buffer are absent because
// decoding has options of the same names. The list is kept by hand, so a new encoding option has
// to be added here too.
const std::vector<const char*>& EncodeOptionNames() {
  static const std::vector<const char*> names = {"--quality",      "--progressive", "--optimize", "--restart",
                                                 "--restart-rows", "--smooth",      "--comment",  "--density",
                                                 "--no-jfif",      "--abbreviated", "--marker",  "--sample"};
  return names;
}

// Must run after parsing and before anything is compressed, since the handler set by
// ApplyEncodeSettings writes whatever data holds at that moment.
void ReadMarkerFiles(EncodeSettings& s) {
  for (Marker& m : s.markers) {
    // Read one byte past what a marker holds at most, no further: a device or a pipe may not end.
    const std::unique_ptr<Classes::TStream> file = OpenInput(m.file);
    m.data.resize(kMaxMarkerPayload + 1);
    std::size_t got = 0;
    // A single Read may return less than was asked for, as a pipe does, so reading goes on until
    // the buffer is full or nothing more comes.
    while (got < m.data.size()) {
      const Classes::Integer n = file->Read(m.data.data() + got, static_cast<Classes::Integer>(m.data.size() - got));
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // Only the extra byte can push the count past the maximum, so a file of exactly 65533 bytes
    // passes and one of 65534 fails.
    if (got > kMaxMarkerPayload)
      throw SysUtils::Exception("Marker file " + m.file + " holds more than the 65533 bytes of one marker");
    m.data.resize(got);
  }
}

// Optional settings are passed on only if given. When there are markers, OnWriteMarkers is
// replaced outright, so a handler that is to be kept or combined, such as KeepMetadata's, has to
// be installed afterwards.
void ApplyEncodeSettings(Zeljpeg::TJPEGFileCompressor& c, const EncodeSettings& s) {
  c.SetQuality(s.quality);
  c.GrayscaleOutput = s.grayscale;
  c.ProgressiveJPEG = s.progressive;
  c.Setcinfooptimize_coding(s.optimize);
  c.Subsampling = s.sample;
  if (s.restartMCUs) c.Setcinforestart_interval(*s.restartMCUs);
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
    // The handler keeps pointers and runs during compression, so both the settings and the
    // compressor must still exist then. As it points to the list and copies nothing, it sees the
    // data that is there when it runs.
    const std::vector<Marker>* markers = &s.markers;
    Zeljpeg::TJPEGFileCompressor* compressor = &c;
    c.OnWriteMarkers = Classes::TNotifyEvent::Callable([markers, compressor](Classes::TObject*) {
      // APP0 to APP15 have the codes 0xE0 to 0xEF, so number 1 is written as 0xE1.
      for (const Marker& m : *markers)
        compressor->WriteMarker(0xE0 + m.number, m.data.data(), static_cast<SysUtils::Cardinal>(m.data.size()));
    });
  }
}

// Meant to be asked before a bitmap is made for a metafile: it returns quietly if the size is
// acceptable and raises otherwise.
void CheckRenderSize(SysUtils::Integer width, SysUtils::Integer height) {
  const SysUtils::Int64 maxPixels = Windows::PictureMaxPixels();
  constexpr std::uint64_t kMaxBitmapBytes = 0x7FFFFFFF;  // four bytes a pixel on a true-colour display
  // An empty frame is left to the picture framework's own handling.
  if (width <= 0 || height <= 0) return;
  // Widened before multiplying: 50000 x 50000 is 2500000000, more than a 32-bit signed integer
  // holds.
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  // A maximum of 0 or less switches this test off, but not the one for the bitmap's bytes that
  // follows.
  if (maxPixels > 0 && pixels > static_cast<std::uint64_t>(maxPixels))
    throw SysUtils::Exception("The metafile's frame of " + size + " exceeds the limit of " + std::to_string(maxPixels) +
                              " pixels; raise --max-pixels (0 for no limit)");
  // At four bytes a pixel, 23170 x 23170 needs 2147395600 bytes and passes, while 23171 x 23171
  // needs 2147580964 and is refused.
  if (pixels * 4 > kMaxBitmapBytes)
    throw SysUtils::Exception("The metafile's frame is " + size + ": too large to render (a bitmap of at most 2 GB)");
}

}  // namespace ZeljpegTool
