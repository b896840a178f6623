/*
 * Checks the add-in's per-document text stores: custom document properties in Excel and
 * PowerPoint, and document variables in Word. Stores() builds one table row per host, with lambdas
 * bound to this fixture's three in-memory applications, so the shared tests can loop over every
 * host. Each test opens a document, writes and reads through the add-in's Set/Get functions, and
 * checks case-insensitive names, replacement, missing entries and failures.
 */
#include "addin/document_stores.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "office/excel/excel_host.h"
#include "os/platform_error.h"
#include "office/powerpoint/powerpoint_host.h"
#include "office/word/word_host.h"

using namespace os;
using namespace office;

namespace {

// One store under test: how to open a document, and its setter and getter.
struct Store {
  // Passed to SCOPED_TRACE so that a failure names the host it happened on.
  const char* name;
  std::function<void()> openDocument;
  // Closes item 1 until the count is zero, because each close renumbers the remaining documents.
  std::function<void()> closeAll;
  std::function<void(const Text&, const Text&)> set;
  std::function<Text(const Text&)> get;
  // Puts a number-valued entry under name behind the add-in's back (null: not possible).
  std::function<void(const Text&)> putNumber;
};

class DocumentStores : public ::testing::Test {
 protected:
  excel::Application excelApp;
  powerpoint::Application pptApp;
  word::Application wordApp;

  // Rebuilt on every call; the lambdas capture this fixture by reference, so they are valid only
  // while the test runs.
  std::vector<Store> Stores() {
    return {
        {"Excel", [&] { excelApp.Workbooks().Add(); },
         [&] {
           while (excelApp.Workbooks().Count()) excelApp.Workbooks().Item(1).Close();
         },
         [&](const Text& n, const Text& v) { addin::SetExcelDocProperty(&excelApp, n, v); },
         [&](const Text& n) { return addin::GetExcelDocProperty(&excelApp, n); },
         [&](const Text& n) { excelApp.ActiveWorkbook().CustomDocumentProperties().Add(n, false, 1, u"42"); }},
        {"PowerPoint", [&] { pptApp.Presentations().Add(); },
         [&] {
           while (pptApp.Presentations().Count()) pptApp.Presentations().Item(1).Close();
         },
         [&](const Text& n, const Text& v) { addin::SetPowerPointDocProperty(&pptApp, n, v); },
         [&](const Text& n) { return addin::GetPowerPointDocProperty(&pptApp, n); },
         [&](const Text& n) { pptApp.ActivePresentation().CustomDocumentProperties().Add(n, false, 5, u"2.5"); }},
        {"Word", [&] { wordApp.Documents().Add(); },
         [&] {
           while (wordApp.Documents().Count()) wordApp.Documents().Item(1).Close();
         },
         [&](const Text& n, const Text& v) { addin::SetWordDocVariable(&wordApp, n, v); },
         [&](const Text& n) { return addin::GetWordDocVariable(&wordApp, n); }, nullptr},
    };
  }
};

// Holds quotes, brackets and an equals sign, so a round trip shows the stored text comes back
// unchanged.
const Text kRecord = u"{\"app\":\"Word\",\"x-class\":\"S\",\"x-rel\":[\"A\",\"B=C\"],\"type\":\"Normal\"}";

}  // namespace

TEST_F(DocumentStores, SetThenGetReplaceAndMissing) {
  for (auto& s : Stores()) {
    SCOPED_TRACE(s.name);
    s.openDocument();
    // On a fresh document a missing name reads as empty text and does not raise.
    EXPECT_EQ(s.get(u"xMarkingName"), u"");
    s.set(u"xMarkingName", kRecord);
    EXPECT_EQ(s.get(u"xMarkingName"), kRecord);
    EXPECT_EQ(s.get(u"XMARKINGNAME"), kRecord);  // names match ignoring case
    // Differently cased name: the existing entry is replaced, not duplicated.
    s.set(u"XMarkingName", u"second");
    EXPECT_EQ(s.get(u"xMarkingName"), u"second");
    // A second name is stored independently and leaves the first entry's value alone.
    s.set(u"defaultMarking", u"d");
    EXPECT_EQ(s.get(u"defaultMarking"), u"d");
    EXPECT_EQ(s.get(u"xMarkingName"), u"second");
    // The empty text reads like a missing entry.
    s.set(u"xMarkingName", u"");
    EXPECT_EQ(s.get(u"xMarkingName"), u"");
    EXPECT_EQ(s.get(u"other"), u"");
  }
}

TEST_F(DocumentStores, PropertiesAreCreatedOnceAsUnlinkedText) {
  excelApp.Workbooks().Add();
  addin::SetExcelDocProperty(&excelApp, u"xMarkingName", u"a");
  addin::SetExcelDocProperty(&excelApp, u"XMARKINGNAME", u"b");
  auto& props = excelApp.ActiveWorkbook().CustomDocumentProperties();
  // One property after two differently cased sets shows the second set reused the first property,
  // which keeps its first spelling.
  ASSERT_EQ(props.Count(), 1);
  EXPECT_EQ(props.Item(1).Name(), u"xMarkingName");
  EXPECT_EQ(props.Item(1).Type(), PropertyType::String);
  EXPECT_FALSE(props.Item(1).LinkToContent());
  EXPECT_EQ(props.Item(1).Value(), u"b");
}

TEST_F(DocumentStores, NumbersReadAsText) {
  for (auto& s : Stores()) {
    // Word's row has no putNumber, so only Excel and PowerPoint run this test.
    if (!s.putNumber) continue;
    SCOPED_TRACE(s.name);
    s.openDocument();
    s.putNumber(u"count");
    Text v = s.get(u"count");
    // Either value is accepted because the loop covers both hosts; the getter returns the number
    // as text.
    EXPECT_TRUE(v == u"42" || v == u"2.5") << TextToUtf8(v);
  }
}

TEST_F(DocumentStores, WithoutADocumentGetIsEmptyAndSetFails) {
  for (auto& s : Stores()) {
    SCOPED_TRACE(s.name);
    // With no document open, reading yields empty text but writing raises PlatformError.
    EXPECT_EQ(s.get(u"xMarkingName"), u"");
    EXPECT_THROW(s.set(u"xMarkingName", kRecord), PlatformError);
    s.openDocument();
    s.set(u"xMarkingName", kRecord);
    // After every document is closed, the store behaves as if none had ever been opened.
    s.closeAll();
    EXPECT_EQ(s.get(u"xMarkingName"), u"");
    EXPECT_THROW(s.set(u"xMarkingName", kRecord), PlatformError);
  }
  // Another host loaded the add-in: no application at all.
  EXPECT_EQ(addin::GetExcelDocProperty(nullptr, u"x"), u"");
  EXPECT_EQ(addin::GetPowerPointDocProperty(nullptr, u"x"), u"");
  EXPECT_EQ(addin::GetWordDocVariable(nullptr, u"x"), u"");
  EXPECT_THROW(addin::SetExcelDocProperty(nullptr, u"x", u"v"), PlatformError);
  EXPECT_THROW(addin::SetPowerPointDocProperty(nullptr, u"x", u"v"), PlatformError);
  EXPECT_THROW(addin::SetWordDocVariable(nullptr, u"x", u"v"), PlatformError);
}

TEST_F(DocumentStores, ActOnTheActiveDocument) {
  excel::Workbook& a = excelApp.Workbooks().Add();
  excel::Workbook& b = excelApp.Workbooks().Add();
  addin::SetExcelDocProperty(&excelApp, u"m", u"on b");
  // The property was set on b; once a is active, the getter reads a, where the name is missing.
  a.Activate();
  EXPECT_EQ(addin::GetExcelDocProperty(&excelApp, u"m"), u"");
  EXPECT_EQ(b.CustomDocumentProperties().Item(u"m").Value(), u"on b");

  // A presentation opened without a window is not the active one.
  pptApp.Presentations().Add();
  addin::SetPowerPointDocProperty(&pptApp, u"m", u"windowed");
  // The windowless presentation is added second, yet reads still reach the first one.
  pptApp.Presentations().Add(0);
  EXPECT_EQ(addin::GetPowerPointDocProperty(&pptApp, u"m"), u"windowed");
}

TEST_F(DocumentStores, AFailingFinalWriteReachesTheCaller) {
  // A number property cannot take a record: the final write raises.
  excelApp.Workbooks().Add();
  // Pre-creates the name as a number property so that the add-in's write of text into it raises.
  excelApp.ActiveWorkbook().CustomDocumentProperties().Add(u"xMarkingName", false, 1, u"7");
  EXPECT_THROW(addin::SetExcelDocProperty(&excelApp, u"xMarkingName", kRecord), PlatformError);
  // The failed write leaves the existing number value in place.
  EXPECT_EQ(addin::GetExcelDocProperty(&excelApp, u"xMarkingName"), u"7");
}
