/*
 * Computes SHA-256: TSHA256Context collects input in Pending until a 64-byte block is full and
 * passes whole blocks to sha256_detail::Compress, which chooses on each call between a portable
 * round loop and one using the x86 SHA instructions when Cpu() reports them. Final pads a copy of
 * the state, so the context can keep absorbing when NoInit is set. The SHA-instruction helpers
 * hold the state in the ABEF/CDGH register layout those instructions need and convert only at load
 * and store. Pbkdf2RoundsShaNi reuses them to run the PBKDF2 iteration loop entirely in registers.
 */
#include "engine/sha256.h"

#include <cstring>

#include "engine/cpu_features.h"
#include "engine/secure_wipe.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace engine {

namespace sha256_detail {

// Starting state: Init copies it into HashState, and MidstateShaNi compresses each HMAC pad block
// from it.
const uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

namespace {

// One constant per round i, added to W[i]; the 64-byte alignment lets RoundsShaNi fetch four at a
// time with the aligned _mm_load_si128.
alignas(64) const uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// In every call n is 2..25, so neither shift reaches 32, where a shift would be undefined.
inline uint32_t Ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Reads big-endian whatever the host order: bytes 01 02 03 04 give 0x01020304.
inline uint32_t LoadBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace

// For each block, the 16 loaded words are expanded to 64, 64 rounds run on the copies a..h, and
// the results are added into state. nblocks 0 leaves state untouched; blocks must hold nblocks *
// 64 bytes.
void CompressPortable(uint32_t state[8], const uint8_t* blocks, size_t nblocks) {
  uint32_t W[64];
  for (; nblocks; --nblocks, blocks += 64) {
    for (int i = 0; i < 16; ++i) W[i] = LoadBE32(blocks + 4 * i);
    // W[i] needs W[i-16], W[i-15], W[i-7] and W[i-2], so the words must be filled in ascending
    // order.
    for (int i = 16; i < 64; ++i) {
      uint32_t s0 = Ror(W[i - 15], 7) ^ Ror(W[i - 15], 18) ^ (W[i - 15] >> 3);
      uint32_t s1 = Ror(W[i - 2], 17) ^ Ror(W[i - 2], 19) ^ (W[i - 2] >> 10);
      W[i] = W[i - 16] + s0 + W[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    // Each round shifts the eight registers down by one place; only a and e take new values, built
    // from t1 and t2.
    for (int i = 0; i < 64; ++i) {
      uint32_t S1 = Ror(e, 6) ^ Ror(e, 11) ^ Ror(e, 25);
      uint32_t ch = (e & f) ^ (~e & g);
      uint32_t t1 = h + S1 + ch + K[i] + W[i];
      uint32_t S0 = Ror(a, 2) ^ Ror(a, 13) ^ Ror(a, 22);
      uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
      uint32_t t2 = S0 + maj;
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // The block's starting state is added back in, and the next block starts from these sums.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
  // W holds words derived from the message, so it is zeroed before the stack frame is released.
  SecureWipe(W, sizeof(W));
}

#if defined(__x86_64__)

namespace {

// Each helper is built for the SHA extension set and forced inline, so it may only be called from
// functions carrying the same target attribute (CompressShaNi, Pbkdf2RoundsShaNi); otherwise GCC
// refuses the always_inline call.
#define SHA_NI_TARGET __attribute__((target("sha,ssse3,sse4.1"), always_inline)) inline

// The 64 rounds over a message already in words (M[i] = W[4i..4i+3], lane 0 first),
// added to the state (ABEF, CDGH) at the end. The block function and the PBKDF2 loop both
// run their blocks through it.
SHA_NI_TARGET void RoundsShaNi(__m128i& state0, __m128i& state1, __m128i m0, __m128i m1, __m128i m2, __m128i m3) {
  // Kept for the final addition, as in CompressPortable.
  const __m128i abefSave = state0;
  const __m128i cdghSave = state1;
  // Step i runs rounds 4i..4i+3 on word group i, held in M[i & 3]. msg1 at steps 1..12 starts
  // group i+3 in the slot that group i-1 used. Steps 3..14 finish group i+1 by adding the W[t-7]
  // words (alignr of groups i and i-1) and applying msg2 with group i. Each of groups 4..15 is
  // therefore complete just before its step, and the ranges end where no later group is needed.
  __m128i M[4] = {m0, m1, m2, m3};
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) {
    __m128i msg = _mm_add_epi32(M[i & 3], _mm_load_si128(reinterpret_cast<const __m128i*>(K + 4 * i)));
    // rnds2 runs two rounds and returns the new ABEF. After two rounds the old ABEF is the new
    // CDGH, so this call and the second rnds2 below swap the two registers' roles and then swap
    // them back.
    state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
    if (i >= 3 && i <= 14) {
      __m128i t = _mm_alignr_epi8(M[i & 3], M[(i + 3) & 3], 4);
      M[(i + 1) & 3] = _mm_add_epi32(M[(i + 1) & 3], t);
      M[(i + 1) & 3] = _mm_sha256msg2_epu32(M[(i + 1) & 3], M[i & 3]);
    }
    // Moves words 2 and 3 of msg into the low lanes for the second pair of rounds; four rounds per
    // step times 16 steps gives all 64.
    msg = _mm_shuffle_epi32(msg, 0x0E);
    state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
    if (i >= 1 && i <= 12) M[(i + 3) & 3] = _mm_sha256msg1_epu32(M[(i + 3) & 3], M[i & 3]);
  }
  state0 = _mm_add_epi32(state0, abefSave);
  state1 = _mm_add_epi32(state1, cdghSave);
}

// A 64-byte block as message words.
SHA_NI_TARGET void LoadBlockShaNi(const uint8_t* block, __m128i m[4]) {
  // Reorders the bytes so each 32-bit lane reads its four bytes big-endian, as LoadBE32 does.
  const __m128i MASK = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  for (int i = 0; i < 4; ++i)
    m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), MASK);
}

// The state H0..H7 as the round instructions hold it: state0 = ABEF, state1 = CDGH.
SHA_NI_TARGET void LoadStateShaNi(const uint32_t h[8], __m128i& state0, __m128i& state1) {
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h));
  state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4));
  tmp = _mm_shuffle_epi32(tmp, 0xB1);           // CDAB
  state1 = _mm_shuffle_epi32(state1, 0x1B);     // EFGH
  state0 = _mm_alignr_epi8(tmp, state1, 8);     // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);  // CDGH
}

// State words (ABEF, CDGH) back in order, H0..H3 and H4..H7: the digest's words, which are
// also the next block's message words in PBKDF2.
SHA_NI_TARGET void StateToWords(__m128i state0, __m128i state1, __m128i& lo, __m128i& hi) {
  __m128i t0 = _mm_shuffle_epi32(state0, 0x1B);  // A B E F from lane 0
  __m128i t1 = _mm_shuffle_epi32(state1, 0xB1);  // G H C D from lane 0
  lo = _mm_blend_epi16(t0, t1, 0xF0);            // A B C D
  hi = _mm_alignr_epi8(t1, t0, 8);               // E F G H
}

// The state after one block compressed from the initial value (the HMAC midstate).
SHA_NI_TARGET void MidstateShaNi(const uint8_t block[64], __m128i& state0, __m128i& state1) {
  // Pbkdf2RoundsShaNi calls this once per pad block, so each pad block is compressed once rather
  // than once per round.
  LoadStateShaNi(kInit, state0, state1);
  __m128i m[4];
  LoadBlockShaNi(block, m);
  RoundsShaNi(state0, state1, m[0], m[1], m[2], m[3]);
}

}  // namespace

// The state is converted to the register layout once before the loop and back once after, so
// blocks chain in registers. Callers check ShaNiAvailable() first, because not every x86-64
// processor has these instructions.
__attribute__((target("sha,ssse3,sse4.1"))) void CompressShaNi(uint32_t state[8], const uint8_t* blocks,
                                                                size_t nblocks) {
  __m128i state0, state1;
  LoadStateShaNi(state, state0, state1);
  for (; nblocks; --nblocks, blocks += 64) {
    __m128i m[4];
    LoadBlockShaNi(blocks, m);
    RoundsShaNi(state0, state1, m[0], m[1], m[2], m[3]);
  }

  __m128i lo, hi;
  StateToWords(state0, state1, lo, hi);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), lo);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hi);
}

// All three are needed: the helpers use SSSE3 byte shuffles and alignr and an SSE4.1 blend
// alongside the SHA instructions.
bool ShaNiAvailable() {
  const CpuFeatures& f = Cpu();
  return f.sha && f.ssse3 && f.sse41;
}

// Each round is two compressions from the saved midstates: the inner one over U, the outer one
// over the inner digest. Both are single blocks whose padding is fixed, because after a 64-byte
// pad block the 32-byte value always fits in one.
__attribute__((target("sha,ssse3,sse4.1"))) void Pbkdf2RoundsShaNi(const uint8_t ipadBlock[64],
                                                                    const uint8_t opadBlock[64], int32_t count,
                                                                    uint8_t key[32]) {
  const __m128i MASK = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i in0, in1, out0, out1;
  MidstateShaNi(ipadBlock, in0, in1);
  MidstateShaNi(opadBlock, out0, out1);
  // The second block of each hash: the 32-byte value, 0x80, zeros, and the bit length
  // (64 + 32) * 8 = 768.
  const __m128i pad0 = _mm_set_epi32(0, 0, 0, int(0x80000000u));
  const __m128i pad1 = _mm_set_epi32(768, 0, 0, 0);
  // Turns key into message words; on the way out the same MASK turns the accumulated words back
  // into bytes.
  __m128i acc0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(key)), MASK);
  __m128i acc1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(key + 16)), MASK);
  __m128i u0 = acc0, u1 = acc1;
  // Starts at 2 because key already holds U1. When count is 1 or less the loop does not run, and
  // key comes back as it came in.
  for (int32_t round = 2; round <= count; ++round) {
    __m128i s0 = in0, s1 = in1;
    RoundsShaNi(s0, s1, u0, u1, pad0, pad1);
    // The inner digest's words are the outer hash's message words directly, with no round trip
    // through bytes.
    StateToWords(s0, s1, u0, u1);
    s0 = out0;
    s1 = out1;
    RoundsShaNi(s0, s1, u0, u1, pad0, pad1);
    StateToWords(s0, s1, u0, u1);
    // The XOR runs on word-form values; because byte swapping commutes with XOR, one swap at the
    // end gives the byte-form result.
    acc0 = _mm_xor_si128(acc0, u0);
    acc1 = _mm_xor_si128(acc1, u1);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(key), _mm_shuffle_epi8(acc0, MASK));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(key + 16), _mm_shuffle_epi8(acc1, MASK));
}

#undef SHA_NI_TARGET

#else

// Off x86-64 the SHA path is the portable loop, ShaNiAvailable reports false, and
// Pbkdf2RoundsShaNi leaves key as U1, which is why callers check ShaNiAvailable() before using it.
void CompressShaNi(uint32_t state[8], const uint8_t* blocks, size_t nblocks) {
  CompressPortable(state, blocks, nblocks);
}
bool ShaNiAvailable() { return false; }
void Pbkdf2RoundsShaNi(const uint8_t*, const uint8_t*, int32_t, uint8_t*) {}

#endif

// The choice is made on every call, and both paths use the same H0..H7 state array.
void Compress(uint32_t state[8], const uint8_t* blocks, size_t nblocks) {
  if (ShaNiAvailable())
    CompressShaNi(state, blocks, nblocks);
  else
    CompressPortable(state, blocks, nblocks);
}

}  // namespace sha256_detail

// The struct has no constructor, so a context's fields are indeterminate until Init runs. Init
// must therefore come before the first Update.
void TSHA256Context::Init() {
  std::memcpy(HashState, sha256_detail::kInit, sizeof(HashState));
  BitLength = 0;
  std::memset(Pending, 0, sizeof(Pending));
  PendingLen = 0;
}

// A null data pointer is ignored even with len > 0, and BitLength is then left uncounted.
void TSHA256Context::Update(const void* data, size_t len) {
  if (!data || !len) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  BitLength += uint64_t(len) * 8;
  // Tops up a partly filled block first. Example: PendingLen 60 and len 10 take 4 bytes, compress
  // that block, and leave the other 6 pending.
  if (PendingLen) {
    size_t take = 64 - size_t(PendingLen);
    if (take > len) take = len;
    std::memcpy(Pending + PendingLen, p, take);
    PendingLen += int32_t(take);
    p += take;
    len -= take;
    if (PendingLen < 64) return;
    sha256_detail::Compress(HashState, Pending, 1);
    PendingLen = 0;
  }
  // Whole blocks are compressed straight from the caller's memory, with no copy.
  if (len >= 64) {
    size_t blocks = len / 64;
    sha256_detail::Compress(HashState, p, blocks);
    p += blocks * 64;
    len -= blocks * 64;
  }
  if (len) {
    std::memcpy(Pending, p, len);
    PendingLen = int32_t(len);
  }
}

// Works on the copies st and block, so HashState, Pending and BitLength stay unchanged; with
// NoInit the context carries on as if Final had not been called.
void TSHA256Context::Final(THash256& out, bool NoInit) {
  uint32_t st[8];
  std::memcpy(st, HashState, sizeof(st));
  uint8_t block[128];
  size_t n = size_t(PendingLen);
  std::memcpy(block, Pending, n);
  block[n++] = 0x80;
  // Room is needed for 0x80 and the 8-byte length. PendingLen 55 gives n = 56, which fits one
  // block; PendingLen 56 gives n = 57, which needs two.
  size_t total = n > 56 ? 128 : 64;
  std::memset(block + n, 0, total - n);
  // The bit length goes big-endian in the last 8 bytes, with its low byte at total - 1.
  for (int i = 0; i < 8; ++i) block[total - 1 - i] = uint8_t(BitLength >> (8 * i));
  sha256_detail::Compress(st, block, total / 64);
  // Digest words are written big-endian, H0 first.
  for (int i = 0; i < 8; ++i) {
    out[4 * i] = uint8_t(st[i] >> 24);
    out[4 * i + 1] = uint8_t(st[i] >> 16);
    out[4 * i + 2] = uint8_t(st[i] >> 8);
    out[4 * i + 3] = uint8_t(st[i]);
  }
  SecureWipe(block, sizeof(block));
  SecureWipe(st, sizeof(st));
  if (!NoInit) Init();
}

// Null data or len 0 gives the digest of empty input, because Update then adds nothing.
void TSHA256Context::Full(const void* data, size_t len, THash256& out) {
  TSHA256Context c;
  c.Init();
  c.Update(data, len);
  c.Final(out);
  SecureWipe(&c, sizeof(c));
}

}  // namespace engine
