// zeljpeg import: picture files into a catalogue table, one record each. A JPEG file is stored as
// it is; any other picture goes in as a user of a form would put it there: pasted into the
// data-aware image control and posted, compressed with the encode options.
#include <chrono>
#include <memory>
#include <string>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "Catalogue.hpp"
#include "ContentHash.hpp"
#include "Clipbrd.hpp"
#include "CommandLine.hpp"
#include "Commands.hpp"
#include "Console.hpp"
#include "Files.hpp"
#include "JpegLimits.hpp"
#include "Settings.hpp"
#include "StoredImage.hpp"
#include "SysUtils.hpp"
#include "Zeldbjpg.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

namespace {

// Files per transaction. A commit costs a few syncs of the file, worth more than storing a small
// photograph: 1,000 files of 90 KB took 0.90 times as long in one transaction as in batches of 100.
constexpr long long kDefaultBatch = 1000;
// However few files it holds, a batch is committed once it is this old, so an interrupt loses
// little work. (The database's page cache keeps its size: a batch's pages go to the file as it
// fills, so a batch of many bytes needs no more memory than one of few.)
constexpr std::chrono::milliseconds kBatchAge{1000};

struct ImportOptions {
  CatalogueArgs catalogue;
  std::vector<std::string> files;
  EncodeSettings encode;
  long long batch = kDefaultBatch;
  bool keepGoing = false;
  bool skipDuplicates = false;
};

// The files of one transaction: begun before its first file, committed after its last. The first
// batch may be the transaction in which the catalogue made its table (`creation`).
class Batches {
 public:
  Batches(DB::TTable& table, long long size, DB::TDatabase* creation)
      : FTable(table), FSize(size), FCreation(creation), FStarted(std::chrono::steady_clock::now()) {}

  void BeforeFile() {
    if (InTransaction()) return;
    FTable.StartTransaction();
    FStarted = std::chrono::steady_clock::now();
    FFiles = 0;
  }
  void AfterFile(std::size_t filesStored) {
    FPending = filesStored;
    if (++FFiles >= FSize || std::chrono::steady_clock::now() - FStarted >= kBatchAge) Commit();
  }
  // Commits the files posted so far; returns how many files are in the table.
  std::size_t Commit() {
    if (!InTransaction()) return FCommitted;
    if (FCreation) {
      FCreation->Commit();
      FCreation = nullptr;
    } else {
      FTable.Commit();
    }
    FCommitted = FPending;
    return FCommitted;
  }
  std::size_t Committed() const { return FCommitted; }
  bool InTransaction() const { return FCreation || FTable.InTransaction(); }

 private:
  DB::TTable& FTable;
  long long FSize;
  DB::TDatabase* FCreation;
  long long FFiles = 0;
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

  // With `hashes`, an image the table already holds is not stored again, and each image stored gets
  // its hash.
  void SetContentHashes(ContentHashes* hashes) { FHashes = hashes; }

  // Stores `file` in a new record; returns 0, or with content hashes the id of the record that
  // already holds its image (nothing is stored then).
  long long Import(const std::string& file) {
    DB::TTable& table = FCatalogue.Table();
    FBytes.Read(file);
    const bool jpeg = LooksLikeJpeg(FBytes.Data(), FBytes.Size());
    std::string hash;
    if (FHashes && jpeg) {
      // Stored byte for byte: the file's hash is the stored value's.
      hash = ContentHash(FBytes.Data(), FBytes.Size());
      if (const long long id = FHashes->Find(hash)) return id;
    }
    table.Append();
    try {
      if (DB::TField* name = FCatalogue.Name()) name->SetAsString(FileNameOf(file));
      if (!hash.empty()) FHashes->Field().SetAsString(hash);
      if (jpeg) StoreAsItIs();
      else PasteAndPost(file);
      // A metafile is rendered by the post: a playback stopped by its bounds names the bound.
      NamingPlaybackBounds([&] { table.Post(); });
      if (FHashes && !jpeg) {
        // The control compressed the picture as it posted: the hash is that of what it stored.
        const std::vector<unsigned char> stored = StoredImageBytes(table, FCatalogue.Image());
        hash = ContentHash(stored.data(), stored.size());
        if (const long long id = FHashes->Find(hash)) {
          table.Delete();
          return id;
        }
        table.Edit();
        FHashes->Field().SetAsString(hash);
        table.Post();
      }
      if (FHashes) FHashes->Add(hash, FCatalogue.CurrentId());
    } catch (...) {
      if (table.State() != DB::dsBrowse) table.Cancel();
      throw;
    }
    return 0;
  }

 private:
  // One write of the whole file: the stream's buffer is made once, of the file's size.
  void StoreAsItIs() {
    // Stored undecoded, it is refused as the commands that decode it would refuse it.
    if (const std::string refusal = PhotoCatalogue::JpegLimitRefusal(FBytes.Data(), FBytes.Size()); !refusal.empty())
      throw SysUtils::Exception(refusal);
    std::unique_ptr<Classes::TStream> blob(FCatalogue.Table().CreateBlobStream(&FCatalogue.Image(), DB::bmWrite));
    blob->WriteBuffer(FBytes.Data(), static_cast<Classes::Integer>(FBytes.Size()));
  }

  void PasteAndPost(const std::string& file) {
    Graphics::TPicture picture;
    LoadPictureFile(picture, file);
    if (dynamic_cast<Graphics::TMetafile*>(picture.Graphic()))
      CheckRenderSize(picture.Width(), picture.Height());
    Clipbrd::Clipboard()->Assign(&picture);
    FControl->PasteFromClipboard();
    Clipbrd::Clipboard()->Clear();
  }

  Catalogue& FCatalogue;
  Zeldbjpg::TDBJPEGImage* FControl;
  ContentHashes* FHashes = nullptr;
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

// Whether `first` already says what `later` does: its sentence up to the details in parentheses (a
// lost connection fails the file and then the commit after it, each naming the server).
bool SaysAlready(const std::string& first, const std::string& later) {
  return first.find(later.substr(0, later.find(" ("))) != std::string::npos;
}

int RunImport(ImportOptions& o) {
  KeepFreedMemory();
  ReadMarkerFiles(o.encode);
  // A new database file gets its table in the first batch's transaction (one commit for both),
  // unless the content hashes, which reopen the table and fill it first, come between.
  auto opened = std::make_unique<Catalogue>(o.catalogue, true, !o.skipDuplicates);
  if (o.skipDuplicates && !opened->Table().FindField(kContentHashField)) {
    opened.reset();  // its table is reopened with the new column
    AddContentHashColumn(o.catalogue);
    opened = std::make_unique<Catalogue>(o.catalogue, true);
  }
  Catalogue& catalogue = *opened;
  std::unique_ptr<ContentHashes> hashes;
  if (o.skipDuplicates) hashes = std::make_unique<ContentHashes>(catalogue);
  Zeljpeg::TJPEGFileCompressor compressor(catalogue.Owner());
  ApplyEncodeSettings(compressor, o.encode);
  Importer importer(catalogue, compressor);
  importer.SetContentHashes(hashes.get());
  Batches batches(catalogue.Table(), o.batch, catalogue.CreationTransaction());
  Console console(!o.catalogue.quiet);
  std::size_t stored = 0, failed = 0, skipped = 0;
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    try {
      batches.BeforeFile();
      if (const long long existing = importer.Import(o.files[i])) {
        ++skipped;
        console.Warning(o.files[i] + ": skipped, the same image as record " + std::to_string(existing));
      } else {
        ++stored;
      }
      batches.AfterFile(stored);
    } catch (const SysUtils::Exception& e) {
      if (o.keepGoing && batches.InTransaction()) {
        // The failing file was undone alone; the rest go on.
        ++failed;
        console.Error(o.files[i] + ": " + e.Message());
        console.Progress(static_cast<int>((i + 1) * 100 / o.files.size()));
        continue;
      }
      console.Finish();
      // The failing file was undone alone; the files before it in its batch are kept.
      std::size_t imported = batches.Committed();
      std::string also;
      try {
        imported = batches.Commit();
      } catch (const SysUtils::Exception& c) {
        if (!SaysAlready(e.Message(), c.Message())) also = "; " + c.Message();
      }
      throw SysUtils::Exception(o.files[i] + ": " + e.Message() + also + " (" + std::to_string(imported) + " of " +
                                std::to_string(o.files.size()) + " files imported)");
    }
    console.Progress(static_cast<int>((i + 1) * 100 / o.files.size()));
  }
  batches.Commit();
  console.Complete();
  if (failed > 0)
    throw SysUtils::Exception(std::to_string(failed) + " of " + std::to_string(o.files.size()) + " files failed (" +
                              std::to_string(stored) + " imported" +
                              (skipped ? ", " + std::to_string(skipped) + " skipped as duplicates" : "") + ")");
  return 0;
}

}  // namespace

CommandRun DefineImport(CLI::App& command) {
  auto o = std::make_shared<ImportOptions>();
  AddCatalogueArgs(command, o->catalogue, true);
  command.add_option("FILE", o->files, "the pictures to add (JPEG, bitmap, metafile or PNG)")->required();
  AddEncodeOptions(command, o->encode, OptionSet::Own);
  AddInteger(
      command, "--batch", 1, 1000000, [o](long long v) { o->batch = v; },
      "files committed together, at most (a batch is also committed once it is a second old); default " +
          std::to_string(kDefaultBatch));
  command.add_flag("--keep-going", o->keepGoing,
                   "a file that fails is named and the others are imported; the status is 1 at the end");
  command.add_flag("--skip-duplicates", o->skipDuplicates,
                   "a file whose image the table already holds is skipped (by the XXH128 hash of the stored "
                   "image, in a column xxh128, made when missing)");
  command.footer(R"(The table is made when it is missing (id INTEGER PRIMARY KEY, the name field TEXT, the image field
BLOB); an existing table must have both fields. A JPEG file is stored byte for byte; any other
picture is pasted into the data-aware image control and posted, compressed with the encode options.
Files are committed in batches (--batch, and at least once a second), each file posted in a
savepoint of its own: a failure names its file and keeps every file imported before it; an
interrupt loses at most the batch not yet committed. With --keep-going every file is tried, each
failure named; the status is 1 when any failed. --skip-duplicates compares the XXH128 hash of the stored
image (the file's bytes for a JPEG, the JPEG made for any other picture) with those of the table's
records, kept in the column xxh128 (added when missing, filled for records that lack it).
)" + std::string(command.get_footer()));
  return [o] { return RunImport(*o); };
}

}  // namespace ZeljpegTool
