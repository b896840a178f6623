/*
 * Keeps one process-wide error handler in a function-local static, and runs person-started actions
 * so that a std::exception goes to that handler when one is installed.
 */
#include "ui/controls/user_action.h"

#include <utility>

namespace ui {
namespace {
UserErrorHandler& Handler() {
  static UserErrorHandler handler;
  return handler;
}
}  // namespace

UserErrorHandler SetUserErrorHandler(UserErrorHandler handler) {
  return std::exchange(Handler(), std::move(handler));
}

bool RunUserAction(const std::function<void()>& action) {
  if (!action) return true;
  try {
    action();
    return true;
  } catch (const std::exception& e) {
    UserErrorHandler h = Handler();  // a copy: the handler may replace itself
    // A bare throw rethrows the original exception object, not the reference e.
    if (!h) throw;
    h(e);
    return false;
  }
}

}  // namespace ui
