// Feeds arbitrary text to the form reader with the control classes registered. Malformed text must
// raise EParserError and nothing else, and leave no window, GDI object or global block behind; a
// form that reads must paint and write back to text that reads to the same form again.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "DBCGrids.hpp"
#include "DBCtrls.hpp"
#include "ExtCtrls.hpp"
#include "Forms.hpp"
#include "Kernel.hpp"
#include "PixelSize.hpp"
#include "StdCtrls.hpp"
#include "Window.hpp"

using namespace ZelPlatform;

namespace {

std::size_t Alive() { return Windows::WindowsAlive() + Windows::GdiObjectsAlive() + Windows::GlobalBlocksAlive(); }

std::string RoundTrip(Forms::TForm& form) { return form.FormText(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::size_t before = [] {
    // The classes register themselves; touching them makes sure their units are in.
    (void)ExtCtrls::TImage::StaticClassInfo();
    (void)ExtCtrls::TPanel::StaticClassInfo();
    (void)DBCtrls::TDBText::StaticClassInfo();
    (void)DBCGrids::TDBCtrlGrid::StaticClassInfo();
    (void)DBCtrls::TDBNavigator::StaticClassInfo();
    (void)StdCtrls::TButton::StaticClassInfo();
    // Pictures in forms are bounded as the design-time host bounds them (a PNG header may
    // declare billions of pixels), at a pixel limit that keeps each run short.
    Windows::SetPictureMaxPixels(4 << 20);
    return Alive();
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Data sets named in a form would open (and a query could create) database files: not here.
  if (SysUtils::LowerCase(text).find("databasename") != std::string::npos) return 0;
  {
    Forms::TForm form(nullptr);
    try {
      form.ReadForm(text);
    } catch (const Classes::EParserError&) {
      if (form.ComponentCount() != 0) std::abort();  // a failed read left components behind
      form.DestroyHandle();
      if (Alive() != before) std::abort();
      return 0;
    } catch (const SysUtils::EOutOfMemory&) {
      return 0;
    }
    // Painting a form larger than a screen is left out, to keep each run short.
    if (form.Width() <= 2048 && form.Height() <= 2048) {
      try {
        std::unique_ptr<Graphics::TBitmap> image(form.GetFormImage());
      } catch (const SysUtils::EOutOfMemory&) {}
    }
    const std::string written = RoundTrip(form);
    Forms::TForm again(nullptr);
    try {
      again.ReadForm(written);
    } catch (const Classes::EParserError&) {
      std::abort();  // the writer produced text its own reader refuses
    }
    if (RoundTrip(again) != written) std::abort();  // the round trip lost something
  }
  if (Alive() != before) std::abort();  // a form left something alive
  return 0;
}
