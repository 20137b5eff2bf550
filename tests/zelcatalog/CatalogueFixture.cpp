/*
 * Makes a database of generated photographs with command-line tools, then lets a test look at it
 * from two sides: through the window of a child process, and through the same form built in this
 * process. Photographs go through cjpeg and `zeljpeg import` into the table; StoredImage takes the
 * way back with sqlite3 and djpeg, so expected pixels need not come from the form itself. For a
 * window, a test starts a Program, gets the window's number from WaitForWindow and passes it to
 * WaitForPixels, Click and Keys. The X server must be up first, since the child inherits this
 * process's environment.
 */
#include "CatalogueFixture.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

using namespace ZelPlatform;

namespace CatalogueTest {

using TestSupport::ShellQuote;

namespace {

// Throws at the command that failed, so a broken preparation step is not met later as a puzzling
// difference of pixels.
void MustRun(const std::string& command) {
  if (TestSupport::Run(command) != 0) throw std::runtime_error("failed: " + command);
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Polls without blocking: WNOHANG makes waitpid return 0 while the child runs. A true result means
// the child has been reaped, so the caller must set its pid to -1; a later kill could otherwise
// reach an unrelated process that was given the same number.
bool Exited(pid_t pid, int& status) {
  int raw = 0;
  if (waitpid(pid, &raw, WNOHANG) != pid) return false;
  // The shell's convention for a death by signal: SIGKILL, number 9, gives 137.
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
  return true;
}

}  // namespace

// Database is built from Dir, which works because Dir is declared before it and so exists by then.
Catalogue::Catalogue(const std::string& name, const std::vector<std::pair<int, int>>& sizes)
    : Database(Dir.File(name)) {
  std::string files;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // The seed is the record's number, so two entries of the same size still get different seeds.
    Originals.push_back(TestSupport::MakePhotoLike(sizes[i].first, sizes[i].second, 3, static_cast<unsigned>(i + 1)));
    Jpegs.push_back(TestSupport::Cjpeg(Originals.back(), "-quality 90"));
    const std::string file = Dir.File("photo-" + std::to_string(i + 1) + ".jpg");
    TestSupport::WriteFile(file, Jpegs.back());
    // The order of the arguments is the order of the records, which ties Originals[i] and Jpegs[i]
    // to record id i + 1.
    files += " " + ShellQuote(file);
  }
  MustRun(ShellQuote(ZELJPEG_PROGRAM) + " import --quiet " + ShellQuote(Database) + " photos" + files);
}

Image StoredImage(const std::string& database, int id) {
  TestSupport::TempDir dir;
  const std::string file = dir.File("stored.jpg");
  // writefile belongs to the sqlite3 shell and returns a byte count, which goes to /dev/null. With
  // no such record nothing is written, and djpeg then fails on the absent file, so a wrong id ends
  // in an exception.
  MustRun("sqlite3 " + ShellQuote(database) + " \"SELECT writefile('" + file +
          "', image) FROM photos WHERE id = " + std::to_string(id) + "\" >/dev/null");
  const std::string ppm = dir.File("stored.ppm");
  MustRun("djpeg -pnm -outfile " + ShellQuote(ppm) + " " + ShellQuote(file));
  return TestSupport::DecodePnm(TestSupport::ReadFile(ppm));
}

long long StoredSize(const std::string& database, int id) {
  std::string out;
  // coalesce keeps a NULL image (-1) apart from an empty one (0). No output at all means that no
  // record has this id, which is thrown as a failure.
  const std::string command = "sqlite3 " + ShellQuote(database) +
                              " \"SELECT coalesce(length(image), -1) FROM photos WHERE id = " + std::to_string(id) +
                              "\"";
  if (TestSupport::Run(command, &out) != 0 || out.empty()) throw std::runtime_error("failed: " + command);
  return std::stoll(out);
}

// --- the program ---

Program::Program(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {ZELCATALOG_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string out = FDir.File("stdout"), err = FDir.File("stderr");
  FPid = fork();
  if (FPid == 0) {
    // Files, not pipes, take the output: the child cannot stall on a full pipe that nobody reads,
    // and Stderr can be called during the run or after it.
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> raw;
    // The pointers lead into argv's strings, which stay alive until execv replaces the process;
    // the null pointer added below ends the list, as execv requires.
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    execv(raw[0], raw.data());
    // Reached only when execv fails. _exit leaves out the exit handlers and stream buffers copied
    // from the test process, which exit would run and flush a second time.
    _exit(127);
  }
  if (FPid < 0) throw std::runtime_error("fork failed");
}

Program::~Program() {
  // FPid is -1 once Wait or WaitForWindow has reaped the child, so this acts only on one not yet
  // collected; the waitpid keeps it from staying a zombie.
  if (FPid > 0) {
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
  }
}

unsigned Program::WaitForWindow(const std::string& title) {
  // 300 rounds with a pause of 100 ms make the 30 s, plus the time xdotool takes. The child is
  // checked first, so a program that ends early is noticed in the next round. Its status is
  // dropped here, and a later Wait returns -1.
  for (int i = 0; i < 300; ++i) {
    int status = 0;
    if (FPid > 0 && Exited(FPid, status)) {
      FPid = -1;
      return 0;
    }
    std::string out;
    // Only windows of that very name: xdotool matches a regular expression.
    std::string pattern;
    for (char c : title)
      pattern += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : std::string("\\") + c;
    // xdotool prints one window number a line; stoul stops at the line break, so the first match
    // is taken.
    if (TestSupport::Run("xdotool search --name " + ShellQuote("^" + pattern + "$") + " 2>/dev/null", &out) == 0 &&
        !out.empty())
      return static_cast<unsigned>(std::stoul(out));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

int Program::Wait(int seconds) {
  if (FPid <= 0) return -1;
  // Twenty polls of 50 ms make a second, so Wait(5) polls 100 times. Wait(0) does not poll at all
  // and kills the program at once.
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (Exited(FPid, status)) {
      FPid = -1;
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(FPid, SIGKILL);
  waitpid(FPid, nullptr, 0);
  FPid = -1;
  return -1;
}

std::string Program::Stderr() const { return Text(TestSupport::ReadFile(FDir.File("stderr"))); }

Result RunToEnd(const std::vector<std::string>& args) {
  TestSupport::TempDir dir;
  std::string command = ShellQuote(ZELCATALOG_PROGRAM);
  for (const std::string& a : args) command += " " + ShellQuote(a);
  Result r;
  r.status = TestSupport::Run(command + " 2>" + ShellQuote(dir.File("stderr")) + " </dev/null >/dev/null");
  // Read before the return, because `dir` and the file in it go with this scope.
  r.err = Text(TestSupport::ReadFile(dir.File("stderr")));
  return r;
}

// --- the form in this process ---

LocalForm::LocalForm(const std::string& database) {
  PhotoCatalogue::CatalogueArgs args;
  args.database = database;
  args.table = "photos";
  Catalogue = std::make_unique<PhotoCatalogue::Catalogue>(args, false);
  Forms::Application()->CreateForm(Form);
  Zelcatalog::FormSettings settings;
  settings.reportFile = database + ".pdf";
  Form->Open(*Catalogue, settings);
  Form->Show();
}

// The destructor's body runs before the members are destroyed, so the form goes while the
// Catalogue it was opened on still exists.
LocalForm::~LocalForm() { delete Form; }

long long WaitForPixels(unsigned window, const std::vector<unsigned char>& expected, Graphics::TRect area) {
  long long wrong = -1;
  for (int i = 0; i < 150; ++i) {
    const x11test::TPixels shown = x11test::WindowPixels(window);
    if (shown.Rgb.size() != expected.size()) {
      // A picture of another size cannot be compared pixel by pixel, so the whole expected picture
      // counts as wrong and the polling goes on.
      wrong = static_cast<long long>(expected.size() / 3);
    } else {
      if (area.Width() <= 0 || area.Height() <= 0) area = Graphics::Rect(0, 0, shown.Width, shown.Height);
      wrong = 0;
      for (int y = std::max(area.Top, 0); y < std::min(area.Bottom, shown.Height); ++y)
        for (int x = std::max(area.Left, 0); x < std::min(area.Right, shown.Width); ++x) {
          // Three samples a pixel, rows without padding: in a window 1024 wide, (5, 2) starts at
          // (2 * 1024 + 5) * 3 = 6159. A pixel counts once, however many of its samples differ.
          const std::size_t p = (static_cast<std::size_t>(y) * static_cast<std::size_t>(shown.Width) + x) * 3;
          wrong += !std::equal(expected.begin() + static_cast<std::ptrdiff_t>(p),
                               expected.begin() + static_cast<std::ptrdiff_t>(p + 3),
                               shown.Rgb.begin() + static_cast<std::ptrdiff_t>(p));
        }
    }
    if (wrong == 0) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return wrong;
}

Graphics::TRect AreaOf(const Controls::TControl& control) {
  const Graphics::TPoint origin = control.OriginInRoot();
  return Graphics::Bounds(origin.X, origin.Y, control.Width(), control.Height());
}

void Click(unsigned window, std::pair<int, int> at) {
  x11test::Run("xdotool mousemove --sync --window " + std::to_string(window) + " " + std::to_string(at.first) + " " +
               std::to_string(at.second) + " click 1");
}

void Keys(unsigned window, const std::string& keys) {
  // No --sync: it would wait for a movement that never comes when the pointer is there already. The
  // server takes the movement before the keys all the same.
  x11test::Run("xdotool mousemove --window " + std::to_string(window) + " 4 4 key " + ShellQuote(keys));
}

DBCtrls::TDBNavigator& NavigatorOf(Zelcatalog::TCatalogueForm& form) {
  return *form.Control<DBCtrls::TDBNavigator>("Navigator");
}

std::pair<int, int> CentreOf(const Controls::TControl& control) {
  const Graphics::TPoint origin = control.OriginInRoot();
  return {origin.X + control.Width() / 2, origin.Y + control.Height() / 2};
}

bool ShowsAt(const x11test::TPixels& shown, const Image& image, int x, int y) {
  // Must come before the comparison: past the right edge it would run on into the next row, past
  // the bottom beyond the end of the samples.
  if (x < 0 || y < 0 || x + image.width > shown.Width || y + image.height > shown.Height) return false;
  const std::size_t row = static_cast<std::size_t>(image.width) * 3;
  for (int r = 0; r < image.height; ++r) {
    const auto* want = image.pixels.data() + static_cast<std::size_t>(r) * row;
    const auto* got = shown.Rgb.data() + ((static_cast<std::size_t>(y + r) * shown.Width) + x) * 3;
    if (!std::equal(want, want + row, got)) return false;
  }
  return true;
}

std::pair<int, int> Find(const x11test::TPixels& shown, const Image& image) {
  // Rows from the top, each from the left, so the topmost match wins, then the leftmost. An image
  // larger than `shown` never enters the loops and gives (-1, -1).
  for (int y = 0; y + image.height <= shown.Height; ++y)
    for (int x = 0; x + image.width <= shown.Width; ++x)
      if (ShowsAt(shown, image, x, y)) return {x, y};
  return {-1, -1};
}

Error Compare(const Image& a, const Image& b) {
  Error e;
  // The width is checked too, since 60 x 40 and 40 x 60 have equally many samples.
  if (a.pixels.size() != b.pixels.size() || a.width != b.width) throw std::runtime_error("images of different sizes");
  long long sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const int d = std::abs(int{a.pixels[i]} - int{b.pixels[i]});
    e.max = std::max(e.max, d);
    sum += d;
  }
  // Differences of 0, 3 and 6 give a max of 6 and a mean of 3; empty images give 0 instead of a
  // division by zero. A max of 0 means identical samples.
  e.mean = a.pixels.empty() ? 0 : static_cast<double>(sum) / static_cast<double>(a.pixels.size());
  return e;
}

}  // namespace CatalogueTest
