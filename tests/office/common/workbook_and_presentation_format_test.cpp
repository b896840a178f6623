/*
 * Builds small Office Open XML packages in memory, zips them into temporary files and drives the
 * workbook and presentation hosts through open, read, edit and save. The saved parts are then
 * checked either by reopening them or by comparing their raw XML. Rels and Custom assemble
 * relationship and custom-property parts, Workbook and Presentation assemble whole packages as
 * maps from part name to XML, and OneSheetWorkbook trims the workbook down to a single worksheet.
 * Most tests follow one order: zip the parts, open them with an Application bound to a format
 * object, change something, call SaveAs, check the result with ExpectValidPackage, then read the
 * output back in a second Application. Many checks compare untouched parts byte for byte, so the
 * hosts must write back parts they did not change exactly as they read them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "office/ooxml_test_support.h"
#include "office/common/xml.h"
#include "office/office_formats.h"
#include "os/platform_error.h"
#include "support/test_support.h"

using namespace os;
using namespace ui;
using namespace office;
using namespace office::ooxml;
using dochosts_test::UnzipPart;
using dochosts_test::UnzipTestPasses;
using dochosts_test::ZipParts;

namespace {

// Prefix that Rels puts before a short relationship type such as "worksheet", giving the full
// transitional relationship type URI.
const std::string kRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// XML declaration at the start of every hand-built part; tests that compare saved parts byte for
// byte include it in the expected text too.
const std::string kXmlHead = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// Builds a relationships part from (Id, Type, Target) triples. A Type containing "://" is taken as
// a full URI and written unchanged; any other Type is appended to kRels, so "slide" becomes kRels
// + "slide" while a full macro sheet URI passes through untouched.
std::string Rels(std::initializer_list<std::tuple<const char*, const char*, const char*>> items) {
  std::string out = kXmlHead + R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (auto& [id, type, target] : items)
    out += std::string("<Relationship Id=\"") + id + "\" Type=\"" + (std::string(type).find("://") == std::string::npos ? kRels + type : type) +
           "\" Target=\"" + target + "\"/>";
  // The root is closed once after all items, so an empty list still yields a well-formed, empty
  // Relationships element.
  return out + "</Relationships>";
}

// Wraps the given property elements in a custom-properties root that also declares the vt prefix
// used by the values; an empty string gives a part with no properties.
std::string Custom(const std::string& props) {
  return kXmlHead +
         R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)" +
         props + "</Properties>";
}

// Builds a workbook of three sheets in this order: worksheet "Budget", chart sheet "Chart" and
// worksheet "Data", plus a shared strings table and a custom-properties part. With withProperty
// the custom part holds XMARKINGNAME ahead of Count; without it the part holds only Count, so
// tests can tell a marked file from a plain one.
std::map<std::string, std::string> Workbook(bool withProperty) {
  std::map<std::string, std::string> parts;
  // The content types list an override for every XML part the package holds, including both
  // worksheets, the chart sheet and the custom properties.
  parts["[Content_Types].xml"] =
      kXmlHead + R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                 R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                 R"(<Default Extension="xml" ContentType="application/xml"/>)"
                 R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
                 R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
                 R"(<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
                 R"(<Override PartName="/xl/chartsheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml"/>)"
                 R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)"
                 R"(<Override PartName="/docProps/custom.xml" ContentType="application/vnd.openxmlformats-officedocument.custom-properties+xml"/>)"
                 R"(</Types>)";
  // The package root points at the workbook and at the custom properties; both relationships are
  // present whether or not the marking property is written.
  parts["_rels/.rels"] = Rels({{"rId1", "officeDocument", "xl/workbook.xml"}, {"rId2", "custom-properties", "docProps/custom.xml"}});
  // The SpreadsheetML namespace as the default namespace here, on "s:" in the sheets.
  parts["xl/workbook.xml"] =
      kXmlHead + R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                 R"(<sheets><sheet name="Budget" sheetId="1" r:id="rId1"/><sheet name="Chart" sheetId="2" r:id="rId2"/><sheet name="Data" sheetId="3" r:id="rId3"/></sheets></workbook>)";
  // These ids must match the r:id values in workbook.xml: rId1 and rId3 are worksheets and rId2 is
  // the chart sheet. rId4 names the shared strings, which have no sheet entry.
  parts["xl/_rels/workbook.xml.rels"] = Rels({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                              {"rId2", "chartsheet", "chartsheets/sheet1.xml"},
                                              {"rId3", "worksheet", "worksheets/sheet2.xml"},
                                              {"rId4", "sharedStrings", "sharedStrings.xml"}});
  // Budget sheet: A1 is shared string 0 and B1 is the number 42. The header uses the &L, &C and &R
  // section codes with && inside the centre text; tests expect "Left", "SECRET && more" and
  // "Right" back.
  parts["xl/worksheets/sheet1.xml"] =
      kXmlHead + R"(<s:worksheet xmlns:s="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><s:sheetData>)"
                 R"(<s:row r="1"><s:c r="A1" t="s"><s:v>0</s:v></s:c><s:c r="B1"><s:v>42</s:v></s:c></s:row></s:sheetData>)"
                 R"(<s:pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
                 R"(<s:headerFooter><s:oddHeader>&amp;LLeft&amp;CSECRET &amp;&amp; more&amp;RRight</s:oddHeader><s:oddFooter>&amp;CFOOT</s:oddFooter></s:headerFooter></s:worksheet>)";
  // The Data sheet has no cells but has a drawing element, which gives the ordering test a later
  // element that a new header must go in front of.
  parts["xl/worksheets/sheet2.xml"] =
      kXmlHead + R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/><drawing xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" r:id="rId9"/></worksheet>)";
  parts["xl/chartsheets/sheet1.xml"] =
      kXmlHead + R"(<chartsheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetViews><sheetView workbookViewId="0"/></sheetViews></chartsheet>)";
  // Shared string 0 is a rich item of two runs, "Hel" and "lo"; readers must join the runs, so
  // Budget!A1 reads as "Hello".
  parts["xl/sharedStrings.xml"] =
      kXmlHead + R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><r><t>Hel</t></r><r><t>lo</t></r></si></sst>)";
  // Count, an integer property, is always written; the marking property is added only when asked
  // for.
  parts["docProps/custom.xml"] = Custom(
      std::string(withProperty ? R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="XMARKINGNAME"><vt:lpwstr>{"x-class":"S"}</vt:lpwstr></property>)" : "") +
      R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="3" name="Count"><vt:i4>7</vt:i4></property>)");
  return parts;
}

// Builds a two-slide presentation: slide 1 holds one text box and has a tags part carrying the
// marking, while slide 2 is empty. withProperty adds the custom-properties part and its package
// relationship; everything else is the same either way.
std::map<std::string, std::string> Presentation(bool withProperty) {
  std::map<std::string, std::string> parts;
  parts["[Content_Types].xml"] =
      kXmlHead + R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                 R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                 R"(<Default Extension="xml" ContentType="application/xml"/>)"
                 R"(<Override PartName="/ppt/presentation.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/>)"
                 R"(<Override PartName="/ppt/slides/slide1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/>)"
                 R"(<Override PartName="/ppt/slides/slide2.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/>)"
                 R"(<Override PartName="/ppt/slideLayouts/slideLayout1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"/>)"
                 R"(<Override PartName="/ppt/tags/tag1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.tags+xml"/>)"
                 R"(</Types>)";
  // The root relationships name only the presentation; the withProperty branch below replaces this
  // entry.
  parts["_rels/.rels"] = Rels({{"rId1", "officeDocument", "ppt/presentation.xml"}});
  // Slide ids 256 and 257 are reached through rId2 and rId3. At 12700 EMU per point, the slide
  // size is 12192000 / 12700 = 960 by 6858000 / 12700 = 540, the width and height the read test
  // expects.
  parts["ppt/presentation.xml"] =
      kXmlHead + R"(<p:presentation xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main">)"
                 R"(<p:sldIdLst><p:sldId id="256" r:id="rId2"/><p:sldId id="257" r:id="rId3"/></p:sldIdLst><p:sldSz cx="12192000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>)";
  parts["ppt/_rels/presentation.xml.rels"] =
      Rels({{"rId2", "slide", "slides/slide1.xml"}, {"rId3", "slide", "slides/slide2.xml"}});
  // The text box sits at x = 127000 EMU (10 points) and is 1270000 EMU (100 points) wide. Its
  // first paragraph is centred, with a bold run "Hello" at sz 2400, which is hundredths of a
  // point, so 24 points; its second paragraph is "World".
  parts["ppt/slides/slide1.xml"] =
      kXmlHead + R"(<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree>)"
                 R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)"
                 R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="Title 1"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="127000" y="254000"/><a:ext cx="1270000" cy="635000"/></a:xfrm></p:spPr>)"
                 R"(<p:txBody><a:bodyPr/><a:p><a:pPr algn="ctr"/><a:r><a:rPr b="1" sz="2400"/><a:t>Hello</a:t></a:r></a:p><a:p><a:r><a:t>World</a:t></a:r></a:p></p:txBody></p:sp>)"
                 R"(</p:spTree><p:custDataLst><p:tags r:id="rId5"/></p:custDataLst></p:cSld></p:sld>)";
  // rId5 must match the p:tags reference in slide 1; both slides share the same layout.
  parts["ppt/slides/_rels/slide1.xml.rels"] =
      Rels({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}, {"rId5", "tags", "../tags/tag1.xml"}});
  parts["ppt/slides/slide2.xml"] =
      kXmlHead + R"(<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree>)"
                 R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/></p:spTree></p:cSld></p:sld>)";
  parts["ppt/slides/_rels/slide2.xml.rels"] = Rels({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}});
  // The layout holds only a comment, so a byte-for-byte comparison after a save shows whether the
  // part was rewritten.
  parts["ppt/slideLayouts/slideLayout1.xml"] = kXmlHead + R"(<p:sldLayout xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><!-- layout --></p:sldLayout>)";
  // The tag value is JSON text escaped for use in an attribute; it reads back with plain quotes.
  parts["ppt/tags/tag1.xml"] =
      kXmlHead + R"(<p:tagLst xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:tag name="XMARKINGNAME" val="{&quot;x-class&quot;:&quot;S&quot;}"/></p:tagLst>)";
  // Replacing the root relationships here keeps the presentation as rId1 and adds the custom
  // properties as rId2.
  if (withProperty) {
    parts["_rels/.rels"] = Rels({{"rId1", "officeDocument", "ppt/presentation.xml"}, {"rId2", "custom-properties", "docProps/custom.xml"}});
    // This property name differs in case from the workbook's XMARKINGNAME, and tests look it up
    // with other casings, so the lookup must ignore case.
    parts["docProps/custom.xml"] = Custom(
        R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="xMarkingName"><vt:lpwstr>{"x-class":"S"}</vt:lpwstr></property>)");
  }
  return parts;
}

}  // namespace

TEST(OoxmlExcel, ReadsSheetsHeadersCellsAndProperties) {
  testsupport::TempDir dir;
  // Sheet order in the package decides the index: Budget is Worksheets Item(1) and Data is
  // Item(2), while the chart sheet counts under Charts, not Worksheets.
  ZipParts(dir / "book.xlsx", Workbook(true));
  WorkbookFormat format;
  // The Application takes the format object by pointer; the format is declared first, so it
  // outlives the application in this scope.
  excel::Application app(nullptr, nullptr, &format);
  excel::Workbook& wb = app.Workbooks().Open(Utf8ToText((dir / "book.xlsx").string()));
  ASSERT_EQ(wb.Worksheets().Count(), 2);
  EXPECT_EQ(wb.Charts().Count(), 1);
  excel::Sheet& budget = wb.Worksheets().Item(1);
  EXPECT_EQ(budget.Name(), u"Budget");
  EXPECT_EQ(budget.PageSetup().LeftHeader(), u"Left");
  // The centre text keeps the doubled ampersand as it stands in the header code; only the XML
  // escaping of &amp; is undone.
  EXPECT_EQ(budget.PageSetup().CenterHeader(), u"SECRET && more");
  EXPECT_EQ(budget.PageSetup().RightHeader(), u"Right");
  EXPECT_EQ(budget.PageSetup().CenterFooter(), u"FOOT");
  // Cell(row, column) is one-based, so (1, 1) is A1, the shared string made of two runs.
  EXPECT_EQ(budget.Cell(1, 1), u"Hello");
  EXPECT_EQ(budget.Cell(1, 2), u"42");
  // Looking up "xMarkingName" finds the property written as XMARKINGNAME, and "count" below finds
  // Count.
  EXPECT_EQ(wb.CustomDocumentProperties().Item(u"xMarkingName").Value(), u"{\"x-class\":\"S\"}");
  EXPECT_EQ(wb.CustomDocumentProperties().Item(u"count").Value(), u"7");  // a number reads as text

  ZipParts(dir / "plain.xlsx", Workbook(false));
  excel::Workbook& plain = app.Workbooks().Open(Utf8ToText((dir / "plain.xlsx").string()));
  // Without the property, Item throws PlatformError instead of returning an empty value.
  EXPECT_THROW(plain.CustomDocumentProperties().Item(u"xMarkingName"), PlatformError);
}

TEST(OoxmlExcel, MarkedWorkbookRoundTrips) {
  testsupport::TempDir dir;
  // Starts from the unmarked workbook, so the marking property is added rather than changed.
  auto parts = Workbook(false);
  // A styles part the hosts never touch; the check further down requires it to come back byte for
  // byte.
  parts["xl/styles.xml"] = kXmlHead + R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"/>)";
  ZipParts(dir / "in.xlsx", parts);
  WorkbookFormat format;
  excel::Application app(nullptr, nullptr, &format);
  excel::Workbook& wb = app.Workbooks().Open(Utf8ToText((dir / "in.xlsx").string()));
  // Count is read on every pass, but no sheet is added inside the loop, so exactly the two
  // original worksheets get the new header and footer.
  for (int i = 1; i <= wb.Worksheets().Count(); ++i) {
    wb.Worksheets().Item(i).PageSetup().SetCenterHeader(u"TOP SECRET && X");
    wb.Worksheets().Item(i).PageSetup().SetCenterFooter(u"TOP SECRET");
  }
  // Adds the marking as a new custom property next to the existing Count; the value passes through
  // with its quotes intact.
  wb.CustomDocumentProperties().Add(u"xMarkingName", false, 4, u"{\"x-class\":\"TS\"}");
  // The new worksheet is the third one; its cell text holds markup characters that must be escaped
  // when written and come back unchanged.
  wb.Worksheets().Add().SetCell(2, 3, u"new <cell> & more");
  wb.SaveAs(Utf8ToText((dir / "out.xlsx").string()));
  dochosts_test::ExpectValidPackage(dir / "out.xlsx");
  EXPECT_EQ(UnzipPart(dir / "out.xlsx", "xl/styles.xml"), parts["xl/styles.xml"]);
  // The chart sheet is listed but never edited, so its part must be unchanged.
  EXPECT_EQ(UnzipPart(dir / "out.xlsx", "xl/chartsheets/sheet1.xml"), parts["xl/chartsheets/sheet1.xml"]);
  // The header goes before the drawing, as the schema orders them.
  std::string data = UnzipPart(dir / "out.xlsx", "xl/worksheets/sheet2.xml");
  // The Data sheet had only a drawing after pageMargins; the new headerFooter must be placed
  // before that drawing.
  EXPECT_LT(data.find("headerFooter"), data.find("drawing"));

  // A second Application reads the saved file, so nothing cached in the first one can stand in for
  // what was written.
  excel::Application again(nullptr, nullptr, &format);
  excel::Workbook& back = again.Workbooks().Open(Utf8ToText((dir / "out.xlsx").string()));
  ASSERT_EQ(back.Worksheets().Count(), 3);
  // Only the two original worksheets got the new header; the third, added sheet is not checked
  // here.
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(back.Worksheets().Item(i).PageSetup().CenterHeader(), u"TOP SECRET && X");
    EXPECT_EQ(back.Worksheets().Item(i).PageSetup().CenterFooter(), u"TOP SECRET");
  }
  // Setting the centre header keeps the left section that was read from the file.
  EXPECT_EQ(back.Worksheets().Item(1).PageSetup().LeftHeader(), u"Left");
  EXPECT_EQ(back.Worksheets().Item(1).Cell(1, 1), u"Hello");
  EXPECT_EQ(back.Worksheets().Item(3).Cell(2, 3), u"new <cell> & more");
  EXPECT_EQ(back.Charts().Count(), 1);
  // A property name written under one casing is found under another.
  EXPECT_EQ(back.CustomDocumentProperties().Item(u"xmarkingname").Value(), u"{\"x-class\":\"TS\"}");
  EXPECT_EQ(back.CustomDocumentProperties().Item(u"Count").Value(), u"7");

  // A new workbook gets a minimal package; new chart sheets get a chart sheet part with its
  // drawing and chart, in a new workbook and in one that came from a file.
  excel::Workbook& fresh = again.Workbooks().Add();
  // A new workbook has one worksheet, at Item(1).
  fresh.Worksheets().Item(1).PageSetup().SetCenterHeader(u"H");
  // Charts().Add() on a workbook with no chart sheets must create the chart sheet part together
  // with its drawing and chart.
  fresh.Charts().Add().PageSetup().SetCenterFooter(u"CHART FOOTER");
  fresh.SaveAs(Utf8ToText((dir / "new.xlsx").string()));
  dochosts_test::ExpectValidPackage(dir / "new.xlsx");
  // A second chart sheet added to a workbook read from a file must go into a new part beside the
  // existing chart sheet.
  back.Charts().Add().PageSetup().SetCenterHeader(u"SECOND CHART");
  back.SaveAs(Utf8ToText((dir / "charts.xlsx").string()));
  dochosts_test::ExpectValidPackage(dir / "charts.xlsx");
  std::string chartsheet = UnzipPart(dir / "charts.xlsx", "xl/chartsheets/sheet2.xml");
  // In the new chart sheet, as in worksheets, headerFooter comes before drawing.
  EXPECT_LT(chartsheet.find("headerFooter"), chartsheet.find("<drawing"));

  excel::Application third(nullptr, nullptr, &format);
  // A third Application reads both new files from disk.
  excel::Workbook& freshBack = third.Workbooks().Open(Utf8ToText((dir / "new.xlsx").string()));
  EXPECT_EQ(freshBack.Worksheets().Item(1).PageSetup().CenterHeader(), u"H");
  ASSERT_EQ(freshBack.Charts().Count(), 1);
  EXPECT_EQ(freshBack.Charts().Item(1).PageSetup().CenterFooter(), u"CHART FOOTER");
  excel::Workbook& chartsBack = third.Workbooks().Open(Utf8ToText((dir / "charts.xlsx").string()));
  ASSERT_EQ(chartsBack.Charts().Count(), 2);
  EXPECT_EQ(chartsBack.Charts().Item(2).PageSetup().CenterHeader(), u"SECOND CHART");
  // Sheets counts every kind of sheet: three worksheets and two chart sheets make five.
  EXPECT_EQ(chartsBack.Sheets().Count(), 5);
}

TEST(OoxmlPowerPoint, ReadsSlidesShapesTagsAndProperties) {
  testsupport::TempDir dir;
  ZipParts(dir / "deck.pptx", Presentation(true));
  PresentationFormat format;
  powerpoint::Application app(nullptr, nullptr, &format);
  // The trailing arguments are passed unchanged to Open.
  powerpoint::Presentation& pres = app.Presentations().Open(Utf8ToText((dir / "deck.pptx").string()), -1, 0, 0);
  ASSERT_EQ(pres.Slides().Count(), 2);
  // Width and height come from the slide size in points: 12192000 EMU / 12700 = 960 and 6858000 /
  // 12700 = 540.
  EXPECT_EQ(pres.SlideMaster().Width(), 960);
  EXPECT_EQ(pres.SlideMaster().Height(), 540);
  powerpoint::Slide& s1 = pres.Slides().Item(1);
  // SlideID is the id attribute from the slide list, not the slide's position.
  EXPECT_EQ(s1.SlideID(), 256);
  // The tag is stored as XMARKINGNAME, and a lookup under another casing must still find it.
  EXPECT_EQ(s1.Tags().Item(u"xMarkingName"), u"{\"x-class\":\"S\"}");
  // The tree's own group properties do not count as a shape; the text box is the only one.
  ASSERT_EQ(s1.Shapes().Count(), 1);
  powerpoint::Shape& title = s1.Shapes().Item(1);
  EXPECT_EQ(title.Name(), u"Title 1");
  // Left and Width convert EMU to points: 127000 / 12700 = 10 and 1270000 / 12700 = 100.
  EXPECT_EQ(title.Left(), 10);
  EXPECT_EQ(title.Width(), 100);
  EXPECT_EQ(title.TextFrame().TextRange()->GetText(), u"Hello\rWorld");
  // Characters(1, 5) takes five characters starting at the first (one-based), which covers
  // "Hello"; bold comes from that run's properties and the centring from its paragraph's
  // properties.
  EXPECT_EQ(title.TextFrame().TextRange()->Characters(1, 5)->FontBold(), msoTrue);
  EXPECT_EQ(title.TextFrame().TextRange()->Characters(1, 5)->ParagraphAlignment(), ppAlignCenter);
  // This package names the property xMarkingName, and it is found here under upper case.
  EXPECT_EQ(pres.CustomDocumentProperties().Item(u"XMARKINGNAME").Value(), u"{\"x-class\":\"S\"}");

  ZipParts(dir / "plain.pptx", Presentation(false));
  powerpoint::Presentation& plain = app.Presentations().Open(Utf8ToText((dir / "plain.pptx").string()), -1, 0, 0);
  // The unmarked package has no custom-properties part at all, and the lookup still throws
  // PlatformError.
  EXPECT_THROW(plain.CustomDocumentProperties().Item(u"xMarkingName"), PlatformError);
}

TEST(OoxmlPowerPoint, MarkedPresentationRoundTrips) {
  testsupport::TempDir dir;
  ZipParts(dir / "in.pptx", Presentation(false));
  PresentationFormat format;
  powerpoint::Application app(nullptr, nullptr, &format);
  powerpoint::Presentation& pres = app.Presentations().Open(Utf8ToText((dir / "in.pptx").string()));
  // Slide 1 already has a tags part holding XMARKINGNAME, so an Add with a differently cased name
  // must update that tag.
  pres.Slides().Item(1).Tags().Add(u"xMarkingName", u"{\"x-class\":\"TS\"}");
  powerpoint::Slide& s2 = pres.Slides().Item(2);
  // Slide 2 has no tags part, so adding a tag must create both the part and its relationship.
  s2.Tags().Add(u"xMarkingName", u"two");
  // The third argument comes back as Top 500 after the save, and 960 spans the full slide width.
  powerpoint::Shape& box = s2.Shapes().AddTextbox(1, 0, 500, 960, 40);
  box.SetName(u"Sentravale");
  // "\r" splits the text into two paragraphs.
  box.TextFrame().TextRange()->SetText(u"SECRET\rREL TO X");
  box.TextFrame().TextRange()->SetParagraphAlignment(ppAlignCenter);
  // Replacing the title's text keeps the shape itself; only the text is checked after the round
  // trip.
  pres.Slides().Item(1).Shapes().Item(1).TextFrame().TextRange()->SetText(u"Changed");
  // Add(3) puts a new slide at position 3, after the two existing slides, and gives it a tag in
  // the same statement.
  pres.Slides().Add(3).Tags().Add(u"xMarkingName", u"three");
  pres.CustomDocumentProperties().Add(u"xMarkingName", false, 4, u"{\"x-class\":\"TS\"}");
  pres.SaveAs(Utf8ToText((dir / "out.pptx").string()));
  dochosts_test::ExpectValidPackage(dir / "out.pptx");
  // The layout is never edited, so it must be written back byte for byte.
  EXPECT_EQ(UnzipPart(dir / "out.pptx", "ppt/slideLayouts/slideLayout1.xml"), Presentation(false)["ppt/slideLayouts/slideLayout1.xml"]);

  powerpoint::Application again(nullptr, nullptr, &format);
  powerpoint::Presentation& back = again.Presentations().Open(Utf8ToText((dir / "out.pptx").string()));
  ASSERT_EQ(back.Slides().Count(), 3);
  // Slide 1's marking reads back with the new value under another casing of the name.
  EXPECT_EQ(back.Slides().Item(1).Tags().Item(u"XMARKINGNAME"), u"{\"x-class\":\"TS\"}");
  EXPECT_EQ(back.Slides().Item(1).Shapes().Item(1).TextFrame().TextRange()->GetText(), u"Changed");
  EXPECT_EQ(back.Slides().Item(2).Tags().Item(u"xMarkingName"), u"two");
  // Slide 2 had no shapes before, so the text box is its only shape.
  ASSERT_EQ(back.Slides().Item(2).Shapes().Count(), 1);
  // The shape is found by the name it was given before the save.
  powerpoint::Shape& backBox = back.Slides().Item(2).Shapes().Item(u"Sentravale");
  EXPECT_EQ(backBox.TextFrame().TextRange()->GetText(), u"SECRET\rREL TO X");
  EXPECT_EQ(backBox.Top(), 500);
  EXPECT_EQ(backBox.TextFrame().TextRange()->ParagraphAlignment(), ppAlignCenter);
  EXPECT_EQ(back.Slides().Item(3).Tags().Item(u"xMarkingName"), u"three");
  EXPECT_EQ(back.CustomDocumentProperties().Item(u"xMarkingName").Value(), u"{\"x-class\":\"TS\"}");

  // A deleted slide leaves the slide list and the presentation's relationships.
  back.Slides().Item(1).Delete();
  // The slide was deleted before this save, so the saved presentation must no longer reference its
  // part.
  back.SaveAs(Utf8ToText((dir / "deleted.pptx").string()));
  dochosts_test::ExpectValidPackage(dir / "deleted.pptx");
  // The presentation's relationships must not name the deleted slide's part.
  EXPECT_EQ(UnzipPart(dir / "deleted.pptx", "ppt/_rels/presentation.xml.rels").find("slides/slide1.xml"), std::string::npos);
  powerpoint::Application third(nullptr, nullptr, &format);
  powerpoint::Presentation& fewer = third.Presentations().Open(Utf8ToText((dir / "deleted.pptx").string()));
  ASSERT_EQ(fewer.Slides().Count(), 2);
  // The former slide 2 is now first, and its tag moved with it.
  EXPECT_EQ(fewer.Slides().Item(1).Tags().Item(u"xMarkingName"), u"two");
}

TEST(OoxmlPowerPoint, NewPresentationGetsAValidPackage) {
  testsupport::TempDir dir;
  PresentationFormat format;
  powerpoint::Application app(nullptr, nullptr, &format);
  powerpoint::Presentation& fresh = app.Presentations().Add();
  // A new presentation is set to 720 by 540 points; the width is read back further down from the
  // file saved without slides.
  fresh.SlideMaster().SetWidth(720);
  fresh.SlideMaster().SetHeight(540);
  // Saved without slides, then with two.
  fresh.SaveAs(Utf8ToText((dir / "empty.pptx").string()));
  // A package without any slide must still pass the validity check.
  dochosts_test::ExpectValidPackage(dir / "empty.pptx");
  // Add(1) on an empty slide list puts the slide first.
  powerpoint::Slide& s1 = fresh.Slides().Add(1);
  s1.Tags().Add(u"xMarkingName", u"{\"x-class\":\"S\"}");
  // The text box spans the full 720-point width set above.
  s1.Shapes().AddTextbox(1, 0, 500, 720, 40).TextFrame().TextRange()->SetText(u"SECRET");
  fresh.Slides().Add(2).Tags().Add(u"xMarkingName", u"two");
  // Setting text on the notes master header gives a new presentation a notes master.
  fresh.NotesMaster().HeadersFooters().Header().SetText(u"NOTES HEADER");
  fresh.HandoutMaster().HeadersFooters().Footer().SetText(u"HANDOUT FOOTER");
  fresh.CustomDocumentProperties().Add(u"xMarkingName", false, 4, u"{\"x-class\":\"S\"}");
  fresh.SaveAs(Utf8ToText((dir / "new.pptx").string()));
  // A presentation with slides, masters and a custom property must still pass validation.
  dochosts_test::ExpectValidPackage(dir / "new.pptx");
  // Each master has its own theme.
  for (const char* part : {"ppt/slideMasters/_rels/slideMaster1.xml.rels", "ppt/notesMasters/_rels/notesMaster1.xml.rels",
                           "ppt/handoutMasters/_rels/handoutMaster1.xml.rels"})
    EXPECT_NE(UnzipPart(dir / "new.pptx", part).find("relationships/theme"), std::string::npos) << part;

  powerpoint::Application again(nullptr, nullptr, &format);
  powerpoint::Presentation& empty = again.Presentations().Open(Utf8ToText((dir / "empty.pptx").string()));
  // The empty package keeps zero slides and the width set before the first save.
  EXPECT_EQ(empty.Slides().Count(), 0);
  EXPECT_EQ(empty.SlideMaster().Width(), 720);
  powerpoint::Presentation& back = again.Presentations().Open(Utf8ToText((dir / "new.pptx").string()));
  ASSERT_EQ(back.Slides().Count(), 2);
  EXPECT_EQ(back.Slides().Item(1).Tags().Item(u"XMARKINGNAME"), u"{\"x-class\":\"S\"}");
  EXPECT_EQ(back.Slides().Item(1).Shapes().Item(1).TextFrame().TextRange()->GetText(), u"SECRET");
  EXPECT_EQ(back.Slides().Item(2).Tags().Item(u"xMarkingName"), u"two");
  EXPECT_EQ(back.NotesMaster().HeadersFooters().Header().Text(), u"NOTES HEADER");
  // The notes header was given text but never made visible, so Visible reads 0.
  EXPECT_EQ(back.NotesMaster().HeadersFooters().Header().Visible(), 0);  // kept, not shown
  EXPECT_EQ(back.HandoutMaster().HeadersFooters().Footer().Text(), u"HANDOUT FOOTER");
  // The new handout footer reads as shown, which is -1.
  EXPECT_EQ(back.HandoutMaster().HeadersFooters().Footer().Visible(), -1);
  EXPECT_EQ(back.CustomDocumentProperties().Item(u"xMarkingName").Value(), u"{\"x-class\":\"S\"}");
  // Saved again: still one notes master and one handout master.
  back.SaveAs(Utf8ToText((dir / "again.pptx").string()));
  dochosts_test::ExpectValidPackage(dir / "again.pptx");
  // Saving a presentation read from a file must not add a second notes master.
  std::string main = UnzipPart(dir / "again.pptx", "ppt/presentation.xml");
  // "notesMasterId " with its trailing space matches the id element but not notesMasterIdLst; the
  // first and last match being at the same place means there is at most one such element.
  EXPECT_EQ(main.find("notesMasterId "), main.rfind("notesMasterId "));
  // No notesMaster2 part is expected, and the test takes an empty read as that part being absent.
  EXPECT_TRUE(UnzipPart(dir / "again.pptx", "ppt/notesMasters/notesMaster2.xml").empty());
}

TEST(OoxmlPowerPoint, NotesAndHandoutMasterHeadersAndFooters) {
  testsupport::TempDir dir;
  auto parts = Presentation(false);
  // Namespace declarations shared by both hand-built master parts.
  const std::string pml = R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")";
  // Builds a placeholder shape of the given type holding the given paragraphs. Every placeholder
  // is named "P", so the header and footer below can only be told apart by their ph type.
  auto placeholder = [](const char* id, const char* type, const std::string& body) {
    return std::string(R"(<p:sp><p:nvSpPr><p:cNvPr id=")") + id + R"(" name="P"/><p:cNvSpPr/><p:nvPr><p:ph type=")" + type +
           R"("/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/>)" + body + "</p:txBody></p:sp>";
  };
  // Opening of a shape tree with its group properties; each master appends its placeholders and
  // closes the tree itself.
  const std::string tree = R"(<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)";
  // The notes master shows its header ("Old" in two paragraphs) and hides its footer; the
  // handout master has only a footer placeholder and no hf element (shown by default).
  parts["ppt/notesMasters/notesMaster1.xml"] =
      kXmlHead + "<p:notesMaster " + pml + ">" + tree +
      placeholder("2", "hdr", R"(<a:p><a:r><a:rPr lang="de-DE" b="1"/><a:t>Old</a:t></a:r></a:p><a:p><a:r><a:t>Two</a:t></a:r></a:p>)") +
      placeholder("3", "ftr", R"(<a:p><a:r><a:t>Hidden</a:t></a:r></a:p>)") + R"(<p:sp><p:nvSpPr><p:cNvPr id="4" name="Body"/><p:cNvSpPr/><p:nvPr><p:ph type="body" idx="1"/></p:nvPr></p:nvSpPr><p:spPr/></p:sp>)" +
      R"(</p:spTree></p:cSld><p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/><p:hf ftr="0" dt="0"/><p:notesStyle/></p:notesMaster>)";
  // Handout master: one footer placeholder, no header placeholder and no hf element.
  parts["ppt/handoutMasters/handoutMaster1.xml"] =
      kXmlHead + "<p:handoutMaster " + pml + ">" + tree + placeholder("2", "ftr", R"(<a:p><a:r><a:t>HF</a:t></a:r></a:p>)") +
      R"(</p:spTree></p:cSld><p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/></p:handoutMaster>)";
  // A replace with length zero inserts the master id lists just before sldIdLst, the position the
  // presentation schema gives them.
  parts["ppt/presentation.xml"].replace(parts["ppt/presentation.xml"].find("<p:sldIdLst>"), 0,
                                        R"(<p:notesMasterIdLst><p:notesMasterId r:id="rId7"/></p:notesMasterIdLst><p:handoutMasterIdLst><p:handoutMasterId r:id="rId8"/></p:handoutMasterIdLst>)");
  // rId7 and rId8 must match the r:id values inserted above.
  parts["ppt/_rels/presentation.xml.rels"] = Rels({{"rId2", "slide", "slides/slide1.xml"}, {"rId3", "slide", "slides/slide2.xml"},
                                                   {"rId7", "notesMaster", "notesMasters/notesMaster1.xml"},
                                                   {"rId8", "handoutMaster", "handoutMasters/handoutMaster1.xml"}});
  std::string& types = parts["[Content_Types].xml"];
  // Inserting before </Types> adds content-type overrides for both masters.
  types.replace(types.find("</Types>"), 0,
                R"(<Override PartName="/ppt/notesMasters/notesMaster1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.notesMaster+xml"/>)"
                R"(<Override PartName="/ppt/handoutMasters/handoutMaster1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.handoutMaster+xml"/>)");
  ZipParts(dir / "masters.pptx", parts);

  PresentationFormat format;
  powerpoint::Application app(nullptr, nullptr, &format);
  powerpoint::Presentation& pres = app.Presentations().Open(Utf8ToText((dir / "masters.pptx").string()));
  auto& notes = pres.NotesMaster().HeadersFooters();
  auto& handout = pres.HandoutMaster().HeadersFooters();
  // The two header paragraphs read back joined with "\r".
  EXPECT_EQ(notes.Header().Text(), u"Old\rTwo");
  // hf sets only ftr and dt to 0, so the header, which hf does not name, is shown.
  EXPECT_EQ(notes.Header().Visible(), -1);
  EXPECT_EQ(notes.Footer().Text(), u"Hidden");
  // The footer has text but is hidden by ftr="0".
  EXPECT_EQ(notes.Footer().Visible(), 0);
  EXPECT_EQ(handout.Header().Text(), u"");
  // With no header placeholder on the handout master, the header has empty text and is hidden.
  EXPECT_EQ(handout.Header().Visible(), 0);  // no placeholder
  EXPECT_EQ(handout.Footer().Text(), u"HF");
  // With no hf element, the footer counts as shown.
  EXPECT_EQ(handout.Footer().Visible(), -1);
  // Reading all of these values leaves the presentation unchanged.
  EXPECT_TRUE(pres.Saved());

  // Unchanged masters are written back byte for byte.
  pres.SaveAs(Utf8ToText((dir / "same.pptx").string()));
  // Saved while Saved() was true, so the notes master must match the part as it was zipped.
  dochosts_test::ExpectValidPackage(dir / "same.pptx");
  EXPECT_EQ(UnzipPart(dir / "same.pptx", "ppt/notesMasters/notesMaster1.xml"), parts["ppt/notesMasters/notesMaster1.xml"]);

  // The new header text replaces both old paragraphs.
  notes.Header().SetText(u"SECRET");
  // Showing the footer has to turn on what hf's ftr="0" switched off.
  notes.Footer().SetVisible(-1);
  handout.Header().SetText(u"TOP SECRET");
  // The handout master had no header placeholder, so setting text and visibility must add one.
  handout.Header().SetVisible(-1);
  pres.SaveAs(Utf8ToText((dir / "out.pptx").string()));
  dochosts_test::ExpectValidPackage(dir / "out.pptx");
  std::string nm = UnzipPart(dir / "out.pptx", "ppt/notesMasters/notesMaster1.xml");
  // The first run's language and bold settings survive the text change.
  EXPECT_NE(nm.find(R"(lang="de-DE" b="1")"), std::string::npos);  // the first run's look is kept
  EXPECT_NE(nm.find("<p:notesStyle"), std::string::npos);
  // hf must stay before notesStyle, the order the schema gives.
  EXPECT_LT(nm.find("<p:hf"), nm.find("<p:notesStyle"));

  powerpoint::Application again(nullptr, nullptr, &format);
  powerpoint::Presentation& back = again.Presentations().Open(Utf8ToText((dir / "out.pptx").string()));
  EXPECT_EQ(back.NotesMaster().HeadersFooters().Header().Text(), u"SECRET");
  // Only the visibility changed; the footer text is untouched.
  EXPECT_EQ(back.NotesMaster().HeadersFooters().Footer().Text(), u"Hidden");
  EXPECT_EQ(back.NotesMaster().HeadersFooters().Footer().Visible(), -1);
  EXPECT_EQ(back.HandoutMaster().HeadersFooters().Header().Text(), u"TOP SECRET");
  EXPECT_EQ(back.HandoutMaster().HeadersFooters().Header().Visible(), -1);
  EXPECT_EQ(back.HandoutMaster().HeadersFooters().Footer().Text(), u"HF");

  // A file without masters gets them when a text is set; none when nothing is set.
  ZipParts(dir / "plain.pptx", Presentation(false));
  // A package with no masters at all.
  powerpoint::Presentation& plain = again.Presentations().Open(Utf8ToText((dir / "plain.pptx").string()));
  plain.SaveAs(Utf8ToText((dir / "plain-same.pptx").string()));
  // Saving without setting any master text adds no notes master.
  EXPECT_EQ(UnzipPart(dir / "plain-same.pptx", "ppt/presentation.xml").find("notesMaster"), std::string::npos);
  // Setting footer text on the absent notes master creates one when the presentation is saved.
  plain.NotesMaster().HeadersFooters().Footer().SetText(u"NOTES");
  plain.SaveAs(Utf8ToText((dir / "plain-out.pptx").string()));
  dochosts_test::ExpectValidPackage(dir / "plain-out.pptx");
  std::string pm = UnzipPart(dir / "plain-out.pptx", "ppt/presentation.xml");
  // The new notesMasterIdLst goes before sldIdLst.
  EXPECT_LT(pm.find("notesMasterIdLst"), pm.find("sldIdLst"));
  powerpoint::Application third(nullptr, nullptr, &format);
  EXPECT_EQ(third.Presentations().Open(Utf8ToText((dir / "plain-out.pptx").string())).NotesMaster().HeadersFooters().Footer().Text(),
            u"NOTES");
}

TEST(OoxmlFormats, WrongKindOfPackage) {
  testsupport::TempDir dir;
  // A real workbook package, named with a spreadsheet extension.
  ZipParts(dir / "book.xlsx", Workbook(true));
  WordFormat wordFormat;
  word::Application word(nullptr, nullptr, &wordFormat);
  // The document host rejects the workbook package with PlatformError.
  EXPECT_THROW(word.Documents().Open(Utf8ToText((dir / "book.xlsx").string())), PlatformError);
  PresentationFormat pptFormat;
  powerpoint::Application ppt(nullptr, nullptr, &pptFormat);
  EXPECT_THROW(ppt.Presentations().Open(Utf8ToText((dir / "book.xlsx").string())), PlatformError);
  // A failed open adds nothing to the presentation collection.
  EXPECT_EQ(ppt.Presentations().Count(), 0);
}

TEST(OoxmlExcel, ChangedCellsKeepFormulasStylesAndNumbers) {
  testsupport::TempDir dir;
  // Base workbook without the marking; its sheet1 is replaced below.
  auto parts = Workbook(false);
  // Row 1: a shared string and a styled number; row 3: a formula and a styled text; row 4
  // comes before any new row 5.
  parts["xl/worksheets/sheet1.xml"] =
      kXmlHead + R"(<s:worksheet xmlns:s="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><s:sheetData>)"
                 R"(<s:row r="1" spans="1:2"><s:c r="A1" t="s"><s:v>0</s:v></s:c><s:c r="B1" s="3"><s:v>42</s:v></s:c></s:row>)"
                 R"(<s:row r="3"><s:c r="A3"><s:f>B1*2</s:f><s:v>84</s:v></s:c><s:c r="C3" s="2" t="inlineStr"><s:is><s:t>old</s:t></s:is></s:c></s:row>)"
                 R"(<s:row r="4" ht="30" customHeight="1"><s:c r="D4" s="1" t="s"><s:v>0</s:v></s:c></s:row>)"
                 R"(</s:sheetData><s:pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></s:worksheet>)";
  ZipParts(dir / "cells.xlsx", parts);
  WorkbookFormat format;
  excel::Application app(nullptr, nullptr, &format);
  excel::Workbook& wb = app.Workbooks().Open(Utf8ToText((dir / "cells.xlsx").string()));
  excel::Sheet& sheet = wb.Worksheets().Item(1);
  // Reading a formula cell gives its cached value, 84.
  EXPECT_EQ(sheet.Cell(3, 1), u"84");
  // C3 was an inline string with style 2; it is expected to be rewritten as a shared string, with
  // inlineStr gone and the style kept.
  sheet.SetCell(3, 3, u"new <text>");  // changed: style kept, value in the shared strings
  // "007" would lose its leading zeros as a number, so it is expected to be stored as text.
  sheet.SetCell(1, 3, u"007");          // new, text (leading zero)
  // No row 2 exists yet, so the new row must go between rows 1 and 3.
  sheet.SetCell(2, 2, u"-1.5");         // new row between 1 and 3, a number
  // Row 5 goes after row 4, at the end of sheetData.
  sheet.SetCell(5, 1, u"Hello");        // new row at the end, an existing shared string
  // Empty text clears D4's value; the cell keeps s="1" and becomes an empty element.
  sheet.SetCell(4, 4, u"");             // cleared: the style stays
  // A control character in a cell of the second worksheet must be written with the _xHHHH_ escape.
  wb.Worksheets().Item(2).SetCell(1, 1, u"x\x01y");
  wb.SaveAs(Utf8ToText((dir / "out.xlsx").string()));
  dochosts_test::ExpectValidPackage(dir / "out.xlsx");

  std::string xml = UnzipPart(dir / "out.xlsx", "xl/worksheets/sheet1.xml");
  // The untouched A3 keeps its formula and cached value, B1 keeps its style, row 4 keeps its
  // height along with the cleared cell, and B2 is written as a plain number.
  for (const char* kept : {R"(<s:c r="A3"><s:f>B1*2</s:f><s:v>84</s:v></s:c>)", R"(<s:c r="B1" s="3"><s:v>42</s:v></s:c>)",
                           R"(<s:row r="4" ht="30" customHeight="1"><s:c r="D4" s="1"/></s:row>)",
                           R"(<s:c r="B2"><s:v>-1.5</s:v></s:c>)"})
    EXPECT_NE(xml.find(kept), std::string::npos) << kept << "\n" << xml;
  // No inline string remains after C3 is changed.
  EXPECT_EQ(xml.find("inlineStr"), std::string::npos);
  // Row 1 had spans="1:2", covering columns A to B; it is dropped once C1 joins the row.
  EXPECT_EQ(xml.find("spans"), std::string::npos);
  // Rows and cells stay in order.
  EXPECT_LT(xml.find(R"(r="A1")"), xml.find(R"(r="C1")"));
  // C1 comes after A1 within row 1, and rows then follow in number order: 1, 2, 3.
  EXPECT_LT(xml.find(R"(r="C1")"), xml.find(R"(r="B2")"));
  EXPECT_LT(xml.find(R"(r="B2")"), xml.find(R"(r="A3")"));
  EXPECT_LT(xml.find(R"(<s:row r="4")"), xml.find(R"(<s:row r="5")"));
  std::string sst = UnzipPart(dir / "out.xlsx", "xl/sharedStrings.xml");
  // Markup in the shared string is escaped.
  EXPECT_NE(sst.find("new &lt;text&gt;"), std::string::npos) << sst;
  // \x01 is written as x_x0001_y.
  EXPECT_NE(sst.find("x_x0001_y"), std::string::npos) << sst;
  // The rich "Hel"+"lo" item keeps its look: a plain "Hello" is added for the new cell.
  EXPECT_NE(xml.find(R"(<s:c r="A5" t="s"><s:v>3</s:v></s:c>)"), std::string::npos);

  excel::Application again(nullptr, nullptr, &format);
  excel::Workbook& back = again.Workbooks().Open(Utf8ToText((dir / "out.xlsx").string()));
  excel::Sheet& b = back.Worksheets().Item(1);
  // Cells() holds only cells with values, keyed by (row, column); the cleared D4 is absent.
  excel::CellMap expected = {{{1, 1}, u"Hello"}, {{1, 2}, u"42"},    {{1, 3}, u"007"},
                                                  {{2, 2}, u"-1.5"},  {{3, 1}, u"84"},    {{3, 3}, u"new <text>"},
                                                  {{5, 1}, u"Hello"}};
  EXPECT_EQ(b.Cells(), expected);
  // The escaped control character reads back as the character itself.
  EXPECT_EQ(back.Worksheets().Item(2).Cell(1, 1), u"x\x01y");

  // A new workbook gets its own shared strings part.
  excel::Workbook& fresh = again.Workbooks().Add();
  // A new workbook holding one text cell and one number.
  fresh.Worksheets().Item(1).SetCell(1, 1, u"text");
  fresh.Worksheets().Item(1).SetCell(1, 2, u"12");
  fresh.SaveAs(Utf8ToText((dir / "new.xlsx").string()));
  dochosts_test::ExpectValidPackage(dir / "new.xlsx");
  // The text goes into a shared strings part created for the new workbook.
  EXPECT_NE(UnzipPart(dir / "new.xlsx", "xl/sharedStrings.xml").find(">text<"), std::string::npos);
  // The number is stored in the cell itself, without a type attribute; the new sheet uses the
  // default namespace, with no prefix.
  EXPECT_NE(UnzipPart(dir / "new.xlsx", "xl/worksheets/sheet1.xml").find(R"(<c r="B1"><v>12</v></c>)"), std::string::npos);
}

TEST(OoxmlPowerPoint, FontSizesAreWrittenWithinDrawingMLsRange) {
  testsupport::TempDir dir;
  PresentationFormat format;
  powerpoint::Application app(nullptr, nullptr, &format);
  powerpoint::Presentation& pres = app.Presentations().Add();
  powerpoint::Slide& slide = pres.Slides().Add(1);
  // Each case pairs a size passed to SetFontSize with the sz attribute expected in the slide, in
  // hundredths of a point.
  struct Case {
    float size;
    const char* sz;
  } cases[] = {{0, R"(sz="100")"}, {-5, R"(sz="100")"}, {1e9f, R"(sz="400000")"}, {10.5f, R"(sz="1050")"}};
  // Each case gets its own text box, in case order, so the sz values appear in the slide in that
  // same order.
  for (auto& c : cases) {
    auto range = slide.Shapes().AddTextbox(1, 0, 0, 100, 20).TextFrame().TextRange();
    range->SetText(u"x");
    // Sizes 0 and -5 are expected as sz 100 (1 point), 1e9 as 400000 (4000 points) and 10.5 as
    // 1050.
    range->SetFontSize(c.size);
  }
  pres.SaveAs(Utf8ToText((dir / "sizes.pptx").string()));
  dochosts_test::ExpectValidPackage(dir / "sizes.pptx");
  std::string xml = UnzipPart(dir / "sizes.pptx", "ppt/slides/slide1.xml");
  // Searching on from the last match means each size must be found after the previous one, one per
  // box.
  size_t at = 0;
  for (auto& c : cases) {
    at = xml.find(c.sz, at);
    EXPECT_NE(at, std::string::npos) << c.size;
  }
  powerpoint::Application again(nullptr, nullptr, &format);
  powerpoint::Slide& back = again.Presentations().Open(Utf8ToText((dir / "sizes.pptx").string())).Slides().Item(1);
  // Shape 3 is the 1e9 case, which reads back as 4000 points.
  EXPECT_EQ(back.Shapes().Item(3).TextFrame().TextRange()->FontSize(), 4000);
}

// A shape's text is built from its slide only when first used: a presentation saved with its
// text unread or only read keeps the slide as written.
TEST(OoxmlPowerPoint, ShapeTextReadOnFirstUseSavesAsWritten) {
  testsupport::TempDir dir;
  ZipParts(dir / "in.pptx", Presentation(false));
  PresentationFormat format;
  // Runs once without reading the title and once reading it; both saves must keep the slide part
  // unchanged.
  for (bool read : {false, true}) {
    SCOPED_TRACE(read ? "text read" : "text unread");
    powerpoint::Application app(nullptr, nullptr, &format);
    powerpoint::Presentation& pres = app.Presentations().Open(Utf8ToText((dir / "in.pptx").string()));
    powerpoint::Shape& title = pres.Slides().Item(1).Shapes().Item(1);
    if (read) {
      // "Hello\rWorld" counts "\r" as one character, so the five characters starting at 7 are
      // "World".
      EXPECT_EQ(title.TextFrame().TextRange()->Characters(7, 5)->GetText(), u"World");
      // sz="2400" reads as 24 points.
      EXPECT_EQ(title.TextFrame().TextRange()->Characters(1, 5)->FontSize(), 24);
    }
    // Adding a property makes the save write a changed package while the slide itself stays
    // untouched.
    pres.CustomDocumentProperties().Add(u"xMarkingName", false, 4, u"r");
    const std::string out = (dir / (read ? "read.pptx" : "unread.pptx")).string();
    pres.SaveAs(Utf8ToText(out));
    // The slide part must match the original XML byte for byte, whether or not its text was read.
    EXPECT_EQ(UnzipPart(out, "ppt/slides/slide1.xml"), Presentation(false)["ppt/slides/slide1.xml"]);
    powerpoint::Application again(nullptr, nullptr, &format);
    powerpoint::Shape& back = again.Presentations().Open(Utf8ToText(out)).Slides().Item(1).Shapes().Item(1);
    // The kept slide still reads back both paragraphs and the centring.
    EXPECT_EQ(back.TextFrame().TextRange()->GetText(), u"Hello\rWorld");
    EXPECT_EQ(back.TextFrame().TextRange()->Characters(1, 5)->ParagraphAlignment(), ppAlignCenter);
  }
}

// Sheets and slides are read from their parts on first use. A document saved without them
// having been used writes what one saved after reading all of them writes, part for part
// (untouched, or with the marking property changed); reading them is no change.
TEST(OoxmlFormats, ContentReadOnFirstUseSavesAsContentReadAtOnce) {
  testsupport::TempDir dir;
  WorkbookFormat workbooks;
  PresentationFormat presentations;
  excel::Application excelApp(nullptr, nullptr, &workbooks);
  powerpoint::Application pptApp(nullptr, nullptr, &presentations);
  // One package kind: its parts and a function that opens, optionally reads, optionally marks and
  // then saves it.
  struct Kind {
    const char* name;
    std::map<std::string, std::string> parts;
    // Opens the file, reads everything when asked, changes the marking when asked, saves.
    std::function<void(const Text& in, bool readAll, bool mark, const Text& out)> run;
  };
  // Each run gets the input and output paths; the applications are captured by reference and
  // outlive every run.
  const Kind kinds[] = {
      {"workbook", Workbook(true),
       [&](const Text& in, bool readAll, bool mark, const Text& out) {
         excel::Workbook& wb = excelApp.Workbooks().Open(in);
         if (readAll) {
           // Sheets covers worksheets and chart sheets alike, and each one is made to read its
           // cells and its header.
           for (int i = 1; i <= wb.Sheets().Count(); ++i) {
             excel::Sheet& sheet = wb.Sheets().Item(i);
             (void)sheet.Cells();
             (void)sheet.PageSetup().CenterHeader();
           }
           EXPECT_EQ(wb.Worksheets().Item(1).Cell(1, 1), u"Hello");
           // Reading everything must not count as a change.
           EXPECT_TRUE(wb.Saved());
         }
         // Changes the existing marking property, which is present because Workbook(true) built
         // the package.
         if (mark) wb.CustomDocumentProperties().Item(u"xMarkingName").SetValue(u"{\"x-class\":\"TS\"}");
         wb.SaveAs(out);
         // Closed after its save, so each run starts from its own Open of the input.
         wb.Close(false);
       }},
      {"presentation", Presentation(true),
       [&](const Text& in, bool readAll, bool mark, const Text& out) {
         powerpoint::Presentation& pres = pptApp.Presentations().Open(in);
         if (readAll) {
           for (int i = 1; i <= pres.Slides().Count(); ++i) {
             powerpoint::Slide& slide = pres.Slides().Item(i);
             // AllShapes lists every shape on the slide, and reading each text forces that text to
             // be built.
             for (auto& shape : slide.AllShapes()) (void)shape->TextFrame().TextRange()->GetText();
             (void)slide.Tags().Count();
           }
           // The tag is looked up under a different casing from the one stored.
           EXPECT_EQ(pres.Slides().Item(1).Tags().Item(u"xMarkingName"), u"{\"x-class\":\"S\"}");
           EXPECT_TRUE(pres.Saved());
         }
         // Changes the property that the Presentation(true) package holds.
         if (mark) pres.CustomDocumentProperties().Item(u"xMarkingName").SetValue(u"{\"x-class\":\"TS\"}");
         pres.SaveAs(out);
         // Closed after its save, so each run starts from its own Open of the input.
         pres.Close();
       }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    // The .zip extension shows that the kind is judged by the package contents, not by the file
    // name.
    const auto in = dir / (std::string(k.name) + ".zip");
    ZipParts(in, k.parts);
    for (bool mark : {false, true}) {
      SCOPED_TRACE(mark ? "marked" : "untouched");
      // Indexed by readAll: saved[0] holds the unread run's parts and saved[1] those of the run
      // that read everything.
      std::map<std::string, std::string> saved[2];
      for (bool readAll : {false, true}) {
        const auto out = dir / (std::string(k.name) + (mark ? "-marked" : "") + (readAll ? "-read" : "-unread") + ".zip");
        k.run(Utf8ToText(in.string()), readAll, mark, Utf8ToText(out.string()));
        // SavedParts maps each part name of the output to its bytes, so whole packages can be
        // compared.
        saved[readAll] = dochosts_test::SavedParts(out);
      }
      // Reading everything first must not change any part of what is saved.
      EXPECT_EQ(saved[0], saved[1]);
      // Whatever the marking did not touch is as it was written.
      for (auto& [name, bytes] : k.parts) {
        // Custom properties, content types and root relationships may change with the marking;
        // every other original part must match.
        if (name.find("docProps/") != 0 && name != "[Content_Types].xml" && name != "_rels/.rels") {
          EXPECT_EQ(saved[0][name], bytes) << name;
        }
      }
    }
  }
}

namespace {

// A workbook of one worksheet (sheet XML given) with a shared strings table of the items.
std::map<std::string, std::string> OneSheetWorkbook(const std::string& sheetXml, const std::string& sharedItems = "") {
  // Starts from the unmarked workbook and replaces its sheet list with the single sheet "Only" at
  // rId1.
  auto parts = Workbook(false);
  parts["xl/workbook.xml"] =
      kXmlHead + R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                 R"(<sheets><sheet name="Only" sheetId="1" r:id="rId1"/></sheets></workbook>)";
  // Keeps rId4 for the shared strings, the same id the base workbook used.
  parts["xl/_rels/workbook.xml.rels"] = Rels({{"rId1", "worksheet", "worksheets/sheet1.xml"}, {"rId4", "sharedStrings", "sharedStrings.xml"}});
  parts.erase("xl/worksheets/sheet2.xml");
  parts.erase("xl/chartsheets/sheet1.xml");
  std::string& types = parts["[Content_Types].xml"];
  // Removes the content-type overrides of the dropped parts, so the package lists only parts it
  // holds.
  for (const char* gone : {"/xl/worksheets/sheet2.xml", "/xl/chartsheets/sheet1.xml"}) {
    size_t at = types.find(std::string("<Override PartName=\"") + gone);
    // Erases from the start of the override through its closing "/>", the + 2 covering those two
    // characters.
    types.erase(at, types.find("/>", at) + 2 - at);
  }
  parts["xl/worksheets/sheet1.xml"] = sheetXml;
  // With no items given, the table is an empty sst element.
  parts["xl/sharedStrings.xml"] = kXmlHead + R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" + sharedItems + "</sst>";
  return parts;
}

// Whether python's XML parser reads the text as XML.
bool PythonParsesXml(const std::filesystem::path& file) {
  // Runs python3's minidom parser on the file; a parse error gives a non-zero exit, and stderr is
  // discarded.
  std::string cmd = "python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' '" + file.string() + "' 2>/dev/null";
  // True only when the command exits with status 0, so it is also false when python3 cannot be
  // run.
  return std::system(cmd.c_str()) == 0;
}

}  // namespace

TEST(OoxmlExcel, CellTextsAreWrittenAsXmlCanHoldThem) {
  testsupport::TempDir dir;
  ZipParts(dir / "in.xlsx", Workbook(false));
  WorkbookFormat format;
  excel::Application app(nullptr, nullptr, &format);
  excel::Workbook& wb = app.Workbooks().Open(Utf8ToText((dir / "in.xlsx").string()));
  // Noncharacters XML forbids go; control characters stay, escaped; "_x" next to a dropped
  // character reads back as written.
  wb.Worksheets().Item(1).SetCell(3, 1, u"a\uFFFEb\uFFFFc\x01" u"d");
  // Once U+FFFF is dropped, the remaining text contains "_x0041_", which reads as an escape; the
  // writer must keep it from being decoded on read.
  wb.Worksheets().Item(1).SetCell(3, 2, u"_x\uFFFF" u"0041_");
  wb.SaveAs(Utf8ToText((dir / "out.xlsx").string()));
  dochosts_test::ExpectValidPackage(dir / "out.xlsx");
  // The shared strings part is written out on its own so python can parse it.
  testsupport::WriteFileBytes(dir / "sst.xml", UnzipPart(dir / "out.xlsx", "xl/sharedStrings.xml"));
  // Every character written must be one that an independent XML parser accepts.
  EXPECT_TRUE(PythonParsesXml(dir / "sst.xml")) << UnzipPart(dir / "out.xlsx", "xl/sharedStrings.xml");
  excel::Application again(nullptr, nullptr, &format);
  excel::Workbook& back = again.Workbooks().Open(Utf8ToText((dir / "out.xlsx").string()));
  // U+FFFE and U+FFFF are gone, and \x01 survives.
  EXPECT_EQ(back.Worksheets().Item(1).Cell(3, 1), u"abc\x01" u"d");
  // The text reads back literally, not as "A".
  EXPECT_EQ(back.Worksheets().Item(1).Cell(3, 2), u"_x0041_");
}

TEST(OoxmlExcel, SharedStringIsHeldOnceAndExpansionIsBounded) {
  testsupport::TempDir dir;
  // One mebibyte: 1048576 copies of 'x'.
  const std::string big(1024 * 1024, 'x');
  // Builds a sheet with one cell per row in column A, each cell showing shared string 0.
  auto sheetOf = [](int cells) {
    std::string xml = kXmlHead + R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    for (int r = 1; r <= cells; ++r) xml += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>0</v></c></row>";
    return xml + "</sheetData></worksheet>";
  };
  // A few cells showing one long string share it.
  ZipParts(dir / "few.xlsx", OneSheetWorkbook(sheetOf(3), "<si><t>" + big + "</t></si>"));
  WorkbookFormat format;
  excel::Application app(nullptr, nullptr, &format);
  // A few cells pointing at one big item.
  excel::Sheet& few = app.Workbooks().Open(Utf8ToText((dir / "few.xlsx").string())).Worksheets().Item(1);
  const auto& cells = few.Cells();
  ASSERT_EQ(cells.size(), 3u);
  // Each cell shows the full 1048576-character string.
  EXPECT_EQ(cells.at({1, 1}).Get().size(), big.size());
  // The same address shows that the cells hold one shared string rather than copies of it.
  EXPECT_EQ(&cells.at({1, 1}).Get(), &cells.at({3, 1}).Get());

  // 12,000 cells showing a 1 MB string expand past what a workbook may hold: a clear error,
  // on every use of the sheet.
  ZipParts(dir / "bomb.xlsx", OneSheetWorkbook(sheetOf(12000), "<si><t>" + big + "</t></si>"));
  // Compressed, the repeated text and rows fit under 200 KB, though 12000 cells of 1048576
  // characters expand to about 12.6 billion characters.
  ASSERT_LT(std::filesystem::file_size(dir / "bomb.xlsx"), 200u * 1024);
  excel::Workbook& bomb = app.Workbooks().Open(Utf8ToText((dir / "bomb.xlsx").string()));
  // Two attempts, because the failure must repeat on every use, not only the first.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      bomb.Worksheets().Item(1).Cell(1, 1);
      ADD_FAILURE() << "the sheet was read";
    } catch (const PlatformError& e) {
      // rfind with position 0 checks that the message starts with the given text.
      EXPECT_EQ(std::string(e.what()).rfind("The workbook is too large: ", 0), 0u) << e.what();
    }
  }
  // Saving the workbook hits the same limit and throws.
  EXPECT_THROW(bomb.SaveAs(Utf8ToText((dir / "bomb-out.xlsx").string())), PlatformError);
  // A failed save must leave no output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "bomb-out.xlsx"));
}

TEST(OoxmlExcel, MacroAndDialogSheetsAreSheetsButNotWorksheets) {
  testsupport::TempDir dir;
  // Only one worksheet, plus the shared strings.
  auto parts = OneSheetWorkbook(kXmlHead + R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)");
  parts["xl/workbook.xml"] =
      kXmlHead + R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                 R"(<sheets><sheet name="Only" sheetId="1" r:id="rId1"/><sheet name="Macro1" sheetId="2" r:id="rId2"/>)"
                 R"(<sheet name="Dialog1" sheetId="3" r:id="rId3"/><sheet name="Intl1" sheetId="4" r:id="rId5"/></sheets></workbook>)";
  // Macro sheets use full relationship URIs outside kRels, which Rels writes unchanged; listing
  // rId5 before rId4 checks that ids are matched by value, not by position.
  parts["xl/_rels/workbook.xml.rels"] = Rels({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                              {"rId2", "http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet", "macrosheets/sheet1.xml"},
                                              {"rId3", "dialogsheet", "dialogsheets/sheet1.xml"},
                                              {"rId5", "http://schemas.microsoft.com/office/2006/relationships/xlIntlMacrosheet", "macrosheets/intlsheet1.xml"},
                                              {"rId4", "sharedStrings", "sharedStrings.xml"}});
  // The macro sheet root sits in its own namespace and holds sheetData and a header; both macro
  // parts use this text.
  const std::string macro =
      kXmlHead + R"(<xm:macrosheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main">)"
                 R"(<sheetData><row r="1"><c r="A1" t="str"><f>RETURN()</f><v>x</v></c></row></sheetData><headerFooter><oddHeader>&amp;CMACRO</oddHeader></headerFooter></xm:macrosheet>)";
  const std::string dialog =
      kXmlHead + R"(<dialogsheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></dialogsheet>)";
  parts["xl/macrosheets/sheet1.xml"] = macro;
  parts["xl/macrosheets/intlsheet1.xml"] = macro;
  parts["xl/dialogsheets/sheet1.xml"] = dialog;
  ZipParts(dir / "in.xlsm", parts);
  WorkbookFormat format;
  excel::Application app(nullptr, nullptr, &format);
  excel::Workbook& wb = app.Workbooks().Open(Utf8ToText((dir / "in.xlsm").string()));
  // All four sheet entries count as sheets.
  EXPECT_EQ(wb.Sheets().Count(), 4);
  // Only the ordinary worksheet counts as a worksheet, and the macro and dialog sheets are not
  // charts either.
  ASSERT_EQ(wb.Worksheets().Count(), 1);
  EXPECT_EQ(wb.Worksheets().Item(1).Name(), u"Only");
  EXPECT_EQ(wb.Charts().Count(), 0);
  // The two macro parts share the same XML, so only their relationship types tell these two kinds
  // apart.
  EXPECT_EQ(wb.Sheets().Item(u"Macro1").Type(), excel::SheetType::Excel4MacroSheet);
  EXPECT_EQ(wb.Sheets().Item(u"Intl1").Type(), excel::SheetType::Excel4IntlMacroSheet);
  EXPECT_EQ(wb.Sheets().Item(u"Dialog1").Type(), excel::SheetType::DialogSheet);
  // Macro sheet headers read the same way as worksheet headers.
  EXPECT_EQ(wb.Sheets().Item(u"Macro1").PageSetup().CenterHeader(), u"MACRO");
  // Writing a cell on a macro sheet throws.
  EXPECT_THROW(wb.Sheets().Item(u"Macro1").SetCell(1, 1, u"x"), PlatformError);
  wb.Worksheets().Item(1).PageSetup().SetCenterHeader(u"SECRET");
  wb.SaveAs(Utf8ToText((dir / "out.xlsm").string()));
  dochosts_test::ExpectValidPackage(dir / "out.xlsm");
  // The unchanged macro and dialog parts are written back as read.
  EXPECT_EQ(UnzipPart(dir / "out.xlsm", "xl/macrosheets/sheet1.xml"), macro);
  EXPECT_EQ(UnzipPart(dir / "out.xlsm", "xl/dialogsheets/sheet1.xml"), dialog);
  EXPECT_NE(UnzipPart(dir / "out.xlsm", "xl/worksheets/sheet1.xml").find("SECRET"), std::string::npos);
}

TEST(OoxmlExcel, AddedElementsGoWhereTheSchemaPutsThem) {
  testsupport::TempDir dir;
  // Markup-compatibility namespace for the AlternateContent wrapper.
  const std::string mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
  // A header joins before the controls Excel wraps in alternate content; sheetData that a
  // sheet lacks goes after the sheet's views and columns.
  auto parts = OneSheetWorkbook(
      kXmlHead + R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:mc=")" + mc +
      R"(" xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main" mc:Ignorable="x14"><sheetViews><sheetView workbookViewId="0"/></sheetViews>)"
      R"(<cols><col min="1" max="1" width="9"/></cols><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
      R"(<pageSetup orientation="portrait"/><mc:AlternateContent><mc:Choice Requires="x14"><controls><control shapeId="1025" name="B"/></controls></mc:Choice></mc:AlternateContent>)"
      R"(<tableParts count="0"/></worksheet>)");
  // The sheet has neither sheetData nor headerFooter; the edits below add both.
  ZipParts(dir / "in.xlsx", parts);
  WorkbookFormat format;
  excel::Application app(nullptr, nullptr, &format);
  excel::Workbook& wb = app.Workbooks().Open(Utf8ToText((dir / "in.xlsx").string()));
  wb.Worksheets().Item(1).PageSetup().SetCenterHeader(u"SECRET");
  // Setting a cell forces the missing sheetData to be created.
  wb.Worksheets().Item(1).SetCell(1, 1, u"text");
  wb.SaveAs(Utf8ToText((dir / "out.xlsx").string()));
  dochosts_test::ExpectValidPackage(dir / "out.xlsx");
  const std::string xml = UnzipPart(dir / "out.xlsx", "xl/worksheets/sheet1.xml");
  // The order the elements must have in the saved sheet, as the schema orders them.
  std::vector<std::string> order = {"<sheetViews", "<cols", "<sheetData", "<pageMargins", "<pageSetup", "<headerFooter",
                                    "<mc:AlternateContent", "<tableParts"};
  // Compares each neighbouring pair; a missing element gives npos and fails the pair it starts.
  for (size_t i = 1; i < order.size(); ++i)
    EXPECT_LT(xml.find(order[i - 1]), xml.find(order[i])) << order[i - 1] << " / " << order[i] << "\n" << xml;
  // A second save of the same workbook writes the same sheet.
  wb.SaveAs(Utf8ToText((dir / "again.xlsx").string()));
  // A second save with no change in between must write the same bytes.
  EXPECT_EQ(UnzipPart(dir / "again.xlsx", "xl/worksheets/sheet1.xml"), xml);
}

// An element whose whole content is text (a blank cell, a blank sheet) keeps that text where
// it stood when a value or sheetData goes in before it.
TEST(OoxmlExcel, ValuesGoBeforeTheTextAnElementHeld) {
  // Opening tag reused by each case's input and expected output.
  const std::string s = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
  // Each case gives the sheet as read and whether a header is set; the blank text must stay where
  // it stood, behind the inserted value, sheetData or header.
  struct Case {
    const char* name;
    std::string sheet;
    bool header;
    std::string expected;  // the saved sheet after the head
  } cases[] = {
      {"blank cell", s + R"(<sheetData><row r="1"><c r="A1" s="2"> </c><c r="B1"><v>7</v></c></row></sheetData></worksheet>)", false,
       s + R"(<sheetData><row r="1"><c r="A1" s="2"><v>5</v> </c><c r="B1"><v>7</v></c></row></sheetData></worksheet>)"},
      {"blank sheet", s + "\n</worksheet>", false, s + "<sheetData><row r=\"1\"><c r=\"A1\"><v>5</v></c></row></sheetData>\n</worksheet>"},
      {"blank sheet, header first", s + " </worksheet>", true,
       s + R"(<sheetData><row r="1"><c r="A1"><v>5</v></c></row></sheetData> <headerFooter><oddHeader>&amp;CSECRET</oddHeader></headerFooter></worksheet>)"},
      {"blank header", s + R"(<sheetData/><headerFooter> </headerFooter></worksheet>)", true,
       s + R"(<sheetData><row r="1"><c r="A1"><v>5</v></c></row></sheetData><headerFooter> <oddHeader>&amp;CSECRET</oddHeader></headerFooter></worksheet>)"},
  };
  // Each case runs in its own temporary directory and application.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    ZipParts(dir / "in.xlsx", OneSheetWorkbook(kXmlHead + c.sheet));
    WorkbookFormat format;
    excel::Application app(nullptr, nullptr, &format);
    excel::Workbook& wb = app.Workbooks().Open(Utf8ToText((dir / "in.xlsx").string()));
    // Only the header cases set a header.
    if (c.header) wb.Worksheets().Item(1).PageSetup().SetCenterHeader(u"SECRET");
    // "5" is numeric, so it is written as <v>5</v> without a type attribute.
    wb.Worksheets().Item(1).SetCell(1, 1, u"5");
    wb.SaveAs(Utf8ToText((dir / "out.xlsx").string()));
    // The whole part must match exactly, whitespace included.
    EXPECT_EQ(UnzipPart(dir / "out.xlsx", "xl/worksheets/sheet1.xml"), kXmlHead + c.expected);
  }
}

// Cells set back to what was read leave the sheet part as it was; a change made after a save
// goes into the next save, compared with what the file held.
TEST(OoxmlExcel, CellsSetBackLeaveTheSheetAsRead) {
  testsupport::TempDir dir;
  // Row 1 has a spans hint, A1 as shared string 0, and B1 with formula 1+41 cached as 42.
  const std::string sheet =
      kXmlHead + R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
                 R"(<row r="1" spans="1:2"><c r="A1" t="s"><v>0</v></c><c r="B1"><f>1+41</f><v>42</v></c></row></sheetData></worksheet>)";
  ZipParts(dir / "in.xlsx", OneSheetWorkbook(sheet, "<si><t>Hello</t></si>"));
  WorkbookFormat format;
  excel::Application app(nullptr, nullptr, &format);
  excel::Workbook& wb = app.Workbooks().Open(Utf8ToText((dir / "in.xlsx").string()));
  excel::Sheet& cells = wb.Worksheets().Item(1);
  // Changes B1 and adds A2, then sets both back; A1 is set to the value it already shows.
  cells.SetCell(1, 2, u"43");
  cells.SetCell(2, 1, u"new");
  cells.SetCell(1, 2, u"42");
  // Clearing A2 undoes its creation, so row 2 must not appear.
  cells.SetCell(2, 1, u"");
  cells.SetCell(1, 1, u"Hello");
  wb.SaveAs(Utf8ToText((dir / "same.xlsx").string()));
  // Every cell equals what was read, so the sheet part is written exactly as it came in.
  EXPECT_EQ(UnzipPart(dir / "same.xlsx", "xl/worksheets/sheet1.xml"), sheet);

  // A real change: B1's formula is replaced by the value 43.
  cells.SetCell(1, 2, u"43");
  wb.SaveAs(Utf8ToText((dir / "changed.xlsx").string()));
  const std::string changed = UnzipPart(dir / "changed.xlsx", "xl/worksheets/sheet1.xml");
  // The changed row loses its spans and B1's formula, while A1 stays shared string 0.
  EXPECT_NE(changed.find(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>43</v></c></row>)"), std::string::npos)
      << changed;
  // Saved again unchanged since: the same bytes (the file read is still what is compared with).
  wb.SaveAs(Utf8ToText((dir / "again.xlsx").string()));
  // Nothing changed since the last save, so the bytes match changed.xlsx.
  EXPECT_EQ(UnzipPart(dir / "again.xlsx", "xl/worksheets/sheet1.xml"), changed);
  cells.SetCell(1, 2, u"42");
  wb.SaveAs(Utf8ToText((dir / "back.xlsx").string()));
  // Setting B1 back to 42 matches the file as read, so the original part returns with its spans
  // and formula.
  EXPECT_EQ(UnzipPart(dir / "back.xlsx", "xl/worksheets/sheet1.xml"), sheet);
}

namespace {

// Gives the strict form of a presentation part; every part gets the same conversion through
// WithStrictNamespaces.
std::string StrictPresentationPart(const std::string& part, const std::string& xml) {
  (void)part;
  return WithStrictNamespaces(xml);
}

}  // namespace

TEST(OoxmlPowerPoint, PartsAddedToAStrictPresentationUseStrictNamespaces) {
  testsupport::TempDir dir;
  auto parts = Presentation(false);
  // Converts every XML content part, tag1.xml and the layout among them; relationship parts and
  // the content types are left as built here.
  for (auto& [name, xml] : parts)
    if (name.find(".xml") != std::string::npos && name.find("_rels") == std::string::npos && name != "[Content_Types].xml")
      xml = StrictPresentationPart(name, xml);
  // Strict relationship types.
  auto strictRels = [](std::string rels) {
    // Replaces each transitional relationship type prefix with the strict one until none is left.
    for (size_t at; (at = rels.find("http://schemas.openxmlformats.org/officeDocument/2006/relationships/")) != std::string::npos;)
      rels.replace(at, std::strlen("http://schemas.openxmlformats.org/officeDocument/2006/relationships/"),
                   "http://purl.oclc.org/ooxml/officeDocument/relationships/");
    return rels;
  };
  // The package's four relationship parts; there is no custom-properties part, since withProperty
  // is false.
  for (const char* rels : {"_rels/.rels", "ppt/_rels/presentation.xml.rels", "ppt/slides/_rels/slide1.xml.rels", "ppt/slides/_rels/slide2.xml.rels"})
    parts[rels] = strictRels(parts[rels]);
  ZipParts(dir / "strict.pptx", parts);
  PresentationFormat format;
  powerpoint::Application app(nullptr, nullptr, &format);
  powerpoint::Presentation& pres = app.Presentations().Open(Utf8ToText((dir / "strict.pptx").string()));
  ASSERT_EQ(pres.Slides().Count(), 2);
  // Slide 2 had no tags, so this creates a tags part inside the strict package.
  pres.Slides().Item(2).Tags().Add(u"xMarkingName", u"two");  // a new tags part
  pres.Slides().Add(3).Tags().Add(u"xMarkingName", u"three");  // a new slide
  pres.NotesMaster().HeadersFooters().Header().SetText(u"SECRET");  // a new notes master and theme
  pres.HandoutMaster().HeadersFooters().Footer().SetText(u"SECRET");
  pres.SaveAs(Utf8ToText((dir / "out.pptx").string()));
  dochosts_test::ExpectValidPackage(dir / "out.pptx");
  const auto saved = dochosts_test::SavedParts(dir / "out.pptx");
  int added = 0;
  for (auto& [name, xml] : saved) {
    // Skips parts that were in the input, property parts and content types, so only parts the host
    // added are checked.
    if (parts.count(name) || name.find("docProps/") == 0 || name == "[Content_Types].xml") continue;
    ++added;
    // Added parts must carry no transitional namespace or relationship URI.
    EXPECT_EQ(xml.find("schemas.openxmlformats.org/presentationml"), std::string::npos) << name << ": " << xml;
    EXPECT_EQ(xml.find("schemas.openxmlformats.org/drawingml"), std::string::npos) << name << ": " << xml;
    EXPECT_EQ(xml.find("schemas.openxmlformats.org/officeDocument"), std::string::npos) << name << ": " << xml;
  }
  EXPECT_GE(added, 6);  // tags, slide, notes and handout masters, their themes, rels
  powerpoint::Application again(nullptr, nullptr, &format);
  powerpoint::Presentation& back = again.Presentations().Open(Utf8ToText((dir / "out.pptx").string()));
  // Slide 3 must be reachable through the strict relationship types.
  ASSERT_EQ(back.Slides().Count(), 3);
  EXPECT_EQ(back.Slides().Item(3).Tags().Item(u"xMarkingName"), u"three");
  EXPECT_EQ(back.NotesMaster().HeadersFooters().Header().Text(), u"SECRET");
}

TEST(OoxmlPowerPoint, ASlidesOwnTagsSurviveMarking) {
  testsupport::TempDir dir;
  auto parts = Presentation(false);
  // Tags of other programs: names in any case, a name written twice, odd values.
  const std::string tags =
      kXmlHead + R"(<p:tagLst xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main">)"
                 R"(<p:tag name="author" val="one"/><p:tag name="AUTHOR" val="two"/><p:tag name="Théme" val="  spaced  "/>)"
                 R"(<p:tag name="XMARKINGNAME" val="old"/><p:tag name="empty" val=""/></p:tagLst>)";
  // Replaces slide 1's tags with this list.
  parts["ppt/tags/tag1.xml"] = tags;
  // Slide 2 names a tags part that is missing: the marking's tags take that one reference.
  parts["ppt/slides/slide2.xml"] =
      kXmlHead + R"(<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree>)"
                 R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/></p:spTree>)"
                 R"(<p:custDataLst><p:custData r:id="rId7"/><p:tags r:id="rId8"/></p:custDataLst></p:cSld></p:sld>)";
  // Slide 2's relationships hold the layout and rId7 for the custom XML, but not rId8, which the
  // slide names for its tags.
  parts["ppt/slides/_rels/slide2.xml.rels"] = Rels({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                                                    {"rId7", "customXml", "../../customXml/item1.xml"}});
  // The custom XML part that rId7 points at.
  parts["customXml/item1.xml"] = kXmlHead + "<data/>";
  ZipParts(dir / "in.pptx", parts);
  PresentationFormat format;
  powerpoint::Application app(nullptr, nullptr, &format);
  powerpoint::Presentation& pres = app.Presentations().Open(Utf8ToText((dir / "in.pptx").string()));
  // Slide 1's tags hold XMARKINGNAME="old", and an Add under another casing updates that tag in
  // place.
  pres.Slides().Item(1).Tags().Add(u"xMarkingName", u"new");
  // Slide 2's tags reference points at nothing; the new tags must take that single reference
  // rather than add a second one.
  pres.Slides().Item(2).Tags().Add(u"xMarkingName", u"two");
  pres.SaveAs(Utf8ToText((dir / "out.pptx").string()));
  dochosts_test::ExpectValidPackage(dir / "out.pptx");
  // The expected part is the original tags with only val="old", nine characters, turned into
  // val="new"; every other tag stays, casing and spacing included.
  std::string expected = tags;
  expected.replace(expected.find(R"(val="old")"), 9, R"(val="new")");
  EXPECT_EQ(UnzipPart(dir / "out.pptx", "ppt/tags/tag1.xml"), expected);
  const std::string slide2 = UnzipPart(dir / "out.pptx", "ppt/slides/slide2.xml");
  size_t first = slide2.find("<p:tags ");
  ASSERT_NE(first, std::string::npos) << slide2;
  // There is no second p:tags element after the first.
  EXPECT_EQ(slide2.find("<p:tags ", first + 1), std::string::npos) << slide2;
  // custData stays ahead of the tags element.
  EXPECT_LT(slide2.find("<p:custData "), first) << slide2;
  powerpoint::Application again(nullptr, nullptr, &format);
  powerpoint::Presentation& back = again.Presentations().Open(Utf8ToText((dir / "out.pptx").string()));
  EXPECT_EQ(back.Slides().Item(2).Tags().Item(u"xMarkingName"), u"two");
  EXPECT_EQ(back.Slides().Item(1).Tags().Item(u"xMarkingName"), u"new");
  // A non-ASCII tag name and a value with surrounding spaces survive the save.
  EXPECT_EQ(back.Slides().Item(1).Tags().Item(u"Théme"), u"  spaced  ");
}
