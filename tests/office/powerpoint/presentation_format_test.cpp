// The .pptx codec on decks as PowerPoint writes them: a marking writes its slide tag and its
// "Sentravale" box (and the notes and handout masters' header and footer); every other shape,
// node and part comes back as it was written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "office/ooxml_test_support.h"
#include "office/office_formats.h"
#include "support/test_support.h"

using namespace os;
using namespace ui;
using namespace office;
using namespace office::ooxml;
using dochosts_test::RunCommand;
using dochosts_test::UnzipPart;
using dochosts_test::ZipParts;

namespace {

// PowerPoint ends the declaration with CR LF; a part that is written again loses it.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
// The three namespace declarations every PresentationML root here carries, with no blank before or
// after, so callers add the space before any next attribute themselves, as presentation.xml does
// before saveSubsetFonts.
const std::string kNs = R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
                        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
                        R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")";
// Relationship types are this prefix plus a short name; for example "slide" gives the full slide
// relationship type.
const std::string kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Override content types are this prefix plus a suffix such as "slide+xml".
const std::string kPmlType = "application/vnd.openxmlformats-officedocument.presentationml.";

// Wraps relationship elements in a relationships part headed by kHead, so relationship parts that
// come back unchanged also keep the CR LF declaration.
std::string Rels(const std::string& body) {
  return kHead + R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + body +
         "</Relationships>";
}
// One Relationship element. Only an external target, such as the hyperlink on slide 1, gets
// TargetMode="External"; internal targets leave the attribute out.
std::string Rel(const std::string& id, const std::string& type, const std::string& target, bool external = false) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRelNs + type + "\" Target=\"" + target + "\"" +
         (external ? " TargetMode=\"External\"" : "") + "/>";
}
// A content-type override. The leading slash of the part name is added here, so callers pass
// package paths such as "ppt/slides/slide1.xml".
std::string Override(const std::string& part, const std::string& type) {
  return "<Override PartName=\"/" + part + "\" ContentType=\"" + kPmlType + type + "\"/>";
}

// Shapes of slide 1 that the marking must leave exactly as written.
const std::map<std::string, std::string> kSlide1Shapes = {
    // A title placeholder taking its place from the layout, with a soft line break.
    {"title",
     R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="Title 1"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr><p:spPr/>)"
     R"(<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="de-DE" dirty="0"><a:latin typeface="Georgia"/></a:rPr><a:t>Quarterly</a:t></a:r>)"
     R"(<a:br><a:rPr lang="de-DE" dirty="0"/></a:br><a:r><a:rPr lang="de-DE" dirty="0"/><a:t>Results</a:t></a:r></a:p></p:txBody></p:sp>)"},
    // A body placeholder: bullets on two levels, a hyperlink and a slide-number field.
    {"body",
     R"(<p:sp><p:nvSpPr><p:cNvPr id="3" name="Content Placeholder 2"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr><p:ph idx="1"/></p:nvPr></p:nvSpPr><p:spPr/>)"
     R"(<p:txBody><a:bodyPr><a:normAutofit fontScale="92500"/></a:bodyPr><a:lstStyle/>)"
     R"(<a:p><a:pPr marL="342900" indent="-342900"><a:buFont typeface="Wingdings" pitchFamily="2" charset="2"/><a:buChar char="§"/></a:pPr><a:r><a:rPr lang="en-US" sz="2000" b="1"><a:solidFill><a:schemeClr val="accent2"/></a:solidFill></a:rPr><a:t>Revenue </a:t></a:r><a:r><a:rPr lang="en-US" sz="2000"/><a:t>up</a:t></a:r></a:p>)"
     R"(<a:p><a:pPr lvl="1"/><a:r><a:rPr lang="en-US"><a:hlinkClick r:id="rId2"/></a:rPr><a:t>Details</a:t></a:r></a:p>)"
     R"(<a:p><a:fld id="{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}" type="slidenum"><a:rPr lang="en-US"/><a:t>1</a:t></a:fld><a:endParaRPr lang="en-US"/></a:p>)"
     R"(</p:txBody></p:sp>)"},
    // A group with a text box inside, and a connector.
    {"group",
     R"(<p:grpSp><p:nvGrpSpPr><p:cNvPr id="4" name="Group 3"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x="100" y="100"/><a:ext cx="900" cy="900"/><a:chOff x="100" y="100"/><a:chExt cx="900" cy="900"/></a:xfrm></p:grpSpPr>)"
     R"(<p:sp><p:nvSpPr><p:cNvPr id="5" name="TextBox 4"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="100" y="100"/><a:ext cx="900" cy="900"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>)"
     R"(<p:txBody><a:bodyPr wrap="none"/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/><a:t>grouped</a:t></a:r></a:p></p:txBody></p:sp></p:grpSp>)"},
    {"connector",
     R"(<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="6" name="Straight Connector 5"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="5000" cy="0"/></a:xfrm><a:prstGeom prst="line"><a:avLst/></a:prstGeom></p:spPr></p:cxnSp>)"},
};

// The only shape on slide 2, which has no tags part. The second marking must add its box beside it
// and leave these bytes intact; the italic run, the soft break and the centred paragraph give it
// something to lose.
const std::string kSlide2Box =
    R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="TextBox 1"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="127000" y="254000"/><a:ext cx="1270000" cy="635000"/></a:xfrm></p:spPr>)"
    R"(<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:pPr algn="ctr"/><a:r><a:rPr lang="en-US" i="1"/><a:t>one</a:t></a:r><a:br><a:rPr lang="en-US"/></a:br><a:r><a:rPr lang="en-US"/><a:t>two</a:t></a:r></a:p></p:txBody></p:sp>)";

// The notes master: header and footer placeholders among others the marking leaves alone.
const std::string kNotesMasterOthers =
    R"(<p:sp><p:nvSpPr><p:cNvPr id="4" name="Date Placeholder 3"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr><p:ph type="dt" idx="1"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x="3884613" y="0"/><a:ext cx="2971800" cy="458788"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>)"
    R"(<p:txBody><a:bodyPr vert="horz"/><a:lstStyle><a:lvl1pPr algn="r"><a:defRPr sz="1200"/></a:lvl1pPr></a:lstStyle><a:p><a:fld id="{0C5DF3E3-9F42-4E6C-A6F3-1E0B7C6E1A11}" type="datetimeFigureOut"><a:rPr lang="en-US"/><a:t>12/14/2026</a:t></a:fld><a:endParaRPr lang="en-US"/></a:p></p:txBody></p:sp>)"
    R"(<p:sp><p:nvSpPr><p:cNvPr id="5" name="Notes Placeholder 4"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr><p:ph type="body" sz="quarter" idx="3"/></p:nvPr></p:nvSpPr><p:spPr/>)"
    R"(<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:pPr lvl="0"/><a:r><a:rPr lang="en-US"/><a:t>Click to edit Master text styles</a:t></a:r></a:p></p:txBody></p:sp>)";
// Everything after the notes master's shape tree; the header and footer edit must leave it byte
// for byte.
const std::string kNotesMasterTail =
    R"(<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>)"
    R"(<p:notesStyle><a:lvl1pPr marL="0" algn="l"><a:defRPr sz="1200" kern="1200"/></a:lvl1pPr></p:notesStyle>)";

// Builds the input deck as a map from part name to bytes: two slides on one layout, a notes
// master, and one tags part that only slide 1 refers to. Every part begins with kHead, so a part
// that compares equal to its input has also kept its CR LF declaration.
std::map<std::string, std::string> Deck() {
  std::map<std::string, std::string> parts;
  parts["[Content_Types].xml"] =
      kHead + R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
              R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
              R"(<Default Extension="xml" ContentType="application/xml"/>)" +
      Override("ppt/presentation.xml", "presentation.main+xml") + Override("ppt/slides/slide1.xml", "slide+xml") +
      Override("ppt/slides/slide2.xml", "slide+xml") + Override("ppt/slideLayouts/slideLayout1.xml", "slideLayout+xml") +
      Override("ppt/notesMasters/notesMaster1.xml", "notesMaster+xml") + Override("ppt/tags/tag1.xml", "tags+xml") +
      "</Types>";
  // The package root has one relationship, which names presentation.xml as the main part.
  parts["_rels/.rels"] = Rels(Rel("rId1", "officeDocument", "ppt/presentation.xml"));
  // notesMasterId and both sldId entries resolve through rId9, rId2 and rId3 of
  // presentation.xml.rels. The first test expects this part back unchanged after both saves.
  parts["ppt/presentation.xml"] =
      kHead + "<p:presentation " + kNs + R"( saveSubsetFonts="1">)"
              R"(<p:notesMasterIdLst><p:notesMasterId r:id="rId9"/></p:notesMasterIdLst>)"
              R"(<p:sldIdLst><p:sldId id="256" r:id="rId2"/><p:sldId id="257" r:id="rId3"/></p:sldIdLst>)"
              R"(<p:sldSz cx="9144000" cy="6858000" type="screen4x3"/><p:notesSz cx="6858000" cy="9144000"/>)"
              R"(<p:defaultTextStyle><a:lvl1pPr marL="0"><a:defRPr sz="1800"/></a:lvl1pPr></p:defaultTextStyle></p:presentation>)";
  parts["ppt/_rels/presentation.xml.rels"] =
      Rels(Rel("rId2", "slide", "slides/slide1.xml") + Rel("rId3", "slide", "slides/slide2.xml") +
           Rel("rId9", "notesMaster", "notesMasters/notesMaster1.xml"));
  // The shapes are joined in a fixed order, not the map's alphabetical one, so the title is the
  // first shape and Shapes().Item(1) reads its text.
  std::string shapes;
  for (const char* key : {"title", "body", "group", "connector"}) shapes += kSlide1Shapes.at(key);
  // custDataLst links slide 1 to tag1.xml through rId3 of the slide's own relationships. This
  // gives the marking an existing tags part to add its tag to.
  parts["ppt/slides/slide1.xml"] =
      kHead + "<p:sld " + kNs + "><p:cSld><p:spTree>" +
      R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr>)" +
      shapes + R"(</p:spTree><p:custDataLst><p:tags r:id="rId3"/></p:custDataLst></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>)";
  // Relationship ids are scoped per part, so this rId3 (tags) does not clash with rId3 (slide 2)
  // in presentation.xml.rels.
  parts["ppt/slides/_rels/slide1.xml.rels"] =
      Rels(Rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") +
           Rel("rId2", "hyperlink", "https://example.com/details", true) + Rel("rId3", "tags", "../tags/tag1.xml"));
  // The existing tag's value holds an escaped ampersand, which must come back exactly as written
  // after the marking's tag joins it.
  parts["ppt/tags/tag1.xml"] =
      kHead + R"(<p:tagLst )" + kNs + R"(><p:tag name="REVIEWED" val="yes &amp; no"/></p:tagLst>)";
  // Slide 2 has no custDataLst and no tags relationship. The second round marks it anyway, and
  // checks only its shapes.
  parts["ppt/slides/slide2.xml"] =
      kHead + "<p:sld " + kNs + R"(><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)" +
      kSlide2Box + R"(</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>)";
  parts["ppt/slides/_rels/slide2.xml.rels"] = Rels(Rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"));
  // An empty title layout; both slides name it, so their layout relationships resolve.
  parts["ppt/slideLayouts/slideLayout1.xml"] =
      kHead + "<p:sldLayout " + kNs + R"( type="title"><p:cSld name="Title Slide"><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/></p:spTree></p:cSld></p:sldLayout>)";
  // The header (an empty paragraph), then the other placeholders, then the footer whose run
  // carries sz="900". The footer edit must replace "old footer" and keep that run format.
  parts["ppt/notesMasters/notesMaster1.xml"] =
      kHead + "<p:notesMaster " + kNs + R"(><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)"
              R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="Header Placeholder 1"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr><p:ph type="hdr" sz="quarter"/></p:nvPr></p:nvSpPr><p:spPr/>)"
              R"(<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:endParaRPr lang="en-US"/></a:p></p:txBody></p:sp>)" +
      kNotesMasterOthers +
      R"(<p:sp><p:nvSpPr><p:cNvPr id="6" name="Footer Placeholder 5"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr><p:ph type="ftr" sz="quarter" idx="4"/></p:nvPr></p:nvSpPr><p:spPr/>)"
      R"(<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" sz="900"/><a:t>old footer</a:t></a:r></a:p></p:txBody></p:sp>)"
      R"(</p:spTree></p:cSld>)" +
      kNotesMasterTail + "</p:notesMaster>";
  return parts;
}

// What XML 1.0 cannot hold: a character reference to a control character other than tab,
// line feed and carriage return, or such a character written raw.
bool HoldsForbiddenCharacters(const std::string& xml) {
  // Matches hex references (lower-case x) to code points 0-8, B, C, E, F and 10-1F, and decimal
  // ones to 0-8, 11, 12 and 14-31, with any number of leading zeros. Tab, line feed and carriage
  // return (9, A/10 and D/13) are left out.
  static const std::regex ref("&#(x0*([0-8bBcCeEfF]|1[0-9a-fA-F])|0*([0-8]|1[124-9]|2[0-9]|3[01]));");
  if (std::regex_search(xml, ref)) return true;
  // Each byte is read as unsigned, so UTF-8 lead and continuation bytes (0x80 and up) never count
  // as controls.
  for (unsigned char c : xml)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
  return false;
}

// Every XML part of the package that xmllint (where installed) or the scan above rejects.
std::string InvalidXmlParts(const std::filesystem::path& zip) {
  std::string bad;
  // unzip -Z1 prints one entry name per line.
  std::string listing = RunCommand("unzip -Z1 '" + zip.string() + "' 2>/dev/null");
  // xmllint is used only if the shell finds it; without it, the control-character scan is the only
  // check.
  bool haveXmllint = std::system("command -v xmllint >/dev/null 2>&1") == 0;
  // The package is extracted into a folder beside the zip, named after it with ".x" appended, and
  // that folder is removed before returning.
  std::filesystem::path staging = zip;
  staging += ".x";
  std::system(("unzip -qq -o '" + zip.string() + "' -d '" + staging.string() + "' >/dev/null 2>&1").c_str());
  // Walks the listing line by line: s is the start of a name and e is the line feed after it.
  for (size_t s = 0, e; s < listing.size(); s = e + 1) {
    e = listing.find('\n', s);
    std::string name = listing.substr(s, e - s);
    // Only entries ending in .xml or .rels are checked.
    if (name.size() < 4 || (name.substr(name.size() - 4) != ".xml" && name.substr(name.size() - 5) != ".rels")) continue;
    std::filesystem::path file = staging / name;
    bool rejected = HoldsForbiddenCharacters(testsupport::ReadFileBytes(file));
    // A part fails if either check rejects it; xmllint exits with a non-zero status when it cannot
    // parse a file.
    if (haveXmllint) rejected = rejected || std::system(("xmllint --noout '" + file.string() + "' >/dev/null 2>&1").c_str()) != 0;
    // Each name is followed by a blank, so an empty result means every part passed.
    if (rejected) bad += name + " ";
  }
  std::filesystem::remove_all(staging);
  return bad;
}

// Counts occurrences of needle, overlapping ones included, because each search resumes one
// character after the last hit; for example "aa" in "aaa" counts 2.
int Count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// The marking's own writes on slide 1: its tag and its box.
void MarkSlide(powerpoint::Slide& slide, const Text& record, const Text& text) {
  // The record goes in as a slide tag named xMarkingName. The saved tags part is later expected to
  // hold it once, under its upper-case name, even after a second marking of the same slide.
  slide.Tags().Add(u"xMarkingName", record);
  powerpoint::Shape* box = nullptr;
  // Scans from the last shape down, so if several shapes are named Sentravale the lowest-numbered
  // one is chosen. A slide marked before reuses its box instead of gaining another.
  for (int k = slide.Shapes().Count(); k >= 1; --k)
    if (slide.Shapes().Item(k).Name() == u"Sentravale") box = &slide.Shapes().Item(k);
  // Only a slide without a box gets a new text box. The readback expects Top() to be 500, the
  // third argument.
  if (!box) box = &slide.Shapes().AddTextbox(1, 0, 500, 720, 40);
  // Text set through the range turns a vertical tab into a soft break and a carriage return into a
  // paragraph end. Bold is then applied to the whole range.
  box->TextFrame().TextRange()->SetText(text);
  box->TextFrame().TextRange()->SetFontBold(msoTrue);
  // The name is set last, so a new box and a reused box end up with the same name.
  box->SetName(u"Sentravale");
}

}  // namespace

// Marks slide 1, saves, reopens, marks both slides and saves again. After each save, every part
// and shape the marking does not own is compared with its input bytes.
TEST(PresentationFormat, MarkingLeavesEveryOtherShapeAndPartAsWritten) {
  testsupport::TempDir dir;
  const auto deck = Deck();
  ZipParts(dir / "in.pptx", deck);
  PresentationFormat format;
  powerpoint::Application app(nullptr, nullptr, &format);
  powerpoint::Presentation& pres = app.Presentations().Open(Utf8ToText((dir / "in.pptx").string()));
  ASSERT_EQ(pres.Slides().Count(), 2);
  // The title's <a:br> reads back as a vertical tab between its two runs.
  EXPECT_EQ(pres.Slides().Item(1).Shapes().Item(1).TextFrame().TextRange()->GetText(), u"Quarterly\vResults");

  // Slide 1 only; a vertical tab is the soft line break, other control characters cannot be written.
  MarkSlide(pres.Slides().Item(1), u"{\"x-class\":\"C\"}", u"CONFIDENTIAL\vREL TO\x01 X\x0B\rZENTH\x1F\r");
  // The marking text above holds two vertical tabs (\v and \x0B), two paragraph ends and the
  // controls \x01 and \x1F. In the saved box these must become 2 <a:br>, 3 <a:p> and runs reading
  // "REL TO X" and "ZENTH", with the controls gone.
  pres.SaveAs(Utf8ToText((dir / "one.pptx").string()));
  // ExpectValidPackage checks the package itself. InvalidXmlParts then lists any part with a
  // forbidden character or, where xmllint exists, a parse error, so an empty string is a pass.
  dochosts_test::ExpectValidPackage(dir / "one.pptx");
  EXPECT_EQ(InvalidXmlParts(dir / "one.pptx"), "");

  // These parts must come back byte for byte, CR LF declaration included. slide1.xml.rels is among
  // them because the tags part it already names is the one the tag joins.
  for (const char* part : {"ppt/presentation.xml", "ppt/slides/slide2.xml", "ppt/slideLayouts/slideLayout1.xml",
                           "ppt/notesMasters/notesMaster1.xml", "ppt/slides/_rels/slide1.xml.rels"})
    EXPECT_EQ(UnzipPart(dir / "one.pptx", part), deck.at(part)) << part;
  std::string slide1 = UnzipPart(dir / "one.pptx", "ppt/slides/slide1.xml");
  // Slide 1 itself is rewritten, so the check searches for each original shape's XML rather than
  // comparing the whole part.
  for (auto& [what, xml] : kSlide1Shapes) EXPECT_NE(slide1.find(xml), std::string::npos) << what;
  // Exactly one box after the first marking.
  EXPECT_EQ(Count(slide1, "name=\"Sentravale\""), 1);
  // The box: soft breaks as line-break elements, the paragraph ends kept, no control character.
  std::string box = slide1.substr(slide1.find("name=\"Sentravale\""));
  // box runs from the box's name to the end of the part, so these counts take in whatever follows
  // it. Expected: two soft breaks, and three paragraphs made by the text up to the first \r, by
  // "ZENTH", and by the empty text after the last \r.
  EXPECT_EQ(Count(box, "<a:br>"), 2) << box;
  EXPECT_EQ(Count(box, "<a:p>"), 3) << box;
  // \x01 is dropped without leaving a gap, so "REL TO" and " X" form one run text.
  EXPECT_NE(box.find("<a:t>REL TO X</a:t>"), std::string::npos) << box;
  EXPECT_NE(box.find("<a:t>ZENTH</a:t>"), std::string::npos) << box;
  // The tag joins the slide's tags part; the tag already there stays as written.
  std::string tags = UnzipPart(dir / "one.pptx", "ppt/tags/tag1.xml");
  // The existing tag keeps its escaped ampersand as written.
  EXPECT_NE(tags.find(R"(<p:tag name="REVIEWED" val="yes &amp; no"/>)"), std::string::npos) << tags;
  // The JSON record's quotes are written as &quot; inside the attribute.
  EXPECT_NE(tags.find(R"(val="{&quot;x-class&quot;:&quot;C&quot;}")"), std::string::npos) << tags;

  // Re-opened and marked again, on both slides: the box is rewritten in place.
  powerpoint::Application again(nullptr, nullptr, &format);
  // A second Application over the same format reads the saved file afresh.
  powerpoint::Presentation& back = again.Presentations().Open(Utf8ToText((dir / "one.pptx").string()));
  // Shapes().Item also takes a name, here the box's name written above.
  powerpoint::Shape& backBox = back.Slides().Item(1).Shapes().Item(u"Sentravale");
  // Read back, the controls are gone, both soft breaks are \v, and the paragraph ends give "\v\r"
  // before ZENTH and a final "\r".
  EXPECT_EQ(backBox.TextFrame().TextRange()->GetText(), u"CONFIDENTIAL\vREL TO X\v\rZENTH\r");
  // The position given to AddTextbox survives the round trip.
  EXPECT_EQ(backBox.Top(), 500);
  // Marking slide 1 again must reuse its box (one Sentravale, no CONFIDENTIAL left); slide 2 gets
  // its first box.
  MarkSlide(back.Slides().Item(1), u"{\"x-class\":\"R\"}", u"RESTRICTED");
  MarkSlide(back.Slides().Item(2), u"{\"x-class\":\"R\"}", u"RESTRICTED");
  back.SaveAs(Utf8ToText((dir / "two.pptx").string()));
  dochosts_test::ExpectValidPackage(dir / "two.pptx");
  EXPECT_EQ(InvalidXmlParts(dir / "two.pptx"), "");
  slide1 = UnzipPart(dir / "two.pptx", "ppt/slides/slide1.xml");
  for (auto& [what, xml] : kSlide1Shapes) EXPECT_NE(slide1.find(xml), std::string::npos) << what;
  EXPECT_EQ(Count(slide1, "name=\"Sentravale\""), 1);
  // The old text is gone, so the box was rewritten in place rather than joined by a second one.
  EXPECT_EQ(slide1.find("CONFIDENTIAL"), std::string::npos);
  std::string slide2 = UnzipPart(dir / "two.pptx", "ppt/slides/slide2.xml");
  // Slide 2's own text box survives byte for byte beside the new box.
  EXPECT_NE(slide2.find(kSlide2Box), std::string::npos) << slide2;
  EXPECT_EQ(Count(slide2, "name=\"Sentravale\""), 1);
  tags = UnzipPart(dir / "two.pptx", "ppt/tags/tag1.xml");
  EXPECT_NE(tags.find(R"(<p:tag name="REVIEWED" val="yes &amp; no"/>)"), std::string::npos) << tags;
  // Two markings leave one XMARKINGNAME tag, which holds the latest record, "R".
  EXPECT_EQ(Count(tags, "XMARKINGNAME"), 1) << tags;
  EXPECT_NE(tags.find(R"(val="{&quot;x-class&quot;:&quot;R&quot;}")"), std::string::npos) << tags;
  // presentation.xml is still the input bytes after two saves.
  EXPECT_EQ(UnzipPart(dir / "two.pptx", "ppt/presentation.xml"), deck.at("ppt/presentation.xml"));
}

// Rewrites the notes master's header and footer through HeadersFooters. It then checks that the
// other placeholders, the colour map and the notes style keep their bytes.
TEST(PresentationFormat, MasterHeaderAndFooterTextsLeaveTheRestOfTheMaster) {
  testsupport::TempDir dir;
  const auto deck = Deck();
  ZipParts(dir / "in.pptx", deck);
  PresentationFormat format;
  powerpoint::Application app(nullptr, nullptr, &format);
  powerpoint::Presentation& pres = app.Presentations().Open(Utf8ToText((dir / "in.pptx").string()));
  // Footer().Text() reads the footer placeholder's existing run text.
  EXPECT_EQ(pres.NotesMaster().HeadersFooters().Footer().Text(), u"old footer");
  auto& hf = pres.NotesMaster().HeadersFooters();
  // Both placeholders are made visible before their texts are set; the readback checks the
  // footer's Visible() as msoTrue.
  hf.Header().SetVisible(1);
  hf.Footer().SetVisible(1);
  // The header text has a soft break, a \x02 control that must be dropped and one paragraph end.
  // That gives "SECRET", a line break and "line two" in one paragraph, and "next" in a second.
  hf.Header().SetText(u"SECRET\vline\x02 two\rnext");
  hf.Footer().SetText(u"SECRET");
  pres.SaveAs(Utf8ToText((dir / "out.pptx").string()));
  dochosts_test::ExpectValidPackage(dir / "out.pptx");
  EXPECT_EQ(InvalidXmlParts(dir / "out.pptx"), "");
  std::string master = UnzipPart(dir / "out.pptx", "ppt/notesMasters/notesMaster1.xml");
  // The date and notes placeholders, and everything after the shape tree, come back unchanged.
  EXPECT_NE(master.find(kNotesMasterOthers), std::string::npos) << master;
  EXPECT_NE(master.find(kNotesMasterTail), std::string::npos) << master;
  // The footer's old text is replaced, not kept beside the new one.
  EXPECT_EQ(master.find("old footer"), std::string::npos);
  // The footer keeps its run format; the header's soft break is a line-break element.
  EXPECT_NE(master.find(R"(<a:r><a:rPr lang="en-US" sz="900"/><a:t>SECRET</a:t></a:r>)"), std::string::npos) << master;
  // Only the header has a SECRET run followed directly by a break; the footer's SECRET run is
  // followed by its paragraph end.
  EXPECT_NE(master.find("<a:t>SECRET</a:t></a:r><a:br"), std::string::npos) << master;
  // "line" and " two" meet in one run text once \x02 is removed.
  EXPECT_NE(master.find("<a:t>line two</a:t>"), std::string::npos) << master;

  powerpoint::Application again(nullptr, nullptr, &format);
  powerpoint::Presentation& back = again.Presentations().Open(Utf8ToText((dir / "out.pptx").string()));
  // The readback shows \v and \r back in place and the control gone.
  EXPECT_EQ(back.NotesMaster().HeadersFooters().Header().Text(), u"SECRET\vline two\rnext");
  EXPECT_EQ(back.NotesMaster().HeadersFooters().Footer().Visible(), msoTrue);
}
