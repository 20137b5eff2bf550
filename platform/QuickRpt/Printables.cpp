// Printable elements: labels, field texts, run data, shapes and images.
#include <ctime>
#include <vector>

#include "QuickRpt.hpp"

namespace ZelPlatform::QuickRpt {

using Classes::Int64;
using Classes::TClassInfo;
using Classes::TPropInfo;
using Graphics::TRect;
using Windows::HDC;

const Classes::TEnumTypeInfo TQRSysDataTypeInfo{
    "TQRSysDataType", {"qrsPageNumber", "qrsDate", "qrsTime", "qrsDateTime", "qrsReportTitle", "qrsDetailNo"}};
const Classes::TEnumTypeInfo TQRShapeTypeInfo{
    "TQRShapeType", {"qrsRectangle", "qrsCircle", "qrsHorLine", "qrsVertLine", "qrsRoundRect"}};

namespace {

// Unchecked downcast for the property accessors: C must be the class whose table the accessor
// stands in, or a base of it.
template <class C>
const C& As(const TObject& o) {
  return static_cast<const C&>(o);
}
template <class C>
C& As(TObject& o) {
  return static_cast<C&>(o);
}

// Builds a boolean property with default false from a getter and setter; going through the setter
// matters for AutoSize, whose setter also resizes the image.
template <class C>
TPropInfo Flag(std::string name, bool (C::*get)() const, void (C::*set)(bool)) {
  return Classes::BooleanProperty(
      std::move(name), [get](const TObject& o) { return (As<C>(o).*get)(); },
      [set](TObject& o, bool v) { (As<C>(o).*set)(v); }, false);
}

template <class C>
TPropInfo TextProperty(std::string name, const std::string& (C::*get)() const, void (C::*set)(const std::string&)) {
  return Classes::StringProperty(
      std::move(name), [get](const TObject& o) { return (As<C>(o).*get)(); },
      [set](TObject& o, const std::string& v) { (As<C>(o).*set)(v); }, std::string());
}

TPropInfo AlignmentProperty() {
  return Classes::EnumProperty(
      "Alignment", &ExtCtrls::TAlignmentInfo,
      [](const TObject& o) { return static_cast<int>(As<TQRCustomLabel>(o).Alignment()); },
      [](TObject& o, int v) { As<TQRCustomLabel>(o).SetAlignment(static_cast<ExtCtrls::TAlignment>(v)); },
      int{ExtCtrls::taLeftJustify});
}

// Shared by element classes that have DataSet and SetDataSet. Writing goes through the setter,
// which keeps the free notifications in step with the pointer.
template <class C>
TPropInfo DataSetProperty() {
  return Classes::ComponentProperty(
      "DataSet", [](const TObject& o) -> TComponent* { return As<C>(o).DataSet(); },
      [](TObject& o, TComponent* v) { As<C>(o).SetDataSet(Classes::As<DB::TDataSet>(v)); });
}

// Draws with `canvas` inside `rect` only. The canvas gives its objects back around the saved state,
// so that restoring it leaves none of them selected behind the canvas' back.
template <class F>
void ClippedTo(TCanvas* canvas, const TRect& rect, F draw) {
  const HDC dc = canvas->Handle();
  canvas->SetHandle(0);
  // Saved while the canvas is detached, so the state to return to holds none of the canvas' own
  // font, pen or brush.
  const int saved = Windows::SaveDC(dc);
  canvas->SetHandle(dc);
  // The order matters: detach the canvas, restore the context, then attach it again. Restoring
  // also takes back the clip region set below.
  auto restore = [&] {
    canvas->SetHandle(0);
    Windows::RestoreDC(dc, saved);
    canvas->SetHandle(dc);
  };
  // Intersecting can only narrow the clip region already in force, so an element cannot widen it.
  Windows::IntersectClipRect(dc, rect.Left, rect.Top, rect.Right, rect.Bottom);
  try {
    draw();
  } catch (...) {
    // A failed draw must not leave its clip region on the context, where it would cut off whatever
    // is drawn next; the exception then goes on to the caller.
    restore();
    throw;
  }
  restore();
}

}  // namespace

// ---- TQRPrintable ------------------------------------------------------------------------------

const TClassInfo* TQRPrintable::StaticClassInfo() {
  static const TClassInfo info{
      "TQRPrintable", Controls::TGraphicControl::StaticClassInfo(), nullptr, {Controls::Published::Enabled()}, {}};
  return &info;
}

TQRPrintable::TQRPrintable(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 64, 17); }

TQRBand* TQRPrintable::ParentBand() const { return dynamic_cast<TQRBand*>(Parent()); }

// Needs both links, element to band and band to report; null when either is missing.
TQuickRep* TQRPrintable::ParentReport() const {
  TQRBand* band = ParentBand();
  return band ? band->ParentReport() : nullptr;
}

// The Print methods here call this first, so an element that is not on a report's band raises
// before anything is drawn.
TCanvas* TQRPrintable::PrintCanvas() const {
  TQuickRep* report = ParentReport();
  if (!report) throw Printers::EPrinter(SysUtils::Format("%s is not on a band of a report", Name()));
  return report->PrintCanvas();
}

// Moves the element's bounds within its band to the page: with OfsX 100, Left 8 and Width 64 the
// rectangle runs from x 108 to 172.
TRect TQRPrintable::PrintRect(Integer OfsX, Integer OfsY) const {
  return Graphics::Bounds(OfsX + Left(), OfsY + Top(), Width(), Height());
}

// ---- Texts -------------------------------------------------------------------------------------

const TClassInfo* TQRCustomLabel::StaticClassInfo() {
  static const TClassInfo info{"TQRCustomLabel",
                               TQRPrintable::StaticClassInfo(),
                               nullptr,
                               {AlignmentProperty(), Controls::Published::Font()},
                               {}};
  return &info;
}

TQRCustomLabel::TQRCustomLabel(TComponent* AOwner) : TQRPrintable(AOwner) {}

void TQRCustomLabel::Print(Integer OfsX, Integer OfsY) {
  TCanvas* canvas = PrintCanvas();
  const TRect rect = PrintRect(OfsX, OfsY);
  // Fetched before the canvas is touched, so a failure while reading a field leaves the canvas as
  // it was.
  const std::string text = PrintText();
  ClippedTo(canvas, rect, [&] {
    // The font must be set before TextWidth is called below, since the text is measured with the
    // canvas' current font.
    canvas->Font()->Assign(Font());
    // A clear brush keeps the text from painting a background over what is already on the page.
    canvas->Brush()->SetStyle(Graphics::bsClear);
    Integer x = rect.Left;
    if (FAlignment != ExtCtrls::taLeftJustify) {
      // The space left beside the text. In a label 200 wide, a text of 80 leaves 120, so it starts
      // 60 in when centred and 120 in when right-aligned. A text of 240 gives -40: centred it
      // loses 20 at each end to the clipping, right-aligned it loses 40 at its start.
      const Integer room = rect.Width() - canvas->TextWidth(text);
      x += FAlignment == ExtCtrls::taCenter ? room / 2 : room;
    }
    canvas->TextOut(x, rect.Top, text);
  });
}

const TClassInfo* TQRLabel::StaticClassInfo() {
  static const TClassInfo info{"TQRLabel",
                               TQRCustomLabel::StaticClassInfo(),
                               [](TComponent* owner) -> TComponent* { return new TQRLabel(owner); },
                               {Controls::Published::Caption()},
                               {}};
  return &info;
}

const TClassInfo* TQRDBText::StaticClassInfo() {
  static const TClassInfo info{
      "TQRDBText",
      TQRCustomLabel::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TQRDBText(owner); },
      {DataSetProperty<TQRDBText>(), TextProperty("DataField", &TQRDBText::DataField, &TQRDBText::SetDataField)},
      {}};
  return &info;
}

// Holds a reference without owning the dataset. The old dataset's notification is withdrawn and
// the new one's requested, so that Notification can clear the pointer when the dataset is
// destroyed.
void TQRDBText::SetDataSet(DB::TDataSet* value) {
  if (value == FDataSet) return;
  if (FDataSet) FDataSet->RemoveFreeNotification(this);
  FDataSet = value;
  if (FDataSet) FDataSet->FreeNotification(this);
}

void TQRDBText::Notification(TComponent* AComponent, TOperation Operation) {
  TQRCustomLabel::Notification(AComponent, Operation);
  // The pointer is cleared directly, not through SetDataSet, which would call back into the
  // component being removed.
  if (Operation == Classes::opRemove && AComponent == FDataSet) FDataSet = nullptr;
}

// Reads the dataset's current record at the moment of printing. No dataset, no field or a null
// value prints as an empty text.
std::string TQRDBText::PrintText() const {
  if (!FDataSet) return std::string();
  DB::TField* field = FDataSet->FieldByName(FDataField);
  return field && !field->IsNull() ? field->AsString() : std::string();
}

const TClassInfo* TQRSysData::StaticClassInfo() {
  static const TClassInfo info{
      "TQRSysData",
      TQRCustomLabel::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TQRSysData(owner); },
      {Classes::EnumProperty(
           "Data", &TQRSysDataTypeInfo, [](const TObject& o) { return static_cast<int>(As<TQRSysData>(o).Data()); },
           [](TObject& o, int v) { As<TQRSysData>(o).SetData(static_cast<TQRSysDataType>(v)); }, int{qrsPageNumber}),
       TextProperty("Text", &TQRSysData::Text, &TQRSysData::SetText)},
      {}};
  return &info;
}

// FText is a prefix: with "Page " and page 3 the result is "Page 3". When the report is not
// printing, or the element is not on one, the prefix stands alone.
std::string TQRSysData::PrintText() const {
  TQuickRep* report = ParentReport();
  if (!report || !report->Printing()) return FText;
  // Date and time come from the report's RunStarted, not from the clock at the moment the element
  // prints.
  const std::time_t started = static_cast<std::time_t>(report->RunStarted());
  std::tm local{};
  localtime_r(&started, &local);
  // The date takes 10 characters and the time 8, each plus the terminating zero, so 16 bytes hold
  // either; a longer format needs a larger buffer.
  char date[16], time[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  switch (FData) {
    case qrsPageNumber: return FText + std::to_string(report->PageNumber());
    case qrsDate: return FText + date;
    case qrsTime: return FText + time;
    case qrsDateTime: return FText + date + std::string(" ") + time;
    case qrsReportTitle: return FText + report->ReportTitle();
    case qrsDetailNo: return FText + std::to_string(report->RecordNumber());
  }
  // Reached only when FData holds a number outside the enumerators above, which the property's
  // cast allows.
  return FText;
}

// ---- Shapes ------------------------------------------------------------------------------------

const TClassInfo* TQRShape::StaticClassInfo() {
  static const TClassInfo info{
      "TQRShape",
      TQRPrintable::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TQRShape(owner); },
      {Classes::ObjectProperty("Brush", [](const TObject& o) -> TPersistent* { return As<TQRShape>(o).Brush(); }),
       Classes::ObjectProperty("Pen", [](const TObject& o) -> TPersistent* { return As<TQRShape>(o).Pen(); }),
       Classes::EnumProperty(
           "Shape", &TQRShapeTypeInfo, [](const TObject& o) { return static_cast<int>(As<TQRShape>(o).Shape()); },
           [](TObject& o, int v) { As<TQRShape>(o).SetShape(static_cast<TQRShapeType>(v)); }, int{qrsRectangle})},
      {}};
  return &info;
}

TQRShape::TQRShape(TComponent* AOwner)
    : TQRPrintable(AOwner), FPen(std::make_unique<Graphics::TPen>()), FBrush(std::make_unique<Graphics::TBrush>()) {}

// Draws the shape into its bounds with its own pen and brush. Unlike labels and images it is not
// clipped here, so a wide pen can reach past the rectangle.
void TQRShape::Print(Integer OfsX, Integer OfsY) {
  TCanvas* canvas = PrintCanvas();
  const TRect r = PrintRect(OfsX, OfsY);
  canvas->Pen()->Assign(FPen.get());
  canvas->Brush()->Assign(FBrush.get());
  // The single lines run through the middle of the bounds: from x 100 to 164, a vertical line
  // stands at 132.
  const Integer midX = (r.Left + r.Right) / 2, midY = (r.Top + r.Bottom) / 2;
  switch (FShape) {
    case qrsRectangle: canvas->Rectangle(r); break;
    case qrsCircle: canvas->Ellipse(r); break;
    case qrsHorLine: canvas->Polyline({{r.Left, midY}, {r.Right, midY}}); break;
    case qrsVertLine: canvas->Polyline({{midX, r.Top}, {midX, r.Bottom}}); break;
    case qrsRoundRect: {
      // The canvas has no rounded rectangle: the shape's own pen and brush draw it on the context.
      const HDC dc = canvas->Handle();
      const Windows::HGDIOBJ oldPen = Windows::SelectObject(dc, FPen->Handle());
      const Windows::HGDIOBJ oldBrush = Windows::SelectObject(dc, FBrush->Handle());
      // A quarter of the shorter side, rounded down, serves as both width and height of the corner
      // ellipse: a shape of 64 by 17 gets 4.
      const Integer corner = std::min(r.Width(), r.Height()) / 4;
      Windows::RoundRect(dc, r.Left, r.Top, r.Right, r.Bottom, corner, corner);
      // The previous objects go back so that the context again holds what the canvas had selected,
      // and the shape's pen and brush do not stay in use there.
      Windows::SelectObject(dc, oldBrush);
      Windows::SelectObject(dc, oldPen);
      break;
    }
  }
}

// ---- Images ------------------------------------------------------------------------------------

const TClassInfo* TQRImage::StaticClassInfo() {
  static const TClassInfo info{
      "TQRImage",
      TQRPrintable::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TQRImage(owner); },
      {Flag("AutoSize", &TQRImage::AutoSize, &TQRImage::SetAutoSize),
       Flag("Center", &TQRImage::Center, &TQRImage::SetCenter),
       Classes::ObjectProperty("Picture", [](const TObject& o) -> TPersistent* { return As<TQRImage>(o).Picture(); }),
       Flag("Stretch", &TQRImage::Stretch, &TQRImage::SetStretch)},
      {}};
  return &info;
}

TQRImage::TQRImage(TComponent* AOwner) : TQRPrintable(AOwner), FPicture(std::make_unique<TPicture>()) {
  SetBounds(0, 0, 105, 105);
  // A changed picture must resize an AutoSize image, so the picture reports its changes to
  // PictureChanged.
  FPicture->OnChange = Classes::TNotifyEvent::Method(this, &TQRImage::PictureChanged);
}

// Detached first, so that nothing the picture raises while it is destroyed can reach this
// half-destroyed object.
TQRImage::~TQRImage() { FPicture->OnChange.Clear(); }

// Applies the picture's size at once when switched on; switching it off leaves the current size.
void TQRImage::SetAutoSize(bool value) {
  FAutoSize = value;
  PictureChanged(this);
}

// Takes over the graphic's size but keeps the position. With no graphic or an empty one, the
// bounds stay as they are.
void TQRImage::PictureChanged(TObject* /*Sender*/) {
  Graphics::TGraphic* graphic = FPicture->Graphic();
  if (FAutoSize && graphic && !graphic->Empty()) SetBounds(Left(), Top(), graphic->Width(), graphic->Height());
}

namespace {

// Sends a bitmap to the printer as a 24-bit DIB, the form printers take pictures in.
void PrintBitmap(TCanvas* canvas, Graphics::TBitmap* bitmap, const TRect& dest) {
  const Integer w = bitmap->Width(), h = bitmap->Height();
  Windows::BITMAPINFO info{};
  // A positive height means the rows run from bottom to top; reading and printing share this
  // header, so they agree on it.
  info.bmiHeader = Windows::BITMAPINFOHEADER{40, w, h, 1, 24, Windows::BI_RGB, 0, 0, 0, 0, 0};
  // One buffer serves every image of a run: GetDIBits writes each row whole.
  static std::vector<std::uint8_t> bits;
  // DIB rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16. The
  // factors are widened to size_t so that the product is not computed in int.
  bits.resize((static_cast<std::size_t>(w) * 3 + 3) / 4 * 4 * static_cast<std::size_t>(h));
  const Windows::HPALETTE palette = bitmap->Palette();
  const Windows::HBITMAP handle = bitmap->Handle();
  const HDC screen = Windows::GetDC(0);
  // A bitmap with a palette needs it selected here, because GetDIBits turns palette indexes into
  // colours through the context's palette.
  const Windows::HPALETTE old = palette ? Windows::SelectPalette(screen, palette, TRUE) : 0;
  const int rows =
      Windows::GetDIBits(screen, handle, 0, static_cast<Windows::UINT>(h), bits.data(), &info, Windows::DIB_RGB_COLORS);
  if (palette) Windows::SelectPalette(screen, old, TRUE);
  Windows::ReleaseDC(0, screen);
  // Tested only after the palette and the screen context have been given back, so the exception
  // leaks neither.
  if (rows == 0) throw Graphics::EInvalidGraphic("Bitmap image is not valid: the pixels cannot be read");
  Windows::StretchDIBits(canvas->Handle(), dest.Left, dest.Top, dest.Width(), dest.Height(), 0, 0, w, h, bits.data(),
                         &info, Windows::DIB_RGB_COLORS, Windows::SRCCOPY);
}

}  // namespace

// Stretch fills the element's bounds without keeping the proportions and overrides Center.
// Otherwise the graphic keeps its own size and starts at the top left corner or is centred.
void TQRImage::Print(Integer OfsX, Integer OfsY) {
  TCanvas* canvas = PrintCanvas();
  const TRect rect = PrintRect(OfsX, OfsY);
  Graphics::TGraphic* graphic = FPicture->Graphic();
  if (!graphic || graphic->Empty()) return;
  TRect dest = rect;
  if (!FStretch) {
    dest = Graphics::Bounds(rect.Left, rect.Top, graphic->Width(), graphic->Height());
    if (FCenter) {
      // The offset is negative for a graphic larger than the element: 205 wide in 105 gives -50,
      // so the clipping cuts 50 from each side and the middle shows.
      dest.Left += (rect.Width() - graphic->Width()) / 2;
      dest.Top += (rect.Height() - graphic->Height()) / 2;
      dest.Right = dest.Left + graphic->Width();
      dest.Bottom = dest.Top + graphic->Height();
    }
  }
  ClippedTo(canvas, rect, [&] {
    // Bitmaps go out as DIB data through PrintBitmap; other graphics draw themselves through the
    // canvas.
    if (auto* bitmap = dynamic_cast<Graphics::TBitmap*>(graphic)) PrintBitmap(canvas, bitmap, dest);
    else canvas->StretchDraw(dest, graphic);
  });
}

namespace {
// Registers the five classes that have a creator function; TQRPrintable and TQRCustomLabel have
// none and serve only as bases. A new element class must be added here as well.
const bool registered =
    (Classes::RegisterClass(TQRLabel::StaticClassInfo()), Classes::RegisterClass(TQRDBText::StaticClassInfo()),
     Classes::RegisterClass(TQRSysData::StaticClassInfo()), Classes::RegisterClass(TQRShape::StaticClassInfo()),
     Classes::RegisterClass(TQRImage::StaticClassInfo()), true);
}

}  // namespace ZelPlatform::QuickRpt
