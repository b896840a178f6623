#include "engine/ecc_random.h"

#include <sys/random.h>

namespace engine {

// Interim source until the AES-CTR generator lands: the kernel's CSPRNG, never a weak fallback.
bool ECCRandomBytes(uint8_t* buffer) {
  size_t got = 0;
  while (got < 32) {
    ssize_t r = getrandom(buffer + got, 32 - got, 0);
    if (r < 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

}  // namespace engine
