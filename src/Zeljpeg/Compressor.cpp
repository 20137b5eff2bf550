// TJPEGCompressor: settings, destination callbacks, comment and markers.
#include <cstdlib>
#include <cstring>

#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace Zeljpeg {

namespace {

// Sets up a libjpeg compression object and ties it to its component. The constructor loads the
// codec's defaults, keeps a copy of the standard Huffman tables and installs a destination whose C
// callbacks find the component again through client_data. Calls into the codec that can fail go
// through CodecCall, and calls back out of it through CallOut, so that exceptions do not unwind
// through C frames. The destination methods here just raise, so a working compressor has to
// override them. A replaceable function describes bitmaps for the DIB code.
TJPEGCompressor* OwnerOf(j_compress_ptr cinfo) {
  return Classes::As<TJPEGCompressor>(static_cast<TObject*>(cinfo->client_data));
}

// Runs `f` on the component that owns `cinfo` inside a codec callback: what it raises leaves
// through the jump point, and it counts as code the running operation calls out to.
template <class F>
auto CallOut(j_compress_ptr cinfo, F&& f) {
  return detail::InCallback([&] {
    TJPEGCompressor* owner = OwnerOf(cinfo);
    const TJPEGBase::TCallout callout(*owner);
    return f(*owner);
  });
}

extern "C" void InitDestinationCallback(j_compress_ptr cinfo) {
  CallOut(cinfo, [](TJPEGCompressor& c) { c.InitDestination(); });
}
extern "C" boolean EmptyOutputBufferCallback(j_compress_ptr cinfo) {
  // To libjpeg a FALSE result means that output is suspended, not that it failed.
  return CallOut(cinfo, [](TJPEGCompressor& c) { return static_cast<boolean>(c.EmptyOutputBuffer()); });
}
extern "C" void TermDestinationCallback(j_compress_ptr cinfo) {
  CallOut(cinfo, [](TJPEGCompressor& c) { c.TermDestination(); });
}

}  // namespace

namespace detail {
void DescribeBitmapWithGdi(Integer handle, Windows::BITMAP& bm);
}

namespace {

// The file's restart interval field has 16 bits.
constexpr Cardinal kMaxRestartInterval = 65535;
constexpr const char* kBadRestartInterval = "Restart interval %u is out of range (0 to %u MCUs)";

// A local static is built on first use, so the order in which other static objects are initialized
// does not matter.
TBitmapDescriber& Describer() {
  static TBitmapDescriber describer = detail::DescribeBitmapWithGdi;
  return describer;
}

}  // namespace

// Returns the previous describer so that a caller can put it back. Installing an empty one makes
// DescribeBitmap raise.
TBitmapDescriber SetBitmapDescriber(TBitmapDescriber describer) {
  TBitmapDescriber old = std::move(Describer());
  Describer() = std::move(describer);
  return old;
}

namespace detail {
// The device layer's description of a bitmap; installed by the graphics half of the package.
void DescribeBitmap(Integer handle, Windows::BITMAP& bm) {
  if (!Describer()) throw Exception("No graphics device to describe bitmaps");
  Describer()(handle, bm);
}
}  // namespace detail

const Classes::TClassInfo* TJPEGCompressor::StaticClassInfo() {
  static const Classes::TClassInfo info{"TJPEGCompressor", TJPEGBase::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

TJPEGCompressor::TJPEGCompressor(TComponent* AOwner) : TJPEGBase(AOwner) {
  CreateCodec();
  AttachProgressManager();
  WriteAllTables = true;
  // The input format has to be set before jpeg_set_defaults, which derives the file's colour space
  // from it.
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  CodecCall([&] { Jpeglib::jpeg_set_defaults(&cinfo); });
  // Taken while the tables are still those of the defaults, before any compression can change
  // them.
  SaveStandardHuffmanTables();
  // Zeroed, so the buffer pointer and free count start empty. It is not in the codec's own memory,
  // so the destructor has to free it.
  auto* dest = static_cast<Jpeglib::jpeg_destination_mgr*>(std::calloc(1, sizeof(Jpeglib::jpeg_destination_mgr)));
  if (!dest) throw SysUtils::EOutOfMemory();
  dest->init_destination = InitDestinationCallback;
  dest->empty_output_buffer = EmptyOutputBufferCallback;
  dest->term_destination = TermDestinationCallback;
  cinfo.dest = dest;
  SetQuality(75);
}

TJPEGCompressor::~TJPEGCompressor() {
  std::free(cinfo.dest);
  cinfo.dest = nullptr;
  DestroyCodec();
}

void TJPEGCompressor::CreateJPEGObject(Jpeglib::jpeg_error_mgr* err) {
  Jpeglib::set_owner(&cinfo, static_cast<TObject*>(this));
  // The error manager has to be in place before the create call, which reports its own failures
  // through it.
  cinfo.err = err;
  FCommonInfo = reinterpret_cast<Jpeglib::j_common_ptr>(&cinfo);
  Jpeglib::jpeg_Create_Compress(&cinfo);
}

namespace {
// Maps 0 and 1 to the DC tables and 2 and 3 to AC tables 0 and 1.
JHUFF_TBL** HuffmanSlot(jpeg_compress_struct& c, int i) {
  return i < 2 ? &c.dc_huff_tbl_ptrs[i] : &c.ac_huff_tbl_ptrs[i - 2];
}
}  // namespace

void TJPEGCompressor::SaveStandardHuffmanTables() {
  for (int i = 0; i < 4; ++i)
    if (JHUFF_TBL* t = *HuffmanSlot(cinfo, i)) FStandardHuffman[i] = *t;
}

void TJPEGCompressor::RestoreStandardHuffmanTables() {
  for (int i = 0; i < 4; ++i)
    if (JHUFF_TBL* t = *HuffmanSlot(cinfo, i)) {
      // Only the code definition is copied back, so the codec's sent_table flag keeps its state.
      std::memcpy(t->bits, FStandardHuffman[i].bits, sizeof t->bits);
      std::memcpy(t->huffval, FStandardHuffman[i].huffval, sizeof t->huffval);
    }
}

void TJPEGCompressor::InitDestination() { throw SysUtils::EAbstractError(); }
Boolean TJPEGCompressor::EmptyOutputBuffer() { throw SysUtils::EAbstractError(); }
void TJPEGCompressor::TermDestination() { throw SysUtils::EAbstractError(); }

void TJPEGCompressor::Setcinforestart_interval(Cardinal Value) {
  // 65535 is accepted; 65536 raises and leaves the old interval in force.
  if (Value > kMaxRestartInterval) throw Exception(SysUtils::Format(kBadRestartInterval, Value, kMaxRestartInterval));
  cinfo.restart_interval = Value;
}

void TJPEGCompressor::SetQuality(Integer Value) {
  FQuality = Value;
  // TRUE limits the quantization entries to 255, as baseline JPEG requires.
  CodecCall([&] { Jpeglib::jpeg_set_quality(&cinfo, Value, TRUE); });
}

void TJPEGCompressor::SetColorSpace(J_COLOR_SPACE Value) {
  // Also resets the components' sampling factors and the JFIF flag, so callers set their own
  // values afterwards.
  CodecCall([&] { Jpeglib::jpeg_set_colorspace(&cinfo, Value); });
}

void TJPEGCompressor::AddQuantTable(Integer which_tbl, const unsigned int* basic_table, Integer scale_factor,
                                    Boolean force_baseline) {
  CodecCall([&] { Jpeglib::jpeg_add_quant_table(&cinfo, which_tbl, basic_table, scale_factor, force_baseline); });
}

void TJPEGCompressor::WriteMarker(Integer Marker, const void* DataPtr, Cardinal DataLen) {
  // libjpeg accepts markers only after the start call and before the first row, which is when
  // OnWriteMarkers runs.
  CodecCall([&] { Jpeglib::jpeg_write_marker(&cinfo, Marker, static_cast<const JOCTET*>(DataPtr), DataLen); });
}

}  // namespace Zeljpeg
