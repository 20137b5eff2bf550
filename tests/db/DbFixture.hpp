// A database file made and checked through SQLite's own API, for the data set suites.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "DB.hpp"
#include "TestSupport.hpp"

namespace DbTest {

// A raw connection: the oracle that the data sets are checked against.
class RawDb {
 public:
  explicit RawDb(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  }
  ~RawDb() { sqlite3_close(db); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void Exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string message = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error(message + " in " + sql);
    }
  }
  // The first column of every row as text ("<null>" for NULL).
  std::vector<std::string> Column(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    std::vector<std::string> out;
    while (sqlite3_step(s) == SQLITE_ROW) {
      if (sqlite3_column_type(s, 0) == SQLITE_NULL) {
        out.emplace_back("<null>");
      } else {
        const void* p = sqlite3_column_blob(s, 0);
        out.emplace_back(
            p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(s, 0)))
              : std::string());
      }
    }
    sqlite3_finalize(s);
    return out;
  }
  std::string Scalar(const std::string& sql) {
    auto c = Column(sql);
    return c.empty() ? std::string("<none>") : c.front();
  }
  // Inserts `bytes` as a BLOB into `table`.`column` of the row with `rowid`.
  void SetBlob(const std::string& sql, const std::string& bytes) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    sqlite3_bind_blob(s, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
  }

  sqlite3* db = nullptr;
};

// Deterministic bytes that make a shifted or truncated copy show.
inline std::string Pattern(std::size_t size, unsigned seed = 1) {
  std::string s(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// Reads a whole stream in small pieces.
inline std::string ReadAll(ZelPlatform::Classes::TStream* s, int chunk = 4096) {
  std::string out;
  std::vector<char> buf(static_cast<std::size_t>(chunk));
  for (;;) {
    const int n = s->Read(buf.data(), chunk);
    if (n <= 0) break;
    out.append(buf.data(), static_cast<std::size_t>(n));
  }
  return out;
}

class DbFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    raw = std::make_unique<RawDb>(path);
    raw->Exec(
        "CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, age INTEGER, score REAL, "
        "photo BLOB, notes MEMO, picture GRAPHIC);"
        "INSERT INTO people (name, age, score) VALUES ('Ann', 31, 1.5), ('Bob', 42, 2.25), ('Cy', 7, NULL), "
        "('Di', NULL, 4.0), ('Ed', 55, 5.5);");
  }
  std::unique_ptr<ZelPlatform::DB::TTable> OpenPeople(ZelPlatform::Classes::TComponent* owner = nullptr) {
    auto t = std::make_unique<ZelPlatform::DB::TTable>(owner);
    t->SetName("People");
    t->SetDatabaseName(path);
    t->SetTableName("people");
    t->Open();
    return t;
  }

  TestSupport::TempDir dir;
  std::string path = dir.File("test.db");
  std::unique_ptr<RawDb> raw;
};

}  // namespace DbTest
