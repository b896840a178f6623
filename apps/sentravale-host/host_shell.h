#pragma once
// The shell of the host program: the commands a person types (or a script holds) to drive
// the in-memory Outlook, Word, Excel and PowerPoint hosts with the add-in loaded. The checks
// a script makes ("expect ...") are in script_checks.h.
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "addin_loader.h"
#include "command_line.h"
#include "office/addin_framework.h"
#include "os/clock.h"
#include "office/excel/excel_host.h"
#include "office/office_formats.h"
#include "office/outlook/outlook_host.h"
#include "office/common/pdf_exporter.h"
#include "office/powerpoint/powerpoint_host.h"
#include "ui/ribbon.h"
#include "office/word/word_host.h"
#include "recording_ui.h"
#include "script_checks.h"

namespace host {

using os::Text;

enum class HostApp { Outlook, Word, Excel, PowerPoint };
const char* HostAppName(HostApp h);

// Keeps references to the output stream, the user interface and the clock it is made with;
// they must outlive it.
class HostShell {
 public:
  // ui: what the add-in and the hosts show (a RecordingUi over the console); clock: the
  // clock whose timers the event loop fires; scriptMode: a script is running (every failed
  // command counts as a failed check).
  HostShell(std::ostream& out, RecordingUi& ui, os::Clock& clock, bool scriptMode);
  ~HostShell();
  HostShell(const HostShell&) = delete;
  HostShell& operator=(const HostShell&) = delete;

  // Connects the add-in to the host (Outlook at start).
  void Connect(HostApp app);
  // The line starts with a command of the shell.
  bool IsCommand(const std::string& line) const;
  // A failure of the script outside any command (e.g. a prompt it does not answer).
  void ScriptFailure(const std::string& what) { checks_.Check(false, what); }
  // The line is empty or a comment (the script does not show it).
  bool Skips(const std::string& line) const;
  // Runs one command line; answers false when the shell is to end.
  bool Execute(const std::string& line);

  int ChecksFailed() const { return checks_.Failed(); }
  // The summary printed at the end of a script.
  void PrintSummary() { checks_.PrintSummary(); }

  static std::string HelpText();

 private:
  using Handler = std::function<void(CommandLine&)>;
  struct Command {
    std::string usage;
    std::string help;
    Handler run;
  };
  void AddCommands();
  void Add(const std::string& name, const std::string& usage, const std::string& help, Handler run);

  // An "expect" line (script_checks.cpp).
  void Expect(CommandLine& args);

  // Outlook helpers.
  office::outlook::Application& Outlook() { return *outlook_; }
  bool IsItemRef(const std::string& word) const;
  std::shared_ptr<office::outlook::OutlookItem> ResolveItem(const std::string& ref);
  // An item named by the next word when it is an item reference, else the default item.
  std::shared_ptr<office::outlook::OutlookItem> ItemArg(CommandLine& args);
  std::shared_ptr<office::outlook::OutlookItem> DefaultItem();
  std::shared_ptr<office::outlook::Inspector> ComposeWindow();
  std::string Describe(const std::shared_ptr<office::outlook::OutlookItem>& item);
  void ShowBody(const std::shared_ptr<office::outlook::OutlookItem>& item);
  void ShowProps(const std::shared_ptr<office::outlook::OutlookItem>& item);
  void ShowHeaders(const std::shared_ptr<office::outlook::OutlookItem>& item);
  void ListWindows();
  void ListItems(const std::string& folder);
  std::vector<std::shared_ptr<office::outlook::OutlookItem>>& Folder(const std::string& name);

  // Document hosts.
  void RequireHost(HostApp app, const std::string& command);
  void ShowWordDocument(office::word::Document& doc);
  void ShowWorkbook(office::excel::Workbook& wb);
  void ShowPresentation(office::powerpoint::Presentation& pres);
  // The custom document properties of a document, workbook or presentation.
  void ShowCustomProperties(office::CustomDocumentProperties& props);
  Text DocumentText();  // all texts of the active document, workbook or presentation

  // Ribbon.
  Text RibbonContext();
  void ListRibbon();
  void Press(const std::string& id);

  std::ostream& out_;
  RecordingUi& ui_;
  os::Clock& clock_;
  bool scriptMode_;

  std::unique_ptr<office::outlook::Application> outlook_;
  office::pdf::PdfExporter exporter_;
  office::ooxml::WordFormat wordFormat_;
  office::ooxml::WorkbookFormat workbookFormat_;
  office::ooxml::PresentationFormat presentationFormat_;
  std::unique_ptr<office::word::Application> word_;
  std::unique_ptr<office::excel::Application> excel_;
  std::unique_ptr<office::powerpoint::Application> powerpoint_;

  // The connection of the add-in to the current host.
  HostApp current_ = HostApp::Outlook;
  std::unique_ptr<ui::ribbon::Ribbon> ribbon_;
  std::unique_ptr<office::framework::AddInFramework> framework_;
  std::unique_ptr<LoadedAddIn> addin_;

  std::map<std::string, Command> commands_;
  std::vector<std::string> order_;

  ScriptChecks checks_;
  int lastSend_ = -1;  // -1 none yet, 0 refused, 1 sent
};

}  // namespace host
