// Each command loads the libraries it uses and no others: the codec commands never load SQLite,
// libpng, the X libraries, the rasterizer's, libexif, lcms2 or TurboJPEG, which are loaded on first
// use. Read from the
// dynamic loader's own account of the files it loads (LD_DEBUG=files).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolFixture.hpp"

namespace {

using TestSupport::ShellQuote;

// The shared libraries that a run of zeljpeg ARGS loaded, by file name, in the loader's words.
std::string LoadedBy(const std::string& args) {
  std::string out;
  const int status = TestSupport::Run("LD_DEBUG=files " + std::string(ZELJPEG_PROGRAM) + " " + args +
                                          " 2>&1 >/dev/null | grep -o 'file=[^ ]*' | sort -u",
                                      &out);
  EXPECT_EQ(status, 0) << args;
  return out;
}

constexpr const char* kLoadedOnFirstUse[] = {"libsqlite3", "libpng16", "libxcb",  "libcairo",    "libfreetype",
                                            "libX11",     "libexif",  "liblcms2", "libturbojpeg"};

TEST(ZeljpegStartup, TheCodecCommandsLoadNoneOfTheLibrariesLoadedOnFirstUse) {
  TestSupport::TempDir dir;
  const std::string jpg = dir.File("in.jpg"), bmp = dir.File("in.bmp");
  TestSupport::WriteFile(jpg, TestSupport::Cjpeg(TestSupport::MakePhotoLike(64, 48, 3, 1), ""));
  TestSupport::WriteFile(bmp, ToolFixture::Bitmap24(TestSupport::MakePhotoLike(64, 48, 3, 2)));
  const std::string out = ShellQuote(dir.File("out"));
  for (const std::string& args :
       {std::string("--version"), "info " + ShellQuote(jpg), "decode --quiet " + ShellQuote(jpg) + " " + out + ".bmp",
        "encode --quiet " + ShellQuote(bmp) + " " + out + ".jpg",
        "convert --quiet " + ShellQuote(jpg) + " " + out + "2.bmp",
        "convert --quiet " + ShellQuote(bmp) + " " + out + "2.jpg"}) {
    const std::string loaded = LoadedBy(args);
    EXPECT_NE(loaded.find("file=libjpeg"), std::string::npos) << args << ":\n" << loaded;
    for (const char* library : kLoadedOnFirstUse)
      EXPECT_EQ(loaded.find(std::string("file=") + library), std::string::npos) << args << ":\n" << loaded;
  }

  // A catalogue shown as PNG loads SQLite and libpng when it comes to them.
  const std::string db = ShellQuote(dir.File("c.db"));
  ASSERT_EQ(ToolFixture::Zeljpeg("import --quiet " + db + " photos " + ShellQuote(jpg)).status, 0);
  const std::string loaded = LoadedBy("show --quiet " + db + " photos " + out + ".png");
  EXPECT_NE(loaded.find("file=libsqlite3"), std::string::npos) << loaded;
  EXPECT_NE(loaded.find("file=libpng16"), std::string::npos) << loaded;
}

}  // namespace
