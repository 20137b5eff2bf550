// zeljpeg rotate: a record's JPEG turned without loss in its place (the catalogue's lossless rotate,
// as zelcatalog's buttons make it), in one transaction; the EXIF orientation becomes 1.
#include <memory>
#include <string>

#include "Catalogue.hpp"
#include "CommandLine.hpp"
#include "Commands.hpp"
#include "Console.hpp"
#include "LosslessRotate.hpp"

namespace ZeljpegTool {

namespace {

struct RotateArgs {
  CatalogueArgs catalogue;
  long long id = 0;
  std::string turn;  // 90, 180, 270 or auto
  PhotoCatalogue::RotateOptions rotate;
};

// Translates TURN before the catalogue is opened, so a mistyped value is a usage error that
// touches no data. The match is exact: "Auto" or "90.0" is refused.
int RunRotate(RotateArgs& o) {
  using PhotoCatalogue::Turn;
  Turn turn;
  if (o.turn == "90") turn = Turn::Clockwise90;
  else if (o.turn == "180") turn = Turn::Half180;
  else if (o.turn == "270") turn = Turn::Anticlockwise270;
  else if (o.turn == "auto") turn = Turn::AsOriented;
  else throw UsageError("TURN: '" + o.turn + "' is not one of 90|180|270|auto");
  Catalogue catalogue(o.catalogue, false);
  // RotateCurrentRecord works on whichever record is current, so the record has to be located
  // first.
  catalogue.Locate(o.id);
  Console console(false);
  // The console serves only to pass on warnings here; it outlives the call that uses it by
  // reference.
  PhotoCatalogue::RotateCurrentRecord(catalogue, turn, o.rotate,
                                      [&console](const std::string& text) { console.Warning(text); });
  return 0;
}

}  // namespace

// The options live in a shared pointer that the returned function copies, which keeps them alive
// from parsing until the command runs.
CommandRun DefineRotate(CLI::App& command) {
  auto o = std::make_shared<RotateArgs>();
  AddCatalogueArgs(command, o->catalogue, false);
  command.add_option("--id", o->id, "the key of the record")->required();
  command.add_option("TURN", o->turn, "90, 180 or 270 degrees clockwise, or auto: as the EXIF orientation says")
      ->required()
      ->type_name("90|180|270|auto");
  command.add_flag("--trim", o->rotate.trim, "drop the partial MCUs at an edge that cannot be turned");
  command.add_flag("--perfect", o->rotate.perfect, "fail rather than leave partial MCUs at an edge unturned");
  return [o] { return RunRotate(*o); };
}

}  // namespace ZeljpegTool
