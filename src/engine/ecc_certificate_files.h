#pragma once
// Atomic writing of the engine's key and certificate files (they are read with
// base::TryReadWholeFile).
#include <filesystem>
#include <string_view>

namespace engine {

// Writes bytes to a new work file next to path (the file a link names), flushes it to disk
// and renames it onto path, so readers see the old or the whole new file. A new file gets
// mode 0600; an existing one keeps its mode without any bit beyond 0600. False on failure,
// with the work file removed and path untouched.
bool ECCWriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace engine
