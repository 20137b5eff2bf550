/*
 * Builds JPEG photographs with known metadata and reads metadata back, using exiftool, cjpeg and
 * lcms2 as references independent of the code under test. A profile made in memory is embedded by
 * cjpeg, and exiftool can then add EXIF and XMP to the result. Images pass between the steps as
 * byte vectors, and each call that runs a tool works in its own temporary directory. An exiftool
 * run that fails throws, so a test cannot go on with a photograph that lacks its tags.
 */
#include "MetaFixtures.hpp"

#include <lcms2.h>

#include <stdexcept>

namespace MetaFixtures {

// The arguments reach the shell as they are, so a caller has to quote values that contain spaces.
Bytes WithExiftool(const Bytes& jpeg, const std::string& args) {
  TestSupport::TempDir dir;
  const std::string file = dir.File("photo.jpg");
  TestSupport::WriteFile(file, jpeg);
  if (TestSupport::Run("exiftool -q -q -overwrite_original " + args + " " + TestSupport::ShellQuote(file)) != 0)
    throw std::runtime_error("exiftool " + args + " failed");
  return TestSupport::ReadFile(file);
}

std::string ExiftoolRead(const Bytes& jpeg, const std::string& args) {
  TestSupport::TempDir dir;
  const std::string file = dir.File("photo.jpg");
  TestSupport::WriteFile(file, jpeg);
  std::string out;
  if (TestSupport::Run("exiftool " + args + " " + TestSupport::ShellQuote(file), &out) != 0)
    throw std::runtime_error("exiftool " + args + " failed");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

Bytes MakeIccProfile(const std::string& description, std::size_t padding) {
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", description.c_str());
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
  if (padding > 0) {
    Bytes raw(padding);
    for (std::size_t i = 0; i < padding; ++i) raw[i] = static_cast<std::uint8_t>(i * 7);
    // Four bytes are set by index, so the padding has to be 0 or at least 4.
    raw[0] = 'z', raw[1] = 'e', raw[2] = 'l', raw[3] = ' ';
    cmsWriteRawTag(profile, static_cast<cmsTagSignature>(0x7A656C70), raw.data(), static_cast<cmsUInt32Number>(padding));
  }
  cmsUInt32Number size = 0;
  // Without a buffer lcms2 only reports the size needed; the second call fills the buffer
  // allocated from it.
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

Bytes JpegWithIcc(int width, int height, const Bytes& icc) {
  TestSupport::TempDir dir;
  TestSupport::WriteFile(dir.File("profile.icc"), icc);
  return TestSupport::Cjpeg(TestSupport::MakePhotoLike(width, height), "-icc " + TestSupport::ShellQuote(dir.File("profile.icc")));
}

}  // namespace MetaFixtures
