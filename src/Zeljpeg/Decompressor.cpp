// TJPEGDecompressor: settings, the source-manager and marker callbacks, header reading.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "HeapBlock.hpp"
#include "PixelSize.hpp"
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace Zeljpeg {

namespace {

// Joins the codec library's C callbacks to a component's virtual methods. The codec carries the
// component in client_data, from which each callback recovers it and forwards the call. The
// constructor installs the source manager and marker processors, ReadHeader runs the codec over
// the header and then applies the component's settings, and the marker handlers pull their bytes
// through GetByte, which shares the buffer position in cinfo.src with the codec. The limits on
// pixels, scans and strict warnings are enforced by raising exceptions.
TJPEGDecompressor* OwnerOf(j_decompress_ptr cinfo) {
  return Classes::As<TJPEGDecompressor>(static_cast<TObject*>(cinfo->client_data));
}

// Runs `f` on the component that owns `cinfo` inside a codec callback: what it raises leaves
// through the jump point, and it counts as code the running operation calls out to.
template <class F>
auto CallOut(j_decompress_ptr cinfo, F&& f) {
  return detail::InCallback([&] {
    TJPEGDecompressor* owner = OwnerOf(cinfo);
    const TJPEGBase::TCallout callout(*owner);
    return f(*owner);
  });
}

extern "C" void InitSourceCallback(j_decompress_ptr cinfo) {
  CallOut(cinfo, [](TJPEGDecompressor& d) { d.InitSource(); });
}
extern "C" boolean FillInputBufferCallback(j_decompress_ptr cinfo) {
  return CallOut(cinfo, [](TJPEGDecompressor& d) { return static_cast<boolean>(d.FillInputBuffer()); });
}
extern "C" void SkipInputDataCallback(j_decompress_ptr cinfo, long num_bytes) {
  // Skips that do not fit an Integer only come from corrupt lengths; clamp so the stream's end is
  // met instead of a wrapped negative count.
  const long clamped = num_bytes > 0x7FFFFFFF ? 0x7FFFFFFF : num_bytes;
  CallOut(cinfo, [&](TJPEGDecompressor& d) { d.SkipInputBytes(static_cast<Integer>(clamped)); });
}
extern "C" boolean ResyncToRestartCallback(j_decompress_ptr cinfo, int desired) {
  return CallOut(cinfo, [&](TJPEGDecompressor& d) { return static_cast<boolean>(d.ResyncToRestart(desired)); });
}
extern "C" void TermSourceCallback(j_decompress_ptr cinfo) {
  CallOut(cinfo, [](TJPEGDecompressor& d) { d.TermSource(); });
}
extern "C" boolean CommentProcessor(j_decompress_ptr cinfo) {
  return CallOut(cinfo, [](TJPEGDecompressor& d) { return static_cast<boolean>(d.HandleJPEGComment()); });
}
extern "C" boolean APPMarkerProcessor(j_decompress_ptr cinfo) {
  return CallOut(cinfo, [](TJPEGDecompressor& d) { return static_cast<boolean>(d.HandleAPPMarker()); });
}

// A segment's data length from its two length bytes. The length counts itself; a length field of
// 0 or 1 is invalid and, as the codec library treats it, announces an empty segment.
unsigned SegmentDataLength(unsigned lengthField) { return lengthField < 2 ? 0 : lengthField - 2; }

}  // namespace

const Classes::TClassInfo* TJPEGDecompressor::StaticClassInfo() {
  static const Classes::TClassInfo info{"TJPEGDecompressor", TJPEGBase::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

// The codec is created first because jpeg_Create_Decompress clears the struct apart from err and
// client_data; a src or marker processor set earlier would be lost.
TJPEGDecompressor::TJPEGDecompressor(TComponent* AOwner) : TJPEGBase(AOwner) {
  CreateCodec();
  AttachProgressManager();
  auto* src = static_cast<Jpeglib::jpeg_source_mgr*>(std::calloc(1, sizeof(Jpeglib::jpeg_source_mgr)));
  if (!src) throw SysUtils::EOutOfMemory();
  src->init_source = InitSourceCallback;
  src->fill_input_buffer = FillInputBufferCallback;
  src->skip_input_data = SkipInputDataCallback;
  src->resync_to_restart = ResyncToRestartCallback;
  src->term_source = TermSourceCallback;
  src->next_input_byte = nullptr;
  // An empty buffer makes the first read ask FillInputBuffer for data.
  src->bytes_in_buffer = 0;
  cinfo.src = src;
  CodecCall([&] {
    Jpeglib::jpeg_set_marker_processor(&cinfo, JPEG_COM, CommentProcessor);
    // APP0 and APP14 are left out so that the codec's own handlers still interpret the JFIF and
    // Adobe segments.
    for (int marker = JPEG_APP0 + 1; marker <= JPEG_APP0 + 13; ++marker)
      Jpeglib::jpeg_set_marker_processor(&cinfo, marker, APPMarkerProcessor);
    Jpeglib::jpeg_set_marker_processor(&cinfo, JPEG_APP0 + 15, APPMarkerProcessor);
  });
}

TJPEGDecompressor::~TJPEGDecompressor() {
  // The source manager came from calloc, not from the codec's memory pools, so destroying the
  // codec would not release it.
  std::free(cinfo.src);
  cinfo.src = nullptr;
  DestroyCodec();
}

void TJPEGDecompressor::CreateJPEGObject(Jpeglib::jpeg_error_mgr* err) {
  // Owner and error manager go in before the create call, which can already report errors through
  // err and keeps both fields.
  Jpeglib::set_owner(&cinfo, static_cast<TObject*>(this));
  cinfo.err = err;
  FCommonInfo = reinterpret_cast<Jpeglib::j_common_ptr>(&cinfo);
  Jpeglib::jpeg_Create_Decompress(&cinfo);
}

// These five source methods only raise; a descendant has to override them to supply data.
void TJPEGDecompressor::InitSource() { throw SysUtils::EAbstractError(); }
Boolean TJPEGDecompressor::FillInputBuffer() { throw SysUtils::EAbstractError(); }
void TJPEGDecompressor::SkipInputBytes(Integer) { throw SysUtils::EAbstractError(); }
Boolean TJPEGDecompressor::ResyncToRestart(Integer) { throw SysUtils::EAbstractError(); }
void TJPEGDecompressor::TermSource() { throw SysUtils::EAbstractError(); }

// Returning true tells the codec that the marker is finished; false would mean suspension. Text
// coming from HandleJPEGComment is freed after this returns, so a handler must copy what it wants
// to keep.
Boolean TJPEGDecompressor::DoJPEGComment(const char* comment) {
  if (OnJPEGComment) {
    TEventScope scope(*this);
    OnJPEGComment(this, comment);
  }
  return true;
}

void TJPEGDecompressor::ReadHeader() {
  TOperation operation(*this);
  FMetadata.Clear();
  CodecCall([&] { Jpeglib::jpeg_read_header(&cinfo, TRUE); });
  FMetadata.Complete();
  // The header read has reset these to the codec's defaults.
  cinfo.do_fancy_upsampling = DoFancyUpSampling;
  cinfo.dct_method = DCTMethod;
  cinfo.do_block_smoothing = DoBlockSmoothing;
  cinfo.two_pass_quantize = TwoPassQuantize;
  cinfo.dither_mode = DitherMode;
  // The process's memory bound counts when it is the stricter one (it stays the codec's limit).
  const SysUtils::Int64 processMemory = Windows::GetPictureDecoderLimits().MaxMemoryBytes;
  if (processMemory > 0 && (cinfo.mem->max_memory_to_use == 0 || cinfo.mem->max_memory_to_use > processMemory))
    cinfo.mem->max_memory_to_use = static_cast<long>(processMemory);
  CodecCall([&] { Jpeglib::jpeg_calc_output_dimensions(&cinfo); });
}

// ---- limits ----

namespace {
constexpr const char* kTooManyPixels =
    "Image of %u x %u pixels exceeds the limit of %d pixels; raise MaxPixels (0 for no limit)";
constexpr const char* kTooManyScans = "Scan number %d exceeds the limit of %d scans; raise MaxScans (0 for no limit)";
constexpr const char* kNegativeMemoryLimit = "MaxMemoryToUse must not be negative: %d";
}  // namespace

void TJPEGDecompressor::CheckPixelLimit() const {
  const std::uint64_t pixels = std::uint64_t{cinfo.output_width} * cinfo.output_height;
  if (MaxPixels > 0 && pixels > static_cast<std::uint64_t>(MaxPixels))
    throw Exception(SysUtils::Format(kTooManyPixels, cinfo.output_width, cinfo.output_height, MaxPixels));
  // The process's limit of every picture it reads counts as well.
  const std::string refusal = Windows::PictureLimitRefusal("Image", cinfo.output_width, cinfo.output_height);
  if (!refusal.empty()) throw Exception(refusal);
}

void TJPEGDecompressor::Warning(Integer msg_level) {
  if ((StrictWarnings || Windows::GetPictureDecoderLimits().StrictWarnings) && msg_level < 0) {
    cinfo.err->num_warnings++;
    throw Exception(FormatCodecMessage());
  }
  TJPEGBase::Warning(msg_level);
}

void TJPEGDecompressor::DoProgress() {
  // The codec reports progress at least once a scan while it reads a multi-scan image in, as the
  // reference tools count scans.
  if (MaxScans > 0 && cinfo.input_scan_number > MaxScans)
    throw Exception(SysUtils::Format(kTooManyScans, cinfo.input_scan_number, MaxScans));
  if (const std::string refusal = Windows::PictureScanLimitRefusal(cinfo.input_scan_number); !refusal.empty())
    throw Exception(refusal);
  TJPEGBase::DoProgress();
}

// The limit lives only in the codec's memory manager, so both accessors need a created codec.
SysUtils::Int64 TJPEGDecompressor::GetMaxMemoryToUse() const { return cinfo.mem->max_memory_to_use; }

void TJPEGDecompressor::SetMaxMemoryToUse(SysUtils::Int64 Value) {
  if (Value < 0) throw Exception(SysUtils::Format(kNegativeMemoryLimit, Value));
  cinfo.mem->max_memory_to_use = static_cast<long>(Value);
}

// ---- source bytes ----

Byte TJPEGDecompressor::GetByte() {
  if (cinfo.src->bytes_in_buffer == 0) {
    // A fill that reports data but supplies none counts as the end of the source as well.
    if (!FillInputBuffer() || cinfo.src->bytes_in_buffer == 0) throw Exception(Messages::ReadBeyondEnd);
  }
  // Pointer and count move together, since the codec resumes reading from this same position.
  const Byte b = *cinfo.src->next_input_byte++;
  cinfo.src->bytes_in_buffer--;
  return b;
}

Boolean TJPEGDecompressor::HandleJPEGComment() {
  const unsigned high = GetByte();
  const unsigned low = GetByte();
  const unsigned length = SegmentDataLength((high << 8) | low);
  if (length == 0) return true;
  // One byte extra holds the terminator: length bytes 00 07 give 5 data bytes and a block of 6.
  // The block is freed even when GetByte raises midway.
  detail::HeapBlock<char> block(static_cast<char*>(SysUtils::GetMem(length + 1)));
  for (unsigned i = 0; i < length; ++i) block.get()[i] = static_cast<char>(GetByte());
  block.get()[length] = '\0';
  return DoJPEGComment(block.get());
}

Boolean TJPEGDecompressor::HandleAPPMarker() {
  Boolean done = false;
  if (OnJPEGMarker) {
    TEventScope scope(*this);
    OnJPEGMarker(this, cinfo.unread_marker - JPEG_APP0, done);
  }
  if (!done) {
    const int marker = cinfo.unread_marker;
    if (marker == JPEG_APP0 + 1 || marker == JPEG_APP0 + 2) {
      KeepMetadataSegment(marker);
      return true;
    }
    const unsigned high = GetByte();
    const unsigned low = GetByte();
    for (unsigned length = SegmentDataLength((high << 8) | low); length > 0; --length) GetByte();
  }
  return true;
}

void TJPEGDecompressor::KeepMetadataSegment(int marker) {
  const unsigned high = GetByte();
  const unsigned low = GetByte();
  const unsigned length = SegmentDataLength((high << 8) | low);
  // At most 65533 bytes, from the 16-bit length field.
  std::vector<std::uint8_t> data(length);
  for (unsigned i = 0; i < length; ++i) data[i] = GetByte();
  FMetadata.AddSegment(marker, data.data(), data.size());
}

}  // namespace Zeljpeg
