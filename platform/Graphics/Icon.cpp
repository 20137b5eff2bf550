// TIcon: the bytes of a .ico file, checked when loaded, and drawn through the first image's masks.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Graphics.hpp"
#include "PixelSize.hpp"

namespace ZelPlatform::Graphics {

using Classes::TClassInfo;

namespace {

// Keeps a whole .ico file in memory and draws its first image. LoadFromStream reads the directory,
// works out from it where the file ends, reads the rest and hands the bytes to Parse, which checks
// each image before it replaces any field. Draw relies on those checks and recomputes the layout
// of the first image with CheckBitmapImage. Saving writes the stored bytes back unchanged.
constexpr std::size_t kDirHeader = 6;
constexpr std::size_t kDirEntry = 16;

// Little-endian: the bytes 2, 1 give 258.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Copied with memcpy because p may be unaligned inside the file; the bytes are taken in the host's
// order.
std::uint32_t U32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

[[noreturn]] void Invalid(const std::string& why) { throw EInvalidGraphic("Icon image is not valid: " + why); }

bool IsPng(const std::uint8_t* p, std::size_t size) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return size >= 8 && std::memcmp(p, kSignature, 8) == 0;
}

// The layout of an image stored as a bitmap: header, colour table, colour rows, mask rows.
struct IconBitmap {
  Windows::BITMAPINFOHEADER header{};
  // Stays 0 for 24 and 32 bits per pixel, which carry no colour table here.
  std::size_t tableBytes = 0;
  std::size_t colourBytes = 0;
  std::size_t maskBytes = 0;
  int width = 0;
  int height = 0;  // of the image, half the stored height
};

// Returns the layout only if header, table, colour rows and mask rows all fit in size bytes;
// otherwise it throws. Spare bytes after the mask are accepted.
IconBitmap CheckBitmapImage(const std::uint8_t* p, std::size_t size) {
  IconBitmap img;
  if (size < sizeof(Windows::BITMAPINFOHEADER)) Invalid("an image is too short");
  std::memcpy(&img.header, p, sizeof img.header);
  const Windows::BITMAPINFOHEADER& h = img.header;
  if (h.biSize != sizeof(Windows::BITMAPINFOHEADER)) Invalid("an image has an unknown header");
  // The stored height covers colour and mask rows together, so it must be even and may reach 8192
  // for an image of 4096 rows.
  if (h.biWidth <= 0 || h.biWidth > 4096 || h.biHeight <= 0 || h.biHeight > 8192 || h.biHeight % 2 != 0)
    Invalid("an image has a wrong size");
  const int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) Invalid("an image has an unknown depth");
  if (h.biCompression != Windows::BI_RGB) Invalid("an image is compressed");
  img.width = h.biWidth;
  img.height = h.biHeight / 2;
  if (bpp <= 8) {
    const std::size_t full = std::size_t{1} << bpp;
    if (h.biClrUsed > full) Invalid("an image has too many colours");
    // Zero used colours means a full table: 4 bits per pixel gives 16 entries of 4 bytes, 64 in
    // all.
    img.tableBytes = 4 * (h.biClrUsed ? h.biClrUsed : full);
  }
  img.colourBytes = DIBStride(img.width, bpp) * static_cast<std::size_t>(img.height);
  img.maskBytes = DIBStride(img.width, 1) * static_cast<std::size_t>(img.height);
  // A 32 by 32 image with 4 bits per pixel needs 40 + 64 + 512 + 128 = 744 bytes.
  const std::size_t needed = sizeof(Windows::BITMAPINFOHEADER) + img.tableBytes + img.colourBytes + img.maskBytes;
  if (needed > size) Invalid("an image is cut short");
  return img;
}

}  // namespace

const TClassInfo* TIcon::StaticClassInfo() {
  static const TClassInfo info{"TIcon", TGraphic::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

// Setting the present width is accepted silently; any other value throws.
void TIcon::SetWidth(Integer value) {
  if (value != FWidth) throw EInvalidGraphicOperation("Cannot change the size of an icon");
}
void TIcon::SetHeight(Integer value) {
  if (value != FHeight) throw EInvalidGraphicOperation("Cannot change the size of an icon");
}

// Works on local variables until all images have passed, so a throw leaves the icon as it was.
void TIcon::Parse(std::vector<std::uint8_t> data) {
  if (data.size() < kDirHeader) Invalid("the file is too short");
  if (U16(data.data()) != 0 || U16(data.data() + 2) != 1) Invalid("it is not an icon file");
  const std::size_t count = U16(data.data() + 4);
  if (count == 0) Invalid("it holds no image");
  const std::size_t dirEnd = kDirHeader + kDirEntry * count;
  if (dirEnd > data.size()) Invalid("the directory is cut short");
  Integer width = 0, height = 0;
  std::uint32_t firstOffset = 0, firstSize = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = data.data() + kDirHeader + kDirEntry * i;
    const std::uint32_t size = U32(e + 8);
    const std::uint32_t offset = U32(e + 12);
    // The offset is tested before the subtraction, which would otherwise wrap around. With 100
    // bytes of data, offset 90 and size 20, only 10 bytes remain and the file is refused.
    if (size == 0 || offset < dirEnd || offset > data.size() || size > data.size() - offset)
      Invalid("an image lies outside the file");
    const std::uint8_t* image = data.data() + offset;
    // A directory byte cannot hold 256, so 0 stands for it. For a bitmap the image's own header
    // then overrides these values; for a PNG they are kept.
    Integer w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    if (!IsPng(image, size)) {
      const IconBitmap bmp = CheckBitmapImage(image, size);
      w = bmp.width;
      h = bmp.height;
    }
    const std::string refusal = Windows::PictureLimitRefusal("Icon image", w, h);
    if (!refusal.empty()) throw EInvalidGraphic(refusal);
    if (i == 0) {
      width = w;
      height = h;
      firstOffset = offset;
      firstSize = size;
    }
  }
  FData = std::move(data);
  FWidth = width;
  FHeight = height;
  FCount = static_cast<Integer>(count);
  FImageOffset = firstOffset;
  FImageSize = firstSize;
}

// Offsets count from the stream's current position, so an icon may sit inside a larger stream. On
// success the position ends just after the furthest image.
void TIcon::LoadFromStream(Classes::TStream* stream) {
  if (!stream) Invalid("no stream");
  const SysUtils::Int64 remaining = stream->Size() - stream->Position();
  if (remaining < static_cast<SysUtils::Int64>(kDirHeader)) Invalid("the file is too short");
  std::uint8_t head[kDirHeader];
  stream->ReadBuffer(head, static_cast<Integer>(kDirHeader));
  if (U16(head) != 0 || U16(head + 2) != 1) Invalid("it is not an icon file");
  const std::size_t count = U16(head + 4);
  if (count == 0) Invalid("it holds no image");
  const std::size_t dirEnd = kDirHeader + kDirEntry * count;
  if (static_cast<SysUtils::Int64>(dirEnd) > remaining) Invalid("the directory is cut short");
  std::vector<std::uint8_t> data(dirEnd);
  std::memcpy(data.data(), head, kDirHeader);
  stream->ReadBuffer(data.data() + kDirHeader, static_cast<Integer>(dirEnd - kDirHeader));
  // The file ends with the last byte of its furthest image.
  std::uint64_t end = dirEnd;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = data.data() + kDirHeader + kDirEntry * i;
    // Summed in 64 bits, since two 32-bit values could wrap and make the end look small.
    end = std::max<std::uint64_t>(end, static_cast<std::uint64_t>(U32(e + 12)) + U32(e + 8));
  }
  // Checked before the resize, so a false size in the directory cannot ask for more memory than
  // the stream has bytes.
  if (end > static_cast<std::uint64_t>(remaining)) Invalid("an image lies outside the file");
  try {
    data.resize(static_cast<std::size_t>(end));
  } catch (const std::bad_alloc&) {
    throw SysUtils::EOutOfMemory();
  }
  stream->ReadBuffer(data.data() + dirEnd, static_cast<Integer>(end - dirEnd));
  Parse(std::move(data));
  // Reached only when Parse accepted the data, so listeners are not told of a failed load.
  Changed(this);
}

void TIcon::SaveToStream(Classes::TStream* stream) {
  if (!stream) Invalid("no stream");
  if (!FData.empty()) stream->WriteBuffer(FData.data(), static_cast<Integer>(FData.size()));
}

void TIcon::Assign(const Classes::TPersistent* source) {
  // A null source empties the icon; Draw and SaveToStream then do nothing.
  if (!source) {
    FData.clear();
    FWidth = FHeight = FCount = 0;
    FImageOffset = FImageSize = 0;
    Changed(this);
    return;
  }
  const auto* other = dynamic_cast<const TIcon*>(source);
  if (!other) {
    TGraphic::Assign(source);
    return;
  }
  if (other == this) return;
  // The bytes passed Parse in the other icon, so they are copied without a second check.
  FData = other->FData;
  FWidth = other->FWidth;
  FHeight = other->FHeight;
  FCount = other->FCount;
  FImageOffset = other->FImageOffset;
  FImageSize = other->FImageSize;
  Changed(this);
}

void TIcon::Draw(TCanvas* canvas, const TRect& rect) {
  if (FData.empty()) return;
  const std::uint8_t* image = FData.data() + FImageOffset;
  // A first image stored as PNG is not painted, though the icon still loads and saves.
  if (IsPng(image, FImageSize)) return;
  const IconBitmap bmp = CheckBitmapImage(image, FImageSize);
  const HDC dc = canvas->Handle();

  // The mask first (AND), then the colours (XOR): transparent where the mask is set.
  struct MonoInfo {
    Windows::BITMAPINFOHEADER header;
    Windows::RGBQUAD colours[2];
  } mask{};
  mask.header = bmp.header;
  mask.header.biHeight = bmp.height;
  mask.header.biBitCount = 1;
  mask.header.biClrUsed = 0;
  mask.header.biSizeImage = 0;
  // Mask bit 1 is white, which AND leaves as the background; bit 0 is black and clears the pixel,
  // so the XOR that follows puts down the plain colour.
  mask.colours[1] = Windows::RGBQUAD{255, 255, 255, 0};
  const std::uint8_t* colourBits = image + sizeof(Windows::BITMAPINFOHEADER) + bmp.tableBytes;
  const std::uint8_t* maskBits = colourBits + bmp.colourBytes;
  Windows::StretchDIBits(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), 0, 0, bmp.width, bmp.height, maskBits,
                         reinterpret_cast<const Windows::BITMAPINFO*>(&mask), Windows::DIB_RGB_COLORS, Windows::SRCAND);

  // Header and table are copied because the height must be halved for drawing while FData stays as
  // loaded for saving.
  std::vector<std::uint8_t> info(sizeof(Windows::BITMAPINFOHEADER) + bmp.tableBytes);
  std::memcpy(info.data(), image, info.size());
  auto* colourInfo = reinterpret_cast<Windows::BITMAPINFO*>(info.data());
  colourInfo->bmiHeader.biHeight = bmp.height;
  colourInfo->bmiHeader.biSizeImage = 0;
  Windows::StretchDIBits(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), 0, 0, bmp.width, bmp.height, colourBits,
                         colourInfo, Windows::DIB_RGB_COLORS, Windows::SRCINVERT);
}

}  // namespace ZelPlatform::Graphics
