// The printer: device capabilities, PDF pages with text, shapes and images, errors, previews.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "Kernel.hpp"
#include "PdfReader.hpp"
#include "Printers.hpp"
#include "TestSupport.hpp"

using namespace ZelPlatform;

namespace {

using namespace Windows;
using Printers::Printer;
using Printers::TPrinter;
using ReportTests::Near;
using ReportTests::PixelAt;
using TestSupport::TempDir;

// A bottom-up 24-bit DIB of an RGB image.
struct Dib {
  BITMAPINFO info{};
  std::vector<std::uint8_t> bits;
  explicit Dib(const TestSupport::Image& image) {
    // A positive height marks the rows as bottom-up. The image size may stay 0 because the format
    // is BI_RGB.
    info.bmiHeader = BITMAPINFOHEADER{40, image.width, image.height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // DIB rows are padded to a multiple of four bytes: a width of 3 needs 9 bytes and takes 12,
    // while a width of 64 needs 192 and takes no padding.
    const std::size_t stride = (static_cast<std::size_t>(image.width) * 3 + 3) / 4 * 4;
    bits.assign(stride * static_cast<std::size_t>(image.height), 0);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        // Image row y goes to DIB row height - 1 - y, so the top row is stored last.
        const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3];
        std::uint8_t* q =
            &bits[static_cast<std::size_t>(image.height - 1 - y) * stride + 3 * static_cast<std::size_t>(x)];
        // The image holds red, green, blue and a 24-bit DIB holds blue, green, red.
        q[0] = p[2], q[1] = p[1], q[2] = p[0];
      }
  }
  // Draws the whole bitmap, scaled to w by h device pixels.
  void Draw(HDC dc, int x, int y, int w, int h) const {
    StretchDIBits(dc, x, y, w, h, 0, 0, info.bmiHeader.biWidth, info.bmiHeader.biHeight, bits.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
  }
};

// Takes the colour as 0xRRGGBB. Each cast keeps the low eight bits, so 0x0000FF gives 0, 0, 255
// for every pixel.
TestSupport::Image Flat(int w, int h, unsigned rgb) {
  TestSupport::Image image;
  image.width = w;
  image.height = h;
  for (int i = 0; i < w * h; ++i) {
    image.pixels.push_back(static_cast<std::uint8_t>(rgb >> 16));
    image.pixels.push_back(static_cast<std::uint8_t>(rgb >> 8));
    image.pixels.push_back(static_cast<std::uint8_t>(rgb));
  }
  return image;
}

// A photo encoder made of the reference tool, counting its calls.
int gEncoded = 0;
// Undoes the layout that Dib makes, flipping the rows and swapping blue and red back, before
// handing the image to the tool. It expects 24-bit rows and a positive height. The call is counted
// first, so one that fails later still counts.
std::vector<std::uint8_t> ToolEncoder(const BITMAPINFO& info, const void* bits, int quality) {
  ++gEncoded;
  TestSupport::Image image;
  image.width = info.bmiHeader.biWidth;
  image.height = info.bmiHeader.biHeight;
  const std::size_t stride = (static_cast<std::size_t>(image.width) * 3 + 3) / 4 * 4;
  const auto* rows = static_cast<const std::uint8_t*>(bits);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p =
          rows + static_cast<std::size_t>(image.height - 1 - y) * stride + 3 * static_cast<std::size_t>(x);
      image.pixels.insert(image.pixels.end(), {p[2], p[1], p[0]});
    }
  return TestSupport::Cjpeg(image, "-quality " + std::to_string(quality));
}

// Gives each test a fresh printer writing into its own temporary folder, and checks afterwards
// that no GDI object or global memory block was left behind. A test must therefore release its own
// bitmaps before it ends.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The baselines are read before the printer exists, so whatever it creates counts as a leak if
    // it outlives the test.
    gdiBefore = GdiObjectsAlive();
    blocksBefore = GlobalBlocksAlive();
    printer = std::make_unique<TPrinter>();
    printer->SetFileName(dir.File("out.pdf"));
    Printers::SetPhotoEncoder(&ToolEncoder);
    gEncoded = 0;
  }
  void TearDown() override {
    // The printer must go before the counts are compared, since a member would otherwise live
    // until after TearDown and its own objects would look like leaks.
    printer.reset();
    // The encoder setting is shared by all printers, so it is cleared to keep it from reaching
    // other tests.
    Printers::SetPhotoEncoder(nullptr);
    EXPECT_EQ(GdiObjectsAlive(), gdiBefore);
    EXPECT_EQ(GlobalBlocksAlive(), blocksBefore);
  }
  std::string File() const { return dir.File("out.pdf"); }

  TempDir dir;
  std::unique_ptr<TPrinter> printer;
  std::size_t gdiBefore = 0, blocksBefore = 0;
};

TEST_F(PrinterTest, DeviceCapsAndPaperFollowTheSettings) {
  // Paper size and margin are in millimetres, the physical size and offset in device pixels, and
  // the last two in PDF points. For example, 210 mm at 300 dpi is 210 / 25.4 * 300 = 2480 pixels,
  // and 210 / 25.4 * 72 = 595.28 points. Landscape swaps the two sides, and a 5 mm margin is 59
  // pixels.
  struct Case {
    int dpi;
    double w, h;
    Printers::TPrinterOrientation orientation;
    double margin;
    int physW, physH, offset;
    double ptsW, ptsH;
  } cases[] = {
      {300, 210, 297, Printers::poPortrait, 0, 2480, 3508, 0, 595.28, 841.89},
      {600, 210, 297, Printers::poLandscape, 0, 7016, 4961, 0, 841.89, 595.28},
      {300, 215.9, 279.4, Printers::poPortrait, 5, 2550, 3300, 59, 612, 792},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    printer->SetResolution(c.dpi);
    printer->SetPaperSize(c.w, c.h);
    printer->SetOrientation(c.orientation);
    printer->SetUnprintableMargin(c.margin);
    // All settings are made before this call, because changing them may be refused once a document
    // is open. The same printer and file serve every case in turn.
    printer->BeginDoc();
    const HDC dc = printer->Canvas()->Handle();
    EXPECT_EQ(dc, printer->Handle());
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.dpi);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), c.physW);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), c.physH);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), c.offset);
    // The margin is taken off both sides: 2550 - 2 * 59 = 2432 pixels can be printed on in the
    // last case.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.physW - 2 * c.offset);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.physH - 2 * c.offset);
    EXPECT_EQ(printer->PageWidth(), c.physW - 2 * c.offset);
    EXPECT_EQ(printer->PageHeight(), c.physH - 2 * c.offset);
    printer->EndDoc();
    const auto info = ReportTests::ReadPdfInfo(File());
    EXPECT_EQ(info.pages, 1);
    EXPECT_NEAR(info.width, c.ptsW, 0.5);
    EXPECT_NEAR(info.height, c.ptsH, 0.5);
  }
}

TEST_F(PrinterTest, PagesCarryTextShapesAndImagesInTheirEncodings) {
  printer->SetTitle("Quarterly photographs");
  printer->BeginDoc();
  EXPECT_TRUE(printer->Printing());
  EXPECT_EQ(printer->PageNumber(), 1);
  Graphics::TCanvas* canvas = printer->Canvas();
  canvas->Brush()->SetColor(Graphics::clRed);
  canvas->Rectangle(300, 300, 900, 600);
  // A clear brush keeps the red fill from being painted behind the text.
  canvas->Brush()->SetStyle(Graphics::bsClear);
  canvas->Font()->SetSize(40);
  canvas->TextOut(300, 700, "Hello printer");
  canvas->TextOut(300, 800, "");  // an empty text (an empty record name) prints nothing, and plays cleanly
  const Dib photo(TestSupport::MakePhotoLike(320, 240));
  photo.Draw(canvas->Handle(), 300, 1000, 640, 480);
  printer->NewPage();
  EXPECT_EQ(printer->PageNumber(), 2);
  const Dib flat(Flat(64, 32, 0x0000FF));
  // The canvas pointer is kept across NewPage, while the handle is asked for again on each page.
  flat.Draw(canvas->Handle(), 600, 600, 640, 320);
  printer->EndDoc();
  EXPECT_FALSE(printer->Printing());

  const auto info = ReportTests::ReadPdfInfo(File());
  EXPECT_EQ(info.pages, 2);
  EXPECT_EQ(info.title, "Quarterly photographs");
  EXPECT_NE(ReportTests::ReadPdfText(File()).find("Hello printer"), std::string::npos);
  const auto images = ReportTests::ReadPdfImages(File());
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].page, 1);
  EXPECT_EQ(images[0].encoding, "jpeg");
  // 320 is the width of the source and not the 640 it was drawn at: the picture is embedded with
  // its own pixels and scaled by the page.
  EXPECT_EQ(images[0].width, 320);
  EXPECT_EQ(images[1].page, 2);
  EXPECT_EQ(images[1].encoding, "image");  // a flat picture stays lossless
  // One call, for the photo: the flat picture never reached the encoder.
  EXPECT_EQ(gEncoded, 1);

  // Rendered at 100 dpi: one device pixel of the 300 dpi printer is a third of a rendered pixel.
  const auto page1 = ReportTests::RenderPdfPage(File(), 1, 100);
  // Pixel (200, 150) is device pixel (600, 450), inside the rectangle from (300, 300) to (900,
  // 600), and (90, 90) is (270, 270), just outside it.
  EXPECT_TRUE(Near(PixelAt(page1, 200, 150), 0xFF0000, 8));
  EXPECT_TRUE(Near(PixelAt(page1, 90, 90), 0xFFFFFF, 8));
  const auto page2 = ReportTests::RenderPdfPage(File(), 2, 100);
  // Likewise (300, 250) is device pixel (900, 750), inside the picture that starts at (600, 600),
  // and (150, 150) lies before it.
  EXPECT_TRUE(Near(PixelAt(page2, 300, 250), 0x0000FF, 8));
  EXPECT_TRUE(Near(PixelAt(page2, 150, 150), 0xFFFFFF, 8));
}

TEST_F(PrinterTest, OutOfOrderCallsAndBadSettingsRaise) {
  // Returns the text of the exception, or a fixed phrase when none came, so that a call which
  // wrongly succeeds fails the comparison.
  auto message = [](auto&& call) {
    try {
      call();
    } catch (const SysUtils::Exception& e) {
      return std::string(e.what());
    }
    return std::string("no exception");
  };
  EXPECT_EQ(message([&] { printer->NewPage(); }), "Printer is not currently printing");
  EXPECT_EQ(message([&] { printer->EndDoc(); }), "Printer is not currently printing");
  EXPECT_EQ(message([&] { printer->Canvas()->Rectangle(0, 0, 5, 5); }), "Printer is not currently printing");
  EXPECT_EQ(message([&] { printer->SetResolution(200); }), "Printer resolution 200 is not supported");
  EXPECT_EQ(message([&] { printer->SetJpegQuality(0); }), "JPEG quality 0 is not between 1 and 100");
  printer->BeginDoc();
  // The refused calls must not disturb the open document, which is still there for Abort to end.
  EXPECT_EQ(message([&] { printer->BeginDoc(); }), "Printing in progress");
  EXPECT_EQ(message([&] { printer->SetFileName("other.pdf"); }), "Printing in progress");
  printer->Abort();
  EXPECT_TRUE(printer->Aborted());
  // The refused SetFileName left the old name in force, so this is the file the aborted document
  // would have made.
  EXPECT_FALSE(std::filesystem::exists(File()));

  printer->SetFileName(dir.File("missing/folder/out.pdf"));
  // The bad folder is reported when the document begins and not at EndDoc. The failure must leave
  // the printer idle, so that the name can be changed next.
  EXPECT_THROW(printer->BeginDoc(), Classes::EFCreateError);
  EXPECT_FALSE(printer->Printing());
  // An empty name is accepted as a setting and refused only by BeginDoc, as no pages are being
  // kept here.
  printer->SetFileName("");
  EXPECT_EQ(message([&] { printer->BeginDoc(); }), "No output file is set for the printer");
}

TEST_F(PrinterTest, AFailingPhotoEncoderAbortsTheDocument) {
  // Takes the place of the encoder that SetUp installed. TearDown clears it.
  Printers::SetPhotoEncoder([](const BITMAPINFO&, const void*, int) -> std::vector<std::uint8_t> {
    throw SysUtils::Exception("encoder broke");
  });
  printer->BeginDoc();
  // The Dib is a temporary and is gone before EndDoc, so the printer cannot rely on its pixels
  // later. The drawing call itself does not raise: the encoder's failure comes out of EndDoc.
  Dib(TestSupport::MakePhotoLike(64, 64)).Draw(printer->Handle(), 0, 0, 64, 64);
  EXPECT_THROW(printer->EndDoc(), SysUtils::Exception);
  EXPECT_FALSE(printer->Printing());
  EXPECT_TRUE(printer->Aborted());
  EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(PrinterTest, KeptPagesRenderAsPreviewBitmapsAndPng) {
  // With pages kept, a document needs no output file.
  printer->SetFileName("");
  printer->SetKeepPages(true);
  printer->BeginDoc();
  printer->Canvas()->Brush()->SetColor(Graphics::clBlue);
  printer->Canvas()->FillRect(Graphics::TRect{0, 0, 600, 300});
  printer->NewPage();
  printer->Canvas()->Brush()->SetColor(Graphics::clLime);
  printer->Canvas()->FillRect(Graphics::TRect{0, 0, 600, 300});
  printer->EndDoc();
  ASSERT_EQ(printer->Pages().size(), 2u);
  // RenderPage hands over a bitmap that the caller has to delete, hence the unique_ptr.
  std::unique_ptr<Graphics::TBitmap> preview(Printers::RenderPage(printer->Pages()[1], 50));
  // A4 at 50 dpi: 210 / 25.4 * 50 is 413.4 and 297 / 25.4 * 50 is 584.6, each rounded to the
  // nearest pixel.
  EXPECT_EQ(preview->Width(), 413);
  EXPECT_EQ(preview->Height(), 585);
  // At a sixth of the printer's 300 dpi the filled 600 by 300 area becomes 100 by 50, so (20, 20)
  // is inside it and (200, 200) is bare paper.
  EXPECT_EQ(preview->Canvas()->Pixels(20, 20), Graphics::clLime);
  EXPECT_EQ(preview->Canvas()->Pixels(200, 200), Graphics::clWhite);
  preview.reset();
  Printers::SavePageToPng(printer->Pages()[0], 50, dir.File("page.png"));
  const auto png = TestSupport::ReadFile(dir.File("page.png"));
  ASSERT_GT(png.size(), 8u);
  // A PNG file starts with an eight-byte signature whose second to fourth bytes are these letters.
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
}

TEST(PrinterObject, TheApplicationsPrinterIsOne) { EXPECT_EQ(Printer(), Printer()); }

}  // namespace

namespace {

// A DIB of two pixels side by side in any format: its header, colour table or masks, and row.
struct TwoPixelDib {
  const char* name;
  int bpp;
  DWORD compression;
  std::vector<std::uint32_t> table;  // colour table (0x00RRGGBB) or, for bit fields, the three masks
  std::vector<std::uint8_t> row;     // the one row, padded
  unsigned left, right;              // the colours the pixels mean
};

// Pixels narrower than a byte are read from the high end: 0x40 is index 0 then 1, and 0x9C is
// index 9 then 12. Wider ones are little-endian: the bytes 0x10, 0x7C make 0x7C10, which in 5-5-5
// is red 31, green 0, blue 16, so 0xFF0084. Under the 5-6-5 masks 0x8400 is red 16, green 32, so
// 0x848200.
TEST_F(PrinterTest, DIBsOfEveryFormatPrintTheColoursTheirValuesMean) {
  // 5- and 6-bit fields widen by repeating their top bits: 16 of 31 is 0x84, 32 of 63 is 0x82.
  const TwoPixelDib cases[] = {
      {"1 bit", 1, BI_RGB, {0x102030, 0xF0E0D0}, {0x40, 0, 0, 0}, 0x102030, 0xF0E0D0},
      {"4 bits", 4, BI_RGB, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00C000, 0, 0, 0x8000FF}, {0x9C, 0, 0, 0}, 0x00C000, 0x8000FF},
      {"8 bits", 8, BI_RGB, {0, 0x123456, 0xFEDCBA}, {2, 1, 0, 0}, 0xFEDCBA, 0x123456},
      {"16 bits 5-5-5", 16, BI_RGB, {}, {0x10, 0x7C, 0xE0, 0x03}, 0xFF0084, 0x00FF00},
      {"16 bits 5-6-5", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, {0x00, 0x84, 0x1F, 0xF8}, 0x848200, 0xFF00FF},
      {"24 bits", 24, BI_RGB, {}, {0x30, 0x20, 0x10, 0xAA, 0xBB, 0xCC, 0, 0}, 0x102030, 0xCCBBAA},
      {"32 bits", 32, BI_RGB, {}, {0x30, 0x20, 0x10, 0x99, 0xAA, 0xBB, 0xCC, 0x99}, 0x102030, 0xCCBBAA},
      {"32 bits red low",
       32,
       BI_BITFIELDS,
       {0x0000FF, 0x00FF00, 0xFF0000},
       {0x30, 0x20, 0x10, 0, 1, 2, 3, 0},
       0x302010,
       0x010203},
  };
  printer->SetFileName("");
  printer->SetKeepPages(true);
  printer->BeginDoc();
  const HDC dc = printer->Handle();
  // Each DIB is 300 pixels high with a gap of 60. The eighth starts at 60 + 7 * 360 = 2580 and
  // ends at 2880, within the page.
  int y = 60;
  for (const TwoPixelDib& c : cases) {
    // The table follows the header directly at four bytes an entry. Its length varies, so the
    // block is built in a byte vector and not in a BITMAPINFO.
    std::vector<std::uint8_t> info(sizeof(BITMAPINFOHEADER) + 4 * c.table.size());
    // The tables are shorter than the format allows, and a count of 0 would mean a full one, 256
    // entries at 8 bits, read past the end of the vector. Bit-field masks are not colours and are
    // not counted.
    const DWORD used = c.bpp <= 8 ? static_cast<DWORD>(c.table.size()) : 0;
    const BITMAPINFOHEADER h{40, 2, 1, 1, static_cast<WORD>(c.bpp), c.compression, 0, 0, 0, used, 0};
    std::memcpy(info.data(), &h, sizeof h);
    if (!c.table.empty()) std::memcpy(info.data() + sizeof h, c.table.data(), 4 * c.table.size());
    StretchDIBits(dc, 60, y, 600, 300, 0, 0, 2, 1, c.row.data(), reinterpret_cast<const BITMAPINFO*>(info.data()),
                  DIB_RGB_COLORS, SRCCOPY);
    y += 360;
  }
  printer->EndDoc();
  ASSERT_EQ(printer->Pages().size(), 1u);
  // At 100 dpi a third of the printer's pixels: each pixel of a DIB is a square of 100 pixels.
  std::unique_ptr<Graphics::TBitmap> preview(Printers::RenderPage(printer->Pages()[0], 100));
  y = 60;
  for (const TwoPixelDib& c : cases) {
    SCOPED_TRACE(c.name);
    // Halfway down the drawn band: the first is (60 + 150) / 3 = 70. Across, 70 and 170 are device
    // pixels 210 and 510, inside the left square (60 to 360) and the right one (360 to 660).
    const int row = (y + 150) / 3;
    // Windows colours keep red in the low byte, so the expected 0xRRGGBB has red and blue swapped:
    // 0x102030 is compared as 0x302010.
    EXPECT_EQ(static_cast<unsigned>(Graphics::ColorToRGB(preview->Canvas()->Pixels(70, row))),
              ((c.left & 0xFF) << 16) | (c.left & 0xFF00) | (c.left >> 16));
    EXPECT_EQ(static_cast<unsigned>(Graphics::ColorToRGB(preview->Canvas()->Pixels(170, row))),
              ((c.right & 0xFF) << 16) | (c.right & 0xFF00) | (c.right >> 16));
    y += 360;
  }
}

}  // namespace
