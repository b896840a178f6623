#pragma once
// FileError: a file of the machine that cannot be read or replaced. Its message names the
// file and the reason; Kind tells callers the cases they treat differently (a missing file
// is often no error for them).
//
// One vocabulary for files: a call X throws FileError (base raises no other error for a
// failing file call); TryX answers an empty value instead, and TryFileCall below makes any
// call answer false. Above base, code reads and writes through os/files.h, runs a call of
// base through os::AsPlatformError (os/platform_error.h), the one place where a
// FileError becomes a os::PlatformError whose message is the caller's context followed
// by the FileError's own, or uses the Try forms (as the engine and the tools do, which have
// no PlatformError). No other code turns a FileError into another error.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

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

// Runs `call` (a file call that throws FileError); false when it raises one, its message
// then in *error when given. The Try... forms that answer a Boolean or an empty value are
// made with it.
template <typename Call>
bool TryFileCall(Call&& call, std::string* error = nullptr) {
  try {
    std::forward<Call>(call)();
    return true;
  } catch (const FileError& e) {
    if (error) *error = e.what();
    return false;
  }
}

// A path as FileError messages name it: in double quotes.
inline std::string QuotedPath(const std::filesystem::path& p) {
  // Built piece by piece: GCC 12 at -O3 reports a false -Wrestrict for "literal" + std::string.
  std::string q = "\"";
  q += p.string();
  q += '"';
  return q;
}

}  // namespace base
