/*
 * Supports the tests with file and folder access, shell commands, test images and parsing of the
 * formats the tools write. Bytes in memory are the common currency: a generated picture is encoded
 * as PNM, passed through cjpeg or djpeg by way of files in a temporary folder, and the result
 * comes back as bytes to decode or parse. Failures are mostly thrown as exceptions, while the
 * command runner reports them through its return value. The functions share no state except the
 * file system and environment.
 */
#include "TestSupport.hpp"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "TestPicture.hpp"

namespace TestSupport {

std::set<std::string> NamesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Follows symbolic links, so a link reports the mode of its target. Besides read, write and
// execute, the mask keeps the set-user-ID, set-group-ID and sticky bits.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  return st.st_mode & 07777;
}

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "zeltest-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy of the
  // template.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  FPath = buf.data();
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal without throwing, since an exception leaving
  // a destructor would end the program.
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // istreambuf_iterator takes raw characters; a formatted istream_iterator would skip whitespace
  // bytes and corrupt binary data.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also ends here, because writing to a failed stream leaves it failed.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, const std::string& text) { WriteFile(path, Bytes(text.begin(), text.end())); }

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added,
    // and a new quote opened: it's becomes 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Appends to out without clearing it. Returns -1 when the pipe can't be opened or the command's
// shell did not exit normally, for example when a signal ended it.
int Run(const std::string& command, std::string* out) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[65536];
  std::size_t n;
  // Reads to the end even without out, so that a command with much output neither blocks on a full
  // pipe nor loses its reader.
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    if (out) out->append(buf, n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Image MakePhotoLike(int width, int height, int components, std::uint32_t seed) {
  Image img;
  img.width = width;
  img.height = height;
  img.components = components;
  img.pixels = TestPicture::PhotoLike(width, height, components, seed);
  return img;
}

Bytes EncodePnm(const Image& image) {
  // A 96 x 64 RGB image gets the 13 bytes "P6\n96 64\n255\n", with the samples straight after
  // them.
  const std::string header = std::string(image.components == 3 ? "P6" : "P5") + "\n" + std::to_string(image.width) +
                             " " + std::to_string(image.height) + "\n255\n";
  Bytes out(header.begin(), header.end());
  out.insert(out.end(), image.pixels.begin(), image.pixels.end());
  return out;
}

Image DecodePnm(const Bytes& bytes) {
  Image img;
  std::size_t pos = 0;
  // Skips whitespace and # comments, then collects up to the next whitespace and leaves pos on it.
  // A comment is skipped up to its newline, which the next turn takes as whitespace. At the end of
  // the data the token is empty.
  auto token = [&]() {
    while (pos < bytes.size() && (std::isspace(bytes[pos]) || bytes[pos] == '#')) {
      if (bytes[pos] == '#')
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      else ++pos;
    }
    std::string t;
    while (pos < bytes.size() && !std::isspace(bytes[pos])) t += static_cast<char>(bytes[pos++]);
    return t;
  };
  const std::string magic = token();
  if (magic != "P6" && magic != "P5") throw std::runtime_error("not a PNM image");
  img.components = magic == "P6" ? 3 : 1;
  img.width = std::stoi(token());
  img.height = std::stoi(token());
  if (std::stoi(token()) != 255) throw std::runtime_error("unsupported maxval");
  // Exactly one whitespace byte separates maxval from the samples. Skipping more would lose
  // leading samples whose values happen to be whitespace characters.
  ++pos;
  const std::size_t need = static_cast<std::size_t>(img.width) * img.height * img.components;
  if (bytes.size() < pos + need) throw std::runtime_error("truncated PNM image");
  img.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                    bytes.begin() + static_cast<std::ptrdiff_t>(pos + need));
  return img;
}

Bytes Cjpeg(const Image& image, const std::string& args) {
  TempDir dir;
  WriteFile(dir.File("in.pnm"), EncodePnm(image));
  // args goes in unquoted so that the shell splits it into options. With the JPEG sent to a file,
  // the captured output holds just the messages for the exception.
  const std::string cmd =
      "cjpeg " + args + " -outfile " + ShellQuote(dir.File("out.jpg")) + " " + ShellQuote(dir.File("in.pnm")) + " 2>&1";
  std::string log;
  if (Run(cmd, &log) != 0) throw std::runtime_error("cjpeg failed: " + log);
  return ReadFile(dir.File("out.jpg"));
}

Bytes Djpeg(const Bytes& jpeg, const std::string& args) {
  TempDir dir;
  WriteFile(dir.File("in.jpg"), jpeg);
  const std::string cmd = "djpeg " + args + " -outfile " + ShellQuote(dir.File("out")) + " " +
                          ShellQuote(dir.File("in.jpg")) + " 2>" + ShellQuote(dir.File("log"));
  if (Run(cmd) != 0) throw std::runtime_error("djpeg failed");
  // The bytes are in memory before dir is destroyed and takes the files with it.
  return ReadFile(dir.File("out"));
}

namespace {
// Little-endian whatever the host: bytes 36 00 00 00 in hexadecimal give 54. Each byte is widened
// before its shift, as a high byte of 0x80 or more would not fit a signed int.
std::uint32_t U32(const Bytes& b, std::size_t at) {
  if (at + 4 > b.size()) throw std::runtime_error("truncated bitmap file");
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16(const Bytes& b, std::size_t at) {
  if (at + 2 > b.size()) throw std::runtime_error("truncated bitmap file");
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
}  // namespace

BitmapFile ParseBitmapFile(const Bytes& bytes) {
  // 54 is the 14-byte file header plus a 40-byte info header, which covers the fixed offsets read
  // below.
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') throw std::runtime_error("not a bitmap file");
  BitmapFile f;
  f.fileSize = U32(bytes, 2);
  f.offBits = U32(bytes, 10);
  const std::uint32_t headerSize = U32(bytes, 14);
  f.width = static_cast<std::int32_t>(U32(bytes, 18));
  f.height = static_cast<std::int32_t>(U32(bytes, 22));
  f.bitCount = U16(bytes, 28);
  f.clrUsed = U32(bytes, 46);
  if (f.offBits > bytes.size() || 14 + headerSize > f.offBits) throw std::runtime_error("bad pixel offset");
  // With a 40-byte info header, offBits 1078 leaves 1024 bytes, or 256 entries; offBits 54 leaves
  // an empty table.
  f.colorTable.assign(bytes.begin() + 14 + headerSize, bytes.begin() + f.offBits);
  f.bits.assign(bytes.begin() + f.offBits, bytes.end());
  return f;
}

std::uint32_t BitmapFile::PixelBGR(int x, int y) const {
  // Rows are stored bottom-up, so with height 34 the top row, y 0, is stored row 33. This presumes
  // a positive height.
  const std::size_t row = static_cast<std::size_t>(height - 1 - y) * Stride();
  auto entry = [&](unsigned index) {
    const std::size_t at = index * 4u;
    // The fourth byte of an entry is not part of the colour, so three are enough.
    if (at + 3 > colorTable.size()) throw std::runtime_error("index beyond colour table");
    return static_cast<std::uint32_t>(colorTable[at]) | static_cast<std::uint32_t>(colorTable[at + 1]) << 8 |
           static_cast<std::uint32_t>(colorTable[at + 2]) << 16;
  };
  switch (bitCount) {
    case 24: {
      const std::uint8_t* p = &bits.at(row + static_cast<std::size_t>(x) * 3);
      // Blue lands in the low byte and red in bits 16 to 23, as in entry, so pixels of files with
      // different bit counts compare directly.
      return p[0] | p[1] << 8 | static_cast<std::uint32_t>(p[2]) << 16;
    }
    case 8: return entry(bits.at(row + static_cast<std::size_t>(x)));
    case 4: {
      const std::uint8_t b = bits.at(row + static_cast<std::size_t>(x) / 2);
      // The left pixel of a pair is in the high half: byte 0x3A gives index 3 for x 0 and 10 for x
      // 1.
      return entry(x % 2 ? (b & 0x0F) : (b >> 4));
    }
    default: throw std::runtime_error("unsupported bit count");
  }
}

std::string SourceDir() {
  const char* dir = std::getenv("ZEL_SOURCE_DIR");
  return dir ? dir : ".";
}

std::string DifferenceFromFile(const Bytes& actual, const std::string& path) {
  const std::string file = SourceDir() + "/" + path;
  // A missing fixture throws here instead of being reported as a difference.
  const Bytes expected = ReadFile(file);
  if (actual == expected) return "";
  // Stops at the end of the shorter range, so if 10 bytes match the start of 12 expected ones, the
  // offset reported is 10.
  const auto parted = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  return path + ": " + std::to_string(actual.size()) + " bytes written, " + std::to_string(expected.size()) +
         " expected, first difference at offset " + std::to_string(parted.first - actual.begin());
}

}  // namespace TestSupport
