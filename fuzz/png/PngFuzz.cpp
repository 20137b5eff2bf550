// Feeds arbitrary bytes to the PNG reader. A malformed file must raise EInvalidGraphic (or the
// platform's out-of-memory error) and leave the image empty; a file that loads must save, load back
// to the same pixels and save to the same bytes; nothing may be left alive either way.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Graphics.hpp"
#include "Kernel.hpp"
#include "PixelSize.hpp"

using namespace ZelPlatform;

namespace {

std::vector<std::uint8_t> Saved(Graphics::TPNGImage& image) {
  Classes::TMemoryStream out;
  image.SaveToStream(&out);
  const auto* p = static_cast<const std::uint8_t*>(out.Memory());
  return std::vector<std::uint8_t>(p, p + out.Size());
}

}  // namespace

// PngImage.cpp is compiled into this program for coverage and is also in the platform library.
extern "C" const char* __asan_default_options() { return "detect_odr_violation=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x100000) return 0;
  // A huge header with little data would only make the run allocate gigabytes.
  static const bool limited = (Windows::SetPictureMaxPixels(4 << 20), true);
  (void)limited;
  const std::size_t objects = Windows::GdiObjectsAlive(), blocks = Windows::GlobalBlocksAlive();
  {
    Graphics::TPNGImage image;
    Classes::TMemoryStream in;
    if (size) in.WriteBuffer(data, static_cast<Classes::Integer>(size));
    in.SetPosition(0);
    try {
      image.LoadFromStream(&in);
    } catch (const Graphics::EInvalidGraphic&) {
      if (!image.Empty()) std::abort();
      return 0;
    } catch (const SysUtils::EOutOfMemory&) {
      return 0;
    }
    if (in.Position() > in.Size()) std::abort();
    const std::vector<std::uint8_t> first = Saved(image);
    Graphics::TPNGImage again;
    Classes::TMemoryStream back;
    if (!first.empty()) back.WriteBuffer(first.data(), static_cast<Classes::Integer>(first.size()));
    back.SetPosition(0);
    again.LoadFromStream(&back);
    if (again.Width() != image.Width() || again.Height() != image.Height() || Saved(again) != first) std::abort();
  }
  if (Windows::GdiObjectsAlive() != objects || Windows::GlobalBlocksAlive() != blocks) std::abort();
  return 0;
}
