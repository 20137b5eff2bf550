// TReplacingFileStream: a file replaced only by a committed write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "Classes.hpp"
#include "TestSupport.hpp"

using namespace ZelPlatform;

using namespace Classes;
namespace fs = std::filesystem;

namespace {

using TestSupport::NamesIn;
using TestSupport::ModeOf;

void Put(TStream& s, const std::string& text) { s.WriteBuffer(text.data(), static_cast<Integer>(text.size())); }

// The file is opened again by its path, so this shows what stands under that name on disk, not
// what an open stream holds.
std::string Text(const std::string& path) {
  const TestSupport::Bytes b = TestSupport::ReadFile(path);
  return std::string(b.begin(), b.end());
}

// The umask for the lifetime of the guard.
struct UmaskGuard {
  // The umask belongs to the whole process, and the call that sets it returns the old one, which
  // the destructor puts back.
  mode_t saved;
  explicit UmaskGuard(mode_t mask) : saved(::umask(mask)) {}
  ~UmaskGuard() { ::umask(saved); }
};

}  // namespace

TEST(ReplacingFile, TheFileChangesOnlyAtCommitAndKeepsItsModeWithoutSetId) {
  TestSupport::TempDir dir;
  const std::string file = dir.File("picture.jpg");
  TestSupport::WriteFile(file, std::string("old contents"));
  // 04640 is the set-user-ID bit on top of 0640. Only the 0640 part is expected after the
  // replacement.
  ASSERT_EQ(::chmod(file.c_str(), 04640), 0);
  {
    TReplacingFileStream s(file);
    Put(s, "new");
    EXPECT_EQ(s.Size(), 3);
    EXPECT_EQ(Text(file), "old contents") << "nothing changes before the commit";
    EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"picture.jpg"}) << "the new file has no name yet";
    s.Commit();
  }
  EXPECT_EQ(Text(file), "new");
  EXPECT_EQ(ModeOf(file), 0640u);
  EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"picture.jpg"});
}

TEST(ReplacingFile, WithoutCommitTheFolderStaysAsItWas) {
  TestSupport::TempDir dir;
  const std::string kept = dir.File("kept.jpg");
  TestSupport::WriteFile(kept, std::string("old contents"));
  {
    // One stream would replace a file and the other would create one. Both are destroyed at the
    // closing brace without Commit, which must drop what was written.
    TReplacingFileStream replacing(kept);
    Put(replacing, "half a picture");
    TReplacingFileStream creating(dir.File("new.jpg"));
    Put(creating, "half a picture");
  }
  EXPECT_EQ(Text(kept), "old contents");
  EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"kept.jpg"});
}

TEST(ReplacingFile, ANewFileGetsTheUsualModeLessTheUmask) {
  TestSupport::TempDir dir;
  const std::string file = dir.File("new.jpg");
  // A plain new file asks for 0666, and 0666 less 027 leaves 0640. The guard stands before the
  // stream so that the mask covers both creation and commit, and is restored after the stream is
  // gone.
  const UmaskGuard mask(027);
  TReplacingFileStream s(file);
  Put(s, "x");
  s.Commit();
  EXPECT_EQ(ModeOf(file), 0640u);
  EXPECT_EQ(Text(file), "x");
}

TEST(ReplacingFile, ALinkStaysAndTheFileItNamesIsReplacedADeviceIsWrittenInPlace) {
  TestSupport::TempDir dir;
  fs::create_directory(dir.Path() / "photos");
  const std::string target = dir.File("photos/target.jpg");
  TestSupport::WriteFile(target, std::string("old contents"));
  // 0604 is a mode that a default of 0666 less a common umask such as 022 (0644) would not give,
  // so finding it later means it was copied from the target.
  ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
  // The link text is relative, so it resolves from the folder of the link and not from the working
  // directory.
  fs::create_symlink("photos/target.jpg", dir.Path() / "link.jpg");
  {
    TReplacingFileStream s(dir.File("link.jpg"));
    Put(s, "new");
    s.Commit();
  }
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "link.jpg"));
  EXPECT_EQ(Text(target), "new");
  EXPECT_EQ(ModeOf(target), 0604u);
  EXPECT_EQ(NamesIn(dir.Path() / "photos"), std::set<std::string>{"target.jpg"});

  // Renaming a new file over the device would turn /dev/null into a regular file, hence the check
  // that it is still a character device.
  TReplacingFileStream device("/dev/null");
  Put(device, "nothing");
  device.Commit();
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(ReplacingFile, RefusalsNameTheFileAndAFailedCommitLeavesNoNewFile) {
  TestSupport::TempDir dir;
  // The first name lies in a folder that does not exist, and the second is itself a folder. Both
  // must be refused by the constructor, before anything is written.
  for (const std::string& name : {dir.File("missing/x.jpg"), dir.Path().string()}) {
    try {
      TReplacingFileStream s(name);
      ADD_FAILURE() << name;
    } catch (const EFCreateError& e) {
      EXPECT_NE(e.Message().find("Cannot create file \"" + name + "\""), std::string::npos) << e.Message();
    }
  }
  // A folder put where the file was before the commit: the rename fails, and the new file goes.
  const std::string file = dir.File("taken.jpg");
  TReplacingFileStream s(file);
  Put(s, "new");
  fs::create_directory(file);
  TestSupport::WriteFile(dir.File("taken.jpg/inside"), std::string("x"));
  EXPECT_THROW(s.Commit(), EFCreateError);
  // The stream s is still alive here, so the failed Commit itself has to remove the new file,
  // without waiting for the destructor.
  EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"taken.jpg"});
  EXPECT_TRUE(fs::is_directory(file));
}
