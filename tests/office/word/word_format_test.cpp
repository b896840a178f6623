/*
 * Exercises the Word .docx codec and the OOXML helpers beneath it. Most cases zip a map of part
 * names to bytes, open it through a word::Application reading with a WordFormat, change it through
 * the object model, save it, and reopen it with a second Application to read the result. The base
 * package (MarkedDocx) has a main part on the prefix x, a header holding a locked content control,
 * and settings with docVars. Parts nothing touched are compared byte for byte with their input;
 * others are read with python3's XML reader or xmllint. Variables are read when a document opens,
 * but bodies, headers and footers are parsed only when sections are first used, and several cases
 * depend on that order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "office/office_formats.h"
#include "office/common/package.h"
#include "office/common/xml.h"
#include "os/platform_error.h"
#include "office/ooxml_test_support.h"
#include "support/test_support.h"

using namespace os;
using namespace office;
using namespace office::ooxml;
using dochosts_test::UnzipPart;
using dochosts_test::UnzipTestPasses;
using dochosts_test::ZipParts;

namespace {

// Overrides only for the main part, the header and settings; styles.xml has none and relies on the
// xml default.
const char* kTypes =
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/header1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/>)"
    R"(<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>)"
    R"(</Types>)";
// Root relationships that name only the main part, with no properties parts. A save may add those,
// so byte comparisons skip this part and the content types.
const char* kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";
// The WordprocessingML namespace on the prefix "x", relationships on "rr".
const char* kDocument =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<x:document xmlns:x="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:rr="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<x:body><x:p><x:pPr><x:jc x:val="center"/></x:pPr><x:r><x:rPr><x:b/></x:rPr><x:t>Hello</x:t></x:r><x:r><x:t xml:space="preserve"> world</x:t></x:r></x:p>)"
    R"(<x:sectPr><x:headerReference x:type="default" rr:id="rIdH"/><x:pgSz x:w="11906" x:h="16838"/></x:sectPr></x:body></x:document>)";
// rIdH is the header the section refers to and rIdS the settings part. rIdY points at styles.xml,
// which is only checked for being copied untouched.
const char* kDocRels =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rIdH" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/>)"
    R"(<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml"/>)"
    R"(<Relationship Id="rIdY" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";
// A header that holds a single rich-text content control. The alias reads as Title() and the tag
// as Tag(), and sdtContentLocked makes both LockContents() and LockContentControl() read true.
const char* kHeader =
    R"(<?xml version="1.0" encoding="UTF-8"?><w:hdr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:sdt><w:sdtPr><w:alias w:val="Classification"/><w:tag w:val="Sentravale_Class"/><w:lock w:val="sdtContentLocked"/><w:richText/></w:sdtPr>)"
    R"(<w:sdtContent><w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:t>SECRET</w:t></w:r></w:p></w:sdtContent></w:sdt></w:hdr>)";
// The marking variable's stored value contains the escape _x0041_, so it reads back with "SA". A
// second variable, "other", checks that unrelated variables survive a save.
const char* kSettings =
    R"(<?xml version="1.0" encoding="UTF-8"?><w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:zoom w:percent="100"/><w:docVars><w:docVar w:name="XMARKINGNAME" w:val="{&quot;x-class&quot;:&quot;S_x0041_&quot;}"/>)"
    R"(<w:docVar w:name="other" w:val="o"/></w:docVars></w:settings>)";
// No declared encoding and only a comment inside; every save must copy it byte for byte.
const char* kStyles = R"(<?xml version="1.0"?><w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><!-- untouched --></w:styles>)";

// Returns a fresh map on each call, so a case can erase or replace parts without affecting other
// cases.
std::map<std::string, std::string> MarkedDocx() {
  return {{"[Content_Types].xml", kTypes}, {"_rels/.rels", kRootRels}, {"word/document.xml", kDocument},
          {"word/_rels/document.xml.rels", kDocRels}, {"word/header1.xml", kHeader}, {"word/settings.xml", kSettings},
          {"word/styles.xml", kStyles}};
}

// Members are built in declaration order, so the temp folder and format exist before app takes the
// format's address.
struct Fixture {
  testsupport::TempDir dir;
  WordFormat format;
  word::Application app{nullptr, nullptr, &format};
  // Turns a file name into a UTF-16 path inside the fixture's folder, in the form the object model
  // takes.
  Text Path(const char* leaf) { return Utf8ToText((dir / leaf).string()); }
};

}  // namespace

// Reading only: variables are found by name in any case and unescaped, the body on prefix x gives
// its text and formatting, and the header's control gives its properties.
TEST(OoxmlWord, ReadsVariablesHeadersAndBodyWhateverThePrefix) {
  Fixture f;
  ZipParts(f.dir / "marked.docx", MarkedDocx());
  word::Document& doc = f.app.Documents().Open(f.Path("marked.docx"));
  // _x0041_ in the stored value decodes to "A".
  EXPECT_EQ(doc.Variables().Item(u"xMarkingName").Value(), u"{\"x-class\":\"SA\"}");
  // Both docVar entries count: the marking variable and "other".
  EXPECT_EQ(doc.Variables().Count(), 2);
  // The two runs join into one paragraph, which ends in \r.
  EXPECT_EQ(doc.Content().Text(), u"Hello world\r");
  EXPECT_EQ(doc.Content().Paragraphs().Item(1).Alignment(), word::kAlignCenter);
  EXPECT_TRUE(doc.Content().Font().bold);
  word::Range header = doc.Sections().Item(1).Headers().Item(1).Range();
  // The header range ends with its paragraph's \r, while the control's range below holds "SECRET"
  // alone.
  EXPECT_EQ(header.Text(), u"SECRET\r");
  ASSERT_EQ(header.ContentControls().Count(), 1);
  word::ContentControl& c = header.ContentControls().Item(1);
  EXPECT_EQ(c.Tag(), u"Sentravale_Class");
  EXPECT_EQ(c.Title(), u"Classification");
  EXPECT_TRUE(c.LockContents());
  EXPECT_TRUE(c.LockContentControl());
  EXPECT_EQ(c.Range().Text(), u"SECRET");
  // Opening and reading do not mark the document changed.
  EXPECT_TRUE(doc.Saved());
}

// Changes a variable, the header control, a new footer and two properties, then checks each on
// reopening, along with the parts nothing changed.
TEST(OoxmlWord, RoundTripKeepsWhatItDoesNotTouch) {
  Fixture f;
  ZipParts(f.dir / "in.docx", MarkedDocx());
  word::Document& doc = f.app.Documents().Open(f.Path("in.docx"));
  // The item is found under a different case. The new value holds a \x01 control and the literal
  // text _x0041_, and both must come back exactly, so the writer has to escape them.
  doc.Variables().Item(u"xmarkingname").SetValue(u"{\"x-class\":\"TS\"}\x01_x0041_");
  word::ContentControl& c = doc.Sections().Item(1).Headers().Item(1).Range().ContentControls().Item(1);
  // The control is unlocked only for the text change and locked again; the readback expects
  // LockContents() still true.
  c.SetLockContents(false);
  c.Range().SetText(u"TOP SECRET");
  c.SetLockContents(true);
  // The input has no footer part, so setting the footer text has to create one; it reads back as
  // "FOOTER\r".
  doc.Sections().Item(1).Footers().Item(1).Range().SetText(u"FOOTER");
  doc.BuiltInDocumentProperties().SetValue(kPropertyTitle, u"Plan");
  // A custom property with the marking's name, read back below through a lower-case name.
  doc.CustomDocumentProperties().Add(u"xMarkingName", false, 4, u"r");
  doc.SaveAs2(f.Path("out.docx"));
  dochosts_test::ExpectValidPackage(f.dir / "out.docx");
  // styles.xml was never touched and must be copied byte for byte.
  EXPECT_EQ(UnzipPart(f.dir / "out.docx", "word/styles.xml"), kStyles);
  // The body did not change: it is kept as written, prefixes included.
  std::string main = UnzipPart(f.dir / "out.docx", "word/document.xml");
  // The body keeps the x prefix and its run XML exactly.
  EXPECT_NE(main.find("<x:r><x:rPr><x:b/></x:rPr><x:t>Hello</x:t></x:r>"), std::string::npos);

  word::Application again(nullptr, nullptr, &f.format);
  word::Document& back = again.Documents().Open(f.Path("out.docx"));
  // The name is matched in any case, and both the control and the literal escape text come back
  // unchanged.
  EXPECT_EQ(back.Variables().Item(u"XMarkingName").Value(), u"{\"x-class\":\"TS\"}\x01_x0041_");
  EXPECT_EQ(back.Variables().Item(u"other").Value(), u"o");
  word::Range header = back.Sections().Item(1).Headers().Item(1).Range();
  EXPECT_EQ(header.Text(), u"TOP SECRET\r");
  ASSERT_EQ(header.ContentControls().Count(), 1);
  EXPECT_EQ(header.ContentControls().Item(1).Tag(), u"Sentravale_Class");
  EXPECT_TRUE(header.ContentControls().Item(1).LockContents());
  EXPECT_EQ(back.Sections().Item(1).Footers().Item(1).Range().Text(), u"FOOTER\r");
  EXPECT_EQ(back.Content().Text(), u"Hello world\r");
  EXPECT_EQ(back.BuiltInDocumentProperties().Value(kPropertyTitle), u"Plan");
  EXPECT_EQ(back.CustomDocumentProperties().Item(u"xmarkingname").Value(), u"r");
}

// Without a settings part, reading a variable throws, setting one works, and a save stores it. A
// new document with two sections also round-trips.
TEST(OoxmlWord, NoSettingsPartAndNewDocuments) {
  Fixture f;
  auto parts = MarkedDocx();
  // The part is erased before zipping, while kDocRels still has rIdS for it and kTypes still has
  // its override.
  parts.erase("word/settings.xml");
  ZipParts(f.dir / "plain.docx", parts);
  word::Document& doc = f.app.Documents().Open(f.Path("plain.docx"));
  // An absent variable's Value() throws PlatformError rather than returning an empty string.
  EXPECT_THROW(doc.Variables().Item(u"xMarkingName").Value(), PlatformError);
  doc.Variables().Item(u"xMarkingName").SetValue(u"v");
  // Save writes back to plain.docx, which the second Application reads below.
  doc.Save();
  word::Document& fresh = f.app.Documents().Add();
  // \r splits the text into two paragraphs.
  fresh.Content().SetText(u"Body\rSecond");
  fresh.Sections().Item(1).Headers().Item(1).Range().SetText(u"H");
  // Sections().Add() appends a second section, and its range takes its own text.
  fresh.Sections().Add().Range().SetText(u"Section two");
  fresh.Variables().Item(u"xMarkingName").SetValue(u"new");
  fresh.SaveAs2(f.Path("new.docx"));
  dochosts_test::ExpectValidPackage(f.dir / "new.docx");

  word::Application again(nullptr, nullptr, &f.format);
  // The variable set on a package that had no settings part is found again under an upper-case
  // name.
  EXPECT_EQ(again.Documents().Open(f.Path("plain.docx")).Variables().Item(u"XMARKINGNAME").Value(), u"v");
  word::Document& back = again.Documents().Open(f.Path("new.docx"));
  EXPECT_EQ(back.Variables().Item(u"xMarkingName").Value(), u"new");
  ASSERT_EQ(back.Sections().Count(), 2);
  // Content() reads the two typed paragraphs without "Section two", which is checked through
  // section 2.
  EXPECT_EQ(back.Content().Text(), u"Body\rSecond\r");
  EXPECT_EQ(back.Sections().Item(2).Range().Text(), u"Section two\r");
  EXPECT_EQ(back.Sections().Item(1).Headers().Item(1).Range().Text(), u"H\r");
}

// Files that cannot be opened throw PlatformError and leave no document open. A main part that is
// not XML fails only when first used, and package limits refuse oversized parts and too many
// entries.
TEST(OoxmlWord, FilesThatCannotBeOpened) {
  Fixture f;
  // Not a zip at all.
  testsupport::WriteFileBytes(f.dir / "text.docx", "plain text, not a package");
  // Eight fixed bytes followed by 512 zero bytes; opening it must fail with a message containing
  // "legacy".
  testsupport::WriteFileBytes(f.dir / "legacy.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(512, '\0'));
  // The third argument is passed to zip; -P makes a password-protected package.
  ZipParts(f.dir / "encrypted.docx", MarkedDocx(), "-P secret");
  // Content types and root relationships, but no main part.
  ZipParts(f.dir / "nomain.docx", {{"[Content_Types].xml", kTypes}, {"_rels/.rels", kRootRels}});
  auto broken = MarkedDocx();
  // The main part stops after its opening tag name, so it cannot be parsed.
  broken["word/document.xml"] = "<x:document";
  ZipParts(f.dir / "broken.docx", broken);
  // missing.docx is never written, so it covers a path that does not exist.
  for (const char* name : {"text.docx", "legacy.doc", "encrypted.docx", "nomain.docx", "missing.docx"}) {
    EXPECT_THROW(f.app.Documents().Open(f.Path(name)), PlatformError) << name;
  }
  // No failed open leaves a document behind.
  EXPECT_EQ(f.app.Documents().Count(), 0);
  // A main part that is not XML is met when the sections are first used (its variables are
  // read at opening): every use of them fails, and so does a save, which writes nothing.
  word::Document& doc = f.app.Documents().Open(f.Path("broken.docx"));
  // Variables are read at opening, so they still work while the body cannot be parsed.
  EXPECT_EQ(doc.Variables().Item(u"xMarkingName").Value(), u"{\"x-class\":\"SA\"}");
  EXPECT_THROW(doc.Content(), PlatformError);
  EXPECT_THROW(doc.Sections().Count(), PlatformError);
  EXPECT_THROW(doc.ActiveWindow().Selection().Text(), PlatformError);
  // A failing save must not leave a file behind; the path, which contains a blank, is checked just
  // below.
  EXPECT_THROW(doc.SaveAs2(f.Path("broken copy.docx")), PlatformError);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "broken copy.docx"));
  // The legacy file's error text must contain "legacy".
  try {
    f.app.Documents().Open(f.Path("legacy.doc"));
  } catch (const PlatformError& e) {
    EXPECT_NE(std::string(e.what()).find("legacy"), std::string::npos);
  }
  // An oversized part is refused when it is read.
  std::string bytes = testsupport::ReadFileBytes(f.dir / "broken.docx");
  // settings.xml is longer than 100 bytes, so reading it must be refused.
  PackageLimits small;
  small.maxPartBytes = 100;
  EXPECT_THROW(Package::FromMemory(bytes, small).Read("word/settings.xml"), PlatformError);
  // MarkedDocx's seven parts exceed a limit of 3 entries, so loading the package is refused.
  PackageLimits few;
  few.maxEntries = 3;
  EXPECT_THROW(Package::FromMemory(bytes, few), PlatformError);
}

// Office escapes are _x, exactly four hex digits, then _. They decode whatever the case of the hex
// digits, and a surrogate pair joins into one UTF-8 character; any other shape stays literal.
TEST(OoxmlXml, OfficeEscapes) {
  struct Case {
    const char* encoded;
    const char* decoded;
  } cases[] = {
      {"plain", "plain"},
      {"_x0041_B", "AB"},
      {"a_x000D__x000A_b", "a\r\nb"},
      {"_x00e9_", "\xC3\xA9"},
      {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
      {"_x12G4_", "_x12G4_"},
      {"_x41_", "_x41_"},
  };
  // For example, "_x00e9_" decodes to the two UTF-8 bytes of U+00E9. "_x12G4_" has a non-hex digit
  // and "_x41_" only two digits, so both stay as written.
  for (auto& c : cases) EXPECT_EQ(DecodeOfficeEscapes(c.encoded), c.decoded) << c.encoded;
  // Encoding escapes control characters and text that would read as an escape; decoding undoes it.
  for (const char* text : {"a\r\nb\x01", "_x0041_", "x_y", "{\"x-class\":\"S\"}"})
    EXPECT_EQ(DecodeOfficeEscapes(EncodeOfficeEscapes(text)), text) << text;
  // An underscore that would start an escape is itself escaped as _x005F_, so "_x0041_" survives a
  // round trip instead of decoding to "A".
  EXPECT_EQ(EncodeOfficeEscapes("_x0041_"), "_x005F_x0041_");
}

// NumberIn(text, 0, 100, -1) skips leading blanks and clamps the number to [0, 100]. Text that
// does not start with a number, empty text included, gives the fallback -1.
TEST(OoxmlXml, NumbersInPartsAreClampedToTheirRange) {
  struct Case {
    const char* text;
    long long expected;
  } cases[] = {
      {"42", 42},       {" 7", 7},     {"-5", 0},  {"1000", 100}, {"", -1}, {"x1", -1},
      {"99999999999999999999", 100}, {"-99999999999999999999", 0},
      {" -99999999999999999999", 0},  // blanks before an overflowing negative number
  };
  // For example, "1000" clamps to 100 and "-5" to 0, and values too large for long long clamp by
  // their sign instead of failing.
  for (const Case& c : cases) EXPECT_EQ(NumberIn(c.text, 0, 100, -1), c.expected) << c.text;
}

// A target resolves against the source part's folder: a plain name joins it, ".." climbs one
// level, an empty source stands for the package root, and a leading slash makes the target
// absolute.
TEST(OoxmlPackage, RelationshipTargetsResolve) {
  EXPECT_EQ(Package::ResolveTarget("word/document.xml", "header1.xml"), "word/header1.xml");
  EXPECT_EQ(Package::ResolveTarget("word/document.xml", "../customXml/item1.xml"), "customXml/item1.xml");
  EXPECT_EQ(Package::ResolveTarget("", "word/document.xml"), "word/document.xml");
  EXPECT_EQ(Package::ResolveTarget("ppt/slides/slide1.xml", "/ppt/tags/tag1.xml"), "ppt/tags/tag1.xml");
  // A part's relationships sit in a _rels folder beside it; the package root's relationships are
  // _rels/.rels.
  EXPECT_EQ(Package::RelsPartOf("word/document.xml"), "word/_rels/document.xml.rels");
  EXPECT_EQ(Package::RelsPartOf(""), "_rels/.rels");
}

// Properties are read from core.xml and app.xml whatever prefixes those parts use, and each is
// written back to the part it belongs to, keeping entries nothing changed.
TEST(OoxmlDocProps, BuiltInPropertiesAreReadAndWrittenWhereOfficeKeepsThem) {
  Fixture f;
  auto parts = MarkedDocx();
  // Root relationships extended with the core and extended properties parts.
  parts["_rels/.rels"] =
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
      R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
      R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>)"
      R"(</Relationships>)";
  // Dublin Core on an unusual prefix.
  parts["docProps/core.xml"] =
      R"(<?xml version="1.0" encoding="UTF-8"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:d="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
      R"(<d:title>Plan</d:title><d:creator>Ann</d:creator><cp:keywords>k1</cp:keywords><cp:category>Internal</cp:category>)"
      R"(<dcterms:created xsi:type="dcterms:W3CDTF">2024-01-02T03:04:05Z</dcterms:created></cp:coreProperties>)";
  // PresentationFormat and Company live in the extended properties. Pages is read by none of the
  // checks and must come back as written.
  parts["docProps/app.xml"] =
      R"(<?xml version="1.0" encoding="UTF-8"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">)"
      R"(<Application>Some Editor</Application><PresentationFormat>On-screen Show (4:3)</PresentationFormat><Company>ACME</Company><Pages>3</Pages></Properties>)";
  // Replacing zero characters at the start of </Types> inserts the two overrides just before it.
  std::string& types = parts["[Content_Types].xml"];
  types.replace(types.find("</Types>"), 0,
                R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
                R"(<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>)");
  ZipParts(f.dir / "props.docx", parts);
  word::Document& doc = f.app.Documents().Open(f.Path("props.docx"));
  auto& props = doc.BuiltInDocumentProperties();
  EXPECT_EQ(props.Value(kPropertyTitle), u"Plan");
  EXPECT_EQ(props.Value(kPropertyAuthor), u"Ann");
  EXPECT_EQ(props.Value(kPropertyKeywords), u"k1");
  EXPECT_EQ(props.Value(kPropertyCategory), u"Internal");
  EXPECT_EQ(props.Value(kPropertyAppName), u"Some Editor");
  EXPECT_EQ(props.Value(kPropertyFormat), u"On-screen Show (4:3)");
  EXPECT_EQ(props.Value(kPropertyCompany), u"ACME");

  // Format already has a value in app.xml; Subject and Manager have none yet and must be added to
  // the parts they belong in.
  props.SetValue(kPropertyFormat, u"A4 Paper");
  props.SetValue(kPropertySubject, u"New subject");
  props.SetValue(kPropertyManager, u"Bob");
  doc.SaveAs2(f.Path("out.docx"));
  dochosts_test::ExpectValidPackage(f.dir / "out.docx");
  std::string app = UnzipPart(f.dir / "out.docx", "docProps/app.xml");
  EXPECT_NE(app.find("<PresentationFormat>A4 Paper</PresentationFormat>"), std::string::npos);
  EXPECT_NE(app.find("<Pages>3</Pages>"), std::string::npos);  // entries we do not model stay
  std::string core = UnzipPart(f.dir / "out.docx", "docProps/core.xml");
  // The created date is kept, although nothing set it.
  EXPECT_NE(core.find("2024-01-02T03:04:05Z"), std::string::npos);
  EXPECT_EQ(core.find(":format>"), std::string::npos);  // not a core property

  // All four values read back, the unchanged title included.
  word::Application again(nullptr, nullptr, &f.format);
  auto& back = again.Documents().Open(f.Path("out.docx")).BuiltInDocumentProperties();
  EXPECT_EQ(back.Value(kPropertyFormat), u"A4 Paper");
  EXPECT_EQ(back.Value(kPropertySubject), u"New subject");
  EXPECT_EQ(back.Value(kPropertyManager), u"Bob");
  EXPECT_EQ(back.Value(kPropertyTitle), u"Plan");
}

// Marks a header written elsewhere: a paragraph is inserted at the top and its text wrapped in a
// locked content control. The picture, the field and the root's markup-compatibility attributes
// must be kept.
TEST(OoxmlWord, MarkingAHeaderKeepsItsOtherContentAsWritten) {
  Fixture f;
  auto parts = MarkedDocx();
  // A header from outside: a picture paragraph, a page-number field with a style, and a
  // root with markup-compatibility attributes.
  const std::string picture =
      R"(<w:p><w:pPr><w:pStyle w:val="Header"/></w:pPr><w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0">)"
      R"(<wp:extent cx="914400" cy="457200"/><wp:docPr id="1" name="Logo"/></wp:inline></w:drawing></w:r></w:p>)";
  const std::string field =
      R"(<w:p><w:pPr><w:pStyle w:val="Footer"/><w:jc w:val="right"/></w:pPr><w:fldSimple w:instr=" PAGE "><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p>)";
  parts["word/header1.xml"] =
      R"(<?xml version="1.0" encoding="UTF-8"?><w:hdr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
      R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" )"
      R"(xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" mc:Ignorable="w14">)" +
      picture + field + "</w:hdr>";
  ZipParts(f.dir / "logo.docx", parts);
  word::Document& doc = f.app.Documents().Open(f.Path("logo.docx"));
  word::Range r = doc.Sections().Item(1).Headers().Item(1).Range();
  // The picture paragraph has no text, so it reads as a lone \r before the field's "1\r".
  EXPECT_EQ(r.Text(), u"\r1\r");
  // A marking paragraph at the top, the way the add-in puts one there.
  r.Collapse(word::kCollapseStart);
  // Inserting "SECRET\r" at the collapsed start makes it a new first paragraph.
  r.InsertBefore(u"SECRET\r");
  // A fresh header range; SetRange(0, 6) narrows it to the six characters of "SECRET".
  word::Range first = doc.Sections().Item(1).Headers().Item(1).Range();
  first.SetRange(0, 6);
  // The control is added through the document's collection with a range inside the header, and
  // ends up in header1.xml.
  word::ContentControl& c = doc.ContentControls().Add(word::kContentControlRichText, first);
  c.SetTag(u"Sentravale_Class");
  c.SetLockContents(true);
  doc.SaveAs2(f.Path("out.docx"));
  dochosts_test::ExpectValidPackage(f.dir / "out.docx");
  std::string header = UnzipPart(f.dir / "out.docx", "word/header1.xml");
  EXPECT_NE(header.find(picture), std::string::npos) << header;
  EXPECT_NE(header.find(field), std::string::npos) << header;
  EXPECT_NE(header.find(R"(mc:Ignorable="w14")"), std::string::npos);
  // The control comes before the picture in the saved header.
  EXPECT_LT(header.find("Sentravale_Class"), header.find("<wp:inline"));

  word::Application again(nullptr, nullptr, &f.format);
  word::Range back = again.Documents().Open(f.Path("out.docx")).Sections().Item(1).Headers().Item(1).Range();
  // The control's text opens the header, and the original paragraphs still close it.
  EXPECT_EQ(back.Text().substr(0, 6), u"SECRET");
  EXPECT_EQ(back.Text().substr(back.Text().size() - 3), u"\r1\r");
  ASSERT_EQ(back.ContentControls().Count(), 1);
  EXPECT_EQ(back.ContentControls().Item(1).Tag(), u"Sentravale_Class");
}

// Where docVars has to be created, it goes after zoom and before the first element the settings
// schema puts after it. An existing docVars is reused, and the check allows only one.
TEST(OoxmlWord, VariablesGoWhereTheSettingsSchemaPutsThem) {
  Fixture f;
  struct Case {
    const char* settings;
    const char* before;  // the element that must follow docVars ("" none)
  } cases[] = {
      {R"(<w:zoom w:percent="100"/><w:compat/><w:rsids><w:rsidRoot w:val="00000001"/></w:rsids><w:themeFontLang w:val="en-US"/>)", "<w:rsids>"},
      {R"(<w:zoom w:percent="100"/><w:decimalSymbol w:val="."/><w14:docId xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" w14:val="1"/>)", "<w:decimalSymbol"},
      {R"(<w:zoom w:percent="100"/><w14:docId xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" w14:val="1"/>)", "<w14:docId"},
      {R"(<w:zoom w:percent="100"/>)", ""},
      {R"(<w:zoom w:percent="100"/><w:docVars><w:docVar w:name="a" w:val="b"/></w:docVars><w:listSeparator w:val=","/>)", "<w:listSeparator"},
  };
  // n numbers each case's input and output files; in and out share a number, and n advances once
  // per case.
  int n = 0;
  for (auto& c : cases) {
    auto parts = MarkedDocx();
    parts["word/settings.xml"] =
        std::string(R"(<?xml version="1.0" encoding="UTF-8"?><w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)") +
        c.settings + "</w:settings>";
    std::string in = "s" + std::to_string(n) + ".docx", out = "o" + std::to_string(n++) + ".docx";
    ZipParts(f.dir / in, parts);
    word::Document& doc = f.app.Documents().Open(f.Path(in.c_str()));
    // Setting the variable makes the save rewrite settings.xml.
    doc.Variables().Item(u"xMarkingName").SetValue(u"v");
    doc.SaveAs2(f.Path(out.c_str()));
    std::string settings = UnzipPart(f.dir / out, "word/settings.xml");
    size_t vars = settings.find("<w:docVars>");
    ASSERT_NE(vars, std::string::npos) << c.settings;
    EXPECT_LT(settings.find("<w:zoom"), vars) << c.settings;
    // When nothing follows zoom, docVars must be the last child of settings.
    if (*c.before) EXPECT_LT(vars, settings.find(c.before)) << c.settings;
    else EXPECT_NE(settings.find("</w:docVars></w:settings>"), std::string::npos) << settings;
    // There is no second docVars after the first, so in the last case the existing one was reused.
    EXPECT_EQ(settings.find("<w:docVars>", vars + 1), std::string::npos);
  }
}

// ParseXml refuses a part that uses a prefix not declared in scope, declares a prefix that is not
// a valid name, or binds a prefix to an empty namespace. The xml prefix needs no declaration.
TEST(OoxmlXml, PartsMustBeNamespaceWellFormed) {
  struct Case {
    const char* xml;
    bool ok;
  } cases[] = {
      {R"(<w:a xmlns:w="u"><w:b w:c="1" xml:space="preserve"/></w:a>)", true},
      {R"(<a xmlns="u"><b xmlns:x="v" x:c="1"><x:d/></b></a>)", true},
      {R"(<w:a xmlns:x="u"/>)", false},                          // element prefix never declared
      {R"(<a xmlns:x="u"><b/><x:c/></a><!-- -->)", true},
      {R"(<a><b xmlns:x="u"/><x:c/></a>)", false},               // declared only in a sibling
      {R"(<a><b xmlns:x="u"><x:c/></b><x:d/></a>)", false},     // used again out of its scope
      {R"(<a><b xmlns:x="u"><x:c/></b><c xmlns:y="v"><x:d/></c></a>)", false},  // its place taken
      {R"(<a xmlns:x="u"><b xmlns:y="v"><y:c/><x:d/></b><x:e/></a>)", true},
      {R"(<a xmlns:w="u"><b w:c="1" q:d="2"/></a>)", false},     // attribute prefix not declared
      {R"(<a xmlns:7w="u"><7w:b/></a>)", false},                 // a prefix is a name
      {R"(<a xmlns:x=""><b/></a>)", false},                      // no empty binding for a prefix
  };
  // Each case parses into a fresh pugi document under the same dummy part name.
  for (auto& c : cases) {
    pugi::xml_document doc;
    if (c.ok) EXPECT_NO_THROW(ParseXml(doc, c.xml, "p.xml")) << c.xml;
    else EXPECT_THROW(ParseXml(doc, c.xml, "p.xml"), PlatformError) << c.xml;
  }
}

// A one-section body where only the first paragraph changes. The table, the picture paragraph and
// the last paragraph must be written with their original bytes, in their original order.
TEST(OoxmlWord, AChangedOneSectionBodyKeepsItsUnchangedBlocks) {
  Fixture f;
  auto parts = MarkedDocx();
  const std::string table =
      R"(<x:tbl><x:tblPr><x:tblStyle x:val="Grid"/></x:tblPr><x:tr><x:tc><x:p><x:r><x:t>cell</x:t></x:r></x:p></x:tc></x:tr></x:tbl>)";
  const std::string picture = R"(<x:p><x:r><x:drawing><wp:inline><wp:docPr id="1" name="Logo"/></wp:inline></x:drawing></x:r></x:p>)";
  const std::string last = R"(<x:p><x:pPr><x:pStyle x:val="Closing"/></x:pPr><x:r><x:t>End</x:t></x:r></x:p>)";
  parts["word/document.xml"] =
      R"(<?xml version="1.0" encoding="UTF-8"?><x:document xmlns:x="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
      R"(xmlns:rr="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"><x:body>)"
      R"(<x:p><x:r><x:t>First</x:t></x:r></x:p>)" + table + picture + last +
      R"(<x:sectPr><x:headerReference x:type="default" rr:id="rIdH"/></x:sectPr></x:body></x:document>)";
  ZipParts(f.dir / "body.docx", parts);
  word::Document& doc = f.app.Documents().Open(f.Path("body.docx"));
  // The table cell gives "cell\r", and the picture paragraph, which has no text, a lone "\r".
  EXPECT_EQ(doc.Content().Text(), u"First\rcell\r\rEnd\r");
  // The first paragraph changes; the table, the picture and the last paragraph do not.
  word::Range first = doc.Content();
  // Offsets 0 to 5 cover exactly "First".
  first.SetRange(0, 5);
  first.SetText(u"Changed first");
  doc.SaveAs2(f.Path("out.docx"));
  dochosts_test::ExpectValidPackage(f.dir / "out.docx");
  std::string main = UnzipPart(f.dir / "out.docx", "word/document.xml");
  for (const std::string& kept : {table, picture, last}) EXPECT_NE(main.find(kept), std::string::npos) << kept;
  // The changed paragraph stays before the table, and the last paragraph stays before the section
  // properties.
  EXPECT_LT(main.find("Changed first"), main.find("<x:tbl>"));
  EXPECT_LT(main.find(last), main.find("<x:sectPr>"));

  word::Application again(nullptr, nullptr, &f.format);
  word::Document& back = again.Documents().Open(f.Path("out.docx"));
  EXPECT_EQ(back.Content().Text(), u"Changed first\rcell\r\rEnd\r");
  // The header is untouched by the body edit.
  EXPECT_EQ(back.Sections().Item(1).Headers().Item(1).Range().Text(), u"SECRET\r");
}

// For each change, every part that change does not own is compared with its input bytes. Content
// types and root relationships are skipped because a save may add document properties to them.
TEST(OoxmlWord, PartsAChangeDoesNotTouchStayByteIdentical) {
  struct Case {
    const char* what;
    std::function<void(word::Document&)> change;
    std::set<std::string> changed;  // the parts that may differ
  };
  // "nothing" lets no part differ; each of the other changes lets only the part it edits differ.
  const Case cases[] = {
      {"nothing", [](word::Document&) {}, {}},
      {"a variable", [](word::Document& d) { d.Variables().Item(u"xMarkingName").SetValue(u"new"); },
       {"word/settings.xml"}},
      {"the marking control",
       [](word::Document& d) {
         word::ContentControl& c = d.Sections().Item(1).Headers().Item(1).Range().ContentControls().Item(1);
         // The control is unlocked and not locked again; the header is allowed to differ anyway.
         c.SetLockContents(false);
         c.Range().SetText(u"TOP SECRET");
       },
       {"word/header1.xml"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh fixture per case, so each save starts from the same in.docx.
    Fixture f;
    ZipParts(f.dir / "in.docx", MarkedDocx());
    word::Document& doc = f.app.Documents().Open(f.Path("in.docx"));
    c.change(doc);
    doc.SaveAs2(f.Path("out.docx"));
    // (The package's own relationships and content types may gain the document properties.)
    for (auto& [name, bytes] : MarkedDocx()) {
      if (c.changed.count(name) || name == "[Content_Types].xml" || name == "_rels/.rels") continue;
      EXPECT_EQ(UnzipPart(f.dir / "out.docx", name), bytes) << name;
    }
  }
}

TEST(OoxmlWord, DeeplyNestedDocumentsAreRefusedCleanly) {
  // Tables in tables and content controls in content controls, far deeper than any reader
  // follows; and just within what it follows.
  auto nested = [](const std::string& open, const std::string& close, int depth) {
    std::string body;
    for (int i = 0; i < depth; ++i) body += open;
    body += "<w:p><w:r><w:t>deep</w:t></w:r></w:p>";
    for (int i = 0; i < depth; ++i) body += close;
    return body;
  };
  struct Case {
    const char* what;
    std::string body;
    bool opens;
  } cases[] = {
      {"tables", nested("<w:tbl><w:tr><w:tc>", "</w:tc></w:tr></w:tbl>", 100000), false},
      {"content controls", nested("<w:sdt><w:sdtContent>", "</w:sdtContent></w:sdt>", 70000), false},
      {"a few tables", nested("<w:tbl><w:tr><w:tc>", "</w:tc></w:tr></w:tbl>", 20), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    auto parts = MarkedDocx();
    parts["word/document.xml"] =
        R"(<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
        c.body + "</w:body></w:document>";
    ZipParts(f.dir / "deep.docx", parts);
    // A body that opens normally is read through Content() straight away.
    if (c.opens) {
      // (A body ending in a table shows an empty paragraph after it.)
      EXPECT_EQ(f.app.Documents().Open(f.Path("deep.docx")).Content().Text(), u"deep\r\r");
      continue;
    }
    // The body is parsed when the sections are first used.
    word::Document& doc = f.app.Documents().Open(f.Path("deep.docx"));
    // Opening succeeds and Content() is where the nesting is met. It must throw a PlatformError
    // whose text contains "too deeply nested"; if it returns, the case fails.
    try {
      doc.Content();
      ADD_FAILURE() << "read";
    } catch (const PlatformError& e) {
      EXPECT_NE(std::string(e.what()).find("too deeply nested"), std::string::npos) << e.what();
    }
  }
}

// The body is built from its part only when first used: whichever section is looked at first,
// every section reads as written, reading does not count as a change, and an untouched body
// is saved byte for byte.
TEST(OoxmlWord, BodyReadOnFirstUseWhicheverSectionComesFirst) {
  // Two sections: the first ends with a paragraph whose pPr carries a sectPr, and the body's own
  // sectPr closes the second.
  const std::string twoSections =
      R"(<?xml version="1.0" encoding="UTF-8"?>)"
      R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
      R"(<w:body><w:p><w:pPr><w:jc w:val="right"/><w:sectPr/></w:pPr><w:r><w:t>One</w:t></w:r></w:p>)"
      R"(<w:p><w:r><w:rPr><w:i/></w:rPr><w:t>Two</w:t></w:r></w:p><w:sectPr/></w:body></w:document>)";
  struct Case {
    const char* name;
    std::function<void(word::Document&)> use;  // before the save
    bool bodyKept;
  };
  // A body left untouched or only read must be saved as its input bytes; an edited one may differ.
  const Case cases[] = {
      {"body never used", [](word::Document&) {}, true},
      {"second section first",
       [](word::Document& d) {
         EXPECT_EQ(d.Sections().Item(2).Range().Text(), u"Two\r");
         EXPECT_EQ(d.Sections().Item(1).Range().Text(), u"One\r");
         EXPECT_EQ(d.Sections().Item(1).Range().Paragraphs().Item(1).Alignment(), word::kAlignRight);
         // Reading sections in any order does not mark the document changed.
         EXPECT_TRUE(d.Saved());
       },
       true},
      {"second section edited", [](word::Document& d) { d.Sections().Item(2).Range().InsertBefore(u"New "); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    auto parts = MarkedDocx();
    parts["word/document.xml"] = twoSections;
    ZipParts(f.dir / "in.docx", parts);
    word::Document& doc = f.app.Documents().Open(f.Path("in.docx"));
    // Variables come from settings at opening, before the body is parsed.
    EXPECT_EQ(doc.Variables().Item(u"other").Value(), u"o");
    c.use(doc);
    doc.SaveAs2(f.Path("out.docx"));
    const std::string main = UnzipPart(f.dir / "out.docx", "word/document.xml");
    if (c.bodyKept) {
      // Bytes are compared only where the body was kept; every case is then checked by reading it
      // back.
      EXPECT_EQ(main, twoSections);
    }
    word::Application again(nullptr, nullptr, &f.format);
    word::Document& back = again.Documents().Open(f.Path("out.docx"));
    EXPECT_EQ(back.Sections().Count(), 2);
    EXPECT_EQ(back.Sections().Item(1).Range().Text(), u"One\r");
    EXPECT_EQ(back.Sections().Item(2).Range().Text(), c.bodyKept ? u"Two\r" : u"New Two\r");
  }
}

// The sections (bodies, headers, footers) are read from their parts on first use. A document
// saved without them having been used writes what one saved after reading all of them writes,
// part for part (untouched, or with the marking variable changed); reading them is no change.
TEST(OoxmlWord, SectionsReadOnFirstUseSaveAsSectionsReadAtOnce) {
  // Saves the same input twice per case: once without touching sections, and once after reading
  // every body, header and footer. The two saved packages must match part for part.
  Fixture f;
  const auto parts = MarkedDocx();
  ZipParts(f.dir / "in.docx", parts);
  for (bool mark : {false, true}) {
    SCOPED_TRACE(mark ? "marked" : "untouched");
    // Indexed by readAll: [0] is the unread save and [1] the read one.
    std::map<std::string, std::string> saved[2];
    for (bool readAll : {false, true}) {
      word::Application app(nullptr, nullptr, &f.format);
      word::Document& doc = app.Documents().Open(f.Path("in.docx"));
      if (readAll) {
        // The selection is read first; it starts empty.
        EXPECT_EQ(doc.ActiveWindow().Selection().Text(), u"");
        for (int s = 1; s <= doc.Sections().Count(); ++s) {
          word::Section& section = doc.Sections().Item(s);
          (void)section.Range().Text();
          // All three header items and all three footer items of every section are read.
          for (int i = 1; i <= 3; ++i) (void)section.Headers().Item(i).Range().Text(), (void)section.Footers().Item(i).Range().Text();
        }
        EXPECT_EQ(doc.Sections().Item(1).Headers().Item(1).Range().Text(), u"SECRET\r");
        EXPECT_TRUE(doc.Saved());
      }
      if (mark) doc.Variables().Item(u"xMarkingName").SetValue(u"{\"x-class\":\"TS\"}");
      const char* out = readAll ? "read.docx" : "unread.docx";
      doc.SaveAs2(f.Path(out));
      saved[readAll] = dochosts_test::SavedParts(f.dir / out);
    }
    // Reading the sections changes nothing the save writes.
    EXPECT_EQ(saved[0], saved[1]);
    for (const char* kept : {"word/document.xml", "word/header1.xml", "word/styles.xml"}) {
      EXPECT_EQ(saved[0][kept], parts.at(kept)) << kept;
    }
    // settings.xml differs from its input exactly when the variable was changed.
    EXPECT_EQ(saved[0]["word/settings.xml"] == parts.at("word/settings.xml"), !mark);
  }
}

namespace {

// Runs a python3 script (given its arguments) and answers what it printed, trailing line
// feeds dropped: the saved packages are read with python's zipfile and XML reader.
std::string Python(const testsupport::TempDir& dir, const std::string& script, const std::vector<std::string>& args) {
  // The script is written to check.py in the given folder, and each argument is wrapped in single
  // quotes. stderr joins stdout, so a python error shows up in the compared output.
  const std::filesystem::path py = dir / "check.py";
  testsupport::WriteFileBytes(py, script);
  std::string cmd = "python3 '" + py.string() + "'";
  for (const std::string& a : args) cmd += " '" + a + "'";
  std::string out = dochosts_test::RunCommand(cmd + " 2>&1");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// What a main part holds, as python reads it: "tables pictures fields sections | text of the
// body's paragraphs outside tables".
const char* kBodyCensus = R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))
body = root.find(W + 'body')
n = lambda tag: len(body.findall('.//' + tag))
texts = [''.join(t.text or '' for t in p.iter(W + 't')) for p in body.findall(W + 'p')]
print(n(W + 'tbl'), n(W + 'drawing'), n(W + 'fldSimple') + n(W + 'fldChar'), n(W + 'sectPr'), '|', '/'.join(texts))
)PY";

// A main part on the standard w prefix, with r and wp declared, around the given body.
std::string WordDocument(const std::string& body) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
         R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"><w:body>)" +
         body + "</w:body></w:document>";
}

// Writes in.docx in the fixture's folder: the marked document with the given body.
void WriteMarkedWithBody(Fixture& f, const std::string& body) {
  // Only the main part is replaced; the header, settings and relationships stay as MarkedDocx has
  // them.
  auto parts = MarkedDocx();
  parts["word/document.xml"] = WordDocument(body);
  ZipParts(f.dir / "in.docx", parts);
}

// A one-cell table with a grid. Its text is inside the table, so the census leaves it out of the
// paragraph texts.
const std::string kTable =
    R"(<w:tbl><w:tblPr><w:tblStyle w:val="Grid"/></w:tblPr><w:tblGrid><w:gridCol w:w="4000"/></w:tblGrid>)"
    R"(<w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)";
// A paragraph whose only run is a drawing; the census counts it as an empty paragraph text.
const std::string kPicture =
    R"(<w:p><w:r><w:drawing><wp:inline><wp:docPr id="1" name="Logo"/></wp:inline></w:drawing></w:r></w:p>)";
// A simple PAGE field that shows "1".
const std::string kField =
    R"(<w:p><w:fldSimple w:instr=" PAGE "><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p>)";

// Types at the end of the document's last section, as a person at the keyboard does.
void TypeAtEnd(word::Document& doc, const Text& text) {
  // Last() is the final section; collapsing its range to the end puts the insertion point after
  // its last character.
  word::Range r = doc.Sections().Last().Range();
  r.Collapse(word::kCollapseEnd);
  r.InsertAfter(text);
}

}  // namespace

// Bodies typed into keep everything the host does not model: a body ending in a table, and
// bodies of several sections with tables, pictures and fields in each.
TEST(OoxmlWord, TypingIntoABodyKeepsItsTablesPicturesAndFields) {
  // A census reads "tables drawings fields sectPrs | paragraph texts". For example, the second
  // case gives two tables, one picture, one field and two sectPr (one inside sect1's pPr), with
  // paragraph texts "" (picture), "one", "1" (field) and the typed text.
  struct Case {
    const char* what;
    std::string body;
    const char* expected;  // the census after typing "typed" at the end
  };
  // A paragraph that closes the first section through a sectPr in its pPr.
  const std::string sect1 = R"(<w:p><w:pPr><w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:pPr><w:r><w:t>one</w:t></w:r></w:p>)";
  // The body's final sectPr, with the width and height swapped, closing the last section.
  const std::string last = R"(<w:sectPr><w:pgSz w:w="16838" w:h="11906"/></w:sectPr>)";
  const Case cases[] = {
      {"one section ending in a table", R"(<w:p><w:r><w:t>Intro</w:t></w:r></w:p>)" + kTable + last,
       "1 0 0 1 | Intro/typed"},
      {"two sections, the last ending in a table", kTable + kPicture + sect1 + kField + kTable + last,
       "2 1 1 2 | /one/1/typed"},
      {"two sections, the last ending in a paragraph", kTable + kPicture + sect1 + kField + kTable +
           R"(<w:p><w:r><w:t>end </w:t></w:r></w:p>)" + last,
       "2 1 1 2 | /one/1/end typed"},
  };
  // The first case expects "typed" in a new paragraph after the table; the third expects it
  // appended to "end ".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    WriteMarkedWithBody(f, c.body);
    word::Document& doc = f.app.Documents().Open(f.Path("in.docx"));
    TypeAtEnd(doc, u"typed");
    doc.SaveAs2(f.Path("out.docx"));
    dochosts_test::ExpectValidPackage(f.dir / "out.docx");
    // Python reads the saved main part without going through the host.
    EXPECT_EQ(Python(f.dir, kBodyCensus, {(f.dir / "out.docx").string()}), c.expected);
    // Read back, the text is what was typed, once.
    word::Application again(nullptr, nullptr, &f.format);
    word::Document& back = again.Documents().Open(f.Path("out.docx"));
    const Text text = back.Sections().Last().Range().Text();
    // find and rfind agree only if "typed" occurs exactly once.
    EXPECT_EQ(text.find(u"typed"), text.rfind(u"typed"));
    // The typed text must also be followed by a paragraph end.
    EXPECT_NE(text.find(u"typed\r"), Text::npos);
  }
}

// A change that cannot be written without losing what the host does not model (a field, a
// paragraph style, a picture) is refused, naming the part; the file is left as it was.
TEST(OoxmlWord, ChangesThatWouldLoseContentAreRefused) {
  struct Case {
    const char* what;
    std::string body;
  };
  // Each body holds one thing the host cannot rewrite: a field, a paragraph style, a picture run
  // beside text, or a run style.
  const Case cases[] = {
      {"a field", R"(<w:p><w:r><w:t xml:space="preserve">Page </w:t></w:r><w:fldSimple w:instr=" PAGE "><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p><w:sectPr/>)"},
      {"a paragraph style", R"(<w:p><w:pPr><w:pStyle w:val="Title"/></w:pPr><w:r><w:t>Title</w:t></w:r></w:p><w:sectPr/>)"},
      {"a picture beside text", R"(<w:p><w:r><w:t>Logo</w:t></w:r><w:r><w:drawing><wp:inline><wp:docPr id="1" name="L"/></wp:inline></w:drawing></w:r></w:p><w:sectPr/>)"},
      {"a run style", R"(<w:p><w:r><w:rPr><w:rStyle w:val="Strong"/></w:rPr><w:t>Bold</w:t></w:r></w:p><w:sectPr/>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    WriteMarkedWithBody(f, c.body);
    // The input bytes are kept, to prove that a refused Save leaves the file as it was.
    const std::string before = testsupport::ReadFileBytes(f.dir / "in.docx");
    word::Document& doc = f.app.Documents().Open(f.Path("in.docx"));
    // The typed text changes the body, so a save has to rewrite word/document.xml.
    TypeAtEnd(doc, u" typed");
    try {
      // Save must throw; if it returns, the case fails.
      doc.Save();
      ADD_FAILURE() << "saved";
    } catch (const PlatformError& e) {
      // The error must name the part that could not be written.
      EXPECT_NE(std::string(e.what()).find("word/document.xml"), std::string::npos) << e.what();
    }
    EXPECT_EQ(testsupport::ReadFileBytes(f.dir / "in.docx"), before);
    // SaveAs2 to a new path is refused too, and leaves no file.
    EXPECT_THROW(doc.SaveAs2(f.Path("out.docx")), PlatformError);
    EXPECT_FALSE(std::filesystem::exists(f.dir / "out.docx"));
  }
}

// Characters XML cannot hold (U+FFFE, U+FFFF, control characters) typed into a body, a header
// or a control's tag never reach the part: python's XML reader and xmllint read every part.
TEST(OoxmlWord, TextXmlCannotHoldIsLeftOut) {
  Fixture f;
  ZipParts(f.dir / "in.docx", MarkedDocx());
  word::Document& doc = f.app.Documents().Open(f.Path("in.docx"));
  // a, U+FFFE, b, U+FFFF, c, U+0001, d: with the three dropped, each place must hold "abcd".
  const Text bad = std::u16string(u"a") + char16_t(0xFFFE) + u"b" + char16_t(0xFFFF) + u"c" + char16_t(0x01) + u"d";
  TypeAtEnd(doc, bad);
  doc.Sections().Item(1).Footers().Item(1).Range().SetText(bad);
  word::ContentControl& c = doc.Sections().Item(1).Headers().Item(1).Range().ContentControls().Item(1);
  // The tag is set to the value it already has.
  c.SetTag(u"Sentravale_Class");
  // The title is written as the control's alias, which the script prints after "alias=".
  c.SetTitle(bad);
  c.SetLockContents(false);
  c.Range().SetText(bad);
  doc.SaveAs2(f.Path("out.docx"));
  dochosts_test::ExpectValidPackage(f.dir / "out.docx");
  const std::string script = R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
out = []
for name in sorted(z.namelist()):
    if not name.endswith('.xml'): continue
    root = ET.fromstring(z.read(name))
    for t in root.iter(W + 't'): out.append(name + ':' + t.text)
    for a in root.iter(W + 'alias'): out.append(name + ':alias=' + a.get(W + 'val'))
print('|'.join(out))
)PY";
  // The typed text is expected inside the second run, giving " worldabcd", and the footer in a new
  // footer1.xml.
  EXPECT_EQ(Python(f.dir, script, {(f.dir / "out.docx").string()}),
            "word/document.xml:Hello|word/document.xml: worldabcd|word/footer1.xml:abcd|word/header1.xml:abcd|"
            "word/header1.xml:alias=abcd");
  // Extracts the package into a folder x inside the fixture's folder and runs xmllint on the word
  // parts; only "rc=0" may come out.
  const std::string lint = dochosts_test::RunCommand("cd '" + f.dir.path().string() + "' && mkdir -p x && cd x && unzip -qo ../out.docx && "
                                                     "xmllint --noout word/*.xml 2>&1; echo rc=$?");
  EXPECT_EQ(lint, "rc=0\n");
}

// A strict package gets strict names in the header and footer parts the marking adds (and in
// a settings part made for it).
TEST(OoxmlWord, PartsAddedToAStrictPackageUseStrictNames) {
  // Builds a package whose relationships and main part use the strict namespaces, then adds a
  // header, a footer and a variable. Every word part must then use the strict main namespace and
  // never contain the transitional one.
  Fixture f;
  // Replaces every occurrence of the transitional main and relationships namespaces with their
  // strict forms.
  auto strict = [](std::string xml) {
    for (auto [from, to] : {std::pair<std::string, std::string>{"http://schemas.openxmlformats.org/wordprocessingml/2006/main",
                                                                  "http://purl.oclc.org/ooxml/wordprocessingml/main"},
                            {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
                             "http://purl.oclc.org/ooxml/officeDocument/relationships"}})
      for (size_t at; (at = xml.find(from)) != std::string::npos;) xml.replace(at, from.size(), to);
    return xml;
  };
  // Content types stay as kTypes. There is no header, footer or settings part, so the save has to
  // create all three.
  std::map<std::string, std::string> parts = {
      {"[Content_Types].xml", kTypes},
      {"_rels/.rels", strict(kRootRels)},
      {"word/document.xml", strict(WordDocument(R"(<w:p><w:r><w:t>Body</w:t></w:r></w:p><w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr>)"))},
  };
  ZipParts(f.dir / "strict.docx", parts);
  word::Document& doc = f.app.Documents().Open(f.Path("strict.docx"));
  doc.Sections().Item(1).Headers().Item(1).Range().SetText(u"HEAD");
  doc.Sections().Item(1).Footers().Item(1).Range().SetText(u"FOOT");
  doc.Variables().Item(u"xMarkingName").SetValue(u"v");
  doc.SaveAs2(f.Path("out.docx"));
  dochosts_test::ExpectValidPackage(f.dir / "out.docx");
  const std::string script = R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
out = []
for name in sorted(z.namelist()):
    if not name.startswith('word/') or not name.endswith('.xml'): continue
    data = z.read(name).decode()
    root = ET.fromstring(data)
    out.append(name + ' ' + root.tag.split('}')[0][1:] + ' ' + str('schemas.openxmlformats.org/wordprocessingml' in data))
print('\n'.join(out))
)PY";
  // The script prints each word part, sorted by name, with its root namespace and whether the
  // transitional namespace string appears anywhere in it.
  EXPECT_EQ(Python(f.dir, script, {(f.dir / "out.docx").string()}),
            "word/document.xml http://purl.oclc.org/ooxml/wordprocessingml/main False\n"
            "word/footer2.xml http://purl.oclc.org/ooxml/wordprocessingml/main False\n"
            "word/header1.xml http://purl.oclc.org/ooxml/wordprocessingml/main False\n"
            "word/settings.xml http://purl.oclc.org/ooxml/wordprocessingml/main False");
}

// The references to added header and footer parts go first in the section properties, before
// everything the schema puts after them, whatever the section held.
TEST(OoxmlWord, AddedReferencesComeFirstInTheSectionProperties) {
  // Section properties that the schema puts after header and footer references, in schema order.
  const std::string props =
      R"(<w:footnotePr><w:numFmt w:val="decimal"/></w:footnotePr><w:type w:val="nextPage"/><w:pgSz w:w="11906" w:h="16838"/>)"
      R"(<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="0"/>)"
      R"(<w:cols w:space="708"/><w:docGrid w:linePitch="360"/>)";
  // One section, then two sections whose first sectPr sits in a paragraph's pPr; every sectPr
  // holds the same properties.
  const std::string bodies[] = {
      R"(<w:p><w:r><w:t>Body</w:t></w:r></w:p><w:sectPr>)" + props + "</w:sectPr>",
      R"(<w:p><w:pPr><w:sectPr>)" + props + R"(</w:sectPr></w:pPr><w:r><w:t>one</w:t></w:r></w:p><w:p><w:r><w:t>two</w:t></w:r></w:p><w:sectPr>)" +
          props + "</w:sectPr>",
  };
  for (const std::string& body : bodies) {
    Fixture f;
    WriteMarkedWithBody(f, body);
    word::Document& doc = f.app.Documents().Open(f.Path("in.docx"));
    // Each section gets text in header item 2 and footer item 1, so two references join every
    // sectPr.
    for (int s = 1; s <= doc.Sections().Count(); ++s) {
      doc.Sections().Item(s).Headers().Item(2).Range().SetText(u"first page");
      doc.Sections().Item(s).Footers().Item(1).Range().SetText(u"footer");
    }
    doc.SaveAs2(f.Path("out.docx"));
    // The script ranks each sectPr child by schema position, with references first. It prints
    // "ordered N" when the ranks are in order, and the child names otherwise.
    const std::string script = R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
order = ['headerReference', 'footerReference', 'footnotePr', 'endnotePr', 'type', 'pgSz', 'pgMar', 'paperSrc', 'pgBorders',
         'lnNumType', 'pgNumType', 'cols', 'formProt', 'vAlign', 'noEndnote', 'titlePg', 'textDirection', 'bidi', 'rtlGutter',
         'docGrid', 'printerSettings', 'sectPrChange']
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))
for sp in root.iter(W + 'sectPr'):
    names = [c.tag[len(W):] for c in sp]
    ranks = [0 if n.endswith('Reference') else order.index(n) for n in names]
    print(' '.join(names) if ranks != sorted(ranks) else 'ordered %d' % len(names))
)PY";
    const std::string out = Python(f.dir, script, {(f.dir / "out.docx").string()});
    // Each sectPr should hold the two added references plus six properties, so 8 children. The
    // two-section body prints one line per sectPr.
    EXPECT_EQ(out, body.find("<w:pPr><w:sectPr>") != std::string::npos ? "ordered 8\nordered 8" : "ordered 8");
  }
}
