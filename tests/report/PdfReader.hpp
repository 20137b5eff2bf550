// Reading printed PDF files with the outside tools (poppler-utils): page count and size, the
// embedded images and their encoding, text, and pages rendered to pixels.
#pragma once

#include <string>
#include <vector>

#include "TestSupport.hpp"

namespace ReportTests {

struct PdfInfo {
  int pages = 0;
  double width = 0;  // points
  double height = 0;
  std::string title;
};
PdfInfo ReadPdfInfo(const std::string& file);

struct PdfImage {
  int page = 0;
  int width = 0;
  int height = 0;
  std::string encoding;  // "jpeg", "image", ...
};
std::vector<PdfImage> ReadPdfImages(const std::string& file);

std::string ReadPdfText(const std::string& file);

// The words of page `page` (from 1) with their boxes in points from the top left.
struct PdfWord {
  std::string text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
std::vector<PdfWord> ReadPdfWords(const std::string& file, int page);
// The first word of the page equal to `text`; throws when there is none.
PdfWord FindWord(const std::vector<PdfWord>& words, const std::string& text);

// Page `page` (from 1) rendered at `dpi`, RGB.
TestSupport::Image RenderPdfPage(const std::string& file, int page, int dpi);

// The colour at (x, y) as 0xRRGGBB.
unsigned PixelAt(const TestSupport::Image& image, int x, int y);
// True when every channel of `a` and `b` differs by at most `tolerance`.
bool Near(unsigned a, unsigned b, int tolerance);

}  // namespace ReportTests
