// Colour matching, palette-relative colours, and the pixel codec that turns colours into the pixel
// values of a bitmap drawn through a context and back.
#include <vector>

#include "GdiInternal.hpp"

namespace ZelPlatform::Windows::gdi {

// ---- Colour matching ---------------------------------------------------------------------------

ColourMatcher::ColourMatcher(std::vector<Bgrx> colours, std::vector<std::uint32_t> values)
    : FColours(std::move(colours)), FValues(std::move(values)), FCache(4096, 0) {}

// Returns the value paired with the colour nearest to c by squared distance over red, green and
// blue. On a tie the earlier entry wins, since only a smaller distance replaces the best.
std::uint32_t ColourMatcher::Match(Bgrx c) {
  if (FColours.empty()) return 0;
  c &= 0xFFFFFF;
  // The top 12 bits of the multiplied colour pick one of 4096 cache slots; colours that share a
  // slot overwrite each other.
  const std::size_t slot = ((c * 2654435761u) >> 20) & 4095;
  const std::uint64_t cached = FCache[slot];
  // A slot keeps the colour plus one in its upper half, so a slot that is still zero is not taken
  // for a cached black: black itself is stored under key 1.
  if ((cached >> 32) == c + 1ull) return static_cast<std::uint32_t>(cached);
  std::size_t best = 0;
  long bestDistance = -1;
  for (std::size_t i = 0; i < FColours.size(); ++i) {
    const long dr = static_cast<long>(R(FColours[i])) - static_cast<long>(R(c));
    const long dg = static_cast<long>(G(FColours[i])) - static_cast<long>(G(c));
    const long db = static_cast<long>(B(FColours[i])) - static_cast<long>(B(c));
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  const std::uint32_t value = FValues[best];
  FCache[slot] = ((c + 1ull) << 32) | value;
  return value;
}

bool HasOwnPalette(const DcState& s) { return s.palette != 0 && s.palette != Stock().objects[DEFAULT_PALETTE]; }

std::vector<Bgrx> PaletteColours(const DcState& s) {
  std::vector<Bgrx> out;
  const Palette* p = Palettes().Find(s.palette);
  if (!p) p = DefaultPalette();
  for (const PALETTEENTRY& e : p->entries) out.push_back(MakeBgrx(e.peRed, e.peGreen, e.peBlue));
  return out;
}

ColourMatcher UsedSystemSlots() {
  std::vector<Bgrx> colours;
  std::vector<std::uint32_t> values;
  const SystemPaletteState& s = SysPal();
  // Without a palette display, all 256 slots are offered, used or not.
  const bool all = !Display().palette;
  for (std::uint32_t i = 0; i < 256; ++i) {
    if (all || s.used[i]) {
      colours.push_back(s.colours[i]);
      values.push_back(i);
    }
  }
  return ColourMatcher(std::move(colours), std::move(values));
}

Bgrx ResolveColorref(const DcState& s, COLORREF c) {
  const unsigned kind = c >> 24;
  if (kind == 1 || kind == 2) {
    std::vector<Bgrx> colours = PaletteColours(s);
    if (kind == 1) {
      const unsigned index = c & 0xFFFF;
      // An index past the end falls back to the first entry, and an empty palette gives black.
      return index < colours.size() ? colours[index] : colours.empty() ? 0 : colours[0];
    }
    std::vector<std::uint32_t> values(colours.size());
    // The colours serve as their own values, so the match returns the nearest palette colour and
    // not its index.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = colours[i];
    return ColourMatcher(colours, values).Match(FromColorref(c));
  }
  return FromColorref(c);
}

PixelCodec::PixelCodec(const Bitmap& bitmap, const DcState& state)
    : FBpp(bitmap.bpp), FState(state), FColours(DeviceColours(bitmap)) {
  // Only the address is taken here, so the matcher can be filled below, once the depth is known.
  FColours.matcher = &FMatcher;
  if (FBpp == 1) {
    FMatcher = ColourMatcher({0, 0xFFFFFF}, {0, 1});
  } else if (FBpp == 4) {
    const auto& c = StandardColours16();
    FMatcher =
        ColourMatcher(std::vector<Bgrx>(c.begin(), c.end()), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  } else if (FBpp == 8) {
    const Palette* p = Palettes().Find(state.palette);
    if (HasOwnPalette(state) && p) {
      std::vector<Bgrx> colours;
      std::vector<std::uint32_t> values;
      ColourMatcher slots = UsedSystemSlots();
      for (std::size_t i = 0; i < p->entries.size(); ++i) {
        const PALETTEENTRY& e = p->entries[i];
        const Bgrx c = MakeBgrx(e.peRed, e.peGreen, e.peBlue);
        colours.push_back(c);
        // A realized palette already has a system slot for the entry; otherwise the nearest slot
        // in use stands in for it.
        values.push_back(p->realized && i < p->systemIndex.size() ? p->systemIndex[i] : slots.Match(c));
      }
      FMatcher = ColourMatcher(std::move(colours), std::move(values));
    } else {
      FMatcher = UsedSystemSlots();
    }
  }
}

std::uint32_t PixelCodec::Encode(Bgrx c) {
  return FColours.format->indexed ? FMatcher.Match(c) : FColours.channels.Encode(c);
}

std::uint32_t PixelCodec::EncodeColorref(COLORREF c) {
  if (FBpp == 8 && (c >> 24) == 1) {
    const Palette* p = Palettes().Find(FState.palette);
    const unsigned index = c & 0xFFFF;
    // An explicit index goes straight to its realized slot, so two entries of equal colour can
    // reach different slots, where Encode would pick the first for both.
    if (p && p->realized && index < p->systemIndex.size()) return p->systemIndex[index];
  }
  return Encode(ResolveColorref(FState, c));
}

Bgrx PixelCodec::Decode(std::uint32_t v) const {
  // Masking to 8 bits keeps the table index within 0 to 255 whatever the upper bits hold.
  return FColours.format->indexed ? FColours.table[v & 255] : FColours.channels.Decode(v);
}

}  // namespace ZelPlatform::Windows::gdi
