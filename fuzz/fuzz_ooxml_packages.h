/*
 * Builds three fixed OOXML packages in memory and runs the cycle that fuzz targets use to check
 * one part: a target picks an index into kParts, maps it to a package kind with KindOfPart, copies
 * that package from PackageOfKind, overwrites the chosen part and passes the copy to RoundTrip.
 * Base supplies the default content types, Part writes a part together with its override, and
 * Docx, Xlsx and Pptx link the parts with relationships from the package root and from the main
 * part. PlatformError is caught only while loading the input and while editing or saving; an
 * exception from the reload is not caught here.
 */
#pragma once
// Small, valid .docx, .xlsx and .pptx packages held in memory, for the fuzz targets that
// put outside content into one of their parts, and the round trip those targets run: load,
// change the way the add-in and a user change documents (variables, header and body texts,
// cells, tags, master header texts), save, and load what was saved again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "office/common/doc_props.h"
#include "office/office_formats.h"
#include "office/common/package.h"
#include "os/platform_error.h"

namespace fuzzsupport {

using namespace os;
using namespace office;
using namespace office::ooxml;

inline const std::string kHead = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
// Relationship types are this prefix plus a short name, as in kOfficeRel + "header".
inline const std::string kOfficeRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// The namespace declarations for the a, r and p prefixes that every PresentationML part in Pptx
// uses.
inline const std::string kPml = R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")";

// The content type is the shared prefix plus type, so "custom-properties+xml" becomes
// "application/vnd.openxmlformats-officedocument.custom-properties+xml"; name must be the same
// string in both calls.
inline void Part(Package& pkg, const std::string& name, const std::string& type, const std::string& xml) {
  pkg.Write(name, xml);
  pkg.SetOverride(name, "application/vnd.openxmlformats-officedocument." + type);
}

// Parts without an override, such as the .rels parts, take their content type from these extension
// defaults.
inline Package Base() {
  Package pkg;
  pkg.SetDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
  pkg.SetDefault("xml", "application/xml");
  return pkg;
}

inline Package Docx() {
  Package pkg = Base();
  const std::string w = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
  // The section's header reference uses r:id rId1, and the header relationship added below is the
  // first one from this part.
  Part(pkg, "word/document.xml", "wordprocessingml.document.main+xml",
       kHead + "<w:document " + w + R"(><w:body><w:p><w:r><w:t>Body</w:t></w:r></w:p><w:sectPr><w:headerReference w:type="default" r:id="rId1"/></w:sectPr></w:body></w:document>)");
  // The header starts with a locked content control tagged Sentravale_Class; RoundTrip inserts
  // text before this header's range.
  Part(pkg, "word/header1.xml", "wordprocessingml.header+xml",
       kHead + "<w:hdr " + w + R"(><w:sdt><w:sdtPr><w:tag w:val="Sentravale_Class"/><w:lock w:val="sdtContentLocked"/></w:sdtPr><w:sdtContent><w:p><w:r><w:t>S</w:t></w:r></w:p></w:sdtContent></w:sdt><w:p/></w:hdr>)");
  // RoundTrip sets this document variable and reads it back under the upper-case name
  // XMARKINGNAME.
  Part(pkg, "word/settings.xml", "wordprocessingml.settings+xml",
       kHead + "<w:settings " + w + R"(><w:docVars><w:docVar w:name="xMarkingName" w:val="v_x0041_"/></w:docVars><w:rsids/></w:settings>)");
  pkg.AddRelationship("word/document.xml", kOfficeRel + "header", "header1.xml");
  pkg.AddRelationship("word/document.xml", kOfficeRel + "settings", "settings.xml");
  // An empty source name attaches the relationship to the package root, which marks the main part.
  pkg.AddRelationship("", reltype::kOfficeDocument, "word/document.xml");
  // Written without Part because its content type lies under the package namespace, not the
  // officedocument prefix that Part adds.
  pkg.Write("docProps/core.xml", kHead + R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>T</dc:title></cp:coreProperties>)");
  pkg.SetOverride("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
  pkg.AddRelationship("", reltype::kCoreProps, "docProps/core.xml");
  Part(pkg, "docProps/custom.xml", "custom-properties+xml",
       kHead + R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"><property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="n"><vt:i4>1</vt:i4></property></Properties>)");
  pkg.AddRelationship("", reltype::kCustomProps, "docProps/custom.xml");
  return pkg;
}

inline Package Xlsx() {
  Package pkg = Base();
  const std::string s = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
  Part(pkg, "xl/workbook.xml", "spreadsheetml.sheet.main+xml",
       kHead + "<workbook " + s + R"(><sheets><sheet name="A" sheetId="1" r:id="rId1"/></sheets></workbook>)");
  // A1 refers to shared string 0, the single "x" entry in sharedStrings.xml; B1 holds a formula
  // with its cached value; the odd header's text is &CS, escaped as &amp; in XML.
  Part(pkg, "xl/worksheets/sheet1.xml", "spreadsheetml.worksheet+xml",
       kHead + "<worksheet " + s + R"(><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><f>1+1</f><v>2</v></c></row></sheetData><headerFooter><oddHeader>&amp;CS</oddHeader></headerFooter></worksheet>)");
  Part(pkg, "xl/sharedStrings.xml", "spreadsheetml.sharedStrings+xml",
       kHead + "<sst " + s + R"(><si><t>x</t></si></sst>)");
  pkg.AddRelationship("xl/workbook.xml", kOfficeRel + "worksheet", "worksheets/sheet1.xml");
  pkg.AddRelationship("xl/workbook.xml", kOfficeRel + "sharedStrings", "sharedStrings.xml");
  pkg.AddRelationship("", reltype::kOfficeDocument, "xl/workbook.xml");
  return pkg;
}

inline Package Pptx() {
  Package pkg = Base();
  Part(pkg, "ppt/presentation.xml", "presentationml.presentation.main+xml",
       kHead + "<p:presentation " + kPml + R"(><p:notesMasterIdLst><p:notesMasterId r:id="rId3"/></p:notesMasterIdLst><p:sldIdLst><p:sldId id="256" r:id="rId1"/></p:sldIdLst><p:sldSz cx="9144000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>)");
  // The group properties that open every shape tree, shared by the slide and the notes master.
  const std::string tree = R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)";
  Part(pkg, "ppt/slides/slide1.xml", "presentationml.slide+xml",
       kHead + "<p:sld " + kPml + "><p:cSld><p:spTree>" + tree +
           R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="T"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p><a:r><a:t>x</a:t></a:r></a:p></p:txBody></p:sp>)"
           R"(</p:spTree><p:custDataLst><p:tags r:id="rId2"/></p:custDataLst></p:cSld></p:sld>)");
  Part(pkg, "ppt/slideLayouts/slideLayout1.xml", "presentationml.slideLayout+xml", kHead + "<p:sldLayout " + kPml + "/>");
  Part(pkg, "ppt/tags/tag1.xml", "presentationml.tags+xml",
       kHead + "<p:tagLst " + kPml + R"(><p:tag name="XMARKINGNAME" val="v"/></p:tagLst>)");
  // The header placeholder (type hdr) holds "h"; RoundTrip replaces it with SECRET and checks the
  // text after the reload.
  Part(pkg, "ppt/notesMasters/notesMaster1.xml", "presentationml.notesMaster+xml",
       kHead + "<p:notesMaster " + kPml + "><p:cSld><p:spTree>" + tree +
           R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="H"/><p:cNvSpPr/><p:nvPr><p:ph type="hdr"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p><a:r><a:t>h</a:t></a:r></a:p></p:txBody></p:sp>)"
           R"(</p:spTree></p:cSld><p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/><p:hf ftr="0"/></p:notesMaster>)");
  pkg.AddRelationship("ppt/presentation.xml", kOfficeRel + "slide", "slides/slide1.xml");
  // Relationship targets are relative to the source part's folder, hence the "../" for parts
  // outside ppt/slides.
  pkg.AddRelationship("ppt/slides/slide1.xml", kOfficeRel + "slideLayout", "../slideLayouts/slideLayout1.xml");
  pkg.AddRelationship("ppt/slides/slide1.xml", kOfficeRel + "tags", "../tags/tag1.xml");
  pkg.AddRelationship("ppt/presentation.xml", kOfficeRel + "notesMaster", "notesMasters/notesMaster1.xml");
  pkg.AddRelationship("", reltype::kOfficeDocument, "ppt/presentation.xml");
  return pkg;
}

// Order matters: 0 to 4 are Word parts, 5 to 7 Excel, 8 to 11 PowerPoint, and 12 and 13 fit any
// kind; KindOfPart relies on these ranges.
inline const char* const kParts[] = {
    "word/document.xml",    "word/header1.xml",         "word/settings.xml",     "docProps/core.xml",
    "docProps/custom.xml",  "xl/workbook.xml",          "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml",
    "ppt/presentation.xml", "ppt/slides/slide1.xml",    "ppt/tags/tag1.xml",     "ppt/notesMasters/notesMaster1.xml",
    "[Content_Types].xml",  "word/_rels/document.xml.rels"};

// The package kind a part belongs to: 0 Word, 1 Excel, 2 PowerPoint (the content types
// and the Word relationships part go with any of them: selector picks one).
inline int KindOfPart(size_t pick, uint8_t selector) {
  // For example pick 6 gives 1 (Excel), pick 13 always gives 0, and pick 12 with selector 80 gives
  // 80 / 16 = 5, 5 % 3 = 2 (PowerPoint).
  return pick <= 4 || pick == 13 ? 0 : pick <= 7 ? 1 : pick <= 11 ? 2 : selector / 16 % 3;
}

// Built once; each run gets its own copy (parts written to the copy leave the original as it
// was).
inline Package PackageOfKind(int kind) {
  // The static array is built on the first call only; kind must be 0, 1 or 2, which KindOfPart
  // always returns.
  static const Package kinds[3] = {Docx(), Xlsx(), Pptx()};
  return kinds[kind];
}

// Loads the package as a document of that kind; a refused package ends quietly. What loaded
// is changed and saved; the saved package must load again and keep the changes. With
// throughZip the saved package is written as a zip and read from it (as a file would be,
// with the limits on opening); without, the saved package is loaded as it is in memory.
inline void RoundTrip(int kind, const Package& pkg, bool throughZip = true) {
  // With throughZip the saved package is serialized and parsed again by FromMemory, which gets no
  // limits argument here; otherwise saved is loaded as it stands.
  auto reopened = [throughZip](const Package& saved) {
    return throughZip ? Package::FromMemory(saved.ToBytes()) : saved;
  };
  // Kind 0 is Word, 1 Excel, and any other value PowerPoint.
  if (kind == 0) {
    word::Application app;
    word::Document doc(app, u"fuzz");
    try {
      WordFormat::LoadPackage(pkg, doc);
    } catch (const PlatformError&) {
      return;
    }
    Package saved;
    // Edits and save share one try, so a fuzzed document that an edit or the save refuses with
    // PlatformError ends the run without a failed check.
    try {
      // The value contains _x0041_ and CR LF; the check after the reload requires it to come back
      // unchanged.
      doc.Variables().Item(u"xMarkingName").SetValue(u"{\"x\":\"_x0041_\r\n\"}");
      // The first header of the first section, which in the seed package is header1.xml.
      doc.Sections().Item(1).Headers().Item(1).Range().InsertBefore(u"SECRET\r");
      doc.Content().InsertAfter(u"\rMORE");
      saved = WordFormat::SavePackage(doc);
    } catch (const PlatformError&) {
      return;
    }
    word::Document back(app, u"back");
    WordFormat::LoadPackage(reopened(saved), back);  // must not fail
    // Only the variable is compared; the header and body edits must merely survive saving and the
    // reload.
    Check(back.Variables().Item(u"XMARKINGNAME").Value() == u"{\"x\":\"_x0041_\r\n\"}");
  } else if (kind == 1) {
    excel::Application app;
    excel::Workbook wb(app, u"fuzz", false);
    try {
      WorkbookFormat::LoadPackage(pkg, wb);
    } catch (const PlatformError&) {
      return;
    }
    Package saved;
    try {
      // The text holds XML special characters, so the save must escape them for the reload to
      // succeed.
      wb.AllSheets().front()->SetCell(3, 2, u"SECRET <&>");
      wb.AllSheets().front()->PageSetup().SetCenterHeader(u"SECRET && X");
      saved = WorkbookFormat::SavePackage(wb);
    } catch (const PlatformError&) {
      return;
    }
    excel::Workbook back(app, u"back", false);
    WorkbookFormat::LoadPackage(reopened(saved), back);
    // The && in the header text must come back as written, not collapsed into one ampersand.
    Check(back.AllSheets().front()->PageSetup().CenterHeader() == u"SECRET && X");
  } else {
    powerpoint::Application app;
    powerpoint::Presentation pres(app, u"fuzz");
    try {
      PresentationFormat::LoadPackage(pkg, pres);
    } catch (const PlatformError&) {
      return;
    }
    Package saved;
    try {
      // Every loaded slide gets the tag, so the saved package holds a tag for each slide.
      for (auto& slide : pres.AllSlides()) slide->Tags().Add(u"xMarkingName", u"SECRET");
      pres.NotesMaster().HeadersFooters().Header().SetText(u"SECRET");
      pres.HandoutMaster().HeadersFooters().Footer().SetText(u"SECRET");
      saved = PresentationFormat::SavePackage(pres);
    } catch (const PlatformError&) {
      return;
    }
    powerpoint::Presentation back(app, u"back");
    PresentationFormat::LoadPackage(reopened(saved), back);
    Check(back.NotesMaster().HeadersFooters().Header().Text() == u"SECRET");
    // The save and reload must keep the number of slides the first load produced.
    Check(back.AllSlides().size() == pres.AllSlides().size());
  }
}

}  // namespace fuzzsupport
