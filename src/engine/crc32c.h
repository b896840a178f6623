#pragma once
// CRC-32C (Castagnoli, reflected polynomial 0x82F63B78).
#include <cstddef>
#include <cstdint>

#include "engine/hash_types.h"

namespace engine {

// CRC-32C of len bytes continuing from crc, where crc and the result are the finished
// (complemented) values: crc32c(0, data) is the standard CRC-32C and
// crc32c(crc32c(0, A), B) == crc32c(0, A followed by B). A null pointer or a zero length
// gives crc back unchanged.
uint32_t crc32c(uint32_t crc, const void* buf, size_t len);

// Four independent CRC-32C registers: lane i of acc (32-bit little-endian) takes the four
// bytes of lane i of data, with no complement before or after (the register step of the
// SSE4.2 CRC32 instruction on a 32-bit operand).
THash128 Crc32cLaneStep(const THash128& acc, const uint8_t* data);
inline THash128 Crc32cLaneStep(const THash128& acc, const THash128& data) {
  return Crc32cLaneStep(acc, data.data());
}

namespace crc32c_detail {
// The individual paths (same arguments and results as crc32c), for tests and benchmarks.
uint32_t Crc32cTable(uint32_t crc, const uint8_t* buf, size_t len);
// Needs SSE4.2.
uint32_t Crc32cSse42(uint32_t crc, const uint8_t* buf, size_t len);
// Needs SSE4.2 and PCLMULQDQ: three interleaved streams joined by carry-less multiplication.
uint32_t Crc32cSse42Clmul(uint32_t crc, const uint8_t* buf, size_t len);
bool Sse42Available();
bool ClmulAvailable();
}  // namespace crc32c_detail

}  // namespace engine
