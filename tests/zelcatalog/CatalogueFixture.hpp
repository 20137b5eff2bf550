// What the zelcatalog tests share: a catalogue made the way a user makes one (photographs encoded by
// cjpeg, put in by `zeljpeg import`), the program run in a process of its own on the test's X
// server, and the same form built in the test's process (headless) to learn what it should show.
#pragma once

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

// A catalogue database `name` in a folder of its own, table photos, one record per image in order
// (record ids 1, 2, ...; names photo-1.jpg, ...); each image is photo-like with a seed of its own.
struct Catalogue {
  Catalogue(const std::string& name, const std::vector<std::pair<int, int>>& sizes);
  TestSupport::TempDir Dir;
  std::string Database;
  std::vector<Image> Originals;  // what cjpeg was given
  std::vector<Bytes> Jpegs;      // what the table holds, record by record
};

// The record's image as stored now (sqlite3 writes the BLOB out), decoded by djpeg.
Image StoredImage(const std::string& database, int id);
// The number of bytes of the record's image field, or -1 when it is NULL.
long long StoredSize(const std::string& database, int id);

// zelcatalog with `args`, started in a process of its own (standard output and error kept).
class Program {
 public:
  explicit Program(const std::vector<std::string>& args);
  ~Program();  // a program still running is killed
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The window titled `title`, once it is there (0 when it does not come within 20 s or the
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
  std::unique_ptr<PhotoCatalogue::Catalogue> Catalogue;
  Zelcatalog::TCatalogueForm* Form = nullptr;
};

// Polls until the window shows exactly `expected` (RGB rows as x11test::FormRgb gives them); the
// number of pixels that still differ after 10 s (0: it showed them).
long long WaitForPixels(unsigned window, const std::vector<unsigned char>& expected);

// The centre of `control` in the form's client coordinates.
std::pair<int, int> CentreOf(const Controls::TControl& control);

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

}  // namespace CatalogueTest
