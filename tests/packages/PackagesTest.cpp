// LoadPackage and UnloadPackage with small packages built beside this suite, and the package
// Zeljpgc4 loaded the way a design environment loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "Dialogs.hpp"
#include "Forms.hpp"
#include "Graphics.hpp"
#include "Packages.hpp"
#include "TestSupport.hpp"

using namespace ZelPlatform;

using namespace Packages;
using Graphics::TPicture;

namespace {

bool InMemory(const char* file) {
  // RTLD_NOLOAD loads nothing: it gives a handle only if the library is in the process already.
  void* library = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
  // A successful probe adds a reference to the library, which has to be given back, or the test
  // itself would keep the library in memory after its package is unloaded.
  if (library) dlclose(library);
  return library != nullptr;
}

// Lists one module's entries as "Page/Class" in palette order. The result holds copies of the
// text, so it stays usable after the module is unloaded.
std::vector<std::string> PaletteOf(HMODULE module) {
  std::vector<std::string> lines;
  for (const Classes::TPaletteEntry& e : Classes::ComponentPalette())
    if (e.Module == module) lines.push_back(e.Page + "/" + e.ComponentClass->Name);
  return lines;
}

// Captures the units' reports and leaves no package loaded behind.
class PackageLoading : public testing::Test {
 protected:
  void SetUp() override {
    // The handler stands in for real dialogs and answers each with OK, so no test waits for a
    // user. The sample units report under the caption "unit"; whatever else arrives goes to
    // `Boxes`, where a test can see that a box was shown or that none was.
    Dialogs::SetMessageBoxHandlerEx([this](const std::string& text, const std::string& caption, int flags) {
      if (caption == "unit") Reports.push_back(text);
      else Boxes.push_back(caption + "|" + text + "|" + std::to_string(flags));
      return Dialogs::IDOK;
    });
  }
  void TearDown() override {
    // Packages are unloaded while the handler is still in place, because their units report
    // through it as they stop. The handler is removed last, since it holds a pointer to this
    // fixture, which is about to be destroyed.
    for (HMODULE m : LoadedPackages()) UnloadPackage(m);
    Dialogs::SetMessageBoxHandlerEx(nullptr);
  }
  std::vector<std::string> Reports;  // what the sample packages' units report
  std::vector<std::string> Boxes;    // other message boxes: caption|text|flags
};

// The second round repeats the whole cycle, which works only if the first one left no class,
// format, palette entry or mapped library behind.
TEST_F(PackageLoading, UnitsStartInOrderStopInReverseAndLeaveNothingBehind) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Reports.clear();
    const HMODULE module = LoadPackage(ZEL_SAMPLE_PACKAGE_FILE);
    EXPECT_NE(module, 0u);
    EXPECT_EQ(Reports, (std::vector<std::string>{"initialize Widgets", "initialize Graphics"}));
    // ASSERT rather than EXPECT, because the next line dereferences the result.
    ASSERT_NE(GetPackageInfo(module), nullptr);
    EXPECT_STREQ(GetPackageInfo(module)->Name, "ZelSample");
    EXPECT_EQ(LoadedPackages(), std::vector<HMODULE>{module});
    ASSERT_NE(Classes::FindClass("TSampleWidget"), nullptr);
    EXPECT_EQ(Classes::FindModuleHandle(Classes::FindClass("TSampleWidget")), module);
    ASSERT_NE(TPicture::FindFormat("smp"), nullptr);
    EXPECT_TRUE(PaletteOf(module).empty()) << "loading alone registers nothing on the palette";

    // Loading and registering are separate steps: loading starts the units, which makes classes
    // and file formats known, and only this call puts components on the palette.
    RegisterPackage(module);
    EXPECT_EQ(PaletteOf(module), std::vector<std::string>{"Samples/TSampleWidget"});
    // A shared component of the package's class, owned by the application.
    const int owned = Forms::Application()->ComponentCount();
    // The application becomes the owner of the new component, and nothing in this test frees it.
    // Unloading has to, because the object's code goes away with the library; the count taken
    // before is compared again below.
    Classes::FindClass("TSampleWidget")->Factory(Forms::Application());

    Reports.clear();
    UnloadPackage(module);
    // Graphics started last and so stops first, which lets a unit rely on those started before it
    // until it has stopped itself.
    EXPECT_EQ(Reports, (std::vector<std::string>{"finalize Graphics", "finalize Widgets"}));
    EXPECT_EQ(Classes::FindClass("TSampleWidget"), nullptr);
    EXPECT_EQ(TPicture::FindFormat("smp"), nullptr);
    EXPECT_TRUE(PaletteOf(module).empty());
    // The page goes too, not just its entry, as no other package has a component on it.
    EXPECT_EQ(std::count(Classes::PalettePages().begin(), Classes::PalettePages().end(), "Samples"), 0);
    EXPECT_EQ(Forms::Application()->ComponentCount(), owned);
    EXPECT_TRUE(LoadedPackages().empty());
    // `module` is a stale handle now, and looking it up gives null rather than an error.
    EXPECT_EQ(GetPackageInfo(module), nullptr);
    EXPECT_FALSE(InMemory(ZEL_SAMPLE_PACKAGE_FILE)) << "something keeps the library in memory";
  }
}

TEST_F(PackageLoading, FilesThatCannotBeLoadedAsPackagesAreRefusedCleanly) {
  TestSupport::TempDir dir;
  const std::string text = dir.File("notes.so");
  TestSupport::WriteFile(text, std::string("not a library\n"));
  // Loaded before the cases are built up so that two of them have something to clash with: the
  // same file again, and a copy under another path whose package has the same name. It also shows
  // that a refusal leaves a loaded package alone.
  const HMODULE sample = LoadPackage(ZEL_SAMPLE_PACKAGE_FILE);
  const struct {
    std::string file;
    std::string message;
  } cases[] = {
      {dir.File("missing.so"), "Cannot load package " + dir.File("missing.so") + ": " + dir.File("missing.so") +
                                   ": cannot open shared object file: No such file or directory"},
      {text, "Cannot load package " + text + ": " + text + ": file too short"},
      {ZEL_PLAIN_LIBRARY_FILE, std::string("Cannot load package ") + ZEL_PLAIN_LIBRARY_FILE +
                                   ": the library does not export ZelGetPackageInfo, so it is not a package"},
      {ZEL_SAMPLE_PACKAGE_FILE,
       std::string("Cannot load package ") + ZEL_SAMPLE_PACKAGE_FILE + ": the package is loaded already"},
      {ZEL_SAMPLE_PACKAGE_COPY_FILE, std::string("Cannot load package ") + ZEL_SAMPLE_PACKAGE_COPY_FILE +
                                         ": a package named ZelSample is loaded already from " +
                                         ZEL_SAMPLE_PACKAGE_FILE},
      {"", "Cannot load a package without a file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Drops what the sample package reported as it started, so that the check for an empty list
    // below speaks of the refused file alone.
    Reports.clear();
    try {
      LoadPackage(c.file);
      ADD_FAILURE() << "loaded";
    } catch (const EPackageError& e) {
      // The whole message is compared, so the wording of the system's loader for a missing or too
      // short file is part of what is expected.
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(LoadedPackages(), std::vector<HMODULE>{sample});
    EXPECT_TRUE(Reports.empty()) << "a refused package's units ran";
  }
  // What the refused plain library registered on loading went with it; the loaded package is intact.
  EXPECT_EQ(Classes::FindClass("TPlainWidget"), nullptr);
  // A refused file must not stay mapped, even though it is a valid library that was turned down
  // only for lacking the export.
  EXPECT_FALSE(InMemory(ZEL_PLAIN_LIBRARY_FILE));
  EXPECT_FALSE(InMemory(ZEL_SAMPLE_PACKAGE_COPY_FILE));
  EXPECT_NE(Classes::FindClass("TSampleWidget"), nullptr);
  EXPECT_NE(TPicture::FindFormat("smp"), nullptr);

  // A handle that belongs to no loaded package is refused with an exception and not ignored. The
  // sample package stays loaded here and is unloaded by TearDown.
  EXPECT_THROW(UnloadPackage(sample + 1000), EPackageError);
  EXPECT_THROW(RegisterPackage(sample + 1000), EPackageError);
}

// The failing unit reports "initialize Graphics" before it raises, but there is no "finalize
// Graphics": a unit that did not finish starting is not stopped, only those that did.
TEST_F(PackageLoading, AUnitThatFailsToStartLeavesNothingHalfRegistered) {
  try {
    LoadPackage(ZEL_FAILING_PACKAGE_FILE);
    ADD_FAILURE() << "loaded";
  } catch (const EPackageError& e) {
    EXPECT_EQ(e.Message(), std::string("Cannot load package ") + ZEL_FAILING_PACKAGE_FILE +
                               ": initialization of unit Graphics failed: the graphics unit refuses to start");
  }
  // The unit that started is stopped again; what the failing unit registered before it failed is
  // withdrawn all the same.
  EXPECT_EQ(Reports, (std::vector<std::string>{"initialize Widgets", "initialize Graphics", "finalize Widgets"}));
  EXPECT_EQ(Classes::FindClass("TSampleWidget"), nullptr);
  EXPECT_EQ(TPicture::FindFormat("smp"), nullptr);
  EXPECT_TRUE(LoadedPackages().empty());
  EXPECT_FALSE(InMemory(ZEL_FAILING_PACKAGE_FILE));
}

TEST_F(PackageLoading, ZeljpegRegistersTheJPEGGraphicClassWhileTheLibraryIsLoaded) {
  // The format must be unknown at first. Otherwise the checks in the loop could pass on a
  // registration that did not come from loading the package.
  ASSERT_EQ(TPicture::FindFormat("jpg"), nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const HMODULE module = LoadPackage(ZELJPGC4_FILE);
    EXPECT_STREQ(GetPackageInfo(module)->Name, "Zeljpgc4");
    for (const char* ext : {"jpg", "jpeg"}) {
      const Graphics::TFileFormat* f = TPicture::FindFormat(ext);
      ASSERT_NE(f, nullptr) << ext;
      EXPECT_EQ(f->GraphicClass.Info->Name, "TJPEGBitmap");
      EXPECT_EQ(f->Description, "JPEG Image");
      // The class must belong to the module just loaded, which is what ties its registration to
      // the package's lifetime.
      EXPECT_EQ(Classes::FindModuleHandle(f->GraphicClass.Info), module);
    }
    for (const char* name : {"TJPEGFileCompressor", "TJPEGFileDecompressor"})
      EXPECT_NE(Classes::FindClass(name), nullptr) << name;
    {
      // Through the picture framework, in and out: the codecs the graphic class makes for this go
      // with the package (the leak checker of the sanitizer build sees any that is left).
      TestSupport::TempDir dir;
      // The pictures live in an inner scope so that they are destroyed before UnloadPackage: their
      // graphics are objects of a class whose code lies in the library.
      TPicture picture;
      picture.LoadFromFile(ZEL_PHOTO_FILE);
      EXPECT_EQ(picture.Graphic()->ClassName(), "TJPEGBitmap");
      EXPECT_GT(picture.Width(), 0);
      picture.SaveToFile(dir.File("again.jpg"));
      TPicture again;
      again.LoadFromFile(dir.File("again.jpg"));
      // Compares only the width: saving as JPEG is lossy, so the pixels need not come back the
      // same.
      EXPECT_EQ(again.Width(), picture.Width());
    }
    UnloadPackage(module);
    EXPECT_EQ(TPicture::FindFormat("jpg"), nullptr);
    EXPECT_EQ(TPicture::FindFormat("jpeg"), nullptr);
    EXPECT_EQ(Classes::FindClass("TJPEGFileCompressor"), nullptr);
    EXPECT_FALSE(InMemory(ZELJPGC4_FILE));
  }
}

// ---- the package's Register ----

const std::vector<std::string> kFourComponents = {"Additional/TJPEGFileCompressor", "Additional/TJPEGFileDecompressor",
                                                  "Data Controls/TDBJPEGImage", "QReport/TQRDBJPEGImage"};

TEST_F(PackageLoading, RegisterPutsTheFourComponentsOnTheirPagesInOrder) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const HMODULE module = LoadPackage(ZELJPGC4_FILE);
    RegisterPackage(module);
    // One order covers both the pages and the classes within a page, so the two file components
    // stand together under "Additional".
    EXPECT_EQ(PaletteOf(module), kFourComponents);
    EXPECT_EQ(Classes::PalettePages(), (std::vector<std::string>{"Additional", "Data Controls", "QReport"}));
    // Register shows a refusal in a message box instead of raising it, so a normal return alone
    // would not prove that all went well.
    EXPECT_TRUE(Boxes.empty());
    UnloadPackage(module);
    EXPECT_TRUE(Classes::ComponentPalette().empty());
    EXPECT_EQ(Classes::FindClass("TDBJPEGImage"), nullptr);
  }
}

TEST_F(PackageLoading, ARefusedRegistrationIsShownAndTheRestSkipped) {
  // The clashing package has to be registered first, so that it holds the name TDBJPEGImage by the
  // time Zeljpgc4 asks for it.
  const HMODULE clash = LoadPackage(ZEL_CLASH_PACKAGE_FILE);
  RegisterPackage(clash);
  const HMODULE module = LoadPackage(ZELJPGC4_FILE);
  RegisterPackage(module);  // returns normally
  // The two components registered before the refusal stay. The refused TDBJPEGImage and the
  // TQRDBJPEGImage after it are missing. Register handles the exception itself, so RegisterPackage
  // sees a normal return and withdraws nothing, unlike when an exception escapes from Register.
  EXPECT_EQ(PaletteOf(module), (std::vector<std::string>{kFourComponents[0], kFourComponents[1]}));
  EXPECT_EQ(Boxes, std::vector<std::string>{"Error|A class named TDBJPEGImage is already registered by "
                                            "libzel_clash_package.so|0"});
  ASSERT_TRUE(Classes::FindPaletteEntry("TDBJPEGImage"));
  // The name still belongs to the package that had it first; the refused attempt did not replace
  // its entry.
  EXPECT_EQ(Classes::FindPaletteEntry("TDBJPEGImage")->Module, clash);
  // The package is loaded and usable all the same.
  EXPECT_NE(TPicture::FindFormat("jpg"), nullptr);
  EXPECT_EQ(LoadedPackages(), (std::vector<HMODULE>{clash, module}));
}

// A library file cut short (the first 5,000 bytes of the package, say) is refused before the loader
// maps segments past its end, which ended the process with SIGBUS.
TEST_F(PackageLoading, ALibraryFileCutShortIsRefusedBeforeItIsMapped) {
  const TestSupport::Bytes whole = TestSupport::ReadFile(ZELJPGC4_FILE);
  TestSupport::TempDir dir;
  // The lengths run from 64 bytes, the size of a 64-bit ELF header, to a file that lacks just its
  // last byte, so even the smallest cut has to be noticed.
  const std::size_t lengths[] = {64, 200, 5000, whole.size() / 2, whole.size() - 1};
  for (const std::size_t length : lengths) {
    SCOPED_TRACE(length);
    const std::string file = dir.File("cut-" + std::to_string(length) + ".so");
    TestSupport::WriteFile(file, TestSupport::Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
    try {
      LoadPackage(file);
      ADD_FAILURE() << "loaded";
    } catch (const EPackageError& e) {
      // The message is checked at its start and, below, at its end, which names the real length of
      // the file. The part between, which tells what lies past the end, differs with the cut and
      // is left open.
      EXPECT_EQ(e.Message().rfind("Cannot load package " + file + ": the file is cut short or damaged (", 0), 0u)
          << e.Message();
      EXPECT_NE(e.Message().find(" past its " + std::to_string(length) + " bytes), so it is not a package"),
                std::string::npos)
          << e.Message();
    }
    EXPECT_TRUE(LoadedPackages().empty());
    EXPECT_FALSE(InMemory(file.c_str()));
  }
  // The whole file, copied, is a package.
  const std::string copy = dir.File("whole.so");
  TestSupport::WriteFile(copy, whole);
  // The counterpart to the cuts: a full copy in the same directory loads, so it was the length and
  // not the place or the name that got the others refused.
  UnloadPackage(LoadPackage(copy));
}

// A Register procedure that raises anything, an int included, fails the registration, and what it
// had entered is withdrawn; the package stays loaded and unloads as usual.
TEST_F(PackageLoading, ARegisterThatRaisesAnythingLeavesNothingHalfRegistered) {
  const HMODULE module = LoadPackage(ZEL_THROWING_PACKAGE_FILE);
  try {
    RegisterPackage(module);
    ADD_FAILURE() << "registered";
  } catch (const EPackageError& e) {
    // An int has no message to pass on, so the error names its type, along with the package and
    // the unit that raised it.
    EXPECT_EQ(e.Message(), "Registration of package ZelThrowing failed in unit Widgets: an exception of type int");
  }
  // Nothing else is registered at this point, so an empty palette means that all the failing
  // Register had entered was taken back.
  EXPECT_TRUE(Classes::ComponentPalette().empty());
  EXPECT_TRUE(Classes::PalettePages().empty());
  EXPECT_EQ(Classes::FindClass("TDBJPEGImage"), nullptr);
  EXPECT_EQ(Classes::FindClass("TSampleGraphic"), nullptr);
  // What the units' initialisation registered stays until the package is unloaded.
  EXPECT_NE(Classes::FindClass("TSampleWidget"), nullptr);
  EXPECT_EQ(LoadedPackages(), std::vector<HMODULE>{module});
  UnloadPackage(module);
  EXPECT_EQ(Classes::FindClass("TSampleWidget"), nullptr);

  // A registration that fails after another package's is in place withdraws its own part only.
  const HMODULE sample = LoadPackage(ZEL_SAMPLE_PACKAGE_FILE);
  RegisterPackage(sample);
  const HMODULE again = LoadPackage(ZEL_THROWING_PACKAGE_FILE);
  // The exception leaves the second package loaded, only not registered; TearDown unloads both.
  EXPECT_THROW(RegisterPackage(again), EPackageError);
  EXPECT_EQ(PaletteOf(sample), std::vector<std::string>{"Samples/TSampleWidget"});
  EXPECT_EQ(Classes::ComponentPalette().size(), 1u);
}

// Register handles the general exception class and its descendants by showing a box, even with an
// empty message. Anything else, a std::runtime_error included, leaves it, and RegisterPackage
// raises in turn.
TEST_F(PackageLoading, OnlyExceptionsOfTheGeneralClassAreCaught) {
  const HMODULE module = LoadPackage(ZELJPGC4_FILE);
  struct PaletteDown {};  // no std::exception at all
  const struct {
    std::function<void()> raise;
    const char* box;  // null: the exception passes through Register
  } cases[] = {
      {[] { throw Classes::EComponentError("refused by a descendant"); }, "Error|refused by a descendant|0"},
      {[] { throw SysUtils::Exception(""); }, "Error||0"},
      {[] { throw std::runtime_error("not the general class"); }, nullptr},
      {[] { throw PaletteDown{}; }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box ? c.box : "passes through");
    Boxes.clear();
    int calls = 0;
    // Takes the place of the palette, so the package's registrations arrive here and enter
    // nothing. The first call succeeds and the second raises, which puts the failure in the middle
    // of Register.
    Classes::SetRegisterComponentsProc([&](const std::string&, const std::vector<const Classes::TClassInfo*>&) {
      if (++calls == 2) c.raise();
    });
    if (c.box) {
      EXPECT_NO_THROW(RegisterPackage(module));
      EXPECT_EQ(Boxes, std::vector<std::string>{c.box});
    } else {
      // Only the fact of an exception is checked, not its type, since RegisterPackage may raise
      // its own in place of the original.
      EXPECT_ANY_THROW(RegisterPackage(module));
      EXPECT_TRUE(Boxes.empty());
    }
    // Whether the exception is shown or passed on, Register must stop at it: a third call would
    // make this 3.
    EXPECT_EQ(calls, 2) << "the registrations after the failing one ran";
  }
  // The last handler refers to variables of the loop that are gone by now, so it has to be removed
  // before anything else is registered.
  Classes::SetRegisterComponentsProc(nullptr);
}

}  // namespace
