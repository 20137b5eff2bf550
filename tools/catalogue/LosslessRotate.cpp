/*
 * Turns a JPEG with the codec library's lossless transform and stores the result in the record it
 * came from. RotateCurrentRecord reads the image into memory, passes it to RotateJpeg and starts
 * editing the table only once the turned bytes exist. RotateJpeg walks the marker segments, checks
 * the header and the process's limits, transforms, and then lets ResetExifOrientation patch the
 * result in place.
 */
#include "LosslessRotate.hpp"

#include "TurboTransform.hpp"

#include <cstring>
#include <memory>

#include "DB.hpp"
#include "JpegLimits.hpp"
#include "PixelSize.hpp"
#include "Zelmeta.hpp"

using namespace ZelPlatform;

namespace PhotoCatalogue {

namespace {

using Bytes = std::vector<std::uint8_t>;

using Segment = JpegSegment;

}  // namespace

bool IsExifSegment(const Bytes& jpeg, const JpegSegment& s) {
  // The 10 bytes are the marker, the length field and the six compared. The length test must come
  // first, to keep memcmp inside the segment.
  return s.marker == 0xE1 && s.length >= 10 && std::memcmp(jpeg.data() + s.start + 4, "Exif\0\0", 6) == 0;
}

// The marker segments before the first scan.
std::vector<JpegSegment> SegmentsOf(const Bytes& jpeg) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) throw SysUtils::Exception("Not a JPEG file: starts with no SOI marker");
  std::vector<JpegSegment> segments;
  std::size_t i = 2;
  while (i + 4 <= jpeg.size()) {
    if (jpeg[i] != 0xFF) break;
    const int marker = jpeg[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) break;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    // The length field counts itself but not the marker: 00 10 gives 2 + 16 = 18 bytes. A field
    // below 2 cannot be right and ends the walk, as does a segment running past the end; those
    // found before it are still returned.
    const std::size_t length = 2 + (std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
    if (length < 4 || i + length > jpeg.size()) break;
    segments.push_back({marker, i, length});
    i += length;
  }
  return segments;
}

void ResetExifOrientation(Bytes& jpeg) {
  for (const Segment& s : SegmentsOf(jpeg)) {
    if (!IsExifSegment(jpeg, s)) continue;
    const auto from = jpeg.begin() + static_cast<std::ptrdiff_t>(s.start + 4);
    // The same size: the orientation is a value inside the block.
    const Bytes reset =
        Zelmeta::ExifWithOrientation(Bytes(from, from + static_cast<std::ptrdiff_t>(s.length - 4)), Zelmeta::orNormal);
    std::copy(reset.begin(), reset.end(), from);
    return;
  }
}

Bytes RotateJpeg(const Bytes& jpeg, Turn turn, const RotateOptions& o, const RotateWarning& warning) {
  const std::vector<Segment> segments = SegmentsOf(jpeg);
  TjHandle tj;
  if (!tj.handle) throw SysUtils::Exception("Cannot start the codec library's transform: " + std::string(tjGetErrorStr2(nullptr)));
  int width = 0, height = 0, subsamp = 0, colourspace = 0;
  if (tjDecompressHeader3(tj.handle, jpeg.data(), jpeg.size(), &width, &height, &subsamp, &colourspace) != 0) {
    // TurboJPEG knows the usual samplings alone (4:4:4, 4:2:2, 4:2:0, grey, 4:4:0, 4:1:1).
    const std::string message = tjGetErrorStr2(tj.handle);
    // The sampling case is recognised by the wording of the library's message alone; with other
    // wording the plain message is raised instead.
    if (message.find("subsampling") == std::string::npos) throw SysUtils::Exception(message);
    throw SysUtils::Exception("The codec library's lossless transform takes no JPEG of this chroma sampling (" +
                              message + ")");
  }
  if (const std::string refusal = JpegLimitRefusal(jpeg.data(), jpeg.size()); !refusal.empty())
    throw SysUtils::Exception(refusal);

  tjtransform t{};
  switch (turn) {
    case Turn::Clockwise90: t.op = TJXOP_ROT90; break;
    case Turn::Half180: t.op = TJXOP_ROT180; break;
    case Turn::Anticlockwise270: t.op = TJXOP_ROT270; break;
    case Turn::AsOriented: {
      Zelmeta::TJPEGMetadata metadata;
      // Orientation is asked for only after the segments have been added and Complete called. An
      // EXIF orientation of 6, for example, calls for a quarter turn clockwise.
      for (const Segment& s : segments) metadata.AddSegment(s.marker, jpeg.data() + s.start + 4, s.length - 4);
      metadata.Complete();
      t.op = OperationFor(metadata.Orientation());
      break;
    }
  }
  if (o.perfect) t.options |= TJXOPT_PERFECT;
  if (o.trim) t.options |= TJXOPT_TRIM;
  TjBuffer out;
  const bool strict = Windows::GetPictureDecoderLimits().StrictWarnings;
  if (tjTransform(tj.handle, jpeg.data(), jpeg.size(), 1, &out.data, &out.size, &t, strict ? TJFLAG_STOPONWARNING : 0) !=
      0) {
    // The result is kept after a nonzero return only if the error is a mere warning, strict is off
    // and there is output; otherwise the message is raised.
    if (tjGetErrorCode(tj.handle) != TJERR_WARNING || strict || !out.data)
      throw SysUtils::Exception(tjGetErrorStr2(tj.handle));
    if (warning) warning(tjGetErrorStr2(tj.handle));
  }
  // The pixels are already turned, so an old orientation left in the copy would make viewers turn
  // them again.
  Bytes result(out.data, out.data + out.size);
  // Everything the photograph holds stays with it, but for the orientation, which is then 1.
  ResetExifOrientation(result);
  return result;
}

void RotateCurrentRecord(Catalogue& catalogue, Turn turn, const RotateOptions& options, const RotateWarning& warning) {
  DB::TField& field = catalogue.Image();
  if (field.IsNull()) throw SysUtils::Exception(catalogue.CurrentRecord() + " has no image to rotate");
  Bytes stored;
  {
    const std::unique_ptr<Classes::TStream> blob(field.DataSet()->CreateBlobStream(&field, DB::bmRead));
    stored.resize(static_cast<std::size_t>(blob->Size()));
    // An empty image skips the read and is then refused by SegmentsOf, which wants at least 4
    // bytes, so the error still names the record.
    if (!stored.empty()) blob->ReadBuffer(stored.data(), static_cast<Classes::Integer>(stored.size()));
  }
  Bytes turned;
  try {
    turned = RotateJpeg(stored, turn, options, warning);
  } catch (const SysUtils::Exception& e) {
    throw SysUtils::Exception(catalogue.CurrentRecord() + ": " + e.Message());
  }
  // The post writes the record in a transaction of its own: the old image stays unless it succeeds.
  DB::TTable& table = catalogue.Table();
  table.Edit();
  try {
    {
      // The inner block destroys the stream before Post, so the image is completely written when
      // the record is posted.
      const std::unique_ptr<Classes::TStream> blob(field.DataSet()->CreateBlobStream(&field, DB::bmWrite));
      blob->WriteBuffer(turned.data(), static_cast<Classes::Integer>(turned.size()));
    }
    table.Post();
  } catch (...) {
    // A failed write or post can leave the table in editing; Cancel drops the change, and the
    // first error is then passed on. In dsBrowse there is nothing to cancel.
    if (table.State() != DB::dsBrowse) table.Cancel();
    throw;
  }
}

}  // namespace PhotoCatalogue
