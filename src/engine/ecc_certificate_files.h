#pragma once
// Whole-file reading and atomic writing for the engine's key and certificate files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The whole content of a regular file; nothing when it cannot be read, is no regular file
// (a FIFO or device fails at once) or holds more than maxBytes.
std::optional<std::string> ECCReadWholeFile(const std::filesystem::path& path, uint64_t maxBytes);

// Writes bytes to a new work file next to path (the file a link names), flushes it to disk
// and renames it onto path, so readers see the old or the whole new file. A new file gets
// mode 0600; an existing one keeps its mode without any bit beyond 0600. False on failure,
// with the work file removed and path untouched.
bool ECCWriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace engine
