#include "Jpeglib.hpp"

#include <utility>

using namespace ZelPlatform;

namespace Jpeglib {

namespace {

// The library keeps its application field across creation; the binding relies on that for the
// owner reference and keeps it itself as well, so the guarantee does not hang on the library.
template <class Struct, class Create>
void CreateKeepingOwner(Struct* cinfo, Create create) {
  void* const keptOwner = cinfo->client_data;
  create();
  cinfo->client_data = keptOwner;
  // The library reads JPEGMEM into its memory limit at creation; configuration is by properties
  // only, and a limit would make large images fail for want of backing store.
  cinfo->mem->max_memory_to_use = 0;
}

// One-pass quantization hands the extra colour levels of a non-cube colour count to components
// by their position, so decoding to blue, green, red would quantize differently from red, green,
// blue. That mode decodes as red, green, blue (the output is indices) and shows the colour map
// through a second row-pointer array whose rows 0 and 2 are exchanged.
bool DecodesInNativeOrder(const jpeg_decompress_struct* cinfo) {
  return cinfo->quantize_colors && !cinfo->two_pass_quantize;
}

void ShowColormapAsBGR(j_decompress_ptr cinfo) {
  if (!cinfo->colormap || cinfo->out_color_components != 3) return;
  auto rows = static_cast<JSAMPARRAY>(
      (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, 3 * sizeof(JSAMPROW)));
  rows[0] = cinfo->colormap[2];
  rows[1] = cinfo->colormap[1];
  rows[2] = cinfo->colormap[0];
  cinfo->colormap = rows;
}

void RestoreVisibleColorSpaces(j_common_ptr cinfo) {
  if (cinfo->is_decompressor) {
    auto d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->out_color_space == JCS_EXT_BGR) d->out_color_space = JCS_RGB;
  } else {
    auto c = reinterpret_cast<j_compress_ptr>(cinfo);
    if (c->in_color_space == JCS_EXT_BGR) c->in_color_space = JCS_RGB;
  }
}

extern "C" void SilentOutputMessage(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* err) {
  ::jpeg_std_error(err);
  err->output_message = SilentOutputMessage;
  return err;
}

namespace detail {
void CreateCompress(j_compress_ptr cinfo, int version, std::size_t structSize) {
  CreateKeepingOwner(cinfo, [&] { ::jpeg_CreateCompress(cinfo, version, structSize); });
}
void CreateDecompress(j_decompress_ptr cinfo, int version, std::size_t structSize) {
  CreateKeepingOwner(cinfo, [&] { ::jpeg_CreateDecompress(cinfo, version, structSize); });
}
}  // namespace detail

void jpeg_Create_Compress(j_compress_ptr cinfo) {
  detail::CreateCompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
}

void jpeg_Create_Decompress(j_decompress_ptr cinfo) {
  detail::CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
}

void jpeg_start_compress(j_compress_ptr cinfo, boolean write_all_tables) {
  // The colour converter reads the input colour space on every row, so the blue, green, red
  // variant stays in place until the compression ends.
  if (cinfo->in_color_space == JCS_RGB && cinfo->input_components == 3) cinfo->in_color_space = JCS_EXT_BGR;
  ::jpeg_start_compress(cinfo, write_all_tables);
}

void jpeg_finish_compress(j_compress_ptr cinfo) {
  ::jpeg_finish_compress(cinfo);
  RestoreVisibleColorSpaces(reinterpret_cast<j_common_ptr>(cinfo));
}

void jpeg_abort_compress(j_compress_ptr cinfo) { Jpeglib::jpeg_abort(reinterpret_cast<j_common_ptr>(cinfo)); }

void jpeg_write_marker(j_compress_ptr cinfo, int marker, const JOCTET* dataptr, unsigned int datalen) {
  // The state check comes first, as for any call; only a well-placed oversized marker is skipped.
  const bool writable =
      cinfo->next_scanline == 0 && cinfo->global_state > CSTATE_START && cinfo->global_state <= CSTATE_START + 3;
  if (datalen > MAX_MARKER_PAYLOAD && writable) return;
  ::jpeg_write_marker(cinfo, marker, dataptr, datalen);
}

boolean jpeg_start_decompress(j_decompress_ptr cinfo) {
  const bool bgr = cinfo->out_color_space == JCS_RGB && !DecodesInNativeOrder(cinfo);
  if (bgr) cinfo->out_color_space = JCS_EXT_BGR;
  const boolean done = ::jpeg_start_decompress(cinfo);
  if (cinfo->out_color_space == JCS_RGB && DecodesInNativeOrder(cinfo)) ShowColormapAsBGR(cinfo);
  return done;
}

boolean jpeg_finish_decompress(j_decompress_ptr cinfo) {
  const boolean done = ::jpeg_finish_decompress(cinfo);
  RestoreVisibleColorSpaces(reinterpret_cast<j_common_ptr>(cinfo));
  return done;
}

void jpeg_abort_decompress(j_decompress_ptr cinfo) { Jpeglib::jpeg_abort(reinterpret_cast<j_common_ptr>(cinfo)); }

void jpeg_abort(j_common_ptr cinfo) {
  ::jpeg_abort(cinfo);
  RestoreVisibleColorSpaces(cinfo);
}

J_COLOR_SPACE visible_out_color_space(const jpeg_decompress_struct* cinfo) {
  return cinfo->out_color_space == JCS_EXT_BGR ? JCS_RGB : cinfo->out_color_space;
}

const Classes::TEnumTypeInfo* TypeInfoJ_COLOR_SPACE() {
  static const Classes::TEnumTypeInfo info{
      "J_COLOR_SPACE", {"JCS_UNKNOWN", "JCS_GRAYSCALE", "JCS_RGB", "JCS_YCbCr", "JCS_CMYK", "JCS_YCCK"}};
  return &info;
}

const Classes::TEnumTypeInfo* TypeInfoJ_DCT_METHOD() {
  static const Classes::TEnumTypeInfo info{"J_DCT_METHOD", {"JDCT_ISLOW", "JDCT_IFAST", "JDCT_FLOAT"}};
  return &info;
}

const Classes::TEnumTypeInfo* TypeInfoJ_DITHER_MODE() {
  static const Classes::TEnumTypeInfo info{"J_DITHER_MODE", {"JDITHER_NONE", "JDITHER_ORDERED", "JDITHER_FS"}};
  return &info;
}

}  // namespace Jpeglib
