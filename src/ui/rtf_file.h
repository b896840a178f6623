#pragma once
// The formatted-marking file of one process: a work file that every composition rewrites
// and that the process removes when it disconnects.
#include <filesystem>
#include <string_view>

namespace ui {

// Writes the bytes into `path` (created with mode 0600; a link is refused), in place. The
// file is not flushed to disk: it is a per-process work file, rewritten before every use and
// read only by its own process once written. Throws PlatformError on failure, with the file
// removed, so no stale or partly old marking is ever read.
void WriteRtfWorkFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace ui
