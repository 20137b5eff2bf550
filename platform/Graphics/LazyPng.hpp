// libpng, loaded on the first PNG picture read or written (LazyLibrary.hpp).
#pragma once

#include <png.h>

#include "LazyLibrary.hpp"

// Every function of the header that the library exports (a macro of the header's own keeps its
// meaning).
#ifndef png_access_version_number
#define png_access_version_number(...) ZEL_LAZY_CALL("libpng16.so.16", png_access_version_number)(__VA_ARGS__)
#endif
#ifndef png_benign_error
// Because the macro takes arguments, only a name followed directly by a parenthesis is rewritten.
// Taking a function's address, or writing its name in parentheses, still refers to the header's
// own declaration. The include of png.h must stay above these definitions, or they would rewrite
// the declarations in it.
#define png_benign_error(...) ZEL_LAZY_CALL("libpng16.so.16", png_benign_error)(__VA_ARGS__)
#endif
#ifndef png_build_grayscale_palette
// The caller's array needs room for one entry per grey level: depth 2 fills four entries with 0,
// 85, 170 and 255.
#define png_build_grayscale_palette(...) ZEL_LAZY_CALL("libpng16.so.16", png_build_grayscale_palette)(__VA_ARGS__)
#endif
#ifndef png_calloc
// The block comes back zeroed and is released with png_free. Running out of memory ends in
// png_error and not in a null result.
#define png_calloc(...) ZEL_LAZY_CALL("libpng16.so.16", png_calloc)(__VA_ARGS__)
#endif
#ifndef png_chunk_benign_error
// When libpng is configured without benign errors, png.h defines this name as a macro for another
// call; the guard then leaves that mapping alone.
#define png_chunk_benign_error(...) ZEL_LAZY_CALL("libpng16.so.16", png_chunk_benign_error)(__VA_ARGS__)
#endif
#ifndef png_chunk_error
// Does not return, like png_error, but puts the name of the current chunk before the message.
#define png_chunk_error(...) ZEL_LAZY_CALL("libpng16.so.16", png_chunk_error)(__VA_ARGS__)
#endif
#ifndef png_chunk_warning
#define png_chunk_warning(...) ZEL_LAZY_CALL("libpng16.so.16", png_chunk_warning)(__VA_ARGS__)
#endif
#ifndef png_convert_from_struct_tm
// Converts to PNG's calendar fields: tm_year 100 and tm_mon 0 become year 2000 and month 1.
#define png_convert_from_struct_tm(...) ZEL_LAZY_CALL("libpng16.so.16", png_convert_from_struct_tm)(__VA_ARGS__)
#endif
#ifndef png_convert_from_time_t
// The time is broken down as UTC, not local time.
#define png_convert_from_time_t(...) ZEL_LAZY_CALL("libpng16.so.16", png_convert_from_time_t)(__VA_ARGS__)
#endif
#ifndef png_convert_to_rfc1123
// The text lives in a buffer inside the png structure, so the next call overwrites it; the variant
// below writes to the caller's buffer.
#define png_convert_to_rfc1123(...) ZEL_LAZY_CALL("libpng16.so.16", png_convert_to_rfc1123)(__VA_ARGS__)
#endif
#ifndef png_convert_to_rfc1123_buffer
#define png_convert_to_rfc1123_buffer(...) ZEL_LAZY_CALL("libpng16.so.16", png_convert_to_rfc1123_buffer)(__VA_ARGS__)
#endif
#ifndef png_create_info_struct
// Returns null when memory is short, so test the result before use. The info structure is tied to
// a png structure and has to be destroyed along with it or before it.
#define png_create_info_struct(...) ZEL_LAZY_CALL("libpng16.so.16", png_create_info_struct)(__VA_ARGS__)
#endif
#ifndef png_create_read_struct
// The version string passed here comes from the header at compile time, while the library is found
// at run time. libpng compares the two and returns null when they do not fit, so a null result can
// mean a mismatch as well as a lack of memory.
#define png_create_read_struct(...) ZEL_LAZY_CALL("libpng16.so.16", png_create_read_struct)(__VA_ARGS__)
#endif
#ifndef png_create_read_struct_2
#define png_create_read_struct_2(...) ZEL_LAZY_CALL("libpng16.so.16", png_create_read_struct_2)(__VA_ARGS__)
#endif
#ifndef png_create_write_struct
// The writing twin of png_create_read_struct, with the same version check and the same null
// result. A structure made here is for writing only and is released with png_destroy_write_struct.
#define png_create_write_struct(...) ZEL_LAZY_CALL("libpng16.so.16", png_create_write_struct)(__VA_ARGS__)
#endif
#ifndef png_create_write_struct_2
#define png_create_write_struct_2(...) ZEL_LAZY_CALL("libpng16.so.16", png_create_write_struct_2)(__VA_ARGS__)
#endif
#ifndef png_data_freer
#define png_data_freer(...) ZEL_LAZY_CALL("libpng16.so.16", png_data_freer)(__VA_ARGS__)
#endif
#ifndef png_destroy_info_struct
// Frees the info structure alone, so the png structure it is called with must still be alive.
#define png_destroy_info_struct(...) ZEL_LAZY_CALL("libpng16.so.16", png_destroy_info_struct)(__VA_ARGS__)
#endif
#ifndef png_destroy_read_struct
// Takes the addresses of the pointers and sets them to null, so a second call on the same
// variables does nothing. Clean-up code shared by success and failure can therefore call it in
// both cases.
#define png_destroy_read_struct(...) ZEL_LAZY_CALL("libpng16.so.16", png_destroy_read_struct)(__VA_ARGS__)
#endif
#ifndef png_destroy_write_struct
#define png_destroy_write_struct(...) ZEL_LAZY_CALL("libpng16.so.16", png_destroy_write_struct)(__VA_ARGS__)
#endif
#ifndef png_error
// Never returns to the caller. If the installed error handler comes back, libpng jumps to the
// point saved by setjmp, so code after the call is not reached.
#define png_error(...) ZEL_LAZY_CALL("libpng16.so.16", png_error)(__VA_ARGS__)
#endif
#ifndef png_free
// A null pointer is ignored. Memory obtained from png_malloc must come back through here, since a
// custom allocator may be installed.
#define png_free(...) ZEL_LAZY_CALL("libpng16.so.16", png_free)(__VA_ARGS__)
#endif
#ifndef png_free_data
#define png_free_data(...) ZEL_LAZY_CALL("libpng16.so.16", png_free_data)(__VA_ARGS__)
#endif
#ifndef png_free_default
// Goes straight to the default allocator and passes over a custom free function, so it suits a
// custom function that wants to fall back on the default.
#define png_free_default(...) ZEL_LAZY_CALL("libpng16.so.16", png_free_default)(__VA_ARGS__)
#endif
#ifndef png_get_IHDR
// The values describe the file after png_read_info. Once transformations are requested, they
// describe the output rows only after png_read_update_info.
#define png_get_IHDR(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_IHDR)(__VA_ARGS__)
#endif
#ifndef png_get_PLTE
// Hands out a pointer into the info structure, not a copy: the caller must not free it, and it
// dies with that structure.
#define png_get_PLTE(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_PLTE)(__VA_ARGS__)
#endif
#ifndef png_get_bKGD
#define png_get_bKGD(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_bKGD)(__VA_ARGS__)
#endif
#ifndef png_get_bit_depth
#define png_get_bit_depth(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_bit_depth)(__VA_ARGS__)
#endif
#ifndef png_get_cHRM
#define png_get_cHRM(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_cHRM)(__VA_ARGS__)
#endif
#ifndef png_get_cHRM_XYZ
#define png_get_cHRM_XYZ(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_cHRM_XYZ)(__VA_ARGS__)
#endif
#ifndef png_get_cHRM_XYZ_fixed
#define png_get_cHRM_XYZ_fixed(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_cHRM_XYZ_fixed)(__VA_ARGS__)
#endif
#ifndef png_get_cHRM_fixed
// The fixed-point variants carry values multiplied by 100000, so a white point x of 0.3127 travels
// as 31270.
#define png_get_cHRM_fixed(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_cHRM_fixed)(__VA_ARGS__)
#endif
#ifndef png_get_channels
// Follows from the colour type: 1 for grey or palette, 2 for grey with alpha, 3 for RGB and 4 for
// RGB with alpha.
#define png_get_channels(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_channels)(__VA_ARGS__)
#endif
#ifndef png_get_chunk_cache_max
// A limit of 0 means no limit, here and for the chunk memory limit below.
#define png_get_chunk_cache_max(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_chunk_cache_max)(__VA_ARGS__)
#endif
#ifndef png_get_chunk_malloc_max
#define png_get_chunk_malloc_max(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_chunk_malloc_max)(__VA_ARGS__)
#endif
#ifndef png_get_color_type
#define png_get_color_type(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_color_type)(__VA_ARGS__)
#endif
#ifndef png_get_compression_buffer_size
// The replacement is on the next line, so the backslash must remain the last character of this
// one.
#define png_get_compression_buffer_size(...) \
  ZEL_LAZY_CALL("libpng16.so.16", png_get_compression_buffer_size)(__VA_ARGS__)
#endif
#ifndef png_get_compression_type
#define png_get_compression_type(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_compression_type)(__VA_ARGS__)
#endif
#ifndef png_get_copyright
#define png_get_copyright(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_copyright)(__VA_ARGS__)
#endif
#ifndef png_get_current_pass_number
#define png_get_current_pass_number(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_current_pass_number)(__VA_ARGS__)
#endif
#ifndef png_get_current_row_number
#define png_get_current_row_number(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_current_row_number)(__VA_ARGS__)
#endif
#ifndef png_get_eXIf
#define png_get_eXIf(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_eXIf)(__VA_ARGS__)
#endif
#ifndef png_get_eXIf_1
// Also returns the byte count, which the form without the suffix has no parameter for; without it
// a caller cannot tell how far the data reaches.
#define png_get_eXIf_1(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_eXIf_1)(__VA_ARGS__)
#endif
#ifndef png_get_error_ptr
#define png_get_error_ptr(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_error_ptr)(__VA_ARGS__)
#endif
#ifndef png_get_filter_type
#define png_get_filter_type(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_filter_type)(__VA_ARGS__)
#endif
#ifndef png_get_gAMA
#define png_get_gAMA(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_gAMA)(__VA_ARGS__)
#endif
#ifndef png_get_gAMA_fixed
// A file gamma of 0.45455 is returned as 45455.
#define png_get_gAMA_fixed(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_gAMA_fixed)(__VA_ARGS__)
#endif
#ifndef png_get_hIST
// Holds one 16-bit count for each palette entry, so the palette size gives the length of the
// array.
#define png_get_hIST(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_hIST)(__VA_ARGS__)
#endif
#ifndef png_get_header_ver
#define png_get_header_ver(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_header_ver)(__VA_ARGS__)
#endif
#ifndef png_get_header_version
#define png_get_header_version(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_header_version)(__VA_ARGS__)
#endif
#ifndef png_get_iCCP
#define png_get_iCCP(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_iCCP)(__VA_ARGS__)
#endif
#ifndef png_get_image_height
#define png_get_image_height(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_image_height)(__VA_ARGS__)
#endif
#ifndef png_get_image_width
#define png_get_image_width(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_image_width)(__VA_ARGS__)
#endif
#ifndef png_get_int_32
// png.h may define the integer readers as macros that work inline. The guard keeps those, and no
// library call is made for them.
#define png_get_int_32(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_int_32)(__VA_ARGS__)
#endif
#ifndef png_get_interlace_type
#define png_get_interlace_type(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_interlace_type)(__VA_ARGS__)
#endif
#ifndef png_get_io_chunk_type
#define png_get_io_chunk_type(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_io_chunk_type)(__VA_ARGS__)
#endif
#ifndef png_get_io_ptr
// Returns the pointer given with the read or write callback. Inside such a callback it is the way
// back to the stream object.
#define png_get_io_ptr(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_io_ptr)(__VA_ARGS__)
#endif
#ifndef png_get_io_state
#define png_get_io_state(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_io_state)(__VA_ARGS__)
#endif
#ifndef png_get_libpng_ver
#define png_get_libpng_ver(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_libpng_ver)(__VA_ARGS__)
#endif
#ifndef png_get_mem_ptr
#define png_get_mem_ptr(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_mem_ptr)(__VA_ARGS__)
#endif
#ifndef png_get_oFFs
#define png_get_oFFs(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_oFFs)(__VA_ARGS__)
#endif
#ifndef png_get_pCAL
#define png_get_pCAL(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_pCAL)(__VA_ARGS__)
#endif
#ifndef png_get_pHYs
// Resolution is stored per metre or with no unit at all, so check the unit before treating the
// numbers as a print size.
#define png_get_pHYs(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_pHYs)(__VA_ARGS__)
#endif
#ifndef png_get_pHYs_dpi
// Converts metres to inches when the unit allows it: 2835 pixels per metre become 72 per inch.
#define png_get_pHYs_dpi(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_pHYs_dpi)(__VA_ARGS__)
#endif
#ifndef png_get_palette_max
#define png_get_palette_max(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_palette_max)(__VA_ARGS__)
#endif
#ifndef png_get_pixel_aspect_ratio
// Divides the vertical by the horizontal density: 2000 pixels per unit across and 1000 down give
// 0.5.
#define png_get_pixel_aspect_ratio(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_pixel_aspect_ratio)(__VA_ARGS__)
#endif
#ifndef png_get_pixel_aspect_ratio_fixed
#define png_get_pixel_aspect_ratio_fixed(...) \
  ZEL_LAZY_CALL("libpng16.so.16", png_get_pixel_aspect_ratio_fixed)(__VA_ARGS__)
#endif
#ifndef png_get_pixels_per_inch
#define png_get_pixels_per_inch(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_pixels_per_inch)(__VA_ARGS__)
#endif
#ifndef png_get_pixels_per_meter
// Gives 0 when the two densities differ or the unit is unknown, so 0 means no single answer and
// not a measured value.
#define png_get_pixels_per_meter(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_pixels_per_meter)(__VA_ARGS__)
#endif
#ifndef png_get_progressive_ptr
// The counterpart of png_get_io_ptr for the push reader: it returns the pointer given to
// png_set_progressive_read_fn.
#define png_get_progressive_ptr(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_progressive_ptr)(__VA_ARGS__)
#endif
#ifndef png_get_rgb_to_gray_status
#define png_get_rgb_to_gray_status(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_rgb_to_gray_status)(__VA_ARGS__)
#endif
#ifndef png_get_rowbytes
// Sizes the row buffers, so ask after png_read_update_info. A row of 10 pixels takes 2 bytes at 1
// bit per pixel and 40 bytes as 8-bit RGBA; a value taken too early can be too small.
#define png_get_rowbytes(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_rowbytes)(__VA_ARGS__)
#endif
#ifndef png_get_rows
// The row pointers come from png_read_png or png_set_rows; png_read_row does not fill them.
#define png_get_rows(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_rows)(__VA_ARGS__)
#endif
#ifndef png_get_sBIT
#define png_get_sBIT(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_sBIT)(__VA_ARGS__)
#endif
#ifndef png_get_sCAL
#define png_get_sCAL(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_sCAL)(__VA_ARGS__)
#endif
#ifndef png_get_sCAL_fixed
#define png_get_sCAL_fixed(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_sCAL_fixed)(__VA_ARGS__)
#endif
#ifndef png_get_sCAL_s
#define png_get_sCAL_s(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_sCAL_s)(__VA_ARGS__)
#endif
#ifndef png_get_sPLT
// Returns the number of suggested palettes, not a yes or no flag.
#define png_get_sPLT(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_sPLT)(__VA_ARGS__)
#endif
#ifndef png_get_sRGB
#define png_get_sRGB(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_sRGB)(__VA_ARGS__)
#endif
#ifndef png_get_signature
#define png_get_signature(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_signature)(__VA_ARGS__)
#endif
#ifndef png_get_tIME
#define png_get_tIME(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_tIME)(__VA_ARGS__)
#endif
#ifndef png_get_tRNS
// For a palette image the result is a list of alpha values, which may be shorter than the palette;
// the remaining entries are opaque. For grey or RGB it is one transparent colour.
#define png_get_tRNS(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_tRNS)(__VA_ARGS__)
#endif
#ifndef png_get_text
#define png_get_text(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_text)(__VA_ARGS__)
#endif
#ifndef png_get_uint_16
#define png_get_uint_16(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_uint_16)(__VA_ARGS__)
#endif
#ifndef png_get_uint_31
// Values above 2147483647 end in png_error, since PNG limits its lengths and sizes to 31 bits.
// That is why this reader needs the png structure as well as the bytes.
#define png_get_uint_31(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_uint_31)(__VA_ARGS__)
#endif
#ifndef png_get_uint_32
// Big-endian, as in PNG: the bytes 0, 0, 1, 0 give 256.
#define png_get_uint_32(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_uint_32)(__VA_ARGS__)
#endif
#ifndef png_get_unknown_chunks
#define png_get_unknown_chunks(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_unknown_chunks)(__VA_ARGS__)
#endif
#ifndef png_get_user_chunk_ptr
#define png_get_user_chunk_ptr(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_user_chunk_ptr)(__VA_ARGS__)
#endif
#ifndef png_get_user_height_max
#define png_get_user_height_max(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_user_height_max)(__VA_ARGS__)
#endif
#ifndef png_get_user_transform_ptr
#define png_get_user_transform_ptr(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_user_transform_ptr)(__VA_ARGS__)
#endif
#ifndef png_get_user_width_max
#define png_get_user_width_max(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_user_width_max)(__VA_ARGS__)
#endif
#ifndef png_get_valid
// Returns the masked flag itself, so compare with 0 and not with 1: the transparency flag, for
// example, comes back as 16.
#define png_get_valid(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_valid)(__VA_ARGS__)
#endif
#ifndef png_get_x_offset_inches
#define png_get_x_offset_inches(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_x_offset_inches)(__VA_ARGS__)
#endif
#ifndef png_get_x_offset_inches_fixed
#define png_get_x_offset_inches_fixed(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_x_offset_inches_fixed)(__VA_ARGS__)
#endif
#ifndef png_get_x_offset_microns
// Gives 0 when the offset is stored in pixels, and the pixel variant gives 0 when it is stored in
// microns.
#define png_get_x_offset_microns(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_x_offset_microns)(__VA_ARGS__)
#endif
#ifndef png_get_x_offset_pixels
#define png_get_x_offset_pixels(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_x_offset_pixels)(__VA_ARGS__)
#endif
#ifndef png_get_x_pixels_per_inch
#define png_get_x_pixels_per_inch(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_x_pixels_per_inch)(__VA_ARGS__)
#endif
#ifndef png_get_x_pixels_per_meter
// Gives 0 unless the file states its density per metre.
#define png_get_x_pixels_per_meter(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_x_pixels_per_meter)(__VA_ARGS__)
#endif
#ifndef png_get_y_offset_inches
#define png_get_y_offset_inches(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_y_offset_inches)(__VA_ARGS__)
#endif
#ifndef png_get_y_offset_inches_fixed
#define png_get_y_offset_inches_fixed(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_y_offset_inches_fixed)(__VA_ARGS__)
#endif
#ifndef png_get_y_offset_microns
#define png_get_y_offset_microns(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_y_offset_microns)(__VA_ARGS__)
#endif
#ifndef png_get_y_offset_pixels
#define png_get_y_offset_pixels(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_y_offset_pixels)(__VA_ARGS__)
#endif
#ifndef png_get_y_pixels_per_inch
#define png_get_y_pixels_per_inch(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_y_pixels_per_inch)(__VA_ARGS__)
#endif
#ifndef png_get_y_pixels_per_meter
#define png_get_y_pixels_per_meter(...) ZEL_LAZY_CALL("libpng16.so.16", png_get_y_pixels_per_meter)(__VA_ARGS__)
#endif
#ifndef png_handle_as_unknown
#define png_handle_as_unknown(...) ZEL_LAZY_CALL("libpng16.so.16", png_handle_as_unknown)(__VA_ARGS__)
#endif
#ifndef png_image_begin_read_from_file
// The png_image functions need no setjmp: they return 0 on failure and leave a message in the
// structure. That structure must be zeroed and have its version set before the first call.
#define png_image_begin_read_from_file(...) ZEL_LAZY_CALL("libpng16.so.16", png_image_begin_read_from_file)(__VA_ARGS__)
#endif
#ifndef png_image_begin_read_from_memory
#define png_image_begin_read_from_memory(...) \
  ZEL_LAZY_CALL("libpng16.so.16", png_image_begin_read_from_memory)(__VA_ARGS__)
#endif
#ifndef png_image_begin_read_from_stdio
#define png_image_begin_read_from_stdio(...) \
  ZEL_LAZY_CALL("libpng16.so.16", png_image_begin_read_from_stdio)(__VA_ARGS__)
#endif
#ifndef png_image_finish_read
// Releases the reader's resources on success and on failure, so png_image_free is needed only when
// a started read is given up before this call.
#define png_image_finish_read(...) ZEL_LAZY_CALL("libpng16.so.16", png_image_finish_read)(__VA_ARGS__)
#endif
#ifndef png_image_free
#define png_image_free(...) ZEL_LAZY_CALL("libpng16.so.16", png_image_free)(__VA_ARGS__)
#endif
#ifndef png_image_write_to_file
#define png_image_write_to_file(...) ZEL_LAZY_CALL("libpng16.so.16", png_image_write_to_file)(__VA_ARGS__)
#endif
#ifndef png_image_write_to_memory
// With a null buffer it only reports the number of bytes needed, so a caller can ask first,
// allocate and call again.
#define png_image_write_to_memory(...) ZEL_LAZY_CALL("libpng16.so.16", png_image_write_to_memory)(__VA_ARGS__)
#endif
#ifndef png_image_write_to_stdio
#define png_image_write_to_stdio(...) ZEL_LAZY_CALL("libpng16.so.16", png_image_write_to_stdio)(__VA_ARGS__)
#endif
#ifndef png_info_init_3
#define png_info_init_3(...) ZEL_LAZY_CALL("libpng16.so.16", png_info_init_3)(__VA_ARGS__)
#endif
#ifndef png_init_io
// Needs a FILE opened in binary mode. Data from other sources goes through png_set_read_fn or
// png_set_write_fn.
#define png_init_io(...) ZEL_LAZY_CALL("libpng16.so.16", png_init_io)(__VA_ARGS__)
#endif
#ifndef png_longjmp
// Control leaves through longjmp, which runs no C++ destructors. Objects that need one must not be
// created between the setjmp point and the libpng calls that can fail.
#define png_longjmp(...) ZEL_LAZY_CALL("libpng16.so.16", png_longjmp)(__VA_ARGS__)
#endif
#ifndef png_malloc
#define png_malloc(...) ZEL_LAZY_CALL("libpng16.so.16", png_malloc)(__VA_ARGS__)
#endif
#ifndef png_malloc_default
#define png_malloc_default(...) ZEL_LAZY_CALL("libpng16.so.16", png_malloc_default)(__VA_ARGS__)
#endif
#ifndef png_malloc_warn
// Warns and returns null on failure where png_malloc would raise an error, so here the result has
// to be tested.
#define png_malloc_warn(...) ZEL_LAZY_CALL("libpng16.so.16", png_malloc_warn)(__VA_ARGS__)
#endif
#ifndef png_permit_mng_features
#define png_permit_mng_features(...) ZEL_LAZY_CALL("libpng16.so.16", png_permit_mng_features)(__VA_ARGS__)
#endif
#ifndef png_process_data
// Accepts the file in pieces of any size and runs the progressive callbacks from inside this call.
// An error in such a callback leaves through here too.
#define png_process_data(...) ZEL_LAZY_CALL("libpng16.so.16", png_process_data)(__VA_ARGS__)
#endif
#ifndef png_process_data_pause
#define png_process_data_pause(...) ZEL_LAZY_CALL("libpng16.so.16", png_process_data_pause)(__VA_ARGS__)
#endif
#ifndef png_process_data_skip
#define png_process_data_skip(...) ZEL_LAZY_CALL("libpng16.so.16", png_process_data_skip)(__VA_ARGS__)
#endif
#ifndef png_progressive_combine_row
// Merges the pixels of one interlace pass into the row kept so far, so that buffer must survive
// between passes. A null new row changes nothing.
#define png_progressive_combine_row(...) ZEL_LAZY_CALL("libpng16.so.16", png_progressive_combine_row)(__VA_ARGS__)
#endif
#ifndef png_read_end
// Comes after the last row and collects the chunks that follow the image, such as late text. Skip
// it and those chunks stay unread.
#define png_read_end(...) ZEL_LAZY_CALL("libpng16.so.16", png_read_end)(__VA_ARGS__)
#endif
#ifndef png_read_image
// Runs the interlace passes by itself, so it needs a pointer for each row of the image and is
// called once.
#define png_read_image(...) ZEL_LAZY_CALL("libpng16.so.16", png_read_image)(__VA_ARGS__)
#endif
#ifndef png_read_info
// Stops before the pixel data. This is the point to look at size and colour type and then choose
// transformations.
#define png_read_info(...) ZEL_LAZY_CALL("libpng16.so.16", png_read_info)(__VA_ARGS__)
#endif
#ifndef png_read_png
#define png_read_png(...) ZEL_LAZY_CALL("libpng16.so.16", png_read_png)(__VA_ARGS__)
#endif
#ifndef png_read_row
// Called once per row and pass: a 100-row interlaced image with interlace handling on takes 7
// times 100 calls, always with the same row buffers.
#define png_read_row(...) ZEL_LAZY_CALL("libpng16.so.16", png_read_row)(__VA_ARGS__)
#endif
#ifndef png_read_rows
#define png_read_rows(...) ZEL_LAZY_CALL("libpng16.so.16", png_read_rows)(__VA_ARGS__)
#endif
#ifndef png_read_update_info
// Call once, after the last transformation is set and before the first row; only then do the
// getters describe the rows that will arrive.
#define png_read_update_info(...) ZEL_LAZY_CALL("libpng16.so.16", png_read_update_info)(__VA_ARGS__)
#endif
#ifndef png_reset_zstream
#define png_reset_zstream(...) ZEL_LAZY_CALL("libpng16.so.16", png_reset_zstream)(__VA_ARGS__)
#endif
#ifndef png_save_int_32
#define png_save_int_32(...) ZEL_LAZY_CALL("libpng16.so.16", png_save_int_32)(__VA_ARGS__)
#endif
#ifndef png_save_uint_16
// Stores the high byte first: 258 is written as 1, 2.
#define png_save_uint_16(...) ZEL_LAZY_CALL("libpng16.so.16", png_save_uint_16)(__VA_ARGS__)
#endif
#ifndef png_save_uint_32
#define png_save_uint_32(...) ZEL_LAZY_CALL("libpng16.so.16", png_save_uint_32)(__VA_ARGS__)
#endif
#ifndef png_set_IHDR
// Goes before the other setters and before png_write_info, since later steps depend on size, depth
// and colour type.
#define png_set_IHDR(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_IHDR)(__VA_ARGS__)
#endif
#ifndef png_set_PLTE
// A palette may not exceed what the bit depth can index: at depth 4 that is 16 entries. The
// entries are copied, so the caller's array can go afterwards.
#define png_set_PLTE(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_PLTE)(__VA_ARGS__)
#endif
#ifndef png_set_add_alpha
// Adds a real alpha channel, so the colour type changes with it; png_set_filler adds a padding
// byte that does not count as alpha.
#define png_set_add_alpha(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_add_alpha)(__VA_ARGS__)
#endif
#ifndef png_set_alpha_mode
#define png_set_alpha_mode(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_alpha_mode)(__VA_ARGS__)
#endif
#ifndef png_set_alpha_mode_fixed
#define png_set_alpha_mode_fixed(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_alpha_mode_fixed)(__VA_ARGS__)
#endif
#ifndef png_set_bKGD
#define png_set_bKGD(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_bKGD)(__VA_ARGS__)
#endif
#ifndef png_set_background
#define png_set_background(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_background)(__VA_ARGS__)
#endif
#ifndef png_set_background_fixed
#define png_set_background_fixed(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_background_fixed)(__VA_ARGS__)
#endif
#ifndef png_set_benign_errors
#define png_set_benign_errors(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_benign_errors)(__VA_ARGS__)
#endif
#ifndef png_set_bgr
// Exchanges red and blue, which matches the blue, green, red order of Windows bitmaps and saves a
// pass over the pixels.
#define png_set_bgr(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_bgr)(__VA_ARGS__)
#endif
#ifndef png_set_cHRM
#define png_set_cHRM(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_cHRM)(__VA_ARGS__)
#endif
#ifndef png_set_cHRM_XYZ
#define png_set_cHRM_XYZ(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_cHRM_XYZ)(__VA_ARGS__)
#endif
#ifndef png_set_cHRM_XYZ_fixed
#define png_set_cHRM_XYZ_fixed(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_cHRM_XYZ_fixed)(__VA_ARGS__)
#endif
#ifndef png_set_cHRM_fixed
#define png_set_cHRM_fixed(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_cHRM_fixed)(__VA_ARGS__)
#endif
#ifndef png_set_check_for_invalid_index
#define png_set_check_for_invalid_index(...) \
  ZEL_LAZY_CALL("libpng16.so.16", png_set_check_for_invalid_index)(__VA_ARGS__)
#endif
#ifndef png_set_chunk_cache_max
#define png_set_chunk_cache_max(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_chunk_cache_max)(__VA_ARGS__)
#endif
#ifndef png_set_chunk_malloc_max
#define png_set_chunk_malloc_max(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_chunk_malloc_max)(__VA_ARGS__)
#endif
#ifndef png_set_compression_buffer_size
#define png_set_compression_buffer_size(...) \
  ZEL_LAZY_CALL("libpng16.so.16", png_set_compression_buffer_size)(__VA_ARGS__)
#endif
#ifndef png_set_compression_level
// Level 0 stores without compressing and 9 tries hardest. The level changes only time and size,
// never the pixels.
#define png_set_compression_level(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_compression_level)(__VA_ARGS__)
#endif
#ifndef png_set_compression_mem_level
#define png_set_compression_mem_level(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_compression_mem_level)(__VA_ARGS__)
#endif
#ifndef png_set_compression_method
#define png_set_compression_method(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_compression_method)(__VA_ARGS__)
#endif
#ifndef png_set_compression_strategy
#define png_set_compression_strategy(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_compression_strategy)(__VA_ARGS__)
#endif
#ifndef png_set_compression_window_bits
#define png_set_compression_window_bits(...) \
  ZEL_LAZY_CALL("libpng16.so.16", png_set_compression_window_bits)(__VA_ARGS__)
#endif
#ifndef png_set_crc_action
#define png_set_crc_action(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_crc_action)(__VA_ARGS__)
#endif
#ifndef png_set_eXIf
#define png_set_eXIf(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_eXIf)(__VA_ARGS__)
#endif
#ifndef png_set_eXIf_1
#define png_set_eXIf_1(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_eXIf_1)(__VA_ARGS__)
#endif
#ifndef png_set_error_fn
// Replaces the handlers given at creation. An error handler must not return normally; if it does,
// libpng falls back on its own jump.
#define png_set_error_fn(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_error_fn)(__VA_ARGS__)
#endif
#ifndef png_set_expand
// Turns palettes into RGB, widens small grey depths to 8 bits and makes a transparency chunk into
// alpha, so rows can grow and must be sized afterwards.
#define png_set_expand(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_expand)(__VA_ARGS__)
#endif
#ifndef png_set_expand_16
#define png_set_expand_16(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_expand_16)(__VA_ARGS__)
#endif
#ifndef png_set_expand_gray_1_2_4_to_8
// Widens grey samples only and leaves transparency alone: at depth 2 the sample 1 becomes 85.
#define png_set_expand_gray_1_2_4_to_8(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_expand_gray_1_2_4_to_8)(__VA_ARGS__)
#endif
#ifndef png_set_filler
#define png_set_filler(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_filler)(__VA_ARGS__)
#endif
#ifndef png_set_filter
#define png_set_filter(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_filter)(__VA_ARGS__)
#endif
#ifndef png_set_filter_heuristics
#define png_set_filter_heuristics(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_filter_heuristics)(__VA_ARGS__)
#endif
#ifndef png_set_filter_heuristics_fixed
#define png_set_filter_heuristics_fixed(...) \
  ZEL_LAZY_CALL("libpng16.so.16", png_set_filter_heuristics_fixed)(__VA_ARGS__)
#endif
#ifndef png_set_flush
#define png_set_flush(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_flush)(__VA_ARGS__)
#endif
#ifndef png_set_gAMA
#define png_set_gAMA(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_gAMA)(__VA_ARGS__)
#endif
#ifndef png_set_gAMA_fixed
#define png_set_gAMA_fixed(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_gAMA_fixed)(__VA_ARGS__)
#endif
#ifndef png_set_gamma
#define png_set_gamma(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_gamma)(__VA_ARGS__)
#endif
#ifndef png_set_gamma_fixed
#define png_set_gamma_fixed(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_gamma_fixed)(__VA_ARGS__)
#endif
#ifndef png_set_gray_to_rgb
#define png_set_gray_to_rgb(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_gray_to_rgb)(__VA_ARGS__)
#endif
#ifndef png_set_hIST
#define png_set_hIST(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_hIST)(__VA_ARGS__)
#endif
#ifndef png_set_iCCP
#define png_set_iCCP(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_iCCP)(__VA_ARGS__)
#endif
#ifndef png_set_interlace_handling
// Returns the number of passes to loop over, 7 for an interlaced image and 1 for others. It
// belongs before png_read_update_info.
#define png_set_interlace_handling(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_interlace_handling)(__VA_ARGS__)
#endif
#ifndef png_set_invalid
#define png_set_invalid(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_invalid)(__VA_ARGS__)
#endif
#ifndef png_set_invert_alpha
// Swaps the meaning of alpha: opaque 255 is delivered as 0.
#define png_set_invert_alpha(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_invert_alpha)(__VA_ARGS__)
#endif
#ifndef png_set_invert_mono
#define png_set_invert_mono(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_invert_mono)(__VA_ARGS__)
#endif
#ifndef png_set_keep_unknown_chunks
#define png_set_keep_unknown_chunks(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_keep_unknown_chunks)(__VA_ARGS__)
#endif
#ifndef png_set_longjmp_fn
// The header's png_jmpbuf macro expands to a call of this function, and since macros are expanded
// where they are used, that call goes through the lazy path as well.
#define png_set_longjmp_fn(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_longjmp_fn)(__VA_ARGS__)
#endif
#ifndef png_set_mem_fn
#define png_set_mem_fn(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_mem_fn)(__VA_ARGS__)
#endif
#ifndef png_set_oFFs
#define png_set_oFFs(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_oFFs)(__VA_ARGS__)
#endif
#ifndef png_set_option
#define png_set_option(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_option)(__VA_ARGS__)
#endif
#ifndef png_set_pCAL
#define png_set_pCAL(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_pCAL)(__VA_ARGS__)
#endif
#ifndef png_set_pHYs
// Expects pixels per metre: 72 per inch is passed as 2835.
#define png_set_pHYs(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_pHYs)(__VA_ARGS__)
#endif
#ifndef png_set_packing
// Spreads small pixels to one byte each without scaling them: eight 1-bit pixels become eight
// bytes of 0 or 1.
#define png_set_packing(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_packing)(__VA_ARGS__)
#endif
#ifndef png_set_packswap
#define png_set_packswap(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_packswap)(__VA_ARGS__)
#endif
#ifndef png_set_palette_to_rgb
#define png_set_palette_to_rgb(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_palette_to_rgb)(__VA_ARGS__)
#endif
#ifndef png_set_progressive_read_fn
#define png_set_progressive_read_fn(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_progressive_read_fn)(__VA_ARGS__)
#endif
#ifndef png_set_quantize
#define png_set_quantize(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_quantize)(__VA_ARGS__)
#endif
#ifndef png_set_read_fn
// The callback has no return value, so it must deliver exactly the bytes asked for or report the
// shortage through png_error.
#define png_set_read_fn(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_read_fn)(__VA_ARGS__)
#endif
#ifndef png_set_read_status_fn
#define png_set_read_status_fn(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_read_status_fn)(__VA_ARGS__)
#endif
#ifndef png_set_read_user_chunk_fn
#define png_set_read_user_chunk_fn(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_read_user_chunk_fn)(__VA_ARGS__)
#endif
#ifndef png_set_read_user_transform_fn
#define png_set_read_user_transform_fn(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_read_user_transform_fn)(__VA_ARGS__)
#endif
#ifndef png_set_rgb_to_gray
#define png_set_rgb_to_gray(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_rgb_to_gray)(__VA_ARGS__)
#endif
#ifndef png_set_rgb_to_gray_fixed
#define png_set_rgb_to_gray_fixed(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_rgb_to_gray_fixed)(__VA_ARGS__)
#endif
#ifndef png_set_rows
#define png_set_rows(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_rows)(__VA_ARGS__)
#endif
#ifndef png_set_sBIT
#define png_set_sBIT(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_sBIT)(__VA_ARGS__)
#endif
#ifndef png_set_sCAL
#define png_set_sCAL(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_sCAL)(__VA_ARGS__)
#endif
#ifndef png_set_sCAL_fixed
#define png_set_sCAL_fixed(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_sCAL_fixed)(__VA_ARGS__)
#endif
#ifndef png_set_sCAL_s
#define png_set_sCAL_s(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_sCAL_s)(__VA_ARGS__)
#endif
#ifndef png_set_sPLT
#define png_set_sPLT(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_sPLT)(__VA_ARGS__)
#endif
#ifndef png_set_sRGB
#define png_set_sRGB(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_sRGB)(__VA_ARGS__)
#endif
#ifndef png_set_sRGB_gAMA_and_cHRM
#define png_set_sRGB_gAMA_and_cHRM(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_sRGB_gAMA_and_cHRM)(__VA_ARGS__)
#endif
#ifndef png_set_scale_16
// Reduces 16 bits to 8 with rounding: 4863 becomes 19, where png_set_strip_16 keeps the high byte
// and gives 18.
#define png_set_scale_16(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_scale_16)(__VA_ARGS__)
#endif
#ifndef png_set_shift
#define png_set_shift(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_shift)(__VA_ARGS__)
#endif
#ifndef png_set_sig_bytes
// Needed before png_read_info when the caller has already consumed signature bytes: after reading
// all 8, pass 8, or libpng looks for them again.
#define png_set_sig_bytes(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_sig_bytes)(__VA_ARGS__)
#endif
#ifndef png_set_strip_16
#define png_set_strip_16(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_strip_16)(__VA_ARGS__)
#endif
#ifndef png_set_strip_alpha
#define png_set_strip_alpha(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_strip_alpha)(__VA_ARGS__)
#endif
#ifndef png_set_swap
// PNG keeps 16-bit samples high byte first, so a little-endian host needs this to read them as
// numbers.
#define png_set_swap(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_swap)(__VA_ARGS__)
#endif
#ifndef png_set_swap_alpha
#define png_set_swap_alpha(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_swap_alpha)(__VA_ARGS__)
#endif
#ifndef png_set_tIME
#define png_set_tIME(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_tIME)(__VA_ARGS__)
#endif
#ifndef png_set_tRNS
#define png_set_tRNS(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_tRNS)(__VA_ARGS__)
#endif
#ifndef png_set_tRNS_to_alpha
#define png_set_tRNS_to_alpha(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_tRNS_to_alpha)(__VA_ARGS__)
#endif
#ifndef png_set_text
#define png_set_text(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_text)(__VA_ARGS__)
#endif
#ifndef png_set_text_compression_level
#define png_set_text_compression_level(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_text_compression_level)(__VA_ARGS__)
#endif
#ifndef png_set_text_compression_mem_level
#define png_set_text_compression_mem_level(...) \
  ZEL_LAZY_CALL("libpng16.so.16", png_set_text_compression_mem_level)(__VA_ARGS__)
#endif
#ifndef png_set_text_compression_method
#define png_set_text_compression_method(...) \
  ZEL_LAZY_CALL("libpng16.so.16", png_set_text_compression_method)(__VA_ARGS__)
#endif
#ifndef png_set_text_compression_strategy
#define png_set_text_compression_strategy(...) \
  ZEL_LAZY_CALL("libpng16.so.16", png_set_text_compression_strategy)(__VA_ARGS__)
#endif
#ifndef png_set_text_compression_window_bits
#define png_set_text_compression_window_bits(...) \
  ZEL_LAZY_CALL("libpng16.so.16", png_set_text_compression_window_bits)(__VA_ARGS__)
#endif
#ifndef png_set_unknown_chunk_location
#define png_set_unknown_chunk_location(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_unknown_chunk_location)(__VA_ARGS__)
#endif
#ifndef png_set_unknown_chunks
#define png_set_unknown_chunks(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_unknown_chunks)(__VA_ARGS__)
#endif
#ifndef png_set_user_limits
// Larger images then end in png_error. Set the limits before png_read_info, because the size is
// checked as the header is read.
#define png_set_user_limits(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_user_limits)(__VA_ARGS__)
#endif
#ifndef png_set_user_transform_info
#define png_set_user_transform_info(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_user_transform_info)(__VA_ARGS__)
#endif
#ifndef png_set_write_fn
// With a null flush callback libpng uses its default, which treats the io pointer as a FILE. A
// caller that writes to anything else must supply one, even if it does nothing.
#define png_set_write_fn(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_write_fn)(__VA_ARGS__)
#endif
#ifndef png_set_write_status_fn
#define png_set_write_status_fn(...) ZEL_LAZY_CALL("libpng16.so.16", png_set_write_status_fn)(__VA_ARGS__)
#endif
#ifndef png_set_write_user_transform_fn
#define png_set_write_user_transform_fn(...) \
  ZEL_LAZY_CALL("libpng16.so.16", png_set_write_user_transform_fn)(__VA_ARGS__)
#endif
#ifndef png_sig_cmp
// Works like memcmp: 0 means the bytes match the signature.
#define png_sig_cmp(...) ZEL_LAZY_CALL("libpng16.so.16", png_sig_cmp)(__VA_ARGS__)
#endif
#ifndef png_start_read_image
#define png_start_read_image(...) ZEL_LAZY_CALL("libpng16.so.16", png_start_read_image)(__VA_ARGS__)
#endif
#ifndef png_warning
// Returns to the caller after the warning handler, so the code that follows must cope with the
// condition.
#define png_warning(...) ZEL_LAZY_CALL("libpng16.so.16", png_warning)(__VA_ARGS__)
#endif
#ifndef png_write_chunk
#define png_write_chunk(...) ZEL_LAZY_CALL("libpng16.so.16", png_write_chunk)(__VA_ARGS__)
#endif
#ifndef png_write_chunk_data
// May be called several times between png_write_chunk_start and png_write_chunk_end. The pieces
// must add up to the length declared at the start, which has already been written; the end call
// adds the checksum.
#define png_write_chunk_data(...) ZEL_LAZY_CALL("libpng16.so.16", png_write_chunk_data)(__VA_ARGS__)
#endif
#ifndef png_write_chunk_end
#define png_write_chunk_end(...) ZEL_LAZY_CALL("libpng16.so.16", png_write_chunk_end)(__VA_ARGS__)
#endif
#ifndef png_write_chunk_start
#define png_write_chunk_start(...) ZEL_LAZY_CALL("libpng16.so.16", png_write_chunk_start)(__VA_ARGS__)
#endif
#ifndef png_write_end
// Closes the file after the last row; without it the PNG lacks its end chunk.
#define png_write_end(...) ZEL_LAZY_CALL("libpng16.so.16", png_write_end)(__VA_ARGS__)
#endif
#ifndef png_write_flush
// Forces out what the compressor still holds, so frequent calls make the file larger.
#define png_write_flush(...) ZEL_LAZY_CALL("libpng16.so.16", png_write_flush)(__VA_ARGS__)
#endif
#ifndef png_write_image
#define png_write_image(...) ZEL_LAZY_CALL("libpng16.so.16", png_write_image)(__VA_ARGS__)
#endif
#ifndef png_write_info
#define png_write_info(...) ZEL_LAZY_CALL("libpng16.so.16", png_write_info)(__VA_ARGS__)
#endif
#ifndef png_write_info_before_PLTE
// Leaves a place for chunks that must precede the palette; a later png_write_info goes on from
// there without repeating what is written.
#define png_write_info_before_PLTE(...) ZEL_LAZY_CALL("libpng16.so.16", png_write_info_before_PLTE)(__VA_ARGS__)
#endif
#ifndef png_write_png
#define png_write_png(...) ZEL_LAZY_CALL("libpng16.so.16", png_write_png)(__VA_ARGS__)
#endif
#ifndef png_write_row
// Rows go top to bottom, and an interlaced image with interlace handling on needs the whole set
// again for each pass.
#define png_write_row(...) ZEL_LAZY_CALL("libpng16.so.16", png_write_row)(__VA_ARGS__)
#endif
#ifndef png_write_rows
#define png_write_rows(...) ZEL_LAZY_CALL("libpng16.so.16", png_write_rows)(__VA_ARGS__)
#endif
#ifndef png_write_sig
// png_write_info already writes the signature, so ordinary writing does not need this call.
#define png_write_sig(...) ZEL_LAZY_CALL("libpng16.so.16", png_write_sig)(__VA_ARGS__)
#endif
