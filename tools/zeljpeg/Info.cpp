// zeljpeg info: the header of a JPEG file as "key: value" lines.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.hpp"
#include "Commands.hpp"
#include "Console.hpp"
#include "Files.hpp"
#include "Zeljpeg.hpp"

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

}  // namespace

int RunInfo(const std::vector<std::string>& args) {
  const ParsedArgs parsed = ParseArgs(args, {});
  if (parsed.help) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  ExpectPositional(parsed, 1, "INPUT");

  Console console(false);
  std::vector<std::string> markers;  // comment and APPn lines, in file order
  CommentReader d([&](const std::string& comment) { markers.push_back("comment: " + Printable(comment)); });
  d.OnWarning = Zeljpeg::TWarningEvent::Callable([&](const std::string& text) { console.Warning(text); });
  d.OnJPEGMarker = Zeljpeg::TJPEGMarkerEvent::Callable([&](Zeljpeg::TJPEGBase*, SysUtils::Integer marker, SysUtils::Boolean& done) {
    const unsigned hi = d.GetByte();
    const unsigned lo = d.GetByte();
    const unsigned field = (hi << 8) | lo;
    // A length field below 2 names an empty segment.
    const unsigned payload = field >= 2 ? field - 2 : 0;
    for (unsigned i = 0; i < payload; ++i) d.GetByte();
    done = true;
    markers.push_back("marker: APP" + std::to_string(marker) + " " + std::to_string(payload));
  });

  std::unique_ptr<Classes::TStream> in = OpenInput(parsed.positional[0]);
  d.OpenStream(in.get());
  std::string text;
  auto line = [&](const std::string& key, const std::string& value) { text += key + ": " + value + "\n"; };
  line("width", std::to_string(d.Getcinfoimage_width()));
  line("height", std::to_string(d.Getcinfoimage_height()));
  line("components", std::to_string(d.NumComponents()));
  line("colour space", ColourSpaceName(d.Getcinfojpeg_color_space()));
  line("jfif", d.Getcinfosaw_JFIF_marker() ? "yes" : "no");
  line("density", std::to_string(d.Getcinfodensity_unit()) + " " + std::to_string(d.GetcinfoX_density()) + " " +
                      std::to_string(d.GetcinfoY_density()));
  line("adobe transform", d.SawAdobeMarker() ? std::to_string(d.GetcinfoAdobe_transform()) : "none");
  line("progressive", d.ProgressiveMode() ? "yes" : "no");
  for (const std::string& m : markers) text += m + "\n";
  d.CloseStream();

  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    throw SysUtils::Exception("Cannot write standard output");
  return 0;
}

}  // namespace ZeljpegTool
