/*
 * Runs the zeljpeg program through a shell pipeline, compares the bitmaps it writes with reference
 * images, and builds the files that tests feed it. The comparison functions check the sizes before
 * indexing pixels and return text that is empty on agreement, so a test can print the first
 * difference. The bitmap builders share one path: a header block, then rows stored bottom-up with
 * padding, then the library's own bitmap writer into a memory stream.
 */
#include "ToolFixture.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "BitmapFile.hpp"
#include "Classes.hpp"
#include "Graphics.hpp"

using namespace ZelPlatform;

namespace ToolFixture {

using TestSupport::ShellQuote;

// A pipeline's exit status is that of its last command, so the status is zeljpeg's and not cat's.
// Standard error goes to a file because Run returns one stream of text, and mixing the two would
// spoil checks on either.
Result Zeljpeg(const std::string& args, const std::string& stdinFile) {
  TestSupport::TempDir dir;
  const std::string errFile = dir.File("stderr");
  // Standard input is a pipe, which cannot seek.
  const std::string command = "cat " + ShellQuote(stdinFile.empty() ? "/dev/null" : stdinFile) + " | " +
                              ShellQuote(ZELJPEG_PROGRAM) + " " + args + " 2>" + ShellQuote(errFile);
  Result r;
  r.status = TestSupport::Run(command, &r.out);
  // The file lies in the temporary folder, so it is read while dir is still in scope.
  const Bytes err = TestSupport::ReadFile(errFile);
  r.err.assign(err.begin(), err.end());
  return r;
}

void MustRun(const std::string& command) {
  std::string log;
  // Standard error is folded into the log so that the exception carries the tool's own message.
  if (TestSupport::Run(command + " 2>&1", &log) != 0) throw std::runtime_error(command + " failed: " + log);
}

std::string SameColours(const TestSupport::BitmapFile& ours, const TestSupport::BitmapFile& reference) {
  // Equal sizes let the loops below use one set of bounds for both files.
  if (ours.width != reference.width || ours.height != reference.height)
    return "size " + std::to_string(ours.width) + "x" + std::to_string(ours.height) + " vs " +
           std::to_string(reference.width) + "x" + std::to_string(reference.height);
  for (int y = 0; y < ours.height; ++y)
    for (int x = 0; x < ours.width; ++x)
      if (ours.PixelBGR(x, y) != reference.PixelBGR(x, y))
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  return "";
}

std::string SameGreyIndices(const TestSupport::BitmapFile& ours, const TestSupport::Image& grey) {
  if (ours.bitCount != 8 || ours.clrUsed != 64) return "not a 64-level grey bitmap";
  if (ours.width != grey.width || ours.height != grey.height) return "size differs";
  for (int y = 0; y < grey.height; ++y)
    for (int x = 0; x < grey.width; ++x) {
      // Bitmap rows are stored bottom-up while the samples of grey run top-down, so row 0 of a
      // 30-row picture is compared with stored row 29.
      const std::uint8_t index = ours.bits.at(static_cast<std::size_t>(ours.height - 1 - y) * ours.Stride() + x);
      // The shift binds tighter than the comparison. It maps 0..255 to 0..63, so a sample of 200
      // must have index 50.
      if (index != grey.pixels[static_cast<std::size_t>(y) * grey.width + x] >> 2)
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
  return "";
}

std::string Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // The directory iterator gives no fixed order, so the names are sorted to make the text
  // comparable.
  std::sort(names.begin(), names.end());
  std::string text;
  // A space follows the last name too: two files give "a.jpg b.jpg ", and an empty folder gives an
  // empty string.
  for (const std::string& n : names) text += n + " ";
  return text;
}

namespace {

// The result is one block: 40 header bytes, then 4 zeroed bytes per colour for the caller to fill.
// A positive height marks the rows as bottom-up, and the zeroed compression field means
// uncompressed.
std::vector<std::uint8_t> Header(int bitCount, int width, int height, std::size_t colours) {
  Windows::BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<Windows::WORD>(bitCount);
  h.biClrUsed = static_cast<Windows::DWORD>(colours);
  std::vector<std::uint8_t> info(40 + 4 * colours, 0);
  std::memcpy(info.data(), &h, sizeof h);
  return info;
}

Bytes FileOf(const std::vector<std::uint8_t>& info, const std::vector<std::uint8_t>& bits) {
  Classes::TMemoryStream stream;
  Graphics::WriteBitmapFile(stream, *reinterpret_cast<const Windows::BITMAPINFO*>(info.data()), bits.data());
  const auto* data = static_cast<const std::uint8_t*>(stream.Memory());
  // The bytes are copied out because the stream's memory ends with the stream.
  return Bytes(data, data + stream.Size());
}

}  // namespace

Bytes Bitmap24(const TestSupport::Image& image) {
  const std::size_t stride = Graphics::DIBStride(image.width, 24);
  const std::vector<std::uint8_t> info = Header(24, image.width, image.height, 0);
  std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(image.height), 0);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3];
      std::uint8_t* q =
          &bits[static_cast<std::size_t>(image.height - 1 - y) * stride + static_cast<std::size_t>(x) * 3];
      // Samples arrive as red, green, blue and a bitmap stores blue, green, red.
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
    }
  return FileOf(info, bits);
}

// The bit count must divide 8, indices needs width x height entries, and each index must fit in
// its bits, since a larger one would spill into a neighbouring pixel.
Bytes PaletteBitmap(int bitCount, int width, int height, const std::vector<std::array<std::uint8_t, 3>>& palette,
                    const std::vector<std::uint8_t>& indices) {
  std::vector<std::uint8_t> info = Header(bitCount, width, height, palette.size());
  for (std::size_t i = 0; i < palette.size(); ++i) {
    info[40 + 4 * i] = palette[i][2];
    info[40 + 4 * i + 1] = palette[i][1];
    info[40 + 4 * i + 2] = palette[i][0];
  }
  const std::size_t stride = Graphics::DIBStride(width, bitCount);
  std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(height), 0);
  const int perByte = 8 / bitCount;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t index = indices[static_cast<std::size_t>(y) * width + x];
      std::uint8_t& b = bits[static_cast<std::size_t>(height - 1 - y) * stride + static_cast<std::size_t>(x / perByte)];
      // The leftmost pixel takes the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1 by 0; at
      // 1 bit, x = 10 falls in byte 1 with a shift of 5.
      const int shift = 8 - bitCount * (x % perByte + 1);
      b = static_cast<std::uint8_t>(b | index << shift);
    }
  return FileOf(info, bits);
}

Bytes PatternBitmap(int bitCount, int width, int height) {
  const std::vector<std::uint8_t> info = Header(bitCount, width, height, 0);
  std::vector<std::uint8_t> bits(Graphics::DIBStride(width, bitCount) * static_cast<std::size_t>(height));
  // The value wraps at 256, so byte 37 holds 259 - 256 = 3. Row padding is filled as well.
  for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<std::uint8_t>(i * 7);
  return FileOf(info, bits);
}

Bytes HostileMetafile(int fills, int points) {
  Graphics::TMetafile mf;
  mf.SetWidth(200);
  mf.SetHeight(150);
  {
    Graphics::TMetafileCanvas canvas(&mf, 0);
    for (int i = 0; i < fills; ++i) canvas.Rectangle(-10, -10, 300, 300);
    std::vector<Graphics::TPoint> polygon;
    // The points jump about inside the picture, so the edges cross: point 30 is (210 % 200, 390 %
    // 150) = (10, 90).
    for (int i = 0; i < points; ++i) polygon.push_back(Graphics::Point(i * 7 % 200, i * 13 % 150));
    if (points) canvas.Polygon(polygon);
  }
  Classes::TMemoryStream out;
  // Saving comes after the canvas's block has closed, because a metafile canvas hands its
  // recording to the metafile when it is destroyed.
  mf.SaveToStream(&out);
  const auto* data = static_cast<const std::uint8_t*>(out.Memory());
  return Bytes(data, data + out.Size());
}

}  // namespace ToolFixture
