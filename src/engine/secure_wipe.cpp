/*
 * Zeroes buffers with explicit_bzero; a null pointer or zero length does nothing.
 */
#include "engine/secure_wipe.h"

#include <string.h>

namespace engine {

void SecureWipe(void* p, size_t n) {
  if (p && n) explicit_bzero(p, n);
}

}  // namespace engine
