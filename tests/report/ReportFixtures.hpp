// Reports over data sets for the report suites: a table made through the engine's own client library
// (a SQLite file by default, or a PostgreSQL server), a report with the usual bands, and the checks
// that every run releases what it took.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../db/DbFixture.hpp"
#include "../db/EngineFixture.hpp"
#include "Kernel.hpp"
#include "PdfReader.hpp"
#include "QuickRpt.hpp"
#include "TestSupport.hpp"

namespace ReportTests {

// Counts of live GDI objects, device contexts and global blocks, compared at the end of a test.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gdi = ZelPlatform::Windows::GdiObjectsAlive();
    blocks = ZelPlatform::Windows::GlobalBlocksAlive();
    dcs = ZelPlatform::Windows::GdiObjectCount(ZelPlatform::Windows::GdiKind::DC);
    ZelPlatform::Printers::Printer()->SetFileName(Pdf());
    ZelPlatform::Printers::Printer()->SetKeepPages(false);
  }
  void TearDown() override {
    report.reset();
    table.reset();
    EXPECT_EQ(ZelPlatform::Windows::GdiObjectsAlive(), gdi);
    EXPECT_EQ(ZelPlatform::Windows::GdiObjectCount(ZelPlatform::Windows::GdiKind::DC), dcs);
    EXPECT_EQ(ZelPlatform::Windows::GlobalBlocksAlive(), blocks);
  }

  // Files of the current case (a test may run several, each with files of its own).
  std::string Pdf() const { return dir.File(caseName + "report.pdf"); }
  // The DatabaseName of the case's data (a file of its own on SQLite; the server's table is made
  // again for each case).
  std::string Database() const { return DbTest::DatabaseFor(engine, dir.File(caseName + "data.db")); }
  // The engine's own client on the case's data.
  std::unique_ptr<DbTest::Raw> Oracle() const { return DbTest::RawFor(engine, dir.File(caseName + "data.db")); }
  void StartCase(const std::string& name);
  // A table "items" (id, name, photo BLOB) with `rows` rows named "Row 1" ...
  void MakeTable(int rows);
  ZelPlatform::DB::TTable* OpenTable();
  // A report on `table` (when made) with a band of each type that `types` lists, each `height` high.
  ZelPlatform::QuickRpt::TQRBand* AddBand(ZelPlatform::QuickRpt::TQRBandType type, int height);
  ZelPlatform::QuickRpt::TQRLabel* AddLabel(ZelPlatform::QuickRpt::TQRBand* band, const std::string& caption, int left = 0, int top = 0);

  TestSupport::TempDir dir;
  DbTest::EngineKind engine = DbTest::EngineKind::SQLite;
  std::string caseName;
  std::unique_ptr<ZelPlatform::DB::TTable> table;
  std::unique_ptr<ZelPlatform::QuickRpt::TQuickRep> report = std::make_unique<ZelPlatform::QuickRpt::TQuickRep>(nullptr);
  std::size_t gdi = 0, blocks = 0, dcs = 0;
};

// The text of page `page` (from 1) of a PDF file.
std::string PageText(const std::string& file, int page);
// How often `word` occurs in `text`.
int Occurrences(const std::string& text, const std::string& word);

}  // namespace ReportTests
