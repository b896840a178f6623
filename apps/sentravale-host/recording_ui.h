#pragma once
// A UserInterface that passes every prompt on to another one (the console) and keeps a note
// of what was shown, so the shell's checks can ask which boxes appeared during a command.
// Keeps a reference to the other interface, which must outlive it.
#include <string>
#include <vector>

#include "ui/user_interface.h"

namespace host {

using os::Text;

struct ShownPrompt {
  std::string kind;  // "Error", "Warning", "Information", "Confirm", "Message", "Input", "Password", "Form", "File", "ErrorBox"
  Text text;
  std::string answer;  // the button pressed, "OK"/"Cancel" of a form, or the typed text ("" for passwords)
};

class RecordingUi : public ui::UserInterface {
 public:
  explicit RecordingUi(ui::UserInterface& inner) : inner_(inner) {}

  // Everything shown since the last Mark().
  const std::vector<ShownPrompt>& SinceMark() const { return shown_; }
  void Mark() { shown_.clear(); }

  ui::MsgButton MessageDlg(const Text& text, ui::MsgKind kind, ui::MsgButtons buttons) override;
  void ShowMessage(const Text& text) override;
  Text InputBox(const Text& caption, const Text& prompt, const Text& defaultValue) override;
  bool InputQuery(const Text& caption, const Text& prompt, Text& value) override;
  bool InputPassword(const Text& caption, const Text& prompt, Text& value) override;
  ui::ModalResult ShowModal(ui::IModalForm& form) override;
  bool PromptForFileName(const Text& title, bool forSave, Text& fileName) override;
  void TipShown(const Text& topic, const Text& memoText, int left, int top) override;
  void TipChanged(int opacity, int left, int top, bool visible) override;
  void ProgressShow(const Text& caption, int max) override;
  void ProgressStep(int position) override;
  void ProgressHide() override;
  ui::CursorPos GetCursorPos() override { return inner_.GetCursorPos(); }
  void Beep() override { inner_.Beep(); }
  void BeepTone(unsigned frequencyHz, unsigned durationMs) override { inner_.BeepTone(frequencyHz, durationMs); }
  void ErrorBox(const Text& text) override;

 private:
  ui::UserInterface& inner_;
  std::vector<ShownPrompt> shown_;
};

}  // namespace host
