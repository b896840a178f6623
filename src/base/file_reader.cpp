/*
 * Reads a regular file whole while bounding its size. Open checks the opened descriptor, not the
 * name, for a regular file no larger than maxBytes, then clears O_NONBLOCK. Read counts the bytes
 * seen in done_ against the size from Open and against the cap. ReadWholeFile calls Read until it
 * returns 0, and TryReadWholeFile turns any FileError into an empty optional.
 */
#include "base/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace base {

ReadableFile ReadableFile::Open(const std::filesystem::path& path, uint64_t maxBytes) {
  if (path.empty()) throw FileError(FileError::Kind::Missing, "cannot read a file with an empty name");
  // O_NONBLOCK: opening a FIFO without a writer must not wait; O_NOCTTY: a terminal never
  // becomes ours. The checks below are made on what was opened, not on the name.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    // ENOTDIR also counts as Missing: in "a/b" with a an ordinary file, no file b can exist.
    throw FileError(e == ENOENT || e == ENOTDIR ? FileError::Kind::Missing : FileError::Kind::Failed,
                    "cannot open " + QuotedPath(path) + ": " + std::strerror(e));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    throw FileError(FileError::Kind::Failed, "cannot read " + QuotedPath(path) + ": " + std::strerror(e));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw FileError(FileError::Kind::NotRegular,
                    "cannot read " + QuotedPath(path) + ": " + (S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file"));
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size > maxBytes) {
    ::close(fd);
    throw FileError(FileError::Kind::TooLarge, "cannot read " + QuotedPath(path) + ": it holds " + std::to_string(size) +
                                                   " bytes, more than the " + std::to_string(maxBytes) + " allowed");
  }
  // A regular file: reads may block as usual.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return ReadableFile(fd, size, maxBytes, path);
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd_(other.fd_), size_(other.size_), maxBytes_(other.maxBytes_), done_(other.done_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

ReadableFile::~ReadableFile() {
  if (fd_ >= 0) ::close(fd_);
}

size_t ReadableFile::Read(char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileError(FileError::Kind::Failed, "cannot read " + QuotedPath(path_) + ": " + std::strerror(errno));
    // An end of file before the size seen at Open fails. A file opened at 100 bytes and truncated
    // to 60 returns 0 after those 60 bytes, and the error reports "60 of 100 bytes". A call asking
    // for 0 bytes skips this check.
    if (n == 0 && size > 0 && done_ < size_)  // cut short while being read
      throw FileError(FileError::Kind::Failed, "cannot read " + QuotedPath(path_) + ": it was cut short while being read (" +
                                                   std::to_string(done_) + " of " + std::to_string(size_) + " bytes)");
    done_ += static_cast<uint64_t>(n);
    // The count runs across calls, so a file that grows while being read fails once the total
    // passes maxBytes.
    if (done_ > maxBytes_)  // grew while being read
      throw FileError(FileError::Kind::TooLarge, "cannot read " + QuotedPath(path_) + ": it holds more than the " +
                                                     std::to_string(maxBytes_) + " bytes allowed");
    return static_cast<size_t>(n);
  }
}

std::string ReadWholeFile(const std::filesystem::path& path, uint64_t maxBytes) {
  ReadableFile file = ReadableFile::Open(path, maxBytes);
  std::string out;
  // One byte more than the size: the end is seen without growing the buffer.
  out.resize(static_cast<size_t>(file.Size()) + 1);
  // For an empty file the buffer holds 1 byte, the first Read returns 0 and the result is empty.
  // For a 10-byte file the 11th slot stays unused: the next Read asks for 1 byte, gets 0, and the
  // buffer is cut back to 10.
  size_t have = 0;
  for (;;) {
    if (have == out.size()) out.resize(out.size() + 65536);  // the file grew
    const size_t n = file.Read(out.data() + have, out.size() - have);
    if (n == 0) break;
    have += n;
  }
  out.resize(have);
  return out;
}

std::optional<std::string> TryReadWholeFile(const std::filesystem::path& path, uint64_t maxBytes, std::string* error) {
  std::optional<std::string> bytes;
  // Only FileError is caught; bytes then stays empty and the message goes to *error, while any
  // other exception reaches the caller.
  TryFileCall([&] { bytes = ReadWholeFile(path, maxBytes); }, error);
  return bytes;
}

}  // namespace base
