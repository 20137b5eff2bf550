// Jpeglib: the components' only way into the codec library.
//
// The library's structures, enumerations and functions are re-exported under their own names. On
// top, the binding fixes what the components rely on:
//   * the owner reference: every codec object carries one pointer to the component that owns it,
//     kept across creation (the library's application field serves for it);
//   * pixel order: a three-component pixel in colour space JCS_RGB is blue, green, red, in rows
//     given to jpeg_write_scanlines, rows returned by jpeg_read_scanlines, and the colour map;
//   * marker payloads over 65533 bytes are skipped instead of refused;
//   * the codec never uses backing store, and its memory limit starts at 0 whatever JPEGMEM says;
//   * nothing is written to the console (see jpeg_std_error).
// What the library does read from the environment: once per thread, at its first SIMD choice,
// JSIMD_FORCENONE, JSIMD_FORCEMMX, JSIMD_FORCESSE, JSIMD_FORCESSE2, JSIMD_FORCEAVX2 and
// JSIMD_NOHUFFENC pick its vector code. The integer DCTs, colour conversions, sampling and
// Huffman coding give the same bytes with any of them; the float DCT (JDCT_FLOAT) may not, since
// its vector and plain versions round differently. JPEGMEM is read at creation and overridden.
// Call the functions as Jpeglib::name: where the binding adds behaviour it defines its own function
// of the library's name, which the library's global one must not shadow.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include "Classes.hpp"

namespace Jpeglib {

// --- structures and pointer types, under the library's names ---
using ::jpeg_common_struct;
using ::jpeg_compress_struct;
using ::jpeg_decompress_struct;
using ::jpeg_destination_mgr;
using ::jpeg_error_mgr;
using ::jpeg_memory_mgr;
using ::jpeg_progress_mgr;
using ::jpeg_source_mgr;
// The library's pointer types, by their names in the library's header.
//@{
using j_common_ptr = ::j_common_ptr;
using j_compress_ptr = ::j_compress_ptr;
using j_decompress_ptr = ::j_decompress_ptr;
using jpeg_error_mgr_ptr = ::jpeg_error_mgr*;
using jpeg_memory_mgr_ptr = ::jpeg_memory_mgr*;
using jpeg_source_mgr_ptr = ::jpeg_source_mgr*;
using jpeg_destination_mgr_ptr = ::jpeg_destination_mgr*;
using jpeg_progress_mgr_ptr = ::jpeg_progress_mgr*;

//@}
//
// The decompression object's coefficient-progression and range-limit tables (no component uses them).
//@{
using coef_bits_field = int[DCTSIZE2];
using coef_bits_ptr = coef_bits_field*;
using coef_bits_ptrrow = int (*)[DCTSIZE2];
using coef_bits_ptrfield = coef_bits_ptrrow*;
using range_limit_table = JSAMPLE[5 * (MAXJSAMPLE + 1) + CENTERJSAMPLE];
using range_limit_table_ptr = range_limit_table*;

//@}
//
// --- enumerations, with their value names for published properties ---
using ::J_COLOR_SPACE;
using ::J_DCT_METHOD;
using ::J_DITHER_MODE;
// The value names of the enumerations, for published properties.
//@{
const ZelPlatform::Classes::TEnumTypeInfo* TypeInfoJ_COLOR_SPACE();
const ZelPlatform::Classes::TEnumTypeInfo* TypeInfoJ_DCT_METHOD();
const ZelPlatform::Classes::TEnumTypeInfo* TypeInfoJ_DITHER_MODE();

//@}
//
// The codec's object states that the components test.
//@{
constexpr int CSTATE_START = 100;
constexpr int DSTATE_START = 200;
constexpr int DSTATE_READY = 202;

//@}
//
// The largest marker payload the codec writes.
constexpr unsigned MAX_MARKER_PAYLOAD = 65533;

// --- the owner reference ---
// The component that owns a codec object (its client_data), and setting it.
//@{
inline void* owner(const jpeg_common_struct* cinfo) { return cinfo->client_data; }
inline void* owner(const jpeg_compress_struct* cinfo) { return cinfo->client_data; }
inline void* owner(const jpeg_decompress_struct* cinfo) { return cinfo->client_data; }
inline void set_owner(jpeg_compress_struct* cinfo, void* value) { cinfo->client_data = value; }
inline void set_owner(jpeg_decompress_struct* cinfo, void* value) { cinfo->client_data = value; }

//@}
//
// --- creation: the only way the components create codec objects ---
// `owner` and `err` must be set first; both survive, everything else is cleared.
//@{
void jpeg_Create_Compress(j_compress_ptr cinfo);
void jpeg_Create_Decompress(j_decompress_ptr cinfo);

//@}
//
namespace detail {
// Creation with an explicit interface version and structure size, for the library's own checks.
void CreateCompress(j_compress_ptr cinfo, int version, std::size_t structSize);
void CreateDecompress(j_decompress_ptr cinfo, int version, std::size_t structSize);
}  // namespace detail

// --- functions whose behaviour the binding fixes ---
// The library's functions of these names, through the binding (the components call no other
// version of them).
//@{
void jpeg_start_compress(j_compress_ptr cinfo, boolean write_all_tables);
void jpeg_finish_compress(j_compress_ptr cinfo);
void jpeg_abort_compress(j_compress_ptr cinfo);
void jpeg_write_marker(j_compress_ptr cinfo, int marker, const JOCTET* dataptr, unsigned int datalen);
boolean jpeg_start_decompress(j_decompress_ptr cinfo);
boolean jpeg_finish_decompress(j_decompress_ptr cinfo);
void jpeg_abort_decompress(j_decompress_ptr cinfo);
void jpeg_abort(j_common_ptr cinfo);
//@}
// The library's standard error manager with a silent `output_message`: the library's own writes
// to standard error, and the binding prints nothing. The components replace `error_exit` and
// `emit_message` as well; an application that keeps them gets no console output either.
jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* err);
// The colour space the components see: JCS_RGB while the codec works in blue, green, red.
J_COLOR_SPACE visible_out_color_space(const jpeg_decompress_struct* cinfo);

// --- the rest of the library's interface, unchanged ---
using ::jpeg_add_quant_table;
using ::jpeg_alloc_huff_table;
using ::jpeg_alloc_quant_table;
using ::jpeg_calc_output_dimensions;
using ::jpeg_consume_input;
using ::jpeg_default_colorspace;
using ::jpeg_destroy;
using ::jpeg_destroy_compress;
using ::jpeg_destroy_decompress;
using ::jpeg_finish_output;
using ::jpeg_has_multiple_scans;
using ::jpeg_input_complete;
using ::jpeg_new_colormap;
using ::jpeg_quality_scaling;
using ::jpeg_read_header;
using ::jpeg_read_raw_data;
using ::jpeg_read_scanlines;
using ::jpeg_resync_to_restart;
using ::jpeg_set_colorspace;
using ::jpeg_set_defaults;
using ::jpeg_set_linear_quality;
using ::jpeg_set_marker_processor;
using ::jpeg_set_quality;
using ::jpeg_simple_progression;
using ::jpeg_start_output;
using ::jpeg_suppress_tables;
using ::jpeg_write_raw_data;
using ::jpeg_write_scanlines;
using ::jpeg_write_tables;

}  // namespace Jpeglib
