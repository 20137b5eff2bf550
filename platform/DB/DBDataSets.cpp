// The engine-neutral tables and queries, and TDatabase: each talks to its engine through a
// connection of the driver that its DatabaseName chooses.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

#include "Engine.hpp"

namespace ZelPlatform::DB {

using Classes::TClassInfo;
using Classes::TObject;
using SysUtils::Format;

namespace Engine {

// Message texts shared across the engine code; SRecordNotFound is raised below when a row to be
// refreshed can no longer be read by its key.
const char* const SRecordChanged = "Record changed by another user";
const char* const SRecordNotFound = "Record not found or changed by another user";

bool IsPostgreSQLName(const std::string& name) {
  const std::string lower = SysUtils::LowerCase(name.substr(0, 13));
  return lower.rfind("postgresql://", 0) == 0 || lower.rfind("postgres://", 0) == 0;
}

// Reads stop at FSize: with 10 bytes, position 8 and count 5, two bytes are copied and the next
// call returns 0. A zero or negative count also returns 0 and leaves the position alone.
Integer TBytesBlobStream::Read(void* buffer, Integer count) {
  CheckAttached();
  if (count <= 0 || FPos >= FSize) return 0;
  const Int64 n = std::min<Int64>(count, FSize - FPos);
  std::memcpy(buffer, FData + FPos, static_cast<std::size_t>(n));
  FPos += n;
  return static_cast<Integer>(n);
}

Integer TBytesBlobStream::Write(const void*, Integer) {
  CheckAttached();
  DatabaseError("Cannot write to a blob stream opened for reading", FDataSet);
}

// A position past the end is accepted, and Read then returns 0 there. A negative one is refused
// before FPos changes, so a failed seek leaves the stream where it was.
Int64 TBytesBlobStream::Seek(Int64 offset, Classes::TSeekOrigin origin) {
  CheckAttached();
  Int64 base = 0;
  if (origin == Classes::soCurrent) base = FPos;
  else if (origin == Classes::soEnd) base = FSize;
  if (base + offset < 0) DatabaseError("Invalid blob stream position");
  FPos = base + offset;
  return FPos;
}

Int64 TBytesBlobStream::Size() {
  CheckAttached();
  return FSize;
}

void TBytesBlobStream::SetSize(Int64) { DatabaseError("Cannot write to a blob stream opened for reading", FDataSet); }

// The data pointer goes together with FKeeper, so the stream holds no address into bytes that it
// no longer keeps alive.
void TBytesBlobStream::Detach() {
  FData = nullptr;
  FKeeper.reset();
  TBlobStreamBase::Detach();
}

}  // namespace Engine

bool IsServerDatabaseName(const std::string& name) { return Engine::IsPostgreSQLName(name); }

namespace {
// The parts of a server URI that may be shown to a user. There is deliberately no member for a
// password or for the query parameters.
struct TUriParts {
  std::string Scheme, User, Hosts, Database;
};
TUriParts SplitUri(const std::string& name) {
  TUriParts parts;
  const auto schemeEnd = name.find("://");
  parts.Scheme = name.substr(0, schemeEnd);
  std::string rest = name.substr(schemeEnd + 3);
  // The query goes first, so that a slash or an at sign inside a parameter is not taken for part
  // of the address.
  rest = rest.substr(0, rest.find('?'));
  const auto slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  if (slash != std::string::npos) parts.Database = rest.substr(slash + 1);
  // The last at sign ends the user information; the text after it is the host list, ports
  // included.
  const auto at = authority.rfind('@');
  if (at != std::string::npos) {
    // The colon is sought in the whole authority. In "ann@db1:5432" it lies behind the user at
    // index 8, and cutting "ann" at 8 leaves it whole; in "ann:pw@db1" it is at 3 and drops the
    // password.
    parts.User = authority.substr(0, at).substr(0, authority.find(':'));
    authority = authority.substr(at + 1);
  }
  parts.Hosts = authority;
  return parts;
}
}  // namespace

std::string DatabaseDisplayName(const std::string& name) {
  if (!IsServerDatabaseName(name)) return name;
  const TUriParts parts = SplitUri(name);
  return parts.Scheme + "://" + (parts.User.empty() ? "" : parts.User + "@") + parts.Hosts + "/" + parts.Database;
}

// The database of a URI or the last component of a path: "/data/shop.db" gives "shop.db". A URI
// without a database falls back to the environment, then to its user, its hosts and at last its
// scheme.
std::string DatabaseShortName(const std::string& name) {
  if (IsServerDatabaseName(name)) {
    const TUriParts parts = SplitUri(name);
    if (!parts.Database.empty()) return parts.Database;
    // Named by libpq's defaults: PGDATABASE, else the user's name.
    const char* user = parts.User.empty() ? std::getenv("PGUSER") : parts.User.c_str();
    // Either pointer may be null, as getenv returns null for an unset variable, and an empty value
    // counts as unset too.
    for (const char* given : {static_cast<const char*>(std::getenv("PGDATABASE")), user})
      if (given && *given) return given;
    return parts.Hosts.empty() ? parts.Scheme : parts.Hosts;
  }
  const auto slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// ---------------------------------------------------------------------------------------------
// TDatabase

namespace {
// Guards the list of databases. A function-local static is built on first use, so a TDatabase
// created during static initialization finds it ready.
std::mutex& DatabasesLock() {
  static std::mutex lock;
  return lock;
}
// Every living TDatabase, in order of creation; the caller must hold DatabasesLock. The pointers
// are not owned: the constructor adds them and the destructor takes them out.
std::vector<TDatabase*>& Databases() {
  static std::vector<TDatabase*> list;
  return list;
}

// Strips blanks and tabs at both ends and gives an empty string for a key made only of them.
std::string TrimKey(const std::string& key) {
  const auto first = key.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return key.substr(first, key.find_last_not_of(" \t") - first + 1);
}

// A libpq connection string value: quoted, with quotes and backslashes escaped.
std::string ConninfoValue(const std::string& value) {
  // The value it's becomes 'it\'s'. Quoting also lets blanks and empty values through, which would
  // otherwise end or break the keyword list.
  std::string out = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}
}  // namespace

const TClassInfo* TDatabase::StaticClassInfo() {
  // Built once, on the first call, and shared from then on. The property getters and setters cast
  // to TDatabase without a check, so they may only be applied to objects of this class or its
  // descendants.
  static const TClassInfo info{
      "TDatabase",
      TComponent::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TDatabase(owner); },
      {Classes::StringProperty(
           "DatabaseName", [](const TObject& o) { return static_cast<const TDatabase&>(o).DatabaseName(); },
           [](TObject& o, const std::string& v) { static_cast<TDatabase&>(o).SetDatabaseName(v); }, std::string()),
       Classes::StringProperty(
           "DriverName", [](const TObject& o) { return static_cast<const TDatabase&>(o).DriverName(); },
           [](TObject& o, const std::string& v) { static_cast<TDatabase&>(o).SetDriverName(v); }, std::string()),
       Classes::BooleanProperty(
           "LoginPrompt", [](const TObject& o) { return static_cast<const TDatabase&>(o).LoginPrompt(); },
           [](TObject& o, bool v) { static_cast<TDatabase&>(o).SetLoginPrompt(v); }, false)},
      {}};
  return &info;
}

TDatabase::TDatabase(TComponent* AOwner) : TComponent(AOwner) {
  const std::lock_guard<std::mutex> guard(DatabasesLock());
  Databases().push_back(this);
}

// Closes the datasets and the connection first, then breaks the links from datasets and the global
// list, so that nothing keeps a pointer to the destroyed object.
TDatabase::~TDatabase() {
  try {
    SetConnected(false);
  } catch (...) {
    // Being destroyed: nothing can be reported any more.
  }
  // Datasets still listed after the close, for example because it failed half way, lose their back
  // pointer; their own Disconnect would otherwise call RemoveDataSet on a destroyed database.
  for (TDBDataSet* d : FDataSets) d->FDatabase = nullptr;
  const std::lock_guard<std::mutex> guard(DatabasesLock());
  auto& list = Databases();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// An exact, case-sensitive match, and the oldest database wins when two share a name. The lock
// covers only the search: the caller must see to it that the database found outlives its use.
TDatabase* TDatabase::FindDatabase(const std::string& name) {
  if (name.empty()) return nullptr;
  const std::lock_guard<std::mutex> guard(DatabasesLock());
  for (TDatabase* d : Databases())
    if (d->FDatabaseName == name) return d;
  return nullptr;
}

// Datasets find their database by this name when they connect, so it stays fixed while the
// connection is open.
void TDatabase::SetDatabaseName(const std::string& value) {
  if (Connected()) DatabaseError("Cannot change the name of a connected database", this);
  FDatabaseName = value;
}

void TDatabase::SetDriverName(const std::string& value) {
  if (Connected()) DatabaseError("Cannot change the driver of a connected database", this);
  FDriverName = value;
}

// Opening turns FParams into a connection of the chosen driver; closing first closes the datasets
// that use it. Setting the current state again does nothing. FConnection is assigned only once the
// engine has opened, so a failed open leaves the database disconnected.
void TDatabase::SetConnected(bool value) {
  if (value == Connected()) return;
  if (!value) {
    // Works on a copy: closing a dataset leads through Disconnect to RemoveDataSet, which erases
    // from FDataSets and would invalidate a loop over it.
    const std::vector<TDBDataSet*> sets = FDataSets;
    for (TDBDataSet* d : sets) d->Close();
    FConnection.reset();
    return;
  }
  std::string path, uri, keywords;
  for (const std::string& p : FParams) {
    // Splits at the first equals sign only, so a value may hold more of them. Keys are trimmed and
    // lowercased, values are taken as they stand: " Host =db1" becomes host='db1'.
    const auto eq = p.find('=');
    if (eq == std::string::npos) DatabaseError(Format("Invalid parameter '%s': KEY=VALUE expected", p.substr(0, 40)), this);
    const std::string key = SysUtils::LowerCase(TrimKey(p.substr(0, eq)));
    const std::string v = p.substr(eq + 1);
    if (key == "path") path = v;
    else if (key == "uri") uri = v;
    else keywords += (keywords.empty() ? "" : " ") + key + "=" + ConninfoValue(v);
  }
  const std::string driver = SysUtils::LowerCase(FDriverName);
  // An explicit driver name decides. Without one, a PostgreSQL URI or any key other than path and
  // uri selects PostgreSQL, and the rest goes to SQLite.
  const bool postgres = driver == "postgresql" || driver == "postgres" ||
                        (driver.empty() && (Engine::IsPostgreSQLName(uri) || !keywords.empty()));
  if (postgres) {
    // libpq takes keywords or a URI; with both, the keywords become the URI's parameters.
    std::string conninfo = uri.empty() ? keywords : uri;
    if (!uri.empty() && !keywords.empty()) {
      // The parameters are walked again because keywords already holds its values quoted for a
      // keyword string, while a URI needs them percent-encoded.
      std::string query;
      for (const std::string& p : FParams) {
        const auto eq = p.find('=');
        const std::string key = SysUtils::LowerCase(TrimKey(p.substr(0, eq)));
        if (key == "uri" || key == "path") continue;
        std::string encoded;
        // The unsigned type matters: std::isalnum is undefined for negative values, and a byte
        // above 127 must print as two hex digits. "a b" becomes "a%20b".
        for (unsigned char c : p.substr(eq + 1)) {
          if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') encoded += static_cast<char>(c);
          else encoded += Format("%%%02X", static_cast<int>(c));
        }
        query += (query.empty() ? "" : "&") + key + "=" + encoded;
      }
      conninfo += (uri.find('?') == std::string::npos ? "?" : "&") + query;
    }
    FConnection = Engine::OpenPostgreSQL(conninfo, DatabaseAccess().ReadOnly, this);
  } else if (driver.empty() || driver == "sqlite") {
    // For SQLite the uri parameter stands in for a missing path; when both are given, path wins.
    if (path.empty()) path = uri;
    if (path.empty()) DatabaseError("Missing PATH parameter: the SQLite database file", this);
    FConnection = Engine::OpenSQLite(path, DatabaseAccess().ReadOnly, false, this);
  } else {
    DatabaseError(Format("Unknown driver '%s': SQLite or PostgreSQL", FDriverName), this);
  }
}

// Connects on demand. The shared pointer lets a dataset hold the same connection, and with it the
// same transaction, as the database.
std::shared_ptr<Engine::TConnection> TDatabase::Connection() {
  SetConnected(true);
  return FConnection;
}

// May open the connection, unlike Commit and Rollback, which refuse when disconnected because a
// fresh connection could have no transaction to end.
void TDatabase::StartTransaction() { Connection()->StartTransaction(this); }

void TDatabase::Commit() {
  if (!Connected()) DatabaseError("No transaction is active", this);
  FConnection->Commit(this);
}

void TDatabase::Rollback() {
  if (!Connected()) DatabaseError("No transaction is active", this);
  FConnection->Rollback(this);
}

bool TDatabase::InTransaction() const { return FConnection && FConnection->InTransaction(); }

// Adding a dataset twice keeps one entry, and removing one that is not listed does nothing, so
// callers need not track whether they are registered.
void TDatabase::AddDataSet(TDBDataSet* dataSet) {
  if (std::find(FDataSets.begin(), FDataSets.end(), dataSet) == FDataSets.end()) FDataSets.push_back(dataSet);
}

void TDatabase::RemoveDataSet(TDBDataSet* dataSet) {
  FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), dataSet), FDataSets.end());
}

// ---------------------------------------------------------------------------------------------
// TDBDataSet

const TClassInfo* TDBDataSet::StaticClassInfo() {
  // The null factory marks a class that cannot be created by name; its descendants TTable and
  // TQuery supply their own and inherit the DatabaseName property.
  static const TClassInfo info{
      "TDBDataSet",
      TDataSet::StaticClassInfo(),
      nullptr,
      {Classes::StringProperty(
          "DatabaseName", [](const TObject& o) { return static_cast<const TDBDataSet&>(o).DatabaseName(); },
          [](TObject& o, const std::string& v) { static_cast<TDBDataSet&>(o).SetDatabaseName(v); }, std::string())},
      {}};
  return &info;
}

TDBDataSet::TDBDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TDBDataSet::~TDBDataSet() { Disconnect(); }

// Setting the same name again is allowed even while the dataset is active. A real change needs it
// closed, and drops any connection made under the old name.
void TDBDataSet::SetDatabaseName(const std::string& value) {
  if (value == FDatabaseName) return;
  CheckInactive();
  Disconnect();
  FDatabaseName = value;
}

// Quotes a name for use in SQL and doubles each quote inside it, so a"b becomes "a""b". A zero
// character is refused, since no quoting can carry it.
std::string TDBDataSet::QuoteIdentifier(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) throw EDatabaseError("Invalid identifier: it holds a zero character");
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// A TDatabase of that name comes first, and its shared connection is used as it is: readOnly and
// create count only for a connection opened here. Otherwise the name itself is taken as a
// PostgreSQL URI or a SQLite path. Calling it while connected does nothing.
void TDBDataSet::Connect(bool readOnly, bool create) {
  if (FConnection) return;
  if (FDatabaseName.empty()) DatabaseError("Missing DatabaseName property", this);
  if (TDatabase* database = TDatabase::FindDatabase(FDatabaseName)) {
    // Comes before the registration, since it may open the database and throw; the dataset is then
    // left unlinked.
    FConnection = database->Connection();
    FDatabase = database;
    database->AddDataSet(this);
    return;
  }
  readOnly = readOnly || DatabaseAccess().ReadOnly;
  if (Engine::IsPostgreSQLName(FDatabaseName)) FConnection = Engine::OpenPostgreSQL(FDatabaseName, readOnly, this);
  else FConnection = Engine::OpenSQLite(FDatabaseName, readOnly, create, this);
}

// Can be called at any time, connected or not. It drops only this dataset's hold on the
// connection: one shared with a TDatabase stays open there.
void TDBDataSet::Disconnect() {
  if (FDatabase) FDatabase->RemoveDataSet(this);
  FDatabase = nullptr;
  FConnection.reset();
}

// Without a connection it returns a default-constructed access, so callers get a valid reference
// in either state.
const TDatabaseAccess& TDBDataSet::Access() const {
  static const TDatabaseAccess none;
  return FConnection ? FConnection->Access() : none;
}

// ---------------------------------------------------------------------------------------------
// TTable

const TClassInfo* TTable::StaticClassInfo() {
  static const TClassInfo info{
      "TTable",
      TDBDataSet::StaticClassInfo(),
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

TTable::TTable(TComponent* AOwner) : TDBDataSet(AOwner) {}

// Closes while the object is still a TTable; in a base class destructor, virtual calls would no
// longer reach InternalClose here.
TTable::~TTable() { CloseForDestroy(); }

void TTable::SetTableName(const std::string& value) {
  if (value == FTableName) return;
  CheckInactive();
  FTableName = value;
}

// The key of the current row. A record being inserted has none until it is posted, so that state
// reports no current record, as an empty table does.
Int64 TTable::RowId() const {
  CheckActive();
  const Integer index = State() == dsInsert ? -1 : ViewIndex();
  if (index < 0) DatabaseError("No current record", this);
  return FRows[static_cast<std::size_t>(index)].Key;
}

// Keys from firstKey on, at most maxRecords rows. Zero, or a negative count turned into zero,
// means no limit and is a condition for reading in pages; see FPaged in InternalOpen.
void TTable::SetKeyRange(Int64 firstKey, Integer maxRecords) {
  CheckInactive();
  FFirstKey = firstKey;
  FMaxRecords = std::max<Integer>(maxRecords, 0);
}

void TTable::SetPageSize(Integer rows) {
  CheckInactive();
  if (rows < 1) DatabaseError("A table reads at least one row at a time", this);
  FPageSize = rows;
}

Integer TTable::InternalRecordCount() const { return static_cast<Integer>(FRows.size()); }

// Connects, opens the cursor, matches fields to columns and reads the first rows, in that order.
// On failure the rows, the cursor and the connection are released before the exception goes on, so
// the table is as it was before.
void TTable::InternalOpen() {
  if (FTableName.empty()) DatabaseError("Missing TableName property", this);
  QuoteIdentifier(FTableName);  // refuses a name that no quoting can hold
  Connect(ReadOnly(), false);
  try {
    const Engine::TTimedOperation timed(Connection());
    FCursor = Connection().OpenTable(FTableName, this);
    const std::vector<Engine::TColumn>& columns = FCursor->Columns();
    // Field numbers are column positions counted from 1, which leaves 0 to mean a field that
    // matched no column. The loop below uses this to report fields that the table does not have.
    for (std::size_t i = 0; i < columns.size(); ++i)
      AddField(columns[i].Name, columns[i].Type, static_cast<Integer>(i + 1), columns[i].ReadOnly,
               columns[i].NotNull);
    for (Integer i = 0; i < FieldCount(); ++i)
      if (Fields()[i]->FieldNo() == 0) DatabaseError(Format("Field '%s' not found", Fields()[i]->FieldName()), this);
    // A bounded range, and the access's bounds on the rows held, read what they allow at once.
    FPaged = FMaxRecords == 0 && Access().MaxRows == 0 && Access().MaxBytes == 0;
    // A paged table holds a window of neighbouring rows that moves with the cursor; any other
    // holds all its rows from here on.
    if (FPaged) ReadWindowAt(RangeAfter(), true);
    else ReadAllRows();
  } catch (...) {
    FRows.clear();
    FCursor.reset();
    Disconnect();
    throw;
  }
}

// A transaction begun by this table is rolled back first, while the connection is still there;
// then the cursor goes before the connection it reads from.
void TTable::InternalClose() {
  if (FInTransaction) {
    FInTransaction = false;
    try {
      Connection().Rollback(this);
    } catch (...) {
      // Closing undoes what was not committed; the connection goes away below in any case.
    }
  }
  FCursor.reset();
  FRows.clear();
  FPostedKeys.clear();
  Disconnect();
}

// Row reads take an exclusive lower bound, so a range starting at key 10 reads after 9. The
// smallest Int64 is passed as it is, since subtracting 1 would overflow.
Int64 TTable::RangeAfter() const {
  return FFirstKey == std::numeric_limits<Int64>::min() ? FFirstKey : FFirstKey - 1;
}

// Reads into a separate list and swaps it in at the end, so a read that throws leaves the current
// rows in place. Afterwards both ends count as reached and no further page is asked for.
void TTable::ReadAllRows() {
  std::vector<Engine::TStoredRow> rows;
  Int64 held = 0;
  const Engine::TConnection& connection = Connection();
  // Under the access's bounds the rows after them stay unread.
  FCursor->ReadRows(RangeAfter(), FMaxRecords, [&](Engine::TStoredRow& row) {
    // Returning false ends the read, here once the row limit is reached and below once the bytes
    // held would pass the limit; the rows taken so far are kept.
    if (connection.RowLimitReached(rows.size())) return false;
    Int64 bytes = 0;
    for (const TFieldData& d : row.Values) bytes += Engine::HeldBytes(d.Value);
    if (!connection.TakeBytes(held, bytes)) return false;
    rows.push_back(std::move(row));
    return true;
  });
  FRows.swap(rows);
  FAtStart = FAtEnd = true;
  FBase = 0;
  FTotal = -1;
}

// One page of rows above the key, without those inserted through this table: they already stand in
// the window, at the place where the user put them.
std::vector<Engine::TStoredRow> TTable::ReadPageAfter(Int64 after, bool& atEnd) {
  std::vector<Engine::TStoredRow> rows;
  Integer read = 0;
  FCursor->ReadRows(after, FPageSize, [&](Engine::TStoredRow& row) {
    ++read;
    if (std::find(FPostedKeys.begin(), FPostedKeys.end(), row.Key) == FPostedKeys.end()) rows.push_back(std::move(row));
    return true;
  });
  // Judged by the rows read, not by those kept. With a page size of 100, a full read that holds
  // one posted key returns 99 rows and yet is not the end.
  atEnd = read < FPageSize;
  return rows;
}

// The mirror of ReadPageAfter: rows arrive in descending key order from just below the key, and
// are reversed so that they can go in front of the window.
std::vector<Engine::TStoredRow> TTable::ReadPageBefore(Int64 before, bool& atStart) {
  std::vector<Engine::TStoredRow> rows;
  Integer read = 0;
  FCursor->ReadRowsBefore(RangeAfter(), before, FPageSize, [&](Engine::TStoredRow& row) {
    ++read;
    if (std::find(FPostedKeys.begin(), FPostedKeys.end(), row.Key) == FPostedKeys.end()) rows.push_back(std::move(row));
    return true;
  });
  atStart = read < FPageSize;
  std::reverse(rows.begin(), rows.end());
  return rows;
}

// Replaces the window and returns the index of the key in it. With a page size of 100 and key 500,
// up to 100 rows below 500 come first, then a page starting at 500; the index is the number of
// rows before it. If the key is gone, the index is that of the next higher row, or the row count
// when there is none.
Integer TTable::ReadWindowAt(Int64 key, bool fromStart) {
  // Needed before the pages are read: the new window is in plain key order, and rows inserted
  // earlier must now come from the table like the rest.
  FPostedKeys.clear();
  bool atStart = true, atEnd = true;
  std::vector<Engine::TStoredRow> rows;
  if (!fromStart && key > RangeAfter() + 1) rows = ReadPageBefore(key, atStart);
  const auto index = static_cast<Integer>(rows.size());
  const bool lowest = key == std::numeric_limits<Int64>::min();
  // Reading after key - 1 includes the key itself. From the start the bound is already exclusive,
  // and the smallest Int64 cannot be lowered further.
  std::vector<Engine::TStoredRow> after = ReadPageAfter(fromStart || lowest ? key : key - 1, atEnd);
  rows.insert(rows.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
  FRows.swap(rows);
  FAtStart = atStart;
  FAtEnd = atEnd;
  // FBase is the number of rows in the range before the window; -1 means unknown and leaves
  // InternalRecNo to count them. FTotal uses -1 in the same way.
  FBase = atStart ? 0 : -1;
  FTotal = -1;
  FLowKey = FRows.empty() ? RangeAfter() : FRows.front().Key;
  FHighKey = FRows.empty() ? RangeAfter() : FRows.back().Key;
  return index;
}

// Finds the lowest and highest keys again after rows were dropped. Posted rows are passed over, as
// they stand where they were inserted and not by key; the next page would otherwise start from the
// wrong key.
void TTable::KeepWindowKeys() {
  bool first = true;
  for (const Engine::TStoredRow& row : FRows) {
    if (std::find(FPostedKeys.begin(), FPostedKeys.end(), row.Key) != FPostedKeys.end()) continue;
    if (first) FLowKey = row.Key;
    first = false;
    FHighKey = row.Key;
  }
}

// Extends the window upwards by whole pages until the wanted rows are in or the end is reached.
// The result is how far the rows already held have moved: zero or negative, as rows may be dropped
// in front.
Integer TTable::InternalReadAfter(Integer wanted) {
  if (!FPaged || FAtEnd) return 0;
  Integer shift = 0;
  for (Integer got = 0; got < wanted && !FAtEnd;) {
    bool atEnd = false;
    std::vector<Engine::TStoredRow> page = ReadPageAfter(FHighKey, atEnd);
    FAtEnd = atEnd;
    if (!page.empty()) FHighKey = page.back().Key;
    got += static_cast<Integer>(page.size());
    FRows.insert(FRows.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    // At most three pages: the oldest go, keeping two before the rows read on.
    if (FRows.size() > 3 * static_cast<std::size_t>(FPageSize)) {
      // With a page size of 100, a window of 300 rows that takes in 100 more drops 200 and keeps
      // 200. The shift falls by 200 and a known FBase rises by 200, so record numbers stay the
      // same.
      const std::size_t drop = FRows.size() - 2 * static_cast<std::size_t>(FPageSize);
      FRows.erase(FRows.begin(), FRows.begin() + static_cast<std::ptrdiff_t>(drop));
      shift -= static_cast<Integer>(drop);
      if (FBase >= 0) FBase += static_cast<Int64>(drop);
      FAtStart = false;
      KeepWindowKeys();
    }
  }
  return shift;
}

// Extends the window downwards. Rows put in front raise the index of those already held, so the
// shift is positive; rows cut off at the far end do not change it.
Integer TTable::InternalReadBefore(Integer wanted) {
  if (!FPaged || FAtStart) return 0;
  Integer shift = 0;
  for (Integer got = 0; got < wanted && !FAtStart;) {
    bool atStart = false;
    std::vector<Engine::TStoredRow> page = ReadPageBefore(FLowKey, atStart);
    FAtStart = atStart;
    if (!page.empty()) FLowKey = page.front().Key;
    const auto read = static_cast<Integer>(page.size());
    got += read;
    shift += read;
    FRows.insert(FRows.begin(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    if (FAtStart) FBase = 0;
    else if (FBase >= 0) FBase -= read;
    if (FRows.size() > 3 * static_cast<std::size_t>(FPageSize)) {
      // Cuts the highest rows, so the end is no longer in the window and a later move forward has
      // to read them again.
      FRows.resize(2 * static_cast<std::size_t>(FPageSize));
      FAtEnd = false;
      KeepWindowKeys();
    }
  }
  return shift;
}

// False means that the window already reaches the start and nothing was read; true means that it
// was replaced and old indices no longer hold.
bool TTable::InternalFirst() {
  if (!FPaged || FAtStart) return false;
  ReadWindowAt(RangeAfter(), true);
  return true;
}

// Reads the last page directly, from the top of the key range downwards, instead of paging through
// everything in between.
bool TTable::InternalLast() {
  if (!FPaged || FAtEnd) return false;
  FPostedKeys.clear();
  bool atStart = true;
  FRows = ReadPageBefore(std::numeric_limits<Int64>::max(), atStart);
  FAtStart = atStart;
  FAtEnd = true;
  FBase = atStart ? 0 : -1;
  FLowKey = FRows.empty() ? RangeAfter() : FRows.front().Key;
  FHighKey = FRows.empty() ? RangeAfter() : FRows.back().Key;
  return true;
}

Integer TTable::InternalRecNo(Integer index) const {
  // Counted once where the window came from a key: the rows before its lowest.
  if (FBase < 0) FBase = FRows.empty() ? 0 : FCursor->CountRows(RangeAfter(), FLowKey);
  return static_cast<Integer>(FBase + index + 1);
}

// With both ends in the window its size is the total and no query is needed. Otherwise the count
// is made once and then kept up to date by InternalPost and InternalDelete.
Integer TTable::InternalTotalCount() const {
  if (FAtStart && FAtEnd) return static_cast<Integer>(FRows.size());
  if (FTotal < 0) FTotal = FCursor->CountRows(RangeAfter(), std::numeric_limits<Int64>::max());
  return static_cast<Integer>(std::min<Int64>(FTotal, std::numeric_limits<Integer>::max()));
}

// Searches the rows held first. Only a paged table goes on to ask the cursor, as any other holds
// all that it may show. False leaves the current record where it is.
bool TTable::LocateKey(Int64 key) {
  CheckBrowseMode();
  const auto it = std::find_if(FRows.begin(), FRows.end(), [&](const Engine::TStoredRow& r) { return r.Key == key; });
  if (it == FRows.end()) {
    Engine::TStoredRow row;
    // The row is read before the scroll begins, so that a missing key is found out while the
    // window is still untouched.
    if (!FPaged || key <= RangeAfter() || !FCursor->ReadRow(key, row)) return false;
  }
  BeginScroll();
  if (it != FRows.end()) {
    EndScroll(static_cast<Integer>(it - FRows.begin()), false);
  } else {
    // The window is rebuilt around the key, and the index returned is the row's place in the new
    // window.
    const Integer index = ReadWindowAt(key, false);
    EndScroll(index, true);
  }
  return true;
}

void TTable::InternalLoadRecord(Integer index, std::vector<TFieldData>& record) {
  // The cursor's rows are in column order, the record in field order.
  const Engine::TRow& row = FRows[static_cast<std::size_t>(index)].Values;
  record.resize(static_cast<std::size_t>(FieldCount()));
  for (Integer i = 0; i < FieldCount(); ++i)
    record[static_cast<std::size_t>(i)] = row[static_cast<std::size_t>(Fields()[i]->FieldNo() - 1)];
}

void TTable::InternalRefreshRecord(Integer index) {
  if (index < 0 || static_cast<std::size_t>(index) >= FRows.size()) return;
  Engine::TStoredRow row;
  // The key is all that identifies the row; if it can no longer be read, the row held stays as it
  // was and the error is reported.
  if (!FCursor->ReadRow(FRows[static_cast<std::size_t>(index)].Key, row)) DatabaseError(Engine::SRecordNotFound, this);
  FRows[static_cast<std::size_t>(index)] = std::move(row);
}

// Reads the rows again and returns where the current one now stands. Its key is taken first,
// because the reads below replace FRows.
Integer TTable::InternalRefresh(Integer current) {
  const bool had = current >= 0 && static_cast<std::size_t>(current) < FRows.size();
  const Int64 key = had ? FRows[static_cast<std::size_t>(current)].Key : 0;
  const Engine::TTimedOperation timed(Connection());
  if (FPaged) {
    // The window around the current row, which keeps its place in the view.
    const Integer index = had ? ReadWindowAt(key, false) : ReadWindowAt(RangeAfter(), true);
    if (!had) return current;
    // The current row may get another index in the new window. Going from 5 to 100 moves the
    // view's indices by 95, so the row stays in the same place on screen.
    MoveIndices(index - current);
    return index;
  }
  ReadAllRows();
  if (!had) return current;
  // The rows just read are in key order, so a binary search works. If the row was deleted, this
  // gives the next higher key, or the row count when it was the last.
  const auto it = std::lower_bound(FRows.begin(), FRows.end(), key,
                                   [](const Engine::TStoredRow& r, Int64 k) { return r.Key < k; });
  return static_cast<Integer>(it - FRows.begin());
}

// FInTransaction marks a transaction that this table began. The connection is asked as well, since
// it may be shared with a TDatabase and other datasets that have begun one.
void TTable::StartTransaction() {
  CheckActive();
  if (FInTransaction || Connection().InTransaction()) DatabaseError("A transaction is already active", this);
  if (ReadOnly()) DatabaseError("Cannot modify a read-only dataset", this);
  Connection().StartTransaction(this);
  FInTransaction = true;
}

void TTable::Commit() {
  if (!FInTransaction) DatabaseError("No transaction is active", this);
  try {
    Connection().Commit(this);
  } catch (const EDatabaseError&) {
    // A failed commit may leave the transaction open, and the caller can then try again or roll
    // back. If the connection reports none any more, the changes are gone, and the rows held must
    // be read again.
    if (!Connection().InTransaction()) {
      FInTransaction = false;
      RereadAfterRollback();
    }
    throw;
  }
  FInTransaction = false;
}

void TTable::Rollback() {
  if (!FInTransaction) DatabaseError("No transaction is active", this);
  // Cleared before the call, so that the table does not count itself in a transaction if the
  // rollback throws.
  FInTransaction = false;
  Connection().Rollback(this);
  RereadAfterRollback();
}

void TTable::RereadAfterRollback() {
  // A record being edited keeps its edit (Refresh would post it outside the transaction).
  if (State() == dsBrowse) Refresh();
}

// Sends only modified, writable fields to the cursor and puts the row it fills in into FRows. If
// Post throws, the rows held are unchanged. The bindings point into record, which must stay in
// place until Post returns.
void TTable::InternalPost(bool inserting, Integer index, std::vector<TFieldData>& record) {
  std::vector<Engine::TBinding> values;
  for (Integer i = 0; i < FieldCount(); ++i) {
    const TField* f = Fields()[i];
    const TFieldData& d = record[static_cast<std::size_t>(i)];
    if (!d.Modified || f->ReadOnly()) continue;
    // Bytes of BLOB and graphic fields go in as BLOBs; memo and string fields as text.
    const bool blob = f->DataType() == ftBlob || f->DataType() == ftGraphic;
    values.push_back({static_cast<std::size_t>(f->FieldNo() - 1), &d.Value, blob});
  }
  // An edit that changed nothing needs no statement. An insert without values still goes on, as it
  // creates a row.
  if (!inserting && values.empty()) return;
  Engine::TStoredRow stored;
  FCursor->Post(inserting, inserting ? nullptr : &FRows[static_cast<std::size_t>(index)], values, stored);
  if (inserting) {
    // The index is limited to the rows held: with 10 rows, -1 inserts at 0 and 12 at 10.
    const auto at = std::min<std::size_t>(static_cast<std::size_t>(std::max(index, 0)), FRows.size());
    // The new row stands where it was inserted and not by key, so its key is remembered and later
    // pages leave it out.
    if (FPaged) FPostedKeys.push_back(stored.Key);
    if (FTotal >= 0) ++FTotal;
    FRows.insert(FRows.begin() + static_cast<std::ptrdiff_t>(at), std::move(stored));
  } else {
    FRows[static_cast<std::size_t>(index)] = std::move(stored);
  }
}

// The engine deletes first; if that throws, the row stays in view. The posted key is forgotten
// too, and an unknown total of -1 stays unknown.
void TTable::InternalDelete(Integer index) {
  const Int64 key = FRows[static_cast<std::size_t>(index)].Key;
  FCursor->Delete(key);
  FRows.erase(FRows.begin() + index);
  FPostedKeys.erase(std::remove(FPostedKeys.begin(), FPostedKeys.end(), key), FPostedKeys.end());
  if (FTotal > 0) --FTotal;
}

// The blob is found by the row's key and the column position, and read through the cursor, not
// from the record.
TStream* TTable::InternalOpenBlob(const TField* field, Integer index) {
  return FCursor->OpenBlob(this, const_cast<TField*>(field), static_cast<std::size_t>(field->FieldNo() - 1),
                           FRows[static_cast<std::size_t>(index)].Key);
}

// ---------------------------------------------------------------------------------------------
// TParams

TParam* TParams::FindParam(std::string_view name) {
  for (TParam& p : FList)
    if (SysUtils::SameText(p.Name, name)) return &p;
  return nullptr;
}

// An unknown name adds an unset parameter instead of failing, so values can be assigned before
// anything else declares them.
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
      TDBDataSet::StaticClassInfo(),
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

TQuery::TQuery(TComponent* AOwner) : TDBDataSet(AOwner) {}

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

// A zero character would end the text early for an engine that takes C strings, so it is refused
// before a connection is made.
void TQuery::CheckSQL() const {
  if (FSQL.find('\0') != std::string::npos) DatabaseError("Invalid SQL text: it holds a zero character", this);
}

// Runs a statement without opening the dataset, which must be closed. The connection is held only
// for this call and is released on failure too. The database may be created only if CreateDatabase
// is set and the query is not read-only.
Integer TQuery::ExecSQL() {
  CheckInactive();
  CheckSQL();
  Connect(ReadOnly(), FCreateDatabase && !ReadOnly());
  try {
    const Engine::TTimedOperation timed(Connection());
    FRowsAffected = Connection().Execute(FSQL, FParams, this);
  } catch (...) {
    Disconnect();
    throw;
  }
  Disconnect();
  return FRowsAffected;
}

// Fetches the whole result into FRows and builds the fields from it, all read-only. A failure
// clears the rows and releases the connection before the exception goes on.
void TQuery::InternalOpen() {
  CheckSQL();
  Connect(ReadOnly(), FCreateDatabase && !ReadOnly());
  try {
    Engine::TQueryResult result;
    {
      const Engine::TTimedOperation timed(Connection());
      Connection().OpenQuery(FSQL, FParams, this, result);
    }
    FRows = std::move(result.Rows);
    for (std::size_t i = 0; i < result.Names.size(); ++i)
      AddField(result.Names[i], result.Types[i], static_cast<Integer>(i + 1), true, false);
  } catch (...) {
    FRows.clear();
    Disconnect();
    throw;
  }
  // The rows are held in full, so no connection is needed while browsing. It also takes the query
  // off its TDatabase's list, so disconnecting the database does not close it.
  Disconnect();
}

void TQuery::InternalClose() {
  FRows.clear();
  Disconnect();
}

// FieldNo maps each field to its result column, counted from 1. Blob bytes are not put in the
// record, only their size; a null blob goes through the other branch as a plain value.
void TQuery::InternalLoadRecord(Integer index, std::vector<TFieldData>& record) {
  const std::vector<TFieldValue>& row = FRows[static_cast<std::size_t>(index)];
  for (Integer i = 0; i < FieldCount(); ++i) {
    TField* f = Fields()[i];
    const TFieldValue& v = row[static_cast<std::size_t>(f->FieldNo() - 1)];
    TFieldData& d = record[static_cast<std::size_t>(i)];
    d = TFieldData{};
    if (f->IsBlob() && std::holds_alternative<std::string>(v)) {
      d.Stored = true;  // read through a stream over the row's bytes, not copied
      d.StoredSize = static_cast<Int64>(std::get<std::string>(v).size());
    } else {
      d.Value = v;
    }
  }
}

void TQuery::InternalPost(bool, Integer, std::vector<TFieldData>&) {
  DatabaseError("Cannot modify a read-only dataset", this);
}

void TQuery::InternalDelete(Integer) { DatabaseError("Cannot modify a read-only dataset", this); }

// The stream reads the bytes inside FRows without a copy, so they must stay in place while it is
// attached. The value must hold a string: std::get throws for a null.
TStream* TQuery::InternalOpenBlob(const TField* field, Integer index) {
  const auto& bytes = std::get<std::string>(
      FRows[static_cast<std::size_t>(index)][static_cast<std::size_t>(field->FieldNo() - 1)]);
  return new Engine::TBytesBlobStream(this, const_cast<TField*>(field), bytes.data(),
                                      static_cast<Int64>(bytes.size()));
}

namespace {
// The form reader finds the components by class name.
const bool registered = [] {
  // Runs during static initialization through the initializer of the constant, so the classes are
  // known without an explicit call. TDBDataSet is left out, as it has no factory.
  Classes::RegisterClass(TDataSource::StaticClassInfo());
  Classes::RegisterClass(TDatabase::StaticClassInfo());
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

}  // namespace ZelPlatform::DB
