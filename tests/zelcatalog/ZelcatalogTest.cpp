// zelcatalog: refusals of its command line; its window on an X server of the test's own, compared
// with the same form painted in the test's process; closing it; the form's text in the design host.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "CatalogueFixture.hpp"

namespace CatalogueTest {
namespace {

using TestSupport::ShellQuote;

// Each case runs the program to its end with one argument list and compares both the exit status
// and the whole of standard error. Status 2 goes with command lines refused as written, status 1
// with those refused because of the database, its tables or its fields.
TEST(ZelcatalogCommandLine, RefusalsNameTheirReasonAndExitStatus) {
  Catalogue catalogue("refusals.db", {{32, 24}});
  const std::string db = catalogue.Database;
  // This table has an image field but no name field, so the case that opens it gets past the image
  // field and is refused for the missing name.
  TestSupport::Run("sqlite3 " + ShellQuote(db) + " \"CREATE TABLE nameless (id INTEGER PRIMARY KEY, image BLOB)\"");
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
  // A mismatch in status also prints what the program wrote, and EXPECT rather than ASSERT lets
  // the remaining cases run after a failure.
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

// An empty display in the first row means that no --display option is passed, so neither the
// option nor the environment names a server. The second row names a display on which no server is
// expected to answer.
TEST(ZelcatalogCommandLine, WithoutAnXServerItSaysSoAndFails) {
  Catalogue catalogue("no-server.db", {{32, 24}});
  for (const auto& [display, err] :
       {std::pair{std::string(),
                  std::string("zelcatalog: Cannot open the X display: no display is named and DISPLAY is not set\n")},
        std::pair{std::string(":4711"),
                  std::string("zelcatalog: Cannot open the X display \":4711\": no X server answers\n")}}) {
    // Removing DISPLAY keeps a server named in the tester's own environment from being used, which
    // would open a window instead of giving the first message.
    std::string command = "env -u DISPLAY " + ShellQuote(ZELCATALOG_PROGRAM) + " " + ShellQuote(catalogue.Database);
    if (!display.empty()) command += " --display " + ShellQuote(display);
    std::string out;
    TestSupport::TempDir dir;
    // Standard error goes to a file in a fresh folder, so each round compares only the text of its
    // own run.
    const int status = TestSupport::Run(command + " 2>" + ShellQuote(dir.File("err")) + " </dev/null", &out);
    EXPECT_EQ(status, 1);
    const TestSupport::Bytes bytes = TestSupport::ReadFile(dir.File("err"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), err);
  }
}

TEST_F(ZelcatalogWindow, ShowsTheCatalogueFormTitledWithTheDatabasesName) {
  // Each size makes one record, in order: record 1 is the 200 x 150 photograph looked for below,
  // and the three sizes give the count in the status text.
  Catalogue catalogue("holiday.db", {{200, 150}, {120, 160}, {64, 48}});
  Program program({catalogue.Database});
  const unsigned window = program.WaitForWindow("holiday.db - photos");
  // Zero stands for no window, and ASSERT stops here because every later step needs the window's
  // id.
  ASSERT_NE(window, 0u) << program.Stderr();
  EXPECT_EQ(x11test::Run("xdotool getwindowname " + std::to_string(window)), "holiday.db - photos\n");

  // What the window shows is the form of the same text and data, painted here.
  LocalForm local(catalogue.Database);
  // The window can carry its title before it has finished painting, so the comparison waits for
  // the pixels to match. The snapshot for the size and photograph checks is taken only after that.
  EXPECT_EQ(WaitForPixels(window, x11test::FormRgb(*local.Form)), 0);
  const x11test::TPixels shown = x11test::WindowPixels(window);
  EXPECT_EQ(shown.Width, local.Form->ClientWidth());
  EXPECT_EQ(shown.Height, local.Form->ClientHeight());
  // The current record's photograph at its own size in the large image.
  EXPECT_NE(Find(shown, StoredImage(catalogue.Database, 1)).first, -1);
  // This reads the status text of the local form, not of the program. It speaks for the program's
  // window through the pixel comparison above.
  EXPECT_EQ(local.Form->StatusText(), "3 records in photos");

  x11test::SendDeleteWindow(Server->Display(), window);
  EXPECT_EQ(program.Wait(20), 0) << program.Stderr();
}

TEST_F(ZelcatalogWindow, ADamagedRecordIsReportedOnceAndTheWindowStillCloses) {
  Catalogue catalogue("damaged.db", {{80, 60}, {80, 60}, {80, 60}});
  // The four bytes begin as a JPEG datastream does but hold no image, so the record is still a
  // filled BLOB and fails only when it is decoded. Records 1 and 3 stay intact around it.
  TestSupport::Run("sqlite3 " + ShellQuote(catalogue.Database) +
                   " \"UPDATE photos SET image = X'FFD8FFE0' WHERE id = 2\"");
  Program program({catalogue.Database});
  const unsigned window = program.WaitForWindow("damaged.db - photos");
  ASSERT_NE(window, 0u) << program.Stderr();
  std::this_thread::sleep_for(std::chrono::seconds(1));  // a loop that failed at every turn would print on
  x11test::SendDeleteWindow(Server->Display(), window);
  EXPECT_EQ(program.Wait(20), 0) << program.Stderr();
  const std::string err = program.Stderr();
  const std::string failure = "zelcatalog: JPEG datastream contains no image\n";
  EXPECT_NE(err.find(failure), std::string::npos) << err;
  // Equal first and last positions mean the message occurs exactly once. The check before it is
  // needed, because for a missing message both searches return npos and this one would pass.
  EXPECT_EQ(err.find(failure), err.rfind(failure)) << err;
}

// The window manager's close button (WM_DELETE_WINDOW), or another client destroying the window.
enum class CloseBy { DeleteMessage, Destroy };

// Deriving from both classes gives the test the X server of the window fixture and the way of
// closing as its parameter.
class ZelcatalogClose : public ZelcatalogWindow, public ::testing::WithParamInterface<CloseBy> {};

TEST_P(ZelcatalogClose, ClosingTheWindowEndsTheProgramWithExitStatusZero) {
  Catalogue catalogue("close.db", {{80, 60}});
  Program program({catalogue.Database});
  const unsigned window = program.WaitForWindow("close.db - photos");
  ASSERT_NE(window, 0u) << program.Stderr();
  if (GetParam() == CloseBy::DeleteMessage) x11test::SendDeleteWindow(Server->Display(), window);
  else x11test::Run("xdotool windowclose " + std::to_string(window));
  EXPECT_EQ(program.Wait(20), 0) << program.Stderr();
  // An empty standard error matters most for Destroy, where the window vanishes without the
  // program being asked: it must end without complaining about a window that is gone.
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
  // rfind with position 0 can match only at the very start, so this tests that the text begins
  // with the form's header line.
  EXPECT_EQ(written.rfind("object CatalogueForm: TCatalogueForm\n", 0), 0u) << written;
  const std::string png = dir.File("form.png");
  ASSERT_EQ(TestSupport::Run(base + "render " + ShellQuote(ZELJPGC4_FILE) + " " + ShellQuote(ZEL_CATALOGUE_FORM) + " " +
                             ShellQuote(png)),
            0);
  std::string ppm;
  // The PNG is turned into a PNM stream first because the decoder used on the next line reads that
  // format.
  ASSERT_EQ(TestSupport::Run("pngtopnm " + ShellQuote(png), &ppm), 0);
  const Image image = TestSupport::DecodePnm(Bytes(ppm.begin(), ppm.end()));
  Zelcatalog::TCatalogueForm* form = nullptr;
  // The expected size comes from the program's own form class created in this process, not from
  // fixed numbers, so a change of the form's size needs no change here.
  Forms::Application()->CreateForm(form);
  const std::unique_ptr<Zelcatalog::TCatalogueForm> owned(form);
  EXPECT_EQ(image.width, form->ClientWidth());
  EXPECT_EQ(image.height, form->ClientHeight());
}

}  // namespace
}  // namespace CatalogueTest
