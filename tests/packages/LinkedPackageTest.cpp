// The package linked into a program the ordinary way: its units started with the program, and
// loading it as a package as well is refused without touching what it registered.
#include <gtest/gtest.h>

#include "Graphics.hpp"
#include "Packages.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

TEST(LinkedPackage, StartsWithTheProgramAndIsNotLoadedTwice) {
  ASSERT_NE(Graphics::TPicture::FindFormat("jpg"), nullptr);
  EXPECT_EQ(Graphics::TPicture::FindFormat("jpg")->GraphicClass.Info, Zeljpeg::TJPEGBitmap::StaticClassInfo());
  try {
    Packages::LoadPackage(ZELJPGC4_FILE);
    ADD_FAILURE() << "loaded twice";
  } catch (const Packages::EPackageError& e) {
    EXPECT_EQ(e.Message(),
              std::string("Cannot load package ") + ZELJPGC4_FILE + ": the package is linked into the program");
  }
  EXPECT_TRUE(Packages::LoadedPackages().empty());
  EXPECT_NE(Graphics::TPicture::FindFormat("jpeg"), nullptr);
  EXPECT_NE(Classes::FindClass("TJPEGFileDecompressor"), nullptr);
}
