#pragma once
// PlatformError: a platform call that failed (the stand-in for a failing COM or toolkit call).
// os, ui, office, marking and addin raise it for a failing call of the machine, a host or
// the toolkit; its message names the file or value and the reason.
//
// base raises base::FileError for its file calls. AsPlatformError is the one place where
// that error becomes a PlatformError: the os file functions (os/files.h) and the few callers
// of base's replace and lock calls run the call through it, with the context their message
// begins with ("Cannot open the PDF: "). So one error type crosses the layers above base,
// and no other code turns a FileError into a PlatformError. (A common root class would not
// spare those callers a catch: what the user reads is their context before base's message.)
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "base/file_error.h"

namespace os {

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

// Runs `call` (a file call of base) and answers what it answers. A base::FileError it raises
// is thrown on as PlatformError(context + the FileError's message); any other error passes
// as it is.
template <typename Call>
decltype(auto) AsPlatformError(std::string_view context, Call&& call) {
  try {
    return std::forward<Call>(call)();
  } catch (const base::FileError& e) {
    std::string what(context);
    what += e.what();
    throw PlatformError(what);
  }
}

}  // namespace os
