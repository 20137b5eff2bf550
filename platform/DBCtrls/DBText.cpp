// TDBText: the data-aware label.
#include "DBCtrls.hpp"

namespace ZelPlatform::DBCtrls {

using Classes::TObject;
using SysUtils::Integer;

namespace {
const TDBText& T(const TObject& o) { return static_cast<const TDBText&>(o); }
TDBText& T(TObject& o) { return static_cast<TDBText&>(o); }
}  // namespace

// The class record is a local static, so it is built on the first call and exists by the time the
// registration below asks for it during static initialisation. The property list pairs each name
// with a getter and a setter that cast the object back to TDBText.
const Classes::TClassInfo* TDBText::StaticClassInfo() {
  static const Classes::TClassInfo info{
      "TDBText",
      TGraphicControl::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TDBText(owner); },
      {Controls::Published::Align(),
       Classes::EnumProperty(
           "Alignment", &Controls::TAlignmentInfo, [](const TObject& o) { return static_cast<int>(T(o).Alignment()); },
           [](TObject& o, int v) { T(o).SetAlignment(static_cast<Controls::TAlignment>(v)); }, Controls::taLeftJustify),
       Controls::Published::Color(Graphics::clSilver),
       Classes::StringProperty(
           "DataField", [](const TObject& o) { return T(o).DataField(); },
           [](TObject& o, const std::string& v) { T(o).SetDataField(v); }, std::string()),
       Classes::ComponentProperty(
           "DataSource", [](const TObject& o) -> TComponent* { return T(o).DataSource(); },
           [](TObject& o, TComponent* v) { T(o).SetDataSource(Classes::As<TDataSource>(v)); }),
       Controls::Published::Font(),
       Classes::BooleanProperty(
           "Transparent", [](const TObject& o) { return T(o).Transparent(); },
           [](TObject& o, bool v) { T(o).SetTransparent(v); }, false),
       Controls::Published::Visible(), Controls::Published::OnClick()},
      {}};
  return &info;
}

namespace {
const bool registered = (Classes::RegisterClass(TDBText::StaticClassInfo()), true);
}

// The style starts with csOpaque, which agrees with Transparent's default of false. The handler is
// attached before any data source can be set, so the first field bound already fills the caption.
TDBText::TDBText(TComponent* AOwner) : TGraphicControl(AOwner), FDataLink(std::make_unique<TFieldDataLink>()) {
  FControlStyle.Include(Controls::csReplicatable).Include(Controls::csOpaque);
  FDataLink->SetControl(this);
  FDataLink->OnDataChange = Classes::TNotifyEvent::Method(this, &TDBText::DataChange);
  SetBounds(Left(), Top(), 65, 17);
}

// The handler is cleared before the source is dropped, because dropping it can make the link
// unbind its field and report a data change, which would set the caption of a control being
// destroyed.
TDBText::~TDBText() {
  FDataLink->OnDataChange.Clear();
  FDataLink->SetDataSource(nullptr);
}

void TDBText::SetDataSource(TDataSource* value) {
  if (value == DataSource()) return;
  // This comes before the link changes, while DataSource() still gives the old source.
  if (DataSource()) RemoveFreeNotification(DataSource());
  FDataLink->SetDataSource(value);
  if (value) FreeNotification(value);
}

void TDBText::Notification(TComponent* AComponent, Classes::TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  // Drops the source when it is being removed, so that the link does not keep a pointer to a dead
  // component.
  if (Operation == Classes::opRemove && FDataLink && AComponent && AComponent == DataSource()) SetDataSource(nullptr);
}

void TDBText::SetAlignment(Controls::TAlignment value) {
  if (value == FAlignment) return;
  FAlignment = value;
  Invalidate();
}

void TDBText::SetTransparent(bool value) {
  if (value == FTransparent) return;
  FTransparent = value;
  // csOpaque has to agree with Paint, which fills the background only when the label is not
  // transparent.
  if (value) FControlStyle.Exclude(Controls::csOpaque);
  else FControlStyle.Include(Controls::csOpaque);
  Invalidate();
}

std::string TDBText::FieldText() const {
  TField* field = Field();
  if (!field || field->IsBlob()) return {};
  return field->AsString();
}

void TDBText::DataChange(Classes::TObject* /*sender*/) { SetCaption(FieldText()); }

void TDBText::Paint() {
  Graphics::TCanvas* canvas = Canvas();
  if (!FTransparent) {
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(Graphics::bsSolid);
    canvas->FillRect(ClientRect());
  }
  // The caption holds what the last data change stored. A paint copy reads the field at the moment
  // of painting instead, so it shows the record the field is on then.
  const std::string text = ControlState().Contains(Controls::csPaintCopy) ? FieldText() : Caption();
  if (text.empty()) return;
  canvas->Font()->Assign(Font());
  // With a clear brush the text is drawn without a filled box behind it.
  canvas->Brush()->SetStyle(Graphics::bsClear);
  Integer x = 0;
  if (FAlignment != Controls::taLeftJustify) {
    // With a client width of 65 and text 45 wide, room is 20, so x is 10 centred and 20
    // right-aligned. Text wider than the client area makes room negative, and its start is then
    // cut off.
    const Integer room = ClientWidth() - canvas->TextWidth(text);
    x = FAlignment == Controls::taCenter ? room / 2 : room;
  }
  canvas->TextOut(x, 0, text);
}

}  // namespace ZelPlatform::DBCtrls
