// Photographs with metadata, made by the reference tools: EXIF and XMP written by exiftool, ICC
// profiles made with lcms2 and embedded by cjpeg.
#pragma once

#include <string>

#include "TestSupport.hpp"

namespace MetaFixtures {

using TestSupport::Bytes;

// `jpeg` after `exiftool ARGS` has written it (for example "-Orientation#=6").
Bytes WithExiftool(const Bytes& jpeg, const std::string& args);
// What `exiftool ARGS` prints for `jpeg` (for example "-n -s3 -Orientation").
std::string ExiftoolRead(const Bytes& jpeg, const std::string& args);
// An RGB profile described as `description`, padded with a private tag of `padding` bytes so that
// it takes several APP2 segments.
Bytes MakeIccProfile(const std::string& description, std::size_t padding);
// A photo-like JPEG from cjpeg with the profile embedded (cjpeg -icc).
Bytes JpegWithIcc(int width, int height, const Bytes& icc);

}  // namespace MetaFixtures
