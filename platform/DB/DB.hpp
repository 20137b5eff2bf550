// DB: data sets, fields, BLOB streams, data sources and data links, with tables and queries on
// SQLite or PostgreSQL as the concrete data sets.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Classes.hpp"
#include "SysUtils.hpp"

namespace ZelPlatform::DB {

using Classes::TComponent;
using Classes::TEvent;
using Classes::TNotifyEvent;
using Classes::TObject;
using Classes::TStream;
using SysUtils::Int64;
using SysUtils::Integer;

class TDataSet;
class TDataSource;
class TDataLink;
class TField;
class TFields;
class TBlobField;
class TBlobStreamBase;

// Every failure of the database layer. A message raised on behalf of a named component starts with
// that name: "Table1: Field 'x' not found".
class EDatabaseError : public SysUtils::Exception {
 public:
  using Exception::Exception;
};

// Raises EDatabaseError with `message`, prefixed with the name of `component` when it has one.
[[noreturn]] void DatabaseError(const std::string& message, const TComponent* component = nullptr);

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum TDataEvent {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  deFocusControl
};
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };
enum TFieldType { ftUnknown, ftString, ftInteger, ftFloat, ftBlob, ftMemo, ftGraphic };

extern const Classes::TEnumTypeInfo DataSetStateType;

// A field value as the data set holds it: null, an integer, a real or a text/byte string.
using TFieldValue = std::variant<std::monostate, Int64, double, std::string>;

using TDataSetNotifyEvent = TEvent<void(TDataSet* DataSet)>;
using TFieldNotifyEvent = TEvent<void(TField* Sender)>;
using TDataChangeEvent = TEvent<void(TObject* Sender, TField* Field)>;

// ---------------------------------------------------------------------------------------------
// Fields

class TField : public TComponent {
 public:
  explicit TField(TComponent* AOwner);
  ~TField() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::string& value);
  std::string DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(const std::string& value) { FDisplayLabel = value; }
  std::string DisplayName() const { return DisplayLabel(); }
  TDataSet* DataSet() const { return FDataSet; }
  // Attaches a persistent field to a closed data set (null detaches it).
  void SetDataSet(TDataSet* value);
  TFieldType DataType() const { return FDataType; }
  Integer Size() const { return FSize; }
  void SetSize(Integer value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool Required() const { return FRequired; }
  void SetRequired(bool value) { FRequired = value; }
  Integer FieldNo() const { return FFieldNo; }  // 1-based column number, 0 when unbound
  Integer Index() const;
  virtual bool IsBlob() const { return false; }
  bool CanModify() const;

  bool IsNull() const;
  void Clear();
  virtual std::string AsString() const;
  virtual void SetAsString(const std::string& value);
  Integer AsInteger() const;
  virtual void SetAsInteger(Integer value);
  Int64 AsLargeInt() const;
  virtual void SetAsLargeInt(Int64 value);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double value);
  bool AsBoolean() const;
  void SetAsBoolean(bool value) { SetAsInteger(value ? 1 : 0); }
  TFieldValue Value() const;
  void SetValue(const TFieldValue& value);

  TFieldNotifyEvent OnChange;
  static TFieldNotifyEvent& OnChangeRef(TField& f) { return f.OnChange; }

 protected:
  TField(TComponent* AOwner, TFieldType type);
  // The stored value of the current record (checks that the data set is active).
  const TFieldValue& Data() const;
  void SetData(TFieldValue value);
  [[noreturn]] void ConvertError(const std::string& text, const char* kind) const;

 private:
  friend class TDataSet;
  friend class TFields;
  std::string FFieldName;
  std::string FDisplayLabel;
  TDataSet* FDataSet = nullptr;
  TFieldType FDataType = ftUnknown;
  Integer FSize = 0;
  Integer FFieldNo = 0;
  bool FReadOnly = false;
  bool FRequired = false;
  bool FDynamic = false;  // created by the data set on open, freed on close
};

class TStringField : public TField {
 public:
  explicit TStringField(TComponent* AOwner);
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
};

class TIntegerField : public TField {
 public:
  explicit TIntegerField(TComponent* AOwner);
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  void SetAsString(const std::string& value) override;
  void SetAsFloat(double value) override;
};

class TFloatField : public TField {
 public:
  explicit TFloatField(TComponent* AOwner);
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  void SetAsString(const std::string& value) override;
  void SetAsLargeInt(Int64 value) override;
  void SetAsInteger(Integer value) override { SetAsLargeInt(value); }
};

class TBlobField : public TField {
 public:
  explicit TBlobField(TComponent* AOwner);
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  bool IsBlob() const override { return true; }

  // The whole value as bytes (reads it through a blob stream).
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  Int64 BlobSize() const;
  bool Modified() const;

  void LoadFromStream(TStream* stream);  // replaces the value with the rest of `stream`
  void SaveToStream(TStream* stream) const;
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;  // replaces the file only once all is written

 protected:
  TBlobField(TComponent* AOwner, TFieldType type);
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TComponent* AOwner);
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
};

class TGraphicField : public TBlobField {
 public:
  explicit TGraphicField(TComponent* AOwner);
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
};

// The fields of a data set, in column order. Owned by the data set.
class TFields {
 public:
  explicit TFields(TDataSet* dataSet) : FDataSet(dataSet) {}
  Integer Count() const { return static_cast<Integer>(FList.size()); }
  TField* Fields(Integer index) const;  // EDatabaseError when out of range
  TField* operator[](Integer index) const { return Fields(index); }
  TField* FindField(std::string_view name) const;
  TField* FieldByName(std::string_view name) const;
  Integer IndexOf(const TField* field) const;
  void Add(TField* field);
  void Remove(TField* field);
  void Clear();         // frees the dynamic fields, detaches the persistent ones
  void ClearDynamic();  // frees the dynamic fields, unbinds the persistent ones

 private:
  TDataSet* FDataSet;
  std::vector<TField*> FList;
};

// ---------------------------------------------------------------------------------------------
// The data set

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* AOwner);
  ~TDataSet() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  bool Active() const { return FState != dsInactive; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return FState; }

  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  Integer MoveBy(Integer distance);
  bool Bof() const { return FBof; }
  bool Eof() const { return FEof; }
  bool IsEmpty() const;
  Integer RecNo() const;  // 1-based; -1 for a new record or an inactive data set
  void SetRecNo(Integer value);
  Integer RecordCount() const;

  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  void CheckBrowseMode();
  void UpdateRecord();
  void Refresh();
  // While Refresh tells the data links that the records were read again: a control that keeps
  // what it made of a record's value loads it afresh.
  bool Refreshing() const { return FRefreshing; }
  virtual bool CanModify() const;
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  bool Modified() const { return FModified; }

  TFields& Fields() { return FFields; }
  const TFields& Fields() const { return FFields; }
  Integer FieldCount() const { return FFields.Count(); }
  TField* FindField(std::string_view name) const { return FFields.FindField(name); }
  TField* FieldByName(std::string_view name) const;

  // A stream on the BLOB value of `field` in the current record; the caller frees it. bmRead
  // streams the stored value; bmWrite (which empties the value) and bmReadWrite need edit or
  // insert state. Closing a stream that wrote sends the field change.
  TStream* CreateBlobStream(TField* field, TBlobStreamMode mode);

  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }

  // The records as a data-aware grid sees them: the stored ones, with the new record at its place
  // while inserting. The fields normally show the current record; ShowRecord makes them show
  // another one for a while (reading only), -1 or the current position gives the current one back.
  // Any move, edit or close gives it back too.
  Integer ViewCount() const;
  Integer ViewIndex() const;       // position of the current record, -1 when there is none
  Integer ShownViewIndex() const;  // position of the record the fields show
  void ShowRecord(Integer position);

  // Sends `event` to every data source and so to every data link.
  void DataEvent(TDataEvent event, TField* field = nullptr, Integer info = 0);
  // The sum of the changes of record indices as the window of records moved (see ReadAfter):
  // a link keeping an index into the view adds what changed since it looked.
  Int64 IndexShift() const { return FIndexShift; }

  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert, BeforeEdit, AfterEdit,
      BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll, AfterScroll,
      OnNewRecord;

  // Used by the field and blob stream classes.
  struct TFieldData {
    TFieldValue Value;      // in memory: the value, or a BLOB's bytes as a string
    bool Stored = false;    // a non-null BLOB that lives in the database (Value unused)
    Int64 StoredSize = 0;   // its size in bytes, -1 when not known before it is read
    bool Modified = false;  // changed since the record was read
  };
  const TFieldData& FieldData(const TField* field) const;
  void SetFieldData(TField* field, TFieldValue value);
  // The field type for a column's declared type ("VARCHAR(40)", "BLOB", "GRAPHIC", ...).
  static TFieldType FieldTypeOfDecl(std::string_view declaredType);

 protected:
  // What a concrete data set provides.
  virtual void InternalOpen() = 0;  // opens the cursor and creates the field list
  virtual void InternalClose() = 0;
  virtual Integer InternalRecordCount() const = 0;
  virtual void InternalLoadRecord(Integer index, std::vector<TFieldData>& record) = 0;
  // Re-reads record `index` (before an edit) or every record (Refresh) from the database; the
  // latter returns where record `current` is now (or where it was, when it is gone).
  virtual void InternalRefreshRecord(Integer /*index*/) {}
  virtual Integer InternalRefresh(Integer current) { return current; }
  // Writes the edited record; for an insert, `index` is where the new record goes, and the
  // implementation adds it to its record list there.
  virtual void InternalPost(bool inserting, Integer index, std::vector<TFieldData>& record) = 0;
  virtual void InternalDelete(Integer index) = 0;
  virtual bool InternalCanModify() const { return false; }
  // A read stream on a stored BLOB of record `index`.
  virtual TStream* InternalOpenBlob(const TField* field, Integer index) = 0;

  // A data set that reads its records in pages holds a window of them: the indices above count
  // within the window, InternalRecordCount() is its size. These move the window. ReadAfter and
  // ReadBefore read at least `wanted` records past its end or before its start (fewer where the
  // records end) and return by how much the index of every record kept changed (records dropped
  // at the front or read before it). First and Last put the window at an end; true when that
  // read it anew (the indices held before mean nothing then). A data set that holds all its
  // records keeps the defaults.
  virtual Integer InternalReadAfter(Integer /*wanted*/) { return 0; }
  virtual Integer InternalReadBefore(Integer /*wanted*/) { return 0; }
  virtual bool InternalFirst() { return false; }
  virtual bool InternalLast() { return false; }
  // The 1-based number of window record `index` among all the records, and their number.
  virtual Integer InternalRecNo(Integer index) const { return index + 1; }
  virtual Integer InternalTotalCount() const { return InternalRecordCount(); }
  // Makes window record `index` current after the caller moved the window (`reread`: read it
  // anew), with the scroll events; BeforeScroll has been sent by BeginScroll.
  void BeginScroll();
  void EndScroll(Integer index, bool reread);

  void CheckActive() const;
  void CheckInactive() const;
  // Creates one dynamic field of the class for `type`, or binds the persistent field of that name.
  TField* AddField(const std::string& name, TFieldType type, Integer fieldNo, bool readOnly, bool required);
  bool HasPersistentFields() const { return FHasPersistent; }
  // Called by concrete destructors: closes while the concrete part still exists.
  void CloseForDestroy();
  // A concrete data set that read its window anew moved every index held into it by `shift`.
  void MoveIndices(Int64 shift) { FIndexShift += shift; }

 private:
  friend class TDataSource;
  friend class TField;
  friend class TFields;
  friend class TBlobStreamBase;
  void SetState(TDataSetState value);
  void LoadCurrent();
  void ClearRecord();
  void CheckCanModify() const;
  void InsertOrAppend(bool append);
  void DetachBlobStreams();
  void DoEvent(const TDataSetNotifyEvent& e) {
    if (e) e(this);
  }

  TFields FFields;
  std::vector<TFieldData> FShownRecord;  // the record shown instead of the current one
  Integer FShown = -1;                   // its stored index, -1 when the current one is shown
  std::vector<TDataSource*> FDataSources;
  std::vector<TBlobStreamBase*> FBlobStreams;
  std::vector<TFieldData> FRecord;
  TDataSetState FState = dsInactive;
  TDataSetState FDisableState = dsInactive;
  TDataEvent FEnableEvent = deDataSetChange;
  Integer FDisableCount = 0;
  Int64 FIndexShift = 0;
  Integer FCurrent = -1;       // index of the current stored record, -1 when none
  Integer FInsertIndex = -1;   // where a new record goes
  Integer FPriorCurrent = -1;  // the current record before Insert/Append
  bool FBof = true;
  bool FEof = true;
  bool FRefreshing = false;
  bool FModified = false;
  bool FReadOnly = false;
  bool FHasPersistent = false;
};

// Common base of blob streams; the data set detaches the open ones when it leaves the record.
class TBlobStreamBase : public TStream {
 public:
  TBlobStreamBase(TDataSet* dataSet, TField* field);
  ~TBlobStreamBase() override;
  virtual void Detach();

 protected:
  friend class TDataSet;
  void CheckAttached() const;
  TDataSet* FDataSet;
  TField* FField;
};

// ---------------------------------------------------------------------------------------------
// Data sources and data links

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* AOwner);
  ~TDataSource() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* value);
  TDataSetState State() const { return FState; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool value) { FAutoEdit = value; }
  // Puts the data set into edit mode when AutoEdit is on and it is browsing.
  void Edit();
  bool IsLinkedTo(const TDataSet* dataSet) const { return FDataSet && FDataSet == dataSet; }
  Integer DataLinkCount() const { return static_cast<Integer>(FDataLinks.size()); }

  TDataChangeEvent OnDataChange;
  TNotifyEvent OnStateChange;
  TNotifyEvent OnUpdateData;

 protected:
  void Notification(TComponent* component, Classes::TOperation operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, TField* field, Integer info);
  void NotifyDataLinks(TDataEvent event, TField* field, Integer info);
  void SetState(TDataSetState value);
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);

  TDataSet* FDataSet = nullptr;
  std::vector<TDataLink*> FDataLinks;
  TDataSetState FState = dsInactive;
  bool FEnabled = true;
  bool FAutoEdit = true;
  bool FDestroyingSource = false;
};

// The connection of a data-aware object to a data source. Descendants override the notifications.
class TDataLink : public Classes::TPersistent {
 public:
  TDataLink() = default;
  ~TDataLink() override;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* value);
  TDataSet* DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }
  bool Active() const { return FActive; }
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  // The window of records a multi-record control shows: BufferCount records around the current
  // one. ActiveRecord is the position in the window of the record the fields show; setting it
  // makes the fields show that record (the current one stays current).
  Integer BufferCount() const { return FBufferCount; }
  void SetBufferCount(Integer value);
  Integer RecordCount() const;
  Integer ActiveRecord() const;
  void SetActiveRecord(Integer value);
  // Asks the data source to edit; true when the link is then editing.
  virtual bool Edit();
  // Calls UpdateData through the data set's update-record event.
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(Integer /*distance*/) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField* /*field*/) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  void DataEvent(TDataEvent event, TField* field, Integer info);
  void UpdateState();
  void SetActive(bool value);
  void SetEditing(bool value);
  void UpdateRange();

  TDataSource* FDataSource = nullptr;
  Integer FBufferCount = 1;
  Integer FFirstRecord = 0;
  Int64 FSeenShift = 0;  // the data set's IndexShift() when FFirstRecord was set
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
};

// ---------------------------------------------------------------------------------------------
// What the data sets of the process may do with their databases, whatever the engine behind them.
// A design-time host, which opens the data sets that a form names, sets ReadOnly and the bounds
// before it reads a form: it then changes no data and makes no database, and a data set that a
// form opens reads a bounded part of its rows. The defaults change nothing. A data set takes the
// setting in force when it connects and keeps it until it disconnects.
struct TDatabaseAccess {
  // Every connection is read-only (SQLite: opened read-only, with query_only) and no database
  // is made (a query's CreateDatabase is ignored); writes fail with the engine's message.
  bool ReadOnly = false;
  // A table or query reads its first MaxRows rows and leaves the others unread; 0: every row.
  Integer MaxRows = 0;
  // The bytes of the values a data set holds in memory: the rows read stop before one that would
  // bring them past MaxBytes, and a single text or BLOB value longer than MaxBytes is refused
  // without being read (by a query, and by a table's BLOB stream); 0: no limit.
  Int64 MaxBytes = 0;
  // Opening a data set (reading its rows), Refresh and ExecSQL stop with an error when they run
  // longer, so that a statement that never ends ends; 0: no limit.
  Integer MaxMilliseconds = 0;
};
TDatabaseAccess DatabaseAccess();
void SetDatabaseAccess(const TDatabaseAccess& value);

// ---------------------------------------------------------------------------------------------
// Databases and the data sets on them

namespace Engine {
class TConnection;
class TTableCursor;
struct TStoredRow;
}  // namespace Engine

class TDBDataSet;

// A connection that data sets share, named by DatabaseName: a data set whose DatabaseName is that
// name uses it (and its transaction). DriverName chooses the engine ("SQLite" or "PostgreSQL");
// Params say where: for SQLite "PATH=file", for PostgreSQL "URI=postgresql://..." or libpq's
// keywords ("host=...", "dbname=...", "user=...", "password=...", "sslmode=..."); libpq's
// environment variables and password file fill in what they leave out. Messages name the host,
// port, database and user only, never a password.
class TDatabase : public TComponent {
 public:
  explicit TDatabase(TComponent* AOwner);
  ~TDatabase() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& value);
  const std::string& DriverName() const { return FDriverName; }
  void SetDriverName(const std::string& value);
  std::vector<std::string>& Params() { return FParams; }
  const std::vector<std::string>& Params() const { return FParams; }
  // No dialog asks for a login: what Params and libpq's defaults give is used.
  bool LoginPrompt() const { return FLoginPrompt; }
  void SetLoginPrompt(bool value) { FLoginPrompt = value; }
  bool Connected() const { return FConnection != nullptr; }
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }  // closes the data sets on it first
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const;

  // The TDatabase of that DatabaseName, or null.
  static TDatabase* FindDatabase(const std::string& name);
  // Used by the data sets.
  std::shared_ptr<Engine::TConnection> Connection();
  void AddDataSet(TDBDataSet* dataSet);
  void RemoveDataSet(TDBDataSet* dataSet);

 private:
  std::string FDatabaseName;
  std::string FDriverName;
  std::vector<std::string> FParams;
  bool FLoginPrompt = false;
  std::shared_ptr<Engine::TConnection> FConnection;
  std::vector<TDBDataSet*> FDataSets;
};

// Common part of tables and queries: the database they work on and its connection. DatabaseName
// is a SQLite database file, the DatabaseName of a TDatabase, or a PostgreSQL connection URI
// (postgresql://... or postgres://...).
class TDBDataSet : public TDataSet {
 public:
  explicit TDBDataSet(TComponent* AOwner);
  ~TDBDataSet() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& value);
  // The TDatabase in use while connected through one.
  TDatabase* Database() const { return FDatabase; }

  // Quotes an identifier for SQL: "name", with inner quotes doubled.
  static std::string QuoteIdentifier(std::string_view name);

 protected:
  // Connects to the database of DatabaseName; the process's DatabaseAccess may make it read-only.
  void Connect(bool readOnly, bool create);
  void Disconnect();
  Engine::TConnection& Connection() const { return *FConnection; }
  bool Connected() const { return FConnection != nullptr; }
  // The access the connection was opened with.
  const TDatabaseAccess& Access() const;

  std::string FDatabaseName;

 private:
  friend class TDatabase;
  std::shared_ptr<Engine::TConnection> FConnection;
  TDatabase* FDatabase = nullptr;
};

// Whether a DatabaseName is a PostgreSQL connection URI (postgresql://... or postgres://...).
bool IsServerDatabaseName(const std::string& name);
// A DatabaseName as a message may show it: a URI without its password and its parameters
// ("postgresql://user@host:port/database"), a file name as it is.
std::string DatabaseDisplayName(const std::string& name);
// The database's short name: a URI's database, a file's name without its folder.
std::string DatabaseShortName(const std::string& name);

// The name the SQLite data sets had before there were other engines.
using TSQLiteDataSet = TDBDataSet;

// One table. Rows are identified by their key (SQLite: the rowid; PostgreSQL: the single integer
// primary key) and read in key order, a page at a time (every value but the bytes of BLOBs, which
// streams read from the database): the table holds a window of at most three pages around the
// current record, which moves as navigation leaves it, so that memory stays the same however many
// rows there are and each page costs the same wherever it lies (keyset reads, never an offset).
// RecordCount and a RecNo far from the first page count the rows in the database (once, then
// kept). A key range of at most `maxRecords`, and the process's DatabaseAccess bounds, read their
// rows all at once instead. Edit re-reads the current row, Refresh the window around it. Edits are posted
// and rows deleted each in a transaction of its own, or, between StartTransaction and Commit,
// each in a savepoint of the caller's transaction. A Post of a record that another user changed
// or deleted since Edit read it is refused (the edit is kept).
class TTable : public TDBDataSet {
 public:
  explicit TTable(TComponent* AOwner);
  ~TTable() override;

  // One transaction around many posts and deletes (the table must be open): each then runs in a
  // savepoint, so a failing one is undone alone and the others wait for Commit. The write lock is
  // held from StartTransaction to Commit or Rollback; changes beyond the engine's cache go to the
  // database file before then (SQLite: other connections then wait to read, within their busy
  // timeout, until Commit), and closing the table rolls back. A Commit
  // that fails with the transaction still open (a reader past the busy timeout) can be repeated;
  // one of a transaction that the database ended itself (a full disk, say) raises "The
  // transaction was rolled back...". That and Rollback re-read the rows (unless a record is being
  // edited).
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return FInTransaction; }
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& value);
  Int64 RowId() const;  // key of the current record (EDatabaseError when none)
  // A keyset range of the rows the table reads (when it opens and on Refresh): the rows from key
  // `firstKey` on, at most `maxRecords` of them (0: no limit). Reading a range costs the same
  // wherever it starts, and rows before or after it are never read. The default is every row.
  void SetKeyRange(Int64 firstKey, Integer maxRecords);
  // Makes the row of `key` current (reading the rows around it when it lies outside the window);
  // false, without moving, when the table has no such row.
  bool LocateKey(Int64 key);
  // The rows read at once (1,000 by default); set while the table is closed.
  Integer PageSize() const { return FPageSize; }
  void SetPageSize(Integer rows);

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  Integer InternalRecordCount() const override;
  void InternalLoadRecord(Integer index, std::vector<TFieldData>& record) override;
  void InternalRefreshRecord(Integer index) override;
  Integer InternalRefresh(Integer current) override;
  void InternalPost(bool inserting, Integer index, std::vector<TFieldData>& record) override;
  void InternalDelete(Integer index) override;
  bool InternalCanModify() const override { return !ReadOnly() && !Access().ReadOnly; }
  TStream* InternalOpenBlob(const TField* field, Integer index) override;
  Integer InternalReadAfter(Integer wanted) override;
  Integer InternalReadBefore(Integer wanted) override;
  bool InternalFirst() override;
  bool InternalLast() override;
  Integer InternalRecNo(Integer index) const override;
  Integer InternalTotalCount() const override;

 private:
  void RereadAfterRollback();
  void ReadAllRows();
  // The key below the range's first.
  Int64 RangeAfter() const;
  // Reads the window anew: the page of rows from `key` on with the page before it (from the
  // range's start when `fromStart`); returns the index of the first row from `key` on.
  Integer ReadWindowAt(Int64 key, bool fromStart);
  // Rows of a page, in key order, leaving out those that the window holds already (posted here).
  std::vector<Engine::TStoredRow> ReadPageAfter(Int64 after, bool& atEnd);
  std::vector<Engine::TStoredRow> ReadPageBefore(Int64 before, bool& atStart);
  void KeepWindowKeys();  // after rows left the window: its key bounds anew
  std::string FTableName;
  std::unique_ptr<Engine::TTableCursor> FCursor;
  // The window of rows in key order (an inserted one where it was posted), with every value
  // except the bytes of BLOBs, which streams read.
  std::vector<Engine::TStoredRow> FRows;
  Int64 FFirstKey = std::numeric_limits<Int64>::min();
  Integer FMaxRecords = 0;
  Integer FPageSize = 1000;
  bool FPaged = false;    // reads in pages; otherwise FRows holds every row of the range
  bool FAtStart = true;   // the window holds the range's first row
  bool FAtEnd = true;     // and its last
  Int64 FLowKey = 0;      // the lowest and highest keys read in key order: the next pages lie beyond
  Int64 FHighKey = 0;
  // Keys of rows this table inserted since the window was last read anew: they stay where they
  // were posted (until First, Last, LocateKey or Refresh) and are not read again at their keys.
  std::vector<Int64> FPostedKeys;
  mutable Int64 FBase = 0;    // the index among all rows of the window's first, -1 when not known
  mutable Int64 FTotal = -1;  // the number of all rows, -1 when not known
  bool FInTransaction = false;
};

// A parameter of a query: bound by name (":name", "@name" or "$name" in the SQL text).
struct TParam {
  std::string Name;
  TFieldValue Value;
  bool IsBlob = false;
  bool Bound = false;
  void SetAsString(const std::string& v) { Set(v, false); }
  void SetAsInteger(Int64 v) { Set(v, false); }
  void SetAsFloat(double v) { Set(v, false); }
  void SetAsBlob(const std::string& bytes) { Set(bytes, true); }
  void Clear() { Set(std::monostate{}, false); }

 private:
  void Set(TFieldValue v, bool blob) {
    Value = std::move(v);
    IsBlob = blob;
    Bound = true;
  }
};

class TParams {
 public:
  TParam& ParamByName(std::string_view name);  // created on first use
  TParam* FindParam(std::string_view name);
  Integer Count() const { return static_cast<Integer>(FList.size()); }
  void Clear() { FList.clear(); }

 private:
  std::vector<TParam> FList;
};

// The result of one SQL statement, read-only. The rows are read when the query opens; Open runs
// only a statement that reads (a statement that changes data is refused there: ExecSQL runs it).
class TQuery : public TDBDataSet {
 public:
  explicit TQuery(TComponent* AOwner);
  ~TQuery() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  const std::string& SQL() const { return FSQL; }
  void SetSQL(const std::string& value);
  TParams& Params() { return FParams; }
  TParam& ParamByName(std::string_view name) { return FParams.ParamByName(name); }
  // Runs a statement that returns no rows; returns the number of rows it changed.
  Integer ExecSQL();
  Integer RowsAffected() const { return FRowsAffected; }
  // Whether a database file that does not exist is made (empty) when the query runs; off by default,
  // so that a mistyped DatabaseName is an error and not a new file.
  bool CreateDatabase() const { return FCreateDatabase; }
  void SetCreateDatabase(bool value);

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  Integer InternalRecordCount() const override { return static_cast<Integer>(FRows.size()); }
  void InternalLoadRecord(Integer index, std::vector<TFieldData>& record) override;
  void InternalPost(bool inserting, Integer index, std::vector<TFieldData>& record) override;
  void InternalDelete(Integer index) override;
  TStream* InternalOpenBlob(const TField* field, Integer index) override;

 private:
  void CheckSQL() const;
  std::string FSQL;
  TParams FParams;
  std::vector<std::vector<TFieldValue>> FRows;
  Integer FRowsAffected = 0;
  bool FCreateDatabase = false;
};

}  // namespace ZelPlatform::DB
