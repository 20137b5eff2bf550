// The handle tables of the GDI objects, their live counts, and the functions that take a handle of
// any kind: GetObjectType, DeleteObject and GetObject.
#include <algorithm>
#include <cstring>

#include "GdiInternal.hpp"

namespace ZelPlatform::Windows::gdi {

namespace {

// Handle tags; each kind has its own table, so a handle of the wrong kind is never found.
constexpr std::uint32_t kTagBitmap = 0x10, kTagPalette = 0x11, kTagBrush = 0x12, kTagPen = 0x13, kTagFont = 0x14,
                        kTagDC = 0x15, kTagMeta = 0x16;

// One table exists for each T, made on the first call; `tag` is read only then, so a type must be
// paired with the same tag everywhere. The accessors below are the one place that pairs them.
template <class T>
detail::HandleTable<T>& Table(std::uint32_t tag) {
  // Never destroyed, so objects released during program exit still find their table.
  static auto* table = new detail::HandleTable<T>(tag);
  return *table;
}

}  // namespace

std::recursive_mutex& GdiMutex() {
  // Never destroyed, so objects released during program exit can still take it.
  static auto* mutex = new std::recursive_mutex;
  return *mutex;
}

// The tag ends up in the top byte: the first bitmap handle is 0x10000001, the first palette handle
// 0x11000001.
detail::HandleTable<Bitmap>& Bitmaps() { return Table<Bitmap>(kTagBitmap); }
detail::HandleTable<Palette>& Palettes() { return Table<Palette>(kTagPalette); }
detail::HandleTable<Brush>& Brushes() { return Table<Brush>(kTagBrush); }
detail::HandleTable<Pen>& Pens() { return Table<Pen>(kTagPen); }
detail::HandleTable<Font>& Fonts() { return Table<Font>(kTagFont); }
detail::HandleTable<DeviceContext>& DCs() { return Table<DeviceContext>(kTagDC); }
detail::HandleTable<EnhMetaFile>& MetaFiles() { return Table<EnhMetaFile>(kTagMeta); }

// Takes no lock itself, so the caller must hold the GDI lock for as long as it uses the result:
// the table owns the context, and the pointer dies with its entry.
DeviceContext* FindDC(HDC h) {
  DeviceContext* dc = DCs().Find(h);
  if (!dc) SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

}  // namespace ZelPlatform::Windows::gdi

namespace ZelPlatform::Windows {

using namespace gdi;

std::size_t GdiObjectCount(GdiKind kind) {
  const GdiLock lock;
  const StockObjects& stock = Stock();
  std::size_t n = 0;
  switch (kind) {
    case GdiKind::Bitmap: n = Bitmaps().Count(); break;
    case GdiKind::Palette: n = Palettes().Count(); break;
    case GdiKind::Brush: n = Brushes().Count(); break;
    case GdiKind::Pen: n = Pens().Count(); break;
    case GdiKind::Font: n = Fonts().Count(); break;
    case GdiKind::DC: n = DCs().Count(); break;
    case GdiKind::EnhMetaFile: n = MetaFiles().Count(); break;
  }
  // `counts` is indexed by the enumerator's value, so its order must follow GdiKind. The
  // subtraction is unsigned and would wrap if stock objects ever left their table; DeleteFrom
  // keeps them there.
  return n - stock.counts[static_cast<int>(kind)];
}

std::size_t GdiObjectsAlive() {
  // Held across the whole loop so that the sum describes one moment; GdiObjectCount locks again,
  // which needs the mutex to be recursive.
  const GdiLock lock;
  std::size_t n = 0;
  for (GdiKind k : {GdiKind::Bitmap, GdiKind::Palette, GdiKind::Brush, GdiKind::Pen, GdiKind::Font, GdiKind::DC,
                    GdiKind::EnhMetaFile})
    n += GdiObjectCount(k);
  return n;
}

HGDIOBJ GetStockObject(int index) {
  const GdiLock lock;
  // An index out of range gives 0 without setting the last error.
  if (index < 0 || index >= 20) return 0;
  return Stock().objects[static_cast<std::size_t>(index)];
}

DWORD GetObjectType(HGDIOBJ h) {
  const GdiLock lock;
  if (Bitmaps().Find(h)) return OBJ_BITMAP;
  if (Palettes().Find(h)) return OBJ_PAL;
  if (Brushes().Find(h)) return OBJ_BRUSH;
  if (Pens().Find(h)) return OBJ_PEN;
  if (Fonts().Find(h)) return OBJ_FONT;
  if (MetaFiles().Find(h)) return OBJ_ENHMETAFILE;
  if (DeviceContext* dc = DCs().Find(h)) {
    // Both metafile recording and memory contexts have types of their own; a screen context
    // reports OBJ_DC.
    return dc->kind == DcKind::Metafile ? OBJ_ENHMETADC : dc->kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

namespace {
template <class T>
int DeleteFrom(detail::HandleTable<T>& table, HGDIOBJ h, T* object) {
  // Tested before the selection count, so deleting a stock object reports success even while it is
  // selected, and the object stays.
  if (object->stock) return TRUE;
  if (object->selectedIn > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);  // still selected into a context
    return FALSE;
  }
  // Destroys the object, so `object` dangles from here on.
  table.Remove(h);
  return TRUE;
}
}  // namespace

// Contexts and metafiles are not looked up here, so their handles fail as invalid.
BOOL DeleteObject(HGDIOBJ h) {
  const GdiLock lock;
  if (Bitmap* b = Bitmaps().Find(h)) return DeleteFrom(Bitmaps(), h, b);
  if (Palette* p = Palettes().Find(h)) return DeleteFrom(Palettes(), h, p);
  if (Brush* br = Brushes().Find(h)) return DeleteFrom(Brushes(), h, br);
  if (Pen* pn = Pens().Find(h)) return DeleteFrom(Pens(), h, pn);
  if (Font* f = Fonts().Find(h)) return DeleteFrom(Fonts(), h, f);
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

int GetObject(HGDIOBJ h, int size, void* out) {
  const GdiLock lock;
  auto copy = [&](const void* data, int bytes) -> int {
    // A null buffer asks for the size needed, whatever `size` says.
    if (!out) return bytes;
    if (size <= 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // A short buffer gets a truncated copy: size 1 for a palette copies one byte of the count and
    // returns 1.
    const int n = std::min(size, bytes);
    std::memcpy(out, data, static_cast<std::size_t>(n));
    return n;
  };
  if (Bitmap* b = Bitmaps().Find(h)) {
    BITMAP bm{};
    bm.bmType = 0;
    bm.bmWidth = b->width;
    bm.bmHeight = b->height;
    // Rows are reported padded to 16 bits, unlike the four-byte stride in memory: 3 pixels at 24
    // bits give (72 + 15) / 16 * 2 = 10 bytes, where the stride is 12. The product is 64-bit so
    // that a wide bitmap cannot overflow it.
    bm.bmWidthBytes = static_cast<LONG>(((static_cast<std::int64_t>(b->width) * b->bpp + 15) / 16) * 2);
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<WORD>(b->bpp);
    bm.bmBits = nullptr;
    if (!out) return static_cast<int>(sizeof(BITMAP));
    if (size >= static_cast<int>(sizeof(BITMAP))) {
      std::memcpy(out, &bm, sizeof bm);
      return static_cast<int>(sizeof(BITMAP));
    }
    // Reached only when BITMAP is larger than 24 bytes, as with 8-byte pointers. The 20 bytes
    // copied are four 4-byte fields and two 2-byte ones; anything smaller is refused, not
    // truncated as `copy` would.
    if (size >= 24) {
      // The host's 32-bit layout: the same fields, with a 4-byte null pointer at the end.
      auto* p = static_cast<std::uint8_t*>(out);
      std::memcpy(p, &bm, 20);
      std::memset(p + 20, 0, 4);
      return 24;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (Palette* p = Palettes().Find(h)) {
    // A palette yields just its number of entries, not the colours.
    const WORD count = static_cast<WORD>(p->entries.size());
    return copy(&count, 2);
  }
  if (Brush* br = Brushes().Find(h)) return copy(&br->log, sizeof(LOGBRUSH));
  if (Pen* pn = Pens().Find(h)) return copy(&pn->log, sizeof(LOGPEN));
  if (Font* f = Fonts().Find(h)) return copy(&f->log, sizeof(LOGFONT));
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

}  // namespace ZelPlatform::Windows
