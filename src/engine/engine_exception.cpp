/*
 * Walks fmt once, putting the next argument at each '%'; while arguments remain, no '%' can be
 * written literally.
 */
#include "engine/engine_exception.h"

namespace engine {

std::string FormatPercent(std::string_view fmt, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(fmt.size() + 32);
  auto it = args.begin();
  for (char c : fmt) {
    if (c == '%' && it != args.end()) {
      out.append(*it);
      ++it;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace engine
