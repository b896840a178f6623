#pragma once
// The in-memory Excel host: the parts of Excel's object model that the add-in, its tests and
// the host program use. Objects are owned by their parent (application -> workbooks ->
// sheets); references stay valid until the owner removes them (a closed workbook's objects
// must not be used any more). Every failing call throws PlatformError, as a failing
// automation call would.
// Each object keeps a reference to the one that owns it; the application keeps pointers to
// the user interface, PDF exporter and workbook format it is given, which must outlive it.
//
//   excel::Application app(&ui, &exporter);       // ui: Save of a new workbook asks for a name
//   auto& wb = app.Workbooks().Add();             // raises NewWorkbook
//   wb.Worksheets().Item(1).PageSetup().SetCenterHeader(u"SECRET");
//   wb.CustomDocumentProperties().Add(u"xMarkingName", false, 4, u"{...}");
//   wb.Save();                                    // raises WorkbookBeforeSave
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "office/common/document_properties.h"
#include "office/common/host_event.h"
#include "office/common/fixed_document.h"
#include "os/text.h"
#include "ui/user_interface.h"

namespace office {
using os::Text;
}  // namespace office

namespace office::excel {

class Application;
class Workbook;
class Sheet;

// Excel's sheet kinds (XlSheetType). Excel 4 macro sheets and dialog sheets come only from
// files: they are sheets of the workbook (Sheets) but neither worksheets nor charts.
enum class SheetType { Worksheet = -4167, Chart = -4109, DialogSheet = -4116, Excel4MacroSheet = 3, Excel4IntlMacroSheet = 4 };

// The text of a cell. Copies share one string, so a text that many cells show (a shared
// string of a workbook) is held once.
class CellText {
 public:
  CellText() = default;
  CellText(Text text) : text_(std::make_shared<const Text>(std::move(text))) {}
  CellText(const char16_t* text) : CellText(Text(text)) {}
  explicit CellText(std::shared_ptr<const Text> shared) : text_(std::move(shared)) {}
  const Text& Get() const { return text_ ? *text_ : Empty(); }
  operator const Text&() const { return Get(); }
  bool empty() const { return Get().empty(); }
  friend bool operator==(const CellText& a, const CellText& b) { return a.text_ == b.text_ || a.Get() == b.Get(); }
  friend bool operator==(const CellText& a, const Text& b) { return a.Get() == b; }

 private:
  static const Text& Empty() {
    static const Text kEmpty;
    return kEmpty;
  }
  std::shared_ptr<const Text> text_;
};
using CellMap = std::map<std::pair<int, int>, CellText>;

// A sheet's page setup: left, centre and right header and footer texts, with Excel's
// header codes ("&&" for an ampersand, "&P" page, "&N" pages, "&A" sheet, "&F" file, ...).
// While the application is in cell-edit mode every write fails.
class PageSetup {
 public:
  const Text& LeftHeader() const { return texts_[0]; }
  const Text& CenterHeader() const { return texts_[1]; }
  const Text& RightHeader() const { return texts_[2]; }
  const Text& LeftFooter() const { return texts_[3]; }
  const Text& CenterFooter() const { return texts_[4]; }
  const Text& RightFooter() const { return texts_[5]; }
  // The centre sections are written by the marking; the left and right ones come from the
  // workbook's file.
  void SetCenterHeader(const Text& v) { Set(1, v); }
  void SetCenterFooter(const Text& v) { Set(4, v); }

 private:
  friend class Sheet;
  explicit PageSetup(Sheet& sheet) : sheet_(sheet) {}
  void Set(int i, const Text& v);
  Sheet& sheet_;
  Text texts_[6];
};

// A worksheet, a chart sheet, or a macro or dialog sheet read from a file.
class Sheet {
 public:
  Sheet(Workbook& wb, SheetType type, Text name);
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  SheetType Type() const { return type_; }
  const Text& Name() const { return name_; }
  // Renames the sheet; an empty name or one another sheet of the workbook has (ignoring
  // case) fails.
  void SetName(const Text& name);
  // Position among all sheets of the workbook, from 1.
  int Index() const;
  Workbook& Parent() { return wb_; }
  class PageSetup& PageSetup() {
    Fill();
    return pageSetup_;
  }
  const class PageSetup& PageSetup() const {
    Fill();
    return pageSetup_;
  }

  // Cell texts of a worksheet (row and column from 1); a chart sheet has no cells.
  Text Cell(int row, int column) const;
  void SetCell(int row, int column, const Text& value);
  const CellMap& Cells() const {
    Fill();
    return cells_;
  }
  // How many SetCell calls the sheet has taken: a format that keeps what it read compares
  // this with the count when it read the sheet to know whether the cells may have changed.
  unsigned long long CellWrites() const { return cellWrites_; }

  // A format may leave a sheet's cells and page setup texts to be read on first use: the fill
  // runs once, before anything reads or changes them, and stores what it read through
  // ReadInto without marking the workbook changed. A fill that fails leaves them empty and
  // fails again on the next use.
  struct ReadContent {
    CellMap cells;
    Text pageTexts[6];  // left, centre, right header; left, centre, right footer
  };
  void SetPendingFill(std::function<void(const Sheet&, ReadContent&)> fill);

 private:
  mutable std::function<void(const Sheet&, ReadContent&)> pending_;
  void Fill() const {
    if (pending_) RunPendingFill();
  }
  void RunPendingFill() const;
  friend class PageSetup;
  Workbook& wb_;
  SheetType type_;
  Text name_;
  class PageSetup pageSetup_;
  CellMap cells_;
  unsigned long long cellWrites_ = 0;
};

// A view on a workbook's sheets of one kind (Worksheets, Charts) or of all kinds (Sheets).
class SheetCollection {
 public:
  int Count() const;
  // By position from 1 within the collection; out of range fails.
  Sheet& Item(int index) const;
  // By name, ignoring case; a missing sheet fails.
  Sheet& Item(const Text& name) const;
  // Adds a sheet of the collection's kind (a worksheet for Sheets) after the last sheet,
  // makes it the active sheet and raises WorkbookNewSheet.
  Sheet& Add() const;

 private:
  friend class Workbook;
  SheetCollection(Workbook& wb, int filter) : wb_(wb), filter_(filter) {}
  Workbook& wb_;
  int filter_;  // 0 all, else the SheetType value
};

// A format that reads and writes workbook files (the OOXML codec of the host program).
class IWorkbookFormat {
 public:
  virtual ~IWorkbookFormat() = default;
  // Fills wb (a workbook without sheets) from the file; a file it cannot read fails.
  virtual void Load(const Text& path, Workbook& wb) = 0;
  virtual void Save(const Workbook& wb, const Text& path) = 0;
};

// Whatever a format keeps with a workbook between Load and Save (e.g. the original package).
class FormatState {
 public:
  virtual ~FormatState() = default;
};

// Export options of Workbook.ExportAsFixedFormat (defaults: PDF, standard quality, with
// document properties).
struct ExportOptions {
  int type = 0;     // xlTypePDF
  int quality = 0;  // xlQualityStandard
  bool includeDocProperties = true;
  bool ignorePrintAreas = false;
  bool openAfterPublish = false;
};

class Workbook {
 public:
  Workbook(Application& app, Text name, bool withDefaultSheet);
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  Application& Parent() { return app_; }
  const Text& Name() const { return name_; }
  const Text& Path() const { return path_; }
  Text FullName() const;
  bool Saved() const { return saved_; }
  void SetSaved(bool v) { saved_ = v; }
  bool ReadOnly() const { return readOnly_; }
  bool Closed() const { return closed_; }

  SheetCollection Worksheets() { return SheetCollection(*this, static_cast<int>(SheetType::Worksheet)); }
  SheetCollection Charts() { return SheetCollection(*this, static_cast<int>(SheetType::Chart)); }
  SheetCollection Sheets() { return SheetCollection(*this, 0); }
  Sheet& ActiveSheet();

  office::CustomDocumentProperties& CustomDocumentProperties() { return custom_; }
  const office::CustomDocumentProperties& CustomDocumentProperties() const { return custom_; }
  BuiltInDocumentProperties& BuiltinDocumentProperties() { return builtIn_; }
  const BuiltInDocumentProperties& BuiltinDocumentProperties() const { return builtIn_; }

  // Makes this the application's active workbook.
  void Activate();
  // Raises WorkbookBeforeSave (SaveAsUI true when the workbook has no file yet). Unless a
  // handler cancels, a workbook without a file asks the user interface for a file name
  // (cancelled: nothing is saved, no error), then writes through the application's format.
  void Save();
  // Saves under a new full name (raises WorkbookBeforeSave with SaveAsUI false).
  void SaveAs(const Text& fullName);
  // Closes the workbook; saveChanges true saves it first. Its objects must not be used after.
  void Close(bool saveChanges = false);
  // Raises WorkbookBeforePrint; answers true when the workbook was printed (not cancelled).
  bool PrintOut();
  // Lays the worksheets out (a page per worksheet with its headers, cells and footers) and
  // hands them to the application's exporter. Only type 0 (PDF) is offered.
  void ExportAsFixedFormat(const Text& fileName, const ExportOptions& options = {});
  // The page layout that printing and exporting use.
  pdf::FixedDocument Layout(bool includeDocProperties) const;

  // Changes whenever a header or footer text of a sheet changes (a fill included), and when
  // the sheets are handed out to be changed (AllSheets); adding a sheet after the last leaves
  // it. No two workbooks share a value. Whoever wrote page setups can tell by it that they
  // still hold what was written.
  uint64_t PageSetupRevision() const { return pageSetupRevision_; }

  // For formats: the state kept between Load and Save; and the sheets themselves (formats
  // read them, or clear them; new sheets go through AppendSheet).
  std::shared_ptr<FormatState> formatState;
  std::vector<std::unique_ptr<Sheet>>& AllSheets() {
    PageSetupsChanged();
    return sheets_;
  }
  const std::vector<std::unique_ptr<Sheet>>& AllSheets() const { return sheets_; }
  // Inserts a sheet without raising an event (formats loading a file).
  Sheet& AppendSheet(SheetType type, const Text& name);
  // Number of completed PrintOut calls.
  int PrintCount() const { return printCount_; }

 private:
  friend class Application;
  friend class WorkbookCollection;
  friend class SheetCollection;
  friend class Sheet;
  friend class PageSetup;
  void CheckOpen() const;
  void MarkDirty() { saved_ = false; }
  void PageSetupsChanged() const;
  Text NextSheetName(SheetType type);
  // Brings the name and kind indexes up to date with sheets_.
  void SyncIndex() const;
  Sheet* SheetNamed(const Text& name) const;
  const std::vector<Sheet*>& SheetsOfType(SheetType type) const;
  void WriteTo(const Text& fullName);

  Application& app_;
  Text name_;
  Text path_;
  bool saved_ = true;
  bool readOnly_ = false;
  bool closed_ = false;
  std::vector<std::unique_ptr<Sheet>> sheets_;
  // Indexes over sheets_: by lower-case name, and the worksheets and chart sheets in order.
  // indexed_ counts the sheets they hold; fewer sheets than that (cleared by a format)
  // rebuilds them.
  mutable std::unordered_map<Text, Sheet*> byName_;
  mutable std::vector<Sheet*> byType_[3];  // worksheets, charts, other sheets
  mutable size_t indexed_ = 0;
  // For "SheetN" and "ChartN": every lower N is known to be taken.
  mutable int nextNumber_[2] = {1, 1};
  Sheet* activeSheet_ = nullptr;
  office::CustomDocumentProperties custom_;
  BuiltInDocumentProperties builtIn_;
  int printCount_ = 0;
  mutable uint64_t pageSetupRevision_;
};

class WorkbookCollection {
 public:
  int Count() const;
  Workbook& Item(int index) const;         // from 1
  Workbook& Item(const Text& name) const;  // by Name, ignoring case
  // A new workbook with one worksheet ("Book1", "Book2", ...); it becomes the active
  // workbook, then NewWorkbook is raised.
  Workbook& Add() const;
  // Opens a file through the application's format; it becomes the active workbook.
  // A missing file or one the format cannot read fails.
  Workbook& Open(const Text& fileName, bool readOnly = false) const;

 private:
  friend class Application;
  explicit WorkbookCollection(Application& app) : app_(app) {}
  Application& app_;
};

class Application {
 public:
  // ui answers the Save As prompt; exporter writes ExportAsFixedFormat; format reads and
  // writes files. Each may be null: then saving keeps the workbook in memory only (Path and
  // Name are set, nothing is written), opening fails, and exporting fails.
  explicit Application(ui::UserInterface* ui = nullptr, pdf::IFixedFormatExporter* exporter = nullptr,
                       IWorkbookFormat* format = nullptr);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  WorkbookCollection Workbooks() { return WorkbookCollection(*this); }
  // The active workbook; none open fails.
  Workbook& ActiveWorkbook();
  bool HasActiveWorkbook() const { return active_ != nullptr; }

  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  // Closes every workbook without saving; the application cannot be used afterwards.
  void Quit();
  bool HasQuit() const { return quit_; }

  // While a cell is being edited Excel refuses page-setup writes (tests and the host program
  // switch this mode).
  bool CellEditMode() const { return cellEditMode_; }
  void SetCellEditMode(bool on) { cellEditMode_ = on; }

  void SetUserInterface(ui::UserInterface* ui) { ui_ = ui; }
  void SetExporter(pdf::IFixedFormatExporter* e) { exporter_ = e; }
  void SetFormat(IWorkbookFormat* f) { format_ = f; }
  IWorkbookFormat* Format() const { return format_; }

  HostEvent<Workbook&> NewWorkbook;
  HostEvent<Workbook&, Sheet&> WorkbookNewSheet;
  HostEvent<Workbook&, bool&> WorkbookBeforePrint;             // Cancel
  HostEvent<Workbook&, bool, bool&> WorkbookBeforeSave;        // SaveAsUI, Cancel

 private:
  friend class Workbook;
  friend class WorkbookCollection;
  void CheckRunning() const;
  void Remove(Workbook* wb);

  ui::UserInterface* ui_;
  pdf::IFixedFormatExporter* exporter_;
  IWorkbookFormat* format_;
  std::vector<std::unique_ptr<Workbook>> workbooks_;
  std::vector<std::unique_ptr<Workbook>> closedBooks_;  // kept so stale references fail cleanly
  Workbook* active_ = nullptr;
  int untitledCounter_ = 0;
  bool visible_ = true;
  bool quit_ = false;
  bool cellEditMode_ = false;
};

// Excel's header codes rendered for a page: "&&" is "&", "&P" the page, "&N" the page
// count, "&A" the sheet name, "&F" the file name; font, size, colour, style, date and
// time codes vanish.
Text RenderHeaderCodes(const Text& code, int page, int pages, const Text& sheetName,
                       const Text& fileName);

}  // namespace office::excel
