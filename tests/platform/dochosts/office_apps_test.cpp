#include "platform/ooxml/office_apps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/pdf/pdf_document.h"
#include "platform/platform_error.h"
#include "support/test_support.h"

using namespace platform;
using namespace platform::ooxml;

namespace {
bool QpdfCheckPasses(const std::filesystem::path& file) {
  std::string cmd = "qpdf --check '" + file.string() + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}
}  // namespace

TEST(OfficeApps, ProgIdsStartApplicationsWithRealFiles) {
  testsupport::TempDir dir;
  Text docx = Utf8ToText((dir / "Plan.final.docx").string());
  {
    OfficeApplication app = CreateOleObject(u"word.application");
    ASSERT_TRUE(app.word);
    EXPECT_FALSE(app.excel || app.powerPoint);
    word::Document& doc = app.word->Documents().Add();
    doc.Variables().Item(u"xMarkingName").SetValue(u"{\"x-class\":\"S\"}");
    doc.Sections().Item(1).Headers().Item(1).Range().SetText(u"SECRET");
    doc.SaveAs2(docx);
    doc.ExportAsFixedFormat(Utf8ToText((dir / "Plan.final.pdf").string()));
    app.word->Quit();
  }
  EXPECT_TRUE(QpdfCheckPasses(dir / "Plan.final.pdf"));
  pdf::PdfDocument pdfDoc;
  pdfDoc.LoadFromFile(Utf8ToText((dir / "Plan.final.pdf").string()));
  EXPECT_NE(pdfDoc.GetXMLMetaData().find(u"<?xpacket end=\"w\"?>"), Text::npos);

  OfficeApplication word = CreateOleObject(u"Word.Application");
  word.word->SetVisible(false);
  word::Document& back = word.word->Documents().Open(docx);
  EXPECT_EQ(word.word->ActiveDocument().Variables().Item(u"xMarkingName").Value(), u"{\"x-class\":\"S\"}");
  EXPECT_EQ(back.Sections().Item(1).Headers().Item(1).Range().Text(), u"SECRET\r");
  back.Close(0);

  // Legacy binary files cannot be opened, whichever application tries.
  testsupport::WriteFileBytes(dir / "old.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(1024, '\0'));
  OfficeApplication excel = CreateOleObject(u"Excel.Application");
  ASSERT_TRUE(excel.excel);
  EXPECT_THROW(excel.excel->Workbooks().Open(Utf8ToText((dir / "old.xls").string())), PlatformError);
  OfficeApplication ppt = CreateOleObject(u"PowerPoint.Application");
  ASSERT_TRUE(ppt.powerPoint);
  EXPECT_THROW(ppt.powerPoint->Presentations().Open(Utf8ToText((dir / "old.xls").string()), -1, 0, 0), PlatformError);
  EXPECT_THROW(CreateOleObject(u"Outlook.Application"), PlatformError);
}
