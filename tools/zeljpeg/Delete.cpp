// zeljpeg delete: records removed from a catalogue table through the data set, all of them or none.
#include <memory>
#include <set>
#include <vector>

#include "Catalogue.hpp"
#include "CommandLine.hpp"
#include "Commands.hpp"
#include "SysUtils.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

namespace {

struct DeleteOptions {
  CatalogueArgs catalogue;
  std::vector<long long> ids;
};

int RunDelete(DeleteOptions& o) {
  Catalogue catalogue(o.catalogue, false);
  DB::TTable& table = catalogue.Table();
  for (const long long id : o.ids) catalogue.Locate(id);  // every id exists before any is removed
  table.StartTransaction();
  try {
    for (const long long id : std::set<long long>(o.ids.begin(), o.ids.end())) {
      catalogue.Locate(id);
      table.Delete();
    }
    table.Commit();
  } catch (...) {
    if (table.InTransaction()) table.Rollback();
    throw;
  }
  return 0;
}

}  // namespace

CommandRun DefineDelete(CLI::App& command) {
  auto o = std::make_shared<DeleteOptions>();
  AddCatalogueArgs(command, o->catalogue, false);
  command.add_option("--id", o->ids, "the key of a record to remove; repeatable")
      ->required()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command.footer(R"(Every id is checked first: when one is not in the table, nothing is removed. The records are
removed in one transaction.
)" + std::string(command.get_footer()));
  return [o] { return RunDelete(*o); };
}

}  // namespace ZeljpegTool
