/*
 * Opens a photo catalogue in a SQLite database, making the table first when asked, and checks it
 * before handing it out. The constructor goes from file to table to fields, so the first thing
 * wrong is the one reported. Short-lived queries do the checking and creating before the
 * catalogue's own table is opened. The table and data source belong to the owner component, so the
 * raw pointers to them are never deleted here.
 */
#include "PhotoCatalogue.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "SysUtils.hpp"

namespace PhotoCatalogue {

namespace {

using DB::TSQLiteDataSet;

bool FileExists(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0;
}

// Runs one statement on the database file (the table's own connection is not open yet).
void Execute(const std::string& database, const std::string& sql, bool create) {
  DB::TQuery query(nullptr);
  query.SetDatabaseName(database);
  query.SetCreateDatabase(create);
  query.SetSQL(sql);
  query.ExecSQL();
}

// The name is bound as a parameter, so quotes in it cannot change the query. Views are not found,
// as only entries of type table count.
bool TableExists(const std::string& database, const std::string& table) {
  DB::TQuery query(nullptr);
  query.SetDatabaseName(database);
  query.SetSQL("SELECT name FROM sqlite_master WHERE type = 'table' AND name = :name");
  query.ParamByName("name").SetAsString(table);
  query.Open();
  const bool found = !query.Eof();
  query.Close();
  return found;
}

}  // namespace

Catalogue::Catalogue(const CatalogueArgs& args, bool create)
    : FArgs(args), FOwner(std::make_unique<Classes::TComponent>(nullptr)) {
  if (!create && !FileExists(FArgs.database))
    throw SysUtils::Exception("database '" + FArgs.database + "' does not exist");
  if (!create && !TableExists(FArgs.database, FArgs.table))
    throw SysUtils::Exception("table '" + FArgs.table + "' is not in database '" + FArgs.database + "'");
  if (create) {
    // Every name is quoted, so a table or field name cannot change the statement.
    std::string columns = "id INTEGER PRIMARY KEY, ";
    if (!FArgs.nameField.empty()) columns += TSQLiteDataSet::QuoteIdentifier(FArgs.nameField) + " TEXT, ";
    columns += TSQLiteDataSet::QuoteIdentifier(FArgs.field) + " BLOB";
    // IF NOT EXISTS leaves a table that is already there as it is, whatever its columns, so the
    // field checks below are needed after creating as well.
    Execute(FArgs.database,
            "CREATE TABLE IF NOT EXISTS " + TSQLiteDataSet::QuoteIdentifier(FArgs.table) + " (" + columns + ")", true);
  }
  FTable = new DB::TTable(FOwner.get());
  FTable->SetDatabaseName(FArgs.database);
  FTable->SetTableName(FArgs.table);
  FTable->Open();
  FImage = FTable->FindField(FArgs.field);
  if (!FImage) throw SysUtils::Exception("table '" + FArgs.table + "' has no field '" + FArgs.field + "'");
  if (!dynamic_cast<DB::TBlobField*>(FImage))
    throw SysUtils::Exception(SysUtils::Format("%s is not a Blob Field", FArgs.field));
  // When an existing catalogue is opened, a missing name field is no error and Name() returns
  // null, so callers must test it. With create it is refused.
  if (!FArgs.nameField.empty()) FName = FTable->FindField(FArgs.nameField);
  if (create && !FName && !FArgs.nameField.empty())
    throw SysUtils::Exception("table '" + FArgs.table + "' has no field '" + FArgs.nameField + "'");
  FSource = new DB::TDataSource(FOwner.get());
  FSource->SetDataSet(FTable);
}

Catalogue::~Catalogue() = default;

// Walks the records from the first and stops with the match as the current record. The time grows
// with the table, and a failed search leaves the table at its end, not on the former record.
void Catalogue::Locate(long long id) {
  for (FTable->First(); !FTable->Eof(); FTable->Next())
    if (FTable->RowId() == id) return;
  throw SysUtils::Exception("no record with id " + std::to_string(id) + " in table '" + FArgs.table + "'");
}

std::string Catalogue::CurrentRecord() const { return "record " + std::to_string(CurrentId()); }

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

bool LooksLikeJpeg(const unsigned char* bytes, std::size_t size) {
  // The size is tested first, so fewer than three bytes are never read.
  return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

}  // namespace PhotoCatalogue
