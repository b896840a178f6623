#pragma once
// Fixed-size digests and keys of the engine, and the byte-string type of its plain and
// cipher texts (bytes held in a std::string).
#include <array>
#include <cstdint>
#include <string>

namespace engine {

using THash128 = std::array<uint8_t, 16>;
using THash256 = std::array<uint8_t, 32>;
using THash512 = std::array<uint8_t, 64>;
using RawByteString = std::string;

}  // namespace engine
