// zeljpeg transform against jpegtran as the oracle: the same options give the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "MetaFixtures.hpp"
#include "ToolFixture.hpp"

namespace {

using MetaFixtures::Bytes;
using TestSupport::ShellQuote;
using ToolFixture::Zeljpeg;

// SetUp fills the folder with inputs, then Reference runs jpegtran and Ours runs the tool on the
// same named input. Both write to fixed file names that the next call replaces, but an Outcome
// carries the bytes in memory, so a test can hold one of each and compare them.
class Transform : public ::testing::Test {
 protected:
  void SetUp() override {
    // Odd sides, so that every edge has partial MCUs; comments and EXIF for the marker copies.
    const TestSupport::Image image = TestSupport::MakePhotoLike(203, 141);
    const auto make = [&](const std::string& name, const std::string& args) {
      TestSupport::WriteFile(dir.File(name), TestSupport::Cjpeg(image, args));
    };
    // No -sample is given, so this one has cjpeg's default of 2x2 chroma sampling.
    make("420.jpg", "-quality 90");
    make("422.jpg", "-sample 2x1");
    make("440.jpg", "-sample 1x2");
    make("grey.jpg", "-grayscale");
    make("progressive.jpg", "-progressive -sample 1x1");
    // Rewrites the file in place. The arguments are evaluated before the call, so the old content
    // has been read in full before it is replaced. Of the five inputs only this one is given EXIF
    // and a comment here.
    TestSupport::WriteFile(dir.File("420.jpg"),
                           MetaFixtures::WithExiftool(TestSupport::ReadFile(dir.File("420.jpg")),
                                                      "-Orientation#=6 -Make=Zel -Comment=harbour"));
  }
  // jpegtran's status and output, then ours; each test compares them.
  struct Outcome {
    int status;
    Bytes bytes;
    // Filled by Ours alone; Reference throws jpegtran's messages away.
    std::string err;
  };
  // The options go into the command unquoted so that the shell splits "-rotate 90 -trim" into
  // words, while the paths are quoted. The status is returned and not checked here, because the
  // -perfect test expects jpegtran to refuse some inputs. The shell's redirection creates the file
  // even then, so there is one to read.
  Outcome Reference(const std::string& options, const std::string& input) {
    Outcome o;
    o.status = TestSupport::Run("jpegtran " + options + " " + ShellQuote(dir.File(input)) + " > " +
                                ShellQuote(dir.File("reference.jpg")) + " 2>/dev/null");
    o.bytes = TestSupport::ReadFile(dir.File("reference.jpg"));
    return o;
  }
  Outcome Ours(const std::string& options, const std::string& input) {
    // Removes the output of an earlier call, so that a file found afterwards can only come from
    // this run. The refusals test relies on this when it checks that nothing was left behind.
    std::remove(dir.File("ours.jpg").c_str());
    const auto r = Zeljpeg("transform " + options + " " + ShellQuote(dir.File(input)) + " " + ShellQuote(dir.File("ours.jpg")));
    Outcome o{r.status, {}, r.err};
    // After a failure there need be no output file, so the bytes stay empty.
    if (r.status == 0) o.bytes = TestSupport::ReadFile(dir.File("ours.jpg"));
    return o;
  }

  TestSupport::TempDir dir;
};

TEST_F(Transform, EveryOptionGivesJpegtransBytes) {
  // Crop offsets count in the turned picture. After a quarter turn 203 x 141 becomes 141 x 203,
  // and 40x40+101+163 ends exactly at its corner: 101 + 40 = 141 and 163 + 40 = 203. Offsets such
  // as +9+13 lie off the 8-pixel block grid.
  const struct {
    const char* jpegtran;
    const char* ours;
  } cases[] = {
      {"", ""},
      {"-rotate 90", "--rotate 90"},
      {"-rotate 180", "--rotate 180"},
      {"-rotate 270", "--rotate 270"},
      {"-flip horizontal", "--flip horizontal"},
      {"-flip vertical", "--flip vertical"},
      {"-transpose", "--transpose"},
      {"-transverse", "--transverse"},
      {"-rotate 90 -trim", "--rotate 90 --trim"},
      {"-transverse -trim", "--transverse --trim"},
      {"-crop 77x55+9+13", "--crop 77x55+9+13"},
      {"-crop 77x55", "--crop 77x55"},
      {"-rotate 90 -crop 40x40+101+163", "--rotate 90 --crop 40x40+101+163"},
      {"-transverse -crop 77x55+9+13", "--transverse --crop 77x55+9+13"},
      {"-rotate 270 -trim -crop 100x60+17+33", "--rotate 270 --trim --crop 100x60+17+33"},
      {"-grayscale", "--grayscale"},
      {"-grayscale -rotate 90 -crop 33x33+5+5", "--grayscale --rotate 90 --crop 33x33+5+5"},
      {"-progressive", "--progressive"},
      {"-optimize", "--optimize"},
      {"-rotate 180 -optimize -progressive", "--rotate 180 --optimize --progressive"},
      {"-flip horizontal -optimize -copy all", "--flip horizontal --optimize --copy all"},
      {"-copy none", "--copy none"},
      {"-rotate 90 -copy comments", "--rotate 90 --copy comments"},
      {"-rotate 90 -copy all", "--rotate 90 --copy all"},
  };
  for (const char* input : {"420.jpg", "422.jpg", "440.jpg", "grey.jpg", "progressive.jpg"})
    for (const auto& c : cases) {
      const Outcome reference = Reference(c.jpegtran, input);
      // The reference must succeed first, otherwise there would be nothing valid to compare with.
      ASSERT_EQ(reference.status, 0) << c.jpegtran << " " << input;
      const Outcome ours = Ours(c.ours, input);
      ASSERT_EQ(ours.status, 0) << c.ours << " " << input << ": " << ours.err;
      EXPECT_TRUE(ours.bytes == reference.bytes) << c.ours << " " << input;
    }
}

TEST_F(Transform, PerfectRefusesExactlyWhereJpegtranDoes) {
  // 16 x 16 MCUs: sides of 203 and 141 leave partial ones on both edges, 192 x 128 none.
  TestSupport::WriteFile(dir.File("whole.jpg"), TestSupport::Cjpeg(TestSupport::MakePhotoLike(192, 128), ""));
  // Whole across and partial down: 192 = 12 x 16, but 141 = 8 x 16 + 13. So a horizontal flip can
  // be perfect here while a vertical one cannot, which separates the check of one edge from that
  // of the other.
  TestSupport::WriteFile(dir.File("wide.jpg"), TestSupport::Cjpeg(TestSupport::MakePhotoLike(192, 141), ""));
  for (const char* input : {"420.jpg", "whole.jpg", "wide.jpg", "grey.jpg"})
    for (const char* op : {"-rotate 90", "-rotate 180", "-rotate 270", "-flip horizontal", "-flip vertical",
                           "-transpose", "-transverse"}) {
      const Outcome reference = Reference(std::string(op) + " -perfect", input);
      // The operation already starts with one dash, so adding another turns "-rotate 90" into
      // "--rotate 90".
      const Outcome ours = Ours("-" + std::string(op) + " --perfect", input);
      // Only success against failure is compared, not the status codes themselves.
      EXPECT_EQ(ours.status == 0, reference.status == 0) << op << " " << input << ": " << ours.err;
      if (ours.status == 0) EXPECT_TRUE(ours.bytes == reference.bytes) << op << " " << input;
      else EXPECT_NE(ours.err.find("not perfect"), std::string::npos) << ours.err;
    }
}

TEST_F(Transform, AutoOrientTurnsAsTheTagSaysAndResetsItKeepingTheRestOfExif) {
  // Indexed by the orientation: entry 0 is a filler and entry 1 is empty because nothing needs
  // turning. Orientation 6, for example, is put upright by a quarter turn clockwise.
  const char* const turns[] = {"", "", "-flip horizontal", "-rotate 180", "-flip vertical",
                               "-transpose", "-rotate 90", "-transverse", "-rotate 270"};
  // This input was given no EXIF in SetUp, so the orientation and the make read back later are the
  // ones written in the loop.
  const Bytes plain = TestSupport::ReadFile(dir.File("422.jpg"));
  for (int n = 1; n <= 8; ++n) {
    TestSupport::WriteFile(dir.File("tagged.jpg"),
                           MetaFixtures::WithExiftool(plain, "-Orientation#=" + std::to_string(n) + " -Make=Zel"));
    // Run without a copy option as well, because the EXIF block has to come through in that case
    // too.
    for (const char* copy : {"", " --copy all"}) {
      const Outcome ours = Ours(std::string("--auto-orient") + copy, "tagged.jpg");
      ASSERT_EQ(ours.status, 0) << ours.err;
      // The same coefficients as jpegtran's turn, and the EXIF block with orientation 1.
      const Outcome reference = Reference(std::string(turns[n]) + " -copy all", "tagged.jpg");
      // Decoded pixels are compared because the files themselves differ: the reference keeps the
      // old orientation value. djpeg does not act on that tag, so it shows the coefficients as
      // stored.
      EXPECT_TRUE(TestSupport::Djpeg(ours.bytes, "-ppm") == TestSupport::Djpeg(reference.bytes, "-ppm")) << n << copy;
      // -n prints numbers instead of names and -s3 prints bare values, one to a line.
      EXPECT_EQ(MetaFixtures::ExiftoolRead(ours.bytes, "-n -s3 -Orientation -Make"), "1\nZel") << n << copy;
      if (*copy) {
        // With every marker copied the bytes are jpegtran's but for the orientation's value.
        ASSERT_EQ(ours.bytes.size(), reference.bytes.size()) << n;
        // Values 1 to 8 fit in one byte of the tag's two, so resetting the orientation changes a
        // single byte, and none when it was 1 already. The size check above keeps the index inside
        // both arrays.
        int changed = 0;
        for (std::size_t i = 0; i < ours.bytes.size(); ++i) changed += ours.bytes[i] != reference.bytes[i];
        EXPECT_EQ(changed, n == 1 ? 0 : 1) << n;
      }
    }
  }
  // The tagged file is still the one from the last pass, with orientation 8. An explicit --copy
  // none wins over keeping the EXIF block, so no tag at all is left.
  EXPECT_EQ(MetaFixtures::ExiftoolRead(Ours("--auto-orient --copy none", "tagged.jpg").bytes, "-s -EXIF:all"), "");
}

TEST_F(Transform, PipesOutDirAndRefusals) {
  // Standard input to standard output.
  const auto piped = Zeljpeg("transform --rotate 90 - -", dir.File("422.jpg"));
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(Bytes(piped.out.begin(), piped.out.end()) == Reference("-rotate 90", "422.jpg").bytes);
  // Several files into a folder.
  std::filesystem::create_directory(dir.File("out"));
  // Each result keeps its input's name inside the folder. The second file is the one compared,
  // which shows that the run went on past the first.
  const auto many = Zeljpeg("transform --flip vertical --quiet --out-dir " + ShellQuote(dir.File("out")) + " " +
                            ShellQuote(dir.File("422.jpg")) + " " + ShellQuote(dir.File("grey.jpg")));
  ASSERT_EQ(many.status, 0) << many.err;
  EXPECT_TRUE(TestSupport::ReadFile(dir.File("out/grey.jpg")) == Reference("-flip vertical", "grey.jpg").bytes);

  // Status 2 is for a command line that is wrong in itself, and 1 for a well-formed one that this
  // picture cannot satisfy. 300x10+0+0 parses but is wider than 203, and 203 x 141 = 28623 pixels
  // is over the limit of 1000.
  const struct {
    const char* options;
    int status;
    const char* message;
  } refusals[] = {
      {"--rotate 90 --flip vertical", 2, "--flip and --rotate both choose the transformation"},
      {"--auto-orient --transpose", 2, "--auto-orient and --transpose both choose"},
      {"--rotate 45", 2, "--rotate: '45' is not one of 90|180|270"},
      {"--copy some", 2, "--copy: 'some' is not one of none|comments|all"},
      {"--crop 10x10+5", 2, "is not of the form WxH+X+Y"},
      {"--crop 300x10+0+0", 1, "--crop: the region 300x10+0+0 is not inside the 203x141 picture"},
      {"--max-pixels 1000", 1, "exceeds the limit of 1000 pixels; raise --max-pixels"},
  };
  for (const auto& r : refusals) {
    const Outcome o = Ours(r.options, "422.jpg");
    EXPECT_EQ(o.status, r.status) << r.options;
    EXPECT_NE(o.err.find(r.message), std::string::npos) << r.options << ": " << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("ours.jpg"))) << "nothing is left behind: " << r.options;
  }
  // Data that is not JPEG, and a sampling the library's transform does not take.
  TestSupport::WriteFile(dir.File("text.jpg"), std::string("not a picture"));
  EXPECT_EQ(Ours("--rotate 90", "text.jpg").status, 1);
  // The two chroma components are sampled differently here, 1x1 and 2x1.
  TestSupport::WriteFile(dir.File("odd.jpg"), TestSupport::Cjpeg(TestSupport::MakePhotoLike(32, 32), "-sample 2x2,1x1,2x1"));
  const Outcome odd = Ours("--rotate 90", "odd.jpg");
  EXPECT_EQ(odd.status, 1);
  EXPECT_NE(odd.err.find("takes no JPEG of this chroma sampling"), std::string::npos) << odd.err;
}

}  // namespace
