// zeljpeg import: picture files into a catalogue table, one record each. A JPEG file is stored as
// it is; any other picture goes in as a user of a form would put it there: pasted into the
// data-aware image control and posted, compressed with the encode options.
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

struct ImportOptions {
  CatalogueArgs catalogue;
  std::vector<std::string> files;
  EncodeSettings encode;
};

// Stores one file in a new record; the record is posted in a transaction of its own, or cancelled.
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

  void Import(const std::string& file) {
    DB::TTable& table = FCatalogue.Table();
    FBytes.Read(file);
    table.Append();
    try {
      if (DB::TField* name = FCatalogue.Name()) name->SetAsString(FileNameOf(file));
      if (LooksLikeJpeg(FBytes.Data(), FBytes.Size())) StoreAsItIs();
      else PasteAndPost(file);
      table.Post();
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
  Console console(!o.catalogue.quiet);
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    try {
      importer.Import(o.files[i]);
    } catch (const SysUtils::Exception& e) {
      console.Finish();
      throw SysUtils::Exception(o.files[i] + ": " + e.Message() + " (" + std::to_string(i) + " of " +
                                std::to_string(o.files.size()) + " files imported)");
    }
    console.Progress(static_cast<int>((i + 1) * 100 / o.files.size()));
  }
  console.Complete();
  return 0;
}

}  // namespace

CommandRun DefineImport(CLI::App& command) {
  auto o = std::make_shared<ImportOptions>();
  AddCatalogueArgs(command, o->catalogue, true);
  command.add_option("FILE", o->files, "the pictures to add (JPEG, bitmap, metafile, PNG, icon)")->required();
  AddEncodeOptions(command, o->encode, OptionSet::Own);
  command.footer(R"(The table is made when it is missing (id INTEGER PRIMARY KEY, the name field TEXT, the image field
BLOB); an existing table must have both fields. A JPEG file is stored byte for byte; any other
picture is pasted into the data-aware image control and posted, compressed with the encode options.
Each file is posted in a transaction of its own: a failure names its file and keeps every file
imported before it.
)" + std::string(command.get_footer()));
  return [o] { return RunImport(*o); };
}

}  // namespace ZeljpegTool
