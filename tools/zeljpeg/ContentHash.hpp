// The content hash of a catalogue's images, for import --skip-duplicates: the 128-bit XXH3 hash of
// the stored value (xxHash), as 32 lower-case hex digits in the order `xxhsum -H2` prints them, kept
// in a column of its own beside each image.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "Catalogue.hpp"

namespace ZeljpegTool {

// The hash column.
constexpr const char* kContentHashField = "xxh128";

std::string ContentHash(const unsigned char* bytes, std::size_t size);

// Adds the hash column to the table when it has none (ALTER TABLE, the names quoted).
void AddContentHashColumn(const CatalogueArgs& args);

// The hashes of the table's images by record: each record whose hash is missing gets it (from its
// stored value, in one transaction) as the index is made. Records without an image have none.
class ContentHashes {
 public:
  explicit ContentHashes(Catalogue& catalogue);
  // The id of a record holding `hash`, or 0.
  long long Find(const std::string& hash) const;
  void Add(const std::string& hash, long long id) { FIds.emplace(hash, id); }
  ZelPlatform::DB::TField& Field() const { return *FField; }

 private:
  ZelPlatform::DB::TField* FField;
  std::map<std::string, long long> FIds;
};

}  // namespace ZeljpegTool
