// The report JPEG image printed over data sets of both engines, read back from the PDF with
// poppler-utils.
#include <filesystem>

#include "Forms.hpp"
#include "ReportFixtures.hpp"
#include "Zelqrjpg.hpp"

using namespace ZelPlatform;

namespace {

using namespace QuickRpt;
using ReportTests::FindWord;
using ReportTests::Near;
using ReportTests::PixelAt;
using ReportTests::ReadPdfImages;
using ReportTests::ReadPdfWords;
using Zelqrjpg::TQRDBJPEGImage;

// Report units are 96 to the inch and PDF points 72, so 130 units become 97.5 points.
constexpr double kPoints = 72.0 / 96.0;

// A photograph of one colour (exact at its centre), shaded across and down, with some noise, as JPEG data from the
// reference tool.
std::string Photo(unsigned rgb, int width = 160, int height = 120) {
  TestSupport::Image image;
  image.width = width;
  image.height = height;
  // The seed depends on the colour alone, so a call with the same arguments yields the same pixels
  // in each run; unsigned overflow wraps and is harmless here.
  unsigned seed = rgb * 2654435761u + 7;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int shift = 16; shift >= 0; shift -= 8) {
        seed = seed * 1103515245u + 12345u;
        // Red follows the column, blue the row: hundreds of colours, as in a photograph.
        const int shade = shift == 16 ? (x - width / 2) * 40 / width : shift == 0 ? (y - height / 2) * 40 / height : 0;
        // At the default size red shifts from -20 at column 0 through 0 at column 80 to 19 at
        // column 159. The noise adds -4 to 4, so the centre stays within 4 of the requested colour
        // before compression.
        const int v = static_cast<int>((rgb >> shift) & 0xFF) + shade + static_cast<int>((seed >> 24) % 9) - 4;
        image.pixels.push_back(static_cast<std::uint8_t>(std::clamp(v, 0, 255)));
      }
  const auto jpeg = TestSupport::Cjpeg(image, "-quality 90");
  return std::string(jpeg.begin(), jpeg.end());
}

// Record ids count from 1 and this array from 0: record 1 takes entry 0, and a sixth record would
// take entry 0 again.
constexpr unsigned kColours[] = {0xE02020, 0x20C040, 0x2040E0, 0xE0C020, 0x9020C0};

class QRDBJPEGImageTest : public ReportTests::ReportTest, public ::testing::WithParamInterface<DbTest::EngineKind> {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    if (GetParam() == DbTest::EngineKind::PostgreSQL && !DbTest::ServerNamed()) GTEST_SKIP() << DbTest::kNoServer;
    engine = GetParam();
  }
  // Records 1..n, each with the photo of its colour (none for the ids in `nulls`); a detail band
  // of `bandHeight` with the image at (20, 10), 160 x 120, and a summary label.
  void MakeReport(int rows, int bandHeight = 140, std::vector<int> nulls = {}) {
    MakeTable(rows);
    const auto db = Oracle();
    for (int i = 1; i <= rows; ++i)
      if (std::find(nulls.begin(), nulls.end(), i) == nulls.end())
        db->SetBytes("items", "photo", i, Photo(kColours[(i - 1) % 5]));
    OpenTable();
    detail = AddBand(rbDetail, bandHeight);
    image = new TQRDBJPEGImage(report.get());
    image->SetParent(detail);
    image->SetBounds(20, 10, 160, 120);
    image->SetDataSet(table.get());
    image->SetDataField("photo");
    AddLabel(AddBand(rbSummary, 20), "SUMMARY");
  }
  // The colour at the centre of record `index`'s image (from 0) on page 1 rendered at 96 dpi.
  unsigned ImageCentre(const TestSupport::Image& page, int index) const {
    return PixelAt(page, 38 + 20 + 80, 38 + index * detail->Height() + 10 + 60);
  }
  std::string Message(const std::function<void()>& call) {
    try {
      call();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no exception";
  }

  // Both pointers are borrowed from the report. StartCase destroys that report, so they are stale
  // until MakeReport sets them again.
  TQRBand* detail = nullptr;
  TQRDBJPEGImage* image = nullptr;
};

TEST_P(QRDBJPEGImageTest, EachRecordPrintsItsOwnImageAsJpegData) {
  MakeReport(5);
  report->Print();
  const auto images = ReadPdfImages(Pdf());
  ASSERT_EQ(images.size(), 5u);
  for (const auto& i : images) {
    EXPECT_EQ(i.encoding, "jpeg");
    EXPECT_EQ(i.width, 160);
    EXPECT_EQ(i.height, 120);
  }
  const auto page = ReportTests::RenderPdfPage(Pdf(), 1, 96);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(Near(ImageCentre(page, i), kColours[i], 24)) << std::hex << ImageCentre(page, i);
  }
}

// A stretched photograph larger than its element is decoded only as large as it is printed: the
// codec's smallest scale not below the element's printed size (2/8 of 640 x 480 for 160 x 120).
// Not stretched, it is printed (and cut) at its own size, decoded whole.
TEST_P(QRDBJPEGImageTest, AStretchedPhotographIsDecodedAtTheScaleItIsPrintedAt) {
  for (const bool stretch : {true, false}) {
    SCOPED_TRACE(stretch ? "stretched" : "not stretched");
    StartCase(stretch ? "stretched" : "plain");
    MakeReport(2);
    for (int i = 1; i <= 2; ++i) Oracle()->SetBytes("items", "photo", i, Photo(kColours[i - 1], 640, 480));
    table->Refresh();
    image->SetStretch(stretch);
    report->Print();
    const auto images = ReadPdfImages(Pdf());
    ASSERT_EQ(images.size(), 2u);
    // The 160 x 120 element (report units, 96 to the inch) covers 500 x 375 pixels of the 300 dpi
    // printer: 7/8 of 640 x 480 is the smallest scale that is not below that.
    for (const auto& i : images) {
      EXPECT_EQ(i.width, stretch ? 560 : 640);
      EXPECT_EQ(i.height, stretch ? 420 : 480);
    }
    const auto page = ReportTests::RenderPdfPage(Pdf(), 1, 96);
    for (int i = 0; i < 2 && stretch; ++i)
      EXPECT_TRUE(Near(ImageCentre(page, i), kColours[i], 24)) << std::hex << ImageCentre(page, i);
  }
}

TEST_P(QRDBJPEGImageTest, ANullBlobPrintsAnEmptyImageAndTheNextRecordItsOwn) {
  MakeReport(3, 140, {2});
  report->Print();
  EXPECT_EQ(ReadPdfImages(Pdf()).size(), 2u);
  const auto page = ReportTests::RenderPdfPage(Pdf(), 1, 96);
  EXPECT_TRUE(Near(ImageCentre(page, 0), kColours[0], 24));
  EXPECT_TRUE(Near(ImageCentre(page, 1), 0xFFFFFF, 4));
  EXPECT_TRUE(Near(ImageCentre(page, 2), kColours[2], 24));
}

TEST_P(QRDBJPEGImageTest, AutoStretchGrowsOnlyABandTooShortForTheElement) {
  struct Case {
    int bandHeight;
    bool autoStretch;
    int heightAfter;
  } cases[] = {{50, true, 130}, {200, true, 200}, {50, false, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bandHeight);
    StartCase(std::to_string(c.bandHeight) + (c.autoStretch ? "s" : ""));
    MakeReport(2, c.bandHeight);
    image->SetAutoStretch(c.autoStretch);
    report->Print();
    EXPECT_EQ(detail->Height(), c.heightAfter);
    // The summary follows the two records at the height the band has after each print.
    EXPECT_NEAR(FindWord(ReadPdfWords(Pdf(), 1), "SUMMARY").yMin, (38 + 2 * c.heightAfter) * kPoints, 2);
  }
}

TEST_P(QRDBJPEGImageTest, AStringFieldRaisesAtTheFirstPrintAndKeepsDataField) {
  MakeReport(2);
  image->SetDataField("name");
  EXPECT_EQ(Message([&] { report->Print(); }), "name is not a Blob Field");
  EXPECT_EQ(image->DataField(), "name");
  EXPECT_FALSE(Printers::Printer()->Printing());
  EXPECT_FALSE(std::filesystem::exists(Pdf()));
}

TEST_P(QRDBJPEGImageTest, AnUnknownFieldRaisesThePlatformsLookupError) {
  MakeReport(1);
  image->SetDataField("nosuch");
  const std::string expected = Message([&] { table->FieldByName("nosuch"); });
  EXPECT_NE(expected, "no exception");
  EXPECT_THROW(report->Print(), DB::EDatabaseError);
  EXPECT_EQ(Message([&] { report->Print(); }), expected);
}

TEST_P(QRDBJPEGImageTest, WithoutADataSetTheElementPrintsEmpty) {
  MakeReport(2);
  image->SetDataSet(nullptr);
  report->Print();
  EXPECT_TRUE(ReadPdfImages(Pdf()).empty());
  EXPECT_EQ(image->Picture()->Graphic(), nullptr);
}

TEST_P(QRDBJPEGImageTest, RemovingTheAssignedDecompressorFallsBackToTheSharedOne) {
  MakeReport(2);
  auto* own = new Zeljpeg::TJPEGFileDecompressor(nullptr);
  image->SetJPEGDecompressor(own);
  EXPECT_EQ(image->GetJPEGDecompressor(), own);
  delete own;
  EXPECT_EQ(image->JPEGDecompressor(), nullptr);
  Zeljpeg::TJPEGFileDecompressor* shared = image->GetJPEGDecompressor();
  EXPECT_EQ(shared, Zelqrjpg::SharedQRDecompressor);
  EXPECT_EQ(shared->Owner(), Forms::Application());
  report->Print();
  EXPECT_EQ(ReadPdfImages(Pdf()).size(), 2u);
  // Removing the data set clears it the same way.
  table.reset();
  EXPECT_EQ(image->DataSet(), nullptr);
}

TEST_P(QRDBJPEGImageTest, ADamagedJpegRaisesTheCodecsMessageWithNothingLeftOpen) {
  MakeReport(3);
  {
    std::string damaged = Photo(0x808080);
    damaged.resize(damaged.size() / 3);  // the scan stops early: a warning; the header broken: an error
    damaged[0] = 'X';
    Oracle()->SetBytes("items", "photo", 2, damaged);
    TestSupport::WriteFile(dir.File("damaged.jpg"), std::string(damaged));
  }
  table->Refresh();
  std::string djpeg;
  TestSupport::Run("djpeg " + TestSupport::ShellQuote(dir.File("damaged.jpg")) + " 2>&1 >/dev/null", &djpeg);
  EXPECT_EQ(Message([&] { report->Print(); }) + "\n", djpeg);
  EXPECT_NE(image->Picture()->Graphic(), nullptr);  // the first record's image is kept
  EXPECT_FALSE(Printers::Printer()->Printing());
  EXPECT_FALSE(std::filesystem::exists(Pdf()));
  // The shared decompressor serves the next report: the damaged record is mended and all print.
  Oracle()->SetBytes("items", "photo", 2, Photo(kColours[1]));
  table->Refresh();
  report->Print();
  EXPECT_EQ(ReadPdfImages(Pdf()).size(), 3u);
}

TEST(QRDBJPEGImageClass, PublishesTheImagesPropertiesThenItsOwnInOrder) {
  const auto properties = TQRDBJPEGImage::StaticClassInfo()->AllProperties();
  std::vector<std::string> names;
  for (const auto* p : properties) names.push_back(p->Name);
  ASSERT_GE(names.size(), 5u);
  // AutoOrient is an addition, after the element's own properties.
  EXPECT_EQ(std::vector<std::string>(names.end() - 5, names.end()),
            (std::vector<std::string>{"DataSet", "DataField", "AutoStretch", "JPEGDecompressor", "AutoOrient"}));
  EXPECT_NE(std::find(names.begin(), names.end(), "Picture"), names.end());
  TQRDBJPEGImage element(nullptr);
  EXPECT_EQ(element.DataSet(), nullptr);
  EXPECT_EQ(element.DataField(), "");
  EXPECT_FALSE(element.AutoStretch());
  EXPECT_EQ(element.JPEGDecompressor(), nullptr);
  EXPECT_FALSE(element.AutoOrient());
}

}  // namespace

namespace {

TEST_P(QRDBJPEGImageTest, AReportOnAFormIsWrittenAndReadWithItsTableAndPrints) {
  MakeReport(3);
  report.reset();
  table.reset();
  std::string text;
  {
    Forms::TForm form(nullptr);
    form.SetName("ReportForm");
    auto* items = new DB::TTable(&form);
    items->SetName("Items");
    items->SetDatabaseName(Database());
    items->SetTableName("items");
    auto* sales = new TQuickRep(&form);
    sales->SetName("Sales");
    sales->SetParent(&form);
    sales->SetDataSet(items);
    auto* band = new TQRBand(&form);
    band->SetName("Detail");
    band->SetParent(sales);
    band->SetBandType(rbDetail);
    band->SetHeight(50);
    auto* photo = new TQRDBJPEGImage(&form);
    photo->SetName("Photo");
    photo->SetParent(band);
    photo->SetBounds(20, 10, 160, 120);
    photo->SetDataSet(items);
    photo->SetDataField("photo");
    photo->SetAutoStretch(true);
    text = form.FormText();
  }
  EXPECT_NE(text.find("DataField = 'photo'"), std::string::npos) << text;
  EXPECT_NE(text.find("AutoStretch = True"), std::string::npos) << text;

  Forms::TForm form(nullptr);
  form.ReadForm(text);
  auto* sales = dynamic_cast<TQuickRep*>(form.FindComponent("Sales"));
  auto* photo = dynamic_cast<TQRDBJPEGImage*>(form.FindComponent("Photo"));
  ASSERT_NE(sales, nullptr);
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(photo->DataSet(), form.FindComponent("Items"));
  EXPECT_EQ(photo->Parent(), form.FindComponent("Detail"));
  sales->Print();
  EXPECT_EQ(ReadPdfImages(Pdf()).size(), 3u);
  EXPECT_EQ(photo->ParentBand()->Height(), 130);  // stretched to the element's bottom
}

}  // namespace

namespace {

TEST_P(QRDBJPEGImageTest, AutoOrientLoadsThePhotographUpright) {
  MakeReport(1);
  // The record's photograph with the smallest EXIF block saying "a quarter turn clockwise".
  std::string photo = Photo(kColours[0]);
  const std::string exif("Exif\0\0II*\0\10\0\0\0\1\0\x12\x01\3\0\1\0\0\0\6\0\0\0\0\0\0\0", 32);
  photo.insert(2, std::string("\xFF\xE1\0\x22", 4) + exif);
  table.reset();
  Oracle()->SetBytes("items", "photo", 1, photo);
  image->SetDataSet(OpenTable());
  image->LoadPicture();
  EXPECT_EQ(image->Picture()->Width(), 160) << "as stored by default";
  image->SetAutoOrient(true);
  image->LoadPicture();
  EXPECT_EQ(image->Picture()->Width(), 120);
  EXPECT_EQ(image->Picture()->Height(), 160);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Engines, QRDBJPEGImageTest, DbTest::BothEngines(), DbTest::EngineName);
