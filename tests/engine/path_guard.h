#pragma once
// Runs a check once on the paths the processor offers and once on the portable paths.
#include <gtest/gtest.h>

#include "engine/cpu_features.h"

namespace testpaths {

struct PortableGuard {
  explicit PortableGuard(bool force) { engine::ForcePortablePathsForTests(force); }
  ~PortableGuard() { engine::ForcePortablePathsForTests(false); }
};

template <class F>
void OnEveryPath(F&& check) {
  for (bool portable : {false, true}) {
    SCOPED_TRACE(portable ? "portable paths" : "processor paths");
    PortableGuard guard(portable);
    check();
  }
}

}  // namespace testpaths
