// A form of a table, a data source, codec components and a data-control grid holding a
// TDBJPEGImage, read from its text: it works (each panel shows its record, a paste is posted through
// the compressor the text names) and is written back unchanged.
#include <gtest/gtest.h>

#include <string>

#include "Clipbrd.hpp"
#include "DBCGrids.hpp"
#include "DbJpegFixture.hpp"
#include "Forms.hpp"

using namespace ZelPlatform;

using namespace DbJpegTest;
using Zeldbjpg::TDBJPEGImage;

namespace {

// The form; @DATABASE@ stands for the DatabaseName of the engine under test.
const char* const kFormText = R"(object PhotoForm: TForm
  Left = 0
  Top = 0
  Width = 140
  Height = 100
  Caption = 'Photos'
  ClientHeight = 100
  ClientWidth = 140
  object Photos: TTable
    DatabaseName = '@DATABASE@'
    TableName = 'photos'
  end
  object PhotoSource: TDataSource
    DataSet = Photos
  end
  object Decompressor: TJPEGFileDecompressor
    Trace_Level = 0
    GrayScaleOutput = False
  end
  object Compressor: TJPEGFileCompressor
    Trace_Level = 0
    GrayscaleOutput = False
    Comment = ''
    Quality = 40
    InputGamma = 1.0
    ProgressiveJPEG = False
    DCTMethod = JDCT_ISLOW
    OptimizeCoding = False
    RestartInterval = 0
    RestartInRows = 0
    SmoothingFactor = 0
    WriteJFIFHeader = True
    DensityUnit = 0
    X_Density = 1
    Y_Density = 1
  end
  object Grid: TDBCtrlGrid
    Left = 0
    Top = 0
    Width = 96
    Height = 64
    ColCount = 2
    DataSource = PhotoSource
    PanelHeight = 32
    PanelWidth = 48
    RowCount = 2
    object Photo: TDBJPEGImage
      Left = 0
      Top = 0
      Width = 48
      Height = 32
      DataField = 'image'
      DataSource = PhotoSource
      ReadOnly = False
      JPEGCompressor = Compressor
      JPEGDecompressor = Decompressor
    end
  end
end
)";

// Only the first occurrence is replaced, and a text without `what` comes back unchanged.
std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  const std::size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// A suite name of its own lets these cases be instantiated here, apart from those that run under
// DBJPEGImageTest.
class FormTest : public DBJPEGImageTest {};

}  // namespace

TEST_P(FormTest, AFormWithAGridOfImagesIsReadWorksAndIsWrittenBackUnchanged) {
  const Bytes photos[] = {Jpeg(1), Jpeg(2), Jpeg(3)};
  MakePhotos({photos[0], photos[1], photos[2]});
  // The filled-in text is both the input of ReadForm and the expected result of FormText, so it
  // has to match what the form writes character for character.
  const std::string text = Replaced(kFormText, "@DATABASE@", Database);
  // Owner frees the form in TearDown. Bind is not called here, so the fixture's Table, Source and
  // Control stay null and the components are looked up by name instead.
  auto* form = new Forms::TForm(Owner.get());
  form->ReadForm(text);

  auto* table = Classes::As<DB::TTable>(form->FindComponent("Photos"));
  auto* grid = Classes::As<DBCGrids::TDBCtrlGrid>(form->FindComponent("Grid"));
  auto* photo = Classes::As<TDBJPEGImage>(form->FindComponent("Photo"));
  // An assertion that ends the test, because the following lines dereference photo.
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(photo->Parent(), grid->Panel()) << "the image sits on the grid's panel";
  EXPECT_EQ(photo->JPEGDecompressor(), form->FindComponent("Decompressor"));
  EXPECT_EQ(photo->JPEGCompressor(), form->FindComponent("Compressor"));
  EXPECT_EQ(form->FormText(), text) << "written back unchanged";

  table->Open();
  // The comparison is exact, sample for sample, with what djpeg makes of the same bytes.
  EXPECT_TRUE(Shown(photo->Picture()).pixels == Decoded(photos[0]).pixels);
  {
    Graphics::TBitmap painted;
    GraphicsTest::FillBitmap(painted, grid->Width(), grid->Height(), Graphics::clWhite);
    grid->PaintTo(painted.Canvas()->Handle(), 0, 0);
    const Image pixels = GraphicsTest::PixelsOf(painted);
    // The 2 x 2 grid has four panels but the table three records, so only panels 0 to 2 are
    // compared.
    for (int record = 0; record < 3; ++record) {
      SCOPED_TRACE(record);
      const Graphics::TRect r = grid->PanelRect(record);
      Image panel;
      panel.width = 48;
      panel.height = 32;
      for (int y = r.Top; y < r.Top + 32; ++y) {
        // Three bytes per pixel, rows stored one after another. In the 96 pixel wide bitmap a
        // panel at Left 48, Top 32 starts at 3 * (32 * 96 + 48) = 9360. Each pass appends one row
        // of 144 bytes, 4608 for the whole panel, the size of a decoded photo.
        const auto from = pixels.pixels.begin() + 3 * (static_cast<long>(y) * pixels.width + r.Left);
        panel.pixels.insert(panel.pixels.end(), from, from + 3 * 48);
      }
      EXPECT_TRUE(panel.pixels == Decoded(photos[record]).pixels);
    }
  }

  // A paste is posted through the compressor the form names, at its quality.
  Graphics::TPicture pasted;
  // The copy is taken while the first record is current, before Last moves on, so the third record
  // receives the first photo's picture and not its own again.
  pasted.Assign(photo->Picture());
  Clipbrd::Clipboard()->Assign(&pasted);
  table->Last();
  photo->PasteFromClipboard();
  // The expected bytes are encoded before Post, while the control still holds the pasted pixels.
  // Encoding at quality 40 loses detail, so a picture decoded from the stored JPEG would not be a
  // sure source for the same bytes.
  Classes::TMemoryStream expected;
  Classes::As<Zeljpeg::TJPEGFileCompressor>(form->FindComponent("Compressor"))
      ->SavePictureToStream(photo->Picture(), &expected);
  table->Post();
  // Read through Raw and not through the form's table, so the check sees what reached the
  // database; key 3 is the last of the rows MakePhotos inserted.
  const std::string stored = StoredImage(3);
  EXPECT_TRUE(Bytes(stored.begin(), stored.end()) == GraphicsTest::StreamBytes(expected));
  // Closed again, as the table was when the text was first compared.
  table->Close();
  EXPECT_EQ(form->FormText(), text) << "still the same text after use";
}

INSTANTIATE_TEST_SUITE_P(Engines, FormTest, DbTest::BothEngines(), DbTest::EngineName);
