#include "ui/rtf_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "os/platform_error.h"

namespace platform {

namespace {

std::string Errno(const char* what, const std::filesystem::path& p) {
  return std::string(what) + " " + p.string() + ": " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

void WriteRtfWorkFile(const std::filesystem::path& path, std::string_view bytes) {
  if (path.empty() || !path.has_filename()) throw PlatformError("cannot write a work file without a name");
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  ::unlink(tmp.c_str());  // left by an earlier failed write of this process
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw PlatformError(Errno("cannot create", tmp));
  std::string error;
  if (!WriteAll(fd, bytes)) error = Errno("cannot write", tmp);
  if (::close(fd) != 0 && error.empty()) error = Errno("cannot close", tmp);
  if (error.empty() && ::rename(tmp.c_str(), path.c_str()) != 0) error = Errno("cannot replace", path);
  if (!error.empty()) {
    ::unlink(tmp.c_str());
    throw PlatformError(error);
  }
}

}  // namespace platform
