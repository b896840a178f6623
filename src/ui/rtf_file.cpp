#include "ui/rtf_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/file_replace.h"
#include "os/platform_error.h"

namespace ui {

namespace {

std::string Errno(const char* what, const std::filesystem::path& p) {
  return std::string(what) + " " + p.string() + ": " + std::strerror(errno);
}

}  // namespace

void WriteRtfWorkFile(const std::filesystem::path& path, std::string_view bytes) {
  if (path.empty() || !path.has_filename()) throw os::PlatformError("cannot write a work file without a name");
  // Rewritten in place: no rename and no truncation to zero, either of which makes the file
  // system push the data to disk at once (ext4's replace heuristics) on every composition.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw os::PlatformError(Errno("cannot create", path));
  std::string error;
  if (!base::WriteAll(fd, bytes)) {
    error = Errno("cannot write", path);
  } else if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
    error = Errno("cannot write", path);
  }
  if (::close(fd) != 0 && error.empty()) error = Errno("cannot close", path);
  if (!error.empty()) {
    ::unlink(path.c_str());  // never leave a marking that is partly the old one
    throw os::PlatformError(error);
  }
}

}  // namespace ui
