#include "os/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/file_reader.h"
#include "base/file_replace.h"
#include "base/work_files.h"
#include "os/platform_error.h"

namespace os {

namespace {

std::string Errno(const std::string& what, const fs::path& p) {
  return what + " " + p.string() + ": " + std::strerror(errno);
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

bool PathExists(const fs::path& path) {
  struct stat st{};
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool DeleteFile(const fs::path& path) {
  struct stat st{};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool CopyFile(const fs::path& from, const fs::path& to) {
  if (from.empty() || to.empty()) return false;
  return base::TryFileCall([&] {
    base::ReadableFile in = base::ReadableFile::Open(from, kMaxCopyBytes);
    base::ReplaceFileWith(to, [&](int out) {
      char buf[65536];
      for (;;) {
        const size_t n = in.Read(buf, sizeof buf);
        if (n == 0) return true;
        if (!base::WriteAll(out, std::string_view(buf, n))) return false;
      }
    });
  });
}

bool MoveFile(const fs::path& from, const fs::path& to) {
  return MoveFile(from, to, 07777);
}

bool MoveFile(const fs::path& from, const fs::path& to, mode_t keptModeMask) {
  if (from.empty() || to.empty() || !FileExists(from)) return false;
  base::ReplaceOptions options;
  options.keptModeMask = keptModeMask;
  return base::TryFileCall([&] { base::MoveOnto(from, to, options); });
}

std::optional<std::string> TryReadWholeFile(const fs::path& path, uint64_t maxBytes) {
  return base::TryReadWholeFile(path, maxBytes);
}

std::string ReadWholeFile(const fs::path& path, uint64_t maxBytes, std::string_view context) {
  return AsPlatformError(context, [&] { return base::ReadWholeFile(path, maxBytes); });
}

void WriteFileAtomic(const fs::path& path, std::string_view bytes, mode_t mode) {
  if (path.empty()) throw PlatformError("cannot write a file with an empty name");
  base::ReplaceOptions options;
  options.newFileMode = mode;
  AsPlatformError({}, [&] { base::ReplaceFile(path, bytes, options); });
}

void WriteWorkFile(const fs::path& path, std::string_view bytes) {
  if (path.empty()) throw PlatformError("cannot write a file with an empty name");
  AsPlatformError({}, [&] { base::WriteWorkFile(path, bytes); });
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
  std::string error = ok ? "" : Errno("cannot append to", path);
  if (::close(fd) != 0 && ok) throw PlatformError(Errno("cannot close", path));
  if (!ok) throw PlatformError(error);
}

void CreateDirectories(const fs::path& path) {
  if (path.empty()) throw PlatformError("cannot create a folder with an empty name");
  if (DirectoryExists(path)) return;
  fs::path parent = path.parent_path();
  if (!parent.empty() && parent != path) CreateDirectories(parent);
  if (::mkdir(path.c_str(), 0700) != 0 && !(errno == EEXIST && DirectoryExists(path)))
    throw PlatformError(Errno("cannot create folder", path));
}

std::vector<fs::path> ListFolder(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<fs::path> ListFilesWithSuffix(const fs::path& folder, std::string_view suffix) {
  std::vector<fs::path> out;
  for (fs::path& entry : ListFolder(folder)) {
    std::string name = entry.filename().string();
    if (name.size() < suffix.size()) continue;
    bool match = true;
    for (size_t i = 0; i < suffix.size() && match; ++i) {
      char a = name[name.size() - suffix.size() + i], b = suffix[i];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
      match = a == b;
    }
    if (match && FileExists(entry)) out.push_back(std::move(entry));
  }
  return out;
}

bool IsSafeLeafName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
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

bool ProcessAlive(int64_t pid) { return base::ProcessAlive(pid); }

fs::path PerProcessPath(const fs::path& path) {
  // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for
  // "literal" + std::string here.
  fs::path p = path;
  p += ".";
  p += std::to_string(ProcessId());
  return p;
}

}  // namespace os
