// The rasterizer's libraries (cairo, FreeType) are loaded when the first shape or text is drawn,
// not when the platform library is: a program that never draws does not pay for them, nor for the
// X11 libraries that cairo brings along. This header is included ahead of the drawing code; it
// declares the libraries' functions through their own headers and then routes every call of them
// through a pointer resolved once, on first use.
#pragma once

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace ZelPlatform::Windows::detail {
enum class RasterLibrary { Cairo, FreeType };
// The address of `name` in the library; a library that cannot be loaded ends the program with a
// message naming it, since nothing can be drawn without it.
void* RasterSymbol(RasterLibrary library, const char* name);
namespace {
// The pointer of one call site, resolved on its first call; in an unnamed namespace so that it
// is no exported symbol for the dynamic loader to bind at start (as LazyLibrary.hpp's).
template <class Function, class Site>
Function RasterFunction(RasterLibrary library, const char* name) {
  static const Function fn = reinterpret_cast<Function>(RasterSymbol(library, name));
  return fn;
}
}  // namespace
}  // namespace ZelPlatform::Windows::detail

#define ZEL_RASTER_CALL(library, name)                                                              \
  (::ZelPlatform::Windows::detail::RasterFunction<decltype(&::name), decltype([] {})>(          \
      ::ZelPlatform::Windows::detail::RasterLibrary::library, #name))

#define FT_Get_Char_Index(...) ZEL_RASTER_CALL(FreeType, FT_Get_Char_Index)(__VA_ARGS__)
#define FT_Init_FreeType(...) ZEL_RASTER_CALL(FreeType, FT_Init_FreeType)(__VA_ARGS__)
#define FT_New_Face(...) ZEL_RASTER_CALL(FreeType, FT_New_Face)(__VA_ARGS__)
#define cairo_close_path(...) ZEL_RASTER_CALL(Cairo, cairo_close_path)(__VA_ARGS__)
#define cairo_copy_path_flat(...) ZEL_RASTER_CALL(Cairo, cairo_copy_path_flat)(__VA_ARGS__)
#define cairo_create(...) ZEL_RASTER_CALL(Cairo, cairo_create)(__VA_ARGS__)
#define cairo_curve_to(...) ZEL_RASTER_CALL(Cairo, cairo_curve_to)(__VA_ARGS__)
#define cairo_destroy(...) ZEL_RASTER_CALL(Cairo, cairo_destroy)(__VA_ARGS__)
#define cairo_fill(...) ZEL_RASTER_CALL(Cairo, cairo_fill)(__VA_ARGS__)
#define cairo_font_options_create(...) ZEL_RASTER_CALL(Cairo, cairo_font_options_create)(__VA_ARGS__)
#define cairo_font_options_destroy(...) ZEL_RASTER_CALL(Cairo, cairo_font_options_destroy)(__VA_ARGS__)
#define cairo_font_options_set_antialias(...) ZEL_RASTER_CALL(Cairo, cairo_font_options_set_antialias)(__VA_ARGS__)
#define cairo_font_options_set_hint_style(...) ZEL_RASTER_CALL(Cairo, cairo_font_options_set_hint_style)(__VA_ARGS__)
#define cairo_ft_font_face_create_for_ft_face(...) \
  ZEL_RASTER_CALL(Cairo, cairo_ft_font_face_create_for_ft_face)(__VA_ARGS__)
#define cairo_image_surface_create(...) ZEL_RASTER_CALL(Cairo, cairo_image_surface_create)(__VA_ARGS__)
#define cairo_image_surface_get_data(...) ZEL_RASTER_CALL(Cairo, cairo_image_surface_get_data)(__VA_ARGS__)
#define cairo_image_surface_get_stride(...) ZEL_RASTER_CALL(Cairo, cairo_image_surface_get_stride)(__VA_ARGS__)
#define cairo_line_to(...) ZEL_RASTER_CALL(Cairo, cairo_line_to)(__VA_ARGS__)
#define cairo_matrix_init_identity(...) ZEL_RASTER_CALL(Cairo, cairo_matrix_init_identity)(__VA_ARGS__)
#define cairo_matrix_init_scale(...) ZEL_RASTER_CALL(Cairo, cairo_matrix_init_scale)(__VA_ARGS__)
#define cairo_move_to(...) ZEL_RASTER_CALL(Cairo, cairo_move_to)(__VA_ARGS__)
#define cairo_new_path(...) ZEL_RASTER_CALL(Cairo, cairo_new_path)(__VA_ARGS__)
#define cairo_path_destroy(...) ZEL_RASTER_CALL(Cairo, cairo_path_destroy)(__VA_ARGS__)
#define cairo_rectangle(...) ZEL_RASTER_CALL(Cairo, cairo_rectangle)(__VA_ARGS__)
#define cairo_rotate(...) ZEL_RASTER_CALL(Cairo, cairo_rotate)(__VA_ARGS__)
#define cairo_scaled_font_create(...) ZEL_RASTER_CALL(Cairo, cairo_scaled_font_create)(__VA_ARGS__)
#define cairo_scaled_font_destroy(...) ZEL_RASTER_CALL(Cairo, cairo_scaled_font_destroy)(__VA_ARGS__)
#define cairo_scaled_font_extents(...) ZEL_RASTER_CALL(Cairo, cairo_scaled_font_extents)(__VA_ARGS__)
#define cairo_scaled_font_glyph_extents(...) ZEL_RASTER_CALL(Cairo, cairo_scaled_font_glyph_extents)(__VA_ARGS__)
#define cairo_scaled_font_status(...) ZEL_RASTER_CALL(Cairo, cairo_scaled_font_status)(__VA_ARGS__)
#define cairo_set_antialias(...) ZEL_RASTER_CALL(Cairo, cairo_set_antialias)(__VA_ARGS__)
#define cairo_set_dash(...) ZEL_RASTER_CALL(Cairo, cairo_set_dash)(__VA_ARGS__)
#define cairo_set_fill_rule(...) ZEL_RASTER_CALL(Cairo, cairo_set_fill_rule)(__VA_ARGS__)
#define cairo_set_line_cap(...) ZEL_RASTER_CALL(Cairo, cairo_set_line_cap)(__VA_ARGS__)
#define cairo_set_line_join(...) ZEL_RASTER_CALL(Cairo, cairo_set_line_join)(__VA_ARGS__)
#define cairo_set_line_width(...) ZEL_RASTER_CALL(Cairo, cairo_set_line_width)(__VA_ARGS__)
#define cairo_set_scaled_font(...) ZEL_RASTER_CALL(Cairo, cairo_set_scaled_font)(__VA_ARGS__)
#define cairo_set_tolerance(...) ZEL_RASTER_CALL(Cairo, cairo_set_tolerance)(__VA_ARGS__)
#define cairo_show_glyphs(...) ZEL_RASTER_CALL(Cairo, cairo_show_glyphs)(__VA_ARGS__)
#define cairo_stroke(...) ZEL_RASTER_CALL(Cairo, cairo_stroke)(__VA_ARGS__)
#define cairo_surface_destroy(...) ZEL_RASTER_CALL(Cairo, cairo_surface_destroy)(__VA_ARGS__)
#define cairo_surface_flush(...) ZEL_RASTER_CALL(Cairo, cairo_surface_flush)(__VA_ARGS__)
#define cairo_surface_status(...) ZEL_RASTER_CALL(Cairo, cairo_surface_status)(__VA_ARGS__)
#define cairo_translate(...) ZEL_RASTER_CALL(Cairo, cairo_translate)(__VA_ARGS__)
