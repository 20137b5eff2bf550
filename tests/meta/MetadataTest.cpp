// The metadata a decompressor gathers from the header: EXIF orientation, ICC profile, XMP packet,
// against what exiftool wrote and cjpeg embedded.
#include <gtest/gtest.h>

#include <random>

#include "CodecFixtures.hpp"
#include "MetaFixtures.hpp"
#include "Zeljpeg.hpp"
#include "Zelmeta.hpp"

using namespace ZelPlatform;

namespace {

using CodecFixtures::PhotoJPEG;
using CodecFixtures::WithMarker;
using MetaFixtures::Bytes;
using Zeljpeg::TJPEGStreamDecompressor;

constexpr int kApp1 = 0xE1;
constexpr int kApp2 = 0xE2;

// Decodes the whole image (a failure fails the test); the metadata stays for the caller to read.
TestSupport::BitmapFile Decode(TJPEGStreamDecompressor& d, const Bytes& jpeg) {
  return CodecFixtures::DecodeToBitmap(d, jpeg, Zeljpeg::jp24bit);
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Builds the payload of an ICC segment: the 12-byte identifier with its closing zero, the chunk's
// number counted from 1, the number of chunks, then the data. The zero is appended as a character
// because a string made from a literal stops before it.
Bytes IccChunk(int sequence, int count, const Bytes& data) {
  Bytes payload = Text(std::string("ICC_PROFILE") + '\0');
  payload.push_back(static_cast<std::uint8_t>(sequence));
  payload.push_back(static_cast<std::uint8_t>(count));
  payload.insert(payload.end(), data.begin(), data.end());
  return payload;
}

TEST(Metadata, OrientationIsWhatExiftoolWrote) {
  const Bytes plain = PhotoJPEG(24, 16);
  // One decompressor reads all the images in turn, so each decode also has to replace what the
  // previous image left behind.
  TJPEGStreamDecompressor d(nullptr);
  Decode(d, plain);
  EXPECT_FALSE(d.Metadata().HasExif());
  EXPECT_EQ(d.Metadata().Orientation(), 1) << "no EXIF block";
  // These are all the values EXIF defines. exiftool's own reading is checked too, so a tag that
  // was badly written cannot be mistaken for a reading error.
  for (int n = 1; n <= 8; ++n) {
    const Bytes tagged = MetaFixtures::WithExiftool(plain, "-Orientation#=" + std::to_string(n));
    Decode(d, tagged);
    EXPECT_TRUE(d.Metadata().HasExif()) << n;
    EXPECT_EQ(d.Metadata().Orientation(), n);
    EXPECT_EQ(MetaFixtures::ExiftoolRead(tagged, "-n -s3 -Orientation"), std::to_string(n));
  }
  // An EXIF block without the tag, and one with a value outside 1..8.
  Decode(d, MetaFixtures::WithExiftool(plain, "-Make=Zel"));
  EXPECT_TRUE(d.Metadata().HasExif());
  EXPECT_EQ(d.Metadata().Orientation(), 1);
  Decode(d, MetaFixtures::WithExiftool(plain, "-Orientation#=9"));
  // 9 is outside the defined range and has to be reported as 1, the same as a missing tag.
  EXPECT_EQ(d.Metadata().Orientation(), 1);
}

TEST(Metadata, IccProfileIsJoinedOverItsSegments) {
  // About 150 kB: three APP2 segments as cjpeg cuts them.
  const Bytes profile = MetaFixtures::MakeIccProfile("Zel test profile", 150000);
  const Bytes jpeg = MetaFixtures::JpegWithIcc(16, 16, profile);
  TJPEGStreamDecompressor d(nullptr);
  Decode(d, jpeg);
  ASSERT_TRUE(d.Metadata().HasIcc());
  EXPECT_TRUE(d.Metadata().Icc() == profile) << d.Metadata().Icc().size() << " bytes, not " << profile.size();
  EXPECT_EQ(Zelmeta::IccDescription(d.Metadata().Icc()), "Zel test profile");
  EXPECT_EQ(MetaFixtures::ExiftoolRead(jpeg, "-s3 -ProfileDescription"), "Zel test profile");

  // Given back as segments, the profile joins again to the same bytes.
  Zelmeta::TJPEGMetadata copy;
  // This takes the opposite way: the segments given out are fed into an empty object, and Complete
  // is called after the last one, before the profile is read.
  for (const auto& segment : d.Metadata().Segments()) copy.AddSegment(segment.marker, segment.data.data(), segment.data.size());
  copy.Complete();
  EXPECT_TRUE(copy.Icc() == profile);
}

TEST(Metadata, IncompleteOrInconsistentIccChunksGiveNoProfile) {
  const Bytes plain = PhotoJPEG(16, 16);
  // The two chunks differ in every byte, so a wrong order or a repeated chunk would be visible in
  // a joined profile.
  const Bytes a(300, 0x41), b(300, 0x42);
  const struct {
    const char* what;
    std::vector<Bytes> chunks;  // inserted in this order, each right after SOI (so the last comes first)
  } cases[] = {
      {"second of two missing", {IccChunk(1, 2, a)}},
      {"a chunk twice", {IccChunk(1, 2, a), IccChunk(1, 2, b), IccChunk(2, 2, b)}},
      {"counts disagree", {IccChunk(2, 3, b), IccChunk(1, 2, a)}},
      {"sequence 0", {IccChunk(0, 1, a)}},
      {"sequence beyond the count", {IccChunk(3, 2, a), IccChunk(1, 2, a)}},
  };
  TJPEGStreamDecompressor d(nullptr);
  // The pixels without any chunk are the measure: a bad profile may be dropped, but it must not
  // change or stop the decoding.
  const auto expected = Decode(d, plain).bits;
  for (const auto& c : cases) {
    Bytes jpeg = plain;
    // For \"counts disagree\" the file ends up with chunk 1 of 2 first and chunk 2 of 3 after it.
    for (const Bytes& chunk : c.chunks) jpeg = WithMarker(jpeg, kApp2, chunk);
    EXPECT_EQ(Decode(d, jpeg).bits, expected) << c.what;
    EXPECT_FALSE(d.Metadata().HasIcc()) << c.what;
  }
  // Out of order is fine: chunks are placed by their numbers.
  Decode(d, WithMarker(WithMarker(plain, kApp2, IccChunk(1, 2, a)), kApp2, IccChunk(2, 2, b)));
  Bytes joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  // In the file chunk 2 stands before chunk 1, yet the 300 bytes of a have to come first.
  EXPECT_TRUE(d.Metadata().Icc() == joined);
  // Joining looks only at the numbering and not at the content, so these 600 bytes count as a
  // profile although no description can be read from them.
  EXPECT_EQ(Zelmeta::IccDescription(joined), "") << "not a profile";
}

TEST(Metadata, XmpPacketIsWhatExiftoolReads) {
  const Bytes jpeg = MetaFixtures::WithExiftool(PhotoJPEG(16, 16), "-XMP-dc:Title=Harbour");
  TJPEGStreamDecompressor d(nullptr);
  Decode(d, jpeg);
  ASSERT_TRUE(d.Metadata().HasXmp());
  // XMP and EXIF both travel in APP1, so the marker alone does not tell them apart; the packet
  // must not be taken for an EXIF block.
  EXPECT_FALSE(d.Metadata().HasExif());
  const Bytes& xmp = d.Metadata().Xmp();
  std::string packet(xmp.begin(), xmp.end());
  while (!packet.empty() && packet.back() == '\n') packet.pop_back();  // as ExiftoolRead trims its output
  EXPECT_EQ(packet, MetaFixtures::ExiftoolRead(jpeg, "-b -XMP"));
  EXPECT_NE(packet.find("Harbour"), std::string::npos);
}

TEST(Metadata, DamagedExifNeverFailsADecode) {
  const Bytes plain = PhotoJPEG(24, 16);
  const Bytes tagged = MetaFixtures::WithExiftool(plain, "-Orientation#=6 -Make=Zel -Model=Test");
  TJPEGStreamDecompressor d(nullptr);
  Decode(d, tagged);
  // This has to be a copy, because decoding the plain image below replaces the metadata held by d.
  const Bytes exif = d.Metadata().Exif();
  // The block must be long enough for the cuts and overwrites below, for example the one that
  // keeps its first 24 bytes.
  ASSERT_GT(exif.size(), 40u);
  const auto expected = Decode(d, plain).bits;

  std::vector<std::pair<std::string, Bytes>> damaged = {
      {"identifier only", Text(std::string("Exif\0\0", 6))},
      {"bad byte order", Text(std::string("Exif\0\0XX*\0\10\0\0\0", 14))},
      {"IFD beyond the end", Text(std::string("Exif\0\0II*\0\xF0\xFF\xFF\xFF", 14))},
      {"entry count beyond the end", Text(std::string("Exif\0\0MM\0*\0\0\0\10\xFF\xFF", 16))},
      {"cut short", Bytes(exif.begin(), exif.begin() + 24)},
  };
  Bytes offsets = exif;  // every 32-bit value after the header pointing far away
  // Byte 14 is the first after the 6-byte identifier and the 8-byte TIFF header, and 12 is the
  // size of a directory entry. If the directory follows the header directly, the first step also
  // turns its entry count into 0xFFFF.
  for (std::size_t i = 14; i + 4 <= offsets.size(); i += 12) offsets[i] = offsets[i + 1] = 0xFF;
  damaged.emplace_back("offsets far away", offsets);
  // The fixed seed gives the same damage on every run, so a failure can be repeated by its number.
  std::mt19937 random(26);
  for (int k = 0; k < 20; ++k) {
    Bytes noisy = exif;
    // Positions start at 6 to leave the identifier whole; otherwise the segment would no longer
    // count as EXIF and its damaged content would not be read.
    for (int flips = 0; flips < 8; ++flips) noisy[6 + random() % (noisy.size() - 6)] = static_cast<std::uint8_t>(random());
    damaged.emplace_back("noise " + std::to_string(k), noisy);
  }
  // Each payload must leave the pixels alone and give an orientation from 1 to 8. The summary and
  // the rewriting have no expected result: they only have to return, since an exception would fail
  // the test.
  for (const auto& [what, payload] : damaged) {
    const Bytes jpeg = WithMarker(plain, kApp1, payload);
    EXPECT_EQ(Decode(d, jpeg).bits, expected) << what;
    const int orientation = d.Metadata().Orientation();
    EXPECT_TRUE(orientation >= 1 && orientation <= 8) << what;
    (void)Zelmeta::ReadExifSummary(payload);
    (void)Zelmeta::ExifWithOrientation(payload, 1);
  }
}

TEST(Metadata, OrientationResetChangesThatValueAlone) {
  for (const char* order : {"II", "MM"}) {
    const Bytes tagged = MetaFixtures::WithExiftool(
        PhotoJPEG(24, 16), std::string("-ExifByteOrder=") + order + " -Orientation#=8 -Make=Zel -DateTimeOriginal='2026:05:04 10:11:12'");
    TJPEGStreamDecompressor d(nullptr);
    Decode(d, tagged);
    const Bytes exif = d.Metadata().Exif();
    const Bytes reset = Zelmeta::ExifWithOrientation(exif, 1);
    ASSERT_EQ(reset.size(), exif.size());
    int changed = 0;
    for (std::size_t i = 0; i < exif.size(); ++i) changed += exif[i] != reset[i];
    // The orientation is a 16-bit value, so going from 8 to 1 changes one byte in either order: 08
    // 00 becomes 01 00 for II, and 00 08 becomes 00 01 for MM.
    EXPECT_EQ(changed, 1) << order;
    EXPECT_EQ(Zelmeta::ExifOrientation(reset), 1) << order;
    // The changed block goes into a fresh JPEG so that exiftool can confirm that the other tags
    // are still readable.
    const Bytes rewritten = WithMarker(PhotoJPEG(24, 16), kApp1, reset);
    EXPECT_EQ(MetaFixtures::ExiftoolRead(rewritten, "-n -s3 -Orientation -Make -DateTimeOriginal"),
              "1\nZel\n2026:05:04 10:11:12")
        << order;
  }
}

TEST(Metadata, MarkerEventsAreUnchanged) {
  const Bytes jpeg = MetaFixtures::WithExiftool(PhotoJPEG(16, 16), "-Orientation#=3");
  TJPEGStreamDecompressor d(nullptr);
  std::vector<int> seen;
  bool readIt = false;
  struct Handler : Classes::TObject {
    std::vector<int>* seen;
    bool* readIt;
    // Records each marker, then either leaves the segment alone, with done untouched, or reads it
    // to its end and sets done to claim it. The test switches between the two through the shared
    // readIt flag.
    void OnMarker(Zeljpeg::TJPEGBase* sender, SysUtils::Integer marker, SysUtils::Boolean& done) {
      seen->push_back(marker);
      if (!*readIt) return;
      auto& dec = static_cast<TJPEGStreamDecompressor&>(*sender);
      const unsigned length = (dec.GetByte() << 8) | dec.GetByte();
      // The segment's length includes its own two bytes, which have been read already, so the
      // count starts at 2.
      for (unsigned i = 2; i < length; ++i) dec.GetByte();
      done = true;
    }
  } handler;
  handler.seen = &seen;
  handler.readIt = &readIt;
  d.OnJPEGMarker = Zeljpeg::TJPEGMarkerEvent::Method(&handler, &Handler::OnMarker);
  Decode(d, jpeg);
  // The event is expected to pass the APP1 segment as 1 and not as the marker byte 0xE1.
  EXPECT_EQ(seen, std::vector<int>{1});
  EXPECT_EQ(d.Metadata().Orientation(), 3) << "a segment the handler leaves is still read";
  // From here on the handler consumes the segment itself, so nothing of it is left for the
  // metadata.
  readIt = true;
  Decode(d, jpeg);
  EXPECT_FALSE(d.Metadata().HasExif()) << "a segment the handler read is its own";
}

}  // namespace
