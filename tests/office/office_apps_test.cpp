/*
 * Drives the office application objects end to end through CreateOleObject: each ProgID yields an
 * OfficeApplication with exactly one of its word, excel or powerPoint members set, whose documents
 * are saved, exported to PDF, then reopened from disk in a fresh application to read back what was
 * written. PDFs are checked with the external qpdf tool, so the tests need qpdf on the path. Files
 * live in a TempDir, and the writing application is scoped in a block so it is destroyed before
 * the files are read again.
 */
#include "office/office_apps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "office/common/pdf_document.h"
#include "os/platform_error.h"
#include "support/test_support.h"

using namespace os;
using namespace office;
using namespace office::ooxml;

namespace {
// Runs qpdf --check on the file with all output discarded; true only when the command exits with
// status zero, so a missing qpdf also counts as a failure.
bool QpdfCheckPasses(const std::filesystem::path& file) {
  std::string cmd = "qpdf --check '" + file.string() + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}
}  // namespace

TEST(OfficeApps, ProgIdsStartApplicationsWithRealFiles) {
  testsupport::TempDir dir;
  Text docx = Utf8ToText((dir / "Plan.final.docx").string());
  {
    // ProgIDs are matched without regard to case: this lowercase one, the mixed-case one below and
    // the upper-case one in the next test all succeed.
    OfficeApplication app = CreateOleObject(u"word.application");
    ASSERT_TRUE(app.word);
    // Only the member for the requested application may be set; the others stay empty.
    EXPECT_FALSE(app.excel || app.powerPoint);
    word::Document& doc = app.word->Documents().Add();
    doc.Variables().Item(u"xMarkingName").SetValue(u"{\"x-class\":\"S\"}");
    doc.Sections().Item(1).Headers().Item(1).Range().SetText(u"SECRET");
    // The document is saved before export so the reopened file and the PDF come from the same
    // state.
    doc.SaveAs2(docx);
    doc.ExportAsFixedFormat(Utf8ToText((dir / "Plan.final.pdf").string()));
    // Quit runs inside the block so the writing application is gone before the files are inspected
    // and reopened.
    app.word->Quit();
  }
  EXPECT_TRUE(QpdfCheckPasses(dir / "Plan.final.pdf"));
  pdf::PdfDocument pdfDoc;
  pdfDoc.LoadFromFile(Utf8ToText((dir / "Plan.final.pdf").string()));
  // The exported PDF must carry a complete XMP metadata packet, which ends with this closing
  // processing instruction.
  EXPECT_NE(pdfDoc.GetXMLMetaData().find(u"<?xpacket end=\"w\"?>"), Text::npos);

  OfficeApplication word = CreateOleObject(u"Word.Application");
  word.word->SetVisible(false);
  word::Document& back = word.word->Documents().Open(docx);
  // The opened document is read back through ActiveDocument, so Open must also make it the active
  // document.
  EXPECT_EQ(word.word->ActiveDocument().Variables().Item(u"xMarkingName").Value(), u"{\"x-class\":\"S\"}");
  // Header text comes back with a trailing carriage return, the paragraph mark ending the header's
  // only paragraph.
  EXPECT_EQ(back.Sections().Item(1).Headers().Item(1).Range().Text(), u"SECRET\r");
  back.Close(0);

  // Legacy binary files cannot be opened, whichever application tries.
  testsupport::WriteFileBytes(dir / "old.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(1024, '\0'));
  OfficeApplication excel = CreateOleObject(u"Excel.Application");
  ASSERT_TRUE(excel.excel);
  // Opening the file throws PlatformError rather than returning an empty workbook.
  EXPECT_THROW(excel.excel->Workbooks().Open(Utf8ToText((dir / "old.xls").string())), PlatformError);
  OfficeApplication ppt = CreateOleObject(u"PowerPoint.Application");
  ASSERT_TRUE(ppt.powerPoint);
  EXPECT_THROW(ppt.powerPoint->Presentations().Open(Utf8ToText((dir / "old.xls").string()), -1, 0, 0), PlatformError);
  // A ProgID with no host here throws instead of returning an empty OfficeApplication.
  EXPECT_THROW(CreateOleObject(u"Outlook.Application"), PlatformError);
}

TEST(OfficeApps, ExcelAndPowerPointSaveAndExportFilesThatRealToolsAccept) {
  testsupport::TempDir dir;
  // Turns a leaf name into the Text path inside the temp directory used by every save and open
  // call.
  auto path = [&](const std::string& leaf) { return Utf8ToText((dir / leaf).string()); };
  {
    OfficeApplication excel = CreateOleObject(u"Excel.Application");
    excel::Workbook& wb = excel.excel->Workbooks().Add();
    wb.Worksheets().Item(1).PageSetup().SetCenterHeader(u"SECRET");
    wb.Worksheets().Item(1).SetCell(1, 1, u"Budget");
    wb.Charts().Add().PageSetup().SetCenterFooter(u"SECRET");
    wb.CustomDocumentProperties().Add(u"xMarkingName", false, 4, u"{\"x-class\":\"S\"}");
    wb.SaveAs(path("book.xlsx"));
    wb.ExportAsFixedFormat(path("book.pdf"));

    OfficeApplication ppt = CreateOleObject(u"PowerPoint.Application");
    powerpoint::Presentation& pres = ppt.powerPoint->Presentations().Add();
    for (int i = 1; i <= 3; ++i) {
      powerpoint::Slide& s = pres.Slides().Add(i);
      s.Tags().Add(u"xMarkingName", u"{\"x-class\":\"S\"}");
      s.Shapes().AddTextbox(1, 0, 500, 960, 40).TextFrame().TextRange()->SetText(u"SECRET");
    }
    pres.HandoutMaster().HeadersFooters().Header().SetText(u"SECRET");
    pres.NotesMaster().HeadersFooters().Footer().SetText(u"SECRET");
    pres.NotesMaster().HeadersFooters().Footer().SetVisible(-1);
    pres.SaveAs(path("deck.pptx"));
    for (int type : {powerpoint::kOutputSlides, powerpoint::kOutputOneSlideHandouts, powerpoint::kOutputTwoSlideHandouts,
                     powerpoint::kOutputThreeSlideHandouts, powerpoint::kOutputFourSlideHandouts,
                     powerpoint::kOutputSixSlideHandouts, powerpoint::kOutputNineSlideHandouts,
                     powerpoint::kOutputNotesPages, powerpoint::kOutputOutline}) {
      powerpoint::ExportOptions o;
      o.outputType = type;
      pres.ExportAsFixedFormat(path("deck" + std::to_string(type) + ".pdf"), o);
    }
  }
  std::vector<std::string> pdfs = {"book.pdf"};
  // These numbers must match the values of the constants above; a PDF whose name is not in this
  // list goes unchecked.
  for (int type : {1, 10, 2, 3, 8, 4, 9, 5, 6}) pdfs.push_back("deck" + std::to_string(type) + ".pdf");
  // Streaming the leaf name makes a failing assertion name the PDF that qpdf rejected.
  for (auto& leaf : pdfs) EXPECT_TRUE(QpdfCheckPasses(dir / leaf)) << leaf;

  // Opened again through the ProgIDs, from the files.
  OfficeApplication excel = CreateOleObject(u"excel.application");
  excel::Workbook& wb = excel.excel->Workbooks().Open(path("book.xlsx"));
  EXPECT_EQ(wb.Worksheets().Item(1).PageSetup().CenterHeader(), u"SECRET");
  EXPECT_EQ(wb.Worksheets().Item(1).Cell(1, 1), u"Budget");
  EXPECT_EQ(wb.Charts().Count(), 1);
  EXPECT_EQ(wb.CustomDocumentProperties().Item(u"xMarkingName").Value(), u"{\"x-class\":\"S\"}");
  OfficeApplication ppt = CreateOleObject(u"POWERPOINT.APPLICATION");
  powerpoint::Presentation& pres = ppt.powerPoint->Presentations().Open(path("deck.pptx"), -1, 0, 0);
  ASSERT_EQ(pres.Slides().Count(), 3);
  EXPECT_EQ(pres.Slides().Item(3).Tags().Item(u"xMarkingName"), u"{\"x-class\":\"S\"}");
  EXPECT_EQ(pres.HandoutMaster().HeadersFooters().Header().Text(), u"SECRET");
  EXPECT_EQ(pres.NotesMaster().HeadersFooters().Footer().Visible(), -1);
}
