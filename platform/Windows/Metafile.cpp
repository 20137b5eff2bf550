// Enhanced metafiles: recording contexts that write EMF records, the file bytes, and playback of
// the records into a rectangle of a context. Every record is read through a bounds-checked view.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "GdiInternal.hpp"
#include "Metafile.hpp"
#include "MetafileInternal.hpp"

namespace ZelPlatform::Windows::gdi {

namespace {
// Declared ahead of its definition because ObjectIndex needs it to record pattern brushes.
void AppendDib(std::vector<std::uint8_t>& record, std::size_t fields, const std::uint8_t* info, std::size_t infoBytes,
               const std::uint8_t* bits, std::size_t bitsBytes);
}  // namespace

Recorder::Recorder() = default;

// Appends one record to the body: type, total size, then the payload padded with zeros to a
// multiple of 4. A payload of 10 bytes is padded to 12 and gives a size field of 20. Callers pass
// the payload without the 8 leading bytes, so their field offsets are 8 lower than offsets within
// the finished record.
void Recorder::Emit(DWORD type, const void* payload, std::size_t bytes) {
  const std::size_t padded = (bytes + 3) / 4 * 4;
  const DWORD size = static_cast<DWORD>(8 + padded);
  const std::size_t at = body.size();
  body.resize(at + size, 0);
  std::memcpy(body.data() + at, &type, 4);
  std::memcpy(body.data() + at + 4, &size, 4);
  // An empty payload may come with a null pointer, which memcpy must not be given.
  if (bytes) std::memcpy(body.data() + at + 8, payload, bytes);
  ++records;
}

void Recorder::EmitInts(DWORD type, std::initializer_list<std::int32_t> values) {
  std::vector<std::int32_t> v(values);
  Emit(type, v.data(), v.size() * 4);
}

// Grows the metafile's bounds, kept in device units, by a rectangle in logical units. All four
// corners are transformed because under a rotation any of them can become the leftmost or the
// lowest one.
void Recorder::AddBounds(const DcState& state, double left, double top, double right, double bottom) {
  const Affine t = DeviceTransform(state);
  double xs[4], ys[4];
  t.Apply(left, top, xs[0], ys[0]);
  t.Apply(right, top, xs[1], ys[1]);
  t.Apply(left, bottom, xs[2], ys[2]);
  t.Apply(right, bottom, xs[3], ys[3]);
  // Limiting the value first keeps the conversion to LONG defined for huge coordinates. Minima
  // round down and maxima round up, so 1.2 to 3.4 becomes 1 to 4 and no partly covered pixel is
  // lost.
  auto clampLong = [](double v) { return static_cast<LONG>(std::clamp(v, -1e9, 1e9)); };
  const LONG l = clampLong(std::floor(*std::min_element(xs, xs + 4)));
  const LONG tp = clampLong(std::floor(*std::min_element(ys, ys + 4)));
  const LONG r = clampLong(std::ceil(*std::max_element(xs, xs + 4)));
  const LONG b = clampLong(std::ceil(*std::max_element(ys, ys + 4)));
  // The first rectangle replaces the bounds instead of being merged, or their initial value would
  // count as drawn area.
  if (!haveBounds) {
    bounds = RECTL{l, tp, r, b};
    haveBounds = true;
  } else {
    bounds.left = std::min(bounds.left, l);
    bounds.top = std::min(bounds.top, tp);
    bounds.right = std::max(bounds.right, r);
    bounds.bottom = std::max(bounds.bottom, b);
  }
}

void Recorder::AddPoints(const DcState& state, const POINT* points, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) AddBounds(state, points[i].x, points[i].y, points[i].x, points[i].y);
}

// Returns the number by which records refer to an object. The first use of an object that is not a
// stock one assigns the next number and emits its creation record, so this must be called before
// the record that uses the number is emitted.
std::uint32_t Recorder::ObjectIndex(HGDIOBJ object) {
  // Stock objects need no creation record: they are named by their stock number with kStockBit
  // set.
  for (int i = 0; i < 20; ++i)
    if (GetStockObject(i) == object && object != 0) return kStockBit | static_cast<std::uint32_t>(i);
  auto it = objects.find(object);
  if (it != objects.end()) return it->second;
  // The number is entered in the map before the object's kind is known, so a handle found in none
  // of the tables below still gets a number, but no creation record.
  const std::uint32_t index = nextObject++;
  objects[object] = index;
  if (const Brush* b = Brushes().Find(object); b && !b->pattern.empty()) {
    // The pattern travels as a 24-bit DIB.
    BITMAPINFOHEADER info{40, b->patternWidth, b->patternHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Rows take their padded DIB length, which can exceed three bytes per pixel.
    const std::size_t stride = static_cast<std::size_t>(DibRowBytes(b->patternWidth, 24));
    std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(b->patternHeight), 0);
    for (int y = 0; y < b->patternHeight; ++y)
      for (int x = 0; x < b->patternWidth; ++x) {
        Bgrx c = b->pattern[static_cast<std::size_t>(y) * static_cast<std::size_t>(b->patternWidth) +
                            static_cast<std::size_t>(x)];
        // In a monochrome pattern any nonzero value stands for white, so it is widened to a full
        // colour before it is stored.
        if (b->monoPattern) c = c ? 0xFFFFFF : 0;
        // A positive height in the header means bottom-up rows, so pattern row 0 goes into the
        // last row of the DIB.
        Store24(
            bits.data() + static_cast<std::size_t>(b->patternHeight - 1 - y) * stride + 3 * static_cast<std::size_t>(x),
            c);
      }
    // Index at 0, colour usage at 4 (left 0), then from 8 the four offset and size fields that
    // AppendDib fills in.
    std::vector<std::uint8_t> record(24, 0);
    std::memcpy(record.data(), &index, 4);
    AppendDib(record, 8, reinterpret_cast<const std::uint8_t*>(&info), sizeof info, bits.data(), bits.size());
    Emit(EMR_CREATEDIBPATTERNBRUSHPT, record.data(), record.size());
  } else if (b) {
    EmitInts(EMR_CREATEBRUSHINDIRECT, {static_cast<std::int32_t>(index), static_cast<std::int32_t>(b->log.lbStyle),
                                       static_cast<std::int32_t>(b->log.lbColor), b->log.lbHatch});
  } else if (const Pen* p = Pens().Find(object)) {
    EmitInts(EMR_CREATEPEN, {static_cast<std::int32_t>(index), static_cast<std::int32_t>(p->style), p->log.lopnWidth.x,
                             0, static_cast<std::int32_t>(p->log.lopnColor)});
  } else if (const Font* f = Fonts().Find(object)) {
    // The index, then a wide-character LOGFONT of 92 bytes: five LONGs (20), eight single bytes
    // (8) and the face name (64). The name therefore starts at 4 + 20 + 8 = 32.
    std::uint8_t data[4 + 92] = {};
    std::memcpy(data, &index, 4);
    const LONG longs[5] = {f->log.lfHeight, f->log.lfWidth, f->log.lfEscapement, f->log.lfOrientation, f->log.lfWeight};
    std::memcpy(data + 4, longs, 20);
    const BYTE bytes[8] = {f->log.lfItalic,       f->log.lfUnderline,     f->log.lfStrikeOut, f->log.lfCharSet,
                           f->log.lfOutPrecision, f->log.lfClipPrecision, f->log.lfQuality,   f->log.lfPitchAndFamily};
    std::memcpy(data + 24, bytes, 8);
    for (int i = 0; i < LF_FACESIZE && f->log.lfFaceName[i]; ++i) {
      // Going through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9
      // becomes 0x00E9, not 0xFFE9.
      const char16_t c = static_cast<unsigned char>(f->log.lfFaceName[i]);
      std::memcpy(data + 32 + 2 * i, &c, 2);
    }
    Emit(EMR_EXTCREATEFONTINDIRECTW, data, sizeof data);
  } else if (const Palette* pal = Palettes().Find(object)) {
    // Index, version and entry count take 8 bytes, followed by 4 bytes for each palette entry.
    std::vector<std::uint8_t> data(8 + 4 * pal->entries.size());
    const WORD head[2] = {0x300, static_cast<WORD>(pal->entries.size())};
    std::memcpy(data.data(), &index, 4);
    std::memcpy(data.data() + 4, head, 4);
    std::memcpy(data.data() + 8, pal->entries.data(), 4 * pal->entries.size());
    Emit(EMR_CREATEPALETTE, data.data(), data.size());
  }
  return index;
}

namespace {

// Writes at a byte offset of the payload; the vector must already reach at least 4 bytes past
// `at`, as nothing is resized here.
void PutInt(std::vector<std::uint8_t>& v, std::size_t at, std::int32_t x) { std::memcpy(v.data() + at, &x, 4); }

// Records a DIB (header and colour table, then rows) at the end of `record`, filling the four
// offset/size fields at `fields`.
void AppendDib(std::vector<std::uint8_t>& record, std::size_t fields, const std::uint8_t* info, std::size_t infoBytes,
               const std::uint8_t* bits, std::size_t bitsBytes) {
  // Emit puts 8 bytes in front of the payload, hence the + 8. For a pattern brush the 24 bytes of
  // fields put the header at 32, and its 40 bytes put the rows at 72.
  const std::size_t offInfo = record.size() + 8;  // offsets count from the record start
  record.insert(record.end(), info, info + infoBytes);
  record.resize((record.size() + 3) / 4 * 4, 0);
  const std::size_t offBits = record.size() + 8;
  record.insert(record.end(), bits, bits + bitsBytes);
  record.resize((record.size() + 3) / 4 * 4, 0);
  // The sizes written are the true ones, without the padding added after each part. The fields are
  // set last, by offset, because the inserts above may have moved the vector's storage.
  PutInt(record, fields, static_cast<std::int32_t>(offInfo));
  PutInt(record, fields + 4, static_cast<std::int32_t>(infoBytes));
  PutInt(record, fields + 8, static_cast<std::int32_t>(offBits));
  PutInt(record, fields + 12, static_cast<std::int32_t>(bitsBytes));
}

}  // namespace

// Bytes between the DIB header and its rows: three 4-byte masks for BI_BITFIELDS, nothing above 8
// bits per pixel, otherwise the colour table. A biClrUsed of 0 means a full table, so 4 bits per
// pixel gives 16 * 4 = 64 bytes, and a count beyond the full table is cut to it. With
// DIB_PAL_COLORS the entries are 2-byte palette indices.
std::size_t ColourTableBytes(const BITMAPINFOHEADER& h, UINT usage) {
  if (h.biCompression == BI_BITFIELDS) return 12;
  if (h.biBitCount > 8) return 0;
  const std::size_t full = std::size_t{1} << h.biBitCount;
  const std::size_t used = h.biClrUsed == 0 ? full : std::min<std::size_t>(h.biClrUsed, full);
  return used * (usage == DIB_PAL_COLORS ? 2 : 4);
}

namespace {

// The parameters of a transfer record of `bytes` bytes, with its bounds and its destination
// filled in; the bounds also grow the metafile's.
std::vector<std::uint8_t> TransferRecord(Recorder& rec, const DcState& state, int x, int y, int width, int height,
                                         std::size_t bytes) {
  // Right and bottom are inclusive, so x 10 with width 5 ends at 14. The sums here use double, and
  // those for the record 64-bit integers, because x + width can exceed an int.
  rec.AddBounds(state, x, y, static_cast<double>(x) + width - 1, static_cast<double>(y) + height - 1);
  std::vector<std::uint8_t> record(bytes, 0);
  PutInt(record, 0, x);
  PutInt(record, 4, y);
  PutInt(record, 8, Saturate(static_cast<std::int64_t>(x) + width - 1));
  PutInt(record, 12, Saturate(static_cast<std::int64_t>(y) + height - 1));
  PutInt(record, 16, x);
  PutInt(record, 20, y);
  return record;
}

}  // namespace

// Records a block transfer together with its source pixels, so playback needs no source context.
// The payload is 92 bytes, or 100 when stretching, which adds the source width and height at the
// end. `dest` must have a recorder.
void RecordBlt(DeviceContext& dest, int x, int y, int width, int height, DeviceContext* src, int xSrc, int ySrc,
               int srcWidth, int srcHeight, DWORD rop, bool stretch) {
  Recorder& rec = *dest.recorder;
  std::vector<std::uint8_t> record = TransferRecord(rec, dest.state, x, y, width, height, stretch ? 100 : 92);
  PutInt(record, 24, width);
  PutInt(record, 28, height);
  PutInt(record, 32, static_cast<std::int32_t>(rop));
  // The source transform is the identity because the pixels stored below have already been picked
  // in device coordinates.
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  std::memcpy(record.data() + 44, identity, 24);
  if (stretch) {
    PutInt(record, 92, srcWidth);
    PutInt(record, 96, srcHeight);
  }
  // Without a source bitmap the four DIB fields stay 0 and the record ends after its fixed part.
  Bitmap* source = src ? TargetBitmap(*src) : nullptr;
  if (source) {
    // The source rectangle travels as a 24-bit DIB of its own.
    const std::int64_t sw = std::llabs(stretch ? srcWidth : width), sh = std::llabs(stretch ? srcHeight : height);
    // The source rectangle is converted with the source context's own transform, since its
    // coordinates are logical ones. An unstretched transfer takes its size from the destination.
    const RECT s = RectToDevice(src->state, xSrc, ySrc, static_cast<double>(xSrc) + static_cast<double>(sw),
                                static_cast<double>(ySrc) + static_cast<double>(sh));
    // The copy is limited to the source bitmap's own size.
    const int w = std::clamp(static_cast<int>(s.right - s.left), 1, std::max(1, source->width));
    const int h = std::clamp(static_cast<int>(s.bottom - s.top), 1, std::max(1, source->height));
    BITMAPINFOHEADER info{};
    info.biSize = 40;
    info.biWidth = w;
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    const std::size_t stride = static_cast<std::size_t>(DibRowBytes(w, 24));
    std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(h), 0);
    std::vector<Bgrx> row(static_cast<std::size_t>(w));
    PixelCodec codec(*source, src->state);
    for (int yy = 0; yy < h; ++yy) {
      std::uint8_t* out = bits.data() + static_cast<std::size_t>(h - 1 - yy) * stride;
      for (int xx = 0; xx < w; ++xx) {
        const int px = s.left + xx, py = s.top + yy;
        Bgrx c = 0;
        // Pixels of the rectangle that lie outside the source bitmap are stored as 0 (black), so
        // the DIB keeps its full size.
        if (px >= 0 && py >= 0 && px < source->width && py < source->height)
          c = codec.Decode(GetPixelValue(*source, px, py));
        Store24(out + 3 * static_cast<std::size_t>(xx), c);
      }
    }
    PutInt(record, 68, static_cast<std::int32_t>(src->state.bkColor));
    PutInt(record, 72, DIB_RGB_COLORS);
    AppendDib(record, 76, reinterpret_cast<const std::uint8_t*>(&info), sizeof info, bits.data(), bits.size());
    if (!stretch) {
      PutInt(record, 36, 0);
      PutInt(record, 40, 0);
    } else {
      // Replaces the logical source size with the size of the stored DIB, because the record now
      // reads from that DIB, starting at its corner.
      PutInt(record, 92, w);
      PutInt(record, 96, h);
    }
  }
  rec.Emit(stretch ? EMR_STRETCHBLT : EMR_BITBLT, record.data(), record.size());
}

// Records the whole DIB, not just the source rectangle, so xSrc and ySrc stay valid as given.
// `info` must be followed directly by its colour table, and `bits` must hold every row the header
// describes.
void RecordStretchDIBits(DeviceContext& dest, int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth,
                         int srcHeight, const BITMAPINFO* info, const void* bits, UINT usage, DWORD rop) {
  Recorder& rec = *dest.recorder;
  std::vector<std::uint8_t> record = TransferRecord(rec, dest.state, x, y, width, height, 72);
  PutInt(record, 24, xSrc);
  PutInt(record, 28, ySrc);
  PutInt(record, 32, srcWidth);
  PutInt(record, 36, srcHeight);
  PutInt(record, 56, static_cast<std::int32_t>(usage));
  PutInt(record, 60, static_cast<std::int32_t>(rop));
  PutInt(record, 64, width);
  PutInt(record, 68, height);
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const std::size_t infoBytes = h.biSize + ColourTableBytes(h, usage);
  // A negative height marks a top-down DIB with as many rows as its magnitude; widening to 64 bits
  // before negating avoids overflow for the lowest 32-bit value.
  const std::size_t rows =
      static_cast<std::size_t>(h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight);
  const std::size_t bitsBytes = static_cast<std::size_t>(DibRowBytes(h.biWidth, h.biBitCount)) * rows;
  AppendDib(record, 40, reinterpret_cast<const std::uint8_t*>(info), infoBytes, static_cast<const std::uint8_t*>(bits),
            bitsBytes);
  rec.Emit(EMR_STRETCHDIBITS, record.data(), record.size());
}

namespace {

// The header's size up to and including szlMillimeters. Headers without the fields that follow are
// accepted too, which GetEnhMetaFileHeader allows for.
constexpr std::size_t kMinHeader = 88;

// Checks the header alone, not the records after it or the nBytes field, so code that walks the
// records needs its own bounds checks. What it does ensure is that nSize lies within the data,
// which GetEnhMetaFileHeader relies on when copying.
bool ValidHeader(const std::uint8_t* data, std::size_t size) {
  if (!data || size < kMinHeader) return false;
  DWORD type, nSize, signature;
  std::memcpy(&type, data, 4);
  std::memcpy(&nSize, data + 4, 4);
  // The signature follows type and size (8 bytes) and two rectangles of 16 bytes each, so it sits
  // at 40.
  std::memcpy(&signature, data + 40, 4);
  return type == EMR_HEADER && signature == ENHMETA_SIGNATURE && nSize >= kMinHeader && nSize <= size && nSize % 4 == 0;
}

}  // namespace

}  // namespace ZelPlatform::Windows::gdi

namespace ZelPlatform::Windows {

using namespace gdi;

// Starts a recording and returns its context; CloseEnhMetaFile turns it into a metafile.
// `reference` is only checked for validity: the context is made from the default one, and a null
// `frame` leaves the frame to be derived from the bounds on closing.
HDC CreateEnhMetaFile(HDC reference, const char* file, const RECT* frame, const char* description) {
  const GdiLock lock;
  if (reference != 0 && !FindDC(reference)) return 0;
  auto recorder = std::make_unique<Recorder>();
  if (file) {
    // Opening the file now reports an unwritable path before anything is drawn. It also empties an
    // existing file at once, while the metafile itself is written on closing.
    std::ofstream probe(file, std::ios::binary | std::ios::trunc);
    if (!probe) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    recorder->fileName = file;
  }
  if (frame) {
    recorder->frame = RECTL{frame->left, frame->top, frame->right, frame->bottom};
    recorder->frameGiven = true;
  }
  if (description) {
    // "application\0picture\0\0": up to the double zero.
    const char* p = description;
    // Exactly two strings are read, so `description` must contain both terminators. "a" and "b"
    // give the five characters a, 0, b, 0, 0.
    for (int parts = 0; parts < 2; ++parts) {
      while (*p) recorder->description.push_back(static_cast<unsigned char>(*p++));
      recorder->description.push_back(0);
      ++p;
    }
    recorder->description.push_back(0);
  }
  const HDC h = CreateCompatibleDC(0);
  if (!h) return 0;
  DeviceContext* dc = DCs().Find(h);
  // A recording context holds no bitmap.
  if (Bitmap* b = Bitmaps().Find(dc->state.bitmap)) b->selectedIn -= 1;
  dc->state.bitmap = 0;
  dc->kind = DcKind::Metafile;
  dc->recorder = std::move(recorder);
  return h;
}

// Ends a recording: adds the final record, builds the header from what the recorder collected, and
// joins header, description and body. The context is deleted on the way, so its handle is gone
// even if writing the file then fails and 0 is returned.
HENHMETAFILE CloseEnhMetaFile(HDC h) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  if (dc->kind != DcKind::Metafile || !dc->recorder) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  Recorder& rec = *dc->recorder;
  // No palette entries, the offset where they would start, and the size of this record repeated at
  // its end: 8 + 12 = 20.
  const std::uint32_t eof[3] = {0, 16, 20};
  rec.Emit(EMR_EOF, eof, sizeof eof);

  const LONG devX = DeviceCaps(HORZRES), devY = DeviceCaps(VERTRES);
  const LONG mmX = DeviceCaps(HORZSIZE), mmY = DeviceCaps(VERTSIZE);
  ENHMETAHEADER header{};
  header.iType = EMR_HEADER;
  // Two bytes a character, rounded up to a multiple of 4 so that the first record stays aligned: 5
  // characters take 10 bytes, padded to 12.
  const std::size_t descriptionBytes = (rec.description.size() * 2 + 3) / 4 * 4;
  header.nSize = static_cast<DWORD>(sizeof(ENHMETAHEADER) + descriptionBytes);
  // With inclusive edges, right = left - 1 describes an empty rectangle, which is what a recording
  // without any drawing gets.
  header.rclBounds = rec.haveBounds ? rec.bounds : RECTL{0, 0, -1, -1};
  if (rec.frameGiven) {
    header.rclFrame = rec.frame;
  } else if (rec.haveBounds) {
    // The frame covers the pixels drawn.
    header.rclFrame.left = static_cast<LONG>(std::lround(rec.bounds.left * 100.0 * mmX / devX));
    header.rclFrame.top = static_cast<LONG>(std::lround(rec.bounds.top * 100.0 * mmY / devY));
    // The frame is in hundredths of a millimetre. The + 1 takes in the whole last pixel: on a
    // device 1280 pixels and 320 mm wide, a right bound of 127 gives 128 * 100 * 320 / 1280 =
    // 3200, or 32 mm.
    header.rclFrame.right = static_cast<LONG>(std::lround((rec.bounds.right + 1) * 100.0 * mmX / devX));
    header.rclFrame.bottom = static_cast<LONG>(std::lround((rec.bounds.bottom + 1) * 100.0 * mmY / devY));
  }
  header.dSignature = ENHMETA_SIGNATURE;
  header.nVersion = 0x10000;
  header.nBytes = static_cast<DWORD>(header.nSize + rec.body.size());
  // The recorder counted its own records, including the end record just emitted; the one added
  // here is the header.
  header.nRecords = rec.records + 1;
  // The field has only 16 bits, so the count stops at 0xFFFF instead of wrapping around.
  header.nHandles = static_cast<WORD>(std::min<std::uint32_t>(rec.nextObject, 0xFFFF));
  // Counted in characters, unlike descriptionBytes above.
  header.nDescription = static_cast<DWORD>(rec.description.size());
  header.offDescription = rec.description.empty() ? 0 : static_cast<DWORD>(sizeof(ENHMETAHEADER));
  header.szlDevice = SIZEL{devX, devY};
  header.szlMillimeters = SIZEL{mmX, mmY};
  header.szlMicrometers = SIZEL{mmX * 1000, mmY * 1000};

  auto meta = std::make_unique<EnhMetaFile>();
  meta->bytes.resize(header.nBytes, 0);
  std::memcpy(meta->bytes.data(), &header, sizeof header);
  if (!rec.description.empty())
    std::memcpy(meta->bytes.data() + sizeof header, rec.description.data(), rec.description.size() * 2);
  std::memcpy(meta->bytes.data() + header.nSize, rec.body.data(), rec.body.size());
  // The name is copied because `rec` belongs to the context, which the next line deletes.
  const std::string file = rec.fileName;
  DeleteDC(h);
  if (!file.empty()) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(meta->bytes.data()), static_cast<std::streamsize>(meta->bytes.size()));
    // Writing to a stream that failed to open does nothing and leaves it failed, so this one test
    // covers both errors.
    if (!out) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  const HENHMETAFILE result = MetaFiles().Add(std::move(meta));
  if (!result) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return result;
}

// Makes a metafile from a copy of `data`, so the caller keeps its buffer. All `size` bytes are
// stored, whatever length the header states.
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) {
  const GdiLock lock;
  if (!ValidHeader(data, size)) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  auto meta = std::make_unique<EnhMetaFile>();
  meta->bytes.assign(data, data + size);
  const HENHMETAFILE h = MetaFiles().Add(std::move(meta));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

HENHMETAFILE GetEnhMetaFile(const char* file) {
  const GdiLock lock;
  if (!file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    SetLastError(2);  // file not found
    return 0;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The limit keeps the size within a UINT for the cast below.
  if (bytes.size() > 0x7FFFFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // An empty or foreign file is turned down there with ERROR_INVALID_DATA. The call takes GdiLock
  // a second time, so that lock has to allow nesting within a thread.
  return SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
}

HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE h, const char* file) {
  const GdiLock lock;
  EnhMetaFile* meta = MetaFiles().Find(h);
  if (!meta) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // The file is written before the new handle exists, so a failed write leaves no handle to
  // release; the target file has been emptied by then.
  if (file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(meta->bytes.data()), static_cast<std::streamsize>(meta->bytes.size()));
    if (!out) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  auto copy = std::make_unique<EnhMetaFile>(*meta);
  const HENHMETAFILE result = MetaFiles().Add(std::move(copy));
  if (!result) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return result;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE h) {
  const GdiLock lock;
  if (!MetaFiles().Remove(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// Copies as much of the header as the caller's buffer and the metafile both have, and returns that
// number of bytes. A null `header` asks for the size of the full structure instead, even if this
// metafile's header is shorter.
UINT GetEnhMetaFileHeader(HENHMETAFILE h, UINT size, ENHMETAHEADER* header) {
  const GdiLock lock;
  EnhMetaFile* meta = MetaFiles().Find(h);
  if (!meta) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  DWORD nSize;
  std::memcpy(&nSize, meta->bytes.data() + 4, 4);
  const UINT available = std::min<UINT>(static_cast<UINT>(sizeof(ENHMETAHEADER)), nSize);
  if (!header) return static_cast<UINT>(sizeof(ENHMETAHEADER));
  const UINT n = std::min(size, available);
  // Fields the metafile lacks read as 0: with an 88-byte header and a 108-byte buffer, 88 bytes
  // are copied and the last 20 stay zero. A buffer larger than the structure is left untouched
  // beyond it.
  std::memset(header, 0, std::min<std::size_t>(size, sizeof(ENHMETAHEADER)));
  std::memcpy(header, meta->bytes.data(), n);
  return n;
}

// A null `data` returns the total size, so callers can ask first and allocate. A buffer that is
// too small receives just the first `size` bytes, without an error.
UINT GetEnhMetaFileBits(HENHMETAFILE h, UINT size, BYTE* data) {
  const GdiLock lock;
  EnhMetaFile* meta = MetaFiles().Find(h);
  if (!meta) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const UINT total = static_cast<UINT>(meta->bytes.size());
  if (!data) return total;
  const UINT n = std::min(size, total);
  std::memcpy(data, meta->bytes.data(), n);
  return n;
}

}  // namespace ZelPlatform::Windows
