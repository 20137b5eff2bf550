// The zeldesign program: the palette of a package, forms checked and rendered with it, failures
// and usage errors.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.hpp"

using TestSupport::ShellQuote;

namespace {

// The status starts at -1, so a result that was never filled in cannot pass for success.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program in a process of its own. Run hands back standard output only, so standard error
// goes to a temporary file that is read before the folder goes out of scope. Arguments are quoted
// so that paths reach the program whole, and input comes from /dev/null so that it cannot wait for
// a terminal.
Result Zeldesign(const std::vector<std::string>& args) {
  TestSupport::TempDir dir;
  std::string command = ShellQuote(ZELDESIGN_PROGRAM);
  for (const std::string& a : args) command += " " + ShellQuote(a);
  command += " 2>" + ShellQuote(dir.File("stderr")) + " </dev/null";
  Result r;
  r.status = TestSupport::Run(command, &r.out);
  const TestSupport::Bytes err = TestSupport::ReadFile(dir.File("stderr"));
  r.err.assign(err.begin(), err.end());
  return r;
}

// Each line is a palette page, a tab and a class name, and the whole output is compared, so the
// order counts too.
TEST(DesignHostPalette, ListsThePackagesClassesInPaletteOrder) {
  const Result package = Zeldesign({"palette", ZELJPGC4_FILE});
  EXPECT_EQ(package.status, 0) << package.err;
  EXPECT_EQ(package.out,
            "Additional\tTJPEGFileCompressor\nAdditional\tTJPEGFileDecompressor\n"
            "Data Controls\tTDBJPEGImage\nQReport\tTQRDBJPEGImage\n");
  EXPECT_EQ(package.err, "");
  const Result sample = Zeldesign({"palette", ZEL_SAMPLE_PACKAGE_FILE});
  EXPECT_EQ(sample.status, 0) << sample.err;
  EXPECT_EQ(sample.out, "Samples\tTSampleWidget\n");
  // This package uses class names that the other two listings also contain. Each run is a new
  // process given one package, so they do not meet.
  const Result clash = Zeldesign({"palette", ZEL_CLASH_PACKAGE_FILE});
  EXPECT_EQ(clash.status, 0) << clash.err;
  EXPECT_EQ(clash.out, "Samples\tTSampleWidget\nData Controls\tTDBJPEGImage\n");
}

TEST(DesignHostCheck, WritesTheFormBackAndReportsWhatItCouldNotRead) {
  TestSupport::TempDir dir;
  const std::string form = dir.File("compressor.dfm");
  TestSupport::WriteFile(form, std::string("object Compressor: TJPEGFileCompressor\n  Quality = 90\n"
                                           "  Comment = 'made here'\nend\n"));
  const Result first = Zeldesign({"check", ZELJPGC4_FILE, form});
  ASSERT_EQ(first.status, 0) << first.err;
  // The line breaks in the searched text pin the whole line, so a value such as 900 would not
  // match.
  EXPECT_NE(first.out.find("\n  Quality = 90\n"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("\n  Comment = 'made here'\n"), std::string::npos) << first.out;
  // What it writes reads back to the same text.
  const std::string rewritten = dir.File("rewritten.dfm");
  // The first output may differ from the hand-written form, so the stable text to compare with is
  // that output and not the original.
  TestSupport::WriteFile(rewritten, first.out);
  const Result second = Zeldesign({"check", ZELJPGC4_FILE, rewritten});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, first.out);

  // What cannot be read is reported, line by line, and skipped; the rest is written back.
  TestSupport::WriteFile(form, std::string("object Compressor: TJPEGFileCompressor\n  Bogus = 1\n"
                                           "  ProgressiveJPEG = 3\n  Quality = 90\nend\n"));
  const Result bad = Zeldesign({"check", ZELJPGC4_FILE, form});
  // The status reports the unread properties even though the rest of the form is still written to
  // standard output.
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err,
            "zeldesign: " + form + ": Error reading Compressor.Bogus: Property Bogus does not exist on line 2\n" +
                "zeldesign: " + form + ": Error reading Compressor.ProgressiveJPEG: Boolean expected on line 3\n" +
                "zeldesign: " + form + ": 2 properties could not be read\n");
  EXPECT_NE(bad.out.find("\n  Quality = 90\n"), std::string::npos) << bad.out;
  // The refused value 3 leaves the property at False, and it is written out with that. The unknown
  // property has nowhere to be kept and so disappears.
  EXPECT_NE(bad.out.find("\n  ProgressiveJPEG = False\n"), std::string::npos) << bad.out;
  EXPECT_EQ(bad.out.find("Bogus"), std::string::npos) << bad.out;
}

TEST(DesignHostRender, TheFormAsTheDesignerShowsItAsAPNGFile) {
  TestSupport::TempDir dir;
  const std::string png = dir.File("form.png");
  const Result r = Zeldesign({"render", ZELJPGC4_FILE, ZEL_ALL_FOUR_FORM, png});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Read back by netpbm's reader.
  std::string ppm;
  ASSERT_EQ(TestSupport::Run("pngtopnm " + ShellQuote(png), &ppm), 0);
  const TestSupport::Image image = TestSupport::DecodePnm(TestSupport::Bytes(ppm.begin(), ppm.end()));
  ASSERT_EQ(image.width, 240);
  ASSERT_EQ(image.height, 160);
  // The sum of the three channels, from 0 to 765, not their average. Pixels take three bytes each,
  // row after row: (8, 8) in a picture 240 wide starts at (8 x 240 + 8) x 3 = 5784.
  const auto grey = [&](int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 3;
    return image.pixels[at] + image.pixels[at + 1] + image.pixels[at + 2];
  };
  // The data-aware image (8, 8, 100 x 80) shows the dashed frame of design time, on the form's face.
  int dark = 0;
  // Counts along the control's top edge, 100 pixels from x = 8 to 107. Dark means a channel
  // average below 64.
  for (int x = 8; x < 108; ++x) dark += grey(x, 8) < 3 * 64;
  // The two bounds together describe a dashed line: more than 20 dark pixels rule out a missing
  // frame, and fewer than 100 rule out a solid one.
  EXPECT_GT(dark, 20);
  EXPECT_LT(dark, 100);
  // (200, 150) serves as the sample of the form's bare face. The inside of the image control must
  // match it, and so must a point below the control, whose bottom edge is at 8 + 80 = 88.
  EXPECT_EQ(grey(50, 40), grey(200, 150));
  EXPECT_EQ(grey(8, 120), grey(200, 150));

  // Check reads the same form completely.
  const Result check = Zeldesign({"check", ZELJPGC4_FILE, ZEL_ALL_FOUR_FORM});
  // Status 0 also means that no property was skipped, since a skipped one gives status 1.
  EXPECT_EQ(check.status, 0) << check.err;
  for (const char* line : {"object Photo: TDBJPEGImage", "object ReportPhoto: TQRDBJPEGImage",
                           "object Compressor: TJPEGFileCompressor", "object Decompressor: TJPEGFileDecompressor"})
    EXPECT_NE(check.out.find(line), std::string::npos) << line;
}

// Rendering is stricter than checking: one unreadable property stops it, where check skips the
// property and writes the rest back. Both cases share one output name, which works because neither
// may create the file.
TEST(DesignHostRender, OnlyWholeFormsAreRendered) {
  TestSupport::TempDir dir;
  const std::string notForm = dir.File("compressor.dfm");
  TestSupport::WriteFile(notForm, std::string("object Compressor: TJPEGFileCompressor\nend\n"));
  const std::string broken = dir.File("broken.dfm");
  TestSupport::WriteFile(broken, std::string("object DesignForm: TForm\n  Colour = 3\nend\n"));
  const struct {
    std::string form;
    std::string err;
  } cases[] = {
      {notForm, "zeldesign: " + notForm + ": a TJPEGFileCompressor is not a form\n"},
      {broken,
       "zeldesign: " + broken + ": Error reading DesignForm.Colour: Property Colour does not exist on line 2\n"},
  };
  for (const auto& c : cases) {
    const Result r = Zeldesign({"render", ZELJPGC4_FILE, c.form, dir.File("out.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.png")));
  }
}

TEST(DesignHostPalette, FailuresAndUsageErrors) {
  TestSupport::TempDir dir;
  // The first 5,000 bytes of the package.
  const std::string cut = dir.File("truncated.so");
  const TestSupport::Bytes whole = TestSupport::ReadFile(ZELJPGC4_FILE);
  // The package must be at least 5000 bytes long for this range to be valid. The expected message
  // below names the same number, so the two have to change together.
  TestSupport::WriteFile(cut, TestSupport::Bytes(whole.begin(), whole.begin() + 5000));
  // Status 1 is for a package or form that could not be used, and 2 for a command line that is
  // wrong before anything is loaded.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;  // a line of standard error
  } cases[] = {
      {{"palette", ZEL_FAILING_PACKAGE_FILE},
       1,
       std::string("zeldesign: Cannot load package ") + ZEL_FAILING_PACKAGE_FILE +
           ": initialization of unit Graphics failed: the graphics unit refuses to start"},
      {{"palette", ZEL_PLAIN_LIBRARY_FILE},
       1,
       std::string("zeldesign: Cannot load package ") + ZEL_PLAIN_LIBRARY_FILE +
           ": the library does not export ZelGetPackageInfo, so it is not a package"},
      {{"palette", cut},
       1,
       "zeldesign: Cannot load package " + cut +
           ": the file is cut short or damaged (a segment reaches past its 5000 bytes), so it is not a package"},
      {{"palette", ZEL_THROWING_PACKAGE_FILE},
       1,
       "zeldesign: Registration of package ZelThrowing failed in unit Widgets: an exception of type int"},
      {{"check", ZEL_SAMPLE_PACKAGE_FILE, dir.File("none.dfm")},
       1,
       "zeldesign: Cannot open file \"" + dir.File("none.dfm") + "\". No such file or directory"},
      {{}, 2, "zeldesign: missing command"},
      {{"paint"}, 2, "zeldesign: unknown command 'paint'"},
      {{"palette"}, 2, "zeldesign: palette takes one argument: PACKAGE"},
      {{"check", ZEL_SAMPLE_PACKAGE_FILE}, 2, "zeldesign: check takes two arguments: PACKAGE FORM"},
      {{"render", ZEL_SAMPLE_PACKAGE_FILE, "form.dfm"},
       2,
       "zeldesign: render takes three arguments: PACKAGE FORM OUT.png"},
  };
  for (const auto& c : cases) {
    const Result r = Zeldesign(c.args);
    EXPECT_EQ(r.status, c.status);
    // The added line break makes the message end its line, while other lines may stand before or
    // after it.
    EXPECT_NE(r.err.find(c.err + "\n"), std::string::npos) << c.err;
    EXPECT_EQ(r.out, "");
  }
  // Help that was asked for goes to standard output with status 0, whereas a missing command gives
  // status 2 and leaves standard output empty.
  const Result help = Zeldesign({"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 can only match at the very start, so this tests how the text begins.
  EXPECT_EQ(help.out.rfind("Usage: zeldesign palette PACKAGE\n", 0), 0u);
}

}  // namespace
