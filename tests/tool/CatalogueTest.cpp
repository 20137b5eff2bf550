// zeljpeg import, show, set and report, run as a program on real SQLite files: the stored bytes
// read back with sqlite3, shown records against djpeg, reports read with poppler's tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ToolFixture.hpp"

namespace {

using TestSupport::Bytes;
using TestSupport::Image;
using TestSupport::ShellQuote;
using ToolFixture::Result;
using ToolFixture::Zeljpeg;

// Runs a shell command and returns its output without trailing newlines and spaces, so that
// expectations can be plain words. A nonzero status marks the test as failed, but the output is
// still returned and the test goes on.
std::string Capture(const std::string& command) {
  std::string out;
  const int status = TestSupport::Run(command, &out);
  EXPECT_EQ(status, 0) << command;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Gives a test its own temporary folder with a database path inside it; the file itself appears
// with the first import. Photo and Put make input files, Run and MustRun start the program, and
// Sql and Stored look at the database through the sqlite3 shell, independently of the program
// under test.
class ZeljpegCatalogue : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const Bytes& bytes) {
    const std::string file = dir.File(name);
    TestSupport::WriteFile(file, bytes);
    return file;
  }
  std::string Photo(const std::string& name, int width, int height, std::uint32_t seed, const std::string& args = "") {
    return Put(name, TestSupport::Cjpeg(TestSupport::MakePhotoLike(width, height, 3, seed), args));
  }
  Result Run(const std::string& args) { return Zeljpeg(args + " --quiet"); }
  void MustRun(const std::string& args) {
    const Result r = Run(args);
    // ASSERT_EQ returns from this helper only. The calling test carries on after a failure, so
    // later expectations may fail as a consequence of the first.
    ASSERT_EQ(r.status, 0) << args << "\n" << r.err;
  }
  std::string Sql(const std::string& sql) { return Capture("sqlite3 " + ShellQuote(db) + " " + ShellQuote(sql)); }
  Bytes Stored(int id, const std::string& field = "image") {
    const std::string out = dir.File("stored.bin");
    // The file name is reused from call to call. Without the removal, a query that finds no row
    // would leave the previous blob in place to be taken for this one; now it yields empty bytes.
    std::filesystem::remove(out);
    // The single quotes around the path serve as an SQL string literal here, and Sql then quotes
    // the whole statement once more for the shell.
    Sql("SELECT writefile(" + ShellQuote(out).replace(0, 1, "'").replace(ShellQuote(out).size() - 1, 1, "'") + ", " +
        field + ") FROM photos WHERE id = " + std::to_string(id));
    return std::filesystem::exists(out) ? TestSupport::ReadFile(out) : Bytes{};
  }
  static double MeanDifference(const Image& a, const Image& b) {
    // 255 is the largest difference two samples can have, so pictures of unequal size count as
    // entirely different, and the loop below can index both arrays safely by one size.
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / static_cast<double>(a.pixels.size());
  }

  // How far the decoded `jpeg` is from what cjpeg makes of `image` at `quality`, decoded: the same
  // compression of the same pixels gives 0.
  static double FromCjpeg(const Bytes& jpeg, const Image& image, int quality) {
    // Both sides are decoded by the same djpeg, so a difference can come only from the
    // compression. Comparing pixels instead of bytes leaves room for JPEG files that differ merely
    // in their markers or entropy coding.
    return MeanDifference(TestSupport::DecodePnm(TestSupport::Djpeg(jpeg, "-ppm")),
                          TestSupport::DecodePnm(TestSupport::Djpeg(
                              TestSupport::Cjpeg(image, "-quality " + std::to_string(quality)), "-ppm")));
  }

  // Must stay ahead of db, whose initialiser calls dir.File: members are initialised in the order
  // of their declaration.
  TestSupport::TempDir dir;
  std::string db = dir.File("catalogue.db");
};

// Covers both ways into the table: JPEG files are stored as they are, even a progressive one,
// while a bitmap is compressed with the options given.
TEST_F(ZeljpegCatalogue, ImportStoresJpegFilesByteForByteAndCompressesOtherPictures) {
  const std::string a = Photo("a.jpg", 64, 48, 1), b = Photo("b.jpg", 40, 30, 2, "-progressive");
  const Image bitmapPixels = TestSupport::MakePhotoLike(32, 24, 3, 3);
  const std::string bmp = Put("c.bmp", ToolFixture::Bitmap24(bitmapPixels));
  MustRun("import " + db + " photos " + a + " " + b + " " + bmp + " --quality 95");

  EXPECT_EQ(Sql("SELECT sql FROM sqlite_master WHERE name = 'photos'"),
            "CREATE TABLE \"photos\" (id INTEGER PRIMARY KEY, \"name\" TEXT, \"image\" BLOB)");
  // The ids follow the order of the arguments, which the Stored calls in these tests rely on, and
  // the name is the file name without its folder.
  EXPECT_EQ(Sql("SELECT group_concat(id || ':' || name, ' ') FROM photos"), "1:a.jpg 2:b.jpg 3:c.bmp");
  EXPECT_TRUE(Stored(1) == TestSupport::ReadFile(a));
  EXPECT_TRUE(Stored(2) == TestSupport::ReadFile(b));
  EXPECT_EQ(FromCjpeg(Stored(3), bitmapPixels, 95), 0) << "the pasted bitmap, compressed at quality 95";

  // A second import appends to the existing table; the encode options reach the compressor.
  MustRun("import " + db + " photos " + bmp + " --quality 20");
  // Record 4 exists only if the second import added to the three rows. It holds the same bitmap as
  // record 3, so the smaller size comes from quality 20 against 95.
  EXPECT_LT(Stored(4).size(), Stored(3).size());
}

// The reader keeps its memory from file to file: a pipe, which tells no size and outgrows the
// reader's first block, a larger file after it, and a smaller one after that are each stored whole.
TEST_F(ZeljpegCatalogue, ImportStoresEachFileWholeWhateverItsSizeOrKind) {
  const std::string piped = Photo("piped.jpg", 320, 240, 1), large = Photo("large.jpg", 640, 480, 2);
  const std::string small = Photo("small.jpg", 16, 16, 3);
  // Guards the premise of the test: the piped file must be larger than 12288 bytes, or it would
  // not make the reader's memory grow.
  ASSERT_GT(TestSupport::ReadFile(piped).size(), 3 * 4096u);
  // The last argument supplies standard input, which the program then opens by name as /dev/stdin,
  // ahead of two ordinary files.
  const Result r = Zeljpeg("import --quiet " + db + " photos /dev/stdin " + large + " " + small, piped);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Stored(1) == TestSupport::ReadFile(piped));
  EXPECT_TRUE(Stored(2) == TestSupport::ReadFile(large));
  EXPECT_TRUE(Stored(3) == TestSupport::ReadFile(small));
}

// The broken file stands between two good ones: the first must stay in the table and the third
// must not be reached, hence one row and the count 1 of 3.
TEST_F(ZeljpegCatalogue, AFailingFileIsNamedAndEveryFileBeforeItStays) {
  const std::string a = Photo("a.jpg", 16, 16, 1);
  const std::string bad = Put("bad.bmp", Bytes{'B', 'M', 1, 2, 3});
  const Result r = Run("import " + db + " photos " + a + " " + bad + " " + a);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.bmp: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(1 of 3 files imported)"), std::string::npos) << r.err;
  EXPECT_EQ(Sql("SELECT count(*) FROM photos"), "1");
  EXPECT_EQ(Sql("PRAGMA integrity_check"), "ok");
}

// A file whose post fails inside a batch (a trigger of the table refuses it) is undone alone: the
// files before it in the same transaction are kept.
TEST_F(ZeljpegCatalogue, AFileFailingInsideABatchIsUndoneAloneAndTheBatchKept) {
  const std::string a = Photo("a.jpg", 16, 16, 1), b = Photo("b.jpg", 16, 16, 2), refused = Photo("refused.jpg", 8, 8, 3);
  Sql("CREATE TABLE photos (id INTEGER PRIMARY KEY, name TEXT, image BLOB);"
      "CREATE TRIGGER refuse BEFORE INSERT ON photos WHEN NEW.name = 'refused.jpg' "
      "BEGIN SELECT RAISE(ABORT, 'refused by the trigger'); END");
  const Result r = Run("import " + db + " photos " + a + " " + b + " " + refused + " " + a + " --batch 10");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("refused.jpg: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("refused by the trigger"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(2 of 4 files imported)"), std::string::npos) << r.err;
  EXPECT_EQ(Sql("SELECT group_concat(name, ' ') FROM photos"), "a.jpg b.jpg");
  EXPECT_TRUE(Stored(2) == TestSupport::ReadFile(b));
  EXPECT_EQ(Sql("PRAGMA integrity_check"), "ok");
}

// A new database gets its table in the first batch's transaction: killed while it waits for its
// first file (a named pipe, opened here once the import reads it), the import leaves an empty
// database, sound, in which the next import makes the table.
TEST_F(ZeljpegCatalogue, ANewDatabasesTableIsCommittedWithTheFirstBatch) {
  const std::string fifo = dir.File("first.jpg");
  ASSERT_EQ(TestSupport::Run("mkfifo " + ShellQuote(fifo)), 0);
  TestSupport::Run("timeout 60 bash -c " +
                   ShellQuote("(" + std::string(ZELJPEG_PROGRAM) + " import --quiet " + ShellQuote(db) + " photos " +
                              ShellQuote(fifo) + " & pid=$!; exec 3>" + ShellQuote(fifo) +
                              "; kill -KILL $pid; wait $pid) >/dev/null 2>&1"));
  ASSERT_TRUE(std::filesystem::exists(db));
  EXPECT_EQ(Sql("SELECT count(*) FROM sqlite_master"), "0");
  EXPECT_EQ(Sql("PRAGMA integrity_check"), "ok");
  const std::string photo = Photo("a.jpg", 40, 30, 3);
  MustRun("import " + db + " photos " + photo);
  EXPECT_EQ(Sql("SELECT count(*) FROM photos"), "1");
}

// An import killed at any moment (SIGKILL: nothing of the program runs) loses at most the batch it
// had not committed: the table holds the first files given, each whole, in order, and the next
// import works. The moments are random over the time a whole import takes.
TEST_F(ZeljpegCatalogue, AnImportKilledAtAnyMomentKeepsEveryCommittedBatchWhole) {
  std::vector<std::string> files;
  std::vector<Bytes> bytes;
  std::string list;
  for (int i = 0; i < 8; ++i) {
    files.push_back(Photo("k" + std::to_string(i) + ".jpg", 320, 240, static_cast<std::uint32_t>(40 + i)));
    bytes.push_back(TestSupport::ReadFile(files.back()));
  }
  constexpr int kFiles = 400;
  for (int i = 0; i < kFiles; ++i) list += " " + files[static_cast<std::size_t>(i % 8)];
  const std::string command = std::string(ZELJPEG_PROGRAM) + " import --quiet --batch 7 " + db + " photos" + list;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(TestSupport::Run(command), 0);
  const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(Sql("SELECT count(*) FROM photos"), std::to_string(kFiles));

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  // A round that finished before its kill shrinks the window to that moment, so a loaded machine
  // (a first run much slower than the rounds) still gets rounds killed midway.
  double window = whole;
  int interrupted = 0;
  for (int round = 0; round < 8; ++round) {
    std::filesystem::remove(db);
    const double delay = std::uniform_real_distribution<double>(0, window)(random);
    TestSupport::Run("(" + command + " & pid=$!; sleep " + std::to_string(delay) +
                     "; kill -KILL $pid; wait $pid) >/dev/null 2>&1");
    const std::string context = "seed " + std::to_string(seed) + ", killed after " + std::to_string(delay) + " s";
    if (!std::filesystem::exists(db)) continue;  // killed before it made the file
    if (Sql("SELECT count(*) FROM sqlite_master WHERE name = 'photos'") == "0") continue;  // killed before the table
    const std::string rows = Sql("SELECT count(*) FROM photos");
    const int n = std::stoi(rows);
    interrupted += n < kFiles;
    if (n == kFiles) window = delay;
    // A batch is also committed once it is a second old: before a second no batch can be, so the
    // table holds whole batches of 7; later only the records' wholeness below is certain.
    if (delay < 1.0) {
      EXPECT_TRUE(n % 7 == 0 || n == kFiles) << context << ": " << n << " rows, not whole batches";
    }
    EXPECT_EQ(Sql("PRAGMA integrity_check"), "ok") << context;
    EXPECT_EQ(Sql("SELECT count(*) FROM photos WHERE id NOT BETWEEN 1 AND " + rows), "0") << context;
    const std::string stored = dir.File("stored");
    std::filesystem::remove_all(stored);
    std::filesystem::create_directory(stored);
    Sql("SELECT count(writefile('" + stored + "/' || id, image)) FROM photos");
    for (int id = 1; id <= n; ++id)
      ASSERT_TRUE(TestSupport::ReadFile(stored + "/" + std::to_string(id)) == bytes[static_cast<std::size_t>((id - 1) % 8)])
          << context << ", record " << id;
    MustRun("import " + db + " photos " + files[0]);
    EXPECT_EQ(Sql("SELECT count(*) FROM photos"), std::to_string(n + 1)) << context;
  }
  EXPECT_GT(interrupted, 0) << "no round was killed midway (seed " << seed << ")";
}

TEST_F(ZeljpegCatalogue, ShowPaintsTheRecordsPixelsAsDjpegDecodesThem) {
  const std::string a = Photo("a.jpg", 64, 48, 1), b = Photo("b.jpg", 50, 34, 2);
  MustRun("import " + db + " photos " + a + " " + b);
  const std::string out = dir.File("shown.bmp");
  MustRun("show " + db + " photos " + out + " --id 2 --display 24");
  const auto shown = TestSupport::ParseBitmapFile(TestSupport::ReadFile(out));
  const auto reference = TestSupport::ParseBitmapFile(TestSupport::Djpeg(TestSupport::ReadFile(b), "-bmp"));
  EXPECT_EQ(ToolFixture::SameColours(shown, reference), "");

  // Without --id the first record; PNG by the name; a grid page of copies.
  MustRun("show " + db + " photos " + dir.File("first.png"));
  EXPECT_EQ(Capture("file -b " + dir.File("first.png")).substr(0, 24), "PNG image data, 64 x 48,");
  MustRun("show " + db + " photos " + dir.File("grid.png") + " --grid 3x2 --size 80x60");
  EXPECT_EQ(Capture("file -b " + dir.File("grid.png")).substr(0, 25), "PNG image data, 240 x 120");

  // --png-level changes the file's size, never its pixels.
  MustRun("show " + db + " photos " + dir.File("stored.png") + " --png-level 0");
  MustRun("show " + db + " photos " + dir.File("smallest.png") + " --png-level 9");
  EXPECT_GT(std::filesystem::file_size(dir.File("stored.png")), std::filesystem::file_size(dir.File("smallest.png")));
  EXPECT_EQ(Capture("pngtopnm " + dir.File("stored.png") + " | md5sum"),
            Capture("pngtopnm " + dir.File("smallest.png") + " | md5sum"));
  EXPECT_EQ(Capture("pngtopnm " + dir.File("first.png") + " | md5sum"),
            Capture("pngtopnm " + dir.File("smallest.png") + " | md5sum"));
}

// --grid --id K: the page starts at record K (the last page when fewer records follow it). Each
// record's photograph is one flat grey; a page's panels are told apart by the colour that a page of
// one panel gives each record.
TEST_F(ZeljpegCatalogue, AGridPageStartsAtTheRecordGiven) {
  std::string files;
  for (int id = 1; id <= 10; ++id) {
    Image flat{32, 24, 1, Bytes(32 * 24, static_cast<std::uint8_t>(20 * id))};
    files += " " + Put("p" + std::to_string(id) + ".jpg", TestSupport::Cjpeg(flat, "-quality 95 -grayscale"));
  }
  MustRun("import " + db + " photos" + files);
  auto colours = [&](const std::string& args, int panels) {
    const std::string out = dir.File("page.bmp");
    MustRun("show " + db + " photos " + out + " --size 32x24 --display 24 " + args);
    const auto shown = TestSupport::ParseBitmapFile(TestSupport::ReadFile(out));
    std::vector<std::uint32_t> found;
    for (int panel = 0; panel < panels; ++panel) found.push_back(shown.PixelBGR(16 + 32 * (panel % 2), 12 + 24 * (panel / 2)));
    return found;
  };
  std::vector<std::uint32_t> colourOf(11);
  for (int id = 1; id <= 10; ++id) colourOf[id] = colours("--grid 1x1 --id " + std::to_string(id), 1)[0];
  auto page = [&](const std::string& args) {
    std::string ids;
    for (std::uint32_t colour : colours("--grid 2x2 " + args, 4)) {
      const auto at = std::find(colourOf.begin() + 1, colourOf.end(), colour);
      ids += (ids.empty() ? "" : " ") + (at == colourOf.end() ? "?" : std::to_string(at - colourOf.begin()));
    }
    return ids;
  };
  EXPECT_EQ(page(""), "1 2 3 4");
  EXPECT_EQ(page("--id 1"), "1 2 3 4");
  EXPECT_EQ(page("--id 5"), "5 6 7 8");
  EXPECT_EQ(page("--id 7"), "7 8 9 10");
  EXPECT_EQ(page("--id 9"), "7 8 9 10");
  EXPECT_EQ(page("--id 10"), "7 8 9 10");
}

TEST_F(ZeljpegCatalogue, SetReplacesAnImageThroughPasteAndClearRemovesIt) {
  const std::string a = Photo("a.jpg", 32, 32, 1), b = Photo("b.jpg", 32, 32, 2);
  MustRun("import " + db + " photos " + a + " " + b);
  const Image replacement = TestSupport::MakePhotoLike(24, 20, 3, 9);
  MustRun("set " + db + " photos --id 1 " + Put("new.bmp", ToolFixture::Bitmap24(replacement)) + " --quality 95");
  EXPECT_EQ(FromCjpeg(Stored(1), replacement, 95), 0);
  MustRun("set " + db + " photos --id 2 --clear");
  // quote() spells out NULL. A plain SELECT would print nothing for NULL and for an empty blob
  // alike, and the two could not be told apart.
  EXPECT_EQ(Sql("SELECT quote(image) FROM photos WHERE id = 2"), "NULL");
  EXPECT_EQ(Sql("SELECT name FROM photos WHERE id = 2"), "b.jpg") << "only the image changes";
}

TEST_F(ZeljpegCatalogue, ReportPrintsEveryRecordOnPagesOfTheGivenSize) {
  std::vector<std::string> files;
  for (int i = 0; i < 7; ++i) files.push_back(Photo("p" + std::to_string(i) + ".jpg", 64, 48, 10 + i));
  std::string list;
  for (const auto& f : files) list += " " + f;
  MustRun("import " + db + " photos" + list);
  const std::string pdf = dir.File("report.pdf");
  MustRun("report " + db + " photos " + pdf + " --per-page 3 --title Holidays");
  // Seven records at three to a page fill pages of 3, 3 and 1.
  EXPECT_EQ(Capture("pdfinfo " + pdf + " | sed -n 's/^Pages: *//p'"), "3");
  EXPECT_EQ(Capture("pdfinfo " + pdf + " | sed -n 's/^Title: *//p'"), "Holidays");
  // pdfimages -list starts with two heading rows, so tail begins at the third and wc counts one
  // row per image.
  EXPECT_EQ(Capture("pdfimages -list " + pdf + " | tail -n +3 | wc -l"), "7");
  // grep -o puts each match on a row of its own, so captions that pdftotext sets side by side are
  // still counted one by one.
  EXPECT_EQ(Capture("pdftotext " + pdf + " - | grep -o 'p[0-9]\\.jpg' | wc -l"), "7") << "the caption of each record";
}

// Each photograph keeps its proportions in its box and is printed at no more than the resolution
// asked for (300 by default): the same number of pixels per inch across and down, the pixels of the
// photograph's shape, and as many as that resolution allows where the photograph has more.
TEST_F(ZeljpegCatalogue, ReportKeepsEachPhotographsProportionsAtNoMoreThanTheResolution) {
  const std::string portrait = Photo("portrait.jpg", 480, 640, 1), landscape = Photo("wide.jpg", 2400, 1800, 2);
  MustRun("import " + db + " photos " + portrait + " " + landscape);
  for (const auto& [option, dpi] : std::vector<std::pair<std::string, double>>{{"", 300}, {" --dpi 150", 150}}) {
    const std::string pdf = dir.File("report.pdf");
    MustRun("report " + db + " photos " + pdf + option);
    EXPECT_EQ(Capture("pdfinfo " + pdf + " | sed -n 's/^Pages: *//p'"), "1");
    // pdfimages -list: page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
    std::istringstream lines(Capture("pdfimages -list " + pdf + " | tail -n +3"));
    std::string line;
    int images = 0;
    const double shapes[] = {480.0 / 640, 2400.0 / 1800};
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string page, num, type, color, comp, bpc, enc, interp, object, id;
      double width = 0, height = 0, xppi = 0, yppi = 0;
      fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object >> id >> xppi >>
          yppi;
      ASSERT_LT(images, 2) << line;
      SCOPED_TRACE(line + option);
      EXPECT_NEAR(xppi / yppi, 1.0, 0.01);
      EXPECT_NEAR(width / height, shapes[images], 0.01 * shapes[images]);
      EXPECT_LE(xppi, dpi);
      EXPECT_LE(yppi, dpi);
      EXPECT_GE(yppi, 0.98 * dpi) << "both photographs have more pixels than the resolution asks for";
      ++images;
    }
    EXPECT_EQ(images, 2);
  }
  EXPECT_EQ(Run("report " + db + " photos " + dir.File("r.pdf") + " --dpi 601").status, 2);
}

TEST_F(ZeljpegCatalogue, DamagedRecordsAreNamedAndSkippedOnlyWhenAsked) {
  const std::string a = Photo("a.jpg", 32, 32, 1);
  // The second file is just a start-of-image marker and an empty APP0 segment. The import is
  // expected to take it, so the damage comes to light only when record 2 is decoded.
  MustRun("import " + db + " photos " + a + " " + Put("broken.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 2}) + " " + a);
  const std::string pdf = dir.File("r.pdf");
  Result r = Run("report " + db + " photos " + pdf);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("zeljpeg: record 2: "), std::string::npos) << r.err;
  // The good record 1 comes before the damaged one, yet a failed report must not leave a partial
  // PDF behind.
  EXPECT_FALSE(std::filesystem::exists(pdf));
  r = Run("report " + db + " photos " + pdf + " --skip-damaged");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("1 damaged record skipped"), std::string::npos) << r.err;
  EXPECT_EQ(Capture("pdfimages -list " + pdf + " | tail -n +3 | wc -l"), "2");

  // A grid fails on the damaged record unless told to skip it, and asking for that very record by
  // --id fails too.
  EXPECT_EQ(Run("show " + db + " photos " + dir.File("g.png") + " --grid 2x2").status, 1);
  EXPECT_EQ(Run("show " + db + " photos " + dir.File("g.png") + " --grid 2x2 --skip-damaged").status, 0);
  EXPECT_EQ(Run("show " + db + " photos " + dir.File("one.png") + " --id 2").status, 1);
}

// The first panel of a grid is the control itself, which loads its record's image as it is bound:
// damaged, it is named, or with --skip-damaged left blank as any other panel is.
TEST_F(ZeljpegCatalogue, ADamagedFirstPanelOfAGridIsSkippedOnlyWhenAsked) {
  const std::string a = Photo("a.jpg", 32, 32, 1);
  MustRun("import " + db + " photos " + a + " " + a);
  Sql("UPDATE photos SET image = CAST('not jpeg' AS BLOB) WHERE id = 1");
  const std::string png = dir.File("g.png");
  Result r = Run("show " + db + " photos " + png + " --grid 2x1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zeljpeg: record 1: Not a JPEG file: starts with 0x6e 0x6f\n");
  r = Run("show " + db + " photos " + png + " --grid 2x1 --skip-damaged --size 32x32");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "zeljpeg: warning: record 1 skipped: Not a JPEG file: starts with 0x6e 0x6f\n");
  // The second panel holds record 2 as djpeg decodes it; the first is blank.
  std::string ppm;
  ASSERT_EQ(TestSupport::Run("pngtopnm " + ShellQuote(png), &ppm), 0);
  const Image grid = TestSupport::DecodePnm(Bytes(ppm.begin(), ppm.end()));
  const Image stored = TestSupport::DecodePnm(TestSupport::Djpeg(Stored(2), "-ppm"));
  ASSERT_EQ(grid.width, 64);
  std::set<std::array<unsigned char, 3>> firstPanel;
  double difference = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * 64 + static_cast<std::size_t>(x)) * 3;
      firstPanel.insert({grid.pixels[at], grid.pixels[at + 1], grid.pixels[at + 2]});
      for (std::size_t i = 0; i < 3; ++i)
        difference += std::abs(int(grid.pixels[at + 32 * 3 + i]) - int(stored.pixels[(static_cast<std::size_t>(y) * 32 + x) * 3 + i]));
    }
  EXPECT_EQ(firstPanel.size(), 1u);
  EXPECT_EQ(difference, 0);
}

// What the commands say names what the user can change: the option of a limit (as a failure does)
// in the warning of a damaged record skipped, the metafile bound that stopped a post, and the file
// that holds no picture.
TEST_F(ZeljpegCatalogue, MessagesNameTheOptionOrTheFile) {
  MustRun("import " + db + " photos " + Photo("a.jpg", 32, 32, 1) + " " + Photo("b.jpg", 32, 32, 2));
  const Bytes before = Stored(2);
  const std::string limit = "Image of 32 x 32 pixels exceeds the limit of 1000 pixels; raise --max-pixels (0 for no limit)";
  Result r = Run("report " + db + " photos " + dir.File("r.pdf") + " --max-pixels 1000");
  EXPECT_EQ(r.err, "zeljpeg: record 1: " + limit + "\n");
  r = Run("report " + db + " photos " + dir.File("r.pdf") + " --max-pixels 1000 --skip-damaged");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "zeljpeg: warning: record 1 skipped: " + limit + "\nzeljpeg: warning: record 2 skipped: " + limit +
                       "\nzeljpeg: 2 damaged records skipped\n");
  r = Run("show " + db + " photos " + dir.File("g.png") + " --grid 2x1 --size 16x16 --skip-damaged --max-pixels 1000");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("zeljpeg: warning: record 2 skipped: " + limit + "\n"), std::string::npos) << r.err;

  // A polygon of more points than --max-path-points, rendered when the record is posted.
  const std::string polygon = Put("polygon.emf", ToolFixture::HostileMetafile(0, 2000));
  r = Run("set " + db + " photos --id 2 --max-path-points 1000 " + polygon);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "zeljpeg: Metafile playback stopped: a figure or path of 2000 points exceeds the limit of 1000 points; "
            "raise --max-path-points (0 for no limit)\n");
  const std::string empty = Put("empty.png", Bytes{});
  r = Run("set " + db + " photos --id 2 " + empty);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zeljpeg: " + empty + " is an empty file, not a picture\n");
  EXPECT_EQ(Stored(2), before) << "the record stays as it was";
}

TEST_F(ZeljpegCatalogue, RefusalsNameWhatIsWrong) {
  MustRun("import " + db + " photos " + Photo("a.jpg", 16, 16, 1));
  Sql("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)");
  const std::string out = dir.File("out.png");
  const std::string missing = dir.File("missing.db");
  struct Case {
    std::string args;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"show " + missing + " photos " + out, 1, "database '" + missing + "' does not exist"},
      {"show " + db + " albums " + out, 1, "table 'albums' is not in database '" + db + "'"},
      {"show " + db + " photos " + out + " --field picture", 1, "table 'photos' has no field 'picture'"},
      {"show " + db + " photos " + out + " --field name", 1, "name is not a Blob Field"},
      {"report " + db + " notes " + dir.File("r.pdf") + " --field text", 1, "text is not a Blob Field"},
      {"show " + db + " photos " + out + " --id 5", 1, "no record with id 5 in table 'photos'"},
      {"set " + db + " photos --id 1", 2, "give PICTURE, --clear or --name"},
      {"show " + db + " photos " + dir.File("out.gif"), 2, "ends in neither .png, .bmp, .jpg nor .jpeg"},
      {"show " + db + " photos " + out + " --skip-damaged", 2, "--skip-damaged has no effect without --grid"},
      {"report " + db + " photos " + dir.File("r.txt"), 2, "does not end in .pdf"},
      {"report " + db + " photos " + dir.File("r.pdf") + " --per-page 0", 2, "--per-page: 0 is outside 1..20"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(missing)) << "a mistyped database name makes no file";
}

TEST_F(ZeljpegCatalogue, AnInterruptedImportLeavesASoundDatabaseWithEveryFinishedFile) {
  std::string list;
  const std::string picture = Put("p.bmp", ToolFixture::Bitmap24(TestSupport::MakePhotoLike(1200, 900, 3, 7)));
  for (int i = 0; i < 150; ++i) list += " " + picture;
  // Small batches, so that a few files are in long before the end.
  const std::string command = std::string(ZELJPEG_PROGRAM) + " import --quiet --batch 5 " + db + " photos" + list;
  // The signal comes once a few files are in, at whatever moment the import has reached then:
  // every row must be whole. SIGTERM, since a shell starts background commands with SIGINT ignored;
  // the program handles both alike.
  TestSupport::Run("(" + command + " & pid=$!; while kill -0 $pid 2>/dev/null; do n=$(sqlite3 " + db +
                   " 'SELECT count(*) FROM photos' 2>/dev/null); [ \"${n:-0}\" -ge 3 ] && break; sleep 0.01; done; "
                   "kill -TERM $pid; wait $pid) >/dev/null 2>&1");
  EXPECT_EQ(Sql("PRAGMA integrity_check"), "ok");
  const int rows = std::stoi(Sql("SELECT count(*) FROM photos"));
  EXPECT_LT(rows, 150) << "the import was to be interrupted midway";
  EXPECT_EQ(Sql("SELECT count(*) FROM photos WHERE image IS NULL OR name IS NULL"), "0");
  for (int id = 1; id <= rows; ++id) EXPECT_NO_THROW(TestSupport::DecodePnm(TestSupport::Djpeg(Stored(id), "-ppm")));
  // The database is not left locked: the next import works.
  MustRun("import " + db + " photos " + picture);
}

}  // namespace
