/*
 * Names the work files that saves and exports write beside a file, parses those names back into
 * the file's name and the process id, and sweeps away those whose process no longer exists.
 * WorkFileNameFor builds "<cut name><marker><pid>-<16 hex><ext>" and ParseWorkFileName accepts
 * only that shape, so the two must change together. RemoveStale compares a parsed name against the
 * same cut the writer made. ReplaceDocument and ReplaceDocumentWith sweep the target's folder
 * before handing the write to ReplaceFile or ReplaceFileWith.
 */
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

// The byte limit of a leaf name; names are cut to it both when made and when matched.
constexpr size_t kNameMax = 255;
constexpr size_t kRandomDigits = 16;
constexpr std::string_view kExtensions[] = {".tmp", ".pdf"};

// The longest start of `name` of at most maxBytes bytes that does not end inside a UTF-8
// character.
std::string CutName(const std::string& name, size_t maxBytes) {
  if (name.size() <= maxBytes) return name;
  // Walks back while the byte at the cut is a UTF-8 continuation byte (10xxxxxx), so the cut lands
  // before a lead byte: with a two-byte character at bytes 9 and 10 and maxBytes 10, end moves to
  // 9 and 9 bytes are kept.
  size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// The parts of a work-file name: the name of its file (as far as it fits) and the process.
struct WorkFileParts {
  std::string leaf;
  // RemoveStale subtracts this from 255 to rebuild how far the writer cut the leaf.
  size_t suffixBytes = 0;  // marker to extension
  int64_t pid = -1;
};

// The parts of "<leaf><marker><pid>-<16 hex><ext>"; nothing (pid -1) for any other name.
WorkFileParts ParseWorkFileName(const std::string& name) {
  WorkFileParts parts;
  std::string_view ext;
  for (std::string_view e : kExtensions)
    if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) ext = e;
  // A name ending in neither extension is no work file.
  if (ext.empty()) return parts;
  const std::string_view marker = kWorkFileMarker;
  // rfind takes the last marker, so a file name that itself holds the marker still parses; a
  // marker at 0 would leave no leaf.
  const size_t at = name.rfind(marker);
  if (at == std::string::npos || at == 0) return parts;
  const size_t digits = at + marker.size();
  const size_t dash = name.find('-', digits);
  const size_t end = name.size() - ext.size();
  // The pid takes 1 to 10 digits, which fits int64_t, and exactly 16 characters must lie between
  // the dash and the extension. Example: "a.docx<marker>4242-<16 hex>.tmp" gives leaf "a.docx" and
  // pid 4242.
  if (dash == std::string::npos || dash == digits || dash - digits > 10 || end - (dash + 1) != kRandomDigits) return parts;
  int64_t pid = 0;
  for (size_t i = digits; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9') return parts;
    pid = pid * 10 + (name[i] - '0');
  }
  for (size_t i = dash + 1; i < end; ++i)
    if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return parts;
  parts.leaf = name.substr(0, at);
  parts.suffixBytes = name.size() - at;
  parts.pid = pid;
  return parts;
}

// Removes the work files of ended processes in `folder`; with a `leaf`, only those of the
// file of that name.
size_t RemoveStale(const fs::path& folder, const std::string& leaf) {
  size_t removed = 0;
  std::error_code ec;
  // An empty folder means the current directory; a folder that cannot be read removes nothing.
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
  if (ec) return 0;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const WorkFileParts parts = ParseWorkFileName(it->path().filename().string());
    if (parts.pid <= 0) continue;
    // The leaf is cut to 255 bytes less this name's suffix before comparing, just as the writer
    // cut it.
    if (!leaf.empty() && parts.leaf != CutName(leaf, kNameMax - parts.suffixBytes)) continue;
    // A live pid keeps the file, even when the pid now belongs to an unrelated process.
    if (ProcessAlive(parts.pid)) continue;
    std::error_code typeError;
    // Links and entries that are not regular files are left alone, and only a successful unlink is
    // counted.
    if (!it->is_symlink(typeError) && it->is_regular_file(typeError) && ::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace

fs::path WorkFileNameFor(const fs::path& target, std::string_view ext) {
  static std::atomic<uint64_t> counter{0};
  // Each thread seeds its own generator, so no lock is needed; the shared counter is mixed into
  // every draw.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  char random[kRandomDigits + 1];
  std::snprintf(random, sizeof random, "%016llx", static_cast<unsigned long long>(rng() ^ counter++));
  std::string suffix = kWorkFileMarker;
  suffix += std::to_string(::getpid());
  suffix += '-';
  suffix += random;
  suffix += ext;
  // Example: the marker is 18 bytes, so pid 4242 with ".tmp" makes a 43-byte suffix and the
  // target's name is cut to 212 bytes.
  return target.parent_path() / (CutName(target.filename().string(), kNameMax - suffix.size()) + suffix);
}

bool ProcessAlive(int64_t pid) {
  if (pid <= 0 || pid > INT32_MAX) return false;
  // Signal 0 only tests for the process; EPERM means it exists under another user. Pids beyond
  // INT32_MAX are rejected before the cast to pid_t.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

size_t RemoveStaleWorkFilesOf(const fs::path& target) {
  if (!target.has_filename()) return 0;
  return RemoveStale(target.parent_path(), target.filename().string());
}

size_t RemoveStaleWorkFilesOfDocument(const fs::path& document) {
  if (!document.has_filename()) return 0;
  fs::path pdf = document;
  pdf.replace_extension(".pdf");
  // A document that already ends in .pdf is swept only once.
  return RemoveStaleWorkFilesOf(document) + (pdf == document ? 0 : RemoveStaleWorkFilesOf(pdf));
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
    // The length check above leaves at least one digit, and at most 18 digits keep stoll from
    // overflowing.
    if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ProcessAlive(std::stoll(digits))) continue;
    std::error_code typeError;
    if (!it->is_symlink(typeError) && it->is_regular_file(typeError) && ::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

void ReplaceDocument(const std::filesystem::path& target, std::string_view bytes) {
  // Links are followed first because the work files sit beside the file the link names.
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
