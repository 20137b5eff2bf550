// What the catalogue commands that do not decode (list, export) read of a record's image: its
// bytes, and the size and date taken that a JPEG header says, read from the start of the value
// only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "DB.hpp"

namespace ZeljpegTool {

struct StoredImageSummary {
  ZelPlatform::DB::Int64 bytes = 0;            // size of the value; 0 for an empty or null one
  std::optional<int> width;       // from the frame header, when the value is a JPEG that has one
  std::optional<int> height;
  std::string dateTaken;          // EXIF DateTimeOriginal ("YYYY:MM:DD HH:MM:SS"), empty when absent
};

// Reads the header of the current record's value of `field` up to the frame header (never the
// compressed data). Damaged or non-JPEG data gives no size; nothing raises for what the value holds.
StoredImageSummary SummariseStoredImage(ZelPlatform::DB::TDataSet& table, ZelPlatform::DB::TField& field);

// The same from a stream of the value, read from its position: the size and date taken, not `bytes`.
StoredImageSummary SummariseJpegHeader(ZelPlatform::Classes::TStream& value);

// The whole value of `field` in the current record.
std::vector<unsigned char> StoredImageBytes(ZelPlatform::DB::TDataSet& table, ZelPlatform::DB::TField& field);

}  // namespace ZeljpegTool
