// The PostgreSQL driver, on libpq: values are bound as parameters in binary form and results read
// in binary form; a table's rows are read by keyset pages of its single integer primary key; the
// row version is the server's xmin; a query is read through a cursor.
#include "LazyPq.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <type_traits>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <utility>

#include "../Engine.hpp"

namespace ZelPlatform::DB::Engine {

using SysUtils::Format;

namespace {

constexpr const char* kValueTooLong =
    "A value exceeds the limit of %d bytes of a data set; raise DatabaseAccess.MaxBytes (0 for no limit)";
constexpr const char* kBlobTooLong =
    "A BLOB of %d bytes exceeds the limit of %d bytes of a data set; raise DatabaseAccess.MaxBytes (0 for no limit)";
constexpr int kPageRows = 1000;  // rows per keyset page or cursor fetch

// Type OIDs of the server's catalogue (pg_type.dat); they are fixed.
enum : Oid {
  kBool = 16,
  kBytea = 17,
  kChar = 18,
  kName = 19,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kText = 25,
  kOid = 26,
  kFloat4 = 700,
  kFloat8 = 701,
  kUnknown = 705,
  kBpchar = 1042,
  kVarchar = 1043,
  kNumeric = 1700
};

bool IsTextType(Oid t) {
  return t == kText || t == kVarchar || t == kBpchar || t == kName || t == kChar || t == kUnknown;
}
bool IsReadable(Oid t) {
  return IsTextType(t) || t == kBytea || t == kBool || t == kInt2 || t == kInt4 || t == kInt8 || t == kOid ||
         t == kFloat4 || t == kFloat8 || t == kNumeric;
}

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

template <typename T>
T BigEndian(const char* p) {
  T v = 0;
  for (std::size_t i = 0; i < sizeof v; ++i)
    v = static_cast<T>((static_cast<std::make_unsigned_t<T>>(v) << 8) | static_cast<unsigned char>(p[i]));
  return v;
}

// The binary value of a numeric: base-10000 digits with a weight and a sign.
double NumericValue(const char* p, int length) {
  if (length < 8) return 0;
  const int n = BigEndian<std::int16_t>(p);
  const int weight = BigEndian<std::int16_t>(p + 2);
  const auto sign = BigEndian<std::uint16_t>(p + 4);
  if (sign == 0xC000) return std::numeric_limits<double>::quiet_NaN();
  double v = 0;
  for (int i = 0; i < n && 8 + 2 * i + 1 < length; ++i)
    v += BigEndian<std::int16_t>(p + 8 + 2 * i) * std::pow(10000.0, weight - i);
  return sign == 0x4000 ? -v : v;
}

// Where a connection leads, for messages: never the password.
std::string Describe(PGconn* c) {
  const char* host = PQhost(c);
  const char* port = PQport(c);
  const char* db = PQdb(c);
  const char* user = PQuser(c);
  return Format("database '%s' on %s:%s as user '%s'", db ? db : "", host && *host ? host : "localhost",
                port && *port ? port : "5432", user ? user : "");
}

// The bound parameters of one statement, in binary form. Text and bytes are bound where they are
// (the values must outlive the list); numbers are encoded into the list.
class TParamList {
 public:
  void Add(const TFieldValue& v, bool blob, bool typedText = true) {
    if (const auto* i = std::get_if<Int64>(&v)) {
      Push(kInt8, Encode(static_cast<std::uint64_t>(*i)), 1);
    } else if (const auto* d = std::get_if<double>(&v)) {
      Push(kFloat8, Encode(std::bit_cast<std::uint64_t>(*d)), 1);
    } else if (const auto* s = std::get_if<std::string>(&v)) {
      // Text's binary form is its bytes; an untyped one lets the server read it as the column's type.
      if (blob) PushView(kBytea, s);
      else if (typedText) PushView(kText, s);
      else PushView(0, s, 0);
    } else {
      FTypes.push_back(0);
      FValues.push_back(nullptr);
      FLengths.push_back(0);
      FFormats.push_back(1);
    }
  }
  void AddKey(Int64 key) { Add(TFieldValue{key}, false); }
  int Count() const { return static_cast<int>(FTypes.size()); }
  const Oid* Types() const { return FTypes.data(); }
  const char* const* Values() const { return FValues.data(); }
  const int* Lengths() const { return FLengths.data(); }
  const int* Formats() const { return FFormats.data(); }

 private:
  std::string Encode(std::uint64_t v) {
    std::string out(8, '\0');
    for (int i = 7; i >= 0; --i, v >>= 8) out[static_cast<std::size_t>(i)] = static_cast<char>(v & 0xFF);
    return out;
  }
  void Push(Oid type, std::string bytes, int format) {
    FOwned.push_back(std::make_unique<std::string>(std::move(bytes)));
    PushView(type, FOwned.back().get(), format);
  }
  void PushView(Oid type, const std::string* s, int format = 1) {
    if (s->size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
      DatabaseError("A value is too long for the PostgreSQL protocol");
    FTypes.push_back(type);
    // The server reads an empty binary value from a non-null pointer.
    FValues.push_back(s->empty() ? "" : s->data());
    FLengths.push_back(static_cast<int>(s->size()));
    FFormats.push_back(format);
  }
  std::vector<Oid> FTypes;
  std::vector<const char*> FValues;
  std::vector<int> FLengths;
  std::vector<int> FFormats;
  std::vector<std::unique_ptr<std::string>> FOwned;
};

class TPgConnection : public TConnection {
 public:
  TPgConnection(const std::string& conninfo, bool readOnly, const TComponent* owner);

  std::unique_ptr<TTableCursor> OpenTable(const std::string& table, const TComponent* owner) override;
  void OpenQuery(const std::string& sql, TParams& params, const TComponent* owner, TQueryResult& result) override;
  Integer Execute(const std::string& sql, TParams& params, const TComponent* owner) override;
  void StartTransaction(const TComponent* owner) override {
    if (FInTransaction) DatabaseError("A transaction is already active", owner);
    Command("BEGIN", owner);
    FInTransaction = true;
  }
  void Commit(const TComponent* owner) override;
  void Rollback(const TComponent* owner) override {
    if (!FInTransaction) DatabaseError("No transaction is active", owner);
    FInTransaction = false;
    Command("ROLLBACK", owner);
  }
  bool InTransaction() const override { return FInTransaction; }

  // Runs `sql` with `params`, binary results; raises on an error. `expect` is the status wanted.
  Result Run(const std::string& sql, const TParamList& params, const TComponent* owner,
             ExecStatusType expect = PGRES_TUPLES_OK) {
    Result r(PQexecParams(FConn, sql.c_str(), params.Count(), params.Types(), params.Values(), params.Lengths(),
                          params.Formats(), 1));
    if (!r || PQresultStatus(r.get()) != expect) Fail(r.get(), owner);
    return r;
  }
  void Command(const char* sql, const TComponent* owner) { Run(sql, TParamList{}, owner, PGRES_COMMAND_OK); }
  [[noreturn]] void Fail(const PGresult* r, const TComponent* owner) {
    if (PQstatus(FConn) == CONNECTION_BAD) {
      FInTransaction = false;
      DatabaseError("The connection to the PostgreSQL server was lost (" + Describe(FConn) +
                        "): " + FirstLine(PQerrorMessage(FConn)),
                    owner);
    }
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    if (state && std::strcmp(state, "57014") == 0 && FAccess.MaxMilliseconds > 0)
      DatabaseError(Format("The statement ran past the limit of %d milliseconds of a data set; raise "
                           "DatabaseAccess.MaxMilliseconds (0 for no limit)",
                           FAccess.MaxMilliseconds),
                    owner);
    if (r && PQresultStatus(r) == PGRES_COMMAND_OK) DatabaseError("The SQL statement returns no result set", owner);
    if (r && PQresultStatus(r) == PGRES_TUPLES_OK) DatabaseError("The SQL statement returns rows", owner);
    DatabaseError(primary ? std::string(primary) : FirstLine(PQerrorMessage(FConn)), owner);
  }
  // Runs `body` in a transaction of its own, or in a savepoint of the connection's.
  template <typename Body>
  void InTransactionDo(const TComponent* owner, Body body) {
    const bool nested = FInTransaction;
    Command(nested ? "SAVEPOINT zel_post" : "BEGIN", owner);
    try {
      body();
    } catch (...) {
      // After a lost connection nothing can be undone here, and the server undoes it all.
      if (PQstatus(FConn) == CONNECTION_OK) {
        Result r(PQexec(FConn, nested ? "ROLLBACK TO zel_post; RELEASE zel_post" : "ROLLBACK"));
      }
      throw;
    }
    Command(nested ? "RELEASE zel_post" : "COMMIT", owner);
  }
  // Runs the write `sql` in a transaction of its own, or in a savepoint of the connection's, in
  // one round trip: BEGIN (or SAVEPOINT), the statement, COMMIT (or RELEASE) go to the server at
  // once (pipeline mode), and the statement is prepared once per connection. Its result is the
  // statement's; on an error of any part the transaction (or savepoint) is undone and that error
  // raised.
  Result RunWrite(const std::string& sql, const TParamList& params, const TComponent* owner) {
    const bool nested = FInTransaction;
    // One prepared statement per text and parameter types: a value bound otherwise (text where
    // a number went before) is prepared anew.
    std::string key = sql;
    for (int i = 0; i < params.Count(); ++i) key += ":" + std::to_string(params.Types()[i]);
    auto prepared = FPrepared.find(key);
    const bool prepare = prepared == FPrepared.end();
    const std::string name = prepare ? "zel_write_" + std::to_string(FPrepared.size()) : prepared->second;
    if (PQenterPipelineMode(FConn) != 1) Fail(nullptr, owner);
    const char* begin = nested ? "SAVEPOINT zel_post" : "BEGIN";
    const char* end = nested ? "RELEASE zel_post" : "COMMIT";
    bool sent = PQsendQueryParams(FConn, begin, 0, nullptr, nullptr, nullptr, nullptr, 1) == 1;
    sent = sent && (!prepare || PQsendPrepare(FConn, name.c_str(), sql.c_str(), params.Count(), params.Types()) == 1);
    sent = sent && PQsendQueryPrepared(FConn, name.c_str(), params.Count(), params.Values(), params.Lengths(),
                                       params.Formats(), 1) == 1;
    sent = sent && PQsendQueryParams(FConn, end, 0, nullptr, nullptr, nullptr, nullptr, 1) == 1;
    sent = sent && PQpipelineSync(FConn) == 1;
    // Each command's result, then a null one; the sync's result last.
    Result statement, failed;
    bool prepareOk = false;
    const int commands = prepare ? 4 : 3;
    for (int k = 0; sent && k < commands; ++k) {
      Result r(PQgetResult(FConn));
      while (PGresult* rest = PQgetResult(FConn)) PQclear(rest);
      if (!r) break;
      const ExecStatusType status = PQresultStatus(r.get());
      const bool isStatement = k == commands - 2;
      const bool ok = isStatement ? status == PGRES_TUPLES_OK : status == PGRES_COMMAND_OK;
      if (prepare && k == 1) prepareOk = ok;
      if (!ok && !failed && status != PGRES_PIPELINE_ABORTED) {
        failed = std::move(r);
        continue;
      }
      if (isStatement && ok) statement = std::move(r);
    }
    if (sent)
      while (PGresult* r = PQgetResult(FConn)) {
        const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (sync) break;
      }
    PQexitPipelineMode(FConn);
    // A statement prepared stays so when a later part fails: preparing is not undone with them.
    if (prepareOk) FPrepared.emplace(key, name);
    if (sent && !failed && statement) return statement;
    // After a lost connection nothing can be undone here, and the server undoes it all.
    if (PQstatus(FConn) == CONNECTION_OK && PQtransactionStatus(FConn) != PQTRANS_IDLE) {
      Result r(PQexec(FConn, nested ? "ROLLBACK TO zel_post; RELEASE zel_post" : "ROLLBACK"));
    }
    Fail(failed.get(), owner);
  }
  void CheckLength(int length, const TComponent* owner) const {
    if (FAccess.MaxBytes > 0 && length > FAccess.MaxBytes) DatabaseError(Format(kValueTooLong, FAccess.MaxBytes), owner);
  }
  PGconn* Conn() const { return FConn; }
  // Translates :name, @name and $name to $1, $2, ... and binds the query's parameters.
  std::string BindNamed(const std::string& sql, TParams& params, TParamList& list, const TComponent* owner) const;

 private:
  static std::string FirstLine(const char* message) {
    std::string s = message ? message : "";
    const auto nl = s.find('\n');
    return nl == std::string::npos ? s : s.substr(0, nl);
  }
  struct ConnectionCloser {
    void operator()(PGconn* c) const { PQfinish(c); }
  };
  // Closed also when the constructor fails after connecting.
  std::unique_ptr<PGconn, ConnectionCloser> FOwned;
  PGconn* FConn = nullptr;
  bool FInTransaction = false;
  std::map<std::string, std::string> FPrepared;  // the names of the prepared writes by their text
};

TFieldValue ReadValue(const PGresult* r, int row, int col) {
  if (PQgetisnull(r, row, col)) return std::monostate{};
  const char* p = PQgetvalue(r, row, col);
  const int n = PQgetlength(r, row, col);
  switch (PQftype(r, col)) {
    case kBool: return Int64{n > 0 && p[0] != 0};
    case kInt2: return Int64{BigEndian<std::int16_t>(p)};
    case kInt4: return Int64{BigEndian<std::int32_t>(p)};
    case kOid: return Int64{BigEndian<std::uint32_t>(p)};
    case kInt8: return Int64{BigEndian<std::int64_t>(p)};
    case kFloat4: return double{std::bit_cast<float>(BigEndian<std::uint32_t>(p))};
    case kFloat8: return std::bit_cast<double>(BigEndian<std::uint64_t>(p));
    case kNumeric: return NumericValue(p, n);
    default: return std::string(p, static_cast<std::size_t>(n));
  }
}

TFieldType TypeOfOid(Oid t) {
  if (t == kBool || t == kInt2 || t == kInt4 || t == kInt8 || t == kOid) return ftInteger;
  if (t == kFloat4 || t == kFloat8 || t == kNumeric) return ftFloat;
  if (t == kBytea) return ftBlob;
  return ftString;
}

// ---------------------------------------------------------------------------------------------
// The table

class TPgTable : public TTableCursor {
 public:
  TPgTable(TPgConnection& connection, const std::string& table, const TComponent* owner);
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
  void ReadValues(const PGresult* r, int row, TStoredRow& out) const;
  // " WHERE" over the keys above `after` and below `before` (the Int64 limits: open), their values in `p`.
  std::string KeyRange(Int64 after, Int64 before, TParamList& p) const;
  bool IsBlob(std::size_t column) const {
    const TFieldType t = FColumns[column].Type;
    return t == ftBlob || t == ftMemo || t == ftGraphic;
  }
  TPgConnection& FConnection;
  const TComponent* FOwner;
  std::string FTable;   // quoted
  std::string FKey;     // quoted
  std::string FColumnsRead;  // key, version, then each column (a BLOB as its length)
  std::string FSelect;       // SELECT of those FROM the table
  std::vector<TColumn> FColumns;
  std::vector<Oid> FBaseTypes;
};

TPgTable::TPgTable(TPgConnection& connection, const std::string& table, const TComponent* owner)
    : FConnection(connection), FOwner(owner), FTable(TDBDataSet::QuoteIdentifier(table)) {
  TParamList name;
  const TFieldValue quoted{FTable};  // the list binds its bytes, which must outlive it
  name.Add(quoted, false);
  Result cols = FConnection.Run(
      "SELECT a.attname, format_type(a.atttypid, a.atttypmod), "
      "a.attnotnull AND NOT a.atthasdef AND a.attidentity = '', a.attgenerated <> '' OR a.attidentity = 'a', "
      "(CASE WHEN t.typbasetype <> 0 THEN t.typbasetype ELSE a.atttypid END)::int8, "
      "EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = a.attrelid AND i.indisprimary AND i.indnatts = 1 "
      "AND i.indkey[0] = a.attnum) "
      "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
      "WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
      name, owner);
  if (PQntuples(cols.get()) == 0) DatabaseError(Format("Table '%s' does not exist", table), owner);
  std::string select;
  for (int i = 0; i < PQntuples(cols.get()); ++i) {
    const std::string colName = std::get<std::string>(ReadValue(cols.get(), i, 0));
    const std::string decl = std::get<std::string>(ReadValue(cols.get(), i, 1));
    const Oid base = static_cast<Oid>(std::get<Int64>(ReadValue(cols.get(), i, 4)));
    TFieldType type = TypeOfOid(base);
    const TFieldType declared = TDataSet::FieldTypeOfDecl(decl);
    if (base == kBytea) type = declared == ftGraphic || declared == ftMemo ? declared : ftBlob;
    else if (IsTextType(base)) type = declared == ftMemo ? ftMemo : ftString;
    const bool key = std::get<Int64>(ReadValue(cols.get(), i, 5)) != 0;
    if (key && (base == kInt2 || base == kInt4 || base == kInt8)) FKey = TDBDataSet::QuoteIdentifier(colName);
    FColumns.push_back(TColumn{colName, type, std::get<Int64>(ReadValue(cols.get(), i, 2)) != 0,
                               std::get<Int64>(ReadValue(cols.get(), i, 3)) != 0});
    FBaseTypes.push_back(base);
    const std::string col = TDBDataSet::QuoteIdentifier(colName);
    select += ", ";
    if (type == ftBlob || type == ftMemo || type == ftGraphic) select += "octet_length(" + col + ")::int8";
    else if (IsReadable(base)) select += col;
    else select += col + "::text";  // read as its text
  }
  if (FKey.empty()) DatabaseError(Format("Table '%s' has no single-column integer primary key", table), owner);
  FColumnsRead = FKey + "::int8, xmin::text::int8" + select;
  FSelect = "SELECT " + FColumnsRead + " FROM " + FTable;
}

void TPgTable::ReadValues(const PGresult* r, int row, TStoredRow& out) const {
  out.Key = std::get<Int64>(ReadValue(r, row, 0));
  out.Version = std::get<Int64>(ReadValue(r, row, 1));
  out.Values.assign(FColumns.size(), TDataSet::TFieldData{});
  for (std::size_t i = 0; i < FColumns.size(); ++i) {
    const int col = static_cast<int>(i) + 2;
    TDataSet::TFieldData& d = out.Values[i];
    if (IsBlob(i)) {
      if (!PQgetisnull(r, row, col)) {
        d.Stored = true;
        d.StoredSize = std::get<Int64>(ReadValue(r, row, col));
      }
    } else {
      FConnection.CheckLength(PQgetlength(r, row, col), FOwner);
      d.Value = ReadValue(r, row, col);
    }
  }
}

void TPgTable::ReadRows(Int64 after, Int64 limit, const std::function<bool(TStoredRow&)>& take) {
  // Keyset pages: each page starts after the last key of the one before, so a page costs the
  // same anywhere in the table.
  const Int64 page = limit > 0 && limit < kPageRows ? limit : kPageRows;
  const std::string sql = FSelect + " WHERE " + FKey + " > $1 ORDER BY " + FKey + " LIMIT " + std::to_string(page);
  for (Int64 read = 0;;) {
    TParamList p;
    p.AddKey(after);
    Result r = FConnection.Run(sql, p, FOwner);
    const int n = PQntuples(r.get());
    for (int i = 0; i < n; ++i) {
      TStoredRow row;
      ReadValues(r.get(), i, row);
      after = row.Key;
      if (!take(row) || (limit > 0 && ++read >= limit)) return;
    }
    if (n < page) return;
  }
}

std::string TPgTable::KeyRange(Int64 after, Int64 before, TParamList& p) const {
  std::string where;
  if (after != std::numeric_limits<Int64>::min()) {
    p.AddKey(after);
    where = FKey + " > $1";
  }
  if (before != std::numeric_limits<Int64>::max()) {
    p.AddKey(before);
    where += (where.empty() ? FKey + " < $1" : " AND " + FKey + " < $2");
  }
  return where.empty() ? where : " WHERE " + where;
}

void TPgTable::ReadRowsBefore(Int64 after, Int64 before, Int64 limit,
                              const std::function<bool(TStoredRow&)>& take) {
  // Keyset pages backwards: each ends below the lowest key of the one before.
  const Int64 page = limit > 0 && limit < kPageRows ? limit : kPageRows;
  for (Int64 read = 0;;) {
    TParamList p;
    const std::string sql =
        FSelect + KeyRange(after, before, p) + " ORDER BY " + FKey + " DESC LIMIT " + std::to_string(page);
    Result r = FConnection.Run(sql, p, FOwner);
    const int n = PQntuples(r.get());
    for (int i = 0; i < n; ++i) {
      TStoredRow row;
      ReadValues(r.get(), i, row);
      before = row.Key;
      if (!take(row) || (limit > 0 && ++read >= limit)) return;
    }
    if (n < page) return;
  }
}

Int64 TPgTable::CountRows(Int64 after, Int64 before) {
  TParamList p;
  const std::string where = KeyRange(after, before, p);
  Result r = FConnection.Run("SELECT count(*) FROM " + FTable + where, p, FOwner);
  return std::get<Int64>(ReadValue(r.get(), 0, 0));
}

bool TPgTable::ReadRow(Int64 key, TStoredRow& row) {
  TParamList p;
  p.AddKey(key);
  Result r = FConnection.Run(FSelect + " WHERE " + FKey + " = $1", p, FOwner);
  if (PQntuples(r.get()) == 0) return false;
  ReadValues(r.get(), 0, row);
  return true;
}

TStream* TPgTable::OpenBlob(TDataSet* dataSet, TField* field, std::size_t column, Int64 key) {
  const std::string col = TDBDataSet::QuoteIdentifier(FColumns[column].Name);
  TParamList p;
  p.AddKey(key);
  const Int64 limit = FConnection.Access().MaxBytes;
  if (limit > 0) {
    Result size = FConnection.Run("SELECT octet_length(" + col + ")::int8 FROM " + FTable + " WHERE " + FKey + " = $1",
                                  p, FOwner);
    if (PQntuples(size.get()) == 1 && !PQgetisnull(size.get(), 0, 0)) {
      const Int64 bytes = std::get<Int64>(ReadValue(size.get(), 0, 0));
      if (bytes > limit) DatabaseError(Format(kBlobTooLong, bytes, limit), FOwner);
    }
  }
  // The stream reads the result's own bytes: nothing copies the value.
  std::shared_ptr<PGresult> r(
      FConnection.Run("SELECT " + col + " FROM " + FTable + " WHERE " + FKey + " = $1", p, FOwner).release(),
      [](PGresult* res) { PQclear(res); });
  if (PQntuples(r.get()) == 0 || PQgetisnull(r.get(), 0, 0)) DatabaseError(SRecordNotFound, FOwner);
  const char* data = PQgetvalue(r.get(), 0, 0);
  const Int64 size = PQgetlength(r.get(), 0, 0);
  return new TBytesBlobStream(dataSet, field, data, size, std::move(r));
}

void TPgTable::Post(bool inserting, const TStoredRow* original, const std::vector<TBinding>& values,
                    TStoredRow& stored) {
  TParamList p;
  for (const TBinding& b : values) {
    const Oid base = FBaseTypes[b.Column];
    const bool text = std::holds_alternative<std::string>(*b.Value);
    p.Add(*b.Value, base == kBytea, !text || IsTextType(base));
  }
  std::string sql;
  if (inserting) {
    sql = InsertStatement(FTable, FColumns, values, "$") + " RETURNING " + FColumnsRead;
  } else {
    const std::string sets = UpdateAssignments(FColumns, values, "$");
    p.AddKey(original->Key);
    p.AddKey(original->Version);
    // Written only while the row is the version that Edit read.
    sql = "UPDATE " + FTable + " SET " + sets + " WHERE " + FKey + " = $" + std::to_string(values.size() + 1) +
          " AND xmin::text::int8 = $" + std::to_string(values.size() + 2) + " RETURNING " + FColumnsRead;
  }
  // The row as stored (the values the server gave it, its new version) comes back with the write.
  // An update that met no row of the version read wrote nothing: its transaction had nothing to undo.
  Result r = FConnection.RunWrite(sql, p, FOwner);
  if (PQntuples(r.get()) == 0) {
    TStoredRow now;
    DatabaseError(ReadRow(original->Key, now) ? SRecordChanged : SRecordNotFound, FOwner);
  }
  ReadValues(r.get(), 0, stored);
}

void TPgTable::Delete(Int64 key) {
  TParamList p;
  p.AddKey(key);
  FConnection.InTransactionDo(FOwner, [&] {
    Result r = FConnection.Run("DELETE FROM " + FTable + " WHERE " + FKey + " = $1", p, FOwner, PGRES_COMMAND_OK);
    if (std::strcmp(PQcmdTuples(r.get()), "0") == 0) DatabaseError(SRecordNotFound, FOwner);
  });
}

// ---------------------------------------------------------------------------------------------
// The connection

void IgnoreNotice(void*, const char*) {}

TPgConnection::TPgConnection(const std::string& conninfo, bool readOnly, const TComponent* owner) {
  if (conninfo.find('\0') != std::string::npos) DatabaseError("Invalid PostgreSQL connection string", owner);
  // A string libpq cannot read is refused without quoting it: it may hold a password.
  char* parseError = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(conninfo.c_str(), &parseError);
  if (!parsed) {
    if (parseError) PQfreemem(parseError);
    DatabaseError("Invalid PostgreSQL connection string (not shown: it may hold a password)", owner);
  }
  PQconninfoFree(parsed);
  const TDatabaseAccess access = DatabaseAccess();
  const char* keywords[] = {"dbname", "fallback_application_name", nullptr};
  const char* values[] = {conninfo.c_str(), "zel", nullptr};
  FOwned.reset(PQconnectdbParams(keywords, values, 1));
  FConn = FOwned.get();
  if (!FConn) throw SysUtils::EOutOfMemory();
  if (PQstatus(FConn) != CONNECTION_OK)
    DatabaseError("Cannot connect to PostgreSQL " + Describe(FConn) + ": " + FirstLine(PQerrorMessage(FConn)), owner);
  PQsetNoticeProcessor(FConn, &IgnoreNotice, nullptr);
  if (readOnly || access.ReadOnly) Command("SET default_transaction_read_only = on", owner);
  if (access.MaxMilliseconds > 0)
    Command(("SET statement_timeout = " + std::to_string(access.MaxMilliseconds)).c_str(), owner);
  FAccess = access;
}

std::unique_ptr<TTableCursor> TPgConnection::OpenTable(const std::string& table, const TComponent* owner) {
  return std::make_unique<TPgTable>(*this, table, owner);
}

void TPgConnection::Commit(const TComponent* owner) {
  if (!FInTransaction) DatabaseError("No transaction is active", owner);
  Result r(PQexec(FConn, "COMMIT"));
  if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
    if (PQtransactionStatus(FConn) != PQTRANS_INTRANS) FInTransaction = false;
    Fail(r.get(), owner);
  }
  FInTransaction = false;
  // A transaction that failed part-way ends in a rollback, which COMMIT reports as such.
  if (std::strcmp(PQcmdStatus(r.get()), "ROLLBACK") == 0)
    DatabaseError("The transaction was rolled back by the database", owner);
}

std::string TPgConnection::BindNamed(const std::string& sql, TParams& params, TParamList& list,
                                     const TComponent* owner) const {
  std::string out;
  std::vector<std::string> names;
  auto identChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (std::size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {  // a literal or a quoted identifier
      const std::size_t end = sql.find(c, i + 1);
      const std::size_t stop = end == std::string::npos ? sql.size() : end + 1;
      out.append(sql, i, stop - i);
      i = stop;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const std::size_t end = sql.find('\n', i);
      const std::size_t stop = end == std::string::npos ? sql.size() : end;
      out.append(sql, i, stop - i);
      i = stop;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const std::size_t end = sql.find("*/", i + 2);
      const std::size_t stop = end == std::string::npos ? sql.size() : end + 2;
      out.append(sql, i, stop - i);
      i = stop;
    } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {  // a cast
      out += "::";
      i += 2;
    } else if ((c == ':' || c == '@' || c == '$') && i + 1 < sql.size() &&
               (std::isalpha(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_')) {
      std::size_t end = i + 1;
      while (end < sql.size() && identChar(sql[end])) ++end;
      if (c == '$' && end < sql.size() && sql[end] == '$') {  // a dollar-quoted string
        const std::string tag = sql.substr(i, end + 1 - i);
        const std::size_t close = sql.find(tag, end + 1);
        const std::size_t stop = close == std::string::npos ? sql.size() : close + tag.size();
        out.append(sql, i, stop - i);
        i = stop;
        continue;
      }
      const std::string name = sql.substr(i + 1, end - i - 1);
      auto it = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return SysUtils::SameText(n, name); });
      if (it == names.end()) {
        TParam* p = params.FindParam(name);
        if (!p || !p->Bound) DatabaseError(Format("No value for parameter '%s'", name), owner);
        list.Add(p->Value, p->IsBlob, false);
        names.push_back(name);
        it = names.end() - 1;
      }
      out += "$" + std::to_string(it - names.begin() + 1);
      i = end;
    } else if (c == '$' && i + 1 < sql.size() && sql[i + 1] == '$') {
      const std::size_t close = sql.find("$$", i + 2);
      const std::size_t stop = close == std::string::npos ? sql.size() : close + 2;
      out.append(sql, i, stop - i);
      i = stop;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

Integer TPgConnection::Execute(const std::string& sql, TParams& params, const TComponent* owner) {
  TParamList list;
  const std::string text = BindNamed(sql, params, list, owner);
  Result r(PQexecParams(FConn, text.c_str(), list.Count(), list.Types(), list.Values(), list.Lengths(),
                        list.Formats(), 1));
  const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(r.get(), owner);
  const char* tuples = PQcmdTuples(r.get());
  return tuples && *tuples ? static_cast<Integer>(std::strtol(tuples, nullptr, 10)) : 0;
}

void TPgConnection::OpenQuery(const std::string& sql, TParams& params, const TComponent* owner,
                              TQueryResult& result) {
  TParamList list;
  const std::string text = BindNamed(sql, params, list, owner);
  // Read through a cursor, in a read-only transaction unless the connection's is open: a cursor
  // takes only a statement that reads (no data-changing WITH), and the rows past the bounds are
  // never fetched.
  const bool own = !FInTransaction;
  if (own) Command("BEGIN READ ONLY", owner);
  try {
    Result declared(PQexecParams(FConn, ("DECLARE zel_query NO SCROLL CURSOR FOR " + text).c_str(), list.Count(),
                                 list.Types(), list.Values(), list.Lengths(), list.Formats(), 1));
    if (!declared || PQresultStatus(declared.get()) != PGRES_COMMAND_OK) {
      const char* state = declared ? PQresultErrorField(declared.get(), PG_DIAG_SQLSTATE) : nullptr;
      // A statement that is not a query is a syntax error after DECLARE; a write is refused by the
      // read-only transaction or by the cursor.
      if (state && (std::strcmp(state, "42601") == 0 || std::strcmp(state, "25006") == 0 ||
                    std::strcmp(state, "0A000") == 0))
        DatabaseError("The SQL statement changes data or is not a query: Open runs only statements that read, "
                      "ExecSQL the others",
                      owner);
      Fail(declared.get(), owner);
    }
    Int64 held = 0;
    bool described = false;
    for (bool more = true; more;) {
      Result page = Run("FETCH " + std::to_string(kPageRows) + " FROM zel_query", TParamList{}, owner);
      const int n = PQntuples(page.get());
      const int m = PQnfields(page.get());
      if (!described) {
        if (m == 0) DatabaseError("The SQL statement returns no result set", owner);
        for (int c = 0; c < m; ++c) {
          if (!IsReadable(PQftype(page.get(), c)))
            DatabaseError(Format("Column '%s' has a type that is read as text only: cast it (::text)",
                                 std::string(PQfname(page.get(), c))),
                          owner);
          result.Names.emplace_back(PQfname(page.get(), c));
          result.Types.push_back(TypeOfOid(PQftype(page.get(), c)));
        }
        described = true;
      }
      for (int i = 0; i < n && more; ++i) {
        if (RowLimitReached(result.Rows.size())) {
          more = false;
          break;
        }
        std::vector<TFieldValue> row;
        Int64 bytes = 0;
        for (int c = 0; c < m; ++c) {
          CheckLength(PQgetlength(page.get(), i, c), owner);
          row.push_back(ReadValue(page.get(), i, c));
          bytes += HeldBytes(row.back());
        }
        if (!TakeBytes(held, bytes)) {
          more = false;
          break;
        }
        result.Rows.push_back(std::move(row));
      }
      if (n < kPageRows) more = false;
    }
    Command("CLOSE zel_query", owner);
  } catch (...) {
    if (PQstatus(FConn) == CONNECTION_OK) {
      Result r(PQexec(FConn, own ? "ROLLBACK" : "CLOSE zel_query"));
    }
    throw;
  }
  if (own) Command("COMMIT", owner);
}

}  // namespace

std::unique_ptr<TConnection> OpenPostgreSQL(const std::string& conninfo, bool readOnly, const TComponent* owner) {
  return std::make_unique<TPgConnection>(conninfo, readOnly, owner);
}

}  // namespace ZelPlatform::DB::Engine
