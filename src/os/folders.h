#pragma once
// The user's folders: the application-data folder (every per-user file of the system lives
// in it) and the personal (documents) folder.
//   application data: $XDG_DATA_HOME/sentravale, default ~/.local/share/sentravale
//   personal:         XDG_DOCUMENTS_DIR of ~/.config/user-dirs.dirs, default ~/Documents
// Both are created with mode 0700 when missing. An unknown, relative or unusable folder (or
// the file-system root) is an error (PlatformError), never a silent fallback to "/".
#include <filesystem>

namespace os {

class Folders {
 public:
  virtual ~Folders() = default;
  virtual std::filesystem::path AppData() const = 0;
  virtual std::filesystem::path Personal() const = 0;
};

// The folders of the user running the process, from the environment.
class XdgFolders : public Folders {
 public:
  std::filesystem::path AppData() const override;
  std::filesystem::path Personal() const override;
};

// Given folders (tests; the host program's options).
class FixedFolders : public Folders {
 public:
  FixedFolders(std::filesystem::path appData, std::filesystem::path personal)
      : appData_(std::move(appData)), personal_(std::move(personal)) {}
  std::filesystem::path AppData() const override;
  std::filesystem::path Personal() const override;

 private:
  std::filesystem::path appData_, personal_;
};

// Checks that `folder` is absolute and not the root, creates it (0700) when missing and
// answers it; throws PlatformError otherwise.
std::filesystem::path UsableFolder(const std::filesystem::path& folder, const char* what);

}  // namespace os
