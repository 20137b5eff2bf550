// The desktop clipboard with windows on an X server, against Debian's xclip and netpbm: another
// program's PNG and bitmap file pasted as a bitmap of the same pixels; our bitmap copied and read
// by xclip as PNG and as a bitmap file (big enough to go in pieces); text both ways; the targets we
// offer; a requestor that stops reading and an owner that never answers hold nothing up; another
// program taking the clipboard empties ours; the server going away keeps it. No GDI object or
// global block is left behind.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "ClipboardBitmaps.hpp"
#include "Clipbrd.hpp"
#include "Forms.hpp"
#include "Kernel.hpp"
#include "Selection.hpp"
#include "XServer.hpp"
#include "XWindows.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace {

using namespace x11test;
using Clipbrd::Clipboard;

struct TRgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<unsigned char> Rgb;  // rows top first
};

TRgbImage RandomImage(int width, int height, std::uint32_t seed) {
  TRgbImage image{width, height, std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 3)};
  std::mt19937 random(seed);
  for (unsigned char& c : image.Rgb) c = static_cast<unsigned char>(random());
  return image;
}

std::string Ppm(const TRgbImage& image) {
  std::string out = "P6\n" + std::to_string(image.Width) + " " + std::to_string(image.Height) + "\n255\n";
  out.append(reinterpret_cast<const char*>(image.Rgb.data()), image.Rgb.size());
  return out;
}

TRgbImage FromPpm(const std::string& ppm) {
  std::istringstream in(ppm);
  std::string magic;
  int maxValue = 0;
  TRgbImage image;
  in >> magic >> image.Width >> image.Height >> maxValue;
  in.get();
  if (magic != "P6" || maxValue != 255) throw std::runtime_error("not an 8-bit P6 picture");
  image.Rgb.resize(static_cast<std::size_t>(image.Width) * image.Height * 3);
  in.read(reinterpret_cast<char*>(image.Rgb.data()), static_cast<std::streamsize>(image.Rgb.size()));
  if (in.gcount() != static_cast<std::streamsize>(image.Rgb.size())) throw std::runtime_error("short P6 picture");
  return image;
}

// A 24-bit bitmap of the image's pixels, loaded from a bitmap file made here.
std::unique_ptr<Graphics::TBitmap> BitmapOf(const TRgbImage& image) {
  const std::size_t stride = (static_cast<std::size_t>(image.Width) * 3 + 3) / 4 * 4;
  const std::size_t size = stride * static_cast<std::size_t>(image.Height);
  Windows::BITMAPFILEHEADER file{};
  Windows::BITMAPINFOHEADER info{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = static_cast<Windows::DWORD>(file.bfOffBits + size);
  info = {sizeof info, image.Width, image.Height, 1, 24, Windows::BI_RGB, 0, 0, 0, 0, 0};
  std::vector<unsigned char> rows(size);
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x)
      for (int c = 0; c < 3; ++c)
        rows[static_cast<std::size_t>(image.Height - 1 - y) * stride + static_cast<std::size_t>(x) * 3 + c] =
            image.Rgb[(static_cast<std::size_t>(y) * image.Width + x) * 3 + 2 - c];
  Classes::TMemoryStream stream;
  stream.WriteBuffer(&file, sizeof file);
  stream.WriteBuffer(&info, sizeof info);
  stream.WriteBuffer(rows.data(), static_cast<Classes::Integer>(rows.size()));
  stream.SetPosition(0);
  auto bitmap = std::make_unique<Graphics::TBitmap>();
  bitmap->LoadFromStream(&stream);
  return bitmap;
}

TRgbImage RgbOf(Graphics::TBitmap& bitmap) {
  TRgbImage image{bitmap.Width(), bitmap.Height(), {}};
  Windows::BITMAPINFO info{};
  info.bmiHeader = {
      sizeof(Windows::BITMAPINFOHEADER), image.Width, -image.Height, 1, 32, Windows::BI_RGB, 0, 0, 0, 0, 0};
  std::vector<std::uint32_t> bits(static_cast<std::size_t>(image.Width) * image.Height);
  const Windows::HDC dc = Windows::CreateCompatibleDC(0);
  const int lines = Windows::GetDIBits(dc, bitmap.Handle(), 0, static_cast<Windows::UINT>(image.Height), bits.data(),
                                       &info, Windows::DIB_RGB_COLORS);
  Windows::DeleteDC(dc);
  EXPECT_EQ(lines, image.Height);
  for (std::uint32_t p : bits)
    for (int shift : {16, 8, 0}) image.Rgb.push_back(static_cast<unsigned char>(p >> shift));
  return image;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Runs a command on another thread while this one runs the event loop that serves it.
std::string RunServed(const std::string& command) {
  auto done = std::async(std::launch::async, [command] { return x11test::Run(command); });
  while (done.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
    Forms::Application()->ProcessMessages();
  return done.get();
}

// A client of its own, for what xclip cannot do: stopping half way, or owning without answering.
class RawClient {
 public:
  explicit RawClient(const std::string& display) : C(xcb_connect(display.c_str(), nullptr)) {
    Screen = xcb_setup_roots_iterator(xcb_get_setup(C)).data;
    Window = xcb_generate_id(C);
    const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(C, XCB_COPY_FROM_PARENT, Window, Screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, mask);
    xcb_flush(C);
  }
  ~RawClient() { xcb_disconnect(C); }
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r->atom;
    std::free(r);
    return atom;
  }
  void Sync() { std::free(xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr)); }
  xcb_connection_t* C;
  xcb_screen_t* Screen;
  xcb_window_t Window;
};

class X11ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing = MissingPrograms();
    for (const char* program : {"xclip", "pnmtopng", "pngtopnm", "ppmtobmp", "bmptopnm", "cjpeg", "djpeg"})
      if (system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) != 0)
        missing += std::string(missing.empty() ? "" : ", ") + program;
    if (!missing.empty())
      GTEST_SKIP() << "X11 clipboard tests skipped: " << missing << " not found (Debian packages xvfb, xauth, "
                   << "x11-apps, netpbm, xdotool and xclip)";
    Windows::SetDisplayMode(Windows::DisplayMode::TrueColor24);
    Clipboard()->Clear();
    FObjects = Windows::GdiObjectsAlive();
    FBlocks = Windows::GlobalBlocksAlive();
    try {
      Server = std::make_unique<XServer>(24, true);
    } catch (const std::runtime_error& e) {
      GTEST_SKIP() << "X11 clipboard tests skipped: " << e.what();
    }
    Forms::Application()->UseWindows(Server->Display());
    char dir[] = "/tmp/zel-xclip-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    Dir = dir;
  }
  void TearDown() override {
    if (!Server) return;
    Clipboard()->Clear();
    Forms::Application()->CloseWindows();
    EXPECT_TRUE(Server->Stop()) << "the X server is still running";
    Server.reset();
    Clipboard()->Clear();
    EXPECT_EQ(Windows::GdiObjectsAlive(), FObjects) << "GDI objects left alive";
    EXPECT_EQ(Windows::GlobalBlocksAlive(), FBlocks) << "global blocks left alive";
    std::system(("rm -rf " + Dir).c_str());
  }
  XWindows::TSelection& Selection() { return Forms::Application()->WindowConnection()->Clipboard(); }
  // Puts a file on the clipboard with xclip, which stays to serve it in the background (and takes
  // the selection there, after it has started).
  void XclipIn(const std::string& target, const std::string& path) {
    XWindows::TWindowId before = 0, now = 0;
    Selection().Owner(&before);
    x11test::Run("xclip -selection clipboard -t " + target + " -i " + path + " >/dev/null 2>&1");
    for (int i = 0; i < 500 && (Selection().Owner(&now), now == before); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(now, before) << "xclip did not take the clipboard";
  }

  std::unique_ptr<XServer> Server;
  std::string Dir;

 private:
  std::size_t FObjects = 0;
  std::size_t FBlocks = 0;
};

struct PictureCase {
  const char* Target;
  const char* FromPpm;  // the converter from a PPM picture to the target's file
  const char* ToPpm;    // and back: what the pasted pixels must be
};
const PictureCase kPictures[] = {{"image/png", "pnmtopng", "pngtopnm"}, {"image/bmp", "ppmtobmp", "bmptopnm"}};

// The package's picture class for JPEG files (registered when the package loads) withdrawn for one
// scope, as if the package were not there.
struct JpegWithdrawn {
  JpegWithdrawn() { Graphics::TPicture::UnregisterGraphicClass<Zeljpeg::TJPEGBitmap>(); }
  ~JpegWithdrawn() {
    Graphics::TPicture::RegisterFileFormat<Zeljpeg::TJPEGBitmap>("jpg", "JPEG Image");
    Graphics::TPicture::RegisterFileFormat<Zeljpeg::TJPEGBitmap>("jpeg", "JPEG Image");
  }
};

// A small picture and one of over 4 megapixels of noise, which xclip sends in pieces. JPEG is read
// by the graphic class registered for it, so only while the package is there.
TEST_F(X11ClipboardTest, AnotherProgramsPictureIsPastedWithItsPixels) {
  const PictureCase jpeg{"image/jpeg", "cjpeg", "djpeg"};
  std::vector<PictureCase> cases(std::begin(kPictures), std::end(kPictures));
  cases.push_back(jpeg);
  for (const PictureCase& c : cases) {
    for (const auto& [width, height] : {std::pair{37, 23}, std::pair{2400, 1700}}) {
      SCOPED_TRACE(std::string(c.Target) + " " + std::to_string(width));
      const bool isJpeg = c.Target == jpeg.Target;
      Write(Dir + "/in.ppm", Ppm(RandomImage(width, height, 7)));
      x11test::Run(std::string(c.FromPpm) + " " + Dir + "/in.ppm > " + Dir + "/in.file 2>/dev/null");
      const TRgbImage expected = FromPpm(x11test::Run(std::string(c.ToPpm) + " " + Dir + "/in.file 2>/dev/null"));
      XclipIn(c.Target, Dir + "/in.file");

      EXPECT_TRUE(Clipboard()->HasFormat(Windows::CF_BITMAP));
      EXPECT_TRUE(Clipboard()->HasFormat(Windows::CF_DIB));
      EXPECT_FALSE(Clipboard()->HasFormat(Windows::CF_TEXT));
      EXPECT_EQ(Windows::GetClipboardOwner(), Windows::HWND{0}) << "another program owns it";
      Graphics::TPicture picture;
      picture.Assign(Clipboard());
      auto* bitmap = dynamic_cast<Graphics::TBitmap*>(picture.Graphic());
      ASSERT_NE(bitmap, nullptr);
      EXPECT_TRUE(RgbOf(*bitmap).Rgb == expected.Rgb) << "the pasted pixels differ";
      // The DIB of the same paste holds the same picture.
      Graphics::TBitmap fromDib;
      Clipboard()->Open();
      Clipbrd::detail::LoadPackedDIB(fromDib, Clipboard()->GetAsHandle(Windows::CF_DIB));
      Clipboard()->Close();
      EXPECT_TRUE(RgbOf(fromDib).Rgb == expected.Rgb) << "the DIB's pixels differ";

      if (isJpeg) {
        const JpegWithdrawn withdrawn;
        EXPECT_FALSE(Clipboard()->HasFormat(Windows::CF_BITMAP)) << "JPEG without a class that reads it";
      }
    }
  }
}

// Over 4 megapixels of noise: neither file fits one request, so both go in pieces.
TEST_F(X11ClipboardTest, OurBitmapIsReadByAnotherProgramWithItsPixels) {
  const TRgbImage image = RandomImage(2400, 1700, 11);
  Clipboard()->Assign(BitmapOf(image).get());
  for (const PictureCase& c : kPictures) {
    SCOPED_TRACE(c.Target);
    RunServed(std::string("xclip -o -selection clipboard -t ") + c.Target + " > " + Dir + "/out.file");
    EXPECT_GT(Read(Dir + "/out.file").size(), 262140u) << "the transfer went in one piece";
    const TRgbImage read = FromPpm(x11test::Run(std::string(c.ToPpm) + " " + Dir + "/out.file 2>/dev/null"));
    EXPECT_EQ(read.Width, image.Width);
    EXPECT_EQ(read.Height, image.Height);
    EXPECT_TRUE(read.Rgb == image.Rgb) << "the pixels differ";
  }
}

TEST_F(X11ClipboardTest, TargetsListWhatWeOffer) {
  Clipboard()->Assign(BitmapOf(RandomImage(4, 3, 1)).get());
  EXPECT_EQ(RunServed("xclip -o -selection clipboard -t TARGETS"),
            "TARGETS\nTIMESTAMP\nMULTIPLE\nimage/png\nimage/bmp\n");
  Clipboard()->SetAsText("words");
  EXPECT_EQ(RunServed("xclip -o -selection clipboard -t TARGETS"),
            "TARGETS\nTIMESTAMP\nMULTIPLE\nUTF8_STRING\ntext/plain;charset=utf-8\nTEXT\nSTRING\n");
  // A target we do not offer is refused.
  EXPECT_THROW(RunServed("xclip -o -selection clipboard -t image/png 2>/dev/null"), std::runtime_error);
  Clipboard()->Clear();
  EXPECT_EQ(RunServed("xclip -o -selection clipboard -t TARGETS"), "TARGETS\nTIMESTAMP\nMULTIPLE\n");
}

// MULTIPLE, which xclip does not ask for: two targets in one request, the one we lack refused.
TEST_F(X11ClipboardTest, MultipleAnswersEachPair) {
  Clipboard()->SetAsText("both");
  RawClient client(Server->Display());
  const xcb_atom_t pairs = client.Atom("PAIRS"), first = client.Atom("FIRST"), second = client.Atom("SECOND");
  const xcb_atom_t list[] = {client.Atom("UTF8_STRING"), first, client.Atom("image/png"), second};
  xcb_change_property(client.C, XCB_PROP_MODE_REPLACE, client.Window, pairs, client.Atom("ATOM_PAIR"), 32, 4, list);
  xcb_convert_selection(client.C, client.Window, client.Atom("CLIPBOARD"), client.Atom("MULTIPLE"), pairs,
                        XCB_CURRENT_TIME);
  xcb_flush(client.C);
  auto answered = std::async(std::launch::async, [&] {
    for (;;) {
      std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> e(xcb_wait_for_event(client.C), &std::free);
      if (!e) return xcb_atom_t{XCB_ATOM_NONE};
      if ((e->response_type & 0x7F) == XCB_SELECTION_NOTIFY)
        return reinterpret_cast<xcb_selection_notify_event_t*>(e.get())->property;
    }
  });
  while (answered.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
    Forms::Application()->ProcessMessages();
  ASSERT_EQ(answered.get(), pairs);
  auto property = [&](xcb_atom_t atom) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
        xcb_get_property_reply(
            client.C, xcb_get_property(client.C, 0, client.Window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr),
        &std::free);
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
  };
  EXPECT_EQ(property(first), "both");
  const std::string answer = property(pairs);
  ASSERT_EQ(answer.size(), sizeof list);
  const xcb_atom_t expected[] = {list[0], first, list[2], XCB_ATOM_NONE};
  EXPECT_EQ(std::memcmp(answer.data(), expected, sizeof expected), 0) << "the refused pair has None for its property";
}

// Put there by SetClipboardData alone, without the DIB that TClipboard adds.
TEST_F(X11ClipboardTest, BitmapWithoutItsDibIsOfferedFromTheBitmap) {
  const TRgbImage image = RandomImage(19, 7, 5);
  const auto bitmap = BitmapOf(image);
  Windows::OpenClipboard(0);
  Windows::EmptyClipboard();
  ASSERT_NE(Windows::SetClipboardData(Windows::CF_BITMAP, bitmap->ReleaseHandle()), Windows::HANDLE{0});
  Windows::CloseClipboard();
  for (const PictureCase& c : kPictures) {
    SCOPED_TRACE(c.Target);
    RunServed(std::string("xclip -o -selection clipboard -t ") + c.Target + " > " + Dir + "/out.file");
    EXPECT_TRUE(FromPpm(x11test::Run(std::string(c.ToPpm) + " " + Dir + "/out.file 2>/dev/null")).Rgb == image.Rgb);
  }
}

TEST_F(X11ClipboardTest, TextGoesBothWays) {
  const std::string text =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC 5";  // "Grüße € 5"
  Clipboard()->SetAsText(text);
  EXPECT_EQ(RunServed("xclip -o -selection clipboard"), text);
  EXPECT_EQ(RunServed("xclip -o -selection clipboard -t STRING"),
            "Gr\xFC\xDF"
            "e ? 5")
      << "Latin-1";

  Write(Dir + "/text", "from xclip \xC3\xA9t\xC3\xA9");
  XclipIn("UTF8_STRING", Dir + "/text");
  EXPECT_EQ(Clipboard()->AsText(), "from xclip \xC3\xA9t\xC3\xA9");
  Write(Dir + "/latin1", "caf\xE9");
  XclipIn("STRING", Dir + "/latin1");
  EXPECT_EQ(Clipboard()->AsText(), "caf\xC3\xA9");
}

TEST_F(X11ClipboardTest, AnotherProgramTakingTheClipboardEmptiesOurs) {
  Clipboard()->SetAsText("ours");
  const Windows::DWORD sequence = Windows::GetClipboardSequenceNumber();
  Write(Dir + "/text", "theirs");
  XclipIn("UTF8_STRING", Dir + "/text");
  for (int i = 0; i < 50 && Selection().Owned(); ++i) {
    Forms::Application()->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(Selection().Owned());
  EXPECT_GT(Windows::GetClipboardSequenceNumber(), sequence);
  EXPECT_EQ(Clipboard()->AsText(), "theirs");
  EXPECT_EQ(Windows::GetClipboardOwner(), Windows::HWND{0});

  // Taken while we have it open: emptied when we close it, as another program could do no sooner.
  Clipboard()->SetAsText("ours again");
  Clipboard()->Open();
  XclipIn("UTF8_STRING", Dir + "/text");
  for (int i = 0; i < 20; ++i) {
    Forms::Application()->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(Clipboard()->AsText(), "ours again");
  Clipboard()->Close();
  EXPECT_EQ(Clipboard()->AsText(), "theirs");
}

TEST_F(X11ClipboardTest, RequestorThatStopsReadingHoldsNothingUp) {
  Clipboard()->Assign(BitmapOf(RandomImage(1200, 900, 3)).get());
  RawClient stalled(Server->Display());
  const xcb_atom_t property = stalled.Atom("STALLED");
  xcb_convert_selection(stalled.C, stalled.Window, stalled.Atom("CLIPBOARD"), stalled.Atom("image/bmp"), property,
                        XCB_CURRENT_TIME);
  stalled.Sync();
  // It gets the size of the data and never deletes it; others are served meanwhile.
  for (int i = 0; i < 10; ++i) Forms::Application()->ProcessMessages();
  RunServed("xclip -o -selection clipboard -t image/png > " + Dir + "/out.png");
  EXPECT_EQ(FromPpm(x11test::Run("pngtopnm " + Dir + "/out.png")).Width, 1200);
  // Ending the windows does not wait for it.
  const auto start = std::chrono::steady_clock::now();
  Forms::Application()->CloseWindows();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(X11ClipboardTest, OwnerThatNeverAnswersGivesNoFormat) {
  RawClient silent(Server->Display());
  xcb_set_selection_owner(silent.C, silent.Window, silent.Atom("CLIPBOARD"), XCB_CURRENT_TIME);
  silent.Sync();
  Selection().SetTimeout(200);
  EXPECT_FALSE(Clipboard()->HasFormat(Windows::CF_BITMAP));
  EXPECT_EQ(Clipboard()->FormatCount(), 0);
  Graphics::TPicture picture;
  EXPECT_THROW(picture.Assign(Clipboard()), Graphics::EInvalidGraphic);
  // Copying takes it back.
  Clipboard()->SetAsText("mine");
  EXPECT_TRUE(Selection().Owned());
  EXPECT_EQ(RunServed("xclip -o -selection clipboard"), "mine");
}

// An owner that sends its picture in pieces too slowly, or without end: the paste ends by the
// minimum rate or by the deadline, and says why; what the owner sends afterwards is ignored.
TEST_F(X11ClipboardTest, AnOwnerThatSendsTooSlowlyIsGivenUpByTheRateOrTheDeadline) {
  const std::string ppm = Dir + "/p.ppm", png = Dir + "/p.png";
  Write(ppm, Ppm(RandomImage(16, 16, 7)));
  x11test::Run("pnmtopng " + ppm + " >" + png);
  Selection().SetTimeout(500);
  Selection().SetDeadline(2000);
  Selection().SetMinimumRate(1000);
  const struct {
    const char* pace;  // DELAY_MS BYTES [--endless]
    const char* why;
  } cases[] = {
      {"20 1000 --endless", "did not send all its data within 2.0 s"},  // 50 KB a second, without end
      {"100 1", "slower than 1000 bytes a second"},                     // 10 bytes a second
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pace);
    XWindows::TWindowId before = 0, now = 0;
    Selection().Owner(&before);
    x11test::Run(std::string(ZEL_SLOW_CLIPBOARD_OWNER) + " image/png " + png + " " + c.pace + " >/dev/null 2>&1 &");
    for (int i = 0; i < 500 && (Selection().Owner(&now), now == before); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(now, before) << "the slow owner did not take the clipboard";
    Graphics::TPicture picture;
    const auto started = std::chrono::steady_clock::now();
    std::string message;
    try {
      picture.Assign(Clipboard());
    } catch (const Graphics::EInvalidGraphic& e) {
      message = e.Message();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "ended at all";
    EXPECT_EQ(message.rfind("The clipboard's picture cannot be pasted: the program that owns it ", 0), 0u) << message;
    EXPECT_NE(message.find(c.why), std::string::npos) << message;
    EXPECT_TRUE(picture.Graphic() == nullptr);
    // Copying takes the clipboard back, which ends the owner.
    Clipboard()->SetAsText("mine");
    EXPECT_EQ(RunServed("xclip -o -selection clipboard"), "mine");
  }
}

// The server going away while we own the clipboard: nothing waits, and what we copied stays.
TEST_F(X11ClipboardTest, ServerGoingAwayLeavesOurCopy) {
  Clipboard()->SetAsText("kept");
  ASSERT_TRUE(Server->Stop());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Clipboard()->AsText(), "kept");
  Clipboard()->SetAsText("copied after");
  EXPECT_EQ(Clipboard()->AsText(), "copied after");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
