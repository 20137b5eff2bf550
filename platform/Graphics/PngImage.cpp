// TPNGImage: PNG files read into and written from device-dependent bitmaps through libpng.
//
// libpng reports errors by a long jump. Every call into it runs inside Guarded(), whose body holds
// no object with a destructor, so the jump never skips one; the stream callbacks catch whatever the
// stream raises, keep it and jump out through png_error, and the caller raises it again outside.
#include "PngImage.hpp"

#include "LazyPng.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "PixelSize.hpp"

namespace ZelPlatform::Graphics {

using Classes::TClassInfo;

namespace {

// What the callbacks share with the code that drives libpng.
struct PngContext {
  Classes::TStream* stream = nullptr;
  std::exception_ptr streamError;  // raised by the stream inside a callback
  char message[256] = {};          // libpng's own text for its error
};

void OnError(png_structp png, png_const_charp text) {
  auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
  std::snprintf(context->message, sizeof context->message, "%s", text ? text : "unknown error");
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Stream reads and writes in pieces that an Integer count can carry.
constexpr png_size_t kPiece = png_size_t{1} << 30;

void OnRead(png_structp png, png_bytep data, png_size_t length) {
  auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
  bool raised = false, ended = false;
  try {
    for (png_size_t done = 0; done < length && !ended;) {
      const Integer got = context->stream->Read(data + done, static_cast<Integer>(std::min(length - done, kPiece)));
      if (got <= 0) ended = true;
      else done += static_cast<png_size_t>(got);
    }
  } catch (...) {
    context->streamError = std::current_exception();
    raised = true;
  }
  if (raised) png_error(png, "the stream cannot be read");
  if (ended) png_error(png, "the data ends early");
}

void OnWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
  bool raised = false;
  try {
    for (png_size_t done = 0; done < length;) {
      const png_size_t piece = std::min(length - done, kPiece);
      context->stream->WriteBuffer(data + done, static_cast<Integer>(piece));
      done += piece;
    }
  } catch (...) {
    context->streamError = std::current_exception();
    raised = true;
  }
  if (raised) png_error(png, "the stream cannot be written");
}

void OnFlush(png_structp) {}

// Runs `body` (which must hold no object with a destructor) with libpng's jump point set; false
// when libpng jumped back with an error.
template <class F>
bool Guarded(png_structp png, const F& body) {
  if (setjmp(png_jmpbuf(png))) return false;
  body();
  return true;
}

[[noreturn]] void RaiseFailure(const PngContext& context, const char* prefix) {
  if (context.streamError) std::rethrow_exception(context.streamError);
  throw EInvalidGraphic(std::string(prefix) + context.message);
}

// The libpng objects of one read or write, destroyed with it.
class PngHandle {
 public:
  PngHandle(PngContext* context, bool writing) : FWriting(writing) {
    FPng = writing ? png_create_write_struct(PNG_LIBPNG_VER_STRING, context, OnError, OnWarning)
                   : png_create_read_struct(PNG_LIBPNG_VER_STRING, context, OnError, OnWarning);
    if (FPng) FInfo = png_create_info_struct(FPng);
    // Only IHDR, PLTE, tRNS and the pixels make the picture: every other chunk is skipped as it is
    // read, unparsed. Parsed, libpng allocates what an ancillary chunk's length claims (2 GB for the
    // suggested palette of a 150-byte file) before it reads a byte of it, its chunk bound
    // notwithstanding.
    if (FPng && !writing) png_set_keep_unknown_chunks(FPng, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    if (!FPng || !FInfo) {
      Destroy();
      throw SysUtils::EOutOfMemory();
    }
  }
  PngHandle(const PngHandle&) = delete;
  PngHandle& operator=(const PngHandle&) = delete;
  ~PngHandle() { Destroy(); }
  png_structp Png() const { return FPng; }
  png_infop Info() const { return FInfo; }

 private:
  void Destroy() {
    if (!FPng) return;
    if (FWriting) png_destroy_write_struct(&FPng, FInfo ? &FInfo : nullptr);
    else png_destroy_read_struct(&FPng, FInfo ? &FInfo : nullptr, nullptr);
  }
  bool FWriting;
  png_structp FPng = nullptr;
  png_infop FInfo = nullptr;
};

template <class T>
void Allocate(std::vector<T>& v, std::size_t count) {
  try {
    v.assign(count, T{});
  } catch (const std::bad_alloc&) {
    throw SysUtils::EOutOfMemory();
  }
}

// A normal-form DIB header (see BitmapFile.hpp) with room for a full colour table.
TDIB NewDIB(int width, int height, int bitCount, std::size_t coloursUsed) {
  TDIB dib;
  const std::size_t slots = bitCount <= 8 ? std::size_t{1} << bitCount : 0;
  Allocate(dib.Info, sizeof(Windows::BITMAPINFOHEADER) + 4 * slots);
  Windows::BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<Windows::WORD>(bitCount);
  h.biCompression = Windows::BI_RGB;
  h.biSizeImage = static_cast<Windows::DWORD>(DIBStride(width, bitCount) * static_cast<std::size_t>(height));
  h.biClrUsed = coloursUsed < slots ? static_cast<Windows::DWORD>(coloursUsed) : 0;
  std::memcpy(dib.Info.data(), &h, sizeof h);
  Allocate(dib.Bits, h.biSizeImage);
  return dib;
}

std::uint8_t OverWhite(unsigned value, unsigned alpha) {
  return static_cast<std::uint8_t>((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// How a decoded image is laid out in its DIB.
enum class Layout { Indexed, Grey, Colour };

constexpr const char* kInvalidPng = "PNG image is not valid: ";

// What the header says and how its rows come out of libpng.
struct PngShape {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  bool transparency = false;
  Layout layout = Layout::Colour;
  png_size_t rowBytes = 0;
};

// Reads the header and sets the transforms of its layout: one byte per index or grey level, or
// blue, green, red and alpha (opaque when the file has none).
PngShape ReadPngHeader(png_structp png, png_infop info, const PngContext& context) {
  PngShape shape;
  if (!Guarded(png, [&] {
        png_read_info(png, info);
        png_get_IHDR(png, info, &shape.width, &shape.height, &shape.bitDepth, &shape.colourType, nullptr, nullptr,
                     nullptr);
      }))
    RaiseFailure(context, kInvalidPng);
  const std::string refusal = Windows::PictureLimitRefusal("PNG image", shape.width, shape.height);
  if (!refusal.empty()) throw EInvalidGraphic(refusal);

  shape.transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  shape.layout = shape.colourType == PNG_COLOR_TYPE_PALETTE                       ? Layout::Indexed
                 : shape.colourType == PNG_COLOR_TYPE_GRAY && !shape.transparency ? Layout::Grey
                                                                                  : Layout::Colour;
  if (!Guarded(png, [&] {
        if (shape.layout == Layout::Colour) {
          png_set_expand(png);
          png_set_gray_to_rgb(png);
          png_set_bgr(png);
          if (!(shape.colourType & PNG_COLOR_MASK_ALPHA) && !shape.transparency)
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        } else if (shape.bitDepth < 8) {
          png_set_packing(png);
        }
        if (shape.bitDepth == 16) png_set_scale_16(png);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        shape.rowBytes = png_get_rowbytes(png, info);
      }))
    RaiseFailure(context, kInvalidPng);
  return shape;
}

// The colour table of an indexed image (its colours over white) or the levels of a grey one.
void FillColourTable(png_structp png, png_infop info, const PngShape& shape, std::size_t colours, std::uint8_t* table) {
  if (shape.layout == Layout::Indexed) {
    png_colorp palette = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &palette, &count);
    png_bytep alpha = nullptr;
    int alphas = 0;
    if (shape.transparency) png_get_tRNS(png, info, &alpha, &alphas, nullptr);
    for (std::size_t i = 0; i < colours; ++i) {
      const unsigned a = alpha && static_cast<int>(i) < alphas ? alpha[i] : 255u;
      table[4 * i] = OverWhite(palette[i].blue, a);
      table[4 * i + 1] = OverWhite(palette[i].green, a);
      table[4 * i + 2] = OverWhite(palette[i].red, a);
    }
  } else if (shape.layout == Layout::Grey) {
    for (std::size_t i = 0; i < colours; ++i) {
      const auto level = static_cast<std::uint8_t>(i * 255 / (colours - 1));
      table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = level;
    }
  }
}

// The decoded rows (top row first) into the DIB's, bottom row first; colours over white.
void CopyRows(const std::vector<png_bytep>& rows, Layout layout, TDIB& dib) {
  const int w = dib.Width(), h = dib.Height();
  const std::size_t stride = dib.Stride();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* from = rows[static_cast<std::size_t>(h - 1 - y)];
    std::uint8_t* to = dib.Bits.data() + stride * static_cast<std::size_t>(y);
    if (layout != Layout::Colour) {
      std::memcpy(to, from, static_cast<std::size_t>(w));
      continue;
    }
    for (int x = 0; x < w; ++x, from += 4, to += 3) {
      to[0] = OverWhite(from[0], from[3]);
      to[1] = OverWhite(from[1], from[3]);
      to[2] = OverWhite(from[2], from[3]);
    }
  }
}

TDIB ReadPng(Classes::TStream& stream) {
  PngContext context;
  context.stream = &stream;
  PngHandle handle(&context, false);
  png_structp png = handle.Png();
  png_infop info = handle.Info();
  png_set_read_fn(png, &context, OnRead);
  const PngShape shape = ReadPngHeader(png, info, context);
  const png_uint_32 height = shape.height;

  const unsigned dibDepth = shape.layout == Layout::Colour ? 24 : 8;
  if (!Windows::PixelBlockBytes(shape.width, height, dibDepth) ||
      static_cast<std::uint64_t>(shape.rowBytes) * height > Windows::kMaxHostBlock)
    throw EInvalidGraphic("PNG image is not valid: the image is too large");
  std::vector<std::uint8_t> pixels;
  std::vector<png_bytep> rows;
  Allocate(pixels, shape.rowBytes * height);
  Allocate(rows, height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + shape.rowBytes * y;
  png_bytepp rowTable = rows.data();
  if (!Guarded(png, [&] {
        png_read_image(png, rowTable);
        png_read_end(png, nullptr);
      }))
    RaiseFailure(context, kInvalidPng);

  std::size_t colours = 256;
  if (shape.layout == Layout::Indexed) {
    png_colorp palette = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &palette, &count);
    colours = static_cast<std::size_t>(std::clamp(count, 0, 256));
  } else if (shape.layout == Layout::Grey) {
    colours = std::size_t{1} << std::min(shape.bitDepth, 8);
  }
  TDIB dib = NewDIB(static_cast<int>(shape.width), static_cast<int>(height), static_cast<int>(dibDepth), colours);
  FillColourTable(png, info, shape, colours, dib.Info.data() + sizeof(Windows::BITMAPINFOHEADER));
  CopyRows(rows, shape.layout, dib);
  return dib;
}

// 16-bit (5-5-5) rows as 24-bit rows.
std::vector<std::uint8_t> Expand555(const TDIB& dib) {
  const std::size_t stride = DIBStride(dib.Width(), 24);
  std::vector<std::uint8_t> out;
  Allocate(out, stride * static_cast<std::size_t>(dib.Height()));
  for (int y = 0; y < dib.Height(); ++y) {
    const std::uint8_t* from = dib.Bits.data() + dib.Stride() * static_cast<std::size_t>(y);
    std::uint8_t* to = out.data() + stride * static_cast<std::size_t>(y);
    for (int x = 0; x < dib.Width(); ++x) {
      const unsigned v = static_cast<unsigned>(from[2 * x] | (from[2 * x + 1] << 8));
      const auto scale = [](unsigned five) { return static_cast<std::uint8_t>((five << 3) | (five >> 2)); };
      to[3 * x] = scale(v & 31);
      to[3 * x + 1] = scale((v >> 5) & 31);
      to[3 * x + 2] = scale((v >> 10) & 31);
    }
  }
  return out;
}

void WritePng(Classes::TStream& stream, const TDIB& dib, int level) {
  const int depth = dib.BitCount();
  const int w = dib.Width(), h = dib.Height();
  const std::uint8_t* bits = dib.Bits.data();
  std::size_t stride = dib.Stride();
  std::vector<std::uint8_t> expanded;
  if (depth == 16) {
    expanded = Expand555(dib);
    bits = expanded.data();
    stride = DIBStride(w, 24);
  }

  std::vector<png_color> palette;
  if (depth <= 8) {
    const std::size_t slots = std::size_t{1} << depth;
    const Windows::DWORD used = dib.BitmapInfo().bmiHeader.biClrUsed;
    const std::size_t count = std::min(slots, std::max<std::size_t>(used ? used : slots, dib.HighestIndex() + 1));
    Allocate(palette, count);
    const std::uint8_t* table = dib.Info.data() + sizeof(Windows::BITMAPINFOHEADER);
    for (std::size_t i = 0; i < count; ++i) palette[i] = png_color{table[4 * i + 2], table[4 * i + 1], table[4 * i]};
  }

  std::vector<png_bytep> rows;
  Allocate(rows, static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(bits + stride * static_cast<std::size_t>(h - 1 - y));
  png_bytepp rowTable = rows.data();
  png_const_colorp paletteEntries = palette.data();
  const int paletteCount = static_cast<int>(palette.size());

  PngContext context;
  context.stream = &stream;
  PngHandle handle(&context, true);
  png_structp png = handle.Png();
  png_infop info = handle.Info();
  png_set_write_fn(png, &context, OnWrite, OnFlush);
  if (!Guarded(png, [&] {
        png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), depth <= 8 ? depth : 8,
                     depth <= 8 ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (depth <= 8) png_set_PLTE(png, info, paletteEntries, paletteCount);
        if (level != TPNGImage::kDefaultCompression) png_set_compression_level(png, level);
        png_write_info(png, info);
        if (depth > 8) png_set_bgr(png);
        if (depth == 32) png_set_filler(png, 0, PNG_FILLER_AFTER);  // drops the fourth byte
        png_write_image(png, rowTable);
        png_write_end(png, nullptr);
      }))
    RaiseFailure(context, "Cannot write the PNG image: ");
}

}  // namespace

const TClassInfo* TPNGImage::StaticClassInfo() {
  static const TClassInfo info{"TPNGImage", TBitmap::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

void TPNGImage::LoadFromStream(Classes::TStream* stream) {
  if (!stream) throw EInvalidGraphic("PNG image is not valid: no stream");
  if (stream->Position() >= stream->Size()) {
    Assign(nullptr);
    return;
  }
  // The decoded image goes through TBitmap's own loading, which keeps the depth whose bitmap shows
  // every pixel exactly and makes the palette.
  Classes::TMemoryStream file;
  {
    const TDIB dib = ReadPng(*stream);
    WriteBitmapFile(file, dib.BitmapInfo(), dib.Bits.data());
  }
  file.SetPosition(0);
  TBitmap::LoadFromStream(&file);
}

void TPNGImage::SaveToStream(Classes::TStream* stream) {
  if (!stream) throw EInvalidGraphic("PNG image is not valid: no stream");
  if (Empty()) return;
  // TBitmap writes the bitmap's own depth and palette; that DIB becomes the PNG.
  Classes::TMemoryStream file;
  TBitmap::SaveToStream(&file);
  const TDIB dib =
      ReadBitmapFile(static_cast<const std::uint8_t*>(file.Memory()), static_cast<std::size_t>(file.Size()));
  file.Clear();
  WritePng(*stream, dib, FCompressionLevel);
}

void TPNGImage::SetCompressionLevel(int level) {
  if (level != kDefaultCompression && (level < 0 || level > 9))
    throw EInvalidGraphic("PNG compression level " + std::to_string(level) + " is not 0 to 9");
  FCompressionLevel = level;
}

}  // namespace ZelPlatform::Graphics
