// A data set refresh on the record whose image failed to load loads it again: mended meanwhile by
// another connection or by another program writing the file, or with what made the decoding fail
// gone, the picture shows.
#include <gtest/gtest.h>

#include <functional>

#include "DbJpegFixture.hpp"

using namespace ZelPlatform;

using namespace DbJpegTest;

TEST_P(DBJPEGImageTest, ARefreshLoadsTheImageThatFailedAgain) {
  const Bytes first = Jpeg(1), good = Jpeg(2);
  Bytes damaged = good;
  damaged[0] = 0;  // the same size, no longer a JPEG
  const std::string goodText(good.begin(), good.end());
  const struct {
    const char* mender;
    std::function<void()> mend;
  } cases[] = {
      {"another connection", [&] { Raw->SetBytes("photos", "image", 2, goodText); }},
      {"the engine's own program (sqlite3, psql)",
       [&] {
         if (GetParam() == DbTest::EngineKind::PostgreSQL) {
           static const char* const kHex = "0123456789abcdef";
           std::string hex;
           for (const std::uint8_t b : good) hex += std::string{kHex[b >> 4], kHex[b & 15]};
           ASSERT_EQ(TestSupport::Run("psql -X -q -v ON_ERROR_STOP=1 -c " +
                                      TestSupport::ShellQuote("UPDATE photos SET image = decode('" + hex +
                                                              "', 'hex') WHERE id = 2")),
                     0);
           return;
         }
         TestSupport::WriteFile(Dir.File("good.jpg"), good);
         ASSERT_EQ(TestSupport::Run("sqlite3 " + TestSupport::ShellQuote(Path) + " " +
                                    TestSupport::ShellQuote("UPDATE photos SET image = readfile('" + Dir.File("good.jpg") +
                                                            "') WHERE id = 2")),
                   0);
       }},
  };
  MakePhotos({first, damaged});
  Bind();
  Table->Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mender);
    Table->First();
    Raw->SetBytes("photos", "image", 2, std::string(damaged.begin(), damaged.end()));
    Table->Refresh();
    EXPECT_EQ(MessageOf([&] { Table->Next(); }), "Not a JPEG file: starts with 0x00 0xd8");
    EXPECT_EQ(Control->Picture()->Graphic(), nullptr);
    // Still damaged, a refresh reports it again.
    EXPECT_EQ(MessageOf([&] { Table->Refresh(); }), "Not a JPEG file: starts with 0x00 0xd8");
    EXPECT_EQ(Control->Picture()->Graphic(), nullptr);

    c.mend();
    EXPECT_EQ(MessageOf([&] { Table->Refresh(); }), "no exception");
    EXPECT_EQ(Table->RecNo(), 2);
    EXPECT_TRUE(Shown(Control->Picture()).pixels == Decoded(good).pixels);
  }

  // The same bytes, failed by the decompressor (its handler raised): the refresh decodes them again.
  Zeljpeg::TJPEGFileDecompressor* decompressor = AssignDecompressor();
  Table->First();
  decompressor->OnProgressReport =
      Classes::TNotifyEvent::Callable([](Classes::TObject*) { throw SysUtils::Exception("the handler raised"); });
  EXPECT_EQ(MessageOf([&] { Table->Next(); }), "the handler raised");
  EXPECT_EQ(Control->Picture()->Graphic(), nullptr);
  decompressor->OnProgressReport = nullptr;
  EXPECT_EQ(MessageOf([&] { Table->Refresh(); }), "no exception");
  EXPECT_TRUE(Shown(Control->Picture()).pixels == Decoded(good).pixels);
}
