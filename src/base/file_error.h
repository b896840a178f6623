#pragma once
// FileError: a file of the machine that cannot be read or replaced. Its message names the
// file and the reason; Kind tells callers the cases they treat differently (a missing file
// is often no error for them).
#include <stdexcept>
#include <string>

namespace base {

class FileError : public std::runtime_error {
 public:
  enum class Kind {
    Missing,     // no file at the path
    NotRegular,  // a folder, FIFO, device or socket
    TooLarge,    // above the reader's size cap
    Failed,      // any other failure of the system call (permissions, disk full, ...)
  };
  FileError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind GetKind() const { return kind_; }

 private:
  Kind kind_;
};

}  // namespace base
