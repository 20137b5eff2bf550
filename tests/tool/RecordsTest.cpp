// zeljpeg list, export, delete and set --name, on real SQLite files with sqlite3 as the oracle for
// what the table holds, and the files written compared byte for byte with the stored values.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ToolFixture.hpp"

namespace {

using TestSupport::Bytes;
using TestSupport::ShellQuote;
using ToolFixture::Result;
using ToolFixture::Zeljpeg;

class ZeljpegRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    a = Photo("a.jpg", 64, 48, 1);
    b = Photo("b.jpg", 40, 30, 2, "-grayscale");
    MustRun("import " + db + " photos " + a + " " + b + " " + a);
  }
  std::string Photo(const std::string& name, int width, int height, std::uint32_t seed, const std::string& args = "") {
    const std::string file = dir.File(name);
    TestSupport::WriteFile(file, TestSupport::Cjpeg(TestSupport::MakePhotoLike(width, height, 3, seed), args));
    return file;
  }
  Result Run(const std::string& args) { return Zeljpeg(args + " --quiet"); }
  void MustRun(const std::string& args) {
    const Result r = Run(args);
    ASSERT_EQ(r.status, 0) << args << "\n" << r.err;
  }
  std::string Sql(const std::string& sql) {
    std::string out;
    EXPECT_EQ(TestSupport::Run("sqlite3 -csv " + ShellQuote(db) + " " + ShellQuote(sql), &out), 0) << sql;
    return out;
  }
  // The stored value of a record, as sqlite3 writes it.
  Bytes Stored(int id) {
    const std::string out = dir.File("stored.bin");
    std::filesystem::remove(out);
    Sql("SELECT writefile('" + out + "', image) FROM photos WHERE id = " + std::to_string(id));
    return TestSupport::ReadFile(out);
  }

  TestSupport::TempDir dir;
  std::string db = dir.File("catalogue.db");
  std::string a, b;
};

// The CSV's id, name and bytes are sqlite3's; --where-name selects as the database's GLOB does;
// the size is the frame header's and the date the EXIF DateTimeOriginal (written by exiftool).
TEST_F(ZeljpegRecords, ListShowsWhatTheTableHoldsInEachFormat) {
  const std::string dated = dir.File("dated.jpg");
  std::filesystem::copy_file(a, dated);
  ASSERT_EQ(TestSupport::Run("exiftool -q -overwrite_original '-DateTimeOriginal=2024:05:06 07:08:09' " + dated), 0);
  MustRun("import " + db + " photos " + dated);
  Sql("INSERT INTO photos (name, image) VALUES ('not, a \"jpeg\"', x'414243'), (NULL, NULL)");

  const Result csv = Run("list " + db + " photos --format csv");
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "id,name,bytes,width,height,taken\n"
            "1,a.jpg," + std::to_string(std::filesystem::file_size(a)) + ",64,48,\n"
            "2,b.jpg," + std::to_string(std::filesystem::file_size(b)) + ",40,30,\n"
            "3,a.jpg," + std::to_string(std::filesystem::file_size(a)) + ",64,48,\n"
            "4,dated.jpg," + std::to_string(std::filesystem::file_size(dated)) + ",64,48,2024:05:06 07:08:09\n"
            "5,\"not, a \"\"jpeg\"\"\",3,,,\n"
            "6,,0,,,\n");
  // sqlite3 agrees on every id, name and size (NULL sizes are 0 here).
  EXPECT_EQ(Sql("SELECT id, name, coalesce(length(image), 0) FROM photos"),
            "1,a.jpg," + std::to_string(std::filesystem::file_size(a)) + "\n2,b.jpg," +
                std::to_string(std::filesystem::file_size(b)) + "\n3,a.jpg," + std::to_string(std::filesystem::file_size(a)) +
                "\n4,dated.jpg," + std::to_string(std::filesystem::file_size(dated)) +
                "\n5,\"not, a \"\"jpeg\"\"\",3\n6,,0\n");

  for (const std::string glob : {"a*", "*.jpg", "[bd]*", "A*", "?.jpg"}) {
    const Result r = Run("list " + db + " photos --format csv --where-name " + ShellQuote(glob));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string ids;
    for (std::size_t at = r.out.find('\n'); at != std::string::npos && at + 1 < r.out.size(); at = r.out.find('\n', at + 1))
      ids += r.out.substr(at + 1, r.out.find(',', at) - at - 1) + "\n";
    EXPECT_EQ(ids, Sql("SELECT id FROM photos WHERE name GLOB '" + glob + "'")) << glob;
  }

  const Result json = Run("list " + db + " photos --format json --where-name 'not*'");
  EXPECT_EQ(json.out,
            "[\n {\"id\": 5, \"name\": \"not, a \\\"jpeg\\\"\", \"bytes\": 3, \"width\": null, \"height\": null, "
            "\"taken\": null}\n]\n");
  EXPECT_EQ(Run("list " + db + " photos --format json --where-name 'none*'").out, "[]\n");
  const Result table = Run("list " + db + " photos --where-name 'dated*'");
  EXPECT_EQ(table.out, "id  name       bytes  size   taken\n"
                       " 4  dated.jpg   " + std::to_string(std::filesystem::file_size(dated)) +
                       "  64x48  2024:05:06 07:08:09\n");
  EXPECT_EQ(Run("list " + db + " photos --format xml").status, 2);
}

// --where-name matches as SQLite's GLOB does (sqlite3 is the oracle), whatever the engine: names and
// patterns with the characters that LIKE and regular expressions treat specially, sets, ranges and
// UTF-8. tests/tool/server_catalogue.sh runs the same patterns on PostgreSQL.
TEST_F(ZeljpegRecords, WhereNameSelectsWhatSqlitesGlobSelectsForEveryKindOfPattern) {
  Sql("INSERT INTO photos (name) VALUES ('a%b.jpg'), ('a_b.jpg'), ('a\\b.jpg'), ('[x].jpg'), ('x]y'), "
      "('\xc3\xa9.jpg'), ('A.JPG'), ('a-b'), ('^up'), ('ab*'), (''), (NULL)");
  for (const std::string glob :
       {"*", "?", "a?b*", "a%b*", "a%*", "%", "a_b*", "_*", "a\\b*", "*\\*", "[[]*", "[]]*", "*[]]*", "x[]]y",
        "[^a]*", "[^]a]*", "[a-c]*", "[a-]*", "[-]*", "[A-Z]*", "?.jpg", "[\xc3\xa9]*", "*.jpg", "*.JPG", "**", "a*b*",
        "ab[*]", "*[", "[abc", "[]", "", "a*.jpg*", "*?*?*"}) {
    const Result r = Run("list " + db + " photos --format csv --where-name " + ShellQuote(glob));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string ids;
    for (std::size_t at = r.out.find('\n'); at != std::string::npos && at + 1 < r.out.size(); at = r.out.find('\n', at + 1))
      ids += r.out.substr(at + 1, r.out.find(',', at) - at - 1) + "\n";
    std::string quoted;
    for (const char c : glob) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    EXPECT_EQ(ids, Sql("SELECT id FROM photos WHERE name GLOB '" + quoted + "' ORDER BY id")) << glob;
  }
}

// Files byte for byte as stored; a clash with another record or a file already there gets a new
// name; a name with separators or "..", an empty one, cannot leave the folder nor replace anything.
TEST_F(ZeljpegRecords, ExportWritesEachImageByteForByteInsideTheFolder) {
  Sql("UPDATE photos SET name = '../../escaped.jpg' WHERE id = 2;"
      "INSERT INTO photos (name, image) SELECT '..', image FROM photos WHERE id = 1;"
      "INSERT INTO photos (name, image) SELECT '/etc/x.jpg', image FROM photos WHERE id = 1;"
      "INSERT INTO photos (name, image) VALUES ('empty.jpg', NULL)");
  const std::string out = dir.File("out");
  std::filesystem::create_directory(out);
  TestSupport::WriteFile(out + "/a-2.jpg", std::string("mine"));
  std::filesystem::create_symlink(dir.File("victim"), out + "/a-3.jpg");

  const Result r = Run("export " + db + " photos " + out);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ToolFixture::Listing(out), ".._.._escaped.jpg _etc_x.jpg a-2.jpg a-3.jpg a-4.jpg a.jpg record-4.jpg ");
  EXPECT_EQ(r.out, "1\t" + out + "/a.jpg\n2\t" + out + "/.._.._escaped.jpg\n3\t" + out + "/a-4.jpg\n4\t" + out +
                       "/record-4.jpg\n5\t" + out + "/_etc_x.jpg\n");
  EXPECT_NE(r.err.find("record 6 has no image"), std::string::npos) << r.err;
  EXPECT_TRUE(TestSupport::ReadFile(out + "/a.jpg") == Stored(1));
  EXPECT_TRUE(TestSupport::ReadFile(out + "/.._.._escaped.jpg") == Stored(2));
  EXPECT_TRUE(TestSupport::ReadFile(out + "/a-4.jpg") == Stored(3));
  EXPECT_EQ(TestSupport::ReadFile(out + "/a-2.jpg"), Bytes({'m', 'i', 'n', 'e'}));
  EXPECT_FALSE(std::filesystem::exists(dir.File("victim")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("escaped.jpg")));

  // --id picks records; an id not in the table writes nothing. A DIR ending in '/' gets no second one.
  const std::string some = dir.File("some");
  std::filesystem::create_directory(some);
  const Result picked = Run("export " + db + " photos " + some + "/ --id 2 --id 1");
  ASSERT_EQ(picked.status, 0) << picked.err;
  EXPECT_EQ(picked.out, "2\t" + some + "/.._.._escaped.jpg\n1\t" + some + "/a.jpg\n");
  EXPECT_EQ(ToolFixture::Listing(some), ".._.._escaped.jpg a.jpg ");
  const std::string none = dir.File("none");
  std::filesystem::create_directory(none);
  const Result missing = Run("export " + db + " photos " + none + " --id 1 --id 99");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no record with id 99"), std::string::npos) << missing.err;
  EXPECT_EQ(ToolFixture::Listing(none), "");
  EXPECT_EQ(Run("export " + db + " photos " + dir.File("nowhere")).status, 1);
}

TEST_F(ZeljpegRecords, DeleteRemovesTheRecordsGivenOrNone) {
  MustRun("delete " + db + " photos --id 3 --id 1 --id 3");
  EXPECT_EQ(Sql("SELECT id, name FROM photos"), "2,b.jpg\n");
  const Result r = Run("delete " + db + " photos --id 2 --id 7");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no record with id 7 in table 'photos'"), std::string::npos) << r.err;
  EXPECT_EQ(Sql("SELECT id FROM photos"), "2\n");
  EXPECT_EQ(Run("delete " + db + " photos").status, 2);
}

// A rename alone keeps the image; with a picture both change in one post.
TEST_F(ZeljpegRecords, SetNameRenamesTheRecord) {
  const Bytes image = Stored(1);
  MustRun("set " + db + " photos --id 1 --name 'drawing one.jpg'");
  EXPECT_EQ(Sql("SELECT name FROM photos WHERE id = 1"), "\"drawing one.jpg\"\n");
  EXPECT_TRUE(Stored(1) == image);
  MustRun("set " + db + " photos --id 2 " + a + " --name replaced.jpg");
  EXPECT_EQ(Sql("SELECT name FROM photos WHERE id = 2"), "replaced.jpg\n");
  EXPECT_FALSE(Stored(2) == TestSupport::ReadFile(b));
  const Result none = Run("set " + db + " photos --id 1");
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("give PICTURE, --clear or --name"), std::string::npos) << none.err;
  Sql("CREATE TABLE plain (id INTEGER PRIMARY KEY, image BLOB); INSERT INTO plain (image) VALUES (x'00')");
  const Result noField = Run("set " + db + " plain --id 1 --name x");
  EXPECT_EQ(noField.status, 1);
  EXPECT_NE(noField.err.find("table 'plain' has no field 'name'"), std::string::npos) << noField.err;
}

}  // namespace

namespace {

// The hash as xxHash's own tool prints it.
std::string Xxh128(const std::string& file) {
  std::string out;
  EXPECT_EQ(TestSupport::Run("xxhsum -H2 " + ShellQuote(file), &out), 0);
  return out.substr(0, 32);
}

// --keep-going tries every file: each bad one is named (a limit's refusal naming its option, as
// without --keep-going), every good one stored, the status 1. (The JPEGs, stored as they are, are
// within the pixel limit: beyond it they would be refused too.)
TEST_F(ZeljpegRecords, ImportKeepGoingStoresEveryGoodFileAndNamesEachBadOne) {
  const std::string text = dir.File("text.jpg"), bad = dir.File("bad.bmp"), large = dir.File("large.bmp");
  TestSupport::WriteFile(text, std::string("not a picture at all"));
  TestSupport::WriteFile(bad, Bytes{'B', 'M', 1, 2, 3});
  TestSupport::WriteFile(large, ToolFixture::Bitmap24(TestSupport::MakePhotoLike(80, 60, 3, 4)));
  const Result r = Run("import " + db + " photos --keep-going --max-pixels 4000 --batch 2 " + text + " " + a + " " +
                       bad + " " + large + " " + b);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("zeljpeg: " + text + ": "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("zeljpeg: " + bad + ": "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("zeljpeg: " + large +
                       ": Bitmap image of 80 x 60 pixels exceeds the limit of 4000 pixels; raise --max-pixels (0 for no "
                       "limit)\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("3 of 5 files failed (2 imported)"), std::string::npos) << r.err;
  EXPECT_EQ(Sql("SELECT id, name FROM photos WHERE id > 3"), "4,a.jpg\n5,b.jpg\n");
  EXPECT_TRUE(Stored(5) == TestSupport::ReadFile(b));
  EXPECT_EQ(Sql("PRAGMA integrity_check"), "ok\n");
  // Without it the first failure ends the import.
  const Result stop = Run("import " + db + " photos " + text + " " + a);
  EXPECT_EQ(stop.status, 1);
  EXPECT_EQ(Sql("SELECT count(*) FROM photos"), "5\n");
}

// The column is made and filled for the records that were there (xxhsum of their values); a file
// whose image the table holds is skipped, a picture compressed to the same JPEG too.
TEST_F(ZeljpegRecords, ImportSkipDuplicatesByTheStoredImagesHash) {
  const std::string bmp = dir.File("c.bmp"), c = Photo("c.jpg", 20, 20, 5);
  TestSupport::WriteFile(bmp, ToolFixture::Bitmap24(TestSupport::MakePhotoLike(80, 60, 3, 4)));
  const Result r = Run("import " + db + " photos --skip-duplicates " + a + " " + bmp + " " + c + " " + bmp + " " + c);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(a + ": skipped, the same image as record 1"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(bmp + ": skipped, the same image as record 4"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(c + ": skipped, the same image as record 5"), std::string::npos) << r.err;
  EXPECT_EQ(Sql("SELECT id, name FROM photos"), "1,a.jpg\n2,b.jpg\n3,a.jpg\n4,c.bmp\n5,c.jpg\n");
  const std::string stored = dir.File("values");
  std::filesystem::create_directory(stored);
  Sql("SELECT count(writefile('" + stored + "/' || id, image)) FROM photos");
  std::string expected;
  for (int id = 1; id <= 5; ++id) expected += std::to_string(id) + "," + Xxh128(stored + "/" + std::to_string(id)) + "\n";
  EXPECT_EQ(Sql("SELECT id, xxh128 FROM photos"), expected);
  EXPECT_EQ(Xxh128(a), Xxh128(stored + "/1"));
  // A plain import stores duplicates and leaves the hash empty; the next --skip-duplicates fills it.
  MustRun("import " + db + " photos " + c);
  EXPECT_EQ(Sql("SELECT xxh128 IS NULL FROM photos WHERE id = 6"), "1\n");
  MustRun("import " + db + " photos --skip-duplicates " + b);
  EXPECT_EQ(Sql("SELECT count(*), max(id) FROM photos"), "6,6\n");
  EXPECT_EQ(Sql("SELECT xxh128 FROM photos WHERE id = 6"), Xxh128(c) + "\n");
}

}  // namespace

namespace {

// import applies the limits of the other commands with their messages: a PNG beyond --max-pixels
// (netpbm's pnmtopng makes it), a metafile whose frame is beyond it (refused before its bitmap is
// made), one whose fills or polygon exceed the playback bounds (stopped while the post renders it).
TEST_F(ZeljpegRecords, ImportAppliesTheDecodingLimitsWithTheirMessages) {
  const std::string png = dir.File("p.png");
  ASSERT_EQ(TestSupport::Run("djpeg " + ShellQuote(a) + " | pnmtopng > " + ShellQuote(png)), 0);
  const std::string fills = dir.File("fills.emf"), polygon = dir.File("polygon.emf"), frame = dir.File("frame.emf");
  TestSupport::WriteFile(fills, ToolFixture::HostileMetafile(100, 0));
  TestSupport::WriteFile(polygon, ToolFixture::HostileMetafile(0, 2000));
  TestSupport::WriteFile(frame, ToolFixture::HostileMetafile(1, 0));
  struct Case {
    std::string args, message;
  };
  const Case cases[] = {
      {"--max-pixels 1000 " + png,
       png + ": PNG image of 64 x 48 pixels exceeds the limit of 1000 pixels; raise --max-pixels (0 for no limit)"},
      {"--max-pixels 20000 " + frame,
       frame + ": The metafile's frame of 200 x 150 pixels exceeds the limit of 20000 pixels; raise --max-pixels (0 "
               "for no limit)"},
      {fills, fills + ": Metafile playback stopped"},
      {"--max-path-points 1000 " + polygon,
       polygon + ": Metafile playback stopped: a figure or path of 2000 points exceeds the limit of 1000 points; "
                 "raise --max-path-points (0 for no limit)"},
  };
  for (const Case& c : cases) {
    const Result r = Run("import " + db + " photos " + c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err.rfind("zeljpeg: " + c.message, 0), 0u) << c.args << "\n" << r.err;
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM photos"), "3\n");
  // Within the limits each goes in.
  MustRun("import " + db + " photos " + png + " " + frame + " --max-metafile-paint 0 " + fills);
  EXPECT_EQ(Sql("SELECT count(*) FROM photos"), "6\n");
}

}  // namespace

namespace {

// "-" is standard output for show (with --format) and standard input for set: the same bytes as
// through files.
TEST_F(ZeljpegRecords, ShowToStandardOutputAndSetFromStandardInput) {
  const std::string file = dir.File("shown.png");
  MustRun("show " + db + " photos " + file + " --id 2");
  const Result piped = Run("show " + db + " photos - --id 2 --format png");
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(Bytes(piped.out.begin(), piped.out.end()) == TestSupport::ReadFile(file));
  const Result bmp = Run("show " + db + " photos - --id 1 --format bmp --display 24");
  EXPECT_EQ(ToolFixture::SameColours(TestSupport::ParseBitmapFile(Bytes(bmp.out.begin(), bmp.out.end())),
                                     TestSupport::ParseBitmapFile(TestSupport::Djpeg(TestSupport::ReadFile(a), "-bmp"))),
            "");
  const Result refused = Run("show " + db + " photos - --id 2");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("standard output needs --format png|bmp|jpg"), std::string::npos) << refused.err;

  // set from a file and from standard input (a bitmap as djpeg writes it) store the same JPEG.
  const std::string bitmap = dir.File("b.bmp");
  TestSupport::WriteFile(bitmap, TestSupport::Djpeg(TestSupport::ReadFile(a), "-bmp"));
  MustRun("set " + db + " photos --id 1 " + bitmap);
  const Result fromPipe = Zeljpeg("set --quiet " + db + " photos --id 2 -", bitmap);
  ASSERT_EQ(fromPipe.status, 0) << fromPipe.err;
  EXPECT_TRUE(Stored(2) == Stored(1));
  const std::string text = dir.File("text");
  TestSupport::WriteFile(text, std::string("hello"));
  const Result notPicture = Zeljpeg("set --quiet " + db + " photos --id 2 -", text);
  EXPECT_EQ(notPicture.status, 1);
  EXPECT_NE(notPicture.err.find("Standard input holds no JPEG, bitmap"), std::string::npos) << notPicture.err;
  EXPECT_TRUE(Stored(2) == Stored(1));
}

}  // namespace
