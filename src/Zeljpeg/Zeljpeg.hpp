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

using ZelPlatform::Classes::TComponent;
using ZelPlatform::Classes::TEvent;
using ZelPlatform::Classes::TNotifyEvent;
using ZelPlatform::Classes::TObject;
using ZelPlatform::Classes::TStream;
using Jpeglib::J_COLOR_SPACE;
using Jpeglib::J_DCT_METHOD;
using Jpeglib::J_DITHER_MODE;
using ZelPlatform::SysUtils::Boolean;
using ZelPlatform::SysUtils::Byte;
using ZelPlatform::SysUtils::Cardinal;
using ZelPlatform::SysUtils::Exception;
using ZelPlatform::SysUtils::Integer;
using ZelPlatform::SysUtils::Word;
using ZelPlatform::Windows::BITMAPINFO;
using ZelPlatform::Windows::BITMAPINFOHEADER;
using ZelPlatform::Windows::HGLOBAL;

class TJPEGBase;

// --- Event types ---
// A codec warning or trace message, as text (OnWarning).
using TWarningEvent = TEvent<void(const std::string& warning_message)>;
// A COM marker of the image being read, as a zero-terminated text (OnJPEGComment).
using TJPEGCommentEvent = TEvent<void(TJPEGBase* sender, const char* comment)>;
// An APPn marker of the image being read, n in Marker; a handler that reads the marker's
// bytes itself (GetByte) sets done, otherwise the decompressor skips them (OnJPEGMarker).
using TJPEGMarkerEvent = TEvent<void(TJPEGBase* sender, Integer Marker, Boolean& done)>;

// The package's own messages.
namespace Messages {
// An operation stopped by Abort.
inline constexpr const char* UserInterrupt = "User Interrupt";
// 8-bit or 4-bit colour output asked of a one-component image.
inline constexpr const char* GrayscaleButColour = "Image is Grayscale but colour output requested";
// The source ended inside a marker that a handler or the decompressor reads.
inline constexpr const char* ReadBeyondEnd = "Read beyond end of JPEG source";
// SetBufSize while a stream is open.
inline constexpr const char* BufferInUse = "Cannot change buffer size while buffer is in use";
// A DIB of a bit count the compressor does not take (a format with the count).
inline constexpr const char* CannotCompressBits = "Unable to compress at %d bit resolution";
// An operation that needs the header, asked before it is read.
inline constexpr const char* NoHeader = "No JPEG header has been read: open the source (OpenStream) or call ReadHeader first";
// An operation started from code that a running one of the same component calls out to
// (a format with the class name).
inline constexpr const char* Busy = "%s is busy with another image";
}  // namespace Messages

namespace detail {
struct CodecJump;
}

// ---------------------------------------------------------------------------------------------

// What the compressors and decompressors share: one codec object with its error and progress
// managers, the warning count, the trace level, progress and abort (see the unit's comment).
class TJPEGBase : public TComponent {
 public:
  // A component owned by AOwner (may be null); the descendants create the codec object.
  explicit TJPEGBase(TComponent* AOwner);
  // Frees the managers; the descendant has destroyed its codec object already.
  ~TJPEGBase() override;

  // The class's run-time type information: its name, parent and published properties.
  static const ZelPlatform::Classes::TClassInfo* StaticClassInfo();
  // This object's run-time type information (StaticClassInfo of its class).
  const ZelPlatform::Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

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

  // The number of codec warnings of the current or last image.
  Integer GetWarnings() const;
  // The property Warnings (GetWarnings).
  Integer Warnings() const { return GetWarnings(); }
  // The codec's trace level: 0 (none) to 100; trace messages reach OnWarning.
  Integer GetTraceLevel() const;
  // Sets the codec's trace level (0..100).
  void SetTraceLevel(Integer Value);
  // The property Trace_Level (GetTraceLevel).
  Integer Trace_Level() const { return GetTraceLevel(); }
  // The progress of the running operation, 0..100.
  Integer GetPercentDone() const;
  // The property PercentDone (GetPercentDone).
  Integer PercentDone() const { return GetPercentDone(); }

  // Raised as the codec makes progress (PercentDone); a handler may call Abort.
  TNotifyEvent OnProgressReport;
  // Raised for each codec warning and, with a trace level, each trace message.
  TWarningEvent OnWarning;

  // Value rounded up to a multiple of 4, as a DIB's row stride.
  static Integer Round4(Integer Value) { return static_cast<Integer>((static_cast<Cardinal>(Value) + 3u) & ~3u); }

  // The codec object, as the library's common part.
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
    // Counts a callout of `base` for this scope.
    explicit TCallout(TJPEGBase& base) : FBase(base) { ++FBase.FCallouts; }
    ~TCallout() { --FBase.FCallouts; }
    TCallout(const TCallout&) = delete;
    TCallout& operator=(const TCallout&) = delete;

   private:
    TJPEGBase& FBase;
  };

  // Runs `f` (a call into the codec library) under a jump point, see the header comment.
  // The result of `f`; an exception raised in a codec callback during it is raised again here.
  template <class F>
  auto CodecCall(F&& f) -> decltype(f());

 protected:
  // Held by every operation for its whole run: when the operation leaves by an exception, the
  // image is abandoned (see the failure rule above). Nested operations of the component's own
  // each hold one; abandoning twice does no harm. One started from a callout is refused here,
  // before it exists, so that its failure abandons nothing of the running operation.
  class TOperation {
   public:
    // Starts an operation of `base`, refused while one of its callouts runs.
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
  //@{
  void CreateCodec();
  void AttachProgressManager();
  //@}
  // Destroys the codec object and frees both managers; descendants call it from their destructors
  // while their codec object is still alive.
  void DestroyCodec();

  // Raises the codec's error or warning `code` through its own error manager, as the library does.
  void RaiseCodecError(int code);
  // Raises the codec's warning `code` through its own error manager.
  void RaiseCodecWarning(int code);

  // The codec's message for its last error or warning, formatted as the library does.
  std::string FormatCodecMessage() const;

  // Events that the codec raises while it runs (warnings, markers) count as "inside an event".
  struct TEventScope {
    // Counts an event of `b` (and a callout) for this scope.
    explicit TEventScope(TJPEGBase& b) : base(b), callout(b) { ++base.FInCodecEvent; }
    ~TEventScope() { --base.FInCodecEvent; }
    // The component whose event runs.
    TJPEGBase& base;
    // The event counts as a callout too.
    TCallout callout;
  };

  // The codec object of the descendant, as the library's common part.
  Jpeglib::j_common_ptr FCommonInfo = nullptr;
  // Set while the codec object is being aborted.
  Boolean FAborting = false;
  // Set while OnProgressReport runs.
  Boolean FInProgressEvent = false;
  // An Abort asked from inside an event, taken at the next row.
  Boolean FAbortPending = false;
  // The depth of events that the codec raises while it runs.
  int FInCodecEvent = 0;
  // Set while a fatal codec error is being raised.
  Boolean FInError = false;

 private:
  int FOperations = 0;  // running operations, nested ones of the component's own included
  int FCallouts = 0;    // see TCallout
  Jpeglib::jpeg_error_mgr* FPendingErr = nullptr;  // only between construction and CreateCodec
};

// ---------------------------------------------------------------------------------------------
// Decompression

// The DIB that a decompressor writes: 24-bit colour, 8-bit or 4-bit colour with a quantized
// palette, or 8-bit grey of 64 levels.
enum TJPEGOutputType { jp24bit, jp8bit, jp4bit, jpGrayscale };
// The value names of TJPEGOutputType, for published properties.
const ZelPlatform::Classes::TEnumTypeInfo* TypeInfoTJPEGOutputType();

// Decompression: the settings, the header and its markers, and the image as a DIB, a bitmap or
// a TBitmap. A descendant serves the source manager (TJPEGStreamDecompressor).
class TJPEGDecompressor : public TJPEGBase {
 public:
  // A decompressor owned by AOwner (may be null), with the codec's default settings.
  explicit TJPEGDecompressor(TComponent* AOwner);
  // Destroys the codec object.
  ~TJPEGDecompressor() override;

  // The class's run-time type information: its name, parent and published properties.
  static const ZelPlatform::Classes::TClassInfo* StaticClassInfo();
  // This object's run-time type information (StaticClassInfo of its class).
  const ZelPlatform::Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  // Creates the decompression object on `err`, with the source manager of this component.
  void CreateJPEGObject(Jpeglib::jpeg_error_mgr* err) override;

  // --- Source manager operations, served by a descendant ---
  // The codec starts reading a source.
  virtual void InitSource();
  // Refills the source buffer; false at the end of the source.
  virtual Boolean FillInputBuffer();
  // Skips `num_bytes` of the source, refilling as needed.
  virtual void SkipInputBytes(Integer num_bytes);
  // Finds restart marker `desired` after corrupt data (the library's resynchronisation).
  virtual Boolean ResyncToRestart(Integer desired);
  // The codec has finished with the source.
  virtual void TermSource();
  // Raises OnJPEGComment with a COM marker's text; true when the marker is read.
  virtual Boolean DoJPEGComment(const char* comment);
  // Reads the header and applies the settings; the image is then ready to decode.
  virtual void ReadHeader();

  // The next byte of the source, refilling the buffer; raises ReadBeyondEnd at its end.
  Byte GetByte();
  // Reads a COM marker from the source and passes its text to DoJPEGComment.
  Boolean HandleJPEGComment();
  // Raises OnJPEGMarker for an APPn marker; skips its bytes when no handler read them.
  Boolean HandleAPPMarker();

  // --- DIB output ---
  // The bytes of the DIB pixels of the image read (rows of 4-byte multiples), after scaling;
  // raises when the image is larger than MaxPixels.
  Integer GetDIBitsSize(TJPEGOutputType OutputType);
  // The bytes of the BITMAPINFO for OutputType: the header and its colour table.
  Integer GetBitmapInfoSize(TJPEGOutputType OutputType) const;
  // Decodes the image whose header is read into BitmapInfo (GetBitmapInfoSize bytes) and Bits
  // (GetDIBitsSize bytes), bottom row first.
  void ReadDIBitmap(BITMAPINFO& BitmapInfo, TJPEGOutputType OutputType, void* Bits);

  // Bitmap output: a device-dependent bitmap in the display's format and, for palette output, a
  // logical palette; both handles belong to the caller.
  void ReadWinBitmap(Integer& BitmapHandle, Integer& PaletteHandle);
  // The same as a new TBitmap that belongs to the caller.
  ZelPlatform::Graphics::TBitmap* ReadBitmap();

  // --- Settings ---
  // The colours of quantized 8-bit output (the codec takes 8..256); 4-bit output has 16.
  Integer ColoursIn8bitMode = 64;
  // Grey output of a colour image.
  Boolean GrayScaleOutput = false;
  // Two-pass quantization (an optimal palette); one-pass with a fixed one otherwise.
  Boolean TwoPassQuantize = true;
  // How quantized output is dithered.
  J_DITHER_MODE DitherMode = JDITHER_FS;
  // The inverse DCT.
  J_DCT_METHOD DCTMethod = JDCT_ISLOW;
  // Smooth upsampling of subsampled colour; plain replication otherwise.
  Boolean DoFancyUpSampling = true;
  // Smoothing of the blocks of an unfinished progressive image.
  Boolean DoBlockSmoothing = true;
  // Raised for each COM marker of the header.
  TJPEGCommentEvent OnJPEGComment;
  // Raised for each APPn marker of the header.
  TJPEGMarkerEvent OnJPEGMarker;

  // Limits against hostile images (public, not published). The defaults change nothing.
  // An image whose output (after the header and any scaling) has more pixels is refused before
  // anything is allocated; 0: no limit.
  ZelPlatform::SysUtils::Int64 MaxPixels = 0;
  // A multi-scan image stops with an error at the scan after this many; 0: no limit.
  Integer MaxScans = 0;
  // Every corrupt-data warning of the codec raises at once, with the warning's message.
  Boolean StrictWarnings = false;
  // The codec's memory limit in bytes (its max_memory_to_use); 0: no limit. The codec has no
  // backing store, so an image that needs more fails with the codec's own message.
  ZelPlatform::SysUtils::Int64 GetMaxMemoryToUse() const;
  // Sets the codec's memory limit in bytes; 0: no limit.
  void SetMaxMemoryToUse(ZelPlatform::SysUtils::Int64 Value);

  // Counts a warning and raises OnWarning; with StrictWarnings a corrupt-data warning raises.
  void Warning(Integer msg_level) override;
  // Raises OnProgressReport, and stops at the scan after MaxScans.
  void DoProgress() override;

  // What the header's EXIF, ICC and XMP segments say, complete once the header is read. A segment
  // that an OnJPEGMarker handler read itself is not seen here.
  const Zelmeta::TJPEGMetadata& Metadata() const { return FMetadata; }
  // ReadWinBitmap and ReadBitmap give the picture upright, turned as its EXIF orientation says
  // (public, not published; the picture classes set it for one load). DIB output stays as stored.
  Boolean AutoOrient = false;

  // --- Source-manager access ---
  // The next unread byte of the source buffer.
  const JOCTET* GetNextInputByte() const { return cinfo.src->next_input_byte; }
  // Sets the next unread byte of the source buffer (a source manager's).
  void SetNextInputByte(const JOCTET* Value) { cinfo.src->next_input_byte = Value; }
  // The unread bytes of the source buffer.
  Integer GetBytesInBuffer() const { return static_cast<Integer>(cinfo.src->bytes_in_buffer); }
  // Sets the unread bytes of the source buffer (a source manager's).
  void SetBytesInBuffer(Integer Value) { cinfo.src->bytes_in_buffer = static_cast<std::size_t>(Value); }

  // --- Codec field accessors ---
  // Each Getcinfo/Setcinfo pair reads or sets the decompression object's field of
  // the name after "cinfo" (see the codec library's documentation); the output colour space is
  // the one the components see (JCS_RGB for colour).
  //@{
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

  //@}

  // --- Read-only views used by tools and tests ---
  // The components of a pixel of the output (1 grey, 3 colour, 4 CMYK).
  Integer OutputComponents() const { return cinfo.output_components; }
  // The components of the image in the file.
  Integer NumComponents() const { return cinfo.num_components; }
  // Whether the image is progressive.
  Boolean ProgressiveMode() const { return cinfo.progressive_mode != 0; }
  // Whether the header has an Adobe APP14 marker.
  Boolean SawAdobeMarker() const { return cinfo.saw_Adobe_marker != 0; }
  // The marker that the codec is reading (a marker handler's).
  Integer UnreadMarker() const { return cinfo.unread_marker; }
  // The whole decompression object, for reading.
  const Jpeglib::jpeg_decompress_struct& Info() const { return cinfo; }

 protected:
  // The codec's decompression object.
  Jpeglib::jpeg_decompress_struct cinfo{};

 private:
  Integer DIBStride(TJPEGOutputType OutputType) const;
  void FillBitmapInfo(BITMAPINFO& BitmapInfo, TJPEGOutputType OutputType, bool greyOutput) const;
  // ReadWinBitmap's device bitmap of three-byte rows, decoded a band at a time into it.
  ZelPlatform::Windows::HBITMAP ReadBandsIntoBitmap(ZelPlatform::Windows::HDC memory);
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

// A decompressor that reads a host stream through a buffer of BufSize bytes, and the operations
// that open and close a stream themselves: DIBs, bitmaps and pictures from streams and resources.
class TJPEGStreamDecompressor : public TJPEGDecompressor {
 public:
  // A stream decompressor owned by AOwner (may be null); the first one made becomes
  // DefaultDecompressor.
  explicit TJPEGStreamDecompressor(TComponent* AOwner);
  // Frees the buffer and the codec object; clears DefaultDecompressor if it is this one.
  ~TJPEGStreamDecompressor() override;

  // The class's run-time type information: its name, parent and published properties.
  static const ZelPlatform::Classes::TClassInfo* StaticClassInfo();
  // This object's run-time type information (StaticClassInfo of its class).
  const ZelPlatform::Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  void InitSource() override;
  Boolean FillInputBuffer() override;
  void SkipInputBytes(Integer num_bytes) override;
  Boolean ResyncToRestart(Integer desired) override;
  void TermSource() override;

  // Reads from Stream from now on (the stream belongs to the caller), from its position.
  void OpenStream(TStream* Stream);
  // Forgets the stream and the buffer's unread bytes.
  void CloseStream();
  // The stream being read, or null.
  TStream* Stream() const { return FStream; }

  // The buffer between the stream and the codec, in bytes (at least 2); refused with
  // BufferInUse while it holds unread bytes or an operation runs.
  void SetBufSize(Integer Value);
  // The buffer's size in bytes.
  Integer BufSize() const { return FBufSize; }

  // Decodes the JPEG data of Stream into BitmapInfo (at least GetBitmapInfoSize bytes) and a new
  // global memory block of the pixels, hBits, that belongs to the caller.
  void ReadDIBitmapFromStream(TStream* Stream, BITMAPINFO& BitmapInfo, TJPEGOutputType OutputType, HGLOBAL& hBits);
  // Decodes the JPEG data of InStream and writes it to OutStream as a bitmap file: the file
  // header, the BITMAPINFO of OutputType and the pixels.
  void ConvertToDIB(TStream* InStream, TStream* OutStream, TJPEGOutputType OutputType);

  // --- Bitmaps and pictures, opening and closing the stream themselves ---
  // The JPEG data of Stream as a new TBitmap in the display's format, belonging to the caller.
  ZelPlatform::Graphics::TBitmap* ReadBitMapFromStream(TStream* Stream);
  // Puts the JPEG data of Stream into Picture, as a bitmap in the display's format.
  void LoadPictureFromStream(ZelPlatform::Graphics::TPicture* Picture, TStream* Stream);
  // From a module resource of type "JPEG", by name or by numeric identifier.
  void LoadPictureFromResource(ZelPlatform::Graphics::TPicture* Picture, Cardinal Instance, const std::string& ResName);
  // The same for a resource of type "JPEG" by numeric identifier.
  void LoadPictureFromResID(ZelPlatform::Graphics::TPicture* Picture, Cardinal Instance, Integer ResID);

 protected:
  void ResetTransfer() noexcept override;

  // The stream being read (the caller's), or null.
  TStream* FStream = nullptr;
  // The buffer between the stream and the codec.
  JOCTET* FBuffer = nullptr;
  // The buffer's size in bytes.
  Integer FBufSize = 0;
};

// The published decompressor component: a stream decompressor that also loads files.
class TJPEGFileDecompressor : public TJPEGStreamDecompressor {
 public:
  // A file decompressor owned by AOwner (may be null).
  explicit TJPEGFileDecompressor(TComponent* AOwner) : TJPEGStreamDecompressor(AOwner) {}
  // The class's run-time type information: its name, parent and published properties.
  static const ZelPlatform::Classes::TClassInfo* StaticClassInfo();
  // This object's run-time type information (StaticClassInfo of its class).
  const ZelPlatform::Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  // Puts the JPEG file FileName into Picture, as a bitmap in the display's format.
  void LoadPictureFromFile(ZelPlatform::Graphics::TPicture* Picture, const std::string& FileName);
};

// The first stream decompressor constructed while this is null; cleared when that one is destroyed.
extern TJPEGStreamDecompressor* DefaultDecompressor;

// A decompressor's AutoOrient turned on for one scope when `value` asks for it (a picture class's
// load through a shared decompressor), the previous value back afterwards. A decompressor that has
// it on already keeps it on, so a program's default decompressor orients every picture it loads.
class TAutoOrientScope {
 public:
  // Turns codec's AutoOrient on when `value` is true, keeping its previous value.
  TAutoOrientScope(TJPEGDecompressor& codec, Boolean value) : FCodec(codec), FKept(codec.AutoOrient) {
    codec.AutoOrient = FKept || value;
  }
  // Puts the previous AutoOrient back.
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

// The DIB a bitmap is compressed from: the bitmap's own bit count (bmDefault), or 4, 8 or
// 24 bits.
enum TBitmapResolution { bmDefault, bm16Colour, bm256Colour, bm24bit };
// The value names of TBitmapResolution, for published properties.
const ZelPlatform::Classes::TEnumTypeInfo* TypeInfoTBitmapResolution();

// The chroma subsampling of a colour JPEG: the luminance's sampling factors (horizontal x vertical)
// against the colour components' 1x1, as cjpeg's -sample HxV. The codec's own default is 2x2.
enum TJPEGSubsampling { ss2x2, ss2x1, ss1x2, ss1x1 };
// The value names of TJPEGSubsampling, for published properties.
const ZelPlatform::Classes::TEnumTypeInfo* TypeInfoTJPEGSubsampling();

// How the compressor learns the description of a device-dependent bitmap: by default with the
// device layer's GetObject. Replaceable, so the size rules can be checked against any description.
using TBitmapDescriber = std::function<void(Integer handle, ZelPlatform::Windows::BITMAP& bm)>;
// Replaces the describer (an empty one: the default); returns the previous one.
TBitmapDescriber SetBitmapDescriber(TBitmapDescriber describer);

// Compression: the settings, comment and markers, and DIBs, bitmaps and metafiles as JPEG
// data. A descendant serves the destination manager (TJPEGStreamCompressor).
class TJPEGCompressor : public TJPEGBase {
 public:
  // A compressor owned by AOwner (may be null), with the codec's defaults and quality 75.
  explicit TJPEGCompressor(TComponent* AOwner);
  // Destroys the codec object.
  ~TJPEGCompressor() override;

  // The class's run-time type information: its name, parent and published properties.
  static const ZelPlatform::Classes::TClassInfo* StaticClassInfo();
  // This object's run-time type information (StaticClassInfo of its class).
  const ZelPlatform::Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  // Creates the compression object on `err`, with the destination manager of this component.
  void CreateJPEGObject(Jpeglib::jpeg_error_mgr* err) override;

  // --- Destination manager operations, served by a descendant ---
  // The codec starts writing to the destination.
  virtual void InitDestination();
  // Writes the whole destination buffer out and makes it free again; true when done.
  virtual Boolean EmptyOutputBuffer();
  // Writes out what remains in the buffer at the end of the image.
  virtual void TermDestination();

  // The quality of the quantization tables, 0..100 (kept baseline).
  void SetQuality(Integer Value);
  // The quality, 0..100 (default 75).
  Integer Quality() const { return FQuality; }
  // The colour space of the JPEG data written, with the codec's defaults for it.
  void SetColorSpace(J_COLOR_SPACE Value);
  // Sets quantization table which_tbl from basic_table (64 entries in natural order) scaled by
  // scale_factor percent, limited to 1..255 with force_baseline.
  void AddQuantTable(Integer which_tbl, const unsigned int* basic_table, Integer scale_factor, Boolean force_baseline);
  // Writes a marker (JPEG_COM or JPEG_APP0 + n) of DataLen bytes (at most 65533) at DataPtr;
  // only while the image is being written, from OnWriteMarkers.
  void WriteMarker(Integer Marker, const void* DataPtr, Cardinal DataLen);

  // --- DIB input ---
  // Compresses the DIB of BitmapInfo and Bits (4, 8 or 24 bits; bottom row first) to the
  // destination.
  void WriteDIBitmap(const BITMAPINFO& BitmapInfo, const void* Bits);
  // The DIB header of the device bitmap Bitmap at Resolution.
  void GetBitmapInfoHeader(Integer Bitmap, TBitmapResolution Resolution, BITMAPINFOHEADER& Header);
  // The bytes of the BITMAPINFO (header and colour table) and of the pixels of the device
  // bitmap Bitmap at Resolution.
  void GetDIBSizes(Integer Bitmap, TBitmapResolution Resolution, Integer& InfoHeaderSize, Cardinal& ImageSize);

  // --- Bitmaps and metafiles, to the destination that is ready ---
  // Writes the device bitmap of Bitmap at Resolution as a DIB into BitmapInfo and Bits (sizes
  // from GetDIBSizes).
  void Bitmap2DIB(ZelPlatform::Graphics::TBitmap* Bitmap, TBitmapResolution Resolution, void* BitmapInfo, void* Bits);
  // Compresses Bitmap.
  void WriteBitmap(ZelPlatform::Graphics::TBitmap* Bitmap);
  // Compresses Bitmap stretched to Width x Height.
  void WriteStretchedBitmap(ZelPlatform::Graphics::TBitmap* Bitmap, Integer Width, Integer Height);
  // Compresses Metafile rendered on white at Width x Height.
  void WriteMetaFile(ZelPlatform::Graphics::TMetafile* Metafile, Integer Width, Integer Height);

  // --- Settings held by the component ---
  // A one-component grey JPEG.
  Boolean GrayscaleOutput = false;
  // A COM marker written with the image when not empty (at most 65533 bytes).
  std::string Comment;
  // A progressive JPEG (which implies optimized Huffman tables).
  Boolean ProgressiveJPEG = false;
  // The tables written with the image; false: an abbreviated image without them.
  Boolean WriteAllTables = true;
  // Raised after the header is written, where WriteMarker adds markers of the caller's own.
  TNotifyEvent OnWriteMarkers;
  // Published (after the design's properties); a grey JPEG has one component and no subsampling.
  TJPEGSubsampling Subsampling = ss2x2;

  // --- Codec field accessors ---
  // Each Getcinfo/Setcinfo pair reads or sets the compression object's field of
  // the name after "cinfo" (see the codec library's documentation).
  //@{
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
  //@}
  // The next free byte of the destination buffer.
  JOCTET* GetNextOut() const { return cinfo.dest->next_output_byte; }
  // Sets the next free byte of the destination buffer (a destination manager's).
  void SetNextOut(JOCTET* Value) { cinfo.dest->next_output_byte = Value; }
  // The free bytes of the destination buffer.
  Integer GetFreeIn() const { return static_cast<Integer>(cinfo.dest->free_in_buffer); }
  // Sets the free bytes of the destination buffer (a destination manager's).
  void SetFreeIn(Integer Value) { cinfo.dest->free_in_buffer = static_cast<std::size_t>(Value); }

  // The whole compression object, for reading.
  const Jpeglib::jpeg_compress_struct& Info() const { return cinfo; }

 protected:
  // True from the codec's start call to the end of the compression.
  Boolean FCompressing = false;
  // The codec's compression object.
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

// A compressor that writes a host stream through a buffer of BufSize bytes, and the operations
// that open and close a stream themselves: DIBs, bitmaps, metafiles and pictures to streams.
class TJPEGStreamCompressor : public TJPEGCompressor {
 public:
  // A stream compressor owned by AOwner (may be null); the first one made becomes
  // DefaultCompressor.
  explicit TJPEGStreamCompressor(TComponent* AOwner);
  // Frees the buffer and the codec object; clears DefaultCompressor if it is this one.
  ~TJPEGStreamCompressor() override;

  // The class's run-time type information: its name, parent and published properties.
  static const ZelPlatform::Classes::TClassInfo* StaticClassInfo();
  // This object's run-time type information (StaticClassInfo of its class).
  const ZelPlatform::Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  void InitDestination() override;
  Boolean EmptyOutputBuffer() override;
  void TermDestination() override;

  // Writes to Stream from now on (the stream belongs to the caller), at its position.
  void OpenStream(TStream* Stream) {
    RefuseNestedOperation();
    FStream = Stream;
  }
  // Forgets the stream.
  void CloseStream() { FStream = nullptr; }
  // The stream being written, or null.
  TStream* Stream() const { return FStream; }

  // The buffer between the codec and the stream, in bytes (at least 1); refused with
  // BufferInUse while a compression runs or it holds unwritten bytes.
  void SetBufSize(Integer Value);
  // The buffer's size in bytes.
  Integer BufSize() const { return FBufSize; }

  // Compresses the DIB of BitmapInfo and Bits (4, 8 or 24 bits; bottom row first) into Stream.
  void SaveDIBitmapToStream(TStream* Stream, const BITMAPINFO& BitmapInfo, const void* Bits);
  // Compresses Bitmap into Stream.
  void SaveBitMapToStream(ZelPlatform::Graphics::TBitmap* Bitmap, TStream* Stream);
  // Compresses Bitmap stretched to Width x Height into Stream.
  void SaveStretchedBitMapToStream(ZelPlatform::Graphics::TBitmap* Bitmap, Integer Width, Integer Height, TStream* Stream);
  // Compresses Metafile rendered on white at Width x Height into Stream.
  void SaveMetaFileToStream(ZelPlatform::Graphics::TMetafile* Metafile, TStream* Stream, Integer Width, Integer Height);
  // Compresses the picture's graphic (a bitmap, or a metafile at its own size) into Stream.
  void SavePictureToStream(ZelPlatform::Graphics::TPicture* Picture, TStream* Stream);
  // Compresses the picture's graphic at Width x Height into Stream.
  void SaveStretchedPictureToStream(ZelPlatform::Graphics::TPicture* Picture, Integer Width, Integer Height, TStream* Stream);

 protected:
  void ResetTransfer() noexcept override;

  // The stream being written (the caller's), or null.
  TStream* FStream = nullptr;
  // The buffer between the codec and the stream.
  JOCTET* FBuffer = nullptr;
  // The buffer's size in bytes.
  Integer FBufSize = 0;
};

// The published compressor component: a stream compressor that also writes files.
class TJPEGFileCompressor : public TJPEGStreamCompressor {
 public:
  // A file compressor owned by AOwner (may be null).
  explicit TJPEGFileCompressor(TComponent* AOwner) : TJPEGStreamCompressor(AOwner) {}
  // The class's run-time type information: its name, parent and published properties.
  static const ZelPlatform::Classes::TClassInfo* StaticClassInfo();
  // This object's run-time type information (StaticClassInfo of its class).
  const ZelPlatform::Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  // Each creates (or empties) the file and saves into it.
  //@{
  void SavePictureToFile(ZelPlatform::Graphics::TPicture* Picture, const std::string& FileName);
  void SaveStretchedPictureToFile(ZelPlatform::Graphics::TPicture* Picture, Integer Width, Integer Height,
                                  const std::string& FileName);
  void SaveBitmapToFile(ZelPlatform::Graphics::TBitmap* Bitmap, const std::string& FileName);
  void SaveStretchedBitmapToFile(ZelPlatform::Graphics::TBitmap* Bitmap, Integer Width, Integer Height, const std::string& FileName);
  void SaveMetafileToFile(ZelPlatform::Graphics::TMetafile* Metafile, Integer Width, Integer Height, const std::string& FileName);
//@}
};

// The first stream compressor constructed while this is null; cleared when that one is destroyed.
extern TJPEGStreamCompressor* DefaultCompressor;

// New bitmaps in the display's format, belonging to the caller: the whole bitmap or a rectangle of
// it stretched to Width x Height with halftone stretching, and a metafile rendered on white.
//@{
ZelPlatform::Graphics::TBitmap* ReSizeBitmap(ZelPlatform::Graphics::TBitmap* Bitmap, Integer Width, Integer Height);
ZelPlatform::Graphics::TBitmap* CropBitmap(ZelPlatform::Graphics::TBitmap* Bitmap, Integer Width, Integer Height,
                              const ZelPlatform::Graphics::TRect& SourceRect);
//@}
// A metafile rendered on white at Width x Height.
ZelPlatform::Graphics::TBitmap* MetaToBitmap(ZelPlatform::Graphics::TMetafile* Metafile, Integer Width, Integer Height);

// ---------------------------------------------------------------------------------------------
// The JPEG graphic class: a bitmap that loads and saves JPEG data, registered with the picture
// framework for "jpg" and "jpeg".

// A TBitmap that loads JPEG data and saves as JPEG data, through DefaultDecompressor and
// DefaultCompressor when there are, or components of its own for the operation.
class TJPEGBitmap : public ZelPlatform::Graphics::TBitmap {
 public:
  // An empty bitmap.
  TJPEGBitmap() = default;
  // The class's run-time type information: its name, parent and published properties.
  static const ZelPlatform::Classes::TClassInfo* StaticClassInfo();
  // This object's run-time type information (StaticClassInfo of its class).
  const ZelPlatform::Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  // JPEG data for ".jpg" and ".jpeg" (in any letter case), a plain bitmap file otherwise.
  void SaveToFile(const std::string& FileName) override;
  // Loads JPEG data from Stream, as a bitmap in the display's format.
  void LoadFromStream(TStream* Stream) override;
  // Writes the bitmap into Stream as JPEG data.
  void SaveToStream(TStream* Stream) override;
  // A new, empty TJPEGBitmap (the picture framework's way of making one for a file).
  ZelPlatform::Graphics::TGraphic* NewInstance() const override { return new TJPEGBitmap(); }

  // Relays the decompressor's progress as the graphic's OnProgress.
  void HandleDecompressOnProgress(TObject* Sender);
  // Relays the compressor's progress as the graphic's OnProgress.
  void HandleCompressOnProgress(TObject* Sender);

  // The decompressor of the running load, or null.
  TJPEGStreamDecompressor* Decompressor() const { return FDecompressor; }
  // The compressor of the running save, or null.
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
//@{
void InitializeUnit();
void FinalizeUnit();

//@}
// ---------------------------------------------------------------------------------------------

namespace detail {

// One jump point; they form a stack per thread, innermost on top.
struct CodecJump {
  // Where the codec callback jumps back to.
  std::jmp_buf buf;
  // The exception the callback caught, raised again after the jump (null: none).
  std::exception_ptr error;
  // The jump point this one is nested in.
  CodecJump* outer = nullptr;
};

// The innermost jump point of this thread (null outside CodecCall).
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
