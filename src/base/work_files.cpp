#include "base/work_files.h"

#include "base/file_replace.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cerrno>
#include <random>
#include <string>
#include <system_error>

namespace base {

namespace fs = std::filesystem;

namespace {

// The process id of a work-file name "<leaf>.sv<pid>-<random>.tmp" (any leaf when `leaf` is
// empty); -1 when the name has another form.
int64_t WorkFilePid(const std::string& name, const std::string& leaf) {
  const std::string tail = ".tmp";
  if (name.size() < leaf.size() + tail.size() || name.compare(0, leaf.size(), leaf) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return -1;
  const size_t sv = name.rfind(".sv", name.size() - tail.size());
  if (sv == std::string::npos || sv == 0 || (!leaf.empty() && sv != leaf.size())) return -1;
  const size_t dash = name.find('-', sv + 3);
  if (dash == std::string::npos || dash == sv + 3 || dash - (sv + 3) > 18 || dash + 1 >= name.size() - tail.size())
    return -1;
  int64_t pid = 0;
  for (size_t i = sv + 3; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    pid = pid * 10 + (name[i] - '0');
  }
  for (size_t i = dash + 1; i < name.size() - tail.size(); ++i)
    if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return -1;
  return pid;
}

size_t RemoveStale(const fs::path& folder, const std::string& prefix) {
  size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
  if (ec) return 0;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const int64_t pid = WorkFilePid(it->path().filename().string(), prefix);
    if (pid <= 0 || ProcessAlive(pid)) continue;
    std::error_code typeError;
    if (!it->is_symlink(typeError) && it->is_regular_file(typeError) && ::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace

fs::path WorkFileNameFor(const fs::path& target) {
  static std::atomic<uint64_t> counter{0};
  thread_local std::mt19937_64 rng{std::random_device{}()};
  char random[24];
  std::snprintf(random, sizeof random, "%llx", static_cast<unsigned long long>((rng() << 16) ^ counter++));
  fs::path leaf = target.filename();
  leaf += ".sv" + std::to_string(::getpid()) + "-" + random + ".tmp";
  return target.parent_path() / leaf;
}

bool ProcessAlive(int64_t pid) {
  if (pid <= 0 || pid > INT32_MAX) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

size_t RemoveStaleWorkFilesOf(const fs::path& target) {
  if (!target.has_filename()) return 0;
  return RemoveStale(target.parent_path(), target.filename().string());
}

size_t RemoveStaleWorkFiles(const fs::path& folder) { return RemoveStale(folder, ""); }

size_t RemoveStalePerProcessFiles(const fs::path& path, std::string_view suffix) {
  if (!path.has_filename()) return 0;
  const std::string stem = path.filename().string() + ".";
  size_t removed = 0;
  std::error_code ec;
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= stem.size() + suffix.size() || name.compare(0, stem.size(), stem) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string digits = name.substr(stem.size(), name.size() - stem.size() - suffix.size());
    if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ProcessAlive(std::stoll(digits))) continue;
    std::error_code typeError;
    if (!it->is_symlink(typeError) && it->is_regular_file(typeError) && ::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

void ReplaceDocument(const std::filesystem::path& target, std::string_view bytes) {
  RemoveStaleWorkFilesOf(FollowLinks(target));
  ReplaceOptions options;
  options.newFileMode = 0666;
  ReplaceFile(target, bytes, options);
}

void ReplaceDocumentWith(const std::filesystem::path& target, const std::function<bool(int fd)>& fill) {
  RemoveStaleWorkFilesOf(FollowLinks(target));
  ReplaceOptions options;
  options.newFileMode = 0666;
  ReplaceFileWith(target, fill, options);
}

}  // namespace base
