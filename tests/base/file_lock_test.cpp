#include "base/file_lock.h"

#include <gtest/gtest.h>

#include "base/file_reader.h"
#include "base/file_replace.h"
#include "base_test_util.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// Read, change and replace a counter file `rounds` times under the lock.
int AddUnderLock(const fs::path& file, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    base::FileLock lock(file);
    const int n = std::stoi(base::ReadWholeFile(file));
    base::ReplaceFile(file, std::to_string(n + 1), {0600, 07777, false});
  }
  return 0;
}

}  // namespace

TEST(FileLock, TwoProcessesChangingOneFileLoseNoUpdate) {
  TempDir t;
  const fs::path file = t / "counter";
  base::ReplaceFile(file, "0");
  const int rounds = 300;
  const pid_t a = ::fork();
  if (a == 0) ::_exit(AddUnderLock(file, rounds));
  const int own = AddUnderLock(file, rounds);
  int status = 0;
  ::waitpid(a, &status, 0);
  EXPECT_EQ(own, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(base::ReadWholeFile(file), std::to_string(2 * rounds));
  // The lock file lies beside the file; the file's content is the counter alone.
  EXPECT_TRUE(fs::exists(t / "counter.lock"));
}

TEST(FileLock, ALinkSharesTheLockOfTheFileItNames) {
  TempDir t;
  testsupport::WriteFileBytes(t / "data", "x");
  fs::create_symlink("data", t / "link");
  { base::FileLock viaLink(t / "link"); }
  EXPECT_EQ(basetest::NamesIn(t.path()), (std::vector<std::string>{"data", "data.lock", "link"}));
  EXPECT_THROW(base::FileLock(t / "missing" / "file"), base::FileError);
}

// Trying never waits: a lock held elsewhere (another open of the lock file, as another
// process has) answers nothing, and a free one is taken and held until it ends.
TEST(FileLock, TryTakesAFreeLockAndNeverWaits) {
  TempDir t;
  const fs::path file = t / "copies";
  {
    const base::FileLock held(file);
    EXPECT_FALSE(base::FileLock::TryLock(file).has_value());
    EXPECT_FALSE(base::FileLock::TryLock(file).has_value());
  }
  std::optional<base::FileLock> taken = base::FileLock::TryLock(file);
  ASSERT_TRUE(taken.has_value());
  EXPECT_FALSE(base::FileLock::TryLock(file).has_value());
  taken.reset();
  EXPECT_TRUE(base::FileLock::TryLock(file).has_value());
  EXPECT_THROW(base::FileLock::TryLock(t / "missing" / "file"), base::FileError);
}
