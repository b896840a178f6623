// .pptx for the PowerPoint host.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "office/common/doc_props.h"
#include "office/powerpoint/presentation_format.h"
#include "office/common/xml.h"
#include "os/platform_error.h"

namespace office {
using os::PlatformError;
using os::Text;
using os::Utf8ToText;
}  // namespace office

namespace office::ooxml {
namespace {

// Reads a .pptx package into the in-memory presentation and writes it back, changing only what the
// document changed. LoadPackage finds the main part, reads the slide size, appends one slide per
// listed slide part with a pending fill that runs ReadSlide on first use, reads the notes and
// handout masters' headers and footers, and leaves a PresentationState on the presentation. That
// state keeps a copy of the package and a snapshot of what was read: slide parts, each shape's
// place, name, geometry and runs, and each slide's tags. SavePackage compares the live objects
// with that snapshot. It rebuilds the slide list only when slides were added, removed or
// reordered, and patches only the slides, tags parts and masters that differ. A presentation that
// never came from a file gets a minimal package built by NewPresentationPackage.
constexpr const char* kRelSlide = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
constexpr const char* kRelSlideLayout = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
constexpr const char* kRelTags = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/tags";
constexpr const char* kTypeSlide = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
constexpr const char* kTypeTags = "application/vnd.openxmlformats-officedocument.presentationml.tags+xml";
constexpr const char* kRelSlideMaster = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster";
constexpr const char* kRelNotesMaster = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesMaster";
constexpr const char* kRelHandoutMaster = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/handoutMaster";
constexpr const char* kRelTheme = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";
constexpr const char* kRelPresProps = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/presProps";
constexpr const char* kRelViewProps = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/viewProps";
constexpr const char* kRelTableStyles = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/tableStyles";
constexpr const char* kTypePresentation = "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
constexpr const char* kTypeSlideMaster = "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml";
constexpr const char* kTypeSlideLayout = "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml";
constexpr const char* kTypeNotesMaster = "application/vnd.openxmlformats-officedocument.presentationml.notesMaster+xml";
constexpr const char* kTypeHandoutMaster = "application/vnd.openxmlformats-officedocument.presentationml.handoutMaster+xml";
constexpr const char* kTypeTheme = "application/vnd.openxmlformats-officedocument.theme+xml";
constexpr const char* kTypePresProps = "application/vnd.openxmlformats-officedocument.presentationml.presProps+xml";
constexpr const char* kTypeViewProps = "application/vnd.openxmlformats-officedocument.presentationml.viewProps+xml";
constexpr const char* kTypeTableStyles = "application/vnd.openxmlformats-officedocument.presentationml.tableStyles+xml";
// 72 points make 914400 EMU, so the size bounds used below (914400 to 51206400 EMU) are 72 to 4032
// points.
constexpr double kEmuPerPoint = 12700.0;

// The SV_ macros are string-literal pieces spliced into the XML templates by literal concatenation
// and undefined at the end of the file; SV_PML_NS binds the a, r and p prefixes that every
// generated part uses.
#define SV_XML_HEAD R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
#define SV_PML_NS                                                                              \
  R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"                        \
  R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"          \
  R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")"
// The group properties that open every shape tree, with an all-zero transform; generated slides,
// layouts and masters start their spTree with it.
#define SV_EMPTY_TREE                                                                                     \
  R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm>)" \
  R"(<a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr>)"
#define SV_CLR_MAP                                                                                       \
  R"(<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" )" \
  R"(accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>)"

// A complete theme (colours, fonts, formats): every master needs one of its own.
std::string ThemeXml() {
  // Each of the three style lists below gets three identical entries built from these pieces, all
  // coloured with phClr; srgb wraps one RGB value in the element of its colour slot.
  std::string fill = R"(<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>)";
  std::string line = R"(<a:ln w="9525"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>)";
  std::string effect = R"(<a:effectStyle><a:effectLst/></a:effectStyle>)";
  auto srgb = [](const char* slot, const char* rgb) {
    return std::string("<a:") + slot + "><a:srgbClr val=\"" + rgb + "\"/></a:" + slot + ">";
  };
  return std::string(SV_XML_HEAD) +
         R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office Theme"><a:themeElements>)"
         R"(<a:clrScheme name="Office"><a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1>)"
         R"(<a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1>)" +
         srgb("dk2", "44546A") + srgb("lt2", "E7E6E6") + srgb("accent1", "4472C4") + srgb("accent2", "ED7D31") +
         srgb("accent3", "A5A5A5") + srgb("accent4", "FFC000") + srgb("accent5", "5B9BD5") + srgb("accent6", "70AD47") +
         srgb("hlink", "0563C1") + srgb("folHlink", "954F72") +
         R"(</a:clrScheme><a:fontScheme name="Office">)"
         R"(<a:majorFont><a:latin typeface="Calibri Light"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>)"
         R"(<a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme>)"
         R"(<a:fmtScheme name="Office"><a:fillStyleLst>)" + fill + fill + fill + R"(</a:fillStyleLst><a:lnStyleLst>)" + line +
         line + line + R"(</a:lnStyleLst><a:effectStyleLst>)" + effect + effect + effect +
         R"(</a:effectStyleLst><a:bgFillStyleLst>)" + fill + fill + fill +
         R"(</a:bgFillStyleLst></a:fmtScheme></a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>)";
}

// A notes or handout master's header and footer as they were read.
struct MasterHeaderFooter {
  // WriteMasterHeaderFooter uses this to choose between updating the master that was read and
  // creating a new one.
  std::string part;  // "" when the presentation had no such master
  Text header, footer;
  // Kept in the form HeaderFooter::Visible reports (-1 or 0), so it compares directly with the
  // current value on saving.
  int headerVisible = 0, footerVisible = 0;
};

// A shape as it was read, to tell on saving whether the document changed it.
struct ShapeSeen {
  // The index into the p:sp list as ReadSlide enumerated it; SavePackage walks the same list to
  // find the node to patch, so other kinds of children in the tree never shift it.
  size_t spIndex = 0;  // position among the shape tree's p:sp children
  Text name;
  float left = 0, top = 0, width = 0, height = 0;
  // Filled when the shape's text is first read; on saving it is compared with the story's current
  // runs to decide whether the text body is rewritten.
  std::vector<ui::PptRun> runs;
};

// The format state left on a presentation that was loaded. The maps are keyed by object address,
// so a slide or shape that has no entry was added after loading. It is shared through shared_ptr
// with every pending slide and text fill, so those fills can still record what they read after
// LoadPackage returns.
class PresentationState : public powerpoint::FormatState {
 public:
  // The package as loaded; SavePackage writes into a copy, so this stays the reference for later
  // saves.
  Package pkg;
  std::string mainPart;
  std::map<const powerpoint::Slide*, std::string> slideParts;
  // Sized from this count, SavePackage's table of read shapes shows which p:sp nodes lost their
  // shape, meaning the shape was deleted.
  std::map<const powerpoint::Slide*, size_t> shapesRead;  // p:sp children of each slide read
  std::map<const powerpoint::Shape*, ShapeSeen> shapes;
  // The tags as they stood right after the fill; compared whole with the current tags, and passed
  // to UpdateTagsParts to tell which values the document set.
  std::map<const powerpoint::Slide*, std::vector<std::pair<Text, Text>>> tagsRead;
  // The slide size in points after loading; sldSz is rewritten only when the master's size differs
  // from it.
  float masterWidth = 0, masterHeight = 0;
  MasterHeaderFooter notes, handout;
};

// Rounds to the nearest EMU: 960 points gives 12192000 and 0.5 point gives 6350.
long long Emu(double points) { return std::llround(points * kEmuPerPoint); }

// A part the codec adds, in the package's own namespaces: a strict package gets strict ones.
void WriteNewPart(Package& pkg, bool strict, const std::string& part, const std::string& xml) {
  // A template written here uses the transitional namespaces; for a strict package
  // WithStrictNamespaces converts it so the new part matches the others.
  pkg.Write(part, strict ? WithStrictNamespaces(xml) : xml);
}

// For example Attr("cx", 914400) gives ` cx="914400"`, with the leading space, ready to splice
// after an element name or another attribute.
std::string Attr(const char* name, long long v) { return std::string(" ") + name + "=\"" + std::to_string(v) + "\""; }

// A header or footer placeholder ("hdr", "ftr") of a notes or handout master, empty.
std::string PlaceholderXml(int id, const char* type, const char* name, long long x, long long y, long long cx,
                           long long cy, const char* align) {
  // A locked rectangle placeholder holding one empty paragraph; align and a 12-point default size
  // go into the first-level paragraph style.
  return std::string("<p:sp><p:nvSpPr><p:cNvPr") + Attr("id", id) + " name=\"" + name +
         R"("/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr><p:ph type=")" + type +
         R"(" sz="quarter"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off)" + Attr("x", x) + Attr("y", y) + "/><a:ext" +
         Attr("cx", cx) + Attr("cy", cy) +
         R"(/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr><p:txBody>)"
         R"(<a:bodyPr vert="horz" lIns="91440" tIns="45720" rIns="91440" bIns="45720" rtlCol="0"/>)"
         R"(<a:lstStyle><a:lvl1pPr algn=")" + align + R"("><a:defRPr sz="1200"/></a:lvl1pPr></a:lstStyle>)"
         R"(<a:p><a:endParaRPr lang="en-US"/></a:p></p:txBody></p:sp>)";
}

// A notes master (slide image and notes body, header and footer) or a handout master
// (header and footer) for a presentation that had none; size in EMU.
std::string NewNotesOrHandoutMasterXml(bool notes, long long cx, long long cy) {
  // Header and footer are 43% of the page wide and a twentieth of it high. With the default notes
  // size 6858000 x 9144000, w is 2948940 and h is 457200, and the footer sits at y 8686800.
  long long w = cx * 43 / 100, h = cy / 20;
  std::string tree = PlaceholderXml(2, "hdr", "Header Placeholder 1", 0, 0, w, h, "l") +
                     PlaceholderXml(3, "ftr", "Footer Placeholder 2", 0, cy - h, w, h, "l");
  // A notes master also gets the slide image (ids 4 and 5 follow the header's 2 and the footer's
  // 3). With the default size the image sits at 857250, 914400 and measures 5143500 x 2743200; the
  // notes body sits at 685800, 4114800 and measures 5486400 x 3657600.
  if (notes) {
    tree += std::string(R"(<p:sp><p:nvSpPr><p:cNvPr id="4" name="Slide Image Placeholder 3"/><p:cNvSpPr>)"
                        R"(<a:spLocks noGrp="1" noRot="1" noChangeAspect="1"/></p:cNvSpPr><p:nvPr><p:ph type="sldImg" idx="2"/>)"
                        R"(</p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off)") +
            Attr("x", cx / 8) + Attr("y", cy / 10) + "/><a:ext" + Attr("cx", cx * 3 / 4) + Attr("cy", cy * 3 / 10) +
            R"(/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/></p:spPr></p:sp>)"
            R"(<p:sp><p:nvSpPr><p:cNvPr id="5" name="Notes Placeholder 4"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr>)"
            R"(<p:nvPr><p:ph type="body" sz="quarter" idx="3"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off)" +
            Attr("x", cx / 10) + Attr("y", cy * 9 / 20) + "/><a:ext" + Attr("cx", cx * 4 / 5) + Attr("cy", cy * 2 / 5) +
            R"(/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>)"
            R"(<a:p><a:endParaRPr lang="en-US"/></a:p></p:txBody></p:sp>)";
  }
  // The hf element turns slide number and date off and leaves hdr and ftr absent, so HfFlag reads
  // both as shown until WriteMasterHeaderFooter writes a 0.
  return std::string(SV_XML_HEAD) + (notes ? "<p:notesMaster " : "<p:handoutMaster ") + SV_PML_NS +
         R"(><p:cSld><p:bg><p:bgRef idx="1001"><a:schemeClr val="bg1"/></p:bgRef></p:bg><p:spTree>)" SV_EMPTY_TREE + tree +
         "</p:spTree></p:cSld>" SV_CLR_MAP R"(<p:hf sldNum="0" dt="0"/>)" + (notes ? "</p:notesMaster>" : "</p:handoutMaster>");
}

// The package of a presentation that never came from a file: one slide master with one
// blank layout, each with its theme, and the presentation's properties parts.
Package NewPresentationPackage(const powerpoint::Presentation& pres) {
  // The parts are wired through relationships whose generated ids are spliced into the XML, and
  // each part gets a content-type override; the rels and xml extensions get defaults.
  Package pkg;
  pkg.SetDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
  pkg.SetDefault("xml", "application/xml");
  const std::string main = "ppt/presentation.xml";
  // The id AddRelationship hands back is what the sldMasterId entry below refers to; a different
  // id would leave the master unreachable.
  std::string masterRel = pkg.AddRelationship(main, kRelSlideMaster, "slideMasters/slideMaster1.xml");
  pkg.AddRelationship(main, kRelTheme, "theme/theme1.xml");
  pkg.AddRelationship(main, kRelPresProps, "presProps.xml");
  pkg.AddRelationship(main, kRelViewProps, "viewProps.xml");
  pkg.AddRelationship(main, kRelTableStyles, "tableStyles.xml");
  // Both sides are clamped to 72..4032 points: 960 x 540 points gives 12192000 x 6858000 EMU,
  // while a 10-point side becomes 914400.
  long long cx = std::clamp(Emu(pres.SlideMaster().Width()), 914400LL, 51206400LL);
  long long cy = std::clamp(Emu(pres.SlideMaster().Height()), 914400LL, 51206400LL);
  // The slide list starts empty; SavePackage appends an entry for each new slide. The notes size
  // matches the default that new notes masters use.
  pkg.Write(main, std::string(SV_XML_HEAD "<p:presentation " SV_PML_NS R"( saveSubsetFonts="1">)"
                              R"(<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id=")") +
                      masterRel + R"("/></p:sldMasterIdLst><p:sldIdLst/><p:sldSz)" + Attr("cx", cx) + Attr("cy", cy) +
                      R"(/><p:notesSz cx="6858000" cy="9144000"/><p:defaultTextStyle/></p:presentation>)");
  pkg.SetOverride(main, kTypePresentation);
  // The package-level office-document relationship is what LoadPackage follows first to find the
  // main part.
  pkg.AddRelationship("", reltype::kOfficeDocument, main);

  const std::string master = "ppt/slideMasters/slideMaster1.xml", layout = "ppt/slideLayouts/slideLayout1.xml";
  // Master and layout point at each other: the master lists the layout by this id, and the
  // layout's own relationship leads back to the master.
  std::string layoutRel = pkg.AddRelationship(master, kRelSlideLayout, "../slideLayouts/slideLayout1.xml");
  pkg.AddRelationship(master, kRelTheme, "../theme/theme1.xml");
  pkg.Write(master, std::string(SV_XML_HEAD "<p:sldMaster " SV_PML_NS R"(><p:cSld><p:bg><p:bgRef idx="1001">)"
                                R"(<a:schemeClr val="bg1"/></p:bgRef></p:bg><p:spTree>)" SV_EMPTY_TREE
                                "</p:spTree></p:cSld>" SV_CLR_MAP R"(<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id=")") +
                        layoutRel + R"("/></p:sldLayoutIdLst><p:txStyles>)"
                                    R"(<p:titleStyle><a:lvl1pPr><a:defRPr sz="4400"/></a:lvl1pPr></p:titleStyle>)"
                                    R"(<p:bodyStyle><a:lvl1pPr><a:defRPr sz="2800"/></a:lvl1pPr></p:bodyStyle>)"
                                    R"(<p:otherStyle><a:lvl1pPr><a:defRPr sz="1800"/></a:lvl1pPr></p:otherStyle>)"
                                    R"(</p:txStyles></p:sldMaster>)");
  pkg.SetOverride(master, kTypeSlideMaster);
  pkg.AddRelationship(layout, kRelSlideMaster, "../slideMasters/slideMaster1.xml");
  pkg.Write(layout, SV_XML_HEAD "<p:sldLayout " SV_PML_NS R"( type="blank" preserve="1"><p:cSld name="Blank"><p:spTree>)" SV_EMPTY_TREE
                                R"(</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>)");
  pkg.SetOverride(layout, kTypeSlideLayout);
  // One theme serves the slide master and the presentation part; both relationships above target
  // it.
  pkg.Write("ppt/theme/theme1.xml", ThemeXml());
  pkg.SetOverride("ppt/theme/theme1.xml", kTypeTheme);
  pkg.Write("ppt/presProps.xml", SV_XML_HEAD "<p:presentationPr " SV_PML_NS "/>");
  pkg.SetOverride("ppt/presProps.xml", kTypePresProps);
  pkg.Write("ppt/viewProps.xml", SV_XML_HEAD "<p:viewPr " SV_PML_NS R"(><p:gridSpacing cx="76200" cy="76200"/></p:viewPr>)");
  pkg.SetOverride("ppt/viewProps.xml", kTypeViewProps);
  pkg.Write("ppt/tableStyles.xml", SV_XML_HEAD R"(<a:tblStyleLst xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
                                               R"(def="{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}"/>)");
  pkg.SetOverride("ppt/tableStyles.xml", kTypeTableStyles);
  return pkg;
}

// Paragraphs are joined with CR and a:br becomes a vertical tab; runs and fields both contribute
// their a:t text. For example, a paragraph holding r "A", br, r "B" followed by an empty paragraph
// gives "A\vB\r".
Text ShapeText(pugi::xml_node txBody) {
  Text out;
  bool first = true;
  for (auto p : Children(txBody, ns::kA, "p")) {
    if (!first) out += u'\r';
    first = false;
    for (pugi::xml_node c = p.first_child(); c; c = c.next_sibling()) {
      if (Is(c, ns::kA, "r") || Is(c, ns::kA, "fld")) out += Utf8ToText(Child(c, ns::kA, "t").text().get());
      else if (Is(c, ns::kA, "br")) out += u'\v';
    }
  }
  return out;
}

// A missing pPr or algn, or any other value such as "dist", reads as left.
int AlignmentOf(pugi::xml_node p) {
  std::string algn = AttrValue(Child(p, ns::kA, "pPr"), nullptr, "algn");
  if (algn == "ctr") return ui::ppAlignCenter;
  if (algn == "r") return ui::ppAlignRight;
  if (algn == "just") return ui::ppAlignJustify;
  return ui::ppAlignLeft;
}

// The text is set in one piece first, and formatting is then applied paragraph by paragraph over
// 1-based character positions. For paragraphs "Hi" and "abc" the text is "Hi\rabc": the first gets
// Characters(1, 2), then pos becomes 4 and the second gets Characters(4, 3).
void ReadShapeText(pugi::xml_node txBody, powerpoint::Shape& shape) {
  auto range = shape.TextFrame().TextRange();
  range->SetText(ShapeText(txBody));
  // Paragraph alignment and the first run's font, paragraph by paragraph.
  int pos = 1;
  for (auto p : Children(txBody, ns::kA, "p")) {
    int len = 0;
    pugi::xml_node firstRun;
    // len counts characters exactly as ShapeText produced them (run and field text, one per
    // break), so pos stays in step with the text that was set.
    for (pugi::xml_node c = p.first_child(); c; c = c.next_sibling()) {
      if (Is(c, ns::kA, "r") || Is(c, ns::kA, "fld")) {
        if (!firstRun) firstRun = c;
        len += static_cast<int>(Utf8ToText(Child(c, ns::kA, "t").text().get()).size());
      } else if (Is(c, ns::kA, "br")) {
        ++len;
      }
    }
    // An empty paragraph still gets a one-character range at its position, so its alignment is set
    // too.
    auto chars = range->Characters(pos, std::max(len, 1));
    chars->SetParagraphAlignment(AlignmentOf(p));
    // Only the first run's properties are read, and they apply to the whole paragraph; formatting
    // of later runs is lost.
    if (firstRun && len > 0) {
      pugi::xml_node rpr = Child(firstRun, ns::kA, "rPr");
      if (AttrValue(rpr, nullptr, "b") == "1") chars->SetFontBold(ui::msoTrue);
      if (AttrValue(rpr, nullptr, "i") == "1") chars->SetFontItalic(ui::msoTrue);
      std::string u = AttrValue(rpr, nullptr, "u");
      if (!u.empty() && u != "none") chars->SetFontUnderline(ui::msoTrue);
      std::string sz = AttrValue(rpr, nullptr, "sz");
      // sz is in hundredths of a point and goes through NumberIn with 1800 as the fallback; "2400"
      // gives 24 points.
      if (!sz.empty()) chars->SetFontSize(static_cast<float>(NumberIn(sz, 100, 400000, 1800)) / 100.0f);
      if (auto latin = Child(rpr, ns::kA, "latin")) chars->SetFontName(Utf8ToText(AttrValue(latin, nullptr, "typeface")));
      if (auto clr = Child(Child(rpr, ns::kA, "solidFill"), ns::kA, "srgbClr")) {
        chars->SetFontColorRGB(ColorFromHexRgb(AttrValue(clr, nullptr, "val")));
      }
    }
    // The extra 1 steps over the CR that ShapeText put between paragraphs.
    pos += len + 1;
  }
}

// Appends one paragraph's text to p as runs; a vertical tab is a soft line break (a:br).
// addRPr gives each run and break its character properties.
void AppendParagraphText(pugi::xml_node p, const std::string& a, const Text& text,
                         const std::function<void(pugi::xml_node)>& addRPr) {
  // Splits the paragraph text at vertical tabs: "A\v\vB" gives run A, break, break, run B. Each
  // piece passes through XmlValidText, and one that comes out empty adds no run, while its break
  // is still written.
  size_t start = 0;
  for (;;) {
    size_t end = text.find(u'\v', start);
    Text piece = text.substr(start, end == Text::npos ? Text::npos : end - start);
    std::string utf8 = XmlValidText(piece);
    if (!utf8.empty()) {
      pugi::xml_node r = p.append_child(Qualified(a, "r").c_str());
      addRPr(r);
      r.append_child(Qualified(a, "t").c_str()).text().set(utf8.c_str());
    }
    if (end == Text::npos) break;
    // Breaks take the same character properties as the runs, through the same callback.
    addRPr(p.append_child(Qualified(a, "br").c_str()));
    start = end + 1;
  }
}

// Character properties of a run written from the text model.
void AppendRunProperties(pugi::xml_node parent, const std::string& a, const ui::PptCharFormat& format,
                         const char* element = "rPr") {
  pugi::xml_node rpr = parent.append_child(Qualified(a, element).c_str());
  rpr.append_attribute("lang") = "en-US";
  // Font sizes run from 1 to 4000 points in DrawingML.
  float size = std::isfinite(format.size) ? std::clamp(format.size, 1.0f, 4000.0f) : 18.0f;
  rpr.append_attribute("sz") = static_cast<int>(std::lround(size * 100));
  if (format.bold) rpr.append_attribute("b") = "1";
  if (format.italic) rpr.append_attribute("i") = "1";
  if (format.underline) rpr.append_attribute("u") = "sng";
  // Colour and typeface are always written, so every run written from the model carries its full
  // format.
  rpr.append_child(Qualified(a, "solidFill").c_str()).append_child(Qualified(a, "srgbClr").c_str()).append_attribute("val") =
      HexRgbOf(format.colorRGB).c_str();
  rpr.append_child(Qualified(a, "latin").c_str()).append_attribute("typeface") = XmlValidText(format.fontName).c_str();
}

// Writes the shape's text as DrawingML paragraphs into txBody (keeping bodyPr and lstStyle).
void WriteShapeText(pugi::xml_node txBody, const powerpoint::Shape& shape) {
  // The prefix comes from the txBody's own bindings, so new elements use whatever prefix the part
  // declares for DrawingML.
  std::string a = PrefixFor(txBody, ns::kA, "a");
  // Only the a:p children are removed; bodyPr, lstStyle and anything else stay. A missing bodyPr
  // is prepended so it stays first.
  for (auto p : Children(txBody, ns::kA, "p")) txBody.remove_child(p);
  if (!Child(txBody, ns::kA, "bodyPr")) txBody.prepend_child(Qualified(a, "bodyPr").c_str());
  const ui::MemoryTextStory& story = shape.TextFrame().Story();
  auto runs = story.Runs();
  pugi::xml_node p;
  Text text = story.GetText();
  // Runs() gives the runs paragraph by paragraph; a new paragraph starts after each CR.
  size_t consumed = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    const ui::PptRun& run = runs[i];
    // Two runs in the same paragraph, "a" then "b", leave consumed at 1 with text[0] not a CR, so
    // "b" joins the current a:p.
    bool startsParagraph = i == 0 || (consumed > 0 && consumed <= text.size() && text[consumed - 1] == u'\r');
    if (startsParagraph) {
      p = txBody.append_child(Qualified(a, "p").c_str());
      if (run.alignment != ui::ppAlignLeft) {
        const char* v = run.alignment == ui::ppAlignCenter ? "ctr" : run.alignment == ui::ppAlignRight ? "r" : "just";
        p.append_child(Qualified(a, "pPr").c_str()).append_attribute("algn") = v;
      }
      // An empty paragraph keeps its height in the format it was given.
      if (run.text.empty()) AppendRunProperties(p, a, run.format, "endParaRPr");
    }
    AppendParagraphText(p, a, run.text, [&](pugi::xml_node r) { AppendRunProperties(r, a, run.format); });
    consumed += run.text.size();
    if (consumed < text.size() && text[consumed] == u'\r') ++consumed;
  }
  // A story with no runs still gets one empty paragraph, so the txBody never ends without an a:p.
  if (!p) txBody.append_child(Qualified(a, "p").c_str());
}

void WriteGeometry(pugi::xml_node spPr, const powerpoint::Shape& shape) {
  std::string a = PrefixFor(spPr, ns::kA, "a");
  pugi::xml_node xfrm = Child(spPr, ns::kA, "xfrm");
  // xfrm is made the first child of spPr and ext is placed right after off, so both keep their
  // element order.
  if (!xfrm) xfrm = spPr.prepend_child(Qualified(a, "xfrm").c_str());
  pugi::xml_node off = Child(xfrm, ns::kA, "off");
  if (!off) off = xfrm.prepend_child(Qualified(a, "off").c_str());
  pugi::xml_node ext = Child(xfrm, ns::kA, "ext");
  if (!ext) ext = xfrm.insert_child_after(Qualified(a, "ext").c_str(), off);
  // Attributes are removed and appended afresh, so whether they existed or not, each ends up with
  // exactly one value from the shape.
  off.remove_attribute("x");
  off.remove_attribute("y");
  ext.remove_attribute("cx");
  ext.remove_attribute("cy");
  off.append_attribute("x") = Emu(shape.Left());
  off.append_attribute("y") = Emu(shape.Top());
  ext.append_attribute("cx") = Emu(shape.Width());
  ext.append_attribute("cy") = Emu(shape.Height());
}

// Builds a new tags part with the a, r and p prefixes bound at its root; it holds only tags that
// no existing tags part could take.
std::string TagsXml(const std::vector<std::pair<Text, Text>>& tags) {
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  decl.append_attribute("standalone") = "yes";
  auto root = doc.append_child("p:tagLst");
  root.append_attribute("xmlns:a") = ns::kA;
  root.append_attribute("xmlns:r") = ns::kR;
  root.append_attribute("xmlns:p") = ns::kP;
  for (auto& [name, value] : tags) {
    auto t = root.append_child("p:tag");
    t.append_attribute("name") = XmlValidText(name).c_str();
    t.append_attribute("val") = XmlValidText(value).c_str();
  }
  return XmlToString(doc);
}

// Brings a slide's tags parts up to date with its tags: a value the document changed since it
// was read is set in place, a deleted tag is removed, and every other node stays as it was (a
// name written twice keeps both values unless the document set a new one); a part is written
// only when it changed. Answers the tags that no part holds yet.
std::vector<std::pair<Text, Text>> UpdateTagsParts(Package& pkg, const std::vector<std::string>& parts,
                                                   const std::vector<std::pair<Text, Text>>& tags,
                                                   const std::vector<std::pair<Text, Text>>& read) {
  // Looks up a tag's value as read, ignoring case; the first match wins.
  auto readValue = [&read](const Text& name) -> const Text* {
    for (auto& t : read)
      if (os::SameTextIgnoreCase(t.first, name)) return &t.second;
    return nullptr;
  };
  // placed[k] marks current tags matched by some node in some part; those left unmarked get new
  // nodes.
  std::vector<bool> placed(tags.size(), false);
  for (const std::string& part : parts) {
    pugi::xml_document xml;
    ParseXml(xml, pkg.Read(part), part);
    bool changed = false;
    for (auto tag : Children(xml.document_element(), ns::kP, "tag")) {
      Text name = Utf8ToText(AttrValue(tag, nullptr, "name"));
      // Nodes without a name were skipped when reading, so they are left untouched here too.
      if (name.empty()) continue;  // never read as a tag
      size_t k = 0;
      while (k < tags.size() && !os::SameTextIgnoreCase(tags[k].first, name)) ++k;
      // A node whose name no current tag has belongs to a deleted tag and is removed.
      if (k == tags.size()) {
        xml.document_element().remove_child(tag);
        changed = true;
        continue;
      }
      placed[k] = true;
      const Text* was = readValue(name);
      // A node is kept as is when the document left the value as read, or when the node already
      // holds the value. Read A=1 from <tag name="A" val="1"/> and <tag name="a" val="2"/>:
      // Tags::Add made that one tag A=2. Saved unchanged, both nodes keep 1 and 2; once the
      // document sets A to 3, both become 3.
      if ((was && *was == tags[k].second) || Utf8ToText(AttrValue(tag, nullptr, "val")) == tags[k].second) continue;
      std::string value = XmlValidText(tags[k].second);
      if (pugi::xml_attribute val = tag.attribute("val")) val.set_value(value.c_str());
      else tag.append_attribute("val") = value.c_str();
      changed = true;
    }
    // Only parts with a removed or rewritten node are written back; the others keep their bytes.
    if (changed) pkg.Write(part, XmlToString(xml));
  }
  std::vector<std::pair<Text, Text>> rest;
  for (size_t k = 0; k < tags.size(); ++k)
    if (!placed[k]) rest.push_back(tags[k]);
  // Without any tags part the leftovers go back to the caller, which creates a new part for them.
  if (rest.empty() || parts.empty()) return rest;
  // New tags join the first part.
  pugi::xml_document xml;
  ParseXml(xml, pkg.Read(parts.front()), parts.front());
  std::string p = PrefixFor(xml.document_element(), ns::kP, "p");
  for (auto& [name, value] : rest) {
    pugi::xml_node tag = xml.document_element().append_child(Qualified(p, "tag").c_str());
    tag.append_attribute("name") = XmlValidText(name).c_str();
    tag.append_attribute("val") = XmlValidText(value).c_str();
  }
  pkg.Write(parts.front(), XmlToString(xml));
  return {};
}

// The header ("hdr") or footer ("ftr") placeholder shape of a master's shape tree.
pugi::xml_node PlaceholderShape(pugi::xml_node tree, const char* type) {
  // The first p:sp whose placeholder type matches; an empty node when none does, which callers
  // test.
  for (auto sp : Children(tree, ns::kP, "sp")) {
    pugi::xml_node ph = Child(Child(Child(sp, ns::kP, "nvSpPr"), ns::kP, "nvPr"), ns::kP, "ph");
    if (ph && AttrValue(ph, nullptr, "type") == type) return sp;
  }
  return {};
}

bool HfFlag(pugi::xml_node hf, const char* name) {
  std::string v = AttrValue(hf, nullptr, name);
  // Only an explicit "0" or "false" hides; an absent attribute gives the empty string and counts
  // as shown.
  return v != "0" && v != "false";  // the attribute defaults to shown
}

// Copies each placeholder's text and visibility into the master's header and footer, and records
// the same values in seen for comparison on saving.
void ReadMasterHeaderFooter(const Package& pkg, const std::string& part, powerpoint::Master& master,
                            MasterHeaderFooter& seen) {
  seen.part = part;
  pugi::xml_document xml;
  ParseXml(xml, pkg.Read(part), part);
  pugi::xml_node root = xml.document_element();
  pugi::xml_node tree = Child(Child(root, ns::kP, "cSld"), ns::kP, "spTree");
  pugi::xml_node hf = Child(root, ns::kP, "hf");
  auto& hfs = master.HeadersFooters();
  for (bool header : {true, false}) {
    pugi::xml_node sp = PlaceholderShape(tree, header ? "hdr" : "ftr");
    Text text = sp ? ShapeText(Child(sp, ns::kP, "txBody")) : Text();
    // Without its placeholder a header or footer reads as hidden, whatever hf says; with one, hf
    // decides, and a missing hf means shown.
    bool visible = sp && (!hf || HfFlag(hf, header ? "hdr" : "ftr"));
    powerpoint::HeaderFooter& item = header ? hfs.Header() : hfs.Footer();
    item.SetText(text);
    // The value stored below comes from Visible() after this call, so it is the -1 or 0 form that
    // the save compares against.
    item.SetVisible(visible ? -1 : 0);
    (header ? seen.header : seen.footer) = text;
    (header ? seen.headerVisible : seen.footerVisible) = item.Visible();
  }
}

// Replaces a placeholder's paragraphs with the text (a paragraph per CR), keeping the body
// and list properties and the first run's character properties.
void WritePlaceholderText(pugi::xml_node sp, const Text& text) {
  // Fills a placeholder with the given text, one a:p per CR-separated line, reusing the first run
  // properties it finds.
  std::string p = PrefixFor(sp, ns::kP, "p");
  std::string a = PrefixFor(sp, ns::kA, "a");
  pugi::xml_node tx = Child(sp, ns::kP, "txBody");
  // A missing txBody is created before any extLst, since extLst stays last, and gets the bodyPr it
  // needs.
  if (!tx) {
    pugi::xml_node extLst = Child(sp, ns::kP, "extLst");
    tx = extLst ? sp.insert_child_before(Qualified(p, "txBody").c_str(), extLst) : sp.append_child(Qualified(p, "txBody").c_str());
    tx.append_child(Qualified(a, "bodyPr").c_str());
  }
  // The first rPr is copied into a separate document because the paragraphs that hold it are
  // removed in the same loop.
  pugi::xml_document keep;
  pugi::xml_node rPr;
  for (auto para : Children(tx, ns::kA, "p")) {
    for (auto r : Children(para, ns::kA, "r"))
      if (auto pr = Child(r, ns::kA, "rPr"); pr && !rPr) rPr = keep.append_copy(pr);
    tx.remove_child(para);
  }
  size_t start = 0;
  // The do-while writes at least one paragraph: "A\rB" gives two, and empty text gives one that
  // holds only endParaRPr.
  do {
    size_t end = text.find(u'\r', start);
    Text line = text.substr(start, end == Text::npos ? Text::npos : end - start);
    pugi::xml_node para = tx.append_child(Qualified(a, "p").c_str());
    AppendParagraphText(para, a, line, [&](pugi::xml_node r) {
      if (rPr) r.append_copy(rPr);
      else r.append_child(Qualified(a, "rPr").c_str()).append_attribute("lang") = "en-US";
    });
    // A paragraph without runs gets an end-paragraph element, so it is not left empty.
    if (!para.first_child()) para.append_child(Qualified(a, "endParaRPr").c_str()).append_attribute("lang") = "en-US";
    start = end == Text::npos ? Text::npos : end + 1;
  } while (start != Text::npos);
}

// Writes a notes or handout master's header and footer. A master that was read is updated
// only where they changed; a presentation without such a master gets one when there is a
// header or footer text to keep (the answer is then true: the presentation part changed).
bool WriteMasterHeaderFooter(Package& pkg, bool strict, const std::string& main, pugi::xml_node presRoot,
                             const powerpoint::Master& master, const MasterHeaderFooter& seen, bool notes) {
  // Takes the master read when there was one; otherwise creates a master, its theme and its list
  // entry in the main part.
  const auto& hfs = master.HeadersFooters();
  std::string part = seen.part;
  if (!part.empty()) {
    // Text and visibility unchanged on both items: nothing is written and the main part is
    // untouched.
    if (seen.header == hfs.Header().Text() && seen.footer == hfs.Footer().Text() &&
        seen.headerVisible == hfs.Header().Visible() && seen.footerVisible == hfs.Footer().Visible())
      return false;
  } else {
    // No master and no text to keep: nothing is created, even when a visibility flag was changed.
    if (hfs.Header().Text().empty() && hfs.Footer().Text().empty()) return false;
    const char* folder = notes ? "ppt/notesMasters/notesMaster" : "ppt/handoutMasters/handoutMaster";
    // The first free name is used: with notesMaster1.xml present, the new part is
    // notesMaster2.xml. Themes are numbered separately in the same way.
    int n = 1;
    do part = folder + std::to_string(n++) + ".xml";
    while (pkg.Has(part));
    std::string theme;
    n = 1;
    do theme = "ppt/theme/theme" + std::to_string(n++) + ".xml";
    while (pkg.Has(theme));
    long long cx = 6858000, cy = 9144000;
    // notesSz is used only when both sides lie within 72..4032 points; otherwise the 6858000 x
    // 9144000 default stays.
    if (auto sz = Child(presRoot, ns::kP, "notesSz")) {
      long long x = std::atoll(AttrValue(sz, nullptr, "cx").c_str()), y = std::atoll(AttrValue(sz, nullptr, "cy").c_str());
      if (x >= 914400 && x <= 51206400 && y >= 914400 && y <= 51206400) cx = x, cy = y;
    }
    WriteNewPart(pkg, strict, part, NewNotesOrHandoutMasterXml(notes, cx, cy));
    pkg.SetOverride(part, notes ? kTypeNotesMaster : kTypeHandoutMaster);
    WriteNewPart(pkg, strict, theme, ThemeXml());
    pkg.SetOverride(theme, kTypeTheme);
    // Targets starting with "/" are absolute part names, so they resolve the same from any part.
    pkg.AddRelationship(part, kRelTheme, "/" + theme);
    std::string id = pkg.AddRelationship(main, notes ? kRelNotesMaster : kRelHandoutMaster, "/" + part);
    // The master lists go between the slide master list and the slide list.
    std::string p = PrefixFor(presRoot, ns::kP, "p");
    std::string r = PrefixFor(presRoot, ns::kR, "r");
    const char* listName = notes ? "notesMasterIdLst" : "handoutMasterIdLst";
    // The handout list goes after the notes list when there is one; with no slide master list
    // either, the new list becomes the first child.
    pugi::xml_node after = Child(presRoot, ns::kP, "sldMasterIdLst");
    if (!notes)
      if (auto n2 = Child(presRoot, ns::kP, "notesMasterIdLst")) after = n2;
    // An existing list of that name is replaced by one holding only the new entry.
    pugi::xml_node old = Child(presRoot, ns::kP, listName);
    if (old) presRoot.remove_child(old);
    pugi::xml_node list = after ? presRoot.insert_child_after(Qualified(p, listName).c_str(), after)
                                : presRoot.prepend_child(Qualified(p, listName).c_str());
    list.append_child(Qualified(p, notes ? "notesMasterId" : "handoutMasterId").c_str())
        .append_attribute(Qualified(r, "id").c_str()) = id.c_str();
  }
  // A new master also runs the steps below; its seen.part is empty, so no step is skipped as
  // unchanged.
  pugi::xml_document xml;
  ParseXml(xml, pkg.Read(part), part);
  pugi::xml_node root = xml.document_element();
  std::string p = PrefixFor(root, ns::kP, "p");
  pugi::xml_node cSld = Child(root, ns::kP, "cSld");
  pugi::xml_node tree = Child(cSld, ns::kP, "spTree");
  if (!tree) throw PlatformError("The " + std::string(notes ? "notes" : "handout") + " master has no shape tree");
  long long cx = 6858000, cy = 9144000;
  if (auto sz = Child(presRoot, ns::kP, "notesSz")) {
    long long x = std::atoll(AttrValue(sz, nullptr, "cx").c_str()), y = std::atoll(AttrValue(sz, nullptr, "cy").c_str());
    if (x >= 914400 && x <= 51206400 && y >= 914400 && y <= 51206400) cx = x, cy = y;
  }
  for (bool header : {true, false}) {
    const powerpoint::HeaderFooter& item = header ? hfs.Header() : hfs.Footer();
    pugi::xml_node sp = PlaceholderShape(tree, header ? "hdr" : "ftr");
    // On a master that was read, an unchanged text leaves its placeholder alone; a new master
    // always gets its text written.
    if (sp && !seen.part.empty() && item.Text() == (header ? seen.header : seen.footer)) continue;
    if (!sp) {
      // A missing placeholder is added only when there is text or the item is shown.
      if (item.Text().empty() && !item.Visible()) continue;
      // The new placeholder takes the highest cNvPr id in the tree plus one: ids 1, 2 and 3 give
      // 4.
      int maxId = 1;
      for (auto node : Descendants(tree, ns::kP, "cNvPr"))
        maxId = std::max(maxId, static_cast<int>(NumberIn(AttrValue(node, nullptr, "id"), 0, 1 << 30, 0)));
      long long w = cx * 43 / 100, h = cy / 20;
      pugi::xml_document frag;
      // The placeholder is parsed inside a wrapper element that binds the prefixes, and its first
      // child is copied into the tree.
      ParseXml(frag,
               std::string("<f " SV_PML_NS ">") +
                   PlaceholderXml(maxId + 1, header ? "hdr" : "ftr", header ? "Header Placeholder" : "Footer Placeholder", 0,
                                  header ? 0 : cy - h, w, h, "l") +
                   "</f>",
               part);
      pugi::xml_node extLst = Child(tree, ns::kP, "extLst");
      // It goes before the tree's extLst, so extLst stays last.
      sp = extLst ? tree.insert_copy_before(frag.document_element().first_child(), extLst)
                  : tree.append_copy(frag.document_element().first_child());
      // The copy carries its own bindings, whatever prefixes the master uses.
      sp.append_attribute("xmlns:p") = strict ? StrictNamespace(ns::kP).c_str() : ns::kP;
      sp.append_attribute("xmlns:a") = strict ? StrictNamespace(ns::kA).c_str() : ns::kA;
    }
    // WritePlaceholderText makes the placeholder hold exactly the current text, keeping its first
    // run's properties.
    WritePlaceholderText(sp, item.Text());
  }
  // The visibility flags, only where they changed (an absent flag means shown).
  for (bool header : {true, false}) {
    const char* name = header ? "hdr" : "ftr";
    bool visible = (header ? hfs.Header() : hfs.Footer()).Visible() != 0;
    // On a master that was read, an unchanged flag is left as it is.
    if (!seen.part.empty() && visible == ((header ? seen.headerVisible : seen.footerVisible) != 0)) continue;
    pugi::xml_node hf = Child(root, ns::kP, "hf");
    // With no hf element every item counts as shown, so a shown item needs nothing written.
    if (!hf && visible) continue;
    if (!hf) {
      pugi::xml_node clrMap = Child(root, ns::kP, "clrMap");
      // A new hf goes right after clrMap, or last when there is no clrMap.
      hf = clrMap ? root.insert_child_after(Qualified(p, "hf").c_str(), clrMap) : root.append_child(Qualified(p, "hf").c_str());
    }
    // An existing flag is set to 1 or 0; a missing one is added only to hide, since absent already
    // means shown.
    if (pugi::xml_attribute flag = hf.attribute(name)) flag.set_value(visible ? "1" : "0");
    else if (!visible) hf.append_attribute(name) = "0";
  }
  pkg.Write(part, XmlToString(xml));
  // A new master means the main part gained a relationship list entry, which the caller must
  // write.
  return seen.part.empty();  // a new master joined the presentation's lists
}

}  // namespace

namespace {
// Reads a slide's shapes (their text on first use) and tags from its part.
void ReadSlide(const std::shared_ptr<PresentationState>& state, const std::string& part, powerpoint::Slide& slide) {
  // Runs as a slide's pending fill. It adds one text box per p:sp, records each shape's place,
  // name and geometry, defers the text, and then reads the tags.
  const Package& pkg = state->pkg;
  // The document is held by a shared_ptr because each deferred text fill keeps nodes into it; the
  // captured pointer keeps it alive until the last fill runs.
  auto sx = std::make_shared<pugi::xml_document>();
  ParseXml(*sx, pkg.Read(part), part);
  pugi::xml_node cSld = Child(sx->document_element(), ns::kP, "cSld");
  auto spNodes = Children(Child(cSld, ns::kP, "spTree"), ns::kP, "sp");
  state->shapesRead[&slide] = spNodes.size();
  for (size_t spIndex = 0; spIndex < spNodes.size(); ++spIndex) {
    pugi::xml_node sp = spNodes[spIndex];
    pugi::xml_node cNvPr = Child(Child(sp, ns::kP, "nvSpPr"), ns::kP, "cNvPr");
    pugi::xml_node xfrm = Child(Child(sp, ns::kP, "spPr"), ns::kA, "xfrm");
    // Converts an EMU attribute to points, clamped to ±1e5; a missing or non-numeric value reads
    // as 0 and a non-finite one becomes 0. x="914400" gives 72.
    auto num = [](pugi::xml_node n, const char* a) {
      double v = std::atof(AttrValue(n, nullptr, a).c_str()) / kEmuPerPoint;
      return static_cast<float>(std::isfinite(v) ? std::clamp(v, -1e5, 1e5) : 0);
    };
    pugi::xml_node off = Child(xfrm, ns::kA, "off"), ext = Child(xfrm, ns::kA, "ext");
    // Every p:sp becomes a horizontal text box, whatever it was; negative sizes become 0.
    powerpoint::Shape& shape =
        slide.Shapes().AddTextbox(1, num(off, "x"), num(off, "y"), std::max(0.0f, num(ext, "cx")), std::max(0.0f, num(ext, "cy")));
    std::string name = AttrValue(cNvPr, nullptr, "name");
    // An unnamed shape keeps the name AddTextbox gave it.
    if (!name.empty()) shape.SetName(Utf8ToText(name));
    // The snapshot is taken after the rename, so an untouched shape compares equal on saving.
    state->shapes[&shape] = ShapeSeen{spIndex, shape.Name(), shape.Left(), shape.Top(), shape.Width(), shape.Height(), {}};
    // The text is built from the slide's XML when it is first used.
    if (auto tx = Child(sp, ns::kP, "txBody")) {
      powerpoint::Shape* target = &shape;
      // The deferred fill reads the text into the shape, then records the runs it produced, so
      // text that was read but not edited does not count as changed.
      shape.TextFrame().Story().SetPendingFill([sx, tx, target, state] {
        ReadShapeText(tx, *target);
        state->shapes[target].runs = target->TextFrame().Story().Runs();
      });
    }
  }
  // Slide tags.
  std::map<std::string, std::string> slideRels;
  for (auto& r : pkg.Relationships(part)) slideRels[r.id] = Package::ResolveTarget(part, r.target);
  for (auto tags : Children(Child(cSld, ns::kP, "custDataLst"), ns::kP, "tags")) {
    auto t = slideRels.find(AttrValue(tags, ns::kR, "id"));
    // A tags reference whose relationship or part is missing is skipped.
    if (t == slideRels.end() || !pkg.Has(t->second)) continue;
    pugi::xml_document tx;
    ParseXml(tx, pkg.Read(t->second), t->second);
    for (auto tag : Children(tx.document_element(), ns::kP, "tag")) {
      std::string name = AttrValue(tag, nullptr, "name");
      // Tags::Add replaces a tag of the same name ignoring case, so duplicate names collapse into
      // one tag holding the last value read.
      if (!name.empty()) slide.Tags().Add(Utf8ToText(name), Utf8ToText(AttrValue(tag, nullptr, "val")));
    }
  }
  state->tagsRead[&slide] = slide.AllTags();
}

}  // namespace

// Fails unless a main part with a presentation content type is found. Slides are appended without
// an event, and their content is read on first use through pending fills. The state is attached
// last.
void PresentationFormat::LoadPackage(const Package& pkg, powerpoint::Presentation& pres) {
  auto state = std::make_shared<PresentationState>();
  state->pkg = pkg;
  // The office-document relationship comes first; ppt/presentation.xml is used only when that
  // relationship is absent.
  std::string main = pkg.TargetOf("", reltype::kOfficeDocument);
  if (main.empty() && pkg.Has("ppt/presentation.xml")) main = "ppt/presentation.xml";
  if (main.empty() || !pkg.Has(main) || !IsMainContentType(OfficeApp::PowerPoint, pkg.ContentTypeOf(main)))
    throw PlatformError("The package is not a PowerPoint presentation");
  state->mainPart = main;
  pugi::xml_document xml;
  ParseXml(xml, pkg.Read(main), main);
  pugi::xml_node root = xml.document_element();
  // The size is taken only when both sides lie between 1 and 100000 points: cx 12192000 gives 960;
  // otherwise the master keeps its size.
  if (auto sz = Child(root, ns::kP, "sldSz")) {
    double cx = std::atof(AttrValue(sz, nullptr, "cx").c_str()) / kEmuPerPoint;
    double cy = std::atof(AttrValue(sz, nullptr, "cy").c_str()) / kEmuPerPoint;
    if (cx >= 1 && cx < 1e5 && cy >= 1 && cy < 1e5) {
      pres.SlideMaster().SetWidth(static_cast<float>(cx));
      pres.SlideMaster().SetHeight(static_cast<float>(cy));
    }
  }
  std::map<std::string, Relationship> rels;
  for (auto& r : pkg.Relationships(main)) rels[r.id] = r;
  for (auto sldId : Children(Child(root, ns::kP, "sldIdLst"), ns::kP, "sldId")) {
    auto it = rels.find(AttrValue(sldId, ns::kR, "id"));
    // Entries whose relationship is unknown, external, or points at a missing part add no slide.
    if (it == rels.end() || it->second.external) continue;
    std::string part = Package::ResolveTarget(main, it->second.target);
    if (!pkg.Has(part)) continue;
    // The sldId attribute becomes the slide's SlideID, passed through NumberIn with the bounds
    // shown.
    powerpoint::Slide& slide = pres.AppendSlide(static_cast<int>(NumberIn(AttrValue(sldId, nullptr, "id"), 256, 1 << 30, 0)));
    state->slideParts[&slide] = part;
    // The slide's shapes and tags are read from its part when the slide is first used.
    slide.SetPendingFill([state, part](powerpoint::Slide& filled) { ReadSlide(state, part, filled); });
  }
  // The size is recorded after the sldSz step, so an untouched size is never rewritten on saving.
  state->masterWidth = pres.SlideMaster().Width();
  state->masterHeight = pres.SlideMaster().Height();
  // The notes and handout masters' headers and footers.
  for (bool notes : {true, false}) {
    pugi::xml_node list = Child(root, ns::kP, notes ? "notesMasterIdLst" : "handoutMasterIdLst");
    pugi::xml_node entry = Child(list, ns::kP, notes ? "notesMasterId" : "handoutMasterId");
    // Without a list entry the master is skipped, and its seen.part stays empty, so saving treats
    // it as absent.
    auto it = rels.find(AttrValue(entry, ns::kR, "id"));
    if (!entry || it == rels.end() || it->second.external) continue;
    std::string part = Package::ResolveTarget(main, it->second.target);
    if (pkg.Has(part))
      ReadMasterHeaderFooter(pkg, part, notes ? pres.NotesMaster() : pres.HandoutMaster(), notes ? state->notes : state->handout);
  }
  LoadDocProps(pkg, pres.BuiltInDocumentProperties(), pres.CustomDocumentProperties());
  // Set only after everything was read; a failure above leaves the presentation's earlier format
  // state in place.
  pres.formatState = state;
}

Package PresentationFormat::SavePackage(const powerpoint::Presentation& pres) {
  // Without a state the presentation is saved as new: no slide has a known part, so every slide is
  // written as a new part.
  auto state = std::dynamic_pointer_cast<PresentationState>(pres.formatState);
  if (!state) {
    // Never read from a file: a new package with no slide of its own.
    state = std::make_shared<PresentationState>();
    state->pkg = NewPresentationPackage(pres);
    state->mainPart = "ppt/presentation.xml";
    state->masterWidth = pres.SlideMaster().Width();
    state->masterHeight = pres.SlideMaster().Height();
  }
  // Slides not used since they were opened are read now: what is written is compared with them.
  for (auto& slide : pres.AllSlides()) slide->AllShapes();
  // Only what the document changed is written: every other part keeps its bytes, and inside a
  // part that changes every other node stays as it was read.
  Package pkg = state->pkg;
  const std::string& main = state->mainPart;
  const bool strict = pkg.IsStrict();
  pugi::xml_document xml;
  ParseXml(xml, pkg.Read(main), main);
  pugi::xml_node root = xml.document_element();
  bool mainChanged = false;
  std::string p = PrefixFor(root, ns::kP, "p");
  std::string r = PrefixFor(root, ns::kR, "r");
  pugi::xml_node sz = Child(root, ns::kP, "sldSz");
  // sldSz is rewritten only when the size changed since loading; a package without sldSz gets
  // none.
  if (sz && (pres.SlideMaster().Width() != state->masterWidth || pres.SlideMaster().Height() != state->masterHeight)) {
    sz.attribute("cx").set_value(Emu(pres.SlideMaster().Width()));
    sz.attribute("cy").set_value(Emu(pres.SlideMaster().Height()));
    mainChanged = true;
  }
  // The slide list in the presentation's order; slides that were deleted leave it.
  std::map<std::string, std::string> idOfPart;
  // Maps each resolved target of the main part's relationships to its id, for finding a known
  // slide's list entry.
  for (auto& rel : pkg.Relationships(main)) idOfPart[Package::ResolveTarget(main, rel.target)] = rel.id;
  std::vector<std::string> listed;  // r:id of each entry, as read
  for (auto e : Children(Child(root, ns::kP, "sldIdLst"), ns::kP, "sldId")) listed.push_back(AttrValue(e, ns::kR, "id"));
  std::vector<std::string> wanted;
  bool newSlides = false;
  for (auto& slidePtr : pres.AllSlides()) {
    auto known = state->slideParts.find(slidePtr.get());
    if (known == state->slideParts.end()) newSlides = true;
    else wanted.push_back(idOfPart[known->second]);
  }
  pugi::xml_node list = Child(root, ns::kP, "sldIdLst");
  // The list is rebuilt when a slide is new or the known slides' relationship ids differ from the
  // list as read, in order or in number.
  if (newSlides || wanted != listed) {
    mainChanged = true;
    if (!list) {
      // A presentation without slides may leave the list out; it follows the master lists.
      pugi::xml_node after;
      for (const char* name : {"sldMasterIdLst", "notesMasterIdLst", "handoutMasterIdLst"})
        if (auto n = Child(root, ns::kP, name)) after = n;
      list = after ? root.insert_child_after(Qualified(p, "sldIdLst").c_str(), after)
                   : root.prepend_child(Qualified(p, "sldIdLst").c_str());
    }
  }
  std::map<std::string, pugi::xml_node> entryOfRel;
  pugi::xml_document keep;
  // Whenever the main part changes, the entries are copied into keep before the list is emptied,
  // then put back in the presentation's order; otherwise entryOfRel stays empty and the list is
  // left as read.
  if (mainChanged && list) {
    for (auto e : Children(list, ns::kP, "sldId")) entryOfRel[AttrValue(e, ns::kR, "id")] = keep.append_copy(e);
    while (list.first_child()) list.remove_child(list.first_child());
  }
  // A layout for new slides: the one the first slide read uses, else the first slide master's first.
  std::string layout;
  // The layout of the first known slide that has one; failing that, the first layout of the main
  // part's slide master.
  for (auto& slidePtr : pres.AllSlides()) {
    auto known = state->slideParts.find(slidePtr.get());
    if (known != state->slideParts.end()) layout = pkg.TargetOf(known->second, kRelSlideLayout);
    if (!layout.empty()) break;
  }
  if (layout.empty()) {
    std::string master = pkg.TargetOf(main, kRelSlideMaster);
    if (!master.empty()) layout = pkg.TargetOf(master, kRelSlideLayout);
  }
  // Counters run across all slides, so one save never reuses a name: with slide1 to slide3
  // present, new slides become slide4, slide5 and so on.
  int counter = 1, tagCounter = 1;
  std::set<const powerpoint::Slide*> kept;
  // New slides' and tags parts' content types and the presentation's new relationships are
  // gathered and written once, after the last slide.
  PackageAdditions additions(pkg, main);
  for (auto& slidePtr : pres.AllSlides()) {
    const powerpoint::Slide& slide = *slidePtr;
    kept.insert(&slide);
    std::string part;
    auto known = state->slideParts.find(&slide);
    const bool isKnown = known != state->slideParts.end();
    if (isKnown) {
      part = known->second;
      // A known slide gets its original entry back, with its id and any extra attributes.
      auto e = entryOfRel.find(idOfPart[part]);
      if (e != entryOfRel.end()) list.append_copy(e->second);
    } else {
      // A new slide needs a layout; with none, the save fails before anything is written to disk.
      if (layout.empty()) throw PlatformError("The presentation has no slide layout for a new slide");
      do part = "ppt/slides/slide" + std::to_string(counter++) + ".xml";
      while (pkg.Has(part));
      WriteNewPart(pkg, strict, part, std::string(SV_XML_HEAD "<p:sld " SV_PML_NS R"(><p:cSld><p:spTree>)"
                                  R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)"
                                  R"(</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>)"));
      additions.SetOverride(part, kTypeSlide);
      // The new slide's layout relationship is added at once, while its content type and its place
      // in the main part's relationships wait in additions.
      pkg.AddRelationship(part, kRelSlideLayout, "/" + layout);
      std::string id = additions.AddRelationship(kRelSlide, "/" + part);
      pugi::xml_node e = list.append_child(Qualified(p, "sldId").c_str());
      e.append_attribute("id") = slide.SlideID();
      e.append_attribute(Qualified(r, "id").c_str()) = id.c_str();
    }
    // What changed on the slide: shapes read (by their place in the shape tree), new shapes, tags.
    std::vector<const powerpoint::Shape*> atIndex(isKnown ? state->shapesRead[&slide] : 0, nullptr);
    // Shapes not read from this slide's part go here and are appended after the existing ones.
    std::vector<const powerpoint::Shape*> added;
    bool shapesChanged = false;
    for (auto& shape : slide.AllShapes()) {
      auto seen = state->shapes.find(shape.get());
      // No snapshot, or an index beyond the count read, means the shape was added after loading.
      if (seen == state->shapes.end() || seen->second.spIndex >= atIndex.size()) {
        added.push_back(shape.get());
        continue;
      }
      atIndex[seen->second.spIndex] = shape.get();
      const ShapeSeen& was = seen->second;
      if (shape->Name() != was.name || shape->Left() != was.left || shape->Top() != was.top ||
          shape->Width() != was.width || shape->Height() != was.height || shape->TextFrame().Story().Runs() != was.runs)
        shapesChanged = true;
    }
    // A slot left empty belongs to a shape the document deleted, and its node will be removed.
    for (auto* s : atIndex) shapesChanged = shapesChanged || s == nullptr;  // deleted
    shapesChanged = shapesChanged || !added.empty();
    const auto& tagsRead = state->tagsRead[&slide];
    const bool tagsChanged = slide.AllTags() != tagsRead;
    // Nothing changed on the slide: its part keeps its bytes.
    if (!shapesChanged && !tagsChanged) continue;

    pugi::xml_document sx;
    ParseXml(sx, pkg.Read(part), part);
    bool slideChanged = false;
    pugi::xml_node sroot = sx.document_element();
    pugi::xml_node cSld = Child(sroot, ns::kP, "cSld");
    pugi::xml_node tree = Child(cSld, ns::kP, "spTree");
    if (!tree) throw PlatformError("The slide " + part + " has no shape tree");
    if (shapesChanged) {
      slideChanged = true;
      std::string sp = PrefixFor(sroot, ns::kP, "p");
      std::string sa = PrefixFor(sroot, ns::kA, "a");
      auto spNodes = Children(tree, ns::kP, "sp");
      // The node list was collected before any removal, so removing a deleted shape's node does
      // not shift the indexes that follow.
      for (size_t i = 0; i < spNodes.size() && i < atIndex.size(); ++i) {
        pugi::xml_node spNode = spNodes[i];
        const powerpoint::Shape* shape = atIndex[i];
        if (!shape) {
          tree.remove_child(spNode);  // deleted
          continue;
        }
        const ShapeSeen& was = state->shapes.at(shape);
        // Only the changed aspects are written; everything else in the node stays as read.
        if (shape->Name() != was.name) {
          pugi::xml_node cNvPr = Child(Child(spNode, ns::kP, "nvSpPr"), ns::kP, "cNvPr");
          std::string name = XmlValidText(shape->Name());
          if (pugi::xml_attribute a = cNvPr.attribute("name")) a.set_value(name.c_str());
          else if (cNvPr) cNvPr.append_attribute("name") = name.c_str();
        }
        if (shape->Left() != was.left || shape->Top() != was.top || shape->Width() != was.width ||
            shape->Height() != was.height) {
          pugi::xml_node spPr = Child(spNode, ns::kP, "spPr");
          if (spPr) WriteGeometry(spPr, *shape);
        }
        if (shape->TextFrame().Story().Runs() != was.runs) {
          pugi::xml_node tx = Child(spNode, ns::kP, "txBody");
          if (!tx) {
            pugi::xml_node extLst = Child(spNode, ns::kP, "extLst");
            tx = extLst ? spNode.insert_child_before(Qualified(sp, "txBody").c_str(), extLst)
                        : spNode.append_child(Qualified(sp, "txBody").c_str());
          }
          WriteShapeText(tx, *shape);
        }
      }
      // New shapes take ids above the highest in the tree: with ids up to 7, the first added shape
      // gets 8.
      int maxId = 1;
      for (auto node : Descendants(tree, ns::kP, "cNvPr"))
        maxId = std::max(maxId, static_cast<int>(NumberIn(AttrValue(node, nullptr, "id"), 0, 1 << 30, 0)));
      pugi::xml_node treeExt = Child(tree, ns::kP, "extLst");  // stays last
      for (const powerpoint::Shape* shape : added) {
        pugi::xml_node n = treeExt ? tree.insert_child_before(Qualified(sp, "sp").c_str(), treeExt)
                                   : tree.append_child(Qualified(sp, "sp").c_str());
        pugi::xml_node nv = n.append_child(Qualified(sp, "nvSpPr").c_str());
        pugi::xml_node c = nv.append_child(Qualified(sp, "cNvPr").c_str());
        c.append_attribute("id") = ++maxId;
        c.append_attribute("name") = XmlValidText(shape->Name()).c_str();
        // New shapes are marked as text boxes, drawn as unfilled rectangles with square wrapping.
        nv.append_child(Qualified(sp, "cNvSpPr").c_str()).append_attribute("txBox") = "1";
        nv.append_child(Qualified(sp, "nvPr").c_str());
        pugi::xml_node spPr = n.append_child(Qualified(sp, "spPr").c_str());
        WriteGeometry(spPr, *shape);
        pugi::xml_node geom = spPr.append_child(Qualified(sa, "prstGeom").c_str());
        geom.append_attribute("prst") = "rect";
        geom.append_child(Qualified(sa, "avLst").c_str());
        spPr.append_child(Qualified(sa, "noFill").c_str());
        pugi::xml_node tx = n.append_child(Qualified(sp, "txBody").c_str());
        pugi::xml_node body = tx.append_child(Qualified(sa, "bodyPr").c_str());
        body.append_attribute("wrap") = "square";
        body.append_attribute("rtlCol") = "0";
        tx.append_child(Qualified(sa, "lstStyle").c_str());
        WriteShapeText(tx, *shape);
      }
    }
    if (tagsChanged) {
      // Values change in the slide's tags parts where they are; new tags join the first part.
      std::map<std::string, std::string> slideRels;
      for (auto& rel : pkg.Relationships(part)) slideRels[rel.id] = Package::ResolveTarget(part, rel.target);
      pugi::xml_node custData = Child(cSld, ns::kP, "custDataLst");
      std::vector<std::string> tagParts;
      for (auto t : Children(custData, ns::kP, "tags")) {
        auto it = slideRels.find(AttrValue(t, ns::kR, "id"));
        if (it != slideRels.end() && pkg.Has(it->second) &&
            std::find(tagParts.begin(), tagParts.end(), it->second) == tagParts.end())
          tagParts.push_back(it->second);
      }
      // UpdateTagsParts rewrites the slide's tags parts in place; what it returns are tags no part
      // could take.
      auto rest = UpdateTagsParts(pkg, tagParts, slide.AllTags(), tagsRead);
      if (!rest.empty()) {
        std::string tagsPart;
        // The tags part gets the first free ppt/tags/tag<n>.xml name.
        do tagsPart = "ppt/tags/tag" + std::to_string(tagCounter++) + ".xml";
        while (pkg.Has(tagsPart));
        WriteNewPart(pkg, strict, tagsPart, TagsXml(rest));
        additions.SetOverride(tagsPart, kTypeTags);
        std::string id = pkg.AddRelationship(part, kRelTags, "/" + tagsPart);
        std::string sp = PrefixFor(sroot, ns::kP, "p");
        std::string sr = PrefixFor(sroot, ns::kR, "r");
        // A new custDataLst goes right after the shape tree.
        if (!custData) custData = cSld.insert_child_after(Qualified(sp, "custDataLst").c_str(), tree);
        // The list holds one tags reference, after the customer data: one whose part is
        // missing is pointed at the new part.
        pugi::xml_node ref = Child(custData, ns::kP, "tags");
        if (!ref) ref = custData.append_child(Qualified(sp, "tags").c_str());
        // The first tags reference is pointed at the new part; when none exists, one is created.
        if (pugi::xml_attribute was = ooxml::Attr(ref, ns::kR, "id")) was.set_value(id.c_str());
        else ref.append_attribute(Qualified(sr, "id").c_str()) = id.c_str();
        slideChanged = true;
      }
    }
    if (slideChanged) pkg.Write(part, XmlToString(sx));
  }
  // The content types and main-part relationships gathered for new slides and tags parts are
  // written here, once, after the last slide.
  additions.Flush();
  // A deleted slide leaves the presentation's relationships too (its part stays, unused).
  for (auto& [slide, part] : state->slideParts) {
    auto id = idOfPart.find(part);
    // Slides read but no longer in the presentation lose their relationship from the main part;
    // their parts stay in the package.
    if (!kept.count(slide) && id != idOfPart.end()) pkg.RemoveRelationship(main, id->second);
  }
  // The call sits on the left of ||, so it runs even when mainChanged is already true.
  mainChanged = WriteMasterHeaderFooter(pkg, strict, main, root, pres.NotesMaster(), state->notes, true) || mainChanged;
  mainChanged = WriteMasterHeaderFooter(pkg, strict, main, root, pres.HandoutMaster(), state->handout, false) || mainChanged;
  // The main part is written only when the size, slide list or master lists changed.
  if (mainChanged) pkg.Write(main, XmlToString(xml));
  SaveDocProps(pkg, pres.BuiltInDocumentProperties(), pres.CustomDocumentProperties());
  return pkg;
}

void PresentationFormat::Load(const Text& path, powerpoint::Presentation& pres) {
  // Reads the whole file into a package and loads it; a file that cannot be read fails here.
  LoadPackage(Package::FromFile(path), pres);
}

// Builds the package from the presentation and writes it to path.
void PresentationFormat::Save(const powerpoint::Presentation& pres, const Text& path) { SavePackage(pres).Save(path); }

#undef SV_XML_HEAD
#undef SV_PML_NS
#undef SV_EMPTY_TREE
#undef SV_CLR_MAP

}  // namespace office::ooxml
