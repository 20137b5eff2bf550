// What the catalogue commands (import, show, set, report) share: the database, table and field
// arguments, and the catalogue (tools/catalogue) opened with them.
#pragma once

#include "CommandLine.hpp"
#include "PhotoCatalogue.hpp"

namespace ZeljpegTool {

using PhotoCatalogue::CatalogueArgs;
using PhotoCatalogue::FileNameOf;
using PhotoCatalogue::LooksLikeJpeg;

// DB and TABLE, --field, --quiet, and with `withNameField` --name-field.
void AddCatalogueArgs(CLI::App& command, CatalogueArgs& args, bool withNameField);

// The catalogue of a command: an empty TABLE or --field is a usage error, then the table is opened
// as PhotoCatalogue::Catalogue does.
class Catalogue : public PhotoCatalogue::Catalogue {
 public:
  Catalogue(const CatalogueArgs& args, bool create, bool createInTransaction = false);
};

}  // namespace ZeljpegTool
