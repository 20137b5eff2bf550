// Zeljpeg: the JPEG codec components.
//
//   TJPEGBase                   one codec object, its error and progress managers, warnings, abort
//   ├─ TJPEGDecompressor        decompression settings, header, marker events, DIB output
//   │  └─ TJPEGStreamDecompressor   reads a host stream through a buffer
//   │     └─ TJPEGFileDecompressor  the published component
//   └─ TJPEGCompressor          compression settings, comment and markers, DIB input
//      └─ TJPEGStreamCompressor     writes a host stream through a buffer
//         └─ TJPEGFileCompressor    the published component
//
// The codec library is C and reports failures through callbacks that must not return. Every call
// into it runs under CodecCall, which keeps a jump point; a callback catches whatever C++ raises,
// keeps it and jumps back to the innermost jump point, where it is raised again. So no C++
// exception crosses the library's frames and no jump skips a C++ destructor.
//
// Failure rule: after any operation fails (a codec error, an exception from an event handler or a
// stream, an abort, an allocation failure), the codec object is back at its start state, the
// buffer between the codec and the stream holds nothing of the failed image, and every block and
// handle the operation took is released. Each operation holds a TOperation for its whole run; its
// destructor applies the rule (AbandonImage) when the operation leaves by an exception.
//
// One operation at a time: an operation may call others of its own component, but code that it
// calls out to (an event handler, the stream, a descendant's source or destination method) must
// not start one on that component. Such a call is refused with "<class> is busy with another
// image" before it touches anything, and the running operation goes on as if it had not been made.
#pragma once

#include <csetjmp>
#include <exception>
#include <functional>
#include <string>

#include "Classes.hpp"
#include "Graphics.hpp"
#include "Jpeglib.hpp"
#include "Windows.hpp"
#include "Zelmeta.hpp"

namespace Zeljpeg {

using Classes::TComponent;
using Classes::TEvent;
using Classes::TNotifyEvent;
using Classes::TObject;
using Classes::TStream;
using Jpeglib::J_COLOR_SPACE;
using Jpeglib::J_DCT_METHOD;
using Jpeglib::J_DITHER_MODE;
using SysUtils::Boolean;
using SysUtils::Byte;
using SysUtils::Cardinal;
using SysUtils::Exception;
using SysUtils::Integer;
using SysUtils::Word;
using Windows::BITMAPINFO;
using Windows::BITMAPINFOHEADER;
using Windows::HGLOBAL;

class TJPEGBase;

// Event types.
using TWarningEvent = TEvent<void(const std::string& warning_message)>;
using TJPEGCommentEvent = TEvent<void(TJPEGBase* sender, const char* comment)>;
using TJPEGMarkerEvent = TEvent<void(TJPEGBase* sender, Integer Marker, Boolean& done)>;

// The package's own messages.
namespace Messages {
inline constexpr const char* UserInterrupt = "User Interrupt";
inline constexpr const char* GrayscaleButColour = "Image is Grayscale but colour output requested";
inline constexpr const char* ReadBeyondEnd = "Read beyond end of JPEG source";
inline constexpr const char* BufferInUse = "Cannot change buffer size while buffer is in use";
inline constexpr const char* CannotCompressBits = "Unable to compress at %d bit resolution";
inline constexpr const char* NoHeader = "No JPEG header has been read: open the source (OpenStream) or call ReadHeader first";
inline constexpr const char* Busy = "%s is busy with another image";
}  // namespace Messages

namespace detail {
struct CodecJump;
}

// ---------------------------------------------------------------------------------------------

class TJPEGBase : public TComponent {
 public:
  explicit TJPEGBase(TComponent* AOwner);
  ~TJPEGBase() override;

  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  // Lets the descendant create its codec object; abstract here (raises EAbstractError).
  virtual void CreateJPEGObject(Jpeglib::jpeg_error_mgr* err);
  // A fatal codec error: aborts the codec object and raises Exception with the codec's message.
  virtual void Error();
  // A codec warning (msg_level < 0) or trace message, shown by the codec's default policy.
  virtual void Warning(Integer msg_level);
  // The codec's progress callback: raises OnProgressReport.
  virtual void DoProgress();
  // Stops the running operation: at once, or at the next row when called from inside an event that
  // the codec raised while it runs.
  virtual void Abort();

  Integer GetWarnings() const;
  Integer Warnings() const { return GetWarnings(); }
  Integer GetTraceLevel() const;
  void SetTraceLevel(Integer Value);
  Integer Trace_Level() const { return GetTraceLevel(); }
  Integer GetPercentDone() const;
  Integer PercentDone() const { return GetPercentDone(); }

  TNotifyEvent OnProgressReport;
  TWarningEvent OnWarning;

  static Integer Round4(Integer Value) { return static_cast<Integer>((static_cast<Cardinal>(Value) + 3u) & ~3u); }

  Jpeglib::j_common_ptr CommonInfo() const { return FCommonInfo; }

  // True from the start of an operation to its end, handlers included: a caller that shares the
  // component (the graphic class, the data-aware control) waits or refuses instead of starting one.
  Boolean Busy() const { return FOperations > 0 || FCallouts > 0; }
  // Raises "<class> is busy with another image" while Busy().
  void RefuseWhileBusy() const;

  // Held while the component runs code other than its own for a running operation: event handlers,
  // the stream, a descendant's source or destination methods (the codec's callbacks hold one).
  class TCallout {
   public:
    explicit TCallout(TJPEGBase& base) : FBase(base) { ++FBase.FCallouts; }
    ~TCallout() { --FBase.FCallouts; }
    TCallout(const TCallout&) = delete;
    TCallout& operator=(const TCallout&) = delete;

   private:
    TJPEGBase& FBase;
  };

  // Runs `f` (a call into the codec library) under a jump point, see the header comment.
  template <class F>
  auto CodecCall(F&& f) -> decltype(f());

 protected:
  // Held by every operation for its whole run: when the operation leaves by an exception, the
  // image is abandoned (see the failure rule above). Nested operations of the component's own
  // each hold one; abandoning twice does no harm. One started from a callout is refused here,
  // before it exists, so that its failure abandons nothing of the running operation.
  class TOperation {
   public:
    explicit TOperation(TJPEGBase& base) : FBase(base), FExceptions(std::uncaught_exceptions()) {
      FBase.RefuseNestedOperation();
      ++FBase.FOperations;
    }
    ~TOperation() {
      --FBase.FOperations;
      if (std::uncaught_exceptions() > FExceptions) FBase.AbandonImage();
    }
    TOperation(const TOperation&) = delete;
    TOperation& operator=(const TOperation&) = delete;

   private:
    TJPEGBase& FBase;
    int FExceptions;
  };

  // Raises "<class> is busy with another image" when called from code that an operation of this
  // component calls out to, where a new operation must not start.
  void RefuseNestedOperation() const;

  // The failure rule in one place: aborts the codec object back to its start state, clears the
  // abort request and the progress figures, and lets the descendant forget its transfer buffer.
  void AbandonImage() noexcept;
  // What a descendant forgets of a failed image: the unread source bytes, the unwritten
  // destination bytes.
  virtual void ResetTransfer() noexcept {}

  // C++ runs a constructor's virtual calls in the class being built, not in its descendants, so
  // the step that creates the codec object and the one that attaches the progress manager are
  // called by the descendants' constructors, right after this constructor, in that order.
  void CreateCodec();
  void AttachProgressManager();
  // Destroys the codec object and frees both managers; descendants call it from their destructors
  // while their codec object is still alive.
  void DestroyCodec();

  // Raises the codec's error or warning `code` through its own error manager, as the library does.
  void RaiseCodecError(int code);
  void RaiseCodecWarning(int code);

  std::string FormatCodecMessage() const;

  // Events that the codec raises while it runs (warnings, markers) count as "inside an event".
  struct TEventScope {
    explicit TEventScope(TJPEGBase& b) : base(b), callout(b) { ++base.FInCodecEvent; }
    ~TEventScope() { --base.FInCodecEvent; }
    TJPEGBase& base;
    TCallout callout;
  };

  Jpeglib::j_common_ptr FCommonInfo = nullptr;
  Boolean FAborting = false;
  Boolean FInProgressEvent = false;
  Boolean FAbortPending = false;
  int FInCodecEvent = 0;
  Boolean FInError = false;

 private:
  int FOperations = 0;  // running operations, nested ones of the component's own included
  int FCallouts = 0;    // see TCallout
  Jpeglib::jpeg_error_mgr* FPendingErr = nullptr;  // only between construction and CreateCodec
};

// ---------------------------------------------------------------------------------------------
// Decompression

enum TJPEGOutputType { jp24bit, jp8bit, jp4bit, jpGrayscale };
const Classes::TEnumTypeInfo* TypeInfoTJPEGOutputType();

class TJPEGDecompressor : public TJPEGBase {
 public:
  explicit TJPEGDecompressor(TComponent* AOwner);
  ~TJPEGDecompressor() override;

  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  void CreateJPEGObject(Jpeglib::jpeg_error_mgr* err) override;

  // Source manager operations, served by a descendant.
  virtual void InitSource();
  virtual Boolean FillInputBuffer();
  virtual void SkipInputBytes(Integer num_bytes);
  virtual Boolean ResyncToRestart(Integer desired);
  virtual void TermSource();
  virtual Boolean DoJPEGComment(const char* comment);
  // Reads the header and applies the settings; the image is then ready to decode.
  virtual void ReadHeader();

  Byte GetByte();
  Boolean HandleJPEGComment();
  Boolean HandleAPPMarker();

  // DIB output.
  Integer GetDIBitsSize(TJPEGOutputType OutputType);
  Integer GetBitmapInfoSize(TJPEGOutputType OutputType) const;
  void ReadDIBitmap(BITMAPINFO& BitmapInfo, TJPEGOutputType OutputType, void* Bits);

  // Bitmap output: a device-dependent bitmap in the display's format and, for palette output, a
  // logical palette; both handles belong to the caller.
  void ReadWinBitmap(Integer& BitmapHandle, Integer& PaletteHandle);
  // The same as a new TBitmap that belongs to the caller.
  Graphics::TBitmap* ReadBitmap();

  // Settings.
  Integer ColoursIn8bitMode = 64;
  Boolean GrayScaleOutput = false;
  Boolean TwoPassQuantize = true;
  J_DITHER_MODE DitherMode = JDITHER_FS;
  J_DCT_METHOD DCTMethod = JDCT_ISLOW;
  Boolean DoFancyUpSampling = true;
  Boolean DoBlockSmoothing = true;
  TJPEGCommentEvent OnJPEGComment;
  TJPEGMarkerEvent OnJPEGMarker;

  // Limits against hostile images (public, not published). The defaults change nothing.
  // An image whose output (after the header and any scaling) has more pixels is refused before
  // anything is allocated; 0: no limit.
  SysUtils::Int64 MaxPixels = 0;
  // A multi-scan image stops with an error at the scan after this many; 0: no limit.
  Integer MaxScans = 0;
  // Every corrupt-data warning of the codec raises at once, with the warning's message.
  Boolean StrictWarnings = false;
  // The codec's memory limit in bytes (its max_memory_to_use); 0: no limit. The codec has no
  // backing store, so an image that needs more fails with the codec's own message.
  SysUtils::Int64 GetMaxMemoryToUse() const;
  void SetMaxMemoryToUse(SysUtils::Int64 Value);

  void Warning(Integer msg_level) override;
  void DoProgress() override;

  // What the header's EXIF, ICC and XMP segments say, complete once the header is read. A segment
  // that an OnJPEGMarker handler read itself is not seen here.
  const Zelmeta::TJPEGMetadata& Metadata() const { return FMetadata; }
  // ReadWinBitmap and ReadBitmap give the picture upright, turned as its EXIF orientation says
  // (public, not published; the picture classes set it for one load). DIB output stays as stored.
  Boolean AutoOrient = false;

  // Source-manager access.
  const JOCTET* GetNextInputByte() const { return cinfo.src->next_input_byte; }
  void SetNextInputByte(const JOCTET* Value) { cinfo.src->next_input_byte = Value; }
  Integer GetBytesInBuffer() const { return static_cast<Integer>(cinfo.src->bytes_in_buffer); }
  void SetBytesInBuffer(Integer Value) { cinfo.src->bytes_in_buffer = static_cast<std::size_t>(Value); }

  // Codec field accessors.
  J_COLOR_SPACE Getcinfoout_color_space() const { return Jpeglib::visible_out_color_space(&cinfo); }
  void Setcinfoout_color_space(J_COLOR_SPACE Value) { cinfo.out_color_space = Value; }
  Cardinal Getcinfoscale_num() const { return cinfo.scale_num; }
  void Setcinfoscale_num(Cardinal Value) { cinfo.scale_num = Value; }
  Cardinal Getcinfoscale_denom() const { return cinfo.scale_denom; }
  void Setcinfoscale_denom(Cardinal Value) { cinfo.scale_denom = Value; }
  double Getcinfooutput_gamma() const { return cinfo.output_gamma; }
  void Setcinfooutput_gamma(double Value) { cinfo.output_gamma = Value; }
  Boolean Getcinfoquantize_colors() const { return cinfo.quantize_colors != 0; }
  void Setcinfoquantize_colors(Boolean Value) { cinfo.quantize_colors = Value; }
  Integer Getcinfodesired_number_of_colors() const { return cinfo.desired_number_of_colors; }
  void Setcinfodesired_number_of_colors(Integer Value) { cinfo.desired_number_of_colors = Value; }
  JSAMPARRAY Getcinfocolormap() const { return cinfo.colormap; }
  void Setcinfocolormap(JSAMPARRAY Value) { cinfo.colormap = Value; }
  Integer Getcinfoactual_number_of_colors() const { return cinfo.actual_number_of_colors; }
  void Setcinfoactual_number_of_colors(Integer Value) { cinfo.actual_number_of_colors = Value; }
  Cardinal Getcinfoimage_width() const { return cinfo.image_width; }
  void Setcinfoimage_width(Cardinal Value) { cinfo.image_width = Value; }
  Cardinal Getcinfoimage_height() const { return cinfo.image_height; }
  void Setcinfoimage_height(Cardinal Value) { cinfo.image_height = Value; }
  J_COLOR_SPACE Getcinfojpeg_color_space() const { return cinfo.jpeg_color_space; }
  void Setcinfojpeg_color_space(J_COLOR_SPACE Value) { cinfo.jpeg_color_space = Value; }
  Boolean Getcinfosaw_JFIF_marker() const { return cinfo.saw_JFIF_marker != 0; }
  void Setcinfosaw_JFIF_marker(Boolean Value) { cinfo.saw_JFIF_marker = Value; }
  Byte Getcinfodensity_unit() const { return cinfo.density_unit; }
  void Setcinfodensity_unit(Byte Value) { cinfo.density_unit = Value; }
  Word GetcinfoX_density() const { return cinfo.X_density; }
  void SetcinfoX_density(Word Value) { cinfo.X_density = Value; }
  Word GetcinfoY_density() const { return cinfo.Y_density; }
  void SetcinfoY_density(Word Value) { cinfo.Y_density = Value; }
  Byte GetcinfoAdobe_transform() const { return cinfo.Adobe_transform; }
  void SetcinfoAdobe_transform(Byte Value) { cinfo.Adobe_transform = Value; }
  Boolean Getcinfoenable_1pass_quant() const { return cinfo.enable_1pass_quant != 0; }
  void Setcinfoenable_1pass_quant(Boolean Value) { cinfo.enable_1pass_quant = Value; }
  Boolean Getcinfoenable_external_quant() const { return cinfo.enable_external_quant != 0; }
  void Setcinfoenable_external_quant(Boolean Value) { cinfo.enable_external_quant = Value; }
  Boolean Getcinfoenable_2pass_quant() const { return cinfo.enable_2pass_quant != 0; }
  void Setcinfoenable_2pass_quant(Boolean Value) { cinfo.enable_2pass_quant = Value; }
  Cardinal Getcinfooutput_height() const { return cinfo.output_height; }
  void Setcinfooutput_height(Cardinal Value) { cinfo.output_height = Value; }
  Cardinal Getcinfooutput_width() const { return cinfo.output_width; }
  void Setcinfooutput_width(Cardinal Value) { cinfo.output_width = Value; }

  // Read-only views used by tools and tests.
  Integer OutputComponents() const { return cinfo.output_components; }
  Integer NumComponents() const { return cinfo.num_components; }
  Boolean ProgressiveMode() const { return cinfo.progressive_mode != 0; }
  Boolean SawAdobeMarker() const { return cinfo.saw_Adobe_marker != 0; }
  Integer UnreadMarker() const { return cinfo.unread_marker; }
  const Jpeglib::jpeg_decompress_struct& Info() const { return cinfo; }

 protected:
  Jpeglib::jpeg_decompress_struct cinfo{};

 private:
  Integer DIBStride(TJPEGOutputType OutputType) const;
  void FillBitmapInfo(BITMAPINFO& BitmapInfo, TJPEGOutputType OutputType, bool greyOutput) const;
  // ReadWinBitmap's device bitmap of three-byte rows, decoded a band at a time into it.
  Windows::HBITMAP ReadBandsIntoBitmap(Windows::HDC memory);
  // ReadDIBitmap with the rows given by RowFor(line, stride), top line first, each handed to
  // RowDone(line) (when set) once it is written: the rows of a DIB in memory, or a band of them.
  void ReadDIBRows(BITMAPINFO& BitmapInfo, TJPEGOutputType OutputType,
                   const std::function<Byte*(Cardinal, std::size_t)>& RowFor,
                   const std::function<void(Cardinal)>& RowDone);
  // Raises when the output dimensions go beyond MaxPixels.
  void CheckPixelLimit() const;
  // Whether the image is being decoded as four-component data (CMYK, or YCCK converted to CMYK).
  bool FourComponentOutput() const { return cinfo.out_color_space == JCS_CMYK; }
  // Keeps an APP1 or APP2 segment that no marker handler read.
  void KeepMetadataSegment(int marker);

  Zelmeta::TJPEGMetadata FMetadata;
};

class TJPEGStreamDecompressor : public TJPEGDecompressor {
 public:
  explicit TJPEGStreamDecompressor(TComponent* AOwner);
  ~TJPEGStreamDecompressor() override;

  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  void InitSource() override;
  Boolean FillInputBuffer() override;
  void SkipInputBytes(Integer num_bytes) override;
  Boolean ResyncToRestart(Integer desired) override;
  void TermSource() override;

  void OpenStream(TStream* Stream);
  void CloseStream();
  TStream* Stream() const { return FStream; }

  void SetBufSize(Integer Value);
  Integer BufSize() const { return FBufSize; }

  void ReadDIBitmapFromStream(TStream* Stream, BITMAPINFO& BitmapInfo, TJPEGOutputType OutputType, HGLOBAL& hBits);
  void ConvertToDIB(TStream* InStream, TStream* OutStream, TJPEGOutputType OutputType);

  // Bitmaps and pictures, opening and closing the stream themselves.
  Graphics::TBitmap* ReadBitMapFromStream(TStream* Stream);
  void LoadPictureFromStream(Graphics::TPicture* Picture, TStream* Stream);
  // From a module resource of type "JPEG", by name or by numeric identifier.
  void LoadPictureFromResource(Graphics::TPicture* Picture, Cardinal Instance, const std::string& ResName);
  void LoadPictureFromResID(Graphics::TPicture* Picture, Cardinal Instance, Integer ResID);

 protected:
  void ResetTransfer() noexcept override;

  TStream* FStream = nullptr;
  JOCTET* FBuffer = nullptr;
  Integer FBufSize = 0;
};

class TJPEGFileDecompressor : public TJPEGStreamDecompressor {
 public:
  explicit TJPEGFileDecompressor(TComponent* AOwner) : TJPEGStreamDecompressor(AOwner) {}
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  void LoadPictureFromFile(Graphics::TPicture* Picture, const std::string& FileName);
};

// The first stream decompressor constructed while this is null; cleared when that one is destroyed.
extern TJPEGStreamDecompressor* DefaultDecompressor;

// A decompressor's AutoOrient turned on for one scope when `value` asks for it (a picture class's
// load through a shared decompressor), the previous value back afterwards. A decompressor that has
// it on already keeps it on, so a program's default decompressor orients every picture it loads.
class TAutoOrientScope {
 public:
  TAutoOrientScope(TJPEGDecompressor& codec, Boolean value) : FCodec(codec), FKept(codec.AutoOrient) {
    codec.AutoOrient = FKept || value;
  }
  ~TAutoOrientScope() { FCodec.AutoOrient = FKept; }
  TAutoOrientScope(const TAutoOrientScope&) = delete;
  TAutoOrientScope& operator=(const TAutoOrientScope&) = delete;

 private:
  TJPEGDecompressor& FCodec;
  Boolean FKept;
};

// A DIB's pixels (bottom-up rows of `header`'s size and bit count: 4, 8, 24 or 32) turned upright
// as the EXIF `orientation` says, in a new global block that belongs to the caller; `header` takes
// the turned size.
HGLOBAL OrientDIBits(BITMAPINFOHEADER& header, const void* bits, Integer orientation);

// ---------------------------------------------------------------------------------------------
// Compression

enum TBitmapResolution { bmDefault, bm16Colour, bm256Colour, bm24bit };
const Classes::TEnumTypeInfo* TypeInfoTBitmapResolution();

// The chroma subsampling of a colour JPEG: the luminance's sampling factors (horizontal x vertical)
// against the colour components' 1x1, as cjpeg's -sample HxV. The codec's own default is 2x2.
enum TJPEGSubsampling { ss2x2, ss2x1, ss1x2, ss1x1 };
const Classes::TEnumTypeInfo* TypeInfoTJPEGSubsampling();

// How the compressor learns the description of a device-dependent bitmap: by default with the
// device layer's GetObject. Replaceable, so the size rules can be checked against any description.
using TBitmapDescriber = std::function<void(Integer handle, Windows::BITMAP& bm)>;
TBitmapDescriber SetBitmapDescriber(TBitmapDescriber describer);

class TJPEGCompressor : public TJPEGBase {
 public:
  explicit TJPEGCompressor(TComponent* AOwner);
  ~TJPEGCompressor() override;

  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  void CreateJPEGObject(Jpeglib::jpeg_error_mgr* err) override;

  // Destination manager operations, served by a descendant.
  virtual void InitDestination();
  virtual Boolean EmptyOutputBuffer();
  virtual void TermDestination();

  void SetQuality(Integer Value);
  Integer Quality() const { return FQuality; }
  void SetColorSpace(J_COLOR_SPACE Value);
  void AddQuantTable(Integer which_tbl, const unsigned int* basic_table, Integer scale_factor, Boolean force_baseline);
  void WriteMarker(Integer Marker, const void* DataPtr, Cardinal DataLen);

  // DIB input.
  void WriteDIBitmap(const BITMAPINFO& BitmapInfo, const void* Bits);
  void GetBitmapInfoHeader(Integer Bitmap, TBitmapResolution Resolution, BITMAPINFOHEADER& Header);
  void GetDIBSizes(Integer Bitmap, TBitmapResolution Resolution, Integer& InfoHeaderSize, Cardinal& ImageSize);

  // Bitmaps and metafiles, to the destination that is ready.
  void Bitmap2DIB(Graphics::TBitmap* Bitmap, TBitmapResolution Resolution, void* BitmapInfo, void* Bits);
  void WriteBitmap(Graphics::TBitmap* Bitmap);
  void WriteStretchedBitmap(Graphics::TBitmap* Bitmap, Integer Width, Integer Height);
  void WriteMetaFile(Graphics::TMetafile* Metafile, Integer Width, Integer Height);

  // Settings held by the component.
  Boolean GrayscaleOutput = false;
  std::string Comment;
  Boolean ProgressiveJPEG = false;
  Boolean WriteAllTables = true;
  TNotifyEvent OnWriteMarkers;
  // Published (after the design's properties); a grey JPEG has one component and no subsampling.
  TJPEGSubsampling Subsampling = ss2x2;

  // Codec field accessors.
  double Getcinfoinput_gamma() const { return cinfo.input_gamma; }
  void Setcinfoinput_gamma(double Value) { cinfo.input_gamma = Value; }
  J_DCT_METHOD Getcinfodct_method() const { return cinfo.dct_method; }
  void Setcinfodct_method(J_DCT_METHOD Value) { cinfo.dct_method = Value; }
  Boolean Getcinfooptimize_coding() const { return cinfo.optimize_coding != 0; }
  void Setcinfooptimize_coding(Boolean Value) { cinfo.optimize_coding = Value; }
  Cardinal Getcinforestart_interval() const { return cinfo.restart_interval; }
  // The interval is a 16-bit field of the file: a larger one is refused.
  void Setcinforestart_interval(Cardinal Value);
  Integer Getcinforestart_in_rows() const { return cinfo.restart_in_rows; }
  void Setcinforestart_in_rows(Integer Value) { cinfo.restart_in_rows = Value; }
  Integer Getcinfosmoothing_factor() const { return cinfo.smoothing_factor; }
  void Setcinfosmoothing_factor(Integer Value) { cinfo.smoothing_factor = Value; }
  Boolean Getcinfowrite_JFIF_header() const { return cinfo.write_JFIF_header != 0; }
  void Setcinfowrite_JFIF_header(Boolean Value) { cinfo.write_JFIF_header = Value; }
  Byte Getcinfodensity_unit() const { return cinfo.density_unit; }
  void Setcinfodensity_unit(Byte Value) { cinfo.density_unit = Value; }
  Word GetcinfoX_density() const { return cinfo.X_density; }
  void SetcinfoX_density(Word Value) { cinfo.X_density = Value; }
  Word GetcinfoY_Density() const { return cinfo.Y_density; }
  void SetcinfoY_Density(Word Value) { cinfo.Y_density = Value; }
  Cardinal Getcinfoimage_width() const { return cinfo.image_width; }
  void Setcinfoimage_width(Cardinal Value) { cinfo.image_width = Value; }
  Cardinal Getcinfoimage_height() const { return cinfo.image_height; }
  void Setcinfoimage_height(Cardinal Value) { cinfo.image_height = Value; }
  Integer Getcinfoinput_components() const { return cinfo.input_components; }
  void Setcinfoinput_components(Integer Value) { cinfo.input_components = Value; }
  Integer Getcinfodata_precision() const { return cinfo.data_precision; }
  void Setcinfodata_precision(Integer Value) { cinfo.data_precision = Value; }
  J_COLOR_SPACE Getcinfojpeg_color_space() const { return cinfo.jpeg_color_space; }
  void Setcinfojpeg_color_space(J_COLOR_SPACE Value) { cinfo.jpeg_color_space = Value; }
  Boolean Getcinfowrite_Adobe_marker() const { return cinfo.write_Adobe_marker != 0; }
  void Setcinfowrite_Adobe_marker(Boolean Value) { cinfo.write_Adobe_marker = Value; }
  JOCTET* GetNextOut() const { return cinfo.dest->next_output_byte; }
  void SetNextOut(JOCTET* Value) { cinfo.dest->next_output_byte = Value; }
  Integer GetFreeIn() const { return static_cast<Integer>(cinfo.dest->free_in_buffer); }
  void SetFreeIn(Integer Value) { cinfo.dest->free_in_buffer = static_cast<std::size_t>(Value); }

  const Jpeglib::jpeg_compress_struct& Info() const { return cinfo; }

 protected:
  // True from the codec's start call to the end of the compression.
  Boolean FCompressing = false;
  Jpeglib::jpeg_compress_struct cinfo{};

 private:
  // Compresses the image that BitmapInfo describes, its rows given by RowOf(line, stride) top line
  // first, each read before the next is asked for: the rows of a DIB in memory, or of a device
  // bitmap read a band at a time.
  void WriteDIBRows(const BITMAPINFO& BitmapInfo, const std::function<const Byte*(Cardinal, std::size_t)>& RowOf);

  // The standard Huffman tables as the defaults set them. Optimized coding (and progressive coding,
  // which implies it) replaces the tables in the codec object with those of the image just written;
  // a later compression without it must start from the standard ones again.
  void SaveStandardHuffmanTables();
  void RestoreStandardHuffmanTables();
  JHUFF_TBL FStandardHuffman[4]{};

  Integer FQuality = 75;
};

class TJPEGStreamCompressor : public TJPEGCompressor {
 public:
  explicit TJPEGStreamCompressor(TComponent* AOwner);
  ~TJPEGStreamCompressor() override;

  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  void InitDestination() override;
  Boolean EmptyOutputBuffer() override;
  void TermDestination() override;

  void OpenStream(TStream* Stream) {
    RefuseNestedOperation();
    FStream = Stream;
  }
  void CloseStream() { FStream = nullptr; }
  TStream* Stream() const { return FStream; }

  void SetBufSize(Integer Value);
  Integer BufSize() const { return FBufSize; }

  void SaveDIBitmapToStream(TStream* Stream, const BITMAPINFO& BitmapInfo, const void* Bits);
  void SaveBitMapToStream(Graphics::TBitmap* Bitmap, TStream* Stream);
  void SaveStretchedBitMapToStream(Graphics::TBitmap* Bitmap, Integer Width, Integer Height, TStream* Stream);
  void SaveMetaFileToStream(Graphics::TMetafile* Metafile, TStream* Stream, Integer Width, Integer Height);
  void SavePictureToStream(Graphics::TPicture* Picture, TStream* Stream);
  void SaveStretchedPictureToStream(Graphics::TPicture* Picture, Integer Width, Integer Height, TStream* Stream);

 protected:
  void ResetTransfer() noexcept override;

  TStream* FStream = nullptr;
  JOCTET* FBuffer = nullptr;
  Integer FBufSize = 0;
};

class TJPEGFileCompressor : public TJPEGStreamCompressor {
 public:
  explicit TJPEGFileCompressor(TComponent* AOwner) : TJPEGStreamCompressor(AOwner) {}
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  // Each creates (or empties) the file and saves into it.
  void SavePictureToFile(Graphics::TPicture* Picture, const std::string& FileName);
  void SaveStretchedPictureToFile(Graphics::TPicture* Picture, Integer Width, Integer Height,
                                  const std::string& FileName);
  void SaveBitmapToFile(Graphics::TBitmap* Bitmap, const std::string& FileName);
  void SaveStretchedBitmapToFile(Graphics::TBitmap* Bitmap, Integer Width, Integer Height, const std::string& FileName);
  void SaveMetafileToFile(Graphics::TMetafile* Metafile, Integer Width, Integer Height, const std::string& FileName);
};

// The first stream compressor constructed while this is null; cleared when that one is destroyed.
extern TJPEGStreamCompressor* DefaultCompressor;

// New bitmaps in the display's format, belonging to the caller: the whole bitmap or a rectangle of
// it stretched to Width x Height with halftone stretching, and a metafile rendered on white.
Graphics::TBitmap* ReSizeBitmap(Graphics::TBitmap* Bitmap, Integer Width, Integer Height);
Graphics::TBitmap* CropBitmap(Graphics::TBitmap* Bitmap, Integer Width, Integer Height,
                              const Graphics::TRect& SourceRect);
Graphics::TBitmap* MetaToBitmap(Graphics::TMetafile* Metafile, Integer Width, Integer Height);

// ---------------------------------------------------------------------------------------------
// The JPEG graphic class: a bitmap that loads and saves JPEG data, registered with the picture
// framework for "jpg" and "jpeg".

class TJPEGBitmap : public Graphics::TBitmap {
 public:
  TJPEGBitmap() = default;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  // JPEG data for ".jpg" and ".jpeg" (in any letter case), a plain bitmap file otherwise.
  void SaveToFile(const std::string& FileName) override;
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;
  Graphics::TGraphic* NewInstance() const override { return new TJPEGBitmap(); }

  void HandleDecompressOnProgress(TObject* Sender);
  void HandleCompressOnProgress(TObject* Sender);

  TJPEGStreamDecompressor* Decompressor() const { return FDecompressor; }
  TJPEGStreamCompressor* Compressor() const { return FCompressor; }

  // Published: a loaded photograph stands upright, turned as its EXIF orientation says.
  Boolean AutoOrient = false;

 private:
  // The end of a load or save: the ending notification, the codec's own progress handler back in
  // place (when the relay was installed) and a temporary codec freed.
  template <class Codec, class IsUnowned>
  void Finish(Codec* codec, bool relayed, IsUnowned isUnowned);

  Boolean FSaveAsBitmap = false;
  TJPEGStreamDecompressor* FDecompressor = nullptr;
  TJPEGStreamCompressor* FCompressor = nullptr;
  TNotifyEvent FSavedProgressReport;
  // True while a JPEG load or save of this bitmap runs: the relay and FSavedProgressReport belong
  // to it, so another one started on this bitmap from its handlers is refused.
  Boolean FBusy = false;
};

// The unit's initialisation and finalisation; nested calls are counted, so only the first
// initialisation registers the class and only the last finalisation withdraws it. The package
// library runs one pair itself when it is loaded and unloaded.
void InitializeUnit();
void FinalizeUnit();

// ---------------------------------------------------------------------------------------------

namespace detail {

// One jump point; they form a stack per thread, innermost on top.
struct CodecJump {
  std::jmp_buf buf;
  std::exception_ptr error;
  CodecJump* outer = nullptr;
};

CodecJump*& CurrentJump();
// Leaves a codec callback for the innermost jump point, carrying `error` (null: return quietly).
[[noreturn]] void JumpOut(std::exception_ptr error);

// Runs `body` inside a codec callback: whatever it raises leaves through the jump point.
template <class Body>
auto InCallback(Body&& body) -> decltype(body()) {
  std::exception_ptr error;
  try {
    return body();
  } catch (...) {
    error = std::current_exception();
  }
  JumpOut(std::move(error));
}

}  // namespace detail

template <class F>
auto TJPEGBase::CodecCall(F&& f) -> decltype(f()) {
  detail::CodecJump jump;
  detail::CodecJump*& current = detail::CurrentJump();
  jump.outer = current;
  current = &jump;
  if (setjmp(jump.buf) != 0) {
    detail::CurrentJump() = jump.outer;
    if (jump.error) std::rethrow_exception(jump.error);
    // An error the codec reported while it was being aborted: ignored.
    if constexpr (!std::is_void_v<decltype(f())>) return decltype(f()){};
    else return;
  }
  if constexpr (std::is_void_v<decltype(f())>) {
    f();
    detail::CurrentJump() = jump.outer;
  } else {
    auto result = f();
    detail::CurrentJump() = jump.outer;
    return result;
  }
}

}  // namespace Zeljpeg
