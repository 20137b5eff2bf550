/*
 * Connects the commands to the metadata of a photograph: options that choose how it is treated, a
 * hook that writes it into a new JPEG, and its summary as text. The options write straight into
 * the caller's variables. Both metadata functions only read what the caller has gathered
 * beforehand, and the hook must be in place before the compressor raises OnWriteMarkers.
 */
#include "Photo.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

void AddAutoOrientOption(CLI::App& command, bool& autoOrient) {
  command.add_flag("--auto-orient", autoOrient,
                   "turn the picture upright as its EXIF orientation says (stored pixels otherwise)");
}

void AddNoAutoOrientOption(CLI::App& command, bool& autoOrient) {
  // The flag can only clear the value, so the default is set here, over whatever the caller had.
  autoOrient = true;
  command.add_flag_callback(
      "--no-auto-orient", [&autoOrient] { autoOrient = false; },
      "show the stored pixels (by default a photograph stands upright, as its EXIF orientation says)");
}

void AddStripOption(CLI::App& command, bool& strip) {
  command.add_flag("--strip", strip,
                   "leave out the EXIF, ICC profile and XMP data of a JPEG INPUT (kept in a JPEG OUTPUT by default)");
}

void KeepMetadata(Zeljpeg::TJPEGCompressor& c, const Zelmeta::TJPEGMetadata& metadata, bool oriented) {
  // Turned pixels need the orientation reset to normal, or a viewer would turn them again. The
  // handler shares ownership of the segments, so it does not depend on the metadata object later.
  auto segments = std::make_shared<const std::vector<Zelmeta::TJPEGMetadata::TSegment>>(
      metadata.Segments(oriented ? std::optional<int>(Zelmeta::orNormal) : std::nullopt));
  if (segments->empty()) return;
  Zeljpeg::TJPEGCompressor* compressor = &c;
  // An earlier handler is kept and runs after these segments are written.
  const Classes::TNotifyEvent before = c.OnWriteMarkers;
  c.OnWriteMarkers = Classes::TNotifyEvent::Callable([segments, compressor, before](Classes::TObject* sender) {
    for (const auto& segment : *segments)
      compressor->WriteMarker(segment.marker, segment.data.data(), static_cast<SysUtils::Cardinal>(segment.data.size()));
    if (before) before(sender);
  });
}

std::string PhotoInfoLines(const Zelmeta::TJPEGMetadata& metadata) {
  std::string text;
  const auto line = [&text](const char* key, const std::string& value) {
    // Empty values drop their line, so callers need not test each field.
    if (!value.empty()) text += std::string(key) + ": " + value + "\n";
  };
  if (metadata.HasExif()) {
    const Zelmeta::TExifSummary exif = Zelmeta::ReadExifSummary(metadata.Exif());
    // The tag as stored: a value outside 1..8 is shown as such (and read as 1 when pictures are turned).
    if (exif.orientation)
      line("orientation", std::to_string(*exif.orientation) + " (" + Zelmeta::OrientationWords(*exif.orientation) + ")");
    line("make", exif.make);
    line("model", exif.model);
    line("date taken", exif.dateTaken);
    line("exposure time", exif.exposureTime);
    line("f-number", exif.fNumber);
    line("iso", exif.iso);
    line("gps latitude", exif.gpsLatitude);
    line("gps longitude", exif.gpsLongitude);
    if (exif.thumbnailSize) line("thumbnail size", std::to_string(exif.thumbnailSize));
  }
  // A profile without a description still gets its size line.
  if (metadata.HasIcc()) {
    line("icc description", Zelmeta::IccDescription(metadata.Icc()));
    line("icc size", std::to_string(metadata.Icc().size()));
  }
  if (metadata.HasXmp()) line("xmp size", std::to_string(metadata.Xmp().size()));
  return text;
}

}  // namespace ZeljpegTool
