#pragma once
// Helpers shared by the test binaries: source-tree paths, temporary folders, hex.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Absolute path of a file in the source tree (e.g. "examples/sample-config.json").
std::filesystem::path SourcePath(std::string_view relative);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view leaf) const { return path_ / std::string(leaf); }

 private:
  std::filesystem::path path_;
};

std::string ReadFileBytes(const std::filesystem::path& p);
void WriteFileBytes(const std::filesystem::path& p, std::string_view bytes);

// Lower-case hex of bytes, and bytes from hex (spaces ignored).
std::string ToHex(std::string_view bytes);
std::string FromHex(std::string_view hex);
// Lower-case hex of a container of bytes (a digest array, a vector of uint8_t).
template <class Bytes>
std::string HexOf(const Bytes& bytes) {
  return ToHex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace testsupport
