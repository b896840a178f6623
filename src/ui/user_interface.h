#pragma once
// What the system shows a person and asks of them. Implementations: ScriptedUi (tests/support),
// ConsoleUi (the host program). Forms are headless view models; ShowModal hands one to the
// implementation, which lets the person (or a test's driver) act on it and answers OK or Cancel.
#include <functional>
#include <string>
#include <vector>

#include "os/text.h"

namespace ui {

using os::Text;

enum class MsgKind { Warning, Error, Information, Confirmation };

// The buttons of a message box and the answer a person gives.
enum class MsgButton { OK, Cancel, Abort, Retry, Ignore, Yes, No, All };
enum class MsgButtons { OK, Abort, OKCancel, YesNo, YesNoCancel, YesNoAll, Cancel };

std::vector<MsgButton> ButtonsOf(MsgButtons set);
const char* ButtonName(MsgButton b);  // "OK", "Cancel", "Abort", ... as shown on the button
const char* MsgKindTitle(MsgKind k);  // "Warning", "Error", "Information", "Confirm": a box's title

enum class ModalResult { None, OK, Cancel };

// A modal form's view model: a name for transcripts and a result the driver sets.
// ShowModal resets modalResult to None, calls OnShow (the form's show event), lets the
// driver act until modalResult is set, and answers it.
class IModalForm {
 public:
  virtual ~IModalForm() = default;
  virtual Text FormName() const = 0;
  // The form's show event, raised by ShowModal before the driver acts.
  virtual void OnShow() {}
  // The console's view of the form: what a person at the console sees (lines joined by LF).
  virtual Text ConsoleView() const { return FormName(); }
  // A console command typed while the form is shown; answers false when the form does not
  // know it (the console then tries its own: "ok", "cancel"). A command may set modalResult.
  virtual bool ConsoleCommand(const Text& /*command*/) { return false; }
  // Why the form did not take a command that is none of the console's own either: shown in
  // place of the console's general answer. Empty: the general answer.
  virtual Text ConsoleRefusal(const Text& /*command*/) const { return Text(); }
  ModalResult modalResult = ModalResult::None;
};

struct CursorPos {
  int x = 0;
  int y = 0;
};

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // A message box (MessageDlg): text, kind, button set; answers the button pressed.
  virtual MsgButton MessageDlg(const Text& text, MsgKind kind, MsgButtons buttons) = 0;
  // A plain notice with an OK button (ShowMessage).
  virtual void ShowMessage(const Text& text) = 0;
  // An input box (InputBox): answers the typed text, or defaultValue when cancelled.
  virtual Text InputBox(const Text& caption, const Text& prompt, const Text& defaultValue) = 0;
  // An input box that tells a cancelled or closed prompt apart (InputQuery): answers false
  // then and leaves value as it was; value holds the default on entry and the typed text
  // on true. Implementations that cannot tell answer InputBox's text.
  virtual bool InputQuery(const Text& caption, const Text& prompt, Text& value) {
    value = InputBox(caption, prompt, value);
    return true;
  }
  // A masked input (password); answers false when cancelled.
  virtual bool InputPassword(const Text& caption, const Text& prompt, Text& value) = 0;
  // Shows a form modally; the implementation drives it and answers its modal result.
  virtual ModalResult ShowModal(IModalForm& form) = 0;
  // A file-name dialog (save or open); answers false when cancelled.
  virtual bool PromptForFileName(const Text& title, bool forSave, Text& fileName) = 0;

  // The tip window is shown and updated through these (no answer expected).
  virtual void TipShown(const Text& /*topic*/, const Text& /*memoText*/, int /*left*/, int /*top*/) {}
  virtual void TipChanged(int /*opacity*/, int /*left*/, int /*top*/, bool /*visible*/) {}

  // Progress window.
  virtual void ProgressShow(const Text& /*caption*/, int /*max*/) {}
  virtual void ProgressStep(int /*position*/) {}
  virtual void ProgressHide() {}

  virtual CursorPos GetCursorPos() { return {}; }
  virtual void Beep() {}
  // A tone of the given frequency and length (the plain Beep when not overridden).
  virtual void BeepTone(unsigned /*frequencyHz*/, unsigned /*durationMs*/) { Beep(); }

  // The add-in framework's error box: "%s error: the add-in has fired an exception.\r\n%s".
  virtual void ErrorBox(const Text& text) = 0;
};

// The user interface for code that reaches it without an add-in framework at hand (the
// framework has its own). The host program, or a test, installs one with ScopedUi. Ui()
// throws PlatformError when none is installed.
UserInterface& Ui();

// Installs `ui` until the scope ends, then puts the previous one back (none: nullptr).
class ScopedUi {
 public:
  explicit ScopedUi(UserInterface* ui);
  ~ScopedUi();
  ScopedUi(const ScopedUi&) = delete;
  ScopedUi& operator=(const ScopedUi&) = delete;

 private:
  UserInterface* previous_;
};

}  // namespace ui
