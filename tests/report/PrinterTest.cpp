// The printer: device capabilities, PDF pages with text, shapes and images, errors, previews.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "Kernel.hpp"
#include "PdfReader.hpp"
#include "Printers.hpp"
#include "TestSupport.hpp"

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
    info.bmiHeader = BITMAPINFOHEADER{40, image.width, image.height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const std::size_t stride = (static_cast<std::size_t>(image.width) * 3 + 3) / 4 * 4;
    bits.assign(stride * static_cast<std::size_t>(image.height), 0);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3];
        std::uint8_t* q =
            &bits[static_cast<std::size_t>(image.height - 1 - y) * stride + 3 * static_cast<std::size_t>(x)];
        q[0] = p[2], q[1] = p[1], q[2] = p[0];
      }
  }
  void Draw(HDC dc, int x, int y, int w, int h) const {
    StretchDIBits(dc, x, y, w, h, 0, 0, info.bmiHeader.biWidth, info.bmiHeader.biHeight, bits.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
  }
};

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

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gdiBefore = GdiObjectsAlive();
    blocksBefore = GlobalBlocksAlive();
    printer = std::make_unique<TPrinter>();
    printer->SetFileName(dir.File("out.pdf"));
    Printers::SetPhotoEncoder(&ToolEncoder);
    gEncoded = 0;
  }
  void TearDown() override {
    printer.reset();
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
    printer->BeginDoc();
    const HDC dc = printer->Canvas()->Handle();
    EXPECT_EQ(dc, printer->Handle());
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.dpi);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), c.physW);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), c.physH);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), c.offset);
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
  canvas->Brush()->SetStyle(Graphics::bsClear);
  canvas->Font()->SetSize(40);
  canvas->TextOut(300, 700, "Hello printer");
  const Dib photo(TestSupport::MakePhotoLike(320, 240));
  photo.Draw(canvas->Handle(), 300, 1000, 640, 480);
  printer->NewPage();
  EXPECT_EQ(printer->PageNumber(), 2);
  const Dib flat(Flat(64, 32, 0x0000FF));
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
  EXPECT_EQ(images[0].width, 320);
  EXPECT_EQ(images[1].page, 2);
  EXPECT_EQ(images[1].encoding, "image");  // a flat picture stays lossless
  EXPECT_EQ(gEncoded, 1);

  // Rendered at 100 dpi: one device pixel of the 300 dpi printer is a third of a rendered pixel.
  const auto page1 = ReportTests::RenderPdfPage(File(), 1, 100);
  EXPECT_TRUE(Near(PixelAt(page1, 200, 150), 0xFF0000, 8));
  EXPECT_TRUE(Near(PixelAt(page1, 90, 90), 0xFFFFFF, 8));
  const auto page2 = ReportTests::RenderPdfPage(File(), 2, 100);
  EXPECT_TRUE(Near(PixelAt(page2, 300, 250), 0x0000FF, 8));
  EXPECT_TRUE(Near(PixelAt(page2, 150, 150), 0xFFFFFF, 8));
}

TEST_F(PrinterTest, OutOfOrderCallsAndBadSettingsRaise) {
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
  EXPECT_EQ(message([&] { printer->BeginDoc(); }), "Printing in progress");
  EXPECT_EQ(message([&] { printer->SetFileName("other.pdf"); }), "Printing in progress");
  printer->Abort();
  EXPECT_TRUE(printer->Aborted());
  EXPECT_FALSE(std::filesystem::exists(File()));

  printer->SetFileName(dir.File("missing/folder/out.pdf"));
  EXPECT_THROW(printer->BeginDoc(), Classes::EFCreateError);
  EXPECT_FALSE(printer->Printing());
  printer->SetFileName("");
  EXPECT_EQ(message([&] { printer->BeginDoc(); }), "No output file is set for the printer");
}

TEST_F(PrinterTest, AFailingPhotoEncoderAbortsTheDocument) {
  Printers::SetPhotoEncoder([](const BITMAPINFO&, const void*, int) -> std::vector<std::uint8_t> {
    throw SysUtils::Exception("encoder broke");
  });
  printer->BeginDoc();
  Dib(TestSupport::MakePhotoLike(64, 64)).Draw(printer->Handle(), 0, 0, 64, 64);
  EXPECT_THROW(printer->EndDoc(), SysUtils::Exception);
  EXPECT_FALSE(printer->Printing());
  EXPECT_TRUE(printer->Aborted());
  EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(PrinterTest, KeptPagesRenderAsPreviewBitmapsAndPng) {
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
  std::unique_ptr<Graphics::TBitmap> preview(Printers::RenderPage(printer->Pages()[1], 50));
  EXPECT_EQ(preview->Width(), 413);
  EXPECT_EQ(preview->Height(), 585);
  EXPECT_EQ(preview->Canvas()->Pixels(20, 20), Graphics::clLime);
  EXPECT_EQ(preview->Canvas()->Pixels(200, 200), Graphics::clWhite);
  preview.reset();
  Printers::SavePageToPng(printer->Pages()[0], 50, dir.File("page.png"));
  const auto png = TestSupport::ReadFile(dir.File("page.png"));
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
}

TEST(PrinterObject, TheApplicationsPrinterIsOne) { EXPECT_EQ(Printer(), Printer()); }

}  // namespace
