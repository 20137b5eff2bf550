// A table of photos (JPEGs made by cjpeg) on either engine and the components that show them, for
// the TDBJPEGImage suites. Every test is checked to leave no window, GDI object or global block alive.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DB.hpp"
#include "DbFixture.hpp"
#include "EngineFixture.hpp"
#include "GraphicsFixtures.hpp"
#include "TestSupport.hpp"
#include "Zeldbjpg.hpp"

namespace DbJpegTest {

using Bytes = std::vector<std::uint8_t>;
using TestSupport::Image;

// A photo-like JPEG of `width` x `height` made by cjpeg.
Bytes Jpeg(std::uint32_t seed, int width = 48, int height = 32, const std::string& args = "-quality 85");
// What djpeg decodes a JPEG to (RGB, top row first).
Image Decoded(const Bytes& jpeg);
// The mean difference of a sample between two images of the same size (255 when they differ in
// size).
double MeanDifference(const Image& a, const Image& b);
// The message of the exception `f` raises, or "no exception".
std::string MessageOf(const std::function<void()>& f);
// The pixels that `picture` shows (its bitmap), or an empty image when it holds no bitmap.
Image Shown(ZelPlatform::Graphics::TPicture* picture);

class DBJPEGImageTest : public ::testing::TestWithParam<DbTest::EngineKind> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The table `photos` (id, title, image) with one row per entry, ids from 1: the image's bytes, or
  // none for NULL. Made through the engine's own client library.
  void MakePhotos(const std::vector<std::optional<Bytes>>& images);
  // The stored bytes of row `id` ("<null>" for NULL).
  std::string StoredImage(int id);

  // A table on the file, a data source and an image bound to `image` (not opened), all owned by Owner.
  void Bind(const std::string& field = "image");
  // A decompressor of the test's own, assigned to the control.
  Zeljpeg::TJPEGFileDecompressor* AssignDecompressor();

  TestSupport::TempDir Dir;
  std::string Path = Dir.File("photos.db");
  std::string Database;  // the DatabaseName of the engine under test
  std::unique_ptr<DbTest::Raw> Raw;
  std::unique_ptr<ZelPlatform::Classes::TComponent> Owner;
  ZelPlatform::DB::TTable* Table = nullptr;
  ZelPlatform::DB::TDataSource* Source = nullptr;
  Zeldbjpg::TDBJPEGImage* Control = nullptr;

 private:
  std::size_t FWindows = 0;
  std::size_t FGdiObjects = 0;
  std::size_t FGlobalBlocks = 0;
};

}  // namespace DbJpegTest
