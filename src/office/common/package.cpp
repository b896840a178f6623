#include "office/common/package.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>
#include <unordered_set>
#include <unistd.h>

#include "base/file_reader.h"
#include "base/file_replace.h"
#include "base/work_files.h"
#include "office/common/xml.h"
#include "os/platform_error.h"

namespace platform::ooxml {
namespace {

[[noreturn]] void Fail(const std::string& what) { throw PlatformError(what); }

constexpr const char* kOfficeDocumentRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string ReadFileCapped(const Text& path, size_t cap) {
  try {
    return base::ReadWholeFile(TextToUtf8(path), cap);
  } catch (const base::FileError& e) {
    Fail(e.what());
  }
}

}  // namespace

// The zip a package was read from, kept to inflate its parts on first use.
struct Package::Zip {
  std::string bytes;
  zip_t* z = nullptr;
  std::mutex lock;  // libzip's handle serves one reader at a time
  ~Zip() {
    if (z) zip_discard(z);
  }
};

Package Package::FromFile(const Text& path, const PackageLimits& limits) {
  std::string bytes = ReadFileCapped(path, limits.maxTotalBytes);
  try {
    return FromBytes(std::move(bytes), limits);
  } catch (const PlatformError& e) {
    Fail(std::string(e.what()) + ": \"" + TextToUtf8(path) + "\"");
  }
}

Package Package::FromMemory(const std::string& bytes, const PackageLimits& limits) { return FromBytes(bytes, limits); }

Package Package::FromBytes(std::string bytes, const PackageLimits& limits) {
  static const char kCompound[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  if (bytes.size() >= 8 && bytes.compare(0, 8, kCompound, 8) == 0)
    Fail("A legacy binary or password-protected Office file cannot be opened");
  if (bytes.size() < 4 || bytes.compare(0, 2, "PK") != 0) Fail("Not an Office Open XML package");
  if (bytes.size() > limits.maxTotalBytes) Fail("The package is too large");

  auto zip = std::make_shared<Zip>();
  zip->bytes = std::move(bytes);
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(zip->bytes.data(), zip->bytes.size(), 0, &err);
  if (!src) {
    zip_error_fini(&err);
    Fail("Not an Office Open XML package");
  }
  // No ZIP_CHECKCONS: local headers that differ harmlessly from the central directory (as
  // some writers leave them) are accepted; every entry is still read within its declared
  // size and checked against its CRC by libzip.
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  zip_error_fini(&err);
  if (!z) {
    zip_source_free(src);
    Fail("Not an Office Open XML package (damaged zip)");
  }
  zip->z = z;
  zip_int64_t n = zip_get_num_entries(z, 0);
  if (n < 0 || static_cast<size_t>(n) > limits.maxEntries) Fail("The package holds too many parts");
  Package pkg;
  std::unordered_set<std::string> lowerNames;
  size_t total = 0;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0) Fail("Damaged package entry");
    if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) Fail("Damaged package entry");
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      Fail("The package holds encrypted entries");
    std::string name = st.name;
    if (name.empty() || name.back() == '/') continue;  // folders
    if (name[0] == '/' || name.find("..") != std::string::npos || name.find('\\') != std::string::npos)
      Fail("The package holds an invalid part name");
    if (st.size > limits.maxPartBytes) Fail("A part of the package is too large: " + name);
    total += static_cast<size_t>(st.size);
    if (total > limits.maxTotalBytes) Fail("The package is too large");
    if (!lowerNames.insert(LowerAscii(name)).second) Fail("The package holds a part twice: " + name);
    // Opening the entry reads its local header and sets up its decompression (a method
    // libzip cannot read fails here); the data itself is inflated on first use.
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    if (!f) Fail("Cannot read the part " + name);
    zip_fclose(f);
    auto slot = std::make_shared<Slot>();
    slot->zip = zip;
    slot->index = static_cast<uint64_t>(i);
    slot->size = static_cast<size_t>(st.size);
    pkg.parts_.emplace(name, std::move(slot));
  }
  if (!pkg.Has("[Content_Types].xml")) Fail("Not an Office Open XML package (no content types)");
  return pkg;
}

bool Package::Has(const std::string& part) const { return parts_.count(part) != 0; }

const std::string& Package::Read(const std::string& part) const {
  auto it = parts_.find(part);
  if (it == parts_.end()) Fail("The package has no part " + part);
  const Slot& slot = *it->second;
  if (!slot.zip) return slot.bytes;  // written, not read from a zip
  Zip& zip = *slot.zip;
  const std::lock_guard<std::mutex> hold(zip.lock);
  if (slot.loaded) return slot.bytes;
  zip_file_t* f = zip_fopen_index(zip.z, slot.index, 0);
  if (!f) Fail("Cannot read the part " + part);
  std::string data(slot.size, '\0');
  zip_int64_t got = data.empty() ? 0 : zip_fread(f, data.data(), data.size());
  char extra;
  zip_int64_t more = zip_fread(f, &extra, 1);
  zip_fclose(f);
  if (got != static_cast<zip_int64_t>(data.size()) || more != 0) Fail("Cannot read the part " + part);
  slot.bytes = std::move(data);
  slot.loaded = true;
  return slot.bytes;
}

void Package::Write(const std::string& part, std::string bytes) {
  auto slot = std::make_shared<Slot>();
  slot->bytes = std::move(bytes);
  slot->loaded = true;
  parts_[part] = std::move(slot);
}

void Package::Remove(const std::string& part) { parts_.erase(part); }

std::vector<std::string> Package::PartNames() const {
  std::vector<std::string> out;
  for (auto& [n, d] : parts_) out.push_back(n);
  return out;
}

std::string Package::ContentTypeOf(const std::string& part) const {
  if (!Has("[Content_Types].xml")) return {};
  pugi::xml_document doc;
  ParseXml(doc, Read("[Content_Types].xml"), "[Content_Types].xml");
  pugi::xml_node types = doc.document_element();
  for (auto o : Children(types, ns::kContentTypes, "Override"))
    if (LowerAscii(AttrValue(o, nullptr, "PartName")) == LowerAscii("/" + part)) return AttrValue(o, nullptr, "ContentType");
  size_t dot = part.rfind('.');
  std::string ext = dot == std::string::npos ? "" : LowerAscii(part.substr(dot + 1));
  for (auto d : Children(types, ns::kContentTypes, "Default"))
    if (LowerAscii(AttrValue(d, nullptr, "Extension")) == ext) return AttrValue(d, nullptr, "ContentType");
  return {};
}

namespace {
void LoadTypesInto(pugi::xml_document& doc, const Package& pkg) {
  if (pkg.Has("[Content_Types].xml")) {
    ParseXml(doc, pkg.Read("[Content_Types].xml"), "[Content_Types].xml");
  } else {
    doc.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
    doc.append_child("Types").append_attribute("xmlns") = ns::kContentTypes;
  }
}

pugi::xml_document LoadOrCreateTypes(const Package& pkg) {
  pugi::xml_document doc;
  LoadTypesInto(doc, pkg);
  return doc;
}
}  // namespace

void Package::SetOverride(const std::string& part, const std::string& contentType) {
  pugi::xml_document doc = LoadOrCreateTypes(*this);
  pugi::xml_node types = doc.document_element();
  const std::string name = LowerAscii("/" + part);
  for (auto o : Children(types, ns::kContentTypes, "Override"))
    if (LowerAscii(AttrValue(o, nullptr, "PartName")) == name) {
      if (AttrValue(o, nullptr, "ContentType") == contentType) return;  // the part stays as written
      o.attribute("ContentType").set_value(contentType.c_str());
      Write("[Content_Types].xml", XmlToString(doc));
      return;
    }
  std::string prefix = PrefixFor(types, ns::kContentTypes, "ct");
  pugi::xml_node o = types.append_child(Qualified(prefix, "Override").c_str());
  o.append_attribute("PartName") = ("/" + part).c_str();
  o.append_attribute("ContentType") = contentType.c_str();
  Write("[Content_Types].xml", XmlToString(doc));
}

void Package::SetDefault(const std::string& extension, const std::string& contentType) {
  pugi::xml_document doc = LoadOrCreateTypes(*this);
  pugi::xml_node types = doc.document_element();
  for (auto d : Children(types, ns::kContentTypes, "Default"))
    if (LowerAscii(AttrValue(d, nullptr, "Extension")) == LowerAscii(extension)) return;
  std::string prefix = PrefixFor(types, ns::kContentTypes, "ct");
  pugi::xml_node d = types.prepend_child(Qualified(prefix, "Default").c_str());
  d.append_attribute("Extension") = extension.c_str();
  d.append_attribute("ContentType") = contentType.c_str();
  Write("[Content_Types].xml", XmlToString(doc));
}

std::string Package::RelsPartOf(const std::string& source) {
  if (source.empty()) return "_rels/.rels";
  size_t slash = source.rfind('/');
  std::string folder = slash == std::string::npos ? "" : source.substr(0, slash + 1);
  std::string leaf = slash == std::string::npos ? source : source.substr(slash + 1);
  return folder + "_rels/" + leaf + ".rels";
}

std::string Package::ResolveTarget(const std::string& source, const std::string& target) {
  std::vector<std::string> parts;
  std::string path;
  if (!target.empty() && target[0] == '/') {
    path = target.substr(1);
  } else {
    size_t slash = source.rfind('/');
    path = (slash == std::string::npos ? "" : source.substr(0, slash + 1)) + target;
  }
  size_t start = 0;
  while (start <= path.size()) {
    size_t p = path.find('/', start);
    std::string seg = path.substr(start, p == std::string::npos ? std::string::npos : p - start);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    if (p == std::string::npos) break;
    start = p + 1;
  }
  std::string out;
  for (auto& s : parts) out += (out.empty() ? "" : "/") + s;
  return out;
}

std::vector<Relationship> Package::Relationships(const std::string& source) const {
  std::vector<Relationship> out;
  std::string rels = RelsPartOf(source);
  if (!Has(rels)) return out;
  pugi::xml_document doc;
  ParseXml(doc, Read(rels), rels);
  for (auto r : Children(doc.document_element(), ns::kPkgRels, "Relationship")) {
    Relationship rel;
    rel.id = AttrValue(r, nullptr, "Id");
    rel.type = TransitionalRelationshipType(AttrValue(r, nullptr, "Type"));
    rel.target = AttrValue(r, nullptr, "Target");
    rel.external = AttrValue(r, nullptr, "TargetMode") == "External";
    out.push_back(rel);
  }
  return out;
}

std::string Package::TargetOf(const std::string& source, const std::string& type) const {
  for (auto& r : Relationships(source))
    if (r.type == type && !r.external) return ResolveTarget(source, r.target);
  return {};
}

std::string Package::AddRelationship(const std::string& source, const std::string& type, const std::string& target) {
  std::string rels = RelsPartOf(source);
  pugi::xml_document doc;
  if (Has(rels)) {
    ParseXml(doc, Read(rels), rels);
  } else {
    doc.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
    doc.append_child("Relationships").append_attribute("xmlns") = ns::kPkgRels;
  }
  pugi::xml_node root = doc.document_element();
  std::unordered_set<std::string> ids;
  bool strict = false;  // a strict package's new relationships get strict types too
  for (auto r : Children(root, ns::kPkgRels, "Relationship")) {
    ids.insert(AttrValue(r, nullptr, "Id"));
    strict = strict || IsStrictRelationshipType(AttrValue(r, nullptr, "Type"));
  }
  if (!strict) strict = IsStrict();
  std::string id;
  for (int n = 1;; ++n) {
    id = "rId" + std::to_string(n);
    if (!ids.count(id)) break;
  }
  std::string prefix = PrefixFor(root, ns::kPkgRels, "pr");
  pugi::xml_node r = root.append_child(Qualified(prefix, "Relationship").c_str());
  r.append_attribute("Id") = id.c_str();
  r.append_attribute("Type") = (strict ? StrictRelationshipType(type) : type).c_str();
  r.append_attribute("Target") = target.c_str();
  Write(rels, XmlToString(doc));
  return id;
}

void Package::RemoveRelationship(const std::string& source, const std::string& id) {
  std::string rels = RelsPartOf(source);
  if (!Has(rels)) return;
  pugi::xml_document doc;
  ParseXml(doc, Read(rels), rels);
  for (auto r : Children(doc.document_element(), ns::kPkgRels, "Relationship"))
    if (AttrValue(r, nullptr, "Id") == id) {
      doc.document_element().remove_child(r);
      Write(rels, XmlToString(doc));
      return;
    }
}

struct PackageAdditions::State {
  pugi::xml_document rels, types;
  std::unordered_set<std::string> ids;
  std::map<std::string, pugi::xml_node> overrides;  // by lower-case part name
  int nextId = 1;
  bool strict = false;
  bool typesChanged = false;
};

PackageAdditions::PackageAdditions(Package& pkg, std::string source)
    : pkg_(pkg), source_(std::move(source)), s_(std::make_unique<State>()) {}

PackageAdditions::~PackageAdditions() = default;

std::string PackageAdditions::AddRelationship(const std::string& type, const std::string& target) {
  if (!s_->rels.document_element()) {
    const std::string part = Package::RelsPartOf(source_);
    if (pkg_.Has(part)) {
      ParseXml(s_->rels, pkg_.Read(part), part);
    } else {
      s_->rels.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
      s_->rels.append_child("Relationships").append_attribute("xmlns") = ns::kPkgRels;
    }
    s_->strict = false;
    for (auto r : Children(s_->rels.document_element(), ns::kPkgRels, "Relationship")) {
      s_->ids.insert(AttrValue(r, nullptr, "Id"));
      s_->strict = s_->strict || IsStrictRelationshipType(AttrValue(r, nullptr, "Type"));
    }
    if (!s_->strict) s_->strict = pkg_.IsStrict();
  }
  // Ids are only added here, so the lowest free one never lies below the last one given.
  std::string id;
  do {
    id = "rId" + std::to_string(s_->nextId++);
  } while (s_->ids.count(id));
  s_->ids.insert(id);
  pugi::xml_node root = s_->rels.document_element();
  const std::string written = s_->strict ? StrictRelationshipType(type) : type;
  pugi::xml_node r = root.append_child(Qualified(PrefixFor(root, ns::kPkgRels, "pr"), "Relationship").c_str());
  r.append_attribute("Id") = id.c_str();
  r.append_attribute("Type") = written.c_str();
  r.append_attribute("Target") = target.c_str();
  s_->strict = s_->strict || IsStrictRelationshipType(written);
  return id;
}

void PackageAdditions::SetOverride(const std::string& part, const std::string& contentType) {
  if (!s_->types.document_element()) {
    LoadTypesInto(s_->types, pkg_);
    for (auto o : Children(s_->types.document_element(), ns::kContentTypes, "Override"))
      s_->overrides.emplace(LowerAscii(AttrValue(o, nullptr, "PartName")), o);  // the first one counts
  }
  const std::string name = "/" + part;
  auto it = s_->overrides.find(LowerAscii(name));
  if (it != s_->overrides.end()) {
    if (AttrValue(it->second, nullptr, "ContentType") == contentType) return;
    it->second.attribute("ContentType").set_value(contentType.c_str());
  } else {
    pugi::xml_node types = s_->types.document_element();
    pugi::xml_node o = types.append_child(Qualified(PrefixFor(types, ns::kContentTypes, "ct"), "Override").c_str());
    o.append_attribute("PartName") = name.c_str();
    o.append_attribute("ContentType") = contentType.c_str();
    s_->overrides.emplace(LowerAscii(name), o);
  }
  s_->typesChanged = true;
}

void PackageAdditions::Flush() {
  if (s_->rels.document_element()) pkg_.Write(Package::RelsPartOf(source_), XmlToString(s_->rels));
  if (s_->typesChanged) pkg_.Write("[Content_Types].xml", XmlToString(s_->types));
  s_ = std::make_unique<State>();
}

bool Package::IsStrict() const {
  std::string rels = RelsPartOf("");
  if (!Has(rels)) return false;
  pugi::xml_document doc;
  ParseXml(doc, Read(rels), rels);
  for (auto r : Children(doc.document_element(), ns::kPkgRels, "Relationship"))
    if (IsStrictRelationshipType(AttrValue(r, nullptr, "Type"))) return true;
  return false;
}

std::string Package::MainPart() const { return TargetOf("", kOfficeDocumentRel); }

bool IsMainContentType(OfficeApp app, const std::string& contentType) {
  static const char* const kWord[] = {
      "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
      "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
      "application/vnd.ms-word.document.macroEnabled.main+xml",
      "application/vnd.ms-word.template.macroEnabledTemplate.main+xml",
  };
  static const char* const kExcel[] = {
      "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
      "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml",
      "application/vnd.ms-excel.sheet.macroEnabled.main+xml",
      "application/vnd.ms-excel.template.macroEnabled.main+xml",
      "application/vnd.ms-excel.addin.macroEnabled.main+xml",
  };
  static const char* const kPowerPoint[] = {
      "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml",
      "application/vnd.openxmlformats-officedocument.presentationml.template.main+xml",
      "application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml",
      "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml",
      "application/vnd.ms-powerpoint.template.macroEnabled.main+xml",
      "application/vnd.ms-powerpoint.slideshow.macroEnabled.main+xml",
      "application/vnd.ms-powerpoint.addin.macroEnabled.main+xml",
  };
  // Media types are compared ignoring case, parameters ("; charset=...") aside.
  std::string type = LowerAscii(contentType.substr(0, contentType.find(';')));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  auto in = [&](const auto& list) {
    for (const char* t : list)
      if (type == LowerAscii(t)) return true;
    return false;
  };
  switch (app) {
    case OfficeApp::Word: return in(kWord);
    case OfficeApp::Excel: return in(kExcel);
    case OfficeApp::PowerPoint: return in(kPowerPoint);
  }
  return false;
}

std::string MainPartFor(const Package& pkg, OfficeApp app, const std::string& fallback) {
  static const char* const kNotOne[] = {"The package is not a Word document", "The package is not an Excel workbook",
                                        "The package is not a PowerPoint presentation"};
  const char* notOne = kNotOne[static_cast<int>(app)];
  std::string main = pkg.MainPart();
  if (main.empty() && !fallback.empty() && pkg.Has(fallback)) main = fallback;
  if (main.empty() || !pkg.Has(main)) throw PlatformError(notOne);
  std::string type = pkg.ContentTypeOf(main);
  if (IsMainContentType(app, type)) return main;
  if (LowerAscii(type).find("binary") != std::string::npos)
    throw PlatformError(std::string(notOne) + ": binary workbooks (.xlsb) cannot be opened");
  throw PlatformError(std::string(notOne) + " (main part of type \"" + type + "\")");
}

std::string Package::ToBytes() const {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!out) {
    zip_error_fini(&err);
    Fail("Cannot write the package");
  }
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &err);
  zip_error_fini(&err);
  if (!z) {
    zip_source_free(out);
    Fail("Cannot write the package");
  }
  zip_source_keep(out);
  // [Content_Types].xml first, as readers expect.
  std::vector<const std::pair<const std::string, std::shared_ptr<const Slot>>*> order;
  for (auto& p : parts_)
    if (p.first == "[Content_Types].xml") order.insert(order.begin(), &p);
    else order.push_back(&p);
  for (auto* p : order) {
    const std::string* data = nullptr;
    try {
      data = &Read(p->first);  // a part never read is inflated (and checked) now
    } catch (...) {
      zip_discard(z);
      zip_source_free(out);
      throw;
    }
    zip_source_t* s = zip_source_buffer(z, data->data(), data->size(), 0);
    if (!s || zip_file_add(z, p->first.c_str(), s, ZIP_FL_ENC_UTF_8) < 0) {
      if (s) zip_source_free(s);
      zip_discard(z);
      zip_source_free(out);
      Fail("Cannot write the part " + p->first);
    }
  }
  if (zip_close(z) != 0) {
    zip_discard(z);
    zip_source_free(out);
    Fail("Cannot write the package");
  }
  std::string bytes;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(out, &st) != 0 || zip_source_open(out) != 0) {
    zip_source_free(out);
    Fail("Cannot write the package");
  }
  bytes.resize(static_cast<size_t>(st.size));
  zip_int64_t got = bytes.empty() ? 0 : zip_source_read(out, bytes.data(), bytes.size());
  zip_source_close(out);
  zip_source_free(out);
  if (got != static_cast<zip_int64_t>(bytes.size())) Fail("Cannot write the package");
  return bytes;
}

void Package::Save(const Text& path) const {
  std::string bytes = ToBytes();
  const std::filesystem::path target(TextToUtf8(path));
  try {
    base::ReplaceDocument(target, bytes);
  } catch (const base::FileError& e) {
    Fail("Cannot write \"" + target.string() + "\": " + e.what());
  }
}

}  // namespace platform::ooxml
