#pragma once
// An advisory lock that serialises a read-change-replace of a file shared by several
// processes: an exclusive flock on a lock file beside it ("<file>.lock"). The file itself
// is neither opened nor changed, so its format and its atomic replacement stay as they are.
#include <filesystem>

#include "base/file_error.h"

namespace base {

class FileLock {
 public:
  // Waits until the lock of `file` is held. Throws FileError when the lock file cannot be
  // created or locked.
  explicit FileLock(const std::filesystem::path& file);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // "<file>.lock"
  static std::filesystem::path LockFileOf(const std::filesystem::path& file);

 private:
  int fd_ = -1;
};

}  // namespace base
