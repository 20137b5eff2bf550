// zeldesign on forms whose data sets name a database: checking or rendering a form reads the data
// and never changes it nor makes a database.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "DesignHostRun.hpp"

using DesignHostRun::Result;
using DesignHostRun::Sqlite;
using DesignHostRun::Zeldesign;

namespace {

// Names only, without going into subfolders. A set makes two listings comparable whatever order
// the directory yields them in.
std::set<std::string> FilesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A catalogue of three photographs.
class DesignData : public ::testing::Test {
 protected:
  void SetUp() override {
    Sqlite(database,
           "CREATE TABLE photos (id INTEGER PRIMARY KEY, name TEXT, image BLOB);"
           "INSERT INTO photos (name, image) VALUES ('a', readfile('" ZEL_PHOTO_FILE "')), ('b', readfile('" ZEL_PHOTO_FILE
           "')), ('c', readfile('" ZEL_PHOTO_FILE "'));");
    // Proves that the photograph was really stored: 3 x 707 bytes = 2121. The shell's readfile
    // gives NULL for a file it cannot read, which would make the total 0.0. A fatal failure in
    // SetUp keeps the test body from running.
    ASSERT_EQ(Sqlite(database, "SELECT count(*), total(length(image)) FROM photos"), "3|2121.0\n");
  }
  std::string Contents() {
    return Sqlite(database,
                  "SELECT count(*), total(length(image)) FROM photos; PRAGMA user_version; PRAGMA journal_mode;"
                  "SELECT group_concat(name) FROM sqlite_master;");
  }
  // Wraps the components in a small form and returns the file's path. The text passed in must be
  // whole objects, each ending in a line break, because the closing "end" is added straight after
  // it. Using a name again replaces the earlier file.
  std::string Form(const std::string& name, const std::string& components) {
    const std::string file = forms.File(name);
    TestSupport::WriteFile(file, "object DesignForm: TForm\n  Width = 120\n  Height = 80\n  ClientHeight = 80\n"
                                 "  ClientWidth = 120\n" +
                                     components + "end\n");
    return file;
  }
  // The statement is put between single quotes without escaping, so it must contain none itself.
  // Active comes last, after the properties that say what to open.
  std::string Query(const std::string& sql, const std::string& extra = "") {
    return "  object Query1: TQuery\n    DatabaseName = '" + database + "'\n    SQL = '" + sql + "'\n" + extra +
           "    Active = True\n  end\n";
  }

  // Forms and rendered pictures go into a second folder, so that a listing of this one changes
  // only if the run itself touches the data.
  TestSupport::TempDir data;
  TestSupport::TempDir forms;
  // Initialised from data, so it has to be declared after it: members are initialised in the order
  // of their declaration.
  std::string database = data.File("catalogue.db");
};

TEST_F(DesignData, CheckAndRenderChangeNoDataAndMakeNoDatabase) {
  const std::string before = Contents();
  const std::set<std::string> files = FilesIn(data.Path());
  // Lies in the listed folder, so the file would show up in the comparison if a run created it.
  const std::string absent = data.File("new.db");
  // The first two statements change rows and yet return some through RETURNING, so they look like
  // queries to a caller that only asks for rows. The last two name a database that does not exist,
  // one of them with CreateDatabase switched on.
  const struct {
    std::string components;
    std::string err;  // in standard error
  } cases[] = {
      {Query("DELETE FROM photos RETURNING id"), "Query1: The SQL statement changes data"},
      {Query("UPDATE photos SET image = NULL RETURNING image"), "Query1: The SQL statement changes data"},
      {Query("PRAGMA journal_mode = WAL"), "Query1: The SQL statement changes data"},
      {"  object Query1: TQuery\n    DatabaseName = '" + absent +
           "'\n    SQL = 'SELECT 1 AS one'\n    CreateDatabase = True\n    Active = True\n  end\n",
       "unable to open database file: " + absent},
      {"  object Table1: TTable\n    DatabaseName = '" + absent + "'\n    TableName = 'photos'\n    Active = True\n  end\n",
       "unable to open database file: " + absent},
  };
  for (const auto& c : cases) {
    const std::string form = Form("form.dfm", c.components);
    const Result check = Zeldesign({"check", ZELJPGC4_FILE, form});
    EXPECT_EQ(check.status, 1) << c.components;
    EXPECT_NE(check.err.find(c.err), std::string::npos) << check.err;
    const Result render = Zeldesign({"render", ZELJPGC4_FILE, form, forms.File("form.png")});
    EXPECT_EQ(render.status, 1) << c.components;
    EXPECT_NE(render.err.find(c.err), std::string::npos) << render.err;
    // Checked after both commands have run. The contents show a change inside the database, and
    // the listing shows a new database or a journal file left beside it.
    EXPECT_EQ(Contents(), before) << c.components;
    EXPECT_EQ(FilesIn(data.Path()), files) << c.components;
  }
}

// A table and a query that read open as before, and an image control shows the table's record.
TEST_F(DesignData, FormsThatReadStillOpenTheirData) {
  const std::string before = Contents();
  // The image control reaches its record through a chain: Photo names Source1, which names Table1,
  // which opens the photos table.
  const std::string form =
      Form("form.dfm", Query("SELECT name FROM photos") +
                           "  object Table1: TTable\n    DatabaseName = '" + database +
                           "'\n    TableName = 'photos'\n    Active = True\n  end\n"
                           "  object Source1: TDataSource\n    DataSet = Table1\n  end\n"
                           "  object Photo: TDBJPEGImage\n    Width = 40\n    Height = 40\n    DataField = 'image'\n"
                           "    DataSource = Source1\n  end\n");
  const Result check = Zeldesign({"check", ZELJPGC4_FILE, form});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("Active = True"), std::string::npos) << check.out;
  EXPECT_EQ(Contents(), before);
}

}  // namespace
