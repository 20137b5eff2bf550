// Brushes, pens and fonts.
#include <algorithm>
#include <cstring>

#include "GdiInternal.hpp"

namespace ZelPlatform::Windows {

using namespace gdi;

// Builds brush, pen and font objects from descriptions or loose arguments and files each in the
// table for its kind, whose handle is returned. The simpler creators pack their arguments into a
// description and pass it on, so validation and storage happen in one place per kind. Each
// function takes GdiLock, even when calling another that takes it too, so the lock must allow
// nesting on one thread. Failure returns 0 with the last error set.
HBRUSH CreateBrushIndirect(const LOGBRUSH* log) {
  const GdiLock lock;
  if (!log || (log->lbStyle != BS_SOLID && log->lbStyle != BS_NULL && log->lbStyle != BS_HATCHED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto b = std::make_unique<Brush>();
  b->log = *log;
  const HBRUSH h = Brushes().Add(std::move(b));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  const GdiLock lock;
  const LOGBRUSH log{BS_SOLID, colour, 0};
  return CreateBrushIndirect(&log);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
  const GdiLock lock;
  if (hatch < 0 || hatch > 5) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const LOGBRUSH log{BS_HATCHED, colour, hatch};
  return CreateBrushIndirect(&log);
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  const GdiLock lock;
  const UINT kind = static_cast<UINT>(style) & PS_STYLE_MASK;
  // The low four bits select the line style and must be 0 to 6; higher bits may carry caps and
  // joins. Style 0x0201 gives kind 1 in the log, while p->style keeps 0x0201.
  if (style < 0 || kind > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto p = std::make_unique<Pen>();
  // A negative width becomes 0.
  p->log = LOGPEN{kind, POINT{std::max(0, width), 0}, colour};
  p->style = static_cast<DWORD>(style);
  const HPEN h = Pens().Add(std::move(p));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

HPEN CreatePenIndirect(const LOGPEN* log) {
  const GdiLock lock;
  if (!log) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return CreatePen(static_cast<int>(log->lopnStyle), log->lopnWidth.x, log->lopnColor);
}

HFONT CreateFontIndirect(const LOGFONT* log) {
  const GdiLock lock;
  if (!log) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto f = std::make_unique<Font>();
  f->log = *log;
  // Forces termination, since the caller's array may be full; at most 31 characters of the name
  // survive.
  f->log.lfFaceName[LF_FACESIZE - 1] = 0;
  const HFONT h = Fonts().Add(std::move(f));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, const char* face) {
  const GdiLock lock;
  // Zeroing matters for the face name: strncpy adds no terminator when it copies all 31
  // characters, and a null face leaves the name empty.
  LOGFONT log{};
  log.lfHeight = height;
  log.lfWidth = width;
  log.lfEscapement = escapement;
  log.lfOrientation = orientation;
  log.lfWeight = weight;
  // Comparing before narrowing keeps a flag such as 256 true; a bare cast to BYTE would make it 0.
  log.lfItalic = static_cast<BYTE>(italic != 0);
  log.lfUnderline = static_cast<BYTE>(underline != 0);
  log.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
  log.lfCharSet = static_cast<BYTE>(charSet);
  log.lfOutPrecision = static_cast<BYTE>(outPrecision);
  log.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  log.lfQuality = static_cast<BYTE>(quality);
  log.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (face) std::strncpy(log.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&log);
}

}  // namespace ZelPlatform::Windows
