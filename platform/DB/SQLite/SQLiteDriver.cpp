// The SQLite driver: a connection per database file, tables by rowid with BLOBs read through
// incremental BLOB I/O, queries with bound parameters, transactions with savepoints.
#include "../LazySqlite.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

#include "../Engine.hpp"

namespace ZelPlatform::DB::Engine {

using SysUtils::Format;

namespace {

constexpr const char* kValueTooLong =
    "A value exceeds the limit of %d bytes of a data set; raise DatabaseAccess.MaxBytes (0 for no limit)";
constexpr const char* kTooLong =
    "The statement ran past the limit of %d milliseconds of a data set; raise DatabaseAccess.MaxMilliseconds (0 for "
    "no limit)";
constexpr const char* kBlobTooLong =
    "A BLOB of %d bytes exceeds the limit of %d bytes of a data set; raise DatabaseAccess.MaxBytes (0 for no limit)";

struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// Whether `file` is a database in WAL mode (its header's write and read versions 2) that no
// connection has open: without its -wal file, all of it is in the main file.
bool IsUnusedWalDatabase(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char header[20];
  const ssize_t n = ::pread(fd, header, sizeof header, 0);
  ::close(fd);
  if (n != static_cast<ssize_t>(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0 || header[18] != 2 ||
      header[19] != 2)
    return false;
  struct stat st {};
  return ::stat((file + "-wal").c_str(), &st) != 0 && errno == ENOENT;
}

// The URI of `file` (made absolute) with `query`: each byte of the path but the unreserved ones and
// '/' percent-encoded, so that no '?', '#' or '%' of a name reads as URI syntax. Empty when the
// path cannot be made absolute.
std::string FileUri(const std::string& file, const char* query) {
  std::error_code error;
  const std::string path = std::filesystem::absolute(file, error).string();
  if (error) return {};
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri + "?" + query;
}

std::string ColumnText(sqlite3_stmt* s, int col) {
  const void* p = sqlite3_column_blob(s, col);
  const int n = sqlite3_column_bytes(s, col);
  return p && n > 0 ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

TFieldValue ColumnValue(sqlite3_stmt* s, int col) {
  switch (sqlite3_column_type(s, col)) {
    case SQLITE_INTEGER: return Int64{sqlite3_column_int64(s, col)};
    case SQLITE_FLOAT: return sqlite3_column_double(s, col);
    case SQLITE_NULL: return std::monostate{};
    default: return ColumnText(s, col);
  }
}

// Binds `v` to parameter `index`. The bytes must outlive the statement's next step.
int BindValue(sqlite3_stmt* s, int index, const TFieldValue& v, bool blob, bool copy) {
  const auto mode = copy ? SQLITE_TRANSIENT : SQLITE_STATIC;
  if (const auto* i = std::get_if<Int64>(&v)) return sqlite3_bind_int64(s, index, *i);
  if (const auto* d = std::get_if<double>(&v)) return sqlite3_bind_double(s, index, *d);
  if (const auto* t = std::get_if<std::string>(&v)) {
    if (blob) {
      if (t->empty()) return sqlite3_bind_zeroblob(s, index, 0);
      return sqlite3_bind_blob64(s, index, t->data(), t->size(), mode);
    }
    return sqlite3_bind_text64(s, index, t->data(), t->size(), mode, SQLITE_UTF8);
  }
  return sqlite3_bind_null(s, index);
}

Int64 SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool SameStored(const TRow& a, const TRow& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].Stored != b[i].Stored || a[i].StoredSize != b[i].StoredSize || a[i].Value != b[i].Value) return false;
  return true;
}

// A read stream over one stored BLOB, through SQLite's incremental BLOB I/O.
class TSQLiteBlobStream : public TBlobStreamBase {
 public:
  TSQLiteBlobStream(TDataSet* dataSet, TField* field, sqlite3* db, sqlite3_blob* blob)
      : TBlobStreamBase(dataSet, field), FDb(db), FBlob(blob), FSize(sqlite3_blob_bytes(blob)) {}
  ~TSQLiteBlobStream() override {
    if (FBlob) sqlite3_blob_close(FBlob);
  }

  Integer Read(void* buffer, Integer count) override {
    CheckAttached();
    if (count <= 0 || FPos >= FSize) return 0;
    const Int64 n = std::min<Int64>(count, FSize - FPos);
    const int rc = sqlite3_blob_read(FBlob, buffer, static_cast<int>(n), static_cast<int>(FPos));
    if (rc != SQLITE_OK) {
      const std::string message =
          rc == SQLITE_ABORT ? "the row was changed while its BLOB was being read" : std::string(sqlite3_errmsg(FDb));
      DatabaseError(message, FDataSet);
    }
    FPos += n;
    return static_cast<Integer>(n);
  }

  Integer Write(const void*, Integer) override {
    CheckAttached();
    DatabaseError("Cannot write to a blob stream opened for reading", FDataSet);
  }

  Int64 Seek(Int64 offset, Classes::TSeekOrigin origin) override {
    Int64 base = 0;
    if (origin == Classes::soCurrent) base = FPos;
    else if (origin == Classes::soEnd) base = FSize;
    const Int64 pos = base + offset;
    if (pos < 0 || pos > INT_MAX) DatabaseError("Invalid blob stream position");
    FPos = pos;
    return FPos;
  }

  Int64 Size() override { return FSize; }
  void SetSize(Int64) override { DatabaseError("Cannot write to a blob stream opened for reading", FDataSet); }

  void Detach() override {
    if (FBlob) sqlite3_blob_close(FBlob);
    FBlob = nullptr;
    TBlobStreamBase::Detach();
  }

 private:
  sqlite3* FDb;
  sqlite3_blob* FBlob;
  Int64 FSize;
  Int64 FPos = 0;
};

class TSQLiteConnection;

class TSQLiteTable : public TTableCursor {
 public:
  TSQLiteTable(TSQLiteConnection& connection, const std::string& table, const TComponent* owner);
  ~TSQLiteTable() override;
  const std::vector<TColumn>& Columns() const override { return FColumns; }
  void ReadRows(Int64 after, Int64 limit, const std::function<bool(TStoredRow&)>& take) override;
  void ReadRowsBefore(Int64 after, Int64 before, Int64 limit, const std::function<bool(TStoredRow&)>& take) override;
  Int64 CountRows(Int64 after, Int64 before) override;
  bool ReadRow(Int64 key, TStoredRow& row) override;
  TStream* OpenBlob(TDataSet* dataSet, TField* field, std::size_t column, Int64 key) override;
  void Post(bool inserting, const TStoredRow* original, const std::vector<TBinding>& values,
            TStoredRow& stored) override;
  void Delete(Int64 key) override;

 private:
  void Prepared() const;
  // " WHERE" over the keys above `after` and below `before` (the Int64 limits: open), bound as ?1 and ?2.
  std::string KeyRange(Int64 after, Int64 before) const;
  static void BindKeyRange(sqlite3_stmt* s, Int64 after, Int64 before);
  void StepRows(sqlite3_stmt* s, const std::function<bool(TStoredRow&)>& take);
  void ReadValues(sqlite3_stmt* s, int col, TRow& row) const;
  sqlite3_stmt* CachedStatement(const std::string& sql);
  void RunInTransaction(sqlite3_stmt* stmt, const std::function<void()>& beforeWrite,
                        const std::function<void()>& beforeCommit);

  TSQLiteConnection& FConnection;
  const TComponent* FOwner;
  std::string FTable;
  std::string FRowIdName;  // rowid, _rowid_ or oid: whichever no column hides
  std::string FSelectList;
  std::vector<TColumn> FColumns;
  sqlite3_stmt* FLoadStmt = nullptr;
  std::vector<std::pair<std::string, sqlite3_stmt*>> FStmtCache;  // recent write statements
};

class TSQLiteConnection : public TConnection {
 public:
  TSQLiteConnection(const std::string& file, bool readOnly, bool create, const TComponent* owner);
  ~TSQLiteConnection() override;

  std::unique_ptr<TTableCursor> OpenTable(const std::string& table, const TComponent* owner) override {
    return std::make_unique<TSQLiteTable>(*this, table, owner);
  }
  void OpenQuery(const std::string& sql, TParams& params, const TComponent* owner, TQueryResult& result) override;
  Integer Execute(const std::string& sql, TParams& params, const TComponent* owner) override;
  void StartTransaction(const TComponent* owner) override;
  void Commit(const TComponent* owner) override;
  void Rollback(const TComponent* owner) override;
  bool InTransaction() const override { return FInTransaction; }
  void BeginTimedOperation() override {
    FTimedOut = false;
    FDeadline = FAccess.MaxMilliseconds > 0 ? SteadyMilliseconds() + FAccess.MaxMilliseconds : 0;
  }
  void EndTimedOperation() override { FDeadline = 0; }

  sqlite3* Db() const { return FDb; }
  [[noreturn]] void Error(int code, const TComponent* owner) const {
    if ((code & 0xFF) == SQLITE_TOOBIG && FAccess.MaxBytes > 0)
      DatabaseError(Format(kValueTooLong, FAccess.MaxBytes), owner);
    if ((code & 0xFF) == SQLITE_INTERRUPT && FTimedOut) DatabaseError(Format(kTooLong, FAccess.MaxMilliseconds), owner);
    DatabaseError(std::string(sqlite3_errmsg(FDb)), owner);
  }
  sqlite3_stmt* Prepare(const std::string& sql, const TComponent* owner) const {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(FDb, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(stmt);
      Error(rc, owner);
    }
    return stmt;
  }
  // Steps one of the transaction statements, preparing it on first use.
  int StepTransaction(sqlite3_stmt*& stmt, const char* sql, const TComponent* owner) {
    if (!stmt) stmt = Prepare(sql, owner);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc;
  }
  sqlite3_stmt* FBeginStmt = nullptr;
  sqlite3_stmt* FCommitStmt = nullptr;
  sqlite3_stmt* FRollbackStmt = nullptr;
  sqlite3_stmt* FSavepointStmt = nullptr;
  sqlite3_stmt* FReleaseStmt = nullptr;
  sqlite3_stmt* FRollbackToStmt = nullptr;

 private:
  sqlite3_stmt* PrepareBound(const std::string& sql, TParams& params, const TComponent* owner);
  void EndTransaction();
  static int OperationTimeUp(void* connection);
  sqlite3* FDb = nullptr;
  std::string FFile;
  Int64 FDeadline = 0;  // of the timed operation, in steady-clock milliseconds; 0: none
  bool FTimedOut = false;
  bool FInTransaction = false;
};

// ---------------------------------------------------------------------------------------------
// The connection

TSQLiteConnection::TSQLiteConnection(const std::string& file, bool readOnly, bool create, const TComponent* owner)
    : FFile(file) {
  if (file.find('\0') != std::string::npos) DatabaseError("Invalid database file name", owner);
  const TDatabaseAccess access = DatabaseAccess();
  readOnly = readOnly || access.ReadOnly;
  const int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0));
  sqlite3* db = nullptr;
  // Read-only, a WAL database that nobody has open is read as immutable: a connection of the usual
  // kind would make its -wal and -shm files beside it (and leave them, as only a writer removes
  // them), and fail where the folder is read-only. A writer that opens the file later is not seen.
  const std::string immutable = readOnly && IsUnusedWalDatabase(file) ? FileUri(file, "immutable=1") : std::string();
  const int rc = immutable.empty()
                     ? sqlite3_open_v2(file.c_str(), &db, flags, nullptr)
                     : sqlite3_open_v2(immutable.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  struct CloseUnlessKept {
    sqlite3*& db;
    ~CloseUnlessKept() { sqlite3_close(db); }
  } closer{db};
  if (rc != SQLITE_OK) {
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    DatabaseError(Format("%s: %s", message, file), owner);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  // A read-only file refuses writes to itself; query_only refuses the temporary tables and
  // attached databases of the connection as well.
  if (access.ReadOnly && sqlite3_exec(db, "PRAGMA query_only = ON", nullptr, nullptr, nullptr) != SQLITE_OK)
    DatabaseError(Format("%s: %s", std::string(sqlite3_errmsg(db)), file), owner);
  // SQLite refuses a longer value before it reads it (SQLITE_TOOBIG).
  if (access.MaxBytes > 0)
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(std::min<Int64>(access.MaxBytes, INT_MAX)));
  // A timed operation's statements look at the clock every thousand instructions.
  if (access.MaxMilliseconds > 0) sqlite3_progress_handler(db, 1000, &TSQLiteConnection::OperationTimeUp, this);
  FAccess = access;
  FDb = std::exchange(db, nullptr);
}

TSQLiteConnection::~TSQLiteConnection() {
  for (sqlite3_stmt** s :
       {&FBeginStmt, &FCommitStmt, &FRollbackStmt, &FSavepointStmt, &FReleaseStmt, &FRollbackToStmt})
    sqlite3_finalize(*s);
  if (FInTransaction) sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
  // Blob handles still open elsewhere keep the connection alive until they close.
  sqlite3_close_v2(FDb);
}

int TSQLiteConnection::OperationTimeUp(void* connection) {
  auto* self = static_cast<TSQLiteConnection*>(connection);
  if (self->FDeadline == 0 || SteadyMilliseconds() < self->FDeadline) return 0;
  self->FTimedOut = true;
  return 1;
}

void TSQLiteConnection::StartTransaction(const TComponent* owner) {
  if (FInTransaction) DatabaseError("A transaction is already active", owner);
  // The page cache keeps its size: once it is full, changed pages go to the file (after the
  // journal is synced) and other connections' readers wait until Commit. Kept in memory instead,
  // every page of a large transaction would be memory faulted in afresh, which cost an import of
  // 40 MB of photographs a quarter of its time.
  if (StepTransaction(FBeginStmt, "BEGIN IMMEDIATE", owner) != SQLITE_DONE)
    DatabaseError(sqlite3_errmsg(FDb), owner);
  FInTransaction = true;
}

void TSQLiteConnection::Commit(const TComponent* owner) {
  if (!FInTransaction) DatabaseError("No transaction is active", owner);
  if (sqlite3_get_autocommit(FDb)) {
    EndTransaction();
    DatabaseError("The transaction was rolled back by the database", owner);
  }
  if (StepTransaction(FCommitStmt, "COMMIT", owner) != SQLITE_DONE) {
    const std::string message = sqlite3_errmsg(FDb);
    if (sqlite3_get_autocommit(FDb)) {
      EndTransaction();
      DatabaseError("The transaction was rolled back: " + message, owner);
    }
    DatabaseError(message, owner);  // still open (a reader kept the file past the busy timeout)
  }
  EndTransaction();
}

void TSQLiteConnection::Rollback(const TComponent* owner) {
  if (!FInTransaction) DatabaseError("No transaction is active", owner);
  if (!sqlite3_get_autocommit(FDb)) StepTransaction(FRollbackStmt, "ROLLBACK", owner);
  EndTransaction();
}

void TSQLiteConnection::EndTransaction() { FInTransaction = false; }

sqlite3_stmt* TSQLiteConnection::PrepareBound(const std::string& sql, TParams& params, const TComponent* owner) {
  const char* tail = nullptr;
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(FDb, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(raw);
    Error(rc, owner);
  }
  Stmt s(raw);
  if (!s) DatabaseError("The SQL text holds no statement", owner);
  // One statement only: text after it must be blank or comments.
  if (tail && *tail) {
    sqlite3_stmt* next = nullptr;
    rc = sqlite3_prepare_v2(FDb, tail, -1, &next, nullptr);
    const bool more = rc != SQLITE_OK || next != nullptr;
    sqlite3_finalize(next);
    if (more) DatabaseError("The SQL text holds more than one statement", owner);
  }
  const int count = sqlite3_bind_parameter_count(s.get());
  for (int i = 1; i <= count; ++i) {
    const char* name = sqlite3_bind_parameter_name(s.get(), i);
    if (!name || !name[0] || !name[1]) DatabaseError(Format("Parameter %d has no name", i), owner);
    TParam* p = params.FindParam(name + 1);
    if (!p || !p->Bound) DatabaseError(Format("No value for parameter '%s'", name + 1), owner);
    if (BindValue(s.get(), i, p->Value, p->IsBlob, true) != SQLITE_OK) Error(SQLITE_ERROR, owner);
  }
  return s.release();
}

Integer TSQLiteConnection::Execute(const std::string& sql, TParams& params, const TComponent* owner) {
  Stmt s(PrepareBound(sql, params, owner));
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {}
  if (rc != SQLITE_DONE) Error(rc, owner);
  return sqlite3_changes(FDb);
}

void TSQLiteConnection::OpenQuery(const std::string& sql, TParams& params, const TComponent* owner,
                                  TQueryResult& result) {
  Stmt s(PrepareBound(sql, params, owner));
  // Opening reads: a statement that writes (DELETE ... RETURNING, say) would change data as a
  // side effect of showing it.
  if (!sqlite3_stmt_readonly(s.get()))
    DatabaseError("The SQL statement changes data: Open runs only statements that read, ExecSQL the others", owner);
  const int n = sqlite3_column_count(s.get());
  if (n == 0) DatabaseError("The SQL statement returns no result set", owner);
  auto& rows = result.Rows;
  rows.clear();
  std::vector<bool> firstRowBlob(static_cast<std::size_t>(n), false);
  Int64 held = 0;
  int rc = SQLITE_DONE;
  // Under the access's bounds the rows after them stay unread.
  while (!RowLimitReached(rows.size()) && (rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    std::vector<TFieldValue> row;
    row.reserve(static_cast<std::size_t>(n));
    Int64 bytes = 0;
    for (int i = 0; i < n; ++i) {
      if (rows.empty()) firstRowBlob[static_cast<std::size_t>(i)] = sqlite3_column_type(s.get(), i) == SQLITE_BLOB;
      row.push_back(ColumnValue(s.get(), i));
      bytes += HeldBytes(row.back());
    }
    if (!TakeBytes(held, bytes)) {
      rc = SQLITE_DONE;
      break;
    }
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) Error(rc, owner);
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(s.get(), i);
    const char* decl = sqlite3_column_decltype(s.get(), i);
    TFieldType type = ftString;
    if (decl) {
      type = TDataSet::FieldTypeOfDecl(decl);
    } else if (!rows.empty()) {
      // An expression: typed by its value in the first row.
      const TFieldValue& v = rows.front()[static_cast<std::size_t>(i)];
      if (std::holds_alternative<Int64>(v)) type = ftInteger;
      else if (std::holds_alternative<double>(v)) type = ftFloat;
      else if (firstRowBlob[static_cast<std::size_t>(i)]) type = ftBlob;
    }
    result.Names.emplace_back(name ? name : "");
    result.Types.push_back(type);
  }
}

// ---------------------------------------------------------------------------------------------
// The table

TSQLiteTable::TSQLiteTable(TSQLiteConnection& connection, const std::string& table, const TComponent* owner)
    : FConnection(connection), FOwner(owner), FTable(table) {
  sqlite3* db = FConnection.Db();
  const std::string quoted = TDBDataSet::QuoteIdentifier(table);
  // The columns and their declared types.
  {
    Stmt s(FConnection.Prepare("SELECT * FROM " + quoted, owner));
    const int n = sqlite3_column_count(s.get());
    for (int i = 0; i < n; ++i) {
      const char* name = sqlite3_column_name(s.get(), i);
      const char* decl = sqlite3_column_decltype(s.get(), i);
      FColumns.push_back(TColumn{name ? name : "", TDataSet::FieldTypeOfDecl(decl ? decl : ""), false, false});
    }
  }
  // NOT NULL and generated columns, by the table name as a bound value.
  {
    Stmt s(FConnection.Prepare("SELECT name, \"notnull\", hidden FROM pragma_table_xinfo(?1)", owner));
    sqlite3_bind_text64(s.get(), 1, table.data(), table.size(), SQLITE_STATIC, SQLITE_UTF8);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
      const std::string name = ColumnText(s.get(), 0);
      for (TColumn& c : FColumns)
        if (c.Name == name) {
          c.NotNull = sqlite3_column_int(s.get(), 1) != 0;
          c.ReadOnly = sqlite3_column_int(s.get(), 2) >= 2;
        }
    }
    if (rc != SQLITE_DONE) FConnection.Error(rc, owner);
  }
  // The name under which the rowid is reachable: one that no column hides.
  for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
    const bool hidden = std::any_of(FColumns.begin(), FColumns.end(),
                                    [&](const TColumn& c) { return SysUtils::SameText(c.Name, candidate); });
    if (!hidden) {
      FRowIdName = candidate;
      break;
    }
  }
  if (FRowIdName.empty()) DatabaseError(Format("Table '%s' has no rowid that can be reached", table), owner);
  // One statement reads a record: plain columns as they are; for a BLOB its type, its size and,
  // only when it is not a BLOB value, the value itself. The BLOB's bytes are read by streams.
  std::string select;
  for (const TColumn& c : FColumns) {
    const std::string col = TDBDataSet::QuoteIdentifier(c.Name);
    if (!select.empty()) select += ", ";
    if (c.Type == ftBlob || c.Type == ftMemo || c.Type == ftGraphic)
      select += "typeof(" + col + "), length(" + col + "), CASE WHEN typeof(" + col +
                ") IN ('blob', 'text', 'null') THEN NULL ELSE " + col + " END";
    else select += col;
  }
  if (select.empty()) select = "NULL";
  FSelectList = select;
  FLoadStmt = FConnection.Prepare("SELECT " + select + " FROM " + quoted + " WHERE " + FRowIdName + " = ?1", owner);
  (void)db;
}

TSQLiteTable::~TSQLiteTable() {
  for (auto& entry : FStmtCache) sqlite3_finalize(entry.second);
  sqlite3_finalize(FLoadStmt);
}

void TSQLiteTable::ReadValues(sqlite3_stmt* s, int col, TRow& row) const {
  row.assign(FColumns.size(), TDataSet::TFieldData{});
  for (std::size_t i = 0; i < FColumns.size(); ++i) {
    TDataSet::TFieldData& d = row[i];
    const TFieldType t = FColumns[i].Type;
    if (t == ftBlob || t == ftMemo || t == ftGraphic) {
      const std::string type = ColumnText(s, col);
      if (type == "blob" || type == "text") {
        d.Stored = true;  // streamed from the database when read
        d.StoredSize = type == "blob" ? sqlite3_column_int64(s, col + 1) : -1;
      } else if (type != "null") {
        d.Value = ColumnValue(s, col + 2);
      }
      col += 3;
    } else {
      d.Value = ColumnValue(s, col);
      ++col;
    }
  }
}

std::string TSQLiteTable::KeyRange(Int64 after, Int64 before) const {
  std::string where;
  if (after != std::numeric_limits<Int64>::min()) where = FRowIdName + " > ?1";
  if (before != std::numeric_limits<Int64>::max()) where += (where.empty() ? "" : " AND ") + FRowIdName + " < ?2";
  return where.empty() ? where : " WHERE " + where;
}

void TSQLiteTable::BindKeyRange(sqlite3_stmt* s, Int64 after, Int64 before) {
  if (after != std::numeric_limits<Int64>::min()) sqlite3_bind_int64(s, 1, after);
  if (before != std::numeric_limits<Int64>::max()) sqlite3_bind_int64(s, 2, before);
}

void TSQLiteTable::StepRows(sqlite3_stmt* s, const std::function<bool(TStoredRow&)>& take) {
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    TStoredRow row;
    row.Key = sqlite3_column_int64(s, 0);
    ReadValues(s, 1, row.Values);
    if (!take(row)) return;
  }
  if (rc != SQLITE_DONE) FConnection.Error(rc, FOwner);
}

void TSQLiteTable::ReadRows(Int64 after, Int64 limit, const std::function<bool(TStoredRow&)>& take) {
  const Int64 open = std::numeric_limits<Int64>::max();
  Stmt s(FConnection.Prepare("SELECT " + FRowIdName + ", " + FSelectList + " FROM " +
                                 TDBDataSet::QuoteIdentifier(FTable) + KeyRange(after, open) + " ORDER BY " +
                                 FRowIdName + (limit > 0 ? " LIMIT " + std::to_string(limit) : std::string()),
                             FOwner));
  BindKeyRange(s.get(), after, open);
  StepRows(s.get(), take);
}

void TSQLiteTable::ReadRowsBefore(Int64 after, Int64 before, Int64 limit,
                                  const std::function<bool(TStoredRow&)>& take) {
  Stmt s(FConnection.Prepare("SELECT " + FRowIdName + ", " + FSelectList + " FROM " +
                                 TDBDataSet::QuoteIdentifier(FTable) + KeyRange(after, before) + " ORDER BY " +
                                 FRowIdName + " DESC" +
                                 (limit > 0 ? " LIMIT " + std::to_string(limit) : std::string()),
                             FOwner));
  BindKeyRange(s.get(), after, before);
  StepRows(s.get(), take);
}

Int64 TSQLiteTable::CountRows(Int64 after, Int64 before) {
  Stmt s(FConnection.Prepare(
      "SELECT count(*) FROM " + TDBDataSet::QuoteIdentifier(FTable) + KeyRange(after, before), FOwner));
  BindKeyRange(s.get(), after, before);
  const int rc = sqlite3_step(s.get());
  if (rc != SQLITE_ROW) FConnection.Error(rc, FOwner);
  return sqlite3_column_int64(s.get(), 0);
}

bool TSQLiteTable::ReadRow(Int64 key, TStoredRow& row) {
  sqlite3_stmt* s = FLoadStmt;
  sqlite3_reset(s);
  sqlite3_bind_int64(s, 1, key);
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) {
    sqlite3_reset(s);
    return false;
  }
  if (rc != SQLITE_ROW) {
    sqlite3_reset(s);
    FConnection.Error(rc, FOwner);
  }
  row.Key = key;
  ReadValues(s, 0, row.Values);
  // Ends the read transaction of this statement at once.
  sqlite3_reset(s);
  return true;
}

sqlite3_stmt* TSQLiteTable::CachedStatement(const std::string& sql) {
  for (auto& entry : FStmtCache)
    if (entry.first == sql) return entry.second;
  if (FStmtCache.size() >= 16) {
    sqlite3_finalize(FStmtCache.front().second);
    FStmtCache.erase(FStmtCache.begin());
  }
  sqlite3_stmt* stmt = FConnection.Prepare(sql, FOwner);
  FStmtCache.emplace_back(sql, stmt);
  return stmt;
}

void TSQLiteTable::RunInTransaction(sqlite3_stmt* stmt, const std::function<void()>& beforeWrite,
                                    const std::function<void()>& beforeCommit) {
  sqlite3* db = FConnection.Db();
  // The statement keeps no bound bytes and no lock once this returns.
  struct Release {
    sqlite3_stmt* s;
    ~Release() {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
    }
  } release{stmt};
  // Inside the connection's transaction a savepoint takes the place of a transaction of its own.
  const bool nested = FConnection.InTransaction();
  auto undo = [&] {
    sqlite3_reset(stmt);
    if (!nested) {
      FConnection.StepTransaction(FConnection.FRollbackStmt, "ROLLBACK", FOwner);
    } else if (!sqlite3_get_autocommit(db)) {  // else the database has rolled back all of it
      FConnection.StepTransaction(FConnection.FRollbackToStmt, "ROLLBACK TO zel_post", FOwner);
      FConnection.StepTransaction(FConnection.FReleaseStmt, "RELEASE zel_post", FOwner);
    }
  };
  auto fail = [&](const std::string& message) {
    undo();
    DatabaseError(message, FOwner);
  };
  auto guarded = [&](const std::function<void()>& step) {
    if (!step) return;
    try {
      step();
    } catch (...) {
      undo();
      throw;
    }
  };
  const bool began = nested ? FConnection.StepTransaction(FConnection.FSavepointStmt, "SAVEPOINT zel_post", FOwner) ==
                                  SQLITE_DONE
                            : FConnection.StepTransaction(FConnection.FBeginStmt, "BEGIN IMMEDIATE", FOwner) ==
                                  SQLITE_DONE;
  if (!began) DatabaseError(sqlite3_errmsg(db), FOwner);
  guarded(beforeWrite);
  if (sqlite3_step(stmt) != SQLITE_DONE) fail(sqlite3_errmsg(db));
  if (sqlite3_changes(db) == 0) fail(SRecordNotFound);
  sqlite3_reset(stmt);
  guarded(beforeCommit);
  const bool ended = nested ? FConnection.StepTransaction(FConnection.FReleaseStmt, "RELEASE zel_post", FOwner) ==
                                  SQLITE_DONE
                            : FConnection.StepTransaction(FConnection.FCommitStmt, "COMMIT", FOwner) == SQLITE_DONE;
  if (!ended) fail(sqlite3_errmsg(db));
}

void TSQLiteTable::Post(bool inserting, const TStoredRow* original, const std::vector<TBinding>& values,
                        TStoredRow& stored) {
  const std::string table = TDBDataSet::QuoteIdentifier(FTable);
  std::string sql;
  if (inserting) {
    sql = InsertStatement(table, FColumns, values, "?");
  } else {
    sql = "UPDATE " + table + " SET " + UpdateAssignments(FColumns, values, "?") + " WHERE " + FRowIdName + " = ?" + std::to_string(values.size() + 1);
  }
  sqlite3_stmt* s = CachedStatement(sql);
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  for (std::size_t k = 0; k < values.size(); ++k)
    if (BindValue(s, static_cast<int>(k + 1), *values[k].Value, values[k].Blob, false) != SQLITE_OK) {
      const std::string message = sqlite3_errmsg(FConnection.Db());
      sqlite3_clear_bindings(s);
      DatabaseError(message, FOwner);
    }
  Int64 rowid = inserting ? 0 : original->Key;
  if (!inserting) sqlite3_bind_int64(s, static_cast<int>(values.size() + 1), rowid);
  // SQLite keeps no row version: under the write lock the row is read again and compared with
  // what Edit read (every value, and each BLOB's type and size).
  auto check = [&] {
    if (inserting) return;
    TStoredRow now;
    if (!ReadRow(rowid, now)) DatabaseError(SRecordNotFound, FOwner);
    if (!SameStored(now.Values, original->Values)) DatabaseError(SRecordChanged, FOwner);
  };
  // The stored row, with the values the database gave it, is read inside the same transaction.
  RunInTransaction(s, check, [&] {
    if (inserting) rowid = sqlite3_last_insert_rowid(FConnection.Db());
    if (!ReadRow(rowid, stored)) DatabaseError(SRecordNotFound, FOwner);
  });
}

void TSQLiteTable::Delete(Int64 key) {
  sqlite3_stmt* s =
      CachedStatement("DELETE FROM " + TDBDataSet::QuoteIdentifier(FTable) + " WHERE " + FRowIdName + " = ?1");
  sqlite3_reset(s);
  sqlite3_bind_int64(s, 1, key);
  RunInTransaction(s, nullptr, nullptr);
}

TStream* TSQLiteTable::OpenBlob(TDataSet* dataSet, TField* field, std::size_t column, Int64 key) {
  sqlite3* db = FConnection.Db();
  sqlite3_blob* blob = nullptr;
  const int rc = sqlite3_blob_open(db, "main", FTable.c_str(), FColumns[column].Name.c_str(), key, 0, &blob);
  if (rc != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(db);
    sqlite3_blob_close(blob);
    DatabaseError(message, FOwner);
  }
  const Int64 size = sqlite3_blob_bytes(blob);
  const TDatabaseAccess& access = FConnection.Access();
  if (access.MaxBytes > 0 && size > access.MaxBytes) {
    sqlite3_blob_close(blob);
    DatabaseError(Format(kBlobTooLong, size, access.MaxBytes), FOwner);
  }
  return new TSQLiteBlobStream(dataSet, field, db, blob);
}

}  // namespace

std::unique_ptr<TConnection> OpenSQLite(const std::string& name, bool readOnly, bool create, const TComponent* owner) {
  return std::make_unique<TSQLiteConnection>(name, readOnly, create, owner);
}

}  // namespace ZelPlatform::DB::Engine
