// Block transfers: BitBlt, StretchBlt (nearest and halftone), PatBlt, FillRect and StretchDIBits.
// Halftone is a separable filter: area averaging along an axis that shrinks, linear interpolation
// along one that grows, in 14-bit fixed point.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "GdiInternal.hpp"
#include "MetafileInternal.hpp"
#include "Ownership.hpp"

namespace ZelPlatform::Windows::gdi {

namespace {

constexpr int kWeightBits = 14;
constexpr std::int32_t kWeightOne = 1 << kWeightBits;

// Tap lists of many outputs packed into flat arrays. Output k owns count[k] consecutive entries of
// index and weight starting at first[k], and their weights add up to exactly kWeightOne, so an
// evenly coloured area keeps its colour.
struct Taps {
  std::vector<int> first;  // per output: index into index/weight
  std::vector<int> count;
  std::vector<int> index;  // source positions, clamped
  std::vector<std::int32_t> weight;
};

// Filter taps for outputs [from, to) of `outCount` outputs that cover `srcCount` source pixels from
// `srcStart`, source positions clamped to [0, limit). `mirror` reverses the outputs. Only the
// outputs asked for are made, and source pixels outside [0, limit) add their weight to the edge
// pixel, so the work is bounded by the visible area and the source size.
Taps BuildTaps(int outCount, int srcStart, int srcCount, int limit, bool mirror, bool smooth, int from, int to) {
  Taps t;
  t.first.resize(static_cast<std::size_t>(to - from));
  t.count.resize(static_cast<std::size_t>(to - from));
  const double scale = static_cast<double>(srcCount) / outCount;
  std::vector<double> w;
  std::vector<int> idx;
  for (int o = from; o < to; ++o) {
    const int i = mirror ? outCount - 1 - o : o;
    w.clear();
    idx.clear();
    auto add = [&](long long s, double weight) {
      // Positions are added in ascending order, so those clamped to the same edge pixel are
      // neighbours, and comparing with the last entry is enough to merge them.
      const int clamped = static_cast<int>(std::clamp<long long>(srcStart + s, 0, limit - 1));
      if (!idx.empty() && idx.back() == clamped) w.back() += weight;
      else {
        idx.push_back(clamped);
        w.push_back(weight);
      }
    };
    if (!smooth) {
      // Nearest takes the source pixel under the output's centre: 4 pixels into 2 outputs gives
      // scale 2 and picks pixels 1 and 3.
      add(static_cast<long long>(std::floor((i + 0.5) * scale)), 1.0);
    } else if (scale > 1.0) {
      // The output covers the source interval [a, b), and each pixel weighs by its share of it: 5
      // pixels into 2 outputs gives [0, 2.5) and weights 0.4, 0.4 and 0.2 for output 0.
      const double a = i * scale, b = (i + 1) * scale;
      // Parts of the interval before and after the source cover only its edge pixels.
      const double lo = -static_cast<double>(srcStart), hi = static_cast<double>(limit) - srcStart;
      // Position lo - 1 lies just outside the source and is clamped to pixel 0, so the whole part
      // before the source costs one tap however long it is.
      if (a < lo) add(static_cast<long long>(lo) - 1, (std::min(b, lo) - a) / scale);
      const double a2 = std::max(a, lo), b2 = std::min(b, hi);
      for (long long s = static_cast<long long>(std::floor(a2)); s < b2; ++s) {
        const double overlap = std::min(b2, s + 1.0) - std::max(a2, static_cast<double>(s));
        if (overlap > 1e-12) add(s, overlap / scale);
      }
      if (b > hi) add(static_cast<long long>(hi), (b - std::max(a, hi)) / scale);
    } else {
      // Interpolates between the two pixel centres around the output's centre. With 2 pixels into
      // 4 outputs, output 1 has c = 0.25 and weights 0.75 and 0.25; output 0 has c = -0.25, and
      // with srcStart 0 both its taps clamp to pixel 0 and merge into a weight of 1.
      const double c = (i + 0.5) * scale - 0.5;
      const auto s0 = static_cast<long long>(std::floor(c));
      const double f = c - static_cast<double>(s0);
      add(s0, 1.0 - f);
      if (f > 1e-9) add(s0 + 1, f);
    }
    const auto k = static_cast<std::size_t>(o - from);
    t.first[k] = static_cast<int>(t.index.size());
    t.count[k] = static_cast<int>(idx.size());
    std::int32_t sum = 0;
    std::size_t largest = 0;
    for (std::size_t j = 0; j < idx.size(); ++j) {
      const auto q = static_cast<std::int32_t>(std::lround(w[j] * kWeightOne));
      t.index.push_back(idx[j]);
      t.weight.push_back(q);
      sum += q;
      if (q > t.weight[static_cast<std::size_t>(t.first[k]) + largest]) largest = j;
    }
    // Rounding can leave the sum slightly off, so the largest tap, where it shows least, takes the
    // difference: 0.4, 0.4 and 0.2 round to 6554, 6554 and 3277, one too many, and the first
    // becomes 6553.
    t.weight[static_cast<std::size_t>(t.first[k]) + largest] += kWeightOne - sum;
  }
  return t;
}

std::uint32_t Rop3(DWORD rop, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
  // Bits 16 to 23 of the operation are a truth table: bit k holds the result for pattern k & 4,
  // source k & 2 and destination k & 1. SRCCOPY has 0xCC, the four entries with the source bit
  // set, which together give s. The inversions also set bits above the pixel's depth, so callers
  // mask the result.
  const unsigned code = (rop >> 16) & 0xFF;
  std::uint32_t r = 0;
  for (unsigned k = 0; k < 8; ++k) {
    if (!((code >> k) & 1)) continue;
    r |= ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
  }
  return r;
}

std::uint32_t ValueMask(int bpp) { return bpp >= 24 ? 0xFFFFFF : (1u << bpp) - 1; }

bool UsesPattern(DWORD rop) {
  // The high half of the table holds the results for pattern 1, the low half those for pattern 0;
  // equal halves mean the pattern has no effect. In PATCOPY, 0xF0, they differ; in SRCCOPY, 0xCC,
  // they do not.
  const unsigned code = (rop >> 16) & 0xFF;
  return ((code >> 4) & 0x0F) != (code & 0x0F);
}

// Presents a bitmap as a ColourSource. It holds a reference, so the bitmap must outlive it. Depths
// below 24 bits give no raw row and are read through Row.
class BitmapColourSource : public ColourSource {
 public:
  BitmapColourSource(const Bitmap& b, Bgrx mono0, Bgrx mono1) : FBitmap(b), FColours(DeviceColours(b, mono0, mono1)) {
    width = b.width;
    height = b.height;
  }
  void Row(int y, int x, int n, Bgrx* out) const override {
    FBitmap.format->fetch(FColours, FBitmap.Row(y), x, n, out);
  }
  const std::uint8_t* RawRow(int y) const override { return FBitmap.bpp >= 24 ? FBitmap.Row(y) : nullptr; }
  int RawPixelBytes() const override { return FBitmap.bpp / 8; }

 private:
  const Bitmap& FBitmap;
  PixelColours FColours;
};

}  // namespace

// Colours are encoded to pixel values of the target here, once, so that At only has to look them
// up. A missing or BS_NULL brush leaves before FNull is cleared.
BrushPaint::BrushPaint(const DeviceContext& dc, const Bitmap& target, HBRUSH h) {
  const Brush* brush = Brushes().Find(h);
  if (!brush || brush->log.lbStyle == BS_NULL) return;
  FNull = false;
  PixelCodec codec(target, dc.state);
  FColour = codec.EncodeColorref(brush->log.lbColor);
  if (!brush->pattern.empty()) {
    FOrigin = dc.state.brushOrg;
    FPatternWidth = brush->patternWidth;
    FPatternHeight = brush->patternHeight;
    const std::uint32_t ink = codec.EncodeColorref(dc.state.textColor), back = codec.EncodeColorref(dc.state.bkColor);
    // In a monochrome pattern zero cells take the text colour and the others the background
    // colour, both as the context has them at this moment; other patterns bring their own colours.
    for (Bgrx c : brush->pattern) FPattern.push_back(brush->monoPattern ? (c ? back : ink) : codec.Encode(c));
    return;
  }
  if (brush->log.lbStyle == BS_HATCHED) {
    FHatched = true;
    FHatch = static_cast<int>(brush->log.lbHatch);
    FOpaque = dc.state.bkMode == OPAQUE;
    FBack = codec.EncodeColorref(dc.state.bkColor);
    FOrigin = dc.state.brushOrg;
  }
}

// Returns false where the brush leaves the destination alone: a null brush or the gaps of a
// transparent hatch. The value is then not written, and callers skip the pixel.
bool BrushPaint::At(int x, int y, std::uint32_t& value) const {
  if (FNull) return false;
  if (!FPattern.empty()) {
    // The remainder of a negative number is negative or zero in C++, hence the second step: x = -3
    // with origin 0 and width 8 gives -3, then 5. Subtracting in 64 bits avoids overflow at far
    // coordinates.
    const auto u = static_cast<std::size_t>(
        ((static_cast<std::int64_t>(x) - FOrigin.x) % FPatternWidth + FPatternWidth) % FPatternWidth);
    const auto v = static_cast<std::size_t>(
        ((static_cast<std::int64_t>(y) - FOrigin.y) % FPatternHeight + FPatternHeight) % FPatternHeight);
    value = FPattern[v * static_cast<std::size_t>(FPatternWidth) + u];
    return true;
  }
  if (!FHatched) {
    value = FColour;
    return true;
  }
  const int u = static_cast<int>(((static_cast<std::int64_t>(x) - FOrigin.x) % 8 + 8) % 8);
  const int v = static_cast<int>(((static_cast<std::int64_t>(y) - FOrigin.y) % 8 + 8) % 8);
  bool on = false;
  switch (FHatch) {
    case 0: on = v == 4; break;                 // horizontal
    case 1: on = u == 4; break;                 // vertical
    case 2: on = u == v; break;                 // forward diagonal
    case 3: on = u == 7 - v; break;             // backward diagonal
    case 4: on = u == 4 || v == 4; break;       // cross
    default: on = u == v || u == 7 - v; break;  // diagonal cross
  }
  if (on) {
    value = FColour;
    return true;
  }
  if (!FOpaque) return false;
  value = FBack;
  return true;
}

namespace {

// A negative extent mirrors: the rectangle starts at its other edge.
void Normalise(int& position, int& extent, bool& mirror) {
  if (extent >= 0) return;
  position += extent;
  extent = -extent;
  // Toggled, not set, so that negative extents on both source and destination cancel out. Position
  // 10 with extent -4 has become 6 with 4 by now.
  mirror = !mirror;
}

// One StretchColours call: the taps of the visible outputs, the source columns they read, and the
// rows being built. Source rows are read raw (24 and 32 bits) or fetched as colours, so either way
// a pixel is `pixelBytes` bytes of blue, green, red.
class Stretch {
 public:
  Stretch(const ColourSource& src, Taps tx, Taps ty, int x0, int x1, int y0)
      : FSrc(src), FTx(std::move(tx)), FTy(std::move(ty)), FY0(y0) {
    // Finds the span of source columns that the visible outputs use, so that SourceRow decodes and
    // AverageRow sums no more than that.
    for (int x = x0; x < x1; ++x) {
      const auto o = static_cast<std::size_t>(x - x0);
      for (int k = 0; k < FTx.count[o]; ++k) {
        const int c = FTx.index[static_cast<std::size_t>(FTx.first[o] + k)];
        FCol0 = std::min(FCol0, c);
        FCol1 = std::max(FCol1, c + 1);
      }
    }
    const int raw = src.RawPixelBytes();
    FRaw = raw == 3 || raw == 4;
    FPixelBytes = FRaw ? raw : 4;
    const auto cols = static_cast<std::size_t>(std::max(0, FCol1 - FCol0));
    FAcc.resize(cols * static_cast<std::size_t>(FPixelBytes));
    FDecoded.resize(cols);
    FOut.resize(static_cast<std::size_t>(x1 - x0));
  }

  // The colours of output row `y` (device coordinates), filtered as the mode says.
  const std::vector<Bgrx>& Row(int y, int mode) {
    // The result refers to FOut, which the next call overwrites.
    const auto oy = static_cast<std::size_t>(y - FY0);
    const bool smooth = mode == HALFTONE;
    if (!smooth && (mode == BLACKONWHITE || mode == WHITEONBLACK)) KeepRow(oy, mode == BLACKONWHITE);
    else if (!smooth && FTy.count[oy] == 1) NearestRow(oy);
    else AverageRow(oy);
    return FOut;
  }

 private:
  const std::uint8_t* SourceRow(int y) {
    // A raw row is used in place; otherwise the span is decoded into FDecoded, so the pointer
    // holds only until the next call. Both start at column FCol0, which is why Pixel subtracts it.
    if (const std::uint8_t* r = FRaw ? FSrc.RawRow(y) : nullptr)
      return r + static_cast<std::size_t>(FCol0) * FPixelBytes;
    FSrc.Row(y, FCol0, FCol1 - FCol0, FDecoded.data());
    return reinterpret_cast<const std::uint8_t*>(FDecoded.data());
  }
  const std::uint8_t* Pixel(const std::uint8_t* row, std::size_t tap) const {
    return row + static_cast<std::size_t>(FTx.index[tap] - FCol0) * static_cast<std::size_t>(FPixelBytes);
  }
  // Shrinking in the black-on-white (white-on-black) mode keeps eliminated pixels by AND (OR) of
  // their colours; the taps of an area filter name them.
  void KeepRow(std::size_t oy, bool blackOnWhite) {
    // White is the neutral start for AND and black for OR, so the first tap comes through
    // unchanged.
    std::fill(FOut.begin(), FOut.end(), blackOnWhite ? 0xFFFFFF : 0);
    for (int k = 0; k < FTy.count[oy]; ++k) {
      const std::uint8_t* row = SourceRow(FTy.index[static_cast<std::size_t>(FTy.first[oy] + k)]);
      for (std::size_t o = 0; o < FOut.size(); ++o) {
        for (int j = 0; j < FTx.count[o]; ++j) {
          const Bgrx v = Load24(Pixel(row, static_cast<std::size_t>(FTx.first[o] + j)));
          FOut[o] = blackOnWhite ? (FOut[o] & v) : (FOut[o] | v);
        }
      }
    }
  }
  void NearestRow(std::size_t oy) {
    const std::uint8_t* row = SourceRow(FTy.index[static_cast<std::size_t>(FTy.first[oy])]);
    for (std::size_t o = 0; o < FOut.size(); ++o) FOut[o] = Load24(Pixel(row, static_cast<std::size_t>(FTx.first[o])));
  }
  // The separable filter: rows weighted into an accumulator, then columns.
  void AverageRow(std::size_t oy) {
    std::fill(FAcc.begin(), FAcc.end(), 0);
    const std::size_t n = FAcc.size();
    for (int k = 0; k < FTy.count[oy]; ++k) {
      const auto w = static_cast<std::uint32_t>(FTy.weight[static_cast<std::size_t>(FTy.first[oy] + k)]);
      const std::uint8_t* row = SourceRow(FTy.index[static_cast<std::size_t>(FTy.first[oy] + k)]);
      std::uint32_t* a = FAcc.data();
      for (std::size_t i = 0; i < n; ++i) a[i] += w * row[i];
    }
    // Dropping 6 bits keeps the second pass within 32 bits. White sums to 255 * 16384 = 4177920,
    // becomes 65280 here, and times 16384 again gives 1069547520. The remaining scale is 14 + 14 -
    // 6 = 22 bits, which the shifts below remove after adding half for rounding.
    for (std::size_t i = 0; i < n; ++i) FAcc[i] >>= 6;
    for (std::size_t o = 0; o < FOut.size(); ++o) {
      std::uint32_t c0 = 0, c1 = 0, c2 = 0;
      for (int k = 0; k < FTx.count[o]; ++k) {
        const auto t = static_cast<std::size_t>(FTx.first[o] + k);
        const auto w = static_cast<std::uint32_t>(FTx.weight[t]);
        const std::uint32_t* a =
            FAcc.data() + static_cast<std::size_t>(FTx.index[t] - FCol0) * static_cast<std::size_t>(FPixelBytes);
        c0 += w * a[0];
        c1 += w * a[1];
        c2 += w * a[2];
      }
      constexpr std::uint32_t half = 1u << 21;
      FOut[o] = std::min<std::uint32_t>((c0 + half) >> 22, 255) |
                (std::min<std::uint32_t>((c1 + half) >> 22, 255) << 8) |
                (std::min<std::uint32_t>((c2 + half) >> 22, 255) << 16);
    }
  }

  const ColourSource& FSrc;
  Taps FTx, FTy;
  int FY0;
  // Starting reversed lets min and max set the span, and with no outputs it counts as zero
  // columns.
  int FCol0 = std::numeric_limits<int>::max(), FCol1 = 0;
  bool FRaw = false;
  int FPixelBytes = 4;
  std::vector<std::uint32_t> FAcc;
  std::vector<Bgrx> FDecoded;
  std::vector<Bgrx> FOut;
};

// Writes colours into target row `y` from column `x0`: stored through the format for a copy,
// combined with the pattern and the destination otherwise.
void WriteRow(Bitmap& target, PixelCodec& codec, const BrushPaint& brush, DWORD rop, int y, int x0,
              const std::vector<Bgrx>& colours) {
  std::uint8_t* row = target.Row(y);
  const PixelFormat& format = *target.format;
  if (rop == SRCCOPY) {
    format.store(codec.Colours(), row, x0, static_cast<int>(colours.size()), colours.data());
    return;
  }
  const std::uint32_t mask = ValueMask(target.bpp);
  const bool pattern = UsesPattern(rop);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const int x = x0 + static_cast<int>(i);
    std::uint32_t p = 0;
    // The brush is asked with device coordinates, so clipping does not shift the pattern; where it
    // paints nothing the destination keeps its pixel.
    if (pattern && !brush.At(x, y, p)) continue;
    format.put(row, x, Rop3(rop, p, codec.Encode(colours[i]), format.get(row, x)) & mask);
  }
}

}  // namespace

bool StretchColours(DeviceContext& dc, int dx, int dy, int dw, int dh, const ColourSource& src, int sx, int sy, int sw,
                    int sh, DWORD rop, int mode) {
  Bitmap* target = TargetBitmap(dc);
  if (!target) return false;
  // An empty rectangle succeeds without drawing, and leaving here keeps BuildTaps from dividing by
  // zero.
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return true;
  bool mirrorX = false, mirrorY = false;
  Normalise(dx, dw, mirrorX);
  Normalise(dy, dh, mirrorY);
  Normalise(sx, sw, mirrorX);
  Normalise(sy, sh, mirrorY);
  if (src.width <= 0 || src.height <= 0) return false;

  const Area area = Drawable(dc, *target);
  // Only the visible part is computed. Passing x0 - dx and x1 - dx to BuildTaps keeps the mapping
  // tied to the full rectangle, so a clipped stretch picks the same source pixels as an unclipped
  // one.
  const int x0 = std::max(dx, area.left), x1 = std::min(dx + dw, area.right);
  const int y0 = std::max(dy, area.top), y1 = std::min(dy + dh, area.bottom);
  if (x0 >= x1 || y0 >= y1) return true;

  const bool smooth = mode == HALFTONE;
  // The keep modes need area taps on a shrinking axis, to name the pixels that would vanish; on a
  // growing axis nearest taps do.
  const bool keep = mode == BLACKONWHITE || mode == WHITEONBLACK;
  Stretch stretch(src, BuildTaps(dw, sx, sw, src.width, mirrorX, smooth || (keep && sw > dw), x0 - dx, x1 - dx),
                  BuildTaps(dh, sy, sh, src.height, mirrorY, smooth || (keep && sh > dh), y0 - dy, y1 - dy), x0, x1,
                  y0);
  PixelCodec codec(*target, dc.state);
  const BrushPaint brush(dc, *target, dc.state.brush);
  for (int y = y0; y < y1; ++y) WriteRow(*target, codec, brush, rop, y, x0, stretch.Row(y, mode));
  return true;
}

}  // namespace ZelPlatform::Windows::gdi

namespace ZelPlatform::Windows {

using namespace gdi;

namespace {

// The part of [x0, x1) x [y0, y1) that a context may draw into.
Area Visible(const DeviceContext& dc, const Bitmap& target, int x0, int y0, int x1, int y1) {
  return Intersect(Drawable(dc, target), Area{x0, y0, x1, y1});
}

// A raster operation of pattern and destination only.
void PatternTransfer(const DeviceContext& dest, Bitmap& target, int dx, int dy, int dw, int dh, DWORD rop) {
  const BrushPaint brush(dest, target, dest.state.brush);
  // The mirror flag goes unused, since the brush is anchored to its origin and not to the
  // rectangle.
  bool mirror = false;
  Normalise(dx, dw, mirror);
  Normalise(dy, dh, mirror);
  const std::uint32_t mask = ValueMask(target.bpp);
  const Area r = Visible(dest, target, dx, dy, dx + dw, dy + dh);
  const bool pattern = UsesPattern(rop);
  const PixelFormat& format = *target.format;
  for (int y = r.top; y < r.bottom; ++y) {
    std::uint8_t* row = target.Row(y);
    for (int x = r.left; x < r.right; ++x) {
      std::uint32_t p = 0;
      if (pattern && !brush.At(x, y, p)) continue;
      // The source is passed as 0, which has no influence because Transfer comes here only when
      // the operation does not depend on it.
      format.put(row, x, Rop3(rop, p, 0, format.get(row, x)) & mask);
    }
  }
}

// A copy between bitmaps of the same format and size: pixel values as they are.
void CopyValues(const DeviceContext& dest, Bitmap& target, const Bitmap& source, int dx, int dy, int dw, int dh, int sx,
                int sy) {
  // Limits the area to destination pixels whose source pixel exists; the rest stay as they are.
  // With dx 10, sx -3, dw 8 and a source 4 wide, columns 13 to 16 remain and read source columns 0
  // to 3.
  const Area r = Visible(dest, target, std::max(dx, dx - sx), std::max(dy, dy - sy),
                         std::min(dx + dw, dx + (source.width - sx)), std::min(dy + dh, dy + (source.height - sy)));
  const PixelFormat& format = *target.format;
  for (int y = r.top; y < r.bottom; ++y) {
    std::uint8_t* to = target.Row(y);
    const std::uint8_t* from = source.Row(y - dy + sy);
    // Below 8 bits several pixels share a byte, and the two sides may start at different bits, so
    // those go pixel by pixel.
    if (target.bpp >= 8) {
      const std::size_t bytes = static_cast<std::size_t>(target.bpp / 8);
      std::memcpy(to + bytes * static_cast<std::size_t>(r.left),
                  from + bytes * static_cast<std::size_t>(r.left - dx + sx),
                  bytes * static_cast<std::size_t>(std::max(0, r.right - r.left)));
    } else {
      for (int x = r.left; x < r.right; ++x) format.put(to, x, format.get(from, x - dx + sx));
    }
  }
}

// A colour bitmap as monochrome: the source context's background colour becomes white, all else black.
std::unique_ptr<Bitmap> Monochrome(const Bitmap& from, const DcState& state) {
  auto mono = MakeBitmap(from.width, from.height, 1);
  if (!mono) return nullptr;
  const PixelColours colours = DeviceColours(from);
  const Bgrx bk = ResolveColorref(state, state.bkColor);
  std::vector<Bgrx> row(static_cast<std::size_t>(from.width));
  for (int y = 0; y < from.height; ++y) {
    from.format->fetch(colours, from.Row(y), 0, from.width, row.data());
    for (int x = 0; x < from.width; ++x)
      mono->format->put(mono->Row(y), x, row[static_cast<std::size_t>(x)] == bk ? 1 : 0);
  }
  return mono;
}

// A transfer from the bitmap of a source context.
BOOL SourceTransfer(DeviceContext& dest, Bitmap& target, const DeviceContext& src, Bitmap& source, int dx, int dy,
                    int dw, int dh, int sx, int sy, int sw, int sh, DWORD rop) {
  // Equal depth and equal positive extents need no colour conversion or scaling. The bitmaps must
  // also differ, as memcpy does not allow overlap.
  if (rop == SRCCOPY && source.bpp == target.bpp && dw == sw && dh == sh && dw > 0 && dh > 0 && &source != &target) {
    CopyValues(dest, target, source, dx, dy, dw, dh, sx, sy);
    return TRUE;
  }
  std::unique_ptr<Bitmap> copyOfSource;
  const Bitmap* from = &source;
  // Within one bitmap the rectangles may overlap, so a snapshot is read; otherwise pixels already
  // written could be used as source.
  if (&source == &target) {
    copyOfSource = MakeBitmap(source.width, source.height, source.bpp);
    if (!copyOfSource) return FALSE;
    std::memcpy(copyOfSource->bits.get(), source.bits.get(), source.stride * static_cast<std::size_t>(source.height));
    from = copyOfSource.get();
  }
  if (target.bpp == 1 && from->bpp != 1) {
    copyOfSource = Monochrome(*from, src.state);
    if (!copyOfSource) return FALSE;
    from = copyOfSource.get();
  }
  // Monochrome to colour: 0 bits take the text colour, 1 bits the background colour of the target.
  const Bgrx mono0 = target.bpp == 1 ? 0 : ResolveColorref(dest.state, dest.state.textColor);
  const Bgrx mono1 = target.bpp == 1 ? 0xFFFFFF : ResolveColorref(dest.state, dest.state.bkColor);
  const BitmapColourSource colours(*from, mono0, mono1);
  // Equal extents map one to one, so the filter and the keep modes are bypassed whatever the
  // context's stretch mode.
  const int mode = (dw == sw && dh == sh) ? COLORONCOLOR : dest.state.stretchMode;
  return StretchColours(dest, dx, dy, dw, dh, colours, sx, sy, sw, sh, rop, mode) ? TRUE : FALSE;
}

// A device rectangle of a logical one; negative logical extents give negative device extents.
void DeviceExtent(const DcState& state, int x, int y, int width, int height, int& dx, int& dy, int& dw, int& dh) {
  const RECT d = RectToDevice(state, x, y, static_cast<double>(x) + width, static_cast<double>(y) + height);
  // A negative width starts at the right edge and counts back: a device span of 6 to 10 gives dx
  // 10 and dw -4, which Normalise later turns into 6 and 4, mirrored.
  dx = width < 0 ? d.right : d.left;
  dy = height < 0 ? d.bottom : d.top;
  dw = width < 0 ? d.left - d.right : d.right - d.left;
  dh = height < 0 ? d.top - d.bottom : d.bottom - d.top;
}

// BitBlt, StretchBlt and PatBlt take GdiLock and then come here. A metafile destination records
// the call with its logical coordinates; a bitmap destination goes on to PatternTransfer or
// SourceTransfer after conversion to device units.
BOOL Transfer(HDC destHandle, int x, int y, int width, int height, HDC srcHandle, int xSrc, int ySrc, int srcWidth,
              int srcHeight, DWORD rop, bool stretch) {
  DeviceContext* dest = FindDC(destHandle);
  if (!dest) return FALSE;
  const unsigned code = (rop >> 16) & 0xFF;
  // Compares the table entries for source 1 with those for source 0. For SRCCOPY, 0xCC, this is
  // 0x33 against 0, so a source is needed; for PATCOPY, 0xF0, both are 0x30.
  const bool needsSource = ((code >> 2) & 0x33) != (code & 0x33);
  DeviceContext* src = nullptr;
  if (needsSource || srcHandle != 0) {
    src = FindDC(srcHandle);
    if (!src && needsSource) return FALSE;
  }
  if (dest->kind == DcKind::Metafile) {
    if (src && src->kind == DcKind::Metafile) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    RecordBlt(*dest, x, y, width, height, needsSource ? src : nullptr, xSrc, ySrc, srcWidth, srcHeight, rop, stretch);
    return TRUE;
  }
  Bitmap* target = TargetBitmap(*dest);
  if (!target) return FALSE;
  int dx, dy, dw, dh;
  DeviceExtent(dest->state, x, y, width, height, dx, dy, dw, dh);
  if (!needsSource) {
    PatternTransfer(*dest, *target, dx, dy, dw, dh, rop);
    return TRUE;
  }
  Bitmap* source = TargetBitmap(*src);
  if (!source) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int sx, sy, sw, sh;
  if (stretch) DeviceExtent(src->state, xSrc, ySrc, srcWidth, srcHeight, sx, sy, sw, sh);
  else {
    // BitBlt has no source extents, so the logical size of the destination is mapped through the
    // source context. Contexts with different scales can then give different device sizes, and the
    // transfer becomes a stretch.
    const RECT s =
        RectToDevice(src->state, xSrc, ySrc, static_cast<double>(xSrc) + width, static_cast<double>(ySrc) + height);
    sx = s.left, sy = s.top, sw = s.right - s.left, sh = s.bottom - s.top;
  }
  return SourceTransfer(*dest, *target, *src, *source, dx, dy, dw, dh, sx, sy, sw, sh, rop);
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
  const GdiLock lock;
  return Transfer(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop, false);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                DWORD rop) {
  const GdiLock lock;
  return Transfer(dest, x, y, width, height, src, xSrc, ySrc, srcWidth, srcHeight, rop, true);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  const GdiLock lock;
  return Transfer(dc, x, y, width, height, 0, 0, 0, 0, 0, rop, false);
}

int FillRect(HDC h, const RECT* rect, HBRUSH brush) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  if (!rect || !Brushes().Find(brush)) {
    SetLastError(rect ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return 0;
  }
  // PatBlt takes its brush from the context, so the selection has to stay in force until it
  // returns.
  const SelectionGuard selected(h, brush);
  // PatBlt takes GdiLock again while this call holds it, so the lock must allow nesting in one
  // thread.
  return PatBlt(h, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATCOPY);
}

int StretchDIBits(HDC h, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  std::unique_ptr<ColourSource> source = MakeDibSource(info, bits, usage, dc->state);
  if (!source) return 0;
  xSrc = ClampCoord(xSrc);
  ySrc = ClampCoord(ySrc);
  srcWidth = ClampCoord(srcWidth);
  srcHeight = ClampCoord(srcHeight);
  if (dc->kind == DcKind::Metafile) {
    RecordStretchDIBits(*dc, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, info, bits, usage,
                        rop);
    return srcHeight < 0 ? -srcHeight : srcHeight;
  }
  const RECT d = RectToDevice(dc->state, xDest, yDest, static_cast<double>(xDest) + destWidth,
                              static_cast<double>(yDest) + destHeight);
  int dx = d.left, dy = d.top, dw = d.right - d.left, dh = d.bottom - d.top;
  if (destWidth < 0) {
    dx = d.right;
    dw = -dw;
  }
  if (destHeight < 0) {
    dy = d.bottom;
    dh = -dh;
  }
  // For a bottom-up DIB the source origin is its lower-left corner.
  int sy = ySrc;
  // Source rows are counted from the top here, so ySrc is flipped: with height 100, ySrc 10 and
  // srcHeight 20 the first row is 70. The difference is taken in 64 bits before clamping.
  if (info->bmiHeader.biHeight > 0) sy = ClampCoord(static_cast<std::int64_t>(source->height) - ySrc - srcHeight);
  const int mode = (dw == srcWidth && dh == srcHeight) ? COLORONCOLOR : dc->state.stretchMode;
  if (!StretchColours(*dc, dx, dy, dw, dh, *source, xSrc, sy, srcWidth, srcHeight, rop, mode)) return 0;
  // Success is reported as the number of source lines asked for, without sign, even if clipping
  // left nothing to draw.
  return srcHeight < 0 ? -srcHeight : srcHeight;
}

}  // namespace ZelPlatform::Windows
