/*
 * Declares the arguments that the catalogue commands share, and opens the catalogue with them once
 * TABLE and --field are known not to be empty.
 */
#include "Catalogue.hpp"

namespace ZeljpegTool {

namespace {

// Returns its argument so that it can stand in the base-class initializer: an empty name then
// throws before the base constructor starts.
const CatalogueArgs& Checked(const CatalogueArgs& args) {
  if (args.table.empty()) throw UsageError("TABLE is empty");
  if (args.field.empty()) throw UsageError("--field is empty");
  return args;
}

}  // namespace

void AddCatalogueArgs(CLI::App& command, CatalogueArgs& args, bool withNameField) {
  command.add_option("DB", args.database, "the SQLite database file, or a PostgreSQL URI (postgresql://...)")
      ->required();
  command.add_option("TABLE", args.table, "the table of photographs")->required();
  command.add_option("--field", args.field, "the BLOB field of the images (default image)");
  if (withNameField) command.add_option("--name-field", args.nameField, "the field of the file names (default name)");
  command.add_flag("--quiet", args.quiet, "no progress bar");
}

Catalogue::Catalogue(const CatalogueArgs& args, bool create, bool createInTransaction)
    : PhotoCatalogue::Catalogue(Checked(args), create, createInTransaction) {}

}  // namespace ZeljpegTool
