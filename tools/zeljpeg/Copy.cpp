// zeljpeg copy: a catalogue table copied into a table of another database of either engine, the
// names and image bytes unchanged, in batches of one transaction each.
#include <memory>
#include <string>

#include "Catalogue.hpp"
#include "CommandLine.hpp"
#include "Commands.hpp"
#include "Console.hpp"
#include "SysUtils.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

namespace {

constexpr long long kDefaultCopyBatch = 1000;

struct CopyOptions {
  CatalogueArgs source;
  std::string destination;
  std::string destinationTable;
  bool append = false;
  long long batch = kDefaultCopyBatch;
};

// Copies the whole value of `from` (a BLOB stream read in pieces) into `to`.
void CopyBlob(DB::TTable& source, DB::TField& from, DB::TTable& destination, DB::TField& to) {
  // A null image ends here, before a write stream is opened, so the field of the appended record
  // is never assigned.
  if (from.IsNull()) return;
  std::unique_ptr<Classes::TStream> in(source.CreateBlobStream(&from, DB::bmRead));
  std::unique_ptr<Classes::TStream> out(destination.CreateBlobStream(&to, DB::bmWrite));
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const int n = in->Read(buffer.data(), static_cast<int>(buffer.size()));
    // A count of zero or less ends the copy. Both streams are destroyed on return, so the write
    // stream is closed before the caller posts the record.
    if (n <= 0) break;
    out->WriteBuffer(buffer.data(), n);
  }
}

int RunCopy(CopyOptions& o) {
  if (o.batch < 1) throw UsageError("--batch must be at least 1");
  Catalogue source(o.source, false);
  // Starting from the source's arguments carries the name field and the other settings over; only
  // the database and the table are replaced.
  CatalogueArgs target = o.source;
  target.database = o.destination;
  target.table = o.destinationTable.empty() ? o.source.table : o.destinationTable;
  // Compared after the default table name is filled in, so giving the source's database without
  // DSTTABLE is caught too.
  if (target.database == o.source.database && target.table == o.source.table)
    throw SysUtils::Exception("the source and the destination are the same table");
  Catalogue destination(target, true);
  DB::TTable& from = source.Table();
  DB::TTable& to = destination.Table();
  if (!to.IsEmpty() && !o.append)
    throw SysUtils::Exception("table '" + target.table + "' of database '" + DB::DatabaseDisplayName(target.database) +
                              "' is not empty: --append adds the records to it");
  if (source.Args().nameField.empty() != target.nameField.empty() || (!source.Name()) != (!destination.Name()))
    throw SysUtils::Exception("the source and the destination tables differ in their name field");
  Console console(!o.source.quiet);
  const long long count = from.RecordCount();
  long long done = 0;
  to.StartTransaction();
  try {
    for (from.First(); !from.Eof(); from.Next()) {
      to.Append();
      // A null name is left unassigned, not written as empty text.
      if (source.Name() && destination.Name() && !source.Name()->IsNull())
        destination.Name()->SetAsString(source.Name()->AsString());
      CopyBlob(from, source.Image(), to, destination.Image());
      to.Post();
      ++done;
      // With a batch of 1000 and 2500 records, this commits at 1000 and 2000, and the commit after
      // the loop keeps the last 500. A failure at record 1500 loses only what followed the first
      // 1000.
      if (done % o.batch == 0) {
        to.Commit();
        to.StartTransaction();
      }
      // The test avoids dividing by a zero count; multiplying first keeps the fraction, so 50 of
      // 200 gives 25.
      if (count > 0) console.Progress(static_cast<int>(done * 100 / count));
    }
    to.Commit();
  } catch (...) {
    // A failure between Append and Post leaves a record pending, which is dropped before the
    // rollback.
    if (to.State() != DB::dsBrowse) to.Cancel();
    // No transaction is open if StartTransaction itself failed after a batch's commit.
    if (to.InTransaction()) to.Rollback();
    console.Finish();
    throw;
  }
  console.Complete();
  return 0;
}

}  // namespace

CommandRun DefineCopy(CLI::App& command) {
  auto o = std::make_shared<CopyOptions>();
  AddCatalogueArgs(command, o->source, true);
  command.add_option("DST", o->destination, "the database copied into: a SQLite file or a PostgreSQL URI")->required();
  command.add_option("DSTTABLE", o->destinationTable, "the table copied into (default: TABLE)");
  command.add_flag("--append", o->append, "add to a destination table that has records");
  command.add_option("--batch", o->batch, "records per transaction (default 1000)");
  command.footer(R"(The names and image bytes are copied unchanged; the destination makes the keys, in the source's
order. A missing destination table is made; one with records is refused unless --append. Each
batch is one transaction: a failure keeps the batches before it.
)" + std::string(command.get_footer()));
  // The captured pointer keeps the options alive after this function returns, since parsing fills
  // them later.
  return [o] { return RunCopy(*o); };
}

}  // namespace ZeljpegTool
