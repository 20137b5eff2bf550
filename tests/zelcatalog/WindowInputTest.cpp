// zelcatalog's window driven as a user drives it, through the X server: clicks on the navigator and
// the buttons, the edit shortcuts, and the desktop clipboard shared with another program (xclip).
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

#include "CatalogueFixture.hpp"
#include "StdCtrls.hpp"
#include "XWindows.hpp"

using namespace ZelPlatform;

namespace CatalogueTest {
namespace {

using TestSupport::ShellQuote;

// The program started on `catalogue`, its window, and the same form built here.
struct Shown {
  Shown(const Catalogue& catalogue, const std::string& title, std::vector<std::string> options = {})
      : ProgramRun(WithDatabase(catalogue, std::move(options)), catalogue.Dir.Path()),
        Window(ProgramRun.WaitForWindow(title)),
        Local(catalogue.Database) {}
  static std::vector<std::string> WithDatabase(const Catalogue& catalogue, std::vector<std::string> options) {
    options.insert(options.begin(), catalogue.Database);
    return options;
  }
  // Whether the window came and shows what the form here shows; a failure says why.
  ::testing::AssertionResult Ready() {
    if (!Window) return ::testing::AssertionFailure() << "no window: " << ProgramRun.Stderr();
    if (const long long wrong = WaitForPixels(Window, x11test::FormRgb(*Local.Form)))
      return ::testing::AssertionFailure() << wrong << " pixels differ from the form built here";
    return ::testing::AssertionSuccess();
  }
  // Closes the window as the window manager does; the program ends with 0.
  void Close(const x11test::XServer& server) {
    x11test::SendDeleteWindow(server.Display(), Window);
    EXPECT_EQ(ProgramRun.Wait(20), 0) << ProgramRun.Stderr();
  }
  Program ProgramRun;
  unsigned Window;
  LocalForm Local;
};

TEST_F(ZelcatalogWindow, AClickOnTheNavigatorsNextOrOnAGridCopyShowsThatRecord) {
  Catalogue catalogue("next.db", {{200, 150}, {180, 120}, {64, 48}});
  Shown shown(catalogue, catalogue.Title());
  ASSERT_TRUE(shown.Ready());
  DBCtrls::TDBNavigator& navigator = NavigatorOf(*shown.Local.Form);
  Click(shown.Window, CentreOf(*navigator.Buttons(DBCtrls::nbNext)));
  navigator.BtnClick(DBCtrls::nbNext);  // what the click should have done, here
  Zelcatalog::TCatalogueForm& form = *shown.Local.Form;
  const std::vector<unsigned char> expected = x11test::FormRgb(form);
  for (const Controls::TControl* c : {static_cast<Controls::TControl*>(form.Photo()),
                                      static_cast<Controls::TControl*>(form.Control<DBCtrls::TDBText>("PhotoName")),
                                      static_cast<Controls::TControl*>(form.Grid())})
    EXPECT_EQ(WaitForPixels(shown.Window, expected, AreaOf(*c)), 0) << c->Name();
  // The large image holds the stored JPEG of record 2 as djpeg decodes it.
  const std::pair<int, int> at = Find(x11test::WindowPixels(shown.Window), StoredImage(catalogue.Database, 2));
  const Graphics::TRect photo = AreaOf(*form.Photo());
  EXPECT_TRUE(at.first >= photo.Left && at.second >= photo.Top && at.first < photo.Right && at.second < photo.Bottom)
      << at.first << ", " << at.second;

  // A click on the grid's copy of record 3 makes it current.
  const Graphics::TPoint grid = form.Grid()->OriginInRoot();
  const Graphics::TRect third = form.Grid()->PanelRect(2);
  Click(shown.Window, {grid.X + (third.Left + third.Right) / 2, grid.Y + (third.Top + third.Bottom) / 2});
  form.Grid()->SetPanelIndex(2);
  EXPECT_EQ(shown.Local.Catalogue->CurrentId(), 3);
  EXPECT_EQ(WaitForPixels(shown.Window, x11test::FormRgb(form), AreaOf(*form.Photo())), 0);
  shown.Close(*Server);
}

// The window's keys, as xdotool types them; the form here is given the same keys, and the window
// must show what it shows (the current record's panel marked in the grid, the status line saying
// where the key went). Ctrl+Q ends the program.
TEST_F(ZelcatalogWindow, TheKeysMoveTheCurrentRecordAndCtrlQQuits) {
  std::vector<std::pair<int, int>> sizes(8, {40, 30});
  Catalogue catalogue("keys.db", sizes);
  Shown shown(catalogue, catalogue.Title());
  ASSERT_TRUE(shown.Ready());
  Zelcatalog::TCatalogueForm& form = *shown.Local.Form;
  struct Step {
    const char* keys;
    Controls::WORD key;
    long long id;  // the record current afterwards
    const char* status;
  };
  // The grid has 2 columns and 3 rows: Up/Down move a row (2 records), PageUp/PageDown 6.
  const Step steps[] = {
      {"Right", Windows::VK_RIGHT, 2, "photo-2.jpg (2 of 8)"},
      {"Down", Windows::VK_DOWN, 4, "photo-4.jpg (4 of 8)"},
      {"End", Windows::VK_END, 8, "photo-8.jpg (8 of 8)"},
      {"Up", Windows::VK_UP, 6, "photo-6.jpg (6 of 8)"},
      {"Home", Windows::VK_HOME, 1, "photo-1.jpg (1 of 8)"},
      {"Left", Windows::VK_LEFT, 1, "photo-1.jpg (1 of 8)"},
      {"Next", Windows::VK_NEXT, 7, "photo-7.jpg (7 of 8)"},
      {"Prior", Windows::VK_PRIOR, 1, "photo-1.jpg (1 of 8)"},
      {"Escape", Windows::VK_ESCAPE, 1, "Nothing to cancel (Ctrl+Q closes the window)"},
  };
  for (const Step& step : steps) {
    Keys(shown.Window, step.keys);
    EXPECT_TRUE(form.IsShortCut(step.key, {}));
    EXPECT_EQ(shown.Local.Catalogue->CurrentId(), step.id) << step.keys;
    EXPECT_EQ(form.StatusText(), step.status) << step.keys;
    EXPECT_EQ(WaitForPixels(shown.Window, x11test::FormRgb(form)), 0) << step.keys;
  }
  // A click on another panel of the grid: that record, said in the status line.
  const Graphics::TPoint grid = form.Grid()->OriginInRoot();
  const Graphics::TRect third = form.Grid()->PanelRect(2);
  const std::pair<int, int> at{grid.X + (third.Left + third.Right) / 2, grid.Y + (third.Top + third.Bottom) / 2};
  Click(shown.Window, at);
  for (XWindows::TEventKind kind : {XWindows::TEventKind::ButtonPress, XWindows::TEventKind::ButtonRelease}) {
    XWindows::TEvent click;
    click.Kind = kind;
    click.X = at.first;
    click.Y = at.second;
    click.Button = 1;
    click.State = kind == XWindows::TEventKind::ButtonRelease ? XWindows::kButton1Mask : 0;
    form.HandleInputEvent(click);
  }
  EXPECT_EQ(form.StatusText(), "Grid: photo-3.jpg (3 of 8)");
  EXPECT_EQ(WaitForPixels(shown.Window, x11test::FormRgb(form)), 0);
  Keys(shown.Window, "ctrl+q");
  EXPECT_EQ(shown.ProgramRun.Wait(20), 0) << shown.ProgramRun.Stderr();
}

// The current record's panel is marked: it differs from its copy painted for another record.
TEST(CatalogueForm, TheGridMarksTheCurrentRecordsPanel) {
  Catalogue catalogue("mark.db", {{40, 30}, {40, 30}});
  LocalForm local(catalogue.Database);
  Zelcatalog::TCatalogueForm& form = *local.Form;
  EXPECT_NE(form.Grid()->SelectedColor(), Graphics::clNone);
  const std::vector<unsigned char> rgb = x11test::FormRgb(form);
  const Graphics::TPoint grid = form.Grid()->OriginInRoot();
  // A pixel at the corner of each panel: the first (current) one in the selected colour.
  const auto pixel = [&](int index) {
    const Graphics::TRect r = form.Grid()->PanelRect(index);
    const std::size_t at = (static_cast<std::size_t>(grid.Y + r.Top + 1) * form.ClientWidth() + grid.X + r.Left + 1) * 3;
    return std::vector<unsigned char>(rgb.begin() + static_cast<long>(at), rgb.begin() + static_cast<long>(at) + 3);
  };
  const Graphics::TColor selected = form.Grid()->SelectedColor();
  EXPECT_EQ(pixel(0), (std::vector<unsigned char>{static_cast<unsigned char>(selected & 0xFF),
                                                  static_cast<unsigned char>((selected >> 8) & 0xFF),
                                                  static_cast<unsigned char>((selected >> 16) & 0xFF)}));
  EXPECT_NE(pixel(0), pixel(1));
}

// pdfimages -list of a PDF without its headings: one line per image with its pixels and their
// resolution ("page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...").
std::vector<std::string> PdfImageLines(const std::string& pdf) {
  std::string out;
  EXPECT_EQ(TestSupport::Run("pdfimages -list " + ShellQuote(pdf) + " | tail -n +3", &out), 0);
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(out.substr(at, end - at));
  return lines;
}

// The pixels and resolution that a line of PdfImageLines gives.
struct PdfImage {
  double width = 0, height = 0, xppi = 0, yppi = 0;
};
PdfImage ImageOf(const std::string& line) {
  std::istringstream fields(line);
  std::string skip;
  PdfImage image;
  for (int i = 0; i < 3; ++i) fields >> skip;
  fields >> image.width >> image.height;
  for (int i = 0; i < 7; ++i) fields >> skip;
  fields >> image.xppi >> image.yppi;
  return image;
}

// Print writes the report of zeljpeg report, with the same --dpi and --stretch: the same images at
// the same resolutions. A landscape and a portrait photograph of more pixels than the resolution
// asks for: each at --dpi (300 by default), the same across and down, in its own shape by default
// and in its box's with --stretch.
TEST_F(ZelcatalogWindow, PrintWritesTheReportBesideTheDatabaseAsZeljpegReportDoes) {
  const struct {
    std::vector<std::string> options;
    double dpi;
    bool stretched;
  } cases[] = {{{}, 300, false}, {{"--dpi", "120", "--stretch"}, 120, true}};
  for (const auto& c : cases) {
    std::string given;
    for (const std::string& o : c.options) given += " " + o;
    SCOPED_TRACE(given);
    Catalogue catalogue("album.db", {{800, 600}, {450, 600}});
    Shown shown(catalogue, catalogue.Title(), c.options);
    ASSERT_TRUE(shown.Ready());
    x11test::Run("xdotool mousemove 1000 760");  // off the button: a click's --sync waits for a movement
    Click(shown.Window, CentreOf(*shown.Local.Form->Control<StdCtrls::TButton>("PrintButton")));
    const std::string pdf = catalogue.ReportFile();
    std::string info;
    for (int i = 0; i < 100 && TestSupport::Run("pdfinfo " + ShellQuote(pdf) + " 2>/dev/null", &info) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(info.find(catalogue.Name + "\n"), std::string::npos) << info;
    shown.Close(*Server);

    const std::string reference = catalogue.Dir.File("reference.pdf");
    ASSERT_EQ(TestSupport::Run(ShellQuote(ZELJPEG_PROGRAM) + " report --quiet " + ShellQuote(catalogue.Database) +
                               " photos " + ShellQuote(reference) + given),
              0);
    const std::vector<std::string> printed = PdfImageLines(pdf);
    EXPECT_EQ(printed, PdfImageLines(reference));
    ASSERT_EQ(printed.size(), 2u);
    for (const std::string& line : printed) {
      SCOPED_TRACE(line);
      const PdfImage image = ImageOf(line);
      EXPECT_NEAR(image.xppi / image.yppi, 1.0, 0.01);
      EXPECT_LE(std::max(image.xppi, image.yppi), c.dpi);
      EXPECT_GE(std::min(image.xppi, image.yppi), 0.98 * c.dpi);
    }
    // The portrait has the shape of its box (the landscape's) when stretched, its own otherwise.
    const PdfImage landscape = ImageOf(printed[0]), portrait = ImageOf(printed[1]);
    const double shape = c.stretched ? landscape.width / landscape.height : 450.0 / 600;
    EXPECT_NEAR(portrait.width / portrait.height, shape, 0.01 * shape);
  }
}

// Rotate left turns the current record's stored JPEG without loss, to the bytes zeljpeg rotate makes
// of it and the pixels of jpegtran's turn; the window then shows it. Refused while the record is
// edited and when it has no image, the stored bytes untouched.
TEST_F(ZelcatalogWindow, TheRotateButtonsTurnTheStoredJpegAsZeljpegRotateDoes) {
  Catalogue catalogue("rotate.db", {{96, 64}, {40, 30}});
  Sql(catalogue.Database, "UPDATE photos SET image = NULL WHERE id = 2");
  // zeljpeg rotate turns a copy of the catalogue (a SQLite file: of a server's table, zeljpeg copy's).
  const std::string copy = catalogue.Dir.File("copy.db");
  ASSERT_EQ(TestSupport::Run(OnServer() ? ShellQuote(ZELJPEG_PROGRAM) + " copy " + ShellQuote(catalogue.Database) +
                                              " photos " + ShellQuote(copy) + " --quiet"
                                        : "cp " + ShellQuote(catalogue.Database) + " " + ShellQuote(copy)),
            0);
  ASSERT_EQ(TestSupport::Run(ShellQuote(ZELJPEG_PROGRAM) + " rotate " + ShellQuote(copy) + " photos --id 1 270"), 0);
  const Bytes byZeljpeg = StoredBytes(copy, 1);
  const std::string original = catalogue.Dir.File("photo-1.jpg"), turned = catalogue.Dir.File("turned.jpg");
  ASSERT_EQ(TestSupport::Run("jpegtran -rotate 270 -copy all -outfile " + ShellQuote(turned) + " " + ShellQuote(original)), 0);
  const Bytes byJpegtran = TestSupport::ReadFile(turned);

  Shown shown(catalogue, catalogue.Title());
  ASSERT_TRUE(shown.Ready());
  Zelcatalog::TCatalogueForm& form = *shown.Local.Form;
  Click(shown.Window, CentreOf(*form.Control<StdCtrls::TButton>("RotateLeftButton")));
  Bytes stored = StoredBytes(catalogue.Database, 1);
  // An empty read: sqlite3 met the program's write in progress (the database locked).
  for (int i = 0; i < 100 && (stored.empty() || stored == catalogue.Jpegs[0]); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stored = StoredBytes(catalogue.Database, 1);
  }
  EXPECT_EQ(stored, byZeljpeg);
  EXPECT_EQ(TestSupport::Djpeg(stored, "-pnm"), TestSupport::Djpeg(byJpegtran, "-pnm"));
  NavigatorOf(form).BtnClick(DBCtrls::nbRefresh);  // the form here reads the turned record
  EXPECT_EQ(WaitForPixels(shown.Window, x11test::FormRgb(form), AreaOf(*form.Photo())), 0);

  // While the record is edited: refused.
  Click(shown.Window, CentreOf(*NavigatorOf(form).Buttons(DBCtrls::nbEdit)));
  Click(shown.Window, CentreOf(*form.Control<StdCtrls::TButton>("RotateRightButton")));
  const std::string editing = "zelcatalog: Rotate: the record is being edited: post or cancel it first\n";
  for (int i = 0; i < 100 && shown.ProgramRun.Stderr().find(editing) == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(shown.ProgramRun.Stderr().find(editing), std::string::npos) << shown.ProgramRun.Stderr();
  EXPECT_EQ(StoredBytes(catalogue.Database, 1), byZeljpeg);
  // A record without an image: refused.
  Keys(shown.Window, "Escape");
  Keys(shown.Window, "Right");
  Click(shown.Window, CentreOf(*form.Control<StdCtrls::TButton>("RotateRightButton")));
  const std::string none = "zelcatalog: Rotate: photo-2.jpg has no image to rotate\n";
  for (int i = 0; i < 100 && shown.ProgramRun.Stderr().find(none) == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(shown.ProgramRun.Stderr().find(none), std::string::npos) << shown.ProgramRun.Stderr();
  EXPECT_EQ(StoredSize(catalogue.Database, 2), -1);
  EXPECT_EQ(StoredBytes(catalogue.Database, 1), byZeljpeg);
  shown.Close(*Server);
}

// The status line says what a rotate did, or why it was refused.
TEST(CatalogueForm, TheRotateButtonsSayWhatTheyDidInTheStatusLine) {
  Catalogue catalogue("rotated.db", {{48, 32}});
  LocalForm local(catalogue.Database);
  Zelcatalog::TCatalogueForm& form = *local.Form;
  form.RotateRightClick(nullptr);
  EXPECT_EQ(form.StatusText(), "Rotated photo-1.jpg right (a quarter turn clockwise) without loss (posted)");
  form.RotateLeftClick(nullptr);
  EXPECT_EQ(StoredBytes(catalogue.Database, 1), catalogue.Jpegs[0]) << "a turn right and one left give back the bytes";
  local.Catalogue->Table().Edit();
  form.RotateLeftClick(nullptr);
  EXPECT_EQ(form.StatusText(), "Rotate failed: the record is being edited: post or cancel it first");
}

TEST_F(ZelcatalogWindow, ResizingTheWindowLaysTheFormOutAgain) {
  Catalogue catalogue("resize.db", {{600, 450}, {90, 60}});
  Shown shown(catalogue, catalogue.Title());
  ASSERT_TRUE(shown.Ready());
  x11test::Run("xdotool windowsize --sync " + std::to_string(shown.Window) + " 960 640");
  shown.Local.Form->SetClientWidth(960);
  shown.Local.Form->SetClientHeight(640);
  // The large image fills what the grid, the toolbar and the status line leave.
  EXPECT_EQ(shown.Local.Form->Photo()->Width(), 960 - 336);
  EXPECT_EQ(WaitForPixels(shown.Window, x11test::FormRgb(*shown.Local.Form)), 0);
  shown.Close(*Server);
}

// The desktop clipboard: xclip is the other program.
class ZelcatalogClipboard : public ZelcatalogWindow {
 protected:
  void SetUp() override {
    if (TestSupport::Run("command -v xclip >/dev/null") != 0)
      GTEST_SKIP() << "clipboard tests skipped: xclip not found (Debian package xclip)";
    ZelcatalogWindow::SetUp();
  }
};

// A paste is kept by the navigator's post, or by closing the window (from the window manager) with
// the record still edited and answering Yes (the key Y) in the question's window; Ctrl+Q asks the
// same, and Return there answers its default, No, and the paste is dropped. The question is the
// window's dialog, shown while the window still is, which takes no input meanwhile (its Escape
// would cancel the edit).
enum class KeptBy { Post, Closing, NotKept };

class ZelcatalogPaste : public ZelcatalogClipboard, public ::testing::WithParamInterface<KeptBy> {};

TEST_P(ZelcatalogPaste, APngPastedWithCtrlVIsStoredAsJpeg) {
  Catalogue catalogue("paste.db", {{200, 150}, {100, 80}});
  const Image pasted = TestSupport::MakePhotoLike(160, 120, 3, 99);
  const std::string ppm = catalogue.Dir.File("pasted.ppm"), png = catalogue.Dir.File("pasted.png");
  TestSupport::WriteFile(ppm, TestSupport::EncodePnm(pasted));
  ASSERT_EQ(TestSupport::Run("pnmtopng " + ShellQuote(ppm) + " >" + ShellQuote(png) + " 2>/dev/null"), 0);
  Shown shown(catalogue, catalogue.Title());
  ASSERT_TRUE(shown.Ready());
  // xclip keeps serving in the background until the selection is taken or the server ends.
  x11test::Run("xclip -selection clipboard -t image/png -i " + ShellQuote(png) + " >/dev/null 2>&1");
  Click(shown.Window, CentreOf(*shown.Local.Form->Photo()));
  Keys(shown.Window, "ctrl+v");
  const long long before = StoredSize(catalogue.Database, 1);
  if (GetParam() == KeptBy::Post) {
    const auto post = CentreOf(*NavigatorOf(*shown.Local.Form).Buttons(DBCtrls::nbPost));
    for (int i = 0; i < 150 && StoredSize(catalogue.Database, 1) == before; ++i) {
      Click(shown.Window, post);  // enabled once the paste has put the record into edit mode
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  if (GetParam() == KeptBy::Post) {
    shown.Close(*Server);  // the window's events come in order: the paste before the closing
  } else {
    if (GetParam() == KeptBy::Closing) x11test::SendDeleteWindow(Server->Display(), shown.Window);
    else Keys(shown.Window, "ctrl+q");
    const unsigned question = shown.ProgramRun.WaitForWindow("Close " + catalogue.Title());
    ASSERT_NE(question, 0u) << shown.ProgramRun.Stderr();
    EXPECT_EQ(x11test::Run("xprop -id " + std::to_string(question) + " WM_CLASS"), "WM_CLASS(STRING) = \"zelcatalog\", \"Zelcatalog\"\n");
    char owner[64];
    std::snprintf(owner, sizeof owner, "WM_TRANSIENT_FOR(WINDOW): window id # 0x%x\n", shown.Window);
    EXPECT_EQ(x11test::Run("xprop -id " + std::to_string(question) + " WM_TRANSIENT_FOR"), owner);
    EXPECT_NE(x11test::Run("xwininfo -id " + std::to_string(shown.Window)).find("Map State: IsViewable"),
              std::string::npos);
    const auto photo = CentreOf(*shown.Local.Form->Photo());  // below the question's window
    x11test::Run("xdotool mousemove --sync --window " + std::to_string(shown.Window) + " " +
                 std::to_string(photo.first) + " " + std::to_string(photo.second) + " key Escape");
    Keys(question, GetParam() == KeptBy::Closing ? "y" : "Return");
    EXPECT_EQ(shown.ProgramRun.Wait(20), 0) << shown.ProgramRun.Stderr();
  }
  if (GetParam() == KeptBy::NotKept) {
    EXPECT_EQ(StoredSize(catalogue.Database, 1), before);
    EXPECT_EQ(StoredImage(catalogue.Database, 1).pixels,
              TestSupport::DecodePnm(TestSupport::Djpeg(catalogue.Jpegs[0], "-pnm")).pixels);
    return;
  }
  ASSERT_NE(StoredSize(catalogue.Database, 1), before) << shown.ProgramRun.Stderr();
  // JPEG data made with the codec's defaults, those of cjpeg, from the pasted pixels.
  const Image stored = StoredImage(catalogue.Database, 1);
  const Image reference = TestSupport::DecodePnm(TestSupport::Djpeg(TestSupport::Cjpeg(pasted), "-pnm"));
  EXPECT_EQ(Compare(stored, reference).max, 0);
  EXPECT_LT(Compare(stored, pasted).mean, 8.0);
}

INSTANTIATE_TEST_SUITE_P(Ways, ZelcatalogPaste, ::testing::Values(KeptBy::Post, KeptBy::Closing, KeptBy::NotKept),
                         [](const ::testing::TestParamInfo<KeptBy>& param) {
                           return std::string(param.param == KeptBy::Post      ? "Posted"
                                              : param.param == KeptBy::Closing ? "ClosedWhileEditedAnsweringYes"
                                                                               : "ClosedWhileEditedAnsweringTheDefault");
                         });

// A PNG that declares 20000 x 20000 pixels, a few hundred bytes of its rows compressed: the pixel
// limit refuses it before its pixels are allocated, the record stays as it was, and nothing is
// posted when the window closes.
TEST_F(ZelcatalogClipboard, APastedPictureBeyondThePixelLimitIsRefusedAndNothingIsPosted) {
  Catalogue catalogue("bomb.db", {{80, 60}});
  const std::string png = catalogue.Dir.File("bomb.png");
  ASSERT_EQ(TestSupport::Run("python3 -c " +
                             ShellQuote("import struct, sys, zlib\n"
                                        "def chunk(kind, data):\n"
                                        "    return struct.pack('>I', len(data)) + kind + data + "
                                        "struct.pack('>I', zlib.crc32(kind + data))\n"
                                        "sys.stdout.buffer.write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', "
                                        "struct.pack('>IIBBBBB', 20000, 20000, 8, 2, 0, 0, 0)) + chunk(b'IDAT', "
                                        "zlib.compress(bytes(60001) * 100, 9)) + chunk(b'IEND', b''))\n") +
                             " >" + ShellQuote(png)),
            0);
  const long long before = StoredSize(catalogue.Database, 1);
  Program program({catalogue.Database});
  const unsigned window = program.WaitForWindow(catalogue.Title());
  ASSERT_NE(window, 0u) << program.Stderr();
  x11test::Run("xclip -selection clipboard -t image/png -i " + ShellQuote(png) + " >/dev/null 2>&1");
  Keys(window, "ctrl+v");
  const std::string refusal =
      "zelcatalog: The clipboard's picture cannot be pasted: PNG image of 20000 x 20000 pixels exceeds "
      "the limit of 268435456 pixels; raise --max-pixels (0 for no limit)\n";
  std::string err;
  for (int i = 0; i < 300 && (err = program.Stderr()).find(refusal) == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(err.find(refusal), std::string::npos) << err;
  x11test::SendDeleteWindow(Server->Display(), window);
  EXPECT_EQ(program.Wait(20), 0) << program.Stderr();
  EXPECT_EQ(StoredSize(catalogue.Database, 1), before);
  EXPECT_EQ(StoredImage(catalogue.Database, 1).pixels, TestSupport::DecodePnm(TestSupport::Djpeg(catalogue.Jpegs[0], "-pnm")).pixels);
}

// Another program that owns the clipboard and sends its PNG one byte at a time (zel_slow_clipboard_owner,
// DELAY_MS between bytes). Its window: the program's, whose paste runs meanwhile.
struct SlowPaste {
  SlowPaste(const Catalogue& catalogue, const std::string& title, int delayMs) : ProgramRun({catalogue.Database}) {
    Window = ProgramRun.WaitForWindow(title);
    if (!Window) return;
    const std::string ppm = catalogue.Dir.File("slow.ppm"), png = catalogue.Dir.File("slow.png");
    TestSupport::WriteFile(ppm, TestSupport::EncodePnm(TestSupport::MakePhotoLike(64, 48, 3, 5)));
    x11test::Run("pnmtopng " + ShellQuote(ppm) + " >" + ShellQuote(png) + " 2>/dev/null");
    // It serves until the server goes.
    x11test::Run(std::string(ZEL_SLOW_CLIPBOARD_OWNER) + " image/png " + ShellQuote(png) + " " +
                 std::to_string(delayMs) + " >/dev/null 2>&1 &");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // it owns the clipboard by then
    Keys(Window, "ctrl+v");
  }
  Program ProgramRun;
  unsigned Window = 0;
};

// Whether the program's standard error comes to hold `text` within 40 s.
bool StderrShows(const Program& program, const std::string& text) {
  for (int i = 0; i < 400; ++i) {
    if (program.Stderr().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// An owner that sends a byte every half second: the paste ends by the minimum rate (16 KB a second
// once the first 3 s have passed), says why, and the record stays as it was; the window then closes
// as ever.
TEST_F(ZelcatalogClipboard, APasteFromAnOwnerThatSendsTooSlowlyEnds) {
  Catalogue catalogue("slow.db", {{80, 60}});
  const long long before = StoredSize(catalogue.Database, 1);
  SlowPaste paste(catalogue, catalogue.Title(), 500);
  ASSERT_NE(paste.Window, 0u) << paste.ProgramRun.Stderr();
  EXPECT_TRUE(StderrShows(paste.ProgramRun, "zelcatalog: The clipboard's picture cannot be pasted: the program that "
                                            "owns it sent "))
      << paste.ProgramRun.Stderr();
  EXPECT_NE(paste.ProgramRun.Stderr().find(", slower than 16384 bytes a second\n"), std::string::npos)
      << paste.ProgramRun.Stderr();
  x11test::SendDeleteWindow(Server->Display(), paste.Window);
  EXPECT_EQ(paste.ProgramRun.Wait(20), 0) << paste.ProgramRun.Stderr();
  EXPECT_EQ(StoredSize(catalogue.Database, 1), before);
}

// An owner that sends a byte every 2.9 s: while the paste waits, the window is laid out and painted
// again when resized, and closing it gives the paste up and ends the program.
TEST_F(ZelcatalogClipboard, TheWindowStaysResponsiveAndClosableWhileAPasteWaits) {
  Catalogue catalogue("waiting.db", {{80, 60}});
  SlowPaste paste(catalogue, catalogue.Title(), 2900);
  ASSERT_NE(paste.Window, 0u) << paste.ProgramRun.Stderr();
  x11test::Run("xdotool windowsize --sync " + std::to_string(paste.Window) + " 900 600");
  LocalForm local(catalogue.Database);
  local.Form->SetClientWidth(900);
  local.Form->SetClientHeight(600);
  EXPECT_EQ(WaitForPixels(paste.Window, x11test::FormRgb(*local.Form)), 0);
  const std::string failure = "zelcatalog: The clipboard's picture cannot be pasted: ";
  EXPECT_EQ(paste.ProgramRun.Stderr().find(failure), std::string::npos)
      << "the paste ended before the window showed its new size: " << paste.ProgramRun.Stderr();
  x11test::SendDeleteWindow(Server->Display(), paste.Window);
  EXPECT_EQ(paste.ProgramRun.Wait(20), 0) << paste.ProgramRun.Stderr();
  EXPECT_NE(paste.ProgramRun.Stderr().find(failure + "the wait for the program that owns it was given up\n"),
            std::string::npos)
      << paste.ProgramRun.Stderr();
}

TEST_F(ZelcatalogClipboard, CtrlCOnALargePhotographGivesItsPixelsToAnotherProgram) {
  Catalogue catalogue("large.db", {{2400, 1800}});  // 4.3 megapixels: more than one request can carry
  Shown shown(catalogue, catalogue.Title());
  ASSERT_TRUE(shown.Ready());
  Keys(shown.Window, "ctrl+c");  // the large image takes the shortcuts from the start
  const std::string png = catalogue.Dir.File("copied.png");
  int status = -1;
  for (int i = 0; i < 20 && status != 0; ++i) {
    status =
        TestSupport::Run("timeout 60 xclip -o -selection clipboard -t image/png >" + ShellQuote(png) + " 2>/dev/null");
    if (status != 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  ASSERT_EQ(status, 0) << shown.ProgramRun.Stderr();
  std::string ppm;
  ASSERT_EQ(TestSupport::Run("pngtopnm " + ShellQuote(png), &ppm), 0);
  const Image copied = TestSupport::DecodePnm(Bytes(ppm.begin(), ppm.end()));
  const Image stored = StoredImage(catalogue.Database, 1);
  ASSERT_EQ(copied.width, stored.width);
  ASSERT_EQ(copied.height, stored.height);
  EXPECT_EQ(Compare(copied, stored).max, 0);
  shown.Close(*Server);
}

}  // namespace
}  // namespace CatalogueTest
