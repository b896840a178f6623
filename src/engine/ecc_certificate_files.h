#pragma once
// Whole-file reading and atomic writing for the engine's key and certificate files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The whole content of a regular file; nothing when it cannot be read or holds more than
// maxBytes.
std::optional<std::string> ECCReadWholeFile(const std::filesystem::path& path, uint64_t maxBytes);

// Writes bytes to a new temporary file next to path (mode 0600), flushes it to disk and
// renames it onto path, so readers see the old or the whole new file. False on failure,
// with the temporary file removed and path untouched.
bool ECCWriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace engine
