// A catalogue printed to PDF through the report engine: a title band with the report's title, then
// one detail band per record with the report JPEG image element and the record's caption beside it.
#pragma once

#include <functional>
#include <string>

#include "PhotoCatalogue.hpp"

namespace PhotoCatalogue {

struct ReportSettings {
  std::string caption = "name";  // the field printed beside each image
  std::string title;             // empty: the database's file name
  int perPage = 6;               // records on a page
  int quality = 90;              // JPEG quality of the photographs in the PDF
  // Each photograph keeps its proportions, the largest it can be inside its box and centred there;
  // false: stretched to the box.
  bool proportional = true;
  // Photographs are printed at no more than this many pixels per inch (1 to 600), decoded at the
  // codec's smallest scale that reaches it and resampled down to it; the printer's resolution is
  // 300 pixels per inch, 600 above 300.
  int dpi = 300;
  // A record whose image cannot be decoded is printed with an empty image and reported through
  // `skipped`; without it the report fails naming the record.
  bool skipDamaged = false;
  // Called once with the decompressor the images are decoded with (to set its limits).
  std::function<void(Zeljpeg::TJPEGFileDecompressor&)> prepare;
  // The percentage of the records printed, after each record.
  std::function<void(int percent)> progress;
  // "record N skipped: REASON" for each damaged record skipped.
  std::function<void(const std::string& message)> skipped;
};

struct ReportCounts {
  long long printed = 0;
  long long skipped = 0;
};

// Prints the catalogue's table from its first record into the PDF file `pdfFile` (created or
// replaced by the printer). Raises "table 'T' has no field 'C'" for a missing caption field and
// "record N: REASON" for a record that cannot be printed.
ReportCounts PrintReport(Catalogue& catalogue, const ReportSettings& settings, const std::string& pdfFile);

// PrintReport into `output` (at its position): the PDF is printed into a temporary file of its own
// (in TMPDIR, else /tmp) and copied. zeljpeg report and zelcatalog's Print write their files
// through this, each into a stream that gives the file its name only when it is whole (a
// ZelPlatform::Classes::TReplacingFileStream: a new file 0666 less the umask, a replaced one keeping its mode).
ReportCounts WriteReport(Catalogue& catalogue, const ReportSettings& settings, ZelPlatform::Classes::TStream& output);

}  // namespace PhotoCatalogue
