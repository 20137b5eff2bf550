/*
 * Checks the exception classes, text formatting, file extension, text comparison and raw memory
 * helpers of SysUtils. The helpers report failure by raising, so the tests pair each accepted
 * input with ones that must end in EConvertError or EOutOfMemory. Exceptions are read both through
 * Message and through the standard what, which must agree. The tests share no state and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "SysUtils.hpp"

using namespace ZelPlatform;

using namespace SysUtils;

TEST(SysUtilsExceptions, CarryTheirMessagesAndDescendFromException) {
  try {
    throw Exception("plain failure");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "plain failure");
  }
  // The parameter is auto because each lambda has a type of its own. The fallback text makes a
  // missing throw fail the comparison with a readable message.
  auto messageOf = [](auto thrower) -> std::string {
    try {
      thrower();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "nothing raised";
  };
  EXPECT_EQ(messageOf([] { throw EOutOfMemory(); }), "Out of memory");
  EXPECT_EQ(messageOf([] { throw EInvalidCast(); }), "Invalid class typecast");
  EXPECT_EQ(messageOf([] { throw EAbstractError(); }), "Abstract Error");
  EXPECT_EQ(messageOf([] { throw EConvertError("bad number"); }), "bad number");

  Exception e("first");
  e.SetMessage("second");
  // Changing the message later must also change what(), so the two cannot keep separate copies
  // that drift apart.
  EXPECT_EQ(e.Message(), "second");
  EXPECT_STREQ(e.what(), "second");
}

TEST(SysUtilsFormat, Conversions) {
  EXPECT_EQ(Format("%d", -42), "-42");
  EXPECT_EQ(Format("%d", INT32_MIN), "-2147483648");
  EXPECT_EQ(Format("%u", 4000000000u), "4000000000");
  EXPECT_EQ(Format("%u", -1), "4294967295");  // the 32-bit pattern of a negative Integer
  EXPECT_EQ(Format("%s and %s", std::string("this"), "that"), "this and that");
  EXPECT_EQ(Format("Unable to compress at %d bit resolution", 12), "Unable to compress at 12 bit resolution");
  EXPECT_EQ(Format("%s is not a Blob Field", "Photo"), "Photo is not a Blob Field");
  EXPECT_EQ(Format("100%% of %d", 3), "100% of 3");
  // The width counts the sign: -42 in five places is the minus, two zeros and two digits, with the
  // zeros after the sign.
  EXPECT_EQ(Format("%5d|%-5d|%05d|%05d", 42, 42, 42, -42), "   42|42   |00042|-0042");
  // Precision means a minimum number of digits for %d (7 becomes 007) but a maximum number of
  // characters for %s (xyz becomes xy).
  EXPECT_EQ(Format("%.3d|%3s|%-3s|%.2s", 7, "a", "b", "xyz"), "007|  a|b  |xy");
  EXPECT_EQ(Format("%x %X %4x", 255, 255u, 10), "ff FF    a");
  EXPECT_EQ(Format("[%s]", static_cast<const char*>(nullptr)), "[]");
  EXPECT_EQ(Format("no conversions"), "no conversions");
}

TEST(SysUtilsFormat, BadFormatsRaiseEConvertError) {
  EXPECT_THROW(Format("%d and %d", 1), EConvertError);  // missing argument
  EXPECT_THROW(Format("%s"), EConvertError);            // no argument at all
  // Argument kinds are checked against the conversion, so a mismatch raises and is never read as
  // the other type.
  EXPECT_THROW(Format("%d", "text"), EConvertError);    // wrong kind
  EXPECT_THROW(Format("%s", 5), EConvertError);
  EXPECT_THROW(Format("ends in %", 5), EConvertError);
  EXPECT_THROW(Format("%5", 5), EConvertError);
  EXPECT_THROW(Format("%q", 5), EConvertError);
  EXPECT_THROW(Format("%99999999999d", 5), EConvertError);  // width far beyond reason, no overflow
  EXPECT_THROW(Format("%.99999999999d", 5), EConvertError);
  try {
    Format("%d", "x");
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Format '%d' invalid or incompatible with argument");
  }
}

TEST(SysUtilsExtractFileExt, TextFromTheLastPeriodOutsideFolders) {
  // Both the slash and the backslash end a folder name, so a period before the last of them does
  // not count. The period belongs to the result, which is why "trailing." gives "." and a leading
  // period starts an extension too.
  const struct {
    const char* name;
    const char* ext;
  } cases[] = {
      {"a/b.c/d", ""},
      {"x.tar.gz", ".gz"},
      {"noext", ""},
      {"photo.JPG", ".JPG"},
      {"/tmp/dir/pic.jpeg", ".jpeg"},
      {"dir.d\\file", ""},
      {"trailing.", "."},
      {".hidden", ".hidden"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
}

TEST(SysUtilsText, SameTextAndLowerCase) {
  EXPECT_TRUE(SameText("JPEG Image", "jpeg image"));
  EXPECT_FALSE(SameText("jpg", "jpeg"));
  EXPECT_EQ(LowerCase("TJPEGBase_1"), "tjpegbase_1");
}

TEST(SysUtilsGetMem, AllocatesAndRefusesImpossibleSizes) {
  EXPECT_EQ(GetMem(0), nullptr);
  void* block = GetMem(64);
  ASSERT_NE(block, nullptr);
  // Touches the last byte of the 64, to show that the whole size can be written.
  static_cast<unsigned char*>(block)[63] = 1;
  FreeMem(block);
  FreeMem(nullptr);
  // The first size is one past the limit. The second is the largest possible, where adding even
  // one byte of bookkeeping would wrap to zero.
  EXPECT_THROW(GetMem(MaxAllocSize + 1), EOutOfMemory);
  EXPECT_THROW(GetMem(SIZE_MAX), EOutOfMemory);
}
