// Helpers shared by the test suites.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace TestSupport {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return FPath; }
  std::string File(const std::string& name) const { return (FPath / name).string(); }

 private:
  std::filesystem::path FPath;
};

Bytes ReadFile(const std::string& path);
// The names of the entries of `folder` (files, links and folders alike).
std::set<std::string> NamesIn(const std::filesystem::path& folder);
// The permission bits of `path` (07777 of its mode); throws when it cannot be read.
unsigned ModeOf(const std::string& path);
void WriteFile(const std::string& path, const Bytes& bytes);
void WriteFile(const std::string& path, const std::string& text);

// Runs a shell command; returns its exit status. Standard output goes to `out` when given.
int Run(const std::string& command, std::string* out = nullptr);
// Quotes `s` for the shell.
std::string ShellQuote(const std::string& s);

// A binary PPM (P6, maxval 255) or PGM (P5) image in memory: rows top to bottom, RGB or grey samples.
struct Image {
  int width = 0;
  int height = 0;
  int components = 3;  // 3: RGB, 1: grey
  Bytes pixels;        // width * height * components samples, top row first
};

// A smooth photo-like test image: gradients, a few edges and some deterministic noise.
Image MakePhotoLike(int width, int height, int components = 3, std::uint32_t seed = 1);
Bytes EncodePnm(const Image& image);
Image DecodePnm(const Bytes& bytes);  // throws std::runtime_error on malformed data

// Runs `cjpeg ARGS` on `image` and returns the JPEG bytes (throws on failure).
Bytes Cjpeg(const Image& image, const std::string& args = "");
// Runs `djpeg ARGS INPUT` and returns its standard output bytes (throws on failure).
Bytes Djpeg(const Bytes& jpeg, const std::string& args);

// A bitmap file parsed just enough for comparisons: the info header fields, the colour table and
// the pixel rows as stored (bottom-up, padded).
struct BitmapFile {
  std::uint32_t fileSize = 0;
  std::uint32_t offBits = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t bitCount = 0;
  std::uint32_t clrUsed = 0;
  std::vector<std::uint8_t> colorTable;  // 4 bytes per entry, from the file, up to the pixel offset
  Bytes bits;                            // from offBits to the end of the file
  std::size_t Stride() const { return ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4; }
  // The colour of pixel (x, y), y counted from the top, as blue, green, red.
  std::uint32_t PixelBGR(int x, int y) const;
};
BitmapFile ParseBitmapFile(const Bytes& bytes);  // throws std::runtime_error on malformed data

// The project's source folder (for checked-in fixtures).
std::string SourceDir();

// Empty when `actual` holds the same bytes as the checked-in file `path` (relative to the source
// folder); else what differs: the sizes and the first offset where they part.
std::string DifferenceFromFile(const Bytes& actual, const std::string& path);

}  // namespace TestSupport
