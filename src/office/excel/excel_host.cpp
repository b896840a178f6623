/*
 * Implements the in-memory Excel host: sheets whose cells and header texts may be filled on first
 * use, workbooks that index their sheets by name and kind, the workbook collection and the
 * application, plus rendering of header codes for page layout. A format builds a workbook through
 * AppendSheet and SetPendingFill, and every read or write of a sheet's content calls Fill first,
 * so a pending fill runs before anything sees the content. Changes clear the saved flag through
 * MarkDirty, and header or footer changes draw a new revision from one counter shared by all
 * workbooks. Close and Quit go through Application::Remove, which sets closed_ so later calls
 * through CheckOpen throw.
 */
#include "office/excel/excel_host.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>

#include "office/common/document_files.h"
#include "office/common/host_documents.h"
#include "office/common/document_layout.h"
#include "os/platform_error.h"

namespace office {
using os::LowerCase;
using os::PlatformError;
using os::Text;
}  // namespace office

namespace office::excel {
namespace {

std::string U8(const Text& t) { return os::TextToUtf8(t); }

Text Num(int n) { return os::Utf8ToText(std::to_string(n)); }

// "A", "B", ..., "Z", "AA", ... for a column number from 1.
Text ColumnName(int column) {
  Text name;
  while (column > 0) {
    // Subtracting 1 makes each digit run 0..25 with no zero digit: 28 gives r=1 ('B') and leaves
    // 1, which gives r=0 ('A'), so "AB"; 26 gives 'Z' alone; 0 or less gives an empty name.
    int r = (column - 1) % 26;
    name.insert(name.begin(), static_cast<char16_t>(u'A' + r));
    column = (column - 1) / 26;
  }
  return name;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// PageSetup and Sheet

void PageSetup::Set(int i, const Text& v) {
  // Reached only through Sheet::PageSetup(), which has already run any pending fill.
  sheet_.wb_.CheckOpen();
  if (sheet_.wb_.app_.CellEditMode())
    throw PlatformError("Unable to set the PageSetup property: Excel is editing a cell");
  // The workbook is marked changed even when the text is the same, but only a different text draws
  // a new page-setup revision.
  if (texts_[i] != v) {  // the same text again costs no copy
    texts_[i] = v;
    sheet_.wb_.PageSetupsChanged();
  }
  sheet_.wb_.MarkDirty();
}

Sheet::Sheet(Workbook& wb, SheetType type, Text name)
    : wb_(wb), type_(type), name_(std::move(name)), pageSetup_(*this) {}

void Sheet::SetName(const Text& name) {
  wb_.CheckOpen();
  // Counts UTF-16 code units of Text.
  if (name.empty() || name.size() > 31) throw PlatformError("Sheet name must hold 1 to 31 characters");
  // A holder equal to this lets a sheet change only the case of its name; the old lower-case key
  // is erased before the new one is stored.
  Sheet* holder = wb_.SheetNamed(name);
  if (holder && holder != this) throw PlatformError("A sheet named \"" + U8(name) + "\" exists already");
  wb_.byName_.erase(LowerCase(name_));
  wb_.byName_[LowerCase(name)] = this;
  // The old name may be a "SheetN" that new sheets can take again.
  wb_.nextNumber_[0] = wb_.nextNumber_[1] = 1;
  name_ = name;
  wb_.MarkDirty();
}

// Linear search; 0 when the sheet is no longer in the workbook's list.
int Sheet::Index() const {
  for (size_t i = 0; i < wb_.sheets_.size(); ++i)
    if (wb_.sheets_[i].get() == this) return static_cast<int>(i) + 1;
  return 0;
}

void Sheet::SetPendingFill(std::function<void(const Sheet&, ReadContent&)> fill) {
  // A new fill will replace the header and footer texts, so the revision changes now.
  pending_ = std::move(fill);
  wb_.PageSetupsChanged();
}

void Sheet::RunPendingFill() const {
  // Taken out and cleared before running, so a fill that reads the sheet through Cells() or
  // PageSetup() does not start itself again; a throwing fill is put back so the next use retries
  // it.
  auto fill = std::move(pending_);
  pending_ = nullptr;
  ReadContent read;
  try {
    fill(*this, read);
  } catch (...) {
    pending_ = std::move(fill);
    throw;
  }
  // Stores directly, bypassing SetCell and PageSetup::Set: the workbook is not marked changed and
  // CellWrites() does not grow.
  Sheet& self = const_cast<Sheet&>(*this);
  self.cells_ = std::move(read.cells);
  for (int i = 0; i < 6; ++i) self.pageSetup_.texts_[i] = std::move(read.pageTexts[i]);
  wb_.PageSetupsChanged();
}

Text Sheet::Cell(int row, int column) const {
  // A missing cell reads as empty text.
  Fill();
  auto it = cells_.find({row, column});
  return it == cells_.end() ? Text() : it->second.Get();
}

void Sheet::SetCell(int row, int column, const Text& value) {
  wb_.CheckOpen();
  // Fill runs before the type and range checks, so even a failing call completes a pending fill.
  Fill();
  if (type_ != SheetType::Worksheet) throw PlatformError("Only a worksheet has cells");
  // The limits are Excel's grid: 1048576 rows by 16384 columns.
  if (row < 1 || column < 1 || row > 1048576 || column > 16384) throw PlatformError("Cell out of range");
  // Counted after validation, also when the value is unchanged.
  ++cellWrites_;
  // An empty value erases the cell, so the map holds only non-empty cells.
  if (value.empty())
    cells_.erase({row, column});
  else
    cells_[{row, column}] = value;
  wb_.MarkDirty();
}

// ---------------------------------------------------------------------------------------------
// SheetCollection

int SheetCollection::Count() const {
  // filter_ 0 counts every sheet; any other value is a SheetType, and macro and dialog sheets
  // share one kind list.
  if (filter_ == 0) return static_cast<int>(wb_.sheets_.size());
  return static_cast<int>(wb_.SheetsOfType(static_cast<SheetType>(filter_)).size());
}

Sheet& SheetCollection::Item(int index) const {
  const int count = Count();
  if (index < 1 || index > count) throw PlatformError("Sheets: index " + std::to_string(index) + " out of range");
  if (filter_ == 0) return *wb_.sheets_[static_cast<size_t>(index - 1)];
  return *wb_.SheetsOfType(static_cast<SheetType>(filter_))[static_cast<size_t>(index - 1)];
}

Sheet& SheetCollection::Item(const Text& name) const {
  Sheet* s = wb_.SheetNamed(name);
  // A sheet of another kind counts as missing.
  if (s && (filter_ == 0 || static_cast<int>(s->Type()) == filter_)) return *s;
  throw PlatformError("Sheets: no sheet named \"" + U8(name) + "\"");
}

Sheet& SheetCollection::Add() const {
  wb_.CheckOpen();
  // Only the Charts view adds a chart sheet; Sheets and Worksheets add a worksheet.
  SheetType type = filter_ == static_cast<int>(SheetType::Chart) ? SheetType::Chart : SheetType::Worksheet;
  Sheet& s = wb_.AppendSheet(type, wb_.NextSheetName(type));
  // Made active even when another sheet already is; the event is raised after the sheet is in
  // place.
  wb_.activeSheet_ = &s;
  wb_.MarkDirty();
  wb_.app_.WorkbookNewSheet.Raise(wb_, s);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Workbook

namespace {
// Page-setup revisions are drawn from one sequence, so no two workbooks share one.
std::atomic<uint64_t> nextPageSetupRevision{1};
}  // namespace

Workbook::Workbook(Application& app, Text name, bool withDefaultSheet)
    : app_(app),
      name_(std::move(name)),
      custom_([this] { MarkDirty(); }),
      builtIn_([this] { MarkDirty(); }),
      pageSetupRevision_(nextPageSetupRevision.fetch_add(1, std::memory_order_relaxed)) {
  if (withDefaultSheet) activeSheet_ = &AppendSheet(SheetType::Worksheet, u"Sheet1");
}

void Workbook::PageSetupsChanged() const {
  // Relaxed order suffices: only distinct values are needed, not ordering with other memory.
  pageSetupRevision_ = nextPageSetupRevision.fetch_add(1, std::memory_order_relaxed);
}

void Workbook::CheckOpen() const {
  // A closed workbook is reported before a quit application.
  if (closed_) throw PlatformError("The workbook \"" + U8(name_) + "\" has been closed");
  app_.CheckRunning();
}

Text Workbook::FullName() const { return path_.empty() ? name_ : JoinPath(path_, name_); }

namespace {
int KindIndex(SheetType type) {
  return type == SheetType::Worksheet ? 0 : type == SheetType::Chart ? 1 : 2;
}
}  // namespace

void Workbook::SyncIndex() const {
  // Fewer sheets than indexed means the list was cleared or shortened by a format: the indexes and
  // the name counters are rebuilt from scratch; otherwise only sheets appended since the last call
  // are added.
  if (sheets_.size() < indexed_) {
    byName_.clear();
    for (auto& kind : byType_) kind.clear();
    indexed_ = 0;
    nextNumber_[0] = nextNumber_[1] = 1;
  }
  for (; indexed_ < sheets_.size(); ++indexed_) {
    Sheet* s = sheets_[indexed_].get();
    // emplace keeps an existing key, so with two names equal ignoring case the earlier sheet wins.
    byName_.emplace(LowerCase(s->Name()), s);
    byType_[KindIndex(s->Type())].push_back(s);
  }
}

Sheet* Workbook::SheetNamed(const Text& name) const {
  SyncIndex();
  auto it = byName_.find(LowerCase(name));
  return it == byName_.end() ? nullptr : it->second;
}

const std::vector<Sheet*>& Workbook::SheetsOfType(SheetType type) const {
  SyncIndex();
  return byType_[KindIndex(type)];
}

Text Workbook::NextSheetName(SheetType type) {
  const char16_t* base = type == SheetType::Chart ? u"Chart" : u"Sheet";
  int& next = nextNumber_[KindIndex(type)];
  // Scans upward from the first number not known to be taken: with Sheet1 and Sheet2 present and
  // next 1, it answers "Sheet3" and stores 3, not 4, since the name is not taken until the sheet
  // is appended.
  for (int n = next;; ++n) {
    Text candidate = Text(base) + Num(n);
    if (!SheetNamed(candidate)) {
      next = n;
      return candidate;
    }
  }
}

Sheet& Workbook::AppendSheet(SheetType type, const Text& name) {
  // Names are compared ignoring case; AppendSheet does not change the page-setup revision.
  if (SheetNamed(name)) throw PlatformError("A sheet named \"" + U8(name) + "\" exists already");
  sheets_.push_back(std::make_unique<Sheet>(*this, type, name));
  SyncIndex();
  // Only the first sheet of a workbook becomes active here.
  if (!activeSheet_) activeSheet_ = sheets_.back().get();
  return *sheets_.back();
}

Sheet& Workbook::ActiveSheet() {
  CheckOpen();
  if (!activeSheet_) throw PlatformError("The workbook has no sheet");
  return *activeSheet_;
}

void Workbook::Activate() {
  CheckOpen();
  app_.active_ = this;
}

void Workbook::WriteTo(const Text& fullName) {
  // Without a format nothing is written, yet the workbook takes the new path and name and counts
  // as saved.
  if (app_.format_) app_.format_->Save(*this, fullName);
  path_ = FolderOfPath(fullName);
  name_ = LeafOfPath(fullName);
  saved_ = true;
}

void Workbook::Save() {
  CheckOpen();
  // Decided before the event, since a handler sees whether the user will be asked.
  bool saveAsUI = path_.empty();
  bool cancel = false;
  app_.WorkbookBeforeSave.Raise(*this, saveAsUI, cancel);
  // A handler may close the workbook during the event; then nothing is saved.
  if (cancel || closed_) return;
  Text target = FullName();
  if (saveAsUI) {
    auto chosen = AskSaveAsPath(app_.ui_, name_, u".xlsx", "Workbook.Save: the workbook has no file name and nobody to ask");
    if (!chosen) return;
    target = *chosen;
  } else if (readOnly_) {
    throw PlatformError("The workbook \"" + U8(name_) + "\" is read-only");
  }
  WriteTo(target);
}

void Workbook::SaveAs(const Text& fullName) {
  CheckOpen();
  if (fullName.empty()) throw PlatformError("Workbook.SaveAs: empty file name");
  bool cancel = false;
  app_.WorkbookBeforeSave.Raise(*this, false, cancel);
  if (cancel || closed_) return;
  WriteTo(AbsolutePath(fullName));
  // Cleared after writing, so a later Save may overwrite the new file.
  readOnly_ = false;
}

void Workbook::Close(bool saveChanges) {
  CheckOpen();
  // A Save cancelled by a handler or the prompt still lets the workbook close; a Save that throws
  // leaves it open.
  if (saveChanges && !saved_) Save();
  app_.Remove(this);
}

bool Workbook::PrintOut() {
  CheckOpen();
  bool cancel = false;
  app_.WorkbookBeforePrint.Raise(*this, cancel);
  if (cancel) return false;
  // Counted only when no handler cancelled; nothing is laid out here.
  ++printCount_;
  return true;
}

pdf::FixedDocument Workbook::Layout(bool includeDocProperties) const {
  pdf::FixedDocument doc;
  doc.includeDocProperties = includeDocProperties;
  doc.info = DocumentInfoOf(builtIn_, u"Excel");
  std::vector<const Sheet*> pages;
  // Only worksheets become pages, so &P and &N count worksheets, not all sheets.
  for (auto& s : sheets_)
    if (s->Type() == SheetType::Worksheet) pages.push_back(s.get());
  int count = static_cast<int>(pages.size());
  for (int i = 0; i < count; ++i) {
    const Sheet& s = *pages[i];
    pdf::FixedPage page;  // A4 portrait
    const double margin = 36, textWidth = page.width - 2 * margin;
    auto hf = [&](const Text& code, double top, pdf::BlockAlignment align) {
      // An empty rendered text adds no block.
      Text t = RenderHeaderCodes(code, i + 1, count, s.Name(), name_);
      if (t.empty()) return;
      pdf::FixedBlock b;
      b.left = margin;
      b.top = top;
      b.width = textWidth;
      b.height = 14;
      b.alignment = align;
      b.fontSize = 10;
      // A header or footer may hold line breaks.
      size_t start = 0;
      // CR, LF and CRLF each end a line: "A\r\nB" gives "A" and "B", "A\n" gives "A" and an empty
      // line.
      while (true) {
        size_t p = t.find_first_of(u"\r\n", start);
        b.lines.push_back(t.substr(start, p == Text::npos ? Text::npos : p - start));
        if (p == Text::npos) break;
        start = p + 1;
        if (t[p] == u'\r' && start < t.size() && t[start] == u'\n') ++start;
      }
      // 12 points per line plus 2: two lines make a block 26 high.
      b.height = 12.0 * static_cast<double>(b.lines.size()) + 2;
      page.blocks.push_back(std::move(b));
    };
    const PageSetup& ps = s.PageSetup();
    hf(ps.LeftHeader(), 20, pdf::BlockAlignment::Left);
    hf(ps.CenterHeader(), 20, pdf::BlockAlignment::Centre);
    hf(ps.RightHeader(), 20, pdf::BlockAlignment::Right);
    pdf::FixedBlock body;
    body.left = margin;
    // Body starts 72 points down and stops 72 above the bottom.
    body.top = 72;
    body.width = textWidth;
    body.height = page.height - 144;
    body.fontSize = 10;
    int row = -1;
    Text line;
    // Cells come ordered by row, then column; each row is one line, cells joined by four spaces:
    // row 3 holding "x" in A and "y" in B gives "A3: x    B3: y".
    for (auto& [pos, value] : s.Cells()) {
      if (pos.first != row) {
        if (row != -1) body.lines.push_back(line);
        row = pos.first;
        line.clear();
      } else {
        line += u"    ";
      }
      line += ColumnName(pos.second) + Num(pos.first) + u": " + value.Get();
    }
    if (row != -1) body.lines.push_back(line);
    // A worksheet without cells still yields a page, with headers and footers only.
    if (!body.lines.empty()) page.blocks.push_back(std::move(body));
    double footTop = page.height - 40;
    hf(ps.LeftFooter(), footTop, pdf::BlockAlignment::Left);
    hf(ps.CenterFooter(), footTop, pdf::BlockAlignment::Centre);
    hf(ps.RightFooter(), footTop, pdf::BlockAlignment::Right);
    doc.pages.push_back(std::move(page));
  }
  return doc;
}

void Workbook::ExportAsFixedFormat(const Text& fileName, const ExportOptions& options) {
  CheckOpen();
  if (options.type != 0) throw PlatformError("ExportAsFixedFormat: only PDF (type 0) is supported");
  if (fileName.empty()) throw PlatformError("ExportAsFixedFormat: empty file name");
  if (!app_.exporter_) throw PlatformError("ExportAsFixedFormat: no PDF exporter is available");
  // A workbook with only chart or other sheets would lay out no page.
  if (Worksheets().Count() == 0) throw PlatformError("ExportAsFixedFormat: nothing to export");
  app_.exporter_->Export(Layout(options.includeDocProperties), fileName);
}

// ---------------------------------------------------------------------------------------------
// WorkbookCollection

int WorkbookCollection::Count() const { return static_cast<int>(app_.workbooks_.size()); }

Workbook& WorkbookCollection::Item(int index) const {
  app_.CheckRunning();
  return ItemAt(app_.workbooks_, index, "Workbooks");
}

Workbook& WorkbookCollection::Item(const Text& name) const {
  app_.CheckRunning();
  return ItemNamed(app_.workbooks_, name, "Workbooks", "workbook");
}

Workbook& WorkbookCollection::Add() const {
  app_.CheckRunning();
  // The counter only grows, so a closed "Book1" is never named again; the first workbook is
  // "Book1".
  Text name = u"Book" + Num(++app_.untitledCounter_);
  app_.workbooks_.push_back(std::make_unique<Workbook>(app_, name, true));
  Workbook& wb = *app_.workbooks_.back();
  app_.active_ = &wb;
  app_.NewWorkbook.Raise(wb);
  return wb;
}

Workbook& WorkbookCollection::Open(const Text& fileName, bool readOnly) const {
  app_.CheckRunning();
  Text full = AbsolutePath(fileName);
  for (auto& wb : app_.workbooks_)
    if (wb->FullName() == full) {
      app_.active_ = wb.get();
      return *wb;
    }
  if (!FileExistsAt(full)) throw PlatformError("Workbooks.Open: cannot find \"" + U8(fileName) + "\"");
  if (!app_.format_) throw PlatformError("Workbooks.Open: no file format is available");
  RemoveStaleWorkFilesOfDocument(full);
  // Created without a default sheet, since the format supplies the sheets; a throwing Load frees
  // it and nothing is added.
  auto wb = std::make_unique<Workbook>(app_, LeafOfPath(full), false);
  wb->path_ = FolderOfPath(full);
  app_.format_->Load(full, *wb);
  wb->readOnly_ = readOnly;
  // Set after Load, so changes the format made while loading do not count as unsaved.
  wb->saved_ = true;
  app_.workbooks_.push_back(std::move(wb));
  app_.active_ = app_.workbooks_.back().get();
  return *app_.active_;
}

// ---------------------------------------------------------------------------------------------
// Application

Application::Application(ui::UserInterface* ui, pdf::IFixedFormatExporter* exporter, IWorkbookFormat* format)
    : ui_(ui), exporter_(exporter), format_(format) {}

Application::~Application() = default;

void Application::CheckRunning() const {
  if (quit_) throw PlatformError("Excel has been closed (Quit)");
}

Workbook& Application::ActiveWorkbook() {
  CheckRunning();
  if (!active_) throw PlatformError("ActiveWorkbook: no workbook is open");
  return *active_;
}

void Application::Remove(Workbook* wb) {
  if (MoveToClosed(workbooks_, closedBooks_, wb)) wb->closed_ = true;
  // The active workbook falls back to the most recently added open one, or none.
  if (active_ == wb) active_ = workbooks_.empty() ? nullptr : workbooks_.back().get();
}

void Application::Quit() {
  // Second and later calls do nothing; quit_ is set after the loop because Remove itself does not
  // check it.
  if (quit_) return;
  while (!workbooks_.empty()) Remove(workbooks_.back().get());
  quit_ = true;
}

// ---------------------------------------------------------------------------------------------

Text RenderHeaderCodes(const Text& code, int page, int pages, const Text& sheetName, const Text& fileName) {
  Text out;
  for (size_t i = 0; i < code.size(); ++i) {
    char16_t c = code[i];
    // A non-code character is copied; a lone '&' at the end is dropped.
    if (c != u'&' || i + 1 >= code.size()) {
      if (c != u'&') out += c;
      continue;
    }
    char16_t k = code[++i];
    // Codes ignore case: "&p" is the page like "&P".
    switch (os::AsciiUpper(k)) {
      case u'&': out += u'&'; break;
      case u'P': out += Num(page); break;
      case u'N': out += Num(pages); break;
      case u'A': out += sheetName; break;
      case u'F': out += fileName; break;
      case u'"': {  // &"font,style"
        size_t close = code.find(u'"', i + 1);
        // Skips to the closing quote; an unclosed font name drops the rest of the text.
        i = close == Text::npos ? code.size() : close;
        break;
      }
      case u'K': {  // &Krrggbb or &KTTSNN colour
        size_t n = 0;
        // Skips up to six hex digits: "&KFF0000Red" gives "Red". Characters above 127 become 0 so
        // isxdigit gets a valid unsigned char.
        while (n < 6 && i + 1 < code.size() && std::isxdigit(static_cast<unsigned char>(code[i + 1] < 128 ? code[i + 1] : 0))) {
          ++i;
          ++n;
        }
        break;
      }
      default:
        // Digits after '&' are a font size and are dropped: "&12Title" gives "Title". Any other
        // code letter vanishes with its '&'.
        if (k >= u'0' && k <= u'9') {  // font size
          while (i + 1 < code.size() && code[i + 1] >= u'0' && code[i + 1] <= u'9') ++i;
        }
        // &B &I &U &E &S &X &Y &D &T &Z &G &L &C &R: formatting, dates, pictures, sections
        break;
    }
  }
  return out;
}

}  // namespace office::excel
