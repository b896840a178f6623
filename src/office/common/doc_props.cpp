#include "office/common/doc_props.h"

#include <exception>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>
#include <string>

#include "office/common/xml.h"
#include "os/platform_error.h"

namespace office {
using os::Text;
using os::Utf8ToText;
}  // namespace office

namespace office::ooxml {
namespace {

struct CoreEntry {
  int index;
  const char* ns;
  const char* local;
  const char* prefix;
};
const CoreEntry kCore[] = {
    {kPropertyTitle, ns::kDc, "title", "dc"},          {kPropertySubject, ns::kDc, "subject", "dc"},
    {kPropertyAuthor, ns::kDc, "creator", "dc"},       {kPropertyKeywords, ns::kCore, "keywords", "cp"},
    {kPropertyComments, ns::kDc, "description", "dc"}, {kPropertyLastAuthor, ns::kCore, "lastModifiedBy", "cp"},
    {kPropertyRevision, ns::kCore, "revision", "cp"},  {kPropertyCategory, ns::kCore, "category", "cp"},
};
const CoreEntry kApp[] = {
    {kPropertyTemplate, ns::kApp, "Template", ""},
    {kPropertyAppName, ns::kApp, "Application", ""},
    {kPropertyManager, ns::kApp, "Manager", ""},
    {kPropertyCompany, ns::kApp, "Company", ""},
    // Office's "Format" property is the extended property PresentationFormat (the core
    // properties have no format entry).
    {kPropertyFormat, ns::kApp, "PresentationFormat", ""},
};

const char* kCoreType = "application/vnd.openxmlformats-package.core-properties+xml";
const char* kAppType = "application/vnd.openxmlformats-officedocument.extended-properties+xml";
const char* kCustomType = "application/vnd.openxmlformats-officedocument.custom-properties+xml";
const char* kFmtId = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";

std::string PartFor(const Package& pkg, const char* type, const char* fallback) {
  std::string p = pkg.TargetOf("", type);
  if (p.empty() && pkg.Has(fallback)) p = fallback;
  return p;
}

PropertyType KindOf(const std::string& vtLocal) {
  if (vtLocal == "i1" || vtLocal == "i2" || vtLocal == "i4" || vtLocal == "int" || vtLocal == "ui1" ||
      vtLocal == "ui2" || vtLocal == "ui4" || vtLocal == "uint" || vtLocal == "i8" || vtLocal == "ui8")
    return PropertyType::Number;
  if (vtLocal == "r4" || vtLocal == "r8" || vtLocal == "decimal") return PropertyType::Float;
  if (vtLocal == "bool") return PropertyType::Boolean;
  if (vtLocal == "filetime" || vtLocal == "date") return PropertyType::Date;
  return PropertyType::String;
}

const char* VtOf(PropertyType t) {
  switch (t) {
    case PropertyType::Number: return "i4";
    case PropertyType::Float: return "r8";
    case PropertyType::Boolean: return "bool";
    case PropertyType::Date: return "filetime";
    default: return "lpwstr";
  }
}

void EnsurePart(Package& pkg, const std::string& part, const char* relType, const char* contentType) {
  if (pkg.TargetOf("", relType).empty()) pkg.AddRelationship("", relType, part);
  pkg.SetOverride(part, contentType);
}

// A custom property node as the model holds it: the first "vt:" child's text under its kind
// (as text when the kind cannot hold it). Loading and saving share it, so saving can tell a
// property the model left alone.
struct LoadedProperty {
  PropertyType kind = PropertyType::String;
  Text value;
  pugi::xml_node vt;
};

LoadedProperty ReadProperty(pugi::xml_node p) {
  LoadedProperty out;
  for (pugi::xml_node c = p.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && NamespaceOf(c) == ns::kVt) {
      out.vt = c;
      break;
    }
  if (!out.vt) return out;
  Text text = Utf8ToText(out.vt.text().get());
  PropertyType kind = KindOf(LocalName(out.vt.name()));
  try {
    out.value = NormalisePropertyValue(kind, text);
    out.kind = kind;
  } catch (const std::exception&) {
    out.value = text;  // kept as text
  }
  return out;
}

}  // namespace

void LoadDocProps(const Package& pkg, BuiltInDocumentProperties& builtIn, CustomDocumentProperties& custom) {
  // The built-in properties of the core and the extended properties part.
  auto loadBuiltIn = [&](const char* relType, const char* defaultPart, const auto& table) {
    std::string part = PartFor(pkg, relType, defaultPart);
    if (part.empty() || !pkg.Has(part)) return;
    pugi::xml_document doc;
    ParseXml(doc, pkg.Read(part), part);
    for (auto& e : table)
      if (auto n = Child(doc.document_element(), e.ns, e.local)) builtIn.SetValue(e.index, Utf8ToText(n.text().get()));
  };
  loadBuiltIn(reltype::kCoreProps, "docProps/core.xml", kCore);
  loadBuiltIn(reltype::kAppProps, "docProps/app.xml", kApp);
  std::string cust = PartFor(pkg, reltype::kCustomProps, "docProps/custom.xml");
  if (!cust.empty() && pkg.Has(cust)) {
    pugi::xml_document doc;
    ParseXml(doc, pkg.Read(cust), cust);
    for (auto p : Children(doc.document_element(), ns::kCustom, "property")) {
      Text name = Utf8ToText(AttrValue(p, nullptr, "name"));
      if (name.empty() || custom.Find(name)) continue;
      LoadedProperty loaded = ReadProperty(p);
      custom.Add(name, false, static_cast<int>(loaded.kind), loaded.value);
    }
  }
}

namespace {

pugi::xml_document NewPropsDocument() {
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  decl.append_attribute("standalone") = "yes";
  return doc;
}

// Writes the built-in properties of one table into its part (core or extended): only the
// entries whose value changed are set, everything else in the part stays as it was, and a
// part in which nothing changed is not written. A missing part is created (with the given
// root) only when it gets a value.
template <size_t N>
void SaveBuiltInPart(Package& pkg, const BuiltInDocumentProperties& builtIn, const char* relType,
                     const char* defaultPart, const char* contentType, const CoreEntry (&table)[N],
                     const char* fallbackPrefix, const std::function<void(pugi::xml_document&)>& newRoot) {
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
  bool changed = false;
  for (auto& e : table) {
    std::string value = XmlValidText(builtIn.Value(e.index));
    pugi::xml_node n = Child(root, e.ns, e.local);
    if (n ? value == n.text().get() : value.empty()) continue;
    if (!n)
      n = root.append_child(Qualified(PrefixFor(root, e.ns, *e.prefix ? e.prefix : fallbackPrefix), e.local).c_str());
    n.text().set(value.c_str());
    changed = true;
  }
  if (!changed) return;
  pkg.Write(part, XmlToString(doc));
  EnsurePart(pkg, part, relType, contentType);
}

// The text a property's value is written as in its "vt:" element.
std::string VtText(const DocumentProperty& p) {
  std::string value = XmlValidText(p.Value());
  if (p.Type() == PropertyType::Boolean) value = p.Value() == u"True" ? "true" : "false";
  if (p.Type() == PropertyType::Date) {
    if (value.size() == 10) value += "T00:00:00Z";
    else if (value.size() > 10 && value.back() != 'Z') value = value.substr(0, 10) + "T" + value.substr(11) + "Z";
  }
  return value;
}

// Custom properties: the part is edited in place. A property the model left as it was read
// keeps its node as written; a changed value keeps its "vt:" type when the property's kind
// is still the one read (vt:i8 stays vt:i8); new properties are appended with the next free
// pid, deleted ones removed; nodes the model does not know stay.
void SaveCustomPart(Package& pkg, const CustomDocumentProperties& custom) {
  std::string part = PartFor(pkg, reltype::kCustomProps, "docProps/custom.xml");
  if (part.empty()) part = "docProps/custom.xml";
  const bool existed = pkg.Has(part);
  CustomDocumentProperties& props = const_cast<CustomDocumentProperties&>(custom);
  if (!existed && props.Count() == 0) return;
  pugi::xml_document doc;
  if (existed) {
    ParseXml(doc, pkg.Read(part), part);
  } else {
    const bool strict = pkg.IsStrict();
    doc = NewPropsDocument();
    auto root = doc.append_child("Properties");
    root.append_attribute("xmlns") = (strict ? StrictNamespace(ns::kCustom) : std::string(ns::kCustom)).c_str();
    root.append_attribute("xmlns:vt") = (strict ? StrictNamespace(ns::kVt) : std::string(ns::kVt)).c_str();
  }
  pugi::xml_node root = doc.document_element();
  bool changed = false;
  long long maxPid = 1;
  std::vector<std::pair<Text, pugi::xml_node>> nodes;  // the first node of each name
  for (auto p : Children(root, ns::kCustom, "property")) {
    maxPid = std::max(maxPid, NumberIn(AttrValue(p, nullptr, "pid"), 0, 1LL << 31, 0));
    Text name = Utf8ToText(AttrValue(p, nullptr, "name"));
    bool seen = false;
    for (auto& [n, node] : nodes) seen = seen || os::SameTextIgnoreCase(n, name);
    if (!name.empty() && !seen) nodes.emplace_back(name, p);
  }
  for (auto& [name, node] : nodes)
    if (!props.Find(name)) {
      root.remove_child(node);
      changed = true;
    }
  const std::string cp = PrefixFor(root, ns::kCustom, "cp");
  for (int i = 1; i <= props.Count(); ++i) {
    DocumentProperty& p = props.Item(i);
    pugi::xml_node node;
    for (auto& [name, n] : nodes)
      if (os::SameTextIgnoreCase(name, p.Name())) node = n;
    if (node) {
      LoadedProperty was = ReadProperty(node);
      const bool sameName = Utf8ToText(AttrValue(node, nullptr, "name")) == p.Name();
      if (sameName && was.kind == p.Type() && was.value == p.Value()) continue;
      changed = true;
      if (!sameName) node.attribute("name").set_value(XmlValidText(p.Name()).c_str());
      if (was.vt && KindOf(LocalName(was.vt.name())) == p.Type()) {
        was.vt.text().set(VtText(p).c_str());
        continue;
      }
      if (was.vt) node.remove_child(was.vt);
    } else {
      changed = true;
      node = root.append_child(Qualified(cp, "property").c_str());
      node.append_attribute("fmtid") = kFmtId;
      node.append_attribute("pid") = ++maxPid;
      node.append_attribute("name") = XmlValidText(p.Name()).c_str();
    }
    std::string vt = PrefixFor(node, ns::kVt, "vt");
    node.prepend_child(Qualified(vt, VtOf(p.Type())).c_str()).text().set(VtText(p).c_str());
  }
  if (!changed) return;
  pkg.Write(part, XmlToString(doc));
  if (props.Count() > 0) EnsurePart(pkg, part, reltype::kCustomProps, kCustomType);
}

}  // namespace

void SaveDocProps(Package& pkg, const BuiltInDocumentProperties& builtIn, const CustomDocumentProperties& custom) {
  SaveBuiltInPart(pkg, builtIn, reltype::kCoreProps, "docProps/core.xml", kCoreType, kCore, "cp",
                  [](pugi::xml_document& doc) {
                    auto root = doc.append_child("cp:coreProperties");
                    root.append_attribute("xmlns:cp") = ns::kCore;
                    root.append_attribute("xmlns:dc") = ns::kDc;
                    root.append_attribute("xmlns:dcterms") = ns::kDcTerms;
                  });
  SaveBuiltInPart(pkg, builtIn, reltype::kAppProps, "docProps/app.xml", kAppType, kApp, "ep",
                  [&pkg](pugi::xml_document& doc) {
                    doc.append_child("Properties").append_attribute("xmlns") =
                        (pkg.IsStrict() ? StrictNamespace(ns::kApp) : std::string(ns::kApp)).c_str();
                  });
  SaveCustomPart(pkg, custom);
}

}  // namespace office::ooxml
