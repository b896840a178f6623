#pragma once
// SHA-256 (FIPS 180-4) with incremental and one-shot forms.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/hash_types.h"

namespace engine {

struct TSHA256Context {
  uint32_t HashState[8];
  uint64_t BitLength;
  uint8_t Pending[64];
  int32_t PendingLen;

  void Init();
  // A null pointer (or len 0) adds nothing. Whole blocks are compressed straight from data
  // while nothing is pending.
  void Update(const void* data, size_t len);
  void Update(const std::string& s) { Update(s.data(), s.size()); }
  // Pads, compresses and writes the digest. NoInit false starts the context again;
  // NoInit true leaves it as it was before the call, so more input may follow.
  void Final(THash256& out, bool NoInit = false);
  THash256 Final(bool NoInit = false) {
    THash256 d;
    Final(d, NoInit);
    return d;
  }
  static void Full(const void* data, size_t len, THash256& out);
  static THash256 Full(const std::string& s) {
    THash256 d;
    Full(s.data(), s.size(), d);
    return d;
  }
};

namespace sha256_detail {
extern const uint32_t kInit[8];
// Compresses nblocks 64-byte blocks into state, on the fastest path the processor allows.
void Compress(uint32_t state[8], const uint8_t* blocks, size_t nblocks);
// The individual paths, for tests. CompressShaNi needs SHA, SSSE3 and SSE4.1.
void CompressPortable(uint32_t state[8], const uint8_t* blocks, size_t nblocks);
void CompressShaNi(uint32_t state[8], const uint8_t* blocks, size_t nblocks);
bool ShaNiAvailable();
// PBKDF2-HMAC-SHA256 rounds 2..count on the SHA path (only when ShaNiAvailable()): the
// inner and outer midstates come from the two pad blocks (key block XOR 0x36 / 0x5C);
// key holds U1 on entry and U1 ^ ... ^ Ucount on return. State, U and the running XOR
// stay in registers across rounds.
void Pbkdf2RoundsShaNi(const uint8_t ipadBlock[64], const uint8_t opadBlock[64], int32_t count, uint8_t key[32]);
}  // namespace sha256_detail

}  // namespace engine
