#pragma once
// An advisory lock that serialises a read-change-replace of a file shared by several
// processes: an exclusive flock on a lock file beside it ("<file>.lock"). The file itself
// is neither opened nor changed, so its format and its atomic replacement stay as they are.
#include <filesystem>
#include <optional>

#include "base/file_error.h"

namespace base {

class FileLock {
 public:
  // Waits until the lock of `file` is held. Throws FileError when the lock file cannot be
  // created or locked.
  explicit FileLock(const std::filesystem::path& file);
  // The lock of `file` when it is free now; nothing when another holder has it (never
  // waits). Throws FileError as the constructor does.
  static std::optional<FileLock> TryLock(const std::filesystem::path& file);
  FileLock(FileLock&& other) noexcept : held_(other.held_), fd_(other.fd_) { other.fd_ = -1; }
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  FileLock& operator=(FileLock&&) = delete;

  // "<file>.lock"
  static std::filesystem::path LockFileOf(const std::filesystem::path& file);

 private:
  FileLock(const std::filesystem::path& file, bool wait);
  bool held_ = false;
  int fd_ = -1;
};

}  // namespace base
