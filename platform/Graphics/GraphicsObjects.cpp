// Brushes, pens and fonts: properties and the GDI objects made from them.
#include <cmath>
#include <cstring>

#include "Graphics.hpp"

namespace ZelPlatform::Graphics {

using Classes::TClassInfo;

// Holds the settings of brushes, pens and fonts and turns them into GDI objects on demand. Setters
// and Assign store new values and call Changed, which forgets the cached handle, notifies OnChange
// and deletes the old object. The next Handle call builds a fresh object from the current fields
// and keeps it until the next change or the destructor. The class info tables expose the same
// fields by name and write through the setters, so a value set that way also drops a stale handle.
const TClassInfo* TGraphicsObject::StaticClassInfo() {
  static const TClassInfo info{"TGraphicsObject", Classes::TPersistent::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}
const TClassInfo* TBrush::StaticClassInfo() {
  using Classes::Int64;
  using Classes::TObject;
  static const Classes::TEnumTypeInfo styles{
      "TBrushStyle",
      {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"}};
  // The casts are unchecked, so these accessors must be used only with an object that really is a
  // TBrush.
  auto brush = [](const TObject& o) -> const TBrush& { return static_cast<const TBrush&>(o); };
  auto edit = [](TObject& o) -> TBrush& { return static_cast<TBrush&>(o); };
  static const TClassInfo info{
      "TBrush",
      TGraphicsObject::StaticClassInfo(),
      nullptr,
      {Classes::IntegerProperty(
           "Color", [brush](const TObject& o) { return Int64{brush(o).Color()}; },
           [edit](TObject& o, Int64 v) { edit(o).SetColor(static_cast<TColor>(v)); }, Int64{clWhite}),
       Classes::EnumProperty(
           "Style", &styles, [brush](const TObject& o) { return static_cast<int>(brush(o).Style()); },
           [edit](TObject& o, int v) { edit(o).SetStyle(static_cast<TBrushStyle>(v)); }, int{bsSolid})},
      {}};
  return &info;
}
const TClassInfo* TPen::StaticClassInfo() {
  using Classes::Int64;
  using Classes::TObject;
  static const Classes::TEnumTypeInfo styles{
      "TPenStyle", {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"}};
  auto pen = [](const TObject& o) -> const TPen& { return static_cast<const TPen&>(o); };
  auto edit = [](TObject& o) -> TPen& { return static_cast<TPen&>(o); };
  static const TClassInfo info{
      "TPen",
      TGraphicsObject::StaticClassInfo(),
      nullptr,
      {Classes::IntegerProperty(
           "Color", [pen](const TObject& o) { return Int64{pen(o).Color()}; },
           [edit](TObject& o, Int64 v) { edit(o).SetColor(static_cast<TColor>(v)); }, Int64{clBlack}),
       Classes::EnumProperty(
           "Style", &styles, [pen](const TObject& o) { return static_cast<int>(pen(o).Style()); },
           [edit](TObject& o, int v) { edit(o).SetStyle(static_cast<TPenStyle>(v)); }, int{psSolid}),
       Classes::IntegerProperty(
           "Width", [pen](const TObject& o) { return Int64{pen(o).Width()}; },
           [edit](TObject& o, Int64 v) { edit(o).SetWidth(static_cast<Integer>(v)); }, Int64{1})},
      {}};
  return &info;
}
const TClassInfo* TFont::StaticClassInfo() {
  using Classes::Int64;
  using Classes::TObject;
  static const Classes::TEnumTypeInfo styles{"TFontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}};
  auto font = [](const TObject& o) -> const TFont& { return static_cast<const TFont&>(o); };
  auto edit = [](TObject& o) -> TFont& { return static_cast<TFont&>(o); };
  // Style is masked with 15 so that just the four font style bits get through: 19 (16 + 2 + 1) is
  // stored as 3.
  static const TClassInfo info{
      "TFont",
      TGraphicsObject::StaticClassInfo(),
      nullptr,
      {Classes::IntegerProperty(
           "Color", [font](const TObject& o) { return Int64{font(o).Color()}; },
           [edit](TObject& o, Int64 v) { edit(o).SetColor(static_cast<TColor>(v)); }, Int64{clBlack}),
       Classes::StringProperty(
           "Name", [font](const TObject& o) { return font(o).Name(); },
           [edit](TObject& o, const std::string& v) { edit(o).SetName(v); }, std::string("Sans Serif")),
       Classes::IntegerProperty(
           "Size", [font](const TObject& o) { return Int64{font(o).Size()}; },
           [edit](TObject& o, Int64 v) { edit(o).SetSize(static_cast<Integer>(v)); }, Int64{8}),
       Classes::SetProperty(
           "Style", &styles, [font](const TObject& o) { return std::uint32_t{font(o).Style()}; },
           [edit](TObject& o, std::uint32_t v) { edit(o).SetStyle(v & 15u); }, 0u)},
      {}};
  return &info;
}

TGraphicsObject::~TGraphicsObject() {
  // No OnChange here: by this point whoever uses the handle must have let go of it.
  if (FHandle) Windows::DeleteObject(FHandle);
}

void TGraphicsObject::Changed() {
  // The old object goes only after OnChange, through which a canvas deselects it.
  const HGDIOBJ old = FHandle;
  // Cleared before the callback, so a handler that asks for Handle() gets an object with the new
  // settings and not the one about to be deleted.
  FHandle = 0;
  if (OnChange) OnChange(this);
  if (old) Windows::DeleteObject(old);
}

// ---- TBrush ----

void TBrush::SetColor(TColor value) {
  // An unchanged value keeps the cached handle and raises no OnChange.
  if (value == FColor) return;
  FColor = value;
  Changed();
}

void TBrush::SetStyle(TBrushStyle value) {
  if (value == FStyle) return;
  FStyle = value;
  Changed();
}

// Creates the brush on first use and caches it. The object still owns the handle, so callers must
// not delete it or keep it past the next change.
HBRUSH TBrush::Handle() {
  if (!FHandle) {
    Windows::LOGBRUSH lb{};
    lb.lbColor = ColorToRGB(FColor);
    switch (FStyle) {
      case bsSolid: lb.lbStyle = Windows::BS_SOLID; break;
      case bsClear: lb.lbStyle = Windows::BS_NULL; break;
      default:
        lb.lbStyle = Windows::BS_HATCHED;
        // Hatch codes count up from the horizontal one, so the enumerators from bsHorizontal on
        // must stay in GDI's order: bsHorizontal gives 0, the next one 1.
        lb.lbHatch = static_cast<Windows::LONG>(FStyle) - static_cast<Windows::LONG>(bsHorizontal);
        break;
    }
    FHandle = Windows::CreateBrushIndirect(&lb);
    if (!FHandle) throw SysUtils::EOutOfMemory();
  }
  return FHandle;
}

// Copies the fields and not the handle, so each brush owns its own GDI object. Both fields are set
// before the single Changed call, so a handler never sees half of the new state. A null source or
// another class goes to the base class.
void TBrush::Assign(const Classes::TPersistent* source) {
  if (const auto* b = dynamic_cast<const TBrush*>(source)) {
    if (b == this) return;
    if (b->FColor == FColor && b->FStyle == FStyle) return;
    FColor = b->FColor;
    FStyle = b->FStyle;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

// ---- TPen ----

void TPen::SetColor(TColor value) {
  if (value == FColor) return;
  FColor = value;
  Changed();
}

void TPen::SetWidth(Integer value) {
  // Clamped before the comparison: setting 0 on a pen of width 1 counts as no change.
  if (value < 1) value = 1;
  if (value == FWidth) return;
  FWidth = value;
  Changed();
}

void TPen::SetStyle(TPenStyle value) {
  if (value == FStyle) return;
  FStyle = value;
  Changed();
}

HPEN TPen::Handle() {
  if (!FHandle) {
    // Indexed directly by FStyle, so the entries must follow the order of TPenStyle, and a new
    // style needs an entry here.
    static constexpr Windows::UINT kStyles[] = {Windows::PS_SOLID,      Windows::PS_DASH,       Windows::PS_DOT,
                                                Windows::PS_DASHDOT,    Windows::PS_DASHDOTDOT, Windows::PS_NULL,
                                                Windows::PS_INSIDEFRAME};
    FHandle = Windows::CreatePen(static_cast<int>(kStyles[FStyle]), FWidth, ColorToRGB(FColor));
    if (!FHandle) throw SysUtils::EOutOfMemory();
  }
  return FHandle;
}

void TPen::Assign(const Classes::TPersistent* source) {
  if (const auto* p = dynamic_cast<const TPen*>(source)) {
    if (p == this) return;
    // Equal pens keep their cached handle and stay silent.
    if (p->FColor == FColor && p->FWidth == FWidth && p->FStyle == FStyle) return;
    FColor = p->FColor;
    FWidth = p->FWidth;
    FStyle = p->FStyle;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

// ---- TFont ----

void TFont::SetName(const std::string& value) {
  // An empty name is ignored, so the font keeps the name it had.
  if (value == FName || value.empty()) return;
  FName = value;
  Changed();
}

void TFont::SetSize(Integer value) {
  if (value == FSize) return;
  FSize = value;
  Changed();
}

Integer TFont::Height() const {
  const int ppi = Windows::GetDeviceCaps(0, Windows::LOGPIXELSY);
  // Points become pixels at 72 points to the inch, or at 96 pixels per inch when the device
  // reports none. Size 8 at 96 gives 10.67, rounded to 11 and returned as -11; GDI reads a
  // negative height as character height without internal leading.
  return -static_cast<Integer>(std::lround(static_cast<double>(FSize) * (ppi > 0 ? ppi : 96) / 72.0));
}

void TFont::SetColor(TColor value) {
  if (value == FColor) return;
  FColor = value;
  Changed();
}

void TFont::SetStyle(TFontStyles value) {
  if (value == FStyle) return;
  FStyle = value;
  Changed();
}

HFONT TFont::Handle() {
  if (!FHandle) {
    Windows::LOGFONT lf{};
    lf.lfHeight = Height();
    lf.lfWeight = (FStyle & fsBold) ? Windows::FW_BOLD : Windows::FW_NORMAL;
    lf.lfItalic = (FStyle & fsItalic) ? 1 : 0;
    lf.lfUnderline = (FStyle & fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = (FStyle & fsStrikeOut) ? 1 : 0;
    // The structure starts zeroed and at most LF_FACESIZE - 1 bytes are copied, so a longer name
    // is cut but still ends in a null.
    std::strncpy(lf.lfFaceName, FName.c_str(), Windows::LF_FACESIZE - 1);
    FHandle = Windows::CreateFontIndirect(&lf);
    if (!FHandle) throw SysUtils::EOutOfMemory();
  }
  return FHandle;
}

void TFont::Assign(const Classes::TPersistent* source) {
  if (const auto* f = dynamic_cast<const TFont*>(source)) {
    if (f == this) return;
    FName = f->FName;
    FSize = f->FSize;
    FColor = f->FColor;
    FStyle = f->FStyle;
    // Called even when all fields were equal already, unlike in the brush and the pen, so the
    // handle is rebuilt after every assignment from another font.
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

}  // namespace ZelPlatform::Graphics
