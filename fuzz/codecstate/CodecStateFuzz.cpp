// A stateful target: the fuzzer's bytes drive a sequence of operations on one decompressor, one
// compressor and the JPEG graphic class (header reads, decodes to every output type, settings
// changed between header and decode, compressions with any settings, pictures loaded and saved),
// with exceptions injected from every event handler at chosen calls, short and failing streams,
// streams closed under a running operation and aborts at chosen rows.
//
// After every operation no global block and no GDI object may be left beyond what the pictures
// hold. After every failed one the component must be at its start state with an empty buffer, and
// must turn a known image into exactly what a fresh component with the same settings makes of it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Dialogs.hpp"
#include "Gdi.hpp"
#include "Kernel.hpp"
#include "Zeljpeg.hpp"

using namespace Zeljpeg;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Reports a broken rule and aborts, so the fuzzer treats the current input as a crash and keeps
// it. It must not throw instead: Step catches std::exception and would count the broken rule as an
// ordinary failed operation.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "codecstate: %s\n", what);
  std::abort();
}

// Derives straight from std::exception, not from the library's own Exception, so clean-up that
// runs only for library errors does not pass. Step still catches it and counts the operation as
// failed.
struct Injected : std::exception {
  const char* what() const noexcept override { return "injected"; }
};

// A memory stream that moves at most `chunk` bytes a call and raises once `failAfter` bytes moved.
class FaultyStream : public Classes::TMemoryStream {
 public:
  // Zero means no limit. A positive value forces short transfers, so callers have to loop and
  // carry on from a partial count.
  Integer chunk = 0;
  // Negative means the stream does not fail; zero makes the very first transfer raise.
  long long failAfter = -1;

  Integer Read(void* buffer, Integer count) override {
    return Move(
        count, [&](Integer n) { return TMemoryStream::Read(buffer, n); }, true);
  }
  Integer Write(const void* buffer, Integer count) override {
    return Move(
        count, [&](Integer n) { return TMemoryStream::Write(buffer, n); }, false);
  }

 private:
  template <class F>
  Integer Move(Integer count, F f, bool reading) {
    // The limit is tested before the transfer, so the call that crosses it still completes and the
    // next one raises. From a count of zero with failAfter 100 and chunk 64, two calls move 128
    // bytes and the third throws.
    if (failAfter >= 0 && FMoved >= failAfter) {
      if (reading) throw Classes::EReadError("injected read error");
      throw Classes::EWriteError("injected write error");
    }
    if (chunk > 0 && count > chunk) count = chunk;
    const Integer n = f(count);
    FMoved += n;
    return n;
  }
  long long FMoved = 0;
};

std::unique_ptr<FaultyStream> StreamOf(const Bytes& bytes) {
  auto s = std::make_unique<FaultyStream>();
  if (!bytes.empty()) s->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  // Writing leaves the position at the end, so without the rewind a reader would find no data.
  s->SetPosition(0);
  return s;
}

Bytes BytesOf(Classes::TMemoryStream& s) {
  const auto* p = static_cast<const std::uint8_t*>(s.Memory());
  return Bytes(p, p + s.Size());
}

// A DIB in memory: header with colour table, and rows.
struct DIB {
  // Held as raw bytes because the colour table follows the header directly and its length depends
  // on the depth; Info() views the same bytes as a BITMAPINFO and is valid only while this vector
  // is alive and not resized.
  std::vector<std::uint8_t> info;
  std::vector<std::uint8_t> bits;
  const Windows::BITMAPINFO& Info() const { return *reinterpret_cast<const Windows::BITMAPINFO*>(info.data()); }
};

// With a provider, pixels and palette come from the fuzzer's bytes, rows first, and turn to zero
// once those run out. With null they follow a fixed pattern, so the known images are the same in
// every run.
DIB MakeDIB(int bitCount, int width, int height, FuzzedDataProvider* data) {
  DIB dib;
  const std::size_t colours = bitCount == 24 ? 0 : std::size_t{1} << bitCount;
  dib.info.assign(40 + 4 * colours, 0);
  auto& h = *reinterpret_cast<Windows::BITMAPINFOHEADER*>(dib.info.data());
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<Windows::WORD>(bitCount);
  // Rows are padded to a multiple of four bytes. A 24-bit row 23 pixels wide has 552 bits, (552 +
  // 31) / 32 = 18 words, so 72 bytes for 69 bytes of pixels; a 4-bit row of 17 pixels takes 12.
  const std::size_t stride = ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
  dib.bits.assign(stride * static_cast<std::size_t>(height), 0);
  for (std::size_t i = 0; i < dib.bits.size(); ++i) {
    dib.bits[i] = data ? data->ConsumeIntegral<std::uint8_t>() : static_cast<std::uint8_t>((i * 37) ^ (i >> 3));
  }
  for (std::size_t i = 0; i < colours * 4; ++i)
    dib.info[40 + i] = data ? data->ConsumeIntegral<std::uint8_t>() : static_cast<std::uint8_t>(i * 29);
  return dib;
}

// The faults of one operation: which call of each event raises (0: none), and what the progress
// handler does at its chosen call.
struct Faults {
  enum ProgressAction { kRaise, kAbort, kCloseStream };
  int warning = 0, comment = 0, marker = 0, progress = 0, writeMarkers = 0, pictureProgress = 0, pictureChange = 0;
  ProgressAction progressAction = kRaise;
  // True outside an operation. It silences Progress and WriteMarkers, so the comparisons in
  // CheckReady neither draw fuzzer bytes nor put extra markers into the known image's output.
  bool quiet = true;
  int warnings = 0, comments = 0, markers = 0, progresses = 0, markerWrites = 0, pictureProgresses = 0, changes = 0;

  // The count moves only when a fault is armed, and equality makes it fire once: with `at` 3 the
  // third call returns true and the fourth does not. Replacing the whole Faults object resets the
  // counts.
  static bool Hit(int at, int& count) { return at != 0 && ++count == at; }
};

// The decompressor's own settings, which a failure must not change.
struct DecompressorSettings {
  // These starting values must equal the component's own defaults: CheckReady applies them to a
  // fresh decompressor even when the session's own one has not been given any settings yet.
  Integer colours = 64;
  Boolean grey = false, twoPass = true, fancy = true, smoothing = true;
  J_DITHER_MODE dither = JDITHER_FS;
  J_DCT_METHOD dct = JDCT_ISLOW;
  Integer bufSize = 4096;
  SysUtils::Int64 maxPixels = 0, maxMemory = 0;
  Integer maxScans = 0;
  Boolean strict = false;

  void ApplyTo(TJPEGStreamDecompressor& d) const {
    d.MaxPixels = maxPixels;
    d.MaxScans = maxScans;
    d.StrictWarnings = strict;
    d.SetMaxMemoryToUse(maxMemory);
    d.ColoursIn8bitMode = colours;
    d.GrayScaleOutput = grey;
    d.TwoPassQuantize = twoPass;
    d.DoFancyUpSampling = fancy;
    d.DoBlockSmoothing = smoothing;
    d.DitherMode = dither;
    d.DCTMethod = dct;
    d.SetBufSize(bufSize);
  }
};

// The compressor's settings as the fuzzer set them; the component must give the same back.
struct CompressorSettings {
  // The starting values must match a new compressor's, since SameAs may run before ApplyTo has
  // touched the session's compressor.
  Integer quality = 75;
  Boolean grey = false, progressive = false, allTables = true, optimize = false, jfif = true;
  J_DCT_METHOD dct = JDCT_ISLOW;
  Cardinal restartInterval = 0;
  Integer restartRows = 0, smoothing = 0;
  std::string comment;
  Integer bufSize = 4096;

  void ApplyTo(TJPEGStreamCompressor& c) const {
    c.SetQuality(quality);
    c.GrayscaleOutput = grey;
    c.ProgressiveJPEG = progressive;
    c.WriteAllTables = allTables;
    c.Setcinfooptimize_coding(optimize);
    c.Setcinfowrite_JFIF_header(jfif);
    c.Setcinfodct_method(dct);
    // This call can refuse its value and throw. ChangeCompressorSettings relies on its place here:
    // the settings above are already applied by then and those below are not, so moving a line
    // across it means changing that handler as well.
    c.Setcinforestart_interval(restartInterval);
    c.Setcinforestart_in_rows(restartRows);
    c.Setcinfosmoothing_factor(smoothing);
    c.Comment = comment;
    c.SetBufSize(bufSize);
  }
  // Reads each setting back from the component, so a failed operation that altered one and did not
  // restore it is noticed. A setting added to ApplyTo belongs here too.
  bool SameAs(const TJPEGStreamCompressor& c) const {
    return c.Quality() == quality && c.GrayscaleOutput == grey && c.ProgressiveJPEG == progressive &&
           c.WriteAllTables == allTables && c.Getcinfooptimize_coding() == optimize &&
           c.Getcinfowrite_JFIF_header() == jfif && c.Getcinfodct_method() == dct &&
           c.Getcinforestart_interval() == restartInterval && c.Getcinforestart_in_rows() == restartRows &&
           c.Getcinfosmoothing_factor() == smoothing && c.Comment == comment && c.BufSize() == bufSize;
  }
};

// Known images, made once: JPEGs of several kinds to start from, and a DIB and a JPEG for the checks.
struct Known {
  std::vector<Bytes> jpegs;
  DIB dib = MakeDIB(24, 23, 17, nullptr);
  // Compressed from `dib` before any compressor setting is changed, so it is a plain colour JPEG
  // of 23 x 17 pixels. CheckReady decodes it, while `dib` itself serves the compression check.
  Bytes check;

  Known() {
    TJPEGStreamCompressor c(nullptr);
    auto compress = [&](const DIB& d) {
      Classes::TMemoryStream out;
      c.SaveDIBitmapToStream(&out, d.Info(), d.bits.data());
      return BytesOf(out);
    };
    check = compress(dib);
    const DIB photo = MakeDIB(24, 40, 24, nullptr);
    // One compressor makes all four sources, so settings carry over unless reset: plain,
    // progressive with a comment, greyscale with a restart marker every 3 MCUs, and colour from a
    // 4-bit DIB with application markers. The comment is not cleared, so the last two carry it as
    // well.
    jpegs.push_back(compress(photo));
    c.ProgressiveJPEG = true;
    c.Comment = "a comment";
    jpegs.push_back(compress(photo));
    c.ProgressiveJPEG = false;
    c.GrayscaleOutput = true;
    c.Setcinforestart_interval(3);
    jpegs.push_back(compress(MakeDIB(8, 33, 9, nullptr)));
    c.GrayscaleOutput = false;
    c.Setcinforestart_interval(0);
    // Installed last so that only the fourth image gets these markers: an APP1 with all 8 payload
    // bytes and an APP14 with just the first 4. The handler refers to the local compressor, which
    // is gone once the constructor returns.
    c.OnWriteMarkers = TNotifyEvent::Callable([&](TObject*) {
      const std::uint8_t payload[] = {'E', 'x', 'i', 'f', 0, 0, 1, 2};
      c.WriteMarker(JPEG_APP0 + 1, payload, sizeof payload);
      c.WriteMarker(JPEG_APP0 + 14, payload, 4);
    });
    jpegs.push_back(compress(MakeDIB(4, 17, 30, nullptr)));
  }
};

const Known& KnownImages() {
  static const Known known;
  return known;
}

// Bitmaps and palettes a picture holds: they are the picture's, not leaks.
std::size_t Held(const Graphics::TBitmap* b) { return b ? (b->HandleAllocated() ? 1 : 0) + (b->Palette() ? 1 : 0) : 0; }

// One fuzzer input's worth of state. The codecs, pictures and settings live through all its steps,
// so damage done by one operation can surface in a later one; the faults last for a single step.
class Session {
 public:
  explicit Session(FuzzedDataProvider& data) : FData(data) {
    // The first stream decompressor and compressor are the pictures' defaults: the graphic class
    // works through these two.
    if (DefaultDecompressor != &FDecompressor || DefaultCompressor != &FCompressor) Fail("not the default codecs");
    FDecompressor.OnWarning = TWarningEvent::Callable([this](const std::string&) {
      if (Faults::Hit(FFaults.warning, FFaults.warnings)) throw Injected();
    });
    FDecompressor.OnJPEGComment = TJPEGCommentEvent::Callable([this](TJPEGBase*, const char*) {
      if (Faults::Hit(FFaults.comment, FFaults.comments)) throw Injected();
    });
    FDecompressor.OnJPEGMarker = TJPEGMarkerEvent::Callable([this](TJPEGBase*, Integer, Boolean& done) {
      if (Faults::Hit(FFaults.marker, FFaults.markers)) throw Injected();
      done = false;
    });
    FDecompressor.OnProgressReport = TNotifyEvent::Callable([this](TObject*) { Progress(FDecompressor); });
    FCompressor.OnProgressReport = TNotifyEvent::Callable([this](TObject*) { Progress(FCompressor); });
    FCompressor.OnWriteMarkers = TNotifyEvent::Callable([this](TObject*) { WriteMarkers(); });
    // Copies kept for CheckHandles, which compares them after each step to see that an operation
    // that swapped a progress handler has put the original back.
    FDecompressorHandler = FDecompressor.OnProgressReport;
    FCompressorHandler = FCompressor.OnProgressReport;
    for (Graphics::TGraphic* g : {static_cast<Graphics::TGraphic*>(&FJPEGPicture)}) {
      g->OnProgress = Graphics::TProgressEvent::Callable(
          [this](TObject*, Graphics::TProgressStage, Byte, bool, const Graphics::TRect&, const std::string&) {
            if (Faults::Hit(FFaults.pictureProgress, FFaults.pictureProgresses)) throw Injected();
          });
      g->OnChange = TNotifyEvent::Callable([this](TObject*) {
        if (Faults::Hit(FFaults.pictureChange, FFaults.changes)) throw Injected();
      });
    }
    // Taken after the codecs and pictures exist and before the first step, so whatever those hold
    // from the start is part of the baseline and not reported as left over.
    FObjects = Windows::GdiObjectsAlive();
    FBlocks = Windows::GlobalBlocksAlive();
  }

  void Run() {
    // The cap of 24 bounds the time of one input. A step begun with few bytes left still
    // completes, because the provider then returns the lowest value of each range.
    for (int steps = 0; steps < 24 && FData.remaining_bytes() > 0; ++steps) Step();
  }

  ~Session() {
    // The change handler goes first, so that emptying the picture cannot call back into a session
    // being destroyed. With both pictures emptied, the object count must equal the baseline
    // exactly, with no allowance for held bitmaps.
    FJPEGPicture.OnChange.Clear();
    FJPEGPicture.SetHandle(0);
    FJPEGPicture.SetPalette(0);
    FAlbum.SetGraphic(nullptr);
    if (Windows::GdiObjectsAlive() != FObjects) Fail("GDI objects left at the end");
  }

 private:
  // Arms the faults, runs one operation, disarms them and then checks. An exception is an accepted
  // outcome; what matters is the state it leaves, so CheckReady runs only after a failure while
  // the handle check runs after every step.
  void Step() {
    ChooseFaults();
    const int op = FData.ConsumeIntegralInRange(0, 11);
    static const bool trace = std::getenv("CODECSTATE_TRACE") != nullptr;
    bool failed = false;
    try {
      switch (op) {
        case 0: DecodeToBlock(); break;
        case 1: ConvertToDIB(); break;
        case 2: DecodeByHand(); break;
        // The temporary stream lives until the end of the full expression, so it outlasts the
        // read. The returned bitmap is deleted at once and must take its GDI objects with it.
        case 3: delete FDecompressor.ReadBitMapFromStream(Source().get()); break;
        case 4: LoadJPEGPicture(); break;
        case 5: FDecompressor.LoadPictureFromStream(&FAlbum, Source().get()); break;
        case 6: Compress(); break;
        case 7: SaveJPEGPicture(); break;
        case 8: SaveAlbum(); break;
        case 9: ChangeDecompressorSettings(); break;
        case 10: ChangeCompressorSettings(); break;
        case 11: ChangeDisplay(); break;
      }
    } catch (const std::exception& e) {
      failed = true;
      if (trace) std::fprintf(stderr, "op %d failed: %s\n", op, e.what());
    }
    if (trace && !failed) std::fprintf(stderr, "op %d done\n", op);
    // Must come before the checks: they run the same codecs with the same handlers, and a fault
    // still armed would throw outside the try block.
    FFaults = Faults{};
    CheckHandles();
    // Operations 0 to 5 read images; a successful one may leave bytes after the image's end in
    // the buffer, which only a failure of the decompressor itself must clear.
    if (failed) CheckReady(op <= 5);
  }

  void ChooseFaults() {
    FFaults = Faults{};
    FFaults.quiet = false;
    // Each event is left alone or raises at a call from 1 to 40. A position beyond the number of
    // calls really made simply does not fire.
    auto at = [&] { return FData.ConsumeBool() ? FData.ConsumeIntegralInRange(1, 40) : 0; };
    // Returning here leaves no fault armed but quiet already false, so WriteMarkers can still add
    // markers to an otherwise undisturbed compression.
    if (!FData.ConsumeBool()) return;
    FFaults.warning = at();
    FFaults.comment = at();
    FFaults.marker = at();
    FFaults.progress = at();
    FFaults.progressAction = static_cast<Faults::ProgressAction>(FData.ConsumeIntegralInRange(0, 2));
    FFaults.writeMarkers = at();
    FFaults.pictureProgress = at();
    FFaults.pictureChange = at();
  }

  template <class Codec>
  void Progress(Codec& codec) {
    if (FFaults.quiet || !Faults::Hit(FFaults.progress, FFaults.progresses)) return;
    switch (FFaults.progressAction) {
      case Faults::kRaise: throw Injected();
      // Abort and CloseStream return normally into the running operation, so the codec itself has
      // to notice that its image or stream has gone; only kRaise unwinds through it.
      case Faults::kAbort: codec.Abort(); break;
      case Faults::kCloseStream: codec.CloseStream(); break;
    }
  }

  // Kind 1 writes an application marker, kind 2 a comment, 0 and 3 nothing. The payload may be
  // empty. The fault comes after the marker, so a failure can strike with marker bytes already
  // handed to the compressor.
  void WriteMarkers() {
    if (FFaults.quiet) return;
    const int kind = FData.ConsumeIntegralInRange(0, 3);
    const Bytes payload = FData.ConsumeBytes<std::uint8_t>(FData.ConsumeIntegralInRange(0, 64));
    if (kind == 1)
      FCompressor.WriteMarker(JPEG_APP0 + FData.ConsumeIntegralInRange(0, 15), payload.data(),
                              static_cast<Cardinal>(payload.size()));
    if (kind == 2) FCompressor.WriteMarker(JPEG_COM, payload.data(), static_cast<Cardinal>(payload.size()));
    if (Faults::Hit(FFaults.writeMarkers, FFaults.markerWrites)) throw Injected();
  }

  // The JPEG to read: a known one, possibly cut or with bytes changed, or the fuzzer's own bytes;
  // frames too big for a quick run are replaced by a known image.
  std::unique_ptr<FaultyStream> Source() {
    const Known& known = KnownImages();
    Bytes jpeg = known.jpegs[FData.ConsumeIntegralInRange<std::size_t>(0, known.jpegs.size() - 1)];
    switch (FData.ConsumeIntegralInRange(0, 3)) {
      case 1: jpeg.resize(FData.ConsumeIntegralInRange<std::size_t>(0, jpeg.size())); break;
      case 2:
        for (int n = FData.ConsumeIntegralInRange(1, 8); n > 0; --n)
          jpeg[FData.ConsumeIntegralInRange<std::size_t>(0, jpeg.size() - 1)] = FData.ConsumeIntegral<std::uint8_t>();
        break;
      case 3: {
        Bytes own = FData.ConsumeBytes<std::uint8_t>(FData.ConsumeIntegralInRange(0, 2048));
        // Bytes that declare too large a frame are dropped and the known image chosen above stays
        // in place.
        if (Small(own)) jpeg = std::move(own);
        break;
      }
      default: break;
    }
    auto s = StreamOf(jpeg);
    if (FData.ConsumeBool()) s->chunk = FData.ConsumeIntegralInRange(1, 64);
    if (FData.ConsumeBool()) s->failAfter = FData.ConsumeIntegralInRange(0, static_cast<int>(jpeg.size()));
    return s;
  }

  // Opens only the header with a separate decompressor, so the session's own one is untouched. The
  // warning handler there ignores what it is told.
  static bool Small(const Bytes& jpeg) {
    TJPEGStreamDecompressor probe(nullptr);
    probe.OnWarning = TWarningEvent::Callable([](const std::string&) {});
    auto in = StreamOf(jpeg);
    try {
      probe.OpenStream(in.get());
    } catch (const std::exception&) {
      return true;  // refused at its header: quick whatever follows
    }
    // Multiplied in 64 bits so that large header dimensions cannot wrap round to a small product.
    const std::uint64_t pixels = std::uint64_t{probe.Getcinfoimage_width()} * probe.Getcinfoimage_height();
    const bool progressive = probe.ProgressiveMode();
    probe.Abort();
    probe.CloseStream();
    // Progressive frames get a quarter of the allowance because each of their scans passes over
    // the coefficients again. A 200 x 100 frame, 20000 pixels, is accepted as baseline and
    // rejected as progressive.
    return pixels <= (progressive ? 16384u : 65536u);
  }

  std::unique_ptr<FaultyStream> Destination() {
    auto s = std::make_unique<FaultyStream>();
    if (FData.ConsumeBool()) s->chunk = FData.ConsumeIntegralInRange(1, 600);
    // Zero fails the first write; a limit above the size of the output is not reached, and the
    // operation then succeeds.
    if (FData.ConsumeBool()) s->failAfter = FData.ConsumeIntegralInRange(0, 4000);
    return s;
  }

  TJPEGOutputType OutputType() { return static_cast<TJPEGOutputType>(FData.ConsumeIntegralInRange(0, 3)); }

  void DecodeToBlock() {
    // Room for the 40-byte header and a full table of 256 four-byte colours, 40 + 1024 = 1064,
    // whatever output type is drawn.
    std::vector<std::uint8_t> info(1064);
    HGLOBAL bits = 0;
    auto in = Source();
    FDecompressor.ReadDIBitmapFromStream(in.get(), *reinterpret_cast<Windows::BITMAPINFO*>(info.data()), OutputType(),
                                         bits);
    // Reached only on success, when the block belongs to the caller. If the read throws, the
    // decompressor must have freed its block itself, or CheckHandles reports it.
    Windows::GlobalFree(bits);
  }

  void ConvertToDIB() {
    auto in = Source();
    auto out = Destination();
    FDecompressor.ConvertToDIB(in.get(), out.get(), OutputType());
  }

  // Header, then settings of the codec object, then the decode, as an application does it. A
  // refused query or output type keeps the header, which the application drops itself.
  void DecodeByHand() {
    auto in = Source();
    FDecompressor.OpenStream(in.get());
    const TJPEGOutputType type = OutputType();
    // Set after the header because reading it resets the decode parameters, and before the size
    // query because the scale decides the output size. The ratio runs from 1/16 to 16/8, so both
    // shrinking and doubling occur.
    FDecompressor.Setcinfoscale_num(FData.ConsumeIntegralInRange(1, 16));
    FDecompressor.Setcinfoscale_denom(FData.ConsumeIntegralInRange(8, 16));
    if (FData.ConsumeBool()) FDecompressor.Setcinfooutput_gamma(FData.ConsumeFloatingPointInRange(0.5, 2.5));
    if (FData.ConsumeBool())
      FDecompressor.Setcinfoout_color_space(static_cast<J_COLOR_SPACE>(FData.ConsumeIntegralInRange(0, 5)));
    std::vector<std::uint8_t> info(1064), bits;
    try {
      // The query can be refused while the header is still held. The catch lets go of it and
      // rethrows, so Step still sees a failure and CheckReady finds the codec at its start state.
      bits.resize(static_cast<std::size_t>(FDecompressor.GetDIBitsSize(type)));
    } catch (const std::exception&) {
      DropHeldHeader();
      throw;
    }
    // Rows are bottom-up from the last one: the block must not be empty.
    bits.resize(bits.size() + 1);
    try {
      FDecompressor.ReadDIBitmap(*reinterpret_cast<Windows::BITMAPINFO*>(info.data()), type, bits.data());
    } catch (const std::exception&) {
      DropHeldHeader();
      throw;
    }
    FDecompressor.CloseStream();
  }

  // After a failed query or decode by hand: either the rule has reset the codec, or the call was
  // refused before any work and the header is still held.
  void DropHeldHeader() {
    // READY means the header was read and decoding has not begun, so Abort is needed to get back
    // to START. Any other state means a call failed halfway without cleaning up. The stream is
    // closed in both cases.
    const int state = FDecompressor.Info().global_state;
    if (state != Jpeglib::DSTATE_START && state != Jpeglib::DSTATE_READY)
      Fail("a failed call left the codec mid-image");
    if (state == Jpeglib::DSTATE_READY) FDecompressor.Abort();
    FDecompressor.CloseStream();
  }

  void LoadJPEGPicture() {
    auto in = Source();
    FJPEGPicture.LoadFromStream(in.get());
  }

  void SaveJPEGPicture() {
    // Until a load has succeeded there may be nothing to save; the step then counts as done and
    // draws no bytes for a destination.
    if (FJPEGPicture.Empty()) return;
    auto out = Destination();
    FJPEGPicture.SaveToStream(out.get());
  }

  void SaveAlbum() {
    auto out = Destination();
    if (FData.ConsumeBool()) FCompressor.SavePictureToStream(&FAlbum, out.get());
    else
      FCompressor.SaveStretchedPictureToStream(&FAlbum, FData.ConsumeIntegralInRange(1, 64),
                                               FData.ConsumeIntegralInRange(1, 64), out.get());
  }

  void Compress() {
    // The depths the compressor accepts. Sides of at most 48 pixels keep a step quick, and the
    // pixels come from the fuzzer's bytes.
    const int bits[] = {4, 8, 24};
    const DIB dib = MakeDIB(bits[FData.ConsumeIntegralInRange(0, 2)], FData.ConsumeIntegralInRange(1, 48),
                            FData.ConsumeIntegralInRange(1, 48), &FData);
    auto out = Destination();
    FCompressor.SaveDIBitmapToStream(out.get(), dib.Info(), dib.bits.data());
  }

  void ChangeDecompressorSettings() {
    DecompressorSettings& s = FDecompressorSettings;
    // Goes past the 256 entries an 8-bit palette can hold. This is a plain field, so an unusable
    // value shows up in a later decode and not here.
    s.colours = FData.ConsumeIntegralInRange(1, 300);
    s.grey = FData.ConsumeBool();
    s.twoPass = FData.ConsumeBool();
    s.fancy = FData.ConsumeBool();
    s.smoothing = FData.ConsumeBool();
    s.dither = static_cast<J_DITHER_MODE>(FData.ConsumeIntegralInRange(0, 2));
    s.dct = static_cast<J_DCT_METHOD>(FData.ConsumeIntegralInRange(0, 2));
    // When this draw is false the limits stay as an earlier step left them. They can be tight
    // enough to refuse even the 391-pixel check image, which DecodeKnown allows for.
    if (FData.ConsumeBool()) {
      s.maxPixels = FData.ConsumeIntegralInRange<SysUtils::Int64>(0, 4000);
      s.maxScans = FData.ConsumeIntegralInRange(0, 12);
      s.strict = FData.ConsumeBool();
      s.maxMemory = FData.ConsumeBool() ? FData.ConsumeIntegralInRange<SysUtils::Int64>(1, 400000) : 0;
    }
    // Kept out of the record until accepted: ApplyTo first sets everything with the old buffer
    // size, then the new one is tried alone. A refusal therefore leaves the record and the
    // component in agreement.
    const Integer size = FData.ConsumeIntegralInRange(0, 9000);
    s.ApplyTo(FDecompressor);
    try {
      FDecompressor.SetBufSize(size);
      s.bufSize = size;
    } catch (const std::exception&) {
      if (FDecompressor.BufSize() != s.bufSize) Fail("a refused buffer size changed the buffer");
      throw;
    }
  }

  void ChangeCompressorSettings() {
    CompressorSettings s = FCompressorSettings;
    s.quality = FData.ConsumeIntegralInRange(0, 100);
    s.grey = FData.ConsumeBool();
    s.progressive = FData.ConsumeBool();
    s.allTables = FData.ConsumeBool();
    s.optimize = FData.ConsumeBool();
    s.jfif = FData.ConsumeBool();
    s.dct = static_cast<J_DCT_METHOD>(FData.ConsumeIntegralInRange(0, 2));
    // Reaches past 65535, the most a JPEG restart interval can hold in its 16 bits, so that
    // refusals occur as well.
    s.restartInterval = FData.ConsumeBool() ? FData.ConsumeIntegralInRange<Cardinal>(0, 70000) : 0;
    s.restartRows = FData.ConsumeBool() ? FData.ConsumeIntegralInRange(0, 4) : 0;
    s.smoothing = FData.ConsumeBool() ? FData.ConsumeIntegralInRange(0, 100) : 0;
    s.comment = FData.ConsumeRandomLengthString(40);
    s.bufSize = FData.ConsumeIntegralInRange(1, 9000);
    try {
      s.ApplyTo(FCompressor);
    } catch (const std::exception&) {
      // Only the restart interval is refused; everything set before it stands, the rest not.
      if (s.restartInterval <= 65535) Fail("a compressor setting was refused");
      // Reads back what the component kept from the interval onwards, so the record matches its
      // half-applied state. With 70000 the new quality and DCT method stand, while the old
      // smoothing, comment and buffer size return; without this the next SameAs would fail.
      s.restartInterval = FCompressor.Getcinforestart_interval();
      s.restartRows = FCompressor.Getcinforestart_in_rows();
      s.smoothing = FCompressor.Getcinfosmoothing_factor();
      s.comment = FCompressor.Comment;
      s.bufSize = FCompressor.BufSize();
      FCompressorSettings = s;
      throw;
    }
    FCompressorSettings = s;
  }

  void ChangeDisplay() {
    const Windows::DisplayMode modes[] = {Windows::DisplayMode::TrueColor32, Windows::DisplayMode::HighColor16,
                                          Windows::DisplayMode::Palette256, Windows::DisplayMode::Colors16};
    // Stays in force for the following steps, so pictures may be made in one mode and saved in
    // another.
    Windows::SetDisplayMode(modes[FData.ConsumeIntegralInRange(0, 3)]);
  }

  void CheckHandles() {
    // Pictures get no allowance here: after a step the number of global blocks must be back at the
    // baseline.
    if (Windows::GlobalBlocksAlive() != FBlocks) Fail("global block left");
    const std::size_t held = Held(&FJPEGPicture) + Held(dynamic_cast<Graphics::TBitmap*>(FAlbum.Graphic()));
    if (Windows::GdiObjectsAlive() != FObjects + held) Fail("GDI object left");
    if (!(FDecompressor.OnProgressReport == FDecompressorHandler) ||
        !(FCompressor.OnProgressReport == FCompressorHandler))
      Fail("a codec's progress handler was not given back");
  }

  // The failure rule, and the known image through both components against fresh ones.
  void CheckReady(bool decompressorFailed) {
    if (FDecompressor.Info().global_state != Jpeglib::DSTATE_START) Fail("decompressor not at its start state");
    if (decompressorFailed && FDecompressor.GetBytesInBuffer() != 0)
      Fail("decompressor buffer holds bytes of the failed image");
    if (FDecompressor.Stream()) Fail("decompressor stream left open");
    if (FCompressor.Info().global_state != Jpeglib::CSTATE_START) Fail("compressor not at its start state");
    if (FCompressor.Stream()) Fail("compressor stream left open");
    // All of the buffer being free means that it is empty, so no bytes of the failed image can run
    // into the next one.
    if (FCompressor.GetFreeIn() != FCompressor.BufSize()) Fail("compressor buffer holds bytes of the failed image");
    if (!FCompressorSettings.SameAs(FCompressor)) Fail("a failure changed the compressor's settings");

    const Known& known = KnownImages();
    {
      TJPEGStreamDecompressor fresh(nullptr);
      FDecompressorSettings.ApplyTo(fresh);
      // Runs a 24-bit decode and then a one-byte one, choosing greyscale output when the grey
      // setting is on. The session's codec goes through both in turn, so anything left by the
      // first would show in the second.
      for (TJPEGOutputType type : {jp24bit, FDecompressorSettings.grey ? jpGrayscale : jp8bit}) {
        if (DecodeKnown(FDecompressor, known.check, type) != DecodeKnown(fresh, known.check, type))
          Fail("decompressor decodes the known image differently from a fresh one");
      }
    }
    {
      TJPEGStreamCompressor fresh(nullptr);
      FCompressorSettings.ApplyTo(fresh);
      // The fresh compressor has no marker handler, so the outputs can agree only while the
      // session's own handler is quiet.
      if (CompressKnown(FCompressor, known.dib) != CompressKnown(fresh, known.dib))
        Fail("compressor compresses the known image differently from a fresh one");
    }
    // Checked again because the comparison runs use the codecs too and must leave nothing behind.
    CheckHandles();
  }

  static Bytes DecodeKnown(TJPEGStreamDecompressor& d, const Bytes& jpeg, TJPEGOutputType type) {
    auto in = StreamOf(jpeg);
    Classes::TMemoryStream out;
    try {
      d.ConvertToDIB(in.get(), &out, type);
    } catch (const Exception& e) {
      // A refusal is returned as its message text, so when the settings reject the known image
      // both decompressors must reject it in the same words.
      return Bytes(e.Message().begin(), e.Message().end());
    }
    return BytesOf(out);
  }

  static Bytes CompressKnown(TJPEGStreamCompressor& c, const DIB& dib) {
    Classes::TMemoryStream out;
    // Nothing is caught here: the settings on record are expected to compress the known DIB, and
    // an exception would leave Step and end the run.
    c.SaveDIBitmapToStream(&out, dib.Info(), dib.bits.data());
    return BytesOf(out);
  }

  FuzzedDataProvider& FData;
  // The codecs are declared before the pictures that work through them, so the pictures are
  // destroyed first.
  TJPEGStreamDecompressor FDecompressor{nullptr};
  TJPEGStreamCompressor FCompressor{nullptr};
  TJPEGBitmap FJPEGPicture;
  Graphics::TPicture FAlbum;
  Faults FFaults;
  DecompressorSettings FDecompressorSettings;
  CompressorSettings FCompressorSettings;
  TNotifyEvent FDecompressorHandler, FCompressorHandler;
  std::size_t FObjects = 0, FBlocks = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    // Answers any message dialog with OK so that a run does not wait for a user. It is installed
    // once per process, along with the known images, which are built before the first session
    // takes its counts.
    Dialogs::SetMessageDlgHandler(
        [](const std::string&, Dialogs::TMsgDlgType, Dialogs::TMsgDlgButtons, long) { return Dialogs::mrOk; });
    KnownImages();
    return true;
  }();
  (void)ready;
  FuzzedDataProvider provider(data, size);
  // ChangeDisplay may have left another mode behind; resetting it makes each input give the same
  // result whatever ran before.
  Windows::SetDisplayMode(Windows::DisplayMode::TrueColor32);
  {
    // Leaving this scope runs the destructor's final object count, while the provider the session
    // refers to still exists.
    Session session(provider);
    session.Run();
  }
  return 0;
}
