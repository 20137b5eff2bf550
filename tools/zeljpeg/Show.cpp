// zeljpeg show: a record's image as a form shows it, painted to a picture file: a data-aware image
// control on a form, bound to the catalogue table.
#include <algorithm>
#include <memory>
#include <optional>

#include "Catalogue.hpp"
#include "CommandLine.hpp"
#include "Commands.hpp"
#include "Console.hpp"
#include "DBCGrids.hpp"
#include "Files.hpp"
#include "Forms.hpp"
#include "Gdi.hpp"
#include "Photo.hpp"
#include "PngImage.hpp"
#include "Settings.hpp"
#include "SysUtils.hpp"
#include "Zeldbjpg.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

namespace {

enum class PictureKind { Png, Bitmap, Jpeg };

// zlib's fastest level: a picture of photographs shrinks little more at the default level, which
// took most of the time of a one-record show to PNG.
constexpr int kShowPngLevel = 1;

struct ShowOptions {
  CatalogueArgs catalogue;
  std::string output;
  std::optional<PictureKind> format;  // --format; else by OUTPUT's extension
  LinkPolicy links = LinkPolicy::Refuse;
  std::optional<long long> id;
  std::optional<std::pair<int, int>> size;
  std::optional<std::pair<int, int>> grid;  // columns, rows
  bool skipDamaged = false;
  Windows::DisplayMode display = Windows::DisplayMode::TrueColor32;
  int pngLevel = kShowPngLevel;
  bool autoOrient = true;
};

PictureKind KindOfOutput(const std::string& output, const std::optional<PictureKind>& format) {
  if (format) return *format;
  if (output == "-") throw UsageError("standard output needs --format png|bmp|jpg");
  const std::string ext = SysUtils::ExtractFileExt(output);
  if (SysUtils::SameText(ext, ".png")) return PictureKind::Png;
  if (SysUtils::SameText(ext, ".bmp")) return PictureKind::Bitmap;
  if (SysUtils::SameText(ext, ".jpg") || SysUtils::SameText(ext, ".jpeg")) return PictureKind::Jpeg;
  throw UsageError("OUTPUT '" + output + "' ends in neither .png, .bmp, .jpg nor .jpeg");
}

// Splits at the first x or X: "160x120" gives 160 and 120, while "1x2x3" leaves "2x3" as the
// second number's text. Both halves go to ParseInteger with the bounds 1 and max; the callers'
// maxima, 16384 and 64, fit the casts to int.
std::pair<int, int> ParsePair(const std::string& option, const std::string& text, const char* form, long long max) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) throw UsageError(option + ": '" + text + "' is not of the form " + form);
  return {static_cast<int>(ParseInteger(option, text.substr(0, x), 1, max)),
          static_cast<int>(ParseInteger(option, text.substr(x + 1), 1, max))};
}

// The data-aware image of the command. Painted as a copy for another record of a grid, a damaged
// image names its record, or with --skip-damaged leaves its panel blank and is reported.
class CatalogueImage : public Zeldbjpg::TDBJPEGImage {
 public:
  // Keeps only a reference to the catalogue, which must therefore outlive the control.
  CatalogueImage(Classes::TComponent* owner, const Catalogue& catalogue, bool skipDamaged)
      : TDBJPEGImage(owner), FCatalogue(catalogue), FSkipDamaged(skipDamaged) {}

 protected:
  void Paint() override {
    try {
      TDBJPEGImage::Paint();
    } catch (const SysUtils::Exception& e) {
      // The fields show the record being painted; its key is the record's id.
      const DB::TField* key = FCatalogue.Table().FindField("id");
      // The record's id is read while the exception is handled, because the table's fields at that
      // moment belong to the panel being painted. A table without an "id" field gives the vaguer
      // wording.
      const std::string record = key ? "record " + key->AsString() : "a record";
      if (!FSkipDamaged) throw SysUtils::Exception(record + ": " + e.Message());
      Console(false).Warning(record + " skipped: " + e.Message());
    }
  }

 private:
  const Catalogue& FCatalogue;
  bool FSkipDamaged;
};

void WritePicture(Graphics::TBitmap& shot, const ShowOptions& o) {
  OutputFile out(o.output, o.links);
  switch (KindOfOutput(o.output, o.format)) {
    case PictureKind::Png: {
      Graphics::TPNGImage png;
      png.SetCompressionLevel(o.pngLevel);
      png.Assign(&shot);
      png.SaveToStream(&out.Stream());
      break;
    }
    case PictureKind::Bitmap: shot.SaveToStream(&out.Stream()); break;
    case PictureKind::Jpeg: {
      Zeljpeg::TJPEGFileCompressor compressor(nullptr);
      compressor.SetQuality(90);
      compressor.SaveBitMapToStream(&shot, &out.Stream());
      break;
    }
  }
  out.Commit();
}

int RunShow(ShowOptions& o) {
  KindOfOutput(o.output, o.format);
  Windows::SetDisplayMode(o.display);
  // One record shown: only that one is read; the first page of a grid: only its records. A grid
  // from --id K reads a page's worth of records on either side of K (for the table's last page
  // when fewer records follow K).
  if (o.id && !o.grid) {
    o.catalogue.firstKey = *o.id;
    o.catalogue.maxRecords = 1;
  } else if (o.grid && !o.id) {
    o.catalogue.maxRecords = o.grid->first * o.grid->second;
  } else if (o.grid) {
    o.catalogue.pageSize = o.grid->first * o.grid->second;
  }
  Catalogue catalogue(o.catalogue, false);
  if (o.id) catalogue.Locate(*o.id);
  else if (catalogue.Table().Eof()) throw SysUtils::Exception("table '" + o.catalogue.table + "' has no records");

  Zeljpeg::TJPEGFileDecompressor decompressor(catalogue.Owner());
  ApplyLimits(decompressor);
  auto form = std::make_unique<Forms::TForm>(nullptr);
  form->SetCaption(DB::DatabaseDisplayName(o.catalogue.database));
  auto* image = new CatalogueImage(form.get(), catalogue, o.skipDamaged);
  image->SetJPEGDecompressor(&decompressor);
  image->SetAutoOrient(o.autoOrient);
  image->SetDataField(o.catalogue.field);
  if (o.grid) {
    // A page of copies: one panel per record from the current one, each image fitted to its panel.
    const auto [width, height] = o.size.value_or(std::pair{160, 120});
    auto* grid = new DBCGrids::TDBCtrlGrid(form.get());
    grid->SetParent(form.get());
    grid->SetColCount(o.grid->first);
    grid->SetRowCount(o.grid->second);
    grid->SetPanelWidth(width);
    grid->SetPanelHeight(height);
    image->SetParent(grid);
    image->SetBounds(0, 0, width, height);
    // The current record's own picture is painted in its panel like the copies: decoded as small.
    image->SetShrinkOnLoad(true);
    image->SetStretch(true);
    image->SetProportional(true);
    image->SetCenter(true);
    // A grid keeps the current record in its window with the least scrolling, so bound on the
    // record K it would show the page ending at K. Bound on the page's last record and moved back,
    // it shows the page from K on (the table's last page when fewer records follow K).
    DB::TTable& table = catalogue.Table();
    const Classes::Integer ahead =
        std::min(grid->PanelCount() - 1, table.ViewCount() - 1 - std::max<Classes::Integer>(table.ViewIndex(), 0));
    if (ahead > 0) table.MoveBy(ahead);
    grid->SetDataSource(catalogue.Source());
    if (ahead > 0) table.MoveBy(-ahead);
    try {
      image->SetDataSource(catalogue.Source());
    } catch (const SysUtils::Exception& e) {
      // The current record's panel is the control itself, which loaded its image here: damaged, it
      // is left blank as a copy is.
      if (!o.skipDamaged) throw SysUtils::Exception(catalogue.CurrentRecord() + ": " + e.Message());
      Console(false).Warning(catalogue.CurrentRecord() + " skipped: " + e.Message());
    }
    form->SetClientWidth(grid->Width());
    form->SetClientHeight(grid->Height());
  } else {
    image->SetParent(form.get());
    int width = 160, height = 120;
    if (o.size) {
      // Sized before the image is loaded, so that it is decoded only as large as it is shown.
      std::tie(width, height) = *o.size;
      image->SetBounds(0, 0, width, height);
      image->SetShrinkOnLoad(true);
      image->SetStretch(true);
      image->SetProportional(true);
      image->SetCenter(true);
    }
    try {
      image->SetDataSource(catalogue.Source());
    } catch (const SysUtils::Exception& e) {
      throw SysUtils::Exception(catalogue.CurrentRecord() + ": " + e.Message());
    }
    Graphics::TGraphic* graphic = image->Picture()->Graphic();
    if (!o.size && graphic && !graphic->Empty()) {
      width = graphic->Width();
      height = graphic->Height();
    }
    image->SetBounds(0, 0, width, height);
    form->SetClientWidth(width);
    form->SetClientHeight(height);
  }
  form->Show();
  std::unique_ptr<Graphics::TBitmap> shot(form->GetFormImage());
  WritePicture(*shot, o);
  return 0;
}

}  // namespace

CommandRun DefineShow(CLI::App& command) {
  auto o = std::make_shared<ShowOptions>();
  AddCatalogueArgs(command, o->catalogue, false);
  command.add_option("OUTPUT", o->output, "the picture to write: .png, .bmp or .jpg, or - for standard output")
      ->required();
  AddChoice<PictureKind>(command, "--format", o->format,
                         {{"png", PictureKind::Png}, {"bmp", PictureKind::Bitmap}, {"jpg", PictureKind::Jpeg}},
                         "png|bmp|jpg", "the format of OUTPUT (default: by its extension; needed for -)");
  command.add_option_function<long long>(
      "--id", [o](long long v) { o->id = v; }, "the key of the record to show (default: the first record)");
  command
      .add_option_function<std::string>(
          "--size", [o](const std::string& v) { o->size = ParsePair("--size", v, "WxH", 16384); },
          "the control's size (of each panel with --grid, default 160x120); the "
          "image is stretched proportionally to fit")
      ->type_name("WxH");
  command
      .add_option_function<std::string>(
          "--grid", [o](const std::string& v) { o->grid = ParsePair("--grid", v, "COLSxROWS", 64); },
          "a page of a data-control grid: COLS x ROWS panels from the record on")
      ->type_name("COLSxROWS");
  AddInteger(
      command, "--png-level", 0, 9, [o](long long v) { o->pngLevel = static_cast<int>(v); },
      "with a .png OUTPUT, the deflate level: 0 (none, fastest) to 9 (smallest file); default " +
          std::to_string(kShowPngLevel));
  command.add_flag("--skip-damaged", o->skipDamaged, "with --grid: leave the panel of a damaged image blank and go on");
  AddNoAutoOrientOption(command, o->autoOrient);
  AddDisplayOption(command, o->display, "bits per pixel of the display the form is shown on (default 32)");
  command.add_flag_callback(
      "--follow-links", [o] { o->links = LinkPolicy::Follow; }, "write the file that a symbolic link OUTPUT names");
  command.footer(R"(Without --size the control takes the image's own size, so the picture holds exactly the
decoded pixels.
)" + std::string(command.get_footer()));
  return [o, &command] {
    RefuseWithoutEffect(command, {"--skip-damaged"}, o->grid.has_value(), "without --grid");
    return RunShow(*o);
  };
}

}  // namespace ZeljpegTool
