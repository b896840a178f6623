#pragma once
// Work files next to a file: "<name>.~sentravale-work-<pid>-<16 hex digits><ext>", named after
// the process that made them, with a fixed marker no file of a user has by chance (ext ".tmp"
// for a save's work file, ".pdf" for an export's), and the sweep that removes those of
// processes that no longer exist (a process killed while writing leaves its work file behind:
// a full copy of what it wrote). A name too long for the file system keeps as much of the
// file's name as fits.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace base {

// The marker every work-file name carries after the name of its file.
inline constexpr char kWorkFileMarker[] = ".~sentravale-work-";

// A fresh work-file name in the folder of `target`, ending in `ext` (".tmp" or ".pdf"). The
// leaf stays within the file system's 255 bytes: a long name of `target` is cut (never inside
// a UTF-8 character) to leave room for the rest.
std::filesystem::path WorkFileNameFor(const std::filesystem::path& target, std::string_view ext = ".tmp");

// The process exists (also one of another user).
bool ProcessAlive(int64_t pid);

// Removes the work files of `target` whose process has ended. Answers how many were removed.
size_t RemoveStaleWorkFilesOf(const std::filesystem::path& target);

// Removes the work files a save or a PDF export of `document` left behind when killed: its
// own and those of its PDF ("<name without extension>.pdf"). Answers how many were removed.
size_t RemoveStaleWorkFilesOfDocument(const std::filesystem::path& document);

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
