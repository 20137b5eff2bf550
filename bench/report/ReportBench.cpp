// A report of N records of 640 x 480 JPEG photographs, six to a page, printed to PDF, against
// decoding every JPEG and compressing it again at quality 90 in the same run (the codec work the
// report cannot avoid). Prints both times, their ratio, the PDF's size against the stored JPEGs,
// and the process's peak memory, which must not grow with N (pages are written as they are done).
//
// Usage: report_bench [RECORDS (500)] [FOLDER (/tmp)] [report (print only, for profiling)]
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "DB.hpp"
#include "QuickRpt.hpp"
#include "TestPicture.hpp"
#include "Zelqrjpg.hpp"

using namespace ZelPlatform;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A 24-bit bottom-up DIB of the test picture.
struct Dib {
  Windows::BITMAPINFO info{};
  std::vector<std::uint8_t> bits;
  Dib(int width, int height, std::uint32_t seed) {
    info.bmiHeader = Windows::BITMAPINFOHEADER{40, width, height, 1, 24, Windows::BI_RGB, 0, 0, 0, 0, 0};
    const auto rgb = TestPicture::PhotoLike(width, height, 3, seed);
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    bits.resize(stride * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        std::uint8_t* q = &bits[static_cast<std::size_t>(height - 1 - y) * stride + 3 * static_cast<std::size_t>(x)];
        q[0] = p[2], q[1] = p[1], q[2] = p[0];
      }
  }
};

// The table "photos" (id, photo) of `records` JPEGs at quality 90; returns the sum of their sizes.
std::uint64_t MakeDatabase(const std::string& path, int records) {
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE photos (id INTEGER PRIMARY KEY, photo BLOB); BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO photos (photo) VALUES (?)", -1, &insert, nullptr);
  Zeljpeg::TJPEGStreamCompressor compressor(nullptr);
  compressor.SetQuality(90);
  std::uint64_t total = 0;
  for (int i = 0; i < records; ++i) {
    const Dib dib(640, 480, static_cast<std::uint32_t>(i + 1));
    Classes::TMemoryStream jpeg;
    compressor.SaveDIBitmapToStream(&jpeg, dib.info, dib.bits.data());
    total += static_cast<std::uint64_t>(jpeg.Size());
    sqlite3_bind_blob(insert, 1, jpeg.Memory(), static_cast<int>(jpeg.Size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return total;
}

// Every JPEG of the table decoded to a DIB and compressed again at quality 90.
void DecodeAndCompressAll(DB::TTable& table) {
  Zeljpeg::TJPEGFileDecompressor decompressor(nullptr);
  Zeljpeg::TJPEGStreamCompressor compressor(nullptr);
  compressor.SetQuality(90);
  DB::TField* field = table.FieldByName("photo");
  for (table.First(); !table.Eof(); table.Next()) {
    std::unique_ptr<Classes::TStream> blob(table.CreateBlobStream(field, DB::bmRead));
    Windows::BITMAPINFO info{};
    Windows::HGLOBAL bits = 0;
    decompressor.ReadDIBitmapFromStream(blob.get(), info, Zeljpeg::jp24bit, bits);
    Classes::TMemoryStream out;
    compressor.SaveDIBitmapToStream(&out, info, Windows::GlobalLock(bits));
    Windows::GlobalUnlock(bits);
    Windows::GlobalFree(bits);
  }
}

// The report: a detail band per record, six bands to an A4 page, the photograph stretched into it.
void PrintReport(DB::TTable& table, const std::string& pdf) {
  QuickRpt::TQuickRep report(nullptr);
  report.SetDataSet(&table);
  auto* detail = new QuickRpt::TQRBand(&report);
  detail->SetParent(&report);
  detail->SetBandType(QuickRpt::rbDetail);
  detail->SetHeight(174);
  auto* image = new Zelqrjpg::TQRDBJPEGImage(&report);
  image->SetParent(detail);
  image->SetBounds(0, 2, 226, 170);
  image->SetStretch(true);
  image->SetDataSet(&table);
  image->SetDataField("photo");
  Printers::Printer()->SetFileName(pdf);
  report.Print();
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 500;
  const std::string folder = argc > 2 ? argv[2] : "/tmp";
  const bool reportOnly = argc > 3 && std::string(argv[3]) == "report";
  if (records < 1) {
    std::fprintf(stderr, "usage: report_bench [RECORDS] [FOLDER]\n");
    return 2;
  }
  const std::string base = folder + "/zel-reportbench-" + std::to_string(getpid());
  const std::string database = base + ".db", pdf = base + ".pdf";
  const std::uint64_t jpegBytes = MakeDatabase(database, records);

  DB::TTable table(nullptr);
  table.SetDatabaseName(database);
  table.SetTableName("photos");
  table.Open();

  // Best of three for each side, interleaved.
  double codec = 1e9, report = 1e9;
  for (int round = 0; round < 3; ++round) {
    auto start = Clock::now();
    if (!reportOnly) DecodeAndCompressAll(table);
    codec = std::min(codec, Seconds(start));
    start = Clock::now();
    PrintReport(table, pdf);
    report = std::min(report, Seconds(start));
  }
  const std::uint64_t pdfBytes = std::filesystem::file_size(pdf);
  std::printf("records %d, pages %d\n", records, (records + 5) / 6);
  std::printf("decode + compress q90: %.3f s\n", codec);
  std::printf("report to PDF:         %.3f s (ratio %.3f)\n", report, report / codec);
  std::printf("PDF %llu bytes, stored JPEGs %llu bytes (ratio %.3f)\n", static_cast<unsigned long long>(pdfBytes),
              static_cast<unsigned long long>(jpegBytes),
              static_cast<double>(pdfBytes) / static_cast<double>(jpegBytes));
  std::printf("peak memory %ld KB\n", PeakKilobytes());
  table.Close();
  std::filesystem::remove(database);
  std::filesystem::remove(pdf);
  return 0;
}
