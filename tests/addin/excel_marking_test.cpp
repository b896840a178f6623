// Excel marking: the marking text in the worksheets' centre headers and footers, the record
// in the workbook's custom property, and the Excel events (new workbook, new sheet, before
// print and save) on the in-memory Excel host.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "addin/document_stores.h"
#include "addin_fixture.h"
#include "office/excel/excel_host.h"
#include "office/excel/workbook_format.h"
#include "office/ooxml_test_support.h"

namespace {

using addintest::Record;
using ui::MsgButton;
using ui::MsgButtons;
using ui::MsgKind;
using os::Text;
namespace excel = office::excel;

const Text kTooLong = u"ERROR: The Excel classification cannot exceed 250 characters.\r(change the classification)";
const Text kPrintRefused = u"ERROR: Document has not been classified.\r(classify the document and print afterwards)";
const Text kSaveRefused = u"ERROR: Document has not been classified.\r(classify the document and save afterwards)";
const Text kEditingTip = u"Finalise editing cell (press return) - then add classification";
const Text kName = u"xTestMarking";  // the fixture configuration's marking name

class ExcelMarking : public addintest::DocumentHostFixture {
 protected:
  // readsFiles: Excel opens and saves workbook files (otherwise workbooks stay in memory).
  explicit ExcelMarking(bool readsFiles = false)
      : DocumentHostFixture(u"rtSentravaleExcel"), app(&ui, nullptr, readsFiles ? &format : nullptr) {}
  void Connect() override { framework->ConnectExcel(module, app); }
  // Connects to Excel and runs the start-up step; both header and footer are written.
  void Start() {
    ConnectAndStart();
    module.State().config.excelAddToHeader = true;
    module.State().config.excelAddToFooter = true;
  }
  excel::Workbook& Book() { return app.ActiveWorkbook(); }
  Text Stored() { return addin::GetExcelDocProperty(&app, kName); }
  const excel::PageSetup& Setup(int worksheet) { return Book().Worksheets().Item(worksheet).PageSetup(); }
  // The marking text the dialog composes for a record (as Excel).
  Text TextOf(const Text& record) {
    Text saved = module.State().currentMarkingStr, savedRecord = module.State().currentXMarkingStr;
    Text t = module.State().BuildMarkingFromXJSON(record);
    module.State().currentMarkingStr = saved;
    module.State().currentXMarkingStr = savedRecord;
    return t;
  }

  office::ooxml::WorkbookFormat format;
  excel::Application app;
};

// Excel reading its workbooks from files.
class ExcelMarkingOfFiles : public ExcelMarking {
 protected:
  ExcelMarkingOfFiles() : ExcelMarking(true) {}
  // Opens a workbook file of `worksheets` worksheets whose headers and footers hold the left
  // and right sections given (the centre ones empty), as a workbook typed by hand would.
  excel::Workbook& OpenWithSections(int worksheets, const Text& left, const Text& right) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // Excel's section codes ("&&" for an ampersand), then XML's escapes.
    auto section = [](const char* code, const Text& text) {
      if (text.empty()) return std::string();
      std::string out = code;
      for (char c : os::TextToUtf8(text)) out += c == '&' ? std::string("&&") : std::string(1, c);
      return out;
    };
    std::string sections;
    for (char c : section("&L", left) + section("&R", right))
      sections += c == '&' ? std::string("&amp;") : c == '<' ? std::string("&lt;") : std::string(1, c);
    std::string types, sheets, rels;
    std::map<std::string, std::string> parts;
    for (int i = 1; i <= worksheets; ++i) {
      const std::string n = std::to_string(i);
      types += "<Override PartName=\"/xl/worksheets/sheet" + n +
               ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
      sheets += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
      rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
      parts["xl/worksheets/sheet" + n + ".xml"] =
          head + "<worksheet xmlns=\"" + main + "\"><sheetData/><headerFooter><oddHeader>" + sections +
          "</oddHeader><oddFooter>" + sections + "</oddFooter></headerFooter></worksheet>";
    }
    parts["[Content_Types].xml"] =
        head + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
               "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>" +
        types + "</Types>";
    parts["_rels/.rels"] = head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                  "<Relationship Id=\"rId1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    parts["xl/workbook.xml"] =
        head + "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><sheets>" + sheets + "</sheets></workbook>";
    parts["xl/_rels/workbook.xml.rels"] =
        head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels + "</Relationships>";
    const auto file = dir / ("sections" + std::to_string(++opened_) + ".xlsx");
    dochosts_test::ZipParts(file, parts);
    return app.Workbooks().Open(os::TextFromPath(file));
  }

 private:
  int opened_ = 0;
};

TEST_F(ExcelMarking, NewWorkbookGetsTheDefaultMarking) {
  Start();
  app.Workbooks().Add();
  const Text expected = Record("R", "\"a1\"", "Excel");
  EXPECT_EQ(Stored(), expected);
  EXPECT_EQ(module.State().currentXMarkingStr, expected);
  EXPECT_EQ(module.State().config.classificationFormat.app, u"Excel");
  EXPECT_NE(Setup(1).CenterHeader().find(u"RESTRICTED"), Text::npos);
  EXPECT_EQ(Setup(1).CenterHeader(), TextOf(expected));
  EXPECT_EQ(Setup(1).CenterFooter(), Setup(1).CenterHeader());
  // Plain text: no line feeds; left and right parts untouched.
  EXPECT_EQ(Setup(1).CenterHeader().find(u'\n'), Text::npos);
  EXPECT_EQ(Setup(1).LeftHeader(), u"");
  EXPECT_EQ(Setup(1).RightFooter(), u"");
}

TEST_F(ExcelMarking, NothingBeforeTheConfigurationIsLoaded) {
  ServeSignedConfig(marking::testing::FixtureConfigJson());
  framework->ConnectExcel(module, app);
  app.Workbooks().Add();  // no error box, no marking
  EXPECT_EQ(Stored(), u"");
  EXPECT_EQ(Setup(1).CenterFooter(), u"");
}

TEST_F(ExcelMarking, WorksheetsAsConfiguredChartSheetsUntouched) {
  Start();
  struct Case {
    bool header, footer;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.header) + std::to_string(c.footer));
    framework->Disconnect();
    excel::Workbook& wb = app.Workbooks().Add();  // not connected: no event
    wb.AppendSheet(excel::SheetType::Worksheet, u"Two");
    wb.AppendSheet(excel::SheetType::Chart, u"Chart1");
    wb.AppendSheet(excel::SheetType::Worksheet, u"Three");
    framework->ConnectExcel(module, app);
    clock.Advance(addin::kTimerLoadConfigMs);
    module.State().config.excelAddToHeader = c.header;
    module.State().config.excelAddToFooter = c.footer;

    ASSERT_TRUE(QuickSelect(2));  // SECRET REL ALPHA
    const Text record = Record("S", "\"a1\"", "Excel");
    const Text text = TextOf(record);
    ASSERT_NE(text.find(u"SECRET"), Text::npos);
    // Settings off still store the record.
    EXPECT_EQ(Stored(), record);
    ASSERT_EQ(wb.Worksheets().Count(), 3);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(Setup(i).CenterHeader(), c.header ? text : Text());
      EXPECT_EQ(Setup(i).CenterFooter(), c.footer ? text : Text());
    }
    const excel::PageSetup& chart = wb.Charts().Item(1).PageSetup();
    EXPECT_EQ(chart.CenterHeader(), u"");
    EXPECT_EQ(chart.CenterFooter(), u"");
  }
}

TEST_F(ExcelMarking, LengthLimitAndAmpersands) {
  Start();
  app.Workbooks().Add();
  const Text before = Stored();
  const Text beforeText = Setup(1).CenterHeader();

  // 251 characters: the error box, nothing changes.
  module.State().currentMarkingStr = Text(251, u'x');
  module.State().currentXMarkingStr = Record("S", "", "Excel");
  ui.ExpectMessage(kTooLong, MsgKind::Error, MsgButtons::OK, MsgButton::OK);
  module.Excel().AddMarker2Excel();
  ui.VerifyAllAnswered();
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(Setup(1).CenterHeader(), beforeText);

  // 250 characters are written as they are.
  module.State().currentMarkingStr = Text(250, u'y');
  module.Excel().AddMarker2Excel();
  EXPECT_EQ(Setup(1).CenterHeader(), Text(250, u'y'));
  EXPECT_EQ(Stored(), Record("S", "", "Excel"));

  // An ampersand prints as itself: it is written as Excel's "&&".
  module.State().currentMarkingStr = u"R&D ONLY & FRIENDS";
  module.Excel().AddMarker2Excel();
  EXPECT_EQ(Setup(1).CenterFooter(), u"R&&D ONLY && FRIENDS");
  EXPECT_EQ(excel::RenderHeaderCodes(Setup(1).CenterFooter(), 1, 1, u"Sheet1", u"Book1"), u"R&D ONLY & FRIENDS");
}

TEST_F(ExcelMarkingOfFiles, HeaderAndFooterStringsStayWithinExcelsLength) {
  Start();
  // The whole string: "&L" left "&C" centre "&R" right.
  auto joined = [](const Text& l, const Text& c, const Text& r) {
    return (l.empty() ? 0 : 2 + l.size()) + (c.empty() ? 0 : 2 + c.size()) + (r.empty() ? 0 : 2 + r.size());
  };
  struct Case {
    const char* what;
    Text left, right, marking, centre;  // centre: what the marking may write
  } cases[] = {
      {"no sections of its own", u"", u"", Text(250, u'm'), Text(250, u'm')},
      {"a left section", Text(10, u'l'), u"", Text(250, u'm'), Text(241, u'm')},
      {"both sections", Text(100, u'l'), Text(100, u'r'), Text(250, u'm'), Text(49, u'm')},
      {"ampersands doubled", u"", u"", Text(250, u'&'), Text(252, u'&')},
      {"a doubled ampersand at the cut", Text(7, u'l'), u"", u"a" + Text(249, u'&'), u"a" + Text(242, u'&')},
      {"a surrogate pair at the cut", Text(100, u'l'), Text(100, u'r'), Text(48, u'm') + u"🔒xx", Text(48, u'm')},
      {"sections that fill it", Text(125, u'l'), Text(125, u'r'), u"SECRET", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    excel::Workbook& wb = OpenWithSections(2, c.left, c.right);
    module.State().currentXMarkingStr = Record("S", "", "Excel");
    module.State().currentMarkingStr = c.marking;
    module.Excel().AddMarker2Excel();
    for (int i = 1; i <= 2; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Setup(i).CenterHeader(), c.centre);
      EXPECT_EQ(Setup(i).CenterFooter(), c.centre);
      EXPECT_EQ(Setup(i).LeftHeader(), c.left);
      EXPECT_EQ(Setup(i).RightFooter(), c.right);
      EXPECT_LE(joined(Setup(i).LeftHeader(), Setup(i).CenterHeader(), Setup(i).RightHeader()), 255u);
    }
    // A centre changed by hand, then a new sheet: written again, in the room the sections
    // leave.
    wb.Worksheets().Item(2).PageSetup().SetCenterFooter(u"");
    wb.Worksheets().Add();
    EXPECT_EQ(Setup(2).CenterFooter(), Setup(1).CenterFooter());
    EXPECT_LE(joined(Setup(2).LeftFooter(), Setup(2).CenterFooter(), Setup(2).RightFooter()), 255u);
  }
}

TEST_F(ExcelMarking, MacroAndDialogSheetsAreNotMarked) {
  Start();
  framework->Disconnect();
  excel::Workbook& wb = app.Workbooks().Add();
  wb.AppendSheet(excel::SheetType::Excel4MacroSheet, u"Macro1");
  wb.AppendSheet(excel::SheetType::DialogSheet, u"Dialog1");
  wb.AppendSheet(excel::SheetType::Worksheet, u"Two");
  framework->ConnectExcel(module, app);
  clock.Advance(addin::kTimerLoadConfigMs);
  module.State().config.excelAddToHeader = true;
  module.State().config.excelAddToFooter = true;
  ASSERT_TRUE(QuickSelect(2));
  ASSERT_EQ(wb.Worksheets().Count(), 2);
  EXPECT_NE(Setup(2).CenterHeader().find(u"SECRET"), Text::npos);
  for (const char16_t* name : {u"Macro1", u"Dialog1"}) {
    EXPECT_EQ(wb.Sheets().Item(Text(name)).PageSetup().CenterHeader(), u"") << os::TextToUtf8(name);
    EXPECT_EQ(wb.Sheets().Item(Text(name)).PageSetup().CenterFooter(), u"");
  }
}

TEST_F(ExcelMarking, CellBeingEditedShowsTheTipAndStoresNothing) {
  Start();
  app.Workbooks().Add();
  const Text before = Stored();
  app.SetCellEditMode(true);
  const int tips = ui.tip.shown;
  ASSERT_TRUE(QuickSelect(2));
  EXPECT_EQ(ui.tip.shown, tips + 1);
  EXPECT_EQ(ui.tip.topic, u"Sentravale");
  EXPECT_NE(ui.tip.memo.find(kEditingTip), Text::npos);
  EXPECT_EQ(Stored(), before);
  // Return pressed: marking again succeeds.
  app.SetCellEditMode(false);
  ASSERT_TRUE(QuickSelect(2));
  EXPECT_EQ(Stored(), Record("S", "\"a1\"", "Excel"));
  EXPECT_EQ(Setup(1).CenterHeader(), TextOf(Stored()));
}

TEST_F(ExcelMarking, SaveAndPrintRewriteFromTheStoredRecord) {
  Start();
  excel::Workbook& wb = app.Workbooks().Add();
  // The headers show another marking than the stored record names.
  addin::SetExcelDocProperty(&app, kName, Record("U", "", "Excel"));
  wb.Worksheets().Item(1).PageSetup().SetCenterHeader(u"tampered");
  wb.SaveAs(os::TextFromPath(dir / "book.xlsx"));
  EXPECT_EQ(Setup(1).CenterHeader(), TextOf(Record("U", "", "Excel")));
  EXPECT_EQ(Setup(1).CenterFooter(), Setup(1).CenterHeader());
  EXPECT_EQ(Stored(), Record("U", "", "Excel"));  // the record is not rewritten
  EXPECT_NE(wb.Path(), u"");

  wb.Worksheets().Item(1).PageSetup().SetCenterFooter(u"tampered");
  EXPECT_TRUE(wb.PrintOut());
  EXPECT_EQ(Setup(1).CenterFooter(), Setup(1).CenterHeader());
}

TEST_F(ExcelMarking, EnforcementRefusesAnUnclassifiedWorkbook) {
  // A workbook that existed before the add-in connected carries no record.
  excel::Workbook& wb = app.Workbooks().Add();
  Start();
  ASSERT_TRUE(module.State().config.excelEnforceMarking);

  ui.ExpectMessage(kPrintRefused, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  EXPECT_FALSE(wb.PrintOut());
  ui.ExpectMessage(kSaveRefused, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  wb.SaveAs(os::TextFromPath(dir / "refused.xlsx"));
  ui.VerifyAllAnswered();
  EXPECT_EQ(wb.Path(), u"");

  // A record naming a classification no longer configured counts as none.
  addin::SetExcelDocProperty(&app, kName, Record("GONE", "", "Excel"));
  ui.ExpectMessage(kPrintRefused, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  EXPECT_FALSE(wb.PrintOut());
  ui.VerifyAllAnswered();

  // Enforcement off: printed, and nothing is written or stored.
  module.State().config.excelEnforceMarking = false;
  addin::SetExcelDocProperty(&app, kName, u"");
  EXPECT_TRUE(wb.PrintOut());
  EXPECT_EQ(Setup(1).CenterHeader(), u"");
  EXPECT_EQ(Setup(1).CenterFooter(), u"");
  EXPECT_EQ(Stored(), u"");

  // Classified, the enforced print and save go through.
  module.State().config.excelEnforceMarking = true;
  ASSERT_TRUE(QuickSelect(1));
  EXPECT_TRUE(wb.PrintOut());
  wb.SaveAs(os::TextFromPath(dir / "classified.xlsx"));
  EXPECT_NE(wb.Path(), u"");
}

TEST_F(ExcelMarking, CancelIsClearedWhenNotEnforced) {
  Start();
  excel::Workbook& wb = app.Workbooks().Add();
  module.State().config.excelEnforceMarking = false;
  bool cancel = true;  // another add-in cancelled
  module.adxExcelAppEvents1WorkbookBeforePrint(wb, cancel);
  EXPECT_FALSE(cancel);
  cancel = true;
  module.adxExcelAppEvents1WorkbookBeforeSave(wb, false, cancel);
  EXPECT_FALSE(cancel);
}

TEST_F(ExcelMarking, NewSheetKeepsTheWorkbooksMarking) {
  Start();
  excel::Workbook& wb = app.Workbooks().Add();
  ASSERT_TRUE(QuickSelect(2));
  const Text secret = Record("S", "\"a1\"", "Excel");
  ASSERT_EQ(Stored(), secret);
  wb.Worksheets().Add();
  ASSERT_EQ(wb.Worksheets().Count(), 2);
  EXPECT_EQ(Stored(), secret);
  EXPECT_EQ(Setup(2).CenterHeader(), TextOf(secret));
  EXPECT_EQ(Setup(1).CenterHeader(), TextOf(secret));

  // Without a stored record the new sheet brings the default to every worksheet.
  addin::SetExcelDocProperty(&app, kName, u"");
  wb.Worksheets().Add();
  const Text def = Record("R", "\"a1\"", "Excel");
  EXPECT_EQ(Stored(), def);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(Setup(i).CenterFooter(), TextOf(def));
}

// Every new sheet writes the stored marking into every worksheet again, not only into the new
// one: texts changed by hand since, a record changed behind the add-in, and sheets added while
// another workbook was active are all brought back.
TEST_F(ExcelMarking, NewSheetWritesEveryWorksheetAgain) {
  Start();
  excel::Workbook& wb = app.Workbooks().Add();
  ASSERT_TRUE(QuickSelect(2));
  const Text secret = Record("S", "\"a1\"", "Excel");
  for (int i = 0; i < 3; ++i) wb.Worksheets().Add();
  ASSERT_EQ(wb.Worksheets().Count(), 4);
  auto expectAll = [&](const Text& header, const Text& footer, int upTo = 0) {
    for (int i = 1; i <= (upTo ? upTo : wb.Worksheets().Count()); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(wb.Worksheets().Item(i).PageSetup().CenterHeader(), header);
      EXPECT_EQ(wb.Worksheets().Item(i).PageSetup().CenterFooter(), footer);
    }
  };
  expectAll(TextOf(secret), TextOf(secret));

  // Changed by hand, then a sheet is added.
  wb.Worksheets().Item(3).PageSetup().SetCenterHeader(u"typed by hand");
  wb.Worksheets().Item(1).PageSetup().SetCenterFooter(u"");
  wb.Worksheets().Add();
  EXPECT_EQ(wb.Worksheets().Item(3).PageSetup().CenterHeader(), TextOf(secret));
  EXPECT_EQ(wb.Worksheets().Item(1).PageSetup().CenterFooter(), TextOf(secret));
  EXPECT_EQ(wb.Worksheets().Item(5).PageSetup().CenterHeader(), TextOf(secret));
  wb.Charts().Add();  // a chart sheet raises the event too
  expectAll(TextOf(secret), TextOf(secret));
  EXPECT_EQ(wb.Charts().Item(1).PageSetup().CenterHeader(), u"");

  // The record changed behind the add-in: the next sheet brings its text to every worksheet.
  const Text unclassified = Record("U", "", "Excel");
  addin::SetExcelDocProperty(&app, kName, unclassified);
  wb.Worksheets().Add();
  expectAll(TextOf(unclassified), TextOf(unclassified));

  // Footers switched off: only headers are written; switched on again, footers follow.
  module.State().config.excelAddToFooter = false;
  addin::SetExcelDocProperty(&app, kName, secret);
  wb.Worksheets().Add();
  expectAll(TextOf(secret), TextOf(unclassified), 6);
  EXPECT_EQ(wb.Worksheets().Item(7).PageSetup().CenterHeader(), TextOf(secret));
  EXPECT_EQ(wb.Worksheets().Item(7).PageSetup().CenterFooter(), u"");
  module.State().config.excelAddToFooter = true;
  wb.Worksheets().Add();
  expectAll(TextOf(secret), TextOf(secret));

  // Another workbook active: adding to either marks the active one; the first catches up with
  // its own new sheet and its hand-typed text when a sheet is next added to it while active.
  excel::Workbook& other = app.Workbooks().Add();
  const Text def = Record("R", "\"a1\"", "Excel");
  wb.Worksheets().Add();  // the event works on the active workbook, "other"
  wb.Worksheets().Item(1).PageSetup().SetCenterHeader(u"typed by hand");
  EXPECT_EQ(wb.Worksheets().Item(9).PageSetup().CenterHeader(), u"");
  other.Worksheets().Add();
  EXPECT_EQ(other.Worksheets().Item(2).PageSetup().CenterHeader(), TextOf(def));
  EXPECT_EQ(wb.Worksheets().Item(1).PageSetup().CenterHeader(), u"typed by hand");
  wb.Activate();
  wb.Worksheets().Add();
  ASSERT_EQ(wb.Worksheets().Count(), 10);
  expectAll(TextOf(secret), TextOf(secret));

  // Nothing to change: the marking is still written, so a cell being edited is still refused
  // and the workbook counts as changed.
  wb.SaveAs(os::TextFromPath(dir / "book.xlsx"));
  ASSERT_TRUE(wb.Saved());
  EXPECT_TRUE(module.Excel().verifyMarkerInSheet());
  EXPECT_FALSE(wb.Saved());
  app.SetCellEditMode(true);
  EXPECT_THROW(module.Excel().VerifyExcelMarker(), os::PlatformError);
  app.SetCellEditMode(false);
  expectAll(TextOf(secret), TextOf(secret));
}

// Whatever was done to a workbook between passes, it ends as the same steps end on a workbook
// that is written whole every time (another workbook was marked in between).
TEST_F(ExcelMarkingOfFiles, PassesEndAsPassesOverEveryWorksheet) {
  Start();
  // Left and right sections from the files leave the centre less room on the first sheets.
  excel::Workbook& a = OpenWithSections(3, Text(120, u'l'), Text(30, u'r'));
  excel::Workbook& b = OpenWithSections(3, Text(120, u'l'), Text(30, u'r'));
  excel::Workbook& between = app.Workbooks().Add();
  const Text records[] = {Record("S", "\"a1\"", "Excel"), Record("U", "", "Excel"), Record("S", "\"b1\"", "Excel"), u""};
  const Text texts[] = {u"", u"hand", u"R&&D", Text(120, u'c'), Text(250, u'w')};
  void (excel::PageSetup::*setters[])(const Text&) = {&excel::PageSetup::SetCenterHeader,
                                                      &excel::PageSetup::SetCenterFooter};
  using Snapshot = std::vector<Text>;  // the six texts of every worksheet
  auto snapshot = [](excel::Workbook& wb) {
    Snapshot all;
    for (int i = 1; i <= wb.Worksheets().Count(); ++i) {
      const excel::PageSetup& ps = wb.Worksheets().Item(i).PageSetup();
      for (const Text* t : {&ps.LeftHeader(), &ps.CenterHeader(), &ps.RightHeader(), &ps.LeftFooter(),
                            &ps.CenterFooter(), &ps.RightFooter()})
        all.push_back(*t);
    }
    return all;
  };
  std::vector<Snapshot> steps;
  for (excel::Workbook* wb : {&a, &b}) {
    const bool wholeEveryTime = wb == &b;
    module.State().config.excelAddToHeader = module.State().config.excelAddToFooter = true;
    std::mt19937 random(29);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 400; ++step) {
      SCOPED_TRACE(step);
      const int op = pick(9);
      const int sheet = pick(1 << 20), text = pick(5), section = pick(2), record = pick(4), select = 1 + pick(2);
      const bool header = pick(2) == 1;
      if (wholeEveryTime) {
        between.Activate();
        ASSERT_TRUE(module.Excel().verifyMarkerInSheet());
      }
      wb->Activate();
      excel::PageSetup& ps = wb->Worksheets().Item(1 + sheet % wb->Worksheets().Count()).PageSetup();
      switch (op) {
        case 0: case 1: case 2: wb->Worksheets().Add(); break;
        case 3: (ps.*setters[section])(texts[text]); break;
        case 4: addin::SetExcelDocProperty(&app, kName, records[record]); break;
        case 5: {
          bool& setting = header ? module.State().config.excelAddToHeader : module.State().config.excelAddToFooter;
          setting = !setting;
          break;
        }
        case 6: wb->Charts().Add(); break;
        case 7: module.Excel().verifyMarkerInSheet(); break;
        case 8: ASSERT_TRUE(QuickSelect(select)); break;
        default: break;
      }
      if (!wholeEveryTime) {
        steps.push_back(snapshot(*wb));
      } else {
        ASSERT_EQ(snapshot(*wb), steps[static_cast<size_t>(step)]);
      }
    }
  }
  EXPECT_GT(a.Worksheets().Count(), 100);
}

TEST_F(ExcelMarking, VerifyMarkerInSheet) {
  Start();
  excel::Workbook& wb = app.Workbooks().Add();
  addin::SetExcelDocProperty(&app, kName, u"");
  wb.Worksheets().Item(1).PageSetup().SetCenterHeader(u"as it was");
  EXPECT_FALSE(module.Excel().verifyMarkerInSheet());
  EXPECT_EQ(Setup(1).CenterHeader(), u"as it was");
  addin::SetExcelDocProperty(&app, kName, Record("GONE", "", "Excel"));
  EXPECT_FALSE(module.Excel().verifyMarkerInSheet());
  EXPECT_EQ(Setup(1).CenterHeader(), u"as it was");

  const Text record = Record("S", "\"b1\"", "Excel");
  addin::SetExcelDocProperty(&app, kName, record);
  EXPECT_TRUE(module.Excel().verifyMarkerInSheet());
  EXPECT_EQ(Setup(1).CenterHeader(), TextOf(record));
  EXPECT_EQ(module.State().currentXMarkingStr, record);
  EXPECT_NE(module.State().currentMarkingStr.find(u"BRAVO"), Text::npos);

  // A cell being edited: the error reaches the caller (the export reports it).
  app.SetCellEditMode(true);
  EXPECT_THROW(module.Excel().VerifyExcelMarker(), os::PlatformError);
  app.SetCellEditMode(false);
}

TEST_F(ExcelMarking, ClassificationDialogAppliesTheChoice) {
  Start();
  app.Workbooks().Add();
  ui.ExpectForm(u"RelForm", [](ui::IModalForm& f) {
    auto& form = dynamic_cast<marking::TRelForm&>(f);
    EXPECT_EQ(form.rgClassifications.ItemIndex(), 1);  // the stored default
    form.rgClassifications.SetItemIndex(2);
    form.btnInsertClick();
    return ui::ModalResult::OK;
  });
  ASSERT_TRUE(framework->ClickRibbon(u"rtSentravaleExcel.classify"));
  ui.VerifyAllAnswered();
  EXPECT_NE(Stored().find(u"\"x-class\": \"S\""), Text::npos);
  EXPECT_EQ(Setup(1).CenterFooter(), module.State().currentMarkingStr);
  EXPECT_NE(module.State().currentMarkingStr.find(u"SECRET"), Text::npos);
}

// A workbook whose 12,000 cells all show one 1 MB shared string cannot be taken in. Marking it
// says so in the error box; it is not taken for a cell being edited (whose tip would send the
// user to press return, which changes nothing).
TEST_F(ExcelMarkingOfFiles, AWorkbookTooLargeToTakeInIsReportedNotTakenForACellBeingEdited) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::string sheet = head + "<worksheet xmlns=\"" + main + "\"><sheetData>";
  for (int r = 1; r <= 12000; ++r)
    sheet += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>0</v></c></row>";
  sheet += "</sheetData></worksheet>";
  const std::map<std::string, std::string> parts = {
      {"[Content_Types].xml",
       head + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
              "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
              "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
              "</Types>"},
      {"_rels/.rels", head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                             "<Relationship Id=\"rId1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", head + "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><sheets>"
                                 "<sheet name=\"Only\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
              "<Relationship Id=\"rId2\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", sheet},
      {"xl/sharedStrings.xml", head + "<sst xmlns=\"" + main + "\"><si><t>" + std::string(1024 * 1024, 'x') + "</t></si></sst>"},
  };
  const auto file = dir / "bomb.xlsx";
  dochosts_test::ZipParts(file, parts);
  ConnectAndStart();
  module.State().config.excelAddToHeader = true;
  app.Workbooks().Open(os::Utf8ToText(file.string()));
  const int tips = ui.tip.shown;
  ui.ExpectErrorBox(u"Sentravale_class error: the add-in has fired an exception.\r\n"
                    u"The workbook is too large: its cells expand to more than 256 MiB of text");
  QuickSelect(2);
  ui.VerifyAllAnswered();
  EXPECT_EQ(ui.tip.shown, tips);
  EXPECT_EQ(addin::GetExcelDocProperty(&app, kName), u"");
}

}  // namespace

