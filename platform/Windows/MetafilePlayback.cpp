// Playback of enhanced metafiles: a table of record kinds, each with its least size, the checks of
// its counts and offsets and a short handler; the records are read through a bounds-checked view.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "GdiInternal.hpp"
#include "Metafile.hpp"
#include "MetafileInternal.hpp"

namespace ZelPlatform::Windows::gdi {

namespace {

// A bounds-checked view of one record's parameters.
class Params {
 public:
  // The view keeps the pointer without copying, so the bytes must outlive it. `size` is the
  // record's own size, which makes a field past the record's end unreadable even where the buffer
  // goes on with the next record.
  Params(const std::uint8_t* record, std::size_t size) : FRecord(record), FSize(size) {}
  // Subtracting instead of adding `offset + bytes` avoids wrap-around with offsets taken from the
  // file. With a size of 20, offset 16 and 4 bytes fit (4 <= 4), while offset 24 fails the first
  // test before `FSize - offset` could wrap.
  bool Has(std::size_t offset, std::size_t bytes) const { return offset <= FSize && bytes <= FSize - offset; }
  // Reads at an offset from the record start (parameters begin at 8).
  std::int32_t Int(std::size_t offset) const {
    // A read outside the record gives 0 instead of failing, so a handler shared by several types
    // can read fields that only the longer ones have, as PlayBox does. The copy through memcpy
    // puts no alignment demand on the bytes.
    std::int32_t v = 0;
    if (Has(offset, 4)) std::memcpy(&v, FRecord + offset, 4);
    return v;
  }
  float Float(std::size_t offset) const {
    float v = 0;
    if (Has(offset, 4)) std::memcpy(&v, FRecord + offset, 4);
    // NaN and infinity become 0, which keeps them out of the world transform.
    return std::isfinite(v) ? v : 0.0f;
  }
  std::int16_t Short(std::size_t offset) const {
    std::int16_t v = 0;
    if (Has(offset, 2)) std::memcpy(&v, FRecord + offset, 2);
    return v;
  }
  // Not checked: the caller must have established the range with Has, with a check from the record
  // table or through the least size of the record type.
  const std::uint8_t* At(std::size_t offset) const { return FRecord + offset; }
  std::size_t Size() const { return FSize; }

 private:
  const std::uint8_t* FRecord;
  std::size_t FSize;
};

// ---- Work bounds ---------------------------------------------------------------------------------

std::atomic<DWORD> limitPaintedAreas{0};
// Both limits are atomic because one thread may set them while another plays. SetBounds copies
// them into the Player, so a change made during a playback does not affect it.
std::atomic<DWORD> limitPathPoints{0};
// One message per thread: PlayEnhMetaFile clears it just before the records run and Charge fills
// it when a bound is passed.
thread_local std::string lastRefusal;

// What a record may cost before it is played: the pixels it can reach plus its points, and the
// points it adds to the figure or path being made.
struct Work {
  // An estimate taken from the box a record can reach, not a count of pixels really written.
  std::uint64_t pixels = 0;
  std::uint64_t points = 0;
};

// Next goes on with the following record. Stop is the regular end, by an end record or by running
// out of bytes, and the one outcome for which PlayEnhMetaFile returns TRUE. Malformed becomes
// ERROR_INVALID_DATA and Limit becomes ERROR_NOT_ENOUGH_QUOTA.
enum class Step { Next, Stop, Malformed, Limit };

// The state of one playback, handed to each handler. PlayEnhMetaFile fills the fields from `hdc`
// to `pending` by position, so a field inserted or moved among them shifts its initialisers.
struct Player {
  HDC hdc;
  DeviceContext* dc;
  // Indexed by the object numbers of the metafile; 0 marks a free slot. Store refuses slot 0, so
  // that one stays empty. The objects held here belong to the playback and are deleted by Release.
  std::vector<HGDIOBJ> objects;
  // While this is set, figures are collected in `path` instead of being drawn.
  bool inPath = false;
  DevicePath path;
  // The clip the caller had, empty when there was none. A clip record that replaces the clip is
  // still cut to it, so the picture cannot draw outside what the caller allowed.
  std::optional<RECT> originalClip;
  std::size_t baseDepth = 0;     // saved states the caller had
  std::vector<HGDIOBJ> pending;  // deleted by the records while a saved state still held them
  // The work bounds of this playback (0: none) and the work so far.
  Area drawable{0, 0, 0, 0};  // device pixels the context may draw into
  // In pixels; 0 means no bound, which is why SetBounds must never compute 0 for a limit that is
  // set.
  std::uint64_t paintBudget = 0;
  DWORD paintedAreas = 0;
  std::uint64_t painted = 0;
  DWORD maxPoints = 0;
  // Reset when a path begins. Charge uses it only while `inPath` is set, so a value left over from
  // a finished path has no effect.
  std::uint64_t pathPoints = 0;  // of the path under construction

  // The pixels that the device box [x0, x1] x [y0, y1], grown by `grow`, reaches in the drawable part.
  std::uint64_t ReachDevice(double x0, double y0, double x1, double y1, double grow) const {
    // The extra 1 counts the pixel at the far edge, so a perfectly vertical or horizontal line
    // still has an area. With a drawable part from 0 to 100, a box from 10 to 20 and a `grow` of
    // 2, the width is 23 - 8 = 15.
    const double w = std::min(x1 + grow + 1, static_cast<double>(drawable.right)) -
                     std::max(x0 - grow, static_cast<double>(drawable.left));
    const double h = std::min(y1 + grow + 1, static_cast<double>(drawable.bottom)) -
                     std::max(y0 - grow, static_cast<double>(drawable.top));
    // A box outside the drawable part gives a negative width or height. The negated comparison
    // also catches NaN, and neither may reach the conversion to unsigned below.
    if (!(w > 0) || !(h > 0)) return 0;
    return static_cast<std::uint64_t>(std::ceil(w)) * static_cast<std::uint64_t>(std::ceil(h));
  }
  // The same for a box in logical coordinates, through the current transform.
  std::uint64_t Reach(double x0, double y0, double x1, double y1, double grow) const {
    const Affine t = T();
    // All four corners are needed, since a rotation or shear can put the extremes at any of them.
    // Turned by 45 degrees, the corners (0, 0) and (10, 10) alone land on one vertical line,
    // though the box is about 14 wide.
    double xs[4], ys[4];
    t.Apply(x0, y0, xs[0], ys[0]);
    t.Apply(x1, y0, xs[1], ys[1]);
    t.Apply(x0, y1, xs[2], ys[2]);
    t.Apply(x1, y1, xs[3], ys[3]);
    return ReachDevice(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                       *std::max_element(ys, ys + 4), grow);
  }
  // Counts a record's work; false, with the refusal kept, when it would pass a bound.
  bool Charge(const Work& w) {
    // Outside a path each record starts from nothing; inside one its points add to those already
    // collected, because they end up in one shape.
    const std::uint64_t before = inPath ? pathPoints : 0;
    const std::uint64_t points = before + w.points;
    if (maxPoints && points > maxPoints) {
      lastRefusal = "Metafile playback stopped: a figure or path of " + std::to_string(points) +
                    " points exceeds the limit of " + std::to_string(maxPoints) +
                    " points; raise MetafilePathPoints (0 for no limit)";
      return false;
    }
    // Charging the difference of the squares makes a path cost the same, apart from rounding,
    // however many records build it. With 64 points collected, a record of 32 more adds (96 * 96 -
    // 64 * 64) / 32 = 160 pixels to its own.
    if (inPath) pathPoints = points;
    // The rasterizer's work on a figure grows with the square of its points: a figure of n points
    // counts as much as n * n / 32 pixels more.
    painted += w.pixels + (points * points - before * before) / 32;
    if (paintBudget && painted > paintBudget) {
      lastRefusal = "Metafile playback stopped: its records would paint more than " + std::to_string(paintedAreas) +
                    " times the picture's area; raise MetafilePaintedAreas (0 for no limit)";
      return false;
    }
    return true;
  }

  // Worked out anew on each call, because records change the map mode, the window, the viewport
  // and the world transform. Loops over points keep the result in a local.
  Affine T() const { return DeviceTransform(dc->state); }

  // With the high bit set the rest is a stock index: 0x80000007 asks for stock object 7. An index
  // beyond the table or an empty slot gives 0, which PlaySelect ignores.
  HGDIOBJ Object(std::uint32_t index) const {
    if (index & kStockBit) return GetStockObject(static_cast<int>(index & 0x7FFFFFFF));
    return index < objects.size() ? objects[index] : 0;
  }
  void Store(std::uint32_t index, HGDIOBJ object) {
    // Store takes over the object. One that has no valid slot is deleted at once, as nothing else
    // would remember it.
    if (index == 0 || index >= objects.size()) {
      if (object) DeleteObject(object);
      return;
    }
    // A record may create into a slot that is in use; the earlier object is released first. If
    // creation failed, `object` is 0 and the slot ends up free.
    if (objects[index]) Release(index);
    objects[index] = object;
  }
  void Release(std::uint32_t index) {
    const HGDIOBJ object = objects[index];
    // A free slot is left alone, so deleting the same index twice, or index 0, does nothing.
    if (!object) return;
    // An object still selected gives way to the stock object of its kind first.
    if (dc->state.brush == object) SelectObject(hdc, GetStockObject(WHITE_BRUSH));
    if (dc->state.pen == object) SelectObject(hdc, GetStockObject(BLACK_PEN));
    if (dc->state.font == object) SelectObject(hdc, GetStockObject(SYSTEM_FONT));
    if (dc->state.palette == object) SelectPalette(hdc, GetStockObject(DEFAULT_PALETTE), FALSE);
    // Deletion can be refused while a state pushed by a save record still refers to the object. It
    // then waits in `pending` until EndPlayback has popped those states. The slot is freed in both
    // cases and may be used again.
    if (!DeleteObject(object)) pending.push_back(object);
    objects[index] = 0;
  }

  void AddFigure(PathFigure f) {
    // Line records in a path depend on this joining. PlayMoveTo leaves a figure of a single point,
    // and every line that follows brings its own start point along. Kept apart, the segments would
    // be separate two-point figures with no area to fill.
    if (!path.figures.empty() && !path.figures.back().closed && !f.points.empty() &&
        !path.figures.back().points.empty()) {
      // A figure that starts where the last one ended continues it.
      const auto& last = path.figures.back().points.back();
      if (std::fabs(last[0] - f.points[0][0]) < 1e-9 && std::fabs(last[1] - f.points[0][1]) < 1e-9 && !f.closed) {
        auto& g = path.figures.back();
        // The first point of the new figure repeats the last one here and is dropped together with
        // its kind, which keeps both lists the same length. (0,0) (10,0) joined by (10,0) (10,5)
        // gives three points.
        g.points.insert(g.points.end(), f.points.begin() + 1, f.points.end());
        g.kinds.insert(g.kinds.end(), f.kinds.begin() + 1, f.kinds.end());
        return;
      }
    }
    // Anything else becomes a figure of its own: after a closed figure, at another start point, or
    // when the new figure is itself closed.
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
    // Callers with straight lines pass an empty list; it is filled up with 0, so there is one kind
    // for every point, as AddFigure requires.
    f.kinds.resize(f.points.size(), 0);
    if (inPath) {
      AddFigure(std::move(f));
      return;
    }
    DevicePath one;
    one.figures.push_back(std::move(f));
    // The last two arguments ask for the filling and for the outline; here the outline is always
    // drawn, while an open polyline is not filled.
    FillPath(*dc, one, fill, true);
  }
};

// Appends `count` points, 16 or 32 bits each, at `offset` (checked to fit the record).
void ReadPoints(const Params& p, std::size_t offset, std::uint64_t count, bool small, std::vector<POINT>& out) {
  // The points are appended, so PlayPoly can put the current position in front of them. `count`
  // has been compared with the record's size beforehand, which also bounds this allocation.
  out.reserve(out.size() + static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t at = offset + static_cast<std::size_t>(i) * (small ? 4 : 8);
    if (small) out.push_back(POINT{p.Short(at), p.Short(at + 2)});
    else out.push_back(POINT{p.Int(at), p.Int(at + 4)});
  }
}

std::string FaceName(const Params& p, std::size_t offset) {
  std::string face;
  // Stops one short of LF_FACESIZE, which leaves room for the terminating zero that PlayCreateFont
  // copies along.
  for (int i = 0; i < LF_FACESIZE - 1; ++i) {
    const auto c = static_cast<std::uint16_t>(p.Short(offset + 2 * static_cast<std::size_t>(i)));
    if (c == 0) break;
    // The face name is a narrow string, so characters outside ASCII are replaced by a question
    // mark and not converted.
    face += c < 128 ? static_cast<char>(c) : '?';
  }
  return face;
}

// ---- Checks of counts and offsets ----------------------------------------------------------------

// The offsets and sizes of a DIB inside a record (header with colour table, then rows).
struct RecordDib {
  // Taken from the record as they stand, with offsets counted from the record's start. They mean
  // nothing until DibFits has accepted them.
  std::uint32_t offInfo, cbInfo, offBits, cbBits;
};
// `field` is where the four consecutive values begin: 16 in the pattern brush records, 84 in the
// block transfers and 48 in EMR_STRETCHDIBITS.
RecordDib DibAt(const Params& p, std::size_t field) {
  return RecordDib{static_cast<std::uint32_t>(p.Int(field)), static_cast<std::uint32_t>(p.Int(field + 4)),
                   static_cast<std::uint32_t>(p.Int(field + 8)), static_cast<std::uint32_t>(p.Int(field + 12))};
}

// Whether the DIB lies inside the record and its header, colour table and rows fit their sizes.
bool DibFits(const Params& p, const RecordDib& d, UINT usage) {
  // This must come first, as the header is copied out of the record right after it.
  if (d.cbInfo < sizeof(BITMAPINFOHEADER) || !p.Has(d.offInfo, d.cbInfo) || !p.Has(d.offBits, d.cbBits)) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, p.At(d.offInfo), sizeof h);
  // Longer headers than BITMAPINFOHEADER are accepted as long as they stay inside the header
  // block, since the colour table is looked for after `biSize` bytes.
  if (h.biSize < sizeof h || h.biSize > d.cbInfo) return false;
  if (h.biSize + ColourTableBytes(h, usage) > d.cbInfo) return false;
  // A negative height is legal and means rows from the top down. INT32_MIN is refused because it
  // has no positive counterpart in 32 bits and PlayBlt negates the height as a LONG.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN || h.biBitCount == 0 || h.biBitCount > 32)
    return false;
  const std::int64_t rows = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
  const std::optional<std::uint64_t> need = PixelBlockBytes(h.biWidth, rows, h.biBitCount);
  // PixelBlockBytes may return no value, which counts as not fitting. More bytes than needed are
  // accepted, and CopyDib leaves the surplus behind.
  return need && *need <= d.cbBits;
}

// A DIB that fits its record, copied out to aligned memory.
void CopyDib(const Params& p, const RecordDib& d, std::vector<std::uint32_t>& info, std::vector<std::uint8_t>& bits) {
  // Storage in 32-bit words gives the alignment for the later cast to BITMAPINFO. The size is
  // rounded up and three zero words follow: a header block of 40 bytes takes 10 + 3 = 13 words.
  info.assign((d.cbInfo + 3) / 4 + 3, 0);
  std::memcpy(info.data(), p.At(d.offInfo), d.cbInfo);
  BITMAPINFOHEADER h;
  std::memcpy(&h, info.data(), sizeof h);
  const std::int64_t rows = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
  // Dereferenced without a test, so CopyDib may be called only on a DIB that DibFits has accepted.
  const std::uint64_t need = *PixelBlockBytes(h.biWidth, rows, h.biBitCount);
  bits.assign(p.At(d.offBits), p.At(d.offBits) + need);
}

// Any value other than DIB_PAL_COLORS counts as RGB. The check and the handler both ask here, so
// they size the colour table by the same rule.
UINT BrushUsage(const Params& p) {
  return static_cast<UINT>(p.Int(12)) == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS;
}
bool BrushDibFits(const Params& p) { return DibFits(p, DibAt(p, 16), BrushUsage(p)); }
// Offset 88 holds the size of the bitmap header block, the second of the four values at 84. Zero
// means the record has no source bitmap; that is valid, and PlayBlt then paints with the brush
// alone.
bool BltDibFits(const Params& p) { return p.Int(88) == 0 || DibFits(p, DibAt(p, 84), static_cast<UINT>(p.Int(80))); }
// The same rule as for block transfers, with the four values at 48 and the header block's size
// therefore at 52.
bool StretchDibFits(const Params& p) {
  return p.Int(52) == 0 || DibFits(p, DibAt(p, 48), static_cast<UINT>(p.Int(64)));
}

// The product is formed in 64 bits and compared with the record's size before it is narrowed. A
// count of 0x20000000 with 8 bytes each makes 2^32, which a 32-bit size_t would cut to 0 and let
// pass.
bool PointsFit(const Params& p, std::size_t offset, std::uint64_t count, bool small) {
  const std::uint64_t bytes = count * (small ? 4 : 8);
  return bytes <= p.Size() && p.Has(offset, static_cast<std::size_t>(bytes));
}
// Relies on the numbering of the types PlayPoly handles: those with 32-bit points are 2 to 6,
// those with 16-bit points begin at 85.
bool SmallPoints(DWORD type) { return type >= EMR_POLYBEZIER16; }
// The count stands at 24 and the points at 28, the same places that PlayPoly and PolyWork read
// without checking again.
template <bool Small>
bool PolyFits(const Params& p) {
  return PointsFit(p, 28, static_cast<std::uint32_t>(p.Int(24)), Small);
}
// The counts of the figures, then the points, and the counts add up to no more points than there are.
template <bool Small>
bool PolyPolyFits(const Params& p) {
  const auto polys = static_cast<std::uint32_t>(p.Int(24));
  const auto total = static_cast<std::uint32_t>(p.Int(28));
  // The second test repeats the first in 64 bits, so a product shortened by a 32-bit size_t cannot
  // pass.
  if (!p.Has(32, static_cast<std::size_t>(polys) * 4) || static_cast<std::uint64_t>(polys) * 4 > p.Size()) return false;
  if (!PointsFit(p, 32 + static_cast<std::size_t>(polys) * 4, total, Small)) return false;
  std::uint64_t used = 0;
  for (std::uint32_t i = 0; i < polys; ++i) {
    used += static_cast<std::uint32_t>(p.Int(32 + 4 * static_cast<std::size_t>(i)));
    // PlayPolyPoly walks through the points by these counts with no check of its own. With 10
    // points, counts of 4 and 5 pass and leave one point unused; 4 and 7 reach 11 and are refused.
    if (used > total) return false;
  }
  return true;
}
// The count goes through an unsigned 16-bit type, as one above 32767 would otherwise turn negative
// and become a huge size.
bool PaletteFits(const Params& p) {
  return p.Has(16, static_cast<std::size_t>(static_cast<std::uint16_t>(p.Short(14))) * 4);
}
// Comparing the count with the record's size first keeps the multiplication small. The spacing
// array is not checked here, because PlayText does without it when it does not fit.
template <bool Wide>
bool TextFits(const Params& p) {
  const auto chars = static_cast<std::uint32_t>(p.Int(44));
  return chars <= p.Size() &&
         p.Has(static_cast<std::uint32_t>(p.Int(48)), static_cast<std::size_t>(chars) * (Wide ? 2 : 1));
}

constexpr int kRgnAnd = 1, kRgnCopy = 5;
// A region is read only for the two modes handled, and only when it has a bounding rectangle.
bool RegionFits(const Params& p) {
  // The 32 is what PlaySelectClipRegion needs: it reads the rectangle at 32 to 47, the second half
  // of the first 32 bytes of region data, which begin at 16. Shorter data passes because the
  // handler never reads it.
  const auto bytes = static_cast<std::uint32_t>(p.Int(8));
  const int mode = p.Int(12);
  return (mode != kRgnCopy && mode != kRgnAnd) || bytes < 32 || p.Has(16, bytes);
}

// ---- Handlers ------------------------------------------------------------------------------------

COLORREF ColourAt(const Params& p, std::size_t offset) { return static_cast<COLORREF>(p.Int(offset)) & 0x03FFFFFF; }

// The end record finishes the playback successfully even when more bytes follow it.
Step PlayEnd(Player&, DWORD, const Params&) { return Step::Stop; }
Step Skip(Player&, DWORD, const Params&) { return Step::Next; }

Step PlayPoint(Player& pl, DWORD type, const Params& p) {
  const HDC hdc = pl.hdc;
  // These records change only the picture's own mapping. The fitting into the target rectangle is
  // held separately in `state.playback`, so they cannot undo it.
  const int x = p.Int(8), y = p.Int(12);
  switch (type) {
    case EMR_SETWINDOWEXTEX: SetWindowExtEx(hdc, x, y, nullptr); break;
    case EMR_SETWINDOWORGEX: SetWindowOrgEx(hdc, x, y, nullptr); break;
    case EMR_SETVIEWPORTEXTEX: SetViewportExtEx(hdc, x, y, nullptr); break;
    case EMR_SETVIEWPORTORGEX: SetViewportOrgEx(hdc, x, y, nullptr); break;
    case EMR_SETBRUSHORGEX: SetBrushOrgEx(hdc, x, y, nullptr); break;
    default: break;
  }
  return Step::Next;
}

Step PlayMoveTo(Player& pl, DWORD, const Params& p) {
  const int x = p.Int(8), y = p.Int(12);
  MoveToEx(pl.hdc, x, y, nullptr);
  // Pushed directly and not through AddFigure, so a move begins a new figure even when it goes to
  // the point where the last one ended. The single point waits for the lines that continue it.
  if (pl.inPath) {
    PathFigure f;
    double dx, dy;
    pl.T().Apply(x, y, dx, dy);
    f.points.push_back({dx, dy});
    f.kinds.push_back(0);
    pl.path.figures.push_back(std::move(f));
  }
  return Step::Next;
}

Step PlayLineTo(Player& pl, DWORD, const Params& p) {
  // The current position is kept in logical units, so the start of the line goes through the
  // transform in force now and not the one of the record that set it.
  const POINT from = pl.dc->state.current, to{p.Int(8), p.Int(12)};
  pl.dc->state.current = to;
  pl.Draw({from, to}, {}, false, false);
  return Step::Next;
}

Step PlayMode(Player& pl, DWORD type, const Params& p) {
  const HDC hdc = pl.hdc;
  const std::int32_t v = p.Int(8);
  // Types without an effect still have a row in the record table, so one that is too short ends
  // the playback as malformed instead of being skipped.
  switch (type) {
    case EMR_SETMAPMODE: SetMapMode(hdc, v); break;
    case EMR_SETBKMODE: SetBkMode(hdc, v); break;
    case EMR_SETPOLYFILLMODE: SetPolyFillMode(hdc, v); break;
    case EMR_SETSTRETCHBLTMODE: SetStretchBltMode(hdc, v); break;
    case EMR_SETTEXTALIGN: SetTextAlign(hdc, static_cast<UINT>(v)); break;
    case EMR_SETTEXTCOLOR: SetTextColor(hdc, ColourAt(p, 8)); break;
    case EMR_SETBKCOLOR: SetBkColor(hdc, ColourAt(p, 8)); break;
    default: break;  // raster operation, colour management, miter limit, layout: not handled
  }
  return Step::Next;
}

Step PlaySelect(Player& pl, DWORD type, const Params& p) {
  const HGDIOBJ o = pl.Object(static_cast<std::uint32_t>(p.Int(8)));
  // The kind of the object decides, not the type of the record: a palette goes through
  // SelectPalette even when it is named by EMR_SELECTOBJECT. EMR_SELECTPALETTE with something else
  // does nothing.
  if (o && Palettes().Find(o)) SelectPalette(pl.hdc, o, FALSE);
  else if (o && type == EMR_SELECTOBJECT) SelectObject(pl.hdc, o);
  return Step::Next;
}

Step PlayDelete(Player& pl, DWORD, const Params& p) {
  const auto index = static_cast<std::uint32_t>(p.Int(8));
  // Release indexes without a check, so the range is tested here. Stock indices have the high bit
  // set, lie beyond the table and are ignored.
  if (index < pl.objects.size()) pl.Release(index);
  return Step::Next;
}

// Saves that the metafile never restores are popped by EndPlayback.
Step PlaySave(Player& pl, DWORD, const Params&) {
  SaveDC(pl.hdc);
  return Step::Next;
}

// Levels count from the metafile's own saves; the caller's saved states are out of reach.
Step PlayRestore(Player& pl, DWORD, const Params& p) {
  const std::int32_t v = p.Int(8);
  const auto depth = static_cast<std::int64_t>(pl.dc->saved.size());
  // With 2 states of the caller and 3 of the metafile, -1 gives target 5 and -3 gives 3, as does
  // the absolute level 1. Target 3 becomes RestoreDC(-3). Both -4 and 0 give 2, a state of the
  // caller, and are ignored.
  const std::int64_t target = v < 0 ? depth + v + 1 : static_cast<std::int64_t>(pl.baseDepth) + v;
  if (target > static_cast<std::int64_t>(pl.baseDepth) && target <= depth)
    RestoreDC(pl.hdc, static_cast<int>(target - depth - 1));
  return Step::Next;
}

Step PlayRealize(Player& pl, DWORD, const Params&) {
  RealizePalette(pl.hdc);
  return Step::Next;
}

Step PlayTransform(Player& pl, DWORD type, const Params& p) {
  const XFORM x{p.Float(8), p.Float(12), p.Float(16), p.Float(20), p.Float(24), p.Float(28)};
  // The six floats end at 32, which is the least size for setting the transform; modifying it
  // needs the mode at 32 as well and so at least 36 bytes.
  if (type == EMR_SETWORLDTRANSFORM) SetWorldTransform(pl.hdc, &x);
  else ModifyWorldTransform(pl.hdc, &x, static_cast<DWORD>(p.Int(32)));
  return Step::Next;
}

Step PlayIntersectClip(Player& pl, DWORD, const Params& p) {
  IntersectClipRect(pl.hdc, p.Int(8), p.Int(12), p.Int(16), p.Int(20));
  return Step::Next;
}

// The clip rectangle becomes a device rectangle (its corners in reference pixels, through the
// playback transform, or already in device pixels), met with the original clip for RGN_COPY and
// with the current one for RGN_AND.
void SetClip(Player& pl, double x0, double y0, double x1, double y1, int mode) {
  // Clamping before rounding keeps the result within a LONG, since a strong scale can carry a
  // coordinate far beyond 32 bits.
  auto edge = [](double v) { return static_cast<LONG>(std::lround(std::clamp(v, -1e9, 1e9))); };
  RECT r{edge(std::min(x0, x1)), edge(std::min(y0, y1)), edge(std::max(x0, x1)), edge(std::max(y0, y1))};
  // No base means no clip so far, and the rectangle is then taken whole. Otherwise only the common
  // part remains: 50 to 200 against a base of 0 to 100 gives 50 to 100.
  const std::optional<RECT> base = mode == kRgnCopy ? pl.originalClip : pl.dc->state.clip;
  if (base) {
    r = RECT{std::max(r.left, base->left), std::max(r.top, base->top), std::min(r.right, base->right),
             std::min(r.bottom, base->bottom)};
  }
  pl.dc->state.clip = r;
}

// The region's bounding rectangle, in reference pixels, stands for the region.
Step PlaySelectClipRegion(Player& pl, DWORD, const Params& p) {
  const auto bytes = static_cast<std::uint32_t>(p.Int(8));
  const int mode = p.Int(12);
  if (mode == kRgnCopy && bytes == 0) {
    pl.dc->state.clip = pl.originalClip;  // no region: the whole surface again
    return Step::Next;
  }
  if ((mode != kRgnCopy && mode != kRgnAnd) || bytes < 32) return Step::Next;
  double x0, y0, x1, y1;
  // Only the playback transform is applied, without the window, viewport and world settings,
  // because region coordinates are not logical ones. The corners may come out swapped after
  // mirroring; SetClip sorts them.
  pl.dc->state.playback.Apply(p.Int(32), p.Int(36), x0, y0);
  pl.dc->state.playback.Apply(p.Int(40), p.Int(44), x1, y1);
  SetClip(pl, x0, y0, x1, y1, mode);
  return Step::Next;
}

// The path's bounding rectangle stands for the path.
Step PlaySelectClipPath(Player& pl, DWORD, const Params& p) {
  const int mode = p.Int(8);
  // The path is used up and the bracket left even if the mode turns out not to be handled, so a
  // later record cannot draw it.
  const DevicePath path = std::move(pl.path);
  pl.path = DevicePath{};
  pl.inPath = false;
  if (mode != kRgnAnd && mode != kRgnCopy) return Step::Next;
  // The limits start inverted, so a path without points leaves `x0 > x1` and the clip stays as it
  // was. The points are already in device pixels; Bézier control points count too, which can make
  // the box larger than the curve.
  double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
  for (const PathFigure& f : path.figures)
    for (const auto& q : f.points) {
      x0 = std::min(x0, q[0]);
      y0 = std::min(y0, q[1]);
      x1 = std::max(x1, q[0]);
      y1 = std::max(y1, q[1]);
    }
  if (x0 > x1) return Step::Next;
  SetClip(pl, x0, y0, x1, y1, mode);
  return Step::Next;
}

Step PlayCreatePen(Player& pl, DWORD, const Params& p) {
  // The width is a pair of values at 16 and 20, of which the horizontal one is used; the colour
  // therefore follows at 24.
  pl.Store(static_cast<std::uint32_t>(p.Int(8)), CreatePen(p.Int(12) & 0x0000FF0F, p.Int(16), ColourAt(p, 24)));
  return Step::Next;
}

Step PlayExtCreatePen(Player& pl, DWORD, const Params& p) {
  const int style = p.Int(28) & 0x0000FF0F;
  // CreatePen takes no brush, so a pen whose brush draws nothing is turned into the null pen
  // style.
  const bool nullBrush = p.Int(36) == static_cast<int>(BS_NULL);
  pl.Store(static_cast<std::uint32_t>(p.Int(8)),
           CreatePen(nullBrush ? static_cast<int>(PS_NULL) : style, p.Int(32), ColourAt(p, 40)));
  return Step::Next;
}

Step PlayCreateBrush(Player& pl, DWORD, const Params& p) {
  LOGBRUSH log{static_cast<UINT>(p.Int(12)), ColourAt(p, 16), p.Int(20)};
  // Other styles would need a bitmap that this record does not carry; they become solid in the
  // record's colour. Hatch numbers are brought into 0 to 5, so 9 becomes 5.
  if (log.lbStyle != BS_SOLID && log.lbStyle != BS_NULL && log.lbStyle != BS_HATCHED) log.lbStyle = BS_SOLID;
  if (log.lbStyle == BS_HATCHED) log.lbHatch = std::clamp<LONG>(log.lbHatch, 0, 5);
  pl.Store(static_cast<std::uint32_t>(p.Int(8)), CreateBrushIndirect(&log));
  return Step::Next;
}

// A pattern brush from the record's DIB, packed: header, colour table, rows.
Step PlayCreatePatternBrush(Player& pl, DWORD, const Params& p) {
  const UINT usage = BrushUsage(p);
  std::vector<std::uint32_t> info;
  std::vector<std::uint8_t> bits;
  CopyDib(p, DibAt(p, 16), info, bits);
  BITMAPINFOHEADER h;
  std::memcpy(&h, info.data(), sizeof h);
  // Header, colour table and rows may lie apart in the record, but CreateDIBPatternBrushPt takes
  // one pointer to a single block, so they are put together again.
  const std::size_t head = h.biSize + ColourTableBytes(h, usage);
  // The size is rounded up to whole words with one to spare: a head of 48 bytes and rows of 32
  // take 20 + 1 = 21 words.
  std::vector<std::uint32_t> packed((head + bits.size() + 3) / 4 + 1, 0);
  std::memcpy(packed.data(), info.data(), head);
  std::memcpy(reinterpret_cast<std::uint8_t*>(packed.data()) + head, bits.data(), bits.size());
  HBRUSH brush = CreateDIBPatternBrushPt(packed.data(), usage);
  // A grey brush fills the slot when the pattern cannot be made, so later records that select this
  // index still find an object.
  if (!brush) brush = CreateSolidBrush(RGB(128, 128, 128));
  pl.Store(static_cast<std::uint32_t>(p.Int(8)), brush);
  return Step::Next;
}

Step PlayCreateFont(Player& pl, DWORD, const Params& p) {
  LOGFONT log{};
  log.lfHeight = p.Int(12);
  log.lfWidth = p.Int(16);
  log.lfEscapement = p.Int(20);
  log.lfOrientation = p.Int(24);
  log.lfWeight = p.Int(28);
  // Eight single-byte fields follow the five integers. The least size of 104 bytes in the record
  // table covers this unchecked read and the face name at 40.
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

Step PlayCreatePalette(Player& pl, DWORD, const Params& p) {
  const std::uint32_t count = static_cast<std::uint16_t>(p.Short(14));
  // An empty palette is not created, and the slot keeps what it held.
  if (count == 0) return Step::Next;
  // The version and the count, 16 bits each, share the first word; each entry takes one more. 256
  // entries make 257 words.
  std::vector<std::uint32_t> block(1 + count, 0);  // LOGPALETTE: version, count, entries
  const WORD head[2] = {0x300, static_cast<WORD>(count)};
  std::memcpy(block.data(), head, 4);
  std::memcpy(block.data() + 1, p.At(16), 4 * static_cast<std::size_t>(count));
  pl.Store(static_cast<std::uint32_t>(p.Int(8)), CreatePalette(reinterpret_cast<const LOGPALETTE*>(block.data())));
  return Step::Next;
}

// Rectangles, ellipses, rounded rectangles, arcs, chords and pies; in a path each is its box (an
// ellipse a polygon of 32 sides).
Step PlayBox(Player& pl, DWORD type, const Params& p) {
  // The shorter types do not have all eight values, and the missing ones read as 0. The switch
  // passes on only those that belong to the type.
  const int a[8] = {p.Int(8), p.Int(12), p.Int(16), p.Int(20), p.Int(24), p.Int(28), p.Int(32), p.Int(36)};
  const int l = a[0], t = a[1], r = a[2], b = a[3];
  if (!pl.inPath) {
    switch (type) {
      case EMR_ROUNDRECT: RoundRect(pl.hdc, l, t, r, b, a[4], a[5]); break;
      case EMR_ARC: Arc(pl.hdc, l, t, r, b, a[4], a[5], a[6], a[7]); break;
      case EMR_PIE: Pie(pl.hdc, l, t, r, b, a[4], a[5], a[6], a[7]); break;
      case EMR_CHORD: Chord(pl.hdc, l, t, r, b, a[4], a[5], a[6], a[7]); break;
      case EMR_ELLIPSE: Ellipse(pl.hdc, l, t, r, b); break;
      default: Rectangle(pl.hdc, l, t, r, b); break;
    }
    return Step::Next;
  }
  if (type != EMR_ELLIPSE) {
    pl.Draw({POINT{l, t}, POINT{r, t}, POINT{r, b}, POINT{l, b}}, {}, true, true);
    return Step::Next;
  }
  // Computed in double, because the sum or difference of two extreme 32-bit coordinates would
  // overflow an int.
  const double cx = (static_cast<double>(l) + r) / 2, cy = (static_cast<double>(t) + b) / 2;
  const double rx = (static_cast<double>(r) - l) / 2, ry = (static_cast<double>(b) - t) / 2;
  std::vector<POINT> pts;
  // Both ends are included, so the last of the 33 points falls on the first. BoxWork charges the
  // same 33 points; a change here must be made there too.
  for (int i = 0; i <= 32; ++i) {
    const double angle = i * M_PI / 16;
    pts.push_back(POINT{static_cast<LONG>(std::lround(cx + rx * std::cos(angle))),
                        static_cast<LONG>(std::lround(cy + ry * std::sin(angle)))});
  }
  pl.Draw(pts, {}, true, true);
  return Step::Next;
}

Step PlayPoly(Player& pl, DWORD type, const Params& p) {
  const auto count = static_cast<std::uint32_t>(p.Int(24));
  if (count == 0) return Step::Next;
  const bool to =
      type == EMR_POLYLINETO || type == EMR_POLYBEZIERTO || type == EMR_POLYLINETO16 || type == EMR_POLYBEZIERTO16;
  const bool bezier =
      type == EMR_POLYBEZIER || type == EMR_POLYBEZIERTO || type == EMR_POLYBEZIER16 || type == EMR_POLYBEZIERTO16;
  const bool polygon = type == EMR_POLYGON || type == EMR_POLYGON16;
  std::vector<POINT> pts;
  // The "to" variants start from the current position, which has to be read before it is moved to
  // the last point below.
  if (to) pts.push_back(pl.dc->state.current);
  ReadPoints(p, 28, count, SmallPoints(type), pts);
  std::vector<std::uint8_t> kinds(pts.size(), 0);
  // Marks the first control point of each segment: with 7 points these are 1 and 4, between the
  // on-curve points 0, 3 and 6. A segment that is cut short keeps kind 0; with 6 points only 1 is
  // marked.
  if (bezier)
    for (std::size_t i = 1; i + 2 < pts.size(); i += 3) kinds[i] = 1;
  if (to) pl.dc->state.current = pts.back();
  // A lone point draws nothing by itself but still counts as part of a path.
  if (pts.size() >= 2 || pl.inPath) pl.Draw(pts, kinds, polygon, polygon);
  return Step::Next;
}

Step PlayPolyPoly(Player& pl, DWORD type, const Params& p) {
  const bool polygon = type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16;
  const auto polys = static_cast<std::uint32_t>(p.Int(24));
  std::vector<POINT> pts;
  ReadPoints(p, 32 + static_cast<std::size_t>(polys) * 4, static_cast<std::uint32_t>(p.Int(28)),
             type == EMR_POLYPOLYGON16 || type == EMR_POLYPOLYLINE16, pts);
  std::size_t used = 0;
  DevicePath all;
  const Affine t = pl.T();
  for (std::uint32_t i = 0; i < polys; ++i) {
    const auto n = static_cast<std::uint32_t>(p.Int(32 + 4 * static_cast<std::size_t>(i)));
    PathFigure f;
    f.closed = polygon;
    // `used` runs on across the figures, since their points lie one after another in a single
    // array. PolyPolyFits has made sure that the counts stay within it.
    for (std::uint32_t k = 0; k < n; ++k, ++used) {
      double x, y;
      t.Apply(pts[used].x, pts[used].y, x, y);
      f.points.push_back({x, y});
      f.kinds.push_back(0);
    }
    (pl.inPath ? pl.path : all).figures.push_back(std::move(f));
  }
  // One call for all figures together; separate calls could not leave a hole where one polygon
  // lies inside another.
  if (!pl.inPath) FillPath(*pl.dc, all, polygon, true);
  return Step::Next;
}

Step PlayPathBracket(Player& pl, DWORD type, const Params&) {
  switch (type) {
    case EMR_BEGINPATH:
      // Beginning a path discards whatever an earlier one left, along with its point count.
      pl.inPath = true;
      pl.path = DevicePath{};
      pl.pathPoints = 0;
      break;
    // The figures are kept, because the record that fills, strokes or clips with the path comes
    // after its end.
    case EMR_ENDPATH: pl.inPath = false; break;
    case EMR_ABORTPATH:
      pl.inPath = false;
      pl.path = DevicePath{};
      break;
    default:  // EMR_CLOSEFIGURE
      // The flag also stops AddFigure from continuing this figure, so the next line starts a new
      // one.
      if (!pl.path.figures.empty()) pl.path.figures.back().closed = true;
      break;
  }
  return Step::Next;
}

Step PlayPath(Player& pl, DWORD type, const Params&) {
  // Taking the path out empties it, so a second fill or stroke record finds nothing to draw.
  DevicePath path = std::move(pl.path);
  pl.path = DevicePath{};
  pl.inPath = false;
  if (type == EMR_FILLPATH)
    for (PathFigure& f : path.figures) f.closed = true;
  FillPath(*pl.dc, path, type != EMR_STROKEPATH, type != EMR_FILLPATH);
  return Step::Next;
}

Step PlaySetPixel(Player& pl, DWORD, const Params& p) {
  SetPixel(pl.hdc, p.Int(8), p.Int(12), ColourAt(p, 16));
  return Step::Next;
}

Step PlayText(Player& pl, DWORD type, const Params& p) {
  const auto chars = static_cast<std::uint32_t>(p.Int(44));
  const auto offString = static_cast<std::uint32_t>(p.Int(48));
  const auto options = static_cast<UINT>(p.Int(52));
  const RECT rect{p.Int(56), p.Int(60), p.Int(64), p.Int(68)};
  const auto offDx = static_cast<std::uint32_t>(p.Int(72));
  const bool wide = type == EMR_EXTTEXTOUTW;
  // TextFits has held the count to the record's size, which bounds this allocation. Narrow text is
  // widened byte by byte without a code page: 0xE9 becomes U+00E9.
  std::vector<char16_t> text(chars);
  for (std::uint32_t i = 0; i < chars; ++i)
    text[i] =
        wide ? static_cast<char16_t>(static_cast<std::uint16_t>(p.Short(offString + 2 * static_cast<std::size_t>(i))))
             : static_cast<char16_t>(p.At(offString)[i]);
  std::vector<int> dx;
  // The spacing is optional. If it is absent or does not fit the record, the text is still drawn,
  // with the font's own widths, because a null pointer is passed below.
  if (offDx != 0 && p.Has(offDx, static_cast<std::size_t>(chars) * 4))
    for (std::uint32_t i = 0; i < chars; ++i) dx.push_back(p.Int(offDx + 4 * static_cast<std::size_t>(i)));
  // Only the opaque and clipping options are passed on; other bits in the record are dropped.
  ExtTextOutW(pl.hdc, p.Int(36), p.Int(40), options & (ETO_OPAQUE | ETO_CLIPPED), &rect, text.data(), chars,
              dx.empty() ? nullptr : dx.data());
  return Step::Next;
}

UINT DibUsage(std::int32_t usage) {
  return static_cast<UINT>(usage) == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS;
}

Step PlayBlt(Player& pl, DWORD type, const Params& p) {
  const bool stretch = type == EMR_STRETCHBLT;
  const int x = p.Int(24), y = p.Int(28), cx = p.Int(32), cy = p.Int(36);
  const auto rop = static_cast<DWORD>(p.Int(40));
  const int xs = p.Int(44), ys = p.Int(48);
  // EMR_BITBLT has no source size, being at least 100 bytes long where the stretching record has
  // two more values at 100 and 104. Its source is as large as its destination.
  const int cxs = stretch ? p.Int(100) : cx, cys = stretch ? p.Int(104) : cy;
  if (p.Int(88) == 0) {
    PatBlt(pl.hdc, x, y, cx, cy, rop);
    return Step::Next;
  }
  std::vector<std::uint32_t> info;
  std::vector<std::uint8_t> bits;
  CopyDib(p, DibAt(p, 84), info, bits);
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
  // Source coordinates here count from the top of the bitmap.
  const LONG h = bmi->bmiHeader.biHeight < 0 ? -bmi->bmiHeader.biHeight : bmi->bmiHeader.biHeight;
  // StretchDIBits counts the source from the bottom row for a bottom-up bitmap. With a height of
  // 100, a start of 10 and 20 rows, this gives 100 - 10 - 20 = 70. The sum is made in 64 bits and
  // then brought back into int.
  const int sy = bmi->bmiHeader.biHeight > 0 ? ClampCoord(static_cast<std::int64_t>(h) - ys - cys) : ys;
  StretchDIBits(pl.hdc, x, y, cx, cy, xs, sy, cxs, cys, bits.data(), bmi, DibUsage(p.Int(80)), rop);
  return Step::Next;
}

Step PlayStretchDIBits(Player& pl, DWORD, const Params& p) {
  const int x = p.Int(24), y = p.Int(28), xs = p.Int(32), ys = p.Int(36), cxs = p.Int(40), cys = p.Int(44);
  const auto rop = static_cast<DWORD>(p.Int(68));
  // The destination size stands at the end of this record. Unlike in PlayBlt, the source position
  // already follows the convention of StretchDIBits and is passed on unchanged.
  const int cx = p.Int(72), cy = p.Int(76);
  if (p.Int(52) == 0) {
    PatBlt(pl.hdc, x, y, cx, cy, rop);
    return Step::Next;
  }
  std::vector<std::uint32_t> info;
  std::vector<std::uint8_t> bits;
  CopyDib(p, DibAt(p, 48), info, bits);
  StretchDIBits(pl.hdc, x, y, cx, cy, xs, ys, cxs, cys, bits.data(), reinterpret_cast<const BITMAPINFO*>(info.data()),
                DibUsage(p.Int(64)), rop);
  return Step::Next;
}

// ---- The work of records that draw ---------------------------------------------------------------

double PenGrow(const Player& pl) { return PenWidthDevice(*pl.dc); }

// A box: in a path its corners (an ellipse 33 points), else the box and the pen around it.
Work BoxWork(const Player& pl, DWORD type, const Params& p) {
  // In a path nothing is painted yet. The points are charged now, and the pixels when PathWork
  // sees the finished path.
  if (pl.inPath) return Work{type == EMR_ELLIPSE ? 33u : 4u, type == EMR_ELLIPSE ? 33u : 4u};
  return Work{pl.Reach(p.Int(8), p.Int(12), p.Int(16), p.Int(20), PenGrow(pl)), 0};
}

Work MoveToWork(const Player& pl, DWORD, const Params&) { return Work{1, pl.inPath ? 1u : 0u}; }

Work LineToWork(const Player& pl, DWORD, const Params& p) {
  // Works because the charge comes before the handler: PlayLineTo has not moved the current
  // position yet.
  const POINT from = pl.dc->state.current;
  const double x = p.Int(8), y = p.Int(12);
  return Work{(pl.inPath ? 0
                         : pl.Reach(std::min<double>(from.x, x), std::min<double>(from.y, y),
                                    std::max<double>(from.x, x), std::max<double>(from.y, y), PenGrow(pl))) +
                  2,
              2};
}

// `count` points at `offset`: the box they span (and the pen) outside a path, and their number.
Work PointsWork(const Player& pl, const Params& p, std::size_t offset, std::uint64_t count, bool small) {
  // In a path the box is not needed, as its pixels are charged on drawing. Without points there is
  // no box, and the inverted start values below must not reach the transform.
  if (pl.inPath || count == 0) return Work{count, count};
  double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t at = offset + static_cast<std::size_t>(i) * (small ? 4 : 8);
    const double x = small ? p.Short(at) : p.Int(at), y = small ? p.Short(at + 2) : p.Int(at + 4);
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  return Work{pl.Reach(x0, y0, x1, y1, PenGrow(pl)) + count, count};
}
// Reads the points without checking them, which PlayRecord allows by running PolyFits first.
template <bool Small>
Work PolyWork(const Player& pl, DWORD, const Params& p) {
  return PointsWork(pl, p, 28, static_cast<std::uint32_t>(p.Int(24)), Small);
}
// The figures of one record are drawn as one path.
template <bool Small>
Work PolyPolyWork(const Player& pl, DWORD, const Params& p) {
  const auto polys = static_cast<std::uint32_t>(p.Int(24));
  return PointsWork(pl, p, 32 + static_cast<std::size_t>(polys) * 4, static_cast<std::uint32_t>(p.Int(28)), Small);
}

// The path that was made, filled or stroked.
Work PathWork(const Player& pl, DWORD, const Params&) {
  double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const PathFigure& f : pl.path.figures)
    for (const auto& q : f.points) {
      x0 = std::min(x0, q[0]);
      y0 = std::min(y0, q[1]);
      x1 = std::max(x1, q[0]);
      y1 = std::max(y1, q[1]);
    }
  // The points went through the transform when they were added, so the device version is used.
  // They were also charged then, hence 0 points here.
  return Work{x0 > x1 ? 0 : pl.ReachDevice(x0, y0, x1, y1, PenGrow(pl)), 0};
}

Work PixelWork(const Player&, DWORD, const Params&) { return Work{1, 0}; }

// The opaque rectangle and, for each character, a square of twice the font's height.
Work TextWork(const Player& pl, DWORD, const Params& p) {
  const auto chars = static_cast<std::uint32_t>(p.Int(44));
  const auto options = static_cast<UINT>(p.Int(52));
  // At least one pixel for each character, so even text entirely outside the drawable part costs
  // something.
  std::uint64_t pixels = chars;
  if (options & ETO_OPAQUE) pixels += pl.Reach(p.Int(56), p.Int(60), p.Int(64), p.Int(68), 0);
  const Font* font = Fonts().Find(pl.dc->state.font);
  // A negative font height is a valid way to state the size, so its absolute value counts; a
  // missing font or a height of 0 is taken as 16.
  const double height = font && font->log.lfHeight != 0 ? std::abs(static_cast<double>(font->log.lfHeight)) : 16;
  const double x = p.Int(36), y = p.Int(40);
  // The square reaches two heights to each side of the reference point, and every character is
  // charged for it. At scale 1 a height of 20 gives 81 x 81 = 6561 pixels, and 5 characters cost
  // 32805 if all of it is drawable.
  pixels += chars * pl.Reach(x - 2 * height, y - 2 * height, x + 2 * height, y + 2 * height, 0);
  return Work{pixels, 0};
}

Work BltWork(const Player& pl, DWORD, const Params& p) {
  // Held in double so that adding the extent cannot overflow. Negative extents, which mirror the
  // picture, need no care because Reach sorts the corners.
  const double x = p.Int(24), y = p.Int(28);
  return Work{pl.Reach(x, y, x + p.Int(32), y + p.Int(36), 0), 0};
}
Work StretchDibWork(const Player& pl, DWORD, const Params& p) {
  const double x = p.Int(24), y = p.Int(28);
  return Work{pl.Reach(x, y, x + p.Int(72), y + p.Int(76), 0), 0};
}

// ---- The record table ----------------------------------------------------------------------------

// A kind of record: its type, the least size of a record of it (header included), the checks of
// its counts and offsets (null: nothing to check beyond the size), its handler, and for records
// that draw the work they may do (counted against the playback's bounds). A record that is shorter
// or fails its checks is malformed and ends the playback; a type not in the table is skipped.
struct RecordKind {
  // Must be below 128, the size of the lookup array in FindKind.
  DWORD type;
  std::size_t minSize;
  bool (*valid)(const Params&);
  Step (*play)(Player&, DWORD, const Params&);
  // Null for records that only change state; they are played without being charged.
  Work (*work)(const Player&, DWORD, const Params&) = nullptr;
};

// The order of the rows does not matter, since FindKind sorts them by type. The least size is a
// promise to the handler: fields below it are read without further checks, so it must grow when a
// handler reads further.
constexpr RecordKind kRecordKinds[] = {
    {EMR_HEADER, 8, nullptr, Skip},
    {EMR_EOF, 8, nullptr, PlayEnd},
    {EMR_SETWINDOWEXTEX, 16, nullptr, PlayPoint},
    {EMR_SETWINDOWORGEX, 16, nullptr, PlayPoint},
    {EMR_SETVIEWPORTEXTEX, 16, nullptr, PlayPoint},
    {EMR_SETVIEWPORTORGEX, 16, nullptr, PlayPoint},
    {EMR_SETBRUSHORGEX, 16, nullptr, PlayPoint},
    {EMR_MOVETOEX, 16, nullptr, PlayMoveTo, MoveToWork},
    {EMR_LINETO, 16, nullptr, PlayLineTo, LineToWork},
    {EMR_SETMAPMODE, 12, nullptr, PlayMode},
    {EMR_SETBKMODE, 12, nullptr, PlayMode},
    {EMR_SETPOLYFILLMODE, 12, nullptr, PlayMode},
    {EMR_SETSTRETCHBLTMODE, 12, nullptr, PlayMode},
    {EMR_SETTEXTALIGN, 12, nullptr, PlayMode},
    {EMR_SETTEXTCOLOR, 12, nullptr, PlayMode},
    {EMR_SETBKCOLOR, 12, nullptr, PlayMode},
    {EMR_SETROP2, 12, nullptr, PlayMode},
    {EMR_SETICMMODE, 12, nullptr, PlayMode},
    {EMR_SETMITERLIMIT, 12, nullptr, PlayMode},
    {EMR_SETLAYOUT, 12, nullptr, PlayMode},
    {EMR_SELECTOBJECT, 12, nullptr, PlaySelect},
    {EMR_SELECTPALETTE, 12, nullptr, PlaySelect},
    {EMR_DELETEOBJECT, 12, nullptr, PlayDelete},
    {EMR_SAVEDC, 8, nullptr, PlaySave},
    {EMR_RESTOREDC, 12, nullptr, PlayRestore},
    {EMR_REALIZEPALETTE, 8, nullptr, PlayRealize},
    {EMR_SETWORLDTRANSFORM, 32, nullptr, PlayTransform},
    {EMR_MODIFYWORLDTRANSFORM, 36, nullptr, PlayTransform},
    {EMR_INTERSECTCLIPRECT, 24, nullptr, PlayIntersectClip},
    {EMR_EXTSELECTCLIPRGN, 16, RegionFits, PlaySelectClipRegion},
    {EMR_SELECTCLIPPATH, 12, nullptr, PlaySelectClipPath},
    {EMR_CREATEPEN, 28, nullptr, PlayCreatePen},
    {EMR_EXTCREATEPEN, 52, nullptr, PlayExtCreatePen},
    {EMR_CREATEBRUSHINDIRECT, 24, nullptr, PlayCreateBrush},
    {EMR_CREATEMONOBRUSH, 32, BrushDibFits, PlayCreatePatternBrush},
    {EMR_CREATEDIBPATTERNBRUSHPT, 32, BrushDibFits, PlayCreatePatternBrush},
    {EMR_EXTCREATEFONTINDIRECTW, 104, nullptr, PlayCreateFont},
    {EMR_CREATEPALETTE, 16, PaletteFits, PlayCreatePalette},
    {EMR_RECTANGLE, 24, nullptr, PlayBox, BoxWork},
    {EMR_ELLIPSE, 24, nullptr, PlayBox, BoxWork},
    {EMR_ROUNDRECT, 32, nullptr, PlayBox, BoxWork},
    {EMR_ARC, 40, nullptr, PlayBox, BoxWork},
    {EMR_CHORD, 40, nullptr, PlayBox, BoxWork},
    {EMR_PIE, 40, nullptr, PlayBox, BoxWork},
    {EMR_POLYGON, 28, PolyFits<false>, PlayPoly, PolyWork<false>},
    {EMR_POLYLINE, 28, PolyFits<false>, PlayPoly, PolyWork<false>},
    {EMR_POLYBEZIER, 28, PolyFits<false>, PlayPoly, PolyWork<false>},
    {EMR_POLYLINETO, 28, PolyFits<false>, PlayPoly, PolyWork<false>},
    {EMR_POLYBEZIERTO, 28, PolyFits<false>, PlayPoly, PolyWork<false>},
    {EMR_POLYGON16, 28, PolyFits<true>, PlayPoly, PolyWork<true>},
    {EMR_POLYLINE16, 28, PolyFits<true>, PlayPoly, PolyWork<true>},
    {EMR_POLYBEZIER16, 28, PolyFits<true>, PlayPoly, PolyWork<true>},
    {EMR_POLYLINETO16, 28, PolyFits<true>, PlayPoly, PolyWork<true>},
    {EMR_POLYBEZIERTO16, 28, PolyFits<true>, PlayPoly, PolyWork<true>},
    {EMR_POLYPOLYGON, 32, PolyPolyFits<false>, PlayPolyPoly, PolyPolyWork<false>},
    {EMR_POLYPOLYLINE, 32, PolyPolyFits<false>, PlayPolyPoly, PolyPolyWork<false>},
    {EMR_POLYPOLYGON16, 32, PolyPolyFits<true>, PlayPolyPoly, PolyPolyWork<true>},
    {EMR_POLYPOLYLINE16, 32, PolyPolyFits<true>, PlayPolyPoly, PolyPolyWork<true>},
    {EMR_BEGINPATH, 8, nullptr, PlayPathBracket},
    {EMR_ENDPATH, 8, nullptr, PlayPathBracket},
    {EMR_ABORTPATH, 8, nullptr, PlayPathBracket},
    {EMR_CLOSEFIGURE, 8, nullptr, PlayPathBracket},
    {EMR_FILLPATH, 8, nullptr, PlayPath, PathWork},
    {EMR_STROKEPATH, 8, nullptr, PlayPath, PathWork},
    {EMR_STROKEANDFILLPATH, 8, nullptr, PlayPath, PathWork},
    {EMR_SETPIXELV, 20, nullptr, PlaySetPixel, PixelWork},
    {EMR_EXTTEXTOUTW, 76, TextFits<true>, PlayText, TextWork},
    {EMR_EXTTEXTOUTA, 76, TextFits<false>, PlayText, TextWork},
    {EMR_BITBLT, 100, BltDibFits, PlayBlt, BltWork},
    {EMR_STRETCHBLT, 108, BltDibFits, PlayBlt, BltWork},
    {EMR_STRETCHDIBITS, 80, StretchDibFits, PlayStretchDIBits, StretchDibWork},
};

const RecordKind* FindKind(DWORD type) {
  // Built once, on first use. Types without a row stay null.
  static const std::array<const RecordKind*, 128> index = [] {
    std::array<const RecordKind*, 128> byType{};
    for (const RecordKind& k : kRecordKinds) byType[k.type] = &k;
    return byType;
  }();
  // The type comes from the metafile and can be any 32-bit number, so the range is tested before
  // indexing.
  return type < index.size() ? index[type] : nullptr;
}

Step PlayRecord(Player& pl, DWORD type, const Params& p) {
  const RecordKind* kind = FindKind(type);
  if (!kind) return Step::Next;  // records that do not draw, or that are not handled, are skipped
  // The order is essential: the size test lets the check read its counts, the check lets the
  // estimate and the handler read what those counts describe, and the charge comes before anything
  // is drawn.
  if (p.Size() < kind->minSize || (kind->valid && !kind->valid(p))) return Step::Malformed;
  if (kind->work && !pl.Charge(kind->work(pl, type, p))) return Step::Limit;
  return kind->play(pl, type, p);
}

// The transform from the picture's reference pixels to `rect`: the frame, or the bounds when the
// frame is empty.
Affine FitTransform(const ENHMETAHEADER& header, const RECT& rect) {
  // Device sizes missing from the header are replaced by those of the current device, which also
  // keeps the divisions below away from zero.
  const double devX = header.szlDevice.cx > 0 ? header.szlDevice.cx : DeviceCaps(HORZRES);
  const double devY = header.szlDevice.cy > 0 ? header.szlDevice.cy : DeviceCaps(VERTRES);
  const double mmX = header.szlMillimeters.cx > 0 ? header.szlMillimeters.cx : DeviceCaps(HORZSIZE);
  const double mmY = header.szlMillimeters.cy > 0 ? header.szlMillimeters.cy : DeviceCaps(VERTSIZE);
  // Converts .01 mm to reference pixels. On a device of 1920 pixels over 480 mm, a frame edge at
  // 12000 lies at 12000 * 1920 / 48000 = 480.
  double fx = header.rclFrame.left * devX / (mmX * 100.0), fy = header.rclFrame.top * devY / (mmY * 100.0);
  double fw = (static_cast<double>(header.rclFrame.right) - header.rclFrame.left) * devX / (mmX * 100.0);
  double fh = (static_cast<double>(header.rclFrame.bottom) - header.rclFrame.top) * devY / (mmY * 100.0);
  if (!(fw > 0) || !(fh > 0)) {
    fx = header.rclBounds.left;
    fy = header.rclBounds.top;
    // The bounds are inclusive, so 1 is added: 0 to 99 is 100 pixels wide. Empty bounds of 0 to -1
    // give 0, which the next test replaces by 1 before it is used as a divisor.
    fw = static_cast<double>(header.rclBounds.right) - header.rclBounds.left + 1;
    fh = static_cast<double>(header.rclBounds.bottom) - header.rclBounds.top + 1;
  }
  if (!(fw > 0) || !(fh > 0)) fw = fh = 1;
  Affine fit;
  // A rectangle whose right edge is left of its left one gives a negative scale and mirrors the
  // picture.
  fit.m11 = (static_cast<double>(rect.right) - rect.left) / fw;
  fit.m22 = (static_cast<double>(rect.bottom) - rect.top) / fh;
  // Chosen so that the frame's corner lands on the rectangle's corner. With `fx` 100, `fw` 480 and
  // a rectangle from 10 to 250, the scale is 0.5 and `dx` is -40, and 100 * 0.5 - 40 = 10.
  fit.dx = rect.left - fx * fit.m11;
  fit.dy = rect.top - fy * fit.m22;
  return fit;
}

// Playback starts from the default state, drawn through the fitting transform.
void StartPlayback(HDC h, DeviceContext& dc, const Affine& fit, const DcState& original) {
  SelectObject(h, GetStockObject(WHITE_BRUSH));
  SelectObject(h, GetStockObject(BLACK_PEN));
  SelectObject(h, GetStockObject(SYSTEM_FONT));
  DcState& s = dc.state;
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
  // The caller's mapping is taken from the saved copy, as the live state has just been reset. It
  // is applied after the fit, so `rect` is understood in the caller's logical coordinates.
  s.playback = fit.Then(DeviceTransform(original));
}

// Plays the records in [offset, end): Stop at their end, Malformed or Limit when one stops them.
Step PlayRecords(Player& player, const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t end) {
  // Fewer than 8 bytes left cannot hold a type and a size; they are ignored and the playback ends
  // normally.
  while (offset + 8 <= end) {
    DWORD type, size;
    std::memcpy(&type, bytes.data() + offset, 4);
    std::memcpy(&size, bytes.data() + offset + 4, 4);
    // A size below 8 could not even hold the record's own head, and 0 would keep the loop in place
    // for ever. The last test keeps the record inside the data before a view of it is made.
    if (size < 8 || size % 4 != 0 || size > end - offset) return Step::Malformed;
    const Step step = PlayRecord(player, type, Params(bytes.data() + offset, size));
    if (step != Step::Next) return step;
    offset += size;
  }
  // A metafile without an end record still counts as played to its end.
  return Step::Stop;
}

// The bounds of a playback into `rect`: the painted pixels as a multiple of the rectangle's
// drawable area.
void SetBounds(Player& player, const RECT& rect) {
  player.paintedAreas = limitPaintedAreas.load(std::memory_order_relaxed);
  player.maxPoints = limitPathPoints.load(std::memory_order_relaxed);
  Bitmap* target = TargetBitmap(*player.dc);
  // Fixed before the records run, so clips set by the picture do not lower what later records are
  // charged. Without a target bitmap the area is empty and every reach is 0.
  player.drawable = target ? Drawable(*player.dc, *target) : Area{0, 0, 0, 0};
  if (!player.paintedAreas) return;
  // The corners are sorted because the rectangle may be mirrored.
  const Area picture = Intersect(
      player.drawable,
      Area{static_cast<int>(std::min(rect.left, rect.right)), static_cast<int>(std::min(rect.top, rect.bottom)),
           static_cast<int>(std::max(rect.left, rect.right)), static_cast<int>(std::max(rect.top, rect.bottom))});
  // An empty picture counts as one pixel: 0 would divide by zero below and make a budget that
  // Charge takes for no bound.
  const std::uint64_t area = picture.Empty() ? 1
                                             : static_cast<std::uint64_t>(picture.right - picture.left) *
                                                   static_cast<std::uint64_t>(picture.bottom - picture.top);
  // The budget is held at the largest value instead of wrapping to a small one. An area of 200 x
  // 100 with a limit of 50 gives 1,000,000 pixels.
  player.paintBudget = player.paintedAreas > std::numeric_limits<std::uint64_t>::max() / area
                           ? std::numeric_limits<std::uint64_t>::max()
                           : area * player.paintedAreas;
}

// Back to the state the caller had, then the objects the records made are deleted.
void EndPlayback(Player& player, const DcState& original) {
  const HDC h = player.hdc;
  DeviceContext& dc = *player.dc;
  while (dc.saved.size() > player.baseDepth) RestoreDC(h, -1);
  SelectObject(h, original.brush);
  SelectObject(h, original.pen);
  SelectObject(h, original.font);
  SelectPalette(h, original.palette, original.forceBackground ? TRUE : FALSE);
  // Brings back what the selections above do not cover, such as the clip, the colours, the mapping
  // and the current position. `original` must therefore be copied before StartPlayback changes
  // anything.
  dc.state = original;
  // Only now does neither the state nor a saved one of the playback refer to the objects. The
  // pending ones come last, since Release may add to that list.
  for (std::uint32_t i = 0; i < player.objects.size(); ++i) player.Release(i);
  for (HGDIOBJ object : player.pending) DeleteObject(object);
}

}  // namespace

}  // namespace ZelPlatform::Windows::gdi

namespace ZelPlatform::Windows {

using namespace gdi;

BOOL PlayEnhMetaFile(HDC h, HENHMETAFILE metafile, const RECT* rect) {
  // Held until the function returns, so the whole playback runs under the lock.
  const GdiLock lock;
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
  // Starts as zeros, so fields beyond the end of short data read as 0 and FitTransform falls back
  // on the device's values.
  ENHMETAHEADER header{};
  std::memcpy(&header, bytes.data(), std::min<std::size_t>(sizeof header, bytes.size()));
  std::size_t end = bytes.size();
  // The size in the header can only shorten the data. Of 1000 bytes, a value of 900 plays the
  // first 900, while 5000, or a value smaller than the header record, leaves all 1000.
  if (header.nBytes >= header.nSize && header.nBytes < end) end = header.nBytes;

  const DcState original = dc->state;
  // The table has at least slot 0, even for a header that announces no handles. With 5 handles the
  // records can use slots 1 to 4.
  Player player{h,
                dc,
                std::vector<HGDIOBJ>(std::max<std::size_t>(header.nHandles, 1), 0),
                false,
                {},
                original.clip,
                dc->saved.size(),
                {}};
  SetBounds(player, *rect);
  lastRefusal.clear();
  StartPlayback(h, *dc, FitTransform(header, *rect), original);
  // Begins after the header record, whose length is taken from its own size field.
  const Step result = PlayRecords(player, bytes, header.nSize, end);
  // Runs whatever the result was, so a playback that was stopped also gives the caller its state
  // back and leaves no objects behind.
  EndPlayback(player, original);
  if (result != Step::Stop) {
    SetLastError(result == Step::Limit ? ERROR_NOT_ENOUGH_QUOTA : ERROR_INVALID_DATA);
    return FALSE;
  }
  return TRUE;
}

void SetEnhMetaFilePlaybackLimits(const ENHMETAPLAYBACKLIMITS& limits) {
  // The two limits are independent, so relaxed ordering is enough; a playback starting at this
  // moment may see one new value and one old.
  limitPaintedAreas.store(limits.paintedAreas, std::memory_order_relaxed);
  limitPathPoints.store(limits.pathPoints, std::memory_order_relaxed);
}

ENHMETAPLAYBACKLIMITS GetEnhMetaFilePlaybackLimits() {
  return ENHMETAPLAYBACKLIMITS{limitPaintedAreas.load(std::memory_order_relaxed),
                               limitPathPoints.load(std::memory_order_relaxed)};
}

std::string EnhMetaFilePlaybackRefusal() { return lastRefusal; }

}  // namespace ZelPlatform::Windows
