#pragma once
// ConsoleUi: the UserInterface of the host program. A box is printed with its kind, text
// and numbered buttons; the person answers with the number or the button's name. Input
// lines come from a line source (normally a LineReader over standard input, which keeps the
// timers firing while the person thinks). At the end of input a box answers Cancel (or No,
// or its only button), an input box its default, a form Cancel. Keeps a reference to the
// output stream (and, when made from one, to the LineReader); they must outlive it.
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "ui/user_interface.h"

namespace os {
class LineReader;
}

namespace ui {

using os::Text;

class ConsoleUi : public UserInterface {
 public:
  using LineSource = std::function<std::optional<std::string>()>;
  ConsoleUi(LineSource readLine, std::ostream& out, std::function<void(bool)> setEcho = nullptr);
  ConsoleUi(os::LineReader& reader, std::ostream& out);

  MsgButton MessageDlg(const Text& text, MsgKind kind, MsgButtons buttons) override;
  void ShowMessage(const Text& text) override;
  Text InputBox(const Text& caption, const Text& prompt, const Text& defaultValue) override;
  bool InputQuery(const Text& caption, const Text& prompt, Text& value) override;
  bool InputPassword(const Text& caption, const Text& prompt, Text& value) override;
  ModalResult ShowModal(IModalForm& form) override;
  bool PromptForFileName(const Text& title, bool forSave, Text& fileName) override;
  void TipShown(const Text& topic, const Text& memoText, int left, int top) override;
  void ProgressShow(const Text& caption, int max) override;
  void ProgressStep(int position) override;
  void ProgressHide() override;
  CursorPos GetCursorPos() override { return cursor; }
  void Beep() override;
  void BeepTone(unsigned frequencyHz, unsigned durationMs) override;
  void ErrorBox(const Text& text) override;

  CursorPos cursor;

 private:
  std::optional<std::string> Ask(const std::string& promptText);
  void PrintBox(const std::string& title, const Text& text);

  LineSource readLine_;
  std::ostream& out_;
  std::function<void(bool)> setEcho_;
  int progressMax_ = 0, progressShown_ = 0;  // the bar's end, and the position last shown
};

}  // namespace ui
