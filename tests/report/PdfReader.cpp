/*
 * Reads PDF files by running the poppler command-line tools and parsing what they print. Each
 * reader builds a command with the file name quoted for the shell, runs it, and picks the wanted
 * fields out of the text, or decodes the picture for a rendered page. A command that fails raises
 * std::runtime_error, so a caller doesn't get results from a failed run. The parsing depends on
 * the tools' line and column layout, so a change in that layout has to be followed here.
 */
#include "PdfReader.hpp"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace ReportTests {

using TestSupport::Run;
using TestSupport::ShellQuote;

namespace {
std::string Output(const std::string& command) {
  std::string out;
  if (Run(command, &out) != 0) throw std::runtime_error("command failed: " + command);
  return out;
}
}  // namespace

PdfInfo ReadPdfInfo(const std::string& file) {
  std::istringstream lines(Output("pdfinfo " + ShellQuote(file)));
  PdfInfo info;
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 tests whether the line starts with the label, and the offset added is
    // the label's length. A field whose line is missing keeps its default.
    if (line.rfind("Pages:", 0) == 0) info.pages = std::atoi(line.c_str() + 6);
    if (line.rfind("Title:", 0) == 0) {
      info.title = line.substr(line.find_first_not_of(' ', 6));
    }
    // From "Page size: 595.28 x 841.89 pts" this takes 595.28 and 841.89 and ignores the rest.
    if (line.rfind("Page size:", 0) == 0) std::sscanf(line.c_str() + 10, " %lf x %lf", &info.width, &info.height);
  }
  return info;
}

std::vector<PdfImage> ReadPdfImages(const std::string& file) {
  std::istringstream lines(Output("pdfimages -list " + ShellQuote(file)));
  std::vector<PdfImage> images;
  std::string line;
  std::getline(lines, line);  // headings
  std::getline(lines, line);  // rule
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    PdfImage image;
    std::string number, type, color, comp, bpc;
    // Fields are read by column order; the unused ones are there to reach the encoding behind
    // them.
    fields >> image.page >> number >> type >> image.width >> image.height >> color >> comp >> bpc >> image.encoding;
    // The tool also lists masks as rows of their own, and these are left out of the count.
    if (type == "image") images.push_back(image);
  }
  return images;
}

std::string ReadPdfText(const std::string& file) { return Output("pdftotext " + ShellQuote(file) + " -"); }

std::vector<PdfWord> ReadPdfWords(const std::string& file, int page) {
  const std::string p = std::to_string(page);
  // The same number as first and last page limits the output to one page, and the final dash sends
  // it to standard output.
  std::istringstream lines(Output("pdftotext -bbox -f " + p + " -l " + p + " " + ShellQuote(file) + " -"));
  std::vector<PdfWord> words;
  for (std::string line; std::getline(lines, line);) {
    PdfWord w;
    char text[256] = {};
    // A line counts as a word only if all five fields are found, which skips the surrounding
    // markup. At most 255 characters are stored, leaving room for the closing zero in the buffer.
    // Entities such as &amp; stay as written.
    if (std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%255[^<]</word>", &w.xMin,
                    &w.yMin, &w.xMax, &w.yMax, text) == 5) {
      w.text = text;
      words.push_back(w);
    }
  }
  return words;
}

// Compares whole words with case, so "Total" does not find "Total:".
PdfWord FindWord(const std::vector<PdfWord>& words, const std::string& text) {
  for (const PdfWord& w : words)
    if (w.text == text) return w;
  throw std::runtime_error("no word " + text + " on the page");
}

TestSupport::Image RenderPdfPage(const std::string& file, int page, int dpi) {
  std::string out;
  // Without an output name pdftoppm writes the picture to standard output, where it is collected
  // as bytes.
  const std::string command = "pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
                              std::to_string(page) + " " + ShellQuote(file);
  if (Run(command, &out) != 0) throw std::runtime_error("pdftoppm failed");
  return TestSupport::DecodePnm(TestSupport::Bytes(out.begin(), out.end()));
}

unsigned PixelAt(const TestSupport::Image& image, int x, int y) {
  // Three bytes per pixel, row after row: in an image 100 wide, (2, 1) starts at (100 + 2) * 3 =
  // 306. at() throws when the offset lies past the last byte.
  const std::size_t at =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 3;
  return (static_cast<unsigned>(image.pixels.at(at)) << 16) | (static_cast<unsigned>(image.pixels.at(at + 1)) << 8) |
         image.pixels.at(at + 2);
}

bool Near(unsigned a, unsigned b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    // The channels are compared one by one as signed numbers, since unsigned subtraction would
    // wrap. With tolerance 8, 0xFF0000 and 0xF80302 match, as they differ by 7, 3 and 2.
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

}  // namespace ReportTests
