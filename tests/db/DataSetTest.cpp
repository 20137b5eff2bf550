// Tables and queries on real database files: navigation, editing, errors, read-only use, names.
#include <sys/wait.h>
#include <unistd.h>

#include "DbFixture.hpp"

using namespace ZelPlatform;

using namespace DB;
using DbTest::DbFixture;
using DbTest::RawDb;

namespace {

// Walks the whole data set through its own cursor, so the caller's position is lost: afterwards
// the set is at Eof with its last record current. Tests that go on to use a particular row must
// move there first. An empty data set gives an empty list.
std::vector<std::string> Names(TDataSet& t) {
  std::vector<std::string> out;
  for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName("name")->AsString());
  return out;
}

// Turns an expected failure into text that can be searched. Only EDatabaseError is caught; another
// exception type leaves the helper and fails the test by itself.
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  // A marker in place of an empty string: a search for the expected message fails on it, and a
  // printed failure shows that nothing was raised.
  return "<no EDatabaseError>";
}

}  // namespace

TEST_F(DbFixture, FieldsFollowTheDeclaredColumnTypes) {
  auto t = OpenPeople();
  ASSERT_EQ(t->FieldCount(), 7);
  EXPECT_STREQ(t->Fields()[0]->ClassName().c_str(), "TIntegerField");
  EXPECT_STREQ(t->FieldByName("name")->ClassName().c_str(), "TStringField");
  EXPECT_STREQ(t->FieldByName("score")->ClassName().c_str(), "TFloatField");
  EXPECT_STREQ(t->FieldByName("photo")->ClassName().c_str(), "TBlobField");
  EXPECT_STREQ(t->FieldByName("notes")->ClassName().c_str(), "TMemoField");
  EXPECT_STREQ(t->FieldByName("picture")->ClassName().c_str(), "TGraphicField");
  // Code that casts a field to TBlobField to reach its bytes relies on this inheritance.
  EXPECT_TRUE(t->FieldByName("picture")->InheritsFrom(TBlobField::StaticClassInfo()));
  EXPECT_TRUE(t->FieldByName("NAME")->Required());  // names are found regardless of case
  EXPECT_EQ(t->FieldByName("id")->DataSet(), t.get());
}

TEST_F(DbFixture, NavigationMovesThroughTheRowsInRowidOrder) {
  auto t = OpenPeople();
  EXPECT_EQ(t->RecordCount(), 5);
  EXPECT_TRUE(t->Bof());
  EXPECT_FALSE(t->Eof());
  EXPECT_EQ(t->RecNo(), 1);
  // Names leaves the cursor at the end, and the two checks after it depend on that.
  EXPECT_EQ(Names(*t), (std::vector<std::string>{"Ann", "Bob", "Cy", "Di", "Ed"}));
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->RecNo(), 5);  // Eof stays on the last record

  t->Last();
  EXPECT_TRUE(t->Eof());
  t->Prior();
  EXPECT_EQ(t->FieldByName("name")->AsString(), "Di");
  EXPECT_FALSE(t->Eof());
  // MoveBy returns the signed number of steps really taken. From Di, record 4, only three steps
  // back are possible, so asking for -10 gives -3 and sets Bof.
  EXPECT_EQ(t->MoveBy(-10), -3);
  EXPECT_TRUE(t->Bof());
  EXPECT_EQ(t->FieldByName("name")->AsString(), "Ann");
  EXPECT_EQ(t->MoveBy(2), 2);
  EXPECT_EQ(t->RecNo(), 3);
  t->SetRecNo(5);
  EXPECT_EQ(t->FieldByName("age")->AsInteger(), 55);

  // Values of every kind, and NULLs.
  t->SetRecNo(3);
  EXPECT_TRUE(t->FieldByName("score")->IsNull());
  // A NULL reads as an empty string, so only IsNull can tell it from stored empty text.
  EXPECT_EQ(t->FieldByName("score")->AsString(), "");
  t->SetRecNo(2);
  EXPECT_DOUBLE_EQ(t->FieldByName("score")->AsFloat(), 2.25);
  EXPECT_EQ(t->FieldByName("score")->AsString(), "2.25");
  EXPECT_EQ(t->FieldByName("age")->AsString(), "42");
  EXPECT_TRUE(t->FieldByName("photo")->IsNull());
}

TEST_F(DbFixture, AnEmptyTableIsBofAndEof) {
  // The rows must go before the table opens, because an open data set keeps the rows it has read
  // until Refresh.
  raw->Exec("DELETE FROM people");
  auto t = OpenPeople();
  EXPECT_TRUE(t->Bof());
  EXPECT_TRUE(t->Eof());
  EXPECT_TRUE(t->IsEmpty());
  EXPECT_EQ(t->RecordCount(), 0);
  EXPECT_EQ(t->MoveBy(1), 0);
  EXPECT_TRUE(t->FieldByName("name")->IsNull());
  // Checked while the set is still browsing, since the Edit below switches it to insert mode.
  EXPECT_NE(ErrorOf([&] { t->Delete(); }).find("empty dataset"), std::string::npos);
  t->Edit();  // an empty data set edits by inserting
  EXPECT_EQ(t->State(), dsInsert);
}

TEST_F(DbFixture, EditPostAndCancelReachTheFile) {
  auto t = OpenPeople();
  t->SetRecNo(2);
  t->Edit();
  EXPECT_EQ(t->State(), dsEdit);
  t->FieldByName("name")->SetAsString("Bobby");
  t->FieldByName("age")->SetAsInteger(43);
  EXPECT_TRUE(t->Modified());
  t->Post();
  EXPECT_EQ(t->State(), dsBrowse);
  // The file is read through the separate raw connection, which shows that Post wrote the values
  // and did not just change the data set's own copy.
  EXPECT_EQ(raw->Scalar("SELECT name || '/' || age FROM people WHERE id = 2"), "Bobby/43");
  EXPECT_EQ(t->RecNo(), 2);

  t->Edit();
  t->FieldByName("name")->SetAsString("Nobody");
  t->Cancel();
  EXPECT_EQ(t->FieldByName("name")->AsString(), "Bobby");
  EXPECT_EQ(raw->Scalar("SELECT name FROM people WHERE id = 2"), "Bobby");

  // Moving away from an edited record posts it.
  t->Edit();
  t->FieldByName("score")->Clear();
  t->Next();
  // Scalar gives "<null>" for an SQL NULL, so this tells a cleared field from one holding zero or
  // empty text.
  EXPECT_EQ(raw->Scalar("SELECT score FROM people WHERE id = 2"), "<null>");

  // Edit starts from what is stored now; a change made by someone else after it is refused by
  // Post (EngineTest), one made before it stays.
  t->SetRecNo(1);
  // The table read this row before the update, so its copy of age is now old. Edit has to read the
  // row again; the expected "Anne/99" holds the new name and the outside change together.
  raw->Exec("UPDATE people SET age = 99 WHERE id = 1");
  t->Edit();
  t->FieldByName("name")->SetAsString("Anne");
  t->Post();
  EXPECT_EQ(raw->Scalar("SELECT name || '/' || age FROM people WHERE id = 1"), "Anne/99");
}

TEST_F(DbFixture, InsertAppendAndDelete) {
  auto t = OpenPeople();
  t->SetRecNo(2);
  t->Insert();
  EXPECT_EQ(t->State(), dsInsert);
  EXPECT_TRUE(t->FieldByName("name")->IsNull());
  t->FieldByName("name")->SetAsString("Inserted");
  t->Post();
  // Position and id part ways here: the new row is second in the data set although its id is 6.
  // Rows keep the place where they were inserted until Refresh reads them again.
  EXPECT_EQ(t->RecNo(), 2);  // in front of the record that was current
  EXPECT_EQ(t->RecordCount(), 6);
  EXPECT_EQ(t->FieldByName("id")->AsInteger(), 6);  // the value the database gave
  EXPECT_EQ(raw->Scalar("SELECT count(*) FROM people"), "6");

  t->Append();
  t->FieldByName("name")->SetAsString("Appended");
  // Text given to a float field is converted, and the number is what reaches the file.
  t->FieldByName("score")->SetAsString("7.75");
  t->Post();
  EXPECT_EQ(t->RecNo(), 7);
  EXPECT_FALSE(t->Eof());
  EXPECT_EQ(raw->Scalar("SELECT score FROM people WHERE name = 'Appended'"), "7.75");

  t->Insert();
  t->FieldByName("name")->SetAsString("Dropped");
  t->Cancel();
  // The cancelled record had taken place 7 in front of "Appended"; dropping it makes "Appended"
  // current again at the same number.
  EXPECT_EQ(t->RecNo(), 7);
  EXPECT_EQ(raw->Scalar("SELECT count(*) FROM people WHERE name = 'Dropped'"), "0");

  t->SetRecNo(1);
  t->Delete();
  // Delete makes the following record current. That is "Inserted" and not Bob, because the
  // inserted row still stands second in the data set's order.
  EXPECT_EQ(t->FieldByName("name")->AsString(), "Inserted");
  EXPECT_EQ(raw->Scalar("SELECT count(*) FROM people WHERE name = 'Ann'"), "0");
  t->Last();
  t->Delete();  // the last record: the one before it becomes current
  EXPECT_EQ(t->FieldByName("name")->AsString(), "Ed");
  EXPECT_EQ(t->RecordCount(), 5);

  // Rows written by someone else appear on Refresh; until then the data set keeps what it read.
  raw->Exec("INSERT INTO people (name) VALUES ('Outsider'); UPDATE people SET name = 'Changed' WHERE name = 'Ed'");
  EXPECT_EQ(t->RecordCount(), 5);
  t->Refresh();
  EXPECT_EQ(t->RecordCount(), 6);
  // Refresh stays on the same row, found again with its new name, although the rows are now back
  // in rowid order and "Inserted" has moved behind it.
  EXPECT_EQ(t->FieldByName("name")->AsString(), "Changed");
  t->Last();
  EXPECT_EQ(t->FieldByName("name")->AsString(), "Outsider");
}

// Between StartTransaction and Commit every post and delete waits for the commit, and a failing
// post is undone alone; Rollback and closing the table undo all of them.
TEST_F(DbFixture, ATransactionHoldsManyPostsAndAFailingOneIsUndoneAlone) {
  auto t = OpenPeople();
  // Each call ends in Post and leaves the cursor on the new row, so later steps must move before
  // they act on another record.
  auto append = [&](const char* name) {
    t->Append();
    t->FieldByName("name")->SetAsString(name);
    t->Post();
  };
  t->StartTransaction();
  EXPECT_TRUE(t->InTransaction());
  append("F1");
  t->Append();
  t->FieldByName("age")->SetAsInteger(1);  // name is NOT NULL
  EXPECT_NE(ErrorOf([&] { t->Post(); }).find("NOT NULL constraint failed"), std::string::npos);
  // A failed Post leaves the data set in insert mode with the bad record pending, so it has to be
  // dropped before the next append.
  t->Cancel();
  append("F2");
  // The cursor is on F2 after the append, so two moves are needed to reach Bob.
  t->First();
  t->Next();
  t->Delete();  // Bob
  EXPECT_EQ(raw->Scalar("SELECT group_concat(name) FROM people"), "Ann,Bob,Cy,Di,Ed") << "nothing before Commit";
  t->Commit();
  EXPECT_FALSE(t->InTransaction());
  // The record without a name is missing while F1, posted before the failure, and F2, posted after
  // it, are both there. The failure undid only its own post.
  EXPECT_EQ(raw->Scalar("SELECT group_concat(name) FROM people"), "Ann,Cy,Di,Ed,F1,F2");

  t->StartTransaction();
  EXPECT_NE(ErrorOf([&] { t->StartTransaction(); }).find("already active"), std::string::npos);
  append("G");
  t->Rollback();
  // Rollback must also take G out of the rows the data set shows, not just out of the file.
  EXPECT_EQ(Names(*t), (std::vector<std::string>{"Ann", "Cy", "Di", "Ed", "F1", "F2"}));
  EXPECT_NE(ErrorOf([&] { t->Commit(); }).find("No transaction is active"), std::string::npos);

  t->StartTransaction();
  append("H");
  t->Close();
  EXPECT_EQ(raw->Scalar("SELECT count(*) FROM people WHERE name = 'H'"), "0");
  t->Open();
  // With no StartTransaction the post commits at once, so raw sees the row straight away. This
  // also shows that the transaction dropped by Close does not carry over to the reopened table.
  append("I");  // a transaction of its own again
  EXPECT_EQ(raw->Scalar("SELECT count(*) FROM people WHERE name = 'I'"), "1");
}

TEST_F(DbFixture, SQLiteErrorsAreDatabaseErrorsWithSQLiteMessages) {
  auto t = OpenPeople();
  t->Append();
  t->FieldByName("age")->SetAsInteger(1);  // name is NOT NULL
  const std::string message = ErrorOf([&] { t->Post(); });
  EXPECT_NE(message.find("NOT NULL constraint failed: people.name"), std::string::npos) << message;
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the message begins with the data set's name.
  EXPECT_EQ(message.rfind("People: ", 0), 0u) << message;
  EXPECT_EQ(t->State(), dsInsert);  // still editable after the failure
  t->FieldByName("name")->SetAsString("Fixed");
  t->Post();
  EXPECT_EQ(raw->Scalar("SELECT count(*) FROM people"), "6");

  raw->Exec("CREATE UNIQUE INDEX people_name ON people(name)");
  t->Close();
  t->Open();
  t->Edit();
  // Reopening made Ann current again, so this name collides with the one in record 2.
  t->FieldByName("name")->SetAsString("Bob");
  EXPECT_NE(ErrorOf([&] { t->Post(); }).find("UNIQUE constraint failed"), std::string::npos);
  t->Cancel();

  TTable missing(nullptr);
  missing.SetDatabaseName(path);
  missing.SetTableName("nosuch");
  EXPECT_NE(ErrorOf([&] { missing.Open(); }).find("no such table: nosuch"), std::string::npos);
  EXPECT_FALSE(missing.Active());

  TTable noFile(nullptr);
  noFile.SetDatabaseName(dir.File("absent.db"));
  noFile.SetTableName("people");
  EXPECT_NE(ErrorOf([&] { noFile.Open(); }).find("unable to open database file"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.File("absent.db")));  // a table never creates a file

  // Files that are not databases, or damaged ones, give SQLite's word for it.
  auto bytes = TestSupport::ReadFile(path);
  auto damaged = bytes;
  // The first 100 bytes are the SQLite file header. Leaving them whole lets the file pass as a
  // database, so the error is about damaged content and not about the file type. XOR with a
  // non-zero value changes every byte it touches.
  for (std::size_t i = 100; i < damaged.size(); i += 7) damaged[i] = static_cast<std::uint8_t>(damaged[i] ^ 0x5A);
  struct FileCase {
    const char* name;
    TestSupport::Bytes content;
    const char* expected;
  } files[] = {
      {"garbage.db", TestSupport::Bytes(4096, 0x41), "file is not a database"},
      {"damaged.db", damaged, "malformed"},
      {"truncated.db", TestSupport::Bytes(bytes.begin(), bytes.begin() + 50), "malformed"},
  };
  // The garbage file has no SQLite header at all, and the truncated one ends inside it. Each case
  // gets its own file, so the fixture's database stays intact.
  for (const FileCase& c : files) {
    TestSupport::WriteFile(dir.File(c.name), c.content);
    TTable bad(nullptr);
    bad.SetDatabaseName(dir.File(c.name));
    bad.SetTableName("people");
    const std::string error = ErrorOf([&] { bad.Open(); });
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
    EXPECT_FALSE(bad.Active());
  }
}

TEST_F(DbFixture, ConversionAndStateErrors) {
  auto t = OpenPeople();
  struct Case {
    const char* expected;
    std::function<void()> action;
  } cases[] = {
      {"People: Field 'nope' not found", [&] { t->FieldByName("nope"); }},
      {"People: Dataset not in edit or insert mode", [&] { t->FieldByName("name")->SetAsString("x"); }},
      {"People: Dataset not in edit or insert mode", [&] { t->Post(); }},
      {"'Ann' is not a valid integer value for field 'name'", [&] { (void)t->FieldByName("name")->AsInteger(); }},
      {"People: Dataset not in edit or insert mode",
       [&] { delete t->CreateBlobStream(t->FieldByName("photo"), bmWrite); }},
      {"People: Field 'name' is not a blob field", [&] { delete t->CreateBlobStream(t->FieldByName("name"), bmRead); }},
      {"People: Cannot perform this operation on an open dataset", [&] { t->SetTableName("other"); }},
  };
  // All actions run in browse mode on the first record, and each one raises before it changes
  // anything, so the cases do not affect one another. The delete around CreateBlobStream would
  // free the stream if a call wrongly succeeded.
  for (const Case& c : cases) EXPECT_NE(ErrorOf(c.action).find(c.expected), std::string::npos) << c.expected;
  t->Edit();
  // The whole text must be a number; trailing characters raise an error where a lenient conversion
  // would read 12.
  EXPECT_NE(ErrorOf([&] { t->FieldByName("age")->SetAsString("12x"); }).find("'12x' is not a valid integer"),
            std::string::npos);
  t->Cancel();
  t->Close();
  EXPECT_NE(ErrorOf([&] { t->Next(); }).find("closed dataset"), std::string::npos);
  EXPECT_EQ(t->FieldCount(), 0);  // the fields go with the cursor
  // FindField returns null for an unknown name, while FieldByName raises.
  EXPECT_TRUE(t->FindField("name") == nullptr);
}

TEST_F(DbFixture, ReadOnlyDataSetsRefuseEdits) {
  auto t = std::make_unique<TTable>(nullptr);
  t->SetDatabaseName(path);
  t->SetTableName("people");
  t->SetReadOnly(true);
  t->Open();
  EXPECT_FALSE(t->CanModify());
  // The four methods share one signature, which lets the list hold them as pointers to members.
  // The state is checked after each call, as a refused edit must not leave the table half way into
  // edit or insert mode.
  for (auto action : {&TDataSet::Edit, &TDataSet::Insert, &TDataSet::Append, &TDataSet::Delete}) {
    EXPECT_NE(ErrorOf([&] { ((*t).*action)(); }).find("Cannot modify a read-only dataset"), std::string::npos);
    EXPECT_EQ(t->State(), dsBrowse);
  }
  EXPECT_EQ(raw->Scalar("SELECT count(*) FROM people"), "5");

  // A query is read-only too, and its fields say so.
  TQuery q(nullptr);
  q.SetDatabaseName(path);
  q.SetSQL("SELECT name FROM people");
  q.Open();
  EXPECT_FALSE(q.CanModify());
  // The field takes this from its data set, so a control bound to the field can see that editing
  // is impossible.
  EXPECT_FALSE(q.FieldByName("name")->CanModify());
  EXPECT_NE(ErrorOf([&] { q.Edit(); }).find("read-only"), std::string::npos);
}

TEST_F(DbFixture, PostedDataSurvivesTheWritingProcess) {
  // Empties the output buffers first, so the child does not start with a copy of pending text.
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The writer ends without closing anything, as a killed program would.
    int status = 1;
    try {
      // Allocated and never deleted on purpose: a local table would be destroyed on leaving the
      // try block and could close the file in good order. The child also opens its own connection
      // and leaves raw alone, because an SQLite connection must not be used across a fork.
      auto* t = new TTable(nullptr);
      t->SetDatabaseName(path);
      t->SetTableName("people");
      t->Open();
      t->Append();
      t->FieldByName("name")->SetAsString("Written by the child");
      static_cast<TBlobField*>(t->FieldByName("photo"))->SetAsString(DbTest::Pattern(200000, 3));
      t->Post();
      t->First();
      t->Edit();
      t->FieldByName("age")->SetAsInteger(32);
      t->Post();
      t->Last();
      t->Prior();
      t->Delete();  // Ed
      status = 0;
    } catch (...) {}
    // Skips destructors, exit handlers and the rest of the test run, so only the parent tears down
    // the fixture and reports results. The status stays 1 unless every step above succeeded.
    _exit(status);
  }
  int status = 0;
  // The parent reads the file only after the writer has ended. A child killed by a signal fails
  // the WIFEXITED check.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  auto t = OpenPeople();
  EXPECT_EQ(Names(*t), (std::vector<std::string>{"Ann", "Bob", "Cy", "Di", "Written by the child"}));
  t->First();
  EXPECT_EQ(t->FieldByName("age")->AsInteger(), 32);
  t->Last();
  // The pattern's arguments must match those used in the child.
  EXPECT_EQ(static_cast<TBlobField*>(t->FieldByName("photo"))->AsString(), DbTest::Pattern(200000, 3));
}

TEST_F(DbFixture, TableAndColumnNamesWithQuotesOrSQLAreOnlyNames) {
  // These are the plain names as a caller passes them. The SQL below spells the same names with
  // each inner double quote doubled, as SQL requires inside a quoted name.
  const std::string table = "x\"; DROP TABLE people; --";
  const std::string column = "a\"b'c; DELETE FROM people";
  raw->Exec(
      "CREATE TABLE \"x\"\"; DROP TABLE people; --\" (\"a\"\"b'c; DELETE FROM people\" TEXT, "
      "\"rowid\" TEXT, \"data\" BLOB)");
  raw->Exec("INSERT INTO \"x\"\"; DROP TABLE people; --\" VALUES ('first', 'not the rowid', x'0102')");

  TTable t(nullptr);
  t.SetDatabaseName(path);
  t.SetTableName(table);
  t.Open();
  ASSERT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.FieldByName(column)->AsString(), "first");
  // With such a column, SQL that says rowid reads the column and not the row's key. The edit and
  // delete below therefore also test that the table still finds the right row.
  EXPECT_EQ(t.FieldByName("rowid")->AsString(), "not the rowid");  // a column that hides the rowid
  t.Edit();
  t.FieldByName(column)->SetAsString("it's \"quoted\"; DROP TABLE people");
  t.Post();
  t.Append();
  t.FieldByName(column)->SetAsString("second");
  static_cast<TBlobField*>(t.FieldByName("data"))->SetAsString("bytes");
  t.Post();
  {
    std::unique_ptr<Classes::TStream> s(t.CreateBlobStream(t.FieldByName("data"), bmRead));
    EXPECT_EQ(DbTest::ReadAll(s.get()), "bytes");
  }
  t.First();
  t.Delete();
  t.Close();

  // All five people are still there, so neither the DROP nor the DELETE inside the names was run.
  EXPECT_EQ(raw->Scalar("SELECT count(*) FROM people"), "5");
  EXPECT_EQ(raw->Scalar("SELECT \"a\"\"b'c; DELETE FROM people\" FROM \"x\"\"; DROP TABLE people; --\""), "second");

  // Values bound to a query's parameters stay values.
  TQuery q(nullptr);
  q.SetDatabaseName(path);
  q.SetSQL("SELECT count(*) AS n FROM people WHERE name = :name");
  // Pasted into the SQL text this would make the condition true for all five rows. Bound as a
  // value it is one odd name that nobody has, so the count is 0.
  q.ParamByName("name").SetAsString("x' OR '1'='1");
  q.Open();
  EXPECT_EQ(q.FieldByName("n")->AsInteger(), 0);
  q.Close();
  // The value is set while the query is closed and takes effect at the next Open; the SQL text
  // stays as it was.
  q.ParamByName("name").SetAsString("Bob");
  q.Open();
  EXPECT_EQ(q.FieldByName("n")->AsInteger(), 1);
}

// A query opens an existing database only; a new file is made when creation is asked for.
TEST_F(DbFixture, QueryMakesNoDatabaseFileUnlessAsked) {
  const std::string absent = dir.File("absent.db");
  TQuery q(nullptr);
  q.SetDatabaseName(absent);
  q.SetSQL("SELECT 1 AS one");
  EXPECT_NE(ErrorOf([&] { q.Open(); }).find("unable to open database file: " + absent), std::string::npos);
  EXPECT_FALSE(q.Active());
  q.SetSQL("CREATE TABLE t (x)");
  // The file must already exist even for a statement that would create a table in it.
  EXPECT_NE(ErrorOf([&] { q.ExecSQL(); }).find("unable to open database file"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(absent));

  q.SetCreateDatabase(true);
  q.ExecSQL();
  EXPECT_EQ(RawDb(absent).Scalar("SELECT count(*) FROM sqlite_master WHERE name = 't'"), "1");
  // Read-only, nothing is ever made.
  const std::string other = dir.File("other.db");
  q.SetDatabaseName(other);
  // CreateDatabase is still true here, so this shows that ReadOnly wins over it.
  q.SetReadOnly(true);
  q.SetSQL("SELECT 1 AS one");
  EXPECT_NE(ErrorOf([&] { q.Open(); }).find("unable to open database file"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(other));
  // The setting is a published property and cannot change while the query is open.
  EXPECT_NE(TQuery::StaticClassInfo()->FindProperty("CreateDatabase"), nullptr);
  q.SetDatabaseName(path);
  q.Open();
  EXPECT_NE(ErrorOf([&] { q.SetCreateDatabase(false); }).find("Cannot perform this operation on an open dataset"),
            std::string::npos);
}

TEST_F(DbFixture, QueriesBindParametersAndRunOneStatement) {
  TQuery q(nullptr);
  q.SetName("Q");
  q.SetDatabaseName(path);
  q.SetSQL("SELECT name, age * 2 AS twice, score FROM people WHERE age > :min ORDER BY name DESC");
  // SQLite itself treats an unbound parameter as NULL, which would quietly give no rows. The query
  // raises an error that names the parameter.
  EXPECT_NE(ErrorOf([&] { q.Open(); }).find("Q: No value for parameter 'min'"), std::string::npos);
  q.ParamByName("min").SetAsInteger(30);
  q.Open();
  EXPECT_EQ(Names(q), (std::vector<std::string>{"Ed", "Bob", "Ann"}));
  q.First();
  // SQLite has no declared type for an expression, so the class cannot come from the table's
  // definition as it does for plain columns. Ed's age of 55 doubled gives 110.
  EXPECT_STREQ(q.FieldByName("twice")->ClassName().c_str(), "TIntegerField");
  EXPECT_EQ(q.FieldByName("twice")->AsInteger(), 110);
  q.Close();

  q.SetSQL("UPDATE people SET age = age + 1 WHERE age > :min; DROP TABLE people");
  // The text is refused as a whole. The first UPDATE did not run either: Ed's age is 56 further
  // down, one step above 55 and not two.
  EXPECT_NE(ErrorOf([&] { q.ExecSQL(); }).find("more than one statement"), std::string::npos);
  q.SetSQL("UPDATE people SET age = age + 1 WHERE age > :min -- trailing comment\n");
  // The parameter keeps its value of 30 across SetSQL because the new text uses the same name.
  // ExecSQL returns the number of rows changed: Ann, Bob and Ed. The trailing comment does not
  // count as a second statement.
  EXPECT_EQ(q.ExecSQL(), 3);
  EXPECT_EQ(raw->Scalar("SELECT age FROM people WHERE id = 5"), "56");

  q.SetSQL("SELEKT 1");
  EXPECT_NE(ErrorOf([&] { q.Open(); }).find("syntax error"), std::string::npos);
  q.SetSQL("SELECT 1 WHERE 0 UNION SELECT 2 WHERE 0");
  q.Open();
  EXPECT_TRUE(q.IsEmpty());
  q.Close();
  q.SetSQL("DELETE FROM people WHERE 0");
  // Open judges the kind of statement and not its effect: this DELETE matches no row and is still
  // refused.
  EXPECT_NE(ErrorOf([&] { q.Open(); }).find("changes data"), std::string::npos);
}

TEST_F(DbFixture, PersistentFieldsChooseAndOrderTheColumns) {
  TTable t(nullptr);
  t.SetDatabaseName(path);
  t.SetTableName("people");
  auto* age = new TIntegerField(nullptr);
  age->SetFieldName("age");
  // Fields attached before Open replace the automatic ones, so the table shows two of its seven
  // columns, in the order they were attached. They have no owner here, so the test deletes them
  // itself.
  age->SetDataSet(&t);
  auto* name = new TStringField(nullptr);
  name->SetFieldName("name");
  name->SetDataSet(&t);
  t.Open();
  ASSERT_EQ(t.FieldCount(), 2);
  EXPECT_EQ(t.Fields()[0], age);
  EXPECT_EQ(name->AsString(), "Ann");
  t.Close();
  EXPECT_EQ(t.FieldCount(), 2);  // persistent fields stay
  delete age;                    // and leave the list when they go
  EXPECT_EQ(t.FieldCount(), 1);

  auto* wrong = new TStringField(nullptr);
  wrong->SetFieldName("nosuch");
  wrong->SetDataSet(&t);
  // The remaining name field is valid; one field without a matching column is enough to make Open
  // fail and leave the table closed.
  EXPECT_NE(ErrorOf([&] { t.Open(); }).find("Field 'nosuch' not found"), std::string::npos);
  EXPECT_FALSE(t.Active());
  delete wrong;
  delete name;
}

TEST_F(DbFixture, PostsOfEveryCombinationOfChangedColumns) {
  // 31 different statements: more than the data set keeps prepared at once.
  auto t = OpenPeople();
  const char* columns[] = {"name", "age", "score", "notes", "photo"};
  // Each bit of mask picks one column, so 1 to 31 covers every non-empty choice. Mask 5, bits 0
  // and 2, changes name and score on record 1 + 5 % 5 = 1.
  for (int mask = 1; mask < 32; ++mask) {
    t->SetRecNo(1 + mask % 5);
    t->Edit();
    for (int c = 0; c < 5; ++c)
      if (mask & (1 << c)) t->FieldByName(columns[c])->SetAsString(std::to_string(mask));
    t->Post();
    for (int c = 0; c < 5; ++c) {
      if (!(mask & (1 << c))) continue;
      // The cast gives text, real and blob columns one form to compare; a score stored as 5.0
      // would otherwise not read as "5".
      const std::string sql = std::string("SELECT CAST(") + columns[c] +
                              " AS INTEGER) FROM people WHERE id = " + std::to_string(1 + mask % 5);
      ASSERT_EQ(raw->Scalar(sql), std::to_string(mask)) << mask << " " << columns[c];
    }
  }
  t->Append();
  t->FieldByName("name")->SetAsString("last");
  t->Post();
  // The appended record is still current after Post, so this removes it and the count returns to
  // five.
  t->Delete();
  EXPECT_EQ(raw->Scalar("SELECT count(*) FROM people"), "5");
}
