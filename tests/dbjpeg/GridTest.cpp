// TDBJPEGImage in a data-control grid: every panel painted as a copy shows its own record's image,
// panels past the last record are blank, the control's own picture and codec settings are back
// afterwards; without AutoDisplay copies paint nothing.
#include <gtest/gtest.h>

#include "DBCGrids.hpp"
#include "DbJpegFixture.hpp"

using namespace ZelPlatform;

using namespace DbJpegTest;
using Zeldbjpg::TDBJPEGImage;

namespace {

constexpr int kPanelWidth = 48, kPanelHeight = 32;

// The part of an image at (x, y) of `width` x `height`.
Image Region(const Image& image, int x, int y, int width, int height) {
  Image part;
  part.width = width;
  part.height = height;
  for (int row = y; row < y + height; ++row) {
    const auto from = image.pixels.begin() + 3 * (static_cast<long>(row) * image.width + x);
    part.pixels.insert(part.pixels.end(), from, from + 3 * width);
  }
  return part;
}

bool OneColour(const Image& image) {
  for (std::size_t i = 3; i < image.pixels.size(); ++i)
    if (image.pixels[i] != image.pixels[i % 3]) return false;
  return true;
}

class GridTest : public DBJPEGImageTest {
 protected:
  // A 2 x 2 grid over the photos, with the image on its panel filling it.
  void MakeGrid() {
    Bind();
    Grid = new DBCGrids::TDBCtrlGrid(Owner.get());
    Grid->SetColCount(2);
    Grid->SetRowCount(2);
    Grid->SetPanelWidth(kPanelWidth);
    Grid->SetPanelHeight(kPanelHeight);
    Grid->SetDataSource(Source);
    Control->SetParent(Grid);
    Control->SetBounds(0, 0, kPanelWidth, kPanelHeight);
  }
  // The grid painted into a bitmap, as RGB pixels.
  Image Painted() {
    Graphics::TBitmap bitmap;
    GraphicsTest::FillBitmap(bitmap, Grid->Width(), Grid->Height(), Graphics::clWhite);
    Grid->PaintTo(bitmap.Canvas()->Handle(), 0, 0);
    return GraphicsTest::PixelsOf(bitmap);
  }
  Image Panel(const Image& painted, int index) {
    const Graphics::TRect r = Grid->PanelRect(index);
    return Region(painted, r.Left, r.Top, kPanelWidth, kPanelHeight);
  }

  DBCGrids::TDBCtrlGrid* Grid = nullptr;
};

}  // namespace

TEST_P(GridTest, EveryPanelShowsItsOwnRecordsImageAndTheControlKeepsItsOwn) {
  const Bytes photos[] = {Jpeg(1), Jpeg(2), Jpeg(3)};
  MakePhotos({photos[0], photos[1], photos[2]});
  MakeGrid();
  int reports = 0;
  AssignDecompressor()->OnProgressReport = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { ++reports; });
  Table->Open();
  Table->Next();  // the second record is current: its panel holds the live control
  const int loaded = reports;
  Graphics::TGraphic* own = Control->Picture()->Graphic();
  const Image ownPixels = Shown(Control->Picture());

  const Image painted = Painted();
  for (int record = 0; record < 3; ++record) {
    SCOPED_TRACE(record);
    EXPECT_TRUE(Panel(painted, record).pixels == Decoded(photos[record]).pixels);
  }
  EXPECT_TRUE(OneColour(Panel(painted, 3))) << "the panel past the last record is blank";
  EXPECT_EQ(reports, loaded) << "copies raise no progress events";
  EXPECT_EQ(Table->RecNo(), 2);
  EXPECT_TRUE(Shown(Control->Picture()).pixels == ownPixels.pixels) << "the control's own picture is back";
  EXPECT_NE(own, nullptr);
  Control->LoadPicture();
  EXPECT_EQ(reports, loaded) << "and counts as loaded";

  // A pasted picture not yet posted survives the copies too; the progress handler is back.
  Table->Next();
  EXPECT_GT(reports, loaded);
  Graphics::TBitmap pasted;
  GraphicsTest::FillBitmap(pasted, kPanelWidth, kPanelHeight, Graphics::clRed);
  Control->Picture()->Assign(&pasted);
  const Image again = Painted();
  EXPECT_TRUE(Panel(again, 2).pixels == GraphicsTest::PixelsOf(pasted).pixels);
  EXPECT_TRUE(Panel(again, 0).pixels == Decoded(photos[0]).pixels);
  EXPECT_EQ(Table->State(), DB::dsEdit);
  Table->Cancel();
}

TEST_P(GridTest, WithoutAutoDisplayCopiesPaintNothing) {
  const Bytes photos[] = {Jpeg(1), Jpeg(2)};
  MakePhotos({photos[0], photos[1]});
  MakeGrid();
  Control->SetAutoDisplay(false);
  Table->Open();
  Control->LoadPicture();
  const Image painted = Painted();
  EXPECT_TRUE(Panel(painted, 0).pixels == Decoded(photos[0]).pixels) << "the live control shows what it loaded";
  EXPECT_TRUE(OneColour(Panel(painted, 1)));
  EXPECT_TRUE(Panel(painted, 1).pixels == Panel(painted, 3).pixels) << "like a panel without a record";
}

TEST_P(GridTest, ANullImageShowsABlankRectangleTheSizeOfTheControl) {
  MakePhotos({Jpeg(1), std::nullopt});
  MakeGrid();
  Control->SetBounds(4, 4, 20, 10);
  Table->Open();
  const Image panel = Panel(Painted(), 1);
  // The control's rectangle is filled with the canvas's brush (white), the rest is the panel's
  // colour (the grid's, silver).
  const Image inside = Region(panel, 4, 4, 20, 10);
  EXPECT_TRUE(OneColour(inside));
  EXPECT_EQ(Region(inside, 0, 0, 1, 1).pixels, (Bytes{255, 255, 255}));
  EXPECT_EQ(Region(panel, 3, 3, 1, 1).pixels, (Bytes{192, 192, 192}));
  EXPECT_EQ(Region(panel, 24, 14, 1, 1).pixels, (Bytes{192, 192, 192}));
}

TEST_P(GridTest, ACopyThatFailsToLoadRaisesAndLeavesTheControlAsItWas) {
  const Bytes first = Jpeg(1), third = Jpeg(3);
  MakePhotos({first, Bytes{'h', 'e', 'l', 'l', 'o'}, third});
  MakeGrid();
  int reports = 0;
  auto* decompressor = AssignDecompressor();
  const auto counter = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { ++reports; });
  decompressor->OnProgressReport = counter;
  Table->Open();
  const Image own = Shown(Control->Picture());
  EXPECT_THROW(Painted(), SysUtils::Exception);
  EXPECT_TRUE(Shown(Control->Picture()).pixels == own.pixels) << "the control's own picture is back";
  EXPECT_TRUE(decompressor->OnProgressReport == counter) << "and so is the progress handler";
  EXPECT_EQ(Table->RecNo(), 1);
  // With the record mended, the next paint finds the control and the decompressor ready.
  Raw->SetBytes("photos", "image", 2, std::string(third.begin(), third.end()));
  Table->Refresh();
  const Image painted = Painted();
  EXPECT_TRUE(Panel(painted, 1).pixels == Decoded(third).pixels);
  EXPECT_TRUE(Panel(painted, 2).pixels == Decoded(third).pixels);
}

INSTANTIATE_TEST_SUITE_P(Engines, GridTest, DbTest::BothEngines(), DbTest::EngineName);
