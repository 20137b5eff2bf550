// Fields: typed access to the values of the current record, and the field list of a data set.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "DB.hpp"

namespace ZelPlatform::DB {

using Classes::TClassInfo;
using Classes::TObject;
using SysUtils::Format;

namespace {

// Tries growing precision until the text reads back as the same double, so the shortest exact form
// wins: 0.25 fails at one digit and stops at two. 17 digits are enough for a finite double, and a
// NaN, which never compares equal, simply leaves the loop with the last text.
std::string FloatToText(double d) {
  char buf[64];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, d);
    if (std::strtod(buf, nullptr) == d) break;
  }
  return buf;
}

// Accepts the text only when strtoll consumed it to the end: "12x" stops at the x and an
// out-of-range number sets errno, and both give false. errno has to be zeroed first because
// strtoll leaves an old value in place on success. `out` is written only on success.
bool TextToInt(const std::string& s, Int64& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno || *end || end == s.c_str()) return false;
  out = v;
  return true;
}

// Follows the same whole-text rule as TextToInt. The isfinite test is needed because strtod also
// accepts words such as "inf" and "nan", which would otherwise be stored as field values.
bool TextToFloat(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  if (errno == ERANGE || *end || end == s.c_str() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// An unchecked cast that keeps the property lambdas below short. It relies on the property list
// being used only with objects of the class that declares it.
template <class T>
T& As(TObject& o) {
  return static_cast<T&>(o);
}
template <class T>
const T& As(const TObject& o) {
  return static_cast<const T&>(o);
}

}  // namespace

// Prefixes the message with the component's name when there is one; a null or unnamed component
// gives the bare message. Callers rely on it not returning: Data(), for instance, dereferences
// FDataSet right after its check.
[[noreturn]] void DatabaseError(const std::string& message, const TComponent* component) {
  if (component && !component->Name().empty()) throw EDatabaseError(component->Name() + ": " + message);
  throw EDatabaseError(message);
}

// ---------------------------------------------------------------------------------------------
// TField

const TClassInfo* TField::StaticClassInfo() {
  // A function-local static is built once, on the first call, so the returned pointer stays the
  // same for the life of the process. The null third entry is where the typed fields below put
  // their factory, so TField itself cannot be created through its class info.
  static const TClassInfo info{
      "TField",
      TComponent::StaticClassInfo(),
      nullptr,
      {Classes::StringProperty(
           "FieldName", [](const TObject& o) { return As<TField>(o).FieldName(); },
           [](TObject& o, const std::string& v) { As<TField>(o).SetFieldName(v); }, std::string()),
       Classes::StringProperty(
           "DisplayLabel", [](const TObject& o) { return As<TField>(o).FDisplayLabel; },
           [](TObject& o, const std::string& v) { As<TField>(o).SetDisplayLabel(v); }, std::string()),
       Classes::IntegerProperty(
           "Size", [](const TObject& o) { return Int64{As<TField>(o).Size()}; },
           [](TObject& o, Int64 v) {
             // The property carries an Int64 while SetSize takes an Integer, so the range is
             // checked before the narrowing cast could change the number.
             if (v < 0 || v > INT_MAX) DatabaseError("Invalid field size", &As<TField>(o));
             As<TField>(o).SetSize(static_cast<Integer>(v));
           },
           Int64{0}),
       Classes::BooleanProperty(
           "ReadOnly", [](const TObject& o) { return As<TField>(o).ReadOnly(); },
           [](TObject& o, bool v) { As<TField>(o).SetReadOnly(v); }, false),
       Classes::BooleanProperty(
           "Required", [](const TObject& o) { return As<TField>(o).Required(); },
           [](TObject& o, bool v) { As<TField>(o).SetRequired(v); }, false),
       Classes::ComponentProperty(
           "DataSet", [](const TObject& o) -> TComponent* { return As<TField>(o).DataSet(); },
           [](TObject& o, TComponent* v) { As<TField>(o).SetDataSet(Classes::As<TDataSet>(v)); }),
       Classes::EventProperty<TField, TFieldNotifyEvent>("OnChange", &TField::OnChangeRef)},
      {}};
  return &info;
}

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}
TField::TField(TComponent* AOwner, TFieldType type) : TComponent(AOwner), FDataType(type) {}

// Leaves the data set's list before the memory goes. TFields::Clear and ClearDynamic set FDataSet
// to null before deleting a field, so this block is skipped for the fields they destroy.
TField::~TField() {
  if (FDataSet) {
    TDataSet* ds = FDataSet;
    if (ds->Active() && !FDynamic) {
      // A persistent field leaving an open data set: the record layout goes with it.
      try {
        // An exception must not escape a destructor, so a failing Close is swallowed and the field
        // is still taken off the list.
        ds->Close();
      } catch (...) {}
    }
    ds->FFields.Remove(this);
  }
}

// Refused while the data set is open; a field without a data set can be renamed at any time.
// SetSize keeps the same rule.
void TField::SetFieldName(const std::string& value) {
  if (FDataSet && FDataSet->Active()) DatabaseError("Cannot perform this operation on an open dataset", FDataSet);
  FFieldName = value;
}

void TField::SetSize(Integer value) {
  if (FDataSet && FDataSet->Active()) DatabaseError("Cannot perform this operation on an open dataset", FDataSet);
  FSize = value;
}

// Both data sets are checked before either list is touched, so a refusal leaves the field where it
// was. Null only detaches. Setting the present data set again returns early and is therefore
// allowed even while it is open.
void TField::SetDataSet(TDataSet* value) {
  if (value == FDataSet) return;
  if (FDynamic) DatabaseError("Cannot change the data set of a field created by its data set", this);
  if (FDataSet) FDataSet->CheckInactive();
  if (value) value->CheckInactive();
  if (FDataSet) FDataSet->FFields.Remove(this);
  if (value) value->FFields.Add(this);
}

// Position in the data set's list, or -1 for a field that belongs to none.
Integer TField::Index() const { return FDataSet ? FDataSet->FFields.IndexOf(this) : -1; }

bool TField::CanModify() const { return !FReadOnly && FDataSet && FDataSet->CanModify(); }

const TFieldValue& TField::Data() const {
  if (!FDataSet) DatabaseError(Format("Field '%s' has no dataset", DisplayName()), this);
  return FDataSet->FieldData(this).Value;
}

// The setters of the field classes here end in this call, so the data set decides in one place
// whether and how the current record changes.
void TField::SetData(TFieldValue value) {
  if (!FDataSet) DatabaseError(Format("Field '%s' has no dataset", DisplayName()), this);
  FDataSet->SetFieldData(this, std::move(value));
}

[[noreturn]] void TField::ConvertError(const std::string& text, const char* kind) const {
  DatabaseError(Format("'%s' is not a valid %s value for field '%s'", text, kind, DisplayName()), FDataSet);
}

// A BLOB still in the database has Stored set and need not have its bytes in Value, so an empty
// Value alone does not mean null.
bool TField::IsNull() const {
  if (!FDataSet) DatabaseError(Format("Field '%s' has no dataset", DisplayName()), this);
  const TDataSet::TFieldData& d = FDataSet->FieldData(this);
  return !d.Stored && std::holds_alternative<std::monostate>(d.Value);
}

void TField::Clear() { SetData(std::monostate{}); }

// A null value gives empty text, so callers that must tell the two apart need IsNull.
std::string TField::AsString() const {
  const TFieldValue& v = Data();
  if (const auto* i = std::get_if<Int64>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return FloatToText(*d);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return {};
}

void TField::SetAsString(const std::string& value) { SetData(value); }

// A double is cut toward zero, 2.9 to 2 and -2.9 to -2, while TIntegerField::SetAsFloat rounds.
// Null reads as 0 and text must be a whole integer.
Int64 TField::AsLargeInt() const {
  const TFieldValue& v = Data();
  if (const auto* i = std::get_if<Int64>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) {
    // Written as a negated comparison so that a NaN fails it too. The bound lies just under 2^63,
    // about 9.223e18, beyond which the cast would be undefined.
    if (!(std::fabs(*d) < 9.2e18)) ConvertError(FloatToText(*d), "integer");
    return static_cast<Int64>(*d);
  }
  if (const auto* s = std::get_if<std::string>(&v)) {
    Int64 r = 0;
    if (!TextToInt(*s, r)) ConvertError(*s, "integer");
    return r;
  }
  return 0;
}

// Goes through AsLargeInt and then refuses what does not fit 32 bits: 3000000000 raises an error
// instead of wrapping.
Integer TField::AsInteger() const {
  const Int64 v = AsLargeInt();
  if (v < INT32_MIN || v > INT32_MAX) ConvertError(std::to_string(v), "integer");
  return static_cast<Integer>(v);
}

void TField::SetAsInteger(Integer value) { SetAsLargeInt(value); }
void TField::SetAsLargeInt(Int64 value) { SetData(value); }

double TField::AsFloat() const {
  const TFieldValue& v = Data();
  if (const auto* i = std::get_if<Int64>(&v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* s = std::get_if<std::string>(&v)) {
    double r = 0;
    if (!TextToFloat(*s, r)) ConvertError(*s, "floating point");
    return r;
  }
  return 0;
}

void TField::SetAsFloat(double value) { SetData(value); }

// Only the words "true" and "false", in any case, are read as such. Other values go through
// AsLargeInt: "1" is true, 0.5 is cut to 0 and is false, null is false, and "yes" raises a
// conversion error.
bool TField::AsBoolean() const {
  const TFieldValue& v = Data();
  if (const auto* s = std::get_if<std::string>(&v)) {
    if (SysUtils::SameText(*s, "true")) return true;
    if (SysUtils::SameText(*s, "false")) return false;
  }
  return AsLargeInt() != 0;
}

// A BLOB's bytes may not be in the record, so they are read through AsString. Null is tested
// first, since AsString could not tell it from an empty value.
TFieldValue TField::Value() const {
  if (IsBlob()) return IsNull() ? TFieldValue{} : TFieldValue{AsString()};
  return Data();
}

// Dispatches to the typed setters instead of storing directly, so that a subclass can convert: the
// text "12" given to a TIntegerField ends up as the integer 12. An empty variant clears the field.
void TField::SetValue(const TFieldValue& value) {
  if (const auto* i = std::get_if<Int64>(&value)) SetAsLargeInt(*i);
  else if (const auto* d = std::get_if<double>(&value)) SetAsFloat(*d);
  else if (const auto* s = std::get_if<std::string>(&value)) SetAsString(*s);
  else Clear();
}

// ---------------------------------------------------------------------------------------------
// Typed fields

#define ZEL_FIELD_CLASS_INFO(Class, Parent)                                                                            \
  const TClassInfo* Class::StaticClassInfo() {                                                                         \
    static const TClassInfo info{                                                                                      \
        #Class, Parent::StaticClassInfo(), [](TComponent* owner) -> TComponent* { return new Class(owner); }, {}, {}}; \
    return &info;                                                                                                      \
  }

// Each parent named here must match the C++ base class, since the parent's class info is what
// links the class to the properties it inherits from TField.
ZEL_FIELD_CLASS_INFO(TStringField, TField)
ZEL_FIELD_CLASS_INFO(TIntegerField, TField)
ZEL_FIELD_CLASS_INFO(TFloatField, TField)
ZEL_FIELD_CLASS_INFO(TBlobField, TField)
ZEL_FIELD_CLASS_INFO(TMemoField, TBlobField)
ZEL_FIELD_CLASS_INFO(TGraphicField, TBlobField)
#undef ZEL_FIELD_CLASS_INFO

TStringField::TStringField(TComponent* AOwner) : TField(AOwner, ftString) {}
TIntegerField::TIntegerField(TComponent* AOwner) : TField(AOwner, ftInteger) {}
TFloatField::TFloatField(TComponent* AOwner) : TField(AOwner, ftFloat) {}
TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner, ftBlob) {}
TBlobField::TBlobField(TComponent* AOwner, TFieldType type) : TField(AOwner, type) {}
TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner, ftMemo) {}
TGraphicField::TGraphicField(TComponent* AOwner) : TBlobField(AOwner, ftGraphic) {}

// Empty text means null, not an error; other text must parse completely before anything is stored.
void TIntegerField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  Int64 v = 0;
  if (!TextToInt(value, v)) ConvertError(value, "integer");
  SetAsLargeInt(v);
}

// Halves round away from zero, 2.5 to 3 and -2.5 to -3. The range test is made on the rounded
// number and also rejects a NaN.
void TIntegerField::SetAsFloat(double value) {
  const double r = std::round(value);
  if (!(std::fabs(r) < 9.2e18)) ConvertError(FloatToText(value), "integer");
  SetAsLargeInt(static_cast<Int64>(r));
}

void TFloatField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  double v = 0;
  if (!TextToFloat(value, v)) ConvertError(value, "floating point");
  SetAsFloat(v);
}

// Keeps a float field holding doubles. Integers beyond 2^53 may lose their last digits in the
// cast.
void TFloatField::SetAsLargeInt(Int64 value) { SetAsFloat(static_cast<double>(value)); }

// ---------------------------------------------------------------------------------------------
// TBlobField

std::string TBlobField::AsString() const {
  if (!DataSet()) DatabaseError(Format("Field '%s' has no dataset", DisplayName()), this);
  // The stream reaches the value wherever it is held, and the unique_ptr frees it even when
  // reading throws. The const_cast is there because CreateBlobStream takes a non-const field.
  std::unique_ptr<TStream> blob(DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead));
  const Int64 size = blob->Size();
  std::string out(static_cast<std::size_t>(size), '\0');
  if (size > 0) blob->ReadBuffer(out.data(), static_cast<Integer>(size));
  return out;
}

void TBlobField::SetAsString(const std::string& value) { SetData(value); }

// Tries the cheapest source first: the size noted with the stored BLOB, then a stream where that
// size is negative and so unknown, then the length of the bytes held in the record. Null counts as
// 0.
Int64 TBlobField::BlobSize() const {
  if (!DataSet()) DatabaseError(Format("Field '%s' has no dataset", DisplayName()), this);
  const TDataSet::TFieldData& d = DataSet()->FieldData(this);
  if (d.Stored && d.StoredSize >= 0) return d.StoredSize;
  if (d.Stored) {
    std::unique_ptr<TStream> blob(DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead));
    return blob->Size();
  }
  if (const auto* s = std::get_if<std::string>(&d.Value)) return static_cast<Int64>(s->size());
  return std::holds_alternative<std::monostate>(d.Value) ? 0 : static_cast<Int64>(AsString().size());
}

bool TBlobField::Modified() const {
  if (!DataSet()) return false;
  return DataSet()->FieldData(this).Modified;
}

// Takes the whole stream from its start, whatever its position was. The field changes only in the
// final SetData, so a read that fails leaves the old value.
void TBlobField::LoadFromStream(TStream* stream) {
  if (!stream) DatabaseError("No stream to load from", this);
  TDataSet* ds = DataSet();
  if (!ds) DatabaseError(Format("Field '%s' has no dataset", DisplayName()), this);
  // Checks the state before reading anything, then replaces the value in one step.
  if (ds->State() != dsEdit && ds->State() != dsInsert) DatabaseError("Dataset not in edit or insert mode", ds);
  const Int64 size = stream->Size();
  if (size < 0 || size > static_cast<Int64>(SysUtils::MaxAllocSize)) throw SysUtils::EOutOfMemory();
  stream->SetPosition(0);
  std::string bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    // Turns the standard library's failure into the same exception that the size check above
    // raises, so callers handle one type.
    throw SysUtils::EOutOfMemory();
  }
  if (size > 0) stream->ReadBuffer(bytes.data(), static_cast<Integer>(size));
  SetData(std::move(bytes));
}

// Copies in 64 KiB pieces so a large BLOB is not held whole by this method: with full reads,
// 150000 bytes go as 65536, 65536 and 18928, and the next read returns 0 and ends the loop.
// Writing starts at the target's current position.
void TBlobField::SaveToStream(TStream* stream) const {
  if (!stream) DatabaseError("No stream to save to", this);
  if (!DataSet()) DatabaseError(Format("Field '%s' has no dataset", DisplayName()), this);
  std::unique_ptr<TStream> blob(DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead));
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const Integer n = blob->Read(buffer.data(), static_cast<Integer>(buffer.size()));
    if (n <= 0) break;
    stream->WriteBuffer(buffer.data(), n);
  }
}

void TBlobField::LoadFromFile(const std::string& fileName) {
  Classes::TFileStream file(fileName, Classes::fmOpenRead);
  LoadFromStream(&file);
}

// Put in place only once the whole value is written: a failure leaves the file it would replace.
void TBlobField::SaveToFile(const std::string& fileName) const {
  Classes::TReplacingFileStream file(fileName);
  SaveToStream(&file);
  file.Commit();
}

// ---------------------------------------------------------------------------------------------
// TFields

TField* TFields::Fields(Integer index) const {
  if (index < 0 || index >= Count()) DatabaseError(Format("List index out of bounds (%d)", index), FDataSet);
  return FList[static_cast<std::size_t>(index)];
}

// Compares without regard to case and returns the first match in list order, or null. FieldByName
// is the variant that raises an error instead.
TField* TFields::FindField(std::string_view name) const {
  for (TField* f : FList)
    if (SysUtils::SameText(f->FieldName(), name)) return f;
  return nullptr;
}

TField* TFields::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (!f) DatabaseError(Format("Field '%s' not found", std::string(name)), FDataSet);
  return f;
}

Integer TFields::IndexOf(const TField* field) const {
  auto it = std::find(FList.begin(), FList.end(), field);
  return it == FList.end() ? -1 : static_cast<Integer>(it - FList.begin());
}

// Does not look for duplicates or an earlier owner; SetDataSet removes the field from its old list
// before calling this.
void TFields::Add(TField* field) {
  FList.push_back(field);
  field->FDataSet = FDataSet;
}

// Detaches without deleting, and does nothing for a field that is not in the list.
void TFields::Remove(TField* field) {
  auto it = std::find(FList.begin(), FList.end(), field);
  if (it == FList.end()) return;
  FList.erase(it);
  field->FDataSet = nullptr;
  field->FFieldNo = 0;
}

// The list is swapped out first and each field detached before it is deleted, so no destructor
// reaches back into it. Only fields the data set created are deleted; persistent ones are just
// released.
void TFields::Clear() {
  std::vector<TField*> list;
  list.swap(FList);
  for (TField* f : list) {
    f->FDataSet = nullptr;
    f->FFieldNo = 0;
    if (f->FDynamic) delete f;
  }
}

void TFields::ClearDynamic() {
  std::vector<TField*> keep;
  for (TField* f : FList) {
    f->FFieldNo = 0;
    if (f->FDynamic) {
      // Without this the field's destructor would call Remove and erase from FList while this loop
      // is walking it.
      f->FDataSet = nullptr;
      delete f;
    } else {
      keep.push_back(f);
    }
  }
  // The persistent fields stay attached in their old order: a dynamic, a persistent and another
  // dynamic field leave just the persistent one.
  FList.swap(keep);
}

}  // namespace ZelPlatform::DB
