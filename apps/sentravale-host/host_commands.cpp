// The commands of the host program's shell.
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "host_shell.h"
#include "os/files.h"
#include "os/machine.h"
#include "os/platform_error.h"
#include "os/text.h"

namespace host {

using namespace os;
using namespace ui;
using namespace office;
namespace ol = office::outlook;

namespace {

std::string U8(const Text& t) { return TextToUtf8(t); }
Text T16(const std::string& s) { return Utf8ToText(s); }

// A file named by the person: relative names are taken in the personal (documents) folder,
// as Office takes them.
Text UserPath(const std::string& name) {
  // An absolute name is kept as given. A relative one such as "a.docx" is joined to the personal
  // folder that Machine().Dirs() reports.
  std::filesystem::path p(name);
  if (p.is_absolute()) return T16(name);
  return TextFromPath(Machine().Dirs().Personal() / p);
}

// A file to open as a document: a FIFO, a device or a folder would block the read or fail
// with a message that does not say why, so only a regular file (or one that does not exist,
// which the host reports) goes on.
Text OpenableFile(const Text& file) {
  std::error_code ec;
  // The error_code form does not throw. A path that cannot be examined skips the check and is
  // passed on, so the opening host reports it.
  const auto status = std::filesystem::status(PathFromText(file), ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    throw PlatformError("\"" + U8(file) + "\" is not a regular file");
  return file;
}

// What "open WORD" says in Outlook when WORD names no item: most likely a document was
// meant, which opens in its own host.
std::string NotAnItemMessage(const std::string& word) {
  // The extension is lowercased and matched as a prefix, so ".XLSX" and ".xlsm" point to excel and
  // ".pptx" to powerpoint. Any other extension, or none, falls back to word.
  const std::string ext = U8(os::LowerCase(T16(std::filesystem::path(word).extension().string())));
  std::string host = "word";
  if (ext.rfind(".xls", 0) == 0) host = "excel";
  else if (ext.rfind(".ppt", 0) == 0) host = "powerpoint";
  return "\"" + word + "\" is not an Outlook item (inbox:N, drafts:N, sent:N, win:N, active); to open a document, "
         "connect its host first (\"connect " + host + "\"), then \"open " + word + "\"";
}

// What identifies one version of a file on disk: every save replaces the file, so a
// written file is another file (or one that was not there before).
struct FileVersion {
  // False when the path is empty or stat fails. Two missing files therefore compare equal, and a
  // save that creates nothing is not taken as a write.
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  // Besides device and inode, the nanosecond modification time catches a write that keeps the same
  // inode.
  timespec modified{};
  bool operator==(const FileVersion& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

FileVersion VersionOf(const Text& path) {
  FileVersion v;
  struct stat st {};
  // An empty path means a document that was never saved; it yields a default, non-existent version
  // without calling stat.
  if (path.empty() || ::stat(TextToUtf8(path).c_str(), &st) != 0) return v;
  v.exists = true;
  v.device = st.st_dev;
  v.inode = st.st_ino;
  v.modified = st.st_mtim;
  return v;
}

// Saves a Word document, workbook or presentation (under file when given, through saveAs)
// and tells what happened: where it went, or that nothing was written because the save was
// refused (the add-in cancelled it, with the reason it showed) or no file name was chosen.
template <class Document, class SaveAs>
void SaveDocument(std::ostream& out, const RecordingUi& ui, Document& doc, const std::string& file, SaveAs saveAs) {
  // A document with an empty Path has never been saved, so it has no current file to compare
  // against.
  const Text current = doc.Path().empty() ? Text() : doc.FullName();
  // Without FILE, the target is the current file, or empty for a new document. In that case only a
  // Save As dialog can supply a name.
  const Text target = file.empty() ? current : UserPath(file);
  // Both versions are taken before the save, so the comparison below can tell whether this call
  // wrote anything.
  const FileVersion currentBefore = VersionOf(current), targetBefore = VersionOf(target);
  // Prompts recorded before this save are skipped: only those shown by the save itself count as a
  // dialog or as a refusal reason.
  const size_t shownBefore = ui.SinceMark().size();
  // Both branches return nothing. The conditional only picks between a plain Save and the host's
  // Save As.
  file.empty() ? doc.Save() : saveAs(doc, UserPath(file));
  // Whether a Save As dialog was shown, and the last tip or box: the reason of a refusal.
  bool asked = false;
  std::string reason;
  for (size_t i = shownBefore; i < ui.SinceMark().size(); ++i) {
    const ShownPrompt& p = ui.SinceMark()[i];
    // A "File" prompt is the Save As dialog. Among the tips, errors and warnings, the last one
    // shown wins as the reason.
    if (p.kind == "File") asked = true;
    else if (p.kind == "Tip" || p.kind == "Error" || p.kind == "Warning" || p.kind == "ErrorBox") reason = U8(p.text);
  }
  // Line breaks are flattened so the reason stays on the single result line.
  for (char& c : reason)
    if (c == '\r' || c == '\n') c = ' ';
  // The name after the save can differ from the target when a Save As dialog chose it.
  const Text written = doc.Path().empty() ? Text() : doc.FullName();
  // A name chosen in a Save As dialog had no file before.
  const FileVersion writtenBefore =
      written == target ? targetBefore : written == current ? currentBefore : FileVersion{};
  const FileVersion writtenAfter = VersionOf(written);
  // Example: a new document saved with no FILE has empty current and target. If the dialog chose
  // "x.docx", written is x.docx with no prior version and the file now exists, so "saved" is
  // printed. If the dialog was cancelled, written stays empty, asked is true, and "no file name
  // was chosen" is printed.
  if (writtenAfter.exists && !(writtenAfter == writtenBefore))
    out << "saved " << U8(written) << "\n";
  else if (target.empty() && asked)
    out << "not saved: no file name was chosen; nothing was written\n";
  else if (target.empty())
    out << "not saved: the save was refused" << (reason.empty() ? "" : ": " + reason) << "; nothing was written\n";
  else
    out << "not saved: the save was refused; nothing was written to " << U8(target) << "\n";
}

}  // namespace

std::string HostShell::HelpText() {
  return "Items: inbox:N, drafts:N, sent:N (\"last\" for the newest), win:N (a window of \"windows\"),\n"
         "or nothing for the item of the active window (or the one item selected in the explorer).\n"
         "Texts: the rest of the line, or a word in double quotes; \\n is a line break.\n"
         "Files: a relative name is taken in the personal (documents) folder.\n";
}

// Each Add stores the handler under its name and appends the name to order_, which sets the order
// of the full help listing. A handler receives the CommandLine positioned after the command's
// name.
void HostShell::AddCommands() {
  // ---- general
  Add("help", "help [COMMAND|expect]", "lists the commands, or tells about one", [this](CommandLine& a) {
    // The optional word is "expect", a command name, or absent; each case prints a different help
    // text.
    auto w = a.Next();
    if (w && *w == "expect") {
      out_ << kExpectHelp;
      return;
    }
    if (w) {
      auto it = commands_.find(*w);
      if (it == commands_.end()) throw PlatformError("no command \"" + *w + "\"");
      out_ << "  " << it->second.usage << "\n      " << it->second.help << "\n";
      return;
    }
    out_ << HelpText();
    for (auto& name : order_) out_ << "  " << commands_[name].usage << "\n      " << commands_[name].help << "\n";
    // quit is handled by Execute and never registered, so its line is written out here.
    out_ << kExpectHelp << "  quit                          ends the program\n";
  });
  Add("connect", "connect outlook|word|excel|powerpoint",
      "loads the add-in into that host (one host at a time; the others keep their documents). The add-in "
      "reads its configuration 500 ms later: a document made before that (a \"new\" on the next line of a "
      "script) stays unmarked and nothing is said; in a script, \"wait 600\" first",
      [this](CommandLine& a) {
        std::string h = Need(a, "a host");
        // Each connect replaces the current connection; the name must be one of the four in lower
        // case.
        if (h == "outlook") Connect(HostApp::Outlook);
        else if (h == "word") Connect(HostApp::Word);
        else if (h == "excel") Connect(HostApp::Excel);
        else if (h == "powerpoint") Connect(HostApp::PowerPoint);
        else throw PlatformError("unknown host \"" + h + "\"");
      });
  Add("wait", "wait MS", "lets MS milliseconds pass (timers fire: start-up, inspector polling)", [this](CommandLine& a) {
    int ms = ToInt(Need(a, "milliseconds"), "wait");
    // The range is checked before the cast, so a negative number can never wrap into a huge
    // unsigned wait; the upper limit is ten minutes.
    if (ms < 0 || ms > 600000) throw PlatformError("wait between 0 and 600000 ms");
    clock_.Sleep(static_cast<uint32_t>(ms));
  });
  Add("echo", "echo TEXT", "prints the text", [this](CommandLine& a) { out_ << a.Rest() << "\n"; });
  Add("step", "step TITLE", "begins a step of a script (its checks are reported together)", [this](CommandLine& a) {
    // The whole rest of the line becomes the title, blanks included; it may be empty.
    checks_.BeginStep(a.Rest());
  });
  Add("expect", "expect WHAT ...", "a check (\"help expect\")", [this](CommandLine& a) { Expect(a); });
  Add("addin", "addin", "shows the add-in's state", [this](CommandLine&) {
    out_ << "host: " << HostAppName(current_) << "\n";
    for (auto& [k, v] : addin_->Describe()) out_ << "  " << k << ": " << v << "\n";
  });
  Add("ribbon", "ribbon", "lists the Sentravale ribbon of the active window (its controls' ids)",
      [this](CommandLine&) { ListRibbon(); });
  // NeedRest lets a caption with blanks be given without quotes.
  Add("press", "press CONTROL", "presses a ribbon control (its id, the part after the tab's name, or its caption)",
      [this](CommandLine& a) { Press(NeedRest(a, "a control")); });

  // ---- Outlook
  Add("windows", "windows", "lists Outlook's windows, the active one first", [this](CommandLine&) { ListWindows(); });
  Add("items", "items [inbox|drafts|sent]", "lists the items of the folders", [this](CommandLine& a) {
    // With no word all three folders are listed. An unknown folder name matches none of them
    // inside ListItems, so nothing is printed and no error is raised.
    ListItems(a.AtEnd() ? std::string() : Need(a, "a folder"));
  });
  Add("explorer", "explorer", "brings the explorer (the folder view) to the front", [this](CommandLine&) {
    Outlook().ShowExplorer();
  });
  Add("newmail", "newmail", "opens a compose window on a new mail", [this](CommandLine&) {
    // Fails with a "connect outlook" hint unless Outlook is the connected host.
    RequireHost(HostApp::Outlook, "newmail");
    Outlook().NewMail();
    out_ << "new mail window opened\n";
  });
  Add("newappointment", "newappointment", "opens a compose window on a new appointment", [this](CommandLine&) {
    RequireHost(HostApp::Outlook, "newappointment");
    Outlook().NewItem(ol::olAppointment);
  });
  Add("reply", "reply [ITEM]", "opens a reply to the item", [this](CommandLine& a) {
    // A following word is taken as an item only if it looks like a reference. Otherwise the item
    // of the active window, or the single explorer selection, is used.
    auto item = ItemArg(a);
    Outlook().Reply(item);
    out_ << "reply window opened\n";
  });
  Add("forward", "forward [ITEM]", "opens a forward of the item", [this](CommandLine& a) {
    auto item = ItemArg(a);
    Outlook().Forward(item);
    out_ << "forward window opened\n";
  });
  Add("open", "open ITEM | open FILE",
      "Outlook: opens the item (a draft to edit, others to read); Word, Excel, PowerPoint: opens the file",
      [this](CommandLine& a) {
        // Outlook is fully handled here and returns. The document hosts fall through to the
        // file-opening code below.
        switch (current_) {
          case HostApp::Outlook: {
            const std::string ref = Need(a, "an item");
            // A word that is not an item reference is most likely a document name, so the message
            // suggests connecting a document host.
            if (!IsItemRef(ref)) throw PlatformError(NotAnItemMessage(ref));
            Outlook().Open(ResolveItem(ref));
            out_ << "opened " << ref << " in a window\n";
            return;
          }
          case HostApp::Word:
          case HostApp::Excel:
          case HostApp::PowerPoint: break;
        }
        // The whole rest is the file name, so blanks need no quotes. It is placed in the personal
        // folder if relative, then checked to be a regular file.
        const Text file = OpenableFile(UserPath(NeedRest(a, "a file")));
        Text name;
        switch (current_) {
          // The printed name is the one the host gives the opened document, not the path.
          case HostApp::Word: name = word_->Documents().Open(file).Name(); break;
          case HostApp::Excel: name = excel_->Workbooks().Open(file).Name(); break;
          case HostApp::PowerPoint: name = powerpoint_->Presentations().Open(file).Name(); break;
          case HostApp::Outlook: break;
        }
        out_ << "opened " << U8(file) << " as " << U8(name) << "\n";
      });
  Add("select", "select FOLDER N...", "selects items of a folder in the explorer (none: an empty selection)",
      [this](CommandLine& a) {
        std::string folder = Need(a, "a folder");
        std::vector<std::shared_ptr<ol::OutlookItem>> items;
        while (auto n = a.Next()) items.push_back(ResolveItem(folder + ":" + *n));
        // With no numbers the list is empty and the selection is cleared.
        Outlook().Select(items);
        out_ << items.size() << " item(s) selected\n";
      });
  Add("activate", "activate N", "brings window N of \"windows\" to the front", [this](CommandLine& a) {
    int i = ToInt(Need(a, "a window"), "a window");
    auto& wins = Outlook().Windows();
    // N is 1-based in the order "windows" prints, where the active window is first.
    if (i < 1 || i > static_cast<int>(wins.size())) throw PlatformError("no such window");
    Outlook().Activate(wins[static_cast<size_t>(i - 1)]);
  });
  Add("close", "close [N] [save]", "Outlook: closes window N (the active one), saving a draft first when asked; "
      "Word, Excel, PowerPoint: closes the active document",
      [this](CommandLine& a) {
        switch (current_) {
          case HostApp::Outlook: {
            auto& wins = Outlook().Windows();
            if (wins.empty()) throw PlatformError("no window is open");
            int i = 1;
            bool save = false;
            // Words may come in any order. "save" sets the flag; any other word is taken as the
            // window number, and the last one wins. For example, "close save 2" saves and closes
            // window 2.
            while (auto w = a.Next()) {
              if (*w == "save") save = true;
              else i = ToInt(*w, "a window");
            }
            if (i < 1 || i > static_cast<int>(wins.size())) throw PlatformError("no such window");
            Outlook().Close(wins[static_cast<size_t>(i - 1)], save);
            break;
          }
          case HostApp::Word: word_->ActiveDocument().Close(0); break;
          case HostApp::Excel: excel_->ActiveWorkbook().Close(false); break;
          case HostApp::PowerPoint: powerpoint_->ActivePresentation().Close(); break;
        }
      });
  Add("subject", "subject TEXT", "sets the subject of the mail in the active window", [this](CommandLine& a) {
    auto insp = ComposeWindow();
    // An empty rest sets an empty subject rather than failing.
    Outlook().SetSubject(*insp, T16(a.Rest()));
  });
  Add("type", "type TEXT", "types at the end of the mail body, document body or active slide's last text box",
      [this](CommandLine& a) {
        Text text = T16(NeedRest(a, "a text"));
        switch (current_) {
          case HostApp::Outlook: Outlook().TypeIntoBody(*ComposeWindow(), text); break;
          case HostApp::Word: {
            auto& doc = word_->ActiveDocument();
            // The last section's range is collapsed to its end, so InsertAfter appends at the end
            // of the document instead of touching the existing text.
            auto r = doc.Sections().Last().Range();
            r.Collapse(word::kCollapseEnd);
            r.InsertAfter(text);
            break;
          }
          case HostApp::Excel: throw PlatformError("in Excel use \"cell ROW COLUMN TEXT\"");
          case HostApp::PowerPoint: {
            auto& pres = powerpoint_->ActivePresentation();
            auto& slide = pres.Window().View().Slide();
            // The text goes into a newly added text box of fixed position and size on the slide
            // shown in the presentation's window.
            auto& box = slide.Shapes().AddTextbox(1, 40, 40, 880, 100);
            box.TextFrame().TextRange()->SetText(text);
            break;
          }
        }
      });
  Add("edit", "edit OLD NEW", "replaces the first OLD in the mail body by NEW (as a person editing it)",
      [this](CommandLine& a) {
        auto insp = ComposeWindow();
        // OLD is one word (quote it if it holds blanks); NEW is the rest of the line and may be
        // empty, which deletes OLD.
        Text oldText = T16(Need(a, "the text to replace"));
        Text newText = T16(a.AtEnd() ? std::string() : a.Rest());
        auto* doc = insp->WordEditor();
        if (!doc) throw PlatformError("the window has no body editor");
        Text content = doc->ContentText();
        size_t at = content.find(oldText);
        // An empty OLD is rejected because find would match it at position 0 of any body.
        if (oldText.empty() || at == Text::npos) throw PlatformError("the body does not hold \"" + U8(oldText) + "\"");
        std::vector<std::pair<char16_t, TCharFormat>> cells;
        // Every new character takes the format found at the start of the replaced text. Replacing
        // a bold "Draft" therefore gives bold text.
        for (char16_t c : newText) cells.emplace_back(c, doc->FormatAt(static_cast<int>(at)));
        // The end position is one past the last replaced character, so exactly oldText.size()
        // characters are replaced.
        doc->Replace(static_cast<int>(at), static_cast<int>(at + oldText.size()), cells);
      });
  Add("attach", "attach FILE", "attaches a file to the mail in the active window", [this](CommandLine& a) {
    const Text file = UserPath(NeedRest(a, "a file"));
    // The attachment's file name is printed separately because it can differ from the path given.
    auto attachment = Outlook().AttachFile(*ComposeWindow(), file);
    out_ << "attached " << U8(file) << " as \"" << U8(attachment->FileName()) << "\"\n";
  });
  Add("recipient", "recipient NAME [to|cc|bcc]", "adds a recipient to the mail in the active window",
      [this](CommandLine& a) {
        std::string name = Need(a, "a name");
        int type = ol::olTo;
        // A third word other than "cc" or "bcc" silently means To.
        if (auto t = a.Next()) type = *t == "cc" ? ol::olCC : *t == "bcc" ? ol::olBCC : ol::olTo;
        Outlook().AddRecipient(*ComposeWindow(), T16(name), type);
      });
  Add("save", "save [FILE]", "Outlook: saves the draft in the active window; Word, Excel, PowerPoint: saves the "
      "active document (under FILE when given)",
      [this](CommandLine& a) {
        // The rest of the line is the file name. With none, the document is saved under its own
        // name, or through a Save As dialog if it has none.
        std::string file = a.AtEnd() ? std::string() : a.Rest();
        switch (current_) {
          // Outlook saves the item of the front inspector and prints nothing.
          case HostApp::Outlook: ComposeWindow()->CurrentItem()->Save(); break;
          case HostApp::Word:
            // The lambdas adapt the hosts' different save-as methods (SaveAs2 for Word, SaveAs for
            // the others) to SaveDocument's single call.
            SaveDocument(out_, ui_, word_->ActiveDocument(), file, [](auto& d, const Text& f) { d.SaveAs2(f); });
            break;
          case HostApp::Excel:
            SaveDocument(out_, ui_, excel_->ActiveWorkbook(), file, [](auto& w, const Text& f) { w.SaveAs(f); });
            break;
          case HostApp::PowerPoint:
            SaveDocument(out_, ui_, powerpoint_->ActivePresentation(), file, [](auto& p, const Text& f) { p.SaveAs(f); });
            break;
        }
      });
  Add("body", "body [ITEM]", "shows the mail body: paragraphs with alignment and each run's format",
      [this](CommandLine& a) { ShowBody(ItemArg(a)); });
  Add("props", "props [ITEM]", "shows the mail's subject, sensitivity, TNEF, recipients, attachments and user "
      "properties",
      [this](CommandLine& a) { ShowProps(ItemArg(a)); });
  Add("headers", "headers [ITEM]", "shows the mail's Internet headers", [this](CommandLine& a) { ShowHeaders(ItemArg(a)); });
  Add("message", "message [ITEM]", "shows a sent mail as it left (RFC 5322)", [this](CommandLine& a) {
    // Without an argument the newest sent item is used, not the item of the active window as
    // ItemArg would pick.
    auto item = a.AtEnd() ? ResolveItem("sent:last") : ItemArg(a);
    if (item->RenderedMessage().empty()) throw PlatformError("the item has not been sent");
    out_ << item->RenderedMessage() << "\n";
  });
  Add("send", "send", "presses Send in the mail window (the add-in may refuse)", [this](CommandLine&) {
    auto insp = ComposeWindow();
    bool went = Outlook().Send(*insp);
    lastSend_ = went ? 1 : 0;
    out_ << (went ? "the mail was sent" : "the send was refused; the window stays open") << "\n";
  });
  Add("deliver", "deliver [ITEM] [without HEADER]",
      "delivers a sent mail (the newest) to the Inbox; \"without\" drops an Internet header on the way",
      [this](CommandLine& a) {
        auto w = a.Peek();
        // Peek keeps a non-reference word such as "without" on the line for the keyword check
        // below.
        auto item = w && IsItemRef(*w) ? ItemArg(a) : ResolveItem("sent:last");
        if (item->State() != ol::ItemState::Sent) throw PlatformError("only a sent mail can be delivered");
        std::shared_ptr<ol::OutlookItem> got;
        if (auto kw = a.Next()) {
          if (*kw != "without") throw PlatformError("expected \"without HEADER\"");
          Text drop = T16(Need(a, "a header name"));
          std::vector<std::pair<Text, Text>> headers;
          // Every header whose name matches, ignoring case, is dropped. All others keep their
          // order.
          for (auto& h : item->Headers().list)
            if (!SameTextIgnoreCase(h.first, drop)) headers.push_back(h);
          // With a header dropped, the mail is rebuilt as a received one from its subject, body
          // and the filtered headers. Attachments are then copied by content, because Deliver
          // would carry every header.
          got = Outlook().Receive(Outlook().userAddress, item->Subject(), item->Body(), headers);
          for (auto& att : item->Attachments().All()) got->Attachments().AddContent(att->FileName(), att->Content(), false);
        } else {
          got = Outlook().Deliver(item);
        }
        out_ << "delivered to inbox:" << Outlook().Inbox().size() << "\n";
      });
  Add("receive", "receive FROM SUBJECT BODY", "puts a received mail into the Inbox (quote words with blanks)",
      [this](CommandLine& a) {
        // FROM and SUBJECT are single words (quote them if they hold blanks); the body is the rest
        // of the line.
        std::string from = Need(a, "a sender"), subject = Need(a, "a subject");
        Outlook().Receive(T16(from), T16(subject), T16(NeedRest(a, "a body")));
        out_ << "received as inbox:" << Outlook().Inbox().size() << "\n";
      });
  Add("eml", "eml FILE [ITEM]", "writes a sent mail (the newest) as an .eml file", [this](CommandLine& a) {
    std::string file = Need(a, "a file");
    auto item = a.AtEnd() ? ResolveItem("sent:last") : ItemArg(a);
    if (item->RenderedMessage().empty()) throw PlatformError("the item has not been sent");
    Text path = UserPath(file);
    // The file is written atomically with mode 0600, so only the owner can read or write it.
    WriteFileAtomic(PathFromText(path), item->RenderedMessage(), 0600);
    out_ << "wrote " << U8(path) << " (" << item->RenderedMessage().size() << " bytes)\n";
  });
  Add("print", "print [ITEM]", "Outlook: prints the mail (what its printed user properties show); Word, Excel, "
      "PowerPoint: prints the active document",
      [this](CommandLine& a) {
        switch (current_) {
          case HostApp::Outlook: {
            auto lines = Outlook().Print(ItemArg(a));
            // The unit word follows the count: "1 user property", "2 user properties".
            out_ << "printed, " << lines.size() << " user propert" << (lines.size() == 1 ? "y" : "ies") << " on the page\n";
            for (auto& l : lines) out_ << "  " << U8(l) << "\n";
            break;
          }
          case HostApp::Word: out_ << (word_->ActiveDocument().PrintOut() ? "printed" : "printing was cancelled") << "\n"; break;
          case HostApp::Excel: out_ << (excel_->ActiveWorkbook().PrintOut() ? "printed" : "printing was cancelled") << "\n"; break;
          case HostApp::PowerPoint: {
            auto& p = powerpoint_->ActivePresentation();
            // PowerPoint's PrintOut gives no result here, so a rise in PrintCount is what shows
            // that printing happened.
            int before = p.PrintCount();
            p.PrintOut();
            out_ << (p.PrintCount() > before ? "printed" : "printing was cancelled") << "\n";
            break;
          }
        }
      });

  // ---- Word, Excel, PowerPoint
  Add("new", "new", "a new document, workbook or presentation (after \"connect word|excel|powerpoint\")",
      [this](CommandLine&) {
        switch (current_) {
          case HostApp::Outlook: throw PlatformError("in Outlook use \"newmail\"");
          // Each new document is announced under the name the host assigned to it.
          case HostApp::Word: out_ << "new document " << U8(word_->Documents().Add().Name()) << "\n"; break;
          case HostApp::Excel: out_ << "new workbook " << U8(excel_->Workbooks().Add().Name()) << "\n"; break;
          case HostApp::PowerPoint: out_ << "new presentation " << U8(powerpoint_->Presentations().Add().Name()) << "\n"; break;
        }
      });
  Add("section", "section", "Word: adds a section to the active document", [this](CommandLine&) {
    RequireHost(HostApp::Word, "section");
    word_->ActiveDocument().Sections().Add();
    out_ << "the document has " << word_->ActiveDocument().Sections().Count() << " sections\n";
  });
  Add("sheet", "sheet", "Excel: adds a worksheet to the active workbook", [this](CommandLine&) {
    RequireHost(HostApp::Excel, "sheet");
    auto& s = excel_->ActiveWorkbook().Worksheets().Add();
    out_ << "added sheet " << U8(s.Name()) << "\n";
  });
  Add("cell", "cell ROW COLUMN TEXT", "Excel: writes a cell of the active sheet", [this](CommandLine& a) {
    RequireHost(HostApp::Excel, "cell");
    // Row and column must both be whole numbers. The text is the rest of the line and may be
    // empty.
    int r = ToInt(Need(a, "a row"), "a row"), c = ToInt(Need(a, "a column"), "a column");
    excel_->ActiveWorkbook().ActiveSheet().SetCell(r, c, T16(a.Rest()));
  });
  Add("editmode", "editmode on|off", "Excel: a cell being edited (page setup cannot be written meanwhile)",
      [this](CommandLine& a) {
        RequireHost(HostApp::Excel, "editmode");
        excel_->SetCellEditMode(Need(a, "on or off") == "on");
      });
  Add("slide", "slide [INDEX]", "PowerPoint: adds a slide (at the end, or at INDEX)", [this](CommandLine& a) {
    RequireHost(HostApp::PowerPoint, "slide");
    auto& pres = powerpoint_->ActivePresentation();
    // Without INDEX the slide is appended: with 3 slides it goes in at 4.
    int at = a.AtEnd() ? pres.Slides().Count() + 1 : ToInt(Need(a, "an index"), "a slide");
    pres.Slides().Add(at);
    out_ << "the presentation has " << pres.Slides().Count() << " slide(s)\n";
  });
  Add("selectslides", "selectslides N...", "PowerPoint: selects slides in the window (and shows the first)",
      [this](CommandLine& a) {
        RequireHost(HostApp::PowerPoint, "selectslides");
        std::vector<int> idx;
        while (auto n = a.Next()) idx.push_back(ToInt(*n, "a slide"));
        auto& w = powerpoint_->ActivePresentation().Window();
        // The first index given is brought into view. With no indexes only the selection is
        // cleared.
        if (!idx.empty()) w.View().GotoSlide(idx.front());
        w.Selection().SelectSlides(idx);
      });
  Add("export", "export FILE [OUTPUT]",
      "the host's own PDF export of the active document (PowerPoint: output type 1-6, 8-10), without the add-in: "
      "the PDF carries NO marking line. For a marked PDF save the document and press the add-in's \"PDF Export\" "
      "(see \"ribbon\"), which writes it beside the document",
      [this](CommandLine& a) {
        Text file = UserPath(Need(a, "a file"));
        switch (current_) {
          case HostApp::Outlook: throw PlatformError("Outlook has no export here; use \"eml\"");
          case HostApp::Word: word_->ActiveDocument().ExportAsFixedFormat(file); break;
          case HostApp::Excel: excel_->ActiveWorkbook().ExportAsFixedFormat(file); break;
          case HostApp::PowerPoint: {
            powerpoint::ExportOptions o;
            // Only PowerPoint reads OUTPUT. The other hosts leave any further words unread.
            if (!a.AtEnd()) o.outputType = ToInt(Need(a, "an output type"), "an output type");
            powerpoint_->ActivePresentation().ExportAsFixedFormat(file, o);
            break;
          }
        }
        out_ << "exported " << U8(file) << " (the host's own export: no marking line in it)\n";
      });
  Add("show", "show", "Word, Excel, PowerPoint: shows the active document: headers, footers, texts, variables, "
      "properties, tags and shapes",
      [this](CommandLine&) {
        switch (current_) {
          // In Outlook "show" lists the windows, as "windows" does.
          case HostApp::Outlook: ListWindows(); break;
          case HostApp::Word: ShowWordDocument(word_->ActiveDocument()); break;
          case HostApp::Excel: ShowWorkbook(excel_->ActiveWorkbook()); break;
          case HostApp::PowerPoint: ShowPresentation(powerpoint_->ActivePresentation()); break;
        }
      });
}

}  // namespace host
