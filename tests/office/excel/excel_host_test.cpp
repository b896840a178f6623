/*
 * Unit tests drive the Excel host's application, workbook, sheet, page setup and property objects,
 * checking event order, sheet naming and indexing, refused writes in cell edit mode, the
 * page-setup revision, saving and reopening, closing, printing and PDF export. Most tests build a
 * bare Application. The save tests also pass a FakeUi that answers Save As prompts from a queue
 * and an in-memory workbook format that keeps a snapshot per path, so a round trip can be compared
 * without a real file format. The export test passes a recording exporter and inspects the pages
 * and blocks it received.
 */
#include "office/excel/excel_host.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "os/folders.h"
#include "os/machine.h"
#include "os/platform_error.h"
#include "support/test_support.h"
#include "office/fake_ui.h"

using namespace os;
using namespace office;
using namespace office::excel;
using dochosts_test::FakeUi;

namespace {

// Keeps "files" in memory: the sheets' names and centre headers and the custom properties.
class MemoryWorkbookFormat : public IWorkbookFormat {
 public:
  // One saved path's content: each sheet's name paired with its centre header, and each custom
  // property's name paired with its value text, both in workbook order.
  struct Snapshot {
    std::vector<std::pair<Text, Text>> sheets;
    std::vector<std::pair<Text, Text>> properties;
  };
  // Keyed by the exact path Save received; Load throws PlatformError for any other path, which is
  // how Open fails on a file this format never wrote.
  std::map<Text, Snapshot> files;
  // Counts calls that reached the format, so a test can tell a real save from one stopped by a
  // cancel.
  int saves = 0;
  void Load(const Text& path, Workbook& wb) override {
    auto it = files.find(path);
    if (it == files.end()) throw PlatformError("not a workbook");
    // Every sheet comes back as a worksheet whatever it was when saved; only its name and centre
    // header survive the round trip.
    for (auto& [name, header] : it->second.sheets) wb.AppendSheet(SheetType::Worksheet, name).PageSetup().SetCenterHeader(header);
    // All properties are re-added unlinked with kind 4, whatever kind they had when saved.
    for (auto& [n, v] : it->second.properties) wb.CustomDocumentProperties().Add(n, false, 4, v);
  }
  void Save(const Workbook& wb, const Text& path) override {
    ++saves;
    Snapshot s;
    for (auto& sh : wb.AllSheets()) s.sheets.emplace_back(sh->Name(), sh->PageSetup().CenterHeader());
    const auto& props = wb.CustomDocumentProperties();
    // The collection is indexed from 1 to Count inclusive; Item is reached through const_cast
    // because props is const here.
    for (int i = 1; i <= props.Count(); ++i)
      s.properties.emplace_back(const_cast<CustomDocumentProperties&>(props).Item(i).Name(),
                                const_cast<CustomDocumentProperties&>(props).Item(i).Value());
    // A later save to the same path replaces the earlier snapshot.
    files[path] = s;
    // Placeholder bytes are put on disk so the saved path exists as a file; Load never reads them.
    testsupport::WriteFileBytes(TextToUtf8(path), "workbook");
  }
};

}  // namespace

// Add creates Book1 and raises NewWorkbook; the handler's sheet add raises WorkbookNewSheet before
// the handler returns, so "sheet Sheet2" is logged between "new Book1" and "after add".
TEST(ExcelHost, NewWorkbookAndNewSheetEventsAreRaisedInsideTheActions) {
  Application app;
  std::vector<std::string> log;
  app.NewWorkbook.Connect([&](Workbook& wb) {
    log.push_back("new " + TextToUtf8(wb.Name()));
    EXPECT_EQ(&app.ActiveWorkbook(), &wb);  // already the active workbook
    // Re-entrant: a handler that adds a sheet raises WorkbookNewSheet inside this event.
    wb.Worksheets().Add();
    log.push_back("after add");
  });
  // Writing DEFAULT to every worksheet here also reaches Sheet1, which existed before the event;
  // that is why both headers are checked below.
  app.WorkbookNewSheet.Connect([&](Workbook& wb, Sheet& sh) {
    log.push_back("sheet " + TextToUtf8(sh.Name()));
    EXPECT_EQ(&wb.ActiveSheet(), &sh);
    // Every worksheet of the active workbook can be written from inside the event.
    for (int i = 1; i <= app.ActiveWorkbook().Worksheets().Count(); ++i)
      app.ActiveWorkbook().Worksheets().Item(i).PageSetup().SetCenterHeader(u"DEFAULT");
  });
  Workbook& wb = app.Workbooks().Add();
  EXPECT_EQ(log, (std::vector<std::string>{"new Book1", "sheet Sheet2", "after add"}));
  ASSERT_EQ(wb.Worksheets().Count(), 2);
  EXPECT_EQ(wb.Worksheets().Item(1).PageSetup().CenterHeader(), u"DEFAULT");
  EXPECT_EQ(wb.Worksheets().Item(2).PageSetup().CenterHeader(), u"DEFAULT");
  // Book numbering carries on from the first workbook.
  EXPECT_EQ(app.Workbooks().Add().Name(), u"Book2");
}

// Sheets lists every sheet in order; Worksheets and Charts filter it by type, each with its own
// 1-based index. Here the order is Sheet1, Sheet2, Chart1, Sheet3.
TEST(ExcelHost, ChartSheetsAreKeptApartFromWorksheets) {
  Application app;
  Workbook& wb = app.Workbooks().Add();
  wb.Worksheets().Add();
  Sheet& chart = wb.Charts().Add();
  wb.Worksheets().Add();
  EXPECT_EQ(chart.Type(), SheetType::Chart);
  EXPECT_EQ(chart.Name(), u"Chart1");
  EXPECT_EQ(wb.Worksheets().Count(), 3);
  EXPECT_EQ(wb.Charts().Count(), 1);
  EXPECT_EQ(wb.Sheets().Count(), 4);
  EXPECT_EQ(wb.Worksheets().Item(3).Name(), u"Sheet3");  // the chart is skipped in the index
  EXPECT_EQ(wb.Sheets().Item(3).Name(), u"Chart1");
  // Name lookup ignores case, and both views hand back the same Sheet object.
  EXPECT_EQ(&wb.Worksheets().Item(u"sheet2"), &wb.Sheets().Item(2));
  EXPECT_THROW(wb.Worksheets().Item(u"Chart1"), PlatformError);
  EXPECT_THROW(wb.Worksheets().Item(4), PlatformError);
  EXPECT_THROW(chart.SetCell(1, 1, u"x"), PlatformError);
  // Sheet 2 cannot take the chart's name in other letters: names clash across types, ignoring
  // case.
  EXPECT_THROW(wb.Sheets().Item(2).SetName(u"CHART1"), PlatformError);
}

// New sheets take the lowest free "SheetN"/"ChartN"; names freed by renames come back, and
// name lookups follow renames and workbooks whose sheets a format replaced.
TEST(ExcelHost, SheetNamesFollowRenamesAndReplacedSheets) {
  // Trace: Sheet1..Sheet5 and Chart1; after the renames Sheet2 and Chart1 are free again, so the
  // next adds give Sheet2, then Sheet6, then Chart1. New sheets go at the end, so the worksheets
  // read Sheet1, Budget, Sheet3, Sheet4, Sheet5, Sheet2, Sheet6.
  Application app;
  Workbook& wb = app.Workbooks().Add();
  for (int i = 0; i < 4; ++i) wb.Worksheets().Add();  // Sheet1..Sheet5
  wb.Charts().Add();                                  // Chart1
  wb.Worksheets().Item(2).SetName(u"Budget");
  wb.Charts().Item(1).SetName(u"Graph");
  EXPECT_EQ(wb.Worksheets().Add().Name(), u"Sheet2");
  EXPECT_EQ(wb.Worksheets().Add().Name(), u"Sheet6");
  EXPECT_EQ(wb.Charts().Add().Name(), u"Chart1");
  // A sheet may take its own name with a different case.
  wb.Sheets().Item(u"budget").SetName(u"BUDGET");  // its own name in other letters
  EXPECT_EQ(wb.Worksheets().Item(u"Budget").Name(), u"BUDGET");
  // Item(3) is Sheet3; sheet1 clashes with Sheet1 ignoring case.
  EXPECT_THROW(wb.Worksheets().Item(3).SetName(u"sheet1"), PlatformError);
  EXPECT_THROW(wb.Worksheets().Item(u"Graph"), PlatformError);
  // Graph sits sixth among all sheets, after the five worksheets.
  EXPECT_EQ(&wb.Charts().Item(u"GRAPH"), &wb.Sheets().Item(6));
  EXPECT_EQ(wb.Worksheets().Count(), 7);
  EXPECT_EQ(wb.Worksheets().Item(7).Name(), u"Sheet6");

  // A format clearing the sheets and appending its own leaves no trace of the old ones.
  wb.AllSheets().clear();
  // AllSheets hands out the container itself, so clearing it drops every sheet; a name like Sheet1
  // is allowed on a chart.
  wb.AppendSheet(SheetType::Chart, u"Sheet1");
  wb.AppendSheet(SheetType::Worksheet, u"Budget");
  EXPECT_EQ(wb.Worksheets().Count(), 1);
  EXPECT_EQ(wb.Charts().Item(1).Name(), u"Sheet1");
  EXPECT_THROW(wb.Sheets().Item(u"Graph"), PlatformError);
  EXPECT_THROW(wb.AppendSheet(SheetType::Worksheet, u"budget"), PlatformError);
  // Sheet1 is held by the chart, so the lowest free worksheet name is Sheet2; Graph and the old
  // Chart1 are gone, so the chart gets Chart1.
  EXPECT_EQ(wb.Worksheets().Add().Name(), u"Sheet2");
  EXPECT_EQ(wb.Charts().Add().Name(), u"Chart1");
}

TEST(ExcelHost, CellEditModeMakesPageSetupWritesFail) {
  Application app;
  Workbook& wb = app.Workbooks().Add();
  PageSetup& ps = wb.Worksheets().Item(1).PageSetup();
  ps.SetCenterHeader(u"A");
  // The mode is application-wide and reaches a PageSetup reference taken before it was switched
  // on.
  app.SetCellEditMode(true);
  EXPECT_THROW(ps.SetCenterHeader(u"B"), PlatformError);
  EXPECT_THROW(ps.SetCenterFooter(u"B"), PlatformError);
  EXPECT_EQ(ps.CenterHeader(), u"A");  // reads still work
  app.SetCellEditMode(false);
  ps.SetCenterHeader(u"B");
  EXPECT_EQ(ps.CenterHeader(), u"B");
}

// The page-setup revision moves with every header or footer text that changes, a sheet read
// from its file, and the sheets handed out to be changed; never with the same text written
// again, a sheet added, cells or names. No two workbooks share one.
TEST(ExcelHost, PageSetupRevisionMovesWithHeaderAndFooterTexts) {
  // Starting values already differ between two workbooks.
  Application app;
  Workbook& wb = app.Workbooks().Add();
  Workbook& other = app.Workbooks().Add();
  EXPECT_NE(wb.PageSetupRevision(), other.PageSetupRevision());
  PageSetup& ps = wb.Worksheets().Item(1).PageSetup();
  // Both setters run through the same checks via member-function pointers.
  void (PageSetup::*setters[])(const Text&) = {&PageSetup::SetCenterHeader, &PageSetup::SetCenterFooter};
  for (auto set : setters) {
    uint64_t before = wb.PageSetupRevision();
    (ps.*set)(u"text");
    EXPECT_NE(wb.PageSetupRevision(), before);
    before = wb.PageSetupRevision();
    (ps.*set)(u"text");  // the same again
    EXPECT_EQ(wb.PageSetupRevision(), before);
  }

  // None of the steps below touch this workbook's header or footer texts, so the revision must
  // stay put.
  uint64_t before = wb.PageSetupRevision();
  wb.Worksheets().Add();
  wb.Charts().Add();
  wb.Worksheets().Item(1).SetCell(1, 1, u"cell");
  wb.Worksheets().Item(2).SetName(u"Renamed");
  other.Worksheets().Item(1).PageSetup().SetCenterHeader(u"the other workbook");
  EXPECT_EQ(wb.PageSetupRevision(), before);

  // A sheet whose texts are read when first used.
  Sheet& read = wb.AppendSheet(SheetType::Worksheet, u"Read");
  // Installing the fill moves the revision at once; the fill's pageTexts entry 1 comes back as the
  // centre header.
  read.SetPendingFill([](const Sheet&, Sheet::ReadContent& content) { content.pageTexts[1] = u"from the file"; });
  EXPECT_NE(wb.PageSetupRevision(), before);
  before = wb.PageSetupRevision();
  EXPECT_EQ(read.PageSetup().CenterHeader(), u"from the file");
  // The first read runs the fill and moves the revision; the second read below does not, so the
  // fill runs only once.
  EXPECT_NE(wb.PageSetupRevision(), before);
  before = wb.PageSetupRevision();
  EXPECT_EQ(read.PageSetup().CenterHeader(), u"from the file");
  EXPECT_EQ(wb.PageSetupRevision(), before);

  // Merely handing out the mutable sheet container moves the revision.
  wb.AllSheets();
  EXPECT_NE(wb.PageSetupRevision(), before);
  before = wb.PageSetupRevision();
  app.SetCellEditMode(true);
  EXPECT_THROW(ps.SetCenterHeader(u"refused"), PlatformError);
  // A refused write leaves the revision untouched.
  EXPECT_EQ(wb.PageSetupRevision(), before);
}

TEST(ExcelHost, CustomPropertiesAreAddedOnceAndMatchedIgnoringCase) {
  Application app;
  Workbook& wb = app.Workbooks().Add();
  auto& props = wb.CustomDocumentProperties();
  EXPECT_THROW(props.Item(u"xMarkingName"), PlatformError);
  props.Add(u"xMarkingName", false, 4, u"");
  // Adding a name that differs only in case is refused.
  EXPECT_THROW(props.Add(u"XMARKINGNAME", false, 4, u"v"), PlatformError);
  props.Item(u"XMarkingname").SetValue(u"{\"x-class\":\"S\"}");
  EXPECT_EQ(props.Item(u"xMarkingName").Value(), u"{\"x-class\":\"S\"}");
  // Lookup by index keeps the spelling given at Add.
  EXPECT_EQ(props.Item(1).Name(), u"xMarkingName");
  EXPECT_EQ(props.Count(), 1);

  // Values of other kinds read as text; a value the kind cannot hold is refused.
  props.Add(u"Count", false, 1, u"42");
  props.Add(u"Ratio", false, 5, u"1.5");
  props.Add(u"Flag", false, 2, u"-1");
  props.Add(u"When", false, 3, u"2024-01-31T12:30:00Z");
  EXPECT_EQ(props.Item(u"count").Value(), u"42");
  EXPECT_EQ(props.Item(u"ratio").Value(), u"1.5");
  // Kind 2 with "-1" reads back as "True".
  EXPECT_EQ(props.Item(u"flag").Value(), u"True");
  // Kind 3 reads back with a space in place of the T and without the trailing Z.
  EXPECT_EQ(props.Item(u"when").Value(), u"2024-01-31 12:30:00");
  EXPECT_THROW(props.Item(u"Count").SetValue(u"many"), PlatformError);
  EXPECT_THROW(props.Add(u"Bad", false, 7, u""), PlatformError);
  EXPECT_THROW(props.Add(u"Linked", true, 4, u""), PlatformError);
  // The refused SetValue left the old value in place.
  EXPECT_EQ(props.Item(u"count").Value(), u"42");
}

TEST(ExcelHost, SaveRaisesBeforeSaveAndAsksForANameWhenNew) {
  testsupport::TempDir dir;
  // Paths come from the temporary directory; ScopedMachine installs these services for this test's
  // scope.
  FixedFolders folders(dir / "app", dir / "docs");  // the Save As dialog starts in docs
  MachineServices services;
  services.folders = &folders;
  const ScopedMachine machine(services);
  FakeUi ui;
  MemoryWorkbookFormat format;
  Application app(&ui, nullptr, &format);
  Workbook& wb = app.Workbooks().Add();
  wb.Worksheets().Item(1).PageSetup().SetCenterHeader(u"H");
  EXPECT_FALSE(wb.Saved());

  std::vector<bool> saveAsUI;
  bool cancelNext = true;
  // withDialog reports whether the save will show Save As; setting cancel stops the save before
  // any prompt or write.
  app.WorkbookBeforeSave.Connect([&](Workbook& w, bool withDialog, bool& cancel) {
    saveAsUI.push_back(withDialog);
    EXPECT_EQ(&w, &wb);
    if (cancelNext) cancel = true;
  });
  wb.Save();  // cancelled by the handler: no prompt, nothing written
  EXPECT_TRUE(ui.prompts.empty());
  EXPECT_EQ(format.saves, 0);

  cancelNext = false;
  // FakeUi answers each file dialog from this queue; an empty name means the user cancelled.
  ui.fileNames.push_back(u"");  // the user cancels the dialog
  wb.Save();
  EXPECT_EQ(format.saves, 0);
  EXPECT_FALSE(wb.Saved());
  EXPECT_TRUE(wb.Path().empty());

  Text target = Utf8ToText((dir / "Budget.xlsx").string());
  ui.fileNames.push_back(target);
  wb.Save();
  EXPECT_EQ(format.saves, 1);
  EXPECT_TRUE(wb.Saved());
  EXPECT_EQ(wb.Name(), u"Budget.xlsx");
  // Path is the containing directory; Name is the file name; FullName joins them.
  EXPECT_EQ(wb.Path(), Utf8ToText(dir.path().string()));
  EXPECT_EQ(wb.FullName(), target);
  EXPECT_EQ(saveAsUI, (std::vector<bool>{true, true, true}));

  wb.Save();  // has a name now: no prompt
  EXPECT_EQ(saveAsUI.back(), false);
  // Only the two earlier dialogs prompted; a workbook with a path saves straight to it.
  EXPECT_EQ(ui.prompts.size(), 2u);

  // Reopened through the format; Workbooks(name) finds it ignoring case.
  wb.Close();
  EXPECT_FALSE(app.HasActiveWorkbook());
  // Open loads through the format, so the header saved as H is back, and the reopened workbook
  // counts as saved.
  Workbook& again = app.Workbooks().Open(target);
  EXPECT_EQ(&app.Workbooks().Item(u"BUDGET.XLSX"), &again);
  EXPECT_EQ(again.Worksheets().Item(1).PageSetup().CenterHeader(), u"H");
  EXPECT_TRUE(again.Saved());
}

TEST(ExcelHost, SaveWithoutAnyoneToAskFailsAndSaveAsWritesWhereTold) {
  testsupport::TempDir dir;
  MemoryWorkbookFormat format;
  Application app(nullptr, nullptr, &format);
  Workbook& wb = app.Workbooks().Add();
  // With no UI there is nobody to ask for a name, so saving an unnamed workbook throws; SaveAs
  // takes the path directly.
  EXPECT_THROW(wb.Save(), PlatformError);
  wb.SaveAs(Utf8ToText((dir / "a.xlsx").string()));
  EXPECT_EQ(wb.Name(), u"a.xlsx");
  EXPECT_EQ(format.saves, 1);
}

TEST(ExcelHost, NoWorkbookAndClosedWorkbooksFailClearly) {
  Application app;
  EXPECT_THROW(app.ActiveWorkbook(), PlatformError);
  Workbook& a = app.Workbooks().Add();
  Workbook& b = app.Workbooks().Add();
  // The active workbook follows the latest Add and then Activate.
  EXPECT_EQ(&app.ActiveWorkbook(), &b);
  a.Activate();
  EXPECT_EQ(&app.ActiveWorkbook(), &a);
  a.Close();
  // Closing the active workbook makes the remaining one active; the closed object can still be
  // referenced, but its operations throw.
  EXPECT_EQ(&app.ActiveWorkbook(), &b);
  EXPECT_THROW(a.Save(), PlatformError);
  EXPECT_THROW(a.Worksheets().Add(), PlatformError);
  EXPECT_THROW(app.Workbooks().Open(u"/nonexistent/x.xlsx"), PlatformError);
  app.Quit();
  EXPECT_THROW(app.ActiveWorkbook(), PlatformError);
  // After Quit, new workbooks are refused too.
  EXPECT_THROW(app.Workbooks().Add(), PlatformError);
}

TEST(ExcelHost, PrintOutCanBeCancelled) {
  Application app;
  Workbook& wb = app.Workbooks().Add();
  bool cancel = true;
  app.WorkbookBeforePrint.Connect([&](Workbook&, bool& c) { c = cancel; });
  // PrintOut returns false when a handler cancels; PrintCount counts only the run that printed.
  EXPECT_FALSE(wb.PrintOut());
  cancel = false;
  EXPECT_TRUE(wb.PrintOut());
  EXPECT_EQ(wb.PrintCount(), 1);
}

TEST(ExcelHost, ExportLaysOutAPagePerWorksheet) {
  pdf::RecordingExporter exporter;
  Application app(nullptr, &exporter);
  Workbook& wb = app.Workbooks().Add();
  // An Application built without an exporter refuses export.
  EXPECT_THROW(Application().Workbooks().Add().ExportAsFixedFormat(u"/tmp/x.pdf"), PlatformError);
  wb.Worksheets().Add();
  wb.Charts().Add();
  wb.BuiltinDocumentProperties().SetValue(kPropertyTitle, u"Budget");
  Sheet& s1 = wb.Worksheets().Item(1);
  s1.PageSetup().SetCenterHeader(u"R&&D SECRET");
  s1.PageSetup().SetCenterFooter(u"Page &P of &N");
  s1.SetCell(1, 1, u"Item");
  s1.SetCell(1, 2, u"Cost");
  s1.SetCell(2, 28, u"x");
  EXPECT_THROW(wb.ExportAsFixedFormat(u"/tmp/x.xps", ExportOptions{1}), PlatformError);
  wb.ExportAsFixedFormat(u"/tmp/Budget.pdf");
  ASSERT_EQ(exporter.exports.size(), 1u);
  const auto& doc = exporter.exports[0].doc;
  EXPECT_EQ(exporter.exports[0].path, u"/tmp/Budget.pdf");
  EXPECT_EQ(doc.info.title, u"Budget");
  // The two worksheets get a page each; the chart sheet gets none.
  ASSERT_EQ(doc.pages.size(), 2u);  // the chart sheet has no page
  const auto& blocks = doc.pages[0].blocks;
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].lines, std::vector<Text>{u"R&D SECRET"});
  EXPECT_EQ(blocks[0].alignment, pdf::BlockAlignment::Centre);
  // Cells render as A1-style references, one line per row, cells of a row joined by four spaces;
  // column 28 is past Z (26), giving AA at 27 and AB at 28.
  EXPECT_EQ(blocks[1].lines, (std::vector<Text>{u"A1: Item    B1: Cost", u"AB2: x"}));
  // &P and &N become page 1 of the 2 pages.
  EXPECT_EQ(blocks[2].lines, std::vector<Text>{u"Page 1 of 2"});
  // The second worksheet has no texts or cells, so its page has no blocks.
  EXPECT_TRUE(doc.pages[1].blocks.empty());
}

TEST(ExcelHost, HeaderCodesRenderForAPage) {
  struct Case {
    const char16_t* code;
    const char16_t* shown;
  } cases[] = {
      {u"plain", u"plain"},
      {u"A && B", u"A & B"},
      {u"&P/&N", u"3/7"},
      {u"&A - &F", u"Sheet1 - Book.xlsx"},
      {u"&\"Arial,Bold\"&14&KFF0000SECRET&B&I", u"SECRET"},
      {u"&L&CMid&R", u"Mid"},
      {u"trailing &", u"trailing "},
  };
  // Called with page 3 of 7: &P and &N give the numbers, &A the sheet name, &F the file name;
  // font, size, colour, bold, italic and section codes vanish, && gives one &, and a lone trailing
  // & is dropped.
  for (auto& c : cases)
    EXPECT_EQ(RenderHeaderCodes(c.code, 3, 7, u"Sheet1", u"Book.xlsx"), c.shown) << TextToUtf8(c.code);
}
