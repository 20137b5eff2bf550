// What the commands share for photographs: the EXIF orientation applied on request (--auto-orient,
// and --no-auto-orient for the catalogue commands that apply it by default), and the metadata of a
// JPEG read kept in a JPEG written (--strip drops it).
#pragma once

#include <memory>

#include "CommandLine.hpp"
#include "Zeljpeg.hpp"

namespace ZeljpegTool {

// --auto-orient: the picture comes out upright, turned as its EXIF orientation says.
void AddAutoOrientOption(CLI::App& command, bool& autoOrient);
// --no-auto-orient: the stored pixels, for the commands that turn pictures upright by default.
void AddNoAutoOrientOption(CLI::App& command, bool& autoOrient);
// --strip: no EXIF, ICC or XMP data in the JPEG written.
void AddStripOption(CLI::App& command, bool& strip);

// Writes `metadata`'s segments (EXIF, ICC, XMP) into every JPEG that `c` writes, ahead of what its
// OnWriteMarkers wrote before. With `oriented` (the pixels were turned upright) the EXIF orientation
// becomes 1. The compressor must not outlive the call's effect: it holds a copy of the metadata.
// info's lines for a photograph's metadata, each only when it is there.
std::string PhotoInfoLines(const Zelmeta::TJPEGMetadata& metadata);

void KeepMetadata(Zeljpeg::TJPEGCompressor& c, const Zelmeta::TJPEGMetadata& metadata, bool oriented);

}  // namespace ZeljpegTool
