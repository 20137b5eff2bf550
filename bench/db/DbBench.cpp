// 1,000 BLOBs of 100 KB written and read through the data set, and through SQLite's own API in the
// same run: the data set should stay within 10 % of the library. Both sides write each row in a
// transaction of its own (as Post does) and read each BLOB through incremental BLOB I/O.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DB.hpp"

using namespace ZelPlatform;

namespace {

// Times filling and reading a one-table SQLite file along parallel paths: raw C API and data set
// for writing, and those two plus a plain SELECT for reading. The write benchmarks rebuild their
// table with timing paused before a pass; the reads share one file, which ReadFile builds on first
// use and main deletes at the end. The readers fill the caller's buffer and return a byte total,
// which BM_Read checks, so that a pass that missed rows shows as an error and not as a good time.
constexpr int kRows = 1000;
constexpr int kBlobSize = 100 * 1024;

std::string TempPath(const char* name) {
  const char* dir = std::getenv("ZEL_BENCH_DIR");
  std::string base = dir ? dir : "/tmp";
  return base + "/zel-dbbench-" + std::to_string(getpid()) + "-" + name;
}

const std::string& Payload() {
  static const std::string bytes = [] {
    std::string s(kBlobSize, '\0');
    // A fixed seed gives the same bytes in every run. The product wraps modulo 2^32, and the top
    // byte is taken because the low bits of such a generator repeat in short cycles. The first
    // step from 12345 gives 3554416254, so the first byte is 211.
    unsigned x = 12345;
    for (auto& c : s) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 24);
    }
    return s;
  }();
  return bytes;
}

// sqlite3_step answers SQLITE_ROW or SQLITE_DONE where other calls answer SQLITE_OK, so all three
// pass here.
void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// A fresh file with an empty table.
void MakeTable(const std::string& path) {
  std::remove(path.c_str());
  // A rollback journal left by a broken-off run would otherwise be taken by SQLite as belonging to
  // the new file of the same name.
  std::remove((path + "-journal").c_str());
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  Check(sqlite3_exec(db, "CREATE TABLE blobs (id INTEGER PRIMARY KEY, data BLOB)", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

void WriteRaw(const std::string& path) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO blobs (data) VALUES (?1)", -1, &insert, nullptr), db);
  for (int i = 0; i < kRows; ++i) {
    Check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    // SQLITE_STATIC lets SQLite use the bytes in place without a copy; Payload's string lives
    // until the program ends, so the pointer stays good.
    sqlite3_bind_blob(insert, 1, Payload().data(), kBlobSize, SQLITE_STATIC);
    Check(sqlite3_step(insert), db);
    // A stepped statement must be reset before the next round can bind to it again.
    sqlite3_reset(insert);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

void WriteDataSet(const std::string& path) {
  DB::TTable table(nullptr);
  table.SetDatabaseName(path);
  table.SetTableName("blobs");
  table.Open();
  DB::TField* data = table.FieldByName("data");
  for (int i = 0; i < kRows; ++i) {
    table.Append();
    std::unique_ptr<Classes::TStream> blob(table.CreateBlobStream(data, DB::bmWrite));
    blob->WriteBuffer(Payload().data(), kBlobSize);
    // Destroys the stream before Post, so that the row is posted with no BLOB stream still open on
    // it.
    blob.reset();
    table.Post();
  }
}

std::int64_t ReadRaw(const std::string& path, std::vector<char>& buffer) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
  // The row ids are gathered first and the query finalized, so that no SELECT is still running
  // while the BLOBs are opened one by one.
  std::vector<sqlite3_int64> rowids;
  sqlite3_stmt* s = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT rowid FROM blobs ORDER BY rowid", -1, &s, nullptr), db);
  while (sqlite3_step(s) == SQLITE_ROW) rowids.push_back(sqlite3_column_int64(s, 0));
  sqlite3_finalize(s);
  std::int64_t total = 0;
  for (sqlite3_int64 rowid : rowids) {
    sqlite3_blob* blob = nullptr;
    Check(sqlite3_blob_open(db, "main", "blobs", "data", rowid, 0, &blob), db);
    const int n = sqlite3_blob_bytes(blob);
    // The buffer must hold the largest BLOB; BM_Read passes one of kBlobSize bytes, the size
    // WriteRaw gives each row.
    Check(sqlite3_blob_read(blob, buffer.data(), n, 0), db);
    sqlite3_blob_close(blob);
    total += n;
  }
  sqlite3_close(db);
  return total;
}

std::int64_t ReadRawSelect(const std::string& path, std::vector<char>& buffer) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
  sqlite3_stmt* s = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT data FROM blobs ORDER BY rowid", -1, &s, nullptr), db);
  std::int64_t total = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    const int n = sqlite3_column_bytes(s, 0);
    // The column pointer is good only until the next step or finalize, so the bytes are copied out
    // at once.
    std::memcpy(buffer.data(), sqlite3_column_blob(s, 0), static_cast<std::size_t>(n));
    total += n;
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return total;
}

std::int64_t ReadDataSet(const std::string& path, std::vector<char>& buffer) {
  DB::TTable table(nullptr);
  table.SetDatabaseName(path);
  table.SetTableName("blobs");
  table.Open();
  DB::TField* data = table.FieldByName("data");
  std::int64_t total = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    std::unique_ptr<Classes::TStream> blob(table.CreateBlobStream(data, DB::bmRead));
    const auto n = static_cast<int>(blob->Size());
    blob->ReadBuffer(buffer.data(), n);
    total += n;
  }
  return total;
}

void BM_Write_SQLiteAPI(benchmark::State& state) {
  const std::string path = TempPath("write-raw.db");
  for (auto _ : state) {
    state.PauseTiming();
    MakeTable(path);
    state.ResumeTiming();
    // Opening and closing the database count in the time here, as they do for the data set.
    WriteRaw(path);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * kRows * kBlobSize);
}

void BM_Write_DataSet(benchmark::State& state) {
  const std::string path = TempPath("write-ds.db");
  for (auto _ : state) {
    state.PauseTiming();
    MakeTable(path);
    state.ResumeTiming();
    WriteDataSet(path);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * kRows * kBlobSize);
}

const std::string& ReadFile() {
  static const std::string path = [] {
    const std::string p = TempPath("read.db");
    MakeTable(p);
    WriteRaw(p);
    return p;
  }();
  return path;
}

template <std::int64_t (*Read)(const std::string&, std::vector<char>&)>
void BM_Read(benchmark::State& state) {
  std::vector<char> buffer(kBlobSize);
  // Fetched before the loop, so that building the file on first use is not timed.
  const std::string& path = ReadFile();
  for (auto _ : state) {
    const std::int64_t total = Read(path, buffer);
    // A full pass is 1000 * 102400 = 102400000 bytes.
    if (total != std::int64_t{kRows} * kBlobSize) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * kRows * kBlobSize);
}

}  // namespace

// Wall-clock time, because commits wait for the disk and CPU time would leave that wait out.
BENCHMARK(BM_Write_SQLiteAPI)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Write_DataSet)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Read<ReadRaw>)->Name("BM_Read_SQLiteAPI")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Read<ReadRawSelect>)
    ->Name("BM_Read_SQLiteSelect")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_Read<ReadDataSet>)->Name("BM_Read_DataSet")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The read benchmarks share this file, so it can go only after the last of them has run.
  std::remove(ReadFile().c_str());
  return 0;
}
