/*
 * Computes SHA-512. TSHA512Context gathers input into 128-byte blocks and passes whole blocks to
 * Compress, which picks the AVX-512VL, SSSE3 or portable compression from the processor's features
 * on each call. All three paths run the same rounds on the eight-word state. The portable path
 * builds the message schedule in a sixteen-word ring, and the vector path builds it two words per
 * register, sixteen words ahead of the rounds. Init must come before Update; Final pads copies, so
 * with NoInit true the context can keep taking the same message. Scratch schedules, padding blocks
 * and temporary contexts are wiped after use.
 */
#include "engine/sha512.h"

#include <cstring>

#include "engine/cpu_features.h"
#include "engine/secure_wipe.h"

namespace engine {

namespace sha512_detail {

// The starting state that Init copies into HashState.
const uint64_t kInit[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                           0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                           0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};

namespace {

// One constant for each of the 80 rounds; the vector path reads them two at a time with memcpy.
alignas(64) const uint64_t K[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL};

// Callers pass n only between 1 and 63, because n = 0 would shift by 64.
inline uint64_t Ror(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

// memcpy reads from any alignment, and the swap puts the word in the message's big-endian order.
inline uint64_t LoadBE64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// One block: rounds 0..15 on the message words, rounds 16..79 computing the schedule in a
// 16-word window as they go, so that schedule and round work interleave.
__attribute__((always_inline)) inline void Block(uint64_t state[8], const uint8_t* block) {
  // Sixteen-word window: slot j & 15 holds word j until SHA512_W(j + 16) overwrites it with word j
  // + 16.
  uint64_t W[16];
  for (int i = 0; i < 16; ++i) W[i] = LoadBE64(block + 8 * i);
  uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
  // x starts as b ^ c for the first round's BC; after that x and y swap roles every round.
  uint64_t x = b ^ c, y;
// Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)), and one round's a ^ b is the next one's b ^ c:
// BC holds it from the round before, AB takes this round's.
#define SHA512_ROUND(a, b, c, d, e, f, g, h, w, k, BC, AB)                                          \
  do {                                                                                              \
    uint64_t t1 = h + (w) + (k) + (g ^ (e & (f ^ g)));                                              \
    t1 += Ror(e, 14) ^ Ror(e, 18) ^ Ror(e, 41);                                                     \
    d += t1;                                                                                        \
    AB = a ^ b;                                                                                     \
    h = (t1 + (b ^ (AB & BC))) + (Ror(a, 28) ^ Ror(a, 34) ^ Ror(a, 39));                           \
  } while (0)
// In place: slot j & 15 holds word j - 16 and gains sigma1 of word j - 2 (slot j + 14), word j - 7
// (slot j + 9) and sigma0 of word j - 15 (slot j + 1), all mod 16. For example, j = 16 gives W[0]
// += s1(W[14]) + W[9] + s0(W[1]).
#define SHA512_W(j)                                                                                  \
  (W[(j) & 15] += (Ror(W[((j) + 14) & 15], 19) ^ Ror(W[((j) + 14) & 15], 61) ^ (W[((j) + 14) & 15] >> 6)) + \
                  W[((j) + 9) & 15] +                                                                \
                  (Ror(W[((j) + 1) & 15], 1) ^ Ror(W[((j) + 1) & 15], 8) ^ (W[((j) + 1) & 15] >> 7)))
// Each round passes the registers one place along by renaming them rather than moving values, so
// after eight rounds the names are back in their first places; x and y take turns as BC and AB.
#define SHA512_EIGHT(i, WX)                                      \
  SHA512_ROUND(a, b, c, d, e, f, g, h, WX(i + 0), K[i + 0], x, y); \
  SHA512_ROUND(h, a, b, c, d, e, f, g, WX(i + 1), K[i + 1], y, x); \
  SHA512_ROUND(g, h, a, b, c, d, e, f, WX(i + 2), K[i + 2], x, y); \
  SHA512_ROUND(f, g, h, a, b, c, d, e, WX(i + 3), K[i + 3], y, x); \
  SHA512_ROUND(e, f, g, h, a, b, c, d, WX(i + 4), K[i + 4], x, y); \
  SHA512_ROUND(d, e, f, g, h, a, b, c, WX(i + 5), K[i + 5], y, x); \
  SHA512_ROUND(c, d, e, f, g, h, a, b, WX(i + 6), K[i + 6], x, y); \
  SHA512_ROUND(b, c, d, e, f, g, h, a, WX(i + 7), K[i + 7], y, x);
// Rounds 0..15 use the loaded message words unchanged.
#define SHA512_W0(j) W[(j) & 15]
  SHA512_EIGHT(0, SHA512_W0)
  SHA512_EIGHT(8, SHA512_W0)
  for (int i = 16; i < 80; i += 16) {
    // Each SHA512_W expands its round's word as the round's argument, so schedule and round work
    // interleave.
    SHA512_EIGHT(i, SHA512_W)
    SHA512_EIGHT(i + 8, SHA512_W)
  }
#undef SHA512_W0
#undef SHA512_EIGHT
#undef SHA512_W
#undef SHA512_ROUND
  // Feed-forward: the block's result is added to the incoming state.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
  SecureWipe(W, sizeof(W));
}

}  // namespace

// Compresses nblocks whole 128-byte blocks in order; nblocks 0 leaves the state unchanged.
void CompressPortable(uint64_t state[8], const uint8_t* blocks, size_t nblocks) {
  for (; nblocks; --nblocks, blocks += 128) Block(state, blocks);
}

#if defined(__x86_64__)

namespace {

// Two schedule words in one vector register. Written with the compiler's vector extensions,
// not intrinsics, so one body serves every instruction set it is compiled for: a rotate is
// one instruction where AVX-512VL has it, a shift pair and an OR elsewhere.
typedef uint64_t Words2 __attribute__((vector_size(16)));
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

__attribute__((always_inline)) inline Words2 Ror2(Words2 v, int n) { return (v >> n) | (v << (64 - n)); }

// The message schedule two words at a time in vector registers, computed sixteen words ahead
// of the rounds and interleaved with them; the rounds in general registers with BMI2
// rotates.
__attribute__((always_inline)) inline void CompressVector(uint64_t state[8], const uint8_t* blocks, size_t nblocks) {
  // W[i] + K[i] for all 80 rounds, computed ahead so that each round adds a single value.
  alignas(16) uint64_t WK[80];
  for (; nblocks; --nblocks, blocks += 128) {
    Words2 V[8];  // the last sixteen schedule words, two per register
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
      Bytes16 raw;
      std::memcpy(&raw, blocks + 16 * j, 16);
      // Indices 7..0 and 15..8 reverse each eight-byte half, which loads two big-endian words.
      V[j] = reinterpret_cast<Words2>(__builtin_shufflevector(raw, raw, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8));
      Words2 k;
      std::memcpy(&k, K + 2 * j, 16);
      const Words2 wk = V[j] + k;
      std::memcpy(WK + 2 * j, &wk, 16);
    }
    uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
    // Same Maj bookkeeping as the portable rounds.
    uint64_t x = b ^ c, y;
// Ordered for a short dependency chain: h + WK + Ch is ready before Sigma1(e) is.
// Maj as in the portable rounds: one round's a ^ b is the next one's b ^ c.
#define SHA512_ROUND(a, b, c, d, e, f, g, h, i, BC, AB)                 \
  do {                                                                  \
    uint64_t t1 = h + WK[i] + (g ^ (e & (f ^ g)));                      \
    t1 += Ror(e, 14) ^ Ror(e, 18) ^ Ror(e, 41);                         \
    d += t1;                                                            \
    AB = a ^ b;                                                         \
    h = (t1 + (b ^ (AB & BC))) + (Ror(a, 28) ^ Ror(a, 34) ^ Ror(a, 39)); \
  } while (0)
// Schedule words 2j and 2j + 1 (j = 8..39) into V[j & 7] and WK.
#define SHA512_SCHEDULE(j)                                                                   \
  do {                                                                                       \
    const Words2 w15 = __builtin_shufflevector(V[(j) & 7], V[((j) - 7) & 7], 1, 2);          \
    const Words2 w7 = __builtin_shufflevector(V[((j) - 4) & 7], V[((j) - 3) & 7], 1, 2);     \
    const Words2 w2 = V[((j) - 1) & 7];                                                      \
    const Words2 s0 = Ror2(w15, 1) ^ Ror2(w15, 8) ^ (w15 >> 7);                              \
    const Words2 s1 = Ror2(w2, 19) ^ Ror2(w2, 61) ^ (w2 >> 6);                               \
    V[(j) & 7] = (V[(j) & 7] + s0) + (w7 + s1);                                              \
    Words2 k;                                                                                \
    std::memcpy(&k, K + 2 * (j), 16);                                                        \
    const Words2 wk = V[(j) & 7] + k;                                                        \
    std::memcpy(WK + 2 * (j), &wk, 16);                                                      \
  } while (0)
#pragma GCC unroll 10
    // Each pass first fills WK[i + 16 .. i + 23] with four schedule steps; for example, i = 0
    // computes words 16..23. From i = 64 on, the rounds only read WK, because words from 80 up are
    // never used.
    for (int i = 0; i < 80; i += 8) {
      // V[j & 7] holds words 2j - 16 and 2j - 15. The shuffles take words 2j - 15 and 2j - 14 from
      // V[j & 7] and V[j - 7], and words 2j - 7 and 2j - 6 from V[j - 4] and V[j - 3]. Both lanes
      // then follow the one-word recurrence, and they stay independent because word 2j + 1 needs
      // word 2j - 1, not word 2j.
      if (i < 64) SHA512_SCHEDULE(i / 2 + 8);
      SHA512_ROUND(a, b, c, d, e, f, g, h, i + 0, x, y);
      SHA512_ROUND(h, a, b, c, d, e, f, g, i + 1, y, x);
      if (i < 64) SHA512_SCHEDULE(i / 2 + 9);
      SHA512_ROUND(g, h, a, b, c, d, e, f, i + 2, x, y);
      SHA512_ROUND(f, g, h, a, b, c, d, e, i + 3, y, x);
      if (i < 64) SHA512_SCHEDULE(i / 2 + 10);
      SHA512_ROUND(e, f, g, h, a, b, c, d, i + 4, x, y);
      SHA512_ROUND(d, e, f, g, h, a, b, c, i + 5, y, x);
      if (i < 64) SHA512_SCHEDULE(i / 2 + 11);
      SHA512_ROUND(c, d, e, f, g, h, a, b, i + 6, x, y);
      SHA512_ROUND(b, c, d, e, f, g, h, a, i + 7, y, x);
    }
#undef SHA512_SCHEDULE
#undef SHA512_ROUND
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
  // Wiped once after the last block, not after each block.
  SecureWipe(WK, sizeof(WK));
}

}  // namespace

// The same body for processors with SSSE3 and for those with AVX-512VL, whose vector rotates
// and three-way XORs make the schedule about half as long.
__attribute__((target("ssse3,bmi2"))) void CompressSsse3(uint64_t state[8], const uint8_t* blocks, size_t nblocks) {
  // The target attribute compiles the always-inline body for these instruction sets alone, leaving
  // the rest of the file at its baseline; call it only where Ssse3Available().
  CompressVector(state, blocks, nblocks);
}

__attribute__((target("avx512f,avx512vl,bmi2"))) void CompressAvx512(uint64_t state[8], const uint8_t* blocks,
                                                                     size_t nblocks) {
  CompressVector(state, blocks, nblocks);
}

// Each check requires both features that its path's target attribute uses.
bool Ssse3Available() { return Cpu().ssse3 && Cpu().bmi2; }
bool Avx512Available() { return Cpu().avx512vl && Cpu().bmi2; }

#else

// Off x86-64, both vector entries run the portable rounds and both checks return false, so
// Compress always takes the portable path.
void CompressSsse3(uint64_t state[8], const uint8_t* blocks, size_t nblocks) {
  CompressPortable(state, blocks, nblocks);
}
void CompressAvx512(uint64_t state[8], const uint8_t* blocks, size_t nblocks) {
  CompressPortable(state, blocks, nblocks);
}
bool Ssse3Available() { return false; }
bool Avx512Available() { return false; }

#endif

// Tries the widest path first and asks Cpu() for the features again on every call.
void Compress(uint64_t state[8], const uint8_t* blocks, size_t nblocks) {
  if (Avx512Available())
    CompressAvx512(state, blocks, nblocks);
  else if (Ssse3Available())
    CompressSsse3(state, blocks, nblocks);
  else
    CompressPortable(state, blocks, nblocks);
}

// Keeps the same order as Compress so that the name matches the path actually taken.
const char* PathName() {
  if (Avx512Available()) return "AVX-512VL+BMI2";
  if (Ssse3Available()) return "SSSE3+BMI2";
  return "portable";
}

}  // namespace sha512_detail

// Starts again from kInit with no bytes counted or pending.
void TSHA512Context::Init() {
  std::memcpy(HashState, sha512_detail::kInit, sizeof(HashState));
  ByteLength = 0;
  std::memset(Pending, 0, sizeof(Pending));
  PendingLen = 0;
}

// Keeps PendingLen below 128 between calls. It first tops up a partial block, then compresses
// whole blocks straight from the caller's buffer, then stores the tail. Example: PendingLen 100
// and len 300 give 28 bytes to finish the pending block, two direct blocks (256 bytes) and 16
// bytes left pending. A null pointer or zero length changes nothing.
void TSHA512Context::Update(const void* data, size_t len) {
  if (!data || !len) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Counts every accepted byte, including those that are only buffered, because Final encodes this
  // total.
  ByteLength += len;
  if (PendingLen) {
    size_t take = 128 - size_t(PendingLen);
    if (take > len) take = len;
    std::memcpy(Pending + PendingLen, p, take);
    PendingLen += int32_t(take);
    p += take;
    len -= take;
    if (PendingLen < 128) return;
    sha512_detail::Compress(HashState, Pending, 1);
    PendingLen = 0;
  }
  if (len >= 128) {
    size_t blocks = len / 128;
    sha512_detail::Compress(HashState, p, blocks);
    p += blocks * 128;
    len -= blocks * 128;
  }
  if (len) {
    std::memcpy(Pending, p, len);
    PendingLen = int32_t(len);
  }
}

// Works on copies of the state and the pending bytes, so the context changes only through the
// closing Init.
void TSHA512Context::Final(THash512& out, bool NoInit) {
  uint64_t st[8];
  std::memcpy(st, HashState, sizeof(st));
  uint8_t block[256];
  size_t n = size_t(PendingLen);
  std::memcpy(block, Pending, n);
  block[n++] = 0x80;
  // The 0x80 byte and the 16-byte length must both fit. PendingLen 111 gives n = 112 and one
  // block; PendingLen 112 gives n = 113 and a second block.
  size_t total = n > 112 ? 256 : 128;
  std::memset(block + n, 0, total - n);
  // The 128-bit bit count, big-endian: lo is ByteLength * 8 mod 2^64, and hi is the three bits
  // shifted out of it.
  uint64_t hi = ByteLength >> 61, lo = ByteLength << 3;
  for (int i = 0; i < 8; ++i) {
    block[total - 1 - i] = uint8_t(lo >> (8 * i));
    block[total - 9 - i] = uint8_t(hi >> (8 * i));
  }
  sha512_detail::Compress(st, block, total / 128);
  // Writes each state word most significant byte first.
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) out[8 * i + j] = uint8_t(st[i] >> (56 - 8 * j));
  SecureWipe(block, sizeof(block));
  SecureWipe(st, sizeof(st));
  if (!NoInit) Init();
}

// One-shot hash through a temporary context, which is wiped afterwards.
void TSHA512Context::Full(const void* data, size_t len, THash512& out) {
  TSHA512Context c;
  c.Init();
  c.Update(data, len);
  c.Final(out);
  SecureWipe(&c, sizeof(c));
}

}  // namespace engine
