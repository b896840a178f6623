/*
 * Implements ScriptedUi: every prompt method builds a Prompt of what it shows and hands it to
 * Take, which logs it, compares it with the front of the queue and pops that expectation whether
 * it matches or not. An empty queue or a mismatch goes through Fail, which records and logs the
 * message and then calls the failure handler, which may throw. The prompt method then answers from
 * the taken expectation, or with the answer a person dismissing the box would give. Tip, progress
 * and beep calls only update public state and the transcript, and the Describe helpers render
 * prompts and expectations as the one-line text used in both the transcript and failure messages.
 */
#include "support/scripted_ui.h"

#include <iostream>

namespace ui {

using os::Text;

namespace {

// Escapes CR, LF, the quote and the backslash so a multi-line text stays on one transcript line;
// "a", CR, LF, "b" becomes "a\r\nb" inside quotes. The text is converted to UTF-8 first, so the
// escaping works on its bytes.
std::string Quote(const Text& t) {
  std::string out = "\"";
  for (char c : os::TextToUtf8(t)) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '"' || c == '\\') { out.push_back('\\'); out.push_back(c); }
    else out.push_back(c);
  }
  return out + "\"";
}

// Buttons appear in the order ButtonsOf gives them, so YesNo renders as "[Yes, No]".
std::string ButtonsText(MsgButtons set) {
  std::string out = "[";
  bool first = true;
  for (MsgButton b : ButtonsOf(set)) {
    if (!first) out += ", ";
    first = false;
    out += ButtonName(b);
  }
  return out + "]";
}

// An expectation of a prompt of the kind with exactly this text.
Expectation Expecting(PromptKind kind, const Text& text) {
  Expectation e;
  e.kind = kind;
  e.text = text;
  return e;
}

// What a prompt of the kind showed.
Prompt Showing(PromptKind kind, const Text& text, const Text& caption = Text()) {
  Prompt p;
  p.kind = kind;
  p.text = text;
  p.caption = caption;
  return p;
}

}  // namespace

// The switch has no default, so "?" is what a value outside the listed enumerators yields.
const char* PromptKindName(PromptKind k) {
  switch (k) {
    case PromptKind::MessageDlg: return "MessageDlg";
    case PromptKind::ShowMessage: return "ShowMessage";
    case PromptKind::InputBox: return "InputBox";
    case PromptKind::InputPassword: return "InputPassword";
    case PromptKind::ShowModal: return "ShowModal";
    case PromptKind::FileName: return "FileName";
    case PromptKind::ErrorBox: return "ErrorBox";
  }
  return "?";
}

const char* MsgKindName(MsgKind k) {
  switch (k) {
    case MsgKind::Warning: return "Warning";
    case MsgKind::Error: return "Error";
    case MsgKind::Information: return "Information";
    case MsgKind::Confirmation: return "Confirmation";
  }
  return "?";
}

// Message kind and buttons are printed only for MessageDlg, and the caption only when it is
// non-empty; a bare Error box with Abort gives MessageDlg Error [Abort] "Surprise".
std::string DescribePrompt(const Prompt& p) {
  std::string out = PromptKindName(p.kind);
  if (p.kind == PromptKind::MessageDlg) out += std::string(" ") + MsgKindName(p.msgKind) + " " + ButtonsText(p.buttons);
  if (!p.caption.empty()) out += " " + Quote(p.caption);
  out += " " + Quote(p.text);
  return out;
}

// Prints only what the expectation constrains; an unset text prints as (any text) so the failure
// message shows that any text would have matched.
std::string DescribeExpectation(const Expectation& e) {
  std::string out = PromptKindName(e.kind);
  if (e.msgKind) out += std::string(" ") + MsgKindName(*e.msgKind);
  if (e.buttons) out += " " + ButtonsText(*e.buttons);
  out += " " + (e.text ? Quote(*e.text) : std::string("(any text)"));
  return out;
}

// The default handler throws; defaultHandler_ keeps its initializer true, which the destructor
// checks.
ScriptedUi::ScriptedUi() : onFailure_([](const std::string& m) { throw ScriptedUiFailure(m); }) {}

ScriptedUi::ScriptedUi(FailureHandler onFailure) : onFailure_(std::move(onFailure)), defaultHandler_(false) {}

// With the default, throwing handler, leftovers are only printed to stderr, because throwing out
// of a destructor would terminate the program; with a caller's handler each leftover is reported,
// and the catch swallows anything that handler throws for the same reason.
ScriptedUi::~ScriptedUi() {
  if (queue_.empty()) return;
  if (defaultHandler_) {
    std::cerr << "ScriptedUi: " << queue_.size() << " expected prompt(s) never shown, first: "
              << DescribeExpectation(queue_.front()) << "\n";
    return;
  }
  try {
    VerifyAllAnswered();
  } catch (...) {
  }
}

// The message is stored and logged before the handler runs, so Failures and the transcript hold it
// even when the handler throws.
void ScriptedUi::Fail(const std::string& message) {
  failures_.push_back(message);
  Log("FAILURE " + message);
  onFailure_(message);
}

// Each expectation is popped before it is reported, so a throwing handler leaves the queue without
// the one already reported and a second call does not report it again.
void ScriptedUi::VerifyAllAnswered() {
  while (!queue_.empty()) {
    Expectation e = std::move(queue_.front());
    queue_.pop_front();
    Fail("expected prompt never shown: " + DescribeExpectation(e));
  }
}

std::string ScriptedUi::TranscriptText() const {
  std::string out;
  for (size_t i = 0; i < transcript_.size(); ++i) {
    if (i) out.push_back('\n');
    out += transcript_[i];
  }
  return out;
}

// The returned reference lets a caller chain WhileOpen onto the queued copy; pushing more onto a
// deque keeps it valid until that element is popped.
Expectation& ScriptedUi::Expect(Expectation e) {
  queue_.push_back(std::move(e));
  return queue_.back();
}

Expectation& ScriptedUi::ExpectMessage(const Text& text, MsgKind kind, MsgButtons buttons, MsgButton answer) {
  Expectation e = Expecting(PromptKind::MessageDlg, text);
  e.msgKind = kind;
  e.buttons = buttons;
  e.button = answer;
  return Expect(std::move(e));
}

Expectation& ScriptedUi::ExpectShowMessage(const Text& text) { return Expect(Expecting(PromptKind::ShowMessage, text)); }

Expectation& ScriptedUi::ExpectTextAnswer(PromptKind kind, const Text& text, std::optional<Text> answer) {
  Expectation e = Expecting(kind, text);
  e.answerText = std::move(answer);
  return Expect(std::move(e));
}

Expectation& ScriptedUi::ExpectInput(const Text& prompt, std::optional<Text> answer) {
  return ExpectTextAnswer(PromptKind::InputBox, prompt, std::move(answer));
}

Expectation& ScriptedUi::ExpectPassword(const Text& prompt, std::optional<Text> answer) {
  return ExpectTextAnswer(PromptKind::InputPassword, prompt, std::move(answer));
}

Expectation& ScriptedUi::ExpectForm(const Text& formName, std::function<ModalResult(IModalForm&)> driver) {
  Expectation e = Expecting(PromptKind::ShowModal, formName);
  e.driveForm = std::move(driver);
  return Expect(std::move(e));
}

Expectation& ScriptedUi::ExpectFileName(const Text& title, std::optional<Text> answer) {
  return ExpectTextAnswer(PromptKind::FileName, title, std::move(answer));
}

Expectation& ScriptedUi::ExpectErrorBox(const Text& text) { return Expect(Expecting(PromptKind::ErrorBox, text)); }

// A mismatch and an expectation without answerText both log (cancelled) and answer nothing; a
// masked answer logs only its length, so "s3cret" appears as (6 characters, masked).
std::optional<Text> ScriptedUi::TakeTextAnswer(const Prompt& p, bool masked) {
  auto e = Take(p);
  if (e && e->answerText) {
    Log(masked ? "  -> (" + std::to_string(e->answerText->size()) + " characters, masked)"
               : "  -> " + Quote(*e->answerText));
    return e->answerText;
  }
  Log("  -> (cancelled)");
  return std::nullopt;
}

// The prompt is logged before matching so the transcript shows it even when it fails.
std::optional<Expectation> ScriptedUi::Take(const Prompt& p) {
  Log(DescribePrompt(p));
  if (queue_.empty()) {
    Fail("unexpected prompt: " + DescribePrompt(p));
    return std::nullopt;
  }
  const Expectation& e = queue_.front();
  // The kind is always compared; text, message kind and buttons are compared only when the
  // expectation sets them.
  bool match = e.kind == p.kind && (!e.text || *e.text == p.text) && (!e.msgKind || *e.msgKind == p.msgKind) &&
               (!e.buttons || *e.buttons == p.buttons);
  if (!match) {
    // The script is off its track: the expectation is used up by this report.
    std::string message = "unexpected prompt: " + DescribePrompt(p) + "; expected: " + DescribeExpectation(e);
    // A mismatched expectation is dropped so the script moves on instead of failing every later
    // prompt against the same entry.
    queue_.pop_front();
    Fail(message);
    return std::nullopt;
  }
  Expectation taken = std::move(queue_.front());
  queue_.pop_front();
  // The expectation is already popped here, so any prompt shown from inside whileOpen is matched
  // against the following expectation.
  if (taken.whileOpen) taken.whileOpen(p);
  return taken;
}

MsgButton ScriptedUi::MessageDlg(const Text& text, MsgKind kind, MsgButtons buttons) {
  Prompt p = Showing(PromptKind::MessageDlg, text);
  p.msgKind = kind;
  p.buttons = buttons;
  auto e = Take(p);
  auto offered = ButtonsOf(buttons);
  // The dismissal answer is the first offered button: YesNoCancel yields Yes and Abort yields
  // Abort, on an unexpected prompt and on an answer the box does not offer.
  MsgButton answer = offered.front();
  if (e) {
    bool valid = false;
    for (MsgButton b : offered) valid = valid || b == e->button;
    if (valid)
      answer = e->button;
    else
      Fail(std::string("scripted answer ") + ButtonName(e->button) + " is not among the buttons " + ButtonsText(buttons));
  }
  Log(std::string("  -> ") + ButtonName(answer));
  return answer;
}

void ScriptedUi::ShowMessage(const Text& text) { Take(Showing(PromptKind::ShowMessage, text)); }

Text ScriptedUi::InputBox(const Text& caption, const Text& prompt, const Text& defaultValue) {
  Prompt p = Showing(PromptKind::InputBox, prompt, caption);
  p.defaultText = defaultValue;
  // A cancel or a mismatch gives back the default value unchanged.
  return TakeTextAnswer(p, false).value_or(defaultValue);
}

bool ScriptedUi::InputQuery(const Text& caption, const Text& prompt, Text& value) {
  Prompt p = Showing(PromptKind::InputBox, prompt, caption);
  p.defaultText = value;
  auto answer = TakeTextAnswer(p, false);
  // The caller's value is overwritten only when an answer was scripted; otherwise it keeps its old
  // text and false is returned.
  if (answer) value = std::move(*answer);
  return answer.has_value();
}

bool ScriptedUi::InputPassword(const Text& caption, const Text& prompt, Text& value) {
  auto answer = TakeTextAnswer(Showing(PromptKind::InputPassword, prompt, caption), true);
  if (answer) value = std::move(*answer);
  return answer.has_value();
}

ModalResult ScriptedUi::ShowModal(IModalForm& form) {
  const Prompt p = Showing(PromptKind::ShowModal, form.FormName());
  // Resetting the result before OnShow and matching means a result left from an earlier showing
  // cannot become this showing's answer.
  form.modalResult = ModalResult::None;
  form.OnShow();
  auto e = Take(p);
  ModalResult r = ModalResult::Cancel;
  // The driver's return wins, then a modalResult the driver set on the form, and Cancel otherwise;
  // without a driver or on a mismatch the result is Cancel.
  if (e && e->driveForm) {
    r = e->driveForm(form);
    if (r == ModalResult::None) r = form.modalResult;
    if (r == ModalResult::None) r = ModalResult::Cancel;
  }
  form.modalResult = r;
  // Any result other than OK is logged as Cancel.
  Log(std::string("  -> ") + (r == ModalResult::OK ? "OK" : "Cancel"));
  return r;
}

bool ScriptedUi::PromptForFileName(const Text& title, bool forSave, Text& fileName) {
  // The caption carries save or open so the transcript tells the two dialogs apart.
  Prompt p = Showing(PromptKind::FileName, title, forSave ? u"save" : u"open");
  p.defaultText = fileName;
  auto answer = TakeTextAnswer(p, false);
  if (answer) fileName = std::move(*answer);
  return answer.has_value();
}

void ScriptedUi::ErrorBox(const Text& text) { Take(Showing(PromptKind::ErrorBox, text)); }

// A new tip starts fully opaque and visible, and shown counts every tip, including repeats.
void ScriptedUi::TipShown(const Text& topic, const Text& memoText, int left, int top) {
  tip.topic = topic;
  tip.memo = memoText;
  tip.left = left;
  tip.top = top;
  tip.opacity = 255;
  tip.visible = true;
  ++tip.shown;
  Log("Tip " + Quote(topic) + " " + Quote(memoText));
}

void ScriptedUi::TipChanged(int opacity, int left, int top, bool visible) {
  // Only the visible-to-hidden change is logged; moves and fades update the state silently.
  if (tip.visible && !visible) Log("Tip hidden");
  tip.opacity = opacity;
  tip.left = left;
  tip.top = top;
  tip.visible = visible;
}

void ScriptedUi::ProgressShow(const Text& caption, int max) {
  progress.caption = caption;
  progress.max = max;
  progress.position = 0;
  progress.visible = true;
  Log("Progress shown " + Quote(caption) + " max " + std::to_string(max));
}

// Steps are not logged; only the position is kept.
void ScriptedUi::ProgressStep(int position) { progress.position = position; }

void ScriptedUi::ProgressHide() {
  progress.visible = false;
  Log("Progress hidden");
}

void ScriptedUi::Beep() {
  ++beeps;
  Log("Beep");
}

void ScriptedUi::BeepTone(unsigned frequencyHz, unsigned durationMs) {
  // A tone counts toward beeps like a plain beep.
  ++beeps;
  Log("Beep " + std::to_string(frequencyHz) + " Hz " + std::to_string(durationMs) + " ms");
}

}  // namespace ui
