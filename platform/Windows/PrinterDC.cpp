/*
 * Turns an enhanced-metafile context into a printer's by giving it a function that answers
 * capability queries from a PRINTERDEVICE. Drawing gathers as records in the context's recorder,
 * and TakePrinterPage moves them out and puts a fresh recorder in place. The drawing state lives
 * in the context and outlasts the recorder, so it is written again at the head of every page. Both
 * public functions hold the GDI lock while they work on the context.
 */
#include "PrinterDC.hpp"

#include <cmath>

#include "GdiInternal.hpp"
#include "Metafile.hpp"
#include "MetafileInternal.hpp"

namespace ZelPlatform::Windows {

using namespace gdi;

namespace {

int PrinterCaps(const PRINTERDEVICE& d, int index) {
  switch (index) {
    case HORZRES: return d.width;
    case VERTRES: return d.height;
    // The printable width in millimetres, rounded: 2400 pixels at 300 per inch give 203.2, so 203.
    // CreatePrinterDC refuses a resolution of zero, so the division is sound.
    case HORZSIZE: return static_cast<int>(std::lround(d.width * 25.4 / d.pixelsPerInchX));
    case VERTSIZE: return static_cast<int>(std::lround(d.height * 25.4 / d.pixelsPerInchY));
    case LOGPIXELSX: return d.pixelsPerInchX;
    case LOGPIXELSY: return d.pixelsPerInchY;
    case PHYSICALWIDTH: return d.physicalWidth;
    case PHYSICALHEIGHT: return d.physicalHeight;
    case PHYSICALOFFSETX: return d.offsetX;
    case PHYSICALOFFSETY: return d.offsetY;
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    default: return 0;
  }
}

// A context that merely records a metafile isn't enough: deviceCaps, which CreatePrinterDC fills
// in, must be there too.
bool IsPrinter(const DeviceContext* dc) { return dc && dc->kind == DcKind::Metafile && dc->recorder && dc->deviceCaps; }

// Records the context's state at the head of a page.
void RecordState(DeviceContext& dc) {
  Recorder& rec = *dc.recorder;
  const DcState& s = dc.state;
  // Objects are numbered by the current recorder, so a page must have its own recorder before this
  // runs. A null handle is skipped.
  for (HGDIOBJ object : {s.pen, s.brush, s.font})
    if (object) rec.EmitInts(EMR_SELECTOBJECT, {static_cast<std::int32_t>(rec.ObjectIndex(object))});
  rec.EmitInts(EMR_SETTEXTCOLOR, {static_cast<std::int32_t>(s.textColor)});
  rec.EmitInts(EMR_SETBKCOLOR, {static_cast<std::int32_t>(s.bkColor)});
  rec.EmitInts(EMR_SETBKMODE, {s.bkMode});
  rec.EmitInts(EMR_SETPOLYFILLMODE, {s.polyFillMode});
  rec.EmitInts(EMR_SETTEXTALIGN, {static_cast<std::int32_t>(s.textAlign)});
  // The mapping mode goes before the extents, because setting a mode can reset them, and the
  // window extent goes before the viewport extent, which isotropic mapping adjusts against it.
  rec.EmitInts(EMR_SETMAPMODE, {s.mapMode});
  rec.EmitInts(EMR_SETWINDOWEXTEX, {s.windowExt.cx, s.windowExt.cy});
  rec.EmitInts(EMR_SETVIEWPORTEXTEX, {s.viewportExt.cx, s.viewportExt.cy});
  rec.EmitInts(EMR_SETWINDOWORGEX, {s.windowOrg.x, s.windowOrg.y});
  rec.EmitInts(EMR_SETVIEWPORTORGEX, {s.viewportOrg.x, s.viewportOrg.y});
  const XFORM world{static_cast<float>(s.world.m11), static_cast<float>(s.world.m12), static_cast<float>(s.world.m21),
                    static_cast<float>(s.world.m22), static_cast<float>(s.world.dx),  static_cast<float>(s.world.dy)};
  rec.Emit(EMR_SETWORLDTRANSFORM, &world, sizeof world);
  rec.EmitInts(EMR_MOVETOEX, {s.current.x, s.current.y});
}

}  // namespace

HDC CreatePrinterDC(const PRINTERDEVICE& device) {
  const GdiLock lock;
  // The offset and size are added in 64 bits so that large values can't overflow. An offset of 50
  // and a width of 2400 just fit a sheet 2450 wide.
  const bool valid = device.pixelsPerInchX > 0 && device.pixelsPerInchY > 0 && device.width > 0 && device.height > 0 &&
                     device.offsetX >= 0 && device.offsetY >= 0 &&
                     static_cast<long long>(device.offsetX) + device.width <= device.physicalWidth &&
                     static_cast<long long>(device.offsetY) + device.height <= device.physicalHeight;
  if (!valid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const HDC h = CreateEnhMetaFile(0, nullptr, nullptr, nullptr);
  if (!h) return 0;
  DeviceContext* dc = DCs().Find(h);
  // The device is captured by value, so the caller's structure needn't outlive this call.
  dc->deviceCaps = [device](int index) { return PrinterCaps(device, index); };
  RecordState(*dc);
  return h;
}

std::vector<std::uint8_t> TakePrinterPage(HDC h) {
  const GdiLock lock;
  DeviceContext* dc = FindDC(h);
  if (!IsPrinter(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return {};
  }
  // The records are moved out before the recorder that owns them is replaced.
  std::vector<std::uint8_t> page = std::move(dc->recorder->body);
  // Object numbers start again with each page, as in a metafile of its own; pages are often alike,
  // so the next one starts with room for as much as this one took.
  dc->recorder = std::make_unique<Recorder>();
  dc->recorder->body.reserve(page.size());
  // Comes after the new recorder is in place, so that these records open the next page and not the
  // one being returned.
  RecordState(*dc);
  return page;
}

}  // namespace ZelPlatform::Windows
