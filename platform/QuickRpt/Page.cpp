// The report's page and the band frame: settings kept in millimetres and report units.
#include "QuickRpt.hpp"

namespace ZelPlatform::QuickRpt {

using Classes::Int64;
using Classes::TClassInfo;

const Classes::TEnumTypeInfo TQRPaperSizeInfo{"TQRPaperSize", {"A4", "Letter", "Custom"}};
// The accessors pass the enum as a plain integer, so the names must keep the enumerators' order:
// poPortrait is 0, poLandscape 1.
const Classes::TEnumTypeInfo TPrinterOrientationInfo{"TPrinterOrientation", {"poPortrait", "poLandscape"}};

namespace {
const TQRPage& P(const TObject& o) { return static_cast<const TQRPage&>(o); }
TQRPage& P(TObject& o) { return static_cast<TQRPage&>(o); }
const TQRFrame& F(const TObject& o) { return static_cast<const TQRFrame&>(o); }
TQRFrame& F(TObject& o) { return static_cast<TQRFrame&>(o); }

// Builds a property from a getter and setter of TQRPage, so that a value written through it passes
// the setter's range check.
Classes::TPropInfo Millimetres(std::string name, double (TQRPage::*get)() const, void (TQRPage::*set)(double),
                               std::optional<double> def) {
  return Classes::FloatProperty(
      std::move(name), [get](const TObject& o) { return (P(o).*get)(); },
      [set](TObject& o, double v) { (P(o).*set)(v); }, def);
}

// The frame's sides are plain data members, so a member pointer is enough to read and write them;
// the default is not drawn.
Classes::TPropInfo Edge(std::string name, bool TQRFrame::*field) {
  return Classes::BooleanProperty(
      std::move(name), [field](const TObject& o) { return F(o).*field; },
      [field](TObject& o, bool v) { F(o).*field = v; }, false);
}

struct Paper {
  double width, length;
};
// Indexed by TQRPaperSize. Custom has no entry, so a new named size needs its row here at the
// position of its enumerator, before Custom.
constexpr Paper kPapers[] = {{210, 297}, {215.9, 279.4}};
}  // namespace

const TClassInfo* TQRPage::StaticClassInfo() {
  static const TClassInfo info{
      "TQRPage",
      TPersistent::StaticClassInfo(),
      nullptr,
      {Classes::EnumProperty(
           "PaperSize", &TQRPaperSizeInfo, [](const TObject& o) { return static_cast<int>(P(o).PaperSize()); },
           [](TObject& o, int v) { P(o).SetPaperSize(static_cast<TQRPaperSize>(v)); }, int{A4}),
       Classes::EnumProperty(
           "Orientation", &TPrinterOrientationInfo,
           [](const TObject& o) { return static_cast<int>(P(o).Orientation()); },
           [](TObject& o, int v) { P(o).SetOrientation(static_cast<TPrinterOrientation>(v)); }, int{poPortrait}),
       Millimetres("Width", &TQRPage::Width, &TQRPage::SetWidth, std::nullopt),
       Millimetres("Length", &TQRPage::Length, &TQRPage::SetLength, std::nullopt),
       Millimetres("TopMargin", &TQRPage::TopMargin, &TQRPage::SetTopMargin, 10.0),
       Millimetres("BottomMargin", &TQRPage::BottomMargin, &TQRPage::SetBottomMargin, 10.0),
       Millimetres("LeftMargin", &TQRPage::LeftMargin, &TQRPage::SetLeftMargin, 10.0),
       Millimetres("RightMargin", &TQRPage::RightMargin, &TQRPage::SetRightMargin, 10.0)},
      {}};
  return &info;
}

// A named size replaces both sides, Letter for example with 215.9 by 279.4, while Custom keeps the
// current ones. The range check must come first, because the property accessor casts an arbitrary
// integer to the enum and the value then indexes kPapers.
void TQRPage::SetPaperSize(TQRPaperSize value) {
  if (value < A4 || value > Custom) throw Printers::EPrinter("Invalid paper size");
  FPaperSize = value;
  if (value != Custom) {
    FWidth = kPapers[value].width;
    FLength = kPapers[value].length;
  }
}

// Writing the width already held changes nothing, so an A4 page given 210 stays A4. Given 200 it
// becomes Custom, and going back to 210 does not restore A4.
void TQRPage::SetWidth(double value) {
  if (value == FWidth) return;
  // The condition is negated so that NaN, which fails both comparisons, is refused as well.
  if (!(value >= 10 && value <= 2000)) throw Printers::EPrinter("Paper size out of range");
  FWidth = value;
  FPaperSize = Custom;
}

void TQRPage::SetLength(double value) {
  if (value == FLength) return;
  if (!(value >= 10 && value <= 2000)) throw Printers::EPrinter("Paper size out of range");
  FLength = value;
  FPaperSize = Custom;
}

// Passes a margin from 0 to 1000 through unchanged and throws for anything else, NaN included.
double TQRPage::Margin(double value) {
  if (!(value >= 0 && value <= 1000)) throw Printers::EPrinter("Page margin out of range");
  return value;
}

void TQRPage::Assign(const TPersistent* source) {
  const auto* page = dynamic_cast<const TQRPage*>(source);
  // A null source, or one of another class, is left to the base class.
  if (!page) return TPersistent::Assign(source);
  // The fields are copied directly because SetWidth and SetLength would turn a named paper size
  // into Custom.
  FPaperSize = page->FPaperSize;
  FOrientation = page->FOrientation;
  FWidth = page->FWidth;
  FLength = page->FLength;
  FTopMargin = page->FTopMargin;
  FBottomMargin = page->FBottomMargin;
  FLeftMargin = page->FLeftMargin;
  FRightMargin = page->FRightMargin;
}

const TClassInfo* TQRFrame::StaticClassInfo() {
  // The Width property is clamped while still 64 bits wide, so 0 becomes 1 and 4294967296 becomes
  // 100 instead of being cut to 0 by the cast. Code that writes the field itself bypasses the
  // limit.
  static const TClassInfo info{
      "TQRFrame",
      TPersistent::StaticClassInfo(),
      nullptr,
      {Classes::IntegerProperty(
           "Color", [](const TObject& o) { return Int64{F(o).Color}; },
           [](TObject& o, Int64 v) { F(o).Color = static_cast<Graphics::TColor>(v); }, Int64{Graphics::clBlack}),
       Edge("DrawBottom", &TQRFrame::DrawBottom), Edge("DrawLeft", &TQRFrame::DrawLeft),
       Edge("DrawRight", &TQRFrame::DrawRight), Edge("DrawTop", &TQRFrame::DrawTop),
       Classes::IntegerProperty(
           "Width", [](const TObject& o) { return Int64{F(o).Width}; },
           [](TObject& o, Int64 v) { F(o).Width = static_cast<Integer>(std::clamp<Int64>(v, 1, 100)); }, Int64{1})},
      {}};
  return &info;
}

void TQRFrame::Assign(const TPersistent* source) {
  const auto* frame = dynamic_cast<const TQRFrame*>(source);
  if (!frame) return TPersistent::Assign(source);
  DrawTop = frame->DrawTop;
  DrawBottom = frame->DrawBottom;
  DrawLeft = frame->DrawLeft;
  DrawRight = frame->DrawRight;
  Color = frame->Color;
  Width = frame->Width;
}

}  // namespace ZelPlatform::QuickRpt
