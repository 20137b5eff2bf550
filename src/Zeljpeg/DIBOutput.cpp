// Decoding into a DIB: 24-bit, 8-bit and 4-bit quantized, and 64-level grey.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "BitmapFile.hpp"
#include "HeapBlock.hpp"
#include "PixelSize.hpp"
#include "CodecOwnership.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace Zeljpeg {

namespace {

// Decodes a JPEG into the rows, header and colour table of a bottom-up DIB. ReadDIBRows drives the
// codec and converts lines where the codec's output differs from the DIB's; the other readers
// supply it with memory. A caller sizes its buffers with GetDIBitsSize and GetBitmapInfoSize, then
// reads the pixels. The information block is filled after the last row and before the codec
// finishes. Grey output uses 64 levels, so each grey pixel is an index into a fixed table and not
// a brightness.
constexpr const char* kTooLarge = "Image too large for a bitmap: %u x %u pixels";
constexpr const char* kCannotQuantizeCMYK =
    "Cannot quantize a four-component (CMYK) image: use 24-bit or grayscale output";
constexpr const char* kUnsupportedColourSpace = "Unsupported JPEG colour space for bitmap output (%d components)";

// Entry i is round(255 sin(i pi / 126)): a curve that lifts the dark half of the 64 levels.
struct GreyTable {
  Byte level[64];
  GreyTable() {
    // Entry 63 reaches sin(pi / 2) and so 255. Entry 16 gives 99, where a straight line would give
    // 65.
    for (int i = 0; i < 64; ++i) level[i] = static_cast<Byte>(std::lround(255.0 * std::sin(i * M_PI / 126.0)));
  }
};
const GreyTable& Grey() {
  static const GreyTable table;
  return table;
}

using TempRow = detail::HeapBlock<JSAMPLE>;

// Returns a zeroed row that frees itself, so an exception in the decoding loop cannot leak it.
TempRow AllocRow(std::size_t bytes) {
  auto* p = static_cast<JSAMPLE*>(SysUtils::GetMem(bytes));
  if (!p) throw SysUtils::EOutOfMemory();
  std::memset(p, 0, bytes);
  return TempRow(p);
}

// Adobe-style inverted CMYK, as four-component files are normally written, to red, green, blue.
inline Byte CMYKChannel(Byte c, Byte k) { return static_cast<Byte>(static_cast<double>(c) * k / 255.0 + 0.5); }

}  // namespace

const Classes::TEnumTypeInfo* TypeInfoTJPEGOutputType() {
  static const Classes::TEnumTypeInfo info{"TJPEGOutputType", {"jp24bit", "jp8bit", "jp4bit", "jpGrayscale"}};
  return &info;
}

// Gives the size of the pixel block to allocate before decoding. The output size is recalculated
// only in the ready state, because once decoding has started the scaling is fixed.
Integer TJPEGDecompressor::GetDIBitsSize(TJPEGOutputType OutputType) {
  // Scaling set through the accessors after the header read is reflected here.
  if (cinfo.global_state == Jpeglib::DSTATE_READY) CodecCall([&] { Jpeglib::jpeg_calc_output_dimensions(&cinfo); });
  CheckPixelLimit();
  const std::uint64_t width = cinfo.output_width;
  const std::uint64_t height = cinfo.output_height;
  // Before the start call the component count is not yet reduced for grey or quantized output, so
  // the result can exceed what the rows fill. A CMYK row of 100 pixels counts 400 bytes here and
  // takes 300 in a 24-bit DIB.
  std::uint64_t row =
      OutputType == jp4bit ? (width + 1) / 2 : width * static_cast<std::uint64_t>(cinfo.output_components);
  // Rounds up to a multiple of four: 15 bytes become 16.
  row = (row + 3) & ~std::uint64_t{3};
  const std::uint64_t size = row * height;
  // The bitmap's sizes are 32-bit Integers; a size beyond them is refused, never wrapped.
  if (size > static_cast<std::uint64_t>(std::numeric_limits<Integer>::max()))
    throw Exception(SysUtils::Format(kTooLarge, width, height));
  return static_cast<Integer>(size);
}

Integer TJPEGDecompressor::GetBitmapInfoSize(TJPEGOutputType OutputType) const {
  // The header plus four bytes for each colour slot: 40, 1064, 104 and 296 bytes.
  switch (OutputType) {
    case jp24bit: return 40;
    case jp8bit: return 40 + 4 * 256;
    case jp4bit: return 40 + 4 * 16;
    case jpGrayscale: return 40 + 4 * 64;
  }
  return 40;
}

// Meant for use after the start call, when output_components is 1 for grey and quantized output.
// For 5 pixels the stride is 4 bytes at 4 bits, 8 at one byte a pixel and 16 at three.
Integer TJPEGDecompressor::DIBStride(TJPEGOutputType OutputType) const {
  const Cardinal width = cinfo.output_width;
  if (OutputType == jp4bit) return Round4(static_cast<Integer>((width + 1) / 2));
  // Four-component data is converted to three-byte or grey rows.
  if (FourComponentOutput()) return Round4(static_cast<Integer>(width * (OutputType == jpGrayscale ? 1 : 3)));
  return Round4(static_cast<Integer>(width * static_cast<Cardinal>(cinfo.output_components)));
}

void TJPEGDecompressor::ReadDIBitmap(BITMAPINFO& BitmapInfo, TJPEGOutputType OutputType, void* Bits) {
  ReadDIBRows(
      BitmapInfo, OutputType,
      [&](Cardinal line, std::size_t stride) {
        // The height is read at each request, after the start call has settled it, so scaling is
        // taken into account.
        return static_cast<Byte*>(Bits) + stride * (cinfo.output_height - 1 - line);
      },
      nullptr);
}

// RowFor is asked for each line from the top and has to return `stride` writable bytes, as grey
// and 4-bit conversion write the padding too. RowDone may be empty; it runs when the row has its
// final content, so a caller can reuse one buffer for successive rows.
void TJPEGDecompressor::ReadDIBRows(BITMAPINFO& BitmapInfo, TJPEGOutputType OutputType,
                                    const std::function<Byte*(Cardinal, std::size_t)>& RowFor,
                                    const std::function<void(Cardinal)>& RowDone) {
  RefuseNestedOperation();
  // Without a header the codec knows no colour space and no size: that is what is said.
  if (cinfo.global_state == Jpeglib::DSTATE_START) throw Exception(Messages::NoHeader);
  // Refusals of the output type change nothing: the header stays, for another output type.
  const J_COLOR_SPACE space = Getcinfoout_color_space();
  if (space == JCS_GRAYSCALE && OutputType != jpGrayscale) throw Exception(Messages::GrayscaleButColour);
  if (space == JCS_CMYK && (OutputType == jp8bit || OutputType == jp4bit)) throw Exception(kCannotQuantizeCMYK);
  if (space != JCS_GRAYSCALE && space != JCS_RGB && space != JCS_CMYK)
    throw Exception(SysUtils::Format(kUnsupportedColourSpace, cinfo.num_components));
  // The limit applies to the scaled output, so the dimensions are calculated first. Without a
  // limit the step is skipped.
  if ((MaxPixels > 0 || Windows::PictureMaxPixels() > 0) && cinfo.global_state == Jpeglib::DSTATE_READY) {
    CodecCall([&] { Jpeglib::jpeg_calc_output_dimensions(&cinfo); });
    CheckPixelLimit();
  }
  TOperation operation(*this);

  switch (OutputType) {
    case jp8bit:
      // Quantization has to be chosen before the start call, which sets up the decoding stages.
      // The 16 colours of the 4-bit case make each index fit half a byte.
      cinfo.quantize_colors = TRUE;
      cinfo.desired_number_of_colors = ColoursIn8bitMode;
      break;
    case jp4bit:
      cinfo.quantize_colors = TRUE;
      cinfo.desired_number_of_colors = 16;
      break;
    case jpGrayscale:
      // libjpeg has no conversion from CMYK to grey, so four-component data stays as it is and is
      // converted in the loop below.
      if (space != JCS_CMYK) cinfo.out_color_space = JCS_GRAYSCALE;
      break;
    case jp24bit: break;
  }

  CodecCall([&] { Jpeglib::jpeg_start_decompress(&cinfo); });
  // Sized from the start call's output width: scaling set after the header read changes it.
  TempRow temp;
  const bool fourComponents = FourComponentOutput();
  // The codec writes four bytes a pixel here, more than the DIB row can hold.
  if (fourComponents) temp = AllocRow(static_cast<std::size_t>(cinfo.output_width) * 4);
  else if (OutputType == jp4bit) temp = AllocRow(cinfo.output_width);

  const Integer stride = DIBStride(OutputType);
  const Cardinal width = cinfo.output_width;
  FAbortPending = false;
  while (cinfo.output_scanline < cinfo.output_height) {
    const Cardinal line = cinfo.output_scanline;
    Byte* row = RowFor(line, static_cast<std::size_t>(stride));
    // Plain 24-bit, 8-bit and grey lines are decoded straight into the caller's row.
    JSAMPROW target = (OutputType == jp4bit || fourComponents) ? temp.get() : row;
    CodecCall([&] { return Jpeglib::jpeg_read_scanlines(&cinfo, &target, 1); });
    if (fourComponents) {
      const JSAMPLE* cmyk = temp.get();
      for (Cardinal x = 0; x < width; ++x, cmyk += 4) {
        // In the inverted form 255 means no ink, so multiplying by the black value darkens: 128
        // and 128 give 64.
        const Byte r = CMYKChannel(cmyk[0], cmyk[3]);
        const Byte g = CMYKChannel(cmyk[1], cmyk[3]);
        const Byte b = CMYKChannel(cmyk[2], cmyk[3]);
        if (OutputType == jpGrayscale) {
          // The codec's own luminance weights for colour to grey.
          const Byte y = static_cast<Byte>((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
          // Reduces 0 to 255 to an index of 0 to 63 for the grey table.
          row[x] = static_cast<Byte>(y >> 2);
        } else {
          // A DIB stores blue first.
          row[x * 3] = b;
          row[x * 3 + 1] = g;
          row[x * 3 + 2] = r;
        }
      }
    } else if (OutputType == jp4bit) {
      const JSAMPLE* indices = temp.get();
      // Runs over the whole stride, so the padding is written as zeros. With 5 pixels, byte 2
      // holds pixel 4 and an empty half, and byte 3 is 0.
      for (Integer k = 0; k < stride; ++k) {
        const Cardinal left = 2 * static_cast<Cardinal>(k);
        const Byte hi = left < width ? indices[left] : 0;
        const Byte lo = left + 1 < width ? indices[left + 1] : 0;
        row[k] = static_cast<Byte>((hi << 4) | (lo & 0x0F));
      }
    } else if (OutputType == jpGrayscale) {
      // Turns brightness into a table index in place: 200 becomes 50.
      for (Integer k = 0; k < stride; ++k) row[k] = static_cast<Byte>(row[k] >> 2);
    }
    if (RowDone) RowDone(line);
    if (FAbortPending) {
      Abort();
      throw Exception(Messages::UserInterrupt);
    }
  }
  temp.reset();

  // Has to precede the finish call, which releases the codec's colour map.
  FillBitmapInfo(BitmapInfo, OutputType, OutputType == jpGrayscale);

  Jpeglib::jpeg_progress_mgr* progress = cinfo.progress;
  progress->pass_counter = 0;
  progress->completed_passes = progress->total_passes;
  DoProgress();
  CodecCall([&] { Jpeglib::jpeg_finish_decompress(&cinfo); });
}

void TJPEGDecompressor::FillBitmapInfo(BITMAPINFO& BitmapInfo, TJPEGOutputType OutputType, bool greyOutput) const {
  BITMAPINFOHEADER& h = BitmapInfo.bmiHeader;
  std::memset(&h, 0, sizeof h);
  // CMYK still counts four components in the codec although its rows were converted, so there the
  // output type decides.
  const bool threeBytes = FourComponentOutput() ? !greyOutput : cinfo.output_components == 3;
  h.biSize = 40;
  h.biWidth = static_cast<Windows::LONG>(cinfo.output_width);
  h.biHeight = static_cast<Windows::LONG>(cinfo.output_height);
  h.biPlanes = 1;
  h.biBitCount = threeBytes ? 24 : OutputType == jp4bit ? 4 : 8;
  h.biCompression = Windows::BI_RGB;
  if (threeBytes) return;
  Windows::RGBQUAD* colours = BitmapInfo.bmiColors;
  if (greyOutput) {
    // Matches the indices 0 to 63 that the shift by two leaves in the rows.
    h.biClrUsed = 64;
    for (int i = 0; i < 64; ++i) colours[i] = {Grey().level[i], Grey().level[i], Grey().level[i], 0};
    return;
  }
  // Fewer colours than requested may be in use. Slots beyond the count keep what the caller put
  // there.
  h.biClrUsed = static_cast<Windows::DWORD>(cinfo.actual_number_of_colors);
  const JSAMPARRAY map = cinfo.colormap;
  for (int i = 0; i < cinfo.actual_number_of_colors; ++i) colours[i] = {map[0][i], map[1][i], map[2][i], 0};
}

void TJPEGStreamDecompressor::ReadDIBitmapFromStream(TStream* Stream, BITMAPINFO& BitmapInfo,
                                                     TJPEGOutputType OutputType, HGLOBAL& hBits) {
  TOperation operation(*this);
  detail::AttachedStream attached(*this, Stream);
  // The stream has to be attached first, since the size depends on the image's dimensions.
  Windows::UniqueGlobal block = detail::NewGlobalBlock(static_cast<std::size_t>(GetDIBitsSize(OutputType)));
  {
    Windows::GlobalLockGuard<> bits(block.Get());
    ReadDIBitmap(BitmapInfo, OutputType, bits.Get());
  }
  // The lock has ended, so the caller receives an unlocked block and has to free it. When decoding
  // raises, the block is freed here and hBits keeps its old value.
  hBits = block.Release();
}

void TJPEGStreamDecompressor::ConvertToDIB(TStream* InStream, TStream* OutStream, TJPEGOutputType OutputType) {
  TOperation operation(*this);
  detail::AttachedStream attached(*this, InStream);
  const Integer bitsSize = GetDIBitsSize(OutputType);
  Windows::UniqueGlobal block = detail::NewGlobalBlock(static_cast<std::size_t>(bitsSize));
  // Declared after the block, so it is unlocked before it is freed.
  Windows::GlobalLockGuard<> bits(block.Get());
  const Integer infoSize = GetBitmapInfoSize(OutputType);
  detail::HeapBlock<Byte> info(static_cast<Byte*>(SysUtils::GetMem(static_cast<std::size_t>(infoSize))));
  // Zeroed because the whole block is written out: colour slots the image does not use become
  // zeros and not stray memory.
  std::memset(info.get(), 0, static_cast<std::size_t>(infoSize));
  ReadDIBitmap(*reinterpret_cast<BITMAPINFO*>(info.get()), OutputType, bits.Get());

  // Every colour-table slot of the information block and the whole pixel block go into the file;
  // a short write fails the conversion, so a file with bytes missing is never reported as written.
  Graphics::WriteBitmapFile(*OutStream, Graphics::BitmapFileContent(*reinterpret_cast<const BITMAPINFO*>(info.get()),
                                                                    static_cast<std::size_t>(infoSize), bits.Get(),
                                                                    static_cast<std::uint64_t>(bitsSize)));
}

}  // namespace Zeljpeg
