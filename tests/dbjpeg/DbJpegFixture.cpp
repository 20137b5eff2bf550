/*
 * Builds and checks the surroundings of each photo test. SetUp takes the counts of live windows,
 * GDI objects and global blocks before anything is made, then opens the engine's database and
 * creates Owner. A test fills the table with MakePhotos through Raw, and Bind puts the table,
 * source and control under Owner. TearDown frees Owner and compares the counts again.
 */
#include "DbJpegFixture.hpp"

#include <cstdlib>

#include "Clipbrd.hpp"
#include "Kernel.hpp"
#include "Window.hpp"

using namespace ZelPlatform;

namespace DbJpegTest {

Bytes Jpeg(std::uint32_t seed, int width, int height, const std::string& args) {
  return TestSupport::Cjpeg(TestSupport::MakePhotoLike(width, height, 3, seed), args);
}

Image Decoded(const Bytes& jpeg) { return TestSupport::DecodePnm(TestSupport::Djpeg(jpeg, "-ppm")); }

double MeanDifference(const Image& a, const Image& b) {
  // Two empty images also give 255, so a picture that failed to show cannot pass as a close match,
  // and the division below never sees a zero count.
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 255;
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(a.pixels[i] - b.pixels[i]);
  return sum / static_cast<double>(a.pixels.size());
}

std::string MessageOf(const std::function<void()>& f) {
  try {
    // Only SysUtils::Exception is turned into text; an exception of another type passes on to the
    // caller.
    f();
  } catch (const SysUtils::Exception& e) {
    return e.Message();
  }
  return "no exception";
}

Image Shown(Graphics::TPicture* picture) {
  // The cast gives null both for a picture without a graphic and for a graphic that is not a
  // bitmap.
  auto* bitmap = dynamic_cast<Graphics::TBitmap*>(picture->Graphic());
  if (!bitmap || bitmap->Empty()) return Image{};
  return GraphicsTest::PixelsOf(*bitmap);
}

void DBJPEGImageTest::SetUp() {
  Windows::SetDisplayMode(Windows::DisplayMode::TrueColor32);
  Clipbrd::Clipboard()->Clear();
  // The counts come before the skip because googletest runs TearDown even for a skipped test, and
  // it compares against them.
  FWindows = Windows::WindowsAlive();
  FGdiObjects = Windows::GdiObjectsAlive();
  FGlobalBlocks = Windows::GlobalBlocksAlive();
  if (GetParam() == DbTest::EngineKind::PostgreSQL && !DbTest::ServerNamed()) GTEST_SKIP() << DbTest::kNoServer;
  Database = DbTest::DatabaseFor(GetParam(), Path);
  Raw = DbTest::RawFor(GetParam(), Path);
  Owner = std::make_unique<Classes::TComponent>(nullptr);
}

void DBJPEGImageTest::TearDown() {
  // Owner goes first, since its components would still count as alive; Table, Source and Control
  // dangle from here on.
  Owner.reset();
  Clipbrd::Clipboard()->Clear();
  EXPECT_EQ(Windows::WindowsAlive(), FWindows) << "windows left alive";
  EXPECT_EQ(Windows::GdiObjectsAlive(), FGdiObjects) << "GDI objects leaked or freed twice";
  EXPECT_EQ(Windows::GlobalBlocksAlive(), FGlobalBlocks) << "global memory blocks leaked";
  Windows::SetDisplayMode(Windows::DisplayMode::TrueColor32);
}

void DBJPEGImageTest::MakePhotos(const std::vector<std::optional<Bytes>>& images) {
  Raw->Exec("DROP TABLE IF EXISTS photos");
  Raw->Exec("CREATE TABLE photos (" + DbTest::KeyColumn(GetParam()) + ", title TEXT, image " +
            DbTest::BlobType(GetParam()) + ")");
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int id = static_cast<int>(i + 1);  // the engine makes the keys 1, 2, ... of a new table
    Raw->Exec("INSERT INTO photos (title) VALUES ('photo " + std::to_string(id) + "')");
    // The row is inserted without an image, so a nullopt entry simply stays NULL.
    if (images[i]) Raw->SetBytes("photos", "image", id, std::string(images[i]->begin(), images[i]->end()));
  }
}

std::string DBJPEGImageTest::StoredImage(int id) {
  return Raw->Bytes("SELECT image FROM photos WHERE id = " + std::to_string(id));
}

void DBJPEGImageTest::Bind(const std::string& field) {
  Table = new DB::TTable(Owner.get());
  Table->SetName("Photos");
  Table->SetDatabaseName(Database);
  Table->SetTableName("photos");
  Source = new DB::TDataSource(Owner.get());
  Source->SetDataSet(Table);
  Control = new Zeldbjpg::TDBJPEGImage(Owner.get());
  Control->SetDataField(field);
  Control->SetDataSource(Source);
}

Zeljpeg::TJPEGFileDecompressor* DBJPEGImageTest::AssignDecompressor() {
  auto* decompressor = new Zeljpeg::TJPEGFileDecompressor(Owner.get());
  Control->SetJPEGDecompressor(decompressor);
  return decompressor;
}

// The cases of DBJPEGImageTest.cpp, AutoOrientTest.cpp and ShrinkOnLoadTest.cpp on either engine.
INSTANTIATE_TEST_SUITE_P(Engines, DBJPEGImageTest, DbTest::BothEngines(), DbTest::EngineName);

}  // namespace DbJpegTest
