/*
 * Hands key generation, ECDH blinding and signing 32 random bytes, reporting generator exceptions
 * as false.
 */
#include "engine/ecc_random.h"

#include <exception>

#include "engine/prng.h"

namespace engine {

bool ECCRandomBytes(uint8_t* buffer) {
  try {
    TAESPRNG::Main().FillRandom(buffer, 32);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace engine
