// zeljpeg import: picture files into a catalogue table, one record each. A JPEG file is stored as
// it is; any other picture goes in as a user of a form would put it there: pasted into the
// data-aware image control and posted, compressed with the encode options.
#include <chrono>
#include <memory>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "Catalogue.hpp"
#include "Clipbrd.hpp"
#include "CommandLine.hpp"
#include "Commands.hpp"
#include "Console.hpp"
#include "Files.hpp"
#include "Settings.hpp"
#include "SysUtils.hpp"
#include "Zeldbjpg.hpp"

namespace ZeljpegTool {

namespace {

// Files per transaction. A commit costs a few syncs of the file, worth more than storing a small
// photograph: 1,000 files of 90 KB took 0.90 times as long in one transaction as in batches of 100.
constexpr long long kDefaultBatch = 1000;
// However few files it holds, a batch is committed once it is this old, so an interrupt loses
// little work, or once it holds this many bytes, which the transaction keeps in memory.
constexpr std::chrono::milliseconds kBatchAge{1000};
constexpr DB::Int64 kBatchBytes = DB::Int64{32} << 20;

struct ImportOptions {
  CatalogueArgs catalogue;
  std::vector<std::string> files;
  EncodeSettings encode;
  long long batch = kDefaultBatch;
};

// The files of one transaction: begun before its first file, committed after its last.
class Batches {
 public:
  Batches(DB::TTable& table, long long size) : FTable(table), FSize(size) {}

  void BeforeFile() {
    if (FTable.InTransaction()) return;
    FTable.StartTransaction();
    FStarted = std::chrono::steady_clock::now();
    FFiles = 0;
    FBytes = 0;
  }
  void AfterFile(std::size_t filesDone, DB::Int64 bytes) {
    FPending = filesDone;
    FBytes += bytes;
    if (++FFiles >= FSize || FBytes >= kBatchBytes || std::chrono::steady_clock::now() - FStarted >= kBatchAge)
      Commit();
  }
  // Commits the files posted so far; returns how many files are in the table.
  std::size_t Commit() {
    if (!FTable.InTransaction()) return FCommitted;
    FTable.Commit();
    FCommitted = FPending;
    return FCommitted;
  }
  std::size_t Committed() const { return FCommitted; }

 private:
  DB::TTable& FTable;
  long long FSize;
  long long FFiles = 0;
  DB::Int64 FBytes = 0;
  std::chrono::steady_clock::time_point FStarted;
  std::size_t FPending = 0, FCommitted = 0;
};

// Stores one file in a new record; the record is posted in a savepoint of the batch's transaction,
// or cancelled.
class Importer {
 public:
  Importer(Catalogue& catalogue, Zeljpeg::TJPEGFileCompressor& compressor) : FCatalogue(catalogue) {
    FControl = new Zeldbjpg::TDBJPEGImage(catalogue.Owner());
    // Nothing is decoded on the way: the control only takes pictures in.
    FControl->SetAutoDisplay(false);
    FControl->SetJPEGCompressor(&compressor);
    FControl->SetDataField(catalogue.Image().FieldName());
    FControl->SetDataSource(catalogue.Source());
  }

  // The size of the image that the last Import stored.
  DB::Int64 StoredBytes() const { return FStoredBytes; }

  void Import(const std::string& file) {
    DB::TTable& table = FCatalogue.Table();
    FBytes.Read(file);
    table.Append();
    try {
      if (DB::TField* name = FCatalogue.Name()) name->SetAsString(FileNameOf(file));
      if (LooksLikeJpeg(FBytes.Data(), FBytes.Size())) StoreAsItIs();
      else PasteAndPost(file);
      table.Post();
      FStoredBytes = static_cast<DB::TBlobField&>(FCatalogue.Image()).BlobSize();
    } catch (...) {
      if (table.State() != DB::dsBrowse) table.Cancel();
      throw;
    }
  }

 private:
  // One write of the whole file: the stream's buffer is made once, of the file's size.
  void StoreAsItIs() {
    std::unique_ptr<Classes::TStream> blob(FCatalogue.Table().CreateBlobStream(&FCatalogue.Image(), DB::bmWrite));
    blob->WriteBuffer(FBytes.Data(), static_cast<Classes::Integer>(FBytes.Size()));
  }

  void PasteAndPost(const std::string& file) {
    Graphics::TPicture picture;
    picture.LoadFromFile(file);
    Clipbrd::Clipboard()->Assign(&picture);
    FControl->PasteFromClipboard();
    Clipbrd::Clipboard()->Clear();
  }

  Catalogue& FCatalogue;
  Zeldbjpg::TDBJPEGImage* FControl;
  DB::Int64 FStoredBytes = 0;
  FileBuffer FBytes;  // the file being imported; its memory serves every file
};

// Each file's bytes are held a few times on their way into the database and freed after its post.
// By default the allocator hands freed memory at the top of the heap back to the system at once and
// keeps blocks from 128 KB on in mappings of their own, so every file would fault its memory in
// again; here freed memory stays with the process (up to 64 MB) and blocks up to 32 MB come from
// the heap, which roughly halves the time the system spends on an import of small photographs.
void KeepFreedMemory() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

int RunImport(ImportOptions& o) {
  KeepFreedMemory();
  ReadMarkerFiles(o.encode);
  Catalogue catalogue(o.catalogue, true);
  Zeljpeg::TJPEGFileCompressor compressor(catalogue.Owner());
  ApplyEncodeSettings(compressor, o.encode);
  Importer importer(catalogue, compressor);
  Batches batches(catalogue.Table(), o.batch);
  Console console(!o.catalogue.quiet);
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    try {
      batches.BeforeFile();
      importer.Import(o.files[i]);
      batches.AfterFile(i + 1, importer.StoredBytes());
    } catch (const SysUtils::Exception& e) {
      console.Finish();
      // The failing file was undone alone; the files before it in its batch are kept.
      std::size_t imported = batches.Committed();
      std::string also;
      try {
        imported = batches.Commit();
      } catch (const SysUtils::Exception& c) {
        also = "; " + c.Message();
      }
      throw SysUtils::Exception(o.files[i] + ": " + e.Message() + also + " (" + std::to_string(imported) + " of " +
                                std::to_string(o.files.size()) + " files imported)");
    }
    console.Progress(static_cast<int>((i + 1) * 100 / o.files.size()));
  }
  batches.Commit();
  console.Complete();
  return 0;
}

}  // namespace

CommandRun DefineImport(CLI::App& command) {
  auto o = std::make_shared<ImportOptions>();
  AddCatalogueArgs(command, o->catalogue, true);
  command.add_option("FILE", o->files, "the pictures to add (JPEG, bitmap, metafile, PNG, icon)")->required();
  AddEncodeOptions(command, o->encode, OptionSet::Own);
  AddInteger(
      command, "--batch", 1, 1000000, [o](long long v) { o->batch = v; },
      "files committed together, at most (a batch is also committed once it is a second old); default " +
          std::to_string(kDefaultBatch));
  command.footer(R"(The table is made when it is missing (id INTEGER PRIMARY KEY, the name field TEXT, the image field
BLOB); an existing table must have both fields. A JPEG file is stored byte for byte; any other
picture is pasted into the data-aware image control and posted, compressed with the encode options.
Files are committed in batches (--batch, and at least once a second), each file posted in a
savepoint of its own: a failure names its file and keeps every file imported before it; an
interrupt loses at most the batch not yet committed.
)" + std::string(command.get_footer()));
  return [o] { return RunImport(*o); };
}

}  // namespace ZeljpegTool
