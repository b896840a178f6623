#pragma once
// SHA-512 (FIPS 180-4) with incremental and one-shot forms.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/hash_types.h"

namespace engine {

struct TSHA512Context {
  uint64_t HashState[8];
  uint64_t ByteLength;  // message length in bytes
  uint8_t Pending[128];
  int32_t PendingLen;

  void Init();
  void Update(const void* data, size_t len);
  void Update(const std::string& s) { Update(s.data(), s.size()); }
  // NoInit false starts the context again; true leaves it unchanged.
  void Final(THash512& out, bool NoInit = false);
  THash512 Final(bool NoInit = false) {
    THash512 d;
    Final(d, NoInit);
    return d;
  }
  static void Full(const void* data, size_t len, THash512& out);
  static THash512 Full(const std::string& s) {
    THash512 d;
    Full(s.data(), s.size(), d);
    return d;
  }
};

namespace sha512_detail {
extern const uint64_t kInit[8];
void Compress(uint64_t state[8], const uint8_t* blocks, size_t nblocks);
void CompressPortable(uint64_t state[8], const uint8_t* blocks, size_t nblocks);
// Message schedule in vector registers, rounds with BMI2 rotates; the first needs SSSE3 and
// BMI2, the second AVX-512F, AVX-512VL and BMI2.
void CompressSsse3(uint64_t state[8], const uint8_t* blocks, size_t nblocks);
void CompressAvx512(uint64_t state[8], const uint8_t* blocks, size_t nblocks);
bool Ssse3Available();
bool Avx512Available();
// The path Compress takes on this processor, for reports.
const char* PathName();
}  // namespace sha512_detail

}  // namespace engine
