// Module resources: found by name and by identifier under their type only, per module, read-only.
#include <gtest/gtest.h>

#include "Classes.hpp"
#include "Graphics.hpp"
#include "TestSupport.hpp"

using namespace ZelPlatform;

// Opens resources linked into the test program and into a separate library through
// TResourceStream, and compares their bytes with fixture files read from the source tree.
// Successful lookups go through Contents, which drains a stream into bytes. Failing ones go
// through NotFoundMessage, which turns the exception into a string to compare. The library holds a
// resource under a name the program uses too, so a lookup in the wrong module shows up as wrong
// bytes.
Classes::HINST ResourceModuleInstance();

namespace {

using Classes::EResNotFound;
using Classes::HInstance;
using Classes::TResourceStream;
using TestSupport::Bytes;

Bytes Fixture(const std::string& name) {
  return TestSupport::ReadFile(TestSupport::SourceDir() + "/tests/graphics/fixtures/" + name);
}

// Rewinds first, so the result is the whole stream wherever its position stood, and leaves the
// position at the end. An empty stream skips the read, since data() of an empty vector may be
// null.
Bytes Contents(TResourceStream& stream) {
  Bytes out(static_cast<std::size_t>(stream.Size()));
  stream.SetPosition(0);
  if (!out.empty()) stream.ReadBuffer(out.data(), static_cast<Classes::Integer>(out.size()));
  return out;
}

// Folds three outcomes into one string, so a single EXPECT_EQ tells them apart: the message of
// EResNotFound, a "wrong exception: " prefix for another standard exception, or "found" when
// nothing was thrown.
std::string NotFoundMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const EResNotFound& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return std::string("wrong exception: ") + e.what();
  }
  return "found";
}

}  // namespace

TEST(Resources, FoundByNameAndByIdentifierUnderTypeJPEG) {
  const Bytes photo = Fixture("photo.jpg"), second = Fixture("second.jpg");
  TResourceStream byName(HInstance(), "PHOTO", "JPEG");
  EXPECT_TRUE(Contents(byName) == photo);
  TResourceStream anyCase(HInstance(), "photo", "jpeg");
  EXPECT_TRUE(Contents(anyCase) == photo) << "names and types compare without regard to case";
  TResourceStream byId(HInstance(), 101, "JPEG");
  EXPECT_TRUE(Contents(byId) == second);
  TResourceStream byIdName(HInstance(), "#101", "JPEG");
  EXPECT_TRUE(Contents(byIdName) == second) << "\"#101\" names identifier 101";
  TResourceStream program(0, "PHOTO", "JPEG");
  EXPECT_TRUE(Contents(program) == photo) << "instance 0 is the program";
  EXPECT_EQ(Classes::MainInstance(), HInstance());
  EXPECT_NE(HInstance(), 0u);
}

TEST(Resources, NotFoundUnderAnotherTypeOrKey) {
  EXPECT_EQ(NotFoundMessage([] { TResourceStream s(HInstance(), "PHOTO", "BMP"); }), "Resource PHOTO not found");
  EXPECT_EQ(NotFoundMessage([] { TResourceStream s(HInstance(), 101, "TEXT"); }), "Resource 101 not found");
  EXPECT_EQ(NotFoundMessage([] { TResourceStream s(HInstance(), "NOTE", "JPEG"); }), "Resource NOTE not found");
  EXPECT_EQ(NotFoundMessage([] { TResourceStream s(HInstance(), 7, "JPEG"); }), "Resource 7 not found");
  EXPECT_EQ(NotFoundMessage([] { TResourceStream s(HInstance(), 102, "JPEG"); }), "Resource 102 not found");
  EXPECT_EQ(NotFoundMessage([] { TResourceStream s(HInstance(), "101", "JPEG"); }), "Resource 101 not found")
      << "a name is not an identifier without its #";
  EXPECT_EQ(NotFoundMessage([] { TResourceStream s(0xFFFFFF, "PHOTO", "JPEG"); }), "Resource PHOTO not found");
  // The same keys under their own type are there.
  TResourceStream note(HInstance(), "NOTE", "TEXT");
  TResourceStream seven(HInstance(), 7, "TEXT");
  EXPECT_TRUE(Contents(note) == Fixture("note.txt"));
  EXPECT_TRUE(Contents(seven) == Fixture("note.txt"));
}

TEST(Resources, EachModuleHasItsOwn) {
  const Classes::HINST library = ResourceModuleInstance();
  // An assertion that stops the test, because 0 stands for the program and the lookups below would
  // then search the wrong module.
  ASSERT_NE(library, 0u);
  EXPECT_NE(library, HInstance());
  EXPECT_EQ(Classes::FindModuleHandle(nullptr), 0u);
  TResourceStream theirs(library, "PHOTO", "JPEG");
  // PHOTO holds photo.jpg in the program but second.jpg here, so the bytes show which module
  // answered.
  EXPECT_TRUE(Contents(theirs) == Fixture("second.jpg"));
  // The program does have a JPEG 101; finding it here would mean the lookup falls back from the
  // library to the program.
  EXPECT_EQ(NotFoundMessage([&] { TResourceStream s(library, 101, "JPEG"); }), "Resource 101 not found");
}

TEST(Resources, StreamsAreReadOnlyAndReadLikeMemory) {
  TResourceStream s(HInstance(), "NOTE", "TEXT");
  const Bytes note = Fixture("note.txt");
  EXPECT_EQ(s.Size(), static_cast<Classes::Int64>(note.size()));
  EXPECT_EQ(s.Position(), 0);
  char c = 0;
  s.SetPosition(4);
  EXPECT_EQ(s.Read(&c, 1), 1);
  // Position 4 is the fifth byte, so the position counts from zero and the fixture needs at least
  // five bytes.
  EXPECT_EQ(c, static_cast<char>(note[4]));
  EXPECT_THROW(s.Write("x", 1), Classes::EStreamError);
  try {
    s.WriteBuffer("x", 1);
    ADD_FAILURE() << "a write succeeded";
  } catch (const Classes::EStreamError& e) {
    EXPECT_EQ(e.Message(), "Can't write to a read-only resource stream");
  }
  TResourceStream again(HInstance(), "NOTE", "TEXT");
  EXPECT_TRUE(Contents(again) == note) << "the resource is unchanged";
}

TEST(Resources, ABitmapResourceLoadsIntoABitmap) {
  TResourceStream s(HInstance(), "SMALL", "BITMAP");
  Graphics::TBitmap bmp;
  bmp.LoadFromStream(&s);
  EXPECT_EQ(bmp.Width(), 3);
  EXPECT_EQ(bmp.Height(), 2);
  // Red at (0, 1) and (1, 0) with white at (0, 0) is a pattern that changes when the rows are
  // swapped: loaded upside down, (0, 0) would be red.
  EXPECT_EQ(bmp.Canvas()->Pixels(0, 1), Graphics::clRed) << "the bottom row comes first in the file";
  EXPECT_EQ(bmp.Canvas()->Pixels(1, 0), Graphics::clRed);
  EXPECT_EQ(bmp.Canvas()->Pixels(0, 0), Graphics::clWhite);
}
