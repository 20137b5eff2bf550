// zelcatalog: refusals of its command line; its window on an X server of the test's own, compared
// with the same form painted in the test's process; closing it; the form's text in the design host.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

#include "CatalogueFixture.hpp"

using namespace ZelPlatform;

namespace CatalogueTest {
namespace {

using TestSupport::ShellQuote;

// The frame of `jpeg` declared `width` x `height`: a few bytes that ask for a picture of that size.
Bytes WithFrameSize(Bytes jpeg, int width, int height) {
  for (std::size_t i = 0; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<unsigned char>(height >> 8);
      jpeg[i + 6] = static_cast<unsigned char>(height);
      jpeg[i + 7] = static_cast<unsigned char>(width >> 8);
      jpeg[i + 8] = static_cast<unsigned char>(width);
      break;
    }
  return jpeg;
}

// A progressive JPEG whose last scan header is repeated without data until it has `scans` scans:
// each empty scan is still a pass of the decoder over the image.
Bytes WithScans(const Bytes& progressive, int scans) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i + 1 < progressive.size(); ++i)
    if (progressive[i] == 0xFF && progressive[i + 1] == 0xDA) starts.push_back(i);
  if (starts.empty()) throw std::runtime_error("no scan in the JPEG data");
  const std::size_t last = starts.back();
  const std::size_t length = (std::size_t{progressive[last + 2]} << 8) | progressive[last + 3];
  Bytes out(progressive.begin(), progressive.end() - 2);  // without the end of image
  for (int i = static_cast<int>(starts.size()); i < scans; ++i)
    out.insert(out.end(), progressive.begin() + static_cast<std::ptrdiff_t>(last),
               progressive.begin() + static_cast<std::ptrdiff_t>(last + 2 + length));
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// Whether the program's standard error comes to hold `text` within 30 s.
bool WaitForStderr(const Program& program, const std::string& text) {
  for (int i = 0; i < 300; ++i) {
    if (program.Stderr().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(ZelcatalogCommandLine, RefusalsNameTheirReasonAndExitStatus) {
  Catalogue catalogue("refusals.db", {{32, 24}});
  const std::string db = catalogue.Database;
  Sql(db, "CREATE TABLE nameless (" + KeyColumn(db) + ", image " + BlobType(db) + ")");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{}, 2, "zelcatalog: DB is required\nTry 'zelcatalog --help'.\n"},
      {{db, "photos", "extra"},
       2,
       "zelcatalog: The following argument was not expected: extra\nTry 'zelcatalog --help'.\n"},
      {{db, "--bogus"}, 2, "zelcatalog: The following argument was not expected: --bogus\nTry 'zelcatalog --help'.\n"},
      {{db, ""}, 2, "zelcatalog: TABLE is empty\nTry 'zelcatalog --help'.\n"},
      {{db, "--max-scans", "-1"},
       2,
       "zelcatalog: --max-scans: -1 is outside 0..2147483647\nTry 'zelcatalog --help'.\n"},
      {{db, "--max-pixels", "x"}, 2, "zelcatalog: --max-pixels: 'x' is not a whole number\nTry 'zelcatalog --help'.\n"},
      {{db, "--dpi", "601"}, 2, "zelcatalog: --dpi: 601 is outside 1..600\nTry 'zelcatalog --help'.\n"},
      {{db, "--stretch=yes"}, 2, "zelcatalog: stretch was given a disallowed flag override\nTry 'zelcatalog --help'.\n"},
      {{db, "--report", "out.png"},
       2,
       "zelcatalog: --report 'out.png' does not end in .pdf\nTry 'zelcatalog --help'.\n"},
      {{catalogue.Dir.File("none.db")},
       1,
       "zelcatalog: database '" + catalogue.Dir.File("none.db") + "' does not exist\n"},
      {{db, "albums"}, 1, "zelcatalog: table 'albums' is not in database '" + db + "'\n"},
      {{db, "--field", "picture"}, 1, "zelcatalog: table 'photos' has no field 'picture'\n"},
      {{db, "--field", "name"}, 1, "zelcatalog: name is not a Blob Field\n"},
      {{db, "nameless"}, 1, "zelcatalog: table 'nameless' has no field 'name'\n"},
  };
  for (const auto& c : cases) {
    const Result r = RunToEnd(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(ZelcatalogCommandLine, HelpAndVersionNeedNoDatabase) {
  std::string out;
  EXPECT_EQ(TestSupport::Run(ShellQuote(ZELCATALOG_PROGRAM) + " --version", &out), 0);
  EXPECT_EQ(out, std::string("zelcatalog ") + ZELCATALOG_VERSION + "\n");
  out.clear();
  EXPECT_EQ(TestSupport::Run(ShellQuote(ZELCATALOG_PROGRAM) + " --help", &out), 0);
  // The version line is compared whole, but help is only searched for its usage line, so the
  // descriptions of the options can change without breaking this test.
  EXPECT_NE(out.find("Usage: zelcatalog [OPTIONS] DB [TABLE]"), std::string::npos) << out;
}

TEST(ZelcatalogCommandLine, WithoutAnXServerItSaysSoAndFails) {
  Catalogue catalogue("no-server.db", {{32, 24}});
  const std::string unused = x11test::UnusedDisplay();
  for (const auto& [display, err] :
       {std::pair{std::string(),
                  std::string("zelcatalog: Cannot open the X display: no display is named and DISPLAY is not set\n")},
        std::pair{unused, "zelcatalog: Cannot open the X display \"" + unused + "\": no X server answers\n"}}) {
    std::string command = "env -u DISPLAY " + ShellQuote(ZELCATALOG_PROGRAM) + " " + ShellQuote(catalogue.Database);
    if (!display.empty()) command += " --display " + ShellQuote(display);
    std::string out;
    TestSupport::TempDir dir;
    const int status = TestSupport::Run(command + " 2>" + ShellQuote(dir.File("err")) + " </dev/null", &out);
    EXPECT_EQ(status, 1);
    const TestSupport::Bytes bytes = TestSupport::ReadFile(dir.File("err"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), err);
  }
}

TEST_F(ZelcatalogWindow, ShowsTheCatalogueFormTitledWithTheDatabasesName) {
  Catalogue catalogue("holiday.db", {{200, 150}, {120, 160}, {64, 48}});
  Program program({catalogue.Database});
  const unsigned window = program.WaitForWindow(catalogue.Title());
  ASSERT_NE(window, 0u) << program.Stderr();
  EXPECT_EQ(x11test::Run("xdotool getwindowname " + std::to_string(window)), catalogue.Title() + "\n");

  // What the window shows is the form of the same text and data, painted here.
  LocalForm local(catalogue.Database);
  EXPECT_EQ(WaitForPixels(window, x11test::FormRgb(*local.Form)), 0);
  const x11test::TPixels shown = x11test::WindowPixels(window);
  EXPECT_EQ(shown.Width, local.Form->ClientWidth());
  EXPECT_EQ(shown.Height, local.Form->ClientHeight());
  // The current record's photograph at its own size in the large image.
  EXPECT_NE(Find(shown, StoredImage(catalogue.Database, 1)).first, -1);
  EXPECT_EQ(local.Form->StatusText(), "3 records in photos");

  x11test::SendDeleteWindow(Server->Display(), window);
  EXPECT_EQ(program.Wait(20), 0) << program.Stderr();
}

TEST_F(ZelcatalogWindow, ADamagedRecordIsReportedOnceAndTheWindowStillCloses) {
  Catalogue catalogue("damaged.db", {{80, 60}, {80, 60}, {80, 60}});
  StoreBytes(catalogue.Database, 2, {0xFF, 0xD8, 0xFF, 0xE0});
  Program program({catalogue.Database});
  const unsigned window = program.WaitForWindow(catalogue.Title());
  ASSERT_NE(window, 0u) << program.Stderr();
  std::this_thread::sleep_for(std::chrono::seconds(1));  // a loop that failed at every turn would print on
  x11test::SendDeleteWindow(Server->Display(), window);
  EXPECT_EQ(program.Wait(20), 0) << program.Stderr();
  const std::string err = program.Stderr();
  const std::string failure = "zelcatalog: JPEG datastream contains no image\n";
  EXPECT_NE(err.find(failure), std::string::npos) << err;
  EXPECT_EQ(err.find(failure), err.rfind(failure)) << err;
}

// A first record that cannot be decoded: the window opens all the same, the record shows no image
// and is reported as a damaged record met later is, and the other records show.
TEST_F(ZelcatalogWindow, ADamagedFirstRecordIsReportedAndTheWindowOpens) {
  Catalogue catalogue("first.db", {{80, 60}, {80, 60}, {80, 60}});
  StoreBytes(catalogue.Database, 1, {'g', 'a', 'r', 'b', 'a', 'g', 'e', '!'});
  Program program({catalogue.Database});
  const unsigned window = program.WaitForWindow(catalogue.Title());
  ASSERT_NE(window, 0u) << program.Stderr();
  LocalForm local(catalogue.Database);
  EXPECT_EQ(local.Form->StatusText(), "Failed: Not a JPEG file: starts with 0x67 0x61");
  // Every control after the large image is bound: the record's name shows, the grid paints copies.
  EXPECT_EQ(local.Form->Control<DBCtrls::TDBText>("PhotoName")->FieldText(), "photo-1.jpg");
  for (const char* photo : {"Photo", "GridPhoto"})
    EXPECT_TRUE(local.Form->Control<Zeldbjpg::TDBJPEGImage>(photo)->DataLink()->Active()) << photo;
  EXPECT_EQ(WaitForPixels(window, x11test::FormRgb(*local.Form)), 0);
  x11test::SendDeleteWindow(Server->Display(), window);
  EXPECT_EQ(program.Wait(20), 0) << program.Stderr();
  EXPECT_EQ(program.Stderr(), "zelcatalog: Not a JPEG file: starts with 0x67 0x61\n");
}

// zeljpeg's limits against hostile pictures, with its defaults and options: a record beyond them is
// refused before the work it asks for (a JPEG of 10,000 scans, a frame of 16385 x 16384 pixels, a
// photograph beyond --max-pixels), as a damaged record is, and the window opens and closes.
TEST_F(ZelcatalogWindow, TheRecordsAreDecodedWithinZeljpegsLimits) {
  const struct {
    const char* name;
    Bytes record;  // what record 2 holds (empty: the photograph)
    std::vector<std::string> options;
    std::string refusal;
  } cases[] = {
      {"scans.db", WithScans(TestSupport::Cjpeg(TestSupport::MakePhotoLike(64, 64), "-progressive"), 10000), {},
       "Scan number 101 exceeds the limit of 100 scans; raise --max-scans (0 for no limit)"},
      {"frame.db", WithFrameSize(TestSupport::Cjpeg(TestSupport::MakePhotoLike(8, 8), ""), 16385, 16384), {},
       "Image of 16385 x 16384 pixels exceeds the limit of 268435456 pixels; raise --max-pixels (0 for no limit)"},
      {"option.db", {}, {"--max-pixels", "4000"},
       "Image of 80 x 60 pixels exceeds the limit of 4000 pixels; raise --max-pixels (0 for no limit)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Catalogue catalogue(c.name, {{80, 60}, {80, 60}});
    if (!c.record.empty()) StoreBytes(catalogue.Database, 2, c.record);
    std::vector<std::string> args = {catalogue.Database};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Program program(args);
    const unsigned window = program.WaitForWindow(catalogue.Title());
    ASSERT_NE(window, 0u) << program.Stderr();
    EXPECT_TRUE(WaitForStderr(program, "zelcatalog: " + c.refusal + "\n")) << program.Stderr();
    x11test::SendDeleteWindow(Server->Display(), window);
    EXPECT_EQ(program.Wait(20), 0) << program.Stderr();
  }
}

// The window manager's close button (WM_DELETE_WINDOW), or another client destroying the window.
enum class CloseBy { DeleteMessage, Destroy };

// Deriving from both classes gives the test the X server of the window fixture and the way of
// closing as its parameter.
class ZelcatalogClose : public ZelcatalogWindow, public ::testing::WithParamInterface<CloseBy> {};

TEST_P(ZelcatalogClose, ClosingTheWindowEndsTheProgramWithExitStatusZero) {
  Catalogue catalogue("close.db", {{80, 60}});
  Program program({catalogue.Database});
  const unsigned window = program.WaitForWindow(catalogue.Title());
  ASSERT_NE(window, 0u) << program.Stderr();
  if (GetParam() == CloseBy::DeleteMessage) x11test::SendDeleteWindow(Server->Display(), window);
  else x11test::Run("xdotool windowclose " + std::to_string(window));
  EXPECT_EQ(program.Wait(20), 0) << program.Stderr();
  EXPECT_EQ(program.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Ways, ZelcatalogClose, ::testing::Values(CloseBy::DeleteMessage, CloseBy::Destroy),
                         [](const ::testing::TestParamInfo<CloseBy>& param) {
                           // The returned word becomes the end of the test's name, as in
                           // Ways/ZelcatalogClose.ClosingTheWindowEndsTheProgramWithExitStatusZero/Destroy.
                           // GoogleTest needs these names to be unique and without spaces or
                           // punctuation.
                           return std::string(param.param == CloseBy::Destroy ? "Destroy" : "DeleteMessage");
                         });

// The design-time host reads the same text as the program (its class is the program's own, so the
// host designs it as a form and keeps its handlers' names) and renders it.
TEST(ZelcatalogDesignHost, RendersTheProgramsFormText) {
  TestSupport::TempDir dir;
  const std::string base = ShellQuote(ZELDESIGN_PROGRAM) + " ";
  std::string written;
  ASSERT_EQ(TestSupport::Run(base + "check " + ShellQuote(ZELJPGC4_FILE) + " " + ShellQuote(ZEL_CATALOGUE_FORM) +
                                 " 2>" + ShellQuote(dir.File("err")),
                             &written),
            0)
      << std::string(TestSupport::ReadFile(dir.File("err")).begin(), TestSupport::ReadFile(dir.File("err")).end());
  EXPECT_EQ(written.rfind("object CatalogueForm: TCatalogueForm\n", 0), 0u) << written;
  std::string version;
  EXPECT_EQ(TestSupport::Run(base + "--version", &version), 0);
  EXPECT_EQ(version, std::string("zeldesign ") + ZELCATALOG_VERSION + "\n");
  const std::string png = dir.File("form.png");
  ASSERT_EQ(TestSupport::Run(base + "render " + ShellQuote(ZELJPGC4_FILE) + " " + ShellQuote(ZEL_CATALOGUE_FORM) + " " +
                             ShellQuote(png)),
            0);
  std::string ppm;
  ASSERT_EQ(TestSupport::Run("pngtopnm " + ShellQuote(png), &ppm), 0);
  const Image image = TestSupport::DecodePnm(Bytes(ppm.begin(), ppm.end()));
  Zelcatalog::TCatalogueForm* form = nullptr;
  Forms::Application()->CreateForm(form);
  const std::unique_ptr<Zelcatalog::TCatalogueForm> owned(form);
  EXPECT_EQ(image.width, form->ClientWidth());
  EXPECT_EQ(image.height, form->ClientHeight());
}

}  // namespace
}  // namespace CatalogueTest
