/*
 * Runs the UserInterface dialogs on a terminal. Each dialog prints a box with PrintBox and then
 * reads one line through Ask. A missing line means end of input, and every dialog turns that into
 * its cancel or default answer. Texts from outside are passed through PrintableText first, and
 * line breaks are flattened or re-indented so they cannot break the box layout. The progress
 * methods share progressMax_ and progressShown_, which ProgressShow resets.
 */
#include "ui/console_ui.h"

#include <cctype>

#include "os/event_loop.h"

namespace ui {

using os::Text;
using os::Utf8ToText;

namespace {

// A text of only spaces and tabs gives an empty string, since find_first_not_of returns npos.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Byte-wise comparison that ignores ASCII case and requires equal lengths.
bool SameAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Texts shown on the terminal may come from outside (attachment names, file contents): on one
// line, without control characters.
std::string PrintableUtf8(const Text& t) {
  std::string s = os::TextToUtf8(os::PrintableText(t));
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

// Text with CR, CR LF or LF line breaks as printable lines.
std::string Lines(const Text& t, const std::string& indent) {
  std::string s = os::TextToUtf8(os::PrintableText(t)), out = indent;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      // CR LF counts as one break, so "a\r\nb" gives two lines and not three.
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out += "\n" + indent;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

ConsoleUi::ConsoleUi(LineSource readLine, std::ostream& out, std::function<void(bool)> setEcho)
    : readLine_(std::move(readLine)), out_(out), setEcho_(std::move(setEcho)) {}

// Both lambdas capture the reader by reference, so it must outlive the ConsoleUi.
ConsoleUi::ConsoleUi(os::LineReader& reader, std::ostream& out)
    : ConsoleUi([&reader] { return reader.ReadLine(); }, out, [&reader](bool on) { reader.SetEcho(on); }) {}

std::optional<std::string> ConsoleUi::Ask(const std::string& promptText) {
  out_ << promptText << std::flush;
  // With no line source, every question behaves as if input had ended.
  auto line = readLine_ ? readLine_() : std::nullopt;
  // Ends the prompt's line so the next output starts on a fresh line.
  if (!line) out_ << "\n";
  return line;
}

void ConsoleUi::PrintBox(const std::string& title, const Text& text) {
  out_ << "+-- " << title << " --\n" << Lines(text, "| ") << "\n";
}

MsgButton ConsoleUi::MessageDlg(const Text& text, MsgKind kind, MsgButtons buttons) {
  auto offered = ButtonsOf(buttons);
  PrintBox(MsgKindTitle(kind), text);
  std::string choices = "+";
  for (size_t i = 0; i < offered.size(); ++i) choices += " [" + std::to_string(i + 1) + "] " + ButtonName(offered[i]);
  out_ << choices << "\n";
  for (;;) {
    auto line = Ask("choice> ");
    if (!line) {
      // At end of input Cancel is preferred, then No, and otherwise the last button offered. For
      // Yes/No/Cancel this gives Cancel.
      for (MsgButton b : {MsgButton::Cancel, MsgButton::No})
        for (MsgButton o : offered)
          if (o == b) return b;
      return offered.back();
    }
    std::string a = Trim(*line);
    // An empty answer picks the button only when there is a single one; with several, the question
    // is asked again.
    if (a.empty() && offered.size() == 1) return offered.front();
    for (size_t i = 0; i < offered.size(); ++i)
      if (a == std::to_string(i + 1) || SameAscii(a, ButtonName(offered[i]))) return offered[i];
    out_ << "Answer with a number from 1 to " << offered.size() << " or a button's name.\n";
  }
}

void ConsoleUi::ShowMessage(const Text& text) {
  PrintBox("Sentravale", text);
  Ask("[Enter] ");
}

Text ConsoleUi::InputBox(const Text& caption, const Text& prompt, const Text& defaultValue) {
  PrintBox(PrintableUtf8(caption), prompt);
  if (!defaultValue.empty()) out_ << "| (default: " << PrintableUtf8(defaultValue) << ")\n";
  auto line = Ask("input> ");
  if (!line) return defaultValue;  // cancelled
  return Utf8ToText(*line);
}

bool ConsoleUi::InputQuery(const Text& caption, const Text& prompt, Text& value) {
  PrintBox(PrintableUtf8(caption), prompt);
  if (!value.empty()) out_ << "| (default: " << PrintableUtf8(value) << ")\n";
  auto line = Ask("input> ");
  if (!line) return false;  // cancelled, or the input has ended
  value = Utf8ToText(*line);
  return true;
}

bool ConsoleUi::InputPassword(const Text& caption, const Text& prompt, Text& value) {
  PrintBox(PrintableUtf8(caption), prompt);
  // Echo is switched back on right after the read, even when the input has ended.
  if (setEcho_) setEcho_(false);
  auto line = Ask("password> ");
  if (setEcho_) setEcho_(true);
  out_ << "\n";
  if (!line) return false;
  value = Utf8ToText(*line);
  // The line held the secret; overwrite it before it is released.
  for (auto& c : *line) *static_cast<volatile char*>(&c) = 0;
  return true;
}

ModalResult ConsoleUi::ShowModal(IModalForm& form) {
  // The result is reset before OnShow so a result left from an earlier showing cannot end the loop
  // at once.
  form.modalResult = ModalResult::None;
  form.OnShow();
  while (form.modalResult == ModalResult::None) {
    PrintBox(PrintableUtf8(form.FormName()), form.ConsoleView());
    auto line = Ask("form> ");
    if (!line) {
      form.modalResult = ModalResult::Cancel;
      break;
    }
    Text command = Utf8ToText(Trim(*line));
    // The form's own commands are tried first, so a form can take the words "ok" and "cancel" for
    // itself.
    if (form.ConsoleCommand(command)) continue;
    if (os::SameTextIgnoreCase(command, u"ok"))
      form.modalResult = ModalResult::OK;
    else if (os::SameTextIgnoreCase(command, u"cancel"))
      form.modalResult = ModalResult::Cancel;
    else if (Text refusal = form.ConsoleRefusal(command); !refusal.empty())
      out_ << Lines(refusal, "") << "\n";
    else
      out_ << "Unknown command; the form's commands, or \"ok\" / \"cancel\".\n";
  }
  return form.modalResult;
}

bool ConsoleUi::PromptForFileName(const Text& title, bool forSave, Text& fileName) {
  PrintBox(PrintableUtf8(title), forSave ? u"Save as (empty line: the proposed name)" : u"Open (empty line: the proposed name)");
  if (!fileName.empty()) out_ << "| (proposed: " << PrintableUtf8(fileName) << ")\n";
  auto line = Ask("file> ");
  if (!line) return false;
  std::string a = Trim(*line);
  // An empty line accepts the proposed name, and fails when there is none.
  if (a.empty()) return !fileName.empty();
  fileName = Utf8ToText(a);
  return true;
}

void ConsoleUi::TipShown(const Text& topic, const Text& memoText, int, int) {
  // Only the text up to the first CR LF is shown; a text without CR LF is shown whole.
  Text newest = memoText.substr(0, memoText.find(u"\r\n"));
  out_ << "(tip) " << PrintableUtf8(topic) << ": " << Lines(newest, "") << "\n";
}

void ConsoleUi::ProgressShow(const Text& caption, int max) {
  out_ << "(progress) " << PrintableUtf8(caption) << " 0/" << max << "\n";
  progressMax_ = max;
  progressShown_ = 0;
}

void ConsoleUi::ProgressStep(int position) {
  // Repeated positions are printed once, so stepping to the same value does not flood the
  // terminal.
  if (position == progressShown_) return;
  progressShown_ = position;
  out_ << "(progress) " << position << "/" << progressMax_ << "\n";
}

void ConsoleUi::ProgressHide() { out_ << "(progress done)\n"; }

void ConsoleUi::Beep() { out_ << "(beep)\a\n"; }

void ConsoleUi::BeepTone(unsigned frequencyHz, unsigned durationMs) {
  out_ << "(beep " << frequencyHz << " Hz, " << durationMs << " ms)\a\n";
}

void ConsoleUi::ErrorBox(const Text& text) {
  PrintBox("Error", text);
  out_ << "+ [1] OK\n";
  // The answer is read only to wait for the person; any line, or the end of input, closes the box.
  Ask("choice> ");
}

}  // namespace ui

