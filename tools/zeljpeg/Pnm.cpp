/*
 * Reads binary PPM and PGM files into bottom-up bitmaps, writes 24-bit bitmaps back out in those
 * formats, and turns 1-, 16- and 32-bit bitmaps into depths the compressor takes. Reading goes
 * from the signature test through the three header numbers to a check that the samples are all
 * there, and only then allocates pixels. Both reading and depth conversion build their bitmap
 * header through PutInfo, which wipes the old header and palette. Malformed input ends in an
 * exception, so a caller never gets a half-filled picture.
 */
#include "Pnm.hpp"

#include <cstring>
#include <string>
#include <vector>

#include "PixelSize.hpp"
#include "SysUtils.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

namespace {

[[noreturn]] void Invalid(const std::string& why) { throw Graphics::EInvalidGraphic("PNM image is not valid: " + why); }

bool IsSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The header's numbers: white space and comments (# to the end of the line) between them.
class HeaderReader {
 public:
  HeaderReader(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
  // Skips white space and comments, then reads decimal digits up to the first other byte. FAt
  // stays on that byte, so successive calls must follow the header's order: width, height, maximum
  // value. In "12#note" and a new line with "34", one call gives 12 and the next 34.
  unsigned Number(const char* what, unsigned max) {
    for (;;) {
      if (FAt >= FSize) Invalid(std::string("the header ends before its ") + what);
      if (FData[FAt] == '#') {
        while (FAt < FSize && FData[FAt] != '\n' && FData[FAt] != '\r') ++FAt;
      } else if (IsSpace(FData[FAt])) {
        ++FAt;
      } else {
        break;
      }
    }
    unsigned long long value = 0;
    const std::size_t start = FAt;
    while (FAt < FSize && FData[FAt] >= '0' && FData[FAt] <= '9') {
      value = value * 10 + (FData[FAt++] - '0');
      // Checked after every digit, so the value never grows beyond ten times max plus 9 and cannot
      // overflow 64 bits, however many digits the file has.
      if (value > max) Invalid(std::string(what) + " greater than " + std::to_string(max));
    }
    // Reached when the next byte is neither a digit, white space nor a comment, such as a minus
    // sign or a letter.
    if (FAt == start) Invalid(std::string("no number for its ") + what);
    return static_cast<unsigned>(value);
  }
  // The single white-space byte that ends the header.
  std::size_t DataStart() {
    // Exactly one byte is consumed here. The next one is already a sample, even if its value
    // happens to be that of a space or of '#', so this must not skip further.
    if (FAt >= FSize || !IsSpace(FData[FAt])) Invalid("no white space after the maximum value");
    return FAt + 1;
  }

 private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FAt = 2;
};

// Replaces the whole Info block: a zeroed header and palette, with the header then filled in.
// Anything needed from the old block must be copied out first. The positive height marks the rows
// as stored bottom first.
void PutInfo(Graphics::TDIB& dib, int width, int height, int bitCount, int tableEntries) {
  dib.Info.assign(sizeof(Windows::BITMAPINFOHEADER) + 4 * static_cast<std::size_t>(tableEntries), 0);
  Windows::BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<Windows::WORD>(bitCount);
  h.biCompression = Windows::BI_RGB;
  h.biSizeImage = static_cast<Windows::DWORD>(Graphics::DIBStride(width, bitCount) * static_cast<std::size_t>(height));
  std::memcpy(dib.Info.data(), &h, sizeof h);
}

}  // namespace

// Needs three readable bytes at most and can be asked of a file's first few bytes. ReadPnm relies
// on it before it looks at data[1] and before HeaderReader starts at offset 2.
bool LooksLikePnm(const std::uint8_t* head, std::size_t size) {
  return size >= 3 && head[0] == 'P' && (head[1] == '5' || head[1] == '6') && IsSpace(head[2]);
}

Graphics::TDIB ReadPnm(const std::uint8_t* data, std::size_t size) {
  if (!LooksLikePnm(data, size)) Invalid("not a binary PPM (P6) or PGM (P5)");
  const bool colour = data[1] == '6';
  HeaderReader header(data, size);
  // The sizes the bitmap reader takes: a row of at most 2^31 bytes, a positive Integer height.
  const unsigned width = header.Number("width", 0x7FFFFFFF / 4), height = header.Number("height", 0x7FFFFFFF);
  const unsigned maxval = header.Number("maximum value", 65535);
  if (width == 0 || height == 0 || maxval == 0) Invalid("a width, height or maximum value of 0");
  const std::size_t start = header.DataStart();
  if (const std::string refusal = Windows::PictureLimitRefusal("PNM image", width, height); !refusal.empty())
    throw Graphics::EInvalidGraphic(refusal);
  const std::size_t channels = colour ? 3 : 1, sampleBytes = maxval > 255 ? 2 : 1;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * channels * sampleBytes;
  // Dividing the bytes left by the row size avoids a product that a hostile width and height could
  // make huge. The row size cannot be 0, since a width of 0 was refused above. Bytes beyond the
  // last row are ignored.
  if ((size - start) / rowBytes < height)
    Invalid(std::to_string(width) + " x " + std::to_string(height) + " pixels need " +
            std::to_string(static_cast<unsigned long long>(rowBytes) * height) + " bytes of samples, the file holds " +
            std::to_string(size - start));

  // Each sample scaled to 0..255 by rounding, as the reference encoder's rescaling table does.
  std::vector<std::uint8_t> scale(static_cast<std::size_t>(maxval) + 1);
  // Adding half of maxval rounds to nearest: with maxval 100, a sample of 50 becomes (12750 + 50)
  // / 100 = 128. The product is computed as size_t, and 65535 * 255 fits.
  for (std::size_t v = 0; v <= maxval; ++v) scale[v] = static_cast<std::uint8_t>((v * 255 + maxval / 2) / maxval);
  auto sample = [&](const std::uint8_t* p) {
    // Two-byte samples have their high byte first. A sample above maxval is clamped to it, since
    // the table has only maxval + 1 entries.
    const unsigned v = sampleBytes == 2 ? (static_cast<unsigned>(p[0]) << 8 | p[1]) : p[0];
    return scale[v > maxval ? maxval : v];
  };

  Graphics::TDIB dib;
  const int bitCount = colour ? 24 : 8;
  PutInfo(dib, static_cast<int>(width), static_cast<int>(height), bitCount, colour ? 0 : 256);
  // An 8-bit bitmap stores palette indexes, so entry i must be grey i for the scaled samples below
  // to serve as indexes directly.
  if (!colour) {
    auto* table = reinterpret_cast<Windows::RGBQUAD*>(dib.Info.data() + sizeof(Windows::BITMAPINFOHEADER));
    for (int i = 0; i < 256; ++i)
      table[i] = {static_cast<Windows::BYTE>(i), static_cast<Windows::BYTE>(i), static_cast<Windows::BYTE>(i), 0};
  }
  const std::size_t stride = Graphics::DIBStride(static_cast<int>(width), bitCount);
  // Zero-filled, so the padding at the end of each row has a defined value. A 24-bit row 5 pixels
  // wide has 15 bytes of pixels and one of padding.
  dib.Bits.assign(stride * height, 0);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* in = data + start + y * rowBytes;
    std::uint8_t* out = dib.Bits.data() + (height - 1 - y) * stride;  // bottom row first
    for (std::size_t x = 0; x < width; ++x, in += channels * sampleBytes) {
      if (colour) {
        out[3 * x] = sample(in + 2 * sampleBytes);  // blue, green, red
        out[3 * x + 1] = sample(in + sampleBytes);
        out[3 * x + 2] = sample(in);
      } else {
        out[x] = sample(in);
      }
    }
  }
  return dib;
}

// Turns rows and channels round on the way out: the file wants the top row first, red before blue
// and no padding. One row is built at a time, so no second copy of the picture is needed.
void WritePnm(Classes::TStream& out, const Windows::BITMAPINFOHEADER& header, const std::uint8_t* bits, bool grey) {
  if (header.biBitCount != 24) throw SysUtils::Exception("PNM output needs 24-bit pixels");
  const int width = header.biWidth, height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  const std::string head = std::string(grey ? "P5" : "P6") + "\n" + std::to_string(width) + " " +
                           std::to_string(height) + "\n255\n";
  out.WriteBuffer(head.data(), static_cast<Classes::Integer>(head.size()));
  const std::size_t stride = Graphics::DIBStride(width, 24);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * (grey ? 1 : 3));
  for (int y = 0; y < height; ++y) {
    // A negative height means the top row is stored first. Otherwise row 0 of the output is stored
    // row height - 1.
    const std::size_t stored = header.biHeight < 0 ? static_cast<std::size_t>(y) : static_cast<std::size_t>(height - 1 - y);
    const std::uint8_t* in = bits + stored * stride;
    for (int x = 0; x < width; ++x) {
      const std::size_t at = static_cast<std::size_t>(x);
      if (grey) {
        // Takes the middle byte of the pixel as it is, with no weighting of the three channels.
        row[at] = in[3 * at + 1];
      } else {
        row[3 * at] = in[3 * at + 2];
        row[3 * at + 1] = in[3 * at + 1];
        row[3 * at + 2] = in[3 * at];
      }
    }
    out.WriteBuffer(row.data(), static_cast<Classes::Integer>(row.size()));
  }
}

// Takes any depth other than 1 and 16 as 32, so the caller must filter depths first, as
// ToCompressibleDIB does.
void ToCompressibleRow(int bitCount, int width, const std::uint8_t* in, std::uint8_t* out) {
  for (int x = 0; x < width; ++x) {
    const auto at = static_cast<std::size_t>(x);
    if (bitCount == 1) {
      // The leftmost pixel is the highest bit, and in the output the high nibble. Pixel 3 comes
      // from bit 4 of byte 0 and goes to the low nibble of byte 1. The nibbles are OR-ed in, hence
      // the need for a zeroed row.
      const int index = (in[at / 8] >> (7 - at % 8)) & 1;
      out[at / 2] = static_cast<std::uint8_t>(out[at / 2] | (at % 2 ? index : index << 4));
    } else if (bitCount == 16) {
      // 5-5-5, each channel widened as the display layer widens it (its top bits repeated below),
      // so the JPEG is the one convert makes of the bitmap on a true-colour display.
      const unsigned v = static_cast<unsigned>(in[2 * at]) | static_cast<unsigned>(in[2 * at + 1]) << 8;
      // Maps 0 to 0 and 31 to 255, where a bare shift would stop at 248; 16 becomes 128 | 4 = 132.
      const auto widen = [](unsigned c) { return static_cast<std::uint8_t>(c << 3 | c >> 2); };
      out[3 * at] = widen(v & 31);
      out[3 * at + 1] = widen(v >> 5 & 31);
      out[3 * at + 2] = widen(v >> 10 & 31);
    } else {
      std::memcpy(out + 3 * at, in + 4 * at, 3);
    }
  }
}

void ToCompressibleDIB(Graphics::TDIB& dib) {
  const int bitCount = dib.BitCount();
  if (bitCount != 1 && bitCount != 16 && bitCount != 32) return;
  const int width = dib.Width(), height = dib.Height();
  const std::size_t from = dib.Stride();
  const int target = bitCount == 1 ? 4 : 24;
  const std::size_t to = Graphics::DIBStride(width, target);
  std::vector<std::uint8_t> bits(to * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = dib.Bits.data() + static_cast<std::size_t>(y) * from;
    std::uint8_t* out = bits.data() + static_cast<std::size_t>(y) * to;
    ToCompressibleRow(bitCount, width, in, out);
  }
  // A 4-bit table of 16 entries: the two of the 1-bit file, then black.
  std::vector<std::uint8_t> table;
  // The two colours are saved before PutInfo clears the block that holds them. They are taken from
  // right behind a plain BITMAPINFOHEADER.
  if (bitCount == 1)
    table.assign(dib.Info.begin() + sizeof(Windows::BITMAPINFOHEADER),
                 dib.Info.begin() + sizeof(Windows::BITMAPINFOHEADER) + 2 * 4);
  PutInfo(dib, width, height, target, target == 4 ? 16 : 0);
  if (!table.empty()) std::memcpy(dib.Info.data() + sizeof(Windows::BITMAPINFOHEADER), table.data(), table.size());
  dib.Bits = std::move(bits);
}

}  // namespace ZeljpegTool
