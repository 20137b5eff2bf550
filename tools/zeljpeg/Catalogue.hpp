// What the catalogue commands (import, show, set, report) share: the database, table and field
// arguments, and a catalogue table opened through the package's data sets with every reason it
// cannot be used reported before any work.
#pragma once

#include <memory>
#include <string>

#include "CommandLine.hpp"
#include "DB.hpp"
#include "Zeljpeg.hpp"

namespace ZeljpegTool {

struct CatalogueArgs {
  std::string database;
  std::string table;
  std::string field = "image";
  std::string nameField = "name";
  bool quiet = false;
};

// DB and TABLE, --field, --quiet, and with `withNameField` --name-field.
void AddCatalogueArgs(CLI::App& command, CatalogueArgs& args, bool withNameField);

// An open table of a catalogue, with a data source on it; owns both.
class Catalogue {
 public:
  // Opens an existing database and table whose image field is a BLOB field. With `create`, a
  // missing database file and table are made first (columns id INTEGER PRIMARY KEY, the name field
  // as TEXT and the image field as BLOB).
  Catalogue(const CatalogueArgs& args, bool create);
  ~Catalogue();
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  Classes::TComponent* Owner() const { return FOwner.get(); }
  DB::TTable& Table() const { return *FTable; }
  DB::TDataSource* Source() const { return FSource; }
  DB::TField& Image() const { return *FImage; }
  // The name field, when the table has it.
  DB::TField* Name() const { return FName; }

  // Makes the record whose key (rowid) is `id` current; "no record with id N in table T" else.
  void Locate(long long id);
  long long CurrentId() const { return FTable->RowId(); }
  // "record N" for messages about the current record.
  std::string CurrentRecord() const;

 private:
  CatalogueArgs FArgs;
  std::unique_ptr<Classes::TComponent> FOwner;
  DB::TTable* FTable = nullptr;
  DB::TDataSource* FSource = nullptr;
  DB::TField* FImage = nullptr;
  DB::TField* FName = nullptr;
};

// The last part of a path: the name a file is listed under.
std::string FileNameOf(const std::string& path);

// Whether `bytes` start as a JPEG datastream does (an SOI marker and the next marker's prefix).
bool LooksLikeJpeg(const unsigned char* bytes, std::size_t size);

}  // namespace ZeljpegTool
