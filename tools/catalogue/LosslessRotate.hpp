// A catalogue record's JPEG turned without loss, in its place: the codec library's own lossless
// transform (TurboJPEG's tjTransform) with every marker kept and the EXIF orientation set to 1, the
// record posted in a transaction of its own. zeljpeg rotate and zelcatalog's rotate buttons.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PhotoCatalogue.hpp"
#include "SysUtils.hpp"

namespace PhotoCatalogue {

enum class Turn { Clockwise90, Half180, Anticlockwise270, AsOriented };

struct RotateOptions {
  bool trim = false;     // drop the partial MCUs at an edge that cannot be turned
  bool perfect = false;  // fail rather than leave them unturned
};

// A marker segment of a JPEG file.
struct JpegSegment {
  int marker;
  std::size_t start;   // of the marker's FF
  std::size_t length;  // of the whole segment, marker and length field included
};

// The marker segments before the first scan of `jpeg` (fill bytes and markers without a length
// skipped; the walk stops at a segment that runs past the end). Raises when `jpeg` has no SOI.
std::vector<JpegSegment> SegmentsOf(const std::vector<std::uint8_t>& jpeg);
// Whether `segment` of `jpeg` is an EXIF block (APP1 starting "Exif\0\0").
bool IsExifSegment(const std::vector<std::uint8_t>& jpeg, const JpegSegment& segment);

// Where a codec warning goes (the turn is made all the same).
using RotateWarning = std::function<void(const std::string&)>;

// `jpeg` turned as `turn` says (AsOriented: as its EXIF orientation says), every marker kept, the
// EXIF orientation 1. Failures raise ZelPlatform::SysUtils::Exception; a JPEG beyond the process's
// picture limits (JpegLimitRefusal) is refused before it is turned, and with the process's strict
// warnings a corrupt-data warning fails.
std::vector<std::uint8_t> RotateJpeg(const std::vector<std::uint8_t>& jpeg, Turn turn, const RotateOptions& options,
                                     const RotateWarning& warning);

// The first EXIF block before the first scan of `jpeg`, if any, given orientation 1 in place.
void ResetExifOrientation(std::vector<std::uint8_t>& jpeg);

// The current record's image turned and posted; the old image stays unless the post succeeds.
// Raises "record N has no image to rotate" when its image field is NULL, "record N: WHY" when the
// transform fails.
void RotateCurrentRecord(Catalogue& catalogue, Turn turn, const RotateOptions& options, const RotateWarning& warning);

}  // namespace PhotoCatalogue
