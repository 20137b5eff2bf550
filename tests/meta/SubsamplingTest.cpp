// The compressors' Subsampling against cjpeg -sample, and its place in the text form.
#include <gtest/gtest.h>

#include "CodecFixtures.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace {

using CodecFixtures::Bytes;
using Zeljpeg::TJPEGFileCompressor;

// One compressor object serves all the cases, so each pass sets both properties afresh and nothing
// carries over from the pass before.
TEST(Subsampling, EachChoiceGivesCjpegsBytes) {
  const TestSupport::Image image = TestSupport::MakePhotoLike(203, 141);
  const CodecFixtures::DIB dib = CodecFixtures::DIB24(image);
  const struct {
    Zeljpeg::TJPEGSubsampling value;
    const char* cjpeg;
  } cases[] = {{Zeljpeg::ss2x2, "2x2"}, {Zeljpeg::ss2x1, "2x1"}, {Zeljpeg::ss1x2, "1x2"}, {Zeljpeg::ss1x1, "1x1"}};
  TJPEGFileCompressor c(nullptr);
  EXPECT_EQ(c.Subsampling, Zeljpeg::ss2x2) << "the codec's own default, as before";
  for (const bool progressive : {false, true})
    for (const auto& k : cases) {
      c.Subsampling = k.value;
      c.ProgressiveJPEG = progressive;
      const std::string args = std::string("-sample ") + k.cjpeg + (progressive ? " -progressive" : "");
      EXPECT_TRUE(CodecFixtures::Compress(c, dib) == TestSupport::Cjpeg(image, args)) << args;
    }
  // A grey JPEG has one component: the choice changes nothing.
  c.GrayscaleOutput = true;
  // The loop leaves ProgressiveJPEG on, so it is turned off to match cjpeg run without
  // -progressive. The subsampling is set to something other than the default, or the comparison
  // would not show that it is ignored.
  c.ProgressiveJPEG = false;
  c.Subsampling = Zeljpeg::ss1x1;
  EXPECT_TRUE(CodecFixtures::Compress(c, dib) == TestSupport::Cjpeg(image, "-grayscale"));
}

// The property is left out of the text at its default and written once it differs.
TEST(Subsampling, StoredInTheFormOnlyWhenChosen) {
  Classes::TComponent owner(nullptr);
  auto* c = new TJPEGFileCompressor(&owner);
  c->SetName("Compressor");
  EXPECT_EQ(Classes::WriteComponentText(c).find("Subsampling"), std::string::npos);
  c->Subsampling = Zeljpeg::ss1x1;
  const std::string text = Classes::WriteComponentText(c);
  EXPECT_NE(text.find("Subsampling = ss1x1"), std::string::npos) << text;
  // A new compressor starts at the default ss2x2, so finding ss1x1 in it proves that the value
  // came from the text.
  TJPEGFileCompressor read(nullptr);
  Classes::ReadComponentText(text, &read);
  EXPECT_EQ(read.Subsampling, Zeljpeg::ss1x1);
}

}  // namespace
