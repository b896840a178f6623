#pragma once
// Office files for the OOXML tests, built from literal XML with the system's zip tool (not with
// the production writer), and read back with unzip.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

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
  std::string cmd = "unzip -p '" + zipPath.string() + "' '" + name + "' 2>/dev/null";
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

constexpr const char* kRelsType = "application/vnd.openxmlformats-package.relationships+xml";

}  // namespace dochosts_test
