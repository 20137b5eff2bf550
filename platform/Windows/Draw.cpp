// Drawing: shapes, lines and text. Shapes and thick lines are rasterized by cairo into coverage masks
// without antialiasing, one-pixel lines follow the device's line rule (last pixel left out), and text
// comes from FreeType faces of the DejaVu family. Pixels are written through the target's own format.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "GdiInternal.hpp"
#include "Metafile.hpp"
#include "MetafileInternal.hpp"

namespace ZelPlatform::Windows::gdi {

namespace {

// Rasterizes what `build` draws into a mask over `area` and hands every covered pixel to `paint`.
template <class Build, class Paint>
void PaintMask(Area area, Build build, Paint paint) {
  // An empty area ends the work before cairo is asked for a surface of zero or negative size.
  if (area.Empty()) return;
  const int w = area.right - area.left, h = area.bottom - area.top;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  // Cairo reports failure through an error surface, not a null pointer, so the status is tested
  // and the object is still destroyed. Nothing is painted in that case and the caller is not told.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Shifts the origin so that `build` can draw in device coordinates: the pixel (area.left,
  // area.top) becomes (0, 0) of the mask. The loop below adds the same offsets back before it
  // calls `paint`.
  cairo_translate(cr, -area.left, -area.top);
  build(cr);
  cairo_destroy(cr);
  // Cairo may hold drawing back, so the surface must be flushed before its bytes are read
  // directly.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // Rows may be padded, so they are stepped by cairo's stride and not by w.
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < w; ++x)
      if (row[x] >= 128) paint(area.left + x, area.top + y);
  }
  cairo_surface_destroy(surface);
}

// Gives the half-open pixel area that holds all points of the path, control points included, grown
// by `grow` and a small margin. With x from 10 to 20 and grow 1, left is floor(9) - 1 = 8 and
// right is ceil(21) + 2 = 23. A curve stays inside the hull of its control points, so curved
// figures are covered too.
Area Bounds(const DevicePath& path, double grow) {
  double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
  for (const PathFigure& f : path.figures)
    for (const auto& p : f.points) {
      x0 = std::min(x0, p[0]);
      y0 = std::min(y0, p[1]);
      x1 = std::max(x1, p[0]);
      y1 = std::max(y1, p[1]);
    }
  // The limits start inverted, so a path without points leaves x0 above x1 and yields an empty
  // area, which PaintMask skips.
  if (x0 > x1) return Area{0, 0, 0, 0};
  // Converting a double outside the int range is undefined, so the value is clamped first; 1e9
  // also leaves room for the margins added afterwards.
  auto clampInt = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
  return Area{clampInt(std::floor(x0 - grow)) - 1, clampInt(std::floor(y0 - grow)) - 1,
              clampInt(std::ceil(x1 + grow)) + 2, clampInt(std::ceil(y1 + grow)) + 2};
}

// Replays a device path into cairo. `offset` is 0.5 for strokes, which moves whole-number
// coordinates onto pixel centres, and 0 for fills, whose coordinates are pixel edges.
void AddToCairo(cairo_t* cr, const DevicePath& path, double offset) {
  for (const PathFigure& f : path.figures) {
    if (f.points.empty()) continue;
    cairo_move_to(cr, f.points[0][0] + offset, f.points[0][1] + offset);
    for (std::size_t i = 1; i < f.points.size(); ++i) {
      // Kind 1 marks the first of three points that make up a Bezier segment: two controls and the
      // end. The step of 2 below, with the loop's own increment, moves past all three. A mark with
      // fewer than three points left is drawn as a plain line.
      if (i < f.kinds.size() && f.kinds[i] == 1 && i + 2 < f.points.size()) {
        cairo_curve_to(cr, f.points[i][0] + offset, f.points[i][1] + offset, f.points[i + 1][0] + offset,
                       f.points[i + 1][1] + offset, f.points[i + 2][0] + offset, f.points[i + 2][1] + offset);
        i += 2;
      } else {
        cairo_line_to(cr, f.points[i][0] + offset, f.points[i][1] + offset);
      }
    }
    if (f.closed) cairo_close_path(cr);
  }
}

// Flattens the path's curves into line figures.
std::vector<PathFigure> Flatten(const DevicePath& path) {
  bool curves = false;
  for (const PathFigure& f : path.figures)
    for (std::uint8_t k : f.kinds) curves = curves || k == 1;
  // Without curves the figures are returned as they are and no cairo objects are made.
  if (!curves) return path.figures;
  std::vector<PathFigure> out;
  // Nothing is drawn on this surface; a cairo context needs a target, and the context is wanted
  // just for its path flattening.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_set_tolerance(cr, 0.25);
  // Figures go through cairo one at a time so that each keeps its own closed flag and stays a
  // separate entry in the result.
  for (const PathFigure& f : path.figures) {
    DevicePath one;
    one.figures.push_back(f);
    cairo_new_path(cr);
    AddToCairo(cr, one, 0);
    cairo_path_t* flat = cairo_copy_path_flat(cr);
    PathFigure g;
    g.closed = f.closed;
    // Path data is a run of records of varying size, a header followed by its points, so the loop
    // advances by the header's length. Close records add no point here because `closed` was
    // already copied.
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
      const cairo_path_data_t& d = flat->data[i];
      if (d.header.type == CAIRO_PATH_MOVE_TO || d.header.type == CAIRO_PATH_LINE_TO) {
        g.points.push_back({flat->data[i + 1].point.x, flat->data[i + 1].point.y});
        g.kinds.push_back(0);
      }
    }
    cairo_path_destroy(flat);
    out.push_back(std::move(g));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return out;
}

// Dash patterns of one-pixel pens, in pixels: on, off, on, off...
std::vector<int> DashPattern(UINT style) {
  // Each list has an even number of entries, so it repeats in phase. The numbers are used as
  // pixels by Stroker and scaled to the pen width by StrokeWide. Other styles give an empty list,
  // which both take as an unbroken line.
  switch (style & PS_STYLE_MASK) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    default: return {};
  }
}

// Draws one-pixel lines straight into a bitmap with values already encoded in its format. One
// object serves a whole path, because the dash position carries on from each Line call to the
// next; a new object per segment would restart the pattern at each corner.
class Stroker {
 public:
  Stroker(Bitmap& b, Area area, std::uint32_t value, std::vector<int> dashes, std::optional<std::uint32_t> gap)
      : FBitmap(b), FArea(area), FValue(value), FDashes(std::move(dashes)), FGap(gap) {}

  // A line from (x0, y0) to (x1, y1) without its last pixel.
  void Line(int x0, int y0, int x1, int y1) {
    const long long ddx = std::llabs(static_cast<long long>(x1) - x0),
                    ddy = std::llabs(static_cast<long long>(y1) - y0);
    // Bounds the length of the loop below; StrokeThin clips its segments first, so what it passes
    // normally spans little more than the drawable area.
    if (ddx > 1000000 || ddy > 1000000) return;
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // Bresenham's method with the error held in whole numbers. From (0, 0) to (4, 2) err starts at
    // 2 and the pixels are (0, 0), (1, 0), (2, 1) and (3, 1). The loop runs max(ddx, ddy) times
    // and plots before it steps, which is what leaves out (4, 2).
    long long err = ddx - ddy;
    int x = x0, y = y0;
    const long long steps = std::max(ddx, ddy);
    for (long long i = 0; i < steps; ++i) {
      Plot(x, y);
      // Both tests use the error from before either step, so one pass can move in x and y together
      // and make a diagonal step.
      const long long e2 = 2 * err;
      if (e2 > -ddy) {
        err -= ddy;
        x += sx;
      }
      if (e2 < ddx) {
        err += ddx;
        y += sy;
      }
    }
  }
  void Point(int x, int y) { Plot(x, y); }

 private:
  void Plot(int x, int y) {
    bool on = true;
    // Walks the pattern to find the run that holds this step; even runs are ink and odd ones gaps.
    // For {18, 6}, step 20 leaves 2 after the first run, so k is 1 and the pixel is a gap. The
    // step is counted before the bounds test, so pixels outside the area use up pattern too and
    // the visible dashes keep their place.
    if (!FDashes.empty()) {
      int total = 0;
      for (int d : FDashes) total += d;
      int pos = FStep++ % total, k = 0;
      while (pos >= FDashes[static_cast<std::size_t>(k)]) pos -= FDashes[static_cast<std::size_t>(k++)];
      on = (k % 2) == 0;
    }
    // The area is half-open: its right and bottom edges are not drawn.
    if (x < FArea.left || y < FArea.top || x >= FArea.right || y >= FArea.bottom) return;
    if (on) PutPixelValue(FBitmap, x, y, FValue);
    else if (FGap) PutPixelValue(FBitmap, x, y, *FGap);
  }
  Bitmap& FBitmap;
  Area FArea;
  std::uint32_t FValue;
  std::vector<int> FDashes;
  // The encoded background colour for gaps, or empty when gaps leave the bitmap untouched.
  std::optional<std::uint32_t> FGap;
  // Steps taken so far over all Line and Point calls; it advances only when there is a dash
  // pattern.
  int FStep = 0;
};

}  // namespace

// Pen width in device pixels, never below 1. A missing pen and widths up to 1 stay at one pixel
// whatever the transform.
double PenWidthDevice(const DeviceContext& dc) {
  const Pen* pen = Pens().Find(dc.state.pen);
  if (!pen || pen->log.lopnWidth.x <= 1) return 1;
  const Affine t = DeviceTransform(dc.state);
  // The square root of the area scale gives one factor for uneven transforms: scaling by 4 across
  // and 1 down gives 2, so a pen of width 3 becomes 6 pixels wide.
  const double scale = std::sqrt(std::fabs(t.m11 * t.m22 - t.m12 * t.m21));
  return std::max(1.0, pen->log.lopnWidth.x * scale);
}

namespace {

// Fills the path by asking the brush for a value at each covered pixel, so the brush can vary from
// pixel to pixel. Where At returns false the pixel keeps its old content.
void FillInterior(DeviceContext& dc, Bitmap& target, const Area& area, const DevicePath& path) {
  BrushPaint brush(dc, target, dc.state.brush);
  if (brush.Null()) return;
  PaintMask(
      Intersect(area, Bounds(path, 1)),
      [&](cairo_t* cr) {
        AddToCairo(cr, path, 0);
        cairo_set_fill_rule(cr, dc.state.polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
      },
      [&](int x, int y) {
        std::uint32_t v;
        if (brush.At(x, y, v)) PutPixelValue(target, x, y, v);
      });
}

// A cosmetic pen: each segment, clipped to the drawable area (with a margin), traced pixel by pixel.
void StrokeThin(const DeviceContext& dc, Bitmap& target, const Area& area, const DevicePath& path, const Pen& pen,
                PixelCodec& codec) {
  std::optional<std::uint32_t> gap;
  // In the opaque background mode the gaps between dashes are painted in the background colour;
  // otherwise they are left alone.
  if (dc.state.bkMode == OPAQUE) gap = codec.EncodeColorref(dc.state.bkColor);
  Stroker s(target, area, codec.EncodeColorref(pen.log.lopnColor), DashPattern(pen.style), gap);
  // The clip box is two pixels larger than the area on each side, so points created by the
  // clipping are rounded to pixels outside the visible part.
  const double l = area.left - 2.0, t = area.top - 2.0, r = area.right + 2.0, b = area.bottom + 2.0;
  auto segment = [&](std::array<double, 2> p0, std::array<double, 2> p1) {
    double t0 = 0, t1 = 1;
    const double dx = p1[0] - p0[0], dy = p1[1] - p0[1];
    // Liang-Barsky clipping: each row pairs the direction towards one edge with the distance to
    // it. With l = -2, a segment from x = -100 to 100 gives the row {-200, -98}, so t0 becomes
    // 0.49 and the start moves to x = -2.
    const double pq[4][2] = {{-dx, p0[0] - l}, {dx, r - p0[0]}, {-dy, p0[1] - t}, {dy, b - p0[1]}};
    for (const auto& e : pq) {
      // The segment runs parallel to this edge: it is dropped if it lies outside, otherwise the
      // edge sets no limit and the division by zero is avoided.
      if (e[0] == 0) {
        if (e[1] < 0) return;
        continue;
      }
      const double q = e[1] / e[0];
      if (e[0] < 0) t0 = std::max(t0, q);
      else t1 = std::min(t1, q);
      if (t0 > t1) return;
    }
    auto at = [&](double k) {
      return POINT{static_cast<LONG>(std::lround(p0[0] + k * dx)), static_cast<LONG>(std::lround(p0[1] + k * dy))};
    };
    const POINT a = at(t0), c = at(t1);
    s.Line(a.x, a.y, c.x, c.y);
    // Line omits its last pixel, which is right for the true end point. When the end was cut off
    // by clipping the segment really goes on, so that pixel is put in.
    if (t1 < 1) s.Point(c.x, c.y);
  };
  for (const PathFigure& f : Flatten(path)) {
    if (f.points.empty()) continue;
    // One infinite or NaN coordinate drops the whole figure, since lround has no usable result for
    // such values.
    bool finite = true;
    for (const auto& q : f.points) finite = finite && std::isfinite(q[0]) && std::isfinite(q[1]);
    if (!finite) continue;
    if (f.points.size() == 1) {
      if (f.closed) segment(f.points[0], f.points[0]);
      continue;
    }
    // Each segment leaves its end pixel to the next one, so corners are plotted once. In an open
    // figure the very last pixel therefore stays undrawn; in a closed one the segment back to the
    // start completes the ring.
    for (std::size_t i = 1; i < f.points.size(); ++i) segment(f.points[i - 1], f.points[i]);
    if (f.closed) segment(f.points.back(), f.points[0]);
  }
}

// A geometric pen: the outline stroked by the rasterizer with the pen's caps, joins and dashes.
void StrokeWide(Bitmap& target, const Area& area, const DevicePath& path, const Pen& pen, double width,
                std::uint32_t value) {
  PaintMask(
      Intersect(area, Bounds(path, width)),
      [&](cairo_t* cr) {
        AddToCairo(cr, path, 0.5);
        cairo_set_line_width(cr, width);
        // PS_ENDCAP_ROUND and PS_JOIN_ROUND are zero, so a pen without cap or join flags takes the
        // last branch of each choice and is drawn round.
        const DWORD cap = pen.style & PS_ENDCAP_MASK, join = pen.style & PS_JOIN_MASK;
        cairo_set_line_cap(cr, cap == PS_ENDCAP_FLAT     ? CAIRO_LINE_CAP_BUTT
                               : cap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                         : CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, join == PS_JOIN_MITER   ? CAIRO_LINE_JOIN_MITER
                                : join == PS_JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_ROUND);
        const std::vector<int> dashes = DashPattern(pen.style);
        if (!dashes.empty()) {
          std::vector<double> d;
          // The pattern was written for a unit of 3, so it is scaled by width / 3: at width 6 the
          // dotted {3, 3} becomes 6 on and 6 off.
          for (int v : dashes) d.push_back(v * width / 3.0);
          cairo_set_dash(cr, d.data(), static_cast<int>(d.size()), 0);
        }
        cairo_stroke(cr);
      },
      [&](int x, int y) { PutPixelValue(target, x, y, value); });
}

}  // namespace

// The common end of the shape functions. It paints the interior first and the outline over it,
// both limited to the drawable area. `path` must already be in device coordinates. The two flags
// let a caller use different paths for fill and outline by calling twice. It fails only when the
// context has no target bitmap.
bool FillPath(DeviceContext& dc, const DevicePath& path, bool fill, bool stroke) {
  Bitmap* target = TargetBitmap(dc);
  if (!target) return false;
  const Area area = Drawable(dc, *target);
  if (fill) FillInterior(dc, *target, area, path);
  const Pen* pen = Pens().Find(dc.state.pen);
  // With no outline wanted, no pen found or a null pen, there is nothing left to draw, and this
  // counts as success.
  if (!stroke || !pen || (pen->style & PS_STYLE_MASK) == PS_NULL) return true;
  PixelCodec codec(*target, dc.state);
  const double width = PenWidthDevice(dc);
  // One-pixel pens follow the device's line rule in StrokeThin; anything wider is handed to cairo.
  if (width <= 1.0) StrokeThin(dc, *target, area, path, *pen, codec);
  else StrokeWide(*target, area, path, *pen, width, codec.EncodeColorref(pen->log.lopnColor));
  return true;
}

namespace {

std::array<double, 2> Dev(const Affine& t, double x, double y) {
  double ox, oy;
  t.Apply(x, y, ox, oy);
  return {ox, oy};
}

// Maps logical points to a figure of straight lines in device space. Every kind is 0; PolyBezier
// marks its curve starts afterwards.
PathFigure Figure(const Affine& t, const POINT* points, std::size_t count, bool closed) {
  PathFigure f;
  f.closed = closed;
  for (std::size_t i = 0; i < count; ++i) {
    f.points.push_back(Dev(t, points[i].x, points[i].y));
    f.kinds.push_back(0);
  }
  return f;
}

// An ellipse in the box as four Bezier arcs, in logical coordinates mapped by `t`.
PathFigure EllipseFigure(const Affine& t, double l, double top, double r, double b) {
  const double cx = (l + r) / 2, cy = (top + b) / 2, rx = (r - l) / 2, ry = (b - top) / 2;
  // The handle length for a quarter circle of radius 1. AppendArc's formula gives the same value
  // for a quarter turn: 4/3 * tan(pi / 8) = 0.5523.
  constexpr double k = 0.5522847498;
  // One start point and four groups of three, beginning at the right-hand side; the last point
  // repeats the first. Only these points go through `t`, which is enough because an affine map of
  // the control points maps the whole curve, rotation included.
  const double pts[13][2] = {{cx + rx, cy}, {cx + rx, cy + k * ry}, {cx + k * rx, cy + ry},
                             {cx, cy + ry}, {cx - k * rx, cy + ry}, {cx - rx, cy + k * ry},
                             {cx - rx, cy}, {cx - rx, cy - k * ry}, {cx - k * rx, cy - ry},
                             {cx, cy - ry}, {cx + k * rx, cy - ry}, {cx + rx, cy - k * ry},
                             {cx + rx, cy}};
  PathFigure f;
  f.closed = true;
  for (int i = 0; i < 13; ++i) {
    f.points.push_back(Dev(t, pts[i][0], pts[i][1]));
    // Marks points 1, 4, 7 and 10, the first control point of each arc, as AddToCairo expects.
    f.kinds.push_back(i > 0 && (i - 1) % 3 == 0 ? 1 : 0);
  }
  return f;
}

// Appends an elliptical arc (centre, radii, start angle and signed sweep in radians, angles counted
// counter-clockwise on the screen) as Bezier segments of at most a quarter turn.
void AppendArc(PathFigure& f, const Affine& t, double cx, double cy, double rx, double ry, double start, double sweep) {
  // Rounds up to whole quarter turns: a sweep of 200 degrees takes 3 parts. The small subtraction
  // keeps rounding error from turning an exact quarter into two parts, and a zero sweep still gets
  // one.
  const int parts = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
  const double step = sweep / parts;
  // Length of the control handles for one part. It takes the sign of the step, so clockwise sweeps
  // work with the same formulas below.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  auto at = [&](double a, double& x, double& y) {
    x = cx + rx * std::cos(a);
    y = cy - ry * std::sin(a);
  };
  double x, y;
  at(start, x, y);
  f.points.push_back(Dev(t, x, y));
  f.kinds.push_back(0);
  for (int i = 0; i < parts; ++i) {
    const double a0 = start + i * step, a1 = a0 + step;
    const double x0 = cx + rx * std::cos(a0), y0 = cy - ry * std::sin(a0);
    const double x1 = cx + rx * std::cos(a1), y1 = cy - ry * std::sin(a1);
    // The handles lie on the tangents: forward from the start of the part and backward from its
    // end. The y terms carry the opposite sign to the usual ones because y grows downwards on the
    // screen.
    f.points.push_back(Dev(t, x0 - k * rx * std::sin(a0), y0 - k * ry * std::cos(a0)));
    f.points.push_back(Dev(t, x1 + k * rx * std::sin(a1), y1 + k * ry * std::cos(a1)));
    f.points.push_back(Dev(t, x1, y1));
    f.kinds.insert(f.kinds.end(), {1, 0, 0});
  }
}

// The figure of an arc, pie (kind 1) or chord (kind 2).
PathFigure ArcFigure(const Affine& t, double l, double top, double r, double b, double xs, double ys, double xe,
                     double ye, int kind) {
  const double cx = (l + r) / 2, cy = (top + b) / 2, rx = std::fabs(r - l) / 2, ry = std::fabs(b - top) / 2;
  // A box without width or height would make the divisions below fail, so a flat radius is
  // replaced by 1 for the angles only.
  const double sx = rx > 0 ? rx : 1, sy = ry > 0 ? ry : 1;
  // The end points need not lie on the ellipse; they just give directions from the centre.
  // Dividing by the radii first turns the ellipse into a circle, and y is negated because it grows
  // downwards. In the box 0, 0, 200, 100 the point (100, 0) gives atan2(1, 0), a quarter turn.
  const double a0 = std::atan2(-(ys - cy) / sy, (xs - cx) / sx);
  // The end angle is then raised by full turns until it lies beyond the start, so the arc runs
  // counter-clockwise: a start of pi / 2 and an end of 0 sweep three quarters of a turn. Equal
  // angles give the complete ellipse.
  double a1 = std::atan2(-(ye - cy) / sy, (xe - cx) / sx);
  while (a1 <= a0) a1 += 2 * M_PI;
  PathFigure f;
  // A pie starts at the centre. The arc's first point has kind 0, so a straight line joins them,
  // and closing the figure adds the second radius.
  if (kind == 1) {
    f.points.push_back(Dev(t, cx, cy));
    f.kinds.push_back(0);
  }
  PathFigure arc;
  AppendArc(arc, t, cx, cy, rx, ry, a0, a1 - a0);
  f.points.insert(f.points.end(), arc.points.begin(), arc.points.end());
  f.kinds.insert(f.kinds.end(), arc.kinds.begin(), arc.kinds.end());
  f.closed = kind != 0;
  return f;
}

PathFigure RoundRectFigure(const Affine& t, double l, double top, double r, double b, double w, double h) {
  if (l > r) std::swap(l, r);
  if (top > b) std::swap(top, b);
  // The corner radii are half of w and h without their sign, and no more than half the box, so
  // opposite corners meet but never overlap. A box of 100 by 20 with w = 30 and h = 40 gets radii
  // 15 and 10.
  const double rx = std::min(std::fabs(w) / 2, (r - l) / 2), ry = std::min(std::fabs(h) / 2, (b - top) / 2);
  PathFigure f;
  f.closed = true;
  auto corner = [&](double cx, double cy, double start) {
    PathFigure arc;
    AppendArc(arc, t, cx, cy, rx, ry, start, -M_PI / 2);
    f.points.insert(f.points.end(), arc.points.begin(), arc.points.end());
    f.kinds.insert(f.kinds.end(), arc.kinds.begin(), arc.kinds.end());
  };
  // The corners follow clockwise from the top right, each a quarter turn with negative sweep. No
  // straight sides are added: the first point of each arc has kind 0, so it is joined by a line to
  // the end of the one before.
  corner(r - rx, top + ry, M_PI / 2);
  corner(r - rx, b - ry, 0);
  corner(l + rx, b - ry, -M_PI / 2);
  corner(l + rx, top + ry, M_PI);
  return f;
}

// Writes a poly record as bounds, count and points. The 16-bit type is used when all coordinates
// fit in 16 bits; a single larger one switches the whole record to 32 bits. Three small points
// take 20 + 12 = 32 bytes, three large ones 20 + 24 = 44.
void RecordPoly(DeviceContext& dc, DWORD type16, DWORD type32, const POINT* points, std::size_t count) {
  bool small = true;
  for (std::size_t i = 0; i < count; ++i)
    small = small && points[i].x >= -32768 && points[i].x <= 32767 && points[i].y >= -32768 && points[i].y <= 32767;
  std::vector<std::int32_t> data(5, 0);
  dc.recorder->AddPoints(dc.state, points, count);
  // Without points the bounds stay inverted, right and bottom below left and top, which marks them
  // as empty.
  LONG l = 0, t = 0, r = -1, b = -1;
  if (count) {
    l = r = points[0].x;
    t = b = points[0].y;
  }
  for (std::size_t i = 0; i < count; ++i) {
    l = std::min(l, points[i].x);
    r = std::max(r, points[i].x);
    t = std::min(t, points[i].y);
    b = std::max(b, points[i].y);
  }
  data[0] = l;
  data[1] = t;
  data[2] = r;
  data[3] = b;
  data[4] = static_cast<std::int32_t>(count);
  std::vector<std::uint8_t> bytes(20);
  std::memcpy(bytes.data(), data.data(), 20);
  for (std::size_t i = 0; i < count; ++i) {
    if (small) {
      const std::int16_t xy[2] = {static_cast<std::int16_t>(points[i].x), static_cast<std::int16_t>(points[i].y)};
      bytes.insert(bytes.end(), reinterpret_cast<const std::uint8_t*>(xy),
                   reinterpret_cast<const std::uint8_t*>(xy) + 4);
    } else {
      const std::int32_t xy[2] = {points[i].x, points[i].y};
      bytes.insert(bytes.end(), reinterpret_cast<const std::uint8_t*>(xy),
                   reinterpret_cast<const std::uint8_t*>(xy) + 8);
    }
  }
  dc.recorder->Emit(small ? type16 : type32, bytes.data(), bytes.size());
}

// ---- Fonts -------------------------------------------------------------------------------------

constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";

// A font file opened once in both libraries. Both pointers stay null when the file could not be
// opened.
struct FaceEntry {
  FT_Face face = nullptr;
  cairo_font_face_t* cairoFace = nullptr;
};

// Starts the library on first use and remembers a failure as null, which FaceFor tests before it
// opens a file.
FT_Library FreeType() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return library;
}

// Chooses a DejaVu file from words within the lower-cased face name, then adds the style. "Times
// New Roman" at weight 700 and italic gives DejaVuSerif-BoldItalic.ttf; a name without a known
// word gets DejaVuSans.
std::string FontFile(const LOGFONT& log) {
  std::string face;
  for (const char* c = log.lfFaceName; *c && c < log.lfFaceName + LF_FACESIZE; ++c)
    face += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  auto has = [&](const char* word) { return face.find(word) != std::string::npos; };
  const bool bold = log.lfWeight >= 600;
  const bool italic = log.lfItalic != 0;
  std::string base = "DejaVuSans";
  bool serif = false;
  // The monospaced words are tested first and win over the serif ones. The pitch bits count only
  // when no face name was given.
  if (has("courier") || has("mono") || has("fixed") || has("terminal") || has("console") || has("consolas") ||
      (face.empty() && (log.lfPitchAndFamily & 3) == 1)) {
    base = "DejaVuSansMono";
  } else if ((has("times") || has("serif") || has("roman") || has("georgia") || has("garamond") || has("book") ||
              has("palatino") || has("cambria")) &&
             !has("sans")) {
    base = "DejaVuSerif";
    serif = true;
  }
  // The serif files call their slanted style Italic while the others call it Oblique, so the
  // suffix depends on the family chosen above.
  std::string suffix;
  if (bold && italic) suffix = serif ? "-BoldItalic" : "-BoldOblique";
  else if (bold) suffix = "-Bold";
  else if (italic) suffix = serif ? "-Italic" : "-Oblique";
  return std::string(kFontDir) + base + suffix + ".ttf";
}

// Returns the cached face for the font's file, opening it at the first request. Entries are never
// removed and map elements do not move, so the pointer stays valid. Failures are cached as well,
// so a file that could not be opened is not tried again.
const FaceEntry* FaceFor(const LOGFONT& log) {
  static auto* cache = new std::map<std::string, FaceEntry>;
  const std::string file = FontFile(log);
  auto it = cache->find(file);
  if (it != cache->end()) return it->second.face ? &it->second : nullptr;
  FaceEntry entry;
  if (FreeType() && FT_New_Face(FreeType(), file.c_str(), 0, &entry.face) == 0) {
    entry.cairoFace = cairo_ft_font_face_create_for_ft_face(entry.face, 0);
  } else {
    entry.face = nullptr;
  }
  auto& slot = (*cache)[file] = entry;
  return slot.face ? &slot : nullptr;
}

// The code point of a byte of the host's 8-bit character set.
char32_t FromAnsi(unsigned char c) {
  static const char16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                    0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  // Just the bytes 0x80 to 0x9F go through the table; the others equal their code points. Byte
  // 0x85 reads high[5], which is 0x2026, while 0x41 stays 0x41.
  return (c >= 0x80 && c < 0xA0) ? high[c - 0x80] : c;
}

// One line of text measured and positioned by Layout, before alignment and rotation. It owns a
// reference to the scaled font and gives it up in the destructor, so it is passed by reference; a
// copy would release the font twice.
struct TextLayout {
  cairo_scaled_font_t* font = nullptr;
  std::vector<cairo_glyph_t> glyphs;  // positioned from (0, 0) on the baseline, device pixels
  double width = 0;                   // device pixels along the baseline
  double ascent = 0, descent = 0;
  double angle = 0;  // radians, counter-clockwise
  double em = 0;
  ~TextLayout() {
    if (font) cairo_scaled_font_destroy(font);
  }
};

// Chooses the face, works out the em size in device pixels and sets the glyphs side by side along
// a level baseline. Drawing, recording and measuring all use it, so their widths agree. `dx`, when
// given, needs one entry per character of `text`.
bool Layout(const DeviceContext& dc, const std::u32string& text, const int* dx, TextLayout& out) {
  const Font* font = Fonts().Find(dc.state.font);
  if (!font) return false;
  const FaceEntry* face = FaceFor(font->log);
  if (!face) return false;
  const Affine t = DeviceTransform(dc.state);
  // An axis-aligned transform keeps separate scales for height and advances. A rotated or skewed
  // one has no such split, so both take the square root of the area scale.
  const double sy = t.AxisAligned() ? std::fabs(t.m22) : std::sqrt(std::fabs(t.m11 * t.m22 - t.m12 * t.m21));
  const double sx = t.AxisAligned() ? std::fabs(t.m11) : sy;
  double em;
  const LONG h = font->log.lfHeight;
  const double unitsPerEm = face->face->units_per_EM ? face->face->units_per_EM : 2048;
  const double cell = (face->face->ascender - face->face->descender) / unitsPerEm;
  // A negative height is the em size itself, while a positive one is the height of the whole cell
  // and is divided by the face's cell-to-em ratio. With a ratio of 1.25, -20 gives an em of 20 and
  // 20 gives 16. Zero is treated as a cell of 16.
  if (h < 0) em = -static_cast<double>(h);
  else if (h > 0) em = h / (cell > 0 ? cell : 1);
  else em = 16 / (cell > 0 ? cell : 1);
  em *= sy;
  // Written as a negation so that NaN is refused along with sizes too small to draw.
  if (!(em > 0.5) || em > 20000) return false;
  out.em = em;
  // lfEscapement counts tenths of a degree, so 900 becomes pi / 2.
  out.angle = font->log.lfEscapement * M_PI / 1800.0;
  cairo_matrix_t fontMatrix, ctm;
  cairo_matrix_init_scale(&fontMatrix, em, em);
  // The font is made without rotation; the angle is applied later by PaintGlyphs and PlacedText.
  cairo_matrix_init_identity(&ctm);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
  out.font = cairo_scaled_font_create(face->cairoFace, &fontMatrix, &ctm, options);
  cairo_font_options_destroy(options);
  // The font object is left in `out` even when it is in error, and the destructor of TextLayout
  // releases it.
  if (cairo_scaled_font_status(out.font) != CAIRO_STATUS_SUCCESS) return false;
  cairo_font_extents_t fe;
  cairo_scaled_font_extents(out.font, &fe);
  out.ascent = fe.ascent;
  out.descent = fe.descent;
  double x = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    cairo_glyph_t g;
    g.index = FT_Get_Char_Index(face->face, text[i]);
    g.x = x;
    g.y = 0;
    out.glyphs.push_back(g);
    if (dx) {
      // Caller's advances are in logical units, so they are scaled to device pixels; they replace
      // the font's own advances entirely.
      x += dx[i] * sx;
    } else {
      cairo_text_extents_t te;
      cairo_scaled_font_glyph_extents(out.font, &g, 1, &te);
      x += te.x_advance;
    }
  }
  out.width = x;
  return true;
}

namespace {

// Laid-out text at its place on the device: the reference point, the offsets along and across
// the baseline that the alignment asks for, and the baseline's direction.
struct PlacedText {
  // Refers to the caller's layout, which must outlive this object.
  const TextLayout& layout;
  double ox = 0, oy = 0, along = 0, across = 0, c = 1, s = 0;
  // Turns a position along and across the baseline into a device point. At 90 degrees c is 0 and s
  // is -1, so 10 pixels along the baseline end up 10 pixels above the origin.
  void Place(double a, double b, double& px, double& py) const {
    px = ox + a * c - b * s;
    py = oy + a * s + b * c;
  }
  // The device pixels the text may touch: its box, grown by an em.
  Area Box() const {
    double bx[4], by[4];
    Place(along, across - layout.ascent, bx[0], by[0]);
    Place(along + layout.width, across - layout.ascent, bx[1], by[1]);
    Place(along, across + layout.descent, bx[2], by[2]);
    Place(along + layout.width, across + layout.descent, bx[3], by[3]);
    // Glyphs can reach beyond their advances and slanted ones lean out of the cell, so the box is
    // widened by an em on all sides; the painters would otherwise cut them off.
    const double grow = layout.em;
    return Area{static_cast<int>(std::clamp(std::floor(*std::min_element(bx, bx + 4) - grow), -1e9, 1e9)),
                static_cast<int>(std::clamp(std::floor(*std::min_element(by, by + 4) - grow), -1e9, 1e9)),
                static_cast<int>(std::clamp(std::ceil(*std::max_element(bx, bx + 4) + grow), -1e9, 1e9)),
                static_cast<int>(std::clamp(std::ceil(*std::max_element(by, by + 4) + grow), -1e9, 1e9))};
  }
};

// Places the text by the context's alignment; with TA_UPDATECP from the current position, which
// then moves past the text.
PlacedText PlaceText(DeviceContext& dc, int x, int y, const TextLayout& layout) {
  const UINT align = dc.state.textAlign;
  double rx = x, ry = y;
  if (align & TA_UPDATECP) {
    rx = dc.state.current.x;
    ry = dc.state.current.y;
  }
  const Affine t = DeviceTransform(dc.state);
  PlacedText placed{layout};
  t.Apply(rx, ry, placed.ox, placed.oy);
  // TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM. The larger values
  // must therefore be compared in full and first, or centred text would pass as right-aligned.
  if ((align & TA_CENTER) == TA_CENTER) placed.along = -layout.width / 2;
  else if (align & TA_RIGHT) placed.along = -layout.width;
  if ((align & TA_BASELINE) == TA_BASELINE) placed.across = 0;
  else if (align & TA_BOTTOM) placed.across = -layout.descent;
  else placed.across = layout.ascent;
  if (align & TA_UPDATECP) {
    // The width is in device pixels and the current position in logical units: 50 pixels at a
    // scale of 2 move it by 25. A zero m11 leaves it where it is.
    const double advance = t.m11 != 0 ? layout.width / std::fabs(t.m11) : 0;
    const bool leftward = (align & TA_RIGHT) && !((align & TA_CENTER) == TA_CENTER);
    dc.state.current.x = ClampCoord(dc.state.current.x + std::lround(leftward ? -advance : advance));
  }
  placed.c = std::cos(layout.angle);
  // Angles count counter-clockwise but y grows downwards, so the sine is negated.
  placed.s = -std::sin(layout.angle);
  return placed;
}

Area DeviceArea(const DcState& state, const RECT& rect) {
  const RECT r = RectToDevice(state, rect.left, rect.top, rect.right, rect.bottom);
  return Area{static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right), static_cast<int>(r.bottom)};
}

// The background of the text's cell in the opaque background mode.
void PaintTextBackground(Bitmap& target, const Area& area, const PlacedText& text, std::uint32_t bk) {
  // The cell is drawn as four corners taken through Place, not as an upright rectangle, so it
  // turns with the text.
  const TextLayout& l = text.layout;
  PaintMask(
      Intersect(area, text.Box()),
      [&](cairo_t* cr) {
        double px, py;
        text.Place(text.along, text.across - l.ascent, px, py);
        cairo_move_to(cr, px, py);
        text.Place(text.along + l.width, text.across - l.ascent, px, py);
        cairo_line_to(cr, px, py);
        text.Place(text.along + l.width, text.across + l.descent, px, py);
        cairo_line_to(cr, px, py);
        text.Place(text.along, text.across + l.descent, px, py);
        cairo_line_to(cr, px, py);
        cairo_close_path(cr);
        cairo_fill(cr);
      },
      [&](int xx, int yy) { PutPixelValue(target, xx, yy, bk); });
}

// The glyphs, with the underline and strike-out the font asks for.
void PaintGlyphs(Bitmap& target, const Area& area, const PlacedText& text, const Font* font, std::uint32_t ink) {
  const TextLayout& l = text.layout;
  PaintMask(
      Intersect(area, text.Box()),
      [&](cairo_t* cr) {
        double px, py;
        text.Place(text.along, text.across, px, py);
        cairo_translate(cr, px, py);
        // Cairo's positive angles turn clockwise on a surface whose y grows downwards, so the
        // angle is negated. The underline and strike-out are drawn in the same turned coordinates
        // and follow the baseline.
        cairo_rotate(cr, -l.angle);
        cairo_set_scaled_font(cr, l.font);
        cairo_show_glyphs(cr, l.glyphs.data(), static_cast<int>(l.glyphs.size()));
        // Line thickness grows with the font: an em of 28 gives 2 pixels, and small fonts keep at
        // least 1.
        const double thickness = std::max(1.0, std::round(l.em / 14));
        if (font && font->log.lfUnderline) {
          cairo_rectangle(cr, 0, std::round(l.descent / 2), l.width, thickness);
          cairo_fill(cr);
        }
        if (font && font->log.lfStrikeOut) {
          cairo_rectangle(cr, 0, -std::round(l.ascent / 3), l.width, thickness);
          cairo_fill(cr);
        }
      },
      [&](int xx, int yy) { PutPixelValue(target, xx, yy, ink); });
}

}  // namespace

// Draws in layers: the opaque rectangle, then the text cell's background, then the glyphs. A later
// layer covers an earlier one, so the order matters.
bool DrawText(DeviceContext& dc, int x, int y, UINT options, const RECT* rect, const std::u32string& text,
              const int* dx) {
  TextLayout layout;
  if (!Layout(dc, text, dx, layout)) return !text.empty() ? false : true;
  // Placing the text may move the current position, and this happens before the target is looked
  // up, so the position advances even if there is no bitmap to draw on.
  const PlacedText placed = PlaceText(dc, x, y, layout);
  Bitmap* target = TargetBitmap(dc);
  if (!target) return false;
  Area area = Drawable(dc, *target);
  PixelCodec codec(*target, dc.state);
  if ((options & ETO_OPAQUE) && rect) {
    const std::uint32_t bk = codec.EncodeColorref(dc.state.bkColor);
    const Area a = Intersect(area, DeviceArea(dc.state, *rect));
    for (int yy = a.top; yy < a.bottom; ++yy)
      for (int xx = a.left; xx < a.right; ++xx) PutPixelValue(*target, xx, yy, bk);
  }
  // Narrowed after the opaque fill, so the clip applies to the cell background and the glyphs.
  if ((options & ETO_CLIPPED) && rect) area = Intersect(area, DeviceArea(dc.state, *rect));
  const std::uint32_t ink = codec.EncodeColorref(dc.state.textColor);
  // The cell background is left out when ETO_OPAQUE is given, even if the text extends beyond the
  // rectangle.
  if (dc.state.bkMode == OPAQUE && !(options & ETO_OPAQUE))
    PaintTextBackground(*target, area, placed, codec.EncodeColorref(dc.state.bkColor));
  PaintGlyphs(*target, area, placed, Fonts().Find(dc.state.font), ink);
  return true;
}

// Writes a text record that carries an advance for each character, so playback does not depend on
// measuring the font again. The payload has 68 fixed bytes, then the string padded to 4 bytes,
// then the advances.
void RecordText(DeviceContext& dc, int x, int y, UINT options, const RECT* rect, const std::u32string& text,
                const int* dx) {
  std::vector<std::int32_t> advances;
  if (dx) {
    advances.assign(dx, dx + text.size());
  } else {
    // Advances in logical units, as the reference device lays the text out.
    DcState plain = dc.state;
    // The playback transform is reset so that the advances are measured in the context's own
    // mapping.
    plain.playback = Affine{};
    DeviceContext probe;
    probe.state = plain;
    TextLayout layout;
    const Affine t = DeviceTransform(plain);
    const double sx = std::fabs(t.m11) > 0 ? std::fabs(t.m11) : 1;
    if (Layout(probe, text, nullptr, layout)) {
      for (std::size_t i = 0; i < layout.glyphs.size(); ++i) {
        // An advance is the distance to the next glyph, or to the end of the line for the last
        // one. Positions 0, 7 and 15 with width 22 give 7, 8 and 7 at scale 1.
        const double next = i + 1 < layout.glyphs.size() ? layout.glyphs[i + 1].x : layout.width;
        advances.push_back(static_cast<std::int32_t>(std::lround((next - layout.glyphs[i].x) / sx)));
      }
    } else {
      // Text that cannot be laid out still gets one advance per character, all zero, which keeps
      // the record's arrays the same length.
      advances.assign(text.size(), 0);
    }
  }
  std::vector<char16_t> utf16;
  // Characters beyond 16 bits become a question mark. This keeps one unit per character, so the
  // string, its count and the advances stay in step.
  for (char32_t c : text) utf16.push_back(c > 0xFFFF ? u'?' : static_cast<char16_t>(c));
  // Rounds up to a multiple of 4 to keep the advances aligned: three characters take 6 bytes,
  // stored as 8, and the payload is 68 + 8 + 12 = 88 bytes.
  const std::size_t stringBytes = (utf16.size() * 2 + 3) / 4 * 4;
  std::vector<std::uint8_t> payload(68 + stringBytes + advances.size() * 4, 0);
  auto put = [&](std::size_t at, std::int32_t v) { std::memcpy(payload.data() + at, &v, 4); };
  long total = 0;
  for (std::int32_t a : advances) total += a;
  put(0, x);
  put(4, y);
  put(8, static_cast<std::int32_t>(x + total));
  put(12, y);
  put(16, GM_COMPATIBLE);
  const float one = 1.0f;
  std::memcpy(payload.data() + 20, &one, 4);
  std::memcpy(payload.data() + 24, &one, 4);
  put(28, x);
  put(32, y);
  put(36, static_cast<std::int32_t>(text.size()));
  put(40, 76);  // string offset from the record start
  put(44, static_cast<std::int32_t>(options));
  if (rect) {
    put(48, rect->left);
    put(52, rect->top);
    put(56, rect->right);
    put(60, rect->bottom);
  }
  // Offsets count from the start of the record, 8 bytes before the payload. With 8 string bytes
  // this stores 84, while the advances lie at 76 within the payload.
  put(64, static_cast<std::int32_t>(76 + stringBytes));
  if (!utf16.empty()) std::memcpy(payload.data() + 68, utf16.data(), utf16.size() * 2);
  if (!advances.empty()) std::memcpy(payload.data() + 68 + stringBytes, advances.data(), advances.size() * 4);
  const Font* font = Fonts().Find(dc.state.font);
  const double height = font && font->log.lfHeight != 0 ? std::abs(static_cast<double>(font->log.lfHeight)) : 16;
  dc.recorder->AddBounds(dc.state, x, y, static_cast<double>(x + total), y + height);
  dc.recorder->Emit(EMR_EXTTEXTOUTW, payload.data(), payload.size());
}

}  // namespace

// The face remains owned by the cache behind FaceFor, so the caller must not destroy it. Null
// means that the font file could not be loaded.
_cairo_font_face* CairoFontFace(const LOGFONT& log) {
  const FaceEntry* face = FaceFor(log);
  return face ? face->cairoFace : nullptr;
}

}  // namespace ZelPlatform::Windows::gdi

namespace ZelPlatform::Windows {

using namespace gdi;

namespace {

// Draws one figure, already in device coordinates, always with its outline. It takes no lock of
// its own; the public functions that reach it hold GdiLock.
BOOL DrawFigure(HDC h, const PathFigure& figure, bool fill) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  DevicePath path;
  path.figures.push_back(figure);
  return FillPath(*dc, path, fill, true) ? TRUE : FALSE;
}

}  // namespace

BOOL Rectangle(HDC h, int left, int top, int right, int bottom) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  // A recording context gets the call with its logical coordinates and draws nothing here. The
  // bounds end at right - 1 and bottom - 1 because those edges lie outside the shape.
  if (Recording(dc)) {
    dc->recorder->AddBounds(dc->state, left, top, right - 1.0, bottom - 1.0);
    dc->recorder->EmitInts(EMR_RECTANGLE, {left, top, right, bottom});
    return TRUE;
  }
  const Affine t = DeviceTransform(dc->state);
  if (t.AxisAligned()) {
    // Device rectangle: the pen draws on its outermost pixels.
    RECT r = RectToDevice(dc->state, left, top, right, bottom);
    const Pen* pen = Pens().Find(dc->state.pen);
    const double w = PenWidthDevice(*dc);
    DevicePath fill, outline;
    PathFigure f;
    f.closed = true;
    // The fill uses the pixel edges and so covers left to right - 1. The outline is a separate
    // path through the outermost pixels: for a rectangle from 10 to 20 the fill takes 10 to 19 and
    // the lines run at 10 and 19.
    f.points = {{double(r.left), double(r.top)},
                {double(r.right), double(r.top)},
                {double(r.right), double(r.bottom)},
                {double(r.left), double(r.bottom)}};
    f.kinds.assign(4, 0);
    fill.figures.push_back(f);
    if (!FillPath(*dc, fill, true, false)) return FALSE;
    if (w <= 1.0) {
      f.points = {{double(r.left), double(r.top)},
                  {double(r.right - 1), double(r.top)},
                  {double(r.right - 1), double(r.bottom - 1)},
                  {double(r.left), double(r.bottom - 1)}};
    } else {
      // PS_INSIDEFRAME moves the outline inwards by half its width so that none of it leaves the
      // box. With right = 20 and w = 4 the line lies at 17, is centred at 17.5 and covers 15.5 to
      // 19.5.
      const double inset = (pen && (pen->style & PS_STYLE_MASK) == PS_INSIDEFRAME) ? w / 2 : 0;
      f.points = {{r.left + inset, r.top + inset},
                  {r.right - 1 - inset, r.top + inset},
                  {r.right - 1 - inset, r.bottom - 1 - inset},
                  {r.left + inset, r.bottom - 1 - inset}};
    }
    outline.figures.push_back(f);
    return FillPath(*dc, outline, false, true) ? TRUE : FALSE;
  }
  // Under rotation or skew the sides no longer follow pixel rows, so one figure serves for both
  // fill and outline.
  const POINT corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  return DrawFigure(h, Figure(t, corners, 4, true), true);
}

BOOL Ellipse(HDC h, int left, int top, int right, int bottom) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  if (Recording(dc)) {
    dc->recorder->AddBounds(dc->state, left, top, right - 1.0, bottom - 1.0);
    dc->recorder->EmitInts(EMR_ELLIPSE, {left, top, right, bottom});
    return TRUE;
  }
  const Affine t = DeviceTransform(dc->state);
  DevicePath fill, outline;
  fill.figures.push_back(EllipseFigure(t, left, top, right, bottom));
  if (!FillPath(*dc, fill, true, false)) return FALSE;
  if (t.AxisAligned()) {
    const RECT r = RectToDevice(dc->state, left, top, right, bottom);
    const double inset = PenWidthDevice(*dc) <= 1.0 ? 0.5 : 0.5;
    // The box comes from RectToDevice and is already in pixels, so a default Affine is passed;
    // using `t` would apply the transform twice.
    outline.figures.push_back(EllipseFigure(Affine{}, r.left + inset - 0.5, r.top + inset - 0.5, r.right - inset - 0.5,
                                            r.bottom - inset - 0.5));
  } else {
    outline.figures.push_back(EllipseFigure(t, left, top, right, bottom));
  }
  return FillPath(*dc, outline, false, true) ? TRUE : FALSE;
}

BOOL RoundRect(HDC h, int left, int top, int right, int bottom, int width, int height) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  if (Recording(dc)) {
    dc->recorder->AddBounds(dc->state, left, top, right - 1.0, bottom - 1.0);
    dc->recorder->EmitInts(EMR_ROUNDRECT, {left, top, right, bottom, width, height});
    return TRUE;
  }
  // The outline runs through the centres of the outermost pixels, as for Rectangle.
  const Affine t = DeviceTransform(dc->state);
  DevicePath fill, outline;
  fill.figures.push_back(RoundRectFigure(t, left, top, right, bottom, width, height));
  if (!FillPath(*dc, fill, true, false)) return FALSE;
  outline.figures.push_back(RoundRectFigure(t, left, top, right - 1.0, bottom - 1.0, width, height));
  return FillPath(*dc, outline, false, true) ? TRUE : FALSE;
}

namespace {
// Common part of Arc, Pie and Chord, called with the lock held. `kind` selects the figure in
// ArcFigure, and since kind 0 is an open arc it is stroked but not filled.
BOOL ArcShape(HDC h, DWORD record, int kind, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  if (Recording(dc)) {
    dc->recorder->AddBounds(dc->state, left, top, right - 1.0, bottom - 1.0);
    dc->recorder->EmitInts(record, {left, top, right, bottom, xs, ys, xe, ye});
    return TRUE;
  }
  DevicePath path;
  path.figures.push_back(ArcFigure(DeviceTransform(dc->state), left, top, right, bottom, xs, ys, xe, ye, kind));
  return FillPath(*dc, path, kind != 0, true) ? TRUE : FALSE;
}
}  // namespace

BOOL Arc(HDC h, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  const GdiLock lock;
  return ArcShape(h, EMR_ARC, 0, left, top, right, bottom, xs, ys, xe, ye);
}
BOOL Pie(HDC h, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  const GdiLock lock;
  return ArcShape(h, EMR_PIE, 1, left, top, right, bottom, xs, ys, xe, ye);
}
BOOL Chord(HDC h, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  const GdiLock lock;
  return ArcShape(h, EMR_CHORD, 2, left, top, right, bottom, xs, ys, xe, ye);
}

namespace {
// A polygon (closed and filled) or a polyline of at least two points.
BOOL PolyShape(HDC h, const POINT* points, int count, bool closed) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  if (!points || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (Recording(dc)) {
    RecordPoly(*dc, closed ? EMR_POLYGON16 : EMR_POLYLINE16, closed ? EMR_POLYGON : EMR_POLYLINE, points,
               static_cast<std::size_t>(count));
    return TRUE;
  }
  return DrawFigure(h, Figure(DeviceTransform(dc->state), points, static_cast<std::size_t>(count), closed), closed);
}
}  // namespace

BOOL Polygon(HDC h, const POINT* points, int count) {
  const GdiLock lock;
  return PolyShape(h, points, count, true);
}
BOOL Polyline(HDC h, const POINT* points, int count) {
  const GdiLock lock;
  return PolyShape(h, points, count, false);
}

BOOL PolyBezier(HDC h, const POINT* points, DWORD count) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  // A Bezier chain has one start point and three more per segment, so 4, 7 and 10 points pass,
  // while 5 fails because 4 % 3 is 1.
  if (!points || count < 4 || (count - 1) % 3 != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (Recording(dc)) {
    RecordPoly(*dc, EMR_POLYBEZIER16, EMR_POLYBEZIER, points, count);
    return TRUE;
  }
  PathFigure f = Figure(DeviceTransform(dc->state), points, count, false);
  // Figure marked everything as lines; this marks the first control point of each segment, points
  // 1 and 4 when there are seven.
  for (std::size_t i = 1; i < count; i += 3) f.kinds[i] = 1;
  return DrawFigure(h, f, false);
}

BOOL MoveToEx(HDC h, int x, int y, POINT* previous) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  // Copied out before the position changes, so the caller receives the old one.
  if (previous) *previous = dc->state.current;
  dc->state.current = POINT{x, y};
  if (Recording(dc)) dc->recorder->EmitInts(EMR_MOVETOEX, {x, y});
  return TRUE;
}

BOOL LineTo(HDC h, int x, int y) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  // The start is taken before the current position is overwritten. The position then moves to the
  // end whether the line is recorded, drawn or fails to draw.
  const POINT line[2] = {dc->state.current, POINT{x, y}};
  dc->state.current = POINT{x, y};
  if (Recording(dc)) {
    dc->recorder->AddPoints(dc->state, line, 2);
    dc->recorder->EmitInts(EMR_LINETO, {x, y});
    return TRUE;
  }
  return DrawFigure(h, Figure(DeviceTransform(dc->state), line, 2, false), false);
}

COLORREF SetPixel(HDC h, int x, int y, COLORREF colour) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return CLR_INVALID;
  if (Recording(dc)) {
    const POINT p{x, y};
    dc->recorder->AddPoints(dc->state, &p, 1);
    dc->recorder->EmitInts(EMR_SETPIXELV, {x, y, static_cast<std::int32_t>(colour)});
    return colour;
  }
  Bitmap* b = TargetBitmap(*dc);
  if (!b) return CLR_INVALID;
  const POINT p = ToDevice(dc->state, x, y);
  if (p.x < 0 || p.y < 0 || p.x >= b->width || p.y >= b->height) return CLR_INVALID;
  if (dc->state.clip && (p.x < dc->state.clip->left || p.x >= dc->state.clip->right || p.y < dc->state.clip->top ||
                         p.y >= dc->state.clip->bottom))
    return CLR_INVALID;
  PixelCodec codec(*b, dc->state);
  const std::uint32_t v = codec.EncodeColorref(colour);
  PutPixelValue(*b, p.x, p.y, v);
  // Returns the colour the bitmap really holds, after encoding and decoding in its format, so it
  // can differ from the one asked for. While recording there is no bitmap to ask, and the
  // requested colour is returned.
  return ToColorref(codec.Decode(v));
}

BOOL TextOut(HDC h, int x, int y, const char* text, int length) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  if (!text || length < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u32string s;
  // The cast to unsigned char keeps bytes from 0x80 up from becoming negative. Each byte gives
  // exactly one character.
  for (int i = 0; i < length; ++i) s.push_back(FromAnsi(static_cast<unsigned char>(text[i])));
  if (Recording(dc)) {
    RecordText(*dc, x, y, 0, nullptr, s, nullptr);
    return TRUE;
  }
  return DrawText(*dc, x, y, 0, nullptr, s, nullptr) ? TRUE : FALSE;
}

BOOL ExtTextOutW(HDC h, int x, int y, UINT options, const RECT* rect, const char16_t* text, UINT length,
                 const int* dx) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  if ((!text && length > 0) || length > 0x100000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u32string s;
  for (UINT i = 0; i < length; ++i) {
    char32_t c = text[i];
    // Joins a valid surrogate pair into one character: D83D and DE00 give 0x10000 + 0xF400 + 0x200
    // = 0x1F600. An unpaired half is passed on unchanged.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    s.push_back(c);
  }
  std::vector<int> advances;
  // The sizes differ only if pairs were joined, and then `dx` has more entries than there are
  // characters. For a letter, a pair and a letter with advances 5, 9, 0, 6 the new list is 5, 9,
  // 6.
  if (dx && s.size() != length) {
    // Surrogate pairs take the advance of their first unit.
    for (UINT i = 0, k = 0; i < length && k < s.size(); ++i, ++k) {
      advances.push_back(dx[i]);
      if (s[k] > 0xFFFF) ++i;
    }
    // `advances` lives until the function returns, so the pointer holds for both calls below.
    dx = advances.data();
  }
  if (Recording(dc)) {
    RecordText(*dc, x, y, options, rect, s, dx);
    return TRUE;
  }
  return DrawText(*dc, x, y, options, rect, s, dx) ? TRUE : FALSE;
}

BOOL GetTextExtentPoint32(HDC h, const char* text, int length, SIZE* size) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return FALSE;
  if (!text || length < 0 || !size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u32string s;
  for (int i = 0; i < length; ++i) s.push_back(FromAnsi(static_cast<unsigned char>(text[i])));
  TextLayout layout;
  // Empty text still succeeds when the font is available, with width 0 and the full line height.
  if (!Layout(*dc, s, nullptr, layout)) {
    *size = SIZE{0, 0};
    return FALSE;
  }
  const Affine t = DeviceTransform(dc->state);
  // Layout measures in device pixels, so the result is divided by the scale: 100 pixels at a scale
  // of 2 are 50 logical units. A zero scale is replaced by 1. The size is measured along the
  // baseline and ignores the font's escapement.
  const double sx = std::fabs(t.m11) > 0 ? std::fabs(t.m11) : 1, sy = std::fabs(t.m22) > 0 ? std::fabs(t.m22) : 1;
  *size = SIZE{static_cast<LONG>(std::lround(layout.width / sx)),
               static_cast<LONG>(std::lround((layout.ascent + layout.descent) / sy))};
  return TRUE;
}

}  // namespace ZelPlatform::Windows
