/*
 * Reads and writes an OOXML package's document-property parts: core, extended (app) and custom.
 * Each part is found through a package-level relationship of its type, or else at its default
 * path. On load, the elements named in the kCore and kApp tables are copied into
 * BuiltInDocumentProperties by index. Each custom property's first vt: child gives both its type
 * and its text. On save, the core and extended parts are edited in place so that elements outside
 * the tables survive, and a part that is missing is created with its own root. custom.xml is
 * rebuilt from scratch, and EnsurePart then registers the relationship and content-type override.
 */
#include "platform/ooxml/doc_props.h"

#include <exception>
#include <functional>
#include <string>

#include "platform/ooxml/xml.h"
#include "platform/platform_error.h"

namespace platform::ooxml {
namespace {

// One row of a property table: the BuiltInDocumentProperties index and the element (namespace and
// local name) that holds its value. The prefix is only used when the element has to be created; an
// empty prefix means the caller's fallback prefix is used.
struct CoreEntry {
  int index;
  const char* ns;
  const char* local;
  const char* prefix;
};
// Core-part rows: Dublin Core elements use the "dc" prefix and the rest use "cp"; for example, the
// Author index maps to dc:creator.
const CoreEntry kCore[] = {
    {kPropertyTitle, ns::kDc, "title", "dc"},          {kPropertySubject, ns::kDc, "subject", "dc"},
    {kPropertyAuthor, ns::kDc, "creator", "dc"},       {kPropertyKeywords, ns::kCore, "keywords", "cp"},
    {kPropertyComments, ns::kDc, "description", "dc"}, {kPropertyLastAuthor, ns::kCore, "lastModifiedBy", "cp"},
    {kPropertyRevision, ns::kCore, "revision", "cp"},  {kPropertyCategory, ns::kCore, "category", "cp"},
};
// Extended-part rows all have an empty prefix, so a created element gets the fallback prefix that
// SaveDocProps passes ("ep").
const CoreEntry kApp[] = {
    {kPropertyTemplate, ns::kApp, "Template", ""},
    {kPropertyAppName, ns::kApp, "Application", ""},
    {kPropertyManager, ns::kApp, "Manager", ""},
    {kPropertyCompany, ns::kApp, "Company", ""},
    // Office's "Format" property is the extended property PresentationFormat (the core
    // properties have no format entry).
    {kPropertyFormat, ns::kApp, "PresentationFormat", ""},
};

// Content types given to SetOverride when a part is saved; kFmtId is written as the fmtid
// attribute of every custom property.
const char* kCoreType = "application/vnd.openxmlformats-package.core-properties+xml";
const char* kAppType = "application/vnd.openxmlformats-officedocument.extended-properties+xml";
const char* kCustomType = "application/vnd.openxmlformats-officedocument.custom-properties+xml";
const char* kFmtId = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";

// The target of a package-level relationship (empty source) of the given type wins; otherwise the
// fallback path is used only if that part exists; otherwise the result is empty.
std::string PartFor(const Package& pkg, const char* type, const char* fallback) {
  std::string p = pkg.TargetOf("", type);
  if (p.empty() && pkg.Has(fallback)) p = fallback;
  return p;
}

// Maps a vt: element's local name to a property kind; lpwstr, lpstr and any unrecognised name fall
// through to String.
PropertyType KindOf(const std::string& vtLocal) {
  if (vtLocal == "i1" || vtLocal == "i2" || vtLocal == "i4" || vtLocal == "int" || vtLocal == "ui1" ||
      vtLocal == "ui2" || vtLocal == "ui4" || vtLocal == "uint" || vtLocal == "i8" || vtLocal == "ui8")
    return PropertyType::Number;
  if (vtLocal == "r4" || vtLocal == "r8" || vtLocal == "decimal") return PropertyType::Float;
  if (vtLocal == "bool") return PropertyType::Boolean;
  if (vtLocal == "filetime" || vtLocal == "date") return PropertyType::Date;
  return PropertyType::String;
}

// The inverse used on save: each kind is written with a single vt: element name, and String, along
// with any other value, becomes lpwstr.
const char* VtOf(PropertyType t) {
  switch (t) {
    case PropertyType::Number: return "i4";
    case PropertyType::Float: return "r8";
    case PropertyType::Boolean: return "bool";
    case PropertyType::Date: return "filetime";
    default: return "lpwstr";
  }
}

// A relationship is added only when none of this type exists yet, so an existing one keeps its
// target; the content-type override is set on every call.
void EnsurePart(Package& pkg, const std::string& part, const char* relType, const char* contentType) {
  if (pkg.TargetOf("", relType).empty()) pkg.AddRelationship("", relType, part);
  pkg.SetOverride(part, contentType);
}

}  // namespace

void LoadDocProps(const Package& pkg, BuiltInDocumentProperties& builtIn, CustomDocumentProperties& custom) {
  // The built-in properties of the core and the extended properties part.
  auto loadBuiltIn = [&](const char* relType, const char* defaultPart, const auto& table) {
    std::string part = PartFor(pkg, relType, defaultPart);
    // A missing part leaves every built-in value as it was.
    if (part.empty() || !pkg.Has(part)) return;
    pugi::xml_document doc;
    ParseXml(doc, pkg.Read(part), part);
    // Only elements that are present are applied, so a table entry with no matching element keeps
    // its current value.
    for (auto& e : table)
      if (auto n = Child(doc.document_element(), e.ns, e.local)) builtIn.SetValue(e.index, Utf8ToText(n.text().get()));
  };
  loadBuiltIn(reltype::kCoreProps, "docProps/core.xml", kCore);
  loadBuiltIn(reltype::kAppProps, "docProps/app.xml", kApp);
  std::string cust = PartFor(pkg, reltype::kCustomProps, "docProps/custom.xml");
  if (!cust.empty() && pkg.Has(cust)) {
    pugi::xml_document doc;
    ParseXml(doc, pkg.Read(cust), cust);
    // Properties with an empty name, or a name already in the collection, are skipped, so the
    // first occurrence wins.
    for (auto p : Children(doc.document_element(), ns::kCustom, "property")) {
      Text name = Utf8ToText(AttrValue(p, nullptr, "name"));
      if (name.empty() || custom.Find(name)) continue;
      pugi::xml_node value;
      // The value is the first element child in the vt namespace; comments or other-namespace
      // children before it are ignored.
      for (pugi::xml_node c = p.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && NamespaceOf(c) == ns::kVt) {
          value = c;
          break;
        }
      // With no vt: child, the property loads as an empty String.
      Text text = value ? Utf8ToText(value.text().get()) : Text();
      PropertyType kind = value ? KindOf(LocalName(value.name())) : PropertyType::String;
      // Add can throw when the text does not fit the kind; the property is then added again as
      // String with the same text, so it is not lost.
      try {
        custom.Add(name, false, static_cast<int>(kind), text);
      } catch (const std::exception&) {
        custom.Add(name, false, static_cast<int>(PropertyType::String), text);  // kept as text
      }
    }
  }
}

namespace {

// Returns a document with only the XML declaration; each caller appends its own root.
pugi::xml_document NewPropsDocument() {
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  decl.append_attribute("standalone") = "yes";
  return doc;
}

// Writes the built-in properties of one table into its part (core or extended): the part
// as it stands keeps everything else; a missing part is created with the given root.
template <size_t N>
void SaveBuiltInPart(Package& pkg, const BuiltInDocumentProperties& builtIn, const char* relType,
                     const char* defaultPart, const char* contentType, const CoreEntry (&table)[N],
                     const char* fallbackPrefix, const std::function<void(pugi::xml_document&)>& newRoot) {
  // When no relationship or existing fallback part is found, the default path is used and the part
  // is created below.
  std::string part = PartFor(pkg, relType, defaultPart);
  if (part.empty()) part = defaultPart;
  pugi::xml_document doc;
  if (pkg.Has(part)) {
    ParseXml(doc, pkg.Read(part), part);
  } else {
    doc = NewPropsDocument();
    newRoot(doc);
  }
  pugi::xml_node root = doc.document_element();
  for (auto& e : table) {
    std::string value = TextToUtf8(builtIn.Value(e.index));
    pugi::xml_node n = Child(root, e.ns, e.local);
    if (!n) {
      // A value that is empty never creates an element, but an element that already exists has its
      // text overwritten, even with an empty string.
      if (value.empty()) continue;
      n = root.append_child(Qualified(PrefixFor(root, e.ns, *e.prefix ? e.prefix : fallbackPrefix), e.local).c_str());
    }
    n.text().set(value.c_str());
  }
  // The part is written before EnsurePart, so the relationship and override always point at
  // content that exists.
  pkg.Write(part, XmlToString(doc));
  EnsurePart(pkg, part, relType, contentType);
}

}  // namespace

// Core is saved first, then extended, then custom; the two built-in parts are merged into what is
// already there, while custom.xml is replaced entirely.
void SaveDocProps(Package& pkg, const BuiltInDocumentProperties& builtIn, const CustomDocumentProperties& custom) {
  SaveBuiltInPart(pkg, builtIn, reltype::kCoreProps, "docProps/core.xml", kCoreType, kCore, "cp",
                  [](pugi::xml_document& doc) {
                    auto root = doc.append_child("cp:coreProperties");
                    root.append_attribute("xmlns:cp") = ns::kCore;
                    root.append_attribute("xmlns:dc") = ns::kDc;
                    root.append_attribute("xmlns:dcterms") = ns::kDcTerms;
                  });
  SaveBuiltInPart(pkg, builtIn, reltype::kAppProps, "docProps/app.xml", kAppType, kApp, "ep",
                  [](pugi::xml_document& doc) { doc.append_child("Properties").append_attribute("xmlns") = ns::kApp; });
  // custom.xml, written whole.
  {
    std::string part = PartFor(pkg, reltype::kCustomProps, "docProps/custom.xml");
    if (part.empty()) part = "docProps/custom.xml";
    pugi::xml_document doc = NewPropsDocument();
    auto root = doc.append_child("Properties");
    root.append_attribute("xmlns") = ns::kCustom;
    root.append_attribute("xmlns:vt") = ns::kVt;
    CustomDocumentProperties& props = const_cast<CustomDocumentProperties&>(custom);
    // Item is 1-based, so i runs from 1 to Count; pid is i + 1, which gives the first property pid
    // 2, the second pid 3, and so on.
    for (int i = 1; i <= props.Count(); ++i) {
      DocumentProperty& p = props.Item(i);
      auto n = root.append_child("property");
      n.append_attribute("fmtid") = kFmtId;
      n.append_attribute("pid") = i + 1;
      n.append_attribute("name") = TextToUtf8(p.Name()).c_str();
      std::string value = TextToUtf8(p.Value());
      // Booleans are stored as the text "True"; that text becomes "true", and any other text
      // becomes "false".
      if (p.Type() == PropertyType::Boolean) value = p.Value() == u"True" ? "true" : "false";
      // A date of length 10 ("YYYY-MM-DD") gets "T00:00:00Z" appended; a longer one such as
      // "YYYY-MM-DD hh:mm:ss" has the character at index 10 replaced by "T" and "Z" appended.
      if (p.Type() == PropertyType::Date) {
        if (value.size() == 10) value += "T00:00:00Z";
        else if (value.size() > 10) value = value.substr(0, 10) + "T" + value.substr(11) + "Z";
      }
      n.append_child((std::string("vt:") + VtOf(p.Type())).c_str()).text().set(value.c_str());
    }
    // With no custom properties, an existing part is overwritten by an empty Properties root and
    // no part or relationship is created; otherwise the part is written and registered.
    if (props.Count() == 0) {
      if (pkg.Has(part)) pkg.Write(part, XmlToString(doc));
    } else {
      pkg.Write(part, XmlToString(doc));
      EnsurePart(pkg, part, reltype::kCustomProps, kCustomType);
    }
  }
}

}  // namespace platform::ooxml
