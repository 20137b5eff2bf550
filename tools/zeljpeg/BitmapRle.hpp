// Run-length encoded bitmap files (RLE8, RLE4), which the bitmap reader refuses: expanded into the
// uncompressed file of the same depth and colour table, for encode to read as any other bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ZeljpegTool {

// Whether the first bytes (at least 34) are those of an RLE8 or RLE4 bitmap file.
bool LooksLikeRleBitmap(const std::uint8_t* head, std::size_t size);

// The uncompressed bitmap file of the RLE bitmap file `data`. Runs past the end of a row are cut,
// pixels the data does not reach are colour 0, as the platform's own drawing of such bitmaps leaves
// them; a header that is not one of a bottom-up 8- or 4-bit RLE bitmap the bitmap reader would take
// (one plane, no more colours than the depth has), or more than 2^28 pixels, is refused with
// EInvalidGraphic before the pixels are allocated.
std::vector<std::uint8_t> ExpandRleBitmap(const std::uint8_t* data, std::size_t size);

}  // namespace ZeljpegTool
