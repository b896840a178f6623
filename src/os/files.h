#pragma once
// Files of the machine: existence, delete, copy, move, whole-file read, atomic write,
// appending a line, folders, listing, and names that must stay inside their folder.
// Paths are std::filesystem::path (UTF-8 on Linux); system text converts with PathFromText.
//
// Queries, the copy/move/delete and TryReadWholeFile answer a Boolean or an empty value, as
// the system's callers expect; ReadWholeFile and the writes that the caller cannot go on
// without throw PlatformError (made from base's FileError by AsPlatformError, so its message
// names the file and the reason). ReadWholeFile's `context` begins that message: what the
// caller was doing, e.g. "Cannot open the PDF: ".
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/text.h"

namespace os {

namespace fs = std::filesystem;

fs::path PathFromText(std::u16string_view path);
Text TextFromPath(const fs::path& path);

// A regular file (or a link to one) exists at the path; folders do not count.
bool FileExists(const fs::path& path);
bool DirectoryExists(const fs::path& path);
// Anything is at the path: a file, a folder or a link (also one that leads nowhere).
bool PathExists(const fs::path& path);

// Removes a file; true when it was removed, false when it was missing or could not be.
bool DeleteFile(const fs::path& path);

// Removes a work file when the scope ends, also when an error passes (an empty path: nothing).
class RemoveFileOnExit {
 public:
  explicit RemoveFileOnExit(fs::path path) : path_(std::move(path)) {}
  ~RemoveFileOnExit() { DeleteFile(path_); }
  RemoveFileOnExit(const RemoveFileOnExit&) = delete;
  RemoveFileOnExit& operator=(const RemoveFileOnExit&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Copies a regular file (at most kMaxCopyBytes) over `to` (an existing file is replaced,
// keeping its mode; a link is followed). The copy goes through a work file next to `to`
// that is renamed into place, so `to` is either the old or the whole new file, never a
// partial one. False on any failure (nothing is left behind).
inline constexpr uint64_t kMaxCopyBytes = uint64_t{1} << 30;
bool CopyFile(const fs::path& from, const fs::path& to);

// Moves a file onto `to`, replacing an existing file in one atomic step (rename), flushed
// to disk. A link `to` is followed; an existing file keeps its mode (limited by
// keptModeMask) and, where allowed, its owner. Across file systems it copies atomically and
// removes the source. False on failure.
bool MoveFile(const fs::path& from, const fs::path& to);
bool MoveFile(const fs::path& from, const fs::path& to, mode_t keptModeMask);

// The whole content of a regular file; nothing when it cannot be read, is no regular file
// (a FIFO or device fails at once) or is larger than maxBytes.
std::optional<std::string> TryReadWholeFile(const fs::path& path, uint64_t maxBytes = 256u << 20);
// The same, throwing PlatformError (context, then a message naming the file and the reason).
std::string ReadWholeFile(const fs::path& path, uint64_t maxBytes = 256u << 20, std::string_view context = {});

// Writes `bytes` to a work file in the same folder, flushes it to disk and renames it onto
// `path` (the file a link names). Readers see the old or the new content, never a mix. A new
// file gets `mode`; an existing one keeps its mode and, where allowed, its owner.
// Throws PlatformError (the work file removed, the old file intact) on failure.
void WriteFileAtomic(const fs::path& path, std::string_view bytes, mode_t mode = 0600);

// The same without flushing to disk, for per-process work files (mode 0600 when new).
void WriteWorkFile(const fs::path& path, std::string_view bytes);

// Appends `line` (which carries its own line end) with one write, so concurrent writers'
// lines do not interleave. Creates the file with mode 0600. Throws PlatformError.
void AppendLine(const fs::path& path, std::string_view line);

// Creates the folder and any missing parents with mode 0700. Throws PlatformError.
void CreateDirectories(const fs::path& path);

// Every entry of `folder` (files, folders, links), sorted by name. An absent or unreadable
// folder gives none.
std::vector<fs::path> ListFolder(const fs::path& folder);

// Regular files in `folder` whose name ends with `suffix` (ASCII letters matched ignoring
// case), sorted by name. An absent folder gives none.
std::vector<fs::path> ListFilesWithSuffix(const fs::path& folder, std::string_view suffix);

// A leaf name that stays in its folder: not empty, not "." or "..", no '/', '\\', NUL or
// other control character (below U+0020, U+007F).
bool IsSafeLeafName(std::u16string_view name);
bool IsSafeLeafName(std::string_view utf8Name);
// folder / name, or nothing when the name is not a safe leaf name.
std::optional<fs::path> SafeChild(const fs::path& folder, std::u16string_view name);

// This process's id, and a name unique to this process for work files next to `path`
// (path + "." + pid).
int64_t ProcessId();
bool ProcessAlive(int64_t pid);
fs::path PerProcessPath(const fs::path& path);

}  // namespace os
