// Block transfers: BitBlt, StretchBlt (nearest and halftone), PatBlt, FillRect and StretchDIBits.
// Halftone is a separable filter: area averaging along an axis that shrinks, linear interpolation
// along one that grows, in 14-bit fixed point.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "GdiInternal.hpp"
#include "Ownership.hpp"
#include "MetafileInternal.hpp"

namespace Windows::gdi {

namespace {

constexpr int kWeightBits = 14;
constexpr std::int32_t kWeightOne = 1 << kWeightBits;

struct Taps {
  std::vector<int> first;   // per output: index into index/weight
  std::vector<int> count;
  std::vector<int> index;   // source positions, clamped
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
      const int clamped = static_cast<int>(std::clamp<long long>(srcStart + s, 0, limit - 1));
      if (!idx.empty() && idx.back() == clamped) w.back() += weight;
      else {
        idx.push_back(clamped);
        w.push_back(weight);
      }
    };
    if (!smooth) {
      add(static_cast<long long>(std::floor((i + 0.5) * scale)), 1.0);
    } else if (scale > 1.0) {
      const double a = i * scale, b = (i + 1) * scale;
      // Parts of the interval before and after the source cover only its edge pixels.
      const double lo = -static_cast<double>(srcStart), hi = static_cast<double>(limit) - srcStart;
      if (a < lo) add(static_cast<long long>(lo) - 1, (std::min(b, lo) - a) / scale);
      const double a2 = std::max(a, lo), b2 = std::min(b, hi);
      for (long long s = static_cast<long long>(std::floor(a2)); s < b2; ++s) {
        const double overlap = std::min(b2, s + 1.0) - std::max(a2, static_cast<double>(s));
        if (overlap > 1e-12) add(s, overlap / scale);
      }
      if (b > hi) add(static_cast<long long>(hi), (b - std::max(a, hi)) / scale);
    } else {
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
    t.weight[static_cast<std::size_t>(t.first[k]) + largest] += kWeightOne - sum;
  }
  return t;
}

std::uint32_t Rop3(DWORD rop, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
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
  const unsigned code = (rop >> 16) & 0xFF;
  return ((code >> 4) & 0x0F) != (code & 0x0F);
}

class BitmapColourSource : public ColourSource {
 public:
  BitmapColourSource(const Bitmap& b, Bgrx mono0, Bgrx mono1) : FBitmap(b), FColours(DeviceColours(b, mono0, mono1)) {
    width = b.width;
    height = b.height;
  }
  void Row(int y, int x, int n, Bgrx* out) const override { FBitmap.format->fetch(FColours, FBitmap.Row(y), x, n, out); }
  const std::uint8_t* RawRow(int y) const override {
    return FBitmap.bpp >= 24 ? FBitmap.Row(y) : nullptr;
  }
  int RawPixelBytes() const override { return FBitmap.bpp / 8; }

 private:
  const Bitmap& FBitmap;
  PixelColours FColours;
};

struct Rect {
  int left, top, right, bottom;
};

// The device rectangle a context may draw into.
Rect DrawableArea(const DeviceContext& dc, const Bitmap& b) {
  Rect r{0, 0, b.width, b.height};
  if (dc.state.clip) {
    r.left = std::max(r.left, static_cast<int>(dc.state.clip->left));
    r.top = std::max(r.top, static_cast<int>(dc.state.clip->top));
    r.right = std::min(r.right, static_cast<int>(dc.state.clip->right));
    r.bottom = std::min(r.bottom, static_cast<int>(dc.state.clip->bottom));
  }
  return r;
}

}  // namespace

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

bool BrushPaint::At(int x, int y, std::uint32_t& value) const {
  if (FNull) return false;
  if (!FPattern.empty()) {
    const auto u = static_cast<std::size_t>(((static_cast<std::int64_t>(x) - FOrigin.x) % FPatternWidth + FPatternWidth) % FPatternWidth);
    const auto v = static_cast<std::size_t>(((static_cast<std::int64_t>(y) - FOrigin.y) % FPatternHeight + FPatternHeight) % FPatternHeight);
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
    case 0: on = v == 4; break;                      // horizontal
    case 1: on = u == 4; break;                      // vertical
    case 2: on = u == v; break;                      // forward diagonal
    case 3: on = u == 7 - v; break;                  // backward diagonal
    case 4: on = u == 4 || v == 4; break;            // cross
    default: on = u == v || u == 7 - v; break;       // diagonal cross
  }
  if (on) {
    value = FColour;
    return true;
  }
  if (!FOpaque) return false;
  value = FBack;
  return true;
}

bool StretchColours(DeviceContext& dc, int dx, int dy, int dw, int dh, const ColourSource& src, int sx, int sy,
                    int sw, int sh, DWORD rop, int mode) {
  Bitmap* target = TargetBitmap(dc);
  if (!target) return false;
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return true;
  bool mirrorX = false, mirrorY = false;
  if (dw < 0) { dx += dw; dw = -dw; mirrorX = !mirrorX; }
  if (dh < 0) { dy += dh; dh = -dh; mirrorY = !mirrorY; }
  if (sw < 0) { sx += sw; sw = -sw; mirrorX = !mirrorX; }
  if (sh < 0) { sy += sh; sh = -sh; mirrorY = !mirrorY; }
  if (src.width <= 0 || src.height <= 0) return false;

  const Rect area = DrawableArea(dc, *target);
  const int x0 = std::max(dx, area.left), x1 = std::min(dx + dw, area.right);
  const int y0 = std::max(dy, area.top), y1 = std::min(dy + dh, area.bottom);
  if (x0 >= x1 || y0 >= y1) return true;

  const bool smooth = mode == HALFTONE;
  // Shrinking in the black-on-white (white-on-black) mode keeps eliminated pixels by AND (OR) of
  // their colours; the taps of an area filter name them.
  const bool andOr = (mode == BLACKONWHITE || mode == WHITEONBLACK);
  const Taps tx = BuildTaps(dw, sx, sw, src.width, mirrorX, smooth || (andOr && sw > dw), x0 - dx, x1 - dx);
  const Taps ty = BuildTaps(dh, sy, sh, src.height, mirrorY, smooth || (andOr && sh > dh), y0 - dy, y1 - dy);

  // Source columns used by the visible outputs.
  int cx0 = src.width, cx1 = 0;
  for (int x = x0; x < x1; ++x) {
    const auto o = static_cast<std::size_t>(x - x0);
    for (int k = 0; k < tx.count[o]; ++k) {
      const int s = tx.index[static_cast<std::size_t>(tx.first[o] + k)];
      cx0 = std::min(cx0, s);
      cx1 = std::max(cx1, s + 1);
    }
  }
  const int cols = cx1 - cx0;
  const int raw = src.RawPixelBytes();
  const int ps = (raw == 3 || raw == 4) ? raw : 4;

  PixelCodec codec(*target, dc.state);
  const bool copy = rop == SRCCOPY;
  const std::uint32_t mask = ValueMask(target->bpp);
  BrushPaint brush(dc, *target, dc.state.brush);
  const bool pattern = UsesPattern(rop);

  std::vector<std::uint32_t> acc(static_cast<std::size_t>(cols) * static_cast<std::size_t>(ps));
  std::vector<Bgrx> decoded(static_cast<std::size_t>(cols));
  std::vector<Bgrx> out(static_cast<std::size_t>(x1 - x0));
  auto sourceRow = [&](int y) -> const std::uint8_t* {
    if (const std::uint8_t* r = src.RawRow(y); r && (raw == 3 || raw == 4)) return r + static_cast<std::size_t>(cx0) * ps;
    src.Row(y, cx0, cols, decoded.data());
    return reinterpret_cast<const std::uint8_t*>(decoded.data());
  };
  const std::size_t n = acc.size();
  for (int y = y0; y < y1; ++y) {
    const auto oy = static_cast<std::size_t>(y - y0);
    const int firstY = ty.first[oy], countY = ty.count[oy];
    if (andOr && !smooth) {
      const Bgrx start = mode == BLACKONWHITE ? 0xFFFFFF : 0;
      std::fill(out.begin(), out.end(), start);
      for (int k = 0; k < countY; ++k) {
        const std::uint8_t* row = sourceRow(ty.index[static_cast<std::size_t>(firstY + k)]);
        for (int x = x0; x < x1; ++x) {
          const auto o = static_cast<std::size_t>(x - x0);
          Bgrx& c = out[o];
          for (int j = 0; j < tx.count[o]; ++j) {
            const std::uint8_t* p =
                row + static_cast<std::size_t>(tx.index[static_cast<std::size_t>(tx.first[o] + j)] - cx0) * ps;
            const Bgrx v = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
            c = mode == BLACKONWHITE ? (c & v) : (c | v);
          }
        }
      }
    } else if (countY == 1 && !smooth) {
      const std::uint8_t* row = sourceRow(ty.index[static_cast<std::size_t>(firstY)]);
      for (int x = x0; x < x1; ++x) {
        const auto o = static_cast<std::size_t>(x - x0);
        const std::uint8_t* p = row + static_cast<std::size_t>(tx.index[static_cast<std::size_t>(tx.first[o])] - cx0) * ps;
        out[static_cast<std::size_t>(x - x0)] = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
      }
    } else {
      std::fill(acc.begin(), acc.end(), 0);
      for (int k = 0; k < countY; ++k) {
        const std::uint32_t w = static_cast<std::uint32_t>(ty.weight[static_cast<std::size_t>(firstY + k)]);
        const std::uint8_t* row = sourceRow(ty.index[static_cast<std::size_t>(firstY + k)]);
        std::uint32_t* a = acc.data();
        for (std::size_t i = 0; i < n; ++i) a[i] += w * row[i];
      }
      for (std::size_t i = 0; i < n; ++i) acc[i] >>= 6;
      for (int x = x0; x < x1; ++x) {
        const auto o = static_cast<std::size_t>(x - x0);
        std::uint32_t c0 = 0, c1 = 0, c2 = 0;
        for (int k = 0; k < tx.count[o]; ++k) {
          const auto t = static_cast<std::size_t>(tx.first[o] + k);
          const std::uint32_t w = static_cast<std::uint32_t>(tx.weight[t]);
          const std::uint32_t* a = acc.data() + static_cast<std::size_t>(tx.index[t] - cx0) * ps;
          c0 += w * a[0];
          c1 += w * a[1];
          c2 += w * a[2];
        }
        constexpr std::uint32_t half = 1u << 21;
        out[static_cast<std::size_t>(x - x0)] =
            std::min<std::uint32_t>((c0 + half) >> 22, 255) | (std::min<std::uint32_t>((c1 + half) >> 22, 255) << 8) |
            (std::min<std::uint32_t>((c2 + half) >> 22, 255) << 16);
      }
    }
    // Into the target.
    std::uint8_t* dst = target->Row(y);
    if (copy && target->bpp == 32) {
      for (int x = x0; x < x1; ++x) {
        const std::uint32_t v = out[static_cast<std::size_t>(x - x0)];
        std::memcpy(dst + 4 * static_cast<std::size_t>(x), &v, 4);
      }
    } else if (copy && target->bpp == 24) {
      for (int x = x0; x < x1; ++x) {
        const std::uint32_t v = out[static_cast<std::size_t>(x - x0)];
        std::uint8_t* p = dst + 3 * static_cast<std::size_t>(x);
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        p[2] = static_cast<std::uint8_t>(v >> 16);
      }
    } else {
      for (int x = x0; x < x1; ++x) {
        std::uint32_t s = codec.Encode(out[static_cast<std::size_t>(x - x0)]);
        if (!copy) {
          std::uint32_t p = 0;
          if (pattern && !brush.At(x, y, p)) continue;
          s = Rop3(rop, p, s, GetPixelValue(*target, x, y)) & mask;
        }
        PutPixelValue(*target, x, y, s);
      }
    }
  }
  return true;
}

}  // namespace Windows::gdi

namespace Windows {

using namespace gdi;

namespace {

BOOL Transfer(HDC destHandle, int x, int y, int width, int height, HDC srcHandle, int xSrc, int ySrc, int srcWidth,
              int srcHeight, DWORD rop, bool stretch) {
  DeviceContext* dest = FindDC(destHandle);
  if (!dest) return FALSE;
  const unsigned code = (rop >> 16) & 0xFF;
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
  const RECT d = RectToDevice(dest->state, x, y, static_cast<double>(x) + width, static_cast<double>(y) + height);
  const bool flipX = (width < 0), flipY = (height < 0);
  int dx = d.left, dy = d.top, dw = d.right - d.left, dh = d.bottom - d.top;
  if (flipX) { dx = d.right; dw = -dw; }
  if (flipY) { dy = d.bottom; dh = -dh; }

  if (!needsSource) {
    // Pattern and destination only.
    BrushPaint brush(*dest, *target, dest->state.brush);
    if (dw < 0) { dx += dw; dw = -dw; }
    if (dh < 0) { dy += dh; dh = -dh; }
    const std::uint32_t mask = (target->bpp >= 24) ? 0xFFFFFF : (1u << target->bpp) - 1;
    int x0 = std::max(dx, 0), x1 = std::min(dx + dw, target->width);
    int y0 = std::max(dy, 0), y1 = std::min(dy + dh, target->height);
    if (dest->state.clip) {
      x0 = std::max(x0, static_cast<int>(dest->state.clip->left));
      x1 = std::min(x1, static_cast<int>(dest->state.clip->right));
      y0 = std::max(y0, static_cast<int>(dest->state.clip->top));
      y1 = std::min(y1, static_cast<int>(dest->state.clip->bottom));
    }
    const bool pattern = UsesPattern(rop);
    for (int yy = y0; yy < y1; ++yy)
      for (int xx = x0; xx < x1; ++xx) {
        std::uint32_t p = 0;
        if (pattern && !brush.At(xx, yy, p)) continue;
        PutPixelValue(*target, xx, yy, Rop3(rop, p, 0, GetPixelValue(*target, xx, yy)) & mask);
      }
    return TRUE;
  }

  Bitmap* source = TargetBitmap(*src);
  if (!source) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECT s = RectToDevice(src->state, xSrc, ySrc, static_cast<double>(xSrc) + (stretch ? srcWidth : width),
                              static_cast<double>(ySrc) + (stretch ? srcHeight : height));
  int sx = s.left, sy = s.top, sw = s.right - s.left, sh = s.bottom - s.top;
  if (stretch && srcWidth < 0) { sx = s.right; sw = -sw; }
  if (stretch && srcHeight < 0) { sy = s.bottom; sh = -sh; }

  // The same format without stretching copies pixel values.
  if (rop == SRCCOPY && source->bpp == target->bpp && dw == sw && dh == sh && dw > 0 && dh > 0 && source != target) {
    int x0 = std::max({dx, 0, dx - sx}), x1 = std::min({dx + dw, target->width, dx + (source->width - sx)});
    int y0 = std::max({dy, 0, dy - sy}), y1 = std::min({dy + dh, target->height, dy + (source->height - sy)});
    if (dest->state.clip) {
      x0 = std::max(x0, static_cast<int>(dest->state.clip->left));
      x1 = std::min(x1, static_cast<int>(dest->state.clip->right));
      y0 = std::max(y0, static_cast<int>(dest->state.clip->top));
      y1 = std::min(y1, static_cast<int>(dest->state.clip->bottom));
    }
    for (int yy = y0; yy < y1; ++yy) {
      if (target->bpp >= 8) {
        const std::size_t bytes = static_cast<std::size_t>(target->bpp / 8);
        std::memcpy(target->Row(yy) + bytes * static_cast<std::size_t>(x0),
                    source->Row(yy - dy + sy) + bytes * static_cast<std::size_t>(x0 - dx + sx),
                    bytes * static_cast<std::size_t>(std::max(0, x1 - x0)));
      } else {
        for (int xx = x0; xx < x1; ++xx)
          PutPixelValue(*target, xx, yy, GetPixelValue(*source, xx - dx + sx, yy - dy + sy));
      }
    }
    return TRUE;
  }

  // Colour to monochrome: the source's background colour becomes white, all else black.
  std::unique_ptr<Bitmap> copyOfSource;
  const Bitmap* from = source;
  if (source == target) {
    copyOfSource = MakeBitmap(source->width, source->height, source->bpp);
    if (!copyOfSource) return FALSE;
    std::memcpy(copyOfSource->bits.get(), source->bits.get(), source->stride * static_cast<std::size_t>(source->height));
    from = copyOfSource.get();
  }
  if (target->bpp == 1 && from->bpp != 1) {
    auto mono = MakeBitmap(from->width, from->height, 1);
    if (!mono) return FALSE;
    PixelCodec codec(*from, src->state);
    const Bgrx bk = ResolveColorref(src->state, src->state.bkColor);
    for (int yy = 0; yy < from->height; ++yy)
      for (int xx = 0; xx < from->width; ++xx)
        PutPixelValue(*mono, xx, yy, codec.Decode(GetPixelValue(*from, xx, yy)) == bk ? 1 : 0);
    copyOfSource = std::move(mono);
    from = copyOfSource.get();
  }
  // Monochrome to colour: 0 bits take the text colour, 1 bits the background colour of the target.
  const Bgrx mono0 = target->bpp == 1 ? 0 : ResolveColorref(dest->state, dest->state.textColor);
  const Bgrx mono1 = target->bpp == 1 ? 0xFFFFFF : ResolveColorref(dest->state, dest->state.bkColor);
  BitmapColourSource colours(*from, mono0, mono1);
  const int mode = (dw == sw && dh == sh) ? COLORONCOLOR : dest->state.stretchMode;
  return StretchColours(*dest, dx, dy, dw, dh, colours, sx, sy, sw, sh, rop, mode) ? TRUE : FALSE;
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
  return Transfer(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop, false);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                int srcHeight, DWORD rop) {
  return Transfer(dest, x, y, width, height, src, xSrc, ySrc, srcWidth, srcHeight, rop, true);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  return Transfer(dc, x, y, width, height, 0, 0, 0, 0, 0, rop, false);
}

int FillRect(HDC h, const RECT* rect, HBRUSH brush) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  if (!rect || !Brushes().Find(brush)) {
    SetLastError(rect ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return 0;
  }
  const SelectionGuard selected(h, brush);
  return PatBlt(h, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATCOPY);
}

int StretchDIBits(HDC h, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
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
  if (destWidth < 0) { dx = d.right; dw = -dw; }
  if (destHeight < 0) { dy = d.bottom; dh = -dh; }
  // For a bottom-up DIB the source origin is its lower-left corner.
  int sy = ySrc;
  if (info->bmiHeader.biHeight > 0)
    sy = ClampCoord(static_cast<std::int64_t>(source->height) - ySrc - srcHeight);
  const int mode = (dw == srcWidth && dh == srcHeight) ? COLORONCOLOR : dc->state.stretchMode;
  if (!StretchColours(*dc, dx, dy, dw, dh, *source, xSrc, sy, srcWidth, srcHeight, rop, mode)) return 0;
  return srcHeight < 0 ? -srcHeight : srcHeight;
}

}  // namespace Windows
