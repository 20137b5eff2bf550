// Enhanced metafiles in the EMF file format: recording contexts, the file bytes and playback.
#pragma once

#include <string>

#include "Gdi.hpp"

namespace ZelPlatform::Windows {

struct ENHMETARECORD {
  DWORD iType;
  DWORD nSize;
  DWORD dParm[1];
};

struct ENHMETAHEADER {
  DWORD iType;       // EMR_HEADER
  DWORD nSize;       // bytes of the header record, description included
  RECTL rclBounds;   // device pixels, inclusive
  RECTL rclFrame;    // .01 millimetre, inclusive
  DWORD dSignature;  // ENHMETA_SIGNATURE
  DWORD nVersion;
  DWORD nBytes;
  DWORD nRecords;
  WORD nHandles;
  WORD sReserved;
  DWORD nDescription;  // UTF-16 characters
  DWORD offDescription;
  DWORD nPalEntries;
  SIZEL szlDevice;       // reference device, pixels
  SIZEL szlMillimeters;  // reference device, millimetres
  DWORD cbPixelFormat;
  DWORD offPixelFormat;
  DWORD bOpenGL;
  SIZEL szlMicrometers;
};
static_assert(sizeof(ENHMETAHEADER) == 108);

constexpr DWORD ENHMETA_SIGNATURE = 0x464D4520;

// Record types.
constexpr DWORD EMR_HEADER = 1;
constexpr DWORD EMR_POLYBEZIER = 2;
constexpr DWORD EMR_POLYGON = 3;
constexpr DWORD EMR_POLYLINE = 4;
constexpr DWORD EMR_POLYBEZIERTO = 5;
constexpr DWORD EMR_POLYLINETO = 6;
constexpr DWORD EMR_POLYPOLYLINE = 7;
constexpr DWORD EMR_POLYPOLYGON = 8;
constexpr DWORD EMR_SETWINDOWEXTEX = 9;
constexpr DWORD EMR_SETWINDOWORGEX = 10;
constexpr DWORD EMR_SETVIEWPORTEXTEX = 11;
constexpr DWORD EMR_SETVIEWPORTORGEX = 12;
constexpr DWORD EMR_SETBRUSHORGEX = 13;
constexpr DWORD EMR_EOF = 14;
constexpr DWORD EMR_SETPIXELV = 15;
constexpr DWORD EMR_SETMAPMODE = 17;
constexpr DWORD EMR_SETBKMODE = 18;
constexpr DWORD EMR_SETPOLYFILLMODE = 19;
constexpr DWORD EMR_SETROP2 = 20;
constexpr DWORD EMR_SETSTRETCHBLTMODE = 21;
constexpr DWORD EMR_SETTEXTALIGN = 22;
constexpr DWORD EMR_SETTEXTCOLOR = 24;
constexpr DWORD EMR_SETBKCOLOR = 25;
constexpr DWORD EMR_MOVETOEX = 27;
constexpr DWORD EMR_INTERSECTCLIPRECT = 30;
constexpr DWORD EMR_SAVEDC = 33;
constexpr DWORD EMR_RESTOREDC = 34;
constexpr DWORD EMR_SETWORLDTRANSFORM = 35;
constexpr DWORD EMR_MODIFYWORLDTRANSFORM = 36;
constexpr DWORD EMR_SELECTOBJECT = 37;
constexpr DWORD EMR_CREATEPEN = 38;
constexpr DWORD EMR_CREATEBRUSHINDIRECT = 39;
constexpr DWORD EMR_DELETEOBJECT = 40;
constexpr DWORD EMR_ELLIPSE = 42;
constexpr DWORD EMR_RECTANGLE = 43;
constexpr DWORD EMR_ROUNDRECT = 44;
constexpr DWORD EMR_ARC = 45;
constexpr DWORD EMR_CHORD = 46;
constexpr DWORD EMR_PIE = 47;
constexpr DWORD EMR_SELECTPALETTE = 48;
constexpr DWORD EMR_CREATEPALETTE = 49;
constexpr DWORD EMR_LINETO = 54;
constexpr DWORD EMR_BEGINPATH = 59;
constexpr DWORD EMR_ENDPATH = 60;
constexpr DWORD EMR_CLOSEFIGURE = 61;
constexpr DWORD EMR_FILLPATH = 62;
constexpr DWORD EMR_STROKEANDFILLPATH = 63;
constexpr DWORD EMR_STROKEPATH = 64;
constexpr DWORD EMR_SELECTCLIPPATH = 67;
constexpr DWORD EMR_ABORTPATH = 68;
constexpr DWORD EMR_GDICOMMENT = 70;
constexpr DWORD EMR_FILLRGN = 71;
constexpr DWORD EMR_EXTSELECTCLIPRGN = 75;
constexpr DWORD EMR_BITBLT = 76;
constexpr DWORD EMR_STRETCHBLT = 77;
constexpr DWORD EMR_STRETCHDIBITS = 81;
constexpr DWORD EMR_EXTCREATEFONTINDIRECTW = 82;
constexpr DWORD EMR_EXTTEXTOUTA = 83;
constexpr DWORD EMR_EXTTEXTOUTW = 84;
constexpr DWORD EMR_POLYBEZIER16 = 85;
constexpr DWORD EMR_POLYGON16 = 86;
constexpr DWORD EMR_POLYLINE16 = 87;
constexpr DWORD EMR_POLYBEZIERTO16 = 88;
constexpr DWORD EMR_POLYLINETO16 = 89;
constexpr DWORD EMR_POLYPOLYLINE16 = 90;
constexpr DWORD EMR_POLYPOLYGON16 = 91;
constexpr DWORD EMR_CREATEMONOBRUSH = 93;
constexpr DWORD EMR_CREATEDIBPATTERNBRUSHPT = 94;
constexpr DWORD EMR_EXTCREATEPEN = 95;
constexpr DWORD EMR_SETICMMODE = 98;
constexpr DWORD EMR_SETMITERLIMIT = 58;
constexpr DWORD EMR_REALIZEPALETTE = 52;
constexpr DWORD EMR_SETLAYOUT = 115;

// `reference` gives the device whose resolution the picture is recorded at (0: the screen);
// `frame` is the picture frame in .01 mm (null: the bounds of what is drawn); `file` null keeps the
// metafile in memory; `description` is "application\0picture\0\0" or null.
HDC CreateEnhMetaFile(HDC reference, const char* file, const RECT* frame, const char* description);
HENHMETAFILE CloseEnhMetaFile(HDC dc);
HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE metafile, const char* file);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
HENHMETAFILE GetEnhMetaFile(const char* file);
// Copies the header record (or its first `size` bytes); with `header` null returns the size needed.
UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header);
// Copies the file's bytes; with `data` null returns the size needed.
UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* data);
// Makes a metafile from file bytes; 0 (ERROR_INVALID_DATA) when the header is not an EMF header.
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);
// Plays the records into `rect` of the context, the picture frame scaled to fill it. A malformed
// record stops the playback with FALSE and ERROR_INVALID_DATA; unknown records are skipped.
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* rect);

// Bounds on the work of one playback, against hostile metafiles (this stand-in's own addition).
// Process-wide; a field of 0 (the default) sets no bound. A playback that would go beyond one stops
// before the record that would, with FALSE and ERROR_NOT_ENOUGH_QUOTA; what was drawn stays.
struct ENHMETAPLAYBACKLIMITS {
  // The pixels the records may paint, each record counted by the device rectangle it can reach
  // (clipped to what the context may draw into) plus its points, as a multiple of the area of the
  // playback rectangle within the drawable part.
  DWORD paintedAreas;
  // The points of one figure, polygon, polyline or path.
  DWORD pathPoints;
};
void SetEnhMetaFilePlaybackLimits(const ENHMETAPLAYBACKLIMITS& limits);
ENHMETAPLAYBACKLIMITS GetEnhMetaFilePlaybackLimits();
// The limit that stopped this thread's last playback, as a message that names it and the setting to
// raise; empty when the last playback was not stopped by a limit.
std::string EnhMetaFilePlaybackRefusal();

}  // namespace ZelPlatform::Windows
