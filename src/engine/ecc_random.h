#pragma once
// The random source of key generation, ECDH blinding and signing.
#include <cstdint>

namespace engine {

// Fills 32 bytes at buffer from the main random generator; answers false only when
// the generator cannot deliver.
bool ECCRandomBytes(uint8_t* buffer);

}  // namespace engine
