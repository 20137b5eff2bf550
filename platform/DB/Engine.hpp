// The seam between the engine-neutral data sets and the database engines. Each engine is one
// driver: a connection that opens table cursors, runs queries and keeps the transaction, in a
// folder of its own (SQLite/, PostgreSQL/). Nothing outside platform/DB includes this header.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DB.hpp"

namespace ZelPlatform::DB::Engine {

using TRow = std::vector<TDataSet::TFieldData>;

// A row of a table as its cursor read it: the key, the row's version as the engine keeps it (0
// where the engine keeps none and the values themselves are compared) and the values (a BLOB's
// bytes stay in the database: Stored, with its size).
struct TStoredRow {
  Int64 Key = 0;
  Int64 Version = 0;
  TRow Values;
};

struct TColumn {
  std::string Name;
  TFieldType Type = ftString;
  bool NotNull = false;
  bool ReadOnly = false;  // made by the engine (a generated column)
};

// A value written by Post: bound as a parameter, as a BLOB (bytes) or not.
struct TBinding {
  std::size_t Column;  // index into the cursor's Columns()
  const TFieldValue* Value;
  bool Blob;
};

// One table of a connection: its columns, its rows by key, BLOB streams, Post and Delete.
class TTableCursor {
 public:
  virtual ~TTableCursor() = default;
  virtual const std::vector<TColumn>& Columns() const = 0;
  // Reads the rows with a key above `after` in key order, at most `limit` of them (0: no limit),
  // `take` deciding whether to go on. Where `after` is the lowest Int64, every row.
  virtual void ReadRows(Int64 after, Int64 limit, const std::function<bool(TStoredRow&)>& take) = 0;
  // Reads the rows with a key above `after` and below `before` in descending key order, at most
  // `limit` of them (0: no limit). The lowest Int64 as `after`, or the highest as `before`, leave
  // that side open.
  virtual void ReadRowsBefore(Int64 after, Int64 before, Int64 limit,
                              const std::function<bool(TStoredRow&)>& take) = 0;
  // The number of rows with a key above `after` and below `before` (open sides as above).
  virtual Int64 CountRows(Int64 after, Int64 before) = 0;
  // Reads the row of `key` into `row`; false when there is none.
  virtual bool ReadRow(Int64 key, TStoredRow& row) = 0;
  // A read stream on the stored BLOB in `column` of the row of `key`.
  virtual TStream* OpenBlob(TDataSet* dataSet, TField* field, std::size_t column, Int64 key) = 0;
  // Writes one row in a transaction of its own (or a savepoint of the connection's) and reads it
  // back into `stored` inside it. An update writes only while the row is still as `original`
  // was read: "Record changed by another user" otherwise, "Record not found or changed by
  // another user" when it is gone.
  virtual void Post(bool inserting, const TStoredRow* original, const std::vector<TBinding>& values,
                    TStoredRow& stored) = 0;
  virtual void Delete(Int64 key) = 0;
};

// The result of a query: its columns and the rows read within the access's bounds.
struct TQueryResult {
  std::vector<std::string> Names;
  std::vector<TFieldType> Types;
  std::vector<std::vector<TFieldValue>> Rows;
};

// A connection to one database, shared by the data sets of a TDatabase or owned by one data set.
class TConnection {
 public:
  virtual ~TConnection() = default;
  const TDatabaseAccess& Access() const { return FAccess; }
  virtual std::unique_ptr<TTableCursor> OpenTable(const std::string& table, const TComponent* owner) = 0;
  // Runs a statement that reads and collects its rows; refuses one that changes data.
  virtual void OpenQuery(const std::string& sql, TParams& params, const TComponent* owner, TQueryResult& result) = 0;
  // Runs a statement; the number of rows it changed.
  virtual Integer Execute(const std::string& sql, TParams& params, const TComponent* owner) = 0;
  virtual void StartTransaction(const TComponent* owner) = 0;
  // A Commit that fails leaves InTransaction() true when it can be repeated.
  virtual void Commit(const TComponent* owner) = 0;
  virtual void Rollback(const TComponent* owner) = 0;
  virtual bool InTransaction() const = 0;
  // Opening, Refresh and ExecSQL are timed under Access().MaxMilliseconds between these.
  virtual void BeginTimedOperation() {}
  virtual void EndTimedOperation() {}

  // The bounds of Access() on the rows read.
  bool RowLimitReached(std::size_t rows) const {
    return FAccess.MaxRows > 0 && rows >= static_cast<std::size_t>(FAccess.MaxRows);
  }
  bool TakeBytes(Int64& held, Int64 more) const {
    if (FAccess.MaxBytes > 0 && more > FAccess.MaxBytes - held) return false;
    held += more;
    return true;
  }

 protected:
  TDatabaseAccess FAccess;
};

// Times one operation of `connection` for as long as it lives.
class TTimedOperation {
 public:
  explicit TTimedOperation(TConnection& connection) : FConnection(connection) { FConnection.BeginTimedOperation(); }
  ~TTimedOperation() { FConnection.EndTimedOperation(); }
  TTimedOperation(const TTimedOperation&) = delete;
  TTimedOperation& operator=(const TTimedOperation&) = delete;

 private:
  TConnection& FConnection;
};

// What a value costs the data set that holds it.
inline Int64 HeldBytes(const TFieldValue& v) {
  const auto* bytes = std::get_if<std::string>(&v);
  return static_cast<Int64>(sizeof(TFieldValue) + (bytes ? bytes->size() : 0));
}

// The SQL text of a post, with numbered parameters written `mark` then the number ("$" on
// PostgreSQL, "?" on SQLite), one per value in order: "INSERT INTO table (a, b) VALUES (M1, M2)"
// (DEFAULT VALUES without values), and the assignments "a = M1, b = M2" of an UPDATE.
std::string InsertStatement(const std::string& quotedTable, const std::vector<TColumn>& columns,
                            const std::vector<TBinding>& values, const char* mark);
std::string UpdateAssignments(const std::vector<TColumn>& columns, const std::vector<TBinding>& values,
                              const char* mark);

// Where a DatabaseName leads: a PostgreSQL connection URI or a SQLite file.
bool IsPostgreSQLName(const std::string& name);

// The drivers. `name` is the SQLite file, or the PostgreSQL URI or keyword=value string.
std::unique_ptr<TConnection> OpenSQLite(const std::string& name, bool readOnly, bool create, const TComponent* owner);
std::unique_ptr<TConnection> OpenPostgreSQL(const std::string& conninfo, bool readOnly, const TComponent* owner);

// A read stream over bytes that someone else keeps alive for as long as the stream is attached.
class TBytesBlobStream : public TBlobStreamBase {
 public:
  TBytesBlobStream(TDataSet* dataSet, TField* field, const char* data, Int64 size, std::shared_ptr<void> keeper = {})
      : TBlobStreamBase(dataSet, field), FData(data), FSize(size), FKeeper(std::move(keeper)) {}
  Integer Read(void* buffer, Integer count) override;
  Integer Write(const void*, Integer) override;
  Int64 Seek(Int64 offset, Classes::TSeekOrigin origin) override;
  Int64 Size() override;
  void SetSize(Int64) override;
  void Detach() override;

 private:
  const char* FData;
  Int64 FSize;
  Int64 FPos = 0;
  std::shared_ptr<void> FKeeper;
};

extern const char* const SRecordChanged;
extern const char* const SRecordNotFound;

}  // namespace ZelPlatform::DB::Engine
