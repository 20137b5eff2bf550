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

namespace Windows::gdi {

namespace {
void AppendDib(std::vector<std::uint8_t>& record, std::size_t fields, const std::uint8_t* info, std::size_t infoBytes,
               const std::uint8_t* bits, std::size_t bitsBytes);
std::size_t ColourTableBytes(const BITMAPINFOHEADER& h, UINT usage);
}  // namespace

Recorder::Recorder() = default;

void Recorder::Emit(DWORD type, const void* payload, std::size_t bytes) {
  const std::size_t padded = (bytes + 3) / 4 * 4;
  const DWORD size = static_cast<DWORD>(8 + padded);
  const std::size_t at = body.size();
  body.resize(at + size, 0);
  std::memcpy(body.data() + at, &type, 4);
  std::memcpy(body.data() + at + 4, &size, 4);
  if (bytes) std::memcpy(body.data() + at + 8, payload, bytes);
  ++records;
}

void Recorder::EmitInts(DWORD type, std::initializer_list<std::int32_t> values) {
  std::vector<std::int32_t> v(values);
  Emit(type, v.data(), v.size() * 4);
}

void Recorder::AddBounds(const DcState& state, double left, double top, double right, double bottom) {
  const Affine t = DeviceTransform(state);
  double xs[4], ys[4];
  t.Apply(left, top, xs[0], ys[0]);
  t.Apply(right, top, xs[1], ys[1]);
  t.Apply(left, bottom, xs[2], ys[2]);
  t.Apply(right, bottom, xs[3], ys[3]);
  auto clampLong = [](double v) { return static_cast<LONG>(std::clamp(v, -1e9, 1e9)); };
  const LONG l = clampLong(std::floor(*std::min_element(xs, xs + 4)));
  const LONG tp = clampLong(std::floor(*std::min_element(ys, ys + 4)));
  const LONG r = clampLong(std::ceil(*std::max_element(xs, xs + 4)));
  const LONG b = clampLong(std::ceil(*std::max_element(ys, ys + 4)));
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

std::uint32_t Recorder::ObjectIndex(HGDIOBJ object) {
  for (int i = 0; i < 20; ++i)
    if (GetStockObject(i) == object && object != 0) return kStockBit | static_cast<std::uint32_t>(i);
  auto it = objects.find(object);
  if (it != objects.end()) return it->second;
  const std::uint32_t index = nextObject++;
  objects[object] = index;
  if (const Brush* b = Brushes().Find(object); b && !b->pattern.empty()) {
    // The pattern travels as a 24-bit DIB.
    BITMAPINFOHEADER info{40, b->patternWidth, b->patternHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const std::size_t stride = static_cast<std::size_t>(DibRowBytes(b->patternWidth, 24));
    std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(b->patternHeight), 0);
    for (int y = 0; y < b->patternHeight; ++y)
      for (int x = 0; x < b->patternWidth; ++x) {
        Bgrx c = b->pattern[static_cast<std::size_t>(y) * static_cast<std::size_t>(b->patternWidth) + static_cast<std::size_t>(x)];
        if (b->monoPattern) c = c ? 0xFFFFFF : 0;
        Store24(bits.data() + static_cast<std::size_t>(b->patternHeight - 1 - y) * stride + 3 * static_cast<std::size_t>(x), c);
      }
    std::vector<std::uint8_t> record(24, 0);
    std::memcpy(record.data(), &index, 4);
    AppendDib(record, 8, reinterpret_cast<const std::uint8_t*>(&info), sizeof info, bits.data(), bits.size());
    Emit(EMR_CREATEDIBPATTERNBRUSHPT, record.data(), record.size());
  } else if (b) {
    EmitInts(EMR_CREATEBRUSHINDIRECT, {static_cast<std::int32_t>(index), static_cast<std::int32_t>(b->log.lbStyle),
                                       static_cast<std::int32_t>(b->log.lbColor), b->log.lbHatch});
  } else if (const Pen* p = Pens().Find(object)) {
    EmitInts(EMR_CREATEPEN, {static_cast<std::int32_t>(index), static_cast<std::int32_t>(p->style),
                             p->log.lopnWidth.x, 0, static_cast<std::int32_t>(p->log.lopnColor)});
  } else if (const Font* f = Fonts().Find(object)) {
    std::uint8_t data[4 + 92] = {};
    std::memcpy(data, &index, 4);
    const LONG longs[5] = {f->log.lfHeight, f->log.lfWidth, f->log.lfEscapement, f->log.lfOrientation,
                           f->log.lfWeight};
    std::memcpy(data + 4, longs, 20);
    const BYTE bytes[8] = {f->log.lfItalic,      f->log.lfUnderline,   f->log.lfStrikeOut, f->log.lfCharSet,
                           f->log.lfOutPrecision, f->log.lfClipPrecision, f->log.lfQuality, f->log.lfPitchAndFamily};
    std::memcpy(data + 24, bytes, 8);
    for (int i = 0; i < LF_FACESIZE && f->log.lfFaceName[i]; ++i) {
      const char16_t c = static_cast<unsigned char>(f->log.lfFaceName[i]);
      std::memcpy(data + 32 + 2 * i, &c, 2);
    }
    Emit(EMR_EXTCREATEFONTINDIRECTW, data, sizeof data);
  } else if (const Palette* pal = Palettes().Find(object)) {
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

void PutInt(std::vector<std::uint8_t>& v, std::size_t at, std::int32_t x) { std::memcpy(v.data() + at, &x, 4); }

// Records a DIB (header and colour table, then rows) at the end of `record`, filling the four
// offset/size fields at `fields`.
void AppendDib(std::vector<std::uint8_t>& record, std::size_t fields, const std::uint8_t* info, std::size_t infoBytes,
               const std::uint8_t* bits, std::size_t bitsBytes) {
  const std::size_t offInfo = record.size() + 8;  // offsets count from the record start
  record.insert(record.end(), info, info + infoBytes);
  record.resize((record.size() + 3) / 4 * 4, 0);
  const std::size_t offBits = record.size() + 8;
  record.insert(record.end(), bits, bits + bitsBytes);
  record.resize((record.size() + 3) / 4 * 4, 0);
  PutInt(record, fields, static_cast<std::int32_t>(offInfo));
  PutInt(record, fields + 4, static_cast<std::int32_t>(infoBytes));
  PutInt(record, fields + 8, static_cast<std::int32_t>(offBits));
  PutInt(record, fields + 12, static_cast<std::int32_t>(bitsBytes));
}

std::size_t ColourTableBytes(const BITMAPINFOHEADER& h, UINT usage) {
  if (h.biCompression == BI_BITFIELDS) return 12;
  if (h.biBitCount > 8) return 0;
  const std::size_t full = std::size_t{1} << h.biBitCount;
  const std::size_t used = h.biClrUsed == 0 ? full : std::min<std::size_t>(h.biClrUsed, full);
  return used * (usage == DIB_PAL_COLORS ? 2 : 4);
}

}  // namespace

void RecordBlt(DeviceContext& dest, int x, int y, int width, int height, DeviceContext* src, int xSrc, int ySrc,
               int srcWidth, int srcHeight, DWORD rop, bool stretch) {
  Recorder& rec = *dest.recorder;
  rec.AddBounds(dest.state, x, y, static_cast<double>(x) + width - 1, static_cast<double>(y) + height - 1);
  std::vector<std::uint8_t> record(stretch ? 100 : 92, 0);
  PutInt(record, 0, x);
  PutInt(record, 4, y);
  PutInt(record, 8, Saturate(static_cast<std::int64_t>(x) + width - 1));
  PutInt(record, 12, Saturate(static_cast<std::int64_t>(y) + height - 1));
  PutInt(record, 16, x);
  PutInt(record, 20, y);
  PutInt(record, 24, width);
  PutInt(record, 28, height);
  PutInt(record, 32, static_cast<std::int32_t>(rop));
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  std::memcpy(record.data() + 44, identity, 24);
  if (stretch) {
    PutInt(record, 92, srcWidth);
    PutInt(record, 96, srcHeight);
  }
  Bitmap* source = src ? TargetBitmap(*src) : nullptr;
  if (source) {
    // The source rectangle travels as a 24-bit DIB of its own.
    const std::int64_t sw = std::llabs(stretch ? srcWidth : width), sh = std::llabs(stretch ? srcHeight : height);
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
        if (px >= 0 && py >= 0 && px < source->width && py < source->height) c = codec.Decode(GetPixelValue(*source, px, py));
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
      PutInt(record, 92, w);
      PutInt(record, 96, h);
    }
  }
  rec.Emit(stretch ? EMR_STRETCHBLT : EMR_BITBLT, record.data(), record.size());
}

void RecordStretchDIBits(DeviceContext& dest, int x, int y, int width, int height, int xSrc, int ySrc,
                         int srcWidth, int srcHeight, const BITMAPINFO* info, const void* bits, UINT usage,
                         DWORD rop) {
  Recorder& rec = *dest.recorder;
  rec.AddBounds(dest.state, x, y, static_cast<double>(x) + width - 1, static_cast<double>(y) + height - 1);
  std::vector<std::uint8_t> record(72, 0);
  PutInt(record, 0, x);
  PutInt(record, 4, y);
  PutInt(record, 8, Saturate(static_cast<std::int64_t>(x) + width - 1));
  PutInt(record, 12, Saturate(static_cast<std::int64_t>(y) + height - 1));
  PutInt(record, 16, x);
  PutInt(record, 20, y);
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
  const std::size_t rows = static_cast<std::size_t>(h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight);
  const std::size_t bitsBytes = static_cast<std::size_t>(DibRowBytes(h.biWidth, h.biBitCount)) * rows;
  AppendDib(record, 40, reinterpret_cast<const std::uint8_t*>(info), infoBytes, static_cast<const std::uint8_t*>(bits),
            bitsBytes);
  rec.Emit(EMR_STRETCHDIBITS, record.data(), record.size());
}

namespace {

// ---- Playback ----------------------------------------------------------------------------------

// A bounds-checked view of one record's parameters.
class Params {
 public:
  Params(const std::uint8_t* record, std::size_t size) : FRecord(record), FSize(size) {}
  bool Has(std::size_t offset, std::size_t bytes) const { return offset <= FSize && bytes <= FSize - offset; }
  // Reads at an offset from the record start (parameters begin at 8).
  std::int32_t Int(std::size_t offset) const {
    std::int32_t v = 0;
    if (Has(offset, 4)) std::memcpy(&v, FRecord + offset, 4);
    return v;
  }
  float Float(std::size_t offset) const {
    float v = 0;
    if (Has(offset, 4)) std::memcpy(&v, FRecord + offset, 4);
    return std::isfinite(v) ? v : 0.0f;
  }
  std::int16_t Short(std::size_t offset) const {
    std::int16_t v = 0;
    if (Has(offset, 2)) std::memcpy(&v, FRecord + offset, 2);
    return v;
  }
  const std::uint8_t* At(std::size_t offset) const { return FRecord + offset; }
  std::size_t Size() const { return FSize; }

 private:
  const std::uint8_t* FRecord;
  std::size_t FSize;
};

struct Player {
  HDC hdc;
  DeviceContext* dc;
  std::vector<HGDIOBJ> objects;
  bool inPath = false;
  DevicePath path;
  std::optional<RECT> originalClip;
  std::size_t baseDepth = 0;          // saved states the caller had
  std::vector<HGDIOBJ> pending;      // deleted by the records while a saved state still held them

  Affine T() const { return DeviceTransform(dc->state); }

  HGDIOBJ Object(std::uint32_t index) const {
    if (index & kStockBit) return GetStockObject(static_cast<int>(index & 0x7FFFFFFF));
    return index < objects.size() ? objects[index] : 0;
  }
  void Store(std::uint32_t index, HGDIOBJ object) {
    if (index == 0 || index >= objects.size()) {
      if (object) DeleteObject(object);
      return;
    }
    if (objects[index]) Release(index);
    objects[index] = object;
  }
  void Release(std::uint32_t index) {
    const HGDIOBJ object = objects[index];
    if (!object) return;
    // An object still selected gives way to the stock object of its kind first.
    if (dc->state.brush == object) SelectObject(hdc, GetStockObject(WHITE_BRUSH));
    if (dc->state.pen == object) SelectObject(hdc, GetStockObject(BLACK_PEN));
    if (dc->state.font == object) SelectObject(hdc, GetStockObject(SYSTEM_FONT));
    if (dc->state.palette == object) SelectPalette(hdc, GetStockObject(DEFAULT_PALETTE), FALSE);
    if (!DeleteObject(object)) pending.push_back(object);
    objects[index] = 0;
  }

  void AddFigure(PathFigure f) {
    if (!path.figures.empty() && !path.figures.back().closed && !f.points.empty() &&
        !path.figures.back().points.empty()) {
      // A figure that starts where the last one ended continues it.
      const auto& last = path.figures.back().points.back();
      if (std::fabs(last[0] - f.points[0][0]) < 1e-9 && std::fabs(last[1] - f.points[0][1]) < 1e-9 && !f.closed) {
        auto& g = path.figures.back();
        g.points.insert(g.points.end(), f.points.begin() + 1, f.points.end());
        g.kinds.insert(g.kinds.end(), f.kinds.begin() + 1, f.kinds.end());
        return;
      }
    }
    path.figures.push_back(std::move(f));
  }

  // Draws a figure given in logical coordinates, or adds it to the path under construction.
  void Draw(const std::vector<POINT>& points, std::vector<std::uint8_t> kinds, bool closed, bool fill) {
    PathFigure f;
    f.closed = closed;
    const Affine t = T();
    for (const POINT& p : points) {
      double x, y;
      t.Apply(p.x, p.y, x, y);
      f.points.push_back({x, y});
    }
    f.kinds = std::move(kinds);
    f.kinds.resize(f.points.size(), 0);
    if (inPath) {
      AddFigure(std::move(f));
      return;
    }
    DevicePath one;
    one.figures.push_back(std::move(f));
    FillPath(*dc, one, fill, true);
  }
};

// Reads `count` points, 16 or 32 bits each, at `offset`; false when they do not fit the record.
bool ReadPoints(const Params& p, std::size_t offset, std::uint64_t count, bool small, std::vector<POINT>& out) {
  const std::uint64_t bytes = count * (small ? 4 : 8);
  if (bytes > p.Size() || !p.Has(offset, static_cast<std::size_t>(bytes))) return false;
  out.clear();
  out.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t at = offset + static_cast<std::size_t>(i) * (small ? 4 : 8);
    if (small) out.push_back(POINT{p.Short(at), p.Short(at + 2)});
    else out.push_back(POINT{p.Int(at), p.Int(at + 4)});
  }
  return true;
}

// A DIB inside a record, copied out to aligned memory; false when it does not fit the record.
bool ReadDib(const Params& p, std::uint32_t offInfo, std::uint32_t cbInfo, std::uint32_t offBits, std::uint32_t cbBits,
             UINT usage, std::vector<std::uint32_t>& info, std::vector<std::uint8_t>& bits) {
  if (cbInfo < sizeof(BITMAPINFOHEADER) || !p.Has(offInfo, cbInfo) || !p.Has(offBits, cbBits)) return false;
  info.assign((cbInfo + 3) / 4 + 3, 0);
  std::memcpy(info.data(), p.At(offInfo), cbInfo);
  BITMAPINFOHEADER h;
  std::memcpy(&h, info.data(), sizeof h);
  if (h.biSize < sizeof h || h.biSize > cbInfo) return false;
  if (h.biSize + ColourTableBytes(h, usage) > cbInfo) return false;
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN || h.biBitCount == 0 || h.biBitCount > 32) return false;
  const std::uint64_t rows = static_cast<std::uint64_t>(h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight);
  const std::optional<std::uint64_t> need = PixelBlockBytes(h.biWidth, static_cast<std::int64_t>(rows), h.biBitCount);
  if (!need || *need > cbBits) return false;
  bits.assign(p.At(offBits), p.At(offBits) + *need);
  return true;
}

std::string FaceName(const Params& p, std::size_t offset) {
  std::string face;
  for (int i = 0; i < LF_FACESIZE - 1; ++i) {
    const auto c = static_cast<std::uint16_t>(p.Short(offset + 2 * static_cast<std::size_t>(i)));
    if (c == 0) break;
    face += c < 128 ? static_cast<char>(c) : '?';
  }
  return face;
}

enum class Step { Next, Stop, Malformed };

Step PlayRecord(Player& pl, DWORD type, const Params& p) {
  const HDC hdc = pl.hdc;
  auto need = [&](std::size_t bytes) { return p.Size() >= 8 + bytes; };
  switch (type) {
    case EMR_EOF: return Step::Stop;
    case EMR_HEADER: return Step::Next;
    case EMR_SETWINDOWEXTEX:
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTEXTEX:
    case EMR_SETVIEWPORTORGEX:
    case EMR_SETBRUSHORGEX:
    case EMR_MOVETOEX:
    case EMR_LINETO: {
      if (!need(8)) return Step::Malformed;
      const int x = p.Int(8), y = p.Int(12);
      if (type == EMR_SETWINDOWEXTEX) SetWindowExtEx(hdc, x, y, nullptr);
      else if (type == EMR_SETWINDOWORGEX) SetWindowOrgEx(hdc, x, y, nullptr);
      else if (type == EMR_SETVIEWPORTEXTEX) SetViewportExtEx(hdc, x, y, nullptr);
      else if (type == EMR_SETVIEWPORTORGEX) SetViewportOrgEx(hdc, x, y, nullptr);
      else if (type == EMR_SETBRUSHORGEX) SetBrushOrgEx(hdc, x, y, nullptr);
      else if (type == EMR_MOVETOEX) {
        MoveToEx(hdc, x, y, nullptr);
        if (pl.inPath) {
          PathFigure f;
          double dx, dy;
          pl.T().Apply(x, y, dx, dy);
          f.points.push_back({dx, dy});
          f.kinds.push_back(0);
          pl.path.figures.push_back(std::move(f));
        }
      } else {
        const POINT from = pl.dc->state.current;
        pl.dc->state.current = POINT{x, y};
        pl.Draw({from, POINT{x, y}}, {}, false, false);
      }
      return Step::Next;
    }
    case EMR_SETMAPMODE:
    case EMR_SETBKMODE:
    case EMR_SETPOLYFILLMODE:
    case EMR_SETSTRETCHBLTMODE:
    case EMR_SETTEXTALIGN:
    case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR:
    case EMR_SETROP2:
    case EMR_SETICMMODE:
    case EMR_SETMITERLIMIT:
    case EMR_SETLAYOUT:
    case EMR_SELECTOBJECT:
    case EMR_DELETEOBJECT:
    case EMR_SELECTPALETTE:
    case EMR_RESTOREDC: {
      if (!need(4)) return Step::Malformed;
      const std::int32_t v = p.Int(8);
      switch (type) {
        case EMR_SETMAPMODE: SetMapMode(hdc, v); break;
        case EMR_SETBKMODE: SetBkMode(hdc, v); break;
        case EMR_SETPOLYFILLMODE: SetPolyFillMode(hdc, v); break;
        case EMR_SETSTRETCHBLTMODE: SetStretchBltMode(hdc, v); break;
        case EMR_SETTEXTALIGN: SetTextAlign(hdc, static_cast<UINT>(v)); break;
        case EMR_SETTEXTCOLOR: SetTextColor(hdc, static_cast<COLORREF>(v) & 0x03FFFFFF); break;
        case EMR_SETBKCOLOR: SetBkColor(hdc, static_cast<COLORREF>(v) & 0x03FFFFFF); break;
        case EMR_SELECTOBJECT:
          if (const HGDIOBJ o = pl.Object(static_cast<std::uint32_t>(v))) {
            if (Palettes().Find(o)) SelectPalette(hdc, o, FALSE);
            else SelectObject(hdc, o);
          }
          break;
        case EMR_SELECTPALETTE:
          if (const HGDIOBJ o = pl.Object(static_cast<std::uint32_t>(v)); o && Palettes().Find(o))
            SelectPalette(hdc, o, FALSE);
          break;
        case EMR_DELETEOBJECT:
          if (static_cast<std::uint32_t>(v) < pl.objects.size()) pl.Release(static_cast<std::uint32_t>(v));
          break;
        case EMR_RESTOREDC: {
          // Levels count from the metafile's own saves; the caller's saved states are out of reach.
          const std::int64_t depth = static_cast<std::int64_t>(pl.dc->saved.size());
          const std::int64_t target = v < 0 ? depth + v + 1 : static_cast<std::int64_t>(pl.baseDepth) + v;
          if (target > static_cast<std::int64_t>(pl.baseDepth) && target <= depth)
            RestoreDC(hdc, static_cast<int>(target - depth - 1));
          break;
        }
        default: break;
      }
      return Step::Next;
    }
    case EMR_SAVEDC: SaveDC(hdc); return Step::Next;
    case EMR_REALIZEPALETTE: RealizePalette(hdc); return Step::Next;
    case EMR_SETWORLDTRANSFORM:
    case EMR_MODIFYWORLDTRANSFORM: {
      if (!need(type == EMR_SETWORLDTRANSFORM ? 24 : 28)) return Step::Malformed;
      const XFORM x{p.Float(8), p.Float(12), p.Float(16), p.Float(20), p.Float(24), p.Float(28)};
      if (type == EMR_SETWORLDTRANSFORM) SetWorldTransform(hdc, &x);
      else ModifyWorldTransform(hdc, &x, static_cast<DWORD>(p.Int(32)));
      return Step::Next;
    }
    case EMR_INTERSECTCLIPRECT:
      if (!need(16)) return Step::Malformed;
      IntersectClipRect(hdc, p.Int(8), p.Int(12), p.Int(16), p.Int(20));
      return Step::Next;
    case EMR_EXTSELECTCLIPRGN:
      if (!need(8)) return Step::Malformed;
    {
      constexpr int kRgnAnd = 1, kRgnCopy = 5;
      const auto bytes = static_cast<std::uint32_t>(p.Int(8));
      const int mode = p.Int(12);
      if (mode == kRgnCopy && bytes == 0) {
        pl.dc->state.clip = pl.originalClip;  // no region: the whole surface again
        return Step::Next;
      }
      if ((mode != kRgnCopy && mode != kRgnAnd) || bytes < 32) return Step::Next;
      if (!p.Has(16, bytes)) return Step::Malformed;
      // The region's bounding rectangle, in reference pixels, stands for the region.
      double x0, y0, x1, y1;
      pl.dc->state.playback.Apply(p.Int(32), p.Int(36), x0, y0);
      pl.dc->state.playback.Apply(p.Int(40), p.Int(44), x1, y1);
      auto edge = [](double v) { return static_cast<LONG>(std::lround(std::clamp(v, -1e9, 1e9))); };
      RECT r{edge(std::min(x0, x1)), edge(std::min(y0, y1)), edge(std::max(x0, x1)), edge(std::max(y0, y1))};
      const std::optional<RECT> base = mode == kRgnCopy ? pl.originalClip : pl.dc->state.clip;
      if (base) {
        r = RECT{std::max(r.left, base->left), std::max(r.top, base->top), std::min(r.right, base->right),
                 std::min(r.bottom, base->bottom)};
      }
      pl.dc->state.clip = r;
      return Step::Next;
    }
    case EMR_CREATEPEN: {
      if (!need(20)) return Step::Malformed;
      pl.Store(static_cast<std::uint32_t>(p.Int(8)),
               CreatePen(p.Int(12) & 0x0000FF0F, p.Int(16), static_cast<COLORREF>(p.Int(24)) & 0x03FFFFFF));
      return Step::Next;
    }
    case EMR_EXTCREATEPEN: {
      if (!need(44)) return Step::Malformed;
      const int style = p.Int(28) & 0x0000FF0F;
      const int brushStyle = p.Int(36);
      const COLORREF colour = static_cast<COLORREF>(p.Int(40)) & 0x03FFFFFF;
      pl.Store(static_cast<std::uint32_t>(p.Int(8)),
               CreatePen(brushStyle == static_cast<int>(BS_NULL) ? static_cast<int>(PS_NULL) : style, p.Int(32), colour));
      return Step::Next;
    }
    case EMR_CREATEBRUSHINDIRECT: {
      if (!need(16)) return Step::Malformed;
      LOGBRUSH log{static_cast<UINT>(p.Int(12)), static_cast<COLORREF>(p.Int(16)) & 0x03FFFFFF, p.Int(20)};
      if (log.lbStyle != BS_SOLID && log.lbStyle != BS_NULL && log.lbStyle != BS_HATCHED) log.lbStyle = BS_SOLID;
      if (log.lbStyle == BS_HATCHED) log.lbHatch = std::clamp<LONG>(log.lbHatch, 0, 5);
      pl.Store(static_cast<std::uint32_t>(p.Int(8)), CreateBrushIndirect(&log));
      return Step::Next;
    }
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: {
      if (!need(24)) return Step::Malformed;
      const auto usage = static_cast<UINT>(p.Int(12)) == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS;
      std::vector<std::uint32_t> info;
      std::vector<std::uint8_t> bits;
      if (!ReadDib(p, static_cast<std::uint32_t>(p.Int(16)), static_cast<std::uint32_t>(p.Int(20)),
                   static_cast<std::uint32_t>(p.Int(24)), static_cast<std::uint32_t>(p.Int(28)), usage, info, bits))
        return Step::Malformed;
      // A packed DIB: header, colour table, rows.
      BITMAPINFOHEADER h;
      std::memcpy(&h, info.data(), sizeof h);
      const std::size_t head = h.biSize + ColourTableBytes(h, usage);
      std::vector<std::uint32_t> packed((head + bits.size() + 3) / 4 + 1, 0);
      std::memcpy(packed.data(), info.data(), head);
      std::memcpy(reinterpret_cast<std::uint8_t*>(packed.data()) + head, bits.data(), bits.size());
      HBRUSH brush = CreateDIBPatternBrushPt(packed.data(), usage);
      if (!brush) brush = CreateSolidBrush(RGB(128, 128, 128));
      pl.Store(static_cast<std::uint32_t>(p.Int(8)), brush);
      return Step::Next;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
      if (!need(4 + 92)) return Step::Malformed;
      LOGFONT log{};
      log.lfHeight = p.Int(12);
      log.lfWidth = p.Int(16);
      log.lfEscapement = p.Int(20);
      log.lfOrientation = p.Int(24);
      log.lfWeight = p.Int(28);
      const std::uint8_t* b = p.At(32);
      log.lfItalic = b[0];
      log.lfUnderline = b[1];
      log.lfStrikeOut = b[2];
      log.lfCharSet = b[3];
      log.lfOutPrecision = b[4];
      log.lfClipPrecision = b[5];
      log.lfQuality = b[6];
      log.lfPitchAndFamily = b[7];
      const std::string face = FaceName(p, 40);
      std::memcpy(log.lfFaceName, face.c_str(), face.size() + 1);
      pl.Store(static_cast<std::uint32_t>(p.Int(8)), CreateFontIndirect(&log));
      return Step::Next;
    }
    case EMR_CREATEPALETTE: {
      if (!need(8)) return Step::Malformed;
      const std::uint32_t count = static_cast<std::uint16_t>(p.Short(14));
      if (!p.Has(16, static_cast<std::size_t>(count) * 4)) return Step::Malformed;
      if (count == 0) return Step::Next;
      std::vector<std::uint8_t> block(4 + 4 * static_cast<std::size_t>(count));
      const WORD head[2] = {0x300, static_cast<WORD>(count)};
      std::memcpy(block.data(), head, 4);
      std::memcpy(block.data() + 4, p.At(16), 4 * static_cast<std::size_t>(count));
      std::vector<std::uint32_t> aligned((block.size() + 3) / 4);
      std::memcpy(aligned.data(), block.data(), block.size());
      pl.Store(static_cast<std::uint32_t>(p.Int(8)), CreatePalette(reinterpret_cast<const LOGPALETTE*>(aligned.data())));
      return Step::Next;
    }
    case EMR_ROUNDRECT:
      if (!need(24)) return Step::Malformed;
      if (!pl.inPath) {
        RoundRect(hdc, p.Int(8), p.Int(12), p.Int(16), p.Int(20), p.Int(24), p.Int(28));
        return Step::Next;
      }
      [[fallthrough]];
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
      if (type != EMR_ROUNDRECT) {
        if (!need(32)) return Step::Malformed;
        const int a[8] = {p.Int(8), p.Int(12), p.Int(16), p.Int(20), p.Int(24), p.Int(28), p.Int(32), p.Int(36)};
        if (!pl.inPath) {
          if (type == EMR_ARC) Arc(hdc, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
          else if (type == EMR_PIE) Pie(hdc, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
          else Chord(hdc, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
          return Step::Next;
        }
      }
      [[fallthrough]];
    case EMR_RECTANGLE:
    case EMR_ELLIPSE: {
      if (!need(16)) return Step::Malformed;
      const int l = p.Int(8), t = p.Int(12), r = p.Int(16), b = p.Int(20);
      if (pl.inPath) {
        if (type == EMR_ELLIPSE) {
          // Approximated by its box's inscribed polygon of Bezier arcs.
          const double cx = (static_cast<double>(l) + r) / 2, cy = (static_cast<double>(t) + b) / 2;
          const double rx = (static_cast<double>(r) - l) / 2, ry = (static_cast<double>(b) - t) / 2;
          std::vector<POINT> pts;
          for (int i = 0; i <= 32; ++i) {
            const double a = i * M_PI / 16;
            pts.push_back(POINT{static_cast<LONG>(std::lround(cx + rx * std::cos(a))),
                                static_cast<LONG>(std::lround(cy + ry * std::sin(a)))});
          }
          pl.Draw(pts, {}, true, true);
        } else {
          pl.Draw({POINT{l, t}, POINT{r, t}, POINT{r, b}, POINT{l, b}}, {}, true, true);
        }
      } else if (type == EMR_ELLIPSE) {
        Ellipse(hdc, l, t, r, b);
      } else {
        Rectangle(hdc, l, t, r, b);
      }
      return Step::Next;
    }
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIER:
    case EMR_POLYLINETO:
    case EMR_POLYBEZIERTO:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIER16:
    case EMR_POLYLINETO16:
    case EMR_POLYBEZIERTO16: {
      if (!need(20)) return Step::Malformed;
      const bool small = type >= EMR_POLYBEZIER16;
      const auto count = static_cast<std::uint32_t>(p.Int(24));
      std::vector<POINT> pts;
      if (!ReadPoints(p, 28, count, small, pts)) return Step::Malformed;
      const bool to = type == EMR_POLYLINETO || type == EMR_POLYBEZIERTO || type == EMR_POLYLINETO16 ||
                      type == EMR_POLYBEZIERTO16;
      const bool bezier = type == EMR_POLYBEZIER || type == EMR_POLYBEZIERTO || type == EMR_POLYBEZIER16 ||
                          type == EMR_POLYBEZIERTO16;
      const bool polygon = type == EMR_POLYGON || type == EMR_POLYGON16;
      if (pts.empty()) return Step::Next;
      if (to) pts.insert(pts.begin(), pl.dc->state.current);
      std::vector<std::uint8_t> kinds(pts.size(), 0);
      if (bezier) {
        for (std::size_t i = 1; i + 2 < pts.size(); i += 3) kinds[i] = 1;
      }
      if (to) pl.dc->state.current = pts.back();
      if (pts.size() >= 2 || pl.inPath) pl.Draw(pts, kinds, polygon, polygon);
      return Step::Next;
    }
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON16:
    case EMR_POLYPOLYLINE16: {
      if (!need(24)) return Step::Malformed;
      const bool small = type == EMR_POLYPOLYGON16 || type == EMR_POLYPOLYLINE16;
      const bool polygon = type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16;
      const auto polys = static_cast<std::uint32_t>(p.Int(24));
      const auto total = static_cast<std::uint32_t>(p.Int(28));
      if (!p.Has(32, static_cast<std::size_t>(polys) * 4) || static_cast<std::uint64_t>(polys) * 4 > p.Size())
        return Step::Malformed;
      std::vector<POINT> pts;
      const std::size_t pointsAt = 32 + static_cast<std::size_t>(polys) * 4;
      if (!ReadPoints(p, pointsAt, total, small, pts)) return Step::Malformed;
      std::uint64_t used = 0;
      DevicePath all;
      const Affine t = pl.T();
      for (std::uint32_t i = 0; i < polys; ++i) {
        const auto n = static_cast<std::uint32_t>(p.Int(32 + 4 * static_cast<std::size_t>(i)));
        if (used + n > pts.size()) return Step::Malformed;
        PathFigure f;
        f.closed = polygon;
        for (std::uint32_t k = 0; k < n; ++k) {
          double x, y;
          t.Apply(pts[static_cast<std::size_t>(used + k)].x, pts[static_cast<std::size_t>(used + k)].y, x, y);
          f.points.push_back({x, y});
          f.kinds.push_back(0);
        }
        used += n;
        if (pl.inPath) pl.path.figures.push_back(f);
        else all.figures.push_back(std::move(f));
      }
      if (!pl.inPath) FillPath(*pl.dc, all, polygon, true);
      return Step::Next;
    }
    case EMR_BEGINPATH:
      pl.inPath = true;
      pl.path = DevicePath{};
      return Step::Next;
    case EMR_ENDPATH: pl.inPath = false; return Step::Next;
    case EMR_ABORTPATH:
      pl.inPath = false;
      pl.path = DevicePath{};
      return Step::Next;
    case EMR_CLOSEFIGURE:
      if (!pl.path.figures.empty()) pl.path.figures.back().closed = true;
      return Step::Next;
    case EMR_SELECTCLIPPATH: {
      if (!need(4)) return Step::Malformed;
      // The path's bounding rectangle stands for the path.
      const int mode = p.Int(8);
      DevicePath path = std::move(pl.path);
      pl.path = DevicePath{};
      pl.inPath = false;
      if (mode != 1 && mode != 5) return Step::Next;  // only RGN_AND and RGN_COPY
      double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
      for (const PathFigure& f : path.figures)
        for (const auto& q : f.points) {
          x0 = std::min(x0, q[0]);
          y0 = std::min(y0, q[1]);
          x1 = std::max(x1, q[0]);
          y1 = std::max(y1, q[1]);
        }
      if (x0 > x1) return Step::Next;
      auto edge = [](double v) { return static_cast<LONG>(std::lround(std::clamp(v, -1e9, 1e9))); };
      RECT r{edge(x0), edge(y0), edge(x1), edge(y1)};
      const std::optional<RECT> base = mode == 5 ? pl.originalClip : pl.dc->state.clip;
      if (base) {
        r = RECT{std::max(r.left, base->left), std::max(r.top, base->top), std::min(r.right, base->right),
                 std::min(r.bottom, base->bottom)};
      }
      pl.dc->state.clip = r;
      return Step::Next;
    }
    case EMR_FILLPATH:
    case EMR_STROKEPATH:
    case EMR_STROKEANDFILLPATH: {
      DevicePath path = std::move(pl.path);
      pl.path = DevicePath{};
      pl.inPath = false;
      if (type == EMR_FILLPATH) {
        for (PathFigure& f : path.figures) f.closed = true;
      }
      FillPath(*pl.dc, path, type != EMR_STROKEPATH, type != EMR_FILLPATH);
      return Step::Next;
    }
    case EMR_SETPIXELV:
      if (!need(12)) return Step::Malformed;
      SetPixel(hdc, p.Int(8), p.Int(12), static_cast<COLORREF>(p.Int(16)) & 0x03FFFFFF);
      return Step::Next;
    case EMR_EXTTEXTOUTW:
    case EMR_EXTTEXTOUTA: {
      if (!need(68)) return Step::Malformed;
      const int x = p.Int(36), y = p.Int(40);
      const auto chars = static_cast<std::uint32_t>(p.Int(44));
      const auto offString = static_cast<std::uint32_t>(p.Int(48));
      const auto options = static_cast<UINT>(p.Int(52));
      const RECT rect{p.Int(56), p.Int(60), p.Int(64), p.Int(68)};
      const auto offDx = static_cast<std::uint32_t>(p.Int(72));
      const bool wide = type == EMR_EXTTEXTOUTW;
      if (chars > p.Size() || !p.Has(offString, static_cast<std::size_t>(chars) * (wide ? 2 : 1))) return Step::Malformed;
      std::vector<char16_t> text(chars);
      for (std::uint32_t i = 0; i < chars; ++i)
        text[i] = wide ? static_cast<char16_t>(static_cast<std::uint16_t>(p.Short(offString + 2 * static_cast<std::size_t>(i))))
                       : static_cast<char16_t>(p.At(offString)[i]);
      std::vector<int> dx;
      if (offDx != 0 && p.Has(offDx, static_cast<std::size_t>(chars) * 4)) {
        for (std::uint32_t i = 0; i < chars; ++i) dx.push_back(p.Int(offDx + 4 * static_cast<std::size_t>(i)));
      }
      ExtTextOutW(hdc, x, y, options & (ETO_OPAQUE | ETO_CLIPPED), &rect, text.data(), chars,
                  dx.empty() ? nullptr : dx.data());
      return Step::Next;
    }
    case EMR_BITBLT:
    case EMR_STRETCHBLT: {
      const bool stretch = type == EMR_STRETCHBLT;
      if (!need(stretch ? 100 : 92)) return Step::Malformed;
      const int x = p.Int(24), y = p.Int(28), cx = p.Int(32), cy = p.Int(36);
      const auto rop = static_cast<DWORD>(p.Int(40));
      const int xs = p.Int(44), ys = p.Int(48);
      const auto usage = static_cast<UINT>(p.Int(80));
      const auto offBmi = static_cast<std::uint32_t>(p.Int(84)), cbBmi = static_cast<std::uint32_t>(p.Int(88));
      const auto offBits = static_cast<std::uint32_t>(p.Int(92)), cbBits = static_cast<std::uint32_t>(p.Int(96));
      const int cxs = stretch ? p.Int(100) : cx, cys = stretch ? p.Int(104) : cy;
      if (cbBmi == 0) {
        PatBlt(hdc, x, y, cx, cy, rop);
        return Step::Next;
      }
      std::vector<std::uint32_t> info;
      std::vector<std::uint8_t> bits;
      if (!ReadDib(p, offBmi, cbBmi, offBits, cbBits, usage, info, bits)) return Step::Malformed;
      const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
      // Source coordinates here count from the top of the bitmap.
      const LONG h = bmi->bmiHeader.biHeight < 0 ? -bmi->bmiHeader.biHeight : bmi->bmiHeader.biHeight;
      const int sy = bmi->bmiHeader.biHeight > 0 ? ClampCoord(static_cast<std::int64_t>(h) - ys - cys) : ys;
      StretchDIBits(hdc, x, y, cx, cy, xs, sy, cxs, cys, bits.data(), bmi, usage == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS,
                    rop);
      return Step::Next;
    }
    case EMR_STRETCHDIBITS: {
      if (!need(72)) return Step::Malformed;
      const int x = p.Int(24), y = p.Int(28), xs = p.Int(32), ys = p.Int(36), cxs = p.Int(40), cys = p.Int(44);
      const auto offBmi = static_cast<std::uint32_t>(p.Int(48)), cbBmi = static_cast<std::uint32_t>(p.Int(52));
      const auto offBits = static_cast<std::uint32_t>(p.Int(56)), cbBits = static_cast<std::uint32_t>(p.Int(60));
      const auto usage = static_cast<UINT>(p.Int(64));
      const auto rop = static_cast<DWORD>(p.Int(68));
      const int cx = p.Int(72), cy = p.Int(76);
      if (cbBmi == 0) {
        PatBlt(hdc, x, y, cx, cy, rop);
        return Step::Next;
      }
      std::vector<std::uint32_t> info;
      std::vector<std::uint8_t> bits;
      if (!ReadDib(p, offBmi, cbBmi, offBits, cbBits, usage, info, bits)) return Step::Malformed;
      StretchDIBits(hdc, x, y, cx, cy, xs, ys, cxs, cys, bits.data(), reinterpret_cast<const BITMAPINFO*>(info.data()),
                    usage == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS, rop);
      return Step::Next;
    }
    default: return Step::Next;  // records that do not draw, or that are not handled, are skipped
  }
}

constexpr std::size_t kMinHeader = 88;

bool ValidHeader(const std::uint8_t* data, std::size_t size) {
  if (!data || size < kMinHeader) return false;
  DWORD type, nSize, signature;
  std::memcpy(&type, data, 4);
  std::memcpy(&nSize, data + 4, 4);
  std::memcpy(&signature, data + 40, 4);
  return type == EMR_HEADER && signature == ENHMETA_SIGNATURE && nSize >= kMinHeader && nSize <= size &&
         nSize % 4 == 0;
}

}  // namespace

}  // namespace Windows::gdi

namespace Windows {

using namespace gdi;

HDC CreateEnhMetaFile(HDC reference, const char* file, const RECT* frame, const char* description) {
  if (reference != 0 && !FindDC(reference)) return 0;
  auto recorder = std::make_unique<Recorder>();
  if (file) {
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

HENHMETAFILE CloseEnhMetaFile(HDC h) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  if (dc->kind != DcKind::Metafile || !dc->recorder) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  Recorder& rec = *dc->recorder;
  const std::uint32_t eof[3] = {0, 16, 20};
  rec.Emit(EMR_EOF, eof, sizeof eof);

  const LONG devX = DeviceCaps(HORZRES), devY = DeviceCaps(VERTRES);
  const LONG mmX = DeviceCaps(HORZSIZE), mmY = DeviceCaps(VERTSIZE);
  ENHMETAHEADER header{};
  header.iType = EMR_HEADER;
  const std::size_t descriptionBytes = (rec.description.size() * 2 + 3) / 4 * 4;
  header.nSize = static_cast<DWORD>(sizeof(ENHMETAHEADER) + descriptionBytes);
  header.rclBounds = rec.haveBounds ? rec.bounds : RECTL{0, 0, -1, -1};
  if (rec.frameGiven) {
    header.rclFrame = rec.frame;
  } else if (rec.haveBounds) {
    // The frame covers the pixels drawn.
    header.rclFrame.left = static_cast<LONG>(std::lround(rec.bounds.left * 100.0 * mmX / devX));
    header.rclFrame.top = static_cast<LONG>(std::lround(rec.bounds.top * 100.0 * mmY / devY));
    header.rclFrame.right = static_cast<LONG>(std::lround((rec.bounds.right + 1) * 100.0 * mmX / devX));
    header.rclFrame.bottom = static_cast<LONG>(std::lround((rec.bounds.bottom + 1) * 100.0 * mmY / devY));
  }
  header.dSignature = ENHMETA_SIGNATURE;
  header.nVersion = 0x10000;
  header.nBytes = static_cast<DWORD>(header.nSize + rec.body.size());
  header.nRecords = rec.records + 1;
  header.nHandles = static_cast<WORD>(std::min<std::uint32_t>(rec.nextObject, 0xFFFF));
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
  const std::string file = rec.fileName;
  DeleteDC(h);
  if (!file.empty()) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(meta->bytes.data()), static_cast<std::streamsize>(meta->bytes.size()));
    if (!out) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  const HENHMETAFILE result = MetaFiles().Add(std::move(meta));
  if (!result) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return result;
}

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) {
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
  if (bytes.size() > 0x7FFFFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  return SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
}

HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE h, const char* file) {
  EnhMetaFile* meta = MetaFiles().Find(h);
  if (!meta) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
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
  if (!MetaFiles().Remove(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

UINT GetEnhMetaFileHeader(HENHMETAFILE h, UINT size, ENHMETAHEADER* header) {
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
  std::memset(header, 0, std::min<std::size_t>(size, sizeof(ENHMETAHEADER)));
  std::memcpy(header, meta->bytes.data(), n);
  return n;
}

UINT GetEnhMetaFileBits(HENHMETAFILE h, UINT size, BYTE* data) {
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

BOOL PlayEnhMetaFile(HDC h, HENHMETAFILE metafile, const RECT* rect) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  EnhMetaFile* meta = MetaFiles().Find(metafile);
  if (!meta) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!rect || dc->kind == DcKind::Metafile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The records are copied, so that the metafile may be deleted by nothing during playback.
  const std::vector<std::uint8_t> bytes = meta->bytes;
  ENHMETAHEADER header{};
  std::memcpy(&header, bytes.data(), std::min<std::size_t>(sizeof header, bytes.size()));
  std::size_t end = bytes.size();
  if (header.nBytes >= header.nSize && header.nBytes < end) end = header.nBytes;

  // Reference pixels to the target rectangle.
  const double devX = header.szlDevice.cx > 0 ? header.szlDevice.cx : DeviceCaps(HORZRES);
  const double devY = header.szlDevice.cy > 0 ? header.szlDevice.cy : DeviceCaps(VERTRES);
  const double mmX = header.szlMillimeters.cx > 0 ? header.szlMillimeters.cx : DeviceCaps(HORZSIZE);
  const double mmY = header.szlMillimeters.cy > 0 ? header.szlMillimeters.cy : DeviceCaps(VERTSIZE);
  double fx = header.rclFrame.left * devX / (mmX * 100.0), fy = header.rclFrame.top * devY / (mmY * 100.0);
  double fw = (static_cast<double>(header.rclFrame.right) - header.rclFrame.left) * devX / (mmX * 100.0);
  double fh = (static_cast<double>(header.rclFrame.bottom) - header.rclFrame.top) * devY / (mmY * 100.0);
  if (!(fw > 0) || !(fh > 0)) {
    fx = header.rclBounds.left;
    fy = header.rclBounds.top;
    fw = static_cast<double>(header.rclBounds.right) - header.rclBounds.left + 1;
    fh = static_cast<double>(header.rclBounds.bottom) - header.rclBounds.top + 1;
  }
  if (!(fw > 0) || !(fh > 0)) fw = fh = 1;
  Affine fit;
  fit.m11 = (static_cast<double>(rect->right) - rect->left) / fw;
  fit.m22 = (static_cast<double>(rect->bottom) - rect->top) / fh;
  fit.dx = rect->left - fx * fit.m11;
  fit.dy = rect->top - fy * fit.m22;

  const DcState original = dc->state;
  const std::size_t depth = dc->saved.size();
  Player player{h, dc, std::vector<HGDIOBJ>(std::max<std::size_t>(header.nHandles, 1), 0), false, {}, original.clip,
                depth, {}};
  // Playback starts from the default state, drawn through the fitting transform.
  SelectObject(h, GetStockObject(WHITE_BRUSH));
  SelectObject(h, GetStockObject(BLACK_PEN));
  SelectObject(h, GetStockObject(SYSTEM_FONT));
  {
    DcState& s = dc->state;
    s.textColor = RGB(0, 0, 0);
    s.bkColor = RGB(255, 255, 255);
    s.bkMode = OPAQUE;
    s.polyFillMode = ALTERNATE;
    s.textAlign = TA_TOP | TA_LEFT;
    s.current = POINT{0, 0};
    s.mapMode = MM_TEXT;
    s.windowOrg = s.viewportOrg = POINT{0, 0};
    s.windowExt = s.viewportExt = SIZE{1, 1};
    s.world = Affine{};
    s.playback = fit.Then(DeviceTransform(original));
  }

  bool ok = true;
  std::size_t offset = header.nSize;
  while (offset + 8 <= end) {
    DWORD type, size;
    std::memcpy(&type, bytes.data() + offset, 4);
    std::memcpy(&size, bytes.data() + offset + 4, 4);
    if (size < 8 || size % 4 != 0 || size > end - offset) {
      ok = false;
      break;
    }
    const Step step = PlayRecord(player, type, Params(bytes.data() + offset, size));
    if (step == Step::Malformed) {
      ok = false;
      break;
    }
    if (step == Step::Stop) break;
    offset += size;
  }

  // Back to the state the caller had, then the objects the records made are deleted.
  while (dc->saved.size() > depth) RestoreDC(h, -1);
  SelectObject(h, original.brush);
  SelectObject(h, original.pen);
  SelectObject(h, original.font);
  SelectPalette(h, original.palette, original.forceBackground ? TRUE : FALSE);
  dc->state = original;
  for (std::uint32_t i = 0; i < player.objects.size(); ++i) player.Release(i);
  for (HGDIOBJ object : player.pending) DeleteObject(object);
  if (!ok) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  return TRUE;
}

}  // namespace Windows
