/*
 * Builds a modal question window from message box flags and returns the answer chosen. The low
 * bits of the flags become a list of label and answer pairs, from which the form makes one button
 * each. Clicks and keys do no more than store a number in the form's Answer, which stays 0 until
 * then; AskInDialogWindow pumps the application's events until it changes or the window goes. The
 * owner is disabled meanwhile, and a window that goes unanswered counts as Escape.
 */
#include "QuestionDialog.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "Dialogs.hpp"
#include "ExtCtrls.hpp"
#include "Forms.hpp"
#include "StdCtrls.hpp"
#include "XWindows.hpp"

using namespace ZelPlatform;

namespace Zelcatalog {

namespace {

struct Choice {
  const char* label;
  int answer;
};

// The buttons of the flags' low four bits, left to right.
std::vector<Choice> ChoicesOf(int flags) {
  // Flags that match no case get a lone OK, so the list is never empty; EscapeAnswer and the
  // form's default button rely on that.
  switch (flags & 0x0F) {
    case Dialogs::MB_OKCANCEL: return {{"OK", Dialogs::IDOK}, {"Cancel", Dialogs::IDCANCEL}};
    case Dialogs::MB_ABORTRETRYIGNORE:
      return {{"Abort", Dialogs::IDABORT}, {"Retry", Dialogs::IDRETRY}, {"Ignore", Dialogs::IDIGNORE}};
    case Dialogs::MB_YESNOCANCEL: return {{"Yes", Dialogs::IDYES}, {"No", Dialogs::IDNO}, {"Cancel", Dialogs::IDCANCEL}};
    case Dialogs::MB_YESNO: return {{"Yes", Dialogs::IDYES}, {"No", Dialogs::IDNO}};
    case Dialogs::MB_RETRYCANCEL: return {{"Retry", Dialogs::IDRETRY}, {"Cancel", Dialogs::IDCANCEL}};
    default: return {{"OK", Dialogs::IDOK}};
  }
}

// What Escape and closing the window answer: Cancel where there is one, else No, else the last button.
int EscapeAnswer(const std::vector<Choice>& choices) {
  // The wanted answer is the outer loop, so Cancel wins over No wherever the buttons stand:
  // Yes/No/Cancel gives Cancel, Yes/No gives No, and Abort/Retry/Ignore falls through to Ignore.
  for (int wanted : {Dialogs::IDCANCEL, Dialogs::IDNO})
    for (const Choice& c : choices)
      if (c.answer == wanted) return wanted;
  return choices.back().answer;
}

class TQuestionForm : public Forms::TForm {
 public:
  TQuestionForm(const std::string& text, const std::string& caption, int flags)
      : TForm(nullptr), FChoices(ChoicesOf(flags)) {
    SetCaption(caption);
    Font()->SetName("DejaVu Sans");
    const int buttonWidth = 88, gap = 12;
    const int buttons = static_cast<int>(FChoices.size());
    // Estimates 7 pixels a character, but never narrower than the button row. A 40-character text
    // with Yes and No gives max(328, 248) = 328; the row then starts at 124 and ends at 312, 16
    // short of the edge like the message.
    const int width = std::clamp(static_cast<int>(text.size()) * 7 + 48, buttons * (buttonWidth + gap) + 48, 960);
    SetClientWidth(width);
    SetClientHeight(104);
    auto* message = new ExtCtrls::TPanel(this);
    message->SetParent(this);
    message->SetName("Message");
    message->SetBevelOuter(ExtCtrls::bvNone);
    message->SetBounds(16, 16, width - 32, 32);
    message->SetCaption(text);
    // Bits 8 to 11 hold the default button's index from 0. It is capped at the last button, so
    // asking for the third of two gives the second.
    const int defaultIndex = std::min((flags >> 8) & 0x0F, buttons - 1);
    // The buttons at the right, in a row.
    int left = width - buttons * (buttonWidth + gap) - 4;
    for (int i = 0; i < buttons; ++i, left += buttonWidth + gap) {
      auto* button = new StdCtrls::TButton(this);
      button->SetParent(this);
      button->SetName(std::string(FChoices[static_cast<std::size_t>(i)].label) + "Button");
      button->SetCaption(FChoices[static_cast<std::size_t>(i)].label);
      button->SetBounds(left, 60, buttonWidth, 28);
      button->SetTabStop(true);
      // Copied out of the list so that the handler captures the value itself, not the loop's
      // index.
      const int answer = FChoices[static_cast<std::size_t>(i)].answer;
      button->OnClick = Classes::TNotifyEvent::Callable([this, answer](Classes::TObject*) { Answer = answer; });
      FButtons.push_back(button);
    }
    FDefault = FButtons[static_cast<std::size_t>(defaultIndex)];
  }

  void Focus() { SetActiveControl(FDefault); }

  bool IsShortCut(Controls::WORD key, Controls::TShiftState shift) override {
    if (shift.Empty()) {
      if (key == Windows::VK_RETURN) {
        // Return presses the focused button; when the active control is none of the buttons, the
        // default one answers.
        const auto found = std::find(FButtons.begin(), FButtons.end(), ActiveControl());
        const Controls::TWinControl* pressed = found != FButtons.end() ? *found : FDefault;
        for (std::size_t i = 0; i < FButtons.size(); ++i)
          if (FButtons[i] == pressed) Answer = FChoices[i].answer;
        return true;
      }
      if (key == Windows::VK_ESCAPE) {
        Answer = EscapeAnswer(FChoices);
        return true;
      }
      // Y and N count only when the box has a Yes or No button; otherwise the key goes on to the
      // base form.
      for (const Choice& c : FChoices)
        if ((key == 'Y' && c.answer == Dialogs::IDYES) || (key == 'N' && c.answer == Dialogs::IDNO)) {
          Answer = c.answer;
          return true;
        }
    }
    return TForm::IsShortCut(key, shift);
  }

  int EscapeAnswerOf() const { return EscapeAnswer(FChoices); }

  int Answer = 0;

 private:
  std::vector<Choice> FChoices;
  std::vector<StdCtrls::TButton*> FButtons;
  StdCtrls::TButton* FDefault = nullptr;
};

// The owner of a dialog disabled while the dialog is up.
class DisabledOwner {
 public:
  // An owner that is already disabled is not taken on, so the destructor does not enable a form
  // that something else disabled.
  explicit DisabledOwner(Forms::TCustomForm* owner) : FOwner(owner && owner->Enabled() ? owner : nullptr) {
    if (FOwner) FOwner->SetEnabled(false);
  }
  ~DisabledOwner() {
    if (FOwner) FOwner->SetEnabled(true);
  }
  DisabledOwner(const DisabledOwner&) = delete;
  DisabledOwner& operator=(const DisabledOwner&) = delete;

 private:
  Forms::TCustomForm* FOwner;
};

}  // namespace

bool CanShowDialogWindow() { return Forms::Application()->WindowsInUse(); }

int AskInDialogWindow(const std::string& text, const std::string& caption, int flags, Forms::TCustomForm* owner) {
  Forms::TApplication* app = Forms::Application();
  auto dialog = std::make_unique<TQuestionForm>(text, caption, flags);
  // Declared after the dialog and so destroyed before it: the owner is enabled again while the
  // dialog still exists, also when an event handler throws.
  const DisabledOwner disabled(owner);
  dialog->Show();
  // The hint needs both window handles, so it comes after Show.
  if (owner && owner->XWindow() && dialog->XWindow())
    app->WindowConnection()->SetTransientFor(dialog->XWindow(), owner->XWindow());
  dialog->Focus();
  dialog->Update();
  while (!dialog->Answer && dialog->Visible() && dialog->XWindow() && app->WindowsInUse()) app->HandleMessage();
  return dialog->Answer ? dialog->Answer : dialog->EscapeAnswerOf();
}

}  // namespace Zelcatalog
