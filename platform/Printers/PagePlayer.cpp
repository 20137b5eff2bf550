/*
 * Replays the enhanced-metafile records of one page onto a cairo context. Play walks the records
 * and PlayRecord dispatches them: some only change the state, such as colours, mapping, clip and
 * selected objects, while drawing records use that state as it stands at that moment. Coordinates
 * are turned into device pixels before they reach cairo, and painting runs inside Clipped, which
 * applies the page's clip for one operation and restores the context. Record checks each read
 * against the record's length and raises EPrinter when it does not fit. Bitmaps go through
 * DibImage, and their surfaces can be handed to the caller to keep until the page is written.
 */
#include "PagePlayer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DibImage.hpp"
#include "GdiInternal.hpp"
#include "LazyCairo.hpp"
#include "Metafile.hpp"

using namespace ZelPlatform;

namespace ZelPlatform::Printers::detail {

using namespace Windows;

namespace {

// The top bit of an object index marks a stock object and the remaining bits are its number:
// 0x80000007 is the black pen. Without the bit, the index is a key into FObjects.
constexpr std::uint32_t kStockBit = 0x80000000u;

// One struct serves all three kinds, and `kind` decides which fields count. Sizes are kept in
// logical units and scaled only when drawing, because the mapping may change between creation and
// use.
struct GdiObject {
  enum Kind { Pen, Brush, Font } kind = Pen;
  UINT style = 0;
  double width = 0;  // pens, logical units
  COLORREF color = 0;
  LONG height = 0, escapement = 0, weight = FW_NORMAL;  // fonts
  bool italic = false, underline = false, strikeOut = false;
  std::string face;
};

// The initial values are those of a fresh device context. Pens, brushes and fonts are held as
// indexes and looked up at each drawing, so saving and restoring a State copies no objects.
struct State {
  std::uint32_t pen = kStockBit | BLACK_PEN;
  std::uint32_t brush = kStockBit | WHITE_BRUSH;
  std::uint32_t font = kStockBit | SYSTEM_FONT;
  COLORREF text = RGB(0, 0, 0);
  COLORREF back = RGB(255, 255, 255);
  int backMode = OPAQUE;
  int fillMode = ALTERNATE;
  UINT align = TA_TOP | TA_LEFT;
  // The mapping mode, window, viewport and world transform, as the GDI keeps them.
  gdi::DcState mapping;
  POINT current{0, 0};
  // Kept in device pixels so that later changes of the mapping do not move a clip already set. No
  // value means no clipping, which differs from an empty rectangle that hides everything.
  std::optional<std::array<double, 4>> clip;  // device pixels: left, top, right, bottom
};

// The bytes of one record, read with bounds checks.
class Record {
 public:
  Record(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
  std::size_t Size() const { return FSize; }
  // Compares by subtraction so that a huge offset or length cannot wrap around. In a record of 40
  // bytes, 4 bytes at offset 36 fit and 4 bytes at offset 37 do not.
  bool Has(std::size_t offset, std::size_t bytes) const { return offset <= FSize && bytes <= FSize - offset; }
  std::int32_t Int(std::size_t offset) const {
    Need(offset, 4);
    std::int32_t v;
    // Copied rather than read through a cast pointer, as the offset and the buffer need not be
    // aligned for the type.
    std::memcpy(&v, FData + offset, 4);
    return v;
  }
  float Float(std::size_t offset) const {
    Need(offset, 4);
    float v;
    std::memcpy(&v, FData + offset, 4);
    return v;
  }
  std::int16_t Short(std::size_t offset) const {
    Need(offset, 2);
    std::int16_t v;
    std::memcpy(&v, FData + offset, 2);
    return v;
  }
  const std::uint8_t* Bytes(std::size_t offset, std::size_t bytes) const {
    Need(offset, bytes);
    return FData + offset;
  }
  void Need(std::size_t offset, std::size_t bytes) const {
    if (!Has(offset, bytes)) throw EPrinter("The page's drawing records are damaged");
  }

 private:
  const std::uint8_t* FData;
  std::size_t FSize;
};

void SetColour(cairo_t* cr, COLORREF c) {
  // Only the low three bytes are used below, so a palette-relative colour with the high byte 0x02
  // needs no case of its own.
  if ((c >> 24) == 0x01) c = 0;  // a palette index names no colour of its own on a true-colour page
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Turns `count` UTF-16 units, two bytes each with the low byte first, into UTF-8. Each unit gives
// exactly one character: a zero becomes a space and each half of a surrogate pair becomes U+FFFD.
// That lets Text pair the recorded advances with the glyphs by position. For example, 0x20AC
// becomes the bytes E2 82 AC.
std::string Utf8(const std::uint8_t* utf16, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned c = static_cast<unsigned>(utf16[2 * i] | (utf16[2 * i + 1] << 8));
    if (c < 0x80) {
      out += static_cast<char>(c ? c : ' ');
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      const unsigned cp = (c >= 0xD800 && c < 0xE000) ? 0xFFFD : c;
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

class Player {
 public:
  Player(cairo_t* cr, const PlayOptions& options) : FCr(cr), FOptions(options) {}
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  void Play(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    while (at < size) {
      if (size - at < 8) throw EPrinter("The page's drawing records are damaged");
      DWORD type, length;
      std::memcpy(&type, data + at, 4);
      std::memcpy(&length, data + at + 4, 4);
      // The length includes the 8 bytes of type and length, so a smaller value is damage, and a
      // value of 0 would keep the loop on the same record forever. Comparing with the remaining
      // bytes keeps the record inside the data.
      if (length < 8 || length % 4 != 0 || length > size - at) throw EPrinter("The page's drawing records are damaged");
      // The record starts at its own type field, so the first parameter of every record is at
      // offset 8.
      const Record r(data + at, length);
      // Anything after the end record is ignored. Data that simply runs out on a record boundary
      // ends the page as well.
      if (type == EMR_EOF) break;
      PlayRecord(type, r);
      at += length;
    }
  }

 private:
  void PlayRecord(DWORD type, const Record& r) {
    State& s = FState;
    switch (type) {
      case EMR_SETTEXTCOLOR: s.text = static_cast<COLORREF>(r.Int(8)); break;
      case EMR_SETBKCOLOR: s.back = static_cast<COLORREF>(r.Int(8)); break;
      case EMR_SETBKMODE: s.backMode = r.Int(8); break;
      case EMR_SETPOLYFILLMODE: s.fillMode = r.Int(8); break;
      case EMR_SETTEXTALIGN: s.align = static_cast<UINT>(r.Int(8)); break;
      case EMR_SETMAPMODE: s.mapping.mapMode = r.Int(8); break;
      case EMR_SETWINDOWEXTEX: s.mapping.windowExt = SIZE{r.Int(8), r.Int(12)}; break;
      case EMR_SETVIEWPORTEXTEX: s.mapping.viewportExt = SIZE{r.Int(8), r.Int(12)}; break;
      case EMR_SETWINDOWORGEX: s.mapping.windowOrg = POINT{r.Int(8), r.Int(12)}; break;
      case EMR_SETVIEWPORTORGEX: s.mapping.viewportOrg = POINT{r.Int(8), r.Int(12)}; break;
      case EMR_SETWORLDTRANSFORM: s.mapping.world = ReadXform(r, 8); break;
      case EMR_MODIFYWORLDTRANSFORM: {
        // The transform's six floats take bytes 8 to 31, which puts the mode at 32. A left
        // multiply applies the new transform before the current one, a right multiply after it;
        // other modes leave the world transform as it is.
        const int mode = r.Int(32);
        const gdi::Affine x = ReadXform(r, 8);
        gdi::Affine& world = s.mapping.world;
        if (mode == static_cast<int>(MWT_IDENTITY)) world = gdi::Affine{};
        else if (mode == static_cast<int>(MWT_LEFTMULTIPLY)) world = x.Then(world);
        else if (mode == static_cast<int>(MWT_RIGHTMULTIPLY)) world = world.Then(x);
        break;
      }
      case EMR_SAVEDC: FSaved.push_back(s); break;
      case EMR_RESTOREDC: {
        const int n = r.Int(8);
        // A negative number counts back from the latest save, a positive one from the first. With
        // three saved states, -1 gives index 2 and 1 gives index 0. Zero and numbers out of range
        // change nothing.
        const long depth = n < 0 ? static_cast<long>(FSaved.size()) + n : n - 1;
        if (depth >= 0 && depth < static_cast<long>(FSaved.size())) {
          s = FSaved[static_cast<std::size_t>(depth)];
          // Drops the restored state together with all saved after it, so they cannot be restored
          // again.
          FSaved.resize(static_cast<std::size_t>(depth));
        }
        break;
      }
      case EMR_INTERSECTCLIPRECT: {
        std::array<double, 4> box = DeviceBox(r.Int(8), r.Int(12), r.Int(16), r.Int(20));
        // Clips only ever shrink here. Rectangles that do not meet give a left edge beyond the
        // right one, say 150 and 100; Clipped turns that negative width into 0, so nothing is
        // drawn.
        if (s.clip) {
          box[0] = std::max(box[0], (*s.clip)[0]);
          box[1] = std::max(box[1], (*s.clip)[1]);
          box[2] = std::min(box[2], (*s.clip)[2]);
          box[3] = std::min(box[3], (*s.clip)[3]);
        }
        s.clip = box;
        break;
      }
      case EMR_CREATEPEN: {
        GdiObject o;
        o.kind = GdiObject::Pen;
        o.style = static_cast<UINT>(r.Int(12));
        // The pen width is recorded as a point, of which only x counts; this is why the colour
        // follows at 24 and not at 20.
        o.width = r.Int(16);
        o.color = static_cast<COLORREF>(r.Int(24));
        FObjects[static_cast<std::uint32_t>(r.Int(8))] = o;
        break;
      }
      case EMR_CREATEBRUSHINDIRECT: {
        GdiObject o;
        o.kind = GdiObject::Brush;
        o.style = static_cast<UINT>(r.Int(12));
        o.color = static_cast<COLORREF>(r.Int(16));
        FObjects[static_cast<std::uint32_t>(r.Int(8))] = o;
        break;
      }
      case EMR_CREATEDIBPATTERNBRUSHPT: FObjects[static_cast<std::uint32_t>(r.Int(8))] = PatternBrush(r); break;
      case EMR_EXTCREATEFONTINDIRECTW: {
        GdiObject o;
        o.kind = GdiObject::Font;
        // The font description starts at offset 12, so its height is at 12, escapement at 20,
        // weight at 28, the three style bytes from 32 and the face name at 40.
        o.height = r.Int(12);
        o.escapement = r.Int(20);
        o.weight = r.Int(28);
        const std::uint8_t* flags = r.Bytes(32, 3);
        o.italic = flags[0] != 0;
        o.underline = flags[1] != 0;
        o.strikeOut = flags[2] != 0;
        const std::uint8_t* name = r.Bytes(40, 2 * LF_FACESIZE);
        // The name ends at its first zero unit or after LF_FACESIZE units, as a name that fills
        // the field has no terminator.
        for (int i = 0; i < LF_FACESIZE && (name[2 * i] || name[2 * i + 1]); ++i)
          o.face += static_cast<char>(name[2 * i]);
        FObjects[static_cast<std::uint32_t>(r.Int(8))] = o;
        break;
      }
      case EMR_SELECTOBJECT: Select(static_cast<std::uint32_t>(r.Int(8))); break;
      case EMR_DELETEOBJECT: FObjects.erase(static_cast<std::uint32_t>(r.Int(8))); break;
      case EMR_MOVETOEX: s.current = POINT{r.Int(8), r.Int(12)}; break;
      case EMR_LINETO: {
        const POINT to{r.Int(8), r.Int(12)};
        // Starts from the current position, which only moves on to the new end point afterwards,
        // so that consecutive line records join up.
        MoveTo(s.current.x, s.current.y);
        LineTo(to.x, to.y);
        s.current = to;
        Paint(false, true);
        break;
      }
      case EMR_RECTANGLE: Box(r, 0, 0); break;
      case EMR_ROUNDRECT: Box(r, r.Int(24), r.Int(28)); break;
      case EMR_ELLIPSE: Ellipse(r); break;
      case EMR_POLYGON: Poly(r, false, true, false); break;
      case EMR_POLYGON16: Poly(r, true, true, false); break;
      case EMR_POLYLINE: Poly(r, false, false, false); break;
      case EMR_POLYLINE16: Poly(r, true, false, false); break;
      case EMR_POLYBEZIER: Poly(r, false, false, true); break;
      case EMR_POLYBEZIER16: Poly(r, true, false, true); break;
      case EMR_SETPIXELV: {
        double x, y;
        ToDevice(r.Int(8), r.Int(12), x, y);
        Clipped([&] {
          SetColour(FCr, static_cast<COLORREF>(r.Int(16)));
          // Rounding down picks the device pixel that holds the point. The mark is one device
          // pixel whatever the mapping's scale is.
          cairo_rectangle(FCr, std::floor(x), std::floor(y), 1, 1);
          cairo_fill(FCr);
        });
        break;
      }
      case EMR_EXTTEXTOUTW: Text(r); break;
      case EMR_BITBLT: Blt(r, false); break;
      case EMR_STRETCHBLT: Blt(r, true); break;
      case EMR_STRETCHDIBITS: StretchDib(r); break;
      default: break;  // not drawn on a printed page
    }
  }

  static gdi::Affine ReadXform(const Record& r, std::size_t at) {
    return gdi::Affine{r.Float(at),      r.Float(at + 4),  r.Float(at + 8),
                       r.Float(at + 12), r.Float(at + 16), r.Float(at + 20)};
  }

  // Logical units to device pixels; metric mapping modes follow the GDI's own resolution.
  gdi::Affine Transform() const { return gdi::DeviceTransform(FState.mapping); }
  void ToDevice(double x, double y, double& ox, double& oy) const { Transform().Apply(x, y, ox, oy); }
  double ScaleX() const {
    // The length of a logical x unit after the transform. It stays positive when the axis is
    // mirrored or turned: m11 = 0 and m12 = -2 give 2. ScaleY does the same for y.
    const gdi::Affine t = Transform();
    return std::hypot(t.m11, t.m12);
  }
  double ScaleY() const {
    const gdi::Affine t = Transform();
    return std::hypot(t.m21, t.m22);
  }
  std::array<double, 4> DeviceBox(double l, double t, double r, double b) const {
    double x0, y0, x1, y1;
    ToDevice(l, t, x0, y0);
    ToDevice(r, b, x1, y1);
    // Sorted, because a mapping whose y axis points up, or corners recorded in reverse, would
    // otherwise give negative widths and heights.
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
  }
  void MoveTo(double x, double y) {
    double dx, dy;
    ToDevice(x, y, dx, dy);
    cairo_move_to(FCr, dx, dy);
  }
  void LineTo(double x, double y) {
    double dx, dy;
    ToDevice(x, y, dx, dy);
    cairo_line_to(FCr, dx, dy);
  }

  // Runs `draw` inside the clip rectangle, leaving the context as it was.
  template <class F>
  void Clipped(F draw) {
    // The clip is set afresh between save and restore, since cairo can only narrow a clip within
    // one saved state. Setting it replaces the current path, so `draw` has to build its own. A
    // return inside `draw` leaves only the lambda, and the restore still runs.
    cairo_save(FCr);
    if (FState.clip) {
      const auto& c = *FState.clip;
      cairo_new_path(FCr);
      cairo_rectangle(FCr, c[0], c[1], std::max(0.0, c[2] - c[0]), std::max(0.0, c[3] - c[1]));
      cairo_clip(FCr);
    }
    draw();
    cairo_restore(FCr);
  }

  void Select(std::uint32_t index) {
    if (index & kStockBit) {
      // Stock numbers are grouped, so the order of the tests sorts them: up to NULL_BRUSH (5) are
      // brushes, then pens up to NULL_PEN (8), and fonts start at OEM_FIXED_FONT (10). Number 9
      // and the default palette select nothing.
      const int stock = static_cast<int>(index & ~kStockBit);
      if (stock <= NULL_BRUSH) FState.brush = index;
      else if (stock <= NULL_PEN) FState.pen = index;
      else if (stock >= OEM_FIXED_FONT && stock != DEFAULT_PALETTE) FState.font = index;
      return;
    }
    auto it = FObjects.find(index);
    // An index that was never created, or was deleted, leaves the present selection in place.
    if (it == FObjects.end()) return;
    if (it->second.kind == GdiObject::Pen) FState.pen = index;
    else if (it->second.kind == GdiObject::Brush) FState.brush = index;
    else FState.font = index;
  }
  GdiObject Current(std::uint32_t index) const {
    GdiObject o;
    if (index & kStockBit) {
      // Indexed by the stock number of the brush, from WHITE_BRUSH at 0 to BLACK_BRUSH at 4;
      // number 3, dark grey, gives 64, 64, 64. NULL_BRUSH at 5 is kept out of the lookup.
      static constexpr COLORREF greys[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                           RGB(0, 0, 0)};
      const int stock = static_cast<int>(index & ~kStockBit);
      if (stock <= NULL_BRUSH) {
        o.kind = GdiObject::Brush;
        o.style = stock == NULL_BRUSH ? BS_NULL : BS_SOLID;
        o.color = stock < NULL_BRUSH ? greys[stock] : 0;
      } else if (stock <= NULL_PEN) {
        o.kind = GdiObject::Pen;
        o.style = stock == NULL_PEN ? PS_NULL : PS_SOLID;
        o.color = stock == WHITE_PEN ? RGB(255, 255, 255) : RGB(0, 0, 0);
      } else {
        o.kind = GdiObject::Font;
        // Positive, so Text takes it as a cell height in logical units and not as an em size.
        o.height = 16;
        o.face = stock == OEM_FIXED_FONT || stock == ANSI_FIXED_FONT || stock == SYSTEM_FIXED_FONT ? "Fixed" : "System";
      }
      return o;
    }
    auto it = FObjects.find(index);
    if (it != FObjects.end()) return it->second;
    return o;
  }

  GdiObject PatternBrush(const Record& r) {
    // A pattern prints as its mean colour.
    GdiObject o;
    o.kind = GdiObject::Brush;
    o.style = BS_SOLID;
    DibImage dib;
    // Read as unsigned before widening; a sign-extended value would turn into an enormous size.
    const std::size_t offInfo = static_cast<std::uint32_t>(r.Int(16)),
                      infoBytes = static_cast<std::uint32_t>(r.Int(20));
    const std::size_t offBits = static_cast<std::uint32_t>(r.Int(24)),
                      bitsBytes = static_cast<std::uint32_t>(r.Int(28));
    // The ranges are tested first so that a pattern that does not fit or cannot be opened raises
    // nothing: the brush then stays solid black, the default colour.
    if (r.Has(offInfo, infoBytes) && r.Has(offBits, bitsBytes) &&
        dib.Open(r.Bytes(offInfo, infoBytes), infoBytes, r.Bytes(offBits, bitsBytes), bitsBytes, DIB_RGB_COLORS)) {
      double sum[3] = {0, 0, 0};
      std::vector<std::uint32_t> row(static_cast<std::size_t>(dib.Width()));
      for (int y = 0; y < dib.Height(); ++y) {
        dib.Row(y, 0, dib.Width(), row.data());
        for (std::uint32_t c : row) {
          sum[0] += (c >> 16) & 0xFF;
          sum[1] += (c >> 8) & 0xFF;
          sum[2] += c & 0xFF;
        }
      }
      // Open admits only positive sizes, so the count is not zero. A pattern with 32 black and 32
      // white pixels sums to 8160 per channel, and 8160 / 64 is cut from 127.5 to 127.
      const double n = static_cast<double>(dib.Width()) * dib.Height();
      o.color = RGB(static_cast<BYTE>(sum[0] / n), static_cast<BYTE>(sum[1] / n), static_cast<BYTE>(sum[2] / n));
    }
    return o;
  }

  // Widths of 0 and 1 mean a line of one device pixel at any scale. Wider pens scale but never get
  // thinner than a pixel: width 3 gives 6 at scale 2, and 1 at scale 0.2.
  double PenWidth(const GdiObject& pen) const { return pen.width <= 1 ? 1.0 : std::max(1.0, pen.width * ScaleX()); }

  // Fills the current path with the brush and strokes it with the pen, inside the clip rectangle.
  void Paint(bool fill, bool stroke) {
    const GdiObject brush = Current(FState.brush);
    const GdiObject pen = Current(FState.pen);
    // The path is copied because setting the clip, filling and stroking each use it up. The flat
    // copy has its curves already broken into lines, so the replay below needs no case for curves.
    cairo_path_t* path = cairo_copy_path_flat(FCr);
    cairo_new_path(FCr);
    Clipped([&] {
      auto replay = [&] {
        cairo_new_path(FCr);
        // An element's length counts its header and its points, so adding it reaches the next
        // header; the points themselves start at i + 1.
        for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
          const cairo_path_data_t& d = path->data[i];
          if (d.header.type == CAIRO_PATH_MOVE_TO)
            cairo_move_to(FCr, path->data[i + 1].point.x, path->data[i + 1].point.y);
          else if (d.header.type == CAIRO_PATH_LINE_TO)
            cairo_line_to(FCr, path->data[i + 1].point.x, path->data[i + 1].point.y);
          else if (d.header.type == CAIRO_PATH_CLOSE_PATH) cairo_close_path(FCr);
        }
      };
      // The fill comes first so that the outline lies on top of it.
      if (fill && brush.style != BS_NULL) {
        replay();
        SetColour(FCr, brush.color);
        cairo_set_fill_rule(FCr, FState.fillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(FCr);
      }
      const UINT style = pen.style & PS_STYLE_MASK;
      if (stroke && style != PS_NULL) {
        replay();
        const double w = PenWidth(pen);
        cairo_set_line_width(FCr, w);
        static const std::map<UINT, std::vector<double>> dashes = {
            {PS_DASH, {6, 2}}, {PS_DOT, {1, 1}}, {PS_DASHDOT, {3, 1, 1, 1}}, {PS_DASHDOTDOT, {3, 1, 1, 1, 1, 1}}};
        auto it = dashes.find(style);
        if (it != dashes.end()) {
          // A copy, as the table is shared by all calls. Its units are three pen widths: a dashed
          // pen of width 1 draws 18 on and 6 off, one of width 2 draws 36 and 12. Styles missing
          // from the table are drawn solid, and the restore in Clipped drops the dash again.
          std::vector<double> d = it->second;
          for (double& v : d) v *= 3 * w;
          cairo_set_dash(FCr, d.data(), static_cast<int>(d.size()), 0);
        }
        SetColour(FCr, pen.color);
        cairo_stroke(FCr);
      }
    });
    cairo_path_destroy(path);
  }

  // Rectangles, and rounded ones with corner ellipses of cw x ch: the outline on the box's outer pixels.
  void Box(const Record& r, int cw, int ch) {
    const auto box = DeviceBox(r.Int(8), r.Int(12), r.Int(16), r.Int(20));
    const GdiObject pen = Current(FState.pen);
    // cairo centres a stroke on the path, so the path moves inwards by half the pen. A box from 10
    // to 20 with a pen of width 2 gives a path from 11 to 19, and the ink covers 10 to 20 exactly.
    const double inset = (pen.style & PS_STYLE_MASK) == PS_NULL ? 0 : PenWidth(pen) / 2;
    const double l = box[0] + inset, t = box[1] + inset, w = box[2] - box[0] - 2 * inset,
                 h = box[3] - box[1] - 2 * inset;
    if (w <= 0 || h <= 0) return;
    // The corner size is a full ellipse width and height, hence the halves. Radii are capped at
    // half the box: a corner of 20 in a path 12 wide gets 6 instead of 10. A zero radius in either
    // direction gives a plain rectangle.
    const double rx = std::min(w / 2, std::fabs(cw * ScaleX()) / 2), ry = std::min(h / 2, std::fabs(ch * ScaleY()) / 2);
    if (rx <= 0 || ry <= 0) {
      cairo_rectangle(FCr, l, t, w, h);
    } else {
      // Corner arcs drawn as scaled circles, flattened into the path.
      auto corner = [&](double cx, double cy, double from) {
        // The scale applies only while the arc is added. Restored before Paint, it leaves the pen
        // width undistorted.
        cairo_save(FCr);
        cairo_translate(FCr, cx, cy);
        cairo_scale(FCr, rx, ry);
        cairo_arc(FCr, 0, 0, 1, from, from + M_PI / 2);
        cairo_restore(FCr);
      };
      cairo_new_path(FCr);
      // The arcs run clockwise from the top right. cairo joins each arc to the end of the one
      // before with a line, which makes the straight sides.
      corner(l + w - rx, t + ry, -M_PI / 2);
      corner(l + w - rx, t + h - ry, 0);
      corner(l + rx, t + h - ry, M_PI / 2);
      corner(l + rx, t + ry, M_PI);
      cairo_close_path(FCr);
    }
    Paint(true, true);
  }

  void Ellipse(const Record& r) {
    const auto box = DeviceBox(r.Int(8), r.Int(12), r.Int(16), r.Int(20));
    const GdiObject pen = Current(FState.pen);
    const double inset = (pen.style & PS_STYLE_MASK) == PS_NULL ? 0 : PenWidth(pen) / 2;
    const double w = box[2] - box[0] - 2 * inset, h = box[3] - box[1] - 2 * inset;
    // Leaves before a zero scale could be set, which would put the whole cairo context into an
    // error state.
    if (w <= 0 || h <= 0) return;
    cairo_new_path(FCr);
    cairo_save(FCr);
    cairo_translate(FCr, (box[0] + box[2]) / 2, (box[1] + box[3]) / 2);
    cairo_scale(FCr, w / 2, h / 2);
    cairo_arc(FCr, 0, 0, 1, 0, 2 * M_PI);
    // The path keeps its elliptical shape after the restore, while the stroke gets the same width
    // all round.
    cairo_restore(FCr);
    cairo_close_path(FCr);
    Paint(true, true);
  }

  void Poly(const Record& r, bool small, bool closed, bool bezier) {
    const std::uint32_t count = static_cast<std::uint32_t>(r.Int(24));
    const std::size_t step = small ? 4 : 8;
    if (count == 0 || !r.Has(28, static_cast<std::size_t>(count) * step)) {
      // Raises the error when the points do not fit. Without an exception the count was zero and
      // there is nothing to draw. Either way this comes before the array is allocated, so a
      // damaged count cannot ask for huge memory.
      r.Need(28, static_cast<std::size_t>(count) * step);
      return;
    }
    std::vector<std::array<double, 2>> pts(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t at = 28 + i * step;
      // The 16-bit records hold a point in 4 bytes and the others in 8, so y lies 2 or 4 bytes
      // after x.
      const double x = small ? r.Short(at) : r.Int(at), y = small ? r.Short(at + 2) : r.Int(at + 4);
      ToDevice(x, y, pts[i][0], pts[i][1]);
    }
    cairo_new_path(FCr);
    cairo_move_to(FCr, pts[0][0], pts[0][1]);
    if (bezier) {
      // The first point is the start and every three more make one curve. Seven points give two
      // curves, at i = 1 and i = 4; with six, the last two points are left out.
      for (std::size_t i = 1; i + 2 < pts.size(); i += 3)
        cairo_curve_to(FCr, pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], pts[i + 2][0], pts[i + 2][1]);
    } else {
      for (std::size_t i = 1; i < pts.size(); ++i) cairo_line_to(FCr, pts[i][0], pts[i][1]);
    }
    if (closed) cairo_close_path(FCr);
    // Only closed figures take the brush; lines and curves are just stroked.
    Paint(closed, true);
  }

  // The face the GDI draws the font with, so that printed text has the recorded advances.
  static cairo_font_face_t* Face(const GdiObject& font) {
    LOGFONT log{};
    log.lfHeight = font.height;
    log.lfWeight = font.weight;
    log.lfItalic = font.italic;
    // Cuts a long name to fit the field and always terminates it.
    std::snprintf(log.lfFaceName, LF_FACESIZE, "%s", font.face.c_str());
    return gdi::CairoFontFace(log);
  }

  void Text(const Record& r) {
    const std::uint32_t chars = static_cast<std::uint32_t>(r.Int(44));
    const std::size_t offString = static_cast<std::uint32_t>(r.Int(48));
    const UINT options = static_cast<UINT>(r.Int(52));
    const std::size_t offDx = static_cast<std::uint32_t>(r.Int(72));
    // The bytes are checked against the record before the advances are allocated, so the character
    // count is known to be plausible by then.
    const std::string text = Utf8(r.Bytes(offString, static_cast<std::size_t>(chars) * 2), chars);
    std::vector<std::int32_t> advances(chars, 0);
    if (offDx != 0 && chars != 0) {  // an empty text has no advances to copy
      const std::uint8_t* dx = r.Bytes(offDx, static_cast<std::size_t>(chars) * 4);
      std::memcpy(advances.data(), dx, advances.size() * 4);
    }
    const GdiObject font = Current(FState.font);
    const double sx = ScaleX(), sy = ScaleY();
    Clipped([&] {
      if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
        const auto box = DeviceBox(r.Int(56), r.Int(60), r.Int(64), r.Int(68));
        cairo_new_path(FCr);
        cairo_rectangle(FCr, box[0], box[1], box[2] - box[0], box[3] - box[1]);
        // The rectangle is painted while its path is kept, as the same path may then become the
        // clip for the text.
        if (options & ETO_OPAQUE) {
          SetColour(FCr, FState.back);
          cairo_fill_preserve(FCr);
        }
        if (options & ETO_CLIPPED) cairo_clip(FCr);
        cairo_new_path(FCr);
      }
      cairo_font_face_t* face = Face(font);
      // Comes after the rectangle, so an opaque text record without characters still fills its
      // box.
      if (chars == 0 || !face) return;
      cairo_set_font_face(FCr, face);
      // A negative height is the em size, a positive one the cell height.
      cairo_set_font_size(FCr, 1000);
      cairo_font_extents_t unit;
      cairo_font_extents(FCr, &unit);
      const double cell = (unit.ascent + unit.descent) / 1000;
      const double em =
          (font.height < 0 ? -font.height : (font.height > 0 ? font.height : 16) / (cell > 0 ? cell : 1)) * sy;
      // Written as a negation so that a size that is not a number is turned away too.
      if (!(em > 0.1) || em > 20000) return;
      cairo_font_options_t* fo = cairo_font_options_create();
      // Hinting would round advances and shapes to whole pixels and pull the text away from the
      // positions recorded for it.
      cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
      cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
      cairo_set_font_options(FCr, fo);
      cairo_font_options_destroy(fo);
      cairo_set_font_size(FCr, em);
      cairo_font_extents_t fe;
      cairo_font_extents(FCr, &fe);
      cairo_glyph_t* glyphs = nullptr;
      int count = 0;
      cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(FCr), 0, 0, text.data(), static_cast<int>(text.size()),
                                       &glyphs, &count, nullptr, nullptr, nullptr);
      double width = 0;
      // The recorded advances apply only when there is one glyph per character. Advances of 10, 12
      // and 8 at scale 2 put the glyphs at 0, 20 and 44 and make the width 60. Otherwise the
      // font's own spacing stands.
      if (offDx != 0 && count == static_cast<int>(chars)) {
        for (int i = 0; i < count; ++i) {
          glyphs[i].x = width;
          width += advances[static_cast<std::size_t>(i)] * sx;
        }
      } else if (count > 0) {
        cairo_text_extents_t te;
        cairo_scaled_font_glyph_extents(cairo_get_scaled_font(FCr), glyphs, count, &te);
        width = te.x_advance;
      }
      const UINT align = FState.align;
      // Offsets from the reference point to the start of the baseline. By default the point is the
      // top of the cell, so the baseline lies one ascent below it.
      double along = 0, across = fe.ascent;
      // TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM, so the wider
      // value has to be compared in full and first.
      if ((align & TA_CENTER) == TA_CENTER) along = -width / 2;
      else if (align & TA_RIGHT) along = -width;
      if ((align & TA_BASELINE) == TA_BASELINE) across = 0;
      else if (align & TA_BOTTOM) across = -fe.descent;
      double ox, oy;
      const bool updateCp = align & TA_UPDATECP;
      ToDevice(updateCp ? FState.current.x : r.Int(36), updateCp ? FState.current.y : r.Int(40), ox, oy);
      cairo_translate(FCr, ox, oy);
      // The escapement counts tenths of a degree anticlockwise, while cairo turns clockwise when y
      // points down. A value of 900 becomes minus a quarter turn.
      cairo_rotate(FCr, -font.escapement * M_PI / 1800.0);
      // Applied after the rotation, so alignment shifts the text along and across its own
      // direction, not the page's.
      cairo_translate(FCr, along, across);
      if (FState.backMode == OPAQUE) {
        SetColour(FCr, FState.back);
        cairo_rectangle(FCr, 0, -fe.ascent, width, fe.ascent + fe.descent);
        cairo_fill(FCr);
      }
      SetColour(FCr, FState.text);
      if (glyphs) {
        cairo_show_glyphs(FCr, glyphs, count);
        cairo_glyph_free(glyphs);
      }
      const double thickness = std::max(1.0, em / 14);
      if (font.underline) cairo_rectangle(FCr, 0, fe.descent / 2 - thickness / 2, width, thickness);
      if (font.strikeOut) cairo_rectangle(FCr, 0, -fe.ascent / 3 - thickness / 2, width, thickness);
      cairo_fill(FCr);
    });
  }

  // A device rectangle filled by a pattern-only transfer (no source).
  void PatternFill(const Record& r, DWORD rop) {
    // Added as doubles, because the sum of two 32-bit values from a record may overflow an int.
    const auto box = DeviceBox(r.Int(24), r.Int(28), static_cast<double>(r.Int(24)) + r.Int(32),
                               static_cast<double>(r.Int(28)) + r.Int(36));
    COLORREF colour;
    if (rop == BLACKNESS) {
      colour = RGB(0, 0, 0);
    } else if (rop == WHITENESS) {
      colour = RGB(255, 255, 255);
    } else if (rop == PATCOPY) {
      const GdiObject brush = Current(FState.brush);
      // A null brush leaves the page as it is, and so do raster operations other than the three
      // handled here.
      if (brush.style == BS_NULL) return;
      colour = brush.color;
    } else {
      return;
    }
    Clipped([&] {
      cairo_new_path(FCr);
      cairo_rectangle(FCr, box[0], box[1], box[2] - box[0], box[3] - box[1]);
      SetColour(FCr, colour);
      cairo_fill(FCr);
    });
  }

  void Blt(const Record& r, bool stretch) {
    const DWORD rop = static_cast<DWORD>(r.Int(40));
    const std::size_t offInfo = static_cast<std::uint32_t>(r.Int(84)),
                      infoBytes = static_cast<std::uint32_t>(r.Int(88));
    // A transfer without a bitmap has no source and can only fill its rectangle.
    if (offInfo == 0 || infoBytes == 0) {
      PatternFill(r, rop);
      return;
    }
    const std::size_t offBits = static_cast<std::uint32_t>(r.Int(92)),
                      bitsBytes = static_cast<std::uint32_t>(r.Int(96));
    const int width = r.Int(32), height = r.Int(36);
    // Only the stretching record carries a source size, at 100 and 104; a plain transfer copies at
    // the same size. The sign is dropped in the call below, since mirroring comes from the
    // destination's size.
    const int srcWidth = stretch ? r.Int(100) : width, srcHeight = stretch ? r.Int(104) : height;
    // The recorded source is the transferred rectangle itself, top row first in the image.
    Image(r, offInfo, infoBytes, offBits, bitsBytes, rop, r.Int(24), r.Int(28), width, height, 0, 0, std::abs(srcWidth),
          std::abs(srcHeight), false);
  }

  void StretchDib(const Record& r) {
    const std::size_t offInfo = static_cast<std::uint32_t>(r.Int(48)),
                      infoBytes = static_cast<std::uint32_t>(r.Int(52));
    const std::size_t offBits = static_cast<std::uint32_t>(r.Int(56)),
                      bitsBytes = static_cast<std::uint32_t>(r.Int(60));
    // Left out quietly here, because Open refuses other colour usages and Image would report the
    // record as damaged.
    if (static_cast<UINT>(r.Int(64)) != DIB_RGB_COLORS) return;
    Image(r, offInfo, infoBytes, offBits, bitsBytes, static_cast<DWORD>(r.Int(68)), r.Int(24), r.Int(28), r.Int(72),
          r.Int(76), r.Int(32), r.Int(36), r.Int(40), r.Int(44), true);
  }

  // Draws the source rectangle of a recorded DIB into the logical destination rectangle.
  void Image(const Record& r, std::size_t offInfo, std::size_t infoBytes, std::size_t offBits, std::size_t bitsBytes,
             DWORD rop, int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
             bool bottomUpOrigin) {
    if (rop != SRCCOPY || width == 0 || height == 0 || srcWidth <= 0 || srcHeight <= 0) return;
    DibImage dib;
    if (!dib.Open(r.Bytes(offInfo, infoBytes), infoBytes, r.Bytes(offBits, bitsBytes), bitsBytes, DIB_RGB_COLORS))
      throw EPrinter("The page's drawing records are damaged");
    // For a bottom-up DIB the source origin is its lower-left corner.
    const std::int64_t top = bottomUpOrigin ? static_cast<std::int64_t>(dib.Height()) - ySrc - srcHeight : ySrc;
    // Trims the source to the bitmap, in 64 bits so that sums cannot overflow. With a bitmap 10
    // wide, a source from -5 with width 20 keeps columns 0 to 9. For a bottom-up origin in 100
    // rows, ySrc 10 and height 30 give a top of 60.
    const std::int64_t sx0 = std::max<std::int64_t>(xSrc, 0), sy0 = std::max<std::int64_t>(top, 0);
    const std::int64_t sx1 = std::min<std::int64_t>(static_cast<std::int64_t>(xSrc) + srcWidth, dib.Width());
    const std::int64_t sy1 = std::min<std::int64_t>(top + srcHeight, dib.Height());
    if (sx1 <= sx0 || sy1 <= sy0) return;
    const DibRect rect{static_cast<int>(sx0), static_cast<int>(sy0), static_cast<int>(sx1 - sx0),
                       static_cast<int>(sy1 - sy0)};
    // The colour count comes last, as it has to read the pixels; without an encoder it is skipped.
    const bool photograph = FOptions.photoEncoder && *FOptions.photoEncoder && dib.IsPhotograph(rect);
    // A photograph reaches the PDF as its JPEG data, which cairo embeds without reading the
    // surface's pixels: its surface is left blank.
    SurfaceHolder surface{photograph ? dib.BlankSurface(rect) : dib.Surface(rect)};
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
      throw EPrinter("Out of memory for a bitmap on the page");
    if (photograph) {
      BITMAPINFO info{};
      std::vector<std::uint8_t> storage;
      const std::uint8_t* rows = dib.Bgr24(rect, info.bmiHeader, storage);
      auto jpeg =
          std::make_unique<std::vector<std::uint8_t>>((*FOptions.photoEncoder)(info, rows, FOptions.jpegQuality));
      // The raw pointer is needed because cairo frees the data through the callback once it no
      // longer uses it. Ownership is released only when cairo accepts the data; otherwise the
      // unique_ptr still frees it.
      std::vector<std::uint8_t>* data = jpeg.get();
      if (cairo_surface_set_mime_data(
              surface.get(), CAIRO_MIME_TYPE_JPEG, data->data(), data->size(),
              [](void* p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, data) == CAIRO_STATUS_SUCCESS)
        jpeg.release();
    }
    // The source rectangle's pixels (relative to the requested one) onto the destination.
    double x0, y0, x1, y1;
    ToDevice(x, y, x0, y0);
    ToDevice(static_cast<double>(x) + width, static_cast<double>(y) + height, x1, y1);
    // Divided by the requested source size, not the trimmed one. If a source from -5 with width 20
    // covers 100 pixels, the scale is 5 and the trimmed image starts 25 pixels in. A mirrored
    // destination makes the scale negative.
    const double scaleX = (x1 - x0) / srcWidth, scaleY = (y1 - y0) / srcHeight;
    Clipped([&] {
      cairo_translate(FCr, x0 + (rect.x - xSrc) * scaleX, y0 + (rect.y - top) * scaleY);
      cairo_scale(FCr, scaleX, scaleY);
      cairo_set_source_surface(FCr, surface.get(), 0, 0);
      // The filter belongs to the pattern that setting the source has just created, so it has to
      // follow that call.
      cairo_pattern_set_filter(cairo_get_source(FCr), CAIRO_FILTER_GOOD);
      cairo_new_path(FCr);
      cairo_rectangle(FCr, 0, 0, rect.width, rect.height);
      cairo_fill(FCr);
    });
    // Destroyed before the page is written, cairo would copy the surface for the page; kept, it
    // goes when the page is done.
    if (FOptions.pageSurfaces) FOptions.pageSurfaces->push_back(std::move(surface));
  }

  cairo_t* FCr;
  // Held by reference, so the options have to outlive the player. In PlayPage they do, as the
  // player is a local there.
  const PlayOptions& FOptions;
  State FState;
  std::vector<State> FSaved;
  std::map<std::uint32_t, GdiObject> FObjects;
};

}  // namespace

SurfaceHolder::~SurfaceHolder() {
  // Gives up one reference only; cairo keeps the surface alive while something else still holds
  // it.
  if (FSurface) cairo_surface_destroy(FSurface);
}

void PlayPage(cairo_t* cr, const std::uint8_t* records, std::size_t size, const PlayOptions& options) {
  // A new player for each call, so no state, saved contexts or objects carry over from one page to
  // the next.
  Player player(cr, options);
  player.Play(records, size);
}

}  // namespace ZelPlatform::Printers::detail
