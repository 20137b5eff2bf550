// Bitmaps, metafiles and pictures in and out of JPEG, and the JPEG graphic class.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <new>
#include <set>

#include "CodecFixtures.hpp"
#include "Gdi.hpp"
#include "Kernel.hpp"

using namespace ZelPlatform;

using namespace Zeljpeg;
using namespace CodecFixtures;
using Graphics::TBitmap;
using Graphics::TMetafile;
using Graphics::TPicture;

namespace {

using TestSupport::NamesIn;
using TestSupport::ModeOf;

// Checks that a test releases every GDI object, device context and global block it did not keep.
class Pictures : public ::testing::Test {
 protected:
  // Runs after the test body's locals are gone, so guards, pictures and stack codecs have already
  // given back what they held. The two null checks mean that a test which makes the graphic class
  // create a default codec must delete that codec itself, or let the unit's finalisation do it.
  void TearDown() override {
    EXPECT_EQ(Windows::GdiObjectsAlive(), objects);
    EXPECT_EQ(Windows::GlobalBlocksAlive(), blocks);
    EXPECT_EQ(DefaultDecompressor, nullptr);
    EXPECT_EQ(DefaultCompressor, nullptr);
  }
  // Both baselines are taken when the fixture is constructed, which happens anew for each test, so
  // objects alive before the test do not count against it.
  std::size_t objects = Windows::GdiObjectsAlive();
  std::size_t blocks = Windows::GlobalBlocksAlive();
};

// A bitmap in the display's format painted with a pattern the tests can recognise.
std::unique_ptr<TBitmap> PaintedBitmap(int w, int h) {
  // The bitmap gets its format from the display mode in force here, so a test that needs a certain
  // depth must set up its DisplayGuard before calling this.
  auto b = std::make_unique<TBitmap>();
  b->SetWidth(w);
  b->SetHeight(h);
  // Red grows with x and green with y by integer division, with blue fixed at 90. At w = 100 the
  // last column gives 99 * 255 / 100 = 252, so the values stay within a byte and the casts lose
  // nothing.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b->Canvas()->SetPixels(x, y,
                             static_cast<Graphics::TColor>(Windows::RGB(static_cast<Windows::BYTE>(x * 255 / w),
                                                                        static_cast<Windows::BYTE>(y * 255 / h), 90)));
  return b;
}

struct JPEGHeader {
  int width = 0, height = 0, components = 0;
};
// Opens the stream only far enough to have the header, then copies the fields out before the codec
// is reset. Abort comes before CloseStream because the decode was begun and is never finished. The
// sizes are those stored in the image, not a scaled output size.
JPEGHeader HeaderOf(const Bytes& jpeg) {
  TJPEGFileDecompressor d(nullptr);
  auto in = StreamOf(jpeg);
  d.OpenStream(in.get());
  JPEGHeader h{static_cast<int>(d.Getcinfoimage_width()), static_cast<int>(d.Getcinfoimage_height()),
               d.NumComponents()};
  d.Abort();
  d.CloseStream();
  return h;
}

// Goes through a memory stream so that callers can compare two saves byte for byte or pass the
// result to HeaderOf.
Bytes SaveBitmap(TJPEGStreamCompressor& c, TBitmap* b) {
  Classes::TMemoryStream out;
  c.SaveBitMapToStream(b, &out);
  return BytesOf(out);
}

// A metafile of 2 x 1.5 cm that paints a black square in a corner.
std::unique_ptr<TMetafile> PaintedMetafile() {
  // The sizes are in hundredths of a millimetre: 2000 is 20 mm. The canvas has its own scope
  // because the recorded drawing reaches the metafile when the canvas is destroyed; returning with
  // the canvas still open would hand back a metafile without the square.
  auto meta = std::make_unique<TMetafile>();
  meta->SetMMWidth(2000);
  meta->SetMMHeight(1500);
  {
    Graphics::TMetafileCanvas canvas(meta.get(), 0);
    canvas.Brush()->SetColor(Graphics::clBlack);
    canvas.Rectangle(0, 0, 20, 20);
  }
  return meta;
}

// The defaulted comparison lets a test check width and height in one EXPECT_EQ.
struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};
Size JPEGSizeOf(const Bytes& jpeg) {
  const JPEGHeader h = HeaderOf(jpeg);
  return {h.width, h.height};
}

// The default compressor for the lifetime of the guard (the graphic class saves through it).
struct DefaultCompressorGuard {
  // The destructor sets the global to null and does not restore an earlier value, so these guards
  // must not be nested. Null is also what the fixture's TearDown demands.
  explicit DefaultCompressorGuard(TJPEGStreamCompressor* c) { DefaultCompressor = c; }
  ~DefaultCompressorGuard() { DefaultCompressor = nullptr; }
};

}  // namespace

TEST_F(Pictures, BitmapsOfEveryDisplayDepthCompress) {
  TJPEGFileCompressor c(nullptr);
  for (auto mode :
       {Windows::DisplayMode::TrueColor32, Windows::DisplayMode::TrueColor24, Windows::DisplayMode::HighColor16,
        Windows::DisplayMode::Palette256, Windows::DisplayMode::Colors16}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // Must come before PaintedBitmap, which creates its bitmap in the current display format.
    DisplayGuard display(mode);
    auto b = PaintedBitmap(100, 50);
    const JPEGHeader h = HeaderOf(SaveBitmap(c, b.get()));
    EXPECT_EQ(h.width, 100);
    EXPECT_EQ(h.height, 50);
    // 16 and 32 bits become 24-bit DIBs first; palette depths keep their own.
    BITMAPINFOHEADER header;
    c.GetBitmapInfoHeader(static_cast<Classes::Integer>(b->Handle()), bmDefault, header);
    // The expected depth is worked out from the bitmap's real bit count, not from the mode's name.
    // A count of 32 or 16 has to give 24, while 8 stays 8 and 4 stays 4.
    const int depth = b->BitCount();
    EXPECT_EQ(header.biBitCount, depth > 8 ? 24 : depth);
  }
}

TEST_F(Pictures, EightBitBitmapsTakeTheirColourTableFromThePalette) {
  DisplayGuard display(Windows::DisplayMode::Palette256);
  TJPEGFileDecompressor d(nullptr);
  auto in = StreamOf(PhotoJPEG(20, 10));
  std::unique_ptr<TBitmap> b(d.ReadBitMapFromStream(in.get()));
  ASSERT_NE(b->Palette(), 0u);
  EXPECT_EQ(b->BitCount(), 8);
  TJPEGFileCompressor c(nullptr);
  // The info block is 40 bytes of header plus 256 colour entries of 4 bytes, 1064 in all. DIB rows
  // are padded to a multiple of 4 bytes; 20 one-byte pixels need no padding, so ten rows take 200
  // bytes.
  std::vector<std::uint8_t> info(1064), bits(static_cast<std::size_t>(TJPEGBase::Round4(20) * 10));
  c.Bitmap2DIB(b.get(), bmDefault, info.data(), bits.data());
  const auto& bi = *reinterpret_cast<Windows::BITMAPINFO*>(info.data());
  EXPECT_EQ(bi.bmiHeader.biBitCount, 8);
  // The comparison goes member by member because the two structures order their bytes differently:
  // a palette entry starts with red, a DIB colour with blue. Only entry 0 is checked here.
  Windows::PALETTEENTRY first{};
  Windows::GetPaletteEntries(b->Palette(), 0, 1, &first);
  EXPECT_EQ(bi.bmiColors[0].rgbRed, first.peRed);
  EXPECT_EQ(bi.bmiColors[0].rgbGreen, first.peGreen);
  EXPECT_EQ(bi.bmiColors[0].rgbBlue, first.peBlue);
}

TEST_F(Pictures, StretchedAndCroppedSizes) {
  TJPEGFileCompressor c(nullptr);
  auto b = PaintedBitmap(100, 100);
  Classes::TMemoryStream out;
  // The target doubles the width but keeps the height, so a save that preserved the proportions,
  // or swapped the two arguments, would fail the checks below.
  c.SaveStretchedBitMapToStream(b.get(), 200, 100, &out);
  const JPEGHeader h = HeaderOf(BytesOf(out));
  EXPECT_EQ(h.width, 200);
  EXPECT_EQ(h.height, 100);

  // A region copied at its own size keeps its pixels.
  std::unique_ptr<TBitmap> crop(CropBitmap(b.get(), 50, 30, Graphics::Rect(10, 10, 60, 40)));
  EXPECT_EQ(crop->Width(), 50);
  EXPECT_EQ(crop->Height(), 30);
  // The source rectangle is 60 - 10 = 50 wide and 40 - 10 = 30 high, equal to the target, so
  // nothing is scaled and crop pixel (x, y) is source pixel (x + 10, y + 10). The point (49, 29)
  // maps to (59, 39), the last pixel inside, as the right and bottom edges are exclusive.
  for (auto [x, y] : {std::pair{0, 0}, {49, 29}, {25, 12}})
    EXPECT_EQ(crop->Canvas()->Pixels(x, y), b->Canvas()->Pixels(x + 10, y + 10)) << x << "," << y;
}

TEST_F(Pictures, CroppedBitmapsOwnTheirPalette) {
  DisplayGuard display(Windows::DisplayMode::Palette256);
  TJPEGFileDecompressor d(nullptr);
  auto in = StreamOf(PhotoJPEG(16, 16));
  std::unique_ptr<TBitmap> source(d.ReadBitMapFromStream(in.get()));
  std::unique_ptr<TBitmap> copy(ReSizeBitmap(source.get(), 8, 8));
  ASSERT_NE(copy->Palette(), 0u);
  // Two bitmaps sharing one palette handle would each delete it. Different handles alone do not
  // prove ownership, so the bitmaps are then destroyed in both orders and the survivor's palette
  // is queried each time.
  EXPECT_NE(copy->Palette(), source->Palette());
  // The handle is kept as a plain value. GetPaletteEntries returns 0 for a handle that no longer
  // exists, so a result of 1 shows that destroying the copy left this palette alive.
  const Windows::HPALETTE kept = source->Palette();
  copy.reset();
  Windows::PALETTEENTRY e{};
  EXPECT_EQ(Windows::GetPaletteEntries(kept, 0, 1, &e), 1u) << "the source's palette survives";
  copy.reset(ReSizeBitmap(source.get(), 8, 8));
  const Windows::HPALETTE copyPalette = copy->Palette();
  // The reverse order: the copy outlives its source, and its palette must not have gone with the
  // source.
  source.reset();
  EXPECT_EQ(Windows::GetPaletteEntries(copyPalette, 0, 1, &e), 1u) << "and the copy's";
}

TEST_F(Pictures, MonochromeBitmapsOnlyStretched) {
  TJPEGFileCompressor c(nullptr);
  TBitmap mono;
  // The bitmap takes over the raw handle and has to delete it; otherwise the object count in
  // TearDown would be one too high.
  mono.SetHandle(Windows::CreateBitmap(16, 16, 1, 1, nullptr));
  ASSERT_EQ(mono.BitCount(), 1);
  Classes::TMemoryStream out;
  try {
    c.SaveBitMapToStream(&mono, &out);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unable to compress at 1 bit resolution");
  }
  // The refusal must come before any output, which also lets the same stream serve the next save
  // from its start.
  EXPECT_EQ(out.Size(), 0);
  // The target has the size of the source, so it is the stretching operation itself, and not a
  // change of size, that makes a 1-bit bitmap acceptable.
  c.SaveStretchedBitMapToStream(&mono, 16, 16, &out);
  EXPECT_EQ(HeaderOf(BytesOf(out)).width, 16);
}

TEST_F(Pictures, MetafilesRenderOnWhite) {
  TMetafile meta;
  meta.SetMMWidth(10000);  // 100 mm: about 378 pixels at 96 pixels per inch
  meta.SetMMHeight(10000);
  {
    Graphics::TMetafileCanvas canvas(&meta, 0);
    canvas.Brush()->SetColor(Graphics::clBlack);
    canvas.Pen()->SetColor(Graphics::clBlack);
    canvas.Rectangle(0, 0, 100, 100);  // a corner only
  }
  // Holds only because the canvas above has already gone out of scope and delivered its recording.
  ASSERT_FALSE(meta.Empty());
  TJPEGFileCompressor c(nullptr);
  Classes::TMemoryStream out;
  c.SaveMetaFileToStream(&meta, &out, 64, 64);
  const Bytes jpeg = BytesOf(out);
  // The result is decoded with djpeg and not with the component under test, so an error shared by
  // the compressor and decompressor cannot hide itself.
  const TestSupport::Image img = TestSupport::DecodePnm(TestSupport::Djpeg(jpeg, "-pnm"));
  ASSERT_EQ(img.width, 64);
  // The last pixel of the image: (63 * 64 + 63) * 3 = 12285 is its red byte, at three bytes per
  // pixel. The black rectangle covers about 100 of 378 units, or some 17 of the 64 output pixels,
  // so this corner shows the untouched background.
  const std::uint8_t* farCorner = &img.pixels[(static_cast<std::size_t>(63) * 64 + 63) * 3];
  // JPEG is lossy, so white is tested with a margin and not as exactly 255.
  EXPECT_GT(farCorner[0], 240);
  EXPECT_GT(farCorner[1], 240);
  EXPECT_GT(farCorner[2], 240);

  // Through a picture the metafile is rendered at the picture's own size.
  TPicture picture;
  // No size is passed on this path, so the expected width and height are read from the picture
  // itself.
  picture.SetMetafile(&meta);
  Classes::TMemoryStream viaPicture;
  c.SavePictureToStream(&picture, &viaPicture);
  const JPEGHeader h = HeaderOf(BytesOf(viaPicture));
  EXPECT_EQ(h.width, picture.Width());
  EXPECT_EQ(h.height, picture.Height());
}

TEST_F(Pictures, PicturesThatAreNeitherBitmapNorMetafileAreRefused) {
  TJPEGFileCompressor c(nullptr);
  TPicture empty;
  TPicture icon;
  const Bytes ico = {0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 32, 0, 48, 0, 0,   0,   22, 0, 0, 0, 40, 0,
                     0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0, 0,  0, 0,   0,   8,  0, 0, 0, 0,  0,
                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0,  0, 255, 255, 0,  0, 0, 0, 0,  0};
  auto icoStream = StreamOf(ico);
  icon.Icon()->LoadFromStream(icoStream.get());
  // One picture holds no graphic and the other holds an icon, a kind the compressor does not take.
  // Both must end in the same message, with nothing written and the compressor detached from the
  // stream.
  for (TPicture* p : {&empty, &icon}) {
    RecordingStream out;
    try {
      c.SavePictureToStream(p, &out);
      ADD_FAILURE();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "cannot save a picture that is neither a bitmap nor metafile");
    }
    EXPECT_EQ(out.Size(), 0);
    EXPECT_EQ(c.Stream(), nullptr);
  }
}

TEST_F(Pictures, SaveBitmapToFileReplacesTheFile) {
  TestSupport::TempDir dir;
  const std::string file = dir.File("out.jpg");
  // The old file is far longer than a 30 x 20 JPEG. A save that overwrote the start without
  // dropping the rest would leave a tail of x characters and fail the byte comparison below.
  TestSupport::WriteFile(file, std::string(100000, 'x'));
  TJPEGFileCompressor c(nullptr);
  auto b = PaintedBitmap(30, 20);
  c.SaveBitmapToFile(b.get(), file);
  const Bytes written = TestSupport::ReadFile(file);
  EXPECT_EQ(written, SaveBitmap(c, b.get()));
  EXPECT_EQ(HeaderOf(written).width, 30);
}

TEST_F(Pictures, LoadingPictures) {
  TJPEGFileDecompressor d(nullptr);
  auto in = StreamOf(PhotoJPEG(40, 30));
  // A position other than 0 makes it visible if the refused call reads from the stream or rewinds
  // it.
  in->SetPosition(3);
  try {
    d.LoadPictureFromStream(nullptr, in.get());
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "The Image Property is empty!");
  }
  EXPECT_EQ(in->Position(), 3) << "the stream is untouched";
  // The check above left the position at 3, past the start marker, so the stream is rewound before
  // the real load.
  in->SetPosition(0);
  TPicture picture;
  d.LoadPictureFromStream(&picture, in.get());
  ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 40);
  EXPECT_EQ(picture.Height(), 30);
  EXPECT_EQ(d.Stream(), nullptr);

  TestSupport::TempDir dir;
  TestSupport::WriteFile(dir.File("p.jpg"), PhotoJPEG(12, 7));
  d.LoadPictureFromFile(&picture, dir.File("p.jpg"));
  EXPECT_EQ(picture.Width(), 12);
  // A missing file raises the stream class's own open error, not a codec error.
  EXPECT_THROW(d.LoadPictureFromFile(&picture, dir.File("missing.jpg")), Classes::EFOpenError);
}

// ---- the JPEG graphic class ----

namespace {

struct Notification {
  TObject* sender;
  Graphics::TProgressStage stage;
  int percent;
  std::string message;
};

// The handler keeps a reference to the log, so the log must stay alive for as long as the graphic
// can send notifications. The two checks inside run on every notification, whichever test
// installed the handler.
void Record(Graphics::TGraphic& g, std::vector<Notification>& log) {
  g.OnProgress =
      Graphics::TProgressEvent::Callable([&log](TObject* sender, Graphics::TProgressStage stage, Byte percent,
                                                bool redraw, const Graphics::TRect& r, const std::string& msg) {
        EXPECT_FALSE(redraw);
        // The bitwise OR of the four sides is 0 only when each of them is 0.
        EXPECT_EQ(r.Left | r.Top | r.Right | r.Bottom, 0);
        log.push_back({sender, stage, percent, msg});
      });
}

}  // namespace

TEST_F(Pictures, JPEGBitmapRegistrationAndExtensionRule) {
  // The class is listed once for each of its extensions, jpg and jpeg, hence the expected count of
  // 2.
  int jpegFormats = 0;
  for (const auto& f : TPicture::FileFormats())
    if (f.GraphicClass.Info == TJPEGBitmap::StaticClassInfo()) {
      ++jpegFormats;
      EXPECT_EQ(f.Description, "JPEG Image");
    }
  EXPECT_EQ(jpegFormats, 2);
  ASSERT_NE(TPicture::FindFormat("jpg"), nullptr);
  ASSERT_NE(TPicture::FindFormat("jpeg"), nullptr);

  // Nested initialisations are counted: only the last finalisation withdraws the class.
  InitializeUnit();
  // The linked package has already initialised the unit once. The call above makes the count 2,
  // this one brings it back to 1 and the formats stay; the next one reaches 0 and removes them.
  FinalizeUnit();
  EXPECT_NE(TPicture::FindFormat("jpg"), nullptr);
  FinalizeUnit();
  EXPECT_EQ(TPicture::FindFormat("jpg"), nullptr);
  EXPECT_EQ(TPicture::FindFormat("jpeg"), nullptr);
  // Restores the registration that the rest of this test, and later tests in the same process,
  // depend on.
  InitializeUnit();
  EXPECT_NE(TPicture::FindFormat("jpeg"), nullptr);

  TestSupport::TempDir dir;
  TJPEGBitmap b;
  auto in = StreamOf(PhotoJPEG(10, 6));
  b.LoadFromStream(in.get());
  // The rule looks at the last extension only and ignores case: photo.JPG is written as JPEG,
  // while photo.jpg.bak, photo.jpe and a name without extension are written as bitmap files.
  const struct {
    const char* name;
    bool jpeg;
  } names[] = {{"photo.JPG", true},  {"photo.Jpeg", true}, {"photo.jpg", true},     {"photo.bmp", false},
               {"photo.jpe", false}, {"photo", false},     {"photo.jpg.bak", false}};
  for (const auto& n : names) {
    b.SaveToFile(dir.File(n.name));
    const Bytes bytes = TestSupport::ReadFile(dir.File(n.name));
    ASSERT_GE(bytes.size(), 2u);
    // A JPEG file starts with the bytes FF D8 and a bitmap file with the letters BM. Checking both
    // ways shows that the other names give a real bitmap file and not merely something that is not
    // JPEG.
    EXPECT_EQ(bytes[0] == 0xFF && bytes[1] == 0xD8, n.jpeg) << n.name;
    EXPECT_EQ(bytes[0] == 'B' && bytes[1] == 'M', !n.jpeg) << n.name;
  }
  Classes::TMemoryStream direct;
  b.SaveToStream(&direct);
  EXPECT_EQ(static_cast<const std::uint8_t*>(direct.Memory())[0], 0xFF) << "a direct save is JPEG";

  // A picture loads .jpg files through the class.
  TPicture picture;
  picture.LoadFromFile(dir.File("photo.jpg"));
  EXPECT_NE(dynamic_cast<TJPEGBitmap*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 10);
  // The load and the saves above made the graphic class create both default codecs. Deleting them
  // also clears the two globals, which TearDown checks.
  delete DefaultDecompressor;
  delete DefaultCompressor;
}

TEST_F(Pictures, JPEGBitmapProgressNotifications) {
  TJPEGBitmap b;
  std::vector<Notification> log;
  Record(b, log);
  auto in = StreamOf(PhotoJPEG(16, 16));
  b.LoadFromStream(in.get());
  // Guards the indexing below: log[1] and log[size - 2] need at least a start, a running and an
  // end entry.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front().sender, &b);
  EXPECT_EQ(log.front().stage, Graphics::psStarting);
  EXPECT_EQ(log.front().message, "Opening JPEG Image");
  // The sender tells who reports: the graphic sends the start and end stages, while running
  // reports carry the codec as their sender.
  EXPECT_EQ(log[1].sender, b.Decompressor());
  EXPECT_EQ(log[1].stage, Graphics::psRunning);
  EXPECT_EQ(log[1].message, "Decompressing Image");
  EXPECT_EQ(log[log.size() - 2].percent, 100);
  EXPECT_EQ(log.back().sender, &b);
  EXPECT_EQ(log.back().stage, Graphics::psEnding);
  EXPECT_EQ(log.back().message, "Decompression completed");

  // Emptied so that the indexes below count from the first notification of the save.
  log.clear();
  Classes::TMemoryStream out;
  b.SaveToStream(&out);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front().message, "Opening JPEG Image");
  EXPECT_EQ(log[1].sender, b.Compressor());
  EXPECT_EQ(log[1].message, "Compressing Image");
  EXPECT_EQ(log.back().stage, Graphics::psEnding);
  EXPECT_EQ(log.back().message, "Decompression completed");
  delete DefaultDecompressor;
  delete DefaultCompressor;
}

TEST_F(Pictures, JPEGBitmapBorrowsOrCreatesTheDefaultCodecs) {
  const Bytes jpeg = PhotoJPEG(16, 16);
  {
    // Without a decompressor the first load creates one, which stays the default and is reused.
    TJPEGBitmap b;
    auto in = StreamOf(jpeg);
    b.LoadFromStream(in.get());
    TJPEGStreamDecompressor* made = DefaultDecompressor;
    ASSERT_NE(made, nullptr);
    // A new stream is needed because the first load has read the other one.
    auto again = StreamOf(jpeg);
    b.LoadFromStream(again.get());
    EXPECT_EQ(DefaultDecompressor, made);
    EXPECT_EQ(b.Decompressor(), made);
    // The codec must go before the next block: a component becomes the default only if there is
    // none when it is constructed, and the next block relies on that.
    delete made;
  }
  {
    // A component's settings and its own progress handler are used, and the handler stays.
    TJPEGFileDecompressor component(nullptr);
    component.GrayScaleOutput = true;
    int calls = 0;
    component.OnProgressReport = Classes::TNotifyEvent::Callable([&](TObject* sender) {
      EXPECT_EQ(sender, &component);
      ++calls;
    });
    // A copy of the event to compare against later, to show that the load left the component with
    // this very handler.
    const Classes::TNotifyEvent installed = component.OnProgressReport;
    TJPEGBitmap b;
    auto in = StreamOf(jpeg);
    b.LoadFromStream(in.get());
    EXPECT_GT(calls, 0);
    EXPECT_TRUE(component.OnProgressReport == installed);
    EXPECT_NE(b.Palette(), 0u) << "grey output has a palette";

    // A failed load keeps the previous image.
    const Windows::HBITMAP before = b.Handle();
    Bytes bad = jpeg;
    // The stream is cut off at 300 bytes and the byte right after the two-byte start marker is
    // overwritten, so no image can be decoded from it and the load must throw.
    bad.resize(300);
    bad[2] = 0x00;
    auto badIn = StreamOf(bad);
    EXPECT_THROW(b.LoadFromStream(badIn.get()), Exception);
    EXPECT_EQ(b.Handle(), before);
    EXPECT_EQ(b.Width(), 16);
    EXPECT_TRUE(component.OnProgressReport == installed);
  }
}

TEST_F(Pictures, PicturesFromModuleResourcesOfTypeJPEG) {
  TJPEGFileDecompressor d(nullptr);
  TPicture picture;
  // The resources come from the running module itself, so the test needs no files on disk.
  const Classes::HINST module = Classes::HInstance();
  d.LoadPictureFromResource(&picture, module, "PHOTO");
  EXPECT_EQ(picture.Width(), 24);
  EXPECT_EQ(picture.Height(), 16);
  // A second, empty picture is used so that a width of 24 cannot be left over from the load by
  // name.
  TPicture byId;
  d.LoadPictureFromResID(&byId, module, 7);
  EXPECT_EQ(byId.Width(), 24);
  // Only resources of type "JPEG" are found.
  EXPECT_THROW(d.LoadPictureFromResource(&picture, module, "OTHER"), Classes::EResNotFound);
  EXPECT_THROW(d.LoadPictureFromResID(&picture, module, 8), Classes::EResNotFound);
  EXPECT_THROW(d.LoadPictureFromResource(&picture, module, "MISSING"), Classes::EResNotFound);
  EXPECT_EQ(picture.Width(), 24) << "the picture keeps what it held";
  // A null picture is refused; the resource stream is freed again.
  EXPECT_THROW(d.LoadPictureFromResource(nullptr, module, "PHOTO"), Exception);
}

TEST_F(Pictures, JPEGBitmapRestoresTheCodecHandlerWhenANotificationRaises) {
  TJPEGFileDecompressor component(nullptr);
  int calls = 0;
  component.OnProgressReport = Classes::TNotifyEvent::Callable([&](TObject*) { ++calls; });
  const Classes::TNotifyEvent installed = component.OnProgressReport;
  const Bytes jpeg = PhotoJPEG(16, 16);
  // The handler raises once before any decoding and once after it has finished, the two ends of
  // the span in which the codec is borrowed. In both cases the component must have its own handler
  // back and hold no stream.
  for (Graphics::TProgressStage failing : {Graphics::psStarting, Graphics::psEnding}) {
    TJPEGBitmap b;
    b.OnProgress = Graphics::TProgressEvent::Callable(
        [failing](TObject*, Graphics::TProgressStage stage, Byte, bool, const Graphics::TRect&, const std::string&) {
          if (stage == failing) throw std::runtime_error("from the picture's handler");
        });
    auto in = StreamOf(jpeg);
    EXPECT_THROW(b.LoadFromStream(in.get()), std::runtime_error);
    EXPECT_TRUE(component.OnProgressReport == installed) << "stage " << failing;
    EXPECT_EQ(component.Stream(), nullptr);
  }
  // The compressor made for a save stays the default, its own handler back, even when the end raises.
  TJPEGBitmap b;
  auto in = StreamOf(jpeg);
  b.LoadFromStream(in.get());
  // Installed only after the load, whose own end stage would otherwise raise here before the save
  // is reached.
  b.OnProgress = Graphics::TProgressEvent::Callable(
      [](TObject*, Graphics::TProgressStage stage, Byte, bool, const Graphics::TRect&, const std::string&) {
        if (stage == Graphics::psEnding) throw std::runtime_error("end");
      });
  Classes::TMemoryStream out;
  EXPECT_THROW(b.SaveToStream(&out), std::runtime_error);
  ASSERT_NE(DefaultCompressor, nullptr);
  // The compressor was made for this save and had no handler of its own, so having it back means
  // that none is assigned.
  EXPECT_FALSE(DefaultCompressor->OnProgressReport.Assigned());
  // Only the compressor needs deleting: the default decompressor is the local component, which
  // goes out of scope by itself.
  delete DefaultCompressor;
}

// Each file-saving operation: a save that is refused or aborted half-way leaves the file it would
// replace byte for byte (and no other file); a save that succeeds replaces it and keeps its mode.
TEST_F(Pictures, AFailedSaveLeavesTheReplacedFileAndASuccessfulOneKeepsItsMode) {
  const auto bitmap = PaintedBitmap(64, 48);
  TJPEGBitmap jpegBitmap;
  jpegBitmap.Assign(bitmap.get());
  const auto metafile = PaintedMetafile();
  TBitmap emptyBitmap;
  TMetafile emptyMetafile;
  TJPEGBitmap emptyJPEGBitmap;
  TPicture bitmapPicture, metafilePicture, emptyPicture;
  bitmapPicture.SetBitmap(bitmap.get());
  metafilePicture.SetMetafile(metafile.get());

  // `save(c, file, good)` saves the good image, or one that the operation refuses with `refusal`.
  using Save = std::function<void(TJPEGFileCompressor&, const std::string&, bool)>;
  // Each row pairs an operation with the size its good save must have and the exact message of its
  // refused one. The lambdas capture the pictures above by reference, so those must outlive the
  // table.
  const struct Case {
    const char* operation;
    Save save;
    Size written;
    std::string refusal;
  } cases[] = {
      {"SaveBitmapToFile",
       [&](TJPEGFileCompressor& c, const std::string& f, bool good) {
         c.SaveBitmapToFile(good ? bitmap.get() : &emptyBitmap, f);
       },
       {64, 48},
       "Cannot obtain a Device Independent Bitmap"},
      {"SaveStretchedBitmapToFile",
       [&](TJPEGFileCompressor& c, const std::string& f, bool good) {
         c.SaveStretchedBitmapToFile(bitmap.get(), good ? 100 : 0, 30, f);
       },
       {100, 30},
       "Cannot make a bitmap of 0 x 30 pixels"},
      {"SavePictureToFile",
       [&](TJPEGFileCompressor& c, const std::string& f, bool good) {
         c.SavePictureToFile(good ? &bitmapPicture : nullptr, f);
       },
       {64, 48},
       "cannot save a picture that is neither a bitmap nor metafile"},
      {"SaveStretchedPictureToFile",
       [&](TJPEGFileCompressor& c, const std::string& f, bool good) {
         c.SaveStretchedPictureToFile(good ? &metafilePicture : &emptyPicture, 90, 70, f);
       },
       {90, 70},
       "cannot save a picture that is neither a bitmap nor metafile"},
      {"SaveMetafileToFile",
       [&](TJPEGFileCompressor& c, const std::string& f, bool good) {
         c.SaveMetafileToFile(good ? metafile.get() : &emptyMetafile, 80, 60, f);
       },
       {80, 60},
       "Unable to render metafile as a bitmap - PlayEnhMetaFile returned 6"},
      {"TJPEGBitmap::SaveToFile",
       [&](TJPEGFileCompressor& c, const std::string& f, bool good) {
         // SaveToFile has no compressor parameter, so the loop's compressor is made the default
         // for the length of this call. That way its progress handler can abort this operation
         // like the others.
         const DefaultCompressorGuard through(&c);
         (good ? &jpegBitmap : &emptyJPEGBitmap)->SaveToFile(f);
       },
       {64, 48},
       "Cannot obtain a Device Independent Bitmap"},
  };

  const Bytes old(5000, 0x5A);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.operation);
    TestSupport::TempDir dir;
    const std::string file = dir.File("photo.jpg");
    TestSupport::WriteFile(file, old);
    // Mode 0640 differs from the 0644 a new file gets under the usual umask of 022, so a
    // replacement that did not copy the old mode would be noticed.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    TJPEGFileCompressor c(nullptr);
    // Contents and mode show that the target was not touched, and the directory listing shows that
    // no temporary file was left beside it.
    const auto expectUntouched = [&] {
      EXPECT_EQ(TestSupport::ReadFile(file), old);
      EXPECT_EQ(ModeOf(file), 0640u);
      EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"photo.jpg"});
    };

    try {
      k.save(c, file, false);
      ADD_FAILURE() << "refused";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), k.refusal);
    }
    expectUntouched();

    int reports = 0;
    c.OnProgressReport = Classes::TNotifyEvent::Callable([&](TObject*) {
      ++reports;
      // Aborting from half-way on stops the save when compression is well under way, unlike the
      // refusal above, which fails on its input.
      if (c.PercentDone() >= 50) c.Abort();
    });
    try {
      k.save(c, file, true);
      ADD_FAILURE() << "aborted";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), Messages::UserInterrupt);
    }
    // More than one report proves that the abort did not already strike at the first event.
    EXPECT_GT(reports, 1);
    expectUntouched();

    // Without this the handler would abort the good save as well. The same compressor serves all
    // three attempts, so this also shows that it works again after a refusal and an abort.
    c.OnProgressReport = nullptr;
    k.save(c, file, true);
    EXPECT_EQ(JPEGSizeOf(TestSupport::ReadFile(file)), k.written);
    EXPECT_EQ(ModeOf(file), 0640u);
    EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"photo.jpg"});
  }
}

// The stretched picture takes the given size from a bitmap and from a metafile; a null or empty
// picture is refused before anything is written.
TEST_F(Pictures, StretchedPicturesTakeTheGivenSizeAndEmptyOnesWriteNothing) {
  const auto bitmap = PaintedBitmap(40, 30);
  const auto metafile = PaintedMetafile();
  TPicture bitmapPicture, metafilePicture, emptyPicture;
  bitmapPicture.SetBitmap(bitmap.get());
  metafilePicture.SetMetafile(metafile.get());
  TJPEGFileCompressor c(nullptr);
  for (TPicture* picture : {&bitmapPicture, &metafilePicture}) {
    Classes::TMemoryStream out;
    // 77 x 33 matches neither the size nor the proportions of the sources, so the result can only
    // come from the arguments.
    c.SaveStretchedPictureToStream(picture, 77, 33, &out);
    EXPECT_EQ(JPEGSizeOf(BytesOf(out)), (Size{77, 33}));
  }
  // The cast is needed because the element type of a braced list cannot be deduced from a bare
  // nullptr next to a pointer.
  for (TPicture* picture : {static_cast<TPicture*>(nullptr), &emptyPicture}) {
    RecordingStream out;
    EXPECT_THROW(c.SaveStretchedPictureToStream(picture, 77, 33, &out), Exception);
    EXPECT_EQ(out.Size(), 0);
    EXPECT_EQ(c.Stream(), nullptr);
  }
}

// Bitmap2DIB at each chosen resolution of a true-colour bitmap: the standard colours come out
// exactly, through the colour table at 4 and 8 bits; at 4 bits the table is the 16 standard colours
// in their order. An 8-bit bitmap's table is every entry of its palette.
TEST_F(Pictures, Bitmap2DIBAtEachResolutionGivesTheColourTableOfItsDepth) {
  DisplayGuard display(Windows::DisplayMode::TrueColor32);
  // Each colour is one of the 16 standard ones, so even the 4-bit result can be compared for
  // equality and not for nearness.
  const Windows::COLORREF painted[] = {Windows::RGB(0, 0, 0),   Windows::RGB(255, 255, 255), Windows::RGB(255, 0, 0),
                                       Windows::RGB(0, 255, 0), Windows::RGB(0, 0, 255),     Windows::RGB(255, 255, 0),
                                       Windows::RGB(128, 0, 0), Windows::RGB(192, 192, 192)};
  const int width = static_cast<int>(std::size(painted));
  TBitmap bitmap;
  bitmap.SetWidth(width);
  bitmap.SetHeight(1);
  for (int x = 0; x < width; ++x) bitmap.Canvas()->SetPixels(x, 0, static_cast<Graphics::TColor>(painted[x]));
  // Entries are written blue, green, red, reserved, so {0, 0, 128, 0} is dark red. The index
  // matters as well as the colour, since the order of the table is checked.
  const Windows::RGBQUAD standard16[16] = {
      {0, 0, 0, 0},       {0, 0, 128, 0},     {0, 128, 0, 0},   {0, 128, 128, 0}, {128, 0, 0, 0},   {128, 0, 128, 0},
      {128, 128, 0, 0},   {192, 192, 192, 0}, {128, 128, 128, 0}, {0, 0, 255, 0}, {0, 255, 0, 0},   {0, 255, 255, 0},
      {255, 0, 0, 0},     {255, 0, 255, 0},   {255, 255, 0, 0}, {255, 255, 255, 0}};

  TJPEGFileCompressor c(nullptr);
  for (auto [resolution, bits] : {std::pair{bm16Colour, 4}, {bm256Colour, 8}, {bm24bit, 24}}) {
    SCOPED_TRACE(bits);
    Classes::Integer infoSize = 0;
    Cardinal imageSize = 0;
    // The buffers are sized from what this call reports for the chosen resolution. For the single
    // row of 8 pixels the image takes 4 bytes at 4 bits, 8 at 8 bits and 24 at 24 bits, each
    // already a multiple of 4.
    c.GetDIBSizes(static_cast<Classes::Integer>(bitmap.Handle()), resolution, infoSize, imageSize);
    std::vector<std::uint8_t> info(static_cast<std::size_t>(infoSize)), pixels(imageSize);
    c.Bitmap2DIB(&bitmap, resolution, info.data(), pixels.data());
    const auto& dib = *reinterpret_cast<const Windows::BITMAPINFO*>(info.data());
    ASSERT_EQ(dib.bmiHeader.biBitCount, bits);
    for (int x = 0; x < width; ++x) {
      Windows::RGBQUAD colour{};
      if (bits == 24) {
        colour = {pixels[3 * x], pixels[3 * x + 1], pixels[3 * x + 2], 0};
      } else {
        // At 4 bits a byte holds two pixels with the left one in the high half: x = 4 is the high
        // half of byte 2 and x = 5 its low half.
        const int index = bits == 8 ? pixels[x] : (x % 2 ? pixels[x / 2] & 0x0F : pixels[x / 2] >> 4);
        colour = dib.bmiColors[index];
      }
      EXPECT_EQ(Windows::RGB(colour.rgbRed, colour.rgbGreen, colour.rgbBlue), painted[x]) << "pixel " << x;
    }
    if (bits == 4)
      for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(dib.bmiColors[i].rgbRed, standard16[i].rgbRed) << i;
        EXPECT_EQ(dib.bmiColors[i].rgbGreen, standard16[i].rgbGreen) << i;
        EXPECT_EQ(dib.bmiColors[i].rgbBlue, standard16[i].rgbBlue) << i;
      }
  }

  // Set before the decode below, so that the image is read as an 8-bit bitmap with a palette.
  DisplayGuard palette(Windows::DisplayMode::Palette256);
  TJPEGFileDecompressor d(nullptr);
  auto in = StreamOf(PhotoJPEG(20, 10));
  std::unique_ptr<TBitmap> eightBit(d.ReadBitMapFromStream(in.get()));
  Windows::WORD entries = 0;
  // For a palette, GetObject fills a 16-bit count of its entries, which sizes the vector and
  // bounds the loop below.
  ASSERT_NE(Windows::GetObject(eightBit->Palette(), sizeof entries, &entries), 0);
  std::vector<Windows::PALETTEENTRY> colours(entries);
  ASSERT_EQ(Windows::GetPaletteEntries(eightBit->Palette(), 0, entries, colours.data()), entries);
  std::vector<std::uint8_t> info(40 + 4 * 256), pixels(static_cast<std::size_t>(TJPEGBase::Round4(20) * 10));
  c.Bitmap2DIB(eightBit.get(), bm256Colour, info.data(), pixels.data());
  const auto& dib = *reinterpret_cast<const Windows::BITMAPINFO*>(info.data());
  for (Windows::WORD i = 0; i < entries; ++i) {
    EXPECT_EQ(dib.bmiColors[i].rgbRed, colours[i].peRed) << i;
    EXPECT_EQ(dib.bmiColors[i].rgbGreen, colours[i].peGreen) << i;
    EXPECT_EQ(dib.bmiColors[i].rgbBlue, colours[i].peBlue) << i;
  }
}

namespace {
// Records that a component it watches was destroyed.
class DestructionWatch : public Classes::TComponent {
 public:
  DestructionWatch() : TComponent(nullptr) {}
  bool destroyed = false;

 protected:
  // A component calls this on those registered through its FreeNotification when it is destroyed.
  // The sender is not examined, so one flag serves for several watched components.
  void Notification(TComponent* c, Classes::TOperation op) override {
    TComponent::Notification(c, op);
    if (op == Classes::opRemove) destroyed = true;
  }
};

// The host frees `codec` and makes a codec of its own in the same memory, so that it has the
// freed one's address (and, being the first made since, becomes the default).
template <class Codec>
Codec* ReplacedAtTheSameAddress(Codec* codec) {
  // The destructor is run by hand and the new object is built in the same storage, so the memory
  // is never released in between. This needs a codec that was allocated with new as exactly this
  // type; the result can later be deleted in the ordinary way.
  codec->~Codec();
  return new (codec) Codec(nullptr);
}
}  // namespace

TEST_F(Pictures, TheUnitsFinalisationFreesOnlyTheCodecsTheGraphicClassMadeAndThatStillLive) {
  ASSERT_EQ(DefaultDecompressor, nullptr);
  ASSERT_EQ(DefaultCompressor, nullptr);
  TJPEGBitmap b;
  auto in = StreamOf(PhotoJPEG(16, 16));
  b.LoadFromStream(in.get());
  Classes::TMemoryStream out;
  b.SaveToStream(&out);
  ASSERT_NE(DefaultDecompressor, nullptr);
  ASSERT_NE(DefaultCompressor, nullptr);

  TJPEGStreamDecompressor* hostDecompressor = ReplacedAtTheSameAddress(DefaultDecompressor);
  TJPEGStreamCompressor* hostCompressor = ReplacedAtTheSameAddress(DefaultCompressor);
  // Destroying the old codec cleared the global and constructing the new one set it again. The
  // address is unchanged, so a finalisation that only compared remembered pointers would take the
  // host's codec for its own.
  ASSERT_EQ(DefaultDecompressor, hostDecompressor);
  ASSERT_EQ(DefaultCompressor, hostCompressor);
  DestructionWatch watch;
  hostDecompressor->FreeNotification(&watch);
  hostCompressor->FreeNotification(&watch);

  // The package is linked, so its own initialisation ran: this is the last finalisation.
  FinalizeUnit();
  // Registers the graphic class again for the load below and for later tests.
  InitializeUnit();
  EXPECT_FALSE(watch.destroyed) << "the host's components live on";
  EXPECT_EQ(DefaultDecompressor, hostDecompressor);
  EXPECT_EQ(DefaultCompressor, hostCompressor);
  if (watch.destroyed) return;  // (freed already: deleting them again would be a second fault)
  delete hostDecompressor;
  delete hostCompressor;

  // Codecs the class made and that live are still freed by the finalisation.
  b.LoadFromStream(StreamOf(PhotoJPEG(8, 8)).get());
  // The host's codecs are deleted, so there was no default and the load above had to create one,
  // this time a codec that belongs to the graphic class.
  ASSERT_NE(DefaultDecompressor, nullptr);
  FinalizeUnit();
  InitializeUnit();
  // Nothing in the test deleted this codec, so a null default shows that the finalisation did.
  EXPECT_EQ(DefaultDecompressor, nullptr);
}
