#include "CommandLine.hpp"

#include <charconv>

namespace ZeljpegTool {

ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs) {
  ParsedArgs parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg == "-" || arg.rfind("-", 0) != 0) {
      parsed.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      parsed.help = true;
      continue;
    }
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& s : specs)
      if (name == s.name) spec = &s;
    if (!spec) throw UsageError("unknown option " + name);
    if (!spec->takesValue) {
      if (eq != std::string::npos) throw UsageError("option " + name + " takes no value");
      parsed.options.emplace_back(name, "");
    } else if (eq != std::string::npos) {
      parsed.options.emplace_back(name, arg.substr(eq + 1));
    } else {
      if (i + 1 >= args.size()) throw UsageError("option " + name + " needs a value");
      parsed.options.emplace_back(name, args[++i]);
    }
  }
  return parsed;
}

long long ParseInteger(const std::string& option, const std::string& text, long long min, long long max) {
  long long value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (text.empty() || ec == std::errc::invalid_argument || end != last)
    throw UsageError(option + ": '" + text + "' is not a whole number");
  if (ec == std::errc::result_out_of_range || value < min || value > max)
    throw UsageError(option + ": " + text + " is outside " + std::to_string(min) + ".." + std::to_string(max));
  return value;
}

std::size_t ParseChoice(const std::string& option, const std::string& text, const std::vector<std::string>& choices) {
  std::string list;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (text == choices[i]) return i;
    list += (i ? "|" : "") + choices[i];
  }
  throw UsageError(option + ": '" + text + "' is not one of " + list);
}

void ExpectPositional(const ParsedArgs& parsed, std::size_t count, const char* names) {
  if (parsed.positional.size() < count) throw UsageError(std::string("missing ") + names);
  if (parsed.positional.size() > count) throw UsageError("unexpected argument '" + parsed.positional[count] + "'");
}

const char* UsageText() {
  return R"(Usage: zeljpeg decode [OPTIONS] INPUT OUTPUT
       zeljpeg info INPUT
       zeljpeg encode [OPTIONS] INPUT OUTPUT
       zeljpeg convert [OPTIONS] INPUT OUTPUT
       zeljpeg --help

INPUT and OUTPUT may be - for standard input and standard output. An OUTPUT that
is a symbolic link is refused unless --follow-links is given.

zeljpeg decode: JPEG file to Windows bitmap file
  --output 24bit|8bit|4bit|grayscale
                           output type (default 24bit, grayscale for a grey image)
  --colours N              colours for 8bit output (default 64)
  --one-pass               one-pass colour quantization (default two-pass)
  --dither fs|ordered|none dither mode of 8bit and 4bit output (default fs)
  --dct islow|ifast|float  DCT method (default islow)
  --no-fancy-upsampling    plain replication of subsampled colour
  --no-block-smoothing     no smoothing of blocks of an unfinished progressive image
  --scale M/N              scale the output by M/N (the codec takes the smallest
                           multiple of 1/8 at or above M/N, at most 16/8)
  --buffer BYTES           source buffer size (default 4096, at least 2)
  --trace N                trace level of the codec's messages (default 0)
  --quiet                  no progress bar

zeljpeg info: one "key: value" line each for width, height, components,
  colour space (grayscale, rgb, ycbcr, cmyk, ycck or unknown), jfif (yes/no),
  density (UNIT X Y), adobe transform (none when there is no Adobe marker) and
  progressive (yes/no); then, in file order, "comment: TEXT" for every COM
  marker (empty ones too) and "marker: APPn LENGTH" (LENGTH: payload bytes) for
  every APP1..APP13 and APP15 marker before the image data. A comment is shown
  whole; every byte of it that is not printable ASCII, and the backslash, is
  written as \xHH.

zeljpeg encode: Windows bitmap file (4-, 8- or 24-bit, uncompressed) to JPEG
  --quality N              quality 0..100 (default 75); tables are kept baseline
  --grayscale              one-component grey JPEG
  --progressive            progressive JPEG
  --optimize               optimized Huffman tables
  --restart N              restart interval in MCUs (0..65535)
  --restart-rows N         restart interval in MCU rows (0..65535)
  --smooth N               smoothing factor 0..100
  --dct islow|ifast|float  DCT method (default islow)
  --comment TEXT           write TEXT as a COM marker
  --density UNIT,X,Y       JFIF density: UNIT 0 (aspect ratio), 1 (per inch) or
                           2 (per cm); X and Y 1..65535
  --no-jfif                no JFIF APP0 marker
  --abbreviated            abbreviated datastream without tables
  --marker N:FILE          write FILE's bytes (at most 65533) as an APPn marker,
                           N 0..15; repeatable, written in the order given
  --buffer BYTES           destination buffer size (default 4096)
  --quiet                  no progress bar

zeljpeg convert: a picture (.jpg, .jpeg, .bmp, .emf or .ico, chosen by INPUT's
  extension, or by its first bytes for -) to a JPEG file (OUTPUT .jpg or .jpeg)
  or a bitmap file (OUTPUT .bmp) in the format of the display's bitmaps
  --width W --height H     stretch to W x H (each on its own; the other keeps
                           the picture's size), 1..65535
  --crop LEFT,TOP,RIGHT,BOTTOM
                           take that rectangle of the picture first
  --display 32|24|16|8|4|1 bits per pixel of the display the pictures are made
                           for (default 32; 8 is a 256-colour palette display)
  --format jpg|bmp         the output format, needed when OUTPUT is -
  --output grayscale       grey output of a colour JPEG
  every other decode option and every encode option, for the JPEG read and the
  JPEG written; --dct and --buffer set both
  --quiet                  no progress bar

A progress bar goes to standard error while the work runs, when standard error is
a terminal. Warnings print as "zeljpeg: warning: TEXT".
Exit status: 0 on success, 1 on failure ("zeljpeg: MESSAGE"; no output file is
left behind), 2 on a usage error.
)";
}

}  // namespace ZeljpegTool
