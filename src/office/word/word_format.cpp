// .docx for the Word host.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "office/common/doc_props.h"
#include "office/word/word_format.h"
#include "office/common/xml.h"
#include "os/platform_error.h"

namespace office {
using os::PlatformError;
using os::Text;
using os::TextToUtf8;
using os::Utf8ToText;
}  // namespace office

namespace office::ooxml {
namespace {

using word::CharFormat;
using word::Story;

constexpr const char* kRelSettings = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings";
constexpr const char* kRelHeader = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
constexpr const char* kRelFooter = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer";
constexpr const char* kTypeDocument = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
constexpr const char* kTypeSettings = "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml";
constexpr const char* kTypeHeader = "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml";
constexpr const char* kTypeFooter = "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml";
const char* const kHfTypes[3] = {"default", "first", "even"};
// The tag of the add-in's marking control: the one control a marking may add or replace.
constexpr const char* kMarkingTag = "Sentravale_Class";

// What a top-level block of a header or footer part was when it was read.
enum class BlockKind { Other, Marking, EmptyParagraph };

// The top-level blocks of a story's container as read: their length in the story, their look,
// and whether writing them again from the story would keep all they hold (only such blocks,
// and the marking control, may be written anew).
struct SeenBlocks {
  std::vector<int> lengths;
  std::vector<std::string> signatures;
  std::vector<bool> modelled;
};

// What a loaded document remembers: the package and how each story looked.
class WordState : public word::FormatState {
 public:
  Package pkg;
  std::string mainPart;
  std::string bodySignature;
  // Each section's body: its look and its top-level blocks as read.
  std::vector<std::string> sectionSignatures;
  std::vector<SeenBlocks> sectionBlocks;
  struct HeaderFooterPart {
    std::string part, signature;
    SeenBlocks blocks;
    std::vector<BlockKind> blockKinds;
    // The section shows the part of an earlier section (it has no reference of its own).
    bool inherited = false;
  };
  // (section, index from 1, header?)
  std::map<std::tuple<int, int, bool>, HeaderFooterPart> hf;
  // The variables as read, to leave the settings part alone when they did not change.
  std::vector<std::pair<Text, Text>> variables;
};

bool IsMarkingSdt(pugi::xml_node n) {
  return Is(n, ns::kW, "sdt") && AttrValue(Child(Child(n, ns::kW, "sdtPr"), ns::kW, "tag"), ns::kW, "val") == kMarkingTag;
}

void ParseWordPart(pugi::xml_document& doc, const std::string& bytes, const std::string& partName) {
  ParseXml(doc, bytes, partName);  // refuses parts nested deeper than the readers follow
}

// ---------------------------------------------------------------------------------------------
// What the text model holds of a block: a block is modelled when the writer below, given the
// text it was read as, writes it again with nothing lost. Revision ids and proofing marks
// carry nothing a reader shows and do not count.

bool IgnorableAttributes(pugi::xml_node n) {
  for (pugi::xml_attribute a : n.attributes()) {
    const std::string local = LocalName(a.name());
    if (local.rfind("rsid", 0) != 0 && local != "paraId" && local != "textId") return false;
  }
  return true;
}

bool OnlyAttributes(pugi::xml_node n, std::initializer_list<const char*> allowed) {
  for (pugi::xml_attribute a : n.attributes()) {
    const std::string local = LocalName(a.name());
    bool ok = false;
    for (const char* name : allowed) ok = ok || local == name;
    if (!ok) return false;
  }
  return true;
}

bool ModelledRunProps(pugi::xml_node rpr) {
  if (rpr.first_attribute()) return false;
  for (pugi::xml_node c = rpr.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (NamespaceOf(c) != ns::kW) return false;
    const std::string local = LocalName(c.name());
    if (local == "b" || local == "i" || local == "strike") {
      // Only "on": the writer writes nothing for "off", which would let a style's setting show.
      const std::string v = AttrValue(c, ns::kW, "val");
      if (!OnlyAttributes(c, {"val"}) || !(v.empty() || v == "1" || v == "true" || v == "on")) return false;
    } else if (local == "sz") {
      if (!OnlyAttributes(c, {"val"})) return false;
    } else if (local == "rFonts") {
      if (!OnlyAttributes(c, {"ascii", "hAnsi"})) return false;
      if (Attr(c, ns::kW, "hAnsi") && AttrValue(c, ns::kW, "hAnsi") != AttrValue(c, ns::kW, "ascii")) return false;
    } else if (local == "u") {
      const std::string v = AttrValue(c, ns::kW, "val");
      if (!OnlyAttributes(c, {"val"}) || !(v.empty() || v == "single")) return false;
    } else if (local == "color") {
      const std::string v = AttrValue(c, ns::kW, "val");
      if (!OnlyAttributes(c, {"val"}) || !(v.size() == 6)) return false;
    } else {
      return false;
    }
    if (c.first_child()) return false;
  }
  return true;
}

bool ModelledRun(pugi::xml_node r) {
  if (!IgnorableAttributes(r)) return false;
  for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (Is(c, ns::kW, "rPr")) {
      if (!ModelledRunProps(c)) return false;
    } else if (Is(c, ns::kW, "t")) {
      if (!OnlyAttributes(c, {"space"})) return false;
    } else if (Is(c, ns::kW, "tab") || Is(c, ns::kW, "cr") || Is(c, ns::kW, "lastRenderedPageBreak")) {
      if (c.first_attribute() || c.first_child()) return false;
    } else if (Is(c, ns::kW, "br")) {
      const std::string type = AttrValue(c, ns::kW, "type");
      if (!OnlyAttributes(c, {"type"}) || !(type.empty() || type == "textWrapping")) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool ModelledControlProps(pugi::xml_node pr) {
  if (!pr) return false;
  for (pugi::xml_node c = pr.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (NamespaceOf(c) != ns::kW) return false;
    const std::string local = LocalName(c.name());
    if (local != "alias" && local != "tag" && local != "id" && local != "lock" && local != "text" && local != "richText")
      return false;
    if (c.first_child()) return false;
  }
  return true;
}

bool ModelledInline(pugi::xml_node parent) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (Is(c, ns::kW, "r")) {
      if (!ModelledRun(c)) return false;
    } else if (Is(c, ns::kW, "proofErr")) {
    } else if (Is(c, ns::kW, "sdt")) {
      if (!ModelledControlProps(Child(c, ns::kW, "sdtPr")) || !ModelledInline(Child(c, ns::kW, "sdtContent"))) return false;
      for (pugi::xml_node k = c.first_child(); k; k = k.next_sibling())
        if (k.type() == pugi::node_element && !Is(k, ns::kW, "sdtPr") && !Is(k, ns::kW, "sdtContent")) return false;
    } else if (!Is(c, ns::kW, "pPr")) {
      return false;
    }
  }
  return true;
}

// A paragraph's properties: its alignment only (and the section properties a section's last
// paragraph carries, which are kept apart when it is written again).
bool ModelledParagraphProps(pugi::xml_node ppr) {
  if (ppr.first_attribute()) return false;
  for (pugi::xml_node c = ppr.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (Is(c, ns::kW, "jc")) {
      const std::string v = AttrValue(c, ns::kW, "val");
      if (!OnlyAttributes(c, {"val"}) || !(v == "left" || v == "start" || v == "center" || v == "right" || v == "both"))
        return false;
    } else if (!Is(c, ns::kW, "sectPr")) {
      return false;
    }
  }
  return true;
}

bool ModelledBlock(pugi::xml_node block) {
  if (Is(block, ns::kW, "p")) {
    if (!IgnorableAttributes(block)) return false;
    if (pugi::xml_node ppr = Child(block, ns::kW, "pPr"); ppr && !ModelledParagraphProps(ppr)) return false;
    return ModelledInline(block);
  }
  if (Is(block, ns::kW, "sdt")) {
    if (!ModelledControlProps(Child(block, ns::kW, "sdtPr"))) return false;
    for (pugi::xml_node k = block.first_child(); k; k = k.next_sibling()) {
      if (k.type() != pugi::node_element || Is(k, ns::kW, "sdtPr")) continue;
      if (!Is(k, ns::kW, "sdtContent")) return false;
      for (pugi::xml_node p = k.first_child(); p; p = p.next_sibling())
        if (p.type() == pugi::node_element && (!Is(p, ns::kW, "p") || !ModelledBlock(p))) return false;
    }
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Reading

struct PendingControl {
  int start, end;
  int type = word::kContentControlRichText;
  Text tag, title;
  bool lockControl = false, lockContents = false;
};

class StoryReader {
 public:
  Story::Content cells;  // formats by runs, not one per character
  std::vector<PendingControl> controls;

  void Blocks(pugi::xml_node parent) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) Block(c);
  }

  // The same, noting where each top-level element ends in the story.
  std::vector<int> TopBlocks(pugi::xml_node parent) {
    std::vector<int> ends;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      Block(c);
      ends.push_back(static_cast<int>(cells.size()));
    }
    return ends;
  }

  void Block(pugi::xml_node c) {
    {
      if (Is(c, ns::kW, "p")) {
        Paragraph(c);
      } else if (Is(c, ns::kW, "sdt")) {
        PendingControl pc = Props(Child(c, ns::kW, "sdtPr"));
        pc.start = static_cast<int>(cells.size());
        Blocks(Child(c, ns::kW, "sdtContent"));
        int end = static_cast<int>(cells.size());
        if (end > pc.start && cells.chars[end - 1] == u'\r') --end;  // the last paragraph's mark stays outside
        pc.end = end;
        controls.push_back(pc);
      } else if (Is(c, ns::kW, "tbl")) {
        for (auto p : Descendants(c, ns::kW, "p")) Paragraph(p);
      }
    }
  }

  void Paragraph(pugi::xml_node p) {
    int align = word::kAlignLeft;
    if (auto jc = Child(Child(p, ns::kW, "pPr"), ns::kW, "jc")) {
      std::string v = AttrValue(jc, ns::kW, "val");
      if (v == "center") align = word::kAlignCenter;
      else if (v == "right" || v == "end") align = word::kAlignRight;
      else if (v == "both") align = word::kAlignJustify;
    }
    size_t first = cells.size();
    Inline(p);
    std::fill(cells.alignments.begin() + static_cast<std::ptrdiff_t>(first), cells.alignments.end(), align);
    const CharFormat last = cells.size() > first ? cells.LastFormat() : CharFormat{};
    cells.Append(u'\r', last, align);
  }

  void Inline(pugi::xml_node parent) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
      if (Is(c, ns::kW, "r")) {
        Run(c);
      } else if (Is(c, ns::kW, "sdt")) {
        PendingControl pc = Props(Child(c, ns::kW, "sdtPr"));
        pc.start = static_cast<int>(cells.size());
        Inline(Child(c, ns::kW, "sdtContent"));
        pc.end = static_cast<int>(cells.size());
        controls.push_back(pc);
      } else if (Is(c, ns::kW, "hyperlink") || Is(c, ns::kW, "smartTag") || Is(c, ns::kW, "ins") ||
                 Is(c, ns::kW, "fldSimple")) {
        Inline(c);
      }
    }
  }

  void Run(pugi::xml_node r) {
    CharFormat f;
    if (auto rpr = Child(r, ns::kW, "rPr")) {
      auto on = [&](const char* local) {
        auto n = Child(rpr, ns::kW, local);
        if (!n) return false;
        std::string v = AttrValue(n, ns::kW, "val");
        return v.empty() || (v != "0" && v != "false" && v != "none");
      };
      f.bold = on("b");
      f.italic = on("i");
      f.underline = on("u");
      f.strike = on("strike");
      if (auto sz = Child(rpr, ns::kW, "sz")) f.size = static_cast<double>(NumberIn(AttrValue(sz, ns::kW, "val"), 2, 3276, 22)) / 2.0;
      if (auto fonts = Child(rpr, ns::kW, "rFonts")) f.fontName = Utf8ToText(AttrValue(fonts, ns::kW, "ascii"));
      if (auto color = Child(rpr, ns::kW, "color")) {
        std::string v = AttrValue(color, ns::kW, "val");
        if (v.size() == 6 && v != "auto") f.color = ColorFromHexRgb(v);
      }
    }
    for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
      if (Is(c, ns::kW, "t")) {
        cells.Append(Utf8ToText(c.text().get()), f, 0);
      } else if (Is(c, ns::kW, "tab")) {
        cells.Append(u'\t', f, 0);
      } else if (Is(c, ns::kW, "br") || Is(c, ns::kW, "cr")) {
        cells.Append(u'\v', f, 0);
      }
    }
  }

  PendingControl Props(pugi::xml_node pr) {
    PendingControl pc;
    pc.tag = Utf8ToText(AttrValue(Child(pr, ns::kW, "tag"), ns::kW, "val"));
    pc.title = Utf8ToText(AttrValue(Child(pr, ns::kW, "alias"), ns::kW, "val"));
    std::string lock = AttrValue(Child(pr, ns::kW, "lock"), ns::kW, "val");
    pc.lockControl = lock == "sdtLocked" || lock == "sdtContentLocked";
    pc.lockContents = lock == "contentLocked" || lock == "sdtContentLocked";
    if (Child(pr, ns::kW, "text")) pc.type = word::kContentControlText;
    return pc;
  }

  // Fills a fresh story (one final paragraph mark) with what was read.
  void Into(Story& story) {
    if (!cells.empty() && cells.chars.back() == u'\r') {
      int align = cells.alignments.back();
      cells.PopBack();
      story.SetAlignmentOfParagraphs(0, 0, align);
    }
    story.ReplaceContent(0, 0, cells, nullptr);
    cells = Story::Content();
    int limit = story.Length() - 1;
    std::vector<Story::ControlSpan> spans;
    for (auto& pc : controls) {
      int s = std::min(pc.start, limit), e = std::min(std::max(pc.end, pc.start), limit);
      spans.push_back({s, e, pc.type});
    }
    // A control the model cannot hold (cutting through another) is left out.
    std::vector<word::ContentControl*> added = story.AddReadControls(spans);
    for (size_t i = 0; i < added.size(); ++i) {
      if (!added[i]) continue;
      added[i]->SetTag(controls[i].tag);
      added[i]->SetTitle(controls[i].title);
      added[i]->SetLockContentControl(controls[i].lockControl);
      added[i]->SetLockContents(controls[i].lockContents);
    }
  }
};

// ---------------------------------------------------------------------------------------------
// Writing

// The end of the stretch from pos on (up to limit) whose characters have pos's format.
int SameFormatEnd(const Story& s, int pos, int limit) {
  const CharFormat& f = s.FormatAt(pos);
  int j = std::min(s.FormatRunEnd(pos), limit);
  while (j < limit && s.FormatAt(j) == f) j = std::min(s.FormatRunEnd(j), limit);
  return j;
}

// The end of the paragraph text from pos on: the position of the next mark, or limit.
int NextMark(const Text& text, int offset, int pos, int limit) {
  while (pos < limit && text[static_cast<size_t>(pos - offset)] != u'\r') ++pos;
  return pos;
}

// The format's part of a look.
std::string FormatLook(const CharFormat& f) {
  return "|" + TextToUtf8(f.fontName) + std::to_string(f.size) + std::to_string(f.color) + (f.bold ? "b" : "") +
         (f.italic ? "i" : "") + (f.underline ? "u" : "") + (f.strike ? "s" : "");
}

// The looks below leave out the formats of paragraph marks: the writer writes none, so a mark
// that took another format (a paragraph split by an inserted mark) changes nothing saved.
std::string StorySignature(const Story& s) {
  const Text text = s.Text();
  std::string sig = TextToUtf8(text);
  for (auto& [a, b] : s.AllParagraphs()) sig += "|" + std::to_string(s.AlignmentAt(a));
  // Each stretch of one format up to a paragraph mark is written once, with its length.
  const int length = s.Length();
  int nextMark = -1;
  for (int i = 0; i < length;) {
    if (text[static_cast<size_t>(i)] == u'\r') {
      sig += "|p";
      ++i;
      continue;
    }
    if (nextMark < i) nextMark = NextMark(text, 0, i, length);
    const int j = SameFormatEnd(s, i, nextMark);
    sig += FormatLook(s.FormatAt(i)) + "*" + std::to_string(j - i);
    i = j;
  }
  for (auto* c : s.Controls())
    sig += "|c" + std::to_string(c->Start()) + "," + std::to_string(c->End()) + TextToUtf8(c->Tag()) + "/" +
           TextToUtf8(c->Title()) + (c->LockContentControl() ? "L" : "") + (c->LockContents() ? "C" : "");
  return sig;
}

// The controls of a story in document order with, for each, the nearest control around it
// (controls nest and never cross), so that the controls touching a span are found without
// looking at every control.
class ControlIndex {
 public:
  explicit ControlIndex(const Story& s) : sorted_(s.Controls()), parent_(sorted_.size(), -1) {
    std::vector<int> open;
    for (size_t i = 0; i < sorted_.size(); ++i) {
      while (!open.empty() && !Contains(sorted_[open.back()], sorted_[i])) open.pop_back();
      if (!open.empty()) parent_[i] = open.back();
      open.push_back(static_cast<int>(i));
    }
  }

  // In document order: the controls that overlap [start, end) and the empty ones inside it.
  std::vector<const word::ContentControl*> Touching(int start, int end) const {
    std::vector<const word::ContentControl*> out;
    auto first = std::lower_bound(sorted_.begin(), sorted_.end(), start,
                                  [](const word::ContentControl* c, int pos) { return c->Start() < pos; });
    // Those that began before the span and reach into it are around the last one that began.
    size_t k = static_cast<size_t>(first - sorted_.begin());
    for (int i = k > 0 ? static_cast<int>(k) - 1 : -1; i >= 0; i = parent_[i])
      if (sorted_[i]->End() > start && sorted_[i]->Start() < end) out.push_back(sorted_[i]);
    std::reverse(out.begin(), out.end());
    for (; k < sorted_.size() && sorted_[k]->Start() < end; ++k) {
      const word::ContentControl* c = sorted_[k];
      if (c->End() > start || c->Start() == c->End()) out.push_back(c);
    }
    return out;
  }

 private:
  static bool Contains(const word::ContentControl* outer, const word::ContentControl* inner) {
    return outer->Start() <= inner->Start() && inner->End() <= outer->End();
  }
  std::vector<word::ContentControl*> sorted_;
  std::vector<int> parent_;
};

// The look of the story's text from start to end: characters, formats, alignment, and the
// controls that touch the range (positions relative to it, so one that reaches beyond it
// differs).
std::string RangeSignature(const Story& s, const ControlIndex& controls, int start, int end) {
  const Text text = s.Text(start, end);
  std::string sig = TextToUtf8(text);
  // Each stretch of one format within a paragraph (up to its mark) is written once, with the
  // paragraph's alignment and the stretch's length.
  int align = 0, alignUntil = -1, nextMark = -1;
  for (int i = start; i < end;) {
    if (i > alignUntil) align = s.AlignmentAt(i, &alignUntil);
    if (text[static_cast<size_t>(i - start)] == u'\r') {
      sig += "|p" + std::to_string(align);
      ++i;
      continue;
    }
    if (nextMark < i) nextMark = NextMark(text, start, i, end);
    const int j = SameFormatEnd(s, i, std::min(nextMark, alignUntil + 1));
    sig += FormatLook(s.FormatAt(i)) + std::to_string(align) + "*" + std::to_string(j - i);
    i = j;
  }
  for (auto* c : controls.Touching(start, end))
    sig += "|c" + std::to_string(c->Start() - start) + "," + std::to_string(c->End() - start) + TextToUtf8(c->Tag()) +
           "/" + TextToUtf8(c->Title()) + (c->LockContentControl() ? "L" : "") + (c->LockContents() ? "C" : "");
  return sig;
}

class StoryWriter {
 public:
  StoryWriter(const Story& s, std::string w) : s_(s), w_(std::move(w)) {}

  // Writes the story's blocks into parent: the whole story, or the paragraphs that lie
  // within [from, to).
  void Write(pugi::xml_node parent, int from = 0, int to = -1) {
    std::vector<std::pair<int, int>> paras;
    for (auto& span : s_.AllParagraphs())
      if (span.first >= from && (to < 0 || span.second <= to)) paras.push_back(span);
    auto controls = s_.Controls();
    size_t i = 0;
    while (i < paras.size()) {
      // A control that starts at this paragraph and ends at the end of a paragraph's text
      // (or spans paragraphs) wraps whole paragraphs.
      const word::ContentControl* block = nullptr;
      size_t lastPara = i;
      for (auto* c : controls) {
        if (c->Start() != paras[i].first || done_.count(c)) continue;
        const int cend = to >= 0 ? std::min(c->End(), to) : c->End();
        // The last paragraph that starts inside the control.
        size_t j = i;
        while (j + 1 < paras.size() && paras[j + 1].first < cend) ++j;
        // It ends at that paragraph's text or takes its mark along.
        bool endsAtText = cend == paras[j].second - 1 || cend == paras[j].second;
        bool spans = j > i;
        if ((endsAtText && (spans || c->Start() < cend)) || spans) {
          block = c;
          lastPara = j;
          break;
        }
      }
      if (block) {
        done_.insert(block);
        pugi::xml_node sdt = parent.append_child(Q("sdt").c_str());
        Props(sdt.append_child(Q("sdtPr").c_str()), *block);
        pugi::xml_node content = sdt.append_child(Q("sdtContent").c_str());
        for (size_t k = i; k <= lastPara; ++k) Paragraph(content, paras[k].first, paras[k].second);
        i = lastPara + 1;
      } else {
        Paragraph(parent, paras[i].first, paras[i].second);
        ++i;
      }
    }
  }

 private:
  std::string Q(const char* local) const { return Qualified(w_, local); }

  void Props(pugi::xml_node pr, const word::ContentControl& c) {
    pr.append_child(Q("alias").c_str()).append_attribute(Q("val").c_str()) = XmlValidText(c.Title()).c_str();
    pr.append_child(Q("tag").c_str()).append_attribute(Q("val").c_str()) = XmlValidText(c.Tag()).c_str();
    pr.append_child(Q("id").c_str()).append_attribute(Q("val").c_str()) = c.ID();
    const char* lock = c.LockContentControl() && c.LockContents() ? "sdtContentLocked"
                       : c.LockContentControl()                  ? "sdtLocked"
                       : c.LockContents()                        ? "contentLocked"
                                                                 : nullptr;
    if (lock) pr.append_child(Q("lock").c_str()).append_attribute(Q("val").c_str()) = lock;
    pr.append_child(Q(c.Type() == word::kContentControlText ? "text" : "richText").c_str());
  }

  void Paragraph(pugi::xml_node parent, int start, int end) {
    pugi::xml_node p = parent.append_child(Q("p").c_str());
    int align = s_.AlignmentAt(start);
    if (align != word::kAlignLeft) {
      const char* v = align == word::kAlignCenter ? "center" : align == word::kAlignRight ? "right" : "both";
      p.append_child(Q("pPr").c_str()).append_child(Q("jc").c_str()).append_attribute(Q("val").c_str()) = v;
    }
    // Inline controls inside this paragraph.
    int textEnd = end - 1;
    int pos = start;
    for (auto* c : s_.Controls()) {
      if (done_.count(c) || c->Start() < start || c->End() > textEnd) continue;
      if (c->Start() < pos) continue;
      Runs(p, pos, c->Start());
      done_.insert(c);
      pugi::xml_node sdt = p.append_child(Q("sdt").c_str());
      Props(sdt.append_child(Q("sdtPr").c_str()), *c);
      Runs(sdt.append_child(Q("sdtContent").c_str()), c->Start(), c->End());
      pos = c->End();
    }
    Runs(p, pos, textEnd);
  }

  void Runs(pugi::xml_node parent, int start, int end) {
    int i = start;
    while (i < end) {
      const CharFormat& f = s_.FormatAt(i);
      const int j = SameFormatEnd(s_, i, end);
      pugi::xml_node r = parent.append_child(Q("r").c_str());
      RunProps(r, f);
      // Text XML cannot hold (control characters, U+FFFE, U+FFFF, unpaired surrogates) is
      // left out.
      const Text chunk = s_.Text(i, j);
      Text text;
      auto flush = [&] {
        const std::string valid = XmlValidText(text);
        text.clear();
        if (valid.empty()) return;
        pugi::xml_node t = r.append_child(Q("t").c_str());
        t.append_attribute("xml:space") = "preserve";
        t.text().set(valid.c_str());
      };
      for (char16_t ch : chunk) {
        if (ch == u'\t') {
          flush();
          r.append_child(Q("tab").c_str());
        } else if (ch == u'\v') {
          flush();
          r.append_child(Q("br").c_str());
        } else {
          text += ch;
        }
      }
      flush();
      i = j;
    }
  }

  void RunProps(pugi::xml_node r, const CharFormat& f) {
    if (f == CharFormat{}) return;
    pugi::xml_node pr = r.append_child(Q("rPr").c_str());
    if (!f.fontName.empty()) {
      auto fonts = pr.append_child(Q("rFonts").c_str());
      fonts.append_attribute(Q("ascii").c_str()) = XmlValidText(f.fontName).c_str();
      fonts.append_attribute(Q("hAnsi").c_str()) = XmlValidText(f.fontName).c_str();
    }
    if (f.bold) pr.append_child(Q("b").c_str());
    if (f.italic) pr.append_child(Q("i").c_str());
    if (f.strike) pr.append_child(Q("strike").c_str());
    if (f.color >= 0) {
      pr.append_child(Q("color").c_str()).append_attribute(Q("val").c_str()) = HexRgbOf(f.color).c_str();
    }
    if (f.size > 0)  // Word's sizes run from 1 to 1638 points
      pr.append_child(Q("sz").c_str()).append_attribute(Q("val").c_str()) =
          static_cast<int>(std::min(f.size, 1638.0) * 2 + 0.5);
    if (f.underline) pr.append_child(Q("u").c_str()).append_attribute(Q("val").c_str()) = "single";
  }

  const Story& s_;
  std::string w_;
  std::set<const word::ContentControl*> done_;
};

pugi::xml_document NewXml(const char* rootName, std::initializer_list<std::pair<const char*, const char*>> nss) {
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  decl.append_attribute("standalone") = "yes";
  auto root = doc.append_child(rootName);
  for (auto& [attr, uri] : nss) root.append_attribute(attr) = uri;
  return doc;
}

// A new header or footer part (with strict names in a strict package).
std::string HeaderFooterXml(const Story& story, bool header, bool strict) {
  pugi::xml_document doc = NewXml(header ? "w:hdr" : "w:ftr", {{"xmlns:w", ns::kW}, {"xmlns:r", ns::kR}});
  StoryWriter(story, "w").Write(doc.document_element());
  const std::string xml = XmlToString(doc);
  return strict ? WithStrictNamespaces(xml) : xml;
}

// Refused saves name the part and say why; nothing has been written when they are thrown.
[[noreturn]] void RefuseLossyChange(const std::string& partName) {
  throw PlatformError("The document cannot be saved: the change to " + partName +
                      " would lose content the Word host does not keep (fields, pictures, tables, styles or "
                      "other formatting); the file was left as it was");
}

// The story's text written over the blocks it was read from (the top-level blocks of a header
// or footer part, or of one section of a body): the blocks at the start and at the end that
// still look as they were read are kept as written; only the blocks between them are written
// anew, and only when each of them is modelled (or is the marking control); otherwise the save
// is refused naming the part. New blocks go before anchor (appended when it is null). The
// section properties a section's last paragraph carries move to the last paragraph written in
// its place. False when the blocks are no longer those that were read.
bool RewriteChangedBlocks(pugi::xml_node container, const std::vector<pugi::xml_node>& blocks, pugi::xml_node anchor,
                          const Story& story, const SeenBlocks& seen, const std::vector<BlockKind>* kinds,
                          const std::string& partName) {
  const size_t n = blocks.size();
  if (n != seen.lengths.size() || n != seen.signatures.size() || n != seen.modelled.size()) return false;
  const ControlIndex index(story);
  int length = story.Length();
  int from = 0;
  size_t first = 0;
  while (first < n && from + seen.lengths[first] <= length &&
         RangeSignature(story, index, from, from + seen.lengths[first]) == seen.signatures[first])
    from += seen.lengths[first++];
  // Blocks kept at the end start a paragraph (text typed at the start of the first of them
  // makes it another block, however its end still looks).
  const Text text = story.Text();
  auto startsParagraph = [&](int pos) { return pos == 0 || text[pos - 1] == u'\r'; };
  int to = length;
  size_t last = n;  // blocks [last, n) are kept at the end
  while (last > first && to - seen.lengths[last - 1] >= from && startsParagraph(to - seen.lengths[last - 1]) &&
         RangeSignature(story, index, to - seen.lengths[last - 1], to) == seen.signatures[last - 1])
    to -= seen.lengths[--last];
  for (size_t i = first; i < last; ++i)
    if (!seen.modelled[i] && !(kinds && (*kinds)[i] == BlockKind::Marking)) RefuseLossyChange(partName);
  std::string w = PrefixFor(container, ns::kW, "w");
  pugi::xml_node fresh = container.append_child("sentravale-new");
  StoryWriter(story, w).Write(fresh, from, to);
  // A section's properties in the last block written over go to the last paragraph written
  // (one more when the new blocks end otherwise).
  pugi::xml_node sectPr;
  if (last == n && n > first && Is(blocks[n - 1], ns::kW, "p"))
    sectPr = Child(Child(blocks[n - 1], ns::kW, "pPr"), ns::kW, "sectPr");
  if (sectPr) {
    pugi::xml_node p = fresh.last_child();
    if (!Is(p, ns::kW, "p")) p = fresh.append_child(Qualified(w, "p").c_str());
    pugi::xml_node ppr = Child(p, ns::kW, "pPr");
    if (!ppr) ppr = p.prepend_child(Qualified(w, "pPr").c_str());
    ppr.append_move(sectPr);
  }
  if (last < n) anchor = blocks[last];
  for (size_t i = first; i < last; ++i) container.remove_child(blocks[i]);
  while (pugi::xml_node c = fresh.first_child()) {
    if (anchor) container.insert_move_before(c, anchor);
    else container.insert_move_before(c, fresh);
  }
  container.remove_child(fresh);
  return true;
}

// The marking written into a header or footer part read before: when the story differs from
// what was read only in the marking control, every block of the part stays as written and the
// control alone is added or replaced (at the place it has in the story). False when the story
// changed otherwise (or holds no single marking control filling whole paragraphs).
bool SpliceMarking(pugi::xml_node root, const Story& story, const WordState::HeaderFooterPart& seen) {
  const Text tag = Utf8ToText(kMarkingTag);
  const std::vector<word::ContentControl*> controls = story.Controls();
  const word::ContentControl* m = nullptr;
  for (auto* c : controls) {
    if (c->Tag() != tag) continue;
    if (m) return false;
    m = c;
  }
  if (!m) return false;
  const Text text = story.Text();
  const int len = story.Length();
  // The paragraphs the control fills: from its start to the end of its last paragraph.
  const int bs = m->Start();
  if (bs > 0 && text[bs - 1] != u'\r') return false;
  int be = m->End();
  if (!(be > bs && text[be - 1] == u'\r')) {
    while (be < len && text[be] != u'\r') ++be;
    be = std::min(be + 1, len);
  }
  // An empty paragraph that the inserted file left at the end of the control is dropped.
  int writeEnd = be;
  if (m->End() == be && be - bs >= 2 && text[be - 1] == u'\r' && text[be - 2] == u'\r') writeEnd = be - 1;
  for (auto* c : controls) {
    if (c == m) continue;
    bool inside = c->Start() >= bs && c->End() <= writeEnd && !(c->Start() == c->End() && c->Start() == writeEnd);
    bool outside = c->End() <= bs || c->Start() >= be;
    if (!inside && !outside) return false;
  }

  std::vector<pugi::xml_node> blocks;
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) blocks.push_back(c);
  const size_t n = blocks.size();
  if (n != seen.blocks.lengths.size() || n != seen.blocks.signatures.size() || n != seen.blockKinds.size()) return false;
  const ControlIndex index(story);
  std::vector<size_t> rest;  // the blocks that are not a marking
  for (size_t i = 0; i < n; ++i)
    if (seen.blockKinds[i] != BlockKind::Marking) rest.push_back(i);
  // Before the control: blocks that look as they were read, up to its start.
  size_t r = 0;
  int pos = 0;
  while (r < rest.size() && pos + seen.blocks.lengths[rest[r]] <= bs) {
    const size_t b = rest[r];
    if (RangeSignature(story, index, pos, pos + seen.blocks.lengths[b]) != seen.blocks.signatures[b]) return false;
    pos += seen.blocks.lengths[b];
    ++r;
  }
  if (pos != bs) return false;
  const size_t insertAt = r;
  // After it: the remaining blocks, up to the story's end.
  pos = be;
  while (r < rest.size()) {
    const size_t b = rest[r];
    const int l = seen.blocks.lengths[b];
    if (pos + l <= len && RangeSignature(story, index, pos, pos + l) == seen.blocks.signatures[b]) {
      pos += l;
    } else if (r + 1 == rest.size() && pos == len && seen.blockKinds[b] == BlockKind::EmptyParagraph) {
      // The story's final mark went into the control; the empty paragraph that held it
      // stays as written.
    } else {
      return false;
    }
    ++r;
  }
  if (pos != len) return false;

  std::string w = PrefixFor(root, ns::kW, "w");
  pugi::xml_node fresh = root.append_child("sentravale-new");
  StoryWriter(story, w).Write(fresh, bs, writeEnd);
  pugi::xml_node anchor = insertAt < rest.size() ? blocks[rest[insertAt]] : fresh;
  while (pugi::xml_node c = fresh.first_child()) root.insert_move_before(c, anchor);
  root.remove_child(fresh);
  for (size_t i = 0; i < n; ++i)
    if (seen.blockKinds[i] == BlockKind::Marking) root.remove_child(blocks[i]);
  return true;
}

std::string UpdatedHeaderFooterXml(const Story& story, const std::string& original, const std::string& partName,
                                   const WordState::HeaderFooterPart& seen) {
  pugi::xml_document doc;
  ParseWordPart(doc, original, partName);
  pugi::xml_node root = doc.document_element();
  if (!SpliceMarking(root, story, seen)) {
    std::vector<pugi::xml_node> blocks;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element) blocks.push_back(c);
    if (!RewriteChangedBlocks(root, blocks, pugi::xml_node(), story, seen.blocks, &seen.blockKinds, partName))
      throw PlatformError("The part " + partName + " changed unexpectedly");
  }
  // A header or footer holds at least one paragraph.
  bool any = false;
  for (pugi::xml_node c = root.first_child(); c && !any; c = c.next_sibling())
    any = Is(c, ns::kW, "p") || Is(c, ns::kW, "tbl") || Is(c, ns::kW, "sdt");
  if (!any) root.append_child(Qualified(PrefixFor(root, ns::kW, "w"), "p").c_str());
  return XmlToString(doc);
}

// The lengths and looks of a story's top-level blocks, from where each one ends.
void NoteBlocks(const Story& story, const std::vector<int>& ends, SeenBlocks& seen) {
  const ControlIndex index(story);
  int start = 0;
  for (int end : ends) {
    end = std::max(start, std::min(end, story.Length()));
    seen.lengths.push_back(end - start);
    seen.signatures.push_back(RangeSignature(story, index, start, end));
    start = end;
  }
}

Package NewWordPackage() {
  Package pkg;
  pkg.SetDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
  pkg.SetDefault("xml", "application/xml");
  pugi::xml_document doc = NewXml("w:document", {{"xmlns:w", ns::kW}, {"xmlns:r", ns::kR}});
  doc.document_element().append_child("w:body");
  pkg.Write("word/document.xml", XmlToString(doc));
  pkg.SetOverride("word/document.xml", kTypeDocument);
  pkg.AddRelationship("", reltype::kOfficeDocument, "word/document.xml");
  return pkg;
}

// A document's body as read from its main part, built into the section bodies on first use.
struct BodyLoad {
  pugi::xml_document xml;
  std::vector<std::vector<pugi::xml_node>> blocks;  // the top-level elements of each section
  bool done = false;
};

// Reads the sections from the main part: their header and footer stories now, their bodies
// when one of them is first used.
void ReadSections(const std::shared_ptr<WordState>& state, word::Document& doc) {
  const Package& pkg = state->pkg;
  const std::string& main = state->mainPart;
  auto load = std::make_shared<BodyLoad>();
  ParseWordPart(load->xml, pkg.Read(main), main);
  pugi::xml_node body = Child(load->xml.document_element(), ns::kW, "body");
  if (!body) throw PlatformError("The Word document has no body");

  // Sections: a paragraph with pPr/sectPr ends one; body/sectPr describes the last.
  std::vector<pugi::xml_node> sectPrs;
  load->blocks.resize(1);
  for (pugi::xml_node c = body.first_child(); c; c = c.next_sibling()) {
    if (Is(c, ns::kW, "sectPr")) continue;
    load->blocks.back().push_back(c);
    pugi::xml_node sp = Is(c, ns::kW, "p") ? Child(Child(c, ns::kW, "pPr"), ns::kW, "sectPr") : pugi::xml_node();
    if (sp) {
      sectPrs.push_back(sp);
      load->blocks.emplace_back();
    }
  }
  sectPrs.push_back(Child(body, ns::kW, "sectPr"));
  const size_t sectionCount = load->blocks.size();

  auto& sections = doc.AllSections();  // the one empty section of a new document
  while (sections.size() < sectionCount) sections.push_back(std::make_unique<word::Section>(doc));
  std::map<std::string, std::string> relTargets;
  for (auto& r : pkg.Relationships(main))
    if (!r.external) relTargets[r.id] = Package::ResolveTarget(main, r.target);
  // The part each kind of header and footer shows: a section without a reference of its own
  // shows the one of the section before it.
  std::map<std::pair<bool, int>, std::string> shown;
  for (size_t s = 0; s < sectionCount; ++s) {
    word::Section& section = *sections[s];
    pugi::xml_node sp = sectPrs[s];
    for (bool header : {true, false}) {
      std::map<int, std::string> own;
      if (sp) {
        for (auto ref : Children(sp, ns::kW, header ? "headerReference" : "footerReference")) {
          std::string type = AttrValue(ref, ns::kW, "type");
          int index = type == "first" ? 2 : type == "even" ? 3 : 1;
          auto it = relTargets.find(AttrValue(ref, ns::kR, "id"));
          if (it == relTargets.end() || !pkg.Has(it->second)) continue;
          own[index] = it->second;
        }
      }
      for (int index = 1; index <= 3; ++index) {
        bool inherited = false;
        std::string part;
        if (own.count(index)) {
          part = own[index];
        } else if (shown.count({header, index})) {
          part = shown[{header, index}];
          inherited = true;
        } else {
          continue;
        }
        shown[{header, index}] = part;
        pugi::xml_document hx;
        ParseWordPart(hx, pkg.Read(part), part);
        StoryReader reader;
        std::vector<int> ends = reader.TopBlocks(hx.document_element());
        Story& story = header ? section.Headers().Item(index).StoryOf() : section.Footers().Item(index).StoryOf();
        reader.Into(story);
        WordState::HeaderFooterPart seen{part, StorySignature(story), {}, {}, inherited};
        NoteBlocks(story, ends, seen.blocks);
        size_t b = 0;
        for (pugi::xml_node c = hx.document_element().first_child(); c; c = c.next_sibling()) {
          if (c.type() != pugi::node_element) continue;
          seen.blocks.modelled.push_back(ModelledBlock(c));
          BlockKind kind = IsMarkingSdt(c)                                                      ? BlockKind::Marking
                           : Is(c, ns::kW, "p") && b < seen.blocks.lengths.size() && seen.blocks.lengths[b] == 1
                               ? BlockKind::EmptyParagraph
                               : BlockKind::Other;
          seen.blockKinds.push_back(kind);
          ++b;
        }
        state->hf[{static_cast<int>(s) + 1, index, header}] = seen;
      }
    }
  }
  // The bodies are built from the part when one of them is first used.
  std::vector<word::Story*> bodyStories;
  for (size_t s = 0; s < sectionCount; ++s) bodyStories.push_back(&sections[s]->Body());
  auto fill = [load, state, bodyStories](word::Story&) {
    if (load->done) return;
    load->done = true;
    for (word::Story* story : bodyStories) story->SetPendingFill(nullptr);
    std::string sig;
    state->sectionBlocks.assign(bodyStories.size(), SeenBlocks());
    for (size_t s = 0; s < bodyStories.size(); ++s) {
      StoryReader reader;
      std::vector<int> ends;
      pugi::xml_node lastBlock;
      for (pugi::xml_node c : load->blocks[s]) {
        reader.Block(c);
        if (c.type() != pugi::node_element) continue;
        ends.push_back(static_cast<int>(reader.cells.size()));
        state->sectionBlocks[s].modelled.push_back(ModelledBlock(c));
        lastBlock = c;
      }
      // A body that ends in a table (or anything but a paragraph) shows an empty paragraph
      // after it, as Word does: what is typed at the end goes there, not into the table.
      if (lastBlock && !Is(lastBlock, ns::kW, "p") && !Is(lastBlock, ns::kW, "sdt"))
        reader.cells.Append(u'\r', CharFormat{}, word::kAlignLeft);
      reader.Into(*bodyStories[s]);
      NoteBlocks(*bodyStories[s], ends, state->sectionBlocks[s]);
    }
    state->sectionSignatures.clear();
    for (word::Story* story : bodyStories) {
      state->sectionSignatures.push_back(StorySignature(*story));
      sig += state->sectionSignatures.back() + "#";
    }
    state->bodySignature = sig;
    load->blocks.clear();
    load->xml.reset();
  };
  for (word::Story* story : bodyStories) story->SetPendingFill(fill);

}

}  // namespace

void WordFormat::LoadPackage(const Package& pkg, word::Document& doc) {
  auto state = std::make_shared<WordState>();
  state->pkg = pkg;
  std::string main = pkg.TargetOf("", reltype::kOfficeDocument);
  if (main.empty() && pkg.Has("word/document.xml")) main = "word/document.xml";
  if (main.empty() || !pkg.Has(main)) throw PlatformError("The package is not a Word document");
  if (!IsMainContentType(OfficeApp::Word, pkg.ContentTypeOf(main)))
    throw PlatformError("The package is not a Word document");
  state->mainPart = main;

  // The sections are read from the main part when they are first used.
  doc.SetPendingSections([state](word::Document& d) { ReadSections(state, d); });

  // Variables.
  std::string settings = pkg.TargetOf(main, kRelSettings);
  if (!settings.empty() && pkg.Has(settings)) {
    pugi::xml_document sx;
    ParseWordPart(sx, pkg.Read(settings), settings);
    for (auto v : Children(Child(sx.document_element(), ns::kW, "docVars"), ns::kW, "docVar")) {
      Text name = Utf8ToText(DecodeOfficeEscapes(AttrValue(v, ns::kW, "name")));
      if (name.empty()) continue;
      Text value = Utf8ToText(DecodeOfficeEscapes(AttrValue(v, ns::kW, "val")));
      bool dup = false;
      for (auto& existing : doc.AllVariables())
        if (os::SameTextIgnoreCase(existing.first, name)) dup = true;
      if (!dup) doc.AllVariables().emplace_back(name, value);
    }
  }
  state->variables = doc.AllVariables();
  LoadDocProps(pkg, doc.BuiltInDocumentProperties(), doc.CustomDocumentProperties());
  doc.formatState = state;
}

Package WordFormat::SavePackage(const word::Document& doc) {
  auto state = std::dynamic_pointer_cast<WordState>(doc.formatState);
  // Sections not used since the document was opened are read now: what is written is
  // compared with them. Their bodies too, before the main part is parsed again below, so that
  // the tree they are read from is let go first.
  for (auto& section : doc.AllSections()) section->Body().Length();
  Package pkg = state ? state->pkg : NewWordPackage();
  std::string main = state ? state->mainPart : "word/document.xml";
  pugi::xml_document xml;
  ParseWordPart(xml, pkg.Read(main), main);
  pugi::xml_node root = xml.document_element();
  pugi::xml_node body = Child(root, ns::kW, "body");
  if (!body) body = root.append_child(Qualified(PrefixFor(root, ns::kW, "w"), "body").c_str());
  std::string w = PrefixFor(root, ns::kW, "w");
  std::string r = PrefixFor(root, ns::kR, "r");
  auto& sections = doc.AllSections();

  // The body: written again only when it changed (or the document is new).
  std::string sig;
  for (auto& sec : sections) sig += StorySignature(sec->Body()) + "#";
  std::vector<pugi::xml_node> sectPrs;
  const bool bodyChanged = !state || sig != state->bodySignature;
  bool mainChanged = bodyChanged;
  bool rewriteAll = !state;
  if (state && bodyChanged) {
    if (sections.size() == state->sectionBlocks.size()) {
      // The same sections as read: in each changed one, only the changed blocks are written
      // again.
      std::vector<std::vector<pugi::xml_node>> blocks(1);
      pugi::xml_node finalSectPr;
      for (pugi::xml_node c = body.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (Is(c, ns::kW, "sectPr")) {
          finalSectPr = c;
          continue;
        }
        blocks.back().push_back(c);
        if (Is(c, ns::kW, "p") && Child(Child(c, ns::kW, "pPr"), ns::kW, "sectPr")) blocks.emplace_back();
      }
      if (blocks.size() != sections.size()) throw PlatformError("The part " + main + " changed unexpectedly");
      for (size_t s = 0; s < sections.size(); ++s) {
        if (StorySignature(sections[s]->Body()) == state->sectionSignatures[s]) continue;
        pugi::xml_node anchor = s + 1 < blocks.size() && !blocks[s + 1].empty() ? blocks[s + 1].front() : finalSectPr;
        if (!RewriteChangedBlocks(body, blocks[s], anchor, sections[s]->Body(), state->sectionBlocks[s], nullptr, main))
          throw PlatformError("The part " + main + " changed unexpectedly");
      }
    } else {
      // Sections were added or removed: the body is written anew, which keeps everything only
      // when every block it held is modelled.
      for (const SeenBlocks& seen : state->sectionBlocks)
        for (bool modelled : seen.modelled)
          if (!modelled) RefuseLossyChange(main);
      rewriteAll = true;
    }
  }
  if (rewriteAll) {
    // Keep the section properties, write the paragraphs anew.
    // Copies are kept under the document element so their namespace prefixes stay bound.
    pugi::xml_node keep = root.append_child("sentravale-keep");
    std::vector<pugi::xml_node> inner;
    pugi::xml_node finalOld;
    for (pugi::xml_node c = body.first_child(); c; c = c.next_sibling())
      if (Is(c, ns::kW, "p"))
        if (auto sp = Child(Child(c, ns::kW, "pPr"), ns::kW, "sectPr")) inner.push_back(keep.append_copy(sp));
    if (auto sp = Child(body, ns::kW, "sectPr")) finalOld = keep.append_copy(sp);
    while (body.first_child()) body.remove_child(body.first_child());
    for (size_t s = 0; s < sections.size(); ++s) {
      StoryWriter(sections[s]->Body(), w).Write(body);
      bool last = s + 1 == sections.size();
      pugi::xml_node sp;
      if (last) {
        sp = finalOld ? body.append_copy(finalOld) : body.append_child(Qualified(w, "sectPr").c_str());
      } else {
        // The section's properties go into its last paragraph (an extra one after a control).
        pugi::xml_node p = body.last_child();
        if (!Is(p, ns::kW, "p")) p = body.append_child(Qualified(w, "p").c_str());
        pugi::xml_node ppr = Child(p, ns::kW, "pPr");
        if (!ppr) ppr = p.prepend_child(Qualified(w, "pPr").c_str());
        sp = s < inner.size() ? ppr.append_copy(inner[s]) : ppr.append_child(Qualified(w, "sectPr").c_str());
      }
      sectPrs.push_back(sp);
    }
    root.remove_child(keep);
  } else {
    for (pugi::xml_node c = body.first_child(); c; c = c.next_sibling())
      if (Is(c, ns::kW, "p"))
        if (auto sp = Child(Child(c, ns::kW, "pPr"), ns::kW, "sectPr")) sectPrs.push_back(sp);
    pugi::xml_node last = Child(body, ns::kW, "sectPr");
    if (!last) last = body.append_child(Qualified(w, "sectPr").c_str());
    sectPrs.push_back(last);
  }

  // Headers and footers: a changed story is written to its part (a new one when it had none).
  PackageAdditions additions(pkg, main);  // parsed once, written once
  int counter = 1;
  for (size_t s = 0; s < sections.size() && s < sectPrs.size(); ++s) {
    for (bool header : {true, false}) {
      for (int index = 1; index <= 3; ++index) {
        const Story& story = header ? sections[s]->Header(index).StoryOf() : sections[s]->Footer(index).StoryOf();
        std::string sigNow = StorySignature(story);
        std::string part;
        const WordState::HeaderFooterPart* seen = nullptr;
        if (state) {
          auto it = state->hf.find({static_cast<int>(s) + 1, index, header});
          if (it != state->hf.end()) {
            if (it->second.signature == sigNow) continue;
            seen = &it->second;
            if (!seen->inherited) part = seen->part;
          }
        }
        if (part.empty()) {
          if (!seen && story.Length() == 1 && story.Controls().empty()) continue;  // empty and never written
          // A new part; one that takes over what an earlier section showed goes beside that
          // part (with its relationships) so the targets inside it stay valid.
          std::string folder = "word/";
          if (seen) folder = seen->part.substr(0, seen->part.rfind('/') + 1);
          do {
            part = folder + (header ? "header" : "footer") + std::to_string(counter++) + ".xml";
          } while (pkg.Has(part));
          std::string id = additions.AddRelationship(header ? kRelHeader : kRelFooter, "/" + part);
          additions.SetOverride(part, header ? kTypeHeader : kTypeFooter);
          pugi::xml_node ref = sectPrs[s].prepend_child(Qualified(w, header ? "headerReference" : "footerReference").c_str());
          ref.append_attribute(Qualified(w, "type").c_str()) = kHfTypes[index - 1];
          ref.append_attribute(Qualified(r, "id").c_str()) = id.c_str();
          mainChanged = true;
          if (seen && state->pkg.Has(Package::RelsPartOf(seen->part)))
            pkg.Write(Package::RelsPartOf(part), state->pkg.Read(Package::RelsPartOf(seen->part)));
        }
        if (seen && state->pkg.Has(seen->part))
          pkg.Write(part, UpdatedHeaderFooterXml(story, state->pkg.Read(seen->part), seen->part, *seen));
        else
          pkg.Write(part, HeaderFooterXml(story, header, pkg.IsStrict()));
      }
    }
  }
  additions.Flush();
  if (mainChanged) pkg.Write(main, XmlToString(xml));

  // Variables in the settings part: left as they are when they did not change.
  if (state && doc.AllVariables() == state->variables) {
    SaveDocProps(pkg, doc.BuiltInDocumentProperties(), doc.CustomDocumentProperties());
    return pkg;
  }
  std::string settings = pkg.TargetOf(main, kRelSettings);
  pugi::xml_document sx;
  if (!settings.empty() && pkg.Has(settings)) {
    ParseXml(sx, pkg.Read(settings), settings);
  } else {
    settings = "word/settings.xml";
    sx = NewXml("w:settings", {{"xmlns:w", pkg.IsStrict() ? StrictNamespace(ns::kW).c_str() : ns::kW}});
    pkg.AddRelationship(main, kRelSettings, "/" + settings);
    pkg.SetOverride(settings, kTypeSettings);
  }
  pugi::xml_node sroot = sx.document_element();
  std::string sw = PrefixFor(sroot, ns::kW, "w");
  pugi::xml_node vars = Child(sroot, ns::kW, "docVars");
  // Where the list goes: in its old place, else before the settings that follow it (and
  // before any extension elements, which come last).
  static const std::set<std::string> kAfterDocVars = {
      "rsids", "mathPr", "attachedSchema", "themeFontLang", "clrSchemeMapping", "doNotIncludeSubdocsInStats",
      "doNotAutoCompressPictures", "forceUpgrade", "captions", "readModeInkLockDown", "smartTagType",
      "schemaLibrary", "shapeDefaults", "doNotEmbedSmartTags", "decimalSymbol", "listSeparator"};
  pugi::xml_node before;
  if (vars) {
    before = vars.next_sibling();
    sroot.remove_child(vars);
  } else {
    for (pugi::xml_node c = sroot.first_child(); c && !before; c = c.next_sibling())
      if (c.type() == pugi::node_element && (NamespaceOf(c) != ns::kW || kAfterDocVars.count(LocalName(c.name()))))
        before = c;
  }
  if (!doc.AllVariables().empty()) {
    vars = before ? sroot.insert_child_before(Qualified(sw, "docVars").c_str(), before)
                  : sroot.append_child(Qualified(sw, "docVars").c_str());
    for (auto& [name, value] : doc.AllVariables()) {
      pugi::xml_node v = vars.append_child(Qualified(sw, "docVar").c_str());
      v.append_attribute(Qualified(sw, "name").c_str()) = XmlValidText(EncodeOfficeEscapes(TextToUtf8(name))).c_str();
      v.append_attribute(Qualified(sw, "val").c_str()) = XmlValidText(EncodeOfficeEscapes(TextToUtf8(value))).c_str();
    }
  }
  pkg.Write(settings, XmlToString(sx));
  SaveDocProps(pkg, doc.BuiltInDocumentProperties(), doc.CustomDocumentProperties());
  return pkg;
}

void WordFormat::Load(const Text& path, word::Document& doc) { LoadPackage(Package::FromFile(path), doc); }

void WordFormat::Save(const word::Document& doc, const Text& path) {
  SavePackage(doc).Save(path);
}

}  // namespace office::ooxml
