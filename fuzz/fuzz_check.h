#pragma once
// What every fuzz target does with a property that does not hold: stop at once, so the
// fuzzer (or the seed replay) reports the input.
#include <cstdlib>

namespace fuzzsupport {

inline void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace fuzzsupport
