#include "base/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/work_files.h"

namespace base {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what, const fs::path& p, int e) {
  throw FileError(FileError::Kind::Failed, what + " " + QuotedPath(p) + ": " + std::strerror(e));
}

// Removes the work file unless it was renamed into place.
struct WorkFileGuard {
  fs::path path;
  int fd = -1;
  bool placed = false;
  ~WorkFileGuard() {
    if (fd >= 0) ::close(fd);
    if (!placed) ::unlink(path.c_str());
  }
};

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  size_t size = bytes.size();
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void SyncFolder(const fs::path& folder) {
  const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

fs::path FollowLinks(const fs::path& path) {
  fs::path p = path;
  for (int depth = 0;; ++depth) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    if (depth == 40) throw FileError(FileError::Kind::Failed, "cannot follow the links of " + QuotedPath(path) + ": too many levels");
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
    if (n < 0) Fail("cannot read the link", p, errno);
    if (static_cast<size_t>(n) >= target.size()) Fail("cannot read the link", p, ENAMETOOLONG);
    target.resize(static_cast<size_t>(n));
    const fs::path next(target);
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
}

namespace {

[[noreturn]] void Denied(const fs::path& p, const char* why) {
  std::string what = "cannot replace " + QuotedPath(p) + ": permission denied";
  what += why;
  throw FileError(FileError::Kind::Failed, what);
}

// An existing file is replaced only by a caller who could write it in place: a file without
// any write bit is read-only for everyone (root included), and otherwise the caller needs
// write access to it as its owner, group or other.
void CheckReplaceable(const fs::path& target, const struct stat& old) {
  if ((old.st_mode & 0222) == 0) Denied(target, " (the file is read-only)");
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    if (errno == EACCES || errno == EPERM) Denied(target, "");
    Fail("cannot replace", target, errno);
  }
}

// The names of the extended attributes of `file` (none where the file system keeps none).
std::vector<std::string> ExtendedAttributeNames(const fs::path& file) {
  std::string names;
  for (;;) {
    const ssize_t size = ::listxattr(file.c_str(), nullptr, 0);
    if (size < 0 && (errno == ENOTSUP || errno == ENOSYS)) return {};
    if (size < 0) Fail("cannot read the extended attributes of", file, errno);
    names.resize(static_cast<size_t>(size));
    if (size == 0) return {};
    const ssize_t got = ::listxattr(file.c_str(), names.data(), names.size());
    if (got < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (got < 0) Fail("cannot read the extended attributes of", file, errno);
    names.resize(static_cast<size_t>(got));
    break;
  }
  std::vector<std::string> out;
  for (size_t at = 0; at < names.size();) {
    const size_t end = names.find('\0', at);
    const size_t stop = end == std::string::npos ? names.size() : end;
    if (stop > at) out.push_back(names.substr(at, stop - at));
    at = stop + 1;
  }
  return out;
}

// The value of one extended attribute; nothing when it has gone meanwhile or is a security
// label the caller may not read.
std::optional<std::string> ExtendedAttribute(const fs::path& file, const std::string& name) {
  for (;;) {
    const ssize_t size = ::getxattr(file.c_str(), name.c_str(), nullptr, 0);
    if (size >= 0) {
      std::string value(static_cast<size_t>(size), '\0');
      const ssize_t got = size == 0 ? 0 : ::getxattr(file.c_str(), name.c_str(), value.data(), value.size());
      if (got >= 0) {
        value.resize(static_cast<size_t>(got));
        return value;
      }
      if (errno == ERANGE) continue;  // grew meanwhile
    }
    if (errno == ENODATA) return std::nullopt;
    if ((errno == EACCES || errno == EPERM) && name.rfind("security.", 0) == 0) return std::nullopt;
    Fail("cannot read the extended attribute \"" + name + "\" of", file, errno);
  }
}

constexpr char kAccessAcl[] = "system.posix_acl_access";

// The extended attributes of `oldFile` (its access ACL, user attributes, security labels)
// set on the replacement `fd`; a replacement that cannot keep one is not put in place.
void TakeOverExtendedAttributes(int fd, const fs::path& name, const fs::path& oldFile) {
  bool acl = false;
  for (const std::string& attribute : ExtendedAttributeNames(oldFile)) {
    const std::optional<std::string> value = ExtendedAttribute(oldFile, attribute);
    if (!value) continue;
    if (attribute == kAccessAcl) acl = true;
    if (::fsetxattr(fd, attribute.c_str(), value->data(), value->size(), 0) != 0)
      Fail("cannot keep the extended attribute \"" + attribute + "\" of " + QuotedPath(oldFile) + " on", name, errno);
  }
  // A folder's default ACL given to the new file is no part of the file it replaces.
  if (!acl) ::fremovexattr(fd, kAccessAcl);
}

// The owner, extended attributes and mode the file `fd` takes over from the file it
// replaces. Another user's file is replaced only where its owner can be kept.
void TakeOverModeAndOwner(int fd, const fs::path& name, const fs::path& oldFile, const struct stat& old,
                          mode_t keptModeMask) {
  mode_t mode = old.st_mode & keptModeMask & 07777;
  if (old.st_uid != ::geteuid()) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      if (::fchown(fd, old.st_uid, static_cast<gid_t>(-1)) != 0)
        Denied(oldFile, " (it belongs to another user, who would lose it)");
      mode &= ~static_cast<mode_t>(S_ISGID);
    }
  } else if (old.st_gid != ::getegid()) {
    // The group where the system allows it; a set-group-id bit is kept only with its group.
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) mode &= ~static_cast<mode_t>(S_ISGID);
  }
  TakeOverExtendedAttributes(fd, name, oldFile);
  // Last, as it sets the ACL's mask from the group bits; fchmod is not limited by the umask.
  if (::fchmod(fd, mode) != 0) Fail("cannot set the mode of", name, errno);
}

}  // namespace

void ReplaceFileWith(const fs::path& path, const std::function<bool(int fd)>& fill, const ReplaceOptions& options) {
  if (path.empty() || !path.has_filename())
    throw FileError(FileError::Kind::Failed, "cannot write a file without a name: " + QuotedPath(path));
  // The file a link names is replaced; the link stays.
  const fs::path target = FollowLinks(path);
  mode_t mode = options.newFileMode & 07777;
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists) CheckReplaceable(target, old);

  WorkFileGuard work{WorkFileNameFor(target)};
  // While it is written the work file is open to no one else than a replaced file is.
  work.fd = ::open(work.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, exists ? 0600 : mode);
  if (work.fd < 0) {
    work.placed = true;  // nothing was made
    Fail("cannot create", work.path, errno);
  }
  struct stat made {};
  if (!exists) {
    // A new file: the mode asked for, less the umask the kernel took off.
    if (::fstat(work.fd, &made) != 0) Fail("cannot create", work.path, errno);
    mode = made.st_mode & 07777;
  }
  errno = 0;
  if (!fill(work.fd)) Fail("cannot write", work.path, errno ? errno : EIO);
  if (exists) TakeOverModeAndOwner(work.fd, work.path, target, old, options.keptModeMask);
  else if (::fchmod(work.fd, mode) != 0) Fail("cannot set the mode of", work.path, errno);
  if (options.durable && ::fsync(work.fd) != 0) Fail("cannot flush", work.path, errno);
  const int fd = work.fd;
  work.fd = -1;
  if (::close(fd) != 0) Fail("cannot write", work.path, errno);
  if (::rename(work.path.c_str(), target.c_str()) != 0) Fail("cannot replace", target, errno);
  work.placed = true;
  if (options.durable) SyncFolder(target.parent_path());
}

void MoveOnto(const fs::path& from, const fs::path& to, const ReplaceOptions& options) {
  if (from.empty() || to.empty() || !to.has_filename())
    throw FileError(FileError::Kind::Failed, "cannot move " + QuotedPath(from) + " onto " + QuotedPath(to));
  const fs::path target = FollowLinks(to);
  const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) Fail("cannot open", from, errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) Fail("cannot read", from, errno);
  if (!S_ISREG(st.st_mode)) throw FileError(FileError::Kind::NotRegular, "cannot move " + QuotedPath(from) + ": it is not a regular file");
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) {
    CheckReplaceable(target, old);
    TakeOverModeAndOwner(fd, from, target, old, options.keptModeMask);
  }
  if (options.durable && ::fsync(fd) != 0) Fail("cannot flush", from, errno);
  if (::rename(from.c_str(), target.c_str()) == 0) {
    if (options.durable) SyncFolder(target.parent_path());
    return;
  }
  if (errno != EXDEV) Fail("cannot replace", target, errno);
  ReplaceFileWith(
      target,
      [fd](int out) {
        char buf[65536];
        for (;;) {
          const ssize_t n = ::read(fd, buf, sizeof buf);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return false;
          if (n == 0) return true;
          if (!WriteAll(out, std::string_view(buf, static_cast<size_t>(n)))) return false;
        }
      },
      options);
  ::unlink(from.c_str());
}

void ReplaceFile(const fs::path& path, std::string_view bytes, const ReplaceOptions& options) {
  ReplaceFileWith(path, [bytes](int fd) { return WriteAll(fd, bytes); }, options);
}

void WriteWorkFile(const fs::path& path, std::string_view bytes, mode_t mode) {
  ReplaceOptions options;
  options.newFileMode = mode;
  options.durable = false;
  ReplaceFile(path, bytes, options);
}

}  // namespace base
