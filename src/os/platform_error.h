#pragma once
// PlatformError: a platform call that failed (the stand-in for a failing COM or toolkit call).
#include <stdexcept>
#include <string>

namespace platform {

class PlatformError : public std::runtime_error {
 public:
  explicit PlatformError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace platform
