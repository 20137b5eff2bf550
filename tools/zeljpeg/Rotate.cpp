// zeljpeg rotate: a record's JPEG turned without loss in its place, as the lossless transform does
// it, in one transaction; the EXIF orientation becomes 1.
#include <memory>

#include "Catalogue.hpp"
#include "CommandLine.hpp"
#include "Commands.hpp"
#include "Console.hpp"
#include "Settings.hpp"
#include "SysUtils.hpp"
#include "Transform.hpp"

namespace ZeljpegTool {

namespace {

struct RotateOptions {
  CatalogueArgs catalogue;
  long long id = 0;
  std::string turn;  // 90, 180, 270 or auto
  TransformOptions transform;
};

int RunRotate(RotateOptions& o) {
  TransformOptions& t = o.transform;
  if (o.turn == "90") t.op = TJXOP_ROT90;
  else if (o.turn == "180") t.op = TJXOP_ROT180;
  else if (o.turn == "270") t.op = TJXOP_ROT270;
  else if (o.turn == "auto") t.autoOrient = true;
  else throw UsageError("TURN: '" + o.turn + "' is not one of 90|180|270|auto");
  // Everything the photograph holds stays with it, but for the orientation, which is then 1.
  t.copy = Copy::All;
  t.resetOrientation = true;

  Catalogue catalogue(o.catalogue, false);
  catalogue.Locate(o.id);
  DB::TField& field = catalogue.Image();
  if (field.IsNull()) throw SysUtils::Exception(catalogue.CurrentRecord() + " has no image to rotate");
  std::vector<std::uint8_t> stored;
  {
    const std::unique_ptr<Classes::TStream> blob(field.DataSet()->CreateBlobStream(&field, DB::bmRead));
    stored.resize(static_cast<std::size_t>(blob->Size()));
    if (!stored.empty()) blob->ReadBuffer(stored.data(), static_cast<Classes::Integer>(stored.size()));
  }
  Console console(false);
  std::vector<std::uint8_t> turned;
  try {
    turned = TransformJpeg(stored, t, console);
  } catch (const SysUtils::Exception& e) {
    throw SysUtils::Exception(catalogue.CurrentRecord() + ": " + e.Message());
  }
  // The post writes the record in a transaction of its own: the old image stays unless it succeeds.
  DB::TTable& table = catalogue.Table();
  table.Edit();
  try {
    {
      const std::unique_ptr<Classes::TStream> blob(field.DataSet()->CreateBlobStream(&field, DB::bmWrite));
      blob->WriteBuffer(turned.data(), static_cast<Classes::Integer>(turned.size()));
    }
    table.Post();
  } catch (...) {
    if (table.State() != DB::dsBrowse) table.Cancel();
    throw;
  }
  return 0;
}

}  // namespace

CommandRun DefineRotate(CLI::App& command) {
  auto o = std::make_shared<RotateOptions>();
  AddCatalogueArgs(command, o->catalogue, false);
  command.add_option("--id", o->id, "the key of the record")->required();
  command.add_option("TURN", o->turn, "90, 180 or 270 degrees clockwise, or auto: as the EXIF orientation says")
      ->required()
      ->type_name("90|180|270|auto");
  command.add_flag("--trim", o->transform.trim, "drop the partial MCUs at an edge that cannot be turned");
  command.add_flag("--perfect", o->transform.perfect, "fail rather than leave partial MCUs at an edge unturned");
  return [o] { return RunRotate(*o); };
}

}  // namespace ZeljpegTool
