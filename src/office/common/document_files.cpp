#include "office/common/document_files.h"

#include <filesystem>
#include <system_error>

namespace platform {

Text FolderOfPath(const Text& path) {
  size_t p = path.rfind(u'/');
  if (p == Text::npos) return {};
  if (p == 0) return u"/";
  return path.substr(0, p);
}

Text LeafOfPath(const Text& path) {
  size_t p = path.rfind(u'/');
  return p == Text::npos ? path : path.substr(p + 1);
}

Text JoinPath(const Text& folder, const Text& leaf) {
  if (folder.empty()) return leaf;
  if (folder.back() == u'/') return folder + leaf;
  return folder + u"/" + leaf;
}

Text AbsolutePath(const Text& path) {
  std::error_code ec;
  auto p = std::filesystem::absolute(std::filesystem::path(TextToUtf8(path)), ec);
  if (ec) return path;
  return Utf8ToText(p.lexically_normal().string());
}

bool FileExistsAt(const Text& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(TextToUtf8(path)), ec);
}

}  // namespace platform
