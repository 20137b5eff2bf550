// TPicture: the file-format registry, loading by extension, the graphic it holds, and notifications.
#include <gtest/gtest.h>

#include <algorithm>

#include "GraphicsFixtures.hpp"
#include "PixelSize.hpp"
#include "PngImage.hpp"

using namespace ZelPlatform;

using namespace Graphics;
using namespace GraphicsTest;

namespace {

// A graphic that reports progress while it loads: one byte of the file is its size.
class TStepGraphic : public TGraphic {
 public:
  // The function-local static gives the class one descriptor with a fixed address, which is why
  // the tests can compare ClassInfo pointers to identify a class.
  static const Classes::TClassInfo* StaticClassInfo() {
    static const Classes::TClassInfo info{"TStepGraphic", TGraphic::StaticClassInfo(), nullptr, {}, {}};
    return &info;
  }
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  bool Empty() const override { return FSize == 0; }
  Integer Width() const override { return FSize; }
  Integer Height() const override { return FSize; }
  // Width and height share FSize, so setting either changes both. Neither setter calls Changed;
  // the last notification test counts on that.
  void SetWidth(Integer v) override { FSize = v; }
  void SetHeight(Integer v) override { FSize = v; }
  void LoadFromStream(Classes::TStream* stream) override {
    // The three reports are what the progress test expects, in this order. FSize is assigned after
    // the read, so a read that raises leaves the old size in place.
    Progress(this, psStarting, 0, false, Rect(0, 0, 0, 0), "Opening");
    std::uint8_t b = 0;
    stream->ReadBuffer(&b, 1);
    Progress(this, psRunning, 50, false, Rect(0, 0, 0, 0), "Reading");
    FSize = b;
    Progress(this, psEnding, 100, true, Rect(0, 0, 1, 1), "Done");
  }
  void SaveToStream(Classes::TStream* stream) override {
    // One byte holds sizes up to 255; 256 would be saved as 0.
    const std::uint8_t b = static_cast<std::uint8_t>(FSize);
    stream->WriteBuffer(&b, 1);
  }
  // Lets code that knows just the base class make an empty graphic of this one, to be filled by
  // Assign.
  TGraphic* NewInstance() const override { return new TStepGraphic(); }
  void Assign(const Classes::TPersistent* source) override {
    // A null source or one of another class fails the cast and goes to the base class. A match
    // copies the size and, unlike the setters, notifies.
    if (const auto* g = dynamic_cast<const TStepGraphic*>(source)) {
      FSize = g->FSize;
      Changed(this);
      return;
    }
    TGraphic::Assign(source);
  }
  // Reports progress outside a load, to show whether a graphic already held by a picture is still
  // connected to it.
  void Step() { Progress(this, psRunning, 7, false, Rect(1, 2, 3, 4), "again"); }

 protected:
  void Draw(TCanvas*, const TRect&) override {}

 private:
  Integer FSize = 0;
};

class PictureTest : public GdiTest {
 protected:
  // The registry outlives a single test, so the class is removed here even when an assertion has
  // ended the test early. Otherwise the exact extension lists in the registration test would
  // depend on test order. It also runs after tests that never registered the class.
  void TearDown() override {
    TPicture::UnregisterGraphicClass<TStepGraphic>();
    GdiTest::TearDown();
  }
};

// Keeps the registry's own order, which the comparisons below check too.
std::vector<std::string> Extensions() {
  std::vector<std::string> out;
  for (const TFileFormat& f : TPicture::FileFormats()) out.push_back(f.Extension);
  return out;
}

}  // namespace

TEST_F(PictureTest, RegistrationListingAndUnregistration) {
  EXPECT_EQ(Extensions(), (std::vector<std::string>{"bmp", "emf", "ico", "png"}));
  // Registers the class twice, once through the template and once with an explicit class
  // descriptor. The extension given as "STEP" is listed in lower case.
  TPicture::RegisterFileFormat<TStepGraphic>("stp", "Step Image");
  TPicture::RegisterFileFormat("STEP", "Step Image", GraphicClassOf<TStepGraphic>());
  EXPECT_EQ(Extensions(), (std::vector<std::string>{"bmp", "emf", "ico", "png", "stp", "step"}));
  const auto formats = TPicture::FileFormats();
  // Indexes 4 and 5 follow the four built-in formats, so they are the two registrations made
  // above.
  EXPECT_EQ(formats[4].Description, "Step Image");
  EXPECT_EQ(formats[5].GraphicClass.Info, TStepGraphic::StaticClassInfo());
  // The lookup accepts a leading dot and ignores case.
  ASSERT_NE(TPicture::FindFormat(".Stp"), nullptr);
  EXPECT_EQ(TPicture::FindFormat("stp")->GraphicClass.Info, TStepGraphic::StaticClassInfo());

  EXPECT_EQ(TPicture::GraphicFilter(TStepGraphic::StaticClassInfo()),
            "All (*.stp;*.step)|*.stp;*.step|Step Image (*.stp)|*.stp|Step Image (*.step)|*.step");
  // A filter also takes in formats of derived classes: TPNGImage counts as a bitmap, so png
  // appears beside bmp.
  EXPECT_EQ(TPicture::GraphicFilter(TBitmap::StaticClassInfo()),
            "All (*.bmp;*.png)|*.bmp;*.png|Bitmaps (*.bmp)|*.bmp|Portable Network Graphics (*.png)|*.png");

  TPicture::UnregisterGraphicClass<TStepGraphic>();
  EXPECT_EQ(Extensions(), (std::vector<std::string>{"bmp", "emf", "ico", "png"})) << "both registrations go";
  EXPECT_EQ(TPicture::FindFormat("stp"), nullptr);
}

TEST_F(PictureTest, LoadingChoosesTheClassByExtension) {
  TestSupport::TempDir dir;
  // The upper-case extension checks that a file name is matched without regard to case.
  TestSupport::WriteFile(dir.File("a.BMP"), BitmapFileBytes(MakeDIB(5, 4, 24, 0, 1)));
  TestSupport::WriteFile(dir.File("b.ico"), MakeIcon());
  TestSupport::WriteFile(dir.File("c.stp"), Bytes{9});
  TestSupport::WriteFile(dir.File("d.xyz"), Bytes{1});
  {
    TMetafile mf;
    // 2540 hundredths of a millimetre is one inch, which gives the width of 96 checked after
    // loading.
    mf.SetMMWidth(2540);
    mf.SetMMHeight(2540);
    {
      TMetafileCanvas canvas(&mf, 0);
      canvas.FillRect(Rect(0, 0, 5, 5));
    }
    mf.SaveToFile(dir.File("e.emf"));
  }
  TPicture picture;
  picture.LoadFromFile(dir.File("a.BMP"));
  EXPECT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 5);
  EXPECT_EQ(picture.Height(), 4);
  picture.LoadFromFile(dir.File("b.ico"));
  EXPECT_NE(dynamic_cast<TIcon*>(picture.Graphic()), nullptr);
  picture.LoadFromFile(dir.File("e.emf"));
  EXPECT_NE(dynamic_cast<TMetafile*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 96);

  // The file exists and is readable; the extension alone decides, and "stp" is not registered yet.
  EXPECT_EQ(RefusalOf([&] { picture.LoadFromFile(dir.File("c.stp")); }), "Unknown picture file extension (.stp)");
  EXPECT_EQ(RefusalOf([&] { picture.LoadFromFile(dir.File("d.xyz")); }), "Unknown picture file extension (.xyz)");
  EXPECT_NE(dynamic_cast<TMetafile*>(picture.Graphic()), nullptr) << "a failed load keeps the picture";

  TPicture::RegisterFileFormat<TStepGraphic>("stp", "Step Image");
  picture.LoadFromFile(dir.File("c.stp"));
  EXPECT_NE(dynamic_cast<TStepGraphic*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 9);

  // A file of the wrong content under a known extension fails in the graphic's reader.
  TestSupport::WriteFile(dir.File("bad.bmp"), Bytes{1, 2, 3});
  // Three bytes are too few for a bitmap's header. The graphic from the previous load must survive
  // the failure.
  EXPECT_NE(RefusalOf([&] { picture.LoadFromFile(dir.File("bad.bmp")); }), "accepted");
  EXPECT_NE(dynamic_cast<TStepGraphic*>(picture.Graphic()), nullptr);

  // Writing back the single byte 9 shows that the failed load left the graphic's content alone,
  // not just its class.
  picture.SaveToFile(dir.File("f.stp"));
  EXPECT_TRUE(TestSupport::ReadFile(dir.File("f.stp")) == Bytes{9});
}

TEST_F(PictureTest, BitmapOnAPictureHoldingAnotherGraphicGivesAnEmptyBitmap) {
  const std::size_t metafiles = Windows::GdiObjectCount(Windows::GdiKind::EnhMetaFile);
  TPicture picture;
  EXPECT_EQ(picture.Width(), 0);
  {
    // The local metafile is destroyed with this block, so the handle counted afterwards belongs to
    // the picture.
    TMetafile mf;
    {
      TMetafileCanvas canvas(&mf, 0);
      canvas.FillRect(Rect(0, 0, 5, 5));
    }
    picture.SetMetafile(&mf);
  }
  EXPECT_EQ(Windows::GdiObjectCount(Windows::GdiKind::EnhMetaFile), metafiles + 1) << "the picture's own copy";
  // This getter changes the picture: when the graphic held is not a bitmap, it is freed and
  // replaced by an empty one. Pointers to the old graphic are then invalid.
  TBitmap* bmp = picture.Bitmap();
  ASSERT_NE(bmp, nullptr);
  EXPECT_TRUE(bmp->Empty());
  EXPECT_EQ(picture.Graphic(), bmp);
  EXPECT_EQ(Windows::GdiObjectCount(Windows::GdiKind::EnhMetaFile), metafiles) << "the metafile is freed";
  EXPECT_EQ(picture.Bitmap(), bmp) << "a bitmap held stays";

  // Assigning a bitmap through the Bitmap property keeps a copy.
  TBitmap source;
  FillBitmap(source, 3, 2, clRed);
  picture.SetBitmap(&source);
  ASSERT_NE(picture.Graphic(), &source);
  EXPECT_NE(picture.Bitmap()->Handle(), source.Handle());
  EXPECT_EQ(picture.Width(), 3);

  // Each call converts again: Icon discards the red bitmap, then Metafile discards the empty icon.
  EXPECT_TRUE(picture.Icon()->Empty());
  EXPECT_TRUE(picture.Metafile()->Empty());
}

TEST_F(PictureTest, AssignFromPicturesAndGraphicsAndBack) {
  TPicture a, b;
  TBitmap source;
  FillBitmap(source, 4, 4, clBlue);
  a.Assign(&source);
  b.Assign(&a);
  ASSERT_NE(dynamic_cast<TBitmap*>(b.Graphic()), nullptr);
  // Assigning one picture to another copies the graphic, so the two do not share an object.
  EXPECT_NE(b.Graphic(), a.Graphic());
  EXPECT_EQ(b.Bitmap()->Canvas()->Pixels(3, 3), clBlue);

  TBitmap target;
  target.Assign(&b);  // a graphic from a picture that holds one of its class
  EXPECT_EQ(target.Width(), 4);
  TMetafile wrong;
  // The picture holds a bitmap, which a metafile cannot take over, so the assignment raises
  // instead of leaving the target empty.
  EXPECT_THROW(wrong.Assign(&b), SysUtils::EConvertError);

  TPicture::RegisterFileFormat<TStepGraphic>("stp", "Step Image");
  TStepGraphic step;
  step.SetWidth(3);
  a.SetGraphic(&step);
  EXPECT_NE(dynamic_cast<TStepGraphic*>(a.Graphic()), nullptr) << "the copy is of the same class";
  EXPECT_EQ(a.Width(), 3);
  a.Assign(nullptr);
  EXPECT_EQ(a.Graphic(), nullptr);
}

TEST_F(PictureTest, ProgressAndChangesReachThePicturesEvents) {
  TestSupport::TempDir dir;
  TestSupport::WriteFile(dir.File("c.stp"), Bytes{4});
  TPicture::RegisterFileFormat<TStepGraphic>("stp", "Step Image");
  TPicture picture;
  // Holds copies of the event's arguments, since the rectangle and message arrive as references
  // and are examined after the handler has returned.
  struct Note {
    Classes::TObject* sender;
    TProgressStage stage;
    int percent;
    bool redraw;
    TRect rect;
    std::string msg;
  };
  std::vector<Note> notes;
  int changes = 0;
  // Both handlers are attached before the load, because the reports are sent while it runs.
  picture.OnProgress = TProgressEvent::Callable(
      [&](Classes::TObject* s, TProgressStage st, Byte pc, bool rn, const TRect& r, const std::string& m) {
        notes.push_back({s, st, pc, rn, r, m});
      });
  picture.OnChange = Classes::TNotifyEvent::Callable([&](Classes::TObject*) { ++changes; });
  picture.LoadFromFile(dir.File("c.stp"));
  // The count is asserted first because the lines below index into the vector.
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].stage, psStarting);
  EXPECT_EQ(notes[0].msg, "Opening");
  EXPECT_EQ(notes[1].stage, psRunning);
  EXPECT_EQ(notes[1].percent, 50);
  EXPECT_EQ(notes[2].stage, psEnding);
  EXPECT_TRUE(notes[2].redraw);
  EXPECT_EQ(notes[2].rect, Rect(0, 0, 1, 1));
  // The graphic that reported during the load is the same object that the picture keeps.
  EXPECT_EQ(notes[2].sender, picture.Graphic()) << "the sender is passed through";
  // The load may notify more than once, so just a minimum is checked.
  EXPECT_GE(changes, 1);

  // A graphic the picture holds keeps reporting through it.
  static_cast<TStepGraphic*>(picture.Graphic())->Step();
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[3].msg, "again");
  EXPECT_EQ(notes[3].rect, Rect(1, 2, 3, 4));
  const int before = changes;
  picture.Graphic()->SetWidth(2);
  picture.Graphic()->SetModified(true);
  // SetWidth stores the size silently, so the single extra change comes from SetModified.
  EXPECT_EQ(changes, before + 1);
}

namespace GraphicsTest {
namespace {

// Sets the process-wide limit for a scope. The destructor sets 0, no limit, and does not restore
// an earlier value, so these guards must not be nested.
struct PictureLimit {
  explicit PictureLimit(std::int64_t pixels) { Windows::SetPictureMaxPixels(pixels); }
  ~PictureLimit() { Windows::SetPictureMaxPixels(0); }
};

template <class T>
Bytes Saved(T& graphic) {
  Classes::TMemoryStream stream;
  graphic.SaveToStream(&stream);
  return StreamBytes(stream);
}

}  // namespace

// The pixel limit of pictures read from files, one setting for every loader: off by default; a
// picture at the limit loads, one pixel beyond it is refused with a message naming the setting,
// before its pixels are made, and leaves the graphic as it was.
TEST_F(GdiTest, PictureMaxPixelsRefusesEveryLoaderBeyondItAndKeepsTheGraphic) {
  Graphics::TPNGImage pngSource;
  FillBitmap(pngSource, 30, 20, Graphics::clRed);
  Graphics::TMetafile metafileSource;
  metafileSource.SetWidth(30);
  metafileSource.SetHeight(20);
  { Graphics::TMetafileCanvas canvas(&metafileSource, 0); }
  // The file bytes are built here while no limit is set. The first field is also the start of the
  // expected message, so it must match the loader's wording.
  struct Case {
    const char* what;
    std::function<Graphics::TGraphic*()> make;
    Bytes file;
  } cases[] = {
      {"Bitmap image", [] { return new Graphics::TBitmap; }, BitmapFileBytes(MakeDIB(30, 20, 24, 0, 1))},
      {"PNG image", [] { return new Graphics::TPNGImage; }, Saved(pngSource)},
      {"Icon image", [] { return new Graphics::TIcon; }, MakeIcon()},
      {"The metafile's frame", [] { return new Graphics::TMetafile; }, Saved(metafileSource)},
  };
  for (const Case& k : cases) {
    std::unique_ptr<Graphics::TGraphic> graphic(k.make());
    Classes::TMemoryStream stream;
    LoadBytes(stream, k.file);
    // Loads once without a limit to learn the size, from which both limits below are derived.
    graphic->LoadFromStream(&stream);
    const int w = graphic->Width(), h = graphic->Height();
    // With a single pixel, w * h - 1 would be 0 and would switch the limit off.
    ASSERT_GT(w * h, 1) << k.what;
    {
      // For the 30 x 20 bitmap the limit is 600 here, which loads, and 599 below, which is
      // refused. The block lifts the first limit before the second is set.
      const PictureLimit limit(w * h);
      // The previous load has consumed the stream, so it is filled again before each attempt.
      LoadBytes(stream, k.file);
      EXPECT_NO_THROW(graphic->LoadFromStream(&stream)) << k.what;
    }
    // Lives until the end of the iteration, so the next case starts without a limit.
    const PictureLimit limit(w * h - 1);
    LoadBytes(stream, k.file);
    EXPECT_EQ(RefusalOf([&] { graphic->LoadFromStream(&stream); }),
              std::string(k.what) + " of " + std::to_string(w) + " x " + std::to_string(h) +
                  " pixels exceeds the limit of " + std::to_string(w * h - 1) +
                  " pixels; raise PictureMaxPixels (0 for no limit)");
    EXPECT_EQ(graphic->Width(), w) << k.what;
    EXPECT_EQ(graphic->Height(), h) << k.what;
  }
}

// A metafile drawn with the playback's work bounds set: a picture that passes them is an error
// that names the bound, and the canvas is usable afterwards.
TEST_F(GdiTest, MetafileDrawnBeyondThePlaybackBoundsIsRefused) {
  Graphics::TMetafile metafile;
  metafile.SetWidth(20);
  metafile.SetHeight(20);
  {
    Graphics::TMetafileCanvas canvas(&metafile, 0);
    // Each rectangle spans the whole 20 x 20 picture, so a hundred of them paint about 100 times
    // its area, far above the bound of 10 set below.
    for (int i = 0; i < 100; ++i) canvas.Rectangle(0, 0, 20, 20);
  }
  Graphics::TBitmap target;
  FillBitmap(target, 20, 20, Graphics::clWhite);
  // Allows painting ten times the picture's area and leaves the second bound at 0. The setting is
  // global, so it must be reset before the test ends.
  Windows::SetEnhMetaFilePlaybackLimits({10, 0});
  EXPECT_EQ(RefusalOf([&] { target.Canvas()->Draw(0, 0, &metafile); }),
            "Metafile playback stopped: its records would paint more than 10 times the picture's area; raise "
            "MetafilePaintedAreas (0 for no limit)");
  // The check above is an EXPECT, so this reset is reached even if the message differs.
  Windows::SetEnhMetaFilePlaybackLimits({0, 0});
  // Draws the same metafile on the same canvas, which shows that the stopped playback left both
  // usable.
  EXPECT_NO_THROW(target.Canvas()->Draw(0, 0, &metafile));
}

}  // namespace GraphicsTest
