// The report engine's page layout, checked in the PDF it prints: headers and footers on every page,
// page breaks, the page count of Prepare, bands that grow while they print, previews, text forms
// and failures.
#include <filesystem>

#include "ReportFixtures.hpp"

using namespace ZelPlatform;

namespace {

using namespace QuickRpt;
using ReportTests::FindWord;
using ReportTests::Occurrences;
using ReportTests::PageText;
using ReportTests::ReadPdfWords;

// Report units are display pixels (96 per inch); the PDF's are points (72 per inch).
constexpr double kPoints = 72.0 / 96.0;

class ReportLayoutTest : public ReportTests::ReportTest {
 protected:
  // Title 60, page header 50, column header 30, detail 100 with the record's name, summary 50,
  // footer 40 with the page number: on A4 with 10 mm margins, 8 records fit the first page, 9 the
  // next ones.
  void MakeReport(int rows) {
    MakeTable(rows);
    OpenTable();
    AddLabel(AddBand(rbTitle, 60), "TITLE");
    AddLabel(AddBand(rbPageHeader, 50), "HEADER");
    AddLabel(AddBand(rbColumnHeader, 30), "COLUMNS");
    auto* detail = AddBand(rbDetail, 100);
    auto* name = new TQRDBText(report.get());
    name->SetParent(detail);
    name->SetDataSet(table.get());
    name->SetDataField("name");
    AddLabel(AddBand(rbSummary, 50), "SUMMARY");
    auto* number = new TQRSysData(report.get());
    number->SetParent(AddBand(rbPageFooter, 40));
    number->SetText("Page ");
  }
};

TEST_F(ReportLayoutTest, HeadersAndFootersOnEveryPageBreaksWhereBandsNoLongerFit) {
  MakeReport(25);
  EXPECT_EQ(report->Prepare(), 3);
  report->Print();
  EXPECT_EQ(ReportTests::ReadPdfInfo(Pdf()).pages, 3);

  const int rowsPerPage[] = {8, 9, 8};
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    const std::string text = PageText(Pdf(), page);
    EXPECT_EQ(Occurrences(text, "HEADER"), 1);
    EXPECT_EQ(Occurrences(text, "COLUMNS"), 1);
    EXPECT_EQ(Occurrences(text, "Row "), rowsPerPage[page - 1]);
    EXPECT_EQ(Occurrences(text, "TITLE"), page == 1 ? 1 : 0);
    EXPECT_EQ(Occurrences(text, "SUMMARY"), page == 3 ? 1 : 0);
    const auto words = ReadPdfWords(Pdf(), page);
    // The header at the top margin (38 units), the footer at the bottom margin less its height.
    EXPECT_NEAR(FindWord(words, "HEADER").yMin, 38 * kPoints, 4);
    EXPECT_NEAR(FindWord(words, "Page").yMin, (1085 - 40) * kPoints, 4);
  }
  // Records in order, one band height apart, continuing on the next page under the headers.
  const auto first = ReadPdfWords(Pdf(), 1), second = ReadPdfWords(Pdf(), 2);
  EXPECT_NEAR(FindWord(first, "2").yMin - FindWord(first, "1").yMin, 100 * kPoints, 1);
  EXPECT_NEAR(FindWord(second, "9").yMin, (38 + 50 + 30) * kPoints, 4);
  EXPECT_NEAR(FindWord(second, "17").yMin, (38 + 50 + 30 + 800) * kPoints, 4);
}

// An element that makes its band taller while it prints.
class TGrowing : public TQRPrintable {
 public:
  using TQRPrintable::TQRPrintable;
  int growTo = 0;
  void Print(Integer, Integer) override {
    if (growTo) ParentBand()->SetHeight(growTo);
  }
};

TEST_F(ReportLayoutTest, TheSpaceABandTakesIsItsHeightAfterPrinting) {
  MakeTable(3);
  OpenTable();
  auto* detail = AddBand(rbDetail, 30);
  auto* name = new TQRDBText(report.get());
  name->SetParent(detail);
  name->SetDataSet(table.get());
  name->SetDataField("name");
  auto* grow = new TGrowing(report.get());
  grow->SetParent(detail);
  AddLabel(AddBand(rbSummary, 20), "SUMMARY");
  // The second record grows the band to 90: the third record and the summary move down.
  table->AfterScroll = DB::TDataSetNotifyEvent::Callable(
      [&](DB::TDataSet* d) { grow->growTo = d->FieldByName("id")->AsInteger() == 2 ? 90 : 0; });
  report->Print();
  const auto words = ReadPdfWords(Pdf(), 1);
  const double y1 = FindWord(words, "1").yMin, y2 = FindWord(words, "2").yMin, y3 = FindWord(words, "3").yMin;
  EXPECT_NEAR(y2 - y1, 30 * kPoints, 1);
  EXPECT_NEAR(y3 - y2, 90 * kPoints, 1);
  EXPECT_NEAR(FindWord(words, "SUMMARY").yMin - y3, 90 * kPoints, 1);
}

TEST_F(ReportLayoutTest, PreparedPagesPreviewAsBitmapsAndPng) {
  MakeReport(12);
  auto* shape = new TQRShape(report.get());
  shape->SetParent(report->Bands()[1]);  // the page header
  shape->SetBounds(400, 0, 200, 40);
  shape->Brush()->SetColor(Graphics::clBlue);
  ASSERT_EQ(report->Prepare(), 2);
  EXPECT_FALSE(std::filesystem::exists(Pdf()));  // preparing prints nothing
  for (int page = 1; page <= 2; ++page) {
    std::unique_ptr<Graphics::TBitmap> preview(report->PreviewPage(page));
    EXPECT_EQ(preview->Width(), 794);
    EXPECT_EQ(preview->Height(), 1123);
    // The page header's shape at the left margin (38) plus 400, the top margin plus 20.
    EXPECT_EQ(preview->Canvas()->Pixels(38 + 500, 38 + 20), Graphics::clBlue);
    EXPECT_EQ(preview->Canvas()->Pixels(38 + 100, 38 + 400 + 200), Graphics::clWhite);
  }
  report->SavePreviewPage(2, dir.File("page2.png"), 48);
  const auto png = TestSupport::ReadFile(dir.File("page2.png"));
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png[19], 397 & 0xFF);  // the width in the PNG header: 794 / 2
  EXPECT_THROW(report->PreviewPage(3), Classes::EListError);
}

TEST_F(ReportLayoutTest, AReportIsWrittenToAndReadFromATextForm) {
  MakeReport(2);
  report->SetName("Sales");
  report->SetReportTitle("Sales by item");
  report->Page()->SetPaperSize(Letter);
  report->Page()->SetOrientation(poLandscape);
  report->Page()->SetTopMargin(15);
  for (int i = 0; i < report->ComponentCount(); ++i) report->Components(i)->SetName("Part" + std::to_string(i));
  report->Bands()[0]->Frame()->DrawBottom = true;
  const std::string text = Classes::WriteComponentText(report.get());
  EXPECT_NE(text.find("BandType = rbPageFooter"), std::string::npos);

  TQuickRep copy(nullptr);
  Classes::ReadComponentText(text, &copy);
  EXPECT_EQ(Classes::WriteComponentText(&copy), text);
  EXPECT_EQ(copy.Page()->PaperSize(), Letter);
  EXPECT_EQ(copy.Page()->Orientation(), poLandscape);
  EXPECT_EQ(copy.Page()->TopMargin(), 15);
  ASSERT_EQ(copy.Bands().size(), 6u);
  EXPECT_TRUE(copy.Bands()[0]->Frame()->DrawBottom);
  EXPECT_EQ(copy.Bands()[3]->BandType(), rbDetail);
  EXPECT_EQ(copy.Bands()[3]->ControlCount(), 1);
}

// An element whose printing fails.
class TFailing : public TQRPrintable {
 public:
  using TQRPrintable::TQRPrintable;
  void Print(Integer, Integer) override { throw SysUtils::Exception("element failed"); }
};

TEST_F(ReportLayoutTest, AFailingElementAbortsTheDocumentAndReleasesEverything) {
  MakeReport(12);
  table->Close();
  auto* failing = new TFailing(report.get());
  failing->SetParent(report->Bands()[3]);
  try {
    report->Print();
    FAIL() << "no exception";
  } catch (const SysUtils::Exception& e) {
    EXPECT_STREQ(e.what(), "element failed");
  }
  EXPECT_FALSE(Printers::Printer()->Printing());
  EXPECT_FALSE(report->Printing());
  EXPECT_FALSE(std::filesystem::exists(Pdf()));
  EXPECT_FALSE(table->Active());  // closed again, as it was before the run
  // The report prints again once the element is gone.
  delete failing;
  report->Print();
  EXPECT_EQ(ReportTests::ReadPdfInfo(Pdf()).pages, 2);
}

}  // namespace

namespace {

// A bitmap of one colour.
Graphics::TBitmap* Flat(int width, int height, Graphics::TColor colour) {
  auto* bitmap = new Graphics::TBitmap();
  bitmap->SetWidth(width);
  bitmap->SetHeight(height);
  bitmap->Canvas()->Brush()->SetColor(colour);
  bitmap->Canvas()->FillRect(Graphics::TRect{0, 0, width, height});
  return bitmap;
}

TEST_F(ReportLayoutTest, AnImagePrintsAtItsSizeCentredStretchedOrResizedAndClippedToItsRectangle) {
  // A 40 x 20 red picture in a 100 x 60 element at (100, 0) of a title band at the margins (38, 38).
  struct Case {
    bool stretch, center, autoSize;
    Graphics::TRect red;  // where the picture lands, in page pixels at 96 dpi
    int width, height;    // the element afterwards
  } cases[] = {
      {false, false, false, {138, 38, 178, 58}, 100, 60},
      {false, true, false, {168, 58, 208, 78}, 100, 60},
      {true, false, false, {138, 38, 238, 98}, 100, 60},
      {false, false, true, {138, 38, 178, 58}, 40, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stretch) + std::to_string(c.center) + std::to_string(c.autoSize));
    StartCase(std::to_string(&c - cases));
    auto* image = new TQRImage(report.get());
    image->SetParent(AddBand(rbTitle, 200));
    image->SetBounds(100, 0, 100, 60);
    image->SetStretch(c.stretch);
    image->SetCenter(c.center);
    image->SetAutoSize(c.autoSize);
    std::unique_ptr<Graphics::TBitmap> picture(Flat(40, 20, Graphics::clRed));
    image->Picture()->SetGraphic(picture.get());
    EXPECT_EQ(image->Width(), c.width);
    EXPECT_EQ(image->Height(), c.height);
    ASSERT_EQ(report->Prepare(), 1);
    std::unique_ptr<Graphics::TBitmap> page(report->PreviewPage(1));
    Graphics::TCanvas* p = page->Canvas();
    EXPECT_EQ(p->Pixels(c.red.Left + 1, c.red.Top + 1), Graphics::clRed);
    EXPECT_EQ(p->Pixels(c.red.Right - 2, c.red.Bottom - 2), Graphics::clRed);
    EXPECT_EQ(p->Pixels(c.red.Right + 1, c.red.Top + 1), Graphics::clWhite);
    EXPECT_EQ(p->Pixels(c.red.Left + 1, c.red.Bottom + 1), Graphics::clWhite);
  }
  // A picture larger than its element is cut at the element's edges.
  StartCase("clip");
  auto* image = new TQRImage(report.get());
  image->SetParent(AddBand(rbTitle, 200));
  image->SetBounds(100, 0, 30, 30);
  std::unique_ptr<Graphics::TBitmap> picture(Flat(80, 80, Graphics::clRed));
  image->Picture()->SetGraphic(picture.get());
  report->Prepare();
  std::unique_ptr<Graphics::TBitmap> page(report->PreviewPage(1));
  EXPECT_EQ(page->Canvas()->Pixels(138 + 28, 38 + 28), Graphics::clRed);
  EXPECT_EQ(page->Canvas()->Pixels(138 + 32, 38 + 10), Graphics::clWhite);
  EXPECT_EQ(page->Canvas()->Pixels(138 + 10, 38 + 32), Graphics::clWhite);
}

TEST_F(ReportLayoutTest, LabelsAlignInTheirRectangleOnTheReportsPaper) {
  report->Page()->SetPaperSize(Letter);
  report->Page()->SetOrientation(poLandscape);
  auto* band = AddBand(rbTitle, 100);
  const ExtCtrls::TAlignment alignments[] = {ExtCtrls::taLeftJustify, ExtCtrls::taCenter, ExtCtrls::taRightJustify};
  const char* words[] = {"Left", "Middle", "Right"};
  for (int i = 0; i < 3; ++i) {
    TQRLabel* label = AddLabel(band, words[i], 0, 30 * i);
    label->SetAlignment(alignments[i]);
  }
  report->Print();
  const auto info = ReportTests::ReadPdfInfo(Pdf());
  EXPECT_NEAR(info.width, 792, 0.5);
  EXPECT_NEAR(info.height, 612, 0.5);
  const auto found = ReadPdfWords(Pdf(), 1);
  // The labels are 300 wide from the left margin (38): the words start, centre and end there.
  const auto left = FindWord(found, "Left"), middle = FindWord(found, "Middle"), right = FindWord(found, "Right");
  EXPECT_NEAR(left.xMin, 38 * kPoints, 2);
  EXPECT_NEAR((middle.xMin + middle.xMax) / 2, (38 + 150) * kPoints, 2);
  EXPECT_NEAR(right.xMax, (38 + 300) * kPoints, 2);
}

}  // namespace

namespace {

TEST_F(ReportLayoutTest, ShapesAndBandFramesPrintWhereTheyStand) {
  // Five 60 x 40 shapes in a row on a 100 high title band with a frame along its bottom edge.
  auto* band = AddBand(rbTitle, 100);
  band->Frame()->DrawBottom = true;
  band->Frame()->Color = Graphics::clBlue;
  band->Frame()->Width = 3;
  const TQRShapeType shapes[] = {qrsRectangle, qrsCircle, qrsHorLine, qrsVertLine, qrsRoundRect};
  for (int i = 0; i < 5; ++i) {
    auto* shape = new TQRShape(report.get());
    shape->SetParent(band);
    shape->SetBounds(100 * i, 10, 60, 40);
    shape->SetShape(shapes[i]);
    shape->Brush()->SetColor(Graphics::clLime);
    shape->Pen()->SetColor(Graphics::clRed);
    shape->Pen()->SetWidth(2);
  }
  report->Prepare();
  std::unique_ptr<Graphics::TBitmap> page(report->PreviewPage(1));
  auto at = [&](int x, int y) { return page->Canvas()->Pixels(38 + x, 38 + y); };
  struct Probe {
    int x, y;
    Graphics::TColor colour;
  } probes[] = {
      {30, 30, Graphics::clLime},   {0, 30, Graphics::clRed},     {1, 11, Graphics::clRed},    // rectangle
      {130, 30, Graphics::clLime},  {102, 12, Graphics::clWhite},                              // circle
      {230, 30, Graphics::clRed},   {230, 20, Graphics::clWhite},                              // horizontal line
      {330, 30, Graphics::clRed},   {315, 30, Graphics::clWhite},                              // vertical line
      {430, 30, Graphics::clLime},  {400, 10, Graphics::clWhite}, {430, 11, Graphics::clRed},  // rounded
      {300, 100, Graphics::clBlue}, {300, 95, Graphics::clWhite},                              // the frame
  };
  for (const Probe& p : probes) EXPECT_EQ(at(p.x, p.y), p.colour) << p.x << "," << p.y;
}

}  // namespace
