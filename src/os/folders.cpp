#include "os/folders.h"

#include <cstdlib>
#include <sstream>
#include <string>

#include "base/file_reader.h"
#include "os/files.h"
#include "os/platform_error.h"

namespace os {

namespace {

std::filesystem::path Home() {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') throw PlatformError("the home folder is unknown");
  return home;
}

constexpr uint64_t kMaxUserDirsBytes = 1 << 20;

// XDG_DOCUMENTS_DIR="$HOME/Documents" from user-dirs.dirs; empty when absent.
std::filesystem::path DocumentsFromUserDirs(const std::filesystem::path& home) {
  const char* cfg = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path file =
      (cfg && cfg[0] == '/' ? std::filesystem::path(cfg) : home / ".config") / "user-dirs.dirs";
  std::istringstream in(base::TryReadWholeFile(file, kMaxUserDirsBytes).value_or(std::string()));
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.rfind("$HOME", 0) == 0) return home.string() + v.substr(5);
    if (!v.empty() && v[0] == '/') return v;
    return {};
  }
  return {};
}

}  // namespace

std::filesystem::path UsableFolder(const std::filesystem::path& folder, const char* what) {
  std::filesystem::path p = folder.lexically_normal();
  if (p.empty() || !p.is_absolute() || p == p.root_path())
    throw PlatformError(std::string("the ") + what + " folder \"" + folder.string() + "\" is not usable");
  if (!p.has_filename()) p = p.parent_path();  // drop a trailing separator
  CreateDirectories(p);
  if (!DirectoryExists(p))
    throw PlatformError(std::string("the ") + what + " folder \"" + p.string() + "\" is not usable");
  return p;
}

std::filesystem::path XdgFolders::AppData() const {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base = data && data[0] == '/' ? std::filesystem::path(data) : Home() / ".local" / "share";
  return UsableFolder(base / "sentravale", "application-data");
}

std::filesystem::path XdgFolders::Personal() const {
  std::filesystem::path home = Home();
  std::filesystem::path docs = DocumentsFromUserDirs(home);
  if (docs.empty() || docs.lexically_normal() == home.lexically_normal()) docs = home / "Documents";
  return UsableFolder(docs, "personal");
}

std::filesystem::path FixedFolders::AppData() const { return UsableFolder(appData_, "application-data"); }

std::filesystem::path FixedFolders::Personal() const { return UsableFolder(personal_, "personal"); }

}  // namespace os
