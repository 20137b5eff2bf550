/*
 * Turns image bytes into a hex hash and indexes a table's records by it. The constructor of
 * ContentHashes walks the table once, filling empty hash fields as it goes, and needs the column
 * to exist, so AddContentHashColumn must run first on a table without it. Find then answers from
 * memory.
 */
#include "ContentHash.hpp"

// Compiled in (xxHash's inline form): the program needs no library for it at start-up.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <memory>

#include "StoredImage.hpp"
#include "SysUtils.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

std::string ContentHash(const unsigned char* bytes, std::size_t size) {
  XXH128_canonical_t digest;
  // The canonical form fixes the byte order, so the text is the same on every machine.
  XXH128_canonicalFromHash(&digest, XXH3_128bits(bytes, size));
  static const char hex[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : digest.digest) {
    // High half first: 0x3f gives "3", then "f".
    text += hex[byte >> 4];
    text += hex[byte & 15];
  }
  return text;
}

void AddContentHashColumn(const CatalogueArgs& args) {
  DB::TQuery query(nullptr);
  query.SetDatabaseName(args.database);
  query.SetSQL("ALTER TABLE " + DB::TSQLiteDataSet::QuoteIdentifier(args.table) + " ADD COLUMN " +
               DB::TSQLiteDataSet::QuoteIdentifier(kContentHashField) + " TEXT");
  query.ExecSQL();
}

ContentHashes::ContentHashes(Catalogue& catalogue) : FField(catalogue.Table().FindField(kContentHashField)) {
  if (!FField) throw SysUtils::Exception("table '" + catalogue.Args().table + "' has no field '" + kContentHashField + "'");
  DB::TTable& table = catalogue.Table();
  DB::TField& image = catalogue.Image();
  for (table.First(); !table.Eof(); table.Next()) {
    if (image.IsNull()) continue;
    std::string hash = FField->IsNull() ? "" : FField->AsString();
    if (hash.empty()) {
      // Opened at the first missing hash, so a fully hashed table starts no transaction here.
      if (!table.InTransaction()) table.StartTransaction();
      const std::vector<unsigned char> bytes = StoredImageBytes(table, image);
      hash = ContentHash(bytes.data(), bytes.size());
      table.Edit();
      FField->SetAsString(hash);
      table.Post();
    }
    // emplace keeps the existing entry, so among duplicate images the first record visited gives
    // the id.
    FIds.emplace(hash, catalogue.CurrentId());
  }
  if (table.InTransaction()) table.Commit();
}

long long ContentHashes::Find(const std::string& hash) const {
  const auto at = FIds.find(hash);
  return at == FIds.end() ? 0 : at->second;
}

}  // namespace ZeljpegTool
