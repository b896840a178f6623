#pragma once
// PlatformError: a platform call that failed (the stand-in for a failing COM or toolkit call).
#include <stdexcept>
#include <string>

namespace platform {

class PlatformError : public std::runtime_error {
 public:
  explicit PlatformError(const std::string& what) : std::runtime_error(what) {}
};

// A document whose content cannot be taken in: it would cost more than a document may (the
// message begins "The document is too large: " or "The workbook is too large: "). Callers that
// read any failure of a host call as a passing state (a cell being edited) let this one through.
class DocumentTooLarge : public PlatformError {
 public:
  using PlatformError::PlatformError;
};

}  // namespace platform
