// The catalogue form in the test's own process, without windows: its text wires the buttons and the
// navigator to the form's handlers; moving, printing, the clipboard and the two-click delete.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "CatalogueFixture.hpp"
#include "Clipbrd.hpp"
#include "StdCtrls.hpp"

using namespace ZelPlatform;

namespace CatalogueTest {
namespace {

using TestSupport::ShellQuote;

// The picture the large image holds, as RGB samples.
Image PhotoPicture(Zelcatalog::TCatalogueForm& form) {
  Graphics::TBitmap* bitmap = form.Photo()->Picture()->Bitmap();
  Image image;
  image.width = bitmap->Width();
  image.height = bitmap->Height();
  // BitmapRgb gives rows top first, as the PNM decoded by StoredImage has them, so Compare can
  // take the two as they are.
  const std::vector<unsigned char> rgb = x11test::BitmapRgb(*bitmap);
  image.pixels.assign(rgb.begin(), rgb.end());
  return image;
}

// Counts over a connection other than the form's, so an edit the form has not posted yet does not
// show up here.
long long Records(const std::string& database) { return std::stoll(Sql(database, "SELECT count(*) FROM photos")); }

TEST(CatalogueForm, TheNavigatorMovesTheLargeImageAndSaysWhere) {
  // The three sizes differ, so a form left at the wrong record makes Compare throw for unequal
  // sizes; a max of 0 further asks that the form decodes to the very samples djpeg gives.
  Catalogue catalogue("move.db", {{90, 60}, {70, 50}, {40, 30}});
  LocalForm local(catalogue.Database);
  EXPECT_EQ(Compare(PhotoPicture(*local.Form), StoredImage(catalogue.Database, 1)).max, 0);
  NavigatorOf(*local.Form).BtnClick(DBCtrls::nbNext);
  EXPECT_EQ(Compare(PhotoPicture(*local.Form), StoredImage(catalogue.Database, 2)).max, 0);
  EXPECT_EQ(local.Form->StatusText(), "photo-2.jpg (2 of 3)");
  NavigatorOf(*local.Form).BtnClick(DBCtrls::nbLast);
  EXPECT_EQ(local.Form->StatusText(), "photo-3.jpg (3 of 3)");
}

// The grid's panel of the current record holds its image only as large as the panel paints it;
// the large image holds it whole.
TEST(CatalogueForm, TheGridsPanelHoldsTheCurrentImageAtThePanelsScale) {
  Catalogue catalogue("panel.db", {{800, 600}, {400, 300}});
  LocalForm local(catalogue.Database);
  auto* grid = local.Form->Control<Zeldbjpg::TDBJPEGImage>("GridPhoto");
  // The image's smallest eighth that covers the 146 x 110 pixels it is painted at: 2/8, 3/8.
  const struct {
    int width, panelWidth, panelHeight;
  } records[] = {{800, 200, 150}, {400, 150, 113}};
  // For 800 x 600 one eighth is 100 x 75, too small, and two eighths are 200 x 150. For 400 x 300
  // two eighths are again 100 x 75, so three are taken: 150 x 112.5, with the height rounded up to
  // 113. The rows must stand in the order of the records, because the click at the end of a round
  // leads to the next one.
  for (const auto& r : records) {
    SCOPED_TRACE(r.width);
    EXPECT_EQ(local.Form->Photo()->Picture()->Width(), r.width);
    EXPECT_EQ(grid->Picture()->Width(), r.panelWidth);
    EXPECT_EQ(grid->Picture()->Height(), r.panelHeight);
    NavigatorOf(*local.Form).BtnClick(DBCtrls::nbNext);
  }
}

// Another program adds a record while the form is at the last one: after Refresh, Next and Last
// are enabled and reach it.
TEST(CatalogueForm, RefreshEnablesNextAndLastForARecordAddedByAnotherProgram) {
  Catalogue catalogue("refresh.db", {{90, 60}, {70, 50}});
  LocalForm local(catalogue.Database);
  DBCtrls::TDBNavigator& navigator = NavigatorOf(*local.Form);
  navigator.BtnClick(DBCtrls::nbLast);
  EXPECT_FALSE(navigator.Buttons(DBCtrls::nbNext)->Enabled());
  // Copies the first record's image under a new name, past the form's back. The form is at record
  // 2 with Next disabled, and the Refresh below has to find the third.
  Sql(catalogue.Database, "INSERT INTO photos (name, image) SELECT 'added.jpg', image FROM photos WHERE id = 1");
  navigator.BtnClick(DBCtrls::nbRefresh);
  EXPECT_EQ(local.Form->StatusText(), "Refreshed: photo-2.jpg (2 of 3)");
  EXPECT_TRUE(navigator.Buttons(DBCtrls::nbNext)->Enabled());
  EXPECT_TRUE(navigator.Buttons(DBCtrls::nbLast)->Enabled());
  navigator.BtnClick(DBCtrls::nbLast);
  EXPECT_EQ(local.Form->StatusText(), "added.jpg (3 of 3)");
  EXPECT_FALSE(navigator.Buttons(DBCtrls::nbNext)->Enabled());
  // At the last record still, with nothing past it: Next stays disabled after another Refresh.
  navigator.BtnClick(DBCtrls::nbRefresh);
  // Guards the opposite case: a Refresh that simply enabled Next would pass the checks above and
  // fail here.
  EXPECT_FALSE(navigator.Buttons(DBCtrls::nbNext)->Enabled());
}

TEST(CatalogueForm, PrintWritesTheReportAndKeepsTheCurrentRecord) {
  Catalogue catalogue("print.db", {{90, 60}, {70, 50}, {40, 30}});
  LocalForm local(catalogue.Database);
  // Printing starts from the middle record: a report that went through the table and left the form
  // at the first or last one would be caught by the checks of CurrentId and the picture below.
  NavigatorOf(*local.Form).BtnClick(DBCtrls::nbNext);
  local.Form->Control<StdCtrls::TButton>("PrintButton")->Click();  // wired by the text's OnClick
  const std::string pdf = local.ReportFile;
  EXPECT_EQ(local.Form->StatusText(), "Report of 3 records printed to " + pdf);
  std::string info;
  ASSERT_EQ(TestSupport::Run("pdfinfo " + ShellQuote(pdf), &info), 0);
  // The line break pins the end of the title, so anything printed after the name would fail.
  EXPECT_NE(info.find(catalogue.Name + "\n"), std::string::npos) << info;  // the title
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  std::string images;
  // pdfimages lists one image a line with its encoding; three lines with "jpeg" show that the
  // photographs are in the report as JPEG data.
  TestSupport::Run("pdfimages -list " + ShellQuote(pdf) + " | grep -c jpeg", &images);
  EXPECT_EQ(images, "3\n");
  EXPECT_EQ(local.Catalogue->CurrentId(), 2);
  EXPECT_EQ(Compare(PhotoPicture(*local.Form), StoredImage(catalogue.Database, 2)).max, 0);
  // No temporary file is left beside it.
  int files = 0;
  // The photographs the fixture wrote lie in the same folder, so .jpg files are left out. This
  // count has to come before zeljpeg writes its own report there, which would be one file more.
  for (const auto& entry : std::filesystem::directory_iterator(catalogue.Dir.Path()))
    files += entry.path().extension() != ".jpg";
  EXPECT_EQ(files, OnServer() ? 0 : 2) << "the database file and the report beside it";
  // The mode of zeljpeg report's file: 0666 less the umask.
  const std::string byZeljpeg = catalogue.Dir.File("zeljpeg.pdf");
  ASSERT_EQ(TestSupport::Run(ShellQuote(ZELJPEG_PROGRAM) + " report " + ShellQuote(catalogue.Database) +
                             " photos " + ShellQuote(byZeljpeg) + " --quiet"),
            0);
  struct stat printed {}, reported {};
  ASSERT_EQ(::stat(pdf.c_str(), &printed), 0);
  ASSERT_EQ(::stat(byZeljpeg.c_str(), &reported), 0);
  // The umask can be read only by setting it, so it is set to 0 and put back at once. With a umask
  // of 022 the expected mode is 0644; the 07777 below strips the file type from st_mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(printed.st_mode & 07777, 0666u & ~mask);
  EXPECT_EQ(printed.st_mode & 07777, reported.st_mode & 07777);
  std::filesystem::remove(byZeljpeg);

  // While a record is edited the report would post it: refused.
  local.Form->Control<StdCtrls::TButton>("CutButton")->Click();
  // The earlier report goes first, so that the check at the end proves the refused print wrote
  // nothing.
  std::filesystem::remove(pdf);
  local.Form->PrintClick(nullptr);
  EXPECT_EQ(local.Form->StatusText(), "Print failed: the record is being edited: post or cancel it first");
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST(CatalogueForm, PastedAndPostedPictureIsStoredAsJpegAndCutClearsTheField) {
  Catalogue catalogue("paste.db", {{90, 60}, {70, 50}});
  LocalForm local(catalogue.Database);
  // 120 x 80 differs from record 1's 90 x 60, so if the old image were still stored, Compare would
  // throw.
  const Image pasted = TestSupport::MakePhotoLike(120, 80, 3, 77);
  Graphics::TPicture picture;
  // The lambda runs before LoadFromFile is entered, so the BMP is written by the time its path is
  // used. BMP keeps the samples unchanged, which the exact comparison below depends on.
  picture.LoadFromFile([&] {
    const std::string file = catalogue.Dir.File("pasted.ppm");
    TestSupport::WriteFile(file, TestSupport::EncodePnm(pasted));
    const std::string bmp = catalogue.Dir.File("pasted.bmp");
    TestSupport::Run("ppmtobmp " + ShellQuote(file) + " >" + ShellQuote(bmp) + " 2>/dev/null");
    return bmp;
  }());
  Clipbrd::Clipboard()->Assign(&picture);
  local.Form->Control<StdCtrls::TButton>("PasteButton")->Click();
  EXPECT_EQ(local.Form->StatusText(), "Pasted into photo-1.jpg: post to keep it, cancel to drop it");
  NavigatorOf(*local.Form).BtnClick(DBCtrls::nbPost);
  EXPECT_EQ(local.Form->StatusText(), "Posted: photo-1.jpg (1 of 2)");
  // The shared compressor's settings are the codec's defaults, those of cjpeg.
  const Image reference = TestSupport::DecodePnm(TestSupport::Djpeg(TestSupport::Cjpeg(pasted), "-pnm"));
  // Equality to the last sample holds only if the posted picture went through the same compression
  // as cjpeg's; another quality would show as a difference.
  EXPECT_EQ(Compare(StoredImage(catalogue.Database, 1), reference).max, 0);

  NavigatorOf(*local.Form).BtnClick(DBCtrls::nbNext);
  local.Form->CutClick(nullptr);
  // Cut only changes the record being edited; the post writes it. The -1 then stands for NULL, not
  // for an image of no bytes.
  NavigatorOf(*local.Form).BtnClick(DBCtrls::nbPost);
  EXPECT_EQ(StoredSize(catalogue.Database, 2), -1);
  // The clipboard is shared by the tests of this process, so the picture must not stay for a later
  // one.
  Clipbrd::Clipboard()->Clear();
}

TEST(CatalogueForm, AnEmptyCatalogueTakesANewRecordFromTheClipboard) {
  Catalogue catalogue("new.db", {{40, 30}});
  // Also starts the keys at 1 again, which the StoredImage call for record 1 at the end relies on.
  EmptyPhotos(catalogue.Database);
  LocalForm local(catalogue.Database);
  EXPECT_EQ(local.Form->StatusText(), "0 records in photos");
  // Tried before anything is assigned to the clipboard here: the refusal has to name the absent
  // record, not an absent picture.
  local.Form->PasteClick(nullptr);
  EXPECT_EQ(local.Form->StatusText(),
            "Paste failed: the catalogue has no records; insert one with the navigator first");
  NavigatorOf(*local.Form).BtnClick(DBCtrls::nbInsert);
  EXPECT_EQ(local.Form->StatusText(), "New record: paste a picture, then post");
  const Image pasted = TestSupport::MakePhotoLike(64, 48, 3, 5);
  Graphics::TBitmap bitmap;
  bitmap.SetWidth(pasted.width);
  bitmap.SetHeight(pasted.height);
  for (int y = 0; y < pasted.height; ++y)
    for (int x = 0; x < pasted.width; ++x) {
      const auto* p = &pasted.pixels[(static_cast<std::size_t>(y) * pasted.width + x) * 3];
      // A TColor has red in its lowest byte: samples 10, 20, 30 give 10 + 20 * 256 + 30 * 65536 =
      // 0x1E140A. Swapping red and blue here would make the final comparison fail.
      bitmap.Canvas()->SetPixels(x, y, static_cast<Graphics::TColor>(p[0] | p[1] << 8 | p[2] << 16));
    }
  Clipbrd::Clipboard()->Assign(&bitmap);
  local.Form->PasteClick(nullptr);
  EXPECT_EQ(local.Form->StatusText(), "Pasted into the new record: post to keep it, cancel to drop it");
  NavigatorOf(*local.Form).BtnClick(DBCtrls::nbPost);
  EXPECT_EQ(Records(catalogue.Database), 1);
  // The record was given no name, so the status line falls back to its key.
  EXPECT_EQ(local.Form->StatusText(), "Posted: record 1 (1 of 1)");
  const Image reference = TestSupport::DecodePnm(TestSupport::Djpeg(TestSupport::Cjpeg(pasted), "-pnm"));
  EXPECT_EQ(Compare(StoredImage(catalogue.Database, 1), reference).max, 0);
  Clipbrd::Clipboard()->Clear();
}

TEST(CatalogueForm, DeleteTakesASecondClickOnTheSameRecord) {
  Catalogue catalogue("delete.db", {{40, 30}, {40, 30}, {40, 30}});
  LocalForm local(catalogue.Database);
  DBCtrls::TDBNavigator& navigator = NavigatorOf(*local.Form);
  // The first click only asks; the count of 3 below shows that nothing has been deleted yet.
  navigator.BtnClick(DBCtrls::nbDelete);
  EXPECT_EQ(local.Form->StatusText(), "Delete photo-1.jpg? Click delete again to delete it");
  EXPECT_EQ(Records(catalogue.Database), 3);
  navigator.BtnClick(DBCtrls::nbNext);  // another action in between asks again
  // The question asked for photo-1.jpg must not carry over: this click, now on photo-2.jpg, asks
  // anew, and only the one after it deletes.
  navigator.BtnClick(DBCtrls::nbDelete);
  EXPECT_EQ(Records(catalogue.Database), 3);
  navigator.BtnClick(DBCtrls::nbDelete);
  EXPECT_EQ(Records(catalogue.Database), 2);
  // The form moves on to the record after the deleted one, which is now the second of two.
  EXPECT_EQ(local.Form->StatusText(), "Deleted photo-2.jpg; now at photo-3.jpg (2 of 2)");

  // Other message boxes (a failure that the window's input met) are shown in the status line.
  EXPECT_EQ(Forms::Application()->MessageBox("Cannot go on", "delete.db", Dialogs::MB_OK | Dialogs::MB_ICONHAND),
            Dialogs::IDOK);
  EXPECT_EQ(local.Form->StatusText(), "Failed: Cannot go on");
}

TEST(CatalogueForm, ClipboardButtonsOnARecordWithoutImageSaySo) {
  Catalogue catalogue("empty.db", {{40, 30}});
  // Done before the form opens, so that it reads the NULL from the start and needs no refresh.
  Sql(catalogue.Database, "UPDATE photos SET image = NULL");
  LocalForm local(catalogue.Database);
  local.Form->CopyClick(nullptr);
  EXPECT_EQ(local.Form->StatusText(), "Copy failed: photo-1.jpg has no image");
  local.Form->CutClick(nullptr);
  EXPECT_EQ(local.Form->StatusText(), "Cut failed: photo-1.jpg has no image");
  // A refused Cut must not leave the record in edit state, in which Print, for one, is refused.
  EXPECT_EQ(local.Catalogue->Table().State(), DB::dsBrowse);
}

}  // namespace
}  // namespace CatalogueTest
