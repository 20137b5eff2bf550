// zeljpeg info: the header of a JPEG file as "key: value" lines.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.hpp"
#include "Commands.hpp"
#include "Console.hpp"
#include "Files.hpp"
#include "Photo.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

namespace {

const char* ColourSpaceName(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE: return "grayscale";
    case JCS_RGB: return "rgb";
    case JCS_YCbCr: return "ycbcr";
    case JCS_CMYK: return "cmyk";
    case JCS_YCCK: return "ycck";
    default: return "unknown";
  }
}

// A comment as one line: every byte that is not printable ASCII, and the backslash, as \xHH.
std::string Printable(const std::string& bytes) {
  std::string line;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E || c == '\\') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      line += escape;
    } else {
      line += ch;
    }
  }
  return line;
}

// A decompressor that hands over every COM segment whole, empty ones and zero bytes included: the
// component's comment event gives text up to the first zero byte and skips empty segments.
class CommentReader : public Zeljpeg::TJPEGFileDecompressor {
 public:
  explicit CommentReader(std::function<void(const std::string&)> onComment)
      : TJPEGFileDecompressor(nullptr), FOnComment(std::move(onComment)) {
    CodecCall([&] { Jpeglib::jpeg_set_marker_processor(&cinfo, JPEG_COM, &CommentReader::Processor); });
  }

 private:
  static boolean Processor(j_decompress_ptr info) {
    return Zeljpeg::detail::InCallback([&] {
      auto* self = static_cast<CommentReader*>(static_cast<Classes::TObject*>(info->client_data));
      const unsigned field = static_cast<unsigned>(self->GetByte()) << 8 | self->GetByte();
      std::string bytes(field >= 2 ? field - 2 : 0, '\0');  // a length field below 2: empty
      for (char& c : bytes) c = static_cast<char>(self->GetByte());
      self->FOnComment(bytes);
      return static_cast<boolean>(TRUE);
    });
  }
  std::function<void(const std::string&)> FOnComment;
};

std::string DensityInWords(unsigned unit, unsigned x, unsigned y) {
  const std::string size = std::to_string(x) + " x " + std::to_string(y);
  switch (unit) {
    case 1: return size + " dots per inch";
    case 2: return size + " dots per cm";
    case 0: return "no unit: pixel aspect ratio " + std::to_string(x) + ":" + std::to_string(y);
    default: return "unknown unit " + std::to_string(unit);
  }
}

// Reads a JPEG datastream to its end from within the entropy-coded data of its first scan, and counts
// the scans: the start-of-scan markers that follow, found between marker segments skipped by their
// lengths, plus the first. A datastream that ends early is counted as far as it goes.
class ScanCounter {
 public:
  ScanCounter(const unsigned char* buffered, std::size_t count, Classes::TStream& rest)
      : FNext(buffered), FLeft(count), FRest(rest) {}

  int Count() {
    int scans = 1;
    for (;;) {
      int b = Byte();
      if (b < 0) return scans;
      if (b != 0xFF) continue;  // entropy-coded data, or junk between segments
      do b = Byte();
      while (b == 0xFF);
      if (b < 0) return scans;
      if (b == 0x00 || (b >= 0xD0 && b <= 0xD7) || b == 0x01 || b == 0xD8) continue;  // stuffing, RSTn, TEM, SOI
      if (b == 0xD9) return scans;                                                    // EOI
      if (b == 0xDA) ++scans;  // a scan whose header is cut short still counts, as the decoder reports it
      const int hi = Byte(), lo = Byte();
      if (lo < 0) return scans;
      const unsigned length = static_cast<unsigned>(hi << 8 | lo);
      if (length >= 2 && !Skip(length - 2)) return scans;
    }
  }

 private:
  int Byte() {
    if (FLeft == 0 && !Refill()) return -1;
    --FLeft;
    return *FNext++;
  }
  bool Skip(std::size_t count) {
    while (count > 0) {
      if (FLeft == 0 && !Refill()) return false;
      const std::size_t n = std::min(count, FLeft);
      FNext += n;
      FLeft -= n;
      count -= n;
    }
    return true;
  }
  bool Refill() {
    const Classes::Integer n = FRest.Read(FChunk, static_cast<Classes::Integer>(sizeof FChunk));
    FNext = FChunk;
    FLeft = n > 0 ? static_cast<std::size_t>(n) : 0;
    return FLeft > 0;
  }
  const unsigned char* FNext;
  std::size_t FLeft;
  Classes::TStream& FRest;
  unsigned char FChunk[65536];
};

int CountScans(const unsigned char* buffered, std::size_t count, Classes::TStream& rest) {
  auto counter = std::make_unique<ScanCounter>(buffered, count, rest);
  return counter->Count();
}

int RunInfo(const std::string& input) {
  Console console(false);
  std::vector<std::string> markers;  // comment and APPn lines, in file order
  Zelmeta::TJPEGMetadata metadata;   // gathered here, as the marker handler reads every segment
  CommentReader d([&](const std::string& comment) { markers.push_back("comment: " + Printable(comment)); });
  d.OnWarning = Zeljpeg::TWarningEvent::Callable([&](const std::string& text) { console.CodecMessage(d, text); });
  d.OnJPEGMarker =
      Zeljpeg::TJPEGMarkerEvent::Callable([&](Zeljpeg::TJPEGBase*, SysUtils::Integer marker, SysUtils::Boolean& done) {
        const unsigned hi = d.GetByte();
        const unsigned lo = d.GetByte();
        const unsigned field = (hi << 8) | lo;
        // A length field below 2 names an empty segment.
        const unsigned payload = field >= 2 ? field - 2 : 0;
        std::vector<std::uint8_t> bytes(payload);
        for (unsigned i = 0; i < payload; ++i) bytes[i] = d.GetByte();
        metadata.AddSegment(JPEG_APP0 + marker, bytes.data(), bytes.size());
        done = true;
        markers.push_back("marker: APP" + std::to_string(marker) + " " + std::to_string(payload));
      });

  std::unique_ptr<Classes::TStream> in = OpenInput(input);
  d.OpenStream(in.get());
  std::string text;
  auto line = [&](const std::string& key, const std::string& value) { text += key + ": " + value + "\n"; };
  line("width", std::to_string(d.Getcinfoimage_width()));
  line("height", std::to_string(d.Getcinfoimage_height()));
  line("components", std::to_string(d.NumComponents()));
  line("colour space", ColourSpaceName(d.Getcinfojpeg_color_space()));
  line("jfif", d.Getcinfosaw_JFIF_marker() ? "yes" : "no");
  const unsigned unit = d.Getcinfodensity_unit(), x = d.GetcinfoX_density(), y = d.GetcinfoY_density();
  line("density", std::to_string(unit) + " " + std::to_string(x) + " " + std::to_string(y) + " (" +
                      DensityInWords(unit, x, y) + ")");
  line("adobe transform", d.SawAdobeMarker() ? std::to_string(d.GetcinfoAdobe_transform()) : "none");
  line("progressive", d.ProgressiveMode() ? "yes" : "no");
  const Jpeglib::jpeg_decompress_struct& info = d.Info();
  line("precision", std::to_string(info.data_precision));
  std::string sampling;
  for (int i = 0; i < info.num_components; ++i)
    sampling += (i ? " " : "") + std::to_string(info.comp_info[i].h_samp_factor) + "x" +
                std::to_string(info.comp_info[i].v_samp_factor);
  line("sampling", sampling);
  // The header read ends after the first scan's header; the rest is counted from what the
  // decompressor has buffered on.
  line("scans", std::to_string(CountScans(d.GetNextInputByte(), static_cast<std::size_t>(d.GetBytesInBuffer()), *in)));
  for (const std::string& m : markers) text += m + "\n";
  d.CloseStream();
  metadata.Complete();
  text += PhotoInfoLines(metadata);

  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    throw SysUtils::Exception("Cannot write standard output");
  return 0;
}

}  // namespace

CommandRun DefineInfo(CLI::App& command) {
  auto input = std::make_shared<std::string>();
  command.add_option("INPUT", *input, "the JPEG file to read, - for standard input")->required();
  command.footer(R"(Prints one "key: value" line each for width, height, components, colour space
(grayscale, rgb, ycbcr, cmyk, ycck or unknown), jfif (yes/no), density (UNIT X Y,
then the same in words), adobe transform (none when there is no Adobe marker),
progressive (yes/no), precision (bits per sample), sampling (HxV of each
component) and scans (the number of scans of the whole file); then, in file
order, "comment: TEXT" for every COM marker (empty ones too) and
"marker: APPn LENGTH" (LENGTH: payload bytes) for every APP1..APP13 and APP15
marker before the image data. A comment is shown whole; every byte of it that is
not printable ASCII, and the backslash, is written as \xHH. A photograph's
metadata follows, each line only when it is there: orientation (number and
words), make, model, date taken, exposure time, f-number, iso, gps latitude and
gps longitude (signed degrees), thumbnail size, icc description, icc size and
xmp size (bytes).)");
  return [input] { return RunInfo(*input); };
}

}  // namespace ZeljpegTool
