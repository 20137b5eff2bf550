// BLOB fields and blob streams on a real database file.
#include "DbFixture.hpp"

using namespace ZelPlatform;

using namespace DB;
using DbTest::DbFixture;
using DbTest::Pattern;
using DbTest::ReadAll;

namespace {
TBlobField* Photo(TDataSet& t) { return Classes::As<TBlobField>(t.FieldByName("photo")); }
}  // namespace

TEST_F(DbFixture, BlobsOfEverySizeGoThroughStreamsAndBack) {
  // Larger than any stream or page buffer; an empty one; NULL.
  const std::string big = Pattern(3 * 1024 * 1024 + 17, 7);
  auto t = OpenPeople();
  t->SetRecNo(1);
  t->Edit();
  {
    std::unique_ptr<Classes::TStream> w(t->CreateBlobStream(Photo(*t), bmWrite));
    for (std::size_t at = 0; at < big.size(); at += 65536)
      w->WriteBuffer(big.data() + at, static_cast<int>(std::min<std::size_t>(65536, big.size() - at)));
  }
  EXPECT_TRUE(Photo(*t)->Modified());
  t->Post();
  t->SetRecNo(2);
  t->Edit();
  delete t->CreateBlobStream(Photo(*t), bmWrite);  // written with nothing: an empty BLOB
  t->Post();

  // The file holds exactly that: checked through SQLite's own API.
  EXPECT_EQ(raw->Scalar("SELECT photo FROM people WHERE id = 1"), big);
  EXPECT_EQ(raw->Scalar("SELECT typeof(photo) || length(photo) FROM people WHERE id = 2"), "blob0");
  EXPECT_EQ(raw->Scalar("SELECT typeof(photo) FROM people WHERE id = 3"), "null");

  t->Close();
  t->Open();
  struct Case {
    int recNo;
    bool null;
    std::string bytes;
  } cases[] = {{1, false, big}, {2, false, ""}, {3, true, ""}};
  for (const Case& c : cases) {
    t->SetRecNo(c.recNo);
    EXPECT_EQ(Photo(*t)->IsNull(), c.null) << c.recNo;
    EXPECT_EQ(Photo(*t)->BlobSize(), static_cast<Int64>(c.bytes.size())) << c.recNo;
    std::unique_ptr<Classes::TStream> r(t->CreateBlobStream(Photo(*t), bmRead));
    EXPECT_EQ(r->Size(), static_cast<Int64>(c.bytes.size()));
    EXPECT_TRUE(ReadAll(r.get(), 1000) == c.bytes) << c.recNo;
  }

  // Seeking inside a stored BLOB.
  t->SetRecNo(1);
  std::unique_ptr<Classes::TStream> r(t->CreateBlobStream(Photo(*t), bmRead));
  r->Seek(-10, Classes::soEnd);
  char tail[16] = {};
  EXPECT_EQ(r->Read(tail, 16), 10);
  EXPECT_EQ(std::string(tail, 10), big.substr(big.size() - 10));
  EXPECT_THROW(r->Write("x", 1), EDatabaseError);
}

TEST_F(DbFixture, ReadStreamsReadTheDatabaseNotACopy) {
  raw->SetBlob("UPDATE people SET photo = ?1 WHERE id = 1", Pattern(100000));
  // The table and the query below share one connection, through a database component.
  DB::TDatabase database(nullptr);
  database.SetDatabaseName("shared");
  database.Params().push_back("PATH=" + path);
  auto t = std::make_unique<DB::TTable>(nullptr);
  t->SetDatabaseName("shared");
  t->SetTableName("people");
  t->Open();
  std::unique_ptr<Classes::TStream> r(t->CreateBlobStream(Photo(*t), bmRead));
  char buf[1000];
  EXPECT_EQ(r->Read(buf, 1000), 1000);
  // The row changes under the open stream: a live BLOB handle notices, a copy would not. (Another
  // connection could not write now: the open stream holds its read lock.)
  DB::TQuery change(nullptr);
  change.SetDatabaseName("shared");
  change.SetSQL("UPDATE people SET photo = zeroblob(10) WHERE id = 1");
  ASSERT_EQ(change.ExecSQL(), 1);
  try {
    r->Read(buf, 1000);
    FAIL() << "read went on after the row changed";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find("changed"), std::string::npos) << e.Message();
  }
  // Leaving the record invalidates the stream instead of leaving it dangling.
  std::unique_ptr<Classes::TStream> again(t->CreateBlobStream(Photo(*t), bmRead));
  t->Next();
  EXPECT_THROW(again->Read(buf, 10), EDatabaseError);
  t->Close();
  EXPECT_THROW(again->Read(buf, 10), EDatabaseError);
}

TEST_F(DbFixture, ReadWriteStreamsEditTheStoredValue) {
  raw->SetBlob("UPDATE people SET photo = ?1 WHERE id = 1", "0123456789");
  auto t = OpenPeople();
  t->Edit();
  {
    std::unique_ptr<Classes::TStream> rw(t->CreateBlobStream(Photo(*t), bmReadWrite));
    EXPECT_EQ(rw->Size(), 10);
    rw->Seek(4, Classes::soBeginning);
    rw->WriteBuffer("ab", 2);
    rw->Seek(0, Classes::soEnd);
    rw->WriteBuffer("XYZ", 3);
  }
  EXPECT_EQ(Photo(*t)->AsString(), "0123ab6789XYZ");  // seen before posting
  t->Post();
  EXPECT_EQ(raw->Scalar("SELECT photo FROM people WHERE id = 1"), "0123ab6789XYZ");

  // A read-write stream on a NULL that writes nothing leaves it NULL; Clear makes a BLOB NULL.
  t->Next();
  t->Edit();
  delete t->CreateBlobStream(Photo(*t), bmReadWrite);
  EXPECT_TRUE(Photo(*t)->IsNull());
  t->Cancel();
  t->First();
  t->Edit();
  Photo(*t)->Clear();
  t->Post();
  EXPECT_EQ(raw->Scalar("SELECT typeof(photo) FROM people WHERE id = 1"), "null");
}

TEST_F(DbFixture, AWriterThatFailsPartWayLeavesTheFieldAndTheRowAsTheyWere) {
  raw->SetBlob("UPDATE people SET photo = ?1 WHERE id = 1", "previous");
  auto t = OpenPeople();
  t->Edit();
  try {
    std::unique_ptr<Classes::TStream> w(t->CreateBlobStream(Photo(*t), bmWrite));
    w->WriteBuffer("part of", 7);
    throw std::runtime_error("the writer failed");
  } catch (const std::runtime_error&) {}
  EXPECT_EQ(Photo(*t)->AsString(), "previous");
  EXPECT_FALSE(Photo(*t)->Modified());
  t->Post();
  EXPECT_EQ(raw->Scalar("SELECT photo FROM people WHERE id = 1"), "previous");

  // A stream opened while an exception unwinds, and freed before it ends, still hands its value over.
  t->Edit();
  try {
    struct WriteWhileUnwinding {
      DB::TTable& table;
      ~WriteWhileUnwinding() {
        std::unique_ptr<Classes::TStream> w(table.CreateBlobStream(Photo(table), bmWrite));
        w->WriteBuffer("new", 3);
      }
    } writer{*t};
    throw std::runtime_error("unwinding");
  } catch (const std::runtime_error&) {}
  t->Post();
  EXPECT_EQ(raw->Scalar("SELECT photo FROM people WHERE id = 1"), "new");
}

TEST_F(DbFixture, LoadAndSaveThroughStreamsAndFiles) {
  const std::string bytes = Pattern(250000, 5);
  TestSupport::WriteFile(dir.File("in.bin"), TestSupport::Bytes(bytes.begin(), bytes.end()));
  auto t = OpenPeople();
  t->Edit();
  Photo(*t)->LoadFromFile(dir.File("in.bin"));
  auto* memo = Classes::As<TMemoField>(t->FieldByName("notes"));
  Classes::TMemoryStream text;
  text.WriteBuffer("line one\nline two", 17);
  memo->LoadFromStream(&text);  // the whole stream, whatever its position
  t->Post();
  EXPECT_EQ(raw->Scalar("SELECT photo FROM people WHERE id = 1"), bytes);
  EXPECT_EQ(memo->AsString(), "line one\nline two");
  EXPECT_EQ(raw->Scalar("SELECT typeof(notes) FROM people WHERE id = 1"), "text");  // a memo is text

  // Text written by others into a BLOB column streams like a BLOB.
  raw->Exec("UPDATE people SET notes = 'hello there' WHERE id = 2");
  t->Refresh();
  t->Next();
  EXPECT_EQ(memo->BlobSize(), 11);
  EXPECT_EQ(memo->AsString(), "hello there");
  raw->Exec("UPDATE people SET photo = 12345 WHERE id = 2");  // and a number reads as its text
  t->Refresh();
  EXPECT_EQ(Photo(*t)->AsString(), "12345");
  t->First();

  Photo(*t)->SaveToFile(dir.File("out.bin"));
  EXPECT_EQ(TestSupport::ReadFile(dir.File("out.bin")), TestSupport::Bytes(bytes.begin(), bytes.end()));
  Classes::TMemoryStream out;
  Photo(*t)->SaveToStream(&out);
  ASSERT_EQ(out.Size(), static_cast<Int64>(bytes.size()));
  EXPECT_EQ(std::memcmp(out.Memory(), bytes.data(), bytes.size()), 0);

  EXPECT_THROW(Photo(*t)->LoadFromFile(dir.File("in.bin")), EDatabaseError);  // not editing
  t->Edit();
  EXPECT_THROW(Photo(*t)->LoadFromFile(dir.File("missing.bin")), Classes::EFOpenError);
  EXPECT_EQ(Photo(*t)->BlobSize(), static_cast<Int64>(bytes.size()));  // unchanged by the failure
}

TEST_F(DbFixture, QueryBlobsReadThroughStreams) {
  raw->SetBlob("UPDATE people SET photo = ?1 WHERE id = 2", Pattern(70000, 9));
  TQuery q(nullptr);
  q.SetDatabaseName(path);
  q.SetSQL("SELECT name, photo FROM people WHERE id IN (1, 2) ORDER BY id");
  q.Open();
  EXPECT_TRUE(Photo(q)->IsNull());
  q.Next();
  std::unique_ptr<Classes::TStream> r(q.CreateBlobStream(Photo(q), bmRead));
  EXPECT_EQ(ReadAll(r.get()), Pattern(70000, 9));
  EXPECT_THROW(delete q.CreateBlobStream(Photo(q), bmWrite), EDatabaseError);
}
