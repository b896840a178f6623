/*
 * Each UserInterface call is forwarded to the inner interface. For prompts and boxes, a
 * ShownPrompt is appended to shown_ after the inner call returns, so the record holds the answer
 * actually given. Progress calls and TipChanged are forwarded with no record, and the list grows
 * until Mark clears it.
 */
#include "recording_ui.h"

namespace host {

using namespace os;
using namespace ui;

MsgButton RecordingUi::MessageDlg(const Text& text, MsgKind kind, MsgButtons buttons) {
  MsgButton b = inner_.MessageDlg(text, kind, buttons);
  shown_.push_back({MsgKindTitle(kind), text, ButtonName(b)});
  return b;
}

void RecordingUi::ShowMessage(const Text& text) {
  inner_.ShowMessage(text);
  shown_.push_back({"Message", text, "OK"});
}

Text RecordingUi::InputBox(const Text& caption, const Text& prompt, const Text& defaultValue) {
  Text answer = inner_.InputBox(caption, prompt, defaultValue);
  // Whatever InputBox returns is recorded, converted to UTF-8, even an empty answer.
  shown_.push_back({"Input", prompt, TextToUtf8(answer)});
  return answer;
}

bool RecordingUi::InputQuery(const Text& caption, const Text& prompt, Text& value) {
  bool ok = inner_.InputQuery(caption, prompt, value);
  shown_.push_back({"Input", prompt, ok ? TextToUtf8(value) : "Cancel"});
  return ok;
}

bool RecordingUi::InputPassword(const Text& caption, const Text& prompt, Text& value) {
  bool ok = inner_.InputPassword(caption, prompt, value);
  // The typed password is never written to the record, only whether it was given.
  shown_.push_back({"Password", prompt, ok ? "(given)" : "Cancel"});
  return ok;
}

ModalResult RecordingUi::ShowModal(IModalForm& form) {
  // Noted before it is shown: boxes the form raises come after it.
  size_t at = shown_.size();
  shown_.push_back({"Form", form.FormName(), ""});
  ModalResult r = inner_.ShowModal(form);
  // The entry is filled in by index rather than through a reference taken before the call, because
  // prompts raised by the form push onto shown_ and may reallocate it.
  shown_[at].answer = r == ModalResult::OK ? "OK" : "Cancel";
  return r;
}

bool RecordingUi::PromptForFileName(const Text& title, bool forSave, Text& fileName) {
  bool ok = inner_.PromptForFileName(title, forSave, fileName);
  shown_.push_back({"File", title, ok ? TextToUtf8(fileName) : "Cancel"});
  return ok;
}

void RecordingUi::TipShown(const Text& topic, const Text& memoText, int left, int top) {
  inner_.TipShown(topic, memoText, left, top);
  shown_.push_back({"Tip", memoText, ""});
}

void RecordingUi::TipChanged(int opacity, int left, int top, bool visible) {
  // Changes of a tip's opacity, place or visibility are not recorded; only TipShown adds an entry.
  inner_.TipChanged(opacity, left, top, visible);
}

void RecordingUi::ProgressShow(const Text& caption, int max) { inner_.ProgressShow(caption, max); }
void RecordingUi::ProgressStep(int position) { inner_.ProgressStep(position); }
void RecordingUi::ProgressHide() { inner_.ProgressHide(); }

void RecordingUi::ErrorBox(const Text& text) {
  inner_.ErrorBox(text);
  shown_.push_back({"ErrorBox", text, "OK"});
}

}  // namespace host
