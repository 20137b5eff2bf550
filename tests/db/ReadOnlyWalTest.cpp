// A database in WAL mode opened read-only: when nobody has it open its folder is left as it was (no
// -wal or -shm file beside it) and a read-only folder opens too; a writer's rows still in its WAL
// are read.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "DbFixture.hpp"

using namespace ZelPlatform;

namespace {

using TestSupport::NamesIn;

// The rows of `photos` through a read-only table.
int RowsReadOnly(const std::string& file) {
  DB::TTable t(nullptr);
  t.SetDatabaseName(file);
  t.SetTableName("photos");
  t.SetReadOnly(true);
  t.Open();
  int rows = 0;
  for (; !t.Eof(); t.Next()) ++rows;
  return rows;
}

}  // namespace

TEST(ReadOnlyWal, AFileNobodyHasOpenLeavesItsFolderUntouchedAndOpensInAReadOnlyFolder) {
  TestSupport::TempDir dir;
  const std::filesystem::path folder = dir.Path() / "photos ?#%41";  // no URI syntax in the name
  std::filesystem::create_directory(folder);
  const std::string file = (folder / "photos.db").string();
  {
    DbTest::RawDb raw(file);
    raw.Exec("PRAGMA journal_mode = WAL; CREATE TABLE photos (id INTEGER PRIMARY KEY, name TEXT);"
             "INSERT INTO photos (name) VALUES ('a'), ('b'), ('c')");
  }
  ASSERT_EQ(NamesIn(folder), std::set<std::string>{"photos.db"});  // the last connection removed its WAL
  ASSERT_EQ(TestSupport::Run("sqlite3 " + TestSupport::ShellQuote(file) + " 'PRAGMA journal_mode' | grep -qx wal"), 0);
  const TestSupport::Bytes before = TestSupport::ReadFile(file);

  EXPECT_EQ(RowsReadOnly(file), 3);
  EXPECT_EQ(NamesIn(folder), std::set<std::string>{"photos.db"});
  EXPECT_TRUE(TestSupport::ReadFile(file) == before);

  // A read-only folder, read by a user who cannot write it (another user where the test runs as root).
  for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(file + suffix);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(101);
    try {
      ::_exit(RowsReadOnly(file));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      ::_exit(100);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "status " << status;
  EXPECT_EQ(NamesIn(folder), std::set<std::string>{"photos.db"});
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);

  // A writer has it open and its last row is still in the WAL only: read with that row.
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  DbTest::RawDb writer(file);
  writer.Exec("PRAGMA wal_autocheckpoint = 0; INSERT INTO photos (name) VALUES ('d')");
  EXPECT_TRUE(TestSupport::ReadFile(file) == before) << "the row went to the WAL only";
  EXPECT_EQ(RowsReadOnly(file), 4);
}
