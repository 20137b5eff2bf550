// Printer device contexts: a context that records what is drawn on it as enhanced-metafile records,
// one page at a time, and answers GetDeviceCaps with the printer's own resolution and paper.
#pragma once

#include <cstdint>
#include <vector>

#include "Gdi.hpp"

namespace ZelPlatform::Windows {

// GetDeviceCaps indices that only printers answer with other than 0.
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;

// A printer's page in its device pixels.
struct PRINTERDEVICE {
  int pixelsPerInchX = 300;
  int pixelsPerInchY = 300;
  int physicalWidth = 0;  // the whole sheet
  int physicalHeight = 0;
  int offsetX = 0;  // the printable area's top left corner on the sheet
  int offsetY = 0;
  int width = 0;  // the printable area (HORZRES, VERTRES)
  int height = 0;
};

// A context for `device`; 0 (ERROR_INVALID_PARAMETER) when its sizes are not positive or the
// printable area does not lie on the sheet. DeleteDC releases it.
HDC CreatePrinterDC(const PRINTERDEVICE& device);
// The records drawn on a printer context since the last call (or its creation), in the metafile
// record format without a header. The next page's records begin with the context's state (selected
// objects, colours, modes and mapping), so that each page plays on its own. An empty vector and
// ERROR_INVALID_HANDLE when `dc` is not a printer context.
std::vector<std::uint8_t> TakePrinterPage(HDC dc);

}  // namespace ZelPlatform::Windows
