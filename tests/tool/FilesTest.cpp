// zeljpeg's outputs and inputs under hostile conditions: symbolic links and loops, files of other
// users, signals and limits that end the run midway, and pipes of endless bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "ToolFixture.hpp"

namespace {

namespace fs = std::filesystem;
using TestSupport::Bytes;
using TestSupport::ShellQuote;
using ToolFixture::Result;
using ToolFixture::Zeljpeg;

std::string Contents(const std::string& file) {
  const Bytes b = TestSupport::ReadFile(file);
  return std::string(b.begin(), b.end());
}

// The user and group "nobody" stands for another user; null where there is none.
const passwd* Nobody() { return ::getpwnam("nobody"); }

std::string ReadSetting(const char* file) {
  std::ifstream in(file);
  std::string value;
  in >> value;
  return value;
}

class ZeljpegFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    TestSupport::WriteFile(dir.File("in.jpg"), TestSupport::Cjpeg(TestSupport::MakePhotoLike(64, 48), "-progressive"));
  }
  std::string Decode(const std::string& options, const std::string& output) {
    return "decode --quiet " + options + " " + ShellQuote(dir.File("in.jpg")) + " " + ShellQuote(output);
  }
  TestSupport::TempDir dir;
};

// A link is refused unless --follow-links is given; then the kernel opens what it names, so a loop
// is the error it is. Nothing is written anywhere.
TEST_F(ZeljpegFiles, LinksAreRefusedUnlessFollowedAndLoopsAreErrors) {
  fs::create_directory(dir.Path() / "private");
  TestSupport::WriteFile(dir.File("private/victim.bmp"), std::string("victim"));
  for (const char* ext : {".bmp", ".jpg"}) {
    fs::create_symlink("private/victim.bmp", dir.Path() / ("link" + std::string(ext)));
    fs::create_symlink("loop2" + std::string(ext), dir.Path() / ("loop" + std::string(ext)));
    fs::create_symlink("loop" + std::string(ext), dir.Path() / ("loop2" + std::string(ext)));
  }
  const std::string refused = "It is a symbolic link (--follow-links writes the file it names)";
  const struct {
    const char* output;  // without its extension
    const char* options;
    std::string reason;
  } cases[] = {
      {"link", "", refused},
      {"loop", "", refused},
      {"loop", "--follow-links", "Too many levels of symbolic links"},
  };
  TestSupport::WriteFile(dir.File("in.bmp"), ToolFixture::Bitmap24(TestSupport::MakePhotoLike(8, 8)));
  const std::string before = ToolFixture::Listing(dir.Path().string());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.output) + " " + c.options);
    for (const std::string command : {"decode", "encode", "convert"}) {
      const std::string input = dir.File(command == "encode" ? "in.bmp" : "in.jpg");
      const std::string output = dir.File(c.output + std::string(command == "decode" ? ".bmp" : ".jpg"));
      const std::string args = command + " --quiet " + c.options + " " + ShellQuote(input) + " " + ShellQuote(output);
      const Result r = Zeljpeg(args);
      EXPECT_EQ(r.status, 1) << command;
      EXPECT_EQ(r.err, "zeljpeg: Cannot create file \"" + output + "\". " + c.reason + "\n") << command;
      EXPECT_EQ(ToolFixture::Listing(dir.Path().string()), before);
      EXPECT_EQ(Contents(dir.File("private/victim.bmp")), "victim");
    }
  }
}

// A link that another user made in a shared sticky folder (as in /tmp) names a file in a folder of
// ours: followed, the kernel's protection of such links refuses it.
TEST_F(ZeljpegFiles, FollowedLinkOfAnotherUserInAStickyFolderKeepsTheKernelsProtection) {
  if (::geteuid() != 0 || !Nobody()) GTEST_SKIP() << "needs root, to make a link that belongs to another user";
  if (ReadSetting("/proc/sys/fs/protected_symlinks") != "1")
    GTEST_SKIP() << "fs.protected_symlinks is off here: the kernel does not protect such links (without "
                    "--follow-links they are refused, see LinksAreRefusedUnlessFollowedAndLoopsAreErrors)";
  fs::create_directory(dir.Path() / "private");
  fs::permissions(dir.Path() / "private", fs::perms::owner_all);
  TestSupport::WriteFile(dir.File("private/victim.bmp"), std::string("victim"));
  fs::create_directory(dir.Path() / "shared");
  fs::permissions(dir.Path() / "shared", fs::perms::all | fs::perms::sticky_bit);
  fs::create_symlink(dir.File("private/victim.bmp"), dir.Path() / "shared/out.bmp");
  ASSERT_EQ(::lchown(dir.File("shared/out.bmp").c_str(), Nobody()->pw_uid, Nobody()->pw_gid), 0);
  const Result r = Zeljpeg(Decode("--follow-links", dir.File("shared/out.bmp")));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zeljpeg: Cannot create file \"" + dir.File("shared/out.bmp") + "\". Permission denied\n");
  EXPECT_EQ(Contents(dir.File("private/victim.bmp")), "victim");
  EXPECT_EQ(ToolFixture::Listing((dir.Path() / "shared").string()), "out.bmp ");
}

// A replaced file keeps its permission bits without setuid and setgid, and its owner and group where
// the process may set them (as root: those of another user).
TEST_F(ZeljpegFiles, ReplacedFileKeepsModeOwnerAndGroupButNotSetuidOrSetgid) {
  const std::string out = dir.File("out.bmp");
  TestSupport::WriteFile(out, std::string("old"));
  uid_t owner = ::geteuid();
  gid_t group = ::getegid();
  if (::geteuid() == 0 && Nobody()) {
    owner = Nobody()->pw_uid;
    group = Nobody()->pw_gid;
    ASSERT_EQ(::chown(out.c_str(), owner, group), 0);
  }
  ASSERT_EQ(::chmod(out.c_str(), 06755), 0);
  ASSERT_EQ(Zeljpeg(Decode("", out)).status, 0);
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_gid, group);
  EXPECT_EQ(TestSupport::ParseBitmapFile(TestSupport::ReadFile(out)).width, 64);
  EXPECT_EQ(ToolFixture::Listing(dir.Path().string()), "in.jpg out.bmp ");
  // A new file gets the usual bits.
  ASSERT_EQ(
      Zeljpeg("decode " + ShellQuote(dir.File("in.jpg")) + " " + ShellQuote(dir.File("new.bmp")) + "; true").status, 0);
  ASSERT_EQ(::stat(dir.File("new.bmp").c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

// Runs zeljpeg with `args` and every signal at its default action, as a shell would start it.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = ZELJPEG_PROGRAM;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

// Whether process `pid` has a file open in `folder` other than `except`.
bool HasFileOpenIn(pid_t pid, const fs::path& folder, const std::string& except) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const fs::path target = fs::read_symlink(entry.path(), ec);
    if (!ec && target.string().rfind(folder.string() + "/", 0) == 0 && target.string() != except) return true;
  }
  return false;
}

// Every signal that ends the process by default, sent while the decode waits for the rest of its
// input from a pipe with the output open: the process ends by that signal, no file is left beside
// the output, and the output's old contents stay. (SIGKILL is what the hard CPU limit sends.)
TEST_F(ZeljpegFiles, EverySignalThatEndsTheRunLeavesNoTemporaryFile) {
  const Bytes jpeg = TestSupport::ReadFile(dir.File("in.jpg"));
  const std::string fifo = dir.File("in.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::remove(dir.File("in.jpg"));
  TestSupport::WriteFile(dir.File("out.bmp"), std::string("old"));
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGABRT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,      SIGTERM,
                              SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSEGV, SIGRTMIN + 2, SIGRTMAX};
  // SIGKILL cannot be caught: only an output that has no name until it is complete survives it, and
  // only file systems with unnamed files give that.
  const int unnamed = ::open(dir.Path().c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (unnamed >= 0) {
    ::close(unnamed);
    signals.push_back(SIGKILL);
  } else {
    std::cout << "[ NOTE ] no unnamed files in " << dir.Path() << ": SIGKILL is left out\n";
  }
  for (const int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    const pid_t pid = Spawn({"decode", "--quiet", fifo, dir.File("out.bmp")});
    ASSERT_GT(pid, 0);
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, jpeg.data(), jpeg.size() / 2), static_cast<ssize_t>(jpeg.size() / 2));
    bool opened = false;
    for (int i = 0; i < 1000 && !(opened = HasFileOpenIn(pid, dir.Path(), fifo)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(opened) << "the output was never opened";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // into the decode
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(writer);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    EXPECT_EQ(ToolFixture::Listing(dir.Path().string()), "in.fifo out.bmp ");
    EXPECT_EQ(Contents(dir.File("out.bmp")), "old");
  }
}

// The file-size limit ends the run with SIGXFSZ when the output passes it.
TEST_F(ZeljpegFiles, FileSizeLimitLeavesNoTemporaryFile) {
  TestSupport::WriteFile(dir.File("out.bmp"), std::string("old"));
  std::string status;
  TestSupport::Run(
      "sh -c " +
          ShellQuote("ulimit -f 4; exec " + std::string(ZELJPEG_PROGRAM) + " " + Decode("", dir.File("out.bmp"))) +
          " 2>/dev/null; echo $?",
      &status);
  EXPECT_EQ(status, std::to_string(128 + SIGXFSZ) + "\n");
  EXPECT_EQ(ToolFixture::Listing(dir.Path().string()), "in.jpg out.bmp ");
  EXPECT_EQ(Contents(dir.File("out.bmp")), "old");
}

// Pipes and devices go through the components' stream reading: endless zero bytes are refused as
// soon as their first bytes are read, not after they have filled the memory.
TEST_F(ZeljpegFiles, EndlessZeroBytesAreRefusedAtOnce) {
  const std::string out = ShellQuote(dir.File("out"));
  const struct {
    std::string command;  // after the program name; standard input is endless zero bytes
    std::string message;
  } cases[] = {
      {"info /dev/zero", "Not a JPEG file: starts with 0x00 0x00"},
      {"info -", "Not a JPEG file: starts with 0x00 0x00"},
      {"decode - " + out + ".bmp", "Not a JPEG file: starts with 0x00 0x00"},
      {"decode /dev/zero " + out + ".bmp", "Not a JPEG file: starts with 0x00 0x00"},
      {"encode - " + out + ".jpg", "Bitmap image is not valid: no bitmap file signature"},
      {"encode /dev/zero " + out + ".jpg", "Bitmap image is not valid: no bitmap file signature"},
      {"convert --format bmp - -", "Standard input holds no JPEG, bitmap, enhanced metafile, icon or PNG"},
      {"convert /dev/zero " + out + ".jpg", "/dev/zero holds no JPEG, bitmap, enhanced metafile, icon or PNG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::string output;
    const int status = TestSupport::Run(
        "head -c 100000000000 /dev/zero | " + ShellQuote(ZELJPEG_PROGRAM) + " " + c.command + " 2>&1", &output);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, "zeljpeg: " + c.message + "\n");
  }
  EXPECT_EQ(ToolFixture::Listing(dir.Path().string()), "in.jpg ");
}

// Several inputs with --out-dir: each file as the single command makes it, in parallel processes; a
// failure names its file and the others are still written.
TEST_F(ZeljpegFiles, OutDirDoesEachFileAsTheSingleCommandDoes) {
  fs::create_directory(dir.Path() / "in");
  fs::create_directory(dir.Path() / "out");
  std::string jpegs, bitmaps;
  for (int i = 0; i < 6; ++i) {
    const std::string name = dir.File("in/p" + std::to_string(i) + ".jpg");
    TestSupport::WriteFile(name, TestSupport::Cjpeg(TestSupport::MakePhotoLike(30 + i, 20 + i, 3, i + 1), ""));
    jpegs += " " + ShellQuote(name);
  }
  TestSupport::WriteFile(dir.File("in/text.jpg"), std::string("hello"));
  const struct {
    std::string command;  // before the inputs
    const char* extension;
    std::string single;  // the single command for one input, before INPUT OUTPUT
  } cases[] = {
      {"decode --jobs 3 --colors 100", ".bmp", "decode --colors 100"},
      {"convert --format jpg --quality 60", ".jpg", "convert --quality 60"},
      {"convert --jobs 1 --format bmp --display 24", ".bmp", "convert --display 24"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const Result r = Zeljpeg(c.command + " --out-dir " + ShellQuote(dir.File("out")) + jpegs + " " +
                             ShellQuote(dir.File("in/text.jpg")));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zeljpeg: " + dir.File("in/text.jpg") + ": Not a JPEG file: starts with 0x68 0x65\n");
    for (int i = 0; i < 6; ++i) {
      const std::string stem = "p" + std::to_string(i);
      ASSERT_EQ(Zeljpeg(c.single + " " + ShellQuote(dir.File("in/" + stem + ".jpg")) + " " +
                        ShellQuote(dir.File("single" + std::string(c.extension))))
                    .status,
                0);
      EXPECT_TRUE(TestSupport::ReadFile(dir.File("out/" + stem + c.extension)) ==
                  TestSupport::ReadFile(dir.File("single" + std::string(c.extension))))
          << stem;
    }
    std::string listing;
    for (int i = 0; i < 6; ++i) listing += "p" + std::to_string(i) + c.extension + " ";
    EXPECT_EQ(ToolFixture::Listing(dir.File("out")), listing);
    fs::remove_all(dir.Path() / "out");
    fs::create_directory(dir.Path() / "out");
  }
  // Bitmaps to JPEG files.
  TestSupport::WriteFile(dir.File("in/b.bmp"), ToolFixture::Bitmap24(TestSupport::MakePhotoLike(17, 9)));
  TestSupport::WriteFile(dir.File("in/c.bmp"), ToolFixture::Bitmap24(TestSupport::MakePhotoLike(9, 17)));
  const Result r = Zeljpeg("encode --quality 80 --out-dir " + ShellQuote(dir.File("out")) + " " +
                           ShellQuote(dir.File("in/b.bmp")) + " " + ShellQuote(dir.File("in/c.bmp")));
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* stem : {"b", "c"}) {
    ToolFixture::MustRun("cjpeg -quality 80 -outfile " + ShellQuote(dir.File("ref.jpg")) + " " +
                         ShellQuote(dir.File("in/" + std::string(stem) + ".bmp")));
    EXPECT_TRUE(TestSupport::ReadFile(dir.File("out/" + std::string(stem) + ".jpg")) ==
                TestSupport::ReadFile(dir.File("ref.jpg")));
  }
}

}  // namespace
