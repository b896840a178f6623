// Kept in a file of its own: the constant-time check builds it with SENTRAVALE_CT_CHECK in
// place of the library's copy.
#include "engine/constant_time.h"

#include <cstdint>

namespace engine {

bool ConstantTimeEqual(const void* a, const void* b, size_t n) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  volatile uint8_t diff = 0;
  for (size_t i = 0; i < n; ++i) diff = static_cast<uint8_t>(diff | (x[i] ^ y[i]));
  uint8_t d = diff;
  CT_PUBLIC(&d, sizeof d);
  return d == 0;
}

}  // namespace engine
