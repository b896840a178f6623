// .xlsx for the Excel host.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "office/common/doc_props.h"
#include "office/excel/workbook_format.h"
#include "office/common/xml.h"
#include "os/platform_error.h"

namespace office {
using os::Text;
using os::TextToUtf8;
using os::Utf8ToText;
}  // namespace office

namespace office::ooxml {
namespace {

constexpr const char* kRelWorksheet = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr const char* kRelChartsheet = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet";
constexpr const char* kRelDialogsheet = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/dialogsheet";
constexpr const char* kRelSharedStrings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
constexpr const char* kTypeWorkbook = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
constexpr const char* kTypeWorksheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr const char* kTypeSharedStrings = "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
constexpr const char* kTypeChartsheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml";
constexpr const char* kTypeDrawing = "application/vnd.openxmlformats-officedocument.drawing+xml";
constexpr const char* kTypeChart = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
constexpr const char* kRelDrawing = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
constexpr const char* kRelChart = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";

// The most text the cells of one workbook may expand to (UTF-8 bytes, a shared string counted
// once per cell that shows it): past it the workbook is refused as too large.
constexpr size_t kMaxWorkbookText = 256u * 1024 * 1024;

std::string StringItemText(pugi::xml_node si);
struct SharedStringsRead;

// A sheet part parsed in place: the tree and the bytes it lies in.
struct ParsedSheet {
  std::string bytes;
  pugi::xml_document doc;
};

// The sheet part parsed; a part of the source zip is taken from the package, not copied.
std::shared_ptr<ParsedSheet> ParseSheet(const Package& pkg, const std::string& part) {
  auto sheet = std::make_shared<ParsedSheet>();
  sheet->bytes = pkg.Take(part);
  ParseXmlInPlace(sheet->doc, sheet->bytes, part, XmlTextNodes::Embedded);
  return sheet;
}

class WorkbookState : public excel::FormatState {
 public:
  Package pkg;
  std::string mainPart;
  std::map<const excel::Sheet*, std::string> parts;
  // The sheet's SetCell count when its cells were read: while it stays the same the cells are
  // as read, else they are read again from the part to find what changed.
  std::map<const excel::Sheet*, unsigned long long> cellWritesAtRead;
  std::shared_ptr<SharedStringsRead> shared;
  // A sheet's part as parsed when the sheet was read: the next save works on it instead of
  // parsing the part again (and takes it; later saves parse the part anew).
  std::map<const excel::Sheet*, std::shared_ptr<ParsedSheet>> parsed;
};

// The Excel sheet kind of a workbook relationship to a sheet part.
excel::SheetType SheetTypeOf(const std::string& relType) {
  if (relType == kRelWorksheet) return excel::SheetType::Worksheet;
  if (relType == kRelChartsheet) return excel::SheetType::Chart;
  if (relType == kRelDialogsheet) return excel::SheetType::DialogSheet;
  if (relType.find("IntlMacrosheet") != std::string::npos) return excel::SheetType::Excel4IntlMacroSheet;
  return excel::SheetType::Excel4MacroSheet;  // xlMacrosheet, or a kind nobody marks
}

// A cell text as the shared strings table can hold it: characters XML cannot hold go
// through the valid-text filter, control characters are kept (written as "_xHHHH_").
std::string CellTextForXml(const std::string& utf8) {
  std::string out;
  size_t start = 0;
  for (size_t i = 0; i <= utf8.size(); ++i) {
    const unsigned char c = i < utf8.size() ? static_cast<unsigned char>(utf8[i]) : 0;
    if (i < utf8.size() && (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')) continue;
    out += XmlValidText(utf8.substr(start, i - start));
    if (i < utf8.size()) out += static_cast<char>(c);
    start = i + 1;
  }
  return out;
}

// The workbook's shared strings table while saving: strings are looked up and appended; the
// part is written (created when there was none) only when a string was added.
class SharedStrings {
 public:
  // The table is read when the first string is looked up.
  SharedStrings(Package& pkg, const std::string& main, PackageAdditions& additions)
      : pkg_(pkg), main_(main), additions_(additions) {}

  int IndexOf(const std::string& utf8) {
    if (!loaded_) Load();
    auto it = index_.find(utf8);
    if (it != index_.end()) return it->second;
    pugi::xml_node root = doc_.document_element();
    std::string s = PrefixFor(root, ns::kS, "x");
    pugi::xml_node t = root.append_child(Qualified(s, "si").c_str()).append_child(Qualified(s, "t").c_str());
    t.append_attribute("xml:space") = "preserve";
    t.text().set(EncodeOfficeEscapes(CellTextForXml(utf8)).c_str());
    changed_ = true;
    index_.emplace(utf8, count_);
    return count_++;
  }

  void Save() {
    if (!changed_) return;
    Load();
    pugi::xml_node root = doc_.document_element();
    root.remove_attribute("count");  // optional; a total we do not keep
    root.remove_attribute("uniqueCount");
    root.append_attribute("uniqueCount") = count_;
    if (part_.empty()) {
      part_ = "xl/sharedStrings.xml";
      for (int n = 2; pkg_.Has(part_); ++n) part_ = "xl/sharedStrings" + std::to_string(n) + ".xml";
      additions_.AddRelationship(kRelSharedStrings, "/" + part_);
      additions_.SetOverride(part_, kTypeSharedStrings);
    }
    pkg_.Write(part_, XmlToString(doc_));
  }

 private:
  void Load() {
    if (loaded_) return;
    loaded_ = true;
    part_ = pkg_.TargetOf(main_, kRelSharedStrings);
    if (!part_.empty() && pkg_.Has(part_)) {
      ParseXml(doc_, pkg_.Read(part_), part_);
    } else {
      part_.clear();
      auto decl = doc_.append_child(pugi::node_declaration);
      decl.append_attribute("version") = "1.0";
      decl.append_attribute("encoding") = "UTF-8";
      decl.append_attribute("standalone") = "yes";
      doc_.append_child("sst").append_attribute("xmlns") = pkg_.IsStrict() ? StrictNamespace(ns::kS).c_str() : ns::kS;
    }
    int i = 0;
    for (auto si : Children(doc_.document_element(), ns::kS, "si")) {
      // Only plain items are reused; rich ones keep their own look.
      pugi::xml_node t = Child(si, ns::kS, "t");
      if (t && !Child(si, ns::kS, "r")) index_.emplace(StringItemText(si), i);
      ++i;
    }
    count_ = i;
  }

  Package& pkg_;
  std::string main_, part_;
  PackageAdditions& additions_;  // the main part's relationships and the content types
  pugi::xml_document doc_;
  std::map<std::string, int> index_;
  int count_ = 0;
  bool changed_ = false;
  bool loaded_ = false;
};

// The left, centre and right sections of an Excel header or footer string.
void SplitSections(const std::string& s, std::string out[3]) {
  int section = 1;  // text before any section code is centred
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) {
      char k = s[i + 1];
      if (k == 'L' || k == 'C' || k == 'R') {
        section = k == 'L' ? 0 : k == 'C' ? 1 : 2;
        ++i;
        continue;
      }
      out[section] += s[i];
      out[section] += k;  // "&&" and every other code stay as written
      ++i;
      continue;
    }
    out[section] += s[i];
  }
}

std::string JoinSections(const Text& left, const Text& centre, const Text& right) {
  std::string out;
  if (!left.empty()) out += "&L" + TextToUtf8(left);
  if (!centre.empty()) out += "&C" + TextToUtf8(centre);
  if (!right.empty()) out += "&R" + TextToUtf8(right);
  return out;
}

std::string StringItemText(pugi::xml_node si) {
  std::string out;
  for (auto t : Descendants(si, ns::kS, "t")) {
    // Phonetic runs (rPh) are not part of the text.
    bool phonetic = false;
    for (pugi::xml_node a = t.parent(); a && a != si; a = a.parent())
      if (Is(a, ns::kS, "rPh")) phonetic = true;
    if (!phonetic) out += t.text().get();
  }
  return DecodeOfficeEscapes(out);
}

bool ParseCellRef(const std::string& ref, int& row, int& col) {
  size_t i = 0;
  col = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
    col = col * 26 + (ref[i] - 'A' + 1);
    if (col > 16384) return false;
    ++i;
  }
  if (i == 0 || i == ref.size()) return false;
  row = 0;
  for (; i < ref.size(); ++i) {
    if (ref[i] < '0' || ref[i] > '9') return false;
    row = row * 10 + (ref[i] - '0');
    if (row > 1048576) return false;
  }
  return row >= 1;
}

std::string CellRef(int row, int col) {
  std::string letters;
  while (col > 0) {
    letters.insert(letters.begin(), static_cast<char>('A' + (col - 1) % 26));
    col = (col - 1) / 26;
  }
  return letters + std::to_string(row);
}

// The shared strings of a workbook, read when the first sheet is: each item is held once, and
// every cell that shows it shares it. Also counts the text the workbook's sheets expand to.
struct SharedStringsRead {
  std::string part;  // "" when there is none
  bool done = false;
  std::vector<excel::CellText> items;
  std::vector<size_t> bytes;                           // each item's length in UTF-8
  std::map<const excel::Sheet*, size_t> textOfSheet;  // the cell text each sheet read expands to
};

const std::vector<excel::CellText>& SharedItems(const Package& pkg, SharedStringsRead& shared) {
  if (!shared.done && !shared.part.empty()) {
    pugi::xml_document sx;
    std::string xml = pkg.Take(shared.part);  // read again only when a save adds a string
    ParseXmlInPlace(sx, xml, shared.part, XmlTextNodes::Embedded);
    std::vector<excel::CellText> items;
    std::vector<size_t> bytes;
    for (auto si : Children(sx.document_element(), ns::kS, "si")) {
      std::string text = StringItemText(si);
      bytes.push_back(text.size());
      items.emplace_back(Utf8ToText(text));
    }
    shared.items = std::move(items);
    shared.bytes = std::move(bytes);
  }
  shared.done = true;
  return shared.items;
}

// Adds a sheet's cell text to what the workbook expands to; past the bound the workbook is
// refused.
void CountSheetText(SharedStringsRead& shared, const excel::Sheet& sheet, size_t bytes) {
  shared.textOfSheet[&sheet] = bytes;
  size_t total = 0;
  for (auto& [s, n] : shared.textOfSheet) total += n;
  if (total > kMaxWorkbookText)
    throw os::DocumentTooLarge("The workbook is too large: its cells expand to more than " +
                        std::to_string(kMaxWorkbookText / (1024 * 1024)) + " MiB of text");
}

// Reads a sheet's texts and cells. A cell text equal to the one same cell of shareWith holds
// shares that one's string (a sheet read again to compare holds no second copy of its texts).
void ReadSheet(const pugi::xml_document& xml, const excel::Sheet& sheet, SharedStringsRead& sharedRead,
               const Package& pkg, excel::Sheet::ReadContent& out, const excel::CellMap* shareWith = nullptr) {
  const excel::SheetType type = sheet.Type();
  pugi::xml_node root = xml.document_element();
  if (auto hf = Child(root, ns::kS, "headerFooter")) {
    std::string h[3], f[3];
    SplitSections(Child(hf, ns::kS, "oddHeader").text().get(), h);
    SplitSections(Child(hf, ns::kS, "oddFooter").text().get(), f);
    for (int i = 0; i < 3; ++i) {
      out.pageTexts[i] = Utf8ToText(h[i]);
      out.pageTexts[3 + i] = Utf8ToText(f[i]);
    }
  }
  if (type != excel::SheetType::Worksheet) return;
  const auto& shared = SharedItems(pkg, sharedRead);
  size_t expanded = 0;
  for (auto row : Children(Child(root, ns::kS, "sheetData"), ns::kS, "row")) {
    for (auto c : Children(row, ns::kS, "c")) {
      int r, col;
      if (!ParseCellRef(AttrValue(c, nullptr, "r"), r, col)) continue;
      std::string t = AttrValue(c, nullptr, "t");
      std::string value;
      if (t == "inlineStr") {
        value = StringItemText(Child(c, ns::kS, "is"));
      } else {
        value = Child(c, ns::kS, "v").text().get();
        if (t == "s") {
          size_t idx = static_cast<size_t>(std::strtoul(value.c_str(), nullptr, 10));
          if (idx < shared.size() && !shared[idx].empty()) {
            expanded += sharedRead.bytes[idx];
            if (expanded > kMaxWorkbookText) CountSheetText(sharedRead, sheet, expanded);
            out.cells[{r, col}] = shared[idx];  // shared, not copied
          }
          continue;
        } else if (t == "str") {
          value = DecodeOfficeEscapes(value);
        } else if (t == "b") {
          value = value == "1" ? "TRUE" : "FALSE";
        }
      }
      if (value.empty()) continue;
      expanded += value.size();
      if (expanded > kMaxWorkbookText) CountSheetText(sharedRead, sheet, expanded);
      excel::CellText text(Utf8ToText(value));
      if (shareWith)
        if (auto same = shareWith->find({r, col}); same != shareWith->end() && same->second == text) text = same->second;
      out.cells[{r, col}] = std::move(text);
    }
  }
  CountSheetText(sharedRead, sheet, expanded);
}

// The SpreadsheetML name a child of a sheet stands for: its own, or for markup-compatibility
// alternate content the name of what its first choice holds ("" for anything else).
std::string SheetChildName(pugi::xml_node c) {
  if (c.type() != pugi::node_element) return "";
  if (NamespaceOf(c) == "http://schemas.openxmlformats.org/markup-compatibility/2006" && LocalName(c.name()) == "AlternateContent") {
    pugi::xml_node choice = c.first_child();
    while (choice && choice.type() != pugi::node_element) choice = choice.next_sibling();
    pugi::xml_node held = choice ? choice.first_child() : pugi::xml_node();
    while (held && held.type() != pugi::node_element) held = held.next_sibling();
    return held && NamespaceOf(held) == ns::kS ? LocalName(held.name()) : "";
  }
  return NamespaceOf(c) == ns::kS ? LocalName(c.name()) : "";
}

// What a worksheet holds before its sheetData.
const std::set<std::string> kBeforeSheetData = {"sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols"};

const std::set<std::string> kAfterHeaderFooter = {
    "rowBreaks", "colBreaks", "customProperties", "cellWatches", "ignoredErrors", "smartTags", "drawing",
    "legacyDrawing", "legacyDrawingHF", "drawingHF", "picture", "oleObjects", "controls", "webPublishItems",
    "tableParts", "extLst"};

// Writes one odd header or footer of headerFooter: a text whose sections did not change
// leaves its node as written; an emptied one is removed; a new one goes in schema order
// (oddHeader, oddFooter, then the even and first texts). Answers whether anything changed.
bool WriteOddText(pugi::xml_node hf, const char* local, const Text& left, const Text& centre, const Text& right,
                  const std::string& s) {
  pugi::xml_node node = Child(hf, ns::kS, local);
  std::string was[3];
  if (node) SplitSections(node.text().get(), was);
  if (Utf8ToText(was[0]) == left && Utf8ToText(was[1]) == centre && Utf8ToText(was[2]) == right) return false;
  std::string text = XmlValidText(JoinSections(left, centre, right));
  if (text.empty()) {
    hf.remove_child(node);
    return true;
  }
  if (!node) {
    pugi::xml_node header = Child(hf, ns::kS, "oddHeader");
    if (std::string(local) == "oddFooter" && header) {
      node = hf.insert_child_after(Qualified(s, local).c_str(), header);
    } else {
      pugi::xml_node first;
      for (pugi::xml_node c = hf.first_child(); c && !first; c = c.next_sibling())
        if (c.type() == pugi::node_element) first = c;
      node = first ? hf.insert_child_before(Qualified(s, local).c_str(), first) : hf.append_child(Qualified(s, local).c_str());
    }
  }
  node.text().set(text.c_str());
  return true;
}

bool WriteHeaderFooter(pugi::xml_node root, const excel::Sheet& sheet) {
  const auto& ps = sheet.PageSetup();
  pugi::xml_node hf = Child(root, ns::kS, "headerFooter");
  if (!hf && JoinSections(ps.LeftHeader(), ps.CenterHeader(), ps.RightHeader()).empty() &&
      JoinSections(ps.LeftFooter(), ps.CenterFooter(), ps.RightFooter()).empty())
    return false;
  std::string s = PrefixFor(root, ns::kS, "x");
  bool created = false;
  if (!hf) {
    pugi::xml_node before;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
      if (kAfterHeaderFooter.count(SheetChildName(c))) {
        before = c;
        break;
      }
    hf = before ? root.insert_child_before(Qualified(s, "headerFooter").c_str(), before)
                : root.append_child(Qualified(s, "headerFooter").c_str());
    created = true;
  }
  bool header = WriteOddText(hf, "oddHeader", ps.LeftHeader(), ps.CenterHeader(), ps.RightHeader(), s);
  bool footer = WriteOddText(hf, "oddFooter", ps.LeftFooter(), ps.CenterFooter(), ps.RightFooter(), s);
  return created || header || footer;
}

// A plain decimal number, written as a number cell (no leading zeros, no "+", at most 15
// significant digits, so the text reads back unchanged).
bool IsPlainNumber(const std::string& v) {
  size_t i = 0, digits = 0;
  if (i < v.size() && v[i] == '-') ++i;
  size_t intStart = i;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i, ++digits;
  if (i == intStart || (v[intStart] == '0' && i - intStart > 1)) return false;
  if (i < v.size() && v[i] == '.') {
    size_t fracStart = ++i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i, ++digits;
    if (i == fracStart || v[i - 1] == '0') return false;
  }
  return i == v.size() && digits <= 15;
}

// Sheets are parsed with an element's lone text held in the element itself, which is written
// before any child added to it since (as a text node would be). Before a first child goes
// into such an element the text becomes a node of its own again, so that the new child comes
// before it as it would before a text node. The element is made anew (the tree offers no way
// to take the text out of an element) with the same attributes and children; parent then
// names the new element.
pugi::xml_node PrependElement(pugi::xml_node& parent, const std::string& name) {
  if (parent.type() == pugi::node_element && *parent.value()) {
    pugi::xml_node holder = parent.parent();
    pugi::xml_node copy = holder.insert_child_before(parent.name(), parent);
    for (pugi::xml_attribute a : parent.attributes()) copy.append_copy(a);
    copy.append_child(pugi::node_pcdata).set_value(parent.value());
    while (pugi::xml_node child = parent.first_child()) copy.append_move(child);
    holder.remove_child(parent);
    parent = copy;
  }
  return parent.prepend_child(name.c_str());
}

// Sets a cell element's value: its formula and old value go, its style stays.
void SetCellValue(pugi::xml_node c, const Text& value, SharedStrings& strings) {
  for (pugi::xml_node k = c.first_child(); k;) {
    pugi::xml_node next = k.next_sibling();
    if (Is(k, ns::kS, "f") || Is(k, ns::kS, "v") || Is(k, ns::kS, "is")) c.remove_child(k);
    k = next;
  }
  c.remove_attribute("t");
  if (value.empty()) return;
  std::string s = PrefixFor(c, ns::kS, "x");
  std::string utf8 = TextToUtf8(value);
  pugi::xml_node v = PrependElement(c, Qualified(s, "v"));
  if (IsPlainNumber(utf8)) {
    v.text().set(utf8.c_str());
  } else {
    c.append_attribute("t") = "s";
    v.text().set(std::to_string(strings.IndexOf(utf8)).c_str());
  }
}

// Writes the sheet's cells into sheetData: cells that kept the value they were read with
// stay as written (formulas and styles included); changed ones get the new value; new ones
// are inserted in row and column order.
void WriteCells(pugi::xml_node root, const excel::Sheet& sheet, const excel::CellMap& read, SharedStrings& strings) {
  std::string s = PrefixFor(root, ns::kS, "x");
  pugi::xml_node data = Child(root, ns::kS, "sheetData");
  if (!data) {
    pugi::xml_node after;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
      if (kBeforeSheetData.count(SheetChildName(c))) after = c;
    data = after ? root.insert_child_after(Qualified(s, "sheetData").c_str(), after)
                 : PrependElement(root, Qualified(s, "sheetData"));
  }
  const auto& now = sheet.Cells();
  auto valueIn = [](const excel::CellMap& m, std::pair<int, int> at) {
    auto it = m.find(at);
    return it == m.end() ? excel::CellText() : it->second;
  };
  std::set<std::pair<int, int>> written;
  std::map<int, pugi::xml_node> rows;
  for (auto row : Children(data, ns::kS, "row")) {
    int r = std::atoi(AttrValue(row, nullptr, "r").c_str());
    if (r >= 1 && !rows.count(r)) rows[r] = row;
    for (auto c : Children(row, ns::kS, "c")) {
      int cr, cc;
      if (!ParseCellRef(AttrValue(c, nullptr, "r"), cr, cc)) continue;
      written.insert({cr, cc});
      excel::CellText value = valueIn(now, {cr, cc});
      if (!(value == valueIn(read, {cr, cc}))) SetCellValue(c, value, strings);
    }
  }
  for (auto& [pos, value] : now) {
    if (written.count(pos) || value.empty()) continue;
    pugi::xml_node row;
    auto it = rows.lower_bound(pos.first);
    if (it != rows.end() && it->first == pos.first) {
      row = it->second;
    } else {
      row = it != rows.end() ? data.insert_child_before(Qualified(s, "row").c_str(), it->second)
                             : data.append_child(Qualified(s, "row").c_str());
      row.append_attribute("r") = pos.first;
      rows[pos.first] = row;
    }
    pugi::xml_node before;
    for (auto c : Children(row, ns::kS, "c")) {
      int cr, cc;
      if (ParseCellRef(AttrValue(c, nullptr, "r"), cr, cc) && cc > pos.second) {
        before = c;
        break;
      }
    }
    pugi::xml_node c = before ? row.insert_child_before(Qualified(s, "c").c_str(), before)
                              : row.append_child(Qualified(s, "c").c_str());
    c.append_attribute("r") = CellRef(pos.first, pos.second).c_str();
    SetCellValue(c, value, strings);
    written.insert(pos);
  }
  // A row's "spans" is only an optimisation hint that a new cell may contradict.
  for (auto& [r, row] : rows) row.remove_attribute("spans");
}

std::string NewWorksheetXml() {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheetData/></worksheet>)";
}

// Writes a part the codec made, in the package's own namespaces.
void WriteNewPart(Package& pkg, const std::string& part, const std::string& xml) {
  pkg.Write(part, pkg.IsStrict() ? WithStrictNamespaces(xml) : xml);
}

std::string FreePart(const Package& pkg, const std::string& stem, int& counter) {
  std::string part;
  do part = stem + std::to_string(counter++) + ".xml";
  while (pkg.Has(part));
  return part;
}

// A new chart sheet: the sheet shows one drawing that holds one (empty) chart, as a chart
// sheet must. Content types go through types; the counters carry on from one chart sheet to
// the next (parts are only added, so no lower number comes free).
struct ChartCounters {
  int sheet = 1, drawing = 1, chart = 1;
};

std::string NewChartsheet(Package& pkg, PackageAdditions& types, ChartCounters& counters) {
  std::string part = FreePart(pkg, "xl/chartsheets/sheet", counters.sheet);
  std::string drawing = FreePart(pkg, "xl/drawings/drawing", counters.drawing);
  std::string chart = FreePart(pkg, "xl/charts/chart", counters.chart);
  WriteNewPart(pkg, chart,
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
            R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
            R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
            R"(<c:chart><c:autoTitleDeleted val="1"/><c:plotArea><c:layout/><c:barChart><c:barDir val="col"/>)"
            R"(<c:grouping val="clustered"/><c:varyColors val="0"/><c:axId val="111111111"/><c:axId val="222222222"/></c:barChart>)"
            R"(<c:catAx><c:axId val="111111111"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/>)"
            R"(<c:axPos val="b"/><c:crossAx val="222222222"/></c:catAx>)"
            R"(<c:valAx><c:axId val="222222222"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/>)"
            R"(<c:axPos val="l"/><c:crossAx val="111111111"/></c:valAx></c:plotArea><c:plotVisOnly val="1"/></c:chart></c:chartSpace>)");
  types.SetOverride(chart, kTypeChart);
  std::string chartRel = pkg.AddRelationship(drawing, kRelChart, "/" + chart);
  WriteNewPart(pkg, drawing,
            std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                        R"(<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" )"
                        R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><xdr:absoluteAnchor>)"
                        R"(<xdr:pos x="0" y="0"/><xdr:ext cx="8666480" cy="6293115"/><xdr:graphicFrame macro="">)"
                        R"(<xdr:nvGraphicFramePr><xdr:cNvPr id="2" name="Chart 1"/><xdr:cNvGraphicFramePr>)"
                        R"(<a:graphicFrameLocks noGrp="1"/></xdr:cNvGraphicFramePr></xdr:nvGraphicFramePr>)"
                        R"(<xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm><a:graphic>)"
                        R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">)"
                        R"(<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
                        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" r:id=")") +
                chartRel + R"("/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:absoluteAnchor></xdr:wsDr>)");
  types.SetOverride(drawing, kTypeDrawing);
  std::string drawingRel = pkg.AddRelationship(part, kRelDrawing, "/" + drawing);
  WriteNewPart(pkg, part, std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                              R"(<chartsheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                              R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                              R"(<sheetViews><sheetView zoomToFit="1" workbookViewId="0"/></sheetViews>)"
                              R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
                              R"(<drawing r:id=")") +
                      drawingRel + R"("/></chartsheet>)");
  types.SetOverride(part, kTypeChartsheet);
  return part;
}

Package NewWorkbookPackage() {
  Package pkg;
  pkg.SetDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
  pkg.SetDefault("xml", "application/xml");
  pkg.Write("xl/workbook.xml",
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
            R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets/></workbook>)");
  pkg.SetOverride("xl/workbook.xml", kTypeWorkbook);
  pkg.AddRelationship("", reltype::kOfficeDocument, "xl/workbook.xml");
  return pkg;
}

}  // namespace

void WorkbookFormat::LoadPackage(const Package& pkg, excel::Workbook& wb) {
  auto state = std::make_shared<WorkbookState>();
  state->pkg = pkg;
  std::string main = MainPartFor(pkg, OfficeApp::Excel, "xl/workbook.xml");
  state->mainPart = main;
  pugi::xml_document xml;
  ParseXml(xml, pkg.Read(main), main);

  auto shared = std::make_shared<SharedStringsRead>();
  std::string sst = pkg.TargetOf(main, kRelSharedStrings);
  if (!sst.empty() && pkg.Has(sst)) shared->part = sst;
  state->shared = shared;
  std::map<std::string, Relationship> rels;
  for (auto& r : pkg.Relationships(main)) rels[r.id] = r;
  for (auto sheet : Children(Child(xml.document_element(), ns::kS, "sheets"), ns::kS, "sheet")) {
    Text name = Utf8ToText(AttrValue(sheet, nullptr, "name"));
    auto it = rels.find(AttrValue(sheet, ns::kR, "id"));
    if (name.empty() || it == rels.end() || it->second.external) continue;
    excel::SheetType type = SheetTypeOf(it->second.type);
    std::string part = Package::ResolveTarget(main, it->second.target);
    excel::Sheet& s = wb.AppendSheet(type, name);
    state->parts[&s] = part;
    // The sheet's cells and header and footer texts (and the shared strings) are read from
    // the package when the sheet is first used.
    s.SetPendingFill([state, shared, part](const excel::Sheet& filled, excel::Sheet::ReadContent& read) {
      const Package& source = state->pkg;
      if (source.Has(part)) {
        auto sx = ParseSheet(source, part);
        ReadSheet(sx->doc, filled, *shared, source, read);
        state->parsed[&filled] = std::move(sx);
      }
      state->cellWritesAtRead[&filled] = filled.CellWrites();
    });
  }
  if (wb.AllSheets().empty()) throw os::PlatformError("The workbook has no sheet");
  LoadDocProps(pkg, wb.BuiltinDocumentProperties(), wb.CustomDocumentProperties());
  wb.formatState = state;
}

Package WorkbookFormat::SavePackage(const excel::Workbook& wb) {
  auto state = std::dynamic_pointer_cast<WorkbookState>(wb.formatState);
  // Sheets not used since they were opened are read now: what is written is compared with them.
  for (auto& sheet : wb.AllSheets()) sheet->Cells();
  Package pkg = state ? state->pkg : NewWorkbookPackage();
  std::string main = state ? state->mainPart : "xl/workbook.xml";
  pugi::xml_document xml;
  ParseXml(xml, pkg.Read(main), main);
  pugi::xml_node root = xml.document_element();
  std::string s = PrefixFor(root, ns::kS, "x");
  std::string r = PrefixFor(root, ns::kR, "r");
  pugi::xml_node sheets = Child(root, ns::kS, "sheets");
  if (!sheets) sheets = root.append_child(Qualified(s, "sheets").c_str());
  std::map<std::string, pugi::xml_node> byId;
  int maxId = 0;
  for (auto sh : Children(sheets, ns::kS, "sheet")) {
    byId[AttrValue(sh, ns::kR, "id")] = sh;
    maxId = std::max(maxId, static_cast<int>(NumberIn(AttrValue(sh, nullptr, "sheetId"), 0, 1 << 30, 0)));
  }
  std::map<std::string, std::string> idOfPart;
  for (auto& rel : pkg.Relationships(main)) idOfPart[Package::ResolveTarget(main, rel.target)] = rel.id;

  // New sheets' relationships and content types are gathered and written once.
  PackageAdditions additions(pkg, main);
  SharedStrings strings(pkg, main, additions);
  int counter = 1;
  ChartCounters chartCounters;
  bool mainChanged = !state;
  for (auto& sheetPtr : wb.AllSheets()) {
    const excel::Sheet& sheet = *sheetPtr;
    std::string part;
    if (state) {
      auto it = state->parts.find(&sheet);
      if (it != state->parts.end()) part = it->second;
    }
    bool isNew = part.empty();
    if (isNew) {
      bool chart = sheet.Type() == excel::SheetType::Chart;
      if (chart) {
        part = NewChartsheet(pkg, additions, chartCounters);
      } else {
        part = FreePart(pkg, "xl/worksheets/sheet", counter);
        WriteNewPart(pkg, part, NewWorksheetXml());
        additions.SetOverride(part, kTypeWorksheet);
      }
      std::string id = additions.AddRelationship(chart ? kRelChartsheet : kRelWorksheet, "/" + part);
      pugi::xml_node sh = sheets.append_child(Qualified(s, "sheet").c_str());
      sh.append_attribute("name") = XmlValidText(sheet.Name()).c_str();
      sh.append_attribute("sheetId") = ++maxId;
      sh.append_attribute(Qualified(r, "id").c_str()) = id.c_str();
      mainChanged = true;
    } else {
      auto node = byId.find(idOfPart[part]);
      if (node != byId.end() && Utf8ToText(node->second.attribute("name").value()) != sheet.Name()) {
        node->second.attribute("name").set_value(XmlValidText(sheet.Name()).c_str());
        mainChanged = true;
      }
    }
    if (!pkg.Has(part)) continue;
    // The sheet as parsed when it was read, else parsed now.
    std::shared_ptr<ParsedSheet> sx;
    if (state && !isNew) {
      if (auto kept = state->parsed.find(&sheet); kept != state->parsed.end()) {
        sx = std::move(kept->second);
        state->parsed.erase(kept);
      }
    }
    if (!sx) sx = ParseSheet(pkg, part);
    // The cells of a worksheet are written when they differ from those read from the part
    // (none for a new sheet). Unless SetCell was called since, they are the ones read; else
    // they are read again from the tree, which is still the part as read.
    bool writeCells = false;
    excel::Sheet::ReadContent asRead;
    if (sheet.Type() == excel::SheetType::Worksheet) {
      writeCells = isNew || !state;
      if (!writeCells) {
        auto at = state->cellWritesAtRead.find(&sheet);
        if (at == state->cellWritesAtRead.end() || at->second != sheet.CellWrites()) {
          ReadSheet(sx->doc, sheet, *state->shared, state->pkg, asRead, &sheet.Cells());
          writeCells = asRead.cells != sheet.Cells();
        }
      }
    }
    // A sheet part is written back only when the sheet changed, so an untouched one keeps its bytes.
    bool sheetChanged = WriteHeaderFooter(sx->doc.document_element(), sheet) || isNew;
    if (writeCells) {
      WriteCells(sx->doc.document_element(), sheet, asRead.cells, strings);
      sheetChanged = true;
    }
    if (sheetChanged) {
      std::string written = XmlToString(sx->doc);
      sx.reset();  // the tree goes before the package takes the text
      pkg.Write(part, std::move(written));
    }
  }
  strings.Save();
  additions.Flush();
  if (mainChanged) pkg.Write(main, XmlToString(xml));
  SaveDocProps(pkg, wb.BuiltinDocumentProperties(), wb.CustomDocumentProperties());
  return pkg;
}

void WorkbookFormat::Load(const Text& path, excel::Workbook& wb) { LoadPackage(Package::FromFile(path), wb); }

void WorkbookFormat::Save(const excel::Workbook& wb, const Text& path) { SavePackage(wb).Save(path); }

}  // namespace office::ooxml
