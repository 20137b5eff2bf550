// TMetafile: an enhanced metafile, its EMF file and its size; TMetafileCanvas records into one.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "Graphics.hpp"
#include "Kernel.hpp"
#include "PixelSize.hpp"

namespace ZelPlatform::Graphics {

using Classes::TClassInfo;

namespace {

// LoadFromStream reads this many bytes before it trusts any size field, so the fields it takes at
// offsets 24, 40 and 48 all lie inside what was read.
constexpr std::uint32_t kMinHeaderSize = 88;  // the first form of the header record

// Copies the bytes instead of casting the pointer, so p needs no alignment. The caller must have
// checked that four bytes are there.
std::uint32_t ReadU32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

int ScreenPixelsPerInch(int index) {
  // Device context 0 stands for the screen. The fallback to 96 also keeps SetWidth and SetHeight
  // from dividing by zero.
  const int ppi = Windows::GetDeviceCaps(0, index);
  return ppi > 0 ? ppi : 96;
}

// The extent of a frame side, 0 when it is reversed, at most the largest Integer.
Integer Extent(std::int32_t from, std::int32_t to) {
  // The subtraction is done in 64 bits because two 32-bit ends can lie further apart than an
  // Integer holds: from -2000000000 to 2000000000 is 4000000000, which the clamp turns into
  // 2147483647.
  const std::int64_t extent = static_cast<std::int64_t>(to) - from;
  return static_cast<Integer>(std::clamp<std::int64_t>(extent, 0, INT32_MAX));
}

[[noreturn]] void Invalid(const char* why) { throw EInvalidGraphic(std::string("Metafile is not valid: ") + why); }

// Checks that the bytes are one whole metafile: a header record, records that tile the file
// exactly, and an end-of-file record last.
void CheckRecords(const std::vector<std::uint8_t>& bytes) {
  std::size_t pos = 0;
  std::uint32_t records = 0;
  std::uint32_t lastType = 0;
  // Each pass steps over one record by its own size field. A file of an 88-byte header and a
  // 20-byte end record takes pos through 0, 88 and 108, where the loop ends.
  while (pos < bytes.size()) {
    if (bytes.size() - pos < 8) Invalid("a record is cut short");
    const std::uint32_t type = ReadU32(bytes.data() + pos);
    const std::uint32_t size = ReadU32(bytes.data() + pos + 4);
    // A size of at least 8 makes every pass advance, so a zero size cannot loop forever. Comparing
    // with the bytes left, not with pos + size, avoids an overflowing sum and keeps pos from
    // passing the end.
    if (size < 8 || size % 4 != 0 || size > bytes.size() - pos) Invalid("a record has a wrong size");
    if (records == 0 && type != Windows::EMR_HEADER) Invalid("it does not begin with a header");
    if (records > 0 && type == Windows::EMR_HEADER) Invalid("it has a second header");
    lastType = type;
    pos += size;
    ++records;
  }
  if (lastType != Windows::EMR_EOF) Invalid("it has no end-of-file record");
}

// The palette held in the end-of-file record, or 0 when there is none.
HPALETTE PaletteOf(HENHMETAFILE metafile) {
  // The header's entry count is looked at first, so a metafile without a palette is spared the
  // copy of all its bytes. The caller owns the palette that comes back.
  Windows::ENHMETAHEADER header{};
  if (Windows::GetEnhMetaFileHeader(metafile, sizeof header, &header) == 0 || header.nPalEntries == 0) return 0;
  const Windows::UINT size = Windows::GetEnhMetaFileBits(metafile, 0, nullptr);
  // The smallest end-of-file record is 20 bytes: type, size, entry count, entry offset and the
  // repeated size. Fewer bytes would also make the backward reads below start before the buffer.
  if (size < 20) return 0;
  std::vector<std::uint8_t> bytes(size);
  Windows::GetEnhMetaFileBits(metafile, size, bytes.data());
  // The EOF record is last: its final field repeats its size.
  const std::uint32_t eofSize = ReadU32(bytes.data() + size - 4);
  if (eofSize < 20 || eofSize > size) return 0;
  const std::uint8_t* eof = bytes.data() + size - eofSize;
  if (ReadU32(eof) != Windows::EMR_EOF) return 0;
  const std::uint32_t count = ReadU32(eof + 8);
  const std::uint32_t offset = ReadU32(eof + 12);
  // The offset counts from the start of the record and must lie past its first four fields. It is
  // compared with eofSize before the subtraction, which is unsigned and would wrap. With eofSize
  // 28 and offset 16 there is room for (28 - 16) / 4 = 3 entries, so a count of 2 passes and 4 is
  // refused. The bound 0xFFFF is what palNumEntries can hold.
  if (count == 0 || count > 0xFFFF || offset < 16 || offset > eofSize || (eofSize - offset) / 4 < count) return 0;
  std::vector<std::uint8_t> block(sizeof(Windows::LOGPALETTE) + count * sizeof(Windows::PALETTEENTRY), 0);
  auto* log = reinterpret_cast<Windows::LOGPALETTE*>(block.data());
  log->palVersion = 0x300;
  log->palNumEntries = static_cast<Windows::WORD>(count);
  std::memcpy(log->palPalEntry, eof + offset, 4 * static_cast<std::size_t>(count));
  return Windows::CreatePalette(log);
}

HPALETTE CopyPaletteOf(HPALETTE palette) {
  if (!palette) return 0;
  Windows::WORD count = 0;
  // For a palette, GetObject fills in only a 16-bit entry count, which then sizes the block for
  // GetPaletteEntries. The result is a separate palette, so source and copy can be deleted
  // independently.
  if (Windows::GetObject(palette, static_cast<int>(sizeof count), &count) == 0 || count == 0) return 0;
  std::vector<std::uint8_t> block(sizeof(Windows::LOGPALETTE) + count * sizeof(Windows::PALETTEENTRY), 0);
  auto* log = reinterpret_cast<Windows::LOGPALETTE*>(block.data());
  log->palVersion = 0x300;
  log->palNumEntries = count;
  Windows::GetPaletteEntries(palette, 0, count, log->palPalEntry);
  return Windows::CreatePalette(log);
}

}  // namespace

const TClassInfo* TMetafile::StaticClassInfo() {
  // The static is built on the first call, which also makes the parent's class info exist by then,
  // whatever order the source files are initialised in.
  static const TClassInfo info{"TMetafile", TGraphic::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

TMetafile::TMetafile() = default;

// The object owns both the metafile and the palette. A handle passed to SetHandle or SetPalette
// must therefore not be deleted elsewhere once it has been accepted.
TMetafile::~TMetafile() {
  if (FHandle) Windows::DeleteEnhMetaFile(FHandle);
  if (FPalette) Windows::DeleteObject(FPalette);
}

void TMetafile::ReadHeader() {
  // Sizes come from the header's frame, in hundredths of a millimetre. Without a handle or a
  // readable header both become 0, so no size of an earlier picture lingers.
  Windows::ENHMETAHEADER header{};
  if (!FHandle || Windows::GetEnhMetaFileHeader(FHandle, sizeof header, &header) == 0) {
    FMMWidth = FMMHeight = 0;
    return;
  }
  FMMWidth = Extent(header.rclFrame.left, header.rclFrame.right);
  FMMHeight = Extent(header.rclFrame.top, header.rclFrame.bottom);
}

void TMetafile::SetHandle(HENHMETAFILE value) {
  // Setting the handle already held must do nothing, as the code below would delete the very
  // metafile it had just stored.
  if (value == FHandle) return;
  if (value && Windows::GetObjectType(value) != Windows::OBJ_ENHMETAFILE)
    Invalid("the handle is not an enhanced metafile");
  // The palette is extracted before any field changes. If the type check or this step throws, the
  // object keeps its old picture and the caller still owns value.
  const HPALETTE palette = value ? PaletteOf(value) : 0;
  const HENHMETAFILE oldHandle = FHandle;
  const HPALETTE oldPalette = FPalette;
  FHandle = value;
  FPalette = palette;
  ReadHeader();
  // The old handles go only after the fields point to the new ones, and Changed comes last so that
  // whatever it notifies sees the finished state.
  if (oldHandle) Windows::DeleteEnhMetaFile(oldHandle);
  if (oldPalette) Windows::DeleteObject(oldPalette);
  Changed(this);
}

// Hands ownership to the caller, who must delete the metafile. The field is zeroed so that the
// destructor does not delete it too.
HENHMETAFILE TMetafile::ReleaseHandle() {
  const HENHMETAFILE h = FHandle;
  FHandle = 0;
  FMMWidth = FMMHeight = 0;
  if (h) Changed(this);
  return h;
}

// With a metafile held, this deletes it and its palette, zeroes both sizes and signals the change.
// With none held, SetHandle returns at once.
void TMetafile::Clear() { SetHandle(0); }

Integer TMetafile::Width() const {
  // An inch is 2540 hundredths of a millimetre. At 96 pixels per inch a stored width of 1000 gives
  // 37.8, rounded to 38.
  return static_cast<Integer>(
      std::lround(static_cast<double>(FMMWidth) * ScreenPixelsPerInch(Windows::LOGPIXELSX) / 2540.0));
}
Integer TMetafile::Height() const {
  return static_cast<Integer>(
      std::lround(static_cast<double>(FMMHeight) * ScreenPixelsPerInch(Windows::LOGPIXELSY) / 2540.0));
}
void TMetafile::SetWidth(Integer value) {
  // The inverse of Width, with its own rounding: 38 pixels at 96 per inch are stored as 1005, so a
  // stored 1000 does not survive being read and set back in pixels.
  SetMMWidth(static_cast<Integer>(
      std::lround(static_cast<double>(value) * 2540.0 / ScreenPixelsPerInch(Windows::LOGPIXELSX))));
}
void TMetafile::SetHeight(Integer value) {
  SetMMHeight(static_cast<Integer>(
      std::lround(static_cast<double>(value) * 2540.0 / ScreenPixelsPerInch(Windows::LOGPIXELSY))));
}
void TMetafile::SetMMWidth(Integer value) {
  // Only the stored size changes, not the records behind the handle. TMetafileCanvas takes this
  // size as the frame of a new recording, so set it before creating the canvas.
  if (value == FMMWidth) return;
  FMMWidth = value;
  Changed(this);
}
void TMetafile::SetMMHeight(Integer value) {
  if (value == FMMHeight) return;
  FMMHeight = value;
  Changed(this);
}

void TMetafile::SetPalette(HPALETTE value) {
  if (value == FPalette) return;
  // The check comes before any change, so a refused handle stays with the caller. An accepted one
  // belongs to this object, and the palette it replaces is deleted.
  if (value && Windows::GetObjectType(value) != Windows::OBJ_PAL) Invalid("the handle is not a palette");
  const HPALETTE old = FPalette;
  FPalette = value;
  if (old) Windows::DeleteObject(old);
  Changed(this);
}

void TMetafile::Assign(const Classes::TPersistent* source) {
  // A null source empties the picture, and a source of another class is left to TGraphic.
  if (!source) {
    Clear();
    return;
  }
  const auto* other = dynamic_cast<const TMetafile*>(source);
  if (!other) {
    TGraphic::Assign(source);
    return;
  }
  if (other == this) return;
  // The metafile is duplicated before this object is touched, so a failed copy leaves the present
  // picture in place.
  HENHMETAFILE copy = 0;
  if (other->FHandle) {
    copy = Windows::CopyEnhMetaFile(other->FHandle, nullptr);
    if (!copy) throw SysUtils::EOutOfMemory();
  }
  const HPALETTE palette = CopyPaletteOf(other->FPalette);
  const HENHMETAFILE oldHandle = FHandle;
  const HPALETTE oldPalette = FPalette;
  FHandle = copy;
  FPalette = palette;
  // Sizes are taken from the other object's fields, not from the copied header, because SetMMWidth
  // or SetMMHeight may have made them differ.
  FMMWidth = other->FMMWidth;
  FMMHeight = other->FMMHeight;
  if (oldHandle) Windows::DeleteEnhMetaFile(oldHandle);
  if (oldPalette) Windows::DeleteObject(oldPalette);
  Changed(this);
}

void TMetafile::LoadFromStream(Classes::TStream* stream) {
  if (!stream) Invalid("no stream");
  // Loading starts at the current position, so a metafile may sit inside a longer stream. Only the
  // length its header states is consumed.
  const SysUtils::Int64 remaining = stream->Size() - stream->Position();
  if (remaining < static_cast<SysUtils::Int64>(kMinHeaderSize)) Invalid("the file is too short");
  std::uint8_t head[kMinHeaderSize];
  stream->ReadBuffer(head, static_cast<Integer>(sizeof head));
  const std::uint32_t type = ReadU32(head);
  const std::uint32_t headerSize = ReadU32(head + 4);
  const std::uint32_t signature = ReadU32(head + 40);
  const std::uint32_t total = ReadU32(head + 48);
  if (type != Windows::EMR_HEADER || signature != Windows::ENHMETA_SIGNATURE) Invalid("it has no EMF header");
  // Requiring total to be no less than headerSize, and that no less than 88, keeps the later total
  // - sizeof head from wrapping below zero.
  if (headerSize < kMinHeaderSize || headerSize % 4 != 0 || total < headerSize || total % 4 != 0)
    Invalid("the header gives wrong sizes");
  if (static_cast<SysUtils::Int64>(total) > remaining) Invalid("the file is cut short");
  // The picture frame (.01 mm, at offset 24) must give sizes that an Integer holds.
  std::int32_t frame[4];
  std::memcpy(frame, head + 24, sizeof frame);
  // The frame is left, top, right, bottom, so side + 2 is the edge opposite side. A reversed or
  // oversized frame is refused here, whereas Extent would clamp it.
  for (int side = 0; side < 2; ++side) {
    const std::int64_t extent = static_cast<std::int64_t>(frame[side + 2]) - frame[side];
    if (extent < 0 || extent > INT32_MAX) Invalid("the picture frame is out of range");
  }
  // The frame in screen pixels, as Width and Height give it, is what a bitmap of it would hold.
  const auto pixels = [&](int side, int index) {
    return std::lround(static_cast<double>(static_cast<std::int64_t>(frame[side + 2]) - frame[side]) *
                       ScreenPixelsPerInch(index) / 2540.0);
  };
  // This is tested before the body is allocated and read, so a frame beyond the limits is turned
  // away after only 88 bytes.
  const std::string refusal = Windows::PictureLimitRefusal("The metafile's frame", pixels(0, Windows::LOGPIXELSX),
                                                           pixels(1, Windows::LOGPIXELSY));
  if (!refusal.empty()) throw EInvalidGraphic(refusal);
  if (total > SysUtils::MaxAllocSize) throw SysUtils::EOutOfMemory();
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(total);
  } catch (const std::bad_alloc&) {
    throw SysUtils::EOutOfMemory();
  }
  std::memcpy(bytes.data(), head, sizeof head);
  stream->ReadBuffer(bytes.data() + sizeof head, static_cast<Integer>(total - sizeof head));
  CheckRecords(bytes);
  const HENHMETAFILE h = Windows::SetEnhMetaFileBits(total, bytes.data());
  if (!h) Invalid("the header is refused");
  try {
    SetHandle(h);
  } catch (...) {
    // SetHandle can throw before or after it stores h. The comparison tells which: only a handle
    // that was not stored is still this method's to delete.
    if (FHandle != h) Windows::DeleteEnhMetaFile(h);
    throw;
  }
}

void TMetafile::SaveToStream(Classes::TStream* stream) {
  if (!stream) Invalid("no stream");
  // An empty metafile writes no bytes at all.
  if (!FHandle) return;
  // The call without a buffer only asks for the size, and the second call fills a buffer of that
  // length.
  const Windows::UINT size = Windows::GetEnhMetaFileBits(FHandle, 0, nullptr);
  if (size == 0) Invalid("its bytes cannot be read");
  std::vector<std::uint8_t> bytes(size);
  Windows::GetEnhMetaFileBits(FHandle, size, bytes.data());
  stream->WriteBuffer(bytes.data(), static_cast<Integer>(size));
}

void TMetafile::Draw(TCanvas* canvas, const TRect& rect) {
  if (!FHandle) return;
  const HDC dc = canvas->Handle();
  HPALETTE oldPalette = 0;
  if (FPalette) {
    oldPalette = Windows::SelectPalette(dc, FPalette, TRUE);
    Windows::RealizePalette(dc);
  }
  const Windows::RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
  const bool played = Windows::PlayEnhMetaFile(dc, FHandle, &r) != 0;
  // The previous palette goes back before any throw, so the canvas is not left with FPalette
  // selected, which this object may later delete.
  if (FPalette) Windows::SelectPalette(dc, oldPalette, TRUE);
  // A playback stopped by its work bounds (set only by a caller that wants them) is an error; a
  // malformed record only ends the drawing.
  if (!played && Windows::GetLastError() == Windows::ERROR_NOT_ENOUGH_QUOTA)
    throw EInvalidGraphic(Windows::EnhMetaFilePlaybackRefusal());
}

// ---- TMetafileCanvas ----

const TClassInfo* TMetafileCanvas::StaticClassInfo() {
  static const TClassInfo info{"TMetafileCanvas", TCanvas::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, HDC referenceDevice)
    : TMetafileCanvas(metafile, referenceDevice, std::string(), std::string()) {}

TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, HDC referenceDevice, const std::string& creatorName,
                                 const std::string& description)
    : FMetafile(metafile) {
  // Only the pointer is kept and the destructor uses it, so the metafile must outlive the canvas.
  if (!metafile) throw EInvalidGraphicOperation("A metafile canvas needs a metafile");
  Windows::RECT frame{0, 0, metafile->MMWidth(), metafile->MMHeight()};
  // Both sides must be positive for the frame to be passed. If either is 0, a null frame leaves
  // the recorder to work out the bounds from what is drawn.
  const bool haveFrame = frame.right > 0 && frame.bottom > 0;
  // Always a description, empty parts included: the device layer copies it with the header.
  std::string text = creatorName;
  // The parts are separated by one null and closed by two: "App" and "Plan" become App, null,
  // Plan, null, null, ten characters in all.
  text.push_back('\0');
  text += description;
  text.push_back('\0');
  text.push_back('\0');
  FRecording = Windows::CreateEnhMetaFile(referenceDevice, nullptr, haveFrame ? &frame : nullptr, text.data());
  if (!FRecording) throw EInvalidGraphicOperation("Cannot create a metafile recording context");
  // From here on, whatever is drawn on the canvas goes into the recording.
  SetHandle(FRecording);
}

TMetafileCanvas::~TMetafileCanvas() {
  // The canvas lets go of the context first, because closing the recording ends that context. The
  // metafile receives its picture only now, so the canvas must be destroyed before the result is
  // drawn or saved.
  SetHandle(0);
  const HENHMETAFILE h = Windows::CloseEnhMetaFile(FRecording);
  if (!h) return;
  // SetHandle can throw, and an exception leaving a destructor would end the program.
  try {
    FMetafile->SetHandle(h);
  } catch (...) {
    Windows::DeleteEnhMetaFile(h);
  }
}

}  // namespace ZelPlatform::Graphics
