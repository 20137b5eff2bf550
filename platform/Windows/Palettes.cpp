// Logical palettes: creation, selection, realization into the system palette, entries.
#include <algorithm>
#include <vector>

#include "GdiInternal.hpp"
#include "Metafile.hpp"
#include "MetafileInternal.hpp"

namespace ZelPlatform::Windows {

using namespace gdi;

// ---- Palettes ----------------------------------------------------------------------------------

HPALETTE CreatePalette(const LOGPALETTE* log) {
  const GdiLock lock;
  if (!log || log->palVersion != 0x300 || log->palNumEntries == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto p = std::make_unique<Palette>();
  // The entries are copied, so the caller may free `log` afterwards. `palPalEntry` is declared
  // with one element, and the caller must have allocated `palNumEntries` of them.
  p->entries.assign(log->palPalEntry, log->palPalEntry + log->palNumEntries);
  const HPALETTE h = Palettes().Add(std::move(p));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

HPALETTE SelectPalette(HDC h, HPALETTE palette, BOOL forceBackground) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return 0;
  Palette* p = Palettes().Find(palette);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const HPALETTE previous = dc->state.palette;
  // The count drops on the old palette before it rises on the new one, so selecting the same
  // palette again goes 1, 0, 1 and stays balanced.
  if (Palette* old = Palettes().Find(previous)) old->selectedIn -= 1;
  p->selectedIn += 1;
  dc->state.palette = palette;
  // Only stored here: no colour is mapped until `RealizePalette` reads the flag.
  dc->state.forceBackground = forceBackground != FALSE;
  if (Recording(dc)) {
    const std::uint32_t index = dc->recorder->ObjectIndex(palette);
    dc->recorder->EmitInts(EMR_SELECTPALETTE, {static_cast<std::int32_t>(index)});
  }
  return previous;
}

UINT RealizePalette(HDC h) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!dc) return GDI_ERROR;
  // A recording context only notes the call; neither the system palette nor `systemIndex` is
  // touched.
  if (Recording(dc)) {
    dc->recorder->EmitInts(EMR_REALIZEPALETTE, {});
    return 0;
  }
  Palette* p = Palettes().Find(dc->state.palette);
  if (!p || p->stock) return 0;
  SystemPaletteState& sys = SysPal();
  p->systemIndex.assign(p->entries.size(), 0);
  if (!Display().palette) {
    // Colours are shown as they are; the mapping only serves 8-bit bitmaps on such displays.
    ColourMatcher slots = UsedSystemSlots();
    for (std::size_t i = 0; i < p->entries.size(); ++i) {
      const PALETTEENTRY& e = p->entries[i];
      p->systemIndex[i] = static_cast<std::uint8_t>(slots.Match(MakeBgrx(e.peRed, e.peGreen, e.peBlue)));
    }
    p->realized = true;
    return 0;
  }
  // A foreground palette takes the free slots over; a background one only uses what is left.
  if (!dc->state.forceBackground) {
    // Slots 0 to 9 and 246 to 255 stay in use. The freed slots keep their colours, but the search
    // below skips them, so realizing the same foreground palette again claims its slots anew and
    // counts them again.
    for (int i = 10; i < 246; ++i) sys.used[i] = false;
  }
  UINT added = 0;
  int nextFree = 10;
  for (std::size_t i = 0; i < p->entries.size(); ++i) {
    const PALETTEENTRY& e = p->entries[i];
    const Bgrx c = MakeBgrx(e.peRed, e.peGreen, e.peBlue);
    // An explicit entry names a system slot in `peRed` instead of a colour, so it neither claims a
    // slot nor adds to the count.
    if (e.peFlags & PC_EXPLICIT) {
      p->systemIndex[i] = static_cast<std::uint8_t>(e.peRed);
      continue;
    }
    int slot = -1;
    // Equal colours share a slot: of two identical entries the first claims one and the second
    // finds it here, which adds 1 in all. PC_NOCOLLAPSE skips the search to get a slot of its own.
    if (!(e.peFlags & PC_NOCOLLAPSE)) {
      for (int k = 0; k < 256; ++k) {
        if (sys.used[k] && sys.colours[k] == c) {
          slot = k;
          break;
        }
      }
    }
    // `nextFree` never moves back, since slots are only claimed during this loop. A foreground
    // palette of 300 distinct colours, none of them in the reserved slots, fills 10 to 245,
    // returns 236 and has its last 64 entries matched to slots in use.
    if (slot < 0) {
      while (nextFree < 246 && sys.used[nextFree]) ++nextFree;
      if (nextFree < 246) {
        slot = nextFree;
        sys.colours[slot] = c;
        sys.used[slot] = true;
        ++added;
      } else {
        slot = static_cast<int>(UsedSystemSlots().Match(c));
      }
    }
    p->systemIndex[i] = static_cast<std::uint8_t>(slot);
  }
  p->realized = true;
  return added;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  const GdiLock lock;
  Palette* p = Palettes().Find(palette);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const UINT size = static_cast<UINT>(p->entries.size());
  // Without a buffer the call is a size query, whatever `start` and `count` are.
  if (!entries) return size;
  if (start >= size) return 0;
  // The check above keeps this unsigned subtraction from wrapping. With 16 entries, `start` 12 and
  // `count` 10, 4 are copied.
  const UINT n = std::min(count, size - start);
  std::copy_n(p->entries.begin() + start, n, entries);
  return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
  const GdiLock lock;
  Palette* p = Palettes().Find(palette);
  if (!p || p->stock || !entries) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const UINT size = static_cast<UINT>(p->entries.size());
  if (start >= size) return 0;
  const UINT n = std::min(count, size - start);
  std::copy_n(entries, n, p->entries.begin() + start);
  // `systemIndex` still reflects the old colours until the palette is realized again.
  p->realized = false;
  return n;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour) {
  const GdiLock lock;
  Palette* p = Palettes().Find(palette);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return CLR_INVALID;
  }
  std::vector<Bgrx> colours;
  std::vector<std::uint32_t> values;
  for (std::size_t i = 0; i < p->entries.size(); ++i) {
    colours.push_back(MakeBgrx(p->entries[i].peRed, p->entries[i].peGreen, p->entries[i].peBlue));
    // Each colour is paired with its position, so the match yields an entry index.
    values.push_back(static_cast<std::uint32_t>(i));
  }
  // The mask drops the high byte, where a COLORREF may carry a palette flag: 0x02FF0000 is matched
  // as plain blue.
  return ColourMatcher(std::move(colours), std::move(values)).Match(FromColorref(colour & 0xFFFFFF));
}

UINT GetSystemPaletteEntries(HDC h, UINT start, UINT count, PALETTEENTRY* entries) {
  const GdiLock lock;
  if (!FindDC(h)) return 0;
  // Tested before the size query, so a display without a palette reports 0 entries, not 256.
  if (!Display().palette) return 0;
  if (!entries) return 256;
  if (start >= 256) return 0;
  const UINT n = std::min<UINT>(count, 256 - start);
  for (UINT i = 0; i < n; ++i) {
    const Bgrx c = SysPal().colours[start + i];
    entries[i] = PALETTEENTRY{static_cast<BYTE>(R(c)), static_cast<BYTE>(G(c)), static_cast<BYTE>(B(c)), 0};
  }
  return n;
}

}  // namespace ZelPlatform::Windows
