// The limits against hostile pictures, alike on every command that reads pictures: each hostile
// input is refused by every command that takes its kind, with the limit's own message (the option to
// raise named), exit status 1, and nothing written: no output file, the catalogue's table as it was.
// Then which commands take the limit options, with one help text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Classes.hpp"
#include "Graphics.hpp"
#include "ToolFixture.hpp"

using namespace ZelPlatform;

namespace {

using TestSupport::Bytes;
using TestSupport::ShellQuote;
using ToolFixture::Result;
using ToolFixture::Zeljpeg;

void Put32(Bytes& b, std::uint32_t v, bool bigEndian) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (bigEndian ? 24 - 8 * i : 8 * i)));
}

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PngChunk(Bytes& png, const char* kind, const Bytes& data) {
  Put32(png, static_cast<std::uint32_t>(data.size()), true);
  const std::size_t start = png.size();
  png.insert(png.end(), kind, kind + 4);
  png.insert(png.end(), data.begin(), data.end());
  Put32(png, Crc32(png.data() + start, png.size() - start), true);
}

// The header of a PNG of `width` x `height` RGB pixels, and two bytes of image data.
Bytes PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  Put32(ihdr, width, true);
  Put32(ihdr, height, true);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  PngChunk(png, "IHDR", ihdr);
  PngChunk(png, "IDAT", {0x78, 0x01});
  PngChunk(png, "IEND", {});
  return png;
}

// An RLE8 bitmap file of `width` x `height` pixels whose data is the end of the bitmap alone.
Bytes RleBomb(std::int32_t width, std::int32_t height) {
  Bytes b = {'B', 'M'};
  const std::uint32_t pixelsAt = 14 + 40 + 4;
  Put32(b, pixelsAt + 2, false);
  Put32(b, 0, false);
  Put32(b, pixelsAt, false);
  for (const std::uint32_t v : {40u, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)})
    Put32(b, v, false);
  b.insert(b.end(), {1, 0, 8, 0});  // one plane, 8 bits
  for (const std::uint32_t v : {1u, 2u, 2835u, 2835u, 1u, 0u}) Put32(b, v, false);  // BI_RLE8, one colour
  b.insert(b.end(), {0, 0, 0, 0, 0, 1});  // the colour, then the end of the bitmap
  return b;
}

Bytes MetafileOfFrame(int width, int height) {
  Graphics::TMetafile mf;
  mf.SetWidth(width);
  mf.SetHeight(height);
  { Graphics::TMetafileCanvas canvas(&mf, 0); }
  Classes::TMemoryStream out;
  mf.SaveToStream(&out);
  const auto* data = static_cast<const std::uint8_t*>(out.Memory());
  return Bytes(data, data + out.Size());
}

// `jpeg` with its frame header declaring `width` x `height`.
Bytes WithFrame(Bytes jpeg, int width, int height) {
  for (std::size_t i = 0; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8), jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8), jpeg[i + 8] = static_cast<std::uint8_t>(width);
      break;
    }
  return jpeg;
}

// A progressive JPEG whose last scan is repeated until it has `scans` scans.
Bytes WithScans(const Bytes& progressive, int scans) {
  std::size_t last = 0, end = 0;
  int count = 0;
  for (std::size_t i = 2; i + 1 < progressive.size(); ++i) {
    if (progressive[i] != 0xFF) continue;
    if (progressive[i + 1] == 0xDA) last = i, ++count;
    else if (progressive[i + 1] == 0xD9) end = i;
  }
  Bytes out(progressive.begin(), progressive.begin() + static_cast<std::ptrdiff_t>(end));
  const Bytes scan(progressive.begin() + static_cast<std::ptrdiff_t>(last),
                   progressive.begin() + static_cast<std::ptrdiff_t>(end));
  for (; count < scans; ++count) out.insert(out.end(), scan.begin(), scan.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// The last line of standard error (the failure; warnings come before it).
std::string LastLine(const std::string& err) {
  std::string text = err;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
}

struct Hostile {
  const char* file;
  Bytes bytes;
  std::string options;  // given to every command of the row
  std::string message;
  std::vector<std::string> commands;  // of those below, the ones that read this kind of picture
};

TEST(ZeljpegLimits, EveryCommandRefusesEachHostileInputAlike) {
  TestSupport::TempDir dir;
  const Bytes photo = TestSupport::Cjpeg(TestSupport::MakePhotoLike(16, 16), "");
  TestSupport::WriteFile(dir.File("photo.jpg"), photo);
  const std::string pixels = " exceeds the limit of 268435456 pixels; raise --max-pixels (0 for no limit)";
  const std::vector<std::string> jpegReaders = {"decode", "convert", "transform", "import", "set",
                                                "show",   "report",  "rotate"};
  const std::vector<std::string> pictureReaders = {"convert", "import", "set"};
  std::vector<Hostile> cases = {
      {"frame.jpg", WithFrame(photo, 65500, 65500), "", "Image of 65500 x 65500 pixels" + pixels, jpegReaders},
      {"scans.jpg", WithScans(TestSupport::Cjpeg(TestSupport::MakePhotoLike(16, 16), "-progressive"), 150), "",
       "Scan number 101 exceeds the limit of 100 scans; raise --max-scans (0 for no limit)", jpegReaders},
      {"huge.png", PngHeaderOnly(20000, 20000), "", "PNG image of 20000 x 20000 pixels" + pixels,
       {"encode", "convert", "import", "set"}},
      {"bomb.bmp", RleBomb(16385, 16384), "", "Bitmap image of 16385 x 16384 pixels" + pixels, {"encode"}},
      {"frame.emf", MetafileOfFrame(20000, 20000), "", "The metafile's frame of 20000 x 20000 pixels" + pixels,
       pictureReaders},
      {"fills.emf", ToolFixture::HostileMetafile(100, 0), "",
       "Metafile playback stopped: its records would paint more than 32 times the picture's area; raise "
       "--max-metafile-paint (0 for no limit)",
       pictureReaders},
      {"points.emf", ToolFixture::HostileMetafile(0, 2000), "--max-path-points 1000 ",
       "Metafile playback stopped: a figure or path of 2000 points exceeds the limit of 1000 points; raise "
       "--max-path-points (0 for no limit)",
       pictureReaders},
  };

  // For each case a catalogue of a good photograph (record 1) and, of a JPEG, the hostile file stored
  // with the limits lifted (record 2).
  const auto dbOf = [&](const Hostile& c) { return ShellQuote(dir.File(std::string(c.file) + ".db")); };
  const auto table = [&](const Hostile& c) {
    std::string rows;
    TestSupport::Run("sqlite3 " + dbOf(c) + " 'SELECT id, name, hex(image) FROM photos'", &rows);
    return rows;
  };
  std::vector<std::string> tablesBefore;
  for (const Hostile& c : cases) {
    TestSupport::WriteFile(dir.File(c.file), c.bytes);
    std::string files = ShellQuote(dir.File("photo.jpg"));
    if (std::string(c.file).ends_with(".jpg")) files += " " + ShellQuote(dir.File(c.file));
    ASSERT_EQ(Zeljpeg("import --quiet --max-pixels 0 --max-scans 0 " + dbOf(c) + " photos " + files).status, 0);
    tablesBefore.push_back(table(c));
  }
  const std::string before = ToolFixture::Listing(dir.Path().string());

  for (const Hostile& c : cases) {
    const std::string in = ShellQuote(dir.File(c.file)), db = dbOf(c), record = "2";
    for (const std::string& command : c.commands) {
      std::string args = command + " " + c.options, prefix, suffix;
      if (command == "decode") args += in + " " + ShellQuote(dir.File("out.bmp"));
      else if (command == "encode" || command == "transform") args += in + " " + ShellQuote(dir.File("out.jpg"));
      else if (command == "convert") args += in + " " + ShellQuote(dir.File("out.bmp"));
      else if (command == "import") {
        args += "--quiet " + db + " photos " + in;
        prefix = dir.File(c.file) + ": ", suffix = " (0 of 1 files imported)";
      } else if (command == "set") args += db + " photos --id 1 " + in;
      else if (command == "show") args += db + " photos --id " + record + " " + ShellQuote(dir.File("out.png"));
      else if (command == "rotate") args += db + " photos --id " + record + " 90";
      else if (command == "report") args += "--quiet " + db + " photos " + ShellQuote(dir.File("out.pdf"));
      if (command == "show" || command == "rotate" || command == "report") prefix = "record " + record + ": ";
      SCOPED_TRACE(command + " " + c.file);
      const Result r = Zeljpeg(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(LastLine(r.err), "zeljpeg: " + prefix + c.message + suffix);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(ToolFixture::Listing(dir.Path().string()), before);
    }
    EXPECT_EQ(table(c), tablesBefore[static_cast<std::size_t>(&c - cases.data())]) << c.file;
  }
}

// Every command that reads pictures takes the six limit options with one help text; the others
// take none.
TEST(ZeljpegLimits, TheCommandsThatReadPicturesTakeTheSameOptions) {
  const std::string decodeHelp = Zeljpeg("help decode").out;
  std::vector<std::string> lines;
  for (const char* option :
       {"--max-pixels", "--max-scans", "--strict", "--max-memory", "--max-metafile-paint", "--max-path-points"}) {
    const std::size_t at = decodeHelp.find(std::string(option) + " ");
    ASSERT_NE(at, std::string::npos) << option;
    lines.push_back(decodeHelp.substr(at, decodeHelp.find('\n', at) - at));
  }
  for (const char* command : {"encode", "convert", "transform", "import", "show", "set", "rotate", "report"}) {
    const std::string help = Zeljpeg(std::string("help ") + command).out;
    for (const std::string& line : lines) EXPECT_NE(help.find(line), std::string::npos) << command << ": " << line;
  }
  for (const char* command : {"info", "list", "export", "delete", "copy"})
    EXPECT_EQ(Zeljpeg(std::string("help ") + command).out.find("--max-pixels"), std::string::npos) << command;
}

}  // namespace
