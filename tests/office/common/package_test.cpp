// The common OOXML layer (XML, package, document properties) and the workbook codec, on
// packages written here with libzip from literal XML, and on hostile input.
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "office/ooxml_test_support.h"
#include "office/office_apps.h"
#include "office/office_formats.h"
#include "office/common/xml.h"
#include "os/platform_error.h"
#include "support/test_support.h"

using namespace os;
using namespace office;
using namespace office::ooxml;
using dochosts_test::UnzipPart;

namespace {

// The XML declaration put ahead of every literal part.
const std::string kHead = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
// The transitional relationship-type namespace; it ends in a slash so that a short type name such
// as "worksheet" can be appended.
const std::string kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// The strict counterpart of kRelNs, passed to Rels to build relationships of a strict package.
const std::string kStrictRelNs = "http://purl.oclc.org/ooxml/officeDocument/relationships/";
constexpr const char* kSheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

using Parts = std::map<std::string, std::string>;

// A zip of the parts, written with libzip (deflated; the parts named in `stored` stored).
std::string ZipBytes(const Parts& parts, const std::vector<std::string>& stored = {}) {
  // The archive is written into a growable memory source, then read back whole once zip_close has
  // finished it.
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &err);
  // An extra reference on the memory source, so that zip_close, which frees the archive, leaves
  // the buffer alive to be read.
  zip_source_keep(out);
  for (auto& [name, data] : parts) {
    // The source points at the caller's bytes without copying them, and libzip reads them only at
    // zip_close, so parts must stay alive until then.
    zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
    zip_int64_t i = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    const bool store = std::find(stored.begin(), stored.end(), name) != stored.end();
    // Each entry is either stored or deflated at level 9, chosen by its presence in `stored`.
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
    // A fixed modification time, so that the time of the run does not enter the bytes.
    zip_file_set_mtime(z, static_cast<zip_uint64_t>(i), 1700000000, 0);
  }
  EXPECT_EQ(zip_close(z), 0);
  zip_stat_t st;
  // The stat gives the size of the finished archive, which sizes the string before the one read of
  // the whole buffer.
  zip_source_stat(out, &st);
  std::string bytes(static_cast<size_t>(st.size), '\0');
  zip_source_open(out);
  zip_source_read(out, bytes.data(), bytes.size());
  zip_source_close(out);
  zip_source_free(out);
  zip_error_fini(&err);
  return bytes;
}

// Attribute values are concatenated without escaping, so ids, types and targets must hold no
// quotes, ampersands or angle brackets.
std::string Rels(const std::vector<std::tuple<std::string, std::string, std::string>>& items,
                 const std::string& typeNs = kRelNs) {
  std::string out = kHead + R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (auto& [id, type, target] : items)
    out += "<Relationship Id=\"" + id + "\" Type=\"" + typeNs + type + "\" Target=\"" + target + "\"/>";
  return out + "</Relationships>";
}

// Declares the rels and xml extensions by default; each override names a part with a leading
// slash, as the content-types part requires.
std::string Types(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::string out = kHead + R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                            R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                            R"(<Default Extension="xml" ContentType="application/xml"/>)";
  for (auto& [part, type] : overrides) out += "<Override PartName=\"" + part + "\" ContentType=\"" + type + "\"/>";
  return out + "</Types>";
}

// A workbook with one sheet whose XML is given; the main part at mainPath of the given type.
Parts OneSheetWorkbook(const std::string& sheetXml, const std::string& mainType =
                           "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                       const std::string& mainPath = "xl/workbook.xml") {
  // The package relationship points at mainPath, and the main part's sheet r:id rId1 resolves
  // through the main part's own relationships to the sheet's absolute target.
  Parts p;
  p["[Content_Types].xml"] = Types({{"/" + mainPath, mainType}, {"/xl/worksheets/sheet1.xml", kSheetType}});
  p["_rels/.rels"] = Rels({{"rId1", "officeDocument", mainPath}});
  p[mainPath] = kHead + R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                        R"(<sheets><sheet name="One" sheetId="1" r:id="rId1"/></sheets></workbook>)";
  p[Package::RelsPartOf(mainPath)] = Rels({{"rId1", "worksheet", "/xl/worksheets/sheet1.xml"}});
  p["xl/worksheets/sheet1.xml"] = sheetXml;
  return p;
}

// A sheet with an empty sheetData: it opens with no cells, so Cell(1, 1) reads as empty.
const std::string kPlainSheet =
    kHead + R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)";

Text PathText(const std::filesystem::path& p) { return Utf8ToText(p.string()); }

excel::Workbook& OpenWorkbook(excel::Application& app, const std::filesystem::path& path) {
  return app.Workbooks().Open(PathText(path));
}

// Sets the centre header and footer of every sheet (indices run from 1), then the custom property;
// Find before Add makes a second marking update the property instead of adding a second one.
void MarkWorkbook(excel::Workbook& wb, const Text& text, const Text& record) {
  for (int i = 1; i <= wb.Worksheets().Count(); ++i) {
    wb.Worksheets().Item(i).PageSetup().SetCenterHeader(text);
    wb.Worksheets().Item(i).PageSetup().SetCenterFooter(text);
  }
  if (auto* p = wb.CustomDocumentProperties().Find(u"xMarkingName")) p->SetValue(record);
  else wb.CustomDocumentProperties().Add(u"xMarkingName", false, 4, record);
}

// Returns the message of a PlatformError thrown by f, or an empty string when f returns; any other
// exception escapes and fails the test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const PlatformError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

// ---------------------------------------------------------------- XML layer

TEST(OoxmlXml, KeepsBlankTextCommentsAndInstructionsWhenWrittenBack) {
  // A comment, a processing instruction and texts that are blank, a lone tab without xml:space,
  // and runs of spaces: all of them must survive the round trip.
  const std::string in =
      kHead + R"(<w:r xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><!-- note -->)"
              R"(<?mso-thing x?><w:t xml:space="preserve"> </w:t><w:t>	</w:t><w:t xml:space="preserve">a  b </w:t></w:r>)";
  pugi::xml_document doc;
  ParseXml(doc, in, "part.xml");
  auto texts = Children(doc.document_element(), ns::kW, "t");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_STREQ(texts[0].text().get(), " ");
  // The tab survives although that element has no xml:space="preserve".
  EXPECT_STREQ(texts[1].text().get(), "\t");
  // The written document matches the input byte for byte, declaration included.
  EXPECT_EQ(XmlToString(doc), in);
}

TEST(OoxmlXml, XmlValidTextDropsWhatXmlForbids) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain text", "plain text"},
      {"tab\tline\ncr\r", "tab\tline\ncr\r"},
      {"soft\vbreak\x01\x1f\x7f", "softbreak\x7f"},  // DEL is allowed in XML 1.0
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"bad\xC3(\xFF\xC0\xAF" "end", "bad(end"},        // broken and overlong sequences
      {"\xEF\xBF\xBE\xEF\xBF\xBFnon", "non"},        // U+FFFE, U+FFFF
      {"\xED\xA0\x80surrogate", "surrogate"},        // an encoded surrogate
      {std::string("nul\0nul", 7), "nulnul"},
  };
  // Each case's input is streamed on failure, so the message shows which case broke.
  for (auto& c : cases) EXPECT_EQ(XmlValidText(c.in), c.out) << c.in;
  // The UTF-16 overload drops the same characters: the vertical tab and U+0001 go, leaving "ab".
  EXPECT_EQ(XmlValidText(Text(u"a\u000Bb\u0001")), "ab");
}

TEST(OoxmlXml, StrictNamespacesReadAsTransitionalAndStayStrictWhenDeclared) {
  pugi::xml_document doc;
  ParseXml(doc,
           R"(<s:worksheet xmlns:s="http://purl.oclc.org/ooxml/spreadsheetml/main" xmlns:r="http://purl.oclc.org/ooxml/officeDocument/relationships"><s:drawing r:id="rId3"/></s:worksheet>)",
           "sheet.xml");
  pugi::xml_node root = doc.document_element();
  // Strict namespaces are matched by the transitional names in ns, so the helpers work on either
  // kind of part unchanged.
  EXPECT_TRUE(Is(root, ns::kS, "worksheet"));
  EXPECT_EQ(AttrValue(Child(root, ns::kS, "drawing"), ns::kR, "id"), "rId3");
  // The prefix already declared for the spreadsheet namespace is reused.
  EXPECT_EQ(PrefixFor(root, ns::kS, "x"), "s");
  // A namespace not declared yet gets the suggested prefix and a declaration on the root, in its
  // strict form because the root is strict, as the next line checks.
  EXPECT_EQ(PrefixFor(root, ns::kA, "a"), "a");
  EXPECT_STREQ(root.attribute("xmlns:a").value(), "http://purl.oclc.org/ooxml/drawingml/main");
  // The two relationship names differ as well as their namespaces: customProperties in strict,
  // custom-properties in transitional.
  EXPECT_EQ(TransitionalRelationshipType(kStrictRelNs + "customProperties"), kRelNs + "custom-properties");
  EXPECT_EQ(StrictRelationshipType(kRelNs + "worksheet"), kStrictRelNs + "worksheet");
}

// ---------------------------------------------------------------- hostile input

// A part is parsed when what it holds is first needed (the body, a sheet's cells): the
// limits fail that use, and the save, which reads every part it compares with.
TEST(OoxmlHostile, DeepNestingAndTooManyElementsFailCleanly) {
  // Builds depth opening tags followed by depth closing tags, reserving the whole length first.
  auto nested = [](const std::string& open, const std::string& close, int depth) {
    std::string s;
    s.reserve((open.size() + close.size()) * static_cast<size_t>(depth));
    for (int i = 0; i < depth; ++i) s += open;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  const std::string sst = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  std::string many = kHead + "<worksheet xmlns=\"" + sst + "\"><sheetData>";
  // 4.1 million empty cells; the error expected for them is "too large".
  for (int i = 0; i < 4'100'000; ++i) many += "<c/>";
  many += "</sheetData></worksheet>";

  // Adds a shared-strings part of 100,000 nested runs to an otherwise plain workbook.
  Parts deepStrings = OneSheetWorkbook(kPlainSheet);
  deepStrings["[Content_Types].xml"] =
      Types({{"/xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"},
             {"/xl/worksheets/sheet1.xml", kSheetType},
             {"/xl/sharedStrings.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"}});
  // The workbook's relationships with relative targets and a second entry for the shared strings.
  deepStrings["xl/_rels/workbook.xml.rels"] =
      Rels({{"rId1", "worksheet", "worksheets/sheet1.xml"}, {"rId2", "sharedStrings", "sharedStrings.xml"}});
  deepStrings["xl/sharedStrings.xml"] =
      kHead + "<sst xmlns=\"" + sst + "\"><si>" + nested("<r>", "</r>", 100'000) + "</si></sst>";

  Parts deepTables;
  deepTables["[Content_Types].xml"] = Types(
      {{"/word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"}});
  deepTables["_rels/.rels"] = Rels({{"rId1", "officeDocument", "word/document.xml"}});
  // 35,000 levels of table, row and cell: three elements for each level.
  deepTables["word/document.xml"] =
      kHead + R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
      nested("<w:tbl><w:tr><w:tc>", "<w:p/></w:tc></w:tr></w:tbl>", 35'000) + "</w:body></w:document>";

  const struct {
    const char* name;
    Parts parts;
    bool word;
    const char* error;
  } cases[] = {
      {"shared strings 100,000 deep", deepStrings, false, "too deeply nested"},
      {"tables 35,000 deep", deepTables, true, "too deeply nested"},
      {"4.1 million cells", OneSheetWorkbook(many), false, "too large"},
  };
  testsupport::TempDir dir;
  for (auto& c : cases) {
    auto path = dir / (std::string(c.name) + (c.word ? ".docx" : ".xlsx"));
    testsupport::WriteFileBytes(path, ZipBytes(c.parts));
    const auto copy = dir / (std::string(c.name) + " saved" + (c.word ? ".docx" : ".xlsx"));
    std::string useError, saveError;
    if (c.word) {
      // Opening alone succeeds, since a part is parsed only when first needed; reading the body
      // parses it and fails.
      useError = ErrorOf([&] { NewWordApplication()->Documents().Open(PathText(path)).Content().Text(); });
      // A fresh application for the save, so that nothing left from the failed use decides its
      // result.
      saveError = ErrorOf([&] { NewWordApplication()->Documents().Open(PathText(path)).SaveAs2(PathText(copy)); });
    } else {
      useError = ErrorOf([&] { NewExcelApplication()->Workbooks().Open(PathText(path)).Worksheets().Item(1).Cell(1, 1); });
      saveError = ErrorOf([&] { NewExcelApplication()->Workbooks().Open(PathText(path)).SaveAs(PathText(copy)); });
    }
    EXPECT_NE(useError.find(c.error), std::string::npos) << c.name << ": " << useError;
    EXPECT_NE(saveError.find(c.error), std::string::npos) << c.name << ": " << saveError;
    // A failing save leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(copy)) << c.name;
  }
}

TEST(OoxmlHostile, NestingUpToTheLimitIsRead) {
  auto nested = [](size_t depth) {
    std::string s;
    for (size_t i = 0; i < depth; ++i) s += "<a>";
    for (size_t i = 0; i < depth; ++i) s += "</a>";
    return s;
  };
  pugi::xml_document doc;
  // kMaxXmlDepth levels are accepted and one more is refused; the same document object is used for
  // both parses.
  EXPECT_NO_THROW(ParseXml(doc, nested(kMaxXmlDepth), "deep.xml"));
  EXPECT_THROW(ParseXml(doc, nested(kMaxXmlDepth + 1), "deeper.xml"), PlatformError);
}

// A part that declares a document type (an entity "bomb" among them) is refused: its entities
// would be read unexpanded. The words in a comment or a text are no declaration.
TEST(OoxmlPackage, APartDeclaringADocumentTypeIsRefused) {
  pugi::xml_document doc;
  // A document type whose internal subset defines entities, the second built from the first.
  const std::string bomb =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>&b;</t></si></sst>";
  try {
    ParseXml(doc, bomb, "xl/sharedStrings.xml");
    ADD_FAILURE() << "the part was read";
  } catch (const PlatformError& e) {
    // The refusal names the part and the reason, word for word.
    EXPECT_EQ(std::string(e.what()),
              "The part xl/sharedStrings.xml declares a document type, which a part of an Office Open XML package may not");
  }
  // A DOCTYPE inside a comment, or escaped in text, is no declaration and parses.
  EXPECT_NO_THROW(ParseXml(doc, "<a><!-- <!DOCTYPE a> --><b>&lt;!DOCTYPE a&gt;</b></a>", "plain.xml"));
}

// What is held counts, not what the zip holds: parts never read (media and the like) are
// not capped, the parts read are, each and together.
TEST(OoxmlHostile, TotalExpandedSizeIsCappedAcrossTheReadParts) {
  Parts parts = OneSheetWorkbook(kPlainSheet);
  // Three blobs of 400,000 bytes and a video of 3,000,000; repeated letters deflate so well that
  // the zip stays below 100,000 bytes.
  for (int i = 0; i < 3; ++i) parts["xl/media/blob" + std::to_string(i) + ".bin"] = std::string(400'000, 'x');
  parts["xl/media/video.bin"] = std::string(3'000'000, 'v');
  const std::string bytes = ZipBytes(parts);
  ASSERT_LT(bytes.size(), 100'000u);  // it expands far beyond its size
  PackageLimits limits;
  // 500,000 per part and 1,000,000 in total across the parts read.
  limits.maxPartBytes = 500'000;
  limits.maxTotalBytes = 1'000'000;
  Package pkg = Package::FromMemory(bytes, limits);
  EXPECT_EQ(pkg.Read("xl/media/blob0.bin").size(), 400'000u);
  EXPECT_EQ(pkg.Read("xl/media/blob1.bin").size(), 400'000u);
  // Held so far: 2 × 400,000 = 800,000; a third blob would bring the total to 1,200,000, over the
  // 1,000,000 cap.
  EXPECT_NE(ErrorOf([&] { pkg.Read("xl/media/blob2.bin"); }).find("too large"), std::string::npos);
  // The video fails on the per-part cap alone (3,000,000 > 500,000), and the message names the
  // part.
  EXPECT_NE(ErrorOf([&] { pkg.Read("xl/media/video.bin"); }).find("too large: xl/media/video.bin"), std::string::npos);
  // The small sheet still fits: 800,000 plus its size of about a hundred bytes stays under the
  // total.
  EXPECT_EQ(pkg.Read("xl/worksheets/sheet1.xml"), kPlainSheet);
  // The unread parts go over to a save as they are.
  const Package back = Package::FromMemory(pkg.ToBytes());
  EXPECT_EQ(back.Read("xl/media/video.bin"), parts["xl/media/video.bin"]);
  EXPECT_EQ(back.Read("xl/media/blob2.bin"), parts["xl/media/blob2.bin"]);
}

// A part taken from the package is read again on its next use and held once against the cap
// on the bytes read; a part written is handed over as a copy.
TEST(OoxmlPackage, ATakenPartIsReadAgainAndHeldOnce) {
  Parts parts = OneSheetWorkbook(kPlainSheet);
  parts["xl/media/blob.bin"] = std::string(400'000, 'x');
  PackageLimits limits;
  limits.maxTotalBytes = 600'000;
  Package pkg = Package::FromMemory(ZipBytes(parts), limits);
  // The copy is taken before anything is read, so its reads are counted apart from pkg's takes.
  const Package copy = pkg;
  // Three rounds with a cap of 600,000: counting the 400,000-byte blob twice would already fail,
  // so each read and each take must count it once.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pkg.Take("xl/media/blob.bin"), parts["xl/media/blob.bin"]);
    EXPECT_EQ(copy.Read("xl/media/blob.bin"), parts["xl/media/blob.bin"]);
  }
  EXPECT_EQ(pkg.Take("xl/worksheets/sheet1.xml"), kPlainSheet);
  // Taking a missing part fails and names it.
  EXPECT_NE(ErrorOf([&] { pkg.Take("xl/none.xml"); }).find("no part xl/none.xml"), std::string::npos);
  pkg.Write("xl/new.xml", "<a/>");
  // A written part can be taken and still be read afterwards, since the take hands over a copy.
  EXPECT_EQ(pkg.Take("xl/new.xml"), "<a/>");
  EXPECT_EQ(pkg.Read("xl/new.xml"), "<a/>");
  // Taken parts go over to a save as they lie in the zip.
  const Package back = Package::FromMemory(pkg.ToBytes());
  EXPECT_EQ(back.Read("xl/media/blob.bin"), parts["xl/media/blob.bin"]);
  EXPECT_EQ(back.Read("xl/worksheets/sheet1.xml"), kPlainSheet);
}

// A part parsed in place, with each element's lone text held in the element, reads and
// writes back as one parsed apart; the parse limits hold the same.
TEST(OoxmlXml, InPlaceParseWithEmbeddedTextWritesBackTheSame) {
  const std::string in =
      kHead + R"(<w:r xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><!-- note -->)"
              R"(<?mso-thing x?><w:t xml:space="preserve"> </w:t><w:t>a &amp; b</w:t><w:t><![CDATA[c]]></w:t><w:e></w:e><w:f>x<w:g/>y</w:f></w:r>)";
  pugi::xml_document apart;
  ParseXml(apart, in, "part.xml");
  std::string bytes = in;
  pugi::xml_document doc;
  ParseXmlInPlace(doc, bytes, "part.xml", XmlTextNodes::Embedded);
  auto texts = Children(doc.document_element(), ns::kW, "t");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_STREQ(texts[0].text().get(), " ");
  EXPECT_STREQ(texts[1].text().get(), "a & b");
  EXPECT_STREQ(texts[2].text().get(), "c");
  // The text of texts[1] lives in the element itself, not in a child node.
  EXPECT_FALSE(texts[1].first_child());  // held in the element
  EXPECT_EQ(XmlToString(doc), XmlToString(apart));
  // Setting embedded text changes what is written.
  texts[1].text().set("d");
  EXPECT_NE(XmlToString(doc).find("<w:t>d</w:t>"), std::string::npos);

  std::string deep = kHead;
  // The loop runs while i <= kMaxXmlDepth, so this is one level past the limit.
  for (size_t i = 0; i <= kMaxXmlDepth; ++i) deep += "<a>";
  for (size_t i = 0; i <= kMaxXmlDepth; ++i) deep += "</a>";
  pugi::xml_document refused;
  EXPECT_NE(ErrorOf([&] { ParseXmlInPlace(refused, deep, "deep.xml", XmlTextNodes::Embedded); }).find("too deeply nested"),
            std::string::npos);
  // An in-place parse refuses a document type just as ParseXml does.
  std::string typed = kHead + "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>";
  EXPECT_NE(ErrorOf([&] { ParseXmlInPlace(refused, typed, "typed.xml", XmlTextNodes::Embedded); }).find("document type"),
            std::string::npos);
}

// Each part a host reads counts its XML nodes (elements, attributes, text, comments and
// processing instructions) against one budget for the whole document: what the trees and
// the model may cost. Files small on disk and under every per-part limit are refused before
// any tree is built, on opening where the part is read at once, on use and on save.
TEST(OoxmlHostile, EveryNodeOfEveryPartCountsAgainstTheDocumentsBudget) {
  const std::string wNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  const std::string rNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string open = kHead + "<w:document xmlns:w=\"" + wNs + "\" xmlns:r=\"" + rNs + "\"><w:body>";
  const std::string close = "<w:p/></w:body></w:document>";
  // Appends n copies of unit after reserving the whole length.
  auto repeat = [](const std::string& unit, size_t n) {
    std::string s;
    s.reserve(unit.size() * n);
    for (size_t i = 0; i < n; ++i) s += unit;
    return s;
  };
  // A minimal document whose body is the given XML between an opening tag and a closing empty
  // paragraph.
  auto wordDoc = [&](const std::string& body) {
    Parts p;
    p["[Content_Types].xml"] = Types(
        {{"/word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"}});
    p["_rels/.rels"] = Rels({{"rId1", "officeDocument", "word/document.xml"}});
    p["word/document.xml"] = open + body + close;
    return p;
  };
  Parts instructions = wordDoc(repeat("<?x?>", 2'100'000));
  Parts comments = wordDoc(repeat("<!---->", 2'100'000));
  Parts paragraphs = wordDoc(repeat("<w:p/>", 3'900'000));
  // 600,000 paragraphs of one element and three attributes each: 2.4 million nodes counted.
  Parts attributes = wordDoc(repeat("<w:p w:a=\"1\" w:b=\"2\" w:c=\"3\"/>", 600'000));
  // Six headers of 400,000 paragraphs each, over two sections.
  std::string refs1, refs2;
  std::vector<std::tuple<std::string, std::string, std::string>> rels;
  for (int i = 1; i <= 6; ++i) {
    const std::string id = "rId" + std::to_string(i);
    // The types cycle default, first, even: i = 1 and 4 are default, 2 and 5 first, 3 and 6 even.
    const char* type = (i - 1) % 3 == 0 ? "default" : (i - 1) % 3 == 1 ? "first" : "even";
    (i <= 3 ? refs1 : refs2) += "<w:headerReference w:type=\"" + std::string(type) + "\" r:id=\"" + id + "\"/>";
    rels.emplace_back(id, "header", "header" + std::to_string(i) + ".xml");
  }
  Parts headers = wordDoc("<w:p><w:pPr><w:sectPr>" + refs1 + "</w:sectPr></w:pPr></w:p><w:sectPr>" + refs2 + "</w:sectPr>");
  headers["word/_rels/document.xml.rels"] = Rels(rels);
  // Each header holds 400,000 paragraphs, 2.4 million over the six: each part stays within the
  // per-part limits while together they exceed the budget.
  for (int i = 1; i <= 6; ++i)
    headers["word/header" + std::to_string(i) + ".xml"] =
        kHead + "<w:hdr xmlns:w=\"" + wNs + "\">" + repeat("<w:p/>", 400'000) + "</w:hdr>";
  // Processing instructions in the settings, which are read on opening.
  Parts settings = wordDoc("");
  settings["word/_rels/document.xml.rels"] = Rels({{"rId1", "settings", "settings.xml"}});
  settings["word/settings.xml"] = kHead + "<w:settings xmlns:w=\"" + wNs + "\">" + repeat("<?x?>", 2'100'000) + "</w:settings>";

  const struct {
    const char* name;
    const Parts& parts;
    bool atOpening;
  } cases[] = {
      {"processing instructions", instructions, false}, {"comments", comments, false},
      {"3.9 million empty paragraphs", paragraphs, false}, {"attributes", attributes, false},
      {"six headers", headers, false}, {"settings", settings, true},
  };
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = ZipBytes(c.parts);
    // Every case is small on disk, under 400,000 bytes once zipped.
    EXPECT_LT(bytes.size(), 400'000u);
    const auto path = dir / (std::string(c.name) + ".docx");
    const auto copy = dir / (std::string(c.name) + " saved.docx");
    testsupport::WriteFileBytes(path, bytes);
    const std::string kTooLarge = "The document is too large: ";
    // The settings are read on opening, so the opening itself must fail; nothing further is
    // checked for that case.
    if (c.atOpening) {
      EXPECT_NE(ErrorOf([&] { NewWordApplication()->Documents().Open(PathText(path)); }).find(kTooLarge), std::string::npos);
      continue;
    }
    const std::string useError =
        ErrorOf([&] { NewWordApplication()->Documents().Open(PathText(path)).Content().Text(); });
    const std::string saveError =
        ErrorOf([&] { NewWordApplication()->Documents().Open(PathText(path)).SaveAs2(PathText(copy)); });
    EXPECT_NE(useError.find(kTooLarge), std::string::npos) << useError;
    EXPECT_NE(saveError.find(kTooLarge), std::string::npos) << saveError;
    EXPECT_FALSE(std::filesystem::exists(copy));
  }
}

// ---------------------------------------------------------------- package

TEST(OoxmlPackage, OpensAZipWhoseLocalHeadersDifferHarmlesslyFromTheDirectory) {
  std::string bytes = ZipBytes(OneSheetWorkbook(kPlainSheet));
  // The first local header's modification time (bytes 10..13) no longer matches the
  // central directory's copy; unzip and Office accept that.
  ASSERT_EQ(bytes.compare(0, 4, "PK\x03\x04"), 0);
  // Flipping bits in the time and date fields makes the local header disagree with the central
  // directory without touching the data.
  bytes[10] = static_cast<char>(bytes[10] ^ 0x21);
  bytes[12] = static_cast<char>(bytes[12] ^ 0x03);
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir / "book.xlsx", bytes);
  // The external unzip tool still accepts the file, so the host is checked against an archive that
  // tool considers sound.
  ASSERT_TRUE(dochosts_test::UnzipTestPasses(dir / "book.xlsx"));
  auto app = NewExcelApplication();
  EXPECT_EQ(OpenWorkbook(*app, dir / "book.xlsx").Worksheets().Count(), 1);
}

// Relationships and overrides gathered and written once give the bytes that adding them one
// at a time gives: the lowest free ids around gaps, overrides matched ignoring case (an
// unchanged one leaves the part as written), prefixed namespaces, strict types in a strict
// package, and parts that did not exist yet.
// A part is inflated on its first read: damage inside it fails that read, not the opening
// nor the reads of other parts. A part never read goes over to a save as it lies in the zip,
// its damage with it (nothing is hidden nor lost), until it is written anew.
TEST(OoxmlPackage, APartIsInflatedAndCheckedOnItsFirstRead) {
  Parts parts = OneSheetWorkbook(kPlainSheet);
  const std::string blob = "xl/media/blob.bin";
  std::mt19937 rng(7);
  // 20,000 letters from a seeded generator: they deflate only partly, so the compressed data is
  // long enough for damage at offset 100 and a 200-byte slice.
  for (int i = 0; i < 20000; ++i) parts[blob] += static_cast<char>('a' + rng() % 26);
  std::string bytes = ZipBytes(parts);
  // The local header comes before the central directory, so the first occurrence of the name is
  // the one in the local header.
  const size_t name = bytes.find(blob);  // in the entry's local header, ahead of the directory
  ASSERT_NE(name, std::string::npos);
  // A local header is 30 fixed bytes ahead of the name.
  const size_t header = name - 30;
  ASSERT_EQ(bytes.compare(header, 4, "PK\x03\x04", 4), 0);
  // The extra-field length, stored little-endian in the header's last two bytes.
  const size_t extra = static_cast<unsigned char>(bytes[header + 28]) | static_cast<unsigned char>(bytes[header + 29]) << 8;
  const size_t data = name + blob.size() + extra;
  // Inverts 16 bytes of compressed data, from offset 100 to 115.
  for (size_t i = data + 100; i < data + 116; ++i) bytes[i] = static_cast<char>(~bytes[i]);
  // 200 bytes around the damage, searched for later to show they were carried over unchanged.
  const std::string damaged = bytes.substr(data, 200);

  // Opening does not inflate the parts, so the damaged blob neither stops the opening nor the read
  // of the sheet.
  Package pkg = Package::FromMemory(bytes);
  EXPECT_EQ(pkg.Read("xl/worksheets/sheet1.xml"), kPlainSheet);
  // The failure repeats on a second read; it is not remembered as a success.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string error = ErrorOf([&] { pkg.Read(blob); });
    EXPECT_NE(error.find("Cannot read the part " + blob), std::string::npos) << error;
  }
  EXPECT_NE(ErrorOf([&] { pkg.Verify(blob); }).find("Cannot read the part " + blob), std::string::npos);
  // The save carries the damaged entry as it lies, so the same bytes and the same read failure
  // come back.
  const std::string carried = pkg.ToBytes();
  EXPECT_NE(carried.find(damaged), std::string::npos);
  EXPECT_NE(ErrorOf([&] { Package::FromMemory(carried).Read(blob); }).find("Cannot read the part " + blob),
            std::string::npos);
  // Writing the part replaces the damaged entry, and the saved package reads it.
  pkg.Write(blob, "mended");
  const Package back = Package::FromMemory(pkg.ToBytes());
  EXPECT_EQ(back.Read(blob), "mended");
  EXPECT_EQ(back.Read("xl/worksheets/sheet1.xml"), kPlainSheet);

  // In a host: the workbook opens, its sheet reads and it saves, the damaged part as it was.
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir / "damaged.xlsx", bytes);
  auto app = NewExcelApplication();
  excel::Workbook& wb = OpenWorkbook(*app, dir / "damaged.xlsx");
  // The host opens and reads the sheet without touching the blob, and its save keeps the damaged
  // bytes.
  EXPECT_EQ(wb.Worksheets().Item(1).Cell(1, 1), u"");
  wb.SaveAs(PathText(dir / "copy.xlsx"));
  EXPECT_NE(testsupport::ReadFileBytes(dir / "copy.xlsx").find(damaged), std::string::npos);
}

namespace {

// A zip written by hand: each entry's data as given (already compressed by its method), its
// declared size and CRC as given, so that what lies in the entry can disagree with them.
struct RawEntry {
  std::string name;
  // The method number written to both headers; data must already be compressed by it.
  uint16_t method = 8;  // 0 stored, 8 deflated
  std::string data;
  // Written into both headers as given, so it may disagree with the data.
  uint32_t crc = 0;
  // The declared uncompressed size, written as given; the compressed size is always data.size().
  uint32_t size = 0;
};
// Little-endian writers; a local header and a central directory record for each entry, then the
// end record pointing at the directory.
std::string RawZip(const std::vector<RawEntry>& entries) {
  std::string out, dir;
  auto put16 = [](std::string& s, size_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8 & 0xFF);
  };
  auto put32 = [&](std::string& s, size_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16 & 0xFFFF);
  };
  for (const RawEntry& e : entries) {
    const size_t offset = out.size();
    out += "PK\x03\x04";
    // Version needed, flags, method, then fixed time and date fields.
    put16(out, 20), put16(out, 0), put16(out, e.method), put16(out, 0), put16(out, 0x21);
    // CRC, compressed size taken from data.size(), and the declared uncompressed size.
    put32(out, e.crc), put32(out, e.data.size()), put32(out, e.size);
    put16(out, e.name.size()), put16(out, 0);
    out += e.name + e.data;
    dir += "PK\x01\x02";
    put16(dir, 20), put16(dir, 20), put16(dir, 0), put16(dir, e.method), put16(dir, 0), put16(dir, 0x21);
    put32(dir, e.crc), put32(dir, e.data.size()), put32(dir, e.size);
    // Name length, then extra, comment, disk number and internal attributes, all zero.
    put16(dir, e.name.size()), put16(dir, 0), put16(dir, 0), put16(dir, 0), put16(dir, 0);
    // External attributes zero, then the offset of the entry's local header.
    put32(dir, 0), put32(dir, offset);
    dir += e.name;
  }
  const size_t dirAt = out.size();
  out += dir;
  out += "PK\x05\x06";
  // Disk numbers zero and the entry count twice; the 16- and 32-bit fields leave no room for
  // zip64.
  put16(out, 0), put16(out, 0), put16(out, entries.size()), put16(out, entries.size());
  put32(out, dir.size()), put32(out, dirAt), put16(out, 0);
  return out;
}

std::string RawDeflate(const std::string& data, int level = 9) {
  z_stream zs{};
  // Negative window bits give a raw deflate stream with no zlib header or trailer, as a zip entry
  // holds.
  EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound sizes the output so that the single Z_FINISH call can end the stream.
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

uint32_t Crc(const std::string& data) {
  // CRC-32 of the whole data, starting from zero.
  return static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

}  // namespace

// Verify takes a part's data in whole where it can; whatever it accepts, reading the part
// (libzip inflating it as it streams) and parsing it accepts too, and the other way round:
// streams that end early, late, not at all or with bytes after them, sizes and CRCs that do
// not match, stored entries, and every single damaged byte of a deflated part's data.
TEST(OoxmlPackage, VerifyAcceptsExactlyWhatReadingAndParsingAccept) {
  std::string xml = kHead + "<a>";
  std::mt19937 rng(11);
  // 3000 characters, a space at every index divisible by 7 and random letters elsewhere.
  for (int i = 0; i < 3000; ++i) xml += i % 7 ? static_cast<char>('a' + rng() % 26) : ' ';
  xml += "<b c=\"d\"/></a>";
  const std::string deflated = RawDeflate(xml);
  // The same data at level 1 gives a different stream that must be accepted just the same.
  const std::string fast = RawDeflate(xml, 1);
  // A stored block that is not marked final: all the data, but the stream never ends.
  std::string unfinished("\x00", 1);
  // The block's length, little-endian, then its one's complement; 16 bits suffice since the XML is
  // only a few thousand bytes.
  unfinished += static_cast<char>(xml.size() & 0xFF);
  unfinished += static_cast<char>(xml.size() >> 8);
  unfinished += static_cast<char>(~xml.size() & 0xFF);
  unfinished += static_cast<char>(~xml.size() >> 8 & 0xFF);
  unfinished += xml;
  const std::string types = kHead + R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
  // A correct stored content-types entry, so only p.xml differs between the cases.
  const RawEntry typesEntry{"[Content_Types].xml", 0, types, Crc(types), static_cast<uint32_t>(types.size())};
  auto zipOf = [&](uint16_t method, const std::string& data, uint32_t crc, size_t size) {
    return RawZip({typesEntry, {"p.xml", method, data, crc, static_cast<uint32_t>(size)}});
  };
  const uint32_t crc = Crc(xml);
  struct Case {
    const char* what;
    std::string zip;
    bool ok;
  };
  std::vector<Case> cases = {
      {"deflated", zipOf(8, deflated, crc, xml.size()), true},
      {"deflated fast", zipOf(8, fast, crc, xml.size()), true},
      {"stored", zipOf(0, xml, crc, xml.size()), true},
      {"stored, not the declared size", zipOf(0, xml + " ", crc, xml.size()), false},
      {"bytes after the stream", zipOf(8, deflated + "trailing", crc, xml.size()), true},
      {"stream never ends", zipOf(8, unfinished, crc, xml.size()), true},
      {"stream cut short", zipOf(8, deflated.substr(0, deflated.size() - 3), crc, xml.size()), false},
      {"declared one byte short", zipOf(8, deflated, crc, xml.size() - 1), false},
      {"declared one byte long", zipOf(8, deflated, crc, xml.size() + 1), false},
      {"wrong CRC", zipOf(8, deflated, crc ^ 1, xml.size()), false},
      {"not XML", zipOf(8, RawDeflate(xml.substr(0, 100)), Crc(xml.substr(0, 100)), 100), false},
      {"empty", zipOf(8, RawDeflate(""), 0, 0), false},
  };
  // Every byte of the deflated data damaged in turn (the first bytes hold the block's codes).
  const std::string good = cases[0].zip;
  // The first "p.xml" is the second entry's name in its local header; with no extra field its data
  // follows directly.
  const size_t dataAt = good.find("p.xml") + 5;
  // Every byte of the first 64, then sparser steps: at i = 64 the step is 2, at i = 128 it is 3.
  for (size_t i = 0; i < deflated.size(); i += 1 + i / 64) {
    std::string zip = good;
    // Flips one bit, chosen by i % 8.
    zip[dataAt + i] = static_cast<char>(zip[dataAt + i] ^ (1 << (i % 8)));
    cases.push_back({"damaged byte", zip, false});
  }
  auto readAndParse = [](const Package& pkg) {
    pugi::xml_document doc;
    ParseXml(doc, pkg.Read("p.xml"), "p.xml");
  };
  testsupport::TempDir dir;
  int accepted = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.what) + " #" + std::to_string(i));
    // A fresh package for each attempt, so no earlier read affects the result.
    const bool reads = ErrorOf([&] { readAndParse(Package::FromMemory(c.zip)); }).empty();
    // Only the twelve named cases have a known answer; a damaged byte is only required to be
    // judged alike by a read and by Verify.
    if (i < 12) {
      EXPECT_EQ(reads, c.ok);  // the named cases: what a read answers
    }
    const std::string verified = ErrorOf([&] { Package::FromMemory(c.zip).Verify("p.xml"); });
    EXPECT_EQ(verified.empty(), reads) << verified;
    testsupport::WriteFileBytes(dir / "p.docx", c.zip);
    // The same case through a package read from a file, as Verify may take another path there.
    const std::string fromFile = ErrorOf([&] { Package::FromFile(PathText(dir / "p.docx")).Verify("p.xml"); });
    EXPECT_EQ(fromFile.empty(), reads) << fromFile;
    // A failure says what a read says.
    if (!reads) {
      const std::string read = ErrorOf([&] { readAndParse(Package::FromMemory(c.zip)); });
      EXPECT_EQ(verified, read);
    }
    accepted += reads;
  }
  // At least the five named cases expected to pass were accepted.
  EXPECT_GE(accepted, 5);
}

// A save copies every part it did not write from the source zip still compressed (stored
// parts stay stored), also a part larger than a read may be, without holding it; the parts
// it writes are deflated. Each part keeps its bytes.
TEST(OoxmlPackage, UnwrittenPartsAreCopiedAsTheyLieInTheZip) {
  Parts parts = OneSheetWorkbook(kPlainSheet);
  // 70 MiB of one letter, which deflates to little on disk.
  parts["xl/media/video.bin"] = std::string(70u << 20, 'v');  // past the 64 MiB a read may take
  parts["xl/media/image.png"] = "\x89PNG not really an image";
  parts["xl/theme/theme1.xml"] = kHead + "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"/>";
  // These entries are stored, so the check of compression methods below covers stored parts too.
  const std::vector<std::string> stored = {"xl/theme/theme1.xml", "xl/media/image.png", "_rels/.rels"};
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir / "in.xlsx", ZipBytes(parts, stored));

  auto app = NewExcelApplication();
  excel::Workbook& wb = OpenWorkbook(*app, dir / "in.xlsx");
  MarkWorkbook(wb, u"RESTRICTED", u"{\"c\":\"R\"}");
  wb.SaveAs(PathText(dir / "out.xlsx"));

  // Each entry's stat by name, for comparing method, compressed size and CRC before and after.
  auto entries = [](const std::filesystem::path& file) {
    std::map<std::string, zip_stat_t> out;
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(z, nullptr);
    if (!z) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
      zip_stat_t st;
      zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
      out[st.name] = st;
    }
    zip_close(z);
    return out;
  };
  const auto before = entries(dir / "in.xlsx");
  const auto after = entries(dir / "out.xlsx");
  // What the marking changes (and the workbook's parts, which a save writes anew).
  const std::vector<std::string> written = {"[Content_Types].xml", "xl/worksheets/sheet1.xml", "docProps/custom.xml",
                                            "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels"};
  for (const auto& [name, st] : before) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(after.count(name));
    const zip_stat_t& now = after.at(name);
    // The parts a save writes are deflated anew; only the others must be byte-copies of their
    // entries.
    if (std::find(written.begin(), written.end(), name) != written.end()) continue;
    EXPECT_EQ(now.comp_method, st.comp_method);
    EXPECT_EQ(now.comp_size, st.comp_size);
    EXPECT_EQ(now.crc, st.crc);
  }
  // A written part is deflated.
  EXPECT_EQ(after.at("xl/worksheets/sheet1.xml").comp_method, ZIP_CM_DEFLATE);
  // The copied video reads back whole from the saved file.
  EXPECT_EQ(UnzipPart(dir / "out.xlsx", "xl/media/video.bin"), parts["xl/media/video.bin"]);
  EXPECT_EQ(UnzipPart(dir / "out.xlsx", "xl/media/image.png"), parts["xl/media/image.png"]);
  // The external unzip tool finds the saved archive sound.
  EXPECT_EQ(std::system(("unzip -tqq '" + (dir / "out.xlsx").string() + "' >/dev/null 2>&1").c_str()), 0);
  // It opens again, its parts as written.
  auto reader = NewExcelApplication();
  excel::Workbook& again = OpenWorkbook(*reader, dir / "out.xlsx");
  EXPECT_EQ(again.Worksheets().Item(1).PageSetup().CenterHeader(), u"RESTRICTED");
}

TEST(OoxmlPackage, GatheredAdditionsWriteWhatSingleAdditionsWrite) {
  const std::string main = "xl/workbook.xml";
  const std::string ws = kRelNs + "worksheet";
  // A rels part with a prefixed root and a gap: ids rId1 and rId3.
  const std::string prefixedRels =
      kHead + R"(<pr:Relationships xmlns:pr="http://schemas.openxmlformats.org/package/2006/relationships">)" +
      R"(<pr:Relationship Id="rId1" Type=")" + ws + R"(" Target="worksheets/sheet1.xml"/>)" +
      R"(<pr:Relationship Id="rId3" Type=")" + ws + R"(" Target="worksheets/sheet3.xml"/></pr:Relationships>)";
  const std::string types =
      kHead + R"(<Types xmlns='http://schemas.openxmlformats.org/package/2006/content-types'>)" +
      R"(<Default Extension="xml" ContentType="application/xml"/>)" +
      R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType=")" + kSheetType + R"("/>)" +
      R"(<Override PartName="/XL/Styles.xml" ContentType="text/plain"/></Types>)";
  const std::string prefixedTypes =
      kHead + R"(<ct:Types xmlns:ct="http://schemas.openxmlformats.org/package/2006/content-types">)" +
      R"(<ct:Default Extension="xml" ContentType="application/xml"/></ct:Types>)";
  using Op = std::function<void(Package&, PackageAdditions&, bool gathered)>;
  auto rel = [&](const std::string& target) -> Op {
    return [=](Package& pkg, PackageAdditions& add, bool gathered) {
      // Each returned id is appended to a scratch part "ids", so the ids are also compared as part
      // bytes.
      std::string id = gathered ? add.AddRelationship(ws, target) : pkg.AddRelationship(main, ws, target);
      pkg.Write("ids", (pkg.Has("ids") ? pkg.Read("ids") : "") + id + " ");
    };
  };
  auto override = [&](const std::string& part, const std::string& type) -> Op {
    return [=](Package& pkg, PackageAdditions& add, bool gathered) {
      gathered ? add.SetOverride(part, type) : pkg.SetOverride(part, type);
    };
  };
  struct Case {
    const char* name;
    Parts parts;
    std::vector<Op> ops;
    std::string ids;
  };
  const std::vector<Case> cases = {
      {"gaps, prefixes and case",
       {{"[Content_Types].xml", types}, {"xl/_rels/workbook.xml.rels", prefixedRels}},
       {override("xl/styles.xml", "application/x-styles"), rel("/xl/worksheets/sheet2.xml"),
        override("xl/worksheets/sheet2.xml", kSheetType), rel("worksheets/sheet4.xml"),
        override("xl/worksheets/sheet2.xml", kSheetType), rel("worksheets/sheet5.xml"),
        override("xl/worksheets/sheet1.xml", kSheetType)},
       "rId2 rId4 rId5 "},
      {"unchanged override only", {{"[Content_Types].xml", types}},
       {override("xl/worksheets/SHEET1.xml", kSheetType)}, ""},
      {"strict package, no parts yet",
       {{"_rels/.rels", Rels({{"rId1", "officeDocument", main}}, kStrictRelNs)}},
       {rel("worksheets/sheet1.xml"), override("xl/worksheets/sheet1.xml", kSheetType), rel("worksheets/sheet2.xml")},
       "rId1 rId2 "},
      {"prefixed content types, no relationships",
       {{"[Content_Types].xml", prefixedTypes}},
       {override("xl/a.xml", kSheetType), override("xl/b.xml", kSheetType), rel("a.xml")}, "rId1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Package one, gathered;
    for (auto& [name, bytes] : c.parts) one.Write(name, bytes), gathered.Write(name, bytes);
    // `unused` is built on the direct package but never called; `one` takes every operation
    // directly.
    PackageAdditions unused(one, main), additions(gathered, main);
    for (const Op& op : c.ops) op(one, unused, false);
    for (const Op& op : c.ops) op(gathered, additions, true);
    // The gathered operations reach the package only here, so before this call `gathered` still
    // holds the original parts.
    additions.Flush();
    // Both ways must create the same parts with the same bytes.
    ASSERT_EQ(gathered.PartNames(), one.PartNames());
    for (const std::string& part : one.PartNames()) EXPECT_EQ(gathered.Read(part), one.Read(part)) << part;
    EXPECT_EQ(one.Has("ids") ? one.Read("ids") : "", c.ids);
  }
  // Flush leaves the additions ready for another round on the parts as now written.
  Package pkg;
  pkg.Write("xl/_rels/workbook.xml.rels", prefixedRels);
  PackageAdditions additions(pkg, main);
  // rId1 and rId3 exist, so the lowest free id is rId2.
  EXPECT_EQ(additions.AddRelationship(ws, "a.xml"), "rId2");
  additions.Flush();
  // After the flush rId1 to rId3 are taken, so the next id is rId4, and the relationships number
  // four with b.xml last.
  EXPECT_EQ(additions.AddRelationship(ws, "b.xml"), "rId4");
  additions.Flush();
  EXPECT_EQ(pkg.Relationships(main).size(), 4u);
  EXPECT_EQ(pkg.Relationships(main)[3].target, "b.xml");
}

TEST(OoxmlPackage, OpensEveryMainContentTypeAndKeepsItOnSave) {
  const std::string wordXml =
      kHead + R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>Hi</w:t></w:r></w:p></w:body></w:document>)";
  const std::string pptXml =
      kHead + R"(<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:sldIdLst/><p:sldSz cx="9144000" cy="6858000"/></p:presentation>)";
  const struct {
    OfficeApp app;
    const char* ext;
    const char* type;
    const char* main;
  } cases[] = {
      {OfficeApp::Word, "docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml", "word/document.xml"},
      {OfficeApp::Word, "docm", "application/vnd.ms-word.document.macroEnabled.main+xml", "word/document.xml"},
      {OfficeApp::Word, "dotx", "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml", "word/document.xml"},
      {OfficeApp::Word, "dotm", "application/vnd.ms-word.template.macroEnabledTemplate.main+xml", "word/document2.xml"},
      {OfficeApp::Excel, "xlsm", "application/vnd.ms-excel.sheet.macroEnabled.main+xml", "xl/workbook.xml"},
      {OfficeApp::Excel, "xltx", "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml", "xl/workbook.xml"},
      {OfficeApp::Excel, "xltm", "application/vnd.ms-excel.template.macroEnabled.main+xml", "xl/workbook.xml"},
      {OfficeApp::Excel, "xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml", "workbook.xml"},
      {OfficeApp::PowerPoint, "pptm", "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml", "ppt/presentation.xml"},
      {OfficeApp::PowerPoint, "potx", "application/vnd.openxmlformats-officedocument.presentationml.template.main+xml", "ppt/presentation.xml"},
      {OfficeApp::PowerPoint, "potm", "application/vnd.ms-powerpoint.template.macroEnabled.main+xml", "ppt/pres.xml"},
      {OfficeApp::PowerPoint, "ppsx", "application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml", "ppt/presentation.xml"},
  };
  testsupport::TempDir dir;
  // Strict documents and presentations too (strict workbooks have a test of their own).
  auto strictXml = [](std::string xml) {
    for (auto [from, to] : {std::pair<std::string, std::string>{"http://schemas.openxmlformats.org/wordprocessingml/2006/main",
                                                                "http://purl.oclc.org/ooxml/wordprocessingml/main"},
                            {"http://schemas.openxmlformats.org/presentationml/2006/main",
                             "http://purl.oclc.org/ooxml/presentationml/main"}})
      if (auto at = xml.find(from); at != std::string::npos) xml.replace(at, from.size(), to);
    return xml;
  };
  for (auto app : {OfficeApp::Word, OfficeApp::PowerPoint}) {
    const char* main = app == OfficeApp::Word ? "word/document.xml" : "ppt/presentation.xml";
    Parts parts;
    parts["[Content_Types].xml"] =
        Types({{std::string("/") + main, app == OfficeApp::Word ? cases[0].type : "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"}});
    parts["_rels/.rels"] = Rels({{"rId1", "officeDocument", main}}, kStrictRelNs);
    parts[main] = strictXml(app == OfficeApp::Word ? wordXml : pptXml);
    auto in = dir / (app == OfficeApp::Word ? "strict.docx" : "strict.pptx");
    testsupport::WriteFileBytes(in, ZipBytes(parts));
    if (app == OfficeApp::Word) {
      auto word = NewWordApplication();
      // The paragraph end reads as "\r".
      EXPECT_EQ(word->Documents().Open(PathText(in)).Content().Text(), u"Hi\r");
    } else {
      auto ppt = NewPowerPointApplication();
      // The slide size of 9144000 EMU, at 12700 EMU per point, gives a width of 720 points.
      EXPECT_EQ(ppt->Presentations().Open(PathText(in)).SlideMaster().Width(), 720);
    }
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.ext);
    Parts parts;
    if (c.app == OfficeApp::Excel) {
      parts = OneSheetWorkbook(kPlainSheet, c.type, c.main);
    } else {
      parts["[Content_Types].xml"] = Types({{std::string("/") + c.main, c.type}});
      parts["_rels/.rels"] = Rels({{"rId1", "officeDocument", c.main}});
      parts[c.main] = c.app == OfficeApp::Word ? wordXml : pptXml;
    }
    auto in = dir / (std::string("in.") + c.ext);
    auto out = dir / (std::string("out.") + c.ext);
    testsupport::WriteFileBytes(in, ZipBytes(parts));
    // Each host is changed in its own way, so that the save writes the package anew.
    if (c.app == OfficeApp::Word) {
      auto app = NewWordApplication();
      auto& doc = app->Documents().Open(PathText(in));
      doc.Variables().Add(u"xMarkingName", u"{}");
      doc.SaveAs2(PathText(out));
    } else if (c.app == OfficeApp::Excel) {
      auto app = NewExcelApplication();
      auto& wb = OpenWorkbook(*app, in);
      MarkWorkbook(wb, u"SECRET", u"{}");
      wb.SaveAs(PathText(out));
    } else {
      auto app = NewPowerPointApplication();
      auto& pres = app->Presentations().Open(PathText(in));
      pres.CustomDocumentProperties().Add(u"xMarkingName", false, 4, u"{}");
      pres.SaveAs(PathText(out));
    }
    Package saved = Package::FromFile(PathText(out));
    // The saved package keeps the main part's path and its content type.
    EXPECT_EQ(saved.MainPart(), c.main);
    EXPECT_EQ(saved.ContentTypeOf(c.main), c.type);
  }
  // What the hosts cannot open says what it is.
  Parts binary = OneSheetWorkbook(kPlainSheet, "application/vnd.ms-excel.sheet.binary.macroEnabled.main");
  testsupport::WriteFileBytes(dir / "book.xlsb", ZipBytes(binary));
  auto excelApp = NewExcelApplication();
  EXPECT_NE(ErrorOf([&] { OpenWorkbook(*excelApp, dir / "book.xlsb"); }).find("binary workbooks"), std::string::npos);
  Parts word;
  word["[Content_Types].xml"] =
      Types({{"/word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"}});
  word["_rels/.rels"] = Rels({{"rId1", "officeDocument", "word/document.xml"}});
  word["word/document.xml"] = wordXml;
  // A document package under an xlsx name is refused by its content, not accepted by its name.
  testsupport::WriteFileBytes(dir / "doc.xlsx", ZipBytes(word));
  EXPECT_NE(ErrorOf([&] { OpenWorkbook(*excelApp, dir / "doc.xlsx"); }).find("not an Excel workbook"), std::string::npos);
}

// ---------------------------------------------------------------- Excel

TEST(OoxmlExcel, BlankTextCellsReadAsTheirBlanks) {
  Parts parts = OneSheetWorkbook(
      kHead + R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1">)"
              R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve"> </t></is></c><c r="B1" t="s"><v>0</v></c>)"
              R"(<c r="C1" t="inlineStr"><is><r><t xml:space="preserve">a </t></r><r><t xml:space="preserve"> </t></r><r><t>b</t></r></is></c>)"
              R"(</row></sheetData></worksheet>)");
  parts["[Content_Types].xml"] =
      Types({{"/xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"},
             {"/xl/worksheets/sheet1.xml", kSheetType},
             {"/xl/sharedStrings.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"}});
  parts["xl/_rels/workbook.xml.rels"] =
      Rels({{"rId1", "worksheet", "worksheets/sheet1.xml"}, {"rId2", "sharedStrings", "sharedStrings.xml"}});
  parts["xl/sharedStrings.xml"] =
      kHead + R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t xml:space="preserve">  </t></si></sst>)";
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir / "b.xlsx", ZipBytes(parts));
  auto app = NewExcelApplication();
  auto& sheet = OpenWorkbook(*app, dir / "b.xlsx").Worksheets().Item(1);
  EXPECT_EQ(sheet.Cell(1, 1), u" ");
  EXPECT_EQ(sheet.Cell(1, 2), u"  ");
  // The runs are joined with their blanks: "a " + " " + "b" gives "a  b".
  EXPECT_EQ(sheet.Cell(1, 3), u"a  b");
}

TEST(OoxmlExcel, MarkingChangesOnlyTheOddHeaderFooterAndTheProperty) {
  // Written as another program writes it: indented, with comments, an even header, a
  // left/right section and attributes on headerFooter.
  const std::string sheet1 =
      kHead + "\n<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">\n"
              "  <!-- made elsewhere -->\n"
              "  <sheetData>\n    <row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> x </t></is></c></row>\n  </sheetData>\n"
              "  <headerFooter differentOddEven=\"1\"><oddHeader>&amp;LLeft &amp;P&amp;COld</oddHeader>"
              "<evenHeader>&amp;CEven</evenHeader></headerFooter>\n"
              "  <drawing xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:id=\"rId1\"/>\n"
              "</worksheet>";
  Parts parts = OneSheetWorkbook(sheet1);
  parts["[Content_Types].xml"] =
      Types({{"/xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"},
             {"/xl/worksheets/sheet1.xml", kSheetType},
             {"/xl/worksheets/sheet2.xml", kSheetType},
             {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
             {"/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml"}});
  parts["xl/workbook.xml"] =
      kHead + "\n<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">\n"
              "  <sheets><sheet name='One' sheetId='1' r:id='rId1'/><sheet name=\"Two\" sheetId=\"2\" r:id=\"rId2\"/></sheets>\n</workbook>";
  parts["xl/_rels/workbook.xml.rels"] =
      Rels({{"rId1", "worksheet", "worksheets/sheet1.xml"}, {"rId2", "worksheet", "worksheets/sheet2.xml"}});
  parts["xl/worksheets/sheet2.xml"] =
      kHead + "\n<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">\n  <sheetData/>\n"
              "  <pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>\n"
              "  <drawing xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:id=\"rId1\"/>\n</worksheet>";
  parts["_rels/.rels"] = Rels({{"rId1", "officeDocument", "xl/workbook.xml"},
                               {"rId2", "metadata/core-properties", "docProps/core.xml"},
                               {"rId3", "extended-properties", "docProps/app.xml"}});
  // The core-properties type lies in the package namespace, not the officeDocument one Rels uses,
  // so it is put in by hand.
  parts["_rels/.rels"].replace(parts["_rels/.rels"].find(kRelNs + "metadata/core-properties"),
                               (kRelNs + "metadata/core-properties").size(),
                               "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties");
  parts["docProps/core.xml"] =
      kHead + "\n<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:x=\"urn:example\">\n  <dc:title>Budget</dc:title>\n"
              "  <x:unknown a='1'>kept</x:unknown>\n</cp:coreProperties>";
  parts["docProps/app.xml"] =
      kHead + "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
              "<Application>Other</Application><HeadingPairs><!-- x --></HeadingPairs></Properties>";
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir / "in.xlsx", ZipBytes(parts));
  auto app = NewExcelApplication();
  auto& wb = OpenWorkbook(*app, dir / "in.xlsx");
  EXPECT_EQ(wb.Worksheets().Item(1).Cell(1, 1), u" x ");
  MarkWorkbook(wb, u"CONFIDENTIAL", u"{\"x-class\":\"C\"}");
  wb.SaveAs(PathText(dir / "out.xlsx"));
  dochosts_test::ExpectValidPackage(dir / "out.xlsx");
  // The parts the marking does not change come out byte for byte as written.
  for (const char* same : {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "docProps/core.xml", "docProps/app.xml"})
    EXPECT_EQ(UnzipPart(dir / "out.xlsx", same), parts[same]) << same;

  // Inside the sheet only the odd header and footer changed.
  std::string saved = UnzipPart(dir / "out.xlsx", "xl/worksheets/sheet1.xml");
  pugi::xml_document was, now;
  ParseXml(was, sheet1, "was");
  ParseXml(now, saved, "now");
  auto hf = Child(now.document_element(), ns::kS, "headerFooter");
  // Only the centre section of the odd header was replaced; the left section and its page field
  // stay.
  EXPECT_STREQ(Child(hf, ns::kS, "oddHeader").text().get(), "&LLeft &P&CCONFIDENTIAL");
  // The footer did not exist and is added with the centre section only.
  EXPECT_STREQ(Child(hf, ns::kS, "oddFooter").text().get(), "&CCONFIDENTIAL");
  EXPECT_NE(saved.find("<evenHeader>&amp;CEven</evenHeader>"), std::string::npos);
  EXPECT_STREQ(hf.attribute("differentOddEven").value(), "1");
  // With the odd header and footer removed from both trees, the rest of the sheet must be
  // identical.
  for (auto* doc : {&was, &now}) {
    auto h = Child(doc->document_element(), ns::kS, "headerFooter");
    h.remove_child(Child(h, ns::kS, "oddHeader"));
    h.remove_child(Child(h, ns::kS, "oddFooter"));
  }
  EXPECT_EQ(XmlToString(now), XmlToString(was));

  // A second marking with the same text changes no sheet again.
  auto again = NewExcelApplication();
  auto& back = OpenWorkbook(*again, dir / "out.xlsx");
  MarkWorkbook(back, u"CONFIDENTIAL", u"{\"x-class\":\"C\"}");
  back.SaveAs(PathText(dir / "again.xlsx"));
  // Marking again with the same text rewrites neither the sheet nor the custom properties.
  EXPECT_EQ(UnzipPart(dir / "again.xlsx", "xl/worksheets/sheet1.xml"), saved);
  EXPECT_EQ(UnzipPart(dir / "again.xlsx", "docProps/custom.xml"), UnzipPart(dir / "out.xlsx", "docProps/custom.xml"));
}

TEST(OoxmlExcel, StrictWorkbookOpensAndKeepsItsNamespaces) {
  const std::string strictS = "http://purl.oclc.org/ooxml/spreadsheetml/main";
  const std::string strictR = "http://purl.oclc.org/ooxml/officeDocument/relationships";
  Parts parts;
  parts["[Content_Types].xml"] =
      Types({{"/xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"},
             {"/xl/worksheets/sheet1.xml", kSheetType},
             {"/xl/sharedStrings.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"}});
  parts["_rels/.rels"] = Rels({{"rId1", "officeDocument", "xl/workbook.xml"}}, kStrictRelNs);
  // The workbook declares strict conformance, and every part of it uses strict namespaces.
  parts["xl/workbook.xml"] = kHead + "<workbook xmlns=\"" + strictS + "\" xmlns:r=\"" + strictR +
                             "\" conformance=\"strict\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  parts["xl/_rels/workbook.xml.rels"] =
      Rels({{"rId1", "worksheet", "worksheets/sheet1.xml"}, {"rId2", "sharedStrings", "sharedStrings.xml"}}, kStrictRelNs);
  parts["xl/worksheets/sheet1.xml"] =
      kHead + "<worksheet xmlns=\"" + strictS + "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData>"
              "<headerFooter><oddHeader>&amp;COLD</oddHeader></headerFooter></worksheet>";
  parts["xl/sharedStrings.xml"] = kHead + "<sst xmlns=\"" + strictS + "\"><si><t>Strict</t></si></sst>";
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir / "strict.xlsx", ZipBytes(parts));
  auto app = NewExcelApplication();
  auto& wb = OpenWorkbook(*app, dir / "strict.xlsx");
  ASSERT_EQ(wb.Worksheets().Count(), 1);
  EXPECT_EQ(wb.Worksheets().Item(1).Cell(1, 1), u"Strict");
  // The header's "&C" section reads as the centre header "OLD".
  EXPECT_EQ(wb.Worksheets().Item(1).PageSetup().CenterHeader(), u"OLD");
  MarkWorkbook(wb, u"SECRET", u"{\"x-class\":\"S\"}");
  // A new sheet, which must be written in strict namespaces as well.
  wb.Worksheets().Add().SetCell(1, 1, u"new text");
  wb.SaveAs(PathText(dir / "out.xlsx"));
  dochosts_test::ExpectValidPackage(dir / "out.xlsx");
  std::string sheet = UnzipPart(dir / "out.xlsx", "xl/worksheets/sheet1.xml");
  // The new and rewritten workbook parts carry no transitional namespace.
  for (const char* part : {"xl/worksheets/sheet2.xml", "xl/sharedStrings.xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels"})
    for (const char* transitional : {"openxmlformats.org/spreadsheetml", "openxmlformats.org/officeDocument"})
      EXPECT_EQ(UnzipPart(dir / "out.xlsx", part).find(transitional), std::string::npos)
          << part << ": " << UnzipPart(dir / "out.xlsx", part);
  EXPECT_NE(sheet.find("&amp;CSECRET"), std::string::npos);
  for (const char* part : {"xl/worksheets/sheet1.xml", "docProps/custom.xml", "_rels/.rels"})
    EXPECT_EQ(UnzipPart(dir / "out.xlsx", part).find("schemas.openxmlformats.org/officeDocument/2006"), std::string::npos)
        << part << ": " << UnzipPart(dir / "out.xlsx", part);
  // The custom properties, a new part here, use the strict namespace.
  EXPECT_NE(UnzipPart(dir / "out.xlsx", "docProps/custom.xml").find("http://purl.oclc.org/ooxml/officeDocument/customProperties"),
            std::string::npos);

  auto again = NewExcelApplication();
  auto& back = OpenWorkbook(*again, dir / "out.xlsx");
  EXPECT_EQ(back.Worksheets().Item(1).PageSetup().CenterFooter(), u"SECRET");
  EXPECT_EQ(back.CustomDocumentProperties().Item(u"xMarkingName").Value(), u"{\"x-class\":\"S\"}");
  EXPECT_EQ(back.Worksheets().Item(2).Cell(1, 1), u"new text");
}

// ---------------------------------------------------------------- document properties

TEST(OoxmlDocProps, CustomPropertiesKeepTheirTypesAndUnknownNodes) {
  // A 64-bit value beyond 32 bits, a property with linkTarget and a comment: all must be written
  // back exactly.
  const std::string kept =
      R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="3" name="Big"><vt:i8>5000000000</vt:i8></property>)"
      R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="4" name="Title2" linkTarget="_Toc1"><vt:lpstr>x</vt:lpstr></property>)"
      R"(<!-- written by another tool -->)";
  Parts parts = OneSheetWorkbook(kPlainSheet);
  parts["[Content_Types].xml"] =
      Types({{"/xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"},
             {"/xl/worksheets/sheet1.xml", kSheetType},
             {"/docProps/custom.xml", "application/vnd.openxmlformats-officedocument.custom-properties+xml"}});
  parts["_rels/.rels"] = Rels({{"rId1", "officeDocument", "xl/workbook.xml"}, {"rId2", "custom-properties", "docProps/custom.xml"}});
  parts["docProps/custom.xml"] =
      kHead + R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)" +
      R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="Small"><vt:i8>5</vt:i8></property>)" + kept +
      R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="7" name="Flag"><vt:bool>1</vt:bool></property>)" +
      "</Properties>";
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir / "in.xlsx", ZipBytes(parts));
  auto app = NewExcelApplication();
  auto& wb = OpenWorkbook(*app, dir / "in.xlsx");
  // A new value for an i8 property keeps its vt:i8 type.
  wb.CustomDocumentProperties().Item(u"Small").SetValue(u"6");
  wb.CustomDocumentProperties().Delete(u"Flag");
  wb.CustomDocumentProperties().Add(u"xMarkingName", false, 4, u"{\"x-class\":\"C\"}");
  wb.SaveAs(PathText(dir / "out.xlsx"));
  std::string custom = UnzipPart(dir / "out.xlsx", "docProps/custom.xml");
  EXPECT_NE(custom.find(R"(name="Small"><vt:i8>6</vt:i8></property>)"), std::string::npos) << custom;
  EXPECT_NE(custom.find(kept), std::string::npos) << custom;
  EXPECT_EQ(custom.find("Flag"), std::string::npos) << custom;
  // The new property gets pid 8, one above the 7 of Flag, though Flag was deleted.
  EXPECT_NE(custom.find(R"(pid="8" name="xMarkingName"><vt:lpwstr>{"x-class":"C"}</vt:lpwstr>)"), std::string::npos) << custom;

  auto again = NewExcelApplication();
  auto& back = OpenWorkbook(*again, dir / "out.xlsx");
  EXPECT_EQ(back.CustomDocumentProperties().Item(u"Small").Type(), PropertyType::Number);
  // The value beyond 32 bits is read back in full.
  EXPECT_EQ(back.CustomDocumentProperties().Item(u"Big").Value(), u"5000000000");
}

TEST(OoxmlDocProps, ControlCharactersNeverReachAPart) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir / "in.xlsx", ZipBytes(OneSheetWorkbook(kPlainSheet)));
  auto app = NewExcelApplication();
  auto& wb = OpenWorkbook(*app, dir / "in.xlsx");
  // Vertical tab and U+0001 are not allowed in XML; the properties and the header below must lose
  // them.
  wb.BuiltinDocumentProperties().SetValue(kPropertyTitle, u"soft\vbreak");
  wb.BuiltinDocumentProperties().SetValue(kPropertyCompany, u"A\u0001B");
  wb.CustomDocumentProperties().Add(u"Note\u0002", false, 4, u"x\u000By");
  wb.Worksheets().Item(1).PageSetup().SetCenterHeader(u"TOP\u000BSECRET");
  // Cell text keeps its bell character through an escape, as the last check shows.
  wb.Worksheets().Item(1).SetCell(1, 1, u"cell\u0007text");
  wb.SaveAs(PathText(dir / "out.xlsx"));
  dochosts_test::ExpectValidPackage(dir / "out.xlsx");
  // The archive's listing, to check each part below was written.
  std::string listing = dochosts_test::RunCommand("unzip -Z1 '" + (dir / "out.xlsx").string() + "'");
  std::filesystem::path x = dir / "x";
  ASSERT_EQ(std::system(("unzip -qq '" + (dir / "out.xlsx").string() + "' -d '" + x.string() + "'").c_str()), 0);
  for (const char* part : {"docProps/core.xml", "docProps/app.xml", "docProps/custom.xml", "xl/worksheets/sheet1.xml",
                           "xl/sharedStrings.xml"}) {
    ASSERT_NE(listing.find(part), std::string::npos) << part;
    // xmllint checks each extracted part is well-formed XML.
    EXPECT_EQ(std::system(("xmllint --noout '" + (x / part).string() + "' 2>/dev/null").c_str()), 0) << part;
  }
  auto again = NewExcelApplication();
  auto& back = OpenWorkbook(*again, dir / "out.xlsx");
  EXPECT_EQ(back.BuiltinDocumentProperties().Value(kPropertyTitle), u"softbreak");
  // The control character in the property's name was dropped, so it is found as "Note".
  EXPECT_EQ(back.CustomDocumentProperties().Item(u"Note").Value(), u"xy");
  EXPECT_EQ(back.Worksheets().Item(1).PageSetup().CenterHeader(), u"TOPSECRET");
  EXPECT_EQ(back.Worksheets().Item(1).Cell(1, 1), u"cell\u0007text");  // an "_x0007_" escape in the part
}
