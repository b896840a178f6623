#pragma once
// Office files for the OOXML tests, built from literal XML with the system's zip tool (not with
// the production writer), and read back with unzip.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace dochosts_test {

// Zips the parts (name -> content) into zipPath; extraArgs go to zip (e.g. "-P secret").
inline void ZipParts(const std::filesystem::path& zipPath, const std::map<std::string, std::string>& parts,
                     const std::string& extraArgs = "") {
  namespace fs = std::filesystem;
  fs::path staging = zipPath;
  staging += ".parts";
  fs::create_directories(staging);
  std::string names;
  for (auto& [name, content] : parts) {
    fs::path p = staging / name;
    fs::create_directories(p.parent_path());
    testsupport::WriteFileBytes(p, content);
    names += " '" + name + "'";
  }
  std::string cmd = "cd '" + staging.string() + "' && zip -X -q " + extraArgs + " '" + fs::absolute(zipPath).string() +
                    "'" + names;
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("zip failed");
  fs::remove_all(staging);
}

// The content of one entry, read with unzip ("" when it cannot be read).
inline std::string UnzipPart(const std::filesystem::path& zipPath, const std::string& name) {
  std::string pattern;  // unzip reads "[" as the start of a wildcard set
  for (char c : name) pattern += c == '[' ? std::string("[[]") : std::string(1, c);
  std::string cmd = "unzip -p '" + zipPath.string() + "' '" + pattern + "' 2>/dev/null";
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

inline bool UnzipTestPasses(const std::filesystem::path& zipPath) {
  std::string cmd = "unzip -tq '" + zipPath.string() + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

inline std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

// Every entry of a package (name -> content), read with unzip.
inline std::map<std::string, std::string> SavedParts(const std::filesystem::path& zipPath) {
  std::map<std::string, std::string> parts;
  const std::string listing = RunCommand("unzip -Z1 '" + zipPath.string() + "' 2>/dev/null");
  for (size_t s = 0, e; s < listing.size(); s = e + 1) {
    e = listing.find('\n', s);
    if (e == std::string::npos) e = listing.size();
    const std::string name = listing.substr(s, e - s);
    if (!name.empty()) parts[name] = UnzipPart(zipPath, name);
  }
  return parts;
}

// What is wrong with the package (read with unzip, checked without the production code):
// every part is well-formed XML (unless binary), has a content type, every internal
// relationship points to a part that exists, and the package has its main part. "" when
// nothing is wrong.
inline std::string PackageProblems(const std::filesystem::path& zipPath) {
  std::string problems;
  std::vector<std::string> names;
  std::string listing = RunCommand("unzip -Z1 '" + zipPath.string() + "' 2>/dev/null");
  for (size_t s = 0, e; s < listing.size(); s = e + 1) {
    e = listing.find('\n', s);
    if (e == std::string::npos) e = listing.size();
    if (e > s && listing[e - 1] != '/') names.push_back(listing.substr(s, e - s));
  }
  std::set<std::string> have(names.begin(), names.end());
  if (!have.count("[Content_Types].xml")) return "no [Content_Types].xml";
  // Everything extracted once, then read from the files.
  std::filesystem::path staging = zipPath;
  staging += ".check";
  std::filesystem::remove_all(staging);
  if (std::system(("unzip -qq -o '" + zipPath.string() + "' -d '" + staging.string() + "' >/dev/null 2>&1").c_str()) != 0)
    return "unzip cannot extract the package";
  auto content = [&](const std::string& name) { return testsupport::ReadFileBytes(staging / name); };
  struct Cleanup {
    std::filesystem::path p;
    ~Cleanup() { std::filesystem::remove_all(p); }
  } cleanup{staging};
  pugi::xml_document types;
  if (!types.load_string(content("[Content_Types].xml").c_str())) return "[Content_Types].xml is not XML";
  std::map<std::string, std::string> defaults, overrides;
  for (auto n : types.document_element().children()) {
    std::string local = n.name();
    if (local.find(':') != std::string::npos) local = local.substr(local.find(':') + 1);
    if (local == "Default") defaults[n.attribute("Extension").value()] = n.attribute("ContentType").value();
    if (local == "Override") {
      std::string part = n.attribute("PartName").value();
      if (part.empty() || part[0] != '/' || !have.count(part.substr(1))) problems += "override for a missing part " + part + "; ";
      overrides[part] = n.attribute("ContentType").value();
    }
  }
  auto resolve = [](const std::string& source, const std::string& target) {
    std::string path = target[0] == '/' ? target.substr(1) : source.substr(0, source.rfind('/') + 1) + target;
    std::vector<std::string> segs;
    for (size_t s = 0, e; s <= path.size(); s = e + 1) {
      e = path.find('/', s);
      if (e == std::string::npos) e = path.size();
      std::string seg = path.substr(s, e - s);
      if (seg == "..") {
        if (!segs.empty()) segs.pop_back();
      } else if (!seg.empty() && seg != ".") {
        segs.push_back(seg);
      }
    }
    std::string out;
    for (auto& seg : segs) out += (out.empty() ? "" : "/") + seg;
    return out;
  };
  bool main = false;
  for (auto& name : names) {
    if (name == "[Content_Types].xml") continue;
    std::string ext = name.substr(name.rfind('.') + 1);
    if (!overrides.count("/" + name) && !defaults.count(ext)) problems += "no content type for " + name + "; ";
    if (ext != "xml" && ext != "rels") continue;
    std::string bytes = content(name);
    pugi::xml_document doc;
    if (!doc.load_string(bytes.c_str())) {
      problems += name + " is not well-formed; ";
      continue;
    }
    if (ext != "rels") continue;
    // "dir/_rels/leaf.rels" belongs to "dir/leaf"; "_rels/.rels" to the package.
    std::string dir = name.substr(0, name.rfind("_rels/"));
    std::string leaf = name.substr(name.rfind('/') + 1);
    std::string source = dir + leaf.substr(0, leaf.size() - 5);
    for (auto r : doc.document_element().children()) {
      if (std::string(r.attribute("TargetMode").value()) == "External") continue;
      std::string target = resolve(source, r.attribute("Target").value());
      if (!have.count(target)) problems += name + " points to a missing part " + target + "; ";
      if (name == "_rels/.rels" && std::string(r.attribute("Type").value()).find("/officeDocument") != std::string::npos)
        main = true;
    }
  }
  if (!main) problems += "no main part; ";
  return problems;
}

// The package passes unzip's test and the consistency check above.
inline void ExpectValidPackage(const std::filesystem::path& zipPath) {
  EXPECT_TRUE(UnzipTestPasses(zipPath)) << zipPath;
  EXPECT_EQ(PackageProblems(zipPath), "") << zipPath;
}

constexpr const char* kRelsType = "application/vnd.openxmlformats-package.relationships+xml";

}  // namespace dochosts_test
