#pragma once
// The formatted-marking file of one process: a work file that every composition rewrites
// and that the process removes when it disconnects.
#include <filesystem>
#include <string_view>

namespace platform {

// Writes the bytes to a temporary file next to `path` (mode 0600) and renames it onto `path`,
// so a reader sees the old or the whole new content, never a part. The file is not flushed
// to disk: it is a per-process work file, rewritten before every use. Throws PlatformError
// on failure, with the temporary file removed.
void WriteRtfWorkFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace platform
