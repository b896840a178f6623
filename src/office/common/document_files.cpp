/*
 * Splits, joins and absolutises "/"-separated Text paths, finds the documents folder, turns a Save
 * As answer into a target file, and sweeps stale work files. Every call to the file system
 * converts the Text to UTF-8 first and converts the result back.
 */
#include "office/common/document_files.h"

#include <filesystem>
#include <system_error>

#include "base/file_replace.h"
#include "base/work_files.h"
#include "os/machine.h"
#include "os/platform_error.h"

namespace office {

using os::Text;

Text FolderOfPath(const Text& path) {
  size_t p = path.rfind(u'/');
  if (p == Text::npos) return {};
  // A file directly under the root, such as "/a.docx", has its separator at position 0, so its
  // folder is "/" and not the empty text.
  if (p == 0) return u"/";
  return path.substr(0, p);
}

Text LeafOfPath(const Text& path) {
  size_t p = path.rfind(u'/');
  return p == Text::npos ? path : path.substr(p + 1);
}

Text JoinPath(const Text& folder, const Text& leaf) {
  if (folder.empty()) return leaf;
  // A folder that already ends in the separator, such as "/", gets no second one: "/" and "a" give
  // "/a".
  if (folder.back() == u'/') return folder + leaf;
  return folder + u"/" + leaf;
}

Text AbsolutePath(const Text& path) {
  std::error_code ec;
  auto p = std::filesystem::absolute(std::filesystem::path(os::TextToUtf8(path)), ec);
  // When the absolute form cannot be made, the path comes back unchanged and may still be
  // relative.
  if (ec) return path;
  return os::Utf8ToText(p.lexically_normal().string());
}

bool FileExistsAt(const Text& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(os::TextToUtf8(path)), ec);
}

Text DocumentsFolder() {
  const std::filesystem::path folder = os::Machine().Dirs().Personal();
  if (folder.empty() || !folder.is_absolute()) throw os::PlatformError("The documents folder is not available.");
  return os::Utf8ToText(folder.lexically_normal().string());
}

Text SaveAsTarget(const Text& folder, const Text& answer, const Text& ext) {
  // An answer ending in "/" names a folder, and the empty text tells the caller that no file was
  // chosen.
  if (answer.empty() || answer.back() == u'/') return Text();
  Text path = answer.front() == u'/' ? answer : JoinPath(folder, answer);
  const Text leaf = LeafOfPath(path);
  if (leaf.empty() || leaf == u"." || leaf == u"..") return Text();
  // Only the leaf is searched for a dot. With ext ".docx", "a.b/c" becomes "a.b/c.docx", while
  // "c.txt" keeps its own extension.
  if (leaf.find(u'.') == Text::npos) path += ext;
  return AbsolutePath(path);
}

void RemoveStaleWorkFilesOfDocument(const Text& path) {
  try {
    base::RemoveStaleWorkFilesOfDocument(base::FollowLinks(std::filesystem::path(os::TextToUtf8(path))));
  } catch (const std::exception&) {
    // A sweep that cannot run leaves the files for the next one.
  }
}

}  // namespace office
