// Compressing a DIB of 4, 8 or 24 bits; describing the DIB made from a bitmap.
#include <cstring>
#include <memory>

#include "HeapBlock.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace Zeljpeg {

namespace detail {
// Compresses bottom-up, uncompressed DIBs line by line and works out the header and sizes of a DIB
// made from a bitmap. WriteDIBRows does the compression and pulls lines through a callback;
// WriteDIBitmap is the case where the pixels already lie in one block. The codec needs a fixed
// order: colour space, sampling, scan script and tables, then start, markers, rows and finish.
// GetBitmapInfoHeader and GetDIBSizes tell a caller how much memory to provide before the pixels
// are fetched.
void DescribeBitmap(Integer handle, Windows::BITMAP& bm);
}

namespace {

constexpr const char* kBadHeaderSize = "Unable to compress a bitmap with a %u byte header";
constexpr const char* kCompressedDIB = "Unable to compress a compressed bitmap";
constexpr const char* kBadSize = "Unable to compress a bitmap of %d x %d pixels";

}  // namespace

const Classes::TEnumTypeInfo* TypeInfoTJPEGSubsampling() {
  static const Classes::TEnumTypeInfo info{"TJPEGSubsampling", {"ss2x2", "ss2x1", "ss1x2", "ss1x1"}};
  return &info;
}

const Classes::TEnumTypeInfo* TypeInfoTBitmapResolution() {
  static const Classes::TEnumTypeInfo info{"TBitmapResolution", {"bmDefault", "bm16Colour", "bm256Colour", "bm24bit"}};
  return &info;
}

void TJPEGCompressor::WriteDIBitmap(const BITMAPINFO& BitmapInfo, const void* Bits) {
  // A height that is not positive is refused before any row is asked for.
  const auto height = static_cast<std::size_t>(static_cast<Cardinal>(BitmapInfo.bmiHeader.biHeight));
  WriteDIBRows(BitmapInfo, [&](Cardinal line, std::size_t stride) {
    return static_cast<const Byte*>(Bits) + stride * (height - 1 - line);
  });
}

// RowOf is asked once for each line, top first, and its pointer has to stay valid until the next
// request. A 24-bit row goes to the codec directly, while palette rows are expanded to three bytes
// a pixel first.
void TJPEGCompressor::WriteDIBRows(const BITMAPINFO& BitmapInfo,
                                   const std::function<const Byte*(Cardinal, std::size_t)>& RowOf) {
  TOperation operation(*this);
  const BITMAPINFOHEADER& header = BitmapInfo.bmiHeader;
  // DIBs outside the accepted form are refused before anything is written.
  if (header.biSize != 40) throw Exception(SysUtils::Format(kBadHeaderSize, header.biSize));
  if (header.biCompression != Windows::BI_RGB) throw Exception(kCompressedDIB);
  if (header.biWidth <= 0 || header.biHeight <= 0)
    throw Exception(SysUtils::Format(kBadSize, header.biWidth, header.biHeight));

  Setcinfoimage_width(static_cast<Cardinal>(header.biWidth));
  Setcinfoimage_height(static_cast<Cardinal>(header.biHeight));
  // The colour space call also switches the JFIF header on; the user's choice stands.
  const boolean writeJFIF = cinfo.write_JFIF_header;
  SetColorSpace(GrayscaleOutput ? JCS_GRAYSCALE : JCS_YCbCr);
  cinfo.write_JFIF_header = writeJFIF;
  // The colour space call has set the codec's 2x2 luminance sampling.
  if (!GrayscaleOutput) {
    // Indexed by Subsampling. Only the luminance factors change; chrominance stays at 1x1, so {2,
    // 1} halves the colour resolution horizontally and keeps it vertically.
    static constexpr int kFactors[][2] = {{2, 2}, {2, 1}, {1, 2}, {1, 1}};
    cinfo.comp_info[0].h_samp_factor = kFactors[Subsampling][0];
    cinfo.comp_info[0].v_samp_factor = kFactors[Subsampling][1];
  }

  const Integer bitCount = header.biBitCount;
  detail::HeapBlock<JSAMPLE> temp;
  const auto width = static_cast<std::size_t>(header.biWidth);
  if (bitCount == 4 || bitCount == 8) {
    // The rounded width leaves room for the pixel that 4-bit expansion writes past an odd width: 5
    // pixels fill 18 bytes, and 24 are there.
    temp.reset(static_cast<JSAMPLE*>(SysUtils::GetMem(static_cast<std::size_t>(Round4(header.biWidth)) * 3)));
    if (!temp) throw SysUtils::EOutOfMemory();
  } else if (bitCount != 24) {
    throw Exception(SysUtils::Format(Messages::CannotCompressBits, bitCount));
  }

  // A scan script left by an earlier progressive compression must not make this one progressive.
  if (ProgressiveJPEG) {
    // Comes after the colour space call, because the script depends on the number and kind of
    // components.
    CodecCall([&] { Jpeglib::jpeg_simple_progression(&cinfo); });
  } else {
    cinfo.scan_info = nullptr;
    cinfo.num_scans = 0;
  }
  // Marks the tables as already sent, so the codec leaves them out of the stream; a reader then
  // has to have them from elsewhere.
  if (!WriteAllTables) CodecCall([&] { Jpeglib::jpeg_suppress_tables(&cinfo, TRUE); });
  // Optimized coding writes the tables fitted to one image into the codec's slots. Without this,
  // the next image would be coded with them.
  RestoreStandardHuffmanTables();

  // The codec changes two settings in its own object while it compresses: progressive coding
  // switches optimized tables on, and restart rows become an interval in MCUs. The user's values
  // come back when the compression ends, however it ends.
  struct LentSettings {
    TJPEGCompressor& owner;
    const boolean optimizeCoding;
    const unsigned restartInterval;
    explicit LentSettings(TJPEGCompressor& c)
        : owner(c), optimizeCoding(c.cinfo.optimize_coding), restartInterval(c.cinfo.restart_interval) {
      owner.FCompressing = true;
    }
    // Runs on exceptions too, so a failed or aborted compression also gives the settings back.
    ~LentSettings() {
      owner.FCompressing = false;
      owner.cinfo.optimize_coding = optimizeCoding;
      owner.cinfo.restart_interval = restartInterval;
    }
  } lent(*this);

  // The comment and the event's markers have to follow this call and precede the first row.
  CodecCall([&] { Jpeglib::jpeg_start_compress(&cinfo, WriteAllTables); });
  if (!Comment.empty())
    CodecCall([&] {
      Jpeglib::jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(Comment.data()),
                                 static_cast<unsigned>(Comment.size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : Comment.size()));
    });
  if (OnWriteMarkers) {
    const TCallout callout(*this);
    OnWriteMarkers(this);
  }

  std::size_t stride;
  switch (bitCount) {
    // Rows are padded to four bytes. For 5 pixels that is 4 bytes at 4 bits, 8 at 8 bits and 16 at
    // 24 bits.
    case 4: stride = static_cast<std::size_t>(Round4(static_cast<Integer>((width + 1) / 2))); break;
    case 8: stride = static_cast<std::size_t>(Round4(static_cast<Integer>(width))); break;
    default: stride = (width * static_cast<std::size_t>(cinfo.input_components) + 3) & ~std::size_t{3}; break;
  }
  // The colour table follows the header directly, whose size was checked to be 40. Entries take
  // four bytes, of which the first three are colour.
  const auto* colours = reinterpret_cast<const Byte*>(&BitmapInfo) + 40;
  FAbortPending = false;
  while (cinfo.next_scanline < cinfo.image_height) {
    const Byte* row = RowOf(cinfo.next_scanline, stride);
    JSAMPROW line;
    if (bitCount == 24) {
      // libjpeg declares its input rows without const but only reads them.
      line = const_cast<JSAMPROW>(row);
    } else {
      JSAMPLE* out = temp.get();
      if (bitCount == 8) {
        for (std::size_t x = 0; x < width; ++x, out += 3) std::memcpy(out, colours + 4u * row[x], 3);
      } else {
        // The high half of a byte is the left pixel: 0x3A gives colours 3 and 10. With an odd
        // width the last low half is expanded too, but the codec reads only `width` pixels.
        for (std::size_t k = 0; k < (width + 1) / 2; ++k) {
          std::memcpy(out, colours + 4u * (row[k] >> 4), 3);
          std::memcpy(out + 3, colours + 4u * (row[k] & 0x0F), 3);
          out += 6;
        }
      }
      line = temp.get();
    }
    CodecCall([&] { return Jpeglib::jpeg_write_scanlines(&cinfo, &line, 1); });
    if (FAbortPending) {
      // The codec object is reset before raising, so that the component can start another
      // compression.
      Abort();
      throw Exception(Messages::UserInterrupt);
    }
  }

  Jpeglib::jpeg_progress_mgr* progress = cinfo.progress;
  // No rows pending in the current pass and all passes completed make DoProgress report the full
  // amount.
  progress->pass_counter = 0;
  progress->completed_passes = progress->total_passes;
  DoProgress();
  CodecCall([&] { Jpeglib::jpeg_finish_compress(&cinfo); });
}

void TJPEGCompressor::GetBitmapInfoHeader(Integer Bitmap, TBitmapResolution Resolution, BITMAPINFOHEADER& Header) {
  Windows::BITMAP bm{};
  detail::DescribeBitmap(Bitmap, bm);
  std::memset(&Header, 0, sizeof Header);
  Header.biSize = 40;
  Header.biWidth = bm.bmWidth;
  Header.biHeight = bm.bmHeight;
  // Planes count as depth: 4 planes of 1 bit give 4.
  Windows::WORD bits = static_cast<Windows::WORD>(bm.bmPlanes * bm.bmBitsPixel);
  switch (Resolution) {
    case bmDefault:
      // Depths up to 8 keep their palette; 16 and 32 bits become 24, which needs none.
      if (bits > 8) bits = 24;
      break;
    case bm16Colour: bits = 4; break;
    case bm256Colour: bits = 8; break;
    case bm24bit: bits = 24; break;
  }
  Header.biBitCount = bits;
  Header.biPlanes = 1;
  Header.biCompression = Windows::BI_RGB;
  // Rounds the bits up to whole 32-bit words: 5 pixels of 8 bits are 40 bits, so 2 words or 8
  // bytes. 64-bit arithmetic keeps a large width from wrapping.
  const std::uint64_t rowSize =
      (static_cast<std::uint64_t>(static_cast<Cardinal>(Header.biWidth)) * bits + 31) / 32 * 4;
  const std::uint64_t size = rowSize * static_cast<Cardinal>(Header.biHeight);
  // Negative sizes are tested separately, because as unsigned numbers they turn huge and their
  // product could wrap to a small one.
  if (Header.biWidth < 0 || Header.biHeight < 0 || size > 0x7FFFFFFFu)
    throw Exception(SysUtils::Format("Bitmap too large: %d x %d pixels", Header.biWidth, Header.biHeight));
  Header.biSizeImage = static_cast<Windows::DWORD>(size);
}

void TJPEGCompressor::GetDIBSizes(Integer Bitmap, TBitmapResolution Resolution, Integer& InfoHeaderSize,
                                  Cardinal& ImageSize) {
  BITMAPINFOHEADER header;
  GetBitmapInfoHeader(Bitmap, Resolution, header);
  // 104 bytes for 16 colours and 1064 for 256; a 24-bit DIB has no colour table.
  InfoHeaderSize = header.biBitCount == 24 ? 40 : 40 + 4 * (1 << header.biBitCount);
  ImageSize = header.biSizeImage;
}

}  // namespace Zeljpeg
