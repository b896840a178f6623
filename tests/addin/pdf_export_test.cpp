#include "addin/pdf_export.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "addin/document_stores.h"
#include "addin/outlook_props.h"
#include "addin/pdf_marking_metadata.h"
#include "addin_fixture.h"
#include "marking/balloon.h"
#include "office/excel/excel_host.h"
#include "office/common/pdf_document.h"
#include "office/common/pdf_exporter.h"
#include "os/platform_error.h"
#include "office/powerpoint/powerpoint_host.h"
#include "office/word/word_host.h"
#include "os/clock.h"

namespace {

using namespace addin;
using addintest::Record;
using ui::ModalResult;
using ui::MsgButton;
using ui::MsgButtons;
using ui::MsgKind;
using os::Text;
using os::TextToUtf8;
namespace fs = std::filesystem;

const Text kName = u"xTestMarking";  // the fixture configuration's marking name

// qpdf's own check of a file: exit status 0 and no warnings.
bool QpdfCheckPasses(const fs::path& file) {
  std::string cmd = "qpdf --check '" + file.string() + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The lines of the PDF's metadata that carry the marking name (any case).
int MarkingLines(const fs::path& pdf) {
  office::pdf::PdfDocument doc;
  doc.LoadFromFile(os::TextFromPath(pdf), u"");
  int n = 0;
  for (const Text& line : SplitMetadataLines(doc.GetXMLMetaData())) {
    size_t eq = line.find(u'=');
    if (eq != Text::npos && os::SameTextIgnoreCase(std::u16string_view(line).substr(0, eq), kName)) ++n;
  }
  return n;
}

// A page layout in a comparable form: pages, and each block's place and lines.
std::string Summary(const office::pdf::FixedDocument& doc) {
  std::string s = std::to_string(doc.pages.size()) + " pages";
  for (const auto& page : doc.pages) {
    s += "\n[page]";
    for (const auto& b : page.blocks) {
      s += "\n" + std::to_string(static_cast<int>(b.left)) + "," + std::to_string(static_cast<int>(b.top)) + ":";
      for (const Text& l : b.lines) s += " " + TextToUtf8(l);
    }
  }
  return s;
}

// The real PDF writer, with the layouts it was given kept, and a switch that makes it fail
// or write a file that is no PDF.
class TeeExporter : public office::pdf::IFixedFormatExporter {
 public:
  enum class Mode { Pdf, Fail, NotAPdf };
  void Export(const office::pdf::FixedDocument& doc, const Text& path) override {
    layouts.push_back(doc);
    paths.push_back(path);
    if (duringExport) duringExport();
    switch (mode) {
      case Mode::Fail: throw os::PlatformError("the printer driver is gone");
      case Mode::NotAPdf: testsupport::WriteFileBytes(os::PathFromText(path), "not a pdf"); return;
      case Mode::Pdf: writer.Export(doc, path); return;
    }
  }
  Mode mode = Mode::Pdf;
  std::function<void()> duringExport;  // runs while the host exports
  std::vector<office::pdf::FixedDocument> layouts;
  std::vector<Text> paths;

 private:
  office::pdf::PdfExporter writer;
};

class PdfExport : public addintest::ModuleFixture {
 protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    fs::create_directories(dir / "docs");
    fs::create_directories(dir / "work");
    ServeSignedConfig(marking::testing::FixtureConfigJson());
  }
  void Start() { clock.Advance(addin::kTimerLoadConfigMs); }
  Text Work(const std::string& leaf) const { return os::TextFromPath(dir / "work" / leaf); }
  // The files of the work folder (no work file may stay behind).
  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir / "work")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Queues the classification dialog, which the person cancels.
  void ExpectDialogCancelled() {
    ui.ExpectForm(u"RelForm", [](ui::IModalForm&) { return ModalResult::Cancel; });
  }
  void ExpectError(const Text& text) { ui.ExpectMessage(text, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort); }

  TeeExporter exporter;
};

// ------------------------------------------------------------------ file names

TEST(PdfFileNames, ReplaceInvalidFileNameChars) {
  struct Case {
    Text in, out;
  } cases[] = {
      {u"RE: Plan 2027/Q1 - done?", u"RE_ Plan 2027_Q1 - done_"},  // blanks and letters stay
      {u"a\"b*c<d>e|f\\g", u"a_b_c_d_e_f_g"},
      {Text(u"tab\there\r\nnul") + Text(1, u'\0') + u"end", u"tab_here__nul_end"},
      {u"", u""},
      {u"Ünïcödé [C] ok.txt", u"Ünïcödé [C] ok.txt"},
      {u"..", u".."},  // a valid leaf when the caller appends ".pdf"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.in));
    Text got = ReplaceInvalidFileNameChars(c.in, u'_');
    EXPECT_EQ(got, c.out);
    EXPECT_EQ(got.size(), c.in.size());
  }
}

TEST(PdfFileNames, PdfBesideTheDocument) {
  struct Case {
    Text folder, name, pdf;
  } cases[] = {
      {u"/home/u/Plans", u"Plan.final.docx", u"/home/u/Plans/Plan.final.pdf"},  // only the last extension
      {u"/home/u/Plans/", u"Book.xlsx", u"/home/u/Plans/Book.pdf"},
      {u"/home/u", u"Notes", u"/home/u/Notes.pdf"},  // no extension: appended
      {u"/home/u.v", u"Deck", u"/home/u.v/Deck.pdf"},   // a dot in the folder is no extension
      {u"/", u"x.pptx", u"/x.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.folder + u" " + c.name));
    EXPECT_EQ(PdfFileNameFor(c.folder, c.name), c.pdf);
    Text full = c.folder.back() == u'/' ? c.folder + c.name : c.folder + u"/" + c.name;
    EXPECT_EQ(PdfFileNameForFullName(full), c.pdf);
  }
  // A name that is no plain file name, or no folder: no PDF anywhere else.
  // Nor over the document itself.
  for (const Text& bad : {Text(u"../x.docx"), Text(u"a/b.docx"), Text(u".."), Text(u""), Text(u"scan.pdf")})
    EXPECT_THROW(PdfFileNameFor(u"/home/u", bad), os::PlatformError) << TextToUtf8(bad);
  EXPECT_THROW(PdfFileNameFor(u"", u"x.docx"), os::PlatformError);
  EXPECT_THROW(PdfFileNameForFullName(u"x.docx"), os::PlatformError);
}

// ------------------------------------------------------------------ the export step

// The step every export runs, on its own: the record goes into the PDF put in place, the
// tip names that PDF, and errors of the PDF toolkit reach the caller with no PDF changed.
TEST(PdfExportStep, WritesTheRecordShowsTheTipAndLetsToolkitErrorsThrough) {
  testsupport::TempDir dir;
  os::ManualClock clock;
  testsupport::TestUi ui;
  marking::TBalloon balloon(clock, ui);
  marking::Balloon = &balloon;
  struct ResetBalloon {
    ~ResetBalloon() { marking::Balloon = nullptr; }
  } resetBalloon;
  const fs::path pdf = dir / "plan.pdf";
  const Text pdfText = os::TextFromPath(pdf);
  const Text record = Record("S", "\"a1\"", "Word");
  office::pdf::FixedDocument layout;
  layout.pages.resize(1);
  auto writePdf = [&layout](const Text& file) { office::pdf::PdfExporter().Export(layout, file); };
  auto files = [&dir] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
    return out;
  };

  ExportPdfWithMarking(pdfText, writePdf, kName, [&] { return record; });
  EXPECT_EQ(GetPDFMetadataValue(kName, pdfText), record);
  EXPECT_TRUE(QpdfCheckPasses(pdf));
  EXPECT_EQ(ui.tip.topic, u"Sentravale");
  EXPECT_EQ(ui.tip.memo, u"1) PDF document created: " + pdfText);

  const std::string before = testsupport::ReadFileBytes(pdf);
  struct Case {
    const char* what;
    std::function<void(const Text&)> exportTo;
    const char* error;  // nullptr: any error of the toolkit
  } cases[] = {
      {"the export writes nothing", [](const Text&) {}, "File Not Found"},
      {"the export writes no PDF",
       [](const Text& file) { testsupport::WriteFileBytes(os::PathFromText(file), "hello"); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ExportPdfWithMarking(pdfText, c.exportTo, kName, [&] { return record; });
      ADD_FAILURE() << "no error";
    } catch (const os::PlatformError& e) {
      if (c.error) {
        EXPECT_STREQ(e.what(), c.error);
      }
    }
    EXPECT_EQ(testsupport::ReadFileBytes(pdf), before);
    EXPECT_EQ(files(), std::vector<std::string>{"plan.pdf"});
  }
  EXPECT_EQ(ui.tip.shown, 1);

  // Without a tip window the step still writes.
  marking::Balloon = nullptr;
  ExportPdfWithMarking(pdfText, writePdf, kName, [] { return Text(u"{}"); });
  EXPECT_EQ(GetPDFMetadataValue(kName, pdfText), u"{}");
  EXPECT_EQ(ui.tip.shown, 1);
}

// ------------------------------------------------------------------ Word

class WordPdfExport : public PdfExport {
 protected:
  void SetUp() override {
    PdfExport::SetUp();
    framework->ConnectWord(module, word);
    Start();
  }
  office::word::Document& SavedDocument(const std::string& leaf) {
    auto& doc = word.Documents().Add();
    doc.Sections().Item(1).Range().SetText(u"The plan.");
    doc.SaveAs2(Work(leaf));  // without a file format: named, kept in memory
    return doc;
  }
  office::word::Application word{&ui, &exporter};
};

TEST_F(WordPdfExport, ExportsBesideTheDocumentWithTheStoredRecordOnce) {
  SavedDocument("Plan.final.docx");
  const Text record = Record("S", "\"a1\"", "Word");
  SetWordDocVariable(&word, kName, record);
  const fs::path pdf = dir / "work" / "Plan.final.pdf";

  ASSERT_TRUE(framework->ClickRibbon(u"rtSentravaleWord.pdfExport"));
  ui.VerifyAllAnswered();
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(GetPDFMetadataValue(kName, os::TextFromPath(pdf)), record);
  EXPECT_EQ(MarkingLines(pdf), 1);
  EXPECT_TRUE(QpdfCheckPasses(pdf));
  EXPECT_EQ(ui.tip.topic, u"Sentravale");
  EXPECT_NE(ui.tip.memo.find(u"PDF document created: " + os::TextFromPath(pdf)), Text::npos)
      << TextToUtf8(ui.tip.memo);
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{"Plan.final.pdf"});
  // The document was laid out with its text, into a work file whose name still ends in
  // ".pdf" (hosts add that extension to a name without it).
  ASSERT_EQ(exporter.layouts.size(), 1u);
  EXPECT_NE(exporter.paths[0], os::TextFromPath(pdf));
  EXPECT_EQ(os::PathFromText(exporter.paths[0]).extension(), ".pdf");
  EXPECT_NE(Summary(exporter.layouts[0]).find("The plan."), std::string::npos);

  // Again, with another record: the PDF is rewritten and holds a single line, the new one.
  const Text higher = Record("S", "\"a1\", \"b1\"", "Word");
  SetWordDocVariable(&word, kName, higher);
  ASSERT_TRUE(framework->ClickRibbon(u"rtSentravaleWord.pdfExport"));
  EXPECT_EQ(GetPDFMetadataValue(kName, os::TextFromPath(pdf)), higher);
  EXPECT_EQ(MarkingLines(pdf), 1);
  EXPECT_TRUE(QpdfCheckPasses(pdf));
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{"Plan.final.pdf"});
}

// Files of the user beside the PDF that look like numbered exports stay; only work files
// of the export's own form, left by a process that has ended, are swept.
TEST_F(WordPdfExport, ExportRemovesOnlyItsOwnStaleWorkFiles) {
  SavedDocument("m.docx");
  SetWordDocVariable(&word, kName, Record("R", "", "Word"));
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string dead = std::to_string(ended);
  const std::vector<std::string> users = {"m.pdf.2023.pdf", "m.pdf.88888.pdf", "m.pdf." + dead + ".pdf",
                                          "m.pdf.sv" + dead + "-1a.tmp"};
  for (const std::string& n : users) testsupport::WriteFileBytes(dir / "work" / n, "the user's own");
  const std::string stale = "m.pdf.~sentravale-work-" + dead + "-0123456789abcdef.pdf";
  testsupport::WriteFileBytes(dir / "work" / stale, "a killed export");
  ASSERT_TRUE(framework->ClickRibbon(u"rtSentravaleWord.pdfExport"));
  ui.VerifyAllAnswered();
  std::vector<std::string> expected = users;
  expected.push_back("m.pdf");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(WorkFiles(), expected);
  for (const std::string& n : users) EXPECT_EQ(testsupport::ReadFileBytes(dir / "work" / n), "the user's own") << n;
}

TEST_F(WordPdfExport, UnclassifiedDocumentOpensTheDialogAndWritesNoPdf) {
  SavedDocument("Plan.docx");
  for (const Text& stored : {Text(), Record("GONE")}) {  // none, or a classification no longer configured
    SCOPED_TRACE(TextToUtf8(stored));
    SetWordDocVariable(&word, kName, stored);  // a new document has the default marking
    ExpectError(kPdfWordNotClassified);
    ExpectDialogCancelled();
    ASSERT_TRUE(framework->ClickRibbon(u"rtSentravaleWord.pdfExport"));
    ui.VerifyAllAnswered();
    EXPECT_TRUE(WorkFiles().empty());
    EXPECT_TRUE(exporter.layouts.empty());
  }
}

TEST_F(WordPdfExport, NeverSavedDocumentIsNotExported) {
  word.Documents().Add();
  SetWordDocVariable(&word, kName, Record("R", "", "Word"));
  ui.ExpectFileName(u"Save As", std::nullopt);  // Word's own dialog for a new document: cancelled
  ExpectError(kPdfDocumentNotSaved);
  ASSERT_TRUE(framework->ClickRibbon(u"rtSentravaleWord.pdfExport"));
  ui.VerifyAllAnswered();
  EXPECT_TRUE(exporter.layouts.empty());
}

TEST_F(WordPdfExport, FailedExportOrMetadataLeavesNoUnmarkedPdf) {
  SavedDocument("Plan.docx");
  const fs::path pdf = dir / "work" / "Plan.pdf";
  testsupport::WriteFileBytes(pdf, "an older export");
  SetWordDocVariable(&word, kName, Record("R", "", "Word"));
  for (TeeExporter::Mode mode : {TeeExporter::Mode::Fail, TeeExporter::Mode::NotAPdf}) {
    exporter.mode = mode;
    ui::Expectation box;
    box.kind = ui::PromptKind::ErrorBox;
    ui.Expect(box);
    ASSERT_TRUE(framework->ClickRibbon(u"rtSentravaleWord.pdfExport"));
    ui.VerifyAllAnswered();
    // The older file is untouched and no work file stays behind.
    EXPECT_EQ(testsupport::ReadFileBytes(pdf), "an older export");
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"Plan.pdf"}));
  }

  // The record gone by the time it is read again for the metadata: an error, not a PDF
  // without its marking line.
  exporter.mode = TeeExporter::Mode::Pdf;
  exporter.duringExport = [this] { SetWordDocVariable(&word, kName, u""); };
  ui::Expectation box;
  box.kind = ui::PromptKind::ErrorBox;
  ui.Expect(box);
  ASSERT_TRUE(framework->ClickRibbon(u"rtSentravaleWord.pdfExport"));
  ui.VerifyAllAnswered();
  EXPECT_EQ(testsupport::ReadFileBytes(pdf), "an older export");
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"Plan.pdf"}));
}

TEST_F(WordPdfExport, RecordReadsBackExactlyAndNeverAddsALine) {
  SavedDocument("Odd.docx");
  const fs::path pdf = dir / "work" / "Odd.pdf";
  const Text plain = Record("S", "\"a1\"", "Word");
  const Text tricky = os::T(
      R"({"type": "Normal", "x-class": "S", "x-rel": ["a1"], "app": "Word", "note": "say \"hi\" = a=b Über 機密 🔒"})");
  struct Case {
    Text stored, readBack;
  } cases[] = {
      {tricky, tricky},  // "=", quotes, non-ASCII and a character beyond the BMP
      // A record that tries to start lines of its own: one line, the breaks as blanks.
      {plain + u"\r\nxTestMarking={\"x-class\": \"U\"}\rxOther=1",
       plain + u"  xTestMarking={\"x-class\": \"U\"} xOther=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.stored));
    SetWordDocVariable(&word, kName, c.stored);
    ASSERT_TRUE(framework->ClickRibbon(u"rtSentravaleWord.pdfExport"));
    ui.VerifyAllAnswered();
    EXPECT_EQ(GetPDFMetadataValue(kName, os::TextFromPath(pdf)), c.readBack);
    EXPECT_EQ(MarkingLines(pdf), 1);
    EXPECT_EQ(GetPDFMetadataValue(u"xOther", os::TextFromPath(pdf)), u"");
    EXPECT_TRUE(QpdfCheckPasses(pdf));
  }
}

// ------------------------------------------------------------------ PowerPoint

class PowerPointPdfExport : public PdfExport {
 protected:
  void SetUp() override {
    PdfExport::SetUp();
    framework->ConnectPowerPoint(module, ppt);
    Start();
  }
  // A presentation of three slides marked with record.
  office::powerpoint::Presentation& Presentation(const Text& record) {
    auto& pres = ppt.Presentations().Add();
    for (int i = 1; i <= 3; ++i) {
      auto& slide = pres.Slides().Add(i);
      slide.Tags().Add(kName, record);
      slide.Shapes().AddTextbox(1, 40, 40, 400, 40).TextFrame().TextRange()->SetText(
          u"Slide text " + os::Utf8ToText(std::to_string(i)));
      slide.SetNotesText(u"Notes of slide " + os::Utf8ToText(std::to_string(i)));
    }
    return pres;
  }
  office::powerpoint::Application ppt{&ui, &exporter};
};

TEST_F(PowerPointPdfExport, EachMenuButtonExportsWithItsOutputType) {
  const Text record = Record("R", "\"a1\"", "PowerPoint");
  auto& pres = Presentation(record);
  pres.SaveAs(Work("Deck.v2.pptx"));
  const fs::path pdf = dir / "work" / "Deck.v2.pdf";
  struct Case {
    const char16_t* id;
    int outputType;
  } cases[] = {{u"oneSlide", 1}, {u"twoSlides", 2}, {u"fourSlides", 8}, {u"sixSlides", 4},
               {u"nineSlides", 9}, {u"notes", 5},    {u"outline", 6}};
  std::vector<std::string> layouts;
  for (const Case& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.id));
    const Text id = Text(u"rtSentravalePowerPoint.pdfExport.") + c.id;
    EXPECT_EQ(ribbon->Get(id).Tag, c.outputType);
    exporter.layouts.clear();
    ASSERT_TRUE(framework->ClickRibbon(id));
    ui.VerifyAllAnswered();
    ASSERT_EQ(exporter.layouts.size(), 1u);
    const std::string got = Summary(exporter.layouts[0]);
    EXPECT_EQ(got, Summary(pres.Layout(c.outputType, true, 2, true)));
    layouts.push_back(got);
    EXPECT_EQ(GetPDFMetadataValue(kName, os::TextFromPath(pdf)), record);
    EXPECT_EQ(MarkingLines(pdf), 1);
    EXPECT_TRUE(QpdfCheckPasses(pdf));
  }
  // Seven different layouts.
  std::sort(layouts.begin(), layouts.end());
  EXPECT_EQ(std::unique(layouts.begin(), layouts.end()), layouts.end());
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"Deck.v2.pdf"}));
}

TEST_F(PowerPointPdfExport, NeverSavedPresentationAsksInTheDocumentsFolder) {
  auto& pres = Presentation(Record("R", "", "PowerPoint"));
  const Text docs = os::TextFromPath(dir / "docs") + u"/";
  // Cancelled: the error, nothing exported. The dialog proposes a file, not only a folder.
  ui.ExpectFileName(u"Save As", std::nullopt).WhileOpen([&](const ui::Prompt& p) {
    EXPECT_EQ(p.defaultText, docs + pres.Name() + u".pptx");
  });
  ExpectError(kPdfPresentationNotSaved);
  ASSERT_TRUE(framework->ClickRibbon(u"rtSentravalePowerPoint.pdfExport.oneSlide"));
  ui.VerifyAllAnswered();
  EXPECT_TRUE(exporter.layouts.empty());
  EXPECT_TRUE(pres.Path().empty());

  // A name chosen: saved there, exported beside it.
  ui.ExpectFileName(u"Save As", Work("Fresh.pptx"));
  ASSERT_TRUE(framework->ClickRibbon(u"rtSentravalePowerPoint.pdfExport.notes"));
  ui.VerifyAllAnswered();
  EXPECT_EQ(pres.FullName(), Work("Fresh.pptx"));
  EXPECT_TRUE(fs::exists(dir / "work" / "Fresh.pdf"));
  EXPECT_TRUE(QpdfCheckPasses(dir / "work" / "Fresh.pdf"));

  // A bare name is taken in the documents folder the dialog shows.
  auto& other = Presentation(Record("R", "", "PowerPoint"));
  ui.ExpectFileName(u"Save As", u"Bare.pptx");
  ASSERT_TRUE(framework->ClickRibbon(u"rtSentravalePowerPoint.pdfExport.outline"));
  ui.VerifyAllAnswered();
  EXPECT_EQ(other.FullName(), docs + u"Bare.pptx");
  EXPECT_TRUE(fs::exists(dir / "docs" / "Bare.pdf"));

  // The proposal accepted: saved in the documents folder under its name, and exported.
  auto& third = Presentation(Record("R", "", "PowerPoint"));
  const Text proposal = docs + third.Name() + u".pptx";
  ui.ExpectFileName(u"Save As", proposal).WhileOpen([&](const ui::Prompt& p) {
    EXPECT_EQ(p.defaultText, proposal);
  });
  ASSERT_TRUE(framework->ClickRibbon(u"rtSentravalePowerPoint.pdfExport.oneSlide"));
  ui.VerifyAllAnswered();
  EXPECT_EQ(third.FullName(), proposal);
  EXPECT_TRUE(fs::exists(dir / "docs" / (TextToUtf8(third.Name()).substr(0, TextToUtf8(third.Name()).size() - 5) + ".pdf")));
}

TEST_F(PowerPointPdfExport, SlideCheckComesFirstAndItsRecordGoesIntoThePdf) {
  auto& pres = Presentation(Record("R", "", "PowerPoint"));
  pres.SaveAs(Work("Deck.pptx"));
  // A slide above slide 1: the check's own error box, nothing exported, no dialog.
  pres.Slides().Item(2).Tags().Add(kName, Record("S", "", "PowerPoint"));
  ui::Expectation box;
  box.kind = ui::PromptKind::MessageDlg;
  box.msgKind = MsgKind::Error;
  box.button = MsgButton::Abort;
  ui.Expect(box);
  ASSERT_TRUE(framework->ClickRibbon(u"rtSentravalePowerPoint.pdfExport.oneSlide"));
  ui.VerifyAllAnswered();
  EXPECT_TRUE(exporter.layouts.empty());
  EXPECT_TRUE(WorkFiles().empty());

  // Slide 1 raised to the same level: the check passes and copies slide 1's record into the
  // presentation, which the PDF then carries.
  const Text first = Record("S", "\"b1\"", "PowerPoint");
  pres.Slides().Item(1).Tags().Add(kName, first);
  SetPowerPointDocProperty(&ppt, kName, Record("U"));
  ASSERT_TRUE(framework->ClickRibbon(u"rtSentravalePowerPoint.pdfExport.oneSlide"));
  ui.VerifyAllAnswered();
  EXPECT_EQ(GetPowerPointDocProperty(&ppt, kName), first);
  EXPECT_EQ(GetPDFMetadataValue(kName, os::TextFromPath(dir / "work" / "Deck.pdf")), first);

  // An empty presentation: the check's tip, nothing exported.
  ppt.Presentations().Add();
  exporter.layouts.clear();
  ASSERT_TRUE(framework->ClickRibbon(u"rtSentravalePowerPoint.pdfExport.outline"));
  ui.VerifyAllAnswered();
  EXPECT_TRUE(exporter.layouts.empty());
  EXPECT_EQ(ui.tip.topic, u"Sentravale Info");
}

// ------------------------------------------------------------------ Excel

class ExcelPdfExport : public PdfExport {
 protected:
  void SetUp() override {
    PdfExport::SetUp();
    framework->ConnectExcel(module, excel);
    Start();
  }
  office::excel::Workbook& SavedWorkbook(const std::string& leaf) {
    auto& wb = excel.Workbooks().Add();
    wb.Worksheets().Item(1).SetCell(1, 1, u"Budget");
    wb.SaveAs(Work(leaf));  // without a file format: named, kept in memory
    return wb;
  }
  office::excel::Application excel{&ui, &exporter};
};

TEST_F(ExcelPdfExport, ExportsTheWorkbookWithItsMarkingWrittenAgain) {
  auto& wb = SavedWorkbook("Book.2027.xlsx");
  const Text record = Record("S", "\"a1\"", "Excel");
  SetExcelDocProperty(&excel, kName, record);
  wb.Worksheets().Item(1).PageSetup().SetCenterFooter(u"stale");  // the fixture marks footers
  ASSERT_TRUE(framework->ClickRibbon(u"rtSentravaleExcel.pdfExport"));
  ui.VerifyAllAnswered();
  const fs::path pdf = dir / "work" / "Book.2027.pdf";
  EXPECT_EQ(GetPDFMetadataValue(kName, os::TextFromPath(pdf)), record);
  EXPECT_EQ(MarkingLines(pdf), 1);
  EXPECT_TRUE(QpdfCheckPasses(pdf));
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{"Book.2027.pdf"});
  // The sheet's header was written again from the record before the export.
  EXPECT_NE(wb.Worksheets().Item(1).PageSetup().CenterFooter(), u"stale");
  ASSERT_EQ(exporter.layouts.size(), 1u);
  EXPECT_EQ(Summary(exporter.layouts[0]).find("stale"), std::string::npos);
}

TEST_F(ExcelPdfExport, CellBeingEditedOrUnclassifiedWritesNoPdf) {
  SavedWorkbook("Book.xlsx");
  // Unclassified (a new workbook has the default marking): the error box, then the
  // classification dialog.
  SetExcelDocProperty(&excel, kName, u"");
  ExpectError(kPdfExcelNotClassified);
  ExpectDialogCancelled();
  ASSERT_TRUE(framework->ClickRibbon(u"rtSentravaleExcel.pdfExport"));
  ui.VerifyAllAnswered();
  EXPECT_TRUE(exporter.layouts.empty());

  // A cell being edited: only the tip.
  SetExcelDocProperty(&excel, kName, Record("R", "", "Excel"));
  excel.SetCellEditMode(true);
  ASSERT_TRUE(framework->ClickRibbon(u"rtSentravaleExcel.pdfExport"));
  ui.VerifyAllAnswered();
  EXPECT_EQ(ui.tip.topic, u"Sentravale");
  EXPECT_NE(ui.tip.memo.find(kPdfExcelEditingTip), Text::npos) << TextToUtf8(ui.tip.memo);
  EXPECT_TRUE(exporter.layouts.empty());
  EXPECT_TRUE(WorkFiles().empty());

  // Return pressed: the export goes through.
  excel.SetCellEditMode(false);
  ASSERT_TRUE(framework->ClickRibbon(u"rtSentravaleExcel.pdfExport"));
  EXPECT_TRUE(fs::exists(dir / "work" / "Book.pdf"));
}

// ------------------------------------------------------------------ mail

class MailPdfExport : public PdfExport {
 protected:
  void SetUp() override {
    PdfExport::SetUp();
    outlook.exporter = &exporter;
    Connect();
    Start();
  }
  // The hidden, disabled button's handler, run as the framework runs a click.
  void PressMailExport() {
    framework->Guard([this] { module.rtSentravaleOutlookControls0Controls7Click(); });
  }
};

TEST_F(MailPdfExport, ExportsTheMailWithItsMarkingToTheChosenFile) {
  auto insp = outlook.NewMail();
  auto item = insp->CurrentItem();
  outlook.SetSubject(*insp, u"RE: Budget: Q1/Q2?");
  outlook.TypeIntoBody(*insp, u"The figures.");
  const Text record = Record("S", "\"b1\"");
  SetEmailUserProp(item, kXCurrentMark, record);  // a mail being composed: no header yet
  const Text marking = module.State().BuildMarkingFromXJSON(record);
  ASSERT_FALSE(marking.empty());
  EXPECT_EQ(module.Pdf().GetMailSubject(), u"RE: Budget: Q1/Q2?");

  const Text target = Work("budget");  // no extension: the dialog's default one is added
  ui.ExpectFileName(kPdfMailDialogTitle, target).WhileOpen([&](const ui::Prompt& p) {
    EXPECT_EQ(p.defaultText, os::TextFromPath(dir / "docs") + u"/RE_ Budget_ Q1_Q2_.pdf");
  });
  PressMailExport();
  ui.VerifyAllAnswered();
  const fs::path pdf = dir / "work" / "budget.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(GetPDFMetadataValue(kName, os::TextFromPath(pdf)), record);
  EXPECT_TRUE(QpdfCheckPasses(pdf));
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{"budget.pdf"});

  // The changes stay in the mail: the marking at the start of the body (in the default
  // format) and of the footer, the header text, and the window shows the body again.
  office::WordEditorDocument& doc = *insp->WordEditor();
  EXPECT_EQ(doc.ContentText().substr(0, marking.size() + 1), marking + u"\r");
  EXPECT_EQ(doc.FormatAt(0), doc.defaultFormat);
  EXPECT_NE(doc.ContentText().find(u"The figures."), Text::npos);
  EXPECT_EQ(doc.PrimaryFooter().ContentText(), u"\r" + marking + u"\r");
  EXPECT_EQ(doc.PrimaryHeader().ContentText(), u"Header text\r");
  EXPECT_EQ(doc.Windows(1).SeekView(), office::wdSeekMainDocument);
  // The PDF's page shows them.
  ASSERT_EQ(exporter.layouts.size(), 1u);
  const std::string page = Summary(exporter.layouts[0]);
  EXPECT_NE(page.find("Header text"), std::string::npos);
  EXPECT_NE(page.find("The figures."), std::string::npos);
}

TEST_F(MailPdfExport, MarkingHeaderWinsAndCancelledDialogWritesNothing) {
  auto insp = outlook.NewMail();
  auto item = insp->CurrentItem();
  SetEmailUserProp(item, kXCurrentMark, Record("U"));
  ASSERT_TRUE(SetEmailProp(item, kName, Record("R")));
  ui.ExpectFileName(kPdfMailDialogTitle, std::nullopt);
  PressMailExport();
  ui.VerifyAllAnswered();
  EXPECT_TRUE(exporter.layouts.empty());
  EXPECT_EQ(insp->WordEditor()->PrimaryHeader().ContentText(), u"\r");  // the mail untouched
  EXPECT_EQ(module.State().currentXMarkingStr, Record("R"));

  // A bare name is taken in the documents folder the dialog shows.
  ui.ExpectFileName(kPdfMailDialogTitle, u"Bare name");
  PressMailExport();
  ui.VerifyAllAnswered();
  EXPECT_EQ(GetPDFMetadataValue(kName, os::TextFromPath(dir / "docs" / "Bare name.pdf")), Record("R"));
}

TEST_F(MailPdfExport, UnclassifiedMailOnlyWarns) {
  // No mail window at all, a mail without a marking, and one of a classification that is
  // no longer configured.
  const Text warning = kPdfMailNotClassified;
  ui.ExpectMessage(warning, MsgKind::Warning, MsgButtons::Cancel, MsgButton::Cancel);
  PressMailExport();
  auto insp = outlook.NewMail();
  ui.ExpectMessage(warning, MsgKind::Warning, MsgButtons::Cancel, MsgButton::Cancel);
  PressMailExport();
  SetEmailUserProp(insp->CurrentItem(), kXCurrentMark, Record("GONE"));
  ui.ExpectMessage(warning, MsgKind::Warning, MsgButtons::Cancel, MsgButton::Cancel);
  PressMailExport();
  ui.VerifyAllAnswered();
  EXPECT_TRUE(exporter.layouts.empty());
  EXPECT_EQ(module.Pdf().GetMailSubject(), u"");
}

TEST_F(MailPdfExport, ButtonStaysHiddenAndDisabled) {
  const auto& button = ribbon->Get(u"rtSentravaleOutlook.pdfExport");
  EXPECT_FALSE(button.Visible);
  EXPECT_FALSE(button.Enabled);
  EXPECT_TRUE(static_cast<bool>(button.OnClick));
  EXPECT_FALSE(framework->ClickRibbon(u"rtSentravaleOutlook.pdfExport"));
}

}  // namespace
