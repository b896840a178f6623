#include "base/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/file_replace.h"

namespace base {

namespace fs = std::filesystem;

fs::path FileLock::LockFileOf(const fs::path& file) {
  fs::path lock = file;
  lock += ".lock";
  return lock;
}

FileLock::FileLock(const fs::path& file) : FileLock(file, true) {}

FileLock::FileLock(const fs::path& file, bool wait) {
  // Beside the file a link names, so every path to the file shares one lock.
  const fs::path lock = LockFileOf(FollowLinks(file));
  fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd_ < 0)
    throw FileError(FileError::Kind::Failed, "cannot open the lock file \"" + lock.string() + "\": " + std::strerror(errno));
  // An interrupted wait is retried; any other failure closes the descriptor and sets fd_ to -1, so
  // the destructor never closes it a second time.
  while (::flock(fd_, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int e = errno;
    ::close(fd_);
    fd_ = -1;
    if (!wait && e == EWOULDBLOCK) return;  // held by another: not taken
    throw FileError(FileError::Kind::Failed, "cannot lock \"" + lock.string() + "\": " + std::strerror(e));
  }
  held_ = true;
}

std::optional<FileLock> FileLock::TryLock(const fs::path& file) {
  FileLock lock(file, false);
  if (!lock.held_) return std::nullopt;
  return std::optional<FileLock>(std::move(lock));
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // releases the lock
}

}  // namespace base
