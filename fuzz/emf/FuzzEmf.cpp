// Plays arbitrary bytes as an enhanced metafile into a small true-colour bitmap and a palette
// bitmap. Any crash, sanitizer report or GDI object left alive is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Windows.hpp"

using namespace ZelPlatform;

using namespace Windows;

namespace {

void PlayInto(HENHMETAFILE meta, DisplayMode mode) {
  SetDisplayMode(mode);
  const HDC screen = GetDC(0);
  const HDC dc = CreateCompatibleDC(screen);
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, 48, 40);
  const HGDIOBJ old = SelectObject(dc, bitmap);
  const RECT target{0, 0, 48, 40};
  PlayEnhMetaFile(dc, meta, &target);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(0, screen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  // The command line's work bounds: endless fills and huge polygons only make the run slow.
  static const bool bounded = (SetEnhMetaFilePlaybackLimits({32, 100000}), true);
  (void)bounded;
  const std::size_t before = GdiObjectsAlive();
  const HENHMETAFILE meta = SetEnhMetaFileBits(static_cast<UINT>(size), data);
  if (meta) {
    PlayInto(meta, DisplayMode::TrueColor32);
    PlayInto(meta, DisplayMode::Palette256);
    DeleteEnhMetaFile(meta);
  }
  if (GdiObjectsAlive() != before) std::abort();
  return 0;
}
