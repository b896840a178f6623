/*
 * Runs the host program's shell. It owns the Office host objects, connects one add-in to one host
 * at a time through the framework, and dispatches each line to a handler registered by name.
 * Execute takes the command name case-insensitively, marks the recording UI before commands that
 * act, and turns any exception into an error line (and, in a script, a failed check). The helpers
 * resolve Outlook item references, list and press the add-in's ribbon controls and report what a
 * press changed, and print documents, workbooks and presentations.
 */
#include "host_shell.h"

#include <algorithm>

#include "addin/sentravale_ribbon.h"
#include "ui/color.h"
#include "os/platform_error.h"
#include "os/text.h"

namespace host {

using namespace os;
using namespace ui;
using namespace office;
namespace ol = office::outlook;

const char* HostAppName(HostApp h) {
  switch (h) {
    case HostApp::Outlook: return "outlook";
    case HostApp::Word: return "word";
    case HostApp::Excel: return "excel";
    case HostApp::PowerPoint: return "powerpoint";
  }
  // Reached only for a value outside the four enumerators.
  return "?";
}

namespace {

std::string U8(const Text& t) { return TextToUtf8(t); }
Text T16(const std::string& s) { return Utf8ToText(s); }

std::string AlignName(TAlignment a) {
  switch (a) {
    case TAlignment::taLeftJustify: return "left";
    case TAlignment::taRightJustify: return "right";
    case TAlignment::taCenter: return "centre";
  }
  return "?";
}

std::string WordAlignName(int a) {
  switch (a) {
    case word::kAlignLeft: return "left";
    case word::kAlignCenter: return "centre";
    case word::kAlignRight: return "right";
    case word::kAlignJustify: return "justify";
  }
  // An alignment without a name is shown as its number.
  return std::to_string(a);
}

// Produces text such as "{Arial 11pt COLOR bold italic}": a size of 0 is left out and an empty
// font name shows as "default".
std::string FormatOf(const TCharFormat& f) {
  std::string s = "{" + (f.fontName.empty() ? std::string("default") : U8(f.fontName));
  if (f.size) s += " " + std::to_string(f.size) + "pt";
  s += " " + U8(ColorToString(f.color));
  if (f.style.Has(TFontStyle::fsBold)) s += " bold";
  if (f.style.Has(TFontStyle::fsItalic)) s += " italic";
  if (f.style.Has(TFontStyle::fsUnderline)) s += " underline";
  if (f.style.Has(TFontStyle::fsStrikeOut)) s += " strike";
  return s + "}";
}

std::string ClassName(int c) {
  switch (c) {
    case ol::olMail: return "mail";
    case ol::olAppointment: return "appointment";
    case ol::olMeetingRequest: return "meeting request";
    case ol::olTask: return "task";
    case ol::olContact: return "contact";
    case ol::olNote: return "note";
    case ol::olPost: return "post";
  }
  // A class without a name here is shown as "class N".
  return "class " + std::to_string(c);
}

std::string StateName(ol::ItemState s) {
  switch (s) {
    case ol::ItemState::Draft: return "draft";
    case ol::ItemState::Sent: return "sent";
    case ol::ItemState::Received: return "received";
  }
  return "?";
}

}  // namespace

// ---------------------------------------------------------------- set-up

HostShell::HostShell(std::ostream& out, RecordingUi& ui, Clock& clock, bool scriptMode)
    : out_(out), ui_(ui), clock_(clock), scriptMode_(scriptMode), checks_(out) {
  // Outlook exists from the start. The document hosts are created on their first connect and then
  // kept.
  outlook_ = std::make_unique<ol::Application>();
  AddCommands();
}

HostShell::~HostShell() {
  // The framework lets go of the module before the framework itself and then the add-in are
  // destroyed.
  if (framework_) framework_->Disconnect();
  framework_.reset();
  addin_.reset();
}

void HostShell::Connect(HostApp app) {
  // Only one add-in connection exists at a time: the old framework and module go first. The host
  // objects stay, so their documents survive a switch.
  if (framework_) {
    framework_->Disconnect();
    framework_.reset();
    addin_.reset();
  }
  current_ = app;
  switch (app) {
    case HostApp::Word:
      // The host is created once and reused on later connects, which keeps its open documents.
      if (!word_) word_ = std::make_unique<word::Application>(&ui_, &exporter_, &wordFormat_);
      break;
    case HostApp::Excel:
      if (!excel_) excel_ = std::make_unique<excel::Application>(&ui_, &exporter_, &workbookFormat_);
      break;
    case HostApp::PowerPoint:
      if (!powerpoint_) powerpoint_ = std::make_unique<powerpoint::Application>(&ui_, &exporter_, &presentationFormat_);
      break;
    case HostApp::Outlook:
      break;
  }
  // The new ribbon is made only after the old framework is gone, so no framework ever holds a
  // pointer to a destroyed ribbon.
  ribbon_ = ::addin::SentravaleRibbon();
  framework_ = std::make_unique<office::framework::AddInFramework>(ui_, clock_, ribbon_.get());
  // Each connection gets a fresh add-in module, so state from an earlier host is not carried over.
  addin_ = CreateAddIn();
  auto& module = addin_->Module();
  switch (app) {
    case HostApp::Outlook: framework_->ConnectOutlook(module, *outlook_); break;
    case HostApp::Word: framework_->ConnectWord(module, *word_); break;
    case HostApp::Excel: framework_->ConnectExcel(module, *excel_); break;
    case HostApp::PowerPoint: framework_->ConnectPowerPoint(module, *powerpoint_); break;
  }
  out_ << "connected to " << HostAppName(app) << "; the add-in is loaded\n";
}

void HostShell::Add(const std::string& name, const std::string& usage, const std::string& help, Handler run) {
  // Commands are looked up by name in commands_, while order_ keeps the registration order for the
  // help listing.
  commands_[name] = Command{usage, help, std::move(run)};
  order_.push_back(name);
}

// ---------------------------------------------------------------- running commands

bool HostShell::IsCommand(const std::string& line) const {
  CommandLine args(line);
  auto first = args.Next();
  if (!first) return false;
  // Command names are matched in lower case, so "HELP" runs "help".
  std::string name = U8(LowerCase(T16(*first)));
  // quit and exit count as commands although they are never registered.
  return name == "quit" || name == "exit" || commands_.count(name) > 0;
}

bool HostShell::Skips(const std::string& line) const {
  CommandLine args(line);
  auto first = args.Next();
  // Blank lines and lines whose first word starts with '#' are skipped.
  return !first || (*first)[0] == '#';
}

bool HostShell::Execute(const std::string& rawLine) {
  CommandLine args(rawLine);
  auto first = args.Next();
  if (!first || (*first)[0] == '#') return true;
  const std::string name = U8(LowerCase(T16(*first)));
  // Returning false tells the caller to stop reading lines.
  if (name == "quit" || name == "exit") return false;

  auto it = commands_.find(name);
  if (it == commands_.end()) {
    out_ << "unknown command \"" << name << "\" (\"help\" lists the commands)\n";
    // In a script an unknown command also counts as a failed check, so a typo cannot pass
    // silently.
    if (scriptMode_) checks_.Check(false, "the script's command \"" + name + "\" is known");
    return true;
  }
  // These commands only look at state. They do not reset the UI mark, so checks can still see the
  // prompts recorded by the command before them.
  static const char* const observing[] = {"expect", "echo", "body", "props", "headers", "message",
                                          "windows", "items", "ribbon", "show", "addin", "help", "step"};
  bool observes = std::find(std::begin(observing), std::end(observing), name) != std::end(observing);
  if (!observes) ui_.Mark();
  try {
    it->second.run(args);
  } catch (const std::exception& e) {
    out_ << "error: " << e.what() << "\n";
    // OneLine keeps the whole command on one line of the check's text.
    if (scriptMode_) checks_.Check(false, "the command \"" + OneLine(rawLine) + "\" runs");
  }
  // Flushing after each line makes the output appear before the next line is read.
  out_ << std::flush;
  return true;
}

// ---------------------------------------------------------------- Outlook helpers

std::vector<std::shared_ptr<ol::OutlookItem>>& HostShell::Folder(const std::string& name) {
  // Only these three lower-case names are known.
  if (name == "inbox") return outlook_->Inbox();
  if (name == "drafts") return outlook_->Drafts();
  if (name == "sent") return outlook_->SentItems();
  throw PlatformError("unknown folder \"" + name + "\" (inbox, drafts, sent)");
}

bool HostShell::IsItemRef(const std::string& w) const {
  auto colon = w.find(':');
  // A word without a colon is a reference only if it is "active". "inbox:" with nothing after it
  // still counts, and fails later when the number is read.
  if (colon == std::string::npos) return w == "active";
  std::string f = w.substr(0, colon);
  return f == "inbox" || f == "drafts" || f == "sent" || f == "win";
}

std::shared_ptr<ol::OutlookItem> HostShell::ResolveItem(const std::string& ref) {
  if (ref == "active") return DefaultItem();
  auto colon = ref.find(':');
  std::string f = ref.substr(0, colon);
  std::string n = ref.substr(colon + 1);
  if (f == "win") {
    int i = ToInt(n, "a window");
    auto& wins = outlook_->Windows();
    if (i < 1 || i > static_cast<int>(wins.size())) throw PlatformError("no window " + n + " (see \"windows\")");
    auto* insp = wins[static_cast<size_t>(i - 1)]->AsInspector();
    if (!insp) throw PlatformError("window " + n + " is the explorer, which has no item of its own");
    return insp->CurrentItem();
  }
  auto& items = Folder(f);
  // "last" stands for the folder's size, so with 3 items it is 3; an empty folder gives 0, which
  // fails the range check.
  int i = n == "last" ? static_cast<int>(items.size()) : ToInt(n, "an item");
  if (i < 1 || i > static_cast<int>(items.size())) throw PlatformError("no item " + ref + " (see \"items " + f + "\")");
  // References are 1-based, while the folder vector is 0-based.
  return items[static_cast<size_t>(i - 1)];
}

std::shared_ptr<ol::OutlookItem> HostShell::DefaultItem() {
  auto w = outlook_->ActiveWindow();
  if (w) {
    // An inspector gives its own item. The explorer gives one only when exactly one item is
    // selected.
    if (auto* insp = w->AsInspector()) return insp->CurrentItem();
    if (auto* ex = w->AsExplorer())
      if (ex->Selection().Count() == 1) return ex->Selection().Item(1);
  }
  throw PlatformError("no item: open one, select one in the explorer, or name one (inbox:1, sent:1, drafts:1, win:1)");
}

std::shared_ptr<ol::OutlookItem> HostShell::ItemArg(CommandLine& args) {
  auto w = args.Peek();
  // The word is taken only when it is a reference, so other words stay for the command.
  if (w && IsItemRef(*w)) {
    args.Next();
    return ResolveItem(*w);
  }
  return DefaultItem();
}

std::shared_ptr<ol::Inspector> HostShell::ComposeWindow() {
  // Any active inspector is accepted; the error comes only when there is none.
  auto insp = outlook_->ActiveInspector();
  if (!insp) throw PlatformError("no mail window is open");
  return insp;
}

std::string HostShell::Describe(const std::shared_ptr<ol::OutlookItem>& item) {
  std::string s = ClassName(item->Class()) + " \"" + U8(item->Subject()) + "\" (" + StateName(item->State());
  // The attachment count is added only when it is not zero.
  if (item->Attachments().Count()) s += ", " + std::to_string(item->Attachments().Count()) + " attachment(s)";
  return s + ")";
}

void HostShell::ListWindows() {
  auto& wins = outlook_->Windows();
  if (wins.empty()) out_ << "no window is open\n";
  int i = 0;
  for (auto& w : wins) {
    ++i;
    // Windows arrive active first, so the first one is marked "(active)".
    out_ << "  win:" << i << (i == 1 ? " (active) " : " ");
    if (auto* insp = w->AsInspector()) {
      out_ << (insp->Compose() ? "compose window: " : "reading window: ") << Describe(insp->CurrentItem());
    } else if (auto* ex = w->AsExplorer()) {
      out_ << "explorer, " << ex->Selection().Count() << " item(s) selected";
    }
    // The bracketed text is the ribbon context of the window, which decides the tabs "ribbon"
    // lists.
    out_ << "  [" << U8(ol::Application::RibbonContextOf(*w)) << "]\n";
  }
}

void HostShell::ListItems(const std::string& folder) {
  for (const char* f : {"inbox", "drafts", "sent"}) {
    if (!folder.empty() && folder != f) continue;
    auto& items = Folder(f);
    out_ << "  " << f << ": " << items.size() << " item(s)\n";
    int i = 0;
    for (auto& item : items) out_ << "    " << f << ":" << ++i << "  " << Describe(item) << "\n";
  }
}

void HostShell::ShowBody(const std::shared_ptr<ol::OutlookItem>& item) {
  // Paragraphs are taken as one snapshot, which both the count and the listing use.
  TRichDocument doc = item->Document().Paragraphs();
  out_ << "body of " << Describe(item) << ", " << doc.Paragraphs().size() << " paragraph(s):\n";
  int i = 0;
  for (auto& p : doc.Paragraphs()) {
    out_ << "  " << ++i << " " << AlignName(p.alignment) << ": ";
    for (auto& r : p.runs) out_ << FormatOf(r.format) << U8(r.text);
    out_ << "\n";
  }
}

void HostShell::ShowProps(const std::shared_ptr<ol::OutlookItem>& item) {
  out_ << Describe(item) << "\n";
  out_ << "  subject: " << U8(item->Subject()) << "\n";
  out_ << "  sensitivity: " << item->Sensitivity() << "\n";
  // UseTnef has three states: unset, on and off.
  out_ << "  TNEF: " << (item->UseTnef() ? (*item->UseTnef() ? "on" : "off") : "not set") << "\n";
  auto& rec = item->Recipients();
  // The recipient, attachment and user-property collections are indexed from 1.
  for (int i = 1; i <= rec.Count(); ++i) out_ << "  recipient: " << U8(rec.Item(i)->Name()) << "\n";
  auto& att = item->Attachments();
  for (int i = 1; i <= att.Count(); ++i) out_ << "  attachment " << i << ": " << U8(att.Item(i)->FileName()) << "\n";
  auto& up = item->UserProperties();
  out_ << "  user properties: " << up.Count() << "\n";
  for (int i = 1; i <= up.Count(); ++i) {
    auto p = up.Item(i);
    out_ << "    " << U8(p->Name()) << " = " << U8(p->Value()) << (p->Printed() ? "  (printed)" : "") << "\n";
  }
}

void HostShell::ShowHeaders(const std::shared_ptr<ol::OutlookItem>& item) {
  out_ << "Internet headers of " << Describe(item) << ":\n";
  if (item->Headers().list.empty()) out_ << "  (none)\n";
  for (auto& [name, value] : item->Headers().list) out_ << "  " << U8(name) << ": " << U8(value) << "\n";
}

// ---------------------------------------------------------------- ribbon

Text HostShell::RibbonContext() {
  switch (current_) {
    // Each document host has one fixed context. For Outlook the context depends on the kind of the
    // active window.
    case HostApp::Word: return u"Word";
    case HostApp::Excel: return u"Excel";
    case HostApp::PowerPoint: return u"PowerPoint";
    case HostApp::Outlook: break;
  }
  auto w = outlook_->ActiveWindow();
  if (!w) throw PlatformError("no Outlook window is open");
  return ol::Application::RibbonContextOf(*w);
}

namespace {
const char* KindName(ribbon::ControlKind k) {
  switch (k) {
    case ribbon::ControlKind::Tab: return "tab";
    case ribbon::ControlKind::Group: return "group";
    case ribbon::ControlKind::Button: return "button";
    case ribbon::ControlKind::ToggleButton: return "toggle";
    case ribbon::ControlKind::SplitButton: return "split button";
    case ribbon::ControlKind::Menu: return "menu";
    case ribbon::ControlKind::Separator: return "separator";
    case ribbon::ControlKind::DialogBoxLauncher: return "dialog launcher";
    case ribbon::ControlKind::ContextMenu: return "context menu";
  }
  return "?";
}

void PrintControl(std::ostream& out, ribbon::RibbonControl& c, int depth) {
  // A hidden control and its whole subtree are left out.
  if (!c.Visible) return;
  // The indent is two spaces plus two per level, so tabs show at two spaces and groups at four.
  out << std::string(static_cast<size_t>(2 + depth * 2), ' ') << KindName(c.kind) << " " << U8(c.id);
  if (!c.Caption.empty()) out << " \"" << U8(c.Caption) << "\"";
  if (!c.Enabled) out << " (disabled)";
  // Only toggles show a pressed state.
  if (c.Toggle) out << (c.Pressed ? " (pressed)" : " (not pressed)");
  out << "\n";
  for (int i = 0; i < c.ChildCount(); ++i) PrintControl(out, c.Child(i), depth + 1);
}

// With lastPart, the part after the id's last dot ("oneSlide" of "tab.pdfExport.oneSlide").
ribbon::RibbonControl* FindByShortName(ribbon::RibbonControl& c, const Text& name, bool lastPart) {
  // Only a shown control can match, but its children are searched even when it is not shown.
  if (c.Shown()) {
    // The first pass matches the part after the first dot ("pdfExport.oneSlide" of
    // "tab.pdfExport.oneSlide") or the caption. The second pass matches the part after the last
    // dot ("oneSlide").
    auto dot = lastPart ? c.id.rfind(u'.') : c.id.find(u'.');
    if ((dot != Text::npos && SameTextIgnoreCase(c.id.substr(dot + 1), name)) ||
        (!lastPart && !c.Caption.empty() && SameTextIgnoreCase(c.Caption, name)))
      return &c;
  }
  for (int i = 0; i < c.ChildCount(); ++i)
    if (auto* f = FindByShortName(c.Child(i), name, lastPart)) return f;
  return nullptr;
}
}  // namespace

void HostShell::ListRibbon() {
  Text context = RibbonContext();
  out_ << "ribbon of " << U8(context) << ":\n";
  auto tabs = ribbon_->TabsFor(context);
  if (tabs.empty()) out_ << "  (no Sentravale tab here)\n";
  for (auto* t : tabs) PrintControl(out_, *t, 0);
}

void HostShell::Press(const std::string& name) {
  Text id = T16(name);
  // A full id is used as given, even one on a tab outside this window. Short names are searched
  // only in the tabs of the current context.
  if (!ribbon_->Find(id)) {
    // A short name ("classify", "pdfExport.oneSlide") or a caption in the tabs of this
    // window, else the last part of an id ("oneSlide").
    bool found = false;
    // All tabs are tried with the first pass before any with the second, so a short name or
    // caption beats a matching last part on an earlier tab.
    for (bool lastPart : {false, true}) {
      for (auto* t : ribbon_->TabsFor(RibbonContext())) {
        if (auto* c = FindByShortName(*t, id, lastPart)) {
          id = c->id;
          found = true;
          break;
        }
      }
      if (found) break;
    }
  }
  auto* control = ribbon_->Find(id);
  if (!control) throw PlatformError("no ribbon control \"" + name + "\" (see \"ribbon\")");
  // Without a connected module a press would do nothing, so it is refused.
  if (!framework_->Module()) throw PlatformError("the add-in is not loaded: the control does nothing");
  out_ << "pressing " << U8(id) << "\n";
  // What the press changed that no box tells: a toggle's state, attachments of the mail in
  // the front window (the Sealora buttons), the configuration read again.
  const bool wasPressed = control->Pressed;
  // Only an Outlook inspector's item is watched for attachment changes.
  std::shared_ptr<ol::OutlookItem> item;
  if (current_ == HostApp::Outlook)
    if (auto insp = outlook_->ActiveInspector()) item = insp->CurrentItem();
  // (A removed attachment no longer answers its name: the names are taken now.)
  std::vector<std::pair<std::shared_ptr<ol::Attachment>, std::string>> attachmentsBefore;
  if (item)
    for (const auto& a : item->Attachments().All()) attachmentsBefore.emplace_back(a, U8(a->FileName()));
  // The click is refused when the control is hidden or disabled.
  if (!framework_->ClickRibbon(id)) throw PlatformError("the control \"" + name + "\" cannot be pressed (hidden or disabled)");
  if (control->Toggle && control->Pressed != wasPressed)
    out_ << U8(id) << " is now " << (control->Pressed ? "pressed" : "not pressed") << "\n";
  if (item) {
    const auto& now = item->Attachments().All();
    for (const auto& [a, fileName] : attachmentsBefore)
      if (std::find(now.begin(), now.end(), a) == now.end())
        out_ << "removed the attachment \"" << fileName << "\" from the mail\n";
    for (const auto& a : now)
      if (std::none_of(attachmentsBefore.begin(), attachmentsBefore.end(), [&](const auto& b) { return b.first == a; }))
        out_ << "attached \"" << U8(a->FileName()) << "\" to the mail\n";
  }
  // 13 is the length of ".reloadConfig", so any id ending in that part triggers the note.
  if (id.size() > 13 && id.substr(id.size() - 13) == u".reloadConfig")
    out_ << "the add-in has read its configuration again (\"addin\" shows it)\n";
}

// ---------------------------------------------------------------- document hosts

void HostShell::RequireHost(HostApp app, const std::string& command) {
  // The message names both the host needed and the command that connects it.
  if (current_ != app)
    throw PlatformError("\"" + command + "\" needs " + HostAppName(app) + " (\"connect " + HostAppName(app) + "\")");
}

void HostShell::ShowWordDocument(word::Document& doc) {
  out_ << "document " << U8(doc.Name()) << (doc.Path().empty() ? "" : " in " + U8(doc.Path()))
       << (doc.Saved() ? "" : " (changed)") << ", " << doc.Sections().Count() << " section(s)\n";
  auto story = [&](const char* label, word::Story& s) {
    auto texts = s.ParagraphTexts();
    // A story with at most one paragraph, which is empty, and no content controls is left out. An
    // empty header does not clutter the listing.
    bool empty = texts.size() <= 1 && (texts.empty() || texts[0].empty());
    if (empty && s.Controls().empty()) return;
    out_ << "    " << label << ":\n";
    auto spans = s.AllParagraphs();
    for (size_t i = 0; i < texts.size(); ++i)
      out_ << "      " << WordAlignName(s.AlignmentAt(spans[i].first)) << ": " << U8(texts[i]) << "\n";
    for (auto* c : s.Controls())
      out_ << "      content control tag=\"" << U8(c->Tag()) << "\" title=\"" << U8(c->Title()) << "\""
           << (c->LockContentControl() ? " locked" : "") << (c->LockContents() ? " contents-locked" : "") << ": "
           << OneLine(U8(s.Text(c->Start(), c->End()))) << "\n";
  };
  // Header and footer indexes 1 to 3 map in order onto these three kinds.
  static const char* const kinds[] = {"primary", "first page", "even pages"};
  for (int i = 1; i <= doc.Sections().Count(); ++i) {
    auto& sec = doc.Sections().Item(i);
    out_ << "  section " << i << "\n";
    for (int h = 1; h <= 3; ++h) story((std::string("header ") + kinds[h - 1]).c_str(), sec.Headers().Item(h).StoryOf());
    story("body", sec.Body());
    for (int h = 1; h <= 3; ++h) story((std::string("footer ") + kinds[h - 1]).c_str(), sec.Footers().Item(h).StoryOf());
  }
  out_ << "  variables: " << doc.AllVariables().size() << "\n";
  for (auto& [n, v] : doc.AllVariables()) out_ << "    " << U8(n) << " = " << U8(v) << "\n";
  ShowCustomProperties(doc.CustomDocumentProperties());
}

void HostShell::ShowCustomProperties(CustomDocumentProperties& props) {
  out_ << "  custom properties: " << props.Count() << "\n";
  for (int i = 1; i <= props.Count(); ++i) {
    auto& p = props.Item(i);
    out_ << "    " << U8(p.Name()) << " = " << U8(p.Value()) << "\n";
  }
}

void HostShell::ShowWorkbook(excel::Workbook& wb) {
  out_ << "workbook " << U8(wb.Name()) << (wb.Path().empty() ? "" : " in " + U8(wb.Path()))
       << (wb.Saved() ? "" : " (changed)") << ", " << wb.Sheets().Count() << " sheet(s)\n";
  for (int i = 1; i <= wb.Sheets().Count(); ++i) {
    auto& s = wb.Sheets().Item(i);
    auto& ps = s.PageSetup();
    // The active sheet is recognised by address, not by name.
    out_ << "  " << (s.Type() == excel::SheetType::Chart ? "chart sheet " : "sheet ") << U8(s.Name())
         << (&s == &wb.ActiveSheet() ? " (active)" : "") << "\n";
    auto text = [](const Text& t) { return OneLine(U8(t)); };
    out_ << "    header: [" << text(ps.LeftHeader()) << "] [" << text(ps.CenterHeader()) << "] [" << text(ps.RightHeader()) << "]\n";
    out_ << "    footer: [" << text(ps.LeftFooter()) << "] [" << text(ps.CenterFooter()) << "] [" << text(ps.RightFooter()) << "]\n";
    for (auto& [rc, v] : s.Cells()) out_ << "    cell " << rc.first << "," << rc.second << ": " << text(v) << "\n";
  }
  ShowCustomProperties(wb.CustomDocumentProperties());
}

void HostShell::ShowPresentation(powerpoint::Presentation& pres) {
  out_ << "presentation " << U8(pres.Name()) << (pres.Path().empty() ? "" : " in " + U8(pres.Path()))
       << (pres.Saved() ? "" : " (changed)") << ", " << pres.Slides().Count() << " slide(s)\n";
  std::vector<int> selected;
  // Selection and shown slide are read only when the presentation has a window.
  if (pres.HasWindow())
    for (auto* s : pres.Window().Selection().Selected()) selected.push_back(s->SlideIndex());
  for (int i = 1; i <= pres.Slides().Count(); ++i) {
    auto& slide = pres.Slides().Item(i);
    bool sel = std::find(selected.begin(), selected.end(), i) != selected.end();
    // The shown slide is recognised by address.
    bool shown = pres.HasWindow() && pres.Window().View().Shown() == &slide;
    out_ << "  slide " << i << (shown ? " (shown)" : "") << (sel ? " (selected)" : "") << "\n";
    for (auto& [n, v] : slide.AllTags()) out_ << "    tag " << U8(n) << " = " << U8(v) << "\n";
    for (auto& sh : slide.AllShapes())
      out_ << "    shape \"" << U8(sh->Name()) << "\" at " << sh->Left() << "," << sh->Top() << " size " << sh->Width() << "x"
           << sh->Height() << ": " << OneLine(U8(sh->TextFrame().Story().GetText())) << "\n";
  }
  // The notes and handout masters are printed the same way: visibility and text of the header and
  // the footer.
  auto master = [&](const char* label, const powerpoint::Master& m) {
    auto& hf = m.HeadersFooters();
    out_ << "  " << label << ": header " << (hf.Header().Visible() ? "shown" : "hidden") << " \"" << U8(hf.Header().Text())
         << "\", footer " << (hf.Footer().Visible() ? "shown" : "hidden") << " \"" << U8(hf.Footer().Text()) << "\"\n";
  };
  master("notes master", pres.NotesMaster());
  master("handout master", pres.HandoutMaster());
  ShowCustomProperties(pres.CustomDocumentProperties());
}

}  // namespace host
