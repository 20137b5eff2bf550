// The cairo functions that printing uses beyond the rasterizer's, routed through the same lazily
// loaded library: a program that never prints or previews does not load cairo for it.
#pragma once

#include <cairo-pdf.h>

#include "LazyRaster.hpp"

// Each macro bears the name of the cairo function it replaces, so ordinary call syntax goes
// through ZEL_RASTER_CALL. The preprocessor does not expand a macro again inside its own
// expansion, so the inner name still means the function. The definitions must follow the cairo
// headers, whose declarations they would otherwise rewrite. A name without a following parenthesis
// is left alone and refers to the library's symbol directly.
#define cairo_arc(...) ZEL_RASTER_CALL(Cairo, cairo_arc)(__VA_ARGS__)
#define cairo_clip(...) ZEL_RASTER_CALL(Cairo, cairo_clip)(__VA_ARGS__)
#define cairo_fill_preserve(...) ZEL_RASTER_CALL(Cairo, cairo_fill_preserve)(__VA_ARGS__)
#define cairo_font_face_destroy(...) ZEL_RASTER_CALL(Cairo, cairo_font_face_destroy)(__VA_ARGS__)
// Releases glyph arrays that cairo_scaled_font_text_to_glyphs allocated, which need cairo's own
// deallocator.
#define cairo_glyph_free(...) ZEL_RASTER_CALL(Cairo, cairo_glyph_free)(__VA_ARGS__)
#define cairo_image_surface_create_for_data(...) \
  ZEL_RASTER_CALL(Cairo, cairo_image_surface_create_for_data)(__VA_ARGS__)
#define cairo_image_surface_get_height(...) ZEL_RASTER_CALL(Cairo, cairo_image_surface_get_height)(__VA_ARGS__)
#define cairo_image_surface_get_width(...) ZEL_RASTER_CALL(Cairo, cairo_image_surface_get_width)(__VA_ARGS__)
// Macro arguments are expanded too, so a call to cairo_get_source nested in this one is routed the
// same way.
#define cairo_pattern_set_filter(...) ZEL_RASTER_CALL(Cairo, cairo_pattern_set_filter)(__VA_ARGS__)
#define cairo_get_source(...) ZEL_RASTER_CALL(Cairo, cairo_get_source)(__VA_ARGS__)
#define cairo_paint(...) ZEL_RASTER_CALL(Cairo, cairo_paint)(__VA_ARGS__)
#define cairo_pdf_surface_create_for_stream(...) \
  ZEL_RASTER_CALL(Cairo, cairo_pdf_surface_create_for_stream)(__VA_ARGS__)
#define cairo_pdf_surface_set_metadata(...) ZEL_RASTER_CALL(Cairo, cairo_pdf_surface_set_metadata)(__VA_ARGS__)
#define cairo_pdf_surface_set_size(...) ZEL_RASTER_CALL(Cairo, cairo_pdf_surface_set_size)(__VA_ARGS__)
#define cairo_restore(...) ZEL_RASTER_CALL(Cairo, cairo_restore)(__VA_ARGS__)
#define cairo_save(...) ZEL_RASTER_CALL(Cairo, cairo_save)(__VA_ARGS__)
#define cairo_scale(...) ZEL_RASTER_CALL(Cairo, cairo_scale)(__VA_ARGS__)
#define cairo_scaled_font_text_to_glyphs(...) ZEL_RASTER_CALL(Cairo, cairo_scaled_font_text_to_glyphs)(__VA_ARGS__)
#define cairo_set_font_face(...) ZEL_RASTER_CALL(Cairo, cairo_set_font_face)(__VA_ARGS__)
#define cairo_set_source_rgb(...) ZEL_RASTER_CALL(Cairo, cairo_set_source_rgb)(__VA_ARGS__)
#define cairo_set_source_surface(...) ZEL_RASTER_CALL(Cairo, cairo_set_source_surface)(__VA_ARGS__)
#define cairo_show_page(...) ZEL_RASTER_CALL(Cairo, cairo_show_page)(__VA_ARGS__)
#define cairo_status(...) ZEL_RASTER_CALL(Cairo, cairo_status)(__VA_ARGS__)
#define cairo_status_to_string(...) ZEL_RASTER_CALL(Cairo, cairo_status_to_string)(__VA_ARGS__)
#define cairo_surface_finish(...) ZEL_RASTER_CALL(Cairo, cairo_surface_finish)(__VA_ARGS__)
// Needed after pixels are written directly into a surface, since cairo may otherwise go on using
// contents it has cached.
#define cairo_surface_mark_dirty(...) ZEL_RASTER_CALL(Cairo, cairo_surface_mark_dirty)(__VA_ARGS__)
// The variadic form passes on arguments that contain commas outside parentheses, as a lambda given
// for the destroy callback may.
#define cairo_surface_set_mime_data(...) ZEL_RASTER_CALL(Cairo, cairo_surface_set_mime_data)(__VA_ARGS__)
#define cairo_surface_write_to_png(...) ZEL_RASTER_CALL(Cairo, cairo_surface_write_to_png)(__VA_ARGS__)
#define cairo_toy_font_face_create(...) ZEL_RASTER_CALL(Cairo, cairo_toy_font_face_create)(__VA_ARGS__)
#define cairo_font_extents(...) ZEL_RASTER_CALL(Cairo, cairo_font_extents)(__VA_ARGS__)
#define cairo_get_scaled_font(...) ZEL_RASTER_CALL(Cairo, cairo_get_scaled_font)(__VA_ARGS__)
#define cairo_set_font_size(...) ZEL_RASTER_CALL(Cairo, cairo_set_font_size)(__VA_ARGS__)
#define cairo_set_font_options(...) ZEL_RASTER_CALL(Cairo, cairo_set_font_options)(__VA_ARGS__)
// Turning metric hinting off keeps glyph advances from being rounded to whole device pixels.
#define cairo_font_options_set_hint_metrics(...) \
  ZEL_RASTER_CALL(Cairo, cairo_font_options_set_hint_metrics)(__VA_ARGS__)
#define cairo_rel_line_to(...) ZEL_RASTER_CALL(Cairo, cairo_rel_line_to)(__VA_ARGS__)
