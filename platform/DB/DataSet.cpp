// TDataSet: states, navigation, editing, the current record and its blob streams, and the data
// events it sends to its data sources.
#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

#include "DB.hpp"

namespace ZelPlatform::DB {

using Classes::TClassInfo;
using Classes::TObject;
using SysUtils::Format;

const Classes::TEnumTypeInfo DataSetStateType{"TDataSetState", {"dsInactive", "dsBrowse", "dsEdit", "dsInsert"}};

namespace {

const char* const SNotEditing = "Dataset not in edit or insert mode";
const char* const SDataSetClosed = "Cannot perform this operation on a closed dataset";
const char* const SDataSetOpen = "Cannot perform this operation on an open dataset";
const char* const SDataSetReadOnly = "Cannot modify a read-only dataset";
const char* const SDataSetEmpty = "Cannot perform this operation on an empty dataset";
const char* const SBlobStreamClosed = "Blob stream is no longer valid: its record was left";

bool InEditMode(TDataSetState s) { return s == dsEdit || s == dsInsert; }

// A blob stream over bytes held in memory: a view of a value the data set keeps (read mode), or a
// buffer of its own that replaces the field's value when the stream is freed (write modes).
class TMemoryBlobStream : public TBlobStreamBase {
 public:
  // The view points at a string inside the data set's record, not at a copy, so it holds only
  // until that record is replaced. The data set detaches its streams before each such change.
  // FWritable stays false, so writes are refused.
  TMemoryBlobStream(TDataSet* dataSet, TField* field, const std::string* view)
      : TBlobStreamBase(dataSet, field), FView(view) {}
  // CreateBlobStream passes modified as true for write mode, so freeing the stream without one
  // Write still replaces the field's value, with an empty one. For read-write it passes false, and
  // an untouched stream leaves the field alone.
  TMemoryBlobStream(TDataSet* dataSet, TField* field, std::string initial, bool writable, bool modified)
      : TBlobStreamBase(dataSet, field),
        FBuf(std::move(initial)),
        FWritable(writable),
        FModified(modified),
        FUnwindingAtStart(std::uncaught_exceptions()) {}

  // Freeing the stream is what stores its bytes in the field. It leaves the data set's list first,
  // because SetFieldData detaches every listed stream of the same field and must not find this
  // one. A stream already detached, for example by Post, stores nothing, so it has to be freed
  // before the record is posted.
  ~TMemoryBlobStream() override {
    TDataSet* ds = FDataSet;
    TField* field = FField;
    if (!ds) return;
    TBlobStreamBase::Detach();
    if (!FWritable || !FModified) return;
    // Freed while an exception raised after it was opened is unwinding: its writer failed part-way,
    // and the field keeps its value rather than take part of a new one.
    if (std::uncaught_exceptions() > FUnwindingAtStart) return;
    try {
      ds->SetFieldData(field, std::move(FBuf));
    } catch (...) {
      // A destructor cannot raise: a failing change handler is not reported here.
    }
  }

  Integer Read(void* buffer, Integer count) override {
    CheckAttached();
    const std::string& s = Data();
    // At or past the end the result is 0, not an error; near the end the read is short. With 10
    // bytes, position 8 and count 5, two bytes are copied and 2 is returned.
    if (count <= 0 || FPos >= static_cast<Int64>(s.size())) return 0;
    const Int64 n = std::min<Int64>(count, static_cast<Int64>(s.size()) - FPos);
    std::memcpy(buffer, s.data() + FPos, static_cast<std::size_t>(n));
    FPos += n;
    return static_cast<Integer>(n);
  }

  Integer Write(const void* buffer, Integer count) override {
    CheckAttached();
    if (!FWritable) DatabaseError("Cannot write to a blob stream opened for reading", FDataSet);
    if (count <= 0) return 0;
    // With 6 bytes held, position 4 and count 5, end is 9: overlap is 2, so two bytes are
    // overwritten and three appended. At position 8 the buffer first grows to 8, overlap is 0 and
    // all five are appended. The size check comes before any change, so a refused write leaves
    // buffer and position as they were.
    const auto end = static_cast<std::size_t>(FPos) + static_cast<std::size_t>(count);
    if (end > SysUtils::MaxAllocSize) throw SysUtils::EOutOfMemory();
    try {
      const auto pos = static_cast<std::size_t>(FPos);
      if (pos > FBuf.size()) FBuf.resize(pos);  // a gap after a seek past the end reads as zeros
      const std::size_t overlap = std::min(FBuf.size() - pos, static_cast<std::size_t>(count));
      std::memcpy(FBuf.data() + pos, buffer, overlap);
      FBuf.append(static_cast<const char*>(buffer) + overlap, static_cast<std::size_t>(count) - overlap);
    } catch (const std::bad_alloc&) {
      throw SysUtils::EOutOfMemory();
    } catch (const std::length_error&) {
      throw SysUtils::EOutOfMemory();
    }
    FPos = static_cast<Int64>(end);
    FModified = true;
    return count;
  }

  // A position past the end is allowed up to MaxAllocSize: Read returns 0 there, and a later Write
  // fills the gap. Only negative or larger positions are refused, and then FPos keeps its old
  // value.
  Int64 Seek(Int64 offset, Classes::TSeekOrigin origin) override {
    Int64 base = 0;
    if (origin == Classes::soCurrent) base = FPos;
    else if (origin == Classes::soEnd) base = static_cast<Int64>(Data().size());
    const Int64 pos = base + offset;
    if (pos < 0 || pos > static_cast<Int64>(SysUtils::MaxAllocSize)) DatabaseError("Invalid blob stream position");
    FPos = pos;
    return FPos;
  }

  Int64 Size() override { return static_cast<Int64>(Data().size()); }

  void SetSize(Int64 newSize) override {
    CheckAttached();
    if (!FWritable) DatabaseError("Cannot write to a blob stream opened for reading", FDataSet);
    if (newSize < 0 || newSize > static_cast<Int64>(SysUtils::MaxAllocSize)) throw SysUtils::EOutOfMemory();
    try {
      FBuf.resize(static_cast<std::size_t>(newSize));
    } catch (const std::bad_alloc&) {
      throw SysUtils::EOutOfMemory();
    }
    // Shrinking below the position pulls it back to the new end: position 8 with a new size of 5
    // becomes 5. Growing leaves it in place and adds zero bytes.
    FPos = std::min(FPos, newSize);
    FModified = true;
  }

  void Detach() override {
    TBlobStreamBase::Detach();
    // The viewed string may be gone right after this, so the pointer is dropped and Data falls
    // back to FBuf, which is empty for a view. Size then gives 0, while Read raises through
    // CheckAttached.
    FView = nullptr;
  }

 private:
  const std::string& Data() const { return FView ? *FView : FBuf; }
  const std::string* FView = nullptr;
  std::string FBuf;
  Int64 FPos = 0;
  bool FWritable = false;
  bool FModified = false;
  // The number of exceptions in flight when the stream was opened. The destructor compares with it
  // instead of testing for zero, so a stream opened and freed inside cleanup code that itself runs
  // during unwinding (1 then, 1 now) still stores its bytes.
  int FUnwindingAtStart = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TBlobStreamBase

TBlobStreamBase::TBlobStreamBase(TDataSet* dataSet, TField* field) : FDataSet(dataSet), FField(field) {
  // The list holds plain pointers so that the data set can detach its streams; it does not own
  // them. Whoever asked for the stream frees it.
  if (FDataSet) FDataSet->FBlobStreams.push_back(this);
}

TBlobStreamBase::~TBlobStreamBase() {
  if (FDataSet) TBlobStreamBase::Detach();
}

// Safe to call twice: the second call finds no data set. An override must call this one, since
// DetachBlobStreams loops until the list is empty and relies on each call removing its stream.
void TBlobStreamBase::Detach() {
  if (!FDataSet) return;
  auto& list = FDataSet->FBlobStreams;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  FDataSet = nullptr;
}

void TBlobStreamBase::CheckAttached() const {
  if (!FDataSet) throw EDatabaseError(SBlobStreamClosed);
}

// ---------------------------------------------------------------------------------------------
// TDataSet

namespace {
// The event member is a template argument, so each event gets a plain function of its own whose
// address can be handed to EventProperty.
template <TDataSetNotifyEvent TDataSet::*Member>
TDataSetNotifyEvent& EventRef(TDataSet& d) {
  return d.*Member;
}
template <TDataSetNotifyEvent TDataSet::*Member>
Classes::TPropInfo DataSetEvent(const char* name) {
  return Classes::EventProperty<TDataSet, TDataSetNotifyEvent>(name, &EventRef<Member>);
}
}  // namespace

const TClassInfo* TDataSet::StaticClassInfo() {
  // Active is published by each concrete class after the properties that opening needs.
  static const TClassInfo info{
      "TDataSet",
      TComponent::StaticClassInfo(),
      nullptr,
      {DataSetEvent<&TDataSet::BeforeOpen>("BeforeOpen"), DataSetEvent<&TDataSet::AfterOpen>("AfterOpen"),
       DataSetEvent<&TDataSet::BeforeClose>("BeforeClose"), DataSetEvent<&TDataSet::AfterClose>("AfterClose"),
       DataSetEvent<&TDataSet::BeforeInsert>("BeforeInsert"), DataSetEvent<&TDataSet::AfterInsert>("AfterInsert"),
       DataSetEvent<&TDataSet::BeforeEdit>("BeforeEdit"), DataSetEvent<&TDataSet::AfterEdit>("AfterEdit"),
       DataSetEvent<&TDataSet::BeforePost>("BeforePost"), DataSetEvent<&TDataSet::AfterPost>("AfterPost"),
       DataSetEvent<&TDataSet::BeforeCancel>("BeforeCancel"), DataSetEvent<&TDataSet::AfterCancel>("AfterCancel"),
       DataSetEvent<&TDataSet::BeforeDelete>("BeforeDelete"), DataSetEvent<&TDataSet::AfterDelete>("AfterDelete"),
       DataSetEvent<&TDataSet::BeforeScroll>("BeforeScroll"), DataSetEvent<&TDataSet::AfterScroll>("AfterScroll"),
       DataSetEvent<&TDataSet::OnNewRecord>("OnNewRecord")},
      {}};
  return &info;
}

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner), FFields(this) {}

// Each SetDataSet(nullptr) takes that source out of FDataSources, which is what ends the loop
// below. Sources are unlinked, not freed.
TDataSet::~TDataSet() {
  // Concrete classes close in their own destructors (CloseForDestroy); this only unlinks.
  DetachBlobStreams();
  while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
  FFields.Clear();
}

// For the destructor of a concrete class, while its InternalClose can still be reached; in the
// base destructor the override is already gone. Nothing may leave a destructor, so a failure only
// forces the state to inactive.
void TDataSet::CloseForDestroy() {
  if (!Active()) return;
  try {
    SetActive(false);
  } catch (...) {
    // Closing while being destroyed: nothing can be reported any more.
    FState = dsInactive;
  }
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(SDataSetOpen, this);
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError(SDataSetReadOnly, this);
}

// False for a closed data set too, so CheckCanModify would call it read-only. Callers check that
// it is active first to get the fitting message.
bool TDataSet::CanModify() const { return Active() && !FReadOnly && InternalCanModify(); }

void TDataSet::SetReadOnly(bool value) {
  if (value == FReadOnly) return;
  CheckInactive();
  FReadOnly = value;
}

TField* TDataSet::FieldByName(std::string_view name) const { return FFields.FieldByName(name); }

TFieldType TDataSet::FieldTypeOfDecl(std::string_view declaredType) {
  // The tests look for substrings and the first hit wins, so their order decides. VARCHAR(20)
  // gives a string and NUMERIC(10,2) a float, but POINT contains "int" and gives an integer. A
  // column with no declared type is a blob, and an unmatched one such as DATE is a string.
  const std::string t = SysUtils::LowerCase(declaredType);
  auto has = [&](const char* s) { return t.find(s) != std::string::npos; };
  if (has("int")) return ftInteger;
  if (has("graphic") || has("image") || has("picture")) return ftGraphic;
  if (has("memo") || has("clob")) return ftMemo;
  if (has("char") || has("text")) return ftString;
  if (t.empty() || has("blob")) return ftBlob;
  if (has("real") || has("floa") || has("doub") || has("num") || has("dec")) return ftFloat;
  return ftString;
}

TField* TDataSet::AddField(const std::string& name, TFieldType type, Integer fieldNo, bool readOnly, bool required) {
  // With persistent fields no field is created: a column is bound to the field of its name. Null
  // means the column has no such field or the field is already bound. FFieldNo 0 marks an unbound
  // field, so callers must pass a nonzero number.
  if (FHasPersistent) {
    TField* f = FFields.FindField(name);
    if (!f || f->FFieldNo != 0) return nullptr;  // not published by the persistent list
    const bool blob = type == ftBlob || type == ftMemo || type == ftGraphic;
    // Only blob against non-blob is compared. An integer column may be bound to a string field,
    // but a memo column may not.
    if (f->IsBlob() != blob) DatabaseError(Format("Type mismatch for field '%s'", f->DisplayName()), this);
    f->FFieldNo = fieldNo;
    if (readOnly) f->FReadOnly = true;
    return f;
  }
  TField* f;
  switch (type) {
    case ftInteger: f = new TIntegerField(nullptr); break;
    case ftFloat: f = new TFloatField(nullptr); break;
    case ftBlob: f = new TBlobField(nullptr); break;
    case ftMemo: f = new TMemoField(nullptr); break;
    case ftGraphic: f = new TGraphicField(nullptr); break;
    default: f = new TStringField(nullptr); break;
  }
  // Marks a field made for this opening. SetActive counts only unmarked fields as persistent, so
  // these do not switch AddField to binding.
  f->FDynamic = true;
  // Two result columns of one name: the second becomes name_1, and so on.
  std::string unique = name;
  for (int n = 1; FFields.FindField(unique); ++n) unique = name + "_" + std::to_string(n);
  f->FFieldName = unique;
  f->FFieldNo = fieldNo;
  f->FReadOnly = readOnly;
  f->FRequired = required;
  FFields.Add(f);
  return f;
}

void TDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    DoEvent(BeforeOpen);
    // Worked out before InternalOpen, because AddField chooses between binding and creating by
    // this flag.
    FHasPersistent = false;
    for (Integer i = 0; i < FFields.Count(); ++i)
      if (!FFields[i]->FDynamic) FHasPersistent = true;
    try {
      InternalOpen();
      for (Integer i = 0; i < FFields.Count(); ++i)
        if (FFields[i]->FFieldNo == 0) DatabaseError(Format("Field '%s' not found", FFields[i]->FieldName()), this);
      // One entry for each field, in field order: FieldData and SetFieldData use a field's index
      // in FFields as its index here. A current index of -1 stands for no record.
      FRecord.assign(static_cast<std::size_t>(FFields.Count()), TFieldData{});
      FCurrent = InternalRecordCount() > 0 ? 0 : -1;
      FBof = true;
      FEof = FCurrent < 0;
      FModified = false;
      FState = dsBrowse;  // the record is read as in browse state; links learn it below
      LoadCurrent();
    } catch (...) {
      // A failed opening is undone completely. An error from InternalClose is swallowed so that
      // the caller gets the one that stopped the opening.
      FState = dsInactive;
      try {
        InternalClose();
      } catch (...) {}
      FFields.ClearDynamic();
      FRecord.clear();
      FCurrent = -1;
      throw;
    }
    // SetState ignores a value equal to the present one, so the state goes back to inactive first;
    // otherwise the sources would not hear of the opening. From here on the undo no longer
    // applies: an exception in AfterOpen leaves the data set open.
    FState = dsInactive;
    SetState(dsBrowse);
    DoEvent(AfterOpen);
    DoEvent(AfterScroll);
  } else {
    // Nothing has changed yet, so an exception from this handler keeps the data set open. The
    // state then turns inactive before InternalClose, so links stop reading before the records go.
    DoEvent(BeforeClose);
    DetachBlobStreams();
    SetState(dsInactive);
    try {
      InternalClose();
    } catch (...) {
      FFields.ClearDynamic();
      FRecord.clear();
      FCurrent = -1;
      throw;
    }
    FFields.ClearDynamic();
    FRecord.clear();
    FShownRecord.clear();
    FShown = -1;
    FCurrent = -1;
    FBof = FEof = true;
    DoEvent(AfterClose);
  }
}

// View positions count the record being inserted; stored indexes do not. With three stored records
// and an insert at 1 there are four view positions: 0, 1 (the new record), 2 and 3, and stored
// record 1 is at view position 2.
Integer TDataSet::ViewCount() const {
  if (!Active()) return 0;
  return InternalRecordCount() + (FState == dsInsert ? 1 : 0);
}

Integer TDataSet::ViewIndex() const {
  if (!Active()) return -1;
  return FState == dsInsert ? FInsertIndex : FCurrent;
}

Integer TDataSet::ShownViewIndex() const {
  if (FShown < 0) return ViewIndex();
  // FShown is a stored index, so during an insert the records from FInsertIndex on sit one
  // position later: with an insert at 1, stored 1 gives 2 and stored 0 stays 0.
  return FState == dsInsert && FShown >= FInsertIndex ? FShown + 1 : FShown;
}

// Lets FieldData read another record without moving the current one or sending events. A negative
// position, or that of the current record, switches back.
void TDataSet::ShowRecord(Integer position) {
  CheckActive();
  if (position < 0 || position == ViewIndex()) {
    if (FShown < 0) return;
    DetachBlobStreams();
    FShown = -1;
    FShownRecord.clear();
    return;
  }
  if (position >= ViewCount()) DatabaseError(Format("Record number %d is out of range", position + 1), this);
  // View position 2 with an insert at 1 is stored record 1. The inserted record itself never gets
  // here, because its position equals ViewIndex and returned above.
  const Integer stored = FState == dsInsert && position > FInsertIndex ? position - 1 : position;
  if (stored == FShown) return;
  DetachBlobStreams();
  // Cleared before the load and set only after it, so if the load raises, FieldData reads the
  // current record and not a half-filled one.
  FShown = -1;
  FShownRecord.assign(static_cast<std::size_t>(FFields.Count()), TFieldData{});
  InternalLoadRecord(stored, FShownRecord);
  FShown = stored;
}

void TDataSet::SetState(TDataSetState value) {
  if (FState == value) return;
  // Must come before the change of state: ShowRecord raises on a closed data set, and view
  // positions depend on whether a record is being inserted.
  if (FShown >= 0) ShowRecord(-1);
  FState = value;
  FModified = false;
  DataEvent(deUpdateState);
}

void TDataSet::DataEvent(TDataEvent event, TField* field, Integer info) {
  // Noted even while controls are disabled, because CheckBrowseMode decides by it whether to post
  // or cancel.
  if (event == deFieldChange) FModified = true;
  if (FDisableCount == 0) {
    // A data source may leave the list from inside its handler: walk a copy and re-check.
    // Every source hears of it even when one raises; the first exception comes after all.
    std::exception_ptr first;
    const std::vector<TDataSource*> sources = FDataSources;
    for (TDataSource* ds : sources)
      if (std::find(FDataSources.begin(), FDataSources.end(), ds) != FDataSources.end()) {
        try {
          ds->DataEvent(event, field, info);
        } catch (...) {
          if (!first) first = std::current_exception();
        }
      }
    if (first) std::rethrow_exception(first);
  } else if ((event == deUpdateState && FState == dsInactive) || event == deLayoutChange) {
    // Other events are dropped while controls are disabled. Closing or a change of layout is
    // remembered, since the fields may differ afterwards and a plain data set change would not
    // tell the links so.
    FEnableEvent = deLayoutChange;
  }
}

void TDataSet::DisableControls() {
  // Only the outermost call records the state; nested calls just count, and each needs its own
  // EnableControls.
  if (FDisableCount == 0) {
    FDisableState = FState;
    FEnableEvent = deDataSetChange;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount == 0) {
    // Closing and reopening while disabled ends in the same state, dsBrowse, so no state event is
    // sent, but the remembered deLayoutChange is. If the data set is now closed, only the state
    // event goes out.
    if (FDisableState != FState) DataEvent(deUpdateState);
    if (FDisableState != dsInactive && FState != dsInactive) DataEvent(FEnableEvent);
  }
}

void TDataSet::DetachBlobStreams() {
  while (!FBlobStreams.empty()) FBlobStreams.back()->Detach();
}

void TDataSet::ClearRecord() {
  // Must precede the assignment below: read streams may point at strings inside FRecord.
  DetachBlobStreams();
  FShown = -1;
  FShownRecord.clear();
  FRecord.assign(static_cast<std::size_t>(FFields.Count()), TFieldData{});
}

void TDataSet::LoadCurrent() {
  ClearRecord();
  // With no current record the entries stay blank, but there is still one for each field, so
  // reading a field does not fail.
  if (FCurrent >= 0) InternalLoadRecord(FCurrent, FRecord);
}

bool TDataSet::IsEmpty() const {
  CheckActive();
  return InternalRecordCount() == 0 && FState != dsInsert;
}

Integer TDataSet::RecordCount() const {
  CheckActive();
  return InternalTotalCount();
}

Integer TDataSet::RecNo() const {
  // Record numbers start at 1, as SetRecNo expects; -1 means that there is no stored current
  // record.
  if (!Active() || FState == dsInsert || FCurrent < 0) return -1;
  return InternalRecNo(FCurrent);
}

void TDataSet::SetRecNo(Integer value) {
  // Comes before the range check, because leaving an edit may post a new record and change the
  // total.
  CheckBrowseMode();
  if (value < 1 || value > InternalTotalCount())
    DatabaseError(Format("Record number %d is out of range", value), this);
  const Integer current = RecNo();
  if (value != current) MoveBy(value - current);
}

void TDataSet::BeginScroll() {
  CheckBrowseMode();
  DoEvent(BeforeScroll);
}

// Ends a move begun with BeginScroll whose target the caller has found itself. The index is
// limited to the records held: with five of them, 9 becomes 4 and -1 becomes 0.
void TDataSet::EndScroll(Integer index, bool reread) {
  if (reread) FIndexShift += 1 << 30;  // no index held before stays valid
  const Integer count = InternalRecordCount();
  FCurrent = count == 0 ? -1 : std::clamp(index, 0, count - 1);
  FBof = FCurrent < 0;
  FEof = FCurrent < 0;
  LoadCurrent();
  DataEvent(deDataSetChange);
  DoEvent(AfterScroll);
}

void TDataSet::First() {
  CheckBrowseMode();
  DoEvent(BeforeScroll);
  // The large shift throws each link's first row far past the end; UpdateRange then pulls it back
  // to the current record, so the link builds its window anew instead of keeping a stale index.
  if (InternalFirst()) FIndexShift += 1 << 30;
  FCurrent = InternalRecordCount() > 0 ? 0 : -1;
  LoadCurrent();
  // First and Last set their end flag at once. MoveBy sets one only when asked to go beyond an
  // end, so stepping exactly onto the last record leaves FEof false and a loop until the end still
  // handles that record.
  FBof = true;
  FEof = FCurrent < 0;
  DataEvent(deDataSetChange);
  DoEvent(AfterScroll);
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoEvent(BeforeScroll);
  if (InternalLast()) FIndexShift += 1 << 30;
  FCurrent = InternalRecordCount() - 1;
  LoadCurrent();
  FEof = true;
  FBof = FCurrent < 0;
  DataEvent(deDataSetChange);
  DoEvent(AfterScroll);
}

// Returns how far the current record really moved, negative when moving back. Both scroll events
// are sent even when it did not move.
Integer TDataSet::MoveBy(Integer distance) {
  CheckBrowseMode();
  Integer moved = 0;
  DoEvent(BeforeScroll);
  if ((distance > 0 && !FEof) || (distance < 0 && !FBof)) {
    FBof = false;
    FEof = false;
    // Wider than Integer, so a very large distance cannot overflow the sum.
    Int64 target = static_cast<Int64>(FCurrent) + distance;
    // A window of records reads on past its ends first.
    Integer shift = 0;
    if (target >= InternalRecordCount())
      shift = InternalReadAfter(static_cast<Integer>(
          std::min<Int64>(target - InternalRecordCount() + 1, std::numeric_limits<Integer>::max())));
    else if (target < 0)
      shift = InternalReadBefore(static_cast<Integer>(std::min<Int64>(-target, std::numeric_limits<Integer>::max())));
    // The shift is how far the held records moved in index. At index 0 with distance -3, target is
    // -3; if InternalReadBefore returns 2, the current index becomes 2 and target -1. So 0 is
    // reached, FBof is set and moved is -2.
    FCurrent += shift;
    target += shift;
    FIndexShift += shift;
    const Int64 count = InternalRecordCount();
    Int64 reached = target;
    if (target >= count) {
      reached = count - 1;
      FEof = true;
    }
    if (target < 0) {
      reached = count > 0 ? 0 : -1;
      FBof = true;
    }
    moved = static_cast<Integer>(reached - FCurrent);
    if (moved != 0) {
      FCurrent = static_cast<Integer>(reached);
      LoadCurrent();
      DataEvent(deDataSetScroll, nullptr, moved);
    }
  }
  DoEvent(AfterScroll);
  return moved;
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  // Takes the old index and gives back where the current record is now; the two lines below bring
  // it into range if the records became fewer.
  FCurrent = InternalRefresh(FCurrent);
  if (FCurrent >= InternalRecordCount()) FCurrent = InternalRecordCount() - 1;
  if (FCurrent < 0 && InternalRecordCount() > 0) FCurrent = 0;
  // At an end only where no record lies beyond the current one now: records added by another
  // user past the last one read make Next and Last possible again.
  FEof = FCurrent < 0 || (FEof && FCurrent == InternalRecordCount() - 1);
  FBof = FCurrent < 0 || (FBof && FCurrent == 0);
  LoadCurrent();
  // Raised only while the sources are told, so they can tell a refresh from a move. The local
  // object lowers it even when a handler raises.
  FRefreshing = true;
  struct Lower {
    bool& flag;
    ~Lower() { flag = false; }
  } lower{FRefreshing};
  DataEvent(deDataSetChange);
}

// Navigation and inserts pass through here, so moving away from an edited record posts it if
// something changed and cancels it if not. UpdateRecord runs first, so that values still held in
// controls reach the fields before FModified is tested.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode);
  if (InEditMode(FState)) {
    UpdateRecord();
    if (FModified) Post();
    else Cancel();
  }
}

void TDataSet::UpdateRecord() {
  if (!InEditMode(FState)) DatabaseError(SNotEditing, this);
  DataEvent(deUpdateRecord);
}

void TDataSet::Edit() {
  if (InEditMode(FState)) return;
  CheckActive();
  if (InternalRecordCount() == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoEvent(BeforeEdit);
  // Runs while the state is still browse, so a failure here starts no edit.
  InternalRefreshRecord(FCurrent);  // edit what is stored now
  LoadCurrent();
  SetState(dsEdit);
  DataEvent(deRecordChange);
  DoEvent(AfterEdit);
}

void TDataSet::InsertOrAppend(bool append) {
  CheckBrowseMode();
  CheckCanModify();
  DoEvent(BeforeInsert);
  DoEvent(BeforeScroll);
  // An appended record goes after the last one: a window of records moves there first.
  if (append && InternalLast()) {
    FIndexShift += 1 << 30;
    FCurrent = InternalRecordCount() - 1;
  }
  // Cancel returns to this record. FCurrent keeps its value during the insert, while ViewIndex
  // reports FInsertIndex.
  FPriorCurrent = FCurrent;
  // An insert goes before the current record: with index 4 current it takes 4, and in an empty
  // data set -1 becomes 0. An append takes the index after the last.
  FInsertIndex = append ? InternalRecordCount() : std::max(FCurrent, 0);
  ClearRecord();
  if (append) {
    FBof = false;
    FEof = true;
  }
  // The state changes before OnNewRecord, because SetFieldData refuses values outside edit and
  // insert. If that handler raises, the insert is undone below.
  SetState(dsInsert);
  try {
    DoEvent(OnNewRecord);
  } catch (...) {
    FCurrent = FPriorCurrent;
    SetState(dsBrowse);
    LoadCurrent();
    DataEvent(deDataSetChange);
    throw;
  }
  // Defaults set by OnNewRecord do not count as changes, so leaving the new record untouched
  // cancels it instead of posting it.
  FModified = false;
  DataEvent(deDataSetChange);
  DoEvent(AfterInsert);
  DoEvent(AfterScroll);
}

void TDataSet::Insert() { InsertOrAppend(false); }
void TDataSet::Append() { InsertOrAppend(true); }

void TDataSet::Post() {
  UpdateRecord();
  if (!InEditMode(FState)) return;  // a handler of the update event ended the edit
  DataEvent(deCheckBrowseMode);
  DoEvent(BeforePost);
  DetachBlobStreams();
  const bool inserting = FState == dsInsert;
  const Integer index = inserting ? FInsertIndex : FCurrent;
  // If this raises, the state is still edit or insert and FRecord keeps the entered values, so the
  // user can correct them or cancel.
  InternalPost(inserting, index, FRecord);
  FCurrent = index;
  FBof = FEof = false;  // the posted record is current; moving on finds the ends again
  // Reads the record back, so the fields show what was stored rather than what was typed.
  LoadCurrent();
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
  DoEvent(AfterPost);
}

void TDataSet::Cancel() {
  if (!InEditMode(FState)) return;
  DataEvent(deCheckBrowseMode);
  DoEvent(BeforeCancel);
  if (FState == dsInsert) {
    FCurrent = std::min(FPriorCurrent, InternalRecordCount() - 1);
    FBof = FCurrent <= 0;
    FEof = FCurrent < 0;
  }
  LoadCurrent();
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
  DoEvent(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  // The new record is not stored yet, so deleting it only cancels the insert. In edit state the
  // pending changes are dropped with the record, since nothing here posts them.
  if (FState == dsInsert) {
    Cancel();
    return;
  }
  if (InternalRecordCount() == 0) DatabaseError(SDataSetEmpty, this);
  CheckCanModify();
  DataEvent(deCheckBrowseMode);
  DoEvent(BeforeDelete);
  DoEvent(BeforeScroll);
  DetachBlobStreams();
  // Deleting index 4 of 10 needs no move, as the next record now has that index. Deleting index 9
  // leaves nine: one more is asked for, and if none comes the current index drops to 8.
  InternalDelete(FCurrent);
  // The next record becomes current; a window of records reads it when it held the last.
  if (FCurrent >= InternalRecordCount()) {
    const Integer shift = InternalReadAfter(1);
    FCurrent += shift;
    FIndexShift += shift;
  }
  if (InternalRecordCount() == 0) {
    FIndexShift += InternalReadBefore(1);
    FCurrent = InternalRecordCount() - 1;
  }
  const Integer count = InternalRecordCount();
  if (FCurrent >= count) FCurrent = count - 1;
  FEof = count == 0 ? true : FEof;
  FBof = count == 0 ? true : FBof;
  LoadCurrent();
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
  DoEvent(AfterDelete);
  DoEvent(AfterScroll);
}

const TDataSet::TFieldData& TDataSet::FieldData(const TField* field) const {
  CheckActive();
  const Integer index = FFields.IndexOf(field);
  // While another record is shown, all reads come from it, whichever link asked for it. The size
  // test also refuses a field added after opening, for which the record has no entry.
  const std::vector<TFieldData>& record = FShown >= 0 ? FShownRecord : FRecord;
  if (index < 0 || static_cast<std::size_t>(index) >= record.size())
    DatabaseError(Format("Field '%s' is not bound to this dataset", field ? field->FieldName() : std::string()), this);
  return record[static_cast<std::size_t>(index)];
}

// Streams open on this field are detached before the value is replaced, as a read stream may point
// into it. That loop runs from the end and tests the index again because detaching shortens the
// list.
void TDataSet::SetFieldData(TField* field, TFieldValue value) {
  CheckActive();
  if (!InEditMode(FState)) DatabaseError(SNotEditing, this);
  if (FShown >= 0) DatabaseError("Only the current record can be modified", this);
  const Integer index = FFields.IndexOf(field);
  if (index < 0) DatabaseError("Field is not in this dataset", this);
  if (field->ReadOnly()) DatabaseError(Format("Field '%s' cannot be modified", field->DisplayName()), this);
  // Readers of the old value of this field lose it.
  for (std::size_t i = FBlobStreams.size(); i-- > 0;)
    if (i < FBlobStreams.size() && FBlobStreams[i]->FField == field) FBlobStreams[i]->Detach();
  TFieldData& d = FRecord[static_cast<std::size_t>(index)];
  d.Value = std::move(value);
  // Makes CreateBlobStream take the value from memory instead of opening the stored blob, which no
  // longer matches.
  d.Stored = false;
  d.StoredSize = 0;
  d.Modified = true;
  if (field->OnChange) field->OnChange(field);
  DataEvent(deFieldChange, field);
}

// The caller owns the returned stream. A null value gives an empty stream, not a null pointer. The
// write modes change the field only when their stream is freed.
TStream* TDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  CheckActive();
  if (!field || FFields.IndexOf(field) < 0) DatabaseError("Field is not in this dataset", this);
  if (!field->IsBlob()) DatabaseError(Format("Field '%s' is not a blob field", field->DisplayName()), this);
  if (mode != bmRead) {
    if (field->ReadOnly()) DatabaseError(Format("Field '%s' cannot be modified", field->DisplayName()), this);
    if (!InEditMode(FState)) DatabaseError(SNotEditing, this);
    if (FShown >= 0) DatabaseError("Only the current record can be modified", this);
  }
  const TFieldData& d = FieldData(field);
  const Integer stored = FShown >= 0 ? FShown : FCurrent;
  if (mode == bmWrite) return new TMemoryBlobStream(this, field, std::string(), true, true);
  std::string initial;
  if (d.Stored) {
    if (mode == bmRead) return InternalOpenBlob(field, stored);
    // Read-write: the stored bytes become the stream's own buffer.
    std::unique_ptr<TStream> blob(InternalOpenBlob(field, stored));
    initial.resize(static_cast<std::size_t>(blob->Size()));
    // Copied in full, so writing changes the stream's buffer and not the stored blob.
    if (!initial.empty()) blob->ReadBuffer(initial.data(), static_cast<Integer>(initial.size()));
  } else if (const auto* s = std::get_if<std::string>(&d.Value)) {
    // No copy is made: the stream reads the value in place and is detached when that value is
    // replaced.
    if (mode == bmRead) return new TMemoryBlobStream(this, field, s);
    initial = *s;
  } else if (!std::holds_alternative<std::monostate>(d.Value)) {
    initial = field->TField::AsString();  // a number kept in a BLOB column reads as its text
  }
  return new TMemoryBlobStream(this, field, std::move(initial), mode != bmRead, false);
}

// ---------------------------------------------------------------------------------------------
// TDataSource

namespace {
TDataChangeEvent& DataChangeRef(TDataSource& d) { return d.OnDataChange; }
TNotifyEvent& StateChangeRef(TDataSource& d) { return d.OnStateChange; }
TNotifyEvent& UpdateDataRef(TDataSource& d) { return d.OnUpdateData; }
}  // namespace

const TClassInfo* TDataSource::StaticClassInfo() {
  static const TClassInfo info{
      "TDataSource",
      TComponent::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TDataSource(owner); },
      {Classes::BooleanProperty(
           "AutoEdit", [](const TObject& o) { return static_cast<const TDataSource&>(o).AutoEdit(); },
           [](TObject& o, bool v) { static_cast<TDataSource&>(o).SetAutoEdit(v); }, true),
       Classes::ComponentProperty(
           "DataSet", [](const TObject& o) -> TComponent* { return static_cast<const TDataSource&>(o).DataSet(); },
           [](TObject& o, TComponent* v) { static_cast<TDataSource&>(o).SetDataSet(Classes::As<TDataSet>(v)); }),
       Classes::BooleanProperty(
           "Enabled", [](const TObject& o) { return static_cast<const TDataSource&>(o).Enabled(); },
           [](TObject& o, bool v) { static_cast<TDataSource&>(o).SetEnabled(v); }, true),
       Classes::EventProperty<TDataSource, TNotifyEvent>("OnStateChange", &StateChangeRef),
       Classes::EventProperty<TDataSource, TDataChangeEvent>("OnDataChange", &DataChangeRef),
       Classes::EventProperty<TDataSource, TNotifyEvent>("OnUpdateData", &UpdateDataRef)},
      {}};
  return &info;
}

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
  // Set first, so that SetState still tells the links but calls no event handler of a source half
  // torn down.
  FDestroyingSource = true;
  while (!FDataLinks.empty()) RemoveDataLink(FDataLinks.back());
  SetDataSet(nullptr);
}

void TDataSource::Notification(TComponent* component, Classes::TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == Classes::opRemove && component && component == FDataSet) SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* value) {
  if (value == FDataSet) return;
  if (FDataSet) {
    auto& list = FDataSet->FDataSources;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    RemoveFreeNotification(FDataSet);
    FDataSet = nullptr;
  }
  if (value) {
    value->FDataSources.push_back(this);
    FreeNotification(value);
    FDataSet = value;
  }
  // Reads the state afresh instead of waiting for the next event, so joining a data set that is
  // already open activates the links at once.
  DataEvent(deUpdateState, nullptr, 0);
}

void TDataSource::SetEnabled(bool value) {
  FEnabled = value;
  DataEvent(deUpdateState, nullptr, 0);
}

void TDataSource::Edit() {
  // Tests the source's own state, which is inactive while it is disabled, so a disabled source
  // starts no edit.
  if (FAutoEdit && FState == dsBrowse && FDataSet) FDataSet->Edit();
}

void TDataSource::SetState(TDataSetState value) {
  if (FState == value) return;
  const TDataSetState prior = FState;
  FState = value;
  // Links come before the handlers, so a handler finds the controls already in the new state.
  NotifyDataLinks(deUpdateState, nullptr, static_cast<Integer>(prior));
  if (FDestroyingSource) return;
  if (OnStateChange) OnStateChange(this);
  // Coming out of inactive makes a record visible with no separate data event, so the handler is
  // told here; a null field stands for the whole record.
  if (prior == dsInactive && OnDataChange) OnDataChange(this, nullptr);
}

void TDataSource::DataEvent(TDataEvent event, TField* field, Integer info) {
  if (event == deUpdateState) {
    // The state is read from the data set, not taken from the event. A disabled source counts as
    // inactive, and so its links go blank.
    SetState(FEnabled && FDataSet ? FDataSet->State() : dsInactive);
    return;
  }
  if (!FEnabled) return;
  NotifyDataLinks(event, field, info);
  switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(this, event == deFieldChange ? field : nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default: break;
  }
}

void TDataSource::NotifyDataLinks(TDataEvent event, TField* field, Integer info) {
  // Every link hears of the event even when one of them raises (a control that cannot show the new
  // record must not leave the next showing the old one): the first exception comes after all.
  std::exception_ptr first;
  // A link may leave or be freed inside a handler. The copy keeps the walk valid, and the search
  // in the live list stops a departed link from being called.
  const std::vector<TDataLink*> links = FDataLinks;
  for (TDataLink* link : links)
    if (std::find(FDataLinks.begin(), FDataLinks.end(), link) != FDataLinks.end()) {
      try {
        link->DataEvent(event, field, info);
      } catch (...) {
        if (!first) first = std::current_exception();
      }
    }
  if (first) std::rethrow_exception(first);
}

void TDataSource::AddDataLink(TDataLink* link) {
  FDataLinks.push_back(link);
  // Must be set before UpdateState, which reads the state through this pointer.
  link->FDataSource = this;
  link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  link->FDataSource = nullptr;
  FDataLinks.erase(std::remove(FDataLinks.begin(), FDataLinks.end(), link), FDataLinks.end());
  link->UpdateState();
}

// ---------------------------------------------------------------------------------------------
// TDataLink

TDataLink::~TDataLink() {
  // No notifications from a link that is going away.
  FActive = false;
  FEditing = false;
  if (FDataSource) {
    // Taken out by hand instead of through RemoveDataLink, which would call UpdateState on an
    // object being destroyed.
    auto& links = FDataSource->FDataLinks;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
    FDataSource = nullptr;
  }
}

void TDataLink::SetDataSource(TDataSource* value) {
  if (value == FDataSource) return;
  if (FDataSource) FDataSource->RemoveDataLink(this);
  if (value) value->AddDataLink(this);
}

void TDataLink::SetReadOnly(bool value) {
  if (FReadOnly == value) return;
  FReadOnly = value;
  UpdateState();
}

void TDataLink::UpdateState() {
  SetActive(FDataSource && FDataSource->State() != dsInactive);
  // A read-only link never counts as editing, even while the data set is being edited through
  // another link.
  SetEditing(FDataSource && InEditMode(FDataSource->State()) && !FReadOnly);
}

void TDataLink::SetActive(bool value) {
  if (FActive == value) return;
  FActive = value;
  // Before ActiveChanged, so that a handler asking for RecordCount or ActiveRecord gets the new
  // window.
  UpdateRange();
  ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
  if (FEditing == value) return;
  FEditing = value;
  EditingChanged();
}

void TDataLink::SetBufferCount(Integer value) {
  if (value < 1) DatabaseError("A data link shows at least one record");
  FBufferCount = value;
  UpdateRange();
}

// Keeps the link's rows around the current record, moving them as little as possible. With 5 rows
// from 0 and record 7 current, the first row becomes 3, showing 3 to 7. If only four records are
// left, the last line limits it to 0, so rows stay empty only when records are too few.
void TDataLink::UpdateRange() {
  TDataSet* ds = DataSet();
  if (!FActive || !ds || !ds->Active()) {
    FFirstRecord = 0;
    // Shifts made while the link is inactive are taken as seen; otherwise they would be added to
    // the first row at the next activation.
    if (ds) FSeenShift = ds->IndexShift();
    return;
  }
  // The window of records moved: the same first record, at its index now.
  const Int64 shift = ds->IndexShift() - FSeenShift;
  FSeenShift = ds->IndexShift();
  if (shift != 0)
    FFirstRecord = static_cast<Integer>(std::clamp<Int64>(FFirstRecord + shift, 0, std::numeric_limits<Integer>::max()));
  const Integer current = ds->ViewIndex();
  if (current >= 0) {
    if (current < FFirstRecord) FFirstRecord = current;
    if (current >= FFirstRecord + FBufferCount) FFirstRecord = current - FBufferCount + 1;
  }
  FFirstRecord = std::max(0, std::min(FFirstRecord, ds->ViewCount() - FBufferCount));
}

Integer TDataLink::RecordCount() const {
  TDataSet* ds = DataSet();
  if (!FActive || !ds || !ds->Active()) return 0;
  return std::max(0, std::min(FBufferCount, ds->ViewCount() - FFirstRecord));
}

Integer TDataLink::ActiveRecord() const {
  TDataSet* ds = DataSet();
  if (!FActive || !ds || !ds->Active()) return 0;
  return ds->ShownViewIndex() - FFirstRecord;
}

// The value is a row of this link's window. The data set keeps just one shown record, so other
// links read it as well until the caller sets the earlier row again.
void TDataLink::SetActiveRecord(Integer value) {
  TDataSet* ds = DataSet();
  if (!FActive || !ds) return;
  if (value < 0 || value >= RecordCount()) DatabaseError(Format("Record %d is not in the link's window", value), ds);
  ds->ShowRecord(FFirstRecord + value);
}

bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource) FDataSource->Edit();
  // An edit begun above has already reached this link through the state event, so the flag tells
  // whether it worked. It stays false when AutoEdit is off.
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // UpdateData may write to a field, and that change comes back to this link as deFieldChange. The
  // flag holds back RecordChanged, so the control is not reloaded while it hands over its value.
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TDataLink::DataEvent(TDataEvent event, TField* field, Integer info) {
  if (event == deUpdateState) {
    UpdateState();
    // UpdateState adjusts the rows only when the link turns active or inactive. Going from browse
    // to insert adds a view position without that, so the rows are adjusted here too.
    UpdateRange();
    return;
  }
  if (!FActive) return;
  if (event == deRecordChange || event == deDataSetChange || event == deDataSetScroll || event == deLayoutChange)
    UpdateRange();
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!FUpdating) RecordChanged(field);
      break;
    case deDataSetChange: DataSetChanged(); break;
    case deDataSetScroll: DataSetScrolled(info); break;
    case deLayoutChange: LayoutChanged(); break;
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    case deFocusControl: FocusControl(field); break;
    case deUpdateState: break;
  }
}

}  // namespace ZelPlatform::DB
