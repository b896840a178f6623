#include "engine/ecc_certificate_files.h"

#include "base/file_reader.h"
#include "base/file_replace.h"

namespace engine {

std::optional<std::string> ECCReadWholeFile(const std::filesystem::path& path, uint64_t maxBytes) {
  return base::TryReadWholeFile(path, maxBytes);
}

bool ECCWriteFileAtomic(const std::filesystem::path& path, std::string_view bytes) {
  if (path.empty() || !path.has_filename()) return false;
  base::ReplaceOptions options;
  options.newFileMode = 0600;
  options.keptModeMask = 0600;  // key files are never readable by others
  try {
    base::ReplaceFile(path, bytes, options);
    return true;
  } catch (const base::FileError&) {
    return false;
  }
}

}  // namespace engine
