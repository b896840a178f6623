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

FileLock::FileLock(const fs::path& file) {
  // Beside the file a link names, so every path to the file shares one lock.
  const fs::path lock = LockFileOf(FollowLinks(file));
  fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd_ < 0)
    throw FileError(FileError::Kind::Failed, "cannot open the lock file \"" + lock.string() + "\": " + std::strerror(errno));
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int e = errno;
    ::close(fd_);
    throw FileError(FileError::Kind::Failed, "cannot lock \"" + lock.string() + "\": " + std::strerror(e));
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // releases the lock
}

}  // namespace base
