// The two engines for the suites that run on both: a SQLite file or a PostgreSQL server, and an
// oracle of each engine's own client library beside the data sets. The PostgreSQL cases run where
// libpq's environment names a server (ctest runs them once more under scripts/pg_private_cluster.sh,
// which starts a private cluster and removes it afterwards); elsewhere they skip and say why.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "DbFixture.hpp"

namespace DbTest {

enum class EngineKind { SQLite, PostgreSQL };

inline std::string EngineName(const ::testing::TestParamInfo<EngineKind>& info) {
  return info.param == EngineKind::SQLite ? "SQLite" : "PostgreSQL";
}

// gtest names the parameter in its messages.
inline void PrintTo(EngineKind kind, std::ostream* out) { *out << (kind == EngineKind::SQLite ? "SQLite" : "PostgreSQL"); }

// Both engines, for INSTANTIATE_TEST_SUITE_P(Engines, Fixture, BothEngines, EngineName).
inline auto BothEngines() { return ::testing::Values(EngineKind::SQLite, EngineKind::PostgreSQL); }

inline bool ServerNamed() { return std::getenv("PGHOST") || std::getenv("PGPORT") || std::getenv("PGDATABASE"); }

inline constexpr const char* kNoServer =
    "no PostgreSQL server: libpq's environment names none (ctest runs these cases under pg_virtualenv, from "
    "the postgresql-common package, through scripts/pg_private_cluster.sh)";

// The oracle: the engine's own client library.
class Raw {
 public:
  virtual ~Raw() = default;
  virtual void Exec(const std::string& sql) = 0;
  // The first column of the first row as text ("<null>", "<none>" when there is no row).
  virtual std::string Scalar(const std::string& sql) = 0;
  // The bytes of the first column of the first row (a BLOB / bytea).
  virtual std::string Bytes(const std::string& sql) = 0;
  // Sets `column` of the row of `table` whose `id` is `id` to `bytes` (a BLOB / bytea).
  virtual void SetBytes(const std::string& table, const std::string& column, long long id, const std::string& bytes) = 0;
};

class RawSQLite : public Raw {
 public:
  explicit RawSQLite(const std::string& path) : FDb(path) {}
  void Exec(const std::string& sql) override { FDb.Exec(sql); }
  std::string Scalar(const std::string& sql) override { return FDb.Scalar(sql); }
  std::string Bytes(const std::string& sql) override { return FDb.Scalar(sql); }
  void SetBytes(const std::string& table, const std::string& column, long long id, const std::string& bytes) override {
    FDb.SetBlob("UPDATE " + table + " SET " + column + " = ?1 WHERE id = " + std::to_string(id), bytes);
  }

 private:
  RawDb FDb;
};

class RawPostgreSQL : public Raw {
 public:
  // libpq's environment names the server; "" reaches the one it names.
  explicit RawPostgreSQL(const std::string& conninfo = "") : FConn(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(FConn) != CONNECTION_OK) {
      const std::string message = PQerrorMessage(FConn);
      PQfinish(FConn);
      throw std::runtime_error(message);
    }
    PQsetNoticeProcessor(FConn, [](void*, const char*) {}, nullptr);  // DROP ... IF EXISTS says so
  }
  ~RawPostgreSQL() override { PQfinish(FConn); }
  RawPostgreSQL(const RawPostgreSQL&) = delete;
  RawPostgreSQL& operator=(const RawPostgreSQL&) = delete;
  void Exec(const std::string& sql) override { Run(sql, 0); }
  std::string Scalar(const std::string& sql) override { return Run(sql, 0); }
  std::string Bytes(const std::string& sql) override { return Run(sql, 1); }
  void SetBytes(const std::string& table, const std::string& column, long long id, const std::string& bytes) override {
    const std::string sql = "UPDATE " + table + " SET " + column + " = $1 WHERE id = " + std::to_string(id);
    const char* values[] = {bytes.data()};
    const int lengths[] = {static_cast<int>(bytes.size())};
    const int formats[] = {1};
    Check(PQexecParams(FConn, sql.c_str(), 1, nullptr, values, lengths, formats, 0), sql);
  }

 private:
  std::string Run(const std::string& sql, int format) {
    PGresult* r = format == 0 ? PQexec(FConn, sql.c_str())
                              : PQexecParams(FConn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, format);
    return Check(r, sql);
  }
  std::string Check(PGresult* r, const std::string& sql) {
    const auto status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      const std::string message = PQresultErrorMessage(r);
      PQclear(r);
      throw std::runtime_error(message + " in " + sql);
    }
    std::string out = "<none>";
    if (status == PGRES_TUPLES_OK && PQntuples(r) > 0)
      out = PQgetisnull(r, 0, 0) ? "<null>"
                                 : std::string(PQgetvalue(r, 0, 0), static_cast<std::size_t>(PQgetlength(r, 0, 0)));
    PQclear(r);
    return out;
  }
  PGconn* FConn;
};

// The oracle for `kind`: on the SQLite file `path`, or on the server libpq's environment names.
inline std::unique_ptr<Raw> RawFor(EngineKind kind, const std::string& path) {
  if (kind == EngineKind::SQLite) return std::make_unique<RawSQLite>(path);
  return std::make_unique<RawPostgreSQL>();
}

// The DatabaseName of a data set on `kind`: the SQLite file, or the server of libpq's environment.
inline std::string DatabaseFor(EngineKind kind, const std::string& path) {
  return kind == EngineKind::SQLite ? path : std::string("postgresql://");
}

// The column types of a catalogue-like table on `kind`.
inline std::string KeyColumn(EngineKind kind) {
  return kind == EngineKind::SQLite ? "id INTEGER PRIMARY KEY" : "id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
}
inline std::string BlobType(EngineKind kind) { return kind == EngineKind::SQLite ? "BLOB" : "bytea"; }

}  // namespace DbTest
