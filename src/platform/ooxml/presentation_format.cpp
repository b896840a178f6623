// .pptx for the PowerPoint host.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "platform/ooxml/doc_props.h"
#include "platform/ooxml/office_formats.h"
#include "platform/ooxml/xml.h"
#include "platform/platform_error.h"

namespace platform::ooxml {
namespace {

// Relationship types and content types used when new slides and tags parts are added during save.
constexpr const char* kRelSlide = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
constexpr const char* kRelSlideLayout = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
constexpr const char* kRelTags = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/tags";
constexpr const char* kTypeSlide = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
constexpr const char* kTypeTags = "application/vnd.openxmlformats-officedocument.presentationml.tags+xml";
// DrawingML coordinates are in EMU, at 12700 per point; for example, a 720-point slide width is
// stored as 9144000.
constexpr double kEmuPerPoint = 12700.0;

// Attached to the presentation by LoadPackage and read back by SavePackage. It holds a copy of the
// source package and the part path of each loaded slide. It also keeps the cNvPr id of each loaded
// shape, keyed by object address, so that save can match XML shapes to live ones.
class PresentationState : public powerpoint::FormatState {
 public:
  Package pkg;
  std::string mainPart;
  std::map<const powerpoint::Slide*, std::string> slideParts;
  std::map<const powerpoint::Shape*, int> shapeIds;  // cNvPr id in the slide part
};

// Rounds to the nearest EMU; for example, 10.5 pt becomes 133350.
long long Emu(double points) { return std::llround(points * kEmuPerPoint); }

// Joins paragraphs with CR and turns a:br into VT; the text of runs and fields is concatenated,
// and any other child, such as endParaRPr, adds nothing.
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

// Alignment attributes other than ctr, r and just, including a missing one, read as left.
int AlignmentOf(pugi::xml_node p) {
  std::string algn = AttrValue(Child(p, ns::kA, "pPr"), nullptr, "algn");
  if (algn == "ctr") return ppAlignCenter;
  if (algn == "r") return ppAlignRight;
  if (algn == "just") return ppAlignJustify;
  return ppAlignLeft;
}

// Sets the whole text first, then applies formatting paragraph by paragraph, using 1-based
// character positions into that text.
void ReadShapeText(pugi::xml_node txBody, powerpoint::Shape& shape) {
  auto range = shape.TextFrame().TextRange();
  range->SetText(ShapeText(txBody));
  // Paragraph alignment and the first run's font, paragraph by paragraph.
  int pos = 1;
  // len counts the same characters ShapeText produced for this paragraph, so pos stays in step
  // with the text: paragraphs "Hi" and "abc" give Characters(1,2) and then Characters(4,3).
  for (auto p : Children(txBody, ns::kA, "p")) {
    int len = 0;
    pugi::xml_node firstRun;
    for (pugi::xml_node c = p.first_child(); c; c = c.next_sibling()) {
      if (Is(c, ns::kA, "r") || Is(c, ns::kA, "fld")) {
        if (!firstRun) firstRun = c;
        len += static_cast<int>(Utf8ToText(Child(c, ns::kA, "t").text().get()).size());
      } else if (Is(c, ns::kA, "br")) {
        ++len;
      }
    }
    // An empty paragraph still gets a one-character range (its CR), so its alignment is applied.
    auto chars = range->Characters(pos, std::max(len, 1));
    chars->SetParagraphAlignment(AlignmentOf(p));
    // Only the first run's formatting is applied to the whole paragraph, and only attributes that
    // are present change anything.
    if (firstRun && len > 0) {
      pugi::xml_node rpr = Child(firstRun, ns::kA, "rPr");
      if (AttrValue(rpr, nullptr, "b") == "1") chars->SetFontBold(msoTrue);
      if (AttrValue(rpr, nullptr, "i") == "1") chars->SetFontItalic(msoTrue);
      std::string u = AttrValue(rpr, nullptr, "u");
      if (!u.empty() && u != "none") chars->SetFontUnderline(msoTrue);
      std::string sz = AttrValue(rpr, nullptr, "sz");
      // sz is in hundredths of a point; for example, "1800" gives 18.
      if (!sz.empty()) chars->SetFontSize(static_cast<float>(std::atoi(sz.c_str())) / 100.0f);
      if (auto latin = Child(rpr, ns::kA, "latin")) chars->SetFontName(Utf8ToText(AttrValue(latin, nullptr, "typeface")));
      if (auto clr = Child(Child(rpr, ns::kA, "solidFill"), ns::kA, "srgbClr")) {
        // The hex RRGGBB value is stored with red in the low byte: "FF8000" becomes 0x0080FF.
        // WriteShapeText swaps it back.
        long rgb = std::strtol(AttrValue(clr, nullptr, "val").c_str(), nullptr, 16);
        chars->SetFontColorRGB(static_cast<int>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16)));
      }
    }
    // The + 1 steps past the CR that ShapeText placed between paragraphs.
    pos += len + 1;
  }
}

// Writes the shape's text as DrawingML paragraphs into txBody (keeping bodyPr and lstStyle).
void WriteShapeText(pugi::xml_node txBody, const powerpoint::Shape& shape) {
  // Existing paragraphs are removed and rebuilt from the story's runs; bodyPr, lstStyle and other
  // children stay in place.
  std::string a = PrefixFor(txBody, ns::kA, "a");
  for (auto p : Children(txBody, ns::kA, "p")) txBody.remove_child(p);
  // bodyPr is prepended when it is missing so that it comes before the paragraphs.
  if (!Child(txBody, ns::kA, "bodyPr")) txBody.prepend_child(Qualified(a, "bodyPr").c_str());
  const MemoryTextStory& story = shape.TextFrame().Story();
  auto runs = story.Runs();
  int alignmentRun = -1;
  pugi::xml_node p;
  Text text = story.GetText();
  // Runs() gives the runs paragraph by paragraph; a new paragraph starts after each CR.
  size_t consumed = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    // A run starts a paragraph if it is the first run or the character just before it is CR. For
    // text "ab\rc" with runs "ab" and "c", consumed becomes 3 after the first run, and text[2] is
    // CR, so "c" opens a new a:p.
    bool startsParagraph = i == 0 || (consumed > 0 && consumed <= text.size() && text[consumed - 1] == u'\r');
    if (startsParagraph) {
      p = txBody.append_child(Qualified(a, "p").c_str());
      // The paragraph's alignment is taken from its first run; left is written as no pPr at all.
      alignmentRun = runs[i].alignment;
      if (alignmentRun != ppAlignLeft) {
        const char* v = alignmentRun == ppAlignCenter ? "ctr" : alignmentRun == ppAlignRight ? "r" : "just";
        p.append_child(Qualified(a, "pPr").c_str()).append_attribute("algn") = v;
      }
    }
    const PptRun& run = runs[i];
    // An empty run writes no a:r, but it can still open a paragraph and count toward consumed.
    if (!run.text.empty()) {
      pugi::xml_node r = p.append_child(Qualified(a, "r").c_str());
      pugi::xml_node rpr = r.append_child(Qualified(a, "rPr").c_str());
      rpr.append_attribute("lang") = "en-US";
      // Points become hundredths, rounded: 18.5 is written as 1850.
      rpr.append_attribute("sz") = static_cast<int>(std::lround(run.format.size * 100));
      if (run.format.bold) rpr.append_attribute("b") = "1";
      if (run.format.italic) rpr.append_attribute("i") = "1";
      if (run.format.underline) rpr.append_attribute("u") = "sng";
      char rgb[8];
      // The colour is written as RRGGBB from the low-byte-red value, the reverse of the swap in
      // ReadShapeText.
      std::snprintf(rgb, sizeof rgb, "%02X%02X%02X", run.format.colorRGB & 0xFF, (run.format.colorRGB >> 8) & 0xFF,
                    (run.format.colorRGB >> 16) & 0xFF);
      rpr.append_child(Qualified(a, "solidFill").c_str()).append_child(Qualified(a, "srgbClr").c_str()).append_attribute("val") = rgb;
      rpr.append_child(Qualified(a, "latin").c_str()).append_attribute("typeface") = TextToUtf8(run.format.fontName).c_str();
      r.append_child(Qualified(a, "t").c_str()).text().set(TextToUtf8(run.text).c_str());
    }
    consumed += run.text.size();
    // Steps over the paragraph's CR so that the next run's start test sees it at consumed - 1.
    if (consumed < text.size() && text[consumed] == u'\r') ++consumed;
  }
  // With no runs at all, a single empty a:p is still written, so the body always has a paragraph.
  if (!p) txBody.append_child(Qualified(a, "p").c_str());
}

// Creates xfrm/off/ext as needed, keeping off before ext, then replaces the four position and size
// attributes with the shape's values converted to EMU.
void WriteGeometry(pugi::xml_node spPr, const powerpoint::Shape& shape) {
  std::string a = PrefixFor(spPr, ns::kA, "a");
  pugi::xml_node xfrm = Child(spPr, ns::kA, "xfrm");
  if (!xfrm) xfrm = spPr.prepend_child(Qualified(a, "xfrm").c_str());
  pugi::xml_node off = Child(xfrm, ns::kA, "off");
  if (!off) off = xfrm.prepend_child(Qualified(a, "off").c_str());
  pugi::xml_node ext = Child(xfrm, ns::kA, "ext");
  if (!ext) ext = xfrm.insert_child_after(Qualified(a, "ext").c_str(), off);
  off.remove_attribute("x");
  off.remove_attribute("y");
  ext.remove_attribute("cx");
  ext.remove_attribute("cy");
  off.append_attribute("x") = Emu(shape.Left());
  off.append_attribute("y") = Emu(shape.Top());
  ext.append_attribute("cx") = Emu(shape.Width());
  ext.append_attribute("cy") = Emu(shape.Height());
}

// Builds a complete tags part from the name/value pairs, in the given order.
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
    t.append_attribute("name") = TextToUtf8(name).c_str();
    t.append_attribute("val") = TextToUtf8(value).c_str();
  }
  return XmlToString(doc);
}

}  // namespace

// Keeps a copy of the package and records where each slide and shape came from, so SavePackage can
// write changes back into that same package.
void PresentationFormat::LoadPackage(const Package& pkg, powerpoint::Presentation& pres) {
  auto state = std::make_shared<PresentationState>();
  state->pkg = pkg;
  std::string main = pkg.TargetOf("", reltype::kOfficeDocument);
  if (main.empty() && pkg.Has("ppt/presentation.xml")) main = "ppt/presentation.xml";
  // The main part is the officeDocument target, or ppt/presentation.xml if that exists; it must
  // exist and have a content type containing "presentationml".
  if (main.empty() || !pkg.Has(main) || pkg.ContentTypeOf(main).find("presentationml") == std::string::npos)
    throw PlatformError("The package is not a PowerPoint presentation");
  state->mainPart = main;
  pugi::xml_document xml;
  ParseXml(xml, pkg.Read(main), main);
  pugi::xml_node root = xml.document_element();
  if (auto sz = Child(root, ns::kP, "sldSz")) {
    double cx = std::atof(AttrValue(sz, nullptr, "cx").c_str()) / kEmuPerPoint;
    double cy = std::atof(AttrValue(sz, nullptr, "cy").c_str()) / kEmuPerPoint;
    // A slide size is applied only when both dimensions are at least 1 point and under 100000
    // points; otherwise the master keeps its current size.
    if (cx >= 1 && cx < 1e5 && cy >= 1 && cy < 1e5) {
      pres.SlideMaster().SetWidth(static_cast<float>(cx));
      pres.SlideMaster().SetHeight(static_cast<float>(cy));
    }
  }
  std::map<std::string, Relationship> rels;
  for (auto& r : pkg.Relationships(main)) rels[r.id] = r;
  // Slides are appended in sldIdLst order; entries whose relationship is missing or external, or
  // whose part does not exist, are skipped.
  for (auto sldId : Children(Child(root, ns::kP, "sldIdLst"), ns::kP, "sldId")) {
    auto it = rels.find(AttrValue(sldId, ns::kR, "id"));
    if (it == rels.end() || it->second.external) continue;
    std::string part = Package::ResolveTarget(main, it->second.target);
    if (!pkg.Has(part)) continue;
    // The slide keeps the sldId id attribute as its SlideID, and SavePackage writes that id for
    // new slides.
    powerpoint::Slide& slide = pres.AppendSlide(std::atoi(AttrValue(sldId, nullptr, "id").c_str()));
    state->slideParts[&slide] = part;
    pugi::xml_document sx;
    ParseXml(sx, pkg.Read(part), part);
    pugi::xml_node cSld = Child(sx.document_element(), ns::kP, "cSld");
    // Only p:sp elements directly under spTree are loaded; each one becomes a textbox with its
    // position and size in points.
    for (auto sp : Children(Child(cSld, ns::kP, "spTree"), ns::kP, "sp")) {
      pugi::xml_node cNvPr = Child(Child(sp, ns::kP, "nvSpPr"), ns::kP, "cNvPr");
      pugi::xml_node xfrm = Child(Child(sp, ns::kP, "spPr"), ns::kA, "xfrm");
      // Coordinates are clamped to ±100000 points, non-finite values become 0, and width and
      // height are never negative.
      auto num = [](pugi::xml_node n, const char* a) {
        double v = std::atof(AttrValue(n, nullptr, a).c_str()) / kEmuPerPoint;
        return static_cast<float>(std::isfinite(v) ? std::clamp(v, -1e5, 1e5) : 0);
      };
      pugi::xml_node off = Child(xfrm, ns::kA, "off"), ext = Child(xfrm, ns::kA, "ext");
      powerpoint::Shape& shape =
          slide.Shapes().AddTextbox(1, num(off, "x"), num(off, "y"), std::max(0.0f, num(ext, "cx")), std::max(0.0f, num(ext, "cy")));
      std::string name = AttrValue(cNvPr, nullptr, "name");
      if (!name.empty()) shape.SetName(Utf8ToText(name));
      // This id is how SavePackage finds the shape's XML again; a missing id attribute reads as 0.
      state->shapeIds[&shape] = std::atoi(AttrValue(cNvPr, nullptr, "id").c_str());
      if (auto tx = Child(sp, ns::kP, "txBody")) ReadShapeText(tx, shape);
    }
    // Slide tags.
    std::map<std::string, std::string> slideRels;
    for (auto& r : pkg.Relationships(part)) slideRels[r.id] = Package::ResolveTarget(part, r.target);
    // Tags from every referenced tags part are added to the slide, and tags with an empty name are
    // dropped.
    for (auto tags : Children(Child(cSld, ns::kP, "custDataLst"), ns::kP, "tags")) {
      auto t = slideRels.find(AttrValue(tags, ns::kR, "id"));
      if (t == slideRels.end() || !pkg.Has(t->second)) continue;
      pugi::xml_document tx;
      ParseXml(tx, pkg.Read(t->second), t->second);
      for (auto tag : Children(tx.document_element(), ns::kP, "tag")) {
        std::string name = AttrValue(tag, nullptr, "name");
        if (!name.empty()) slide.Tags().Add(Utf8ToText(name), Utf8ToText(AttrValue(tag, nullptr, "val")));
      }
    }
  }
  // The document properties load last, and the state is attached only after everything else has
  // succeeded.
  LoadDocProps(pkg, pres.BuiltInDocumentProperties(), pres.CustomDocumentProperties());
  pres.formatState = state;
}

// Works on a copy of the loaded package. It rewrites the slide list in the presentation's current
// order, updates or adds slides, shapes and tags, and then writes the main part and the document
// properties.
Package PresentationFormat::SavePackage(const powerpoint::Presentation& pres) {
  auto state = std::dynamic_pointer_cast<PresentationState>(pres.formatState);
  // Without the state from LoadPackage there is no package to write into, so saving fails.
  if (!state) throw PlatformError("A new presentation cannot be saved to a file: open an existing one and save it under a new name");
  Package pkg = state->pkg;
  const std::string& main = state->mainPart;
  pugi::xml_document xml;
  ParseXml(xml, pkg.Read(main), main);
  pugi::xml_node root = xml.document_element();
  std::string p = PrefixFor(root, ns::kP, "p");
  std::string r = PrefixFor(root, ns::kR, "r");
  pugi::xml_node sz = Child(root, ns::kP, "sldSz");
  if (sz) {
    sz.attribute("cx").set_value(Emu(pres.SlideMaster().Width()));
    sz.attribute("cy").set_value(Emu(pres.SlideMaster().Height()));
  }
  pugi::xml_node list = Child(root, ns::kP, "sldIdLst");
  if (!list) throw PlatformError("The presentation has no slide list");
  // The slide list in the presentation's order; slides that were deleted leave it.
  std::map<std::string, std::string> idOfPart;
  // Maps each resolved target of the main part to its relationship id, so a known slide part can
  // find its old sldId entry.
  for (auto& rel : pkg.Relationships(main)) idOfPart[Package::ResolveTarget(main, rel.target)] = rel.id;
  std::map<std::string, pugi::xml_node> entryOfRel;
  pugi::xml_document keep;
  // The old sldId entries are copied into a separate document before the list is emptied, so they
  // can be appended again in the new order.
  for (auto e : Children(list, ns::kP, "sldId")) entryOfRel[AttrValue(e, ns::kR, "id")] = keep.append_copy(e);
  while (list.first_child()) list.remove_child(list.first_child());
  // A layout for new slides: the one the first slide uses.
  std::string layout;
  // Iterates slideParts, which is ordered by Slide address, and takes the first part that has a
  // layout relationship.
  for (auto& [slide, part] : state->slideParts) {
    layout = pkg.TargetOf(part, kRelSlideLayout);
    if (!layout.empty()) break;
  }
  int counter = 1, tagCounter = 1;
  for (auto& slidePtr : pres.AllSlides()) {
    const powerpoint::Slide& slide = *slidePtr;
    std::string part;
    auto known = state->slideParts.find(&slide);
    if (known != state->slideParts.end()) {
      part = known->second;
      // A known slide gets back its original sldId entry; a slide that is no longer in AllSlides
      // gets no entry.
      auto e = entryOfRel.find(idOfPart[part]);
      if (e != entryOfRel.end()) list.append_copy(e->second);
    } else {
      if (layout.empty()) throw PlatformError("The presentation has no slide layout for a new slide");
      // New slide parts take the first unused name slide1.xml, slide2.xml, and so on.
      do part = "ppt/slides/slide" + std::to_string(counter++) + ".xml";
      while (pkg.Has(part));
      pkg.Write(part, std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") +
                          R"(<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )" +
                          R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )" +
                          R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree>)" +
                          R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)" +
                          R"(</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>)");
      pkg.SetOverride(part, kTypeSlide);
      pkg.AddRelationship(part, kRelSlideLayout, "/" + layout);
      // The relationship target drops the leading "ppt/", so it is relative to the ppt folder; the
      // returned id goes into the new sldId entry.
      std::string id = pkg.AddRelationship(main, kRelSlide, part.substr(4));
      pugi::xml_node e = list.append_child(Qualified(p, "sldId").c_str());
      e.append_attribute("id") = slide.SlideID();
      e.append_attribute(Qualified(r, "id").c_str()) = id.c_str();
    }
    pugi::xml_document sx;
    ParseXml(sx, pkg.Read(part), part);
    pugi::xml_node sroot = sx.document_element();
    std::string sp = PrefixFor(sroot, ns::kP, "p");
    std::string sa = PrefixFor(sroot, ns::kA, "a");
    std::string sr = PrefixFor(sroot, ns::kR, "r");
    pugi::xml_node cSld = Child(sroot, ns::kP, "cSld");
    pugi::xml_node tree = Child(cSld, ns::kP, "spTree");
    // Shapes: known ones are updated (or removed when deleted), new ones appended.
    std::map<int, const powerpoint::Shape*> byId;
    // maxId starts at 1 and is raised to the highest cNvPr id anywhere in the tree, so a new
    // shape's id is one past the highest.
    int maxId = 1;
    for (auto& shape : slide.AllShapes()) {
      auto it = state->shapeIds.find(shape.get());
      if (it != state->shapeIds.end()) byId[it->second] = shape.get();
    }
    for (auto node : Descendants(tree, ns::kP, "cNvPr")) maxId = std::max(maxId, std::atoi(AttrValue(node, nullptr, "id").c_str()));
    for (auto spNode : Children(tree, ns::kP, "sp")) {
      pugi::xml_node cNvPr = Child(Child(spNode, ns::kP, "nvSpPr"), ns::kP, "cNvPr");
      int id = std::atoi(AttrValue(cNvPr, nullptr, "id").c_str());
      auto it = byId.find(id);
      if (it == byId.end()) {
        // On a known slide, an sp whose id matches no live shape is removed; a new slide's
        // template has no sp elements.
        if (known != state->slideParts.end()) tree.remove_child(spNode);  // deleted
        continue;
      }
      cNvPr.attribute("name").set_value(TextToUtf8(it->second->Name()).c_str());
      pugi::xml_node spPr = Child(spNode, ns::kP, "spPr");
      if (spPr) WriteGeometry(spPr, *it->second);
      pugi::xml_node tx = Child(spNode, ns::kP, "txBody");
      // A shape without txBody gets one appended, and WriteShapeText then adds bodyPr to it.
      if (!tx) tx = spNode.append_child(Qualified(sp, "txBody").c_str());
      WriteShapeText(tx, *it->second);
    }
    // Shapes with no recorded id were created after loading; each is written as a rectangle
    // textbox with no fill and square wrap.
    for (auto& shape : slide.AllShapes()) {
      if (state->shapeIds.count(shape.get())) continue;
      pugi::xml_node n = tree.append_child(Qualified(sp, "sp").c_str());
      pugi::xml_node nv = n.append_child(Qualified(sp, "nvSpPr").c_str());
      pugi::xml_node c = nv.append_child(Qualified(sp, "cNvPr").c_str());
      c.append_attribute("id") = ++maxId;
      c.append_attribute("name") = TextToUtf8(shape->Name()).c_str();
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
    // Tags: rewritten into the slide's first tags part, or a new one.
    std::map<std::string, std::string> slideRels;
    for (auto& rel : pkg.Relationships(part)) slideRels[rel.id] = Package::ResolveTarget(part, rel.target);
    pugi::xml_node custData = Child(cSld, ns::kP, "custDataLst");
    std::string tagsPart;
    // The first tags reference that resolves is kept and every other resolving reference is
    // removed, so all of the slide's tags go into one part.
    for (auto t : Children(custData, ns::kP, "tags")) {
      auto it = slideRels.find(AttrValue(t, ns::kR, "id"));
      if (it == slideRels.end()) continue;
      if (tagsPart.empty()) tagsPart = it->second;
      else custData.remove_child(t);  // one tags part holds them all
    }
    // A tags part is created only when the slide has tags and no existing reference; custDataLst
    // is inserted right after spTree when it is missing.
    if (tagsPart.empty() && !slide.AllTags().empty()) {
      do tagsPart = "ppt/tags/tag" + std::to_string(tagCounter++) + ".xml";
      while (pkg.Has(tagsPart));
      pkg.SetOverride(tagsPart, kTypeTags);
      std::string id = pkg.AddRelationship(part, kRelTags, "/" + tagsPart);
      if (!custData) {
        custData = cSld.insert_child_after(Qualified(sp, "custDataLst").c_str(), tree);
      }
      custData.append_child(Qualified(sp, "tags").c_str()).append_attribute(Qualified(sr, "id").c_str()) = id.c_str();
    }
    // An existing tags part is rewritten even when the slide now has no tags, leaving an empty
    // tagLst.
    if (!tagsPart.empty()) pkg.Write(tagsPart, TagsXml(slide.AllTags()));
    pkg.Write(part, XmlToString(sx));
  }
  // The main part is written after all slides, because new slides added relationships and sldId
  // entries to it.
  pkg.Write(main, XmlToString(xml));
  SaveDocProps(pkg, pres.BuiltInDocumentProperties(), pres.CustomDocumentProperties());
  return pkg;
}

// Reads the file into a package and loads it; any error from reading or parsing propagates
// unchanged.
void PresentationFormat::Load(const Text& path, powerpoint::Presentation& pres) {
  LoadPackage(Package::FromFile(path), pres);
}

// Builds the updated package in memory first, so nothing is written to the path if building it
// throws.
void PresentationFormat::Save(const powerpoint::Presentation& pres, const Text& path) { SavePackage(pres).Save(path); }

}  // namespace platform::ooxml
