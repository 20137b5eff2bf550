// What data sets may do with their databases: Open reads only, and the process's access setting
// (read-only connections, bounds on the rows and bytes read) that a design-time host sets.
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "DbFixture.hpp"

using namespace ZelPlatform;

using namespace DB;
using DbTest::DbFixture;
using DbTest::RawDb;

namespace {

template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return "<no EDatabaseError>";
}

// Sets the process's access for one test and puts the default back.
class AccessScope {
 public:
  explicit AccessScope(const TDatabaseAccess& access) { SetDatabaseAccess(access); }
  ~AccessScope() { SetDatabaseAccess(TDatabaseAccess{}); }
  AccessScope(const AccessScope&) = delete;
  AccessScope& operator=(const AccessScope&) = delete;
};

std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// What the database holds, through SQLite's own API: every table's rows, the images, the header.
std::string Contents(RawDb& raw) {
  return raw.Scalar("SELECT count(*) || '/' || total(length(photo)) || '/' || group_concat(name) FROM people") + "|" +
         raw.Scalar("PRAGMA user_version") + "|" + raw.Scalar("PRAGMA journal_mode") + "|" +
         raw.Scalar("SELECT group_concat(name) FROM sqlite_master");
}

}  // namespace

// Statements that change data are refused by Open, whatever they return; ExecSQL runs them.
TEST_F(DbFixture, OpenRunsOnlyStatementsThatRead) {
  raw->Exec("UPDATE people SET photo = x'0102'");
  const std::string before = Contents(*raw);
  TQuery q(nullptr);
  q.SetName("Query1");
  q.SetDatabaseName(path);
  for (const char* sql : {"DELETE FROM people RETURNING id", "UPDATE people SET photo = NULL RETURNING id",
                          "INSERT INTO people (name) VALUES ('Zed') RETURNING id", "PRAGMA journal_mode = WAL",
                          "PRAGMA user_version = 7", "CREATE TABLE other (x)", "DELETE FROM people"}) {
    q.SetSQL(sql);
    EXPECT_EQ(ErrorOf([&] { q.Open(); }),
              "Query1: The SQL statement changes data: Open runs only statements that read, ExecSQL the others")
        << sql;
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(Contents(*raw), before) << sql;
  }
  // Statements that read open, pragmas that read included.
  for (const char* sql : {"SELECT name FROM people", "PRAGMA table_info(people)", "VALUES (1), (2)"}) {
    q.SetSQL(sql);
    q.Open();
    EXPECT_GT(q.RecordCount(), 0) << sql;
    q.Close();
  }
  q.SetSQL("DELETE FROM people WHERE age > 40 RETURNING id");
  EXPECT_EQ(q.ExecSQL(), 2);
  EXPECT_EQ(raw->Scalar("SELECT count(*) FROM people"), "3");
}

// Under read-only access nothing a table or a query does writes, and no database file is made.
TEST_F(DbFixture, ReadOnlyAccessChangesNoDataAndMakesNoFile) {
  raw->Exec("UPDATE people SET photo = x'0102'");
  const std::string before = Contents(*raw);
  const std::set<std::string> files = FilesIn(dir.Path());
  const AccessScope scope({true, 0, 0});

  auto t = OpenPeople();
  EXPECT_FALSE(t->CanModify());
  EXPECT_NE(ErrorOf([&] { t->Edit(); }).find("Cannot modify a read-only dataset"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { t->Delete(); }).find("Cannot modify a read-only dataset"), std::string::npos);
  t->Close();

  TQuery q(nullptr);
  q.SetDatabaseName(path);
  q.SetCreateDatabase(true);
  const std::string attach = "ATTACH '" + dir.File("attached.db") + "' AS other";
  for (const std::string& sql : {std::string("DELETE FROM people"), std::string("UPDATE people SET photo = NULL"),
                                 std::string("PRAGMA user_version = 7"), std::string("CREATE TEMP TABLE scratch (x)"),
                                 attach}) {
    q.SetSQL(sql);
    EXPECT_NE(ErrorOf([&] { q.ExecSQL(); }), "<no EDatabaseError>") << sql;
  }
  q.SetSQL("SELECT count(*) AS n FROM people");
  q.Open();
  EXPECT_EQ(q.FieldByName("n")->AsInteger(), 5);
  q.Close();
  // CreateDatabase makes nothing.
  q.SetDatabaseName(dir.File("new.db"));
  EXPECT_NE(ErrorOf([&] { q.Open(); }).find("unable to open database file"), std::string::npos);
  q.SetSQL("CREATE TABLE t (x)");
  EXPECT_NE(ErrorOf([&] { q.ExecSQL(); }).find("unable to open database file"), std::string::npos);

  EXPECT_EQ(Contents(*raw), before);
  EXPECT_EQ(FilesIn(dir.Path()), files);
}

// A query of 20 million rows shows the first MaxRows, the others are not read; a table as well.
TEST_F(DbFixture, AccessBoundsTheRowsRead) {
  const AccessScope scope({false, 1000, 0});
  TQuery q(nullptr);
  q.SetDatabaseName(path);
  q.SetSQL("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n LIMIT 20000000) SELECT x FROM n");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 1000);
  q.Last();
  EXPECT_EQ(q.FieldByName("x")->AsInteger(), 1000);
  q.Close();

  raw->Exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n LIMIT 2000) "
            "INSERT INTO people (name) SELECT 'p' || x FROM n");
  auto t = OpenPeople();
  EXPECT_EQ(t->RecordCount(), 1000);
  t->First();
  EXPECT_EQ(t->FieldByName("name")->AsString(), "Ann");
}

// A value longer than MaxBytes is refused before it is read; rows stop before their values pass it.
TEST_F(DbFixture, AccessBoundsTheBytesRead) {
  constexpr Int64 kLimit = 1 << 20;
  raw->SetBlob("UPDATE people SET photo = ?1 WHERE id = 1", std::string(kLimit + 1, 'x'));
  raw->SetBlob("UPDATE people SET photo = ?1 WHERE id = 2", std::string(1000, 'y'));
  const AccessScope scope({false, 0, kLimit});
  const std::string refusal = "A value exceeds the limit of 1048576 bytes of a data set; raise DatabaseAccess.MaxBytes";

  TQuery q(nullptr);
  q.SetName("Q");
  q.SetDatabaseName(path);
  for (const char* sql : {"SELECT zeroblob(1000000000)", "SELECT photo FROM people", "SELECT randomblob(1048577)"}) {
    q.SetSQL(sql);
    EXPECT_EQ(ErrorOf([&] { q.Open(); }).find("Q: " + refusal), 0u) << sql;
  }
  // 100 values of 100 KB: the rows that fit in the limit.
  q.SetSQL("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n LIMIT 100) SELECT zeroblob(100000) FROM n");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 10);
  q.Close();

  // A table holds no BLOB's bytes: it opens, and the long BLOB's stream is refused.
  auto t = OpenPeople();
  EXPECT_EQ(t->RecordCount(), 5);
  std::unique_ptr<Classes::TStream> small;
  t->First();
  EXPECT_NE(ErrorOf([&] { small.reset(t->CreateBlobStream(t->FieldByName("photo"), bmRead)); })
                .find("People: A BLOB of 1048577 bytes exceeds the limit of 1048576 bytes of a data set"),
            std::string::npos);
  t->Next();
  small.reset(t->CreateBlobStream(t->FieldByName("photo"), bmRead));
  EXPECT_EQ(DbTest::ReadAll(small.get()), std::string(1000, 'y'));
}

// A statement that never ends is stopped at the access's time; the time counts per operation.
TEST_F(DbFixture, AccessStopsAnOperationPastItsTime) {
  const AccessScope scope({.MaxMilliseconds = 200});
  TQuery q(nullptr);
  q.SetName("Q");
  q.SetDatabaseName(path);
  q.SetSQL("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n");
  EXPECT_EQ(ErrorOf([&] { q.Open(); }),
            "Q: The statement ran past the limit of 200 milliseconds of a data set; raise DatabaseAccess.MaxMilliseconds "
            "(0 for no limit)");
  q.SetSQL("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT max(x) FROM n");
  EXPECT_NE(ErrorOf([&] { q.ExecSQL(); }).find("ran past the limit of 200 milliseconds"), std::string::npos);
  q.SetSQL("SELECT count(*) AS n FROM people");
  q.Open();
  EXPECT_EQ(q.FieldByName("n")->AsInteger(), 5);

  // An edit long after the table opened is not stopped.
  auto t = OpenPeople();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  t->Edit();
  t->FieldByName("name")->SetAsString("Zoe");
  t->Post();
  EXPECT_EQ(raw->Scalar("SELECT name FROM people WHERE id = 1"), "Zoe");
}
