#pragma once
// Work files next to a file, named "<name>.sv<pid>-<random>.tmp" after the process that made
// them, and the sweep that removes those of processes that no longer exist (a process
// killed while writing leaves its work file behind: a full copy of what it wrote).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace base {

// A fresh work-file name in the folder of `target`.
std::filesystem::path WorkFileNameFor(const std::filesystem::path& target);

// The process exists (also one of another user).
bool ProcessAlive(int64_t pid);

// Removes the work files of `target` ("<leaf of target>.sv<pid>-<random>.tmp") whose
// process has ended. Answers how many were removed.
size_t RemoveStaleWorkFilesOf(const std::filesystem::path& target);

// Removes every work file in the folder whose process has ended.
size_t RemoveStaleWorkFiles(const std::filesystem::path& folder);

// Removes the per-process files of `path` ("<path>.<pid>" + suffix, as PerProcessPath
// names them) whose process has ended.
size_t RemoveStalePerProcessFiles(const std::filesystem::path& path, std::string_view suffix = {});

// Replaces a document the user keeps (a saved Office file, a PDF): removes the work files
// that saves of killed processes left beside it, then replaces it durably. A new file gets
// 0666 less the umask, a replaced one keeps its mode; a link is followed. Throws FileError.
void ReplaceDocument(const std::filesystem::path& target, std::string_view bytes);
// The same with the content written by `fill` into the open work file (a write-only
// descriptor, which it may seek); `fill` answers false or throws when it cannot write it.
void ReplaceDocumentWith(const std::filesystem::path& target, const std::function<bool(int fd)>& fill);

}  // namespace base
