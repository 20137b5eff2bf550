#include "Photo.hpp"

namespace ZeljpegTool {

void AddAutoOrientOption(CLI::App& command, bool& autoOrient) {
  command.add_flag("--auto-orient", autoOrient,
                   "turn the picture upright as its EXIF orientation says (stored pixels otherwise)");
}

void AddNoAutoOrientOption(CLI::App& command, bool& autoOrient) {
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
  auto segments = std::make_shared<const std::vector<Zelmeta::TJPEGMetadata::TSegment>>(
      metadata.Segments(oriented ? std::optional<int>(Zelmeta::orNormal) : std::nullopt));
  if (segments->empty()) return;
  Zeljpeg::TJPEGCompressor* compressor = &c;
  const Classes::TNotifyEvent before = c.OnWriteMarkers;
  c.OnWriteMarkers = Classes::TNotifyEvent::Callable([segments, compressor, before](Classes::TObject* sender) {
    for (const auto& segment : *segments)
      compressor->WriteMarker(segment.marker, segment.data.data(), static_cast<SysUtils::Cardinal>(segment.data.size()));
    if (before) before(sender);
  });
}

}  // namespace ZeljpegTool
