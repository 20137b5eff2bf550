// Feeds arbitrary bytes to the graphic loaders. The first byte picks the class: icon, metafile or
// bitmap. A malformed file must raise EInvalidGraphic (or the platform's out-of-memory error) and
// nothing else; a file that loads must draw without harm, save, and load back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Graphics.hpp"

using namespace ZelPlatform;

namespace {

std::vector<std::uint8_t> Saved(Graphics::TGraphic& g) {
  Classes::TMemoryStream out;
  g.SaveToStream(&out);
  const auto* p = static_cast<const std::uint8_t*>(out.Memory());
  return std::vector<std::uint8_t>(p, p + out.Size());
}

std::unique_ptr<Graphics::TGraphic> Make(std::uint8_t kind) {
  switch (kind % 3) {
    case 0: return std::make_unique<Graphics::TIcon>();
    case 1: return std::make_unique<Graphics::TMetafile>();
    default: return std::make_unique<Graphics::TBitmap>();
  }
}

}  // namespace

// The icon and metafile sources are compiled into this program for coverage and are also in the
// platform library: the same classes defined twice, identically, which the address sanitizer would
// otherwise report as an ODR violation at start-up.
extern "C" const char* __asan_default_options() { return "detect_odr_violation=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 0x100000) return 0;
  const std::size_t alive = Windows::GdiObjectsAlive();
  {
    std::unique_ptr<Graphics::TGraphic> graphic = Make(data[0]);
    Classes::TMemoryStream in;
    if (size > 1) in.WriteBuffer(data + 1, static_cast<Classes::Integer>(size - 1));
    in.SetPosition(0);
    try {
      graphic->LoadFromStream(&in);
    } catch (const Graphics::EInvalidGraphic&) {
      if (!graphic->Empty()) std::abort();
      return 0;
    } catch (const SysUtils::EOutOfMemory&) {
      return 0;
    }
    if (in.Position() > in.Size()) std::abort();

    Graphics::TBitmap target;
    target.SetWidth(16);
    target.SetHeight(16);
    target.Canvas()->StretchDraw(Graphics::Rect(0, 0, 16, 16), graphic.get());

    const std::vector<std::uint8_t> first = Saved(*graphic);
    std::unique_ptr<Graphics::TGraphic> again = Make(data[0]);
    Classes::TMemoryStream back;
    if (!first.empty()) back.WriteBuffer(first.data(), static_cast<Classes::Integer>(first.size()));
    back.SetPosition(0);
    again->LoadFromStream(&back);
    if (Saved(*again) != first) std::abort();
  }
  if (Windows::GdiObjectsAlive() != alive) std::abort();
  return 0;
}
