// The platform's SaveToFile operations on a file that already exists: a save that fails half-way
// (here the file-size limit, as a full disk would) leaves the old file byte for byte with its mode
// and no other file beside it; a save that succeeds replaces it and keeps its mode.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>

#include "DbFixture.hpp"
#include "Graphics.hpp"

using namespace ZelPlatform;

using DbTest::DbFixture;
using DbTest::Pattern;
using TestSupport::Bytes;

namespace {

using TestSupport::NamesIn;
using TestSupport::ModeOf;

// Writes past `bytes` fail with EFBIG (instead of the signal) for the lifetime of the guard.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : FHandler(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &FSaved);
    rlimit limit = FSaved;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FSaved);
    std::signal(SIGXFSZ, FHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  void (*FHandler)(int);
  rlimit FSaved{};
};

Bytes SavedToStream(const std::function<void(Classes::TStream*)>& save) {
  Classes::TMemoryStream out;
  save(&out);
  const auto* p = static_cast<const std::uint8_t*>(out.Memory());
  return Bytes(p, p + out.Size());
}

}  // namespace

TEST_F(DbFixture, AFailedSaveToFileLeavesTheOldFileAndASuccessfulOneKeepsItsMode) {
  // Each saves more than the limit below.
  const std::string blob = Pattern(65536, 3);
  auto t = OpenPeople();
  t->Edit();
  {
    std::unique_ptr<Classes::TStream> w(t->CreateBlobStream(t->FieldByName("photo"), DB::bmWrite));
    w->WriteBuffer(blob.data(), static_cast<Classes::Integer>(blob.size()));
  }
  t->Post();
  auto* photo = Classes::As<DB::TBlobField>(t->FieldByName("photo"));
  Classes::TMemoryStream memory;
  memory.WriteBuffer(blob.data(), static_cast<Classes::Integer>(blob.size()));
  Graphics::TBitmap bitmap;
  bitmap.SetWidth(256);
  bitmap.SetHeight(256);
  bitmap.Canvas()->SetPixels(3, 4, Graphics::clRed);
  Graphics::TPicture picture;
  picture.SetBitmap(&bitmap);

  const struct Case {
    const char* operation;
    std::function<void(const std::string&)> save;
    std::function<void(Classes::TStream*)> expected;
  } cases[] = {
      {"TCustomMemoryStream::SaveToFile", [&](const std::string& f) { memory.SaveToFile(f); },
       [&](Classes::TStream* s) { memory.SaveToStream(s); }},
      {"TGraphic::SaveToFile", [&](const std::string& f) { bitmap.SaveToFile(f); },
       [&](Classes::TStream* s) { bitmap.SaveToStream(s); }},
      {"TPicture::SaveToFile", [&](const std::string& f) { picture.SaveToFile(f); },
       [&](Classes::TStream* s) { picture.Graphic()->SaveToStream(s); }},
      {"TBlobField::SaveToFile", [&](const std::string& f) { photo->SaveToFile(f); },
       [&](Classes::TStream* s) { photo->SaveToStream(s); }},
  };
  const Bytes old(100, 0x5A);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    TestSupport::TempDir folder;
    const std::string file = folder.File("saved.bin");
    TestSupport::WriteFile(file, old);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    {
      const FileSizeLimit full(16384);
      EXPECT_THROW(c.save(file), SysUtils::Exception);
    }
    EXPECT_EQ(TestSupport::ReadFile(file), old);
    EXPECT_EQ(ModeOf(file), 0640u);
    EXPECT_EQ(NamesIn(folder.Path()), std::set<std::string>{"saved.bin"});

    c.save(file);
    const Bytes expected = SavedToStream(c.expected);
    EXPECT_GT(expected.size(), 16384u);
    EXPECT_TRUE(TestSupport::ReadFile(file) == expected);
    EXPECT_EQ(ModeOf(file), 0640u);
    EXPECT_EQ(NamesIn(folder.Path()), std::set<std::string>{"saved.bin"});
  }
}
