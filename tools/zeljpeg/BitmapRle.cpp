/*
 * Turns a run-length encoded bitmap held in memory into a complete uncompressed bitmap file.
 * ExpandRleBitmap checks the header fields it relies on first, then allocates the whole output
 * zeroed and walks the RLE codes once, writing pixels straight into place. A bad header or a
 * literal run cut short throws EInvalidGraphic, while data that merely stops leaves the remaining
 * pixels at colour 0.
 */
#include "BitmapRle.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "BitmapFile.hpp"
#include "PixelSize.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

namespace {

constexpr std::size_t kFileHeader = 14;
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not fit
// a signed int.
std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

[[noreturn]] void Invalid(const std::string& why) {
  throw Graphics::EInvalidGraphic("Bitmap image is not valid: " + why);
}

}  // namespace

bool LooksLikeRleBitmap(const std::uint8_t* head, std::size_t size) {
  // 34 bytes are enough to read the compression field at 30 to 33. An info header under 40 bytes
  // has no such field there.
  if (size < 34 || head[0] != 'B' || head[1] != 'M' || Get32(head + 14) < 40) return false;
  const std::uint32_t compression = Get32(head + 30);
  return compression == 1 || compression == 2;
}

std::vector<std::uint8_t> ExpandRleBitmap(const std::uint8_t* data, std::size_t size) {
  if (!LooksLikeRleBitmap(data, size)) Invalid("not an RLE bitmap file");
  const std::uint32_t headerSize = Get32(data + 14);
  // With the header at least 40 bytes long, passing this check means the file has 54 or more, so
  // the fixed-offset reads below stay inside it.
  if (headerSize > 124 || kFileHeader + headerSize > size) Invalid("the info header passes the end of the file");
  const auto width = static_cast<std::int32_t>(Get32(data + 18)), height = static_cast<std::int32_t>(Get32(data + 22));
  const unsigned planes = Get16(data + 26), bitCount = Get16(data + 28);
  if (planes != 1) Invalid(std::to_string(planes) + " colour planes (must be 1)");
  const bool rle8 = Get32(data + 30) == 1;
  if (bitCount != (rle8 ? 8u : 4u)) Invalid("RLE" + std::string(rle8 ? "8" : "4") + " of " + std::to_string(bitCount) + "-bit pixels");
  if (width <= 0 || height <= 0) Invalid("an RLE bitmap of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
  // The limit of every picture loader (--max-pixels), before the pixels are allocated; then, with
  // no limit, what the expander takes at most.
  if (const std::string refusal = Windows::PictureLimitRefusal("Bitmap image", width, height); !refusal.empty())
    throw Graphics::EInvalidGraphic(refusal);
  // Both factors are positive 32-bit values, so the 64-bit product cannot overflow. The limit also
  // keeps the sizes written below within 32 bits: at worst, one-pixel-wide rows padded to 4 bytes
  // take 2^30 bytes.
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels)
    Invalid("an RLE bitmap of " + std::to_string(width) + " x " + std::to_string(height) + " pixels, more than 2^28");
  const std::uint32_t clrUsed = Get32(data + 46);
  const std::size_t slots = std::size_t{1} << bitCount;
  if (clrUsed > slots)
    Invalid(std::to_string(clrUsed) + " colour-table entries for " + std::to_string(bitCount) + "-bit pixels (at most " +
            std::to_string(slots) + ")");
  // A count of 0 means a full table: 256 entries for 8 bits, 16 for 4.
  const std::size_t entries = clrUsed == 0 ? slots : clrUsed;
  const std::size_t tableAt = kFileHeader + headerSize;
  if (tableAt + 4 * entries > size) Invalid("the colour table passes the end of the file");
  const std::uint32_t offBits = Get32(data + 10);
  if (offBits < tableAt + 4 * entries || offBits > size) Invalid("the pixel data offset is outside the file");

  const std::size_t stride = Graphics::DIBStride(width, static_cast<int>(bitCount));
  // The output has room for the full table even when the input's is shorter, so pixels begin at 14
  // + 40 + 1024 = 1078 for 8 bits and at 118 for 4. Unused entries stay zero.
  const std::size_t pixelsAt = kFileHeader + 40 + 4 * slots;
  std::vector<std::uint8_t> out(pixelsAt + stride * static_cast<std::size_t>(height), 0);
  std::memcpy(out.data(), "BM", 2);
  Put32(out.data() + 2, static_cast<std::uint32_t>(out.size()));
  Put32(out.data() + 10, static_cast<std::uint32_t>(pixelsAt));
  std::memcpy(out.data() + kFileHeader, data + kFileHeader, 40);
  // The copied header may have come from a longer one, so its size is set to the 40 bytes kept.
  Put32(out.data() + kFileHeader, 40);
  Put32(out.data() + kFileHeader + 16, 0);  // BI_RGB
  Put32(out.data() + kFileHeader + 20, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height)));
  std::memcpy(out.data() + kFileHeader + 40, data + tableAt, 4 * entries);
  std::uint8_t* bits = out.data() + pixelsAt;

  long long x = 0, y = 0;  // y counts rows from the bottom, as stored
  // Draws one pixel and advances x, even when the pixel falls outside and is dropped. A 4-bit
  // pixel is ORed into its half of the byte, the even x in the high half; this works because the
  // codes never move back, so each half is still zero.
  const auto put = [&](unsigned index) {
    if (x < width && y < height) {
      std::uint8_t* row = bits + static_cast<std::size_t>(y) * stride;
      if (rle8) row[x] = static_cast<std::uint8_t>(index);
      else row[x / 2] = static_cast<std::uint8_t>(row[x / 2] | (x % 2 ? index & 15 : (index & 15) << 4));
    }
    ++x;
  };
  std::size_t at = offBits;
  while (at + 1 < size && y < height) {
    const unsigned count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {
      // A 4-bit run alternates the two halves of its value: count 3 with 0x5A draws 5, 10, 5.
      for (unsigned i = 0; i < count && x < width; ++i) put(rle8 ? value : (i % 2 ? value & 15 : value >> 4));
      continue;
    }
    if (value == 0) {  // end of the row
      x = 0;
      ++y;
    } else if (value == 1) {  // end of the bitmap
      break;
    } else if (value == 2) {  // a move right and up
      if (at + 1 >= size) break;
      x += data[at];
      y += data[at + 1];
      at += 2;
    } else {  // `value` pixels as they are, padded to a 16-bit boundary
      // Five 4-bit pixels take 3 bytes, and the step below skips 4 to stay on the 16-bit boundary.
      const std::size_t bytes = rle8 ? value : (value + 1) / 2;
      if (at + bytes > size) Invalid("the RLE data ends inside a run");
      for (unsigned i = 0; i < value; ++i) put(rle8 ? data[at + i] : (i % 2 ? data[at + i / 2] & 15 : data[at + i / 2] >> 4));
      at += bytes + (bytes % 2);
    }
  }
  return out;
}

}  // namespace ZeljpegTool
