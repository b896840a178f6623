#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "os/folders.h"
#include "os/platform_error.h"
#include "support/test_support.h"

using namespace os;
using testsupport::TempDir;

namespace {
// Sets environment variables for one test and puts them back.
class EnvGuard {
 public:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
}  // namespace

TEST(Folders, XdgFoldersFollowTheEnvironment) {
  TempDir t;
  EnvGuard env;
  env.Set("HOME", t.path().c_str());
  env.Set("XDG_DATA_HOME", nullptr);
  env.Set("XDG_CONFIG_HOME", nullptr);
  XdgFolders f;
  EXPECT_EQ(f.AppData(), t / ".local/share/sentravale");
  struct stat st{};
  ASSERT_EQ(::stat(f.AppData().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(f.Personal(), t / "Documents");

  std::filesystem::create_directories(t / ".config");
  testsupport::WriteFileBytes(t / ".config/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(f.Personal(), t / "Dokumente");

  env.Set("XDG_DATA_HOME", (t.path() / "data").c_str());
  EXPECT_EQ(f.AppData(), t / "data/sentravale");
  env.Set("XDG_DATA_HOME", "relative/path");  // ignored, as the XDG rules say
  EXPECT_EQ(f.AppData(), t / ".local/share/sentravale");
}

TEST(Folders, UnusableFoldersAreErrorsNeverTheRoot) {
  TempDir t;
  testsupport::WriteFileBytes(t / "file", "");
  const std::filesystem::path bad[] = {"", "/", "//", "relative/x", t / "file", t / "file/sub"};
  for (const auto& p : bad) {
    FixedFolders f(p, p);
    EXPECT_THROW(f.AppData(), PlatformError) << p;
    EXPECT_THROW(f.Personal(), PlatformError) << p;
  }
  EnvGuard env;
  env.Set("HOME", nullptr);
  env.Set("XDG_DATA_HOME", nullptr);
  EXPECT_THROW(XdgFolders().AppData(), PlatformError);
  env.Set("HOME", "");
  EXPECT_THROW(XdgFolders().Personal(), PlatformError);

  FixedFolders ok(t / "app/", t / "docs");
  EXPECT_EQ(ok.AppData(), t / "app");
  EXPECT_EQ(ok.Personal(), t / "docs");
  EXPECT_TRUE(std::filesystem::is_directory(t / "docs"));
}
