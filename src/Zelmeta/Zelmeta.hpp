// Zelmeta: what a camera stores beside a JPEG photograph's pixels, and turning the pixels upright.
//
//   TJPEGMetadata        the EXIF block (APP1 "Exif"), the ICC profile (APP2 "ICC_PROFILE", joined
//                        over its chunks) and the XMP packet (APP1 of the XMP namespace) of one
//                        image, gathered from its marker segments, with the EXIF orientation
//   ReadExifSummary      camera, date, exposure, GPS and thumbnail of an EXIF block (libexif)
//   IccDescription       an ICC profile's description (lcms2)
//   OrientPixels         pixel rows turned and mirrored as an orientation says
//
// Damaged or hostile metadata never raises: what cannot be read counts as absent (orientation 1).
// Every input is bounded by the marker segments it came from (at most 65533 bytes each, an ICC
// profile at most 255 of them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Zelmeta {

// Bytes of a segment, a block or a profile.
using Bytes = std::vector<std::uint8_t>;

// The EXIF orientation values: how the stored rows and columns must be turned to stand upright.
enum TOrientation : int {
  orNormal = 1,          // as stored
  orMirrorHorizontal,    // flip left to right
  orRotate180,           // half a turn
  orMirrorVertical,      // flip top to bottom
  orTranspose,           // mirrored across the main diagonal
  orRotate90,            // a quarter turn clockwise
  orTransverse,          // mirrored across the other diagonal
  orRotate270            // a quarter turn anticlockwise
};

// Whether the orientation exchanges width and height (5..8).
inline bool SwapsSides(int orientation) { return orientation >= orTranspose && orientation <= orRotate270; }
// The words for an orientation value as photo tools print them ("Rotate 90 CW"); "Unknown (N)" else.
std::string OrientationWords(int orientation);

// The metadata segments of one image.
class TJPEGMetadata {
 public:
  // Forgets everything: a new image starts.
  void Clear();
  // One marker segment's payload (the bytes after the length field), as read from the stream.
  // APP1 and APP2 segments of the known kinds are kept; anything else, or anything after Complete,
  // is ignored.
  void AddSegment(int marker, const std::uint8_t* data, std::size_t size);
  // The header has been read: the ICC chunks are joined (all of them, or the profile is absent) and
  // the orientation is read from the EXIF block.
  void Complete();

  // 1..8; 1 when there is no EXIF block, no orientation in it, or it cannot be read.
  int Orientation() const { return FOrientation; }
  // Whether the image has an EXIF block, an ICC profile, an XMP packet.
  //@{
  bool HasExif() const { return !FExif.empty(); }
  bool HasIcc() const { return !FIcc.empty(); }
  bool HasXmp() const { return !FXmp.empty(); }
  //@}
  // The EXIF block as the APP1 segment holds it (beginning with "Exif\0\0"), the ICC profile joined,
  // the XMP packet (after its namespace).
  //@{
  const Bytes& Exif() const { return FExif; }
  const Bytes& Icc() const { return FIcc; }
  const Bytes& Xmp() const { return FXmp; }

  //@}
  //
  // The segments that carry them again, for a compressor's WriteMarker: the EXIF block (with its
  // orientation set to `orientation` when given), the ICC profile cut into APP2 chunks, the XMP
  // packet with its namespace. Each is at most 65533 bytes; an XMP packet too large for one segment
  // is left out.
  struct TSegment {
    int marker;  // JPEG_APP0 + n
    // The payload, after the length field.
    Bytes data;
  };
  // The segments described above, in that order.
  std::vector<TSegment> Segments(std::optional<int> orientation = std::nullopt) const;

 private:
  Bytes FExif;
  Bytes FIcc;
  Bytes FXmp;
  std::vector<Bytes> FIccChunks;  // by sequence number - 1, while the header is read
  std::vector<bool> FIccSeen;
  int FIccCount = 0;
  bool FIccBroken = false;
  bool FComplete = false;
  int FOrientation = orNormal;
};

// The orientation an EXIF block (an APP1 payload beginning with "Exif\0\0") gives; 1 when it gives
// none that is valid.
int ExifOrientation(const Bytes& exif);
// A copy of the EXIF block with its orientation set to `orientation` (its only change: every other
// byte is kept as it is); the block unchanged when it holds no orientation entry to change.
Bytes ExifWithOrientation(const Bytes& exif, int orientation);

// What a photograph's EXIF block says, as text; empty fields were not there.
struct TExifSummary {
  std::optional<int> orientation;  // the tag's value as stored (valid or not), when there is one
  std::string make;   // the camera's maker
  std::string model;  // the camera's model
  std::string dateTaken;     // DateTimeOriginal, "YYYY:MM:DD HH:MM:SS"
  std::string exposureTime;  // seconds, "1/125" or "2"
  std::string fNumber;       // "2.8"
  std::string iso;           // "100"
  std::string gpsLatitude;   // degrees with sign, "51.500000"
  std::string gpsLongitude;  // degrees with sign, "-0.125000"
  std::size_t thumbnailSize = 0;  // bytes of the embedded thumbnail; 0: none
};
// The summary of an EXIF block (an APP1 payload beginning with "Exif\0\0"); all empty when it
// cannot be read.
TExifSummary ReadExifSummary(const Bytes& exif);

// The profile's description (its 'desc' tag); empty when the profile cannot be read.
std::string IccDescription(const Bytes& icc);

// Pixels of `bitsPerPixel` (4, 8, 24 or 32) in rows: the source of `width` x `height` with its top
// row at `source` and `sourceStride` bytes from a row to the one below it (negative for bottom-up
// rows); the target, of the turned size (sides exchanged for 5..8), likewise. Orientation 1 copies.
void OrientPixels(int orientation, int bitsPerPixel, int width, int height, const std::uint8_t* source,
                  std::ptrdiff_t sourceStride, std::uint8_t* target, std::ptrdiff_t targetStride);

}  // namespace Zelmeta
