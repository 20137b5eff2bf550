// What the zelcatalog tests share: a catalogue made the way a user makes one (photographs encoded by
// cjpeg, put in by `zeljpeg import`), the program run in a process of its own on the test's X
// server, and the same form built in the test's process (headless) to learn what it should show.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "CatalogueForm.hpp"
#include "TestSupport.hpp"
#include "XServer.hpp"

namespace CatalogueTest {

using TestSupport::Bytes;
using TestSupport::Image;

// The engine of this run: the PostgreSQL server that libpq's environment names when
// ZEL_TEST_ENGINE is "postgresql" (ctest's zelcatalog_tests_postgresql, on a private cluster),
// SQLite files otherwise.
bool OnServer();

// A catalogue database `name` in a folder of its own (on a server: its table photos made anew),
// table photos, one record per image in order (record ids 1, 2, ...; names photo-1.jpg, ...); each
// image is photo-like with a seed of its own.
struct Catalogue {
  Catalogue(const std::string& name, const std::vector<std::pair<int, int>>& sizes);
  TestSupport::TempDir Dir;
  std::string Database;
  std::string Name;              // what the window's title and the report call it
  std::vector<Image> Originals;  // what cjpeg was given
  std::vector<Bytes> Jpegs;      // what the table holds, record by record
  std::string Title() const { return Name + " - photos"; }
  // The report zelcatalog writes by default when it runs in Dir: beside a database file, in the
  // working folder for a server.
  std::string ReportFile() const;
};

// Runs `sql` on `database` through the engine's own program (sqlite3 for a file, psql for a
// server): its output without the last line break. Throws when it fails. The program waits up to
// 5 s for a lock, as the catalogue programs do, since the window under test may be writing.
std::string Sql(const std::string& database, const std::string& sql);
// The declarations of a key and of a BLOB column on `database`'s engine.
std::string KeyColumn(const std::string& database);
std::string BlobType(const std::string& database);
// Empties table photos; the next record's key is 1 again.
void EmptyPhotos(const std::string& database);

// The record's image as stored now, byte for byte (empty for NULL, or when sqlite3 finds the file
// locked), and decoded by djpeg.
Bytes StoredBytes(const std::string& database, int id);
Image StoredImage(const std::string& database, int id);
// The number of bytes of the record's image field, or -1 when it is NULL.
long long StoredSize(const std::string& database, int id);
// Replaces the image of record `id` with `bytes`.
void StoreBytes(const std::string& database, int id, const Bytes& bytes);

// zelcatalog with `args`, started in a process of its own (standard output and error kept).
class Program {
 public:
  // In the working folder `folder` when one is given.
  explicit Program(const std::vector<std::string>& args, const std::string& folder = "");
  ~Program();  // a program still running is killed
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The window titled `title`, once it is there (0 when it does not come within 30 s or the
  // program ended).
  unsigned WaitForWindow(const std::string& title);
  // The exit status once the program ends within `seconds`; -1 when it does not (it is killed).
  int Wait(int seconds);
  std::string Stderr() const;

 private:
  pid_t FPid = -1;
  TestSupport::TempDir FDir;
};

// Runs zelcatalog to its end without a window (a refusal): exit status and standard error.
struct Result {
  int status = -1;
  std::string err;
};
Result RunToEnd(const std::vector<std::string>& args);

// The form the program shows for `database`, built in this process without windows.
struct LocalForm {
  explicit LocalForm(const std::string& database);
  ~LocalForm();
  TestSupport::TempDir Dir;
  std::string ReportFile;  // where Print writes: DB.pdf beside a file, in Dir for a server
  std::unique_ptr<PhotoCatalogue::Catalogue> Catalogue;
  Zelcatalog::TCatalogueForm* Form = nullptr;
};

// Polls until the window shows exactly `expected` (RGB rows as x11test::FormRgb gives them) in
// `area` (all of it when empty); the number of pixels there that still differ after 30 s (0: it
// showed them).
long long WaitForPixels(unsigned window, const std::vector<unsigned char>& expected, ZelPlatform::Graphics::TRect area = {});

// The control's rectangle in the form's client coordinates.
ZelPlatform::Graphics::TRect AreaOf(const ZelPlatform::Controls::TControl& control);

// Input as a user gives it, through the server (XTEST): a click of the first button at (x, y) of
// the window's client area; keys (xdotool's names, "ctrl+v") with the pointer over the window.
void Click(unsigned window, std::pair<int, int> at);
void Keys(unsigned window, const std::string& keys);

ZelPlatform::DBCtrls::TDBNavigator& NavigatorOf(Zelcatalog::TCatalogueForm& form);

// The centre of `control` in the form's client coordinates.
std::pair<int, int> CentreOf(const ZelPlatform::Controls::TControl& control);

// Whether `image` (RGB) appears at (x, y) of `shown` exactly.
bool ShowsAt(const x11test::TPixels& shown, const Image& image, int x, int y);
// Where `image` appears exactly in `shown`; (-1, -1) when nowhere.
std::pair<int, int> Find(const x11test::TPixels& shown, const Image& image);

// The largest difference of any sample, and the mean absolute difference, of two images of one size.
struct Error {
  int max = 0;
  double mean = 0;
};
Error Compare(const Image& a, const Image& b);

// Each test on an X server of its own (1024 x 768, 24 bits), skipped where xvfb cannot run.
class ZelcatalogWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = x11test::MissingPrograms(); !missing.empty())
      GTEST_SKIP() << "zelcatalog window tests skipped: " << missing
                   << " not found (Debian packages xvfb, xauth, x11-apps, netpbm and xdotool)";
    Server = std::make_unique<x11test::XServer>(24, true, 1024, 768);
  }
  void TearDown() override {
    if (Server) {
      EXPECT_TRUE(Server->Stop()) << "the X server is still running";
    }
  }
  std::unique_ptr<x11test::XServer> Server;
};

}  // namespace CatalogueTest
