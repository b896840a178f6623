/*
 * Implements the script's "expect" checks. HostShell::Expect reads the kind of check and gathers
 * the actual text from one of several sources: the recorded prompts, a mail item, the active
 * document, the per-user file, the add-in or the ribbon. CompareText then reads the comparison
 * from the same command line, decides it and appends its wording to the label. ScriptChecks::Check
 * counts the result and prints it under the running step. BeginStep and PrintSummary close that
 * step through FinishStep, which lists the step as failed when any of its checks failed.
 */
#include "script_checks.h"

#include <optional>

#include "host_shell.h"
#include "os/files.h"
#include "os/machine.h"
#include "os/platform_error.h"
#include "os/text.h"

namespace host {

using namespace os;
using namespace office;

namespace {

// Converters between Text and the UTF-8 strings the checks compare and print.
std::string U8(const Text& t) { return TextToUtf8(t); }
Text T16(const std::string& s) { return Utf8ToText(s); }

}  // namespace

// Line breaks of every kind as LF, so checks compare texts as a person reads them.
std::string Lf(std::string s) {
  // A CR becomes LF, and the LF of a CRLF pair is skipped, so "a\r\nb\rc" becomes "a\nb\nc" while
  // a lone LF passes through unchanged.
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// A text on one line, line breaks shown as "\r" / "\n".
std::string OneLine(const std::string& s) {
  // Used for the labels here, so an expected text prints on one report line: a text holding a line
  // break shows it as a backslash and a letter.
  std::string out;
  for (char c : s) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out.push_back(c);
  }
  return out;
}

bool CompareText(CommandLine& args, const std::string& actualRaw, std::string& what) {
  // The comparison word comes first. For occurs, a count and the text follow; for is, contains,
  // lacks and startswith, the rest of the line is the expected text.
  const std::string op = Need(args, "a comparison (is, contains, lacks, startswith, empty, notempty, occurs)");
  const std::string actual = Lf(actualRaw);
  if (op == "empty") {
    what += " is empty";
    return actual.empty();
  }
  if (op == "notempty") {
    what += " is not empty";
    return !actual.empty();
  }
  if (op == "occurs") {
    int n = ToInt(Need(args, "a count"), "occurs");
    std::string needle = Lf(NeedRest(args, "a text"));
    int found = 0;
    // An empty needle counts zero, because find would match it again at the same place forever.
    // The search resumes after each match, so matches never overlap: "aaaa" holds "aa" 2 times,
    // not 3.
    if (!needle.empty())
      for (size_t p = actual.find(needle); p != std::string::npos; p = actual.find(needle, p + needle.size())) ++found;
    what += " holds \"" + OneLine(needle) + "\" " + std::to_string(n) + " time(s) (found " + std::to_string(found) + ")";
    return found == n;
  }
  // A missing text means the empty string, so "is" with nothing after it checks for an empty text,
  // "contains" always passes and "lacks" always fails.
  std::string expected = Lf(args.AtEnd() ? std::string() : args.Rest());
  if (op == "is") {
    what += " is \"" + OneLine(expected) + "\"";
    return actual == expected;
  }
  if (op == "contains") {
    what += " contains \"" + OneLine(expected) + "\"";
    return actual.find(expected) != std::string::npos;
  }
  if (op == "lacks") {
    what += " lacks \"" + OneLine(expected) + "\"";
    return actual.find(expected) == std::string::npos;
  }
  if (op == "startswith") {
    what += " starts with \"" + OneLine(expected) + "\"";
    // A count past the end of actual compares all of actual, which is then shorter than expected
    // and unequal; an empty expected text always matches.
    return actual.compare(0, expected.size(), expected) == 0;
  }
  throw PlatformError("unknown comparison \"" + op + "\"");
}

// Its CMP line lists the same comparison words CompareText accepts.
const char kExpectHelp[] =
    "Checks (a failed one makes the program's exit status 1):\n"
    "  expect box TEXT             a box (message, error, input, file) shown by the last command holds TEXT\n"
    "  expect form NAME            a form (e.g. the classification dialog) was shown by the last command\n"
    "  expect tip TEXT             a tip shown by the last command holds TEXT\n"
    "  expect nobox                the last command showed no box\n"
    "  expect sent | notsent       the last send went / was refused\n"
    "  expect body [ITEM] CMP      the mail's body\n"
    "  expect subject [ITEM] CMP   the mail's subject\n"
    "  expect prop [ITEM] NAME CMP     a user property of the mail\n"
    "  expect header [ITEM] NAME CMP   an Internet header of the mail\n"
    "  expect doc CMP              all texts of the active document, workbook or presentation\n"
    "  expect var NAME CMP         a Word document variable\n"
    "  expect docprop NAME CMP     a custom document property\n"
    "  expect builtin NAME CMP     a built-in document property (Title, Subject, \"Last Author\", ... or its index)\n"
    "  expect userfile CMP         the per-user file (SentravaleUserData.json) as it is on disk\n"
    "  expect tag SLIDE NAME CMP   a slide tag\n"
    "  expect addin FIELD CMP      the add-in's state (fields as \"addin\" shows them)\n"
    "  expect control ID shown|hidden|pressed|notpressed | expect control ID caption CMP\n"
    "                              a ribbon control (id as \"ribbon\" shows it)\n"
    "  CMP: is TEXT | contains TEXT | lacks TEXT | startswith TEXT | empty | notempty | occurs N TEXT\n"
    "  (line breaks of any kind compare equal; write them as \\n or \\r)\n";

// A failure counts both in the script's total, which decides the exit status, and in the running
// step, which decides FinishStep's verdict.
void ScriptChecks::Check(bool ok, const std::string& what) {
  if (ok) {
    ++passed_;
    out_ << "  check ok: " << what << "\n";
  } else {
    ++failed_;
    ++stepFailures_;
    out_ << "  CHECK FAILED: " << what << "\n";
  }
}

void ScriptChecks::BeginStep(const std::string& title) {
  // The previous step is closed first, so each check is reported under the step that was running
  // when it was made.
  FinishStep();
  step_ = title;
  out_ << "\n== step: " << step_ << "\n";
}

void ScriptChecks::FinishStep() {
  // Returns without a verdict when no step is running, as before the first BeginStep or after an
  // earlier FinishStep.
  if (step_.empty()) return;
  if (stepFailures_) {
    out_ << "== step FAILED: " << step_ << " (" << stepFailures_ << " failed check(s))\n";
    failedSteps_.push_back(step_);
  } else {
    out_ << "== step ok: " << step_ << "\n";
  }
  step_.clear();
  stepFailures_ = 0;
}

void ScriptChecks::PrintSummary() {
  // The last step is closed here so its verdict appears before the totals.
  FinishStep();
  out_ << "\n== summary: " << passed_ << " check(s) passed, " << failed_ << " failed\n";
  for (auto& s : failedSteps_) out_ << "   failed: " << s << "\n";
}

// ---------------------------------------------------------------- the "expect" line

Text HostShell::DocumentText() {
  // Each piece is followed by LF, so the end of one text and the start of the next never join into
  // one word.
  Text all;
  auto add = [&](const Text& t) {
    all += t;
    all += u"\n";
  };
  switch (current_) {
    case HostApp::Word: {
      auto& doc = word_->ActiveDocument();
      for (int i = 1; i <= doc.Sections().Count(); ++i) {
        auto& sec = doc.Sections().Item(i);
        // Items 1 to 3 of each section's Headers and Footers are read around the body, in the
        // order headers, body, footers.
        for (int h = 1; h <= 3; ++h) add(sec.Headers().Item(h).StoryOf().Text());
        add(sec.Body().Text());
        for (int h = 1; h <= 3; ++h) add(sec.Footers().Item(h).StoryOf().Text());
      }
      break;
    }
    case HostApp::Excel: {
      auto& wb = excel_->ActiveWorkbook();
      for (int i = 1; i <= wb.Sheets().Count(); ++i) {
        auto& ps = wb.Sheets().Item(i).PageSetup();
        // For each sheet, the six header and footer texts of its page setup come first, then every
        // cell value in the order Cells() yields them.
        for (const Text* t : {&ps.LeftHeader(), &ps.CenterHeader(), &ps.RightHeader(), &ps.LeftFooter(), &ps.CenterFooter(),
                              &ps.RightFooter()})
          add(*t);
        for (auto& [rc, v] : wb.Sheets().Item(i).Cells()) add(v);
      }
      break;
    }
    case HostApp::PowerPoint: {
      auto& pres = powerpoint_->ActivePresentation();
      for (int i = 1; i <= pres.Slides().Count(); ++i)
        for (auto& sh : pres.Slides().Item(i).AllShapes()) add(sh->TextFrame().Story().GetText());
      break;
    }
    // Outlook has no document, so the check throws before anything is compared.
    case HostApp::Outlook:
      throw PlatformError("\"expect doc\" needs word, excel or powerpoint");
  }
  return all;
}

void HostShell::Expect(CommandLine& args) {
  // Each branch sets ok and fills label with the sentence the report prints. A malformed line
  // throws PlatformError and records no check.
  const std::string what = Need(args, "what to check (see \"help expect\")");
  std::string label;
  bool ok = false;
  if (what == "box" || what == "tip" || what == "form") {
    std::string needle = Lf(NeedRest(args, "a text"));
    for (auto& p : ui_.SinceMark()) {
      // "box" matches every recorded kind except Tip and Form, so messages, inputs, files and
      // error boxes all count. The needle is a substring, and one matching entry since the last
      // Mark is enough.
      bool kindOk = what == "tip" ? p.kind == "Tip" : what == "form" ? p.kind == "Form" : p.kind != "Tip" && p.kind != "Form";
      if (kindOk && Lf(U8(p.text)).find(needle) != std::string::npos) ok = true;
    }
    label = std::string("a ") + what + " holding \"" + OneLine(needle) + "\" was shown";
  } else if (what == "nobox") {
    ok = true;
    std::string shown;
    for (auto& p : ui_.SinceMark())
      if (p.kind != "Tip") {
        ok = false;
        shown = p.kind + " \"" + OneLine(U8(p.text)) + "\"";
        break;
      }
    label = "no box was shown" + (ok ? std::string() : " (shown: " + shown + ")");
  } else if (what == "sent" || what == "notsent") {
    // A lastSend_ of 1 means sent and 0 refused; any other value fails both checks.
    ok = what == "sent" ? lastSend_ == 1 : lastSend_ == 0;
    label = what == "sent" ? "the mail was sent" : "the send was refused";
  } else if (what == "body" || what == "subject") {
    auto item = ItemArg(args);
    label = "the " + what + " of " + Describe(item);
    ok = CompareText(args, U8(what == "body" ? item->Body() : item->Subject()), label);
  } else if (what == "prop") {
    auto item = ItemArg(args);
    std::string name = Need(args, "a user property name");
    auto p = item->UserProperties().Find(T16(name));
    label = "user property " + name + " of " + Describe(item);
    // A missing property compares as the empty text, so "empty" passes for it as well as for a
    // blank value; headers below behave the same.
    ok = CompareText(args, p ? U8(p->Value()) : std::string(), label);
  } else if (what == "header") {
    auto item = ItemArg(args);
    std::string name = Need(args, "a header name");
    const Text* v = item->Headers().Find(T16(name));
    label = "header " + name + " of " + Describe(item);
    ok = CompareText(args, v ? U8(*v) : std::string(), label);
  } else if (what == "doc") {
    // The label is built before DocumentText runs; with Outlook active it says presentation, but
    // DocumentText then throws before any check is made.
    label = "the texts of the active " + std::string(current_ == HostApp::Word ? "document" : current_ == HostApp::Excel ? "workbook" : "presentation");
    ok = CompareText(args, U8(DocumentText()), label);
  } else if (what == "var") {
    RequireHost(HostApp::Word, "expect var");
    std::string name = Need(args, "a variable name");
    std::string value;
    for (auto& [n, v] : word_->ActiveDocument().AllVariables())
      if (SameTextIgnoreCase(n, T16(name))) value = U8(v);
    label = "document variable " + name;
    ok = CompareText(args, value, label);
  } else if (what == "docprop") {
    std::string name = Need(args, "a property name");
    CustomDocumentProperties* props = nullptr;
    if (current_ == HostApp::Word) props = &word_->ActiveDocument().CustomDocumentProperties();
    else if (current_ == HostApp::Excel) props = &excel_->ActiveWorkbook().CustomDocumentProperties();
    else if (current_ == HostApp::PowerPoint) props = &powerpoint_->ActivePresentation().CustomDocumentProperties();
    else throw PlatformError("\"expect docprop\" needs word, excel or powerpoint");
    std::string value;
    for (int i = 1; i <= props->Count(); ++i)
      if (SameTextIgnoreCase(props->Item(i).Name(), T16(name))) value = U8(props->Item(i).Value());
    label = "custom property " + name;
    ok = CompareText(args, value, label);
  } else if (what == "builtin") {
    std::string name = Need(args, "a built-in property (an Office name such as Title or an index)");
    int index = BuiltInDocumentProperties::IndexOf(T16(name));
    // A name IndexOf doesn't know is taken as an index only when it is all digits. "3" gives index
    // 3, while "3a" keeps 0 and is refused by the range check below.
    if (index == 0 && !name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
      index = ToInt(name, "a property index");
    if (index < 1 || index > BuiltInDocumentProperties::kCount)
      throw PlatformError("no built-in document property \"" + name + "\"");
    const BuiltInDocumentProperties* props = nullptr;
    if (current_ == HostApp::Word) props = &word_->ActiveDocument().BuiltInDocumentProperties();
    else if (current_ == HostApp::Excel) props = &excel_->ActiveWorkbook().BuiltinDocumentProperties();
    else if (current_ == HostApp::PowerPoint) props = &powerpoint_->ActivePresentation().BuiltInDocumentProperties();
    else throw PlatformError("\"expect builtin\" needs word, excel or powerpoint");
    label = "built-in property " + U8(BuiltInDocumentProperties::NameOf(index));
    ok = CompareText(args, U8(props->Value(index)), label);
  } else if (what == "userfile") {
    // A file that can't be read compares as empty. The raw bytes are compared, with line breaks
    // normalised only by CompareText.
    auto bytes = TryReadWholeFile(Machine().Dirs().AppData() / "SentravaleUserData.json");
    label = "the per-user file";
    ok = CompareText(args, bytes ? *bytes : std::string(), label);
  } else if (what == "tag") {
    RequireHost(HostApp::PowerPoint, "expect tag");
    int n = ToInt(Need(args, "a slide number"), "a slide");
    std::string name = Need(args, "a tag name");
    label = "tag " + name + " of slide " + std::to_string(n);
    ok = CompareText(args, U8(powerpoint_->ActivePresentation().Slides().Item(n).Tags().Item(T16(name))), label);
  } else if (what == "addin") {
    std::string field = Need(args, "a field");
    std::optional<std::string> value;
    // Fields are matched by exact name, and the last match wins. An unknown field throws rather
    // than counting as a failed check.
    for (auto& [k, v] : addin_->Describe())
      if (k == field) value = v;
    if (!value) throw PlatformError("the add-in has no field \"" + field + "\" (see \"addin\")");
    label = "the add-in's " + field;
    ok = CompareText(args, *value, label);
  } else if (what == "control") {
    std::string id = Need(args, "a control id");
    auto* c = ribbon_->Find(T16(id));
    if (!c) throw PlatformError("no ribbon control \"" + id + "\"");
    std::string state = Need(args, "shown, hidden, pressed, notpressed or caption");
    label = "ribbon control " + id;
    if (state == "caption") {
      label += "'s caption";
      ok = CompareText(args, U8(c->Caption), label);
    } else if (state == "shown" || state == "hidden") {
      label += " is " + state;
      // shown and hidden are opposite answers about Shown(), and pressed and notpressed about
      // Pressed.
      ok = c->Shown() == (state == "shown");
    } else if (state == "pressed" || state == "notpressed") {
      label += " is " + std::string(state == "pressed" ? "pressed" : "not pressed");
      ok = c->Pressed == (state == "pressed");
    } else {
      throw PlatformError("unknown control state \"" + state + "\"");
    }
  } else {
    throw PlatformError("unknown check \"" + what + "\" (see \"help expect\")");
  }
  // Reached only when no branch threw, so each expect line records at most one check.
  checks_.Check(ok, label);
}

}  // namespace host
