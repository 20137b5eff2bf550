// The EXIF block: read through libexif; the orientation changed in place.
#include <libexif/exif-data.h>

#include "LazyExif.hpp"

#include <cmath>
#include <cstdio>
#include <memory>

#include "Zelmeta.hpp"

namespace Zelmeta {

namespace {

// Reads an EXIF block in two independent ways. The summary and the checked orientation go through
// libexif: Load parses the block, Entry finds a tag, and small converters turn its raw bytes into
// text or numbers, with an absent or unusable entry giving an empty result. Changing the
// orientation skips libexif: the TIFF structure is walked by hand to the value's two bytes, which
// are overwritten in a copy, so nothing is written out anew. The parsed data lives only for the
// duration of one call.
constexpr std::size_t kExifIdSize = 6;  // "Exif\0\0"

struct ExifDataUnref {
  void operator()(ExifData* d) const { exif_data_unref(d); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataUnref>;

// The block parsed as it is: libexif's own corrections of blocks that break the standard (which add
// and change entries) are off, so what is read is what the camera wrote.
ExifDataPtr Load(const Bytes& exif) {
  // A block no longer than the identifier has no TIFF data to parse.
  if (exif.size() <= kExifIdSize) return nullptr;
  ExifDataPtr data(exif_data_new());
  if (!data) return nullptr;
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data.get(), exif.data(), static_cast<unsigned int>(exif.size()));
  return data;
}

// The entry still belongs to the parsed data, so it must not be used after that data is released.
// Null means the directory or the tag is absent, which the converters below accept.
ExifEntry* Entry(ExifData* data, ExifIfd ifd, ExifTag tag) {
  return data->ifd[ifd] ? exif_content_get_entry(data->ifd[ifd], tag) : nullptr;
}

std::string Text(ExifEntry* e) {
  if (!e || e->format != EXIF_FORMAT_ASCII || !e->data) return {};
  // The text is taken by its stored size, as the entry need not end in a zero. It is then cut at
  // the first zero, and trailing padding spaces go.
  std::string s(reinterpret_cast<const char*>(e->data), e->size);
  const std::size_t end = s.find('\0');
  if (end != std::string::npos) s.resize(end);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::optional<double> Rational(ExifData* data, ExifEntry* e, unsigned index = 0) {
  // Each rational takes 8 bytes, numerator then denominator, so index 2 (the seconds of a
  // coordinate) needs at least 24 bytes.
  if (!e || !e->data || e->components <= index || e->size < 8 * (index + 1)) return std::nullopt;
  const ExifByteOrder order = exif_data_get_byte_order(data);
  if (e->format == EXIF_FORMAT_RATIONAL) {
    const ExifRational r = exif_get_rational(e->data + 8 * index, order);
    // A zero denominator counts as no value, so callers never divide by it.
    if (r.denominator == 0) return std::nullopt;
    return static_cast<double>(r.numerator) / r.denominator;
  }
  if (e->format == EXIF_FORMAT_SRATIONAL) {
    const ExifSRational r = exif_get_srational(e->data + 8 * index, order);
    if (r.denominator == 0) return std::nullopt;
    return static_cast<double>(r.numerator) / r.denominator;
  }
  return std::nullopt;
}

// Accepts a SHORT or a LONG, as some tags are found in either width. The size is checked against
// the format before the bytes are read.
std::optional<long> Short(ExifData* data, ExifEntry* e) {
  if (!e || !e->data || e->components < 1) return std::nullopt;
  const ExifByteOrder order = exif_data_get_byte_order(data);
  if (e->format == EXIF_FORMAT_SHORT && e->size >= 2) return exif_get_short(e->data, order);
  if (e->format == EXIF_FORMAT_LONG && e->size >= 4) return static_cast<long>(exif_get_long(e->data, order));
  return std::nullopt;
}

// With `decimals` digits after the point.
std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// As photo tools print an exposure time: a fraction of a second below a quarter, else seconds.
std::string ExposureText(double seconds) {
  // Adding 0.5 rounds the reciprocal to the nearest whole number: 0.008 gives 125.5, cut to 125,
  // hence "1/125". The limit lies slightly above 0.25 so that a quarter second still prints as
  // "1/4".
  if (seconds > 0 && seconds < 0.25001) return "1/" + std::to_string(static_cast<long>(0.5 + 1 / seconds));
  std::string s = Fixed(seconds, 1);
  // Whole seconds lose their decimal: "2.0" becomes "2", while "0.5" stays.
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

// Degrees, minutes and seconds with the hemisphere's letter, as signed degrees.
std::string Coordinate(ExifData* data, ExifTag tag, ExifTag refTag, char negative) {
  ExifEntry* e = Entry(data, EXIF_IFD_GPS, tag);
  const auto d = Rational(data, e, 0), m = Rational(data, e, 1), s = Rational(data, e, 2);
  // All three parts must be readable, otherwise there is no coordinate at all. For example 0, 7
  // and 30 with the letter W give 0 + 7/60 + 30/3600 = 0.125, returned as "-0.125000".
  if (!d || !m || !s) return {};
  double degrees = *d + *m / 60 + *s / 3600;
  const std::string ref = Text(Entry(data, EXIF_IFD_GPS, refTag));
  if (!ref.empty() && ref[0] == negative) degrees = -degrees;
  return Fixed(degrees, 6);
}

// The TIFF structure's integers in the block's byte order.
struct TiffReader {
  const std::uint8_t* tiff;
  std::size_t size;
  bool little;
  // Written as a subtraction so that a huge offset from the block cannot wrap around and pass. U16
  // and U32 check nothing themselves, so callers must ask here first.
  bool Has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
  unsigned U16(std::size_t at) const {
    return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
  }
  std::uint32_t U32(std::size_t at) const {
    return little ? std::uint32_t{U16(at)} | std::uint32_t{U16(at + 2)} << 16
                  : std::uint32_t{U16(at)} << 16 | std::uint32_t{U16(at + 2)};
  }
};

// Where the orientation's 16-bit value sits in the block, from the start of the block; 0: nowhere.
std::size_t OrientationValueOffset(const Bytes& exif) {
  // The TIFF header takes 8 bytes after the identifier: two for the byte order, two for the number
  // 42, four for the offset of the first directory.
  if (exif.size() < kExifIdSize + 8) return 0;
  const TiffReader r{exif.data() + kExifIdSize, exif.size() - kExifIdSize, exif[kExifIdSize] == 'I'};
  if (!((r.tiff[0] == 'I' && r.tiff[1] == 'I') || (r.tiff[0] == 'M' && r.tiff[1] == 'M')) || r.U16(2) != 42) return 0;
  const std::size_t ifd = r.U32(4);
  if (!r.Has(ifd, 2)) return 0;
  const unsigned count = r.U16(ifd);
  for (unsigned i = 0; i < count; ++i) {
    // Offsets count from the TIFF header, not from the block's start. With the directory at 8,
    // entry 0 begins at 10 and its value at 18; adding the 6 identifier bytes gives 24.
    const std::size_t entry = ifd + 2 + 12 * std::size_t{i};
    // Checked for each entry, so a count larger than the block ends the search instead of reading
    // past the end.
    if (!r.Has(entry, 12)) return 0;
    // Tag 0x0112, type SHORT (3), one value, held in the entry itself.
    if (r.U16(entry) == EXIF_TAG_ORIENTATION)
      return r.U16(entry + 2) == EXIF_FORMAT_SHORT && r.U32(entry + 4) == 1 ? kExifIdSize + entry + 8 : 0;
  }
  return 0;
}

}  // namespace

int ExifOrientation(const Bytes& exif) {
  const ExifDataPtr data = Load(exif);
  if (!data) return orNormal;
  const auto value = Short(data.get(), Entry(data.get(), EXIF_IFD_0, EXIF_TAG_ORIENTATION));
  // Only 1 to 8 pass; a missing or out-of-range value becomes orNormal, so callers can use the
  // result directly.
  return value && *value >= orNormal && *value <= orRotate270 ? static_cast<int>(*value) : orNormal;
}

Bytes ExifWithOrientation(const Bytes& exif, int orientation) {
  Bytes result = exif;
  const std::size_t at = OrientationValueOffset(exif);
  // Without a place to write, or with a value outside 1 to 8, the copy goes back unchanged.
  if (at == 0 || orientation < orNormal || orientation > orRotate270) return result;
  const bool little = exif[kExifIdSize] == 'I';
  // The 16-bit value in the block's own byte order: 6 is stored as 06 00 in a little-endian block
  // and as 00 06 in a big-endian one.
  result[at] = static_cast<std::uint8_t>(little ? orientation : 0);
  result[at + 1] = static_cast<std::uint8_t>(little ? 0 : orientation);
  return result;
}

TExifSummary ReadExifSummary(const Bytes& exif) {
  TExifSummary summary;
  const ExifDataPtr data = Load(exif);
  if (!data) return summary;
  ExifData* d = data.get();
  // Kept as stored, even outside 1 to 8, unlike ExifOrientation; OrientationWords has a text for
  // such values.
  if (const auto value = Short(d, Entry(d, EXIF_IFD_0, EXIF_TAG_ORIENTATION))) summary.orientation = static_cast<int>(*value);
  summary.make = Text(Entry(d, EXIF_IFD_0, EXIF_TAG_MAKE));
  summary.model = Text(Entry(d, EXIF_IFD_0, EXIF_TAG_MODEL));
  summary.dateTaken = Text(Entry(d, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL));
  if (const auto t = Rational(d, Entry(d, EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME))) summary.exposureTime = ExposureText(*t);
  // Two decimals below 1, so that 0.95 is not rounded to one digit; otherwise one, as in "2.8".
  if (const auto f = Rational(d, Entry(d, EXIF_IFD_EXIF, EXIF_TAG_FNUMBER)); f && *f > 0)
    summary.fNumber = Fixed(*f, *f < 1 ? 2 : 1);
  if (const auto iso = Short(d, Entry(d, EXIF_IFD_EXIF, EXIF_TAG_ISO_SPEED_RATINGS))) summary.iso = std::to_string(*iso);
  // libexif defines the GPS tags as plain numbers outside its ExifTag enumeration, hence the
  // casts.
  summary.gpsLatitude = Coordinate(d, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE),
                                   static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF), 'S');
  summary.gpsLongitude = Coordinate(d, static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE),
                                    static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE_REF), 'W');
  // In libexif's parsed data these two fields hold the embedded thumbnail, not the whole block.
  if (d->data && d->size > 0) summary.thumbnailSize = d->size;
  return summary;
}

std::string OrientationWords(int orientation) {
  switch (orientation) {
    case orNormal: return "Horizontal (normal)";
    case orMirrorHorizontal: return "Mirror horizontal";
    case orRotate180: return "Rotate 180";
    case orMirrorVertical: return "Mirror vertical";
    case orTranspose: return "Mirror horizontal and rotate 270 CW";
    case orRotate90: return "Rotate 90 CW";
    case orTransverse: return "Mirror horizontal and rotate 90 CW";
    case orRotate270: return "Rotate 270 CW";
  }
  return "Unknown (" + std::to_string(orientation) + ")";
}

}  // namespace Zelmeta
