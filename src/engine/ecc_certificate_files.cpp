#include "engine/ecc_certificate_files.h"

#include "base/file_replace.h"

namespace engine {

bool ECCWriteFileAtomic(const std::filesystem::path& path, std::string_view bytes) {
  if (path.empty() || !path.has_filename()) return false;
  base::ReplaceOptions options;
  options.newFileMode = 0600;
  options.keptModeMask = 0600;  // key files are never readable by others
  return base::TryFileCall([&] { base::ReplaceFile(path, bytes, options); });
}

}  // namespace engine
