#pragma once
// The one whole-file reader: regular files only, opened without blocking (a FIFO or a
// device in place of a file fails at once instead of hanging or reading without end), and
// never more than a size cap.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/file_error.h"

namespace base {

inline constexpr uint64_t kDefaultMaxFileBytes = uint64_t{256} << 20;

// A regular file open for reading. Open follows links, checks the opened file (not the
// name) and its size, and throws FileError.
class ReadableFile {
 public:
  static ReadableFile Open(const std::filesystem::path& path, uint64_t maxBytes = kDefaultMaxFileBytes);
  ReadableFile(ReadableFile&& other) noexcept;
  ReadableFile& operator=(ReadableFile&&) = delete;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;
  ~ReadableFile();

  int Fd() const { return fd_; }
  uint64_t Size() const { return size_; }
  // Reads up to `size` bytes; 0 at the end. Throws FileError on a read error, when the
  // file has grown past the cap since it was opened, or when it ends before the size it had
  // at Open (cut short meanwhile).
  size_t Read(char* buffer, size_t size);

 private:
  ReadableFile(int fd, uint64_t size, uint64_t maxBytes, std::filesystem::path path)
      : fd_(fd), size_(size), maxBytes_(maxBytes), path_(std::move(path)) {}
  int fd_;
  uint64_t size_;
  uint64_t maxBytes_;
  uint64_t done_ = 0;
  std::filesystem::path path_;
};

// The whole content of a regular file of at most maxBytes. Throws FileError.
std::string ReadWholeFile(const std::filesystem::path& path, uint64_t maxBytes = kDefaultMaxFileBytes);

// The same answering nothing on failure; *error (when given) receives the message.
std::optional<std::string> TryReadWholeFile(const std::filesystem::path& path, uint64_t maxBytes = kDefaultMaxFileBytes,
                                            std::string* error = nullptr);

}  // namespace base
