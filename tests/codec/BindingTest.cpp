// The codec binding: creation, the owner reference, blue-green-red pixel order, memory and markers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "CodecFixtures.hpp"

using namespace ZelPlatform;

using namespace Zeljpeg;
using namespace CodecFixtures;

namespace {

// Decodes `jpeg` with the library's own functions; `binding` selects the binding's versions of the
// calls whose behaviour it fixes. Returns the output rows and the colour map.
struct Decoded {
  // Packed without padding, `components` bytes per pixel: colour triples in a plain decode, one
  // colour map index per pixel in a quantized one.
  std::vector<std::uint8_t> rows;
  // Stays empty unless the decode was quantized; the row for a component holds as many entries as
  // the quantizer really used, which may be fewer than `Mode::colours`.
  std::vector<std::vector<std::uint8_t>> colormap;  // one row per component
  int components = 0;
};

// With the defaults the output is not quantized, and the other three fields then have no effect on
// the result.
struct Mode {
  bool quantize = false;
  bool twoPass = true;
  J_DITHER_MODE dither = JDITHER_FS;
  int colours = 256;
};

// Both variants run the same sequence and differ just in the create, start and finish calls, so a
// difference between their results comes from those three. The standard error manager ends the
// process on a fatal error, so `jpeg` must be decodable.
Decoded Decode(const Bytes& jpeg, const Mode& mode, bool binding) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  // The error manager has to be in place first, because creation already reports through it.
  if (binding) Jpeglib::jpeg_Create_Decompress(&d);
  else jpeg_create_decompress(&d);
  // The source keeps a pointer to the bytes and makes no copy; `jpeg` has to outlive the
  // decompressor.
  jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&d, TRUE);
  // These settings belong between header and start: reading the header resets them to defaults,
  // and starting fixes the output format from them.
  d.out_color_space = JCS_RGB;
  d.quantize_colors = mode.quantize;
  d.two_pass_quantize = mode.twoPass;
  d.dither_mode = mode.dither;
  d.desired_number_of_colors = mode.colours;
  if (binding) Jpeglib::jpeg_start_decompress(&d);
  else jpeg_start_decompress(&d);
  Decoded out;
  out.components = d.output_components;
  // The output dimensions are final once decompression has started. A 37 pixel wide image gives 37
  // * 3 = 111 bytes a row when plain, and 37 when quantized.
  const std::size_t rowBytes = static_cast<std::size_t>(d.output_width) * d.output_components;
  out.rows.resize(rowBytes * d.output_height);
  while (d.output_scanline < d.output_height) {
    // The read call advances `output_scanline`, which both moves the row pointer and ends the
    // loop.
    JSAMPROW row = &out.rows[rowBytes * d.output_scanline];
    jpeg_read_scanlines(&d, &row, 1);
  }
  // The map lives in the library's per-image memory, which finishing releases, so it is copied
  // before that.
  if (d.quantize_colors)
    for (int c = 0; c < 3; ++c) out.colormap.emplace_back(d.colormap[c], d.colormap[c] + d.actual_number_of_colors);
  if (binding) {
    Jpeglib::jpeg_finish_decompress(&d);
    EXPECT_EQ(d.out_color_space, JCS_RGB) << "the visible colour space after the image";
  } else {
    jpeg_finish_decompress(&d);
  }
  jpeg_destroy_decompress(&d);
  return out;
}

// `rows` holds w * h * 3 bytes without row padding. The order of the three bytes is the caller's
// business: the library reads red first, the binding blue first.
Bytes Encode(const std::vector<std::uint8_t>& rows, int w, int h, bool binding) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  if (binding) Jpeglib::jpeg_Create_Compress(&c);
  else jpeg_create_compress(&c);
  // A null buffer of size 0 makes the destination allocate its own with malloc. The final pointer
  // and size are stored on finishing, so the copy below comes after that, and the caller frees the
  // buffer.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that must be set before this call.
  jpeg_set_defaults(&c);
  if (binding) Jpeglib::jpeg_start_compress(&c, TRUE);
  else jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rows[static_cast<std::size_t>(w) * 3 * c.next_scanline]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  if (binding) Jpeglib::jpeg_finish_compress(&c);
  else jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes result(out, out + size);
  std::free(out);
  return result;
}

// Works on its own copy and is its own inverse: 1 2 3 4 5 6 becomes 3 2 1 6 5 4. The bound `i + 2`
// leaves an incomplete last pixel alone.
std::vector<std::uint8_t> SwapRB(std::vector<std::uint8_t> rows) {
  for (std::size_t i = 0; i + 2 < rows.size(); i += 3) std::swap(rows[i], rows[i + 2]);
  return rows;
}

}  // namespace

// The structures are filled with 0xAB first, so a field that creation did not clear shows up as
// non-null. The owner and the error manager are set after the fill and before creation, since they
// are the two values that must survive it.
TEST(Binding, CreateKeepsOwnerAndErrorManagerAndClearsTheRest) {
  jpeg_error_mgr err{};
  int ownerMark = 0;
  {
    jpeg_decompress_struct d;
    std::memset(&d, 0xAB, sizeof d);
    d.client_data = &ownerMark;
    d.err = jpeg_std_error(&err);
    Jpeglib::jpeg_Create_Decompress(&d);
    EXPECT_EQ(Jpeglib::owner(&d), &ownerMark);
    EXPECT_EQ(d.err, &err);
    EXPECT_EQ(d.progress, nullptr);
    EXPECT_EQ(d.src, nullptr);
    EXPECT_EQ(d.global_state, Jpeglib::DSTATE_START);
    EXPECT_EQ(d.mem->max_memory_to_use, 0);
    jpeg_destroy_decompress(&d);
  }
  {
    jpeg_compress_struct c;
    std::memset(&c, 0xAB, sizeof c);
    c.client_data = &ownerMark;
    c.err = jpeg_std_error(&err);
    Jpeglib::jpeg_Create_Compress(&c);
    EXPECT_EQ(Jpeglib::owner(&c), &ownerMark);
    EXPECT_EQ(c.err, &err);
    EXPECT_EQ(c.progress, nullptr);
    EXPECT_EQ(c.dest, nullptr);
    EXPECT_EQ(c.global_state, Jpeglib::CSTATE_START);
    jpeg_destroy_compress(&c);
  }
}

// `other` borrows the owner and error manager of a real component, and the calls run inside that
// component's CodecCall, so a library error arrives as an Exception with the formatted text.
TEST(Binding, VersionOrSizeMismatchRaisesWithBothNumbers) {
  TJPEGFileDecompressor d(nullptr);
  jpeg_decompress_struct other{};
  other.client_data = static_cast<TObject*>(&d);
  other.err = d.CommonInfo()->err;
  try {
    // The size is right here and the version is right in the second call, so each message can come
    // from one check alone.
    d.CodecCall([&] { Jpeglib::detail::CreateDecompress(&other, 61, sizeof other); });
    ADD_FAILURE() << "version accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Wrong JPEG library version: library is 62, caller expects 61");
  }
  try {
    d.CodecCall([&] { Jpeglib::detail::CreateDecompress(&other, JPEG_LIB_VERSION, sizeof other - 8); });
    ADD_FAILURE() << "size accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              SysUtils::Format("JPEG parameter struct mismatch: library thinks size is %u, caller expects %u",
                               sizeof other, sizeof other - 8));
  }
}

TEST(Binding, ColourOutputIsTheLibrarysRGBWithBytesZeroAndTwoExchanged) {
  const Bytes jpeg = PhotoJPEG(37, 29, "-sample 2x2");
  // One plain mode, then 2 * 3 * 2 = 12 quantized ones.
  std::vector<Mode> modes = {Mode{}};
  for (bool twoPass : {true, false})
    for (J_DITHER_MODE dither : {JDITHER_NONE, JDITHER_ORDERED, JDITHER_FS})
      for (int colours : {16, 64}) modes.push_back(Mode{true, twoPass, dither, colours});
  for (const Mode& m : modes) {
    SCOPED_TRACE(std::string(m.quantize ? "quantized" : "plain") + (m.twoPass ? " two-pass" : " one-pass") +
                 " dither " + std::to_string(m.dither) + " colours " + std::to_string(m.colours));
    const Decoded ours = Decode(jpeg, m, true);
    const Decoded library = Decode(jpeg, m, false);
    if (!m.quantize) {
      EXPECT_EQ(ours.rows, SwapRB(library.rows));
      continue;
    }
    // Exchanging the colours of a quantized image moves rows of the colour map and leaves the
    // pixels alone: an index must name the same entry in both decodes.
    EXPECT_EQ(ours.rows, library.rows) << "indices";
    ASSERT_EQ(ours.colormap.size(), 3u);
    EXPECT_EQ(ours.colormap[0], library.colormap[2]) << "row 0 holds blue";
    EXPECT_EQ(ours.colormap[1], library.colormap[1]);
    EXPECT_EQ(ours.colormap[2], library.colormap[0]) << "row 2 holds red";
  }
}

TEST(Binding, CompressionInputIsReadAsBlueGreenRed) {
  const TestSupport::Image img = TestSupport::MakePhotoLike(23, 17);
  EXPECT_EQ(Encode(SwapRB(img.pixels), img.width, img.height, true), Encode(img.pixels, img.width, img.height, false));

  // Every pixel given as 0, 0, 255 is red.
  const std::vector<std::uint8_t> red = [] {
    std::vector<std::uint8_t> r(8 * 8 * 3);
    for (std::size_t i = 0; i < r.size(); i += 3) r[i + 2] = 255;
    return r;
  }();
  // The round trip is lossy, hence limits instead of exact values. Byte 0 is blue and byte 2 red
  // on the way out as well.
  const Decoded back = Decode(Encode(red, 8, 8, true), Mode{}, true);
  EXPECT_LT(back.rows[0], 10);
  EXPECT_GT(back.rows[2], 245);
}

namespace {
// An environment variable set for the lifetime of the guard.
struct EnvGuard {
  std::string name, saved;
  bool had;
  // The old value is copied before setenv, which may invalidate the pointer getenv returned. `had`
  // tells an unset variable from an empty one, so the destructor can remove it again.
  EnvGuard(const char* n, const std::string& value) : name(n) {
    const char* old = std::getenv(n);
    had = old != nullptr;
    if (had) saved = old;
    setenv(n, value.c_str(), 1);
  }
  ~EnvGuard() {
    if (had) setenv(name.c_str(), saved.c_str(), 1);
    else unsetenv(name.c_str());
  }
};
}  // namespace

TEST(Binding, NoEnvironmentVariableAndNoTemporaryFile) {
  const Bytes jpeg = PhotoJPEG(300, 200, "-progressive");
  TestSupport::TempDir tmp;
  {
    // Both variables are set before the component exists, because the library consults JPEGMEM
    // while it sets up its memory manager.
    EnvGuard mem("JPEGMEM", "1");
    EnvGuard dir("TMPDIR", tmp.Path().string());
    // A progressive image buffers its coefficients and two-pass quantization its whole histogram:
    // with a memory limit of one byte and no backing store both would fail.
    TJPEGFileDecompressor d(nullptr);
    EXPECT_EQ(d.CommonInfo()->mem->max_memory_to_use, 0);
    EXPECT_NO_THROW(DecodeToBitmap(d, jpeg, jp8bit));
    EXPECT_NO_THROW(DecodeToBitmap(d, jpeg, jp24bit));
  }
  EXPECT_TRUE(std::filesystem::is_empty(tmp.Path()));
}

TEST(Binding, VectorCodeVariablesLeaveTheIntegerPathsUnchanged) {
  // The library picks its vector code once per thread from JSIMD_*: a thread started with
  // JSIMD_FORCENONE runs the plain code, which must give the same bytes on every integer path.
  // (The float DCT's compression does differ here: the documented exception.)
  const DIB dib = DIB24(TestSupport::MakePhotoLike(67, 45));
  const Bytes jpeg420 = PhotoJPEG(67, 45, "-sample 2x2");
  // Creates new components on every run and returns 2 * 3 = 6 results in a fixed order, so two
  // runs can be compared by index: 0 to 2 belong to JDCT_ISLOW, 3 to 5 to JDCT_IFAST.
  auto run = [&] {
    std::vector<Bytes> results;
    for (J_DCT_METHOD method : {JDCT_ISLOW, JDCT_IFAST}) {
      TJPEGFileCompressor c(nullptr);
      c.Setcinfodct_method(method);
      results.push_back(Compress(c, dib));
      TJPEGFileDecompressor d(nullptr);
      d.DCTMethod = method;
      results.push_back(DecodeToBitmap(d, jpeg420, jp24bit).bits);
      results.push_back(DecodeToBitmap(d, jpeg420, jpGrayscale).bits);
    }
    return results;
  };
  const std::vector<Bytes> chosen = run();
  std::vector<Bytes> plain;
  {
    EnvGuard none("JSIMD_FORCENONE", "1");
    // The variable is set before the thread starts and stays set until it has been joined. Joining
    // also makes `plain` complete before this thread reads it.
    std::thread other([&] { plain = run(); });
    other.join();
  }
  ASSERT_EQ(plain.size(), chosen.size());
  for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(plain[i], chosen[i]) << i;
}

TEST(Binding, EnumerationsCarryTheirValueNames) {
  EXPECT_EQ(Jpeglib::TypeInfoJ_DITHER_MODE()->Names[JDITHER_ORDERED], "JDITHER_ORDERED");
  EXPECT_EQ(Jpeglib::TypeInfoJ_DCT_METHOD()->OrdinalOf("JDCT_FLOAT"), JDCT_FLOAT);
  EXPECT_EQ(Jpeglib::TypeInfoJ_COLOR_SPACE()->Names[JCS_YCCK], "JCS_YCCK");
}
