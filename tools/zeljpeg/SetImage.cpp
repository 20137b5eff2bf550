// zeljpeg set: a record's image replaced with a picture file, or removed, as a user of a form does
// it: the picture pasted into the data-aware image control (or the image cut from it) and the
// record posted.
#include <memory>
#include <optional>

#include "Catalogue.hpp"
#include "Clipbrd.hpp"
#include "CommandLine.hpp"
#include "Files.hpp"
#include "Commands.hpp"
#include "Settings.hpp"
#include "SysUtils.hpp"
#include "Zeldbjpg.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

namespace {

struct SetOptions {
  CatalogueArgs catalogue;
  long long id = 0;
  std::string picture;
  bool clear = false;
  std::optional<std::string> name;
  EncodeSettings encode;
};

int RunSet(SetOptions& o) {
  if (o.clear && !o.picture.empty()) throw UsageError("give either PICTURE or --clear");
  if (!o.clear && o.picture.empty() && !o.name) throw UsageError("give PICTURE, --clear or --name");
  ReadMarkerFiles(o.encode);
  // The picture is read first: a file that cannot be read leaves the record untouched.
  // The first stream decompressor made becomes the default one, which JPEG pictures load with.
  Zeljpeg::TJPEGFileDecompressor decompressor(nullptr);
  ApplyLimits(decompressor);
  Graphics::TPicture picture;
  if (!o.picture.empty()) LoadPictureFile(picture, o.picture);

  Catalogue catalogue(o.catalogue, false);
  catalogue.Locate(o.id);
  Zeljpeg::TJPEGFileCompressor compressor(catalogue.Owner());
  ApplyEncodeSettings(compressor, o.encode);
  auto* control = new Zeldbjpg::TDBJPEGImage(catalogue.Owner());
  control->SetAutoDisplay(false);  // the old image need not be decoded to be replaced
  control->SetJPEGCompressor(&compressor);
  control->SetDataField(o.catalogue.field);
  control->SetDataSource(catalogue.Source());
  DB::TTable& table = catalogue.Table();
  DB::TField* nameField = catalogue.Name();
  if (o.name && !nameField)
    throw SysUtils::Exception("table '" + o.catalogue.table + "' has no field '" + o.catalogue.nameField + "'");
  try {
    if (o.name) {
      table.Edit();
      nameField->SetAsString(*o.name);
    }
    if (o.clear) {
      // The control shows nothing (AutoDisplay off), so a damaged image can be removed too; the cut
      // empties the picture, which puts the record into edit mode, and the post clears the field.
      control->Perform(Controls::WM_CUT, 0, 0);
      Clipbrd::Clipboard()->Clear();
    } else if (!o.picture.empty()) {
      Clipbrd::Clipboard()->Assign(&picture);
      control->Perform(Controls::WM_PASTE, 0, 0);
      Clipbrd::Clipboard()->Clear();
    }
    // A metafile is rendered by the post: a playback stopped by its bounds names the bound.
    NamingPlaybackBounds([&] { table.Post(); });
  } catch (...) {
    if (table.State() != DB::dsBrowse) table.Cancel();
    throw;
  }
  return 0;
}

}  // namespace

CommandRun DefineSet(CLI::App& command) {
  auto o = std::make_shared<SetOptions>();
  AddCatalogueArgs(command, o->catalogue, true);
  command.add_option("PICTURE", o->picture, "the picture that replaces the record's image");
  command.add_option("--id", o->id, "the key of the record")->required();
  command.add_flag("--clear", o->clear, "remove the record's image instead");
  command.add_option_function<std::string>(
      "--name", [o](const std::string& v) { o->name = v; },
      "rename the record: TEXT into the name field (with PICTURE or --clear, or alone)")
      ->type_name("TEXT");
  AddEncodeOptions(command, o->encode, OptionSet::Own);
  return [o] { return RunSet(*o); };
}

}  // namespace ZeljpegTool
