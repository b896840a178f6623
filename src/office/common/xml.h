#pragma once
// XML of Office Open XML parts with real namespace resolution: a part may bind a namespace to
// any prefix (or make it the default), so elements and attributes are matched by namespace
// URI and local name, never by their written prefix. Parsing never loads external entities.
#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "os/text.h"

namespace office {
using os::Text;
}  // namespace office

namespace office::ooxml {

namespace ns {
constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kP = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr const char* kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kCustom = "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
constexpr const char* kVt = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
constexpr const char* kCore = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
constexpr const char* kDc = "http://purl.org/dc/elements/1.1/";
constexpr const char* kDcTerms = "http://purl.org/dc/terms/";
constexpr const char* kApp = "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
constexpr const char* kPkgRels = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
}  // namespace ns

// Limits of one parsed part: how deep elements may nest and how many a part may hold. The
// count is checked before the tree is built, so a hostile part costs no memory.
constexpr size_t kMaxXmlDepth = 256;
constexpr size_t kMaxXmlElements = 4'000'000;

// Parses a part; malformed XML throws PlatformError naming the part, as does a part nested
// deeper or holding more elements than the limits above. Text is kept exactly as written,
// whitespace-only text included (a blank run, a blank cell); comments and processing
// instructions are kept too, so a part written back loses nothing.
void ParseXml(pugi::xml_document& doc, const std::string& bytes, const std::string& partName);
// The same, where the text that is an element's only content may be held in the element
// itself (Embedded: no node of its own, which saves a node per value of a large part). Such
// an element has no first_child(); text() reads and sets it, and it is written back as it
// was. Text stays a node of its own where the element holds anything else.
enum class XmlTextNodes { Separate, Embedded };
void ParseXml(pugi::xml_document& doc, const std::string& bytes, const std::string& partName, XmlTextNodes text);
// The same, building the tree in the bytes themselves (they are changed, and must outlive
// doc): a large part is then held once. Accepts and refuses exactly what ParseXml does.
void ParseXmlInPlace(pugi::xml_document& doc, std::string& bytes, const std::string& partName, XmlTextNodes text);
void ParseXmlInPlace(pugi::xml_document& doc, char* bytes, size_t size, const std::string& partName);
std::string XmlToString(const pugi::xml_document& doc);

// Strict Office Open XML names its namespaces and relationship types differently
// ("http://purl.oclc.org/ooxml/..."). Readers see the transitional names: every lookup below
// answers a strict namespace as its transitional twin, and a declaration made in a strict
// part uses the strict name, so a part keeps its own namespaces when written back.
// The transitional twin of a strict namespace URI (the URI itself when it has none).
std::string TransitionalNamespace(const std::string& uri);
// The strict twin of a transitional namespace URI (the URI itself when it has none).
std::string StrictNamespace(const std::string& uri);
bool IsStrictNamespace(const std::string& uri);
// A new part's XML with every quoted transitional namespace URI replaced by its strict twin
// (for parts added to a strict package).
std::string WithStrictNamespaces(std::string xml);
// The same for relationship types.
std::string TransitionalRelationshipType(const std::string& type);
std::string StrictRelationshipType(const std::string& type);
bool IsStrictRelationshipType(const std::string& type);

// The namespace URI a prefix ("" for the default namespace) is bound to at node (strict
// namespaces answered as transitional ones).
std::string NamespaceOfPrefix(pugi::xml_node node, const std::string& prefix);
std::string LocalName(const char* qualifiedName);
std::string NamespaceOf(pugi::xml_node element);
bool Is(pugi::xml_node element, const char* nsUri, const char* local);
pugi::xml_node Child(pugi::xml_node parent, const char* nsUri, const char* local);
std::vector<pugi::xml_node> Children(pugi::xml_node parent, const char* nsUri, const char* local);
std::vector<pugi::xml_node> Descendants(pugi::xml_node root, const char* nsUri, const char* local);
// An attribute by namespace and local name; nsUri null or "" means an unprefixed attribute.
pugi::xml_attribute Attr(pugi::xml_node element, const char* nsUri, const char* local);
std::string AttrValue(pugi::xml_node element, const char* nsUri, const char* local);
// The prefix bound to nsUri (or its strict twin) in scope at node ("" when it is the default
// namespace); when none is bound, declares preferred on the document element (with the
// strict URI when the document element is in a strict namespace) and answers it.
std::string PrefixFor(pugi::xml_node node, const char* nsUri, const std::string& preferred);
// "prefix:local" or "local".
std::string Qualified(const std::string& prefix, const char* local);

// A whole number written in a part, clamped to [lo, hi]; fallback when the text holds none.
long long NumberIn(const std::string& text, long long lo, long long hi, long long fallback);

// The "RRGGBB" hex colour of a part and the 0x00BBGGRR colour of the object models.
int32_t ColorFromHexRgb(const std::string& rrggbb);
std::string HexRgbOf(int32_t bgr);

// The "_xHHHH_" escapes of Office XML: decoding and encoding (control characters, and "_x"
// sequences that would read as an escape, are escaped).
std::string DecodeOfficeEscapes(const std::string& utf8);
std::string EncodeOfficeEscapes(const std::string& utf8);

// Text that XML 1.0 can hold: characters it forbids (control characters other than tab,
// line feed and carriage return; U+FFFE, U+FFFF) and malformed UTF-8 are dropped. Every text
// a codec writes into a part goes through this (or EncodeOfficeEscapes where the format
// defines the "_xHHHH_" escape); pugixml would otherwise write "&#11;", which XML forbids.
std::string XmlValidText(const std::string& utf8);
std::string XmlValidText(const Text& text);

}  // namespace office::ooxml
