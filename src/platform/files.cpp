/*
 * Wraps POSIX file calls for the platform layer. WriteFileAtomic and CopyFile write through
 * AtomicReplace, which creates a uniquely named temporary file in the target's folder, syncs it,
 * renames it over the target and then syncs the folder. Query functions answer false or nullopt on
 * failure, while writers throw PlatformError carrying the path and the errno text.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <random>

#include "platform/platform_error.h"

namespace platform {

namespace {

std::string Errno(const std::string& what, const fs::path& p) {
  return what + " " + p.string() + ": " + std::strerror(errno);
}

// A fresh name in the folder of `target`: "<leaf>.tmp.<pid>.<counter><random>".
fs::path TempNameNear(const fs::path& target) {
  // The counter separates calls within one process and the pid separates processes; the random low
  // 24 bits make the name differ even when both repeat. Example: "/a/reg.json" in process 42 gets
  // "/a/.reg.json.tmp.42.0.<random>".
  static std::atomic<uint64_t> counter{0};
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string leaf = "." + target.filename().string() + ".tmp." + std::to_string(ProcessId()) + "." +
                     std::to_string(counter++) + "." + std::to_string(rng() & 0xffffff);
  return target.parent_path() / leaf;
}

// write may take fewer bytes than asked. The loop advances past each partial write and retries
// after an interruption by a signal (EINTR).
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void SyncFolder(const fs::path& folder) {
  // An empty folder means the current directory. Failures are ignored because the rename has
  // already taken place.
  int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// Writes bytes from `in` (or the given text) into a new temporary file next to `target`
// and renames it onto `target`. Answers false (and removes the temporary file) on failure.
template <typename Fill>
bool AtomicReplace(const fs::path& target, mode_t mode, Fill fill, std::string* error) {
  fs::path tmp = TempNameNear(target);
  // O_EXCL fails rather than open an existing file, and O_NOFOLLOW refuses a symbolic link at the
  // temporary name, so fill writes only into a file created here.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) {
    if (error) *error = Errno("cannot create", tmp);
    return false;
  }
  bool ok = fill(fd);
  if (!ok && error) *error = Errno("cannot write", tmp);
  // fchmod sets the mode exactly, since the mode passed to open is reduced by the process umask.
  if (ok && ::fchmod(fd, mode) != 0) {
    ok = false;
    if (error) *error = Errno("cannot set mode of", tmp);
  }
  // The data reaches the disk before the rename, so the target never names a file whose contents
  // are not yet written.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    if (error) *error = Errno("cannot flush", tmp);
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    if (error) *error = Errno("cannot close", tmp);
  }
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
    ok = false;
    if (error) *error = Errno("cannot replace", target);
  }
  // On any failure the temporary file is removed and the target is left as it was.
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  SyncFolder(target.parent_path());
  return true;
}

}  // namespace

fs::path PathFromText(std::u16string_view path) { return fs::path(TextToUtf8(path)); }

Text TextFromPath(const fs::path& path) { return Utf8ToText(path.string()); }

bool FileExists(const fs::path& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const fs::path& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const fs::path& path) {
  struct stat st{};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool CopyFile(const fs::path& from, const fs::path& to) {
  if (from.empty() || to.empty()) return false;
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st{};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  // The copy goes to a temporary file that is then renamed, so a reader of `to` sees either its
  // old content or the full copy; the copy always gets mode 0600.
  bool ok = AtomicReplace(
      to, 0600,
      [&](int out) {
        char buf[65536];
        for (;;) {
          ssize_t n = ::read(in, buf, sizeof buf);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return false;
          if (n == 0) return true;
          if (!WriteAll(out, buf, static_cast<size_t>(n))) return false;
        }
      },
      nullptr);
  ::close(in);
  return ok;
}

bool MoveFile(const fs::path& from, const fs::path& to) {
  if (from.empty() || to.empty() || !FileExists(from)) return false;
  if (::rename(from.c_str(), to.c_str()) == 0) {
    SyncFolder(to.parent_path());
    return true;
  }
  // EXDEV means the paths lie on different file systems, where rename cannot work. Only then is
  // the file copied and the source unlinked, and a failure of that unlink is ignored.
  if (errno != EXDEV) return false;
  if (!CopyFile(from, to)) return false;
  ::unlink(from.c_str());
  return true;
}

std::optional<std::string> ReadWholeFile(const fs::path& path, uint64_t maxBytes) {
  if (path.empty()) return std::nullopt;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > maxBytes) {  // grew while being read
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return out;
}

void WriteFileAtomic(const fs::path& path, std::string_view bytes, mode_t mode) {
  if (path.empty()) throw PlatformError("cannot write a file with an empty name");
  std::string error;
  if (!AtomicReplace(path, mode, [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); }, &error))
    throw PlatformError(error);
}

void AppendLine(const fs::path& path, std::string_view line) {
  if (path.empty()) throw PlatformError("cannot append to a file with an empty name");
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw PlatformError(Errno("cannot open", path));
  // One write call: O_APPEND places the whole line at the end atomically.
  ssize_t n;
  do {
    n = ::write(fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  bool ok = n == static_cast<ssize_t>(line.size());
  // The errno text is captured before close, which could overwrite errno.
  std::string error = ok ? "" : Errno("cannot append to", path);
  if (::close(fd) != 0 && ok) throw PlatformError(Errno("cannot close", path));
  if (!ok) throw PlatformError(error);
}

void CreateDirectories(const fs::path& path) {
  if (path.empty()) throw PlatformError("cannot create a folder with an empty name");
  if (DirectoryExists(path)) return;
  fs::path parent = path.parent_path();
  // Parents are created first, recursively. The parent != path test stops the recursion at the
  // root, whose parent is itself.
  if (!parent.empty() && parent != path) CreateDirectories(parent);
  // EEXIST with a folder now present means another process created it in the meantime, which
  // counts as success; new folders get mode 0700.
  if (::mkdir(path.c_str(), 0700) != 0 && !(errno == EEXIST && DirectoryExists(path)))
    throw PlatformError(Errno("cannot create folder", path));
}

std::vector<fs::path> ListFilesWithSuffix(const fs::path& folder, std::string_view suffix) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (name.size() < suffix.size()) continue;
    bool match = true;
    for (size_t i = 0; i < suffix.size() && match; ++i) {
      // The suffix is compared with the end of the name with ASCII case ignored, so ".PDF" matches
      // "a.pdf".
      char a = name[name.size() - suffix.size() + i], b = suffix[i];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
      match = a == b;
    }
    if (match && FileExists(it->path())) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool IsSafeLeafName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  // Control characters, DEL and both kinds of slash are refused, so the name can neither leave its
  // folder nor add a path component.
  for (char16_t c : name)
    if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\') return false;
  return true;
}

bool IsSafeLeafName(std::string_view utf8Name) { return IsSafeLeafName(Utf8ToText(utf8Name)); }

std::optional<fs::path> SafeChild(const fs::path& folder, std::u16string_view name) {
  if (folder.empty() || !IsSafeLeafName(name)) return std::nullopt;
  return folder / PathFromText(name);
}

int64_t ProcessId() { return static_cast<int64_t>(::getpid()); }

bool ProcessAlive(int64_t pid) {
  if (pid <= 0) return false;
  // Signal 0 only checks the process. EPERM means it exists but may not be signalled by this
  // process, so it still counts as alive.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

fs::path PerProcessPath(const fs::path& path) {
  fs::path p = path;
  p += "." + std::to_string(ProcessId());
  return p;
}

}  // namespace platform
