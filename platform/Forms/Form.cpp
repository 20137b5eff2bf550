// TCustomForm and TForm: showing, painting, the form image and reading forms from text; the
// application's forms.
#include <utility>
#include <vector>

#include "FormWindows.hpp"
#include "Forms.hpp"

namespace ZelPlatform::Forms {

using Classes::Int64;
using Classes::TObject;
using Classes::TPropInfo;

namespace {

// Runs a form's life from hidden creation through loading, showing and painting to destruction,
// and keeps track of the application's main form. Form text from a string, file or resource ends
// up in ReadForm. While it loads, SetVisible just records the flag, and Loaded later sets the
// pending focus and shows the form. Outside loading, SetVisible itself creates the handle,
// attaches the window and raises the event. Painting lends the caller's device context to the
// form's canvas for the length of one Paint.
const TCustomForm& F(const TObject& o) { return static_cast<const TCustomForm&>(o); }
TCustomForm& F(TObject& o) { return static_cast<TCustomForm&>(o); }

// The event member is a template argument, so the lambda captures nothing and can convert to a
// plain function pointer.
template <Classes::TNotifyEvent TCustomForm::*Event>
TPropInfo FormEvent(std::string name) {
  return Classes::EventProperty<TCustomForm, Classes::TNotifyEvent>(
      std::move(name), +[](TCustomForm& f) -> Classes::TNotifyEvent& { return f.*Event; });
}

}  // namespace

// --- the application's forms ---

void TApplication::Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Without this the pointer would dangle once the main form is destroyed. The next form passed to
  // FormCreated then takes the place.
  if (Operation == Classes::opRemove && AComponent == FMainForm) FMainForm = nullptr;
}

void TApplication::FormCreated(TCustomForm* form) {
  if (!FMainForm) FMainForm = form;
}

// --- TCustomForm ---

const Classes::TClassInfo* TCustomForm::StaticClassInfo() {
  static const Classes::TClassInfo info{"TCustomForm", TWinControl::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

TCustomForm::TCustomForm(Classes::TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(std::make_unique<Controls::TControlCanvas>(this)) {
  FControlStyle = {Controls::csAcceptsControls, Controls::csCaptureMouse, Controls::csClickEvents,
                   Controls::csSetCaption, Controls::csDoubleClicks};
  // The qualified call sets the flag alone; the form's own SetVisible would also detach the window
  // and run DoHide during construction.
  TWinControl::SetVisible(false);
  SetBounds(Left(), Top(), 320, 240);
}

TCustomForm::~TCustomForm() {
  // OnDestroy is raised only if DoCreate ran, and while the window and canvas still exist.
  if (FCreated && OnDestroy) {
    try {
      OnDestroy(this);
    } catch (...) {
      // A destructor cannot pass it on; the form goes away all the same.
    }
  }
  FormWindows::Detach(*this);
  FCanvas.reset();
}

void TCustomForm::SetVisible(bool value) {
  // A repeated Show or Hide stops here, so OnShow and OnHide fire on real changes only.
  if (value == Visible()) return;
  TWinControl::SetVisible(value);
  if (ComponentState().Contains(Classes::csLoading)) return;  // Loaded shows it
  if (value) {
    // The window is attached before OnShow runs, so the handler finds the form with its handle in
    // place. Hiding likewise detaches first and then raises OnHide.
    HandleNeeded();
    FormWindows::Attach(*this);
    DoShow();
  } else {
    FormWindows::Detach(*this);
    DoHide();
  }
}

void TCustomForm::Show() { SetVisible(true); }

void TCustomForm::Update() {
  TWinControl::Update();
  if (FXWindow) FormWindows::Present(*this);
}
void TCustomForm::Hide() { SetVisible(false); }

Graphics::TBitmap* TCustomForm::GetFormImage() {
  // The caller owns the returned bitmap. Until the release at the end, the smart pointer frees it
  // if painting throws. A form with no client area yields an empty bitmap, with nothing painted.
  auto bitmap = std::make_unique<Graphics::TBitmap>();
  bitmap->SetWidth(ClientWidth());
  bitmap->SetHeight(ClientHeight());
  if (!bitmap->Empty()) PaintTo(bitmap->Canvas()->Handle(), 0, 0);
  bitmap->Dormant();
  return bitmap.release();
}

void TCustomForm::ReadForm(std::string_view text) { Classes::ReadComponentText(text, this); }

void TCustomForm::ReadFormFile(const std::string& fileName) {
  Classes::TFileStream file(fileName, Classes::fmOpenRead);
  const Int64 size = file.Size();
  // ReadBuffer takes its count as an Integer, so a larger size would not survive the cast below.
  if (size > 0x7FFFFFFF) throw Classes::EReadError(SysUtils::Format("Form file %s is too large", fileName));
  std::string text(static_cast<std::size_t>(size), '\0');
  file.ReadBuffer(text.data(), static_cast<SysUtils::Integer>(size));
  ReadForm(text);
}

void TCustomForm::ReadFormResource(Classes::HINST instance, const std::string& name) {
  Classes::TResourceStream resource(instance, name, RT_RCDATA);
  // The view points into the resource's memory without copying, so `resource` must live until
  // ReadForm returns.
  ReadForm(std::string_view(static_cast<const char*>(resource.Memory()), static_cast<std::size_t>(resource.Size())));
}

bool TCustomForm::ReadClassResource(Classes::HINST instance) {
  const void* data = nullptr;
  std::size_t size = 0;
  // The resource is looked up under the form's class name. If there is none, the form is left as
  // it was and the caller gets false.
  if (!Classes::FindResourceData(instance, RT_RCDATA, ClassName(), data, size)) return false;
  ReadForm(std::string_view(static_cast<const char*>(data), size));
  return true;
}

std::string TCustomForm::FormText() { return Classes::WriteComponentText(this); }

void TCustomForm::PaintWindow(Windows::HDC dc) {
  // The canvas gives up any handle of its own before it borrows `dc`. The handle is reset on both
  // the normal and the throwing path, so the canvas does not keep a context that belongs to the
  // caller.
  FCanvas->FreeHandle();
  FCanvas->SetHandle(dc);
  try {
    Paint();
  } catch (...) {
    FCanvas->SetHandle(0);
    throw;
  }
  FCanvas->SetHandle(0);
}

void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

void TCustomForm::DoCreate() {
  // Set before the handler runs, so OnDestroy still fires if OnCreate throws.
  FCreated = true;
  if (OnCreate) OnCreate(this);
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::Loaded() {
  TWinControl::Loaded();
  // The field is cleared before SetFocus, so code run by the focus change sees no pending control.
  // The notification removed here is the one SetActiveControl requested.
  if (Controls::TWinControl* control = std::exchange(FPendingActiveControl, nullptr)) {
    RemoveFreeNotification(control);
    // Checked again because the control may have moved to another parent since it was recorded.
    if (control->RootControl() == this && control->CanFocus()) control->SetFocus();
  }
  // Shows the form directly: the flag was already set during loading, so SetVisible(true) would
  // return at once.
  if (Visible()) {
    HandleNeeded();
    FormWindows::Attach(*this);
    DoShow();
  }
}

// --- TForm ---

const Classes::TClassInfo* TForm::StaticClassInfo() {
  // Visible is set through the form's SetVisible, which defers showing during a load; its default
  // of false matches the constructor.
  static const Classes::TClassInfo info{
      "TForm",
      TCustomForm::StaticClassInfo(),
      [](Classes::TComponent* owner) -> Classes::TComponent* { return new TForm(owner); },
      {Classes::ComponentProperty(
           "ActiveControl", [](const TObject& o) -> Classes::TComponent* { return F(o).ActiveControl(); },
           [](TObject& o, Classes::TComponent* c) { F(o).SetActiveControl(Classes::As<Controls::TWinControl>(c)); }),
       Controls::Published::Caption(),
       Classes::IntegerProperty(
           "ClientHeight", [](const TObject& o) { return Int64{F(o).ClientHeight()}; },
           [](TObject& o, Int64 v) { F(o).SetClientHeight(static_cast<SysUtils::Integer>(v)); }),
       Classes::IntegerProperty(
           "ClientWidth", [](const TObject& o) { return Int64{F(o).ClientWidth()}; },
           [](TObject& o, Int64 v) { F(o).SetClientWidth(static_cast<SysUtils::Integer>(v)); }),
       Controls::Published::Color(Graphics::clSilver), Controls::Published::Font(),
       Classes::BooleanProperty(
           "Visible", [](const TObject& o) { return F(o).Visible(); }, [](TObject& o, bool v) { F(o).SetVisible(v); },
           false),
       Controls::Published::OnClick(), FormEvent<&TCustomForm::OnCreate>("OnCreate"),
       FormEvent<&TCustomForm::OnDestroy>("OnDestroy"), FormEvent<&TCustomForm::OnHide>("OnHide"),
       FormEvent<&TCustomForm::OnPaint>("OnPaint"), Controls::Published::OnResize(),
       FormEvent<&TCustomForm::OnShow>("OnShow")},
      {}};
  return &info;
}

namespace {
// Registers the class during static initialization; the comma expression just gives the constant a
// value.
const bool registered = (Classes::RegisterClass(TForm::StaticClassInfo()), true);
}

}  // namespace ZelPlatform::Forms
