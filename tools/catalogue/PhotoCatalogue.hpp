// A photo catalogue: a table of a SQLite database with an image field of JPEG data and a name
// field, opened through the package's data sets with every reason it cannot be used reported
// before any work. Shared by zeljpeg's catalogue commands and zelcatalog.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "DB.hpp"
#include "Zeljpeg.hpp"

namespace PhotoCatalogue {

struct CatalogueArgs {
  std::string database;
  std::string table;
  std::string field = "image";
  std::string nameField = "name";
  bool quiet = false;
  // When set, the table reads the records from this key on (0: from the first), at most
  // maxRecords of them (0: all): a command that needs one record reads that one, wherever it is.
  long long firstKey = 0;
  int maxRecords = 0;
  // The records the table reads at once (0: the table's default); a grid reads its page's worth.
  int pageSize = 0;
};

// An open table of a catalogue, with a data source on it; owns both.
class Catalogue {
 public:
  // Opens an existing database and table whose image field is a BLOB field. With `create`, a
  // missing database file and table are made first (columns id INTEGER PRIMARY KEY, the name field
  // as TEXT and the image field as BLOB). Failures raise ZelPlatform::SysUtils::Exception: "database 'D' does
  // not exist", "table 'T' is not in database 'D'", "table 'T' has no field 'F'", "F is not a
  // Blob Field". With `createInTransaction` too, a SQLite database file that does not exist is made
  // with the table in a transaction left open (CreationTransaction), which the caller's first
  // commit ends: both then cost one commit.
  Catalogue(const CatalogueArgs& args, bool create, bool createInTransaction = false);
  ~Catalogue();
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  const CatalogueArgs& Args() const { return FArgs; }
  ZelPlatform::Classes::TComponent* Owner() const { return FOwner.get(); }
  ZelPlatform::DB::TTable& Table() const { return *FTable; }
  ZelPlatform::DB::TDataSource* Source() const { return FSource; }
  ZelPlatform::DB::TField& Image() const { return *FImage; }
  // The name field, when the table has it.
  ZelPlatform::DB::TField* Name() const { return FName; }
  // The database whose open transaction holds the table's creation (see the constructor), or null.
  ZelPlatform::DB::TDatabase* CreationTransaction() const {
    return FDatabase && FDatabase->InTransaction() ? FDatabase : nullptr;
  }

  // Makes the record whose key (rowid) is `id` current; "no record with id N in table T" else.
  void Locate(long long id);
  long long CurrentId() const { return FTable->RowId(); }
  // "record N" for messages about the current record.
  std::string CurrentRecord() const;

 private:
  CatalogueArgs FArgs;
  std::unique_ptr<ZelPlatform::Classes::TComponent> FOwner;
  ZelPlatform::DB::TDatabase* FDatabase = nullptr;  // the table's connection, when the table was made in it
  ZelPlatform::DB::TTable* FTable = nullptr;
  ZelPlatform::DB::TDataSource* FSource = nullptr;
  ZelPlatform::DB::TField* FImage = nullptr;
  ZelPlatform::DB::TField* FName = nullptr;
};

// The last part of a path: the name a file is listed under.
std::string FileNameOf(const std::string& path);

// Whether `bytes` start as a JPEG datastream does (an SOI marker and the next marker's prefix).
bool LooksLikeJpeg(const unsigned char* bytes, std::size_t size);

}  // namespace PhotoCatalogue
