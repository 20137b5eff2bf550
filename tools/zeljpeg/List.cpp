// zeljpeg list: the records of a catalogue table, one line each (id, name, size in bytes, width x
// height and the date taken from the image's header), as a table, CSV or JSON.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Catalogue.hpp"
#include "CommandLine.hpp"
#include "Commands.hpp"
#include "NameGlob.hpp"
#include "StoredImage.hpp"
#include "SysUtils.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

namespace {

enum class ListFormat { Table, Csv, Json };

// Filled in while the command line is parsed and read by RunList afterwards.
struct ListOptions {
  CatalogueArgs catalogue;
  ListFormat format = ListFormat::Table;
  // Unset means no filter. An empty pattern is still a filter and keeps only records whose name is
  // the empty string.
  std::optional<std::string> whereName;
};

struct Row {
  long long id = 0;
  std::optional<std::string> name;  // absent: null, or no name field
  StoredImageSummary image;
};

// Only the width is tested before both values are dereferenced, so a summary must set width and
// height together. Without them the cell stays empty.
std::string Dimensions(const Row& r) {
  return r.image.width ? std::to_string(*r.image.width) + "x" + std::to_string(*r.image.height) : "";
}

// RFC 4180: a field with a comma, quote or line break is quoted, its quotes doubled.
std::string CsvField(const std::string& text) {
  // Text with none of these characters goes out bare; otherwise a "b" becomes "a ""b""", each
  // inner quote written twice inside the outer pair.
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    // Unsigned, because where char is signed a UTF-8 byte would be negative and fall into the c <
    // 0x20 branch.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string JsonNumberOrNull(const std::optional<int>& n) { return n ? std::to_string(*n) : "null"; }

// CSV and JSON return from inside the switch; only the table format breaks out of it to the column
// layout below.
std::string FormatRows(const std::vector<Row>& rows, ListFormat format) {
  std::string out;
  switch (format) {
    case ListFormat::Csv:
      // A null name and an empty one both give an empty CSV field; the JSON form keeps them apart
      // as null and "".
      out = "id,name,bytes,width,height,taken\n";
      for (const Row& r : rows)
        out += std::to_string(r.id) + "," + CsvField(r.name.value_or("")) + "," + std::to_string(r.image.bytes) + "," +
               (r.image.width ? std::to_string(*r.image.width) : "") + "," +
               (r.image.height ? std::to_string(*r.image.height) : "") + "," + CsvField(r.image.dateTaken) + "\n";
      return out;
    case ListFormat::Json:
      out = "[";
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        // The comma goes before every record but the first, so none trails the last one.
        out += std::string(i ? ",\n " : "\n ") + "{\"id\": " + std::to_string(r.id) +
               ", \"name\": " + (r.name ? JsonString(*r.name) : "null") + ", \"bytes\": " + std::to_string(r.image.bytes) +
               ", \"width\": " + JsonNumberOrNull(r.image.width) + ", \"height\": " + JsonNumberOrNull(r.image.height) +
               ", \"taken\": " + (r.image.dateTaken.empty() ? "null" : JsonString(r.image.dateTaken)) + "}";
      }
      // With no rows the opening bracket is closed at once, giving [] on one line.
      return out + (rows.empty() ? "]\n" : "\n]\n");
    case ListFormat::Table: break;
  }
  // Columns as wide as their longest entry; numbers to the right.
  std::vector<std::vector<std::string>> cells = {{"id", "name", "bytes", "size", "taken"}};
  for (const Row& r : rows)
    cells.push_back({std::to_string(r.id), r.name.value_or(""), std::to_string(r.image.bytes), Dimensions(r),
                     r.image.dateTaken});
  // One width per heading; every row pushed into cells must have the same five entries, as both
  // loops index widths by cell position.
  std::vector<std::size_t> widths(5, 0);
  for (const auto& line : cells)
    for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], line[c].size());
  for (const auto& line : cells) {
    std::string text;
    for (std::size_t c = 0; c < line.size(); ++c) {
      // Cannot underflow: each width is the maximum over these same cells, headings included. With
      // ids 7 and 120 the column is 3 wide, so 7 gets two spaces in front.
      const std::string pad(widths[c] - line[c].size(), ' ');
      // Columns 0 and 2 are id and bytes.
      const bool right = c == 0 || c == 2;
      text += (c ? "  " : "") + (right ? pad + line[c] : line[c] + (c + 1 < line.size() ? pad : ""));
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  }
  return out;
}

int RunList(ListOptions& o) {
  Catalogue catalogue(o.catalogue, false);
  // Checked before the walk, so a filter on a table without the name field is an error and not an
  // empty list.
  if (o.whereName && !catalogue.Name())
    throw SysUtils::Exception("table '" + o.catalogue.table + "' has no field '" + o.catalogue.nameField + "'");
  DB::TTable& table = catalogue.Table();
  std::vector<Row> rows;
  for (table.First(); !table.Eof(); table.Next()) {
    Row r;
    r.id = catalogue.CurrentId();
    // A null name leaves r.name unset, and the filter below then drops the record even for the
    // pattern *.
    if (DB::TField* name = catalogue.Name(); name && !name->IsNull()) r.name = name->AsString();
    // Matched here, not in SQL: the same records on every engine.
    if (o.whereName && !(r.name && NameGlobMatches(*o.whereName, *r.name))) continue;
    // Done after the filter, so records that do not match are never summarised, and before Next
    // moves the table off this record.
    r.image = SummariseStoredImage(table, catalogue.Image());
    rows.push_back(std::move(r));
  }
  // Formatted only once all rows are gathered, since the table's column widths depend on every one
  // of them.
  const std::string text = FormatRows(rows, o.format);
  std::fputs(text.c_str(), stdout);
  // The text may still be in stdio's buffer, so a failing write, such as to a full disk, can first
  // show at this flush.
  if (std::fflush(stdout) != 0) throw SysUtils::Exception("cannot write to standard output");
  return 0;
}

}  // namespace

CommandRun DefineList(CLI::App& command) {
  // Shared by the option callback and the returned command, so the options outlive this function
  // and are still there when the command runs.
  auto o = std::make_shared<ListOptions>();
  AddCatalogueArgs(command, o->catalogue, true);
  AddChoice<ListFormat>(command, "--format", o->format,
                        {{"table", ListFormat::Table}, {"csv", ListFormat::Csv}, {"json", ListFormat::Json}},
                        "table|csv|json", "what the lines look like (default table)");
  command.add_option_function<std::string>(
      "--where-name", [o](const std::string& v) { o->whereName = v; },
      "only the records whose name matches GLOB (* ? [...], case-sensitive, as SQLite's GLOB)")
      ->type_name("GLOB");
  // Put in front of the footer the command already has, so whatever sets that one must run
  // earlier.
  command.footer(R"(Each record: its id, its name, the size of its image in bytes, the width x height and the date
taken (EXIF DateTimeOriginal) that the JPEG header says; a value that is not a JPEG, or an empty
one, has no size or date. Nothing is decoded.
)" + std::string(command.get_footer()));
  return [o] { return RunList(*o); };
}

}  // namespace ZeljpegTool
