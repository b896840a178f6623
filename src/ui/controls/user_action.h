#pragma once
// What happens to an error raised by a handler that a person started on a form (a click,
// a tick, a key): the user-interface framework shows it in its error box and the form stays
// open. The add-in framework installs the handler when a host connects; without one the
// error propagates to the caller of the User* method (tests see it directly).
#include <exception>
#include <functional>

namespace ui {

using UserErrorHandler = std::function<void(const std::exception&)>;

// Installs the handler (an empty function removes it); answers the previous one.
UserErrorHandler SetUserErrorHandler(UserErrorHandler handler);

// Runs a handler started by a person. Answers true when it returned normally; false when it
// raised and the error went to the installed handler. Rethrows when none is installed.
// An empty action counts as success.
bool RunUserAction(const std::function<void()>& action);

// Installs a handler for the life of a scope (tests, the framework's connection).
class ScopedUserErrorHandler {
 public:
  explicit ScopedUserErrorHandler(UserErrorHandler h) : previous_(SetUserErrorHandler(std::move(h))) {}
  ~ScopedUserErrorHandler() { SetUserErrorHandler(std::move(previous_)); }
  ScopedUserErrorHandler(const ScopedUserErrorHandler&) = delete;
  ScopedUserErrorHandler& operator=(const ScopedUserErrorHandler&) = delete;

 private:
  UserErrorHandler previous_;
};

}  // namespace ui
