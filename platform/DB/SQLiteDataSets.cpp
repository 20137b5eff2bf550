// The SQLite data sets: a table (rows by rowid, edits posted in transactions, BLOBs read through
// incremental BLOB I/O) and a read-only query with bound parameters.
#include "LazySqlite.hpp"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "DB.hpp"

namespace DB {

using Classes::TClassInfo;
using Classes::TObject;
using SysUtils::Format;

namespace {

// SQLiteError formats this when SQLite itself refuses a single value. A result set whose rows
// together overrun MaxBytes raises no error; its reading just ends early.
constexpr const char* kValueTooLong =
    "A value exceeds the limit of %d bytes of a data set; raise DatabaseAccess.MaxBytes (0 for no limit)";
constexpr const char* kTooLong =
    "The statement ran past the limit of %d milliseconds of a data set; raise DatabaseAccess.MaxMilliseconds (0 for "
    "no limit)";
constexpr const char* kBlobTooLong =
    "A BLOB of %d bytes exceeds the limit of %d bytes of a data set; raise DatabaseAccess.MaxBytes (0 for no limit)";

// What a value costs the data set that holds it.
Int64 HeldBytes(const TFieldValue& v) {
  const auto* bytes = std::get_if<std::string>(&v);
  // The variant itself is counted even for NULL or a number, so rows without text still use up the
  // budget. A 100-byte string costs sizeof(TFieldValue) + 100.
  return static_cast<Int64>(sizeof(TFieldValue) + (bytes ? bytes->size() : 0));
}

// Lets a Stmt finalize its statement on every way out of a scope, exceptions included;
// sqlite3_finalize accepts null.
struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// Takes the length from SQLite and not from a terminating zero, so bytes after an embedded zero
// survive. NULL and a zero-length value both come back as an empty string.
std::string ColumnText(sqlite3_stmt* s, int col) {
  const void* p = sqlite3_column_blob(s, col);
  const int n = sqlite3_column_bytes(s, col);
  return p && n > 0 ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

// Goes by the storage class of the value in the current row, not by the column's declared type, so
// one column may yield a number in one row and a string in the next. Text and BLOB both become
// std::string; a caller that needs to tell them apart has to ask SQLite, as TQuery::InternalOpen
// does.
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
  // With SQLITE_STATIC, SQLite keeps only the pointer, which spares a copy but ties the binding to
  // the life of `v`. SQLITE_TRANSIENT makes SQLite take its own copy during the call.
  const auto mode = copy ? SQLITE_TRANSIENT : SQLITE_STATIC;
  if (const auto* i = std::get_if<Int64>(&v)) return sqlite3_bind_int64(s, index, *i);
  if (const auto* d = std::get_if<double>(&v)) return sqlite3_bind_double(s, index, *d);
  if (const auto* t = std::get_if<std::string>(&v)) {
    if (blob) {
      // Bound as a BLOB of length zero, so that an empty value is stored as an empty BLOB and
      // stays distinct from NULL.
      if (t->empty()) return sqlite3_bind_zeroblob(s, index, 0);
      return sqlite3_bind_blob64(s, index, t->data(), t->size(), mode);
    }
    return sqlite3_bind_text64(s, index, t->data(), t->size(), mode, SQLITE_UTF8);
  }
  // Only std::monostate is left here, the variant's form of NULL.
  return sqlite3_bind_null(s, index);
}

// A read stream over one stored BLOB, through SQLite's incremental BLOB I/O.
class TSQLiteBlobStream : public TBlobStreamBase {
 public:
  // Takes over the open blob handle: the destructor or Detach closes it. The size is read once,
  // since a handle cannot change the length of its BLOB; the connection serves only for error
  // texts.
  TSQLiteBlobStream(TDataSet* dataSet, TField* field, sqlite3* db, sqlite3_blob* blob)
      : TBlobStreamBase(dataSet, field), FDb(db), FBlob(blob), FSize(sqlite3_blob_bytes(blob)) {}
  ~TSQLiteBlobStream() override {
    if (FBlob) sqlite3_blob_close(FBlob);
  }

  // Reads at most what is left and may return less than asked: with a size of 10, a position of 8
  // and a count of 5 it reads 2 bytes. At or past the end it returns 0.
  Integer Read(void* buffer, Integer count) override {
    CheckAttached();
    if (count <= 0 || FPos >= FSize) return 0;
    const Int64 n = std::min<Int64>(count, FSize - FPos);
    const int rc = sqlite3_blob_read(FBlob, buffer, static_cast<int>(n), static_cast<int>(FPos));
    if (rc != SQLITE_OK) {
      // SQLite expires a blob handle once its row is updated or deleted, and each later read
      // through it gives SQLITE_ABORT. That case gets a text of its own.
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

  // A position past the end is allowed, as Read returns 0 there. The upper bound is INT_MAX
  // because sqlite3_blob_read takes the offset as an int. With a size of 10, soEnd and -4 lead to
  // position 6.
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
    // The handle is closed here and then set to null, so the destructor does not close it a second
    // time. An open handle would otherwise keep the connection alive after Disconnect.
    if (FBlob) sqlite3_blob_close(FBlob);
    FBlob = nullptr;
    TBlobStreamBase::Detach();
  }

 private:
  sqlite3* FDb;
  // Owned by the stream; null after Detach.
  sqlite3_blob* FBlob;
  Int64 FSize;
  Int64 FPos = 0;
};

// A read stream over bytes that a query keeps for its rows.
class TRowBlobStream : public TBlobStreamBase {
 public:
  // Borrows the bytes without copying them: they have to stay in place until Detach drops the
  // pointer.
  TRowBlobStream(TDataSet* dataSet, TField* field, const std::string* bytes)
      : TBlobStreamBase(dataSet, field), FBytes(bytes) {}
  Integer Read(void* buffer, Integer count) override {
    CheckAttached();
    const auto size = static_cast<Int64>(FBytes->size());
    if (count <= 0 || FPos >= size) return 0;
    const Int64 n = std::min<Int64>(count, size - FPos);
    std::memcpy(buffer, FBytes->data() + FPos, static_cast<std::size_t>(n));
    FPos += n;
    return static_cast<Integer>(n);
  }
  Integer Write(const void*, Integer) override {
    DatabaseError("Cannot write to a blob stream opened for reading", FDataSet);
  }
  // Needs the bytes even for soBeginning, as CheckAttached comes first. There is no upper bound,
  // since Read treats any position at or past the end as the end.
  Int64 Seek(Int64 offset, Classes::TSeekOrigin origin) override {
    CheckAttached();
    Int64 base = 0;
    if (origin == Classes::soCurrent) base = FPos;
    else if (origin == Classes::soEnd) base = static_cast<Int64>(FBytes->size());
    if (base + offset < 0) DatabaseError("Invalid blob stream position");
    FPos = base + offset;
    return FPos;
  }
  Int64 Size() override {
    CheckAttached();
    return static_cast<Int64>(FBytes->size());
  }
  void Detach() override {
    // The owner of the bytes may free them after this, so the pointer is dropped before the base
    // class detaches.
    FBytes = nullptr;
    TBlobStreamBase::Detach();
  }

 private:
  const std::string* FBytes;
  Int64 FPos = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSQLiteDataSet

const TClassInfo* TSQLiteDataSet::StaticClassInfo() {
  // Built on the first call, so it is ready even when another global's initializer asks for it.
  // The null entry stands where TTable and TQuery give a creating function: this class has none.
  static const TClassInfo info{
      "TSQLiteDataSet",
      TDataSet::StaticClassInfo(),
      nullptr,
      {Classes::StringProperty(
          "DatabaseName", [](const TObject& o) { return static_cast<const TSQLiteDataSet&>(o).DatabaseName(); },
          [](TObject& o, const std::string& v) { static_cast<TSQLiteDataSet&>(o).SetDatabaseName(v); }, std::string())},
      {}};
  return &info;
}

TSQLiteDataSet::TSQLiteDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

// The destructors of derived classes have already run, so statements they own must have been
// finalized there, before the connection goes.
TSQLiteDataSet::~TSQLiteDataSet() { Disconnect(); }

// Setting the same name again is accepted even while the data set is open. For a new name any
// connection is dropped first, because Connect returns at once when one exists and would stay on
// the old file.
void TSQLiteDataSet::SetDatabaseName(const std::string& value) {
  if (value == FDatabaseName) return;
  CheckInactive();
  Disconnect();
  FDatabaseName = value;
}

// Wraps the name in double quotes and doubles those inside it: a"b becomes "a""b". A zero
// character is refused because SQLite would stop reading the SQL text there.
std::string TSQLiteDataSet::QuoteIdentifier(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) throw EDatabaseError("Invalid identifier: it holds a zero character");
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// Opens the file and puts the limits in force. FDb is set only at the very end, so a failure on
// the way leaves the data set unconnected. With a connection already open the arguments have no
// effect.
void TSQLiteDataSet::Connect(bool readOnly, bool create) {
  if (FDb) return;
  if (FDatabaseName.empty()) DatabaseError("Missing DatabaseName property", this);
  if (FDatabaseName.find('\0') != std::string::npos) DatabaseError("Invalid database file name", this);
  // One snapshot serves the whole connection: it is kept in FAccess, so the checks made later
  // agree with the limits set on the handle here.
  const TDatabaseAccess access = DatabaseAccess();
  readOnly = readOnly || access.ReadOnly;
  // SQLite accepts the create flag only together with read-write, so a read-only connection drops
  // the wish to create.
  const int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0));
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(FDatabaseName.c_str(), &db, flags, nullptr);
  // SQLite usually hands back a handle even when opening fails, and it must still be closed. The
  // guard refers to `db` itself, so the exchange at the end, which leaves null there, disarms it.
  struct CloseUnlessKept {
    sqlite3*& db;
    ~CloseUnlessKept() { sqlite3_close(db); }
  } closer{db};
  if (rc != SQLITE_OK) {
    // Without a handle there is no connection to ask for a message, so the text comes from the
    // code alone.
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    DatabaseError(Format("%s: %s", message, FDatabaseName), this);
  }
  // Result codes now carry detail in their higher bits, which is why SQLiteError masks with 0xFF
  // before comparing.
  sqlite3_extended_result_codes(db, 1);
  // A statement that meets a lock held by another connection keeps trying for up to 5 seconds
  // before it fails with SQLITE_BUSY.
  sqlite3_busy_timeout(db, 5000);
  // A read-only file refuses writes to itself; query_only refuses the temporary tables and
  // attached databases of the connection as well.
  if (access.ReadOnly && sqlite3_exec(db, "PRAGMA query_only = ON", nullptr, nullptr, nullptr) != SQLITE_OK)
    DatabaseError(Format("%s: %s", std::string(sqlite3_errmsg(db)), FDatabaseName), this);
  // SQLite refuses a longer value before it reads it (SQLITE_TOOBIG).
  if (access.MaxBytes > 0)
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(std::min<Int64>(access.MaxBytes, INT_MAX)));
  // A timed operation's statements look at the clock every thousand instructions.
  if (access.MaxMilliseconds > 0) sqlite3_progress_handler(db, 1000, &TSQLiteDataSet::OperationTimeUp, this);
  // Stored before any TOperationClock is made: the clock takes its limit from FAccess.
  FAccess = access;
  FDb = std::exchange(db, nullptr);
}

void TSQLiteDataSet::Disconnect() {
  if (!FDb) return;
  // Blob handles still open elsewhere keep the connection alive until they close.
  sqlite3_close_v2(FDb);
  FDb = nullptr;
}

// Names the data set's own limit when that is the cause, and otherwise passes on SQLite's message.
// It has to be called before another SQLite call on this connection replaces that message.
[[noreturn]] void TSQLiteDataSet::SQLiteError(int code) const {
  if ((code & 0xFF) == SQLITE_TOOBIG && FAccess.MaxBytes > 0)
    DatabaseError(Format(kValueTooLong, FAccess.MaxBytes), this);
  // SQLITE_INTERRUPT alone does not prove a timeout; FTimedOut is set by OperationTimeUp when the
  // deadline has really passed.
  if ((code & 0xFF) == SQLITE_INTERRUPT && FTimedOut) DatabaseError(Format(kTooLong, FAccess.MaxMilliseconds), this);
  DatabaseError(FDb ? std::string(sqlite3_errmsg(FDb)) : std::string(sqlite3_errstr(code)), this);
}

namespace {
// Uses the steady clock, so a change of the system time neither shortens nor extends a deadline.
Int64 SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

// Sets one deadline for all statements run during the clock's life, not one for each. Make it
// after Connect, which loads the limit. A deadline of 0 means none.
TSQLiteDataSet::TOperationClock::TOperationClock(TSQLiteDataSet& dataSet) : FDataSet(dataSet) {
  FDataSet.FTimedOut = false;
  const Integer limit = FDataSet.FAccess.MaxMilliseconds;
  FDataSet.FDeadline = limit > 0 ? SteadyMilliseconds() + limit : 0;
}

// Ends the time limit with the scope, so that later work on the same connection, such as a post,
// is not cut off by an old deadline.
TSQLiteDataSet::TOperationClock::~TOperationClock() { FDataSet.FDeadline = 0; }

// SQLite calls this while a statement runs; a nonzero result makes the statement stop with
// SQLITE_INTERRUPT.
int TSQLiteDataSet::OperationTimeUp(void* dataSet) {
  auto* self = static_cast<TSQLiteDataSet*>(dataSet);
  if (self->FDeadline == 0 || SteadyMilliseconds() < self->FDeadline) return 0;
  self->FTimedOut = true;
  return 1;
}

// Asked before the next step, with the rows kept so far: with MaxRows at 3 it turns true after the
// third row, and a fourth is not fetched. A MaxRows of 0 means no limit.
bool TSQLiteDataSet::RowLimitReached(std::size_t rows) const {
  return FAccess.MaxRows > 0 && rows >= static_cast<std::size_t>(FAccess.MaxRows);
}

bool TSQLiteDataSet::TakeBytes(Int64& held, Int64 more) const {
  // Compares with what is left and does not add first, so the sum cannot overflow. With MaxBytes
  // 100 and 80 held, 30 more is over the remaining 20: the result is false and `held` stays at 80.
  if (FAccess.MaxBytes > 0 && more > FAccess.MaxBytes - held) return false;
  held += more;
  return true;
}

// The caller owns the statement and must finalize it. A failure raises an exception, so no error
// code comes back.
sqlite3_stmt* TSQLiteDataSet::Prepare(const std::string& sql) const {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(FDb, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    SQLiteError(rc);
  }
  return stmt;
}

void TSQLiteDataSet::Exec(const char* sql) const {
  const int rc = sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) SQLiteError(rc);
}

// ---------------------------------------------------------------------------------------------
// TTable

const TClassInfo* TTable::StaticClassInfo() {
  static const TClassInfo info{
      "TTable",
      TSQLiteDataSet::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TTable(owner); },
      {Classes::StringProperty(
           "TableName", [](const TObject& o) { return static_cast<const TTable&>(o).TableName(); },
           [](TObject& o, const std::string& v) { static_cast<TTable&>(o).SetTableName(v); }, std::string()),
       Classes::BooleanProperty(
           "ReadOnly", [](const TObject& o) { return static_cast<const TTable&>(o).ReadOnly(); },
           [](TObject& o, bool v) { static_cast<TTable&>(o).SetReadOnly(v); }, false),
       Classes::BooleanProperty(
           "Active", [](const TObject& o) { return static_cast<const TTable&>(o).Active(); },
           [](TObject& o, bool v) { static_cast<TTable&>(o).SetActive(v); }, false)},
      {}};
  return &info;
}

TTable::TTable(TComponent* AOwner) : TSQLiteDataSet(AOwner) {}

// Closing happens here because a virtual call made from a base destructor would no longer reach
// the overrides of TTable. The statements have to be finalized before the base destructor closes
// the connection.
TTable::~TTable() {
  CloseForDestroy();
  ClearStatementCache();
  sqlite3_finalize(FLoadStmt);
}

void TTable::SetTableName(const std::string& value) {
  if (value == FTableName) return;
  CheckInactive();
  FTableName = value;
}

Int64 TTable::RowId() const {
  CheckActive();
  const Integer rec = RecNo();
  if (rec < 1) DatabaseError("No current record", this);
  // RecNo counts from 1, FRowIds from 0.
  return FRowIds[static_cast<std::size_t>(rec - 1)];
}

// Learns the columns, picks a name for the rowid, adds the fields, builds the select list and then
// reads all rows into memory. Each step uses the results of the one before; a failure after
// connecting undoes all of it.
void TTable::InternalOpen() {
  if (FTableName.empty()) DatabaseError("Missing TableName property", this);
  const std::string table = QuoteIdentifier(FTableName);
  Connect(ReadOnly(), false);
  const TOperationClock clock(*this);
  try {
    // The columns and their declared types.
    FColumns.clear();
    // Runs parallel to FColumns: the same index means the same column.
    std::vector<std::string> declTypes;
    {
      // Only prepared and never stepped: SQLite knows the names and declared types as soon as the
      // statement compiles.
      Stmt s(Prepare("SELECT * FROM " + table));
      const int n = sqlite3_column_count(s.get());
      for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(s.get(), i);
        const char* decl = sqlite3_column_decltype(s.get(), i);
        FColumns.emplace_back(name ? name : "");
        declTypes.emplace_back(decl ? decl : "");
      }
    }
    // NOT NULL and generated columns, by the table name as a bound value.
    std::vector<bool> notNull(FColumns.size()), generated(FColumns.size());
    {
      // table_xinfo is used because it lists generated columns too, which table_info leaves out.
      // The name notnull is quoted because it is also an SQL operator.
      Stmt s(Prepare("SELECT name, \"notnull\", hidden FROM pragma_table_xinfo(?1)"));
      sqlite3_bind_text64(s.get(), 1, FTableName.data(), FTableName.size(), SQLITE_STATIC, SQLITE_UTF8);
      int rc;
      while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        const std::string name = ColumnText(s.get(), 0);
        for (std::size_t i = 0; i < FColumns.size(); ++i)
          if (FColumns[i] == name) {
            notNull[i] = sqlite3_column_int(s.get(), 1) != 0;
            // SQLite reports 2 for a virtual generated column and 3 for a stored one; 1 marks a
            // hidden column of a virtual table.
            generated[i] = sqlite3_column_int(s.get(), 2) >= 2;
          }
      }
      if (rc != SQLITE_DONE) SQLiteError(rc);
    }
    // The name under which the rowid is reachable: one that no column hides.
    FRowIdName.clear();
    // A real column of one of these names hides the rowid under that name: a table with a column
    // ROWID is reached through _rowid_. A WITHOUT ROWID table passes this test but fails when
    // FLoadStmt is prepared.
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
      const bool hidden = std::any_of(FColumns.begin(), FColumns.end(),
                                      [&](const std::string& c) { return SysUtils::SameText(c, candidate); });
      if (!hidden) {
        FRowIdName = candidate;
        break;
      }
    }
    if (FRowIdName.empty()) DatabaseError(Format("Table '%s' has no rowid that can be reached", FTableName), this);
    for (std::size_t i = 0; i < FColumns.size(); ++i)
      AddField(FColumns[i], FieldTypeOfDecl(declTypes[i]), static_cast<Integer>(i + 1), generated[i], notNull[i]);
    // One statement reads a record: plain columns as they are; for a BLOB its type, its size and,
    // only when it is not a BLOB value, the value itself. The BLOB's bytes are read by streams.
    std::string select;
    // The select list follows the order of Fields(), not of the table's columns. ReadRow walks
    // Fields() in the same order, so the two must change together: one result column for a plain
    // field, three for a BLOB field.
    for (Integer i = 0; i < FieldCount(); ++i) {
      TField* f = Fields()[i];
      if (f->FieldNo() == 0) DatabaseError(Format("Field '%s' not found", f->FieldName()), this);
      const std::string col = QuoteIdentifier(FColumns[static_cast<std::size_t>(f->FieldNo() - 1)]);
      if (!select.empty()) select += ", ";
      if (f->IsBlob())
        select += "typeof(" + col + "), length(" + col + "), CASE WHEN typeof(" + col +
                  ") IN ('blob', 'text', 'null') THEN NULL ELSE " + col + " END";
      else select += col;
    }
    // Without fields the list would be empty and the SQL invalid; a NULL keeps the statement
    // usable.
    if (select.empty()) select = "NULL";
    sqlite3_finalize(FLoadStmt);
    FLoadStmt = nullptr;
    FSelectList = select;
    FLoadStmt = Prepare("SELECT " + select + " FROM " + table + " WHERE " + FRowIdName + " = ?1");
    ReadAllRows();
  } catch (...) {
    // Statements go before the connection: sqlite3_close_v2 would keep the connection, and with it
    // the file, open as long as one of them exists.
    ClearStatementCache();
    FRowIds.clear();
    FRows.clear();
    sqlite3_finalize(FLoadStmt);
    FLoadStmt = nullptr;
    Disconnect();
    throw;
  }
}

// Changes not yet committed are lost on closing. The rollback and the finalizing need the
// connection, so Disconnect comes last.
void TTable::InternalClose() {
  if (FInTransaction) {
    sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    EndTransaction();
  }
  ClearStatementCache();
  sqlite3_finalize(FLoadStmt);
  FLoadStmt = nullptr;
  FRowIds.clear();
  FRows.clear();
  FColumns.clear();
  Disconnect();
}

// `col` is the first result column of the select list: 1 in ReadAllRows, where column 0 holds the
// rowid, and 0 in ReadRowById. Starting at 1, the fields plain, BLOB, plain take the columns 1, 2
// to 4, and 5.
void TTable::ReadRow(sqlite3_stmt* s, int col, std::vector<TFieldData>& row) const {
  row.assign(static_cast<std::size_t>(FieldCount()), TFieldData{});
  for (Integer i = 0; i < FieldCount(); ++i) {
    TFieldData& d = row[static_cast<std::size_t>(i)];
    if (Fields()[i]->IsBlob()) {
      const std::string type = ColumnText(s, col);
      if (type == "blob" || type == "text") {
        d.Stored = true;  // streamed from the database when read
        // length() counts characters for text and bytes for a BLOB. For text the size in bytes is
        // therefore not known here and is given as -1.
        d.StoredSize = type == "blob" ? sqlite3_column_int64(s, col + 1) : -1;
      } else if (type != "null") {
        // A number in a BLOB field has no bytes to stream, so its value is kept in the record.
        d.Value = ColumnValue(s, col + 2);
      }
      col += 3;
    } else {
      d.Value = ColumnValue(s, col);
      ++col;
    }
  }
}

// Reads into local vectors and swaps them in at the end, so an error part way leaves the old rows
// untouched. Index i of FRowIds and of FRows is the same record. InternalRefresh relies on the
// order by rowid.
void TTable::ReadAllRows() {
  Stmt s(Prepare("SELECT " + FRowIdName + ", " + FSelectList + " FROM " + QuoteIdentifier(FTableName) + " ORDER BY " +
                 FRowIdName));
  std::vector<Int64> ids;
  std::vector<std::vector<TFieldData>> rows;
  Int64 held = 0;
  int rc = SQLITE_DONE;
  // Under the access's bounds the rows after them stay unread.
  while (!RowLimitReached(rows.size()) && (rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    std::vector<TFieldData> row;
    ReadRow(s.get(), 1, row);
    Int64 bytes = 0;
    for (const TFieldData& d : row) bytes += HeldBytes(d.Value);
    // The row that would pass the limit is dropped whole, and reading ends as if the table ended
    // there.
    if (!TakeBytes(held, bytes)) {
      rc = SQLITE_DONE;
      break;
    }
    ids.push_back(sqlite3_column_int64(s.get(), 0));
    rows.push_back(std::move(row));
  }
  // SQLITE_ROW is what remains when the row limit ended the loop after a good step, so it is no
  // error.
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) SQLiteError(rc);
  FRowIds.swap(ids);
  FRows.swap(rows);
}

// Served from the rows in memory, without a query; `index` counts from 0.
void TTable::InternalLoadRecord(Integer index, std::vector<TFieldData>& record) {
  record = FRows[static_cast<std::size_t>(index)];
}

// Reads the row as it is stored now through FLoadStmt, which is reused. It is reset first because
// SQLite refuses new bindings on a statement that is still running.
void TTable::ReadRowById(Int64 rowid, std::vector<TFieldData>& row) {
  sqlite3_stmt* s = FLoadStmt;
  sqlite3_reset(s);
  sqlite3_bind_int64(s, 1, rowid);
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) {
    sqlite3_reset(s);
    DatabaseError("Record not found or changed by another user", this);
  }
  if (rc != SQLITE_ROW) {
    // The reset reports the error of the failed step again, so its message is still there for
    // SQLiteError.
    sqlite3_reset(s);
    SQLiteError(rc);
  }
  ReadRow(s, 0, row);
  // Ends the read transaction of this statement at once.
  sqlite3_reset(s);
}

void TTable::InternalRefreshRecord(Integer index) {
  if (index < 0 || static_cast<std::size_t>(index) >= FRowIds.size()) return;
  // Read into a local first, so a failed read leaves the old record in place.
  std::vector<TFieldData> row;
  ReadRowById(FRowIds[static_cast<std::size_t>(index)], row);
  FRows[static_cast<std::size_t>(index)] = std::move(row);
}

// Returns where the current record stands after the reread, found by its rowid. If that row is
// gone, the next one takes its place: with rowids 1, 3, 5 and the record 3 deleted, the result is
// index 1, now rowid 5. When no higher rowid exists, the result is one past the last row.
Integer TTable::InternalRefresh(Integer current) {
  const bool had = current >= 0 && static_cast<std::size_t>(current) < FRowIds.size();
  const Int64 rowid = had ? FRowIds[static_cast<std::size_t>(current)] : 0;
  const TOperationClock clock(*this);
  ReadAllRows();
  if (!had) return current;
  // The binary search needs sorted rowids. ReadAllRows has just provided them; inserts made since
  // an earlier read may have broken the order.
  const auto it = std::lower_bound(FRowIds.begin(), FRowIds.end(), rowid);
  return static_cast<Integer>(it - FRowIds.begin());
}

// Returns a statement that the cache owns: the caller must not finalize it. The SQL text is the
// key, so a repeated edit of the same columns is not compiled again.
sqlite3_stmt* TTable::CachedStatement(const std::string& sql) {
  for (auto& entry : FStmtCache)
    if (entry.first == sql) return entry.second;
  // Holds at most 16 statements. The one added first goes, however recently it was used.
  if (FStmtCache.size() >= 16) {
    sqlite3_finalize(FStmtCache.front().second);
    FStmtCache.erase(FStmtCache.begin());
  }
  sqlite3_stmt* stmt = Prepare(sql);
  FStmtCache.emplace_back(sql, stmt);
  return stmt;
}

void TTable::ClearStatementCache() {
  for (auto& entry : FStmtCache) sqlite3_finalize(entry.second);
  FStmtCache.clear();
  // The transaction statements have their own fields outside the cache. They are set to null so
  // that StepTransaction prepares them anew on the next connection.
  for (sqlite3_stmt** s :
       {&FBeginStmt, &FCommitStmt, &FRollbackStmt, &FSavepointStmt, &FReleaseStmt, &FRollbackToStmt}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
}

// Prepares the statement on first use and leaves it reset, ready to run again. The step's result
// is returned and not raised, so each caller decides what a failure means.
int TTable::StepTransaction(sqlite3_stmt*& stmt, const char* sql) {
  if (!stmt) stmt = Prepare(sql);
  const int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  return rc;
}

// Runs one INSERT, UPDATE or DELETE that already has its values bound, then `beforeCommit`, then
// commits. If the statement, the callback or the commit fails, the change is undone before the
// exception leaves.
void TTable::RunInTransaction(sqlite3_stmt* stmt, const std::function<void()>& beforeCommit) {
  // The statement keeps no bound bytes and no lock once this returns.
  struct Release {
    sqlite3_stmt* s;
    ~Release() {
      sqlite3_reset(s);
      // InternalPost binds pointers into the caller's record, which may be gone by the next use of
      // this cached statement.
      sqlite3_clear_bindings(s);
    }
  } release{stmt};
  // The transaction statements are prepared once, like the others. Inside the caller's transaction
  // a savepoint takes the place of a transaction of its own.
  auto undo = [&] {
    sqlite3_reset(stmt);
    if (!FInTransaction) {
      StepTransaction(FRollbackStmt, "ROLLBACK");
    } else if (!sqlite3_get_autocommit(FDb)) {  // else the database has rolled back all of it
      StepTransaction(FRollbackToStmt, "ROLLBACK TO zel_post");
      // ROLLBACK TO undoes the changes but leaves the savepoint itself in place; RELEASE removes
      // it, while the caller's transaction goes on.
      StepTransaction(FReleaseStmt, "RELEASE zel_post");
    }
  };
  // The message arrives as a string of its own, copied before undo runs further statements that
  // would replace SQLite's text.
  auto fail = [&](const std::string& message) {
    undo();
    DatabaseError(message, this);
  };
  // BEGIN IMMEDIATE takes the write lock at the start, so a conflict with another writer shows
  // here, before anything has changed.
  const bool began = FInTransaction ? StepTransaction(FSavepointStmt, "SAVEPOINT zel_post") == SQLITE_DONE
                                    : StepTransaction(FBeginStmt, "BEGIN IMMEDIATE") == SQLITE_DONE;
  if (!began) DatabaseError(sqlite3_errmsg(FDb), this);
  if (sqlite3_step(stmt) != SQLITE_DONE) fail(sqlite3_errmsg(FDb));
  // An UPDATE or DELETE that finds no row succeeds in SQLite. Zero changes therefore means that
  // the rowid no longer exists.
  if (sqlite3_changes(FDb) == 0) fail("Record not found or changed by another user");
  sqlite3_reset(stmt);
  try {
    // InternalPost reads the stored row back here; InternalDelete passes nothing.
    if (beforeCommit) beforeCommit();
  } catch (...) {
    undo();
    throw;
  }
  const bool ended = FInTransaction ? StepTransaction(FReleaseStmt, "RELEASE zel_post") == SQLITE_DONE
                                    : StepTransaction(FCommitStmt, "COMMIT") == SQLITE_DONE;
  if (!ended) fail(sqlite3_errmsg(FDb));
}

void TTable::StartTransaction() {
  CheckActive();
  if (FInTransaction) DatabaseError("A transaction is already active", this);
  if (ReadOnly()) DatabaseError("Cannot modify a read-only dataset", this);
  // The transaction's pages stay in memory until Commit: spilt into the file mid-transaction,
  // they would take an exclusive lock that shuts other connections' readers out until then.
  Exec("PRAGMA cache_spill = OFF");
  if (StepTransaction(FBeginStmt, "BEGIN IMMEDIATE") != SQLITE_DONE) DatabaseError(sqlite3_errmsg(FDb), this);
  // Set only after BEGIN has worked. From now on RunInTransaction uses savepoints in place of
  // transactions of its own.
  FInTransaction = true;
}

void TTable::Commit() {
  if (!FInTransaction) DatabaseError("No transaction is active", this);
  // Autocommit being on means that SQLite has already ended the transaction itself, as it may
  // after a severe error. The rows in memory then show changes the file does not have, so they are
  // read again.
  if (sqlite3_get_autocommit(FDb)) {
    EndTransaction();
    RereadAfterRollback();
    DatabaseError("The transaction was rolled back by the database", this);
  }
  if (StepTransaction(FCommitStmt, "COMMIT") != SQLITE_DONE) {
    // Copied at once, because the calls below replace SQLite's message.
    const std::string message = sqlite3_errmsg(FDb);
    if (sqlite3_get_autocommit(FDb)) {
      EndTransaction();
      RereadAfterRollback();
      DatabaseError("The transaction was rolled back: " + message, this);
    }
    DatabaseError(message, this);  // still open (a reader kept the file past the busy timeout)
  }
  EndTransaction();
}

// ROLLBACK is sent only if SQLite still has the transaction open. The reread follows because FRows
// already holds the posted values that have just been undone.
void TTable::Rollback() {
  if (!FInTransaction) DatabaseError("No transaction is active", this);
  if (!sqlite3_get_autocommit(FDb)) StepTransaction(FRollbackStmt, "ROLLBACK");
  EndTransaction();
  RereadAfterRollback();
}

// Neither commits nor rolls back; it only returns the table to its normal state once the
// transaction is over. It needs the connection to be open.
void TTable::EndTransaction() {
  FInTransaction = false;
  sqlite3_exec(FDb, "PRAGMA cache_spill = ON", nullptr, nullptr, nullptr);
}

void TTable::RereadAfterRollback() {
  // A record being edited keeps its edit (Refresh would post it outside the transaction).
  if (State() == dsBrowse) Refresh();
}

// Writes only the modified fields that are not read-only, then takes the stored row back into
// memory. FRowIds and FRows change only after RunInTransaction has succeeded, so a failed post
// leaves them as they were.
void TTable::InternalPost(bool inserting, Integer index, std::vector<TFieldData>& record) {
  const std::string table = QuoteIdentifier(FTableName);
  std::vector<Integer> changed;
  for (Integer i = 0; i < FieldCount(); ++i)
    if (record[static_cast<std::size_t>(i)].Modified && !Fields()[i]->ReadOnly()) changed.push_back(i);
  // An edit that changed nothing writes nothing; a new record is still inserted, with the defaults
  // of the table.
  if (!inserting && changed.empty()) return;
  std::string sql;
  if (inserting) {
    if (changed.empty()) {
      // SQL allows no empty column list, so an insert without values needs this form.
      sql = "INSERT INTO " + table + " DEFAULT VALUES";
    } else {
      std::string cols, values;
      for (std::size_t k = 0; k < changed.size(); ++k) {
        if (k) cols += ", ", values += ", ";
        cols += QuoteIdentifier(FColumns[static_cast<std::size_t>(Fields()[changed[k]]->FieldNo() - 1)]);
        values += "?" + std::to_string(k + 1);
      }
      // With the columns A and B changed in table T this gives INSERT INTO "T" ("A", "B") VALUES
      // (?1, ?2).
      sql = "INSERT INTO " + table + " (" + cols + ") VALUES (" + values + ")";
    }
  } else {
    std::string sets;
    for (std::size_t k = 0; k < changed.size(); ++k) {
      if (k) sets += ", ";
      sets += QuoteIdentifier(FColumns[static_cast<std::size_t>(Fields()[changed[k]]->FieldNo() - 1)]) + " = ?" +
              std::to_string(k + 1);
    }
    // The rowid takes the number after the last value: with two changed fields the values are ?1
    // and ?2 and the rowid is ?3.
    sql = "UPDATE " + table + " SET " + sets + " WHERE " + FRowIdName + " = ?" + std::to_string(changed.size() + 1);
  }
  sqlite3_stmt* s = CachedStatement(sql);
  // The statement may come from the cache, and bindings are accepted only after a reset.
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  for (std::size_t k = 0; k < changed.size(); ++k) {
    const TFieldData& d = record[static_cast<std::size_t>(changed[k])];
    // Bytes of BLOB and graphic fields go in as BLOBs; memo and string fields as text.
    const TFieldType type = Fields()[changed[k]]->DataType();
    // Bound without a copy: `record` lives until this method returns, and RunInTransaction clears
    // the bindings before that.
    if (BindValue(s, static_cast<int>(k + 1), d.Value, type == ftBlob || type == ftGraphic, false) != SQLITE_OK) {
      const std::string message = sqlite3_errmsg(FDb);
      // RunInTransaction is not reached on this path, so the pointers into `record` are removed
      // here.
      sqlite3_clear_bindings(s);
      DatabaseError(message, this);
    }
  }
  Int64 rowid = inserting ? 0 : FRowIds[static_cast<std::size_t>(index)];
  if (!inserting) sqlite3_bind_int64(s, static_cast<int>(changed.size() + 1), rowid);
  // The stored row, with the values the database gave it, is read inside the same transaction.
  std::vector<TFieldData> stored;
  RunInTransaction(s, [&] {
    // The new rowid is known only once the INSERT has run, and must be asked for before another
    // insert on this connection replaces it.
    if (inserting) rowid = sqlite3_last_insert_rowid(FDb);
    // Brings in defaults, generated columns and the effects of triggers. If the row cannot be
    // read, the exception undoes the write as well.
    ReadRowById(rowid, stored);
  });
  if (inserting) {
    // Forces the position into the list: with 4 rows, -1 becomes 0 and 9 becomes 4. The record
    // appears where it was inserted, not where its rowid would sort it.
    const auto at = std::min<std::size_t>(static_cast<std::size_t>(std::max(index, 0)), FRowIds.size());
    FRowIds.insert(FRowIds.begin() + static_cast<std::ptrdiff_t>(at), rowid);
    FRows.insert(FRows.begin() + static_cast<std::ptrdiff_t>(at), std::move(stored));
  } else {
    FRows[static_cast<std::size_t>(index)] = std::move(stored);
  }
}

void TTable::InternalDelete(Integer index) {
  sqlite3_stmt* s = CachedStatement("DELETE FROM " + QuoteIdentifier(FTableName) + " WHERE " + FRowIdName + " = ?1");
  sqlite3_reset(s);
  sqlite3_bind_int64(s, 1, FRowIds[static_cast<std::size_t>(index)]);
  RunInTransaction(s, nullptr);
  // Removed from memory only after the database has accepted the deletion, and from both vectors
  // at the same index.
  FRowIds.erase(FRowIds.begin() + index);
  FRows.erase(FRows.begin() + index);
}

// Opens the stored bytes of one row and hands them out as a stream. The names go in unquoted
// because sqlite3_blob_open takes plain names, not SQL; the 0 asks for read-only access.
TStream* TTable::InternalOpenBlob(const TField* field, Integer index) {
  const std::string& column = FColumns[static_cast<std::size_t>(field->FieldNo() - 1)];
  sqlite3_blob* blob = nullptr;
  const int rc = sqlite3_blob_open(FDb, "main", FTableName.c_str(), column.c_str(),
                                   FRowIds[static_cast<std::size_t>(index)], 0, &blob);
  if (rc != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(FDb);
    sqlite3_blob_close(blob);
    DatabaseError(message, this);
  }
  const Int64 size = sqlite3_blob_bytes(blob);
  // The size is known from the open handle, so a BLOB that is too long is refused before any of
  // its bytes are read.
  if (Access().MaxBytes > 0 && size > Access().MaxBytes) {
    sqlite3_blob_close(blob);
    DatabaseError(Format(kBlobTooLong, size, Access().MaxBytes), this);
  }
  // The stream owns the blob handle from here on.
  return new TSQLiteBlobStream(this, const_cast<TField*>(field), FDb, blob);
}

// ---------------------------------------------------------------------------------------------
// TParams

TParam* TParams::FindParam(std::string_view name) {
  for (TParam& p : FList)
    if (SysUtils::SameText(p.Name, name)) return &p;
  return nullptr;
}

// Creates a missing parameter, so a misspelt name shows up only when PrepareBound finds no value
// for the real one. The new entry starts with Bound false and is refused until it is given a
// value.
TParam& TParams::ParamByName(std::string_view name) {
  if (TParam* p = FindParam(name)) return *p;
  FList.push_back(TParam{std::string(name), {}, false, false});
  return FList.back();
}

// ---------------------------------------------------------------------------------------------
// TQuery

const TClassInfo* TQuery::StaticClassInfo() {
  static const TClassInfo info{
      "TQuery",
      TSQLiteDataSet::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TQuery(owner); },
      {Classes::StringProperty(
           "SQL", [](const TObject& o) { return static_cast<const TQuery&>(o).SQL(); },
           [](TObject& o, const std::string& v) { static_cast<TQuery&>(o).SetSQL(v); }, std::string()),
       Classes::BooleanProperty(
           "CreateDatabase", [](const TObject& o) { return static_cast<const TQuery&>(o).CreateDatabase(); },
           [](TObject& o, bool v) { static_cast<TQuery&>(o).SetCreateDatabase(v); }, false),
       Classes::BooleanProperty(
           "Active", [](const TObject& o) { return static_cast<const TQuery&>(o).Active(); },
           [](TObject& o, bool v) { static_cast<TQuery&>(o).SetActive(v); }, false)},
      {}};
  return &info;
}

TQuery::TQuery(TComponent* AOwner) : TSQLiteDataSet(AOwner) {}

// Has to run here, while the overrides of TQuery can still be called.
TQuery::~TQuery() { CloseForDestroy(); }

void TQuery::SetSQL(const std::string& value) {
  if (value == FSQL) return;
  CheckInactive();
  FSQL = value;
}

void TQuery::SetCreateDatabase(bool value) {
  CheckInactive();
  FCreateDatabase = value;
}

// Connects, compiles the SQL, makes sure it is a single statement and binds a value to each
// parameter. The caller owns the result. On an exception the connection may stay open, so both
// callers disconnect when they catch one.
sqlite3_stmt* TQuery::PrepareBound() {
  // SQLite stops at a zero character, so the text after it would be ignored without notice.
  if (FSQL.find('\0') != std::string::npos) DatabaseError("Invalid SQL text: it holds a zero character", this);
  Connect(ReadOnly(), FCreateDatabase && !ReadOnly());
  const char* tail = nullptr;
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(FDb, FSQL.c_str(), static_cast<int>(FSQL.size()), &raw, &tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(raw);
    SQLiteError(rc);
  }
  Stmt s(raw);
  // Empty text or comments alone compile without error but give a null statement.
  if (!s) DatabaseError("The SQL text holds no statement", this);
  // One statement only: text after it must be blank or comments.
  if (tail && *tail) {
    sqlite3_stmt* next = nullptr;
    // Compiling the rest is the test: blanks and comments give no statement and no error. "SELECT
    // 1; -- done" passes, "SELECT 1; SELECT 2" does not, and neither does trailing text that fails
    // to compile.
    rc = sqlite3_prepare_v2(FDb, tail, -1, &next, nullptr);
    const bool more = rc != SQLITE_OK || next != nullptr;
    sqlite3_finalize(next);
    if (more) DatabaseError("The SQL text holds more than one statement", this);
  }
  const int count = sqlite3_bind_parameter_count(s.get());
  for (int i = 1; i <= count; ++i) {
    const char* name = sqlite3_bind_parameter_name(s.get(), i);
    // SQLite includes the prefix in the name: ":id" is looked up as "id" and "?1" as "1". A bare
    // "?" has no name and is refused.
    if (!name || !name[0] || !name[1]) DatabaseError(Format("Parameter %d has no name", i), this);
    TParam* p = FParams.FindParam(name + 1);
    if (!p || !p->Bound) DatabaseError(Format("No value for parameter '%s'", name + 1), this);
    // Bound with a copy, since the statement outlives this call and should not depend on FParams
    // staying unchanged.
    if (BindValue(s.get(), i, p->Value, p->IsBlob, true) != SQLITE_OK) SQLiteError(SQLITE_ERROR);
  }
  return s.release();
}

// Runs the statement on a connection that lasts only for this call. The Stmt lives inside the try
// block, so it is finalized before either Disconnect.
Integer TQuery::ExecSQL() {
  CheckInactive();
  try {
    Stmt s(PrepareBound());
    const TOperationClock clock(*this);
    int rc;
    // Any rows the statement returns are dropped, but it is stepped to the end so that it
    // completes.
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE) SQLiteError(rc);
    FRowsAffected = sqlite3_changes(FDb);
  } catch (...) {
    Disconnect();
    throw;
  }
  Disconnect();
  return FRowsAffected;
}

// Reads the whole result into FRows and then disconnects: an open query holds no lock on the file,
// and its records and BLOB streams are served from memory.
void TQuery::InternalOpen() {
  try {
    Stmt s(PrepareBound());
    const TOperationClock clock(*this);
    // Opening reads: a statement that writes (DELETE ... RETURNING, say) would change data as a
    // side effect of showing it.
    if (!sqlite3_stmt_readonly(s.get()))
      DatabaseError("The SQL statement changes data: Open runs only statements that read, ExecSQL the others", this);
    const int n = sqlite3_column_count(s.get());
    if (n == 0) DatabaseError("The SQL statement returns no result set", this);
    FRows.clear();
    // ColumnValue turns text and BLOB into the same string type, so the difference is noted from
    // SQLite while the first row is read.
    std::vector<bool> firstRowBlob(static_cast<std::size_t>(n), false);
    Int64 held = 0;
    int rc = SQLITE_DONE;
    // Under the access's bounds the rows after them stay unread.
    while (!RowLimitReached(FRows.size()) && (rc = sqlite3_step(s.get())) == SQLITE_ROW) {
      std::vector<TFieldValue> row;
      row.reserve(static_cast<std::size_t>(n));
      Int64 bytes = 0;
      for (int i = 0; i < n; ++i) {
        if (FRows.empty()) firstRowBlob[static_cast<std::size_t>(i)] = sqlite3_column_type(s.get(), i) == SQLITE_BLOB;
        row.push_back(ColumnValue(s.get(), i));
        bytes += HeldBytes(row.back());
      }
      if (!TakeBytes(held, bytes)) {
        rc = SQLITE_DONE;
        break;
      }
      FRows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) SQLiteError(rc);
    for (int i = 0; i < n; ++i) {
      const char* name = sqlite3_column_name(s.get(), i);
      const char* decl = sqlite3_column_decltype(s.get(), i);
      // A column without a declared type, such as count(*), is typed by the first row, here as
      // ftInteger. With no rows, or with NULL or text in the first one, it stays ftString.
      TFieldType type = ftString;
      if (decl) {
        type = FieldTypeOfDecl(decl);
      } else if (!FRows.empty()) {
        // An expression: typed by its value in the first row.
        const TFieldValue& v = FRows.front()[static_cast<std::size_t>(i)];
        if (std::holds_alternative<Int64>(v)) type = ftInteger;
        else if (std::holds_alternative<double>(v)) type = ftFloat;
        else if (firstRowBlob[static_cast<std::size_t>(i)]) type = ftBlob;
      }
      // The field number is the result column counted from 1; InternalLoadRecord and
      // InternalOpenBlob use it to find the value.
      AddField(name ? name : "", type, i + 1, true, false);
    }
  } catch (...) {
    FRows.clear();
    Disconnect();
    throw;
  }
  Disconnect();
}

void TQuery::InternalClose() {
  FRows.clear();
  Disconnect();
}

void TQuery::InternalLoadRecord(Integer index, std::vector<TFieldData>& record) {
  const std::vector<TFieldValue>& row = FRows[static_cast<std::size_t>(index)];
  for (Integer i = 0; i < FieldCount(); ++i) {
    TField* f = Fields()[i];
    // Looks the value up by field number, so the order of Fields() may differ from that of the
    // result columns.
    const TFieldValue& v = row[static_cast<std::size_t>(f->FieldNo() - 1)];
    TFieldData& d = record[static_cast<std::size_t>(i)];
    d = TFieldData{};
    if (f->IsBlob() && std::holds_alternative<std::string>(v)) {
      d.Stored = true;  // read through a stream over the row's bytes, not copied
      d.StoredSize = static_cast<Int64>(std::get<std::string>(v).size());
    } else {
      // A NULL or a number in a BLOB field also comes here, as it has no bytes to stream.
      d.Value = v;
    }
  }
}

void TQuery::InternalPost(bool, Integer, std::vector<TFieldData>&) {
  DatabaseError("Cannot modify a read-only dataset", this);
}

void TQuery::InternalDelete(Integer) { DatabaseError("Cannot modify a read-only dataset", this); }

TStream* TQuery::InternalOpenBlob(const TField* field, Integer index) {
  const TFieldValue& v = FRows[static_cast<std::size_t>(index)][static_cast<std::size_t>(field->FieldNo() - 1)];
  // The stream points into FRows, so the rows must neither move nor be freed while it is attached.
  // The value has to be a string: std::get throws for any other type.
  return new TRowBlobStream(this, const_cast<TField*>(field), &std::get<std::string>(v));
}

namespace {
// The form reader finds the components by class name.
const bool registered = [] {
  // Runs while the program's globals are initialized. That works in any order among the class
  // infos, since each StaticClassInfo shown here builds its own on the first call.
  Classes::RegisterClass(TDataSource::StaticClassInfo());
  Classes::RegisterClass(TTable::StaticClassInfo());
  Classes::RegisterClass(TQuery::StaticClassInfo());
  Classes::RegisterClass(TStringField::StaticClassInfo());
  Classes::RegisterClass(TIntegerField::StaticClassInfo());
  Classes::RegisterClass(TFloatField::StaticClassInfo());
  Classes::RegisterClass(TBlobField::StaticClassInfo());
  Classes::RegisterClass(TMemoField::StaticClassInfo());
  Classes::RegisterClass(TGraphicField::StaticClassInfo());
  return true;
}();
}  // namespace

}  // namespace DB
