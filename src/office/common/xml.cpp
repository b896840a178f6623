/*
 * Reads, queries and adjusts the XML parts of Office Open XML packages with pugixml. Parsing first
 * counts elements to bound memory, parses with fixed options, then refuses a document type and
 * checks namespaces and depth in one walk over the tree. Lookups normalise namespace URIs through
 * TransitionalNamespace, so the element and attribute helpers treat a strict URI and its
 * transitional pair alike, and PrefixFor declares a missing namespace on the root in the root's
 * own flavour. The remaining functions convert numbers and colours, serialise a tree into an
 * exactly sized string, and handle _xHHHH_ escapes and text that XML cannot hold.
 */
#include "office/common/xml.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "os/platform_error.h"

namespace office {
using os::PlatformError;
using os::Text;
}  // namespace office

namespace office::ooxml {

namespace {

// A prefix must be non-empty, hold no colon and not start with a digit, '-' or '.'; no other
// character is checked.
bool ValidPrefix(std::string_view p) {
  if (p.empty() || p.find(':') != std::string_view::npos) return false;
  unsigned char c = static_cast<unsigned char>(p[0]);
  return !(c >= '0' && c <= '9') && c != '-' && c != '.';
}

// Namespace well-formedness: every prefix in use is declared in scope, a prefix is a name,
// and no prefix is declared empty. (Otherwise what is read could not be written back the
// same way.) Walks the tree without recursion; nesting deeper than kMaxXmlDepth fails. The
// prefixes are views into the tree's names: nothing is copied per node.
enum class Shape { Good, BadNamespaces, TooDeep };
Shape CheckTree(pugi::xml_node root) {
  std::vector<std::string_view> declared;  // prefixes in scope, innermost last
  std::vector<size_t> marks;               // declared.size() on entering each open element
  auto prefixOf = [](const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon ? std::string_view(name, static_cast<size_t>(colon - name)) : std::string_view();
  };
  // Where the last prefix looked up was found: most names of a part share one or two
  // prefixes, and a declaration below the top of the stack stays in scope.
  size_t lastFound = SIZE_MAX;
  // An empty prefix and xml are always bound; otherwise the stack is searched from the innermost
  // end and the hit cached in lastFound. The cache counts only while that index is still below the
  // stack size and holds the same prefix.
  auto bound = [&](std::string_view prefix) {
    if (prefix.empty() || prefix == "xml") return true;
    if (lastFound < declared.size() && declared[lastFound] == prefix) return true;
    for (size_t i = declared.size(); i-- > 0;)
      if (declared[i] == prefix) {
        lastFound = i;
        return true;
      }
    return false;
  };
  // Depth-first in document order: marks records declared.size() on entering each element, and
  // leaving it truncates declared back, dropping that element's declarations. An element's own
  // xmlns: attributes are collected before its name and attributes are checked, so an element may
  // use a prefix it declares itself.
  pugi::xml_node n = root;
  while (n) {
    marks.push_back(declared.size());
    // Depth counts open elements with the root included: with a limit of 3, the fourth nested
    // element fails.
    if (marks.size() > kMaxXmlDepth) return Shape::TooDeep;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      const std::string_view name = a.name();
      if (name.substr(0, 6) == "xmlns:") {
        const std::string_view prefix = name.substr(6);
        // A declared prefix must be a name, must be bound to a non-empty URI, and may not be xmlns
        // itself.
        if (!ValidPrefix(prefix) || *a.value() == '\0' || prefix == "xmlns") return Shape::BadNamespaces;
        declared.push_back(prefix);
      }
    }
    const std::string_view elementPrefix = prefixOf(n.name());
    if (!elementPrefix.empty() && (!ValidPrefix(elementPrefix) || !bound(elementPrefix))) return Shape::BadNamespaces;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      const std::string_view prefix = prefixOf(a.name());
      // Declarations were handled above, and unprefixed attributes are in no namespace, so neither
      // needs a binding.
      if (prefix == "xmlns" || prefix.empty()) continue;
      if (!ValidPrefix(prefix) || !bound(prefix)) return Shape::BadNamespaces;
    }
    // Next element in document order.
    pugi::xml_node child = n.first_child();
    while (child && child.type() != pugi::node_element) child = child.next_sibling();
    if (child) {
      n = child;
      continue;
    }
    // With no element child, elements are closed upward until one has a following element sibling,
    // popping each one's declarations. Closing the root ends the walk, so siblings of the root are
    // never visited.
    for (;;) {
      declared.resize(marks.back());
      marks.pop_back();
      if (n == root) return Shape::Good;
      pugi::xml_node sib = n.next_sibling();
      while (sib && sib.type() != pugi::node_element) sib = sib.next_sibling();
      if (sib) {
        n = sib;
        break;
      }
      n = n.parent();
    }
  }
  return Shape::Good;
}

}  // namespace

namespace {

// Parses the bytes as ParseXml says; inPlace: the tree is built in the bytes themselves
// (pugixml's in-place parse), else in a copy of them. Both parse alike.
void ParseChecked(pugi::xml_document& doc, char* bytes, size_t size, bool inPlace, const std::string& partName,
                  XmlTextNodes text) {
  // Every element starts with "<" and a name; counting them first bounds the tree's memory.
  size_t elements = 0;
  const char* const end = bytes + size;
  for (const char* p = bytes; p < end && (p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p))));) {
    ++p;
    // A '<' followed by '/', '!' or '?' opens an end tag, comment, CDATA section, doctype or
    // processing instruction and is not counted. A '<' inside a comment or CDATA is counted as
    // well, so the count is an upper bound. Passing kMaxXmlElements throws DocumentTooLarge before
    // any parsing.
    if (p < end && *p != '/' && *p != '!' && *p != '?' && ++elements > kMaxXmlElements)
      throw os::DocumentTooLarge("The document is too large: the part " + partName + " holds more than " +
                          std::to_string(kMaxXmlElements) + " elements");
  }
  // Whitespace-only text is kept where it is an element's whole text (a blank run or cell);
  // between elements it carries nothing and is left out, as before.
  const unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single |
                           pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype |
                           (text == XmlTextNodes::Embedded ? pugi::parse_embed_pcdata : 0u);
  // Besides pugixml's defaults, the options keep the declaration, comments, processing
  // instructions and the doctype node, so the doctype can be found and refused below. With
  // Embedded, parse_embed_pcdata stores an element's text as its value instead of a separate child
  // node.
  pugi::xml_parse_result r = inPlace ? doc.load_buffer_inplace(bytes, size, options, pugi::encoding_auto)
                                     : doc.load_buffer(bytes, size, options, pugi::encoding_auto);
  // A tree without a document element is refused too, e.g. bytes holding only a declaration or a
  // comment.
  if (!r || !doc.document_element()) throw PlatformError("The part " + partName + " is not well-formed XML");
  // A package's XML may not declare a document type: its entities would be left unexpanded
  // here (the text read would not be the text the part means), and other readers refuse them.
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_doctype) {
      // The tree is cleared before throwing, so the caller's document does not keep the refused
      // content.
      doc.reset();
      throw PlatformError("The part " + partName + " declares a document type, which a part of an Office Open XML package may not");
    }
  switch (CheckTree(doc.document_element())) {
    case Shape::Good: return;
    case Shape::TooDeep:
      doc.reset();
      throw PlatformError("The document is too deeply nested: the part " + partName + " nests elements more than " +
                          std::to_string(kMaxXmlDepth) + " deep");
    case Shape::BadNamespaces: throw PlatformError("The part " + partName + " is not well-formed XML");
  }
}

}  // namespace

void ParseXml(pugi::xml_document& doc, const std::string& bytes, const std::string& partName) {
  ParseXml(doc, bytes, partName, XmlTextNodes::Separate);
}

void ParseXml(pugi::xml_document& doc, const std::string& bytes, const std::string& partName, XmlTextNodes text) {
  // Not in place: pugixml copies the bytes before it parses them.
  ParseChecked(doc, const_cast<char*>(bytes.data()), bytes.size(), false, partName, text);
}

// pugixml builds the tree inside the string's own buffer and changes those bytes, so the string
// must outlive doc and stay unchanged while doc is used.
void ParseXmlInPlace(pugi::xml_document& doc, std::string& bytes, const std::string& partName, XmlTextNodes text) {
  ParseChecked(doc, bytes.data(), bytes.size(), true, partName, text);
}

void ParseXmlInPlace(pugi::xml_document& doc, char* bytes, size_t size, const std::string& partName) {
  ParseChecked(doc, bytes, size, true, partName, XmlTextNodes::Separate);
}

// Reads a leading base-10 integer (leading blanks and a sign allowed, trailing text ignored) and
// clamps it to [lo, hi]; lo must not exceed hi, as std::clamp requires. "42px" with 0..10 gives
// 10, and "abc" gives fallback.
long long NumberIn(const std::string& text, long long lo, long long hi, long long fallback) {
  const char* start = text.c_str();
  char* end = nullptr;
  // Out of range, strtoll answers the extreme of the number's own sign, which clamps the same way.
  const long long v = std::strtoll(start, &end, 10);
  if (end == start) return fallback;
  return std::clamp(v, lo, hi);
}

// Reads hex RRGGBB and swaps red and blue, so red lands in the low byte: "FF8000" gives 0x0080FF.
// strtol stops at the first non-hex character, and text without hex digits gives 0.
int32_t ColorFromHexRgb(const std::string& rrggbb) {
  const long rgb = std::strtol(rrggbb.c_str(), nullptr, 16);
  return static_cast<int32_t>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

// Reverse of ColorFromHexRgb: the low byte is written first, in upper case, so 0x0080FF gives
// "FF8000". Bits above the low 24 are ignored.
std::string HexRgbOf(int32_t bgr) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
  return buf;
}

namespace {

// Counts the bytes of a serialisation, then writes them into a string sized for them: the
// text of a large part is held once, not in a growing stream buffer and again in its copy.
class CountingWriter : public pugi::xml_writer {
 public:
  // Discards the data and only adds up its length.
  void write(const void*, size_t size) override { bytes += size; }
  size_t bytes = 0;
};

class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  void write(const void* data, size_t size) override { out_.append(static_cast<const char*>(data), size); }

 private:
  std::string& out_;
};

}  // namespace

// Serialises twice with the same raw UTF-8 options, first to count and then into a string reserved
// to that size, so the string never reallocates. Raw format adds no indentation or line breaks.
std::string XmlToString(const pugi::xml_document& doc) {
  CountingWriter counter;
  doc.save(counter, "", pugi::format_raw, pugi::encoding_utf8);
  std::string out;
  out.reserve(counter.bytes);
  StringWriter writer(out);
  doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
  return out;
}

// The part after the first colon, or the whole name when there is none: "w:p" gives "p".
std::string LocalName(const char* qualifiedName) {
  const char* colon = std::strchr(qualifiedName, ':');
  return colon ? std::string(colon + 1) : std::string(qualifiedName);
}

static std::string PrefixOf(const char* qualifiedName) {
  const char* colon = std::strchr(qualifiedName, ':');
  return colon ? std::string(qualifiedName, static_cast<size_t>(colon - qualifiedName)) : std::string();
}

namespace {

// Strict and transitional namespaces, pairwise.
const std::pair<const char*, const char*> kStrictNamespaces[] = {
    {"http://purl.oclc.org/ooxml/wordprocessingml/main", ns::kW},
    {"http://purl.oclc.org/ooxml/spreadsheetml/main", ns::kS},
    {"http://purl.oclc.org/ooxml/presentationml/main", ns::kP},
    {"http://purl.oclc.org/ooxml/drawingml/main", ns::kA},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships", ns::kR},
    {"http://purl.oclc.org/ooxml/officeDocument/customProperties", ns::kCustom},
    {"http://purl.oclc.org/ooxml/officeDocument/extendedProperties", ns::kApp},
    {"http://purl.oclc.org/ooxml/officeDocument/docPropsVTypes", ns::kVt},
    {"http://purl.oclc.org/ooxml/officeDocument/math", "http://schemas.openxmlformats.org/officeDocument/2006/math"},
    {"http://purl.oclc.org/ooxml/officeDocument/sharedTypes",
     "http://schemas.openxmlformats.org/officeDocument/2006/sharedTypes"},
    {"http://purl.oclc.org/ooxml/officeDocument/bibliography",
     "http://schemas.openxmlformats.org/officeDocument/2006/bibliography"},
    {"http://purl.oclc.org/ooxml/drawingml/chart", "http://schemas.openxmlformats.org/drawingml/2006/chart"},
    {"http://purl.oclc.org/ooxml/drawingml/chartDrawing", "http://schemas.openxmlformats.org/drawingml/2006/chartDrawing"},
    {"http://purl.oclc.org/ooxml/drawingml/diagram", "http://schemas.openxmlformats.org/drawingml/2006/diagram"},
    {"http://purl.oclc.org/ooxml/drawingml/picture", "http://schemas.openxmlformats.org/drawingml/2006/picture"},
    {"http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing",
     "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"},
    {"http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing",
     "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"},
    {"http://purl.oclc.org/ooxml/drawingml/lockedCanvas",
     "http://schemas.openxmlformats.org/drawingml/2006/lockedCanvas"},
};
// A relationship type is one of these two prefixes followed by a name; the names are the same in
// both except for the pairs in kStrictRelNames.
constexpr const char* kStrictRelPrefix = "http://purl.oclc.org/ooxml/officeDocument/relationships/";
constexpr const char* kTransitionalRelPrefix = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Relationship types whose last segment differs between the two.
const std::pair<const char*, const char*> kStrictRelNames[] = {
    {"extendedProperties", "extended-properties"},
    {"customProperties", "custom-properties"},
};

// rfind starting at position 0 can only match there, so this is a prefix test.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The URI a prefix is bound to, as written.
std::string RawNamespaceOfPrefix(pugi::xml_node node, const std::string& prefix) {
  // Takes the nearest declaration from node up through its element ancestors, and an empty prefix
  // looks for the default namespace. The xml prefix is bound implicitly; an undeclared prefix
  // gives an empty string.
  std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
    pugi::xml_attribute a = n.attribute(attr.c_str());
    if (a) return a.value();
  }
  if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
  return {};
}

}  // namespace

// A strict URI listed in the table maps to its transitional pair; any other URI, even an unlisted
// one under the strict base, comes back unchanged. The prefix test spares the table scan for most
// URIs.
std::string TransitionalNamespace(const std::string& uri) {
  if (!StartsWith(uri, "http://purl.oclc.org/ooxml/")) return uri;
  for (auto& [strict, transitional] : kStrictNamespaces)
    if (uri == strict) return transitional;
  return uri;
}

// Reverse lookup; a URI that is not listed comes back unchanged.
std::string StrictNamespace(const std::string& uri) {
  for (auto& [strict, transitional] : kStrictNamespaces)
    if (uri == transitional) return strict;
  return uri;
}

// True only for the strict URIs in kStrictNamespaces, since those are the only ones
// TransitionalNamespace changes.
bool IsStrictNamespace(const std::string& uri) { return TransitionalNamespace(uri) != uri; }

// Replaces a transitional URI only where the whole URI stands between matching quotes, so a longer
// URI that merely starts with a listed one is left alone. The search resumes after the inserted
// text, so a replacement is never scanned again.
std::string WithStrictNamespaces(std::string xml) {
  for (auto& [strict, transitional] : kStrictNamespaces)
    for (const char quote : {'"', '\''}) {
      const std::string from = quote + std::string(transitional) + quote;
      const std::string to = quote + std::string(strict) + quote;
      for (size_t at = xml.find(from); at != std::string::npos; at = xml.find(from, at + to.size()))
        xml.replace(at, from.size(), to);
    }
  return xml;
}

// Swaps the prefix and renames the two names that differ: a strict
// .../relationships/extendedProperties becomes .../2006/relationships/extended-properties. Types
// under neither prefix come back unchanged.
std::string TransitionalRelationshipType(const std::string& type) {
  if (!StartsWith(type, kStrictRelPrefix)) return type;
  std::string name = type.substr(std::strlen(kStrictRelPrefix));
  for (auto& [strict, transitional] : kStrictRelNames)
    if (name == strict) name = transitional;
  return kTransitionalRelPrefix + name;
}

std::string StrictRelationshipType(const std::string& type) {
  if (!StartsWith(type, kTransitionalRelPrefix)) return type;
  std::string name = type.substr(std::strlen(kTransitionalRelPrefix));
  for (auto& [strict, transitional] : kStrictRelNames)
    if (name == transitional) name = strict;
  return kStrictRelPrefix + name;
}

// Only the prefix is tested; the name after it is not.
bool IsStrictRelationshipType(const std::string& type) { return StartsWith(type, kStrictRelPrefix); }

// Normalised to the transitional URI, so callers compare against one set of constants whatever
// flavour the part uses.
std::string NamespaceOfPrefix(pugi::xml_node node, const std::string& prefix) {
  return TransitionalNamespace(RawNamespaceOfPrefix(node, prefix));
}

// An unprefixed element takes the default namespace in scope, or "" when none is declared.
std::string NamespaceOf(pugi::xml_node element) { return NamespaceOfPrefix(element, PrefixOf(element.name())); }

// The element's namespace is normalised but nsUri is not, so a listed namespace must be passed in
// its transitional form to match.
bool Is(pugi::xml_node element, const char* nsUri, const char* local) {
  return element.type() == pugi::node_element && LocalName(element.name()) == local && NamespaceOf(element) == nsUri;
}

// Only direct children are searched; a null node is returned when none matches.
pugi::xml_node Child(pugi::xml_node parent, const char* nsUri, const char* local) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    if (Is(c, nsUri, local)) return c;
  return {};
}

std::vector<pugi::xml_node> Children(pugi::xml_node parent, const char* nsUri, const char* local) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    if (Is(c, nsUri, local)) out.push_back(c);
  return out;
}

// Every matching element below root, root itself excluded. After a leaf, the walk climbs to the
// first ancestor that has a next sibling and stops on returning to root, so no node outside root's
// subtree is visited.
std::vector<pugi::xml_node> Descendants(pugi::xml_node root, const char* nsUri, const char* local) {
  // Document order, without recursion.
  std::vector<pugi::xml_node> out;
  pugi::xml_node n = root.first_child();
  while (n && n != root) {
    if (n.type() == pugi::node_element && Is(n, nsUri, local)) out.push_back(n);
    if (n.type() == pugi::node_element && n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != root && !n.next_sibling()) n = n.parent();
    if (n && n != root) n = n.next_sibling();
  }
  return out;
}

// Namespace declarations are skipped. A null or empty nsUri matches only unprefixed attributes,
// which are in no namespace; otherwise the attribute's prefix must resolve at element to nsUri
// after normalisation. The first match in attribute order wins.
pugi::xml_attribute Attr(pugi::xml_node element, const char* nsUri, const char* local) {
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    std::string name = a.name();
    if (name == "xmlns" || name.rfind("xmlns:", 0) == 0) continue;
    if (LocalName(a.name()) != local) continue;
    std::string prefix = PrefixOf(a.name());
    if (!nsUri || !*nsUri) {
      if (prefix.empty()) return a;
    } else if (!prefix.empty() && NamespaceOfPrefix(element, prefix) == nsUri) {
      return a;
    }
  }
  return {};
}

// Gives an empty string when the attribute is absent, so absence and an empty value look the same.
std::string AttrValue(pugi::xml_node element, const char* nsUri, const char* local) {
  pugi::xml_attribute a = Attr(element, nsUri, local);
  return a ? a.value() : std::string();
}

// Returns a prefix that resolves to nsUri at node, declaring one when needed. A declaration found
// from node upward is used only if a nearer declaration of the same prefix does not shadow it at
// node. Otherwise preferred, then preferred1, preferred2 and so on are tried until one is unbound
// at the root, where it is declared; "r" already bound there gives "r1".
std::string PrefixFor(pugi::xml_node node, const char* nsUri, const std::string& preferred) {
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent())
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      std::string name = a.name();
      if (TransitionalNamespace(a.value()) != nsUri) continue;
      if (name == "xmlns") {
        // The default namespace serves unless a nearer declaration rebinds it.
        if (NamespaceOfPrefix(node, "") == nsUri) return "";
      } else if (name.rfind("xmlns:", 0) == 0) {
        std::string prefix = name.substr(6);
        if (NamespaceOfPrefix(node, prefix) == nsUri) return prefix;
      }
    }
  pugi::xml_node root = node;
  while (root.parent() && root.parent().type() == pugi::node_element) root = root.parent();
  std::string prefix = preferred;
  for (int i = 1; NamespaceOfPrefix(root, prefix) != ""; ++i) prefix = preferred + std::to_string(i);
  // A root whose own namespace is strict gets the strict URI, keeping the part in one flavour.
  const bool strict = IsStrictNamespace(RawNamespaceOfPrefix(root, PrefixOf(root.name())));
  root.append_attribute(("xmlns:" + prefix).c_str()) = (strict ? StrictNamespace(nsUri) : std::string(nsUri)).c_str();
  return prefix;
}

// "w" and "p" give "w:p"; an empty prefix gives the bare local name, for the default namespace.
std::string Qualified(const std::string& prefix, const char* local) {
  return prefix.empty() ? std::string(local) : prefix + ":" + local;
}

namespace {
// Value of one hex digit in either case, or -1 for any other character.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Writes a code point in one to three UTF-8 bytes; callers pass values from four hex digits, at
// most 0xFFFF, so the four-byte form is never needed here.
void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
// True when s holds _xHHHH_ at i: underscore, lower-case x, exactly four hex digits in either
// case, underscore. The value goes to cp, so "_x004A_" gives 0x4A.
bool EscapeAt(const std::string& s, size_t i, unsigned& cp) {
  if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return false;
  unsigned v = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    int h = Hex(s[k]);
    if (h < 0) return false;
    v = v * 16 + static_cast<unsigned>(h);
  }
  cp = v;
  return true;
}
}  // namespace

// Replaces each _xHHHH_ escape with its character in UTF-8 and copies every other byte unchanged:
// "a_x000D_b" gives a, carriage return, b.
std::string DecodeOfficeEscapes(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned cp;
    if (EscapeAt(utf8, i, cp)) {
      // Surrogates cannot stand alone in UTF-8: a pair joins, a lone one becomes U+FFFD.
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        unsigned lo;
        if (EscapeAt(utf8, i + 7, lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
          // Joins the pair into one code point: _xD83D__xDE00_ gives 0x1F600, written as four
          // UTF-8 bytes, and 14 input bytes are consumed.
          unsigned full = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          out += static_cast<char>(0xF0 | (full >> 18));
          out += static_cast<char>(0x80 | ((full >> 12) & 0x3F));
          out += static_cast<char>(0x80 | ((full >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (full & 0x3F));
          i += 14;
          continue;
        }
        cp = 0xFFFD;
      } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
        cp = 0xFFFD;
      }
      AppendUtf8(out, cp);
      i += 7;
    } else {
      out += utf8[i++];
    }
  }
  return out;
}

// Writes bytes below 0x20 (tabs and line breaks included) and 0x7F as _xHHHH_. The underscore of
// text that already looks like an escape is escaped too, so DecodeOfficeEscapes gives the input
// back: "_x0041_" becomes "_x005F_x0041_". All other bytes, multi-byte UTF-8 included, pass
// unchanged.
std::string EncodeOfficeEscapes(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    unsigned cp;
    bool looksLikeEscape = EscapeAt(utf8, i, cp);
    if (c < 0x20 || c == 0x7F || (c == '_' && looksLikeEscape)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "_x%04X_", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Drops rather than replaces what XML 1.0 cannot hold: control bytes other than tab, LF and CR,
// malformed or truncated UTF-8, overlong forms, surrogates, code points above U+10FFFF, U+FFFE and
// U+FFFF. A bad sequence is skipped one byte at a time, so its trailing bytes are examined again
// and dropped as stray continuation bytes.
std::string XmlValidText(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  for (size_t i = 0; i < n;) {
    unsigned c = s[i];
    if (c < 0x80) {
      if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A well-formed multi-byte sequence (no overlong form, no surrogate, at most U+10FFFF).
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (len == 0 || i + len > n || c > 0xF4) {
      ++i;
      continue;
    }
    // Keeps the lead byte's payload bits: 5 for a two-byte sequence, 4 for three, 3 for four.
    unsigned cp = c & (0x3F >> (len - 1));
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // E.g. E0 80 80 decodes to 0, below 0x800, so it is an overlong three-byte form and is
    // rejected.
    if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
               (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF))
      ok = false;
    if (ok) out.append(utf8, i, len);
    i += ok ? len : 1;
  }
  return out;
}

// UTF-16 text is converted to UTF-8 first and then filtered the same way.
std::string XmlValidText(const Text& text) { return XmlValidText(os::TextToUtf8(text)); }

}  // namespace office::ooxml
