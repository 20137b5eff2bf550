/*
 * Builds the table, report and bands that the report tests print, and reads text back from the
 * resulting PDF. StartCase comes first when a test runs several cases, then MakeTable, then
 * OpenTable, which binds the report to the data; bands and labels go onto the current report,
 * which owns them.
 */
#include "ReportFixtures.hpp"

using namespace ZelPlatform;

namespace ReportTests {

void ReportTest::StartCase(const std::string& name) {
  report = std::make_unique<QuickRpt::TQuickRep>(nullptr);
  table.reset();
  caseName = name;
  // Pdf() is built from caseName, so this must follow the assignment above.
  Printers::Printer()->SetFileName(Pdf());
}

void ReportTest::MakeTable(int rows) {
  const auto db = Oracle();
  db->Exec("DROP TABLE IF EXISTS items");
  db->Exec("CREATE TABLE items (" + DbTest::KeyColumn(engine) + ", name TEXT, photo " + DbTest::BlobType(engine) + ")");
  // Only the name is inserted, so photo stays NULL until a test sets it.
  for (int i = 1; i <= rows; ++i)  // the engine makes the keys 1, 2, ... of a new table
    db->Exec("INSERT INTO items (name) VALUES ('Row " + std::to_string(i) + "')");
}

DB::TTable* ReportTest::OpenTable() {
  table = std::make_unique<DB::TTable>(nullptr);
  table->SetDatabaseName(Database());
  table->SetTableName("items");
  table->Open();
  report->SetDataSet(table.get());
  return table.get();
}

QuickRpt::TQRBand* ReportTest::AddBand(QuickRpt::TQRBandType type, int height) {
  auto* band = new QuickRpt::TQRBand(report.get());
  band->SetParent(report.get());
  band->SetBandType(type);
  band->SetHeight(height);
  return band;
}

QuickRpt::TQRLabel* ReportTest::AddLabel(QuickRpt::TQRBand* band, const std::string& caption, int left, int top) {
  auto* label = new QuickRpt::TQRLabel(report.get());
  label->SetParent(band);
  label->SetCaption(caption);
  label->SetBounds(left, top, 300, 20);
  return label;
}

std::string PageText(const std::string& file, int page) {
  std::string out;
  const std::string p = std::to_string(page);
  TestSupport::Run("pdftotext -f " + p + " -l " + p + " " + TestSupport::ShellQuote(file) + " -", &out);
  return out;
}

int Occurrences(const std::string& text, const std::string& word) {
  int n = 0;
  // Resuming after the whole match counts without overlap: "aa" occurs twice in "aaaa".
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
  return n;
}

}  // namespace ReportTests
