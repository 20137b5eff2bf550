// Bands: a strip of the page that prints its elements and its frame.
#include "QuickRpt.hpp"

namespace ZelPlatform::QuickRpt {

using Classes::TClassInfo;

const Classes::TEnumTypeInfo TQRBandTypeInfo{
    "TQRBandType", {"rbTitle", "rbPageHeader", "rbColumnHeader", "rbDetail", "rbPageFooter", "rbSummary"}};

namespace {
// The cast is unchecked, so the accessors in the property table may only be handed a TQRBand.
const TQRBand& B(const TObject& o) { return static_cast<const TQRBand&>(o); }
TQRBand& B(TObject& o) { return static_cast<TQRBand&>(o); }
}  // namespace

const TClassInfo* TQRBand::StaticClassInfo() {
  static const TClassInfo info{
      "TQRBand",
      Controls::TWinControl::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TQRBand(owner); },
      {Classes::EnumProperty(
           "BandType", &TQRBandTypeInfo, [](const TObject& o) { return static_cast<int>(B(o).BandType()); },
           [](TObject& o, int v) { B(o).SetBandType(static_cast<TQRBandType>(v)); }, int{rbTitle}),
       Controls::Published::Enabled(),
       Classes::ObjectProperty("Frame", [](const TObject& o) -> TPersistent* { return B(o).Frame(); })},
      {}};
  return &info;
}

namespace {
// The comma expression registers the class while the program's globals are initialised and then
// yields true; the variable only gives that call a place to run.
const bool registered = (Classes::RegisterClass(TQRBand::StaticClassInfo()), true);
}

TQRBand::TQRBand(TComponent* AOwner) : TWinControl(AOwner), FFrame(std::make_unique<TQRFrame>()) {
  SetBounds(0, 0, 600, 40);
}

TQRBand::~TQRBand() = default;

// Null when the band has no parent or its parent is not a TQuickRep.
TQuickRep* TQRBand::ParentReport() const { return dynamic_cast<TQuickRep*>(Parent()); }

void TQRBand::Print(Integer OfsX, Integer OfsY) {
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* element = dynamic_cast<TQRPrintable*>(Controls(i)); element && element->Enabled())
      element->Print(OfsX, OfsY);
  // A band with no frame side to draw leaves here, before the report is looked up.
  if (!FFrame->Any()) return;
  // The frame goes round the height the elements have left the band with.
  TQuickRep* report = ParentReport();
  if (!report) throw Printers::EPrinter(SysUtils::Format("%s is not on a report", Name()));
  TCanvas* canvas = report->PrintCanvas();
  // The frame spans the report's print width, not the band's own Width: with offsets 100 and 50, a
  // print width of 600 and a height of 40, it runs to x 700 and y 90.
  const Integer right = OfsX + report->PrintWidth(), bottom = OfsY + Height();
  // Elements print on the same canvas, and a TQRShape leaves its own settings in the pen, so
  // colour, width and style are all set again.
  canvas->Pen()->SetColor(FFrame->Color);
  canvas->Pen()->SetWidth(FFrame->Width);
  canvas->Pen()->SetStyle(Graphics::psSolid);
  auto line = [&](Integer x0, Integer y0, Integer x1, Integer y1) {
    canvas->MoveTo(x0, y0);
    canvas->LineTo(x1, y1);
  };
  if (FFrame->DrawTop) line(OfsX, OfsY, right, OfsY);
  if (FFrame->DrawBottom) line(OfsX, bottom, right, bottom);
  if (FFrame->DrawLeft) line(OfsX, OfsY, OfsX, bottom);
  if (FFrame->DrawRight) line(right, OfsY, right, bottom);
}

}  // namespace ZelPlatform::QuickRpt
