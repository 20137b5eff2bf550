// Plays the records of one printed page onto a cairo context whose user space is the printer's
// device pixels: onto the PDF surface when printing, onto an image surface for a preview.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Printers.hpp"

namespace ZelPlatform::Printers::detail {

// Owns a cairo surface.
class SurfaceHolder {
 public:
  explicit SurfaceHolder(cairo_surface_t* surface) : FSurface(surface) {}
  SurfaceHolder(SurfaceHolder&& other) noexcept : FSurface(other.FSurface) { other.FSurface = nullptr; }
  SurfaceHolder& operator=(SurfaceHolder&&) = delete;
  ~SurfaceHolder();
  cairo_surface_t* get() const { return FSurface; }

 private:
  cairo_surface_t* FSurface;
};

struct PlayOptions {
  // Photographs are attached to their images as JPEG data from this encoder, when it is set.
  const TPhotoEncoder* photoEncoder = nullptr;
  int jpegQuality = 90;
  // When set, the page's bitmaps are kept here until the caller has finished the page.
  std::vector<SurfaceHolder>* pageSurfaces = nullptr;
};

// Plays `size` bytes of records; EPrinter when a record is malformed. Records the stand-in does
// not draw (regions, paths, arcs, palettes, raster operations other than copies) are skipped.
void PlayPage(cairo_t* cr, const std::uint8_t* records, std::size_t size, const PlayOptions& options);

}  // namespace ZelPlatform::Printers::detail
