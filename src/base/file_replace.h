#pragma once
// The one atomic replace: the new content goes to a work file in the same folder, is
// flushed to disk, and is renamed onto the file, so readers see the old or the whole new
// file and a failed write leaves the old file as it was. A link is followed to the file it
// names (the link stays a link), and a replaced file keeps its mode, its extended attributes
// (the access ACL, user attributes, security labels) and its owner.
//
// An existing file is replaced only when the caller could write it in place: a file without
// any write bit is read-only for every caller (root included), and another user's file is
// replaced only where its owner can be kept. Otherwise the replace fails with "permission
// denied" naming the file, and nothing is written; it fails as well when an extended
// attribute cannot be kept.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string_view>

#include "base/file_error.h"

namespace base {

struct ReplaceOptions {
  // The mode of a file that does not exist yet (less the process's umask, as for any file
  // the process creates).
  mode_t newFileMode = 0600;
  // An existing file keeps its mode, limited to these bits (0600 for secrets: never more
  // open than owner read/write, whatever the old file had).
  mode_t keptModeMask = 07777;
  // Flush the file and the folder to disk. Off only for per-process work files, which are
  // worthless after a crash.
  bool durable = true;
};

// Replaces the file (or creates it) with `bytes`. Throws FileError.
void ReplaceFile(const std::filesystem::path& path, std::string_view bytes, const ReplaceOptions& options = {});

// The same with the content written by `fill` into the open work file (a descriptor);
// `fill` answers false or throws when it cannot write everything.
void ReplaceFileWith(const std::filesystem::path& path, const std::function<bool(int fd)>& fill,
                     const ReplaceOptions& options = {});

// Puts the finished file `from` in place of `to` in one step (rename), as ReplaceFile
// would: a link `to` is followed, an existing file's mode (limited by keptModeMask) and
// owner go over to the new one, and with `durable` the file and the folder are flushed.
// Across file systems the content is copied with ReplaceFile and `from` removed. Throws
// FileError; on failure `to` is as it was and `from` stays.
void MoveOnto(const std::filesystem::path& from, const std::filesystem::path& to, const ReplaceOptions& options = {});

// ReplaceFile without flushing to disk, for per-process work files.
void WriteWorkFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);

// Writes all of the bytes to the descriptor (retrying short writes); false on failure.
bool WriteAll(int fd, std::string_view bytes);

// Flushes a folder's entries to disk (after a rename in it); failures are ignored.
void SyncFolder(const std::filesystem::path& folder);

// The file a path names after following every link (relative link targets taken from the
// link's folder); the path itself when it is no link. A link chain deeper than 40 throws.
std::filesystem::path FollowLinks(const std::filesystem::path& path);

}  // namespace base
