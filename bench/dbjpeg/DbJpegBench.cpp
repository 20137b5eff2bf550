// TDBJPEGImage over a table of 200 photos of 640 x 480 (JPEG, quality 85):
//   BM_Navigate_BoundControl   the control bound to the BLOB field, First then Next through all rows
//                              (each record read from SQLite and decoded)
//   BM_LoadPictureFromStream   the same 200 JPEGs decoded by LoadPictureFromStream from memory
//   BM_Navigate_BlobsOnly      what the control adds to the decoding: the same navigation, each
//                              record's BLOB read into a memory stream, nothing decoded
//   BM_Paired                  both passes in turn (in the order A B B A), so that a change of the
//                              machine's load touches both alike: ratio = bound time / decode time,
//                              from CPU time, summed over the iterations
//   BM_Navigate_Memory         the navigation again, with the resident memory sampled after every
//                              record: the peak over the second hundred records less the peak over
//                              the first hundred (rss_growth_KB) shows whether memory grows
//   BM_PaintGridPage           a data-control grid of 3 x 4 panels of 160 x 120 painted: the current
//                              record's live control and 11 copies, each decoding its record's photo
//                              and drawing it stretched into its panel
// bench/dbjpeg/ratio.sh compares the first two (the control should cost at most 5 % more).
#include <benchmark/benchmark.h>
#include <time.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DB.hpp"
#include "DBCGrids.hpp"
#include "TestPicture.hpp"
#include "Zeldbjpg.hpp"

using namespace ZelPlatform;

namespace {

constexpr int kRows = 200;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

std::string TempPath() {
  const char* dir = std::getenv("ZEL_BENCH_DIR");
  return std::string(dir ? dir : "/tmp") + "/zel-dbjpeg-bench-" + std::to_string(getpid()) + ".db";
}

std::string Compress(const std::vector<std::uint8_t>& rgb) {
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (tjCompress2(tj, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &out, &size, TJSAMP_420, 85, 0) != 0)
    throw std::runtime_error(tjGetErrorStr2(tj));
  std::string jpeg(reinterpret_cast<const char*>(out), size);
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

// The photos, each a little different, and the database file that holds them.
struct Photos {
  std::vector<std::string> jpegs;
  std::string path = TempPath();
  Photos() {
    for (int i = 0; i < kRows; ++i)
      jpegs.push_back(Compress(TestPicture::PhotoLike(kWidth, kHeight, 3, static_cast<std::uint32_t>(i + 1))));
    std::remove(path.c_str());
    Classes::TComponent owner(nullptr);
    auto* query = new DB::TQuery(&owner);
    query->SetDatabaseName(path);
    query->SetCreateDatabase(true);
    query->SetSQL("CREATE TABLE photos (id INTEGER PRIMARY KEY, image BLOB)");
    query->ExecSQL();
    query->SetSQL("INSERT INTO photos (image) VALUES (:image)");
    for (const std::string& jpeg : jpegs) {
      query->ParamByName("image").SetAsBlob(jpeg);
      query->ExecSQL();
    }
  }
  ~Photos() { std::remove(path.c_str()); }
};

const Photos& ThePhotos() {
  static const Photos photos;
  return photos;
}

// A table, a data source and a bound control, the table open and the control not yet bound.
struct Bound {
  Classes::TComponent owner{nullptr};
  DB::TTable* table = new DB::TTable(&owner);
  DB::TDataSource* source = new DB::TDataSource(&owner);
  Zeldbjpg::TDBJPEGImage* image = new Zeldbjpg::TDBJPEGImage(&owner);
  explicit Bound(const std::string& path) {
    table->SetDatabaseName(path);
    table->SetTableName("photos");
    source->SetDataSet(table);
    image->SetDataField("image");
    table->Open();
  }
  void Visit(const std::function<void(int)>& afterRecord) {
    image->SetDataSource(source);  // shows the first record
    afterRecord(0);
    for (int i = 1; i < kRows; ++i) {
      table->Next();
      afterRecord(i);
    }
  }
};

long ResidentKB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_Navigate_BoundControl(benchmark::State& state) {
  const Photos& photos = ThePhotos();
  for (auto _ : state) {
    state.PauseTiming();
    auto bound = std::make_unique<Bound>(photos.path);
    state.ResumeTiming();
    bound->Visit([](int) {});
    state.PauseTiming();
    if (bound->image->Picture()->Width() != kWidth) state.SkipWithError("no picture shown");
    bound.reset();
    state.ResumeTiming();
  }
  state.counters["records"] = kRows;
}

void BM_LoadPictureFromStream(benchmark::State& state) {
  const Photos& photos = ThePhotos();
  Zeljpeg::TJPEGFileDecompressor decompressor(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<Classes::TMemoryStream>> streams;
    for (const std::string& jpeg : photos.jpegs) {
      streams.push_back(std::make_unique<Classes::TMemoryStream>());
      streams.back()->WriteBuffer(jpeg.data(), static_cast<Classes::Integer>(jpeg.size()));
      streams.back()->SetPosition(0);
    }
    auto picture = std::make_unique<Graphics::TPicture>();
    state.ResumeTiming();
    for (auto& stream : streams) decompressor.LoadPictureFromStream(picture.get(), stream.get());
    state.PauseTiming();
    picture.reset();
    streams.clear();
    state.ResumeTiming();
  }
  state.counters["records"] = kRows;
}

void BM_Navigate_BlobsOnly(benchmark::State& state) {
  const Photos& photos = ThePhotos();
  for (auto _ : state) {
    state.PauseTiming();
    auto bound = std::make_unique<Bound>(photos.path);
    DB::TField* field = bound->table->FieldByName("image");
    state.ResumeTiming();
    for (int i = 0; i < kRows; ++i) {
      if (i > 0) bound->table->Next();
      const std::unique_ptr<Classes::TStream> blob(bound->table->CreateBlobStream(field, DB::bmRead));
      Classes::TMemoryStream memory;
      memory.CopyFrom(blob.get(), 0);
      benchmark::DoNotOptimize(memory.Memory());
    }
    state.PauseTiming();
    bound.reset();
    state.ResumeTiming();
  }
  state.counters["records"] = kRows;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_Paired(benchmark::State& state) {
  const Photos& photos = ThePhotos();
  Zeljpeg::TJPEGFileDecompressor decompressor(nullptr);
  double bound = 0, decoded = 0;
  auto boundPass = [&] {
    Bound b(photos.path);
    const double start = CpuSeconds();
    b.Visit([](int) {});
    bound += CpuSeconds() - start;
  };
  auto decodePass = [&] {
    std::vector<std::unique_ptr<Classes::TMemoryStream>> streams;
    for (const std::string& jpeg : photos.jpegs) {
      streams.push_back(std::make_unique<Classes::TMemoryStream>());
      streams.back()->WriteBuffer(jpeg.data(), static_cast<Classes::Integer>(jpeg.size()));
      streams.back()->SetPosition(0);
    }
    Graphics::TPicture picture;
    const double start = CpuSeconds();
    for (auto& stream : streams) decompressor.LoadPictureFromStream(&picture, stream.get());
    decoded += CpuSeconds() - start;
  };
  for (auto _ : state) {
    boundPass();
    decodePass();
    decodePass();
    boundPass();
  }
  state.counters["bound_ms"] = 1000 * bound / (2.0 * static_cast<double>(state.iterations()));
  state.counters["decode_ms"] = 1000 * decoded / (2.0 * static_cast<double>(state.iterations()));
  state.counters["ratio"] = bound / decoded;
}

void BM_Navigate_Memory(benchmark::State& state) {
  const Photos& photos = ThePhotos();
  long firstHalf = 0, secondHalf = 0;
  for (auto _ : state) {
    Bound bound(photos.path);
    bound.Visit([&](int record) {
      long& peak = record < kRows / 2 ? firstHalf : secondHalf;
      peak = std::max(peak, ResidentKB());
    });
  }
  state.counters["peak_first_100_KB"] = static_cast<double>(firstHalf);
  state.counters["peak_second_100_KB"] = static_cast<double>(secondHalf);
  state.counters["rss_growth_KB"] = static_cast<double>(secondHalf - firstHalf);
}

void BM_PaintGridPage(benchmark::State& state) {
  const Photos& photos = ThePhotos();
  Bound bound(photos.path);
  auto* grid = new DBCGrids::TDBCtrlGrid(&bound.owner);
  grid->SetColCount(3);
  grid->SetRowCount(4);
  grid->SetPanelWidth(160);
  grid->SetPanelHeight(120);
  grid->SetDataSource(bound.source);
  bound.image->SetParent(grid);
  bound.image->SetBounds(0, 0, 160, 120);
  bound.image->SetStretch(true);
  bound.image->SetDataSource(bound.source);
  Graphics::TBitmap page;
  page.SetWidth(grid->Width());
  page.SetHeight(grid->Height());
  const Windows::HDC dc = page.Canvas()->Handle();
  for (auto _ : state) grid->PaintTo(dc, 0, 0);
  const Graphics::TRect last = grid->PanelRect(grid->PanelCount() - 1);
  if (page.Canvas()->Pixels(last.Left + 80, last.Top + 60) == Graphics::clSilver)
    state.SkipWithError("a copy is blank");
  state.counters["panels"] = grid->PanelCount();
}

}  // namespace

BENCHMARK(BM_PaintGridPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Navigate_BoundControl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPictureFromStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Navigate_BlobsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Paired)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Navigate_Memory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
