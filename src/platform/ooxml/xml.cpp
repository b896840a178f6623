/*
 * Reads and writes OOXML part XML with pugixml and queries it by namespace URI and local name
 * instead of by literal prefix. ParseXml loads the bytes and rejects parts whose namespace
 * prefixes are not declared in scope, so later lookups can always resolve them. NamespaceOfPrefix
 * resolves a prefix by walking up the element ancestors. Is, Child, Children, Descendants and Attr
 * are all built on that lookup. PrefixFor finds or declares a prefix for a URI before callers
 * build names with Qualified. The remaining helpers convert numbers, colours and the Office
 * "_xHHHH_" character escapes.
 */
#include "platform/ooxml/xml.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform_error.h"

namespace platform::ooxml {

namespace {

// Checks only that the prefix is non-empty, has no colon, and does not start with a digit, '-' or
// '.'.
bool ValidPrefix(const std::string& p) {
  if (p.empty() || p.find(':') != std::string::npos) return false;
  unsigned char c = static_cast<unsigned char>(p[0]);
  return !(c >= '0' && c <= '9') && c != '-' && c != '.';
}

// Namespace well-formedness: every prefix in use is declared in scope, a prefix is a name,
// and no prefix is declared empty. (Otherwise what is read could not be written back the
// same way.) Walks the tree without recursion.
bool NamespacesWellFormed(pugi::xml_node root) {
  std::vector<std::string> declared;  // prefixes in scope, innermost last
  std::vector<size_t> marks;          // declared.size() on entering each open element
  auto prefixOf = [](const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon ? std::string(name, static_cast<size_t>(colon - name)) : std::string();
  };
  auto bound = [&](const std::string& prefix) {
    if (prefix.empty() || prefix == "xml") return true;
    for (auto it = declared.rbegin(); it != declared.rend(); ++it)
      if (*it == prefix) return true;
    return false;
  };
  // Walks in document order using only parent and sibling links. Each element entered pushes a
  // mark, and leaving it trims declared back to that mark, so its declarations go out of scope.
  pugi::xml_node n = root;
  while (n) {
    marks.push_back(declared.size());
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      std::string name = a.name();
      // Declarations are collected before any name on the same element is checked, because a
      // prefix may be declared on the very element that uses it.
      if (name.rfind("xmlns:", 0) == 0) {
        std::string prefix = name.substr(6);
        // Rejects an empty value (undeclaring a prefix) and the reserved prefix "xmlns". Since
        // "xmlns" is never pushed, an element named "xmlns:x" later fails the bound check.
        if (!ValidPrefix(prefix) || *a.value() == '\0' || prefix == "xmlns") return false;
        declared.push_back(prefix);
      }
    }
    std::string elementPrefix = prefixOf(n.name());
    if (!elementPrefix.empty() && (!ValidPrefix(elementPrefix) || !bound(elementPrefix))) return false;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      std::string prefix = prefixOf(a.name());
      // Attributes named "xmlns:..." are declarations already handled above. Unprefixed attributes
      // need no binding.
      if (prefix == "xmlns" || prefix.empty()) continue;
      if (!ValidPrefix(prefix) || !bound(prefix)) return false;
    }
    // Next element in document order.
    pugi::xml_node child = n.first_child();
    while (child && child.type() != pugi::node_element) child = child.next_sibling();
    if (child) {
      n = child;
      continue;
    }
    // Climbs until an ancestor has a following element sibling, popping one scope for each level
    // left. Reaching root ends the walk, so siblings of root are never visited.
    for (;;) {
      declared.resize(marks.back());
      marks.pop_back();
      if (n == root) return true;
      pugi::xml_node sib = n.next_sibling();
      while (sib && sib.type() != pugi::node_element) sib = sib.next_sibling();
      if (sib) {
        n = sib;
        break;
      }
      n = n.parent();
    }
  }
  return true;
}

}  // namespace

void ParseXml(pugi::xml_document& doc, const std::string& bytes, const std::string& partName) {
  // parse_declaration keeps the part's own XML declaration as a node, so saving writes that
  // declaration back instead of adding a default one.
  pugi::xml_parse_result r =
      doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_declaration, pugi::encoding_auto);
  // An empty document, one with no root element, or one failing the namespace check all raise the
  // same error, naming the part.
  if (!r || !doc.document_element() || !NamespacesWellFormed(doc.document_element()))
    throw PlatformError("The part " + partName + " is not well-formed XML");
}

// Parses a leading base-10 integer, ignoring leading whitespace and any trailing text, then clamps
// it to [lo, hi]. For example "12px" gives 12, and "-5" with lo 0 gives 0.
long long NumberIn(const std::string& text, long long lo, long long hi, long long fallback) {
  const char* start = text.c_str();
  char* end = nullptr;
  // Out of range, strtoll answers the extreme of the number's own sign, which clamps the same way.
  const long long v = std::strtoll(start, &end, 10);
  // No digits were consumed, as with "" or "abc", so the caller's default is used.
  if (end == start) return fallback;
  return std::clamp(v, lo, hi);
}

int32_t ColorFromHexRgb(const std::string& rrggbb) {
  const long rgb = std::strtol(rrggbb.c_str(), nullptr, 16);
  // Swaps the outer bytes to get a BGR value: "FF8000" parses to 0xFF8000 and becomes 0x0080FF.
  // Text that does not parse gives 0.
  return static_cast<int32_t>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

std::string HexRgbOf(int32_t bgr) {
  char buf[8];
  // Inverse of ColorFromHexRgb: 0x0080FF prints "FF8000". Six hex digits plus the terminator fit
  // in buf.
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
  return buf;
}

std::string XmlToString(const pugi::xml_document& doc) {
  std::ostringstream out;
  // format_raw writes no indentation or newlines between nodes.
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

// Everything after the first colon; a name with no colon is returned whole.
std::string LocalName(const char* qualifiedName) {
  const char* colon = std::strchr(qualifiedName, ':');
  return colon ? std::string(colon + 1) : std::string(qualifiedName);
}

static std::string PrefixOf(const char* qualifiedName) {
  const char* colon = std::strchr(qualifiedName, ':');
  return colon ? std::string(qualifiedName, static_cast<size_t>(colon - qualifiedName)) : std::string();
}

std::string NamespaceOfPrefix(pugi::xml_node node, const std::string& prefix) {
  std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  // Only element ancestors are searched. The document node ends the walk, and the nearest
  // declaration wins.
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
    pugi::xml_attribute a = n.attribute(attr.c_str());
    if (a) return a.value();
  }
  // The "xml" prefix resolves to its fixed URI without a declaration. An empty result means the
  // prefix is unbound, or, for an empty prefix, no default namespace is in scope.
  if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
  return {};
}

std::string NamespaceOf(pugi::xml_node element) { return NamespaceOfPrefix(element, PrefixOf(element.name())); }

// An unprefixed element matches a URI only through a default namespace declared in scope.
bool Is(pugi::xml_node element, const char* nsUri, const char* local) {
  return element.type() == pugi::node_element && LocalName(element.name()) == local && NamespaceOf(element) == nsUri;
}

// Returns the first matching direct child, or a null node if none matches.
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

// Pre-order and recursive, so matches come in document order. The starting node itself is never
// included.
static void Collect(pugi::xml_node n, const char* nsUri, const char* local, std::vector<pugi::xml_node>& out) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (Is(c, nsUri, local)) out.push_back(c);
    Collect(c, nsUri, local, out);
  }
}

std::vector<pugi::xml_node> Descendants(pugi::xml_node root, const char* nsUri, const char* local) {
  std::vector<pugi::xml_node> out;
  Collect(root, nsUri, local, out);
  return out;
}

pugi::xml_attribute Attr(pugi::xml_node element, const char* nsUri, const char* local) {
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    std::string name = a.name();
    // Namespace declarations are never returned as attributes.
    if (name == "xmlns" || name.rfind("xmlns:", 0) == 0) continue;
    if (LocalName(a.name()) != local) continue;
    std::string prefix = PrefixOf(a.name());
    // With no URI, only unprefixed attributes match, because a default namespace never applies to
    // attributes. With a URI, the attribute's prefix is resolved from this element.
    if (!nsUri || !*nsUri) {
      if (prefix.empty()) return a;
    } else if (!prefix.empty() && NamespaceOfPrefix(element, prefix) == nsUri) {
      return a;
    }
  }
  return {};
}

// A missing attribute and an empty one both give "".
std::string AttrValue(pugi::xml_node element, const char* nsUri, const char* local) {
  pugi::xml_attribute a = Attr(element, nsUri, local);
  return a ? a.value() : std::string();
}

// nsUri must not be null, since it goes to strcmp. Declarations are tried from the node outward,
// nearest first.
std::string PrefixFor(pugi::xml_node node, const char* nsUri, const std::string& preferred) {
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent())
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      std::string name = a.name();
      // A matching declaration is accepted only if its prefix still resolves to nsUri at node, so
      // a prefix shadowed by a nearer redeclaration is skipped.
      if (std::strcmp(a.value(), nsUri) != 0) continue;
      if (name == "xmlns") {
        // The default namespace serves unless a nearer declaration rebinds it.
        if (NamespaceOfPrefix(node, "") == nsUri) return "";
      } else if (name.rfind("xmlns:", 0) == 0) {
        std::string prefix = name.substr(6);
        if (NamespaceOfPrefix(node, prefix) == nsUri) return prefix;
      }
    }
  // No usable prefix exists, so a new one is declared on the topmost element ancestor, where it
  // covers the whole tree.
  pugi::xml_node root = node;
  while (root.parent() && root.parent().type() == pugi::node_element) root = root.parent();
  std::string prefix = preferred;
  // Tries preferred, then preferred1, preferred2 and so on until one is unbound at the root. For
  // example "w" taken gives "w1".
  for (int i = 1; NamespaceOfPrefix(root, prefix) != ""; ++i) prefix = preferred + std::to_string(i);
  root.append_attribute(("xmlns:" + prefix).c_str()) = nsUri;
  return prefix;
}

// For example "w" and "p" give "w:p"; an empty prefix gives "p".
std::string Qualified(const std::string& prefix, const char* local) {
  return prefix.empty() ? std::string(local) : prefix + ":" + local;
}

namespace {
// Accepts either case and returns -1 for any other character.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Encodes at most three bytes, which covers the 0..0xFFFF range of a four-digit escape. For
// example 0xE9 gives C3 A9.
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
bool EscapeAt(const std::string& s, size_t i, unsigned& cp) {
  // Matches exactly seven characters "_xHHHH_" starting at i. The 'x' must be lowercase, while the
  // hex digits may be either case.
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

// Replaces each escape with its character in UTF-8. For example "_xD83D__xDE00_" joins to U+1F600,
// written F0 9F 98 80, and consumes 14 characters.
std::string DecodeOfficeEscapes(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned cp;
    if (EscapeAt(utf8, i, cp)) {
      // Surrogates cannot stand alone in UTF-8: a pair joins, a lone one becomes U+FFFD.
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        unsigned lo;
        if (EscapeAt(utf8, i + 7, lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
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
      // Bytes outside escapes are copied one at a time, so existing multibyte UTF-8 passes through
      // unchanged.
      out += utf8[i++];
    }
  }
  return out;
}

// Escapes so that DecodeOfficeEscapes gives back the input.
std::string EncodeOfficeEscapes(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    unsigned cp;
    bool looksLikeEscape = EscapeAt(utf8, i, cp);
    // Control bytes, including tab and newline, become escapes, for example 0x09 gives "_x0009_".
    // An underscore that begins an escape-shaped run becomes "_x005F_", so "_x0041_" encodes to
    // "_x005F_x0041_" and decodes back unchanged.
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

}  // namespace platform::ooxml
