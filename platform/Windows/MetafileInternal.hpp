// Recording of drawing calls into an enhanced metafile: the hooks the GDI sources call when the
// context is a metafile context. Not part of the public header.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "GdiInternal.hpp"

namespace ZelPlatform::Windows::gdi {

class Recorder {
 public:
  Recorder();
  // Appends a record of `type` with `payload` (padded to four bytes).
  void Emit(DWORD type, const void* payload, std::size_t bytes);
  void EmitInts(DWORD type, std::initializer_list<std::int32_t> values);
  // The metafile object index for a GDI object, recording its creation the first time; stock objects
  // are named by their stock index with the high bit set.
  std::uint32_t ObjectIndex(HGDIOBJ object);
  // Grows the bounds by a rectangle in logical coordinates of the recording context.
  void AddBounds(const DcState& state, double left, double top, double right, double bottom);
  void AddPoints(const DcState& state, const POINT* points, std::size_t count);

  std::vector<std::uint8_t> body;  // records after the header
  std::uint32_t records = 0;
  std::map<HGDIOBJ, std::uint32_t> objects;
  std::uint32_t nextObject = 1;
  bool haveBounds = false;
  RECTL bounds{0, 0, -1, -1};
  RECTL frame{0, 0, 0, 0};  // .01 mm, from CreateEnhMetaFile; all zero: from the bounds
  bool frameGiven = false;
  std::vector<char16_t> description;
  std::string fileName;
};

// Records a block transfer; `src` null records a pattern-only transfer.
void RecordBlt(DeviceContext& dest, int x, int y, int width, int height, DeviceContext* src, int xSrc, int ySrc,
               int srcWidth, int srcHeight, DWORD rop, bool stretch);
void RecordStretchDIBits(DeviceContext& dest, int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth,
                         int srcHeight, const BITMAPINFO* info, const void* bits, UINT usage, DWORD rop);

// The bytes of the colour table (or masks) after a DIB header.
std::size_t ColourTableBytes(const BITMAPINFOHEADER& h, UINT usage);

// The index for SelectObject of a stock object in a metafile.
constexpr std::uint32_t kStockBit = 0x80000000u;

}  // namespace ZelPlatform::Windows::gdi
