// The conversions between bitmaps and the clipboard's picture formats that the clipboard object
// and the desktop clipboard share.
#pragma once

#include <cstddef>
#include <string>

#include "Graphics.hpp"
#include "Kernel.hpp"

namespace ZelPlatform::Clipbrd::detail {

// A new global block holding a copy of `size` bytes; EOutOfMemory when none can be had.
Windows::HGLOBAL NewBlock(const void* data, std::size_t size);
// A packed DIB (what follows the file header of a bitmap file) of a plain bitmap, at its depth.
Windows::HGLOBAL PackedDIB(Graphics::TBitmap& bitmap);
// The bitmap file of a packed DIB: the file header that the block lacks is put in front.
// EInvalidGraphic when the block is cut short of its header and colour table.
std::string BitmapFileOf(Windows::HGLOBAL dib);
// A bitmap from a packed DIB; the bitmap file reader checks the rows.
void LoadPackedDIB(Graphics::TBitmap& bitmap, Windows::HGLOBAL dib);
// A copy of a bitmap and palette that stay the caller's (the clipboard's).
void CopyClipboardBitmap(Graphics::TBitmap& out, Windows::HBITMAP image, Windows::HPALETTE palette);

}  // namespace ZelPlatform::Clipbrd::detail
