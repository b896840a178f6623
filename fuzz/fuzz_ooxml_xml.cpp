// The OOXML readers on generated XML (no zip in the way): the first byte picks one part of a
// small, valid .docx, .xlsx or .pptx package held in memory; the other bytes are a program
// that writes that part from the elements, attributes and texts of its vocabulary, so
// mutations keep the XML mostly well formed and reach the readers' deeper paths. One
// instruction nests a chain of elements many thousand levels deep, another repeats an
// element many thousand times, so a few bytes reach the depth and size limits of the
// readers. The package then takes the same round trip as in fuzz_ooxml_parts (through a
// zip only for a part over 1 MiB).
//
// SENTRAVALE_FUZZ_MAX_REPEAT caps the repeat count of one instruction: by default 2048, so
// a run stays short and the fuzzer explores (a chain still nests thousands of levels, far
// beyond the readers' depth limit); the seed replay raises it to 300000, so the inputs that
// once needed hundreds of thousands of levels still reach them. The part is never generated
// beyond 64 bytes a repeat allowed (at most 32 MiB). SENTRAVALE_FUZZ_DUMP names a file that
// receives the generated part (to see what an input stands for).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <iterator>
#include <vector>

#include "fuzz_ooxml_packages.h"
#include "fuzz_target.h"

using namespace fuzzsupport;

namespace {

const std::string kNs =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")"
    R"( xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes")"
    R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" xmlns:x="urn:x-unknown")";

struct Vocabulary {
  std::vector<const char*> elements;
  std::vector<const char*> attributes;  // written after the element name, a blank first
};

// Words of the main parts; texts and raw fragments are shared by every part.
const Vocabulary kWord = {
    {"w:body", "w:p", "w:r", "w:t", "w:tbl", "w:tr", "w:tc", "w:sdt", "w:sdtPr", "w:sdtContent", "w:tag",
     "w:lock", "w:alias", "w:sectPr", "w:headerReference", "w:footerReference", "w:pPr", "w:jc", "w:rPr",
     "w:b", "w:color", "w:sz", "w:rFonts", "w:br", "w:tab", "w:ins", "w:del", "w:delText", "w:fldSimple",
     "w:fldChar", "w:instrText", "w:hyperlink", "w:smartTag", "w:customXml", "w:txbxContent", "w:docVars",
     "w:docVar", "w:rsids", "w:footnoteReference", "w:bookmarkStart", "w:bookmarkEnd", "w:tblPr", "w:tcPr",
     "w:pict", "mc:AlternateContent", "mc:Choice", "mc:Fallback", "x:unknown", "w:hdr", "w:ftr",
     "w:document", "w:settings"},
    {R"( w:val="Sentravale_Class")", R"( w:val="sdtContentLocked")", R"( w:val="sdtLocked")",
     R"( w:val="center")", R"( w:val="FF0000")", R"( w:val="24")", R"( w:type="default")", R"( w:type="first")",
     R"( w:type="even")", R"( r:id="rId1")", R"( r:id="rId9")", R"( w:name="xMarkingName")",
     R"( w:val="v_x0041_")", R"( xml:space="preserve")", R"( w:ascii="Arial")", R"( w:fldCharType="begin")",
     R"( w:instr=" PAGE ")", R"( w:id="1")", R"( x:a="1")", R"( Requires="x")"}};

const Vocabulary kExcel = {
    {"sheetData", "row", "c", "v", "f", "is", "t", "r", "rPr", "b", "sz", "color", "rFont", "si", "rPh",
     "phoneticPr", "headerFooter", "oddHeader", "oddFooter", "evenHeader", "evenFooter", "firstHeader",
     "firstFooter", "sheets", "sheet", "definedNames", "definedName", "workbookPr", "bookViews",
     "workbookView", "mergeCells", "mergeCell", "pageSetup", "dimension", "cols", "col", "sheetViews",
     "extLst", "ext", "x:unknown", "mc:AlternateContent", "sst", "worksheet", "workbook"},
    {R"( r="A1")", R"( r="B2")", R"( r="XFD1048576")", R"( r="1")", R"( t="s")", R"( t="inlineStr")",
     R"( t="str")", R"( t="b")", R"( t="e")", R"( name="A")", R"( name="Sheet2")", R"( sheetId="1")",
     R"( sheetId="2")", R"( r:id="rId1")", R"( r:id="rId7")", R"( state="hidden")",
     R"( differentFirst="1")", R"( differentOddEven="1")", R"( count="3")", R"( xml:space="preserve")"}};

const Vocabulary kPowerPoint = {
    {"p:cSld", "p:spTree", "p:sp", "p:grpSp", "p:nvSpPr", "p:nvGrpSpPr", "p:cNvPr", "p:cNvSpPr",
     "p:cNvGrpSpPr", "p:nvPr", "p:ph", "p:spPr", "p:grpSpPr", "p:txBody", "a:bodyPr", "a:lstStyle", "a:p",
     "a:r", "a:t", "a:rPr", "a:pPr", "a:br", "a:fld", "a:endParaRPr", "a:xfrm", "a:off", "a:ext",
     "a:solidFill", "a:srgbClr", "p:custDataLst", "p:tags", "p:tagLst", "p:tag", "p:sldIdLst", "p:sldId",
     "p:sldSz", "p:notesSz", "p:notesMasterIdLst", "p:notesMasterId", "p:graphicFrame", "a:graphic",
     "a:graphicData", "a:tbl", "a:tr", "a:tc", "a:txBody", "p:hf", "p:clrMap", "p:pic", "p:cxnSp",
     "x:unknown", "mc:AlternateContent", "p:sld", "p:notesMaster"},
    {R"( id="2")", R"( id="256")", R"( id="4294967295")", R"( name="Sentravale")", R"( name="T")",
     R"( type="hdr")", R"( type="ftr")", R"( type="body")", R"( idx="1")", R"( r:id="rId1")",
     R"( r:id="rId2")", R"( r:id="rId3")", R"( name="XMARKINGNAME")", R"( val="v")", R"( x="0")",
     R"( y="6400000")", R"( cx="9144000")", R"( cy="-1")", R"( val="FF0000")", R"( hdr="0")", R"( ftr="1")",
     R"( lang="en-US")", R"( sz="1200")", R"( b="1")"}};

const Vocabulary kProperties = {
    {"property", "vt:lpwstr", "vt:i4", "vt:bool", "vt:filetime", "vt:r8", "vt:vector", "vt:variant",
     "vt:lpstr", "dc:title", "dc:subject", "dc:creator", "cp:keywords", "dc:description", "cp:lastModifiedBy",
     "cp:category", "cp:contentStatus", "dcterms:created", "dcterms:modified", "x:unknown", "Properties",
     "cp:coreProperties"},
    {R"( fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}")", R"( pid="2")", R"( pid="3")", R"( pid="-1")",
     R"( name="xSentravaleMarking")", R"( name="n")", R"( name="N")", R"( size="2")",
     R"( baseType="variant")", R"( xsi:type="dcterms:W3CDTF")", R"( xml:lang="en")"}};

const char* const kTexts[] = {
    "x", "SECRET", " padded ", "Sentravale", "Sentravale_Class", "xMarkingName", "XMARKINGNAME",
    "{&quot;x-class&quot;:&quot;S&quot;}", "&amp;CSECRET", "&amp;L&amp;&quot;Arial,Bold&quot;&amp;12X",
    "&amp;&amp;", "&lt;&gt;", "_x0041_", "_x000D_", "_x001F_", "_xD800_", "_x", "&#9;", "&#xA;", "&#x1F600;",
    "\xC3\xA9", "\xE2\x80\x8B", "\xF0\x9F\x98\x80", "0", "1", "-1", "1.5", "1E308", "99999999999999999999",
    "#REF!", "true", "2026-12-13T00:00:00Z", "  ", "\r\n"};

// Fragments a generator of well-formed XML would never write.
const char* const kRaw[] = {
    "<![CDATA[x]]>", "<!-- c -->", "<?pi x?>", "&#0;", "&#xD800;", "&#x110000;", "&bogus;", "&", "<", ">",
    "]]>", "</w:p>", "</x>", "<w:p", "\"", "'", "\x80", "\xFF\xFE", "\xC0\xAF", "<!DOCTYPE x [<!ENTITY e \"e\">]>",
    "&e;", "<!ENTITY x SYSTEM \"file:///etc/passwd\">", "xmlns=\"\"", "xmlns:w=\"urn:other\""};

// The root element of each part of kParts (the part's own namespaces, then every prefix
// the vocabularies use).
std::string RootOf(size_t pick, std::string& close) {
  static const char* const roots[][2] = {
      {"w:document", ""},
      {"w:hdr", ""},
      {"w:settings", ""},
      {"cp:coreProperties",
       R"( xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")"},
      {"Properties", R"( xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties")"},
      {"workbook", R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")"},
      {"worksheet", R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")"},
      {"sst", R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")"},
      {"p:presentation", ""},
      {"p:sld", ""},
      {"p:tagLst", ""},
      {"p:notesMaster", ""},
  };
  close = std::string("</") + roots[pick][0] + ">";
  return kHead + "<" + roots[pick][0] + roots[pick][1] + kNs + ">";
}

const Vocabulary& VocabularyOf(size_t pick) {
  if (pick <= 2) return kWord;
  if (pick <= 4) return kProperties;
  if (pick <= 7) return kExcel;
  return kPowerPoint;
}

size_t MaxRepeat() {
  static const size_t cap = [] {
    const char* v = std::getenv("SENTRAVALE_FUZZ_MAX_REPEAT");
    return v && *v ? std::max<size_t>(std::strtoul(v, nullptr, 10), 1) : 2048ul;
  }();
  return cap;
}

size_t MaxPart() {
  static const size_t cap = std::min<size_t>(std::max<size_t>(MaxRepeat(), 4096) * 64, 32u << 20);
  return cap;
}

class Generator {
 public:
  Generator(const uint8_t* data, size_t size, const Vocabulary& v) : p_(data), n_(size), v_(v) {}

  std::string Run(std::string root, const std::string& rootClose) {
    out_ = std::move(root);
    while (pos_ < n_ && out_.size() < MaxPart()) Step();
    while (!open_.empty()) Close();
    out_ += rootClose;
    return std::move(out_);
  }

 private:
  // An open frame: its closing tags, written `times` times.
  struct Frame {
    std::string close;
    size_t times;
  };

  uint8_t Next() { return pos_ < n_ ? p_[pos_++] : 0; }
  template <class List>
  auto Pick(const List& list) {
    return list[Next() % std::size(list)];
  }
  // 1 to 1024 one by one, then in steps of four up to the cap.
  size_t Count() {
    size_t v = Next();
    v |= static_cast<size_t>(Next()) << 8;
    size_t c = v < 1024 ? v + 1 : 1025 + (v - 1024) * 4;
    return std::min(c, MaxRepeat());
  }
  std::string Open(int attributes, std::string& close) {
    const char* name = Pick(v_.elements);
    std::string s = std::string("<") + name;
    for (int i = 0; i < attributes; ++i) s += Pick(v_.attributes);
    close = std::string("</") + name + ">";
    return s;
  }
  void Close() {
    Frame f = std::move(open_.back());
    open_.pop_back();
    for (size_t i = 0; i < f.times; ++i) out_ += f.close;
  }

  void Step() {
    std::string close;
    switch (Next() % 8) {
      case 0:  // an element with one attribute or none, left open
      case 7: {
        out_ += Open(Next() % 2, close) + ">";
        open_.push_back({close, 1});
        break;
      }
      case 1:  // closes the innermost open element (or nesting)
        if (!open_.empty()) Close();
        break;
      case 2:  // a text
        out_ += Pick(kTexts);
        break;
      case 3:  // an empty element with up to three attributes
        out_ += Open(Next() % 4, close) + "/>";
        break;
      case 4: {  // a chain of one to four elements nested Count() times, left open
        const int links = Next() % 4 + 1;
        std::string opens, closes;
        for (int i = 0; i < links; ++i) {
          std::string c;
          opens += Open(i == 0 ? Next() % 2 : 0, c) + ">";
          closes = c + closes;
        }
        const size_t times = Count();
        size_t written = 0;
        for (; written < times && out_.size() < MaxPart(); ++written) out_ += opens;
        open_.push_back({closes, written});
        break;
      }
      case 5: {  // an element holding a text, repeated Count() times
        std::string element = Open(Next() % 2, close) + ">";
        element += Pick(kTexts);
        element += close;
        const size_t times = Count();
        for (size_t i = 0; i < times && out_.size() < MaxPart(); ++i) out_ += element;
        break;
      }
      case 6:  // a fragment that breaks the rules
        out_ += Pick(kRaw);
        break;
    }
  }

  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  const Vocabulary& v_;
  std::string out_;
  std::vector<Frame> open_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const size_t pick = data[0] % 12;
  std::string rootClose;
  std::string root = RootOf(pick, rootClose);
  Generator gen(data + 1, size - 1, VocabularyOf(pick));
  const int kind = KindOfPart(pick, data[0]);
  Package pkg = PackageOfKind(kind);
  std::string part = gen.Run(std::move(root), rootClose);
  if (const char* dump = std::getenv("SENTRAVALE_FUZZ_DUMP"); dump && *dump) {
    std::ofstream(dump, std::ios::binary | std::ios::trunc) << kParts[pick] << "\n" << part << "\n";
  }
  // The zip adds nothing to what a part of the default size tests (fuzz_ooxml_parts covers
  // it) but most of a run's time; a part large enough to come near the limits on opening
  // still goes through it.
  const bool throughZip = part.size() > (1u << 20);
  pkg.Write(kParts[pick], std::move(part));
  RoundTrip(kind, pkg, throughZip);
  return 0;
}
