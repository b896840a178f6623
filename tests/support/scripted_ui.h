#pragma once
// ScriptedUi: a UserInterface that answers from a queue of expected prompts, for tests and
// benchmarks (the sentravale_testsupport library). Each prompt that shows must match the
// next expectation (its kind and, when given, its text, message kind and button set); the
// expectation's answer is given. A prompt that does not match (the expectation is then used
// up), or shows when nothing is queued, is reported through the failure handler and answered
// as a person dismissing it would (first button, the default text, Cancel). Every prompt,
// tip, progress change and beep is written to the transcript.
//
// The failure handler is the caller's: a GoogleTest test passes one that calls ADD_FAILURE
// (see tests/support/scripted_ui_support.h); the default throws ScriptedUiFailure.
//
// An expectation may carry a `whileOpen` callback that runs while the prompt is shown,
// before the answer is given (e.g. advancing a ManualClock, so timers fire while a modal
// box is open), and a form expectation carries the driver that acts on the form.
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/user_interface.h"

namespace ui {

using os::Text;

class ScriptedUiFailure : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

enum class PromptKind { MessageDlg, ShowMessage, InputBox, InputPassword, ShowModal, FileName, ErrorBox };
const char* PromptKindName(PromptKind k);

// What a prompt showed.
struct Prompt {
  PromptKind kind = PromptKind::MessageDlg;
  Text text;     // message text, input prompt, form name, file dialog title, error box text
  Text caption;  // input box caption
  MsgKind msgKind = MsgKind::Information;
  MsgButtons buttons = MsgButtons::OK;
  Text defaultText;  // input box default, file dialog's proposed name
};

struct Expectation {
  PromptKind kind = PromptKind::MessageDlg;
  std::optional<Text> text;  // exact text; nothing matches any text
  std::optional<MsgKind> msgKind;
  std::optional<MsgButtons> buttons;

  // Answers.
  MsgButton button = MsgButton::OK;                     // MessageDlg
  std::optional<Text> answerText;                       // InputBox, InputPassword, FileName; nothing = cancel
  std::function<ModalResult(IModalForm&)> driveForm;    // ShowModal: acts on the form, answers its result
  std::function<void(const Prompt&)> whileOpen;         // any prompt: runs before the answer

  // Chaining helpers.
  Expectation& WhileOpen(std::function<void(const Prompt&)> f) {
    whileOpen = std::move(f);
    return *this;
  }
};

class ScriptedUi : public UserInterface {
 public:
  using FailureHandler = std::function<void(const std::string& message)>;

  ScriptedUi();
  explicit ScriptedUi(FailureHandler onFailure);
  // Reports still-queued expectations through the handler when it is not the default one.
  ~ScriptedUi() override;

  // Queueing expectations (answered in order).
  Expectation& Expect(Expectation e);
  Expectation& ExpectMessage(const Text& text, MsgKind kind, MsgButtons buttons, MsgButton answer);
  Expectation& ExpectShowMessage(const Text& text);
  // answer nothing = the user cancels (the input box then answers its default).
  Expectation& ExpectInput(const Text& prompt, std::optional<Text> answer);
  Expectation& ExpectPassword(const Text& prompt, std::optional<Text> answer);
  Expectation& ExpectForm(const Text& formName, std::function<ModalResult(IModalForm&)> driver);
  Expectation& ExpectFileName(const Text& title, std::optional<Text> answer);
  Expectation& ExpectErrorBox(const Text& text);

  size_t Pending() const { return queue_.size(); }
  // Reports every still-queued expectation as a failure and empties the queue.
  void VerifyAllAnswered();
  const std::vector<std::string>& Failures() const { return failures_; }

  // The transcript: one UTF-8 line per event, e.g.
  //   MessageDlg Error [Abort] "text" -> Abort
  const std::vector<std::string>& Transcript() const { return transcript_; }
  std::string TranscriptText() const;  // lines joined by '\n'
  void ClearTranscript() { transcript_.clear(); }

  // The state of the tip window and the progress window as last shown.
  struct TipState {
    Text topic, memo;
    int left = 0, top = 0, opacity = 255;
    bool visible = false;
    int shown = 0;  // how many tips were shown
  } tip;
  struct ProgressState {
    Text caption;
    int max = 0, position = 0;
    bool visible = false;
  } progress;
  CursorPos cursor;  // what GetCursorPos answers
  int beeps = 0;

  // UserInterface
  MsgButton MessageDlg(const Text& text, MsgKind kind, MsgButtons buttons) override;
  void ShowMessage(const Text& text) override;
  Text InputBox(const Text& caption, const Text& prompt, const Text& defaultValue) override;
  bool InputQuery(const Text& caption, const Text& prompt, Text& value) override;
  bool InputPassword(const Text& caption, const Text& prompt, Text& value) override;
  ModalResult ShowModal(IModalForm& form) override;
  bool PromptForFileName(const Text& title, bool forSave, Text& fileName) override;
  void TipShown(const Text& topic, const Text& memoText, int left, int top) override;
  void TipChanged(int opacity, int left, int top, bool visible) override;
  void ProgressShow(const Text& caption, int max) override;
  void ProgressStep(int position) override;
  void ProgressHide() override;
  CursorPos GetCursorPos() override { return cursor; }
  void Beep() override;
  void BeepTone(unsigned frequencyHz, unsigned durationMs) override;
  void ErrorBox(const Text& text) override;

 private:
  // The next expectation when it matches the prompt; otherwise reports and answers nothing.
  std::optional<Expectation> Take(const Prompt& p);
  // Take for a prompt answered with a text (nothing = cancelled); logs the answer, masked
  // when asked.
  std::optional<Text> TakeTextAnswer(const Prompt& p, bool masked);
  Expectation& ExpectTextAnswer(PromptKind kind, const Text& text, std::optional<Text> answer);
  void Fail(const std::string& message);
  void Log(const std::string& line) { transcript_.push_back(line); }

  std::deque<Expectation> queue_;
  std::vector<std::string> transcript_;
  std::vector<std::string> failures_;
  FailureHandler onFailure_;
  bool defaultHandler_ = true;
};

// A one-line description of a prompt or expectation, for transcripts and failure messages.
std::string DescribePrompt(const Prompt& p);
std::string DescribeExpectation(const Expectation& e);
const char* MsgKindName(MsgKind k);

}  // namespace ui
