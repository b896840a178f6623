// secp256r1 in 4 x 64-bit words.
//
// Field elements live in Montgomery form (a*2^256 mod p); the reduction uses the shape of
// p (its low word is 2^64-1, so the Montgomery factor is 1, and its other words are sparse).
// Scalars modulo n use a generic Montgomery multiplication.
//
// Constant time: everything that touches a secret (private key, nonce, blinding value)
// runs a fixed sequence of operations with no secret-dependent branch or memory index.
// Choices are made with masks; inversions use Fermat's little theorem with a public
// exponent. Verification and decompression work on public data and may branch.
#include "engine/ecc_p256.h"

#include <atomic>
#include <cstring>
#include <mutex>
#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include "engine/cpu_features.h"
#include "engine/ecc_p256_internal.h"
#include "engine/ecc_p256_x86.h"
#include "engine/ecc_random.h"
#include "engine/secure_wipe.h"

// The constant-time check builds this file with SENTRAVALE_CT_CHECK and runs it under
// valgrind: secrets are marked undefined as they are drawn, and only values that are
// published anyway (validity of a draw, r, s) are marked defined again.
#ifdef SENTRAVALE_CT_CHECK
#include <valgrind/memcheck.h>
#define ECC_SECRET(p, n) ((void)VALGRIND_MAKE_MEM_UNDEFINED((p), (n)))
#define ECC_PUBLIC(p, n) ((void)VALGRIND_MAKE_MEM_DEFINED((p), (n)))
#else
#define ECC_SECRET(p, n) ((void)(p), (void)(n))
#define ECC_PUBLIC(p, n) ((void)(p), (void)(n))
#endif

// Straight-line word arithmetic runs faster in general registers than split into vector
// lanes by the optimizer.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-vectorize", "no-tree-slp-vectorize")
#endif
#define ECC_INLINE inline __attribute__((always_inline))

namespace engine {
namespace {

using u64 = uint64_t;
using u128 = unsigned __int128;

// 256-bit integer, least significant word first.
struct Fe {
  u64 v[4];
};

struct Affine {
  Fe x, y;
};

struct Jacobian {
  Fe x, y, z;
};

constexpr Fe kP = {{0xffffffffffffffffULL, 0x00000000ffffffffULL, 0x0000000000000000ULL,
                    0xffffffff00000001ULL}};
constexpr Fe kN = {{0xf3b9cac2fc632551ULL, 0xbce6faada7179e84ULL, 0xffffffffffffffffULL,
                    0xffffffff00000000ULL}};
// 2^256 mod p and 2^512 mod p: Montgomery one and the conversion factor.
constexpr Fe kOneP = {{0x0000000000000001ULL, 0xffffffff00000000ULL, 0xffffffffffffffffULL,
                       0x00000000fffffffeULL}};
constexpr Fe kR2P = {{0x0000000000000003ULL, 0xfffffffbffffffffULL, 0xfffffffffffffffeULL,
                      0x00000004fffffffdULL}};
constexpr Fe kOneN = {{0x0c46353d039cdaafULL, 0x4319055258e8617bULL, 0x0000000000000000ULL,
                       0x00000000ffffffffULL}};
constexpr Fe kR2N = {{0x83244c95be79eea2ULL, 0x4699799c49bd6fa6ULL, 0x2845b2392b6bec59ULL,
                      0x66e12d94f3d95620ULL}};
constexpr u64 kN0 = 0xccd1c8aaee00bc4fULL;  // -n^-1 mod 2^64
// b in Montgomery form.
constexpr Fe kBMont = {{0xd89cdf6229c4bddfULL, 0xacf005cd78843090ULL, 0xe5a220abf7212ed6ULL,
                        0xdc30061d04874834ULL}};
constexpr Fe kGx = {{0xf4a13945d898c296ULL, 0x77037d812deb33a0ULL, 0xf8bce6e563a440f2ULL,
                     0x6b17d1f2e12c4247ULL}};
constexpr Fe kGy = {{0xcbb6406837bf51f5ULL, 0x2bce33576b315eceULL, 0x8ee7eb4a7c0f9e16ULL,
                     0x4fe342e2fe1a7f9bULL}};
// Public exponents.
constexpr Fe kPMinus2 = {{0xfffffffffffffffdULL, 0x00000000ffffffffULL, 0x0000000000000000ULL,
                          0xffffffff00000001ULL}};
constexpr Fe kNMinus2 = {{0xf3b9cac2fc63254fULL, 0xbce6faada7179e84ULL, 0xffffffffffffffffULL,
                          0xffffffff00000000ULL}};
constexpr Fe kSqrtExp = {{0x0000000000000000ULL, 0x0000000040000000ULL, 0x4000000000000000ULL,
                          0x3fffffffc0000000ULL}};  // (p+1)/4
constexpr Fe kHalfN = {{0x79dce5617e3192a9ULL, 0xde737d56d38bcf42ULL, 0x7fffffffffffffffULL,
                        0x7fffffff80000000ULL}};  // (n+1)/2, the inverse of 2 mod n

// ---------------------------------------------------------------------------------------
// Words, bytes and masks

Fe ecc_bytes_to_words(const uint8_t* b) {
  Fe r;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* q = b + 24 - 8 * i;
    u64 w = 0;
    for (int j = 0; j < 8; ++j) w = (w << 8) | q[j];
    r.v[i] = w;
  }
  return r;
}

void ecc_words_to_bytes(const Fe& a, uint8_t* b) {
  for (int i = 0; i < 4; ++i) {
    uint8_t* q = b + 24 - 8 * i;
    u64 w = a.v[i];
    for (int j = 7; j >= 0; --j) {
      q[j] = static_cast<uint8_t>(w);
      w >>= 8;
    }
  }
}

// All ones when x != 0, else 0; no branch.
ECC_INLINE u64 MaskNonZero(u64 x) { return 0 - ((x | (0 - x)) >> 63); }
ECC_INLINE u64 MaskIsZero(const Fe& a) { return ~MaskNonZero(a.v[0] | a.v[1] | a.v[2] | a.v[3]); }
ECC_INLINE u64 MaskEqual(const Fe& a, const Fe& b) {
  return ~MaskNonZero((a.v[0] ^ b.v[0]) | (a.v[1] ^ b.v[1]) | (a.v[2] ^ b.v[2]) |
                      (a.v[3] ^ b.v[3]));
}

// r = mask ? a : r
ECC_INLINE void Select(Fe& r, const Fe& a, u64 mask) {
  r.v[0] ^= mask & (r.v[0] ^ a.v[0]);
  r.v[1] ^= mask & (r.v[1] ^ a.v[1]);
  r.v[2] ^= mask & (r.v[2] ^ a.v[2]);
  r.v[3] ^= mask & (r.v[3] ^ a.v[3]);
}

ECC_INLINE void Swap(Fe& a, Fe& b, u64 mask) {
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    u64 t = mask & (a.v[i] ^ b.v[i]);
    a.v[i] ^= t;
    b.v[i] ^= t;
  }
}

// Add with carry and subtract with borrow; c is 0 or 1.
ECC_INLINE u64 AddC(u64 a, u64 b, unsigned char& c) {
#if defined(__x86_64__)
  unsigned long long r;
  c = _addcarry_u64(c, a, b, &r);
  return r;
#else
  u128 s = static_cast<u128>(a) + b + c;
  c = static_cast<unsigned char>(s >> 64);
  return static_cast<u64>(s);
#endif
}

ECC_INLINE u64 SubB(u64 a, u64 b, unsigned char& c) {
#if defined(__x86_64__)
  unsigned long long r;
  c = _subborrow_u64(c, a, b, &r);
  return r;
#else
  u128 d = static_cast<u128>(a) - b - c;
  c = static_cast<unsigned char>((d >> 64) & 1);
  return static_cast<u64>(d);
#endif
}

ECC_INLINE u64 Add4(Fe& r, const Fe& a, const Fe& b) {
  unsigned char c = 0;
  r.v[0] = AddC(a.v[0], b.v[0], c);
  r.v[1] = AddC(a.v[1], b.v[1], c);
  r.v[2] = AddC(a.v[2], b.v[2], c);
  r.v[3] = AddC(a.v[3], b.v[3], c);
  return c;
}

ECC_INLINE u64 Sub4(Fe& r, const Fe& a, const Fe& b) {
  unsigned char c = 0;
  r.v[0] = SubB(a.v[0], b.v[0], c);
  r.v[1] = SubB(a.v[1], b.v[1], c);
  r.v[2] = SubB(a.v[2], b.v[2], c);
  r.v[3] = SubB(a.v[3], b.v[3], c);
  return c;
}

// (carry:a) < 2m  ->  (carry:a) mod m
ECC_INLINE Fe ReduceOnce(const Fe& a, u64 carry, const Fe& m) {
  Fe d;
  u64 borrow = Sub4(d, a, m);
  Fe r = a;
  Select(r, d, 0 - (carry | (borrow ^ 1)));
  return r;
}

// a < m for any 256-bit a when m > 2^255 after one conditional subtraction.
ECC_INLINE Fe Reduce(const Fe& a, const Fe& m) { return ReduceOnce(a, 0, m); }

inline bool IsZeroPublic(const Fe& a) { return (a.v[0] | a.v[1] | a.v[2] | a.v[3]) == 0; }
inline bool EqualPublic(const Fe& a, const Fe& b) {
  return ((a.v[0] ^ b.v[0]) | (a.v[1] ^ b.v[1]) | (a.v[2] ^ b.v[2]) | (a.v[3] ^ b.v[3])) == 0;
}
inline bool LessPublic(const Fe& a, const Fe& b) {
  Fe t;
  return Sub4(t, a, b) != 0;
}

// ---------------------------------------------------------------------------------------
// 512-bit products

// Column by column, with a three-word accumulator.
ECC_INLINE void ecc_mul_wide(const Fe& a, const Fe& b, u64 t[8]) {
  u64 c0 = 0, c1 = 0, c2 = 0;
#define ECC_MAC(i, j)                                                   \
  do {                                                                  \
    u128 pr = static_cast<u128>(a.v[i]) * b.v[j];                       \
    unsigned char cy = 0;                                               \
    c0 = AddC(c0, static_cast<u64>(pr), cy);                            \
    c1 = AddC(c1, static_cast<u64>(pr >> 64), cy);                      \
    c2 += cy;                                                           \
  } while (0)
#define ECC_COLUMN_END(k) \
  do {                    \
    t[k] = c0;            \
    c0 = c1;              \
    c1 = c2;              \
    c2 = 0;               \
  } while (0)
  ECC_MAC(0, 0);
  ECC_COLUMN_END(0);
  ECC_MAC(0, 1);
  ECC_MAC(1, 0);
  ECC_COLUMN_END(1);
  ECC_MAC(0, 2);
  ECC_MAC(1, 1);
  ECC_MAC(2, 0);
  ECC_COLUMN_END(2);
  ECC_MAC(0, 3);
  ECC_MAC(1, 2);
  ECC_MAC(2, 1);
  ECC_MAC(3, 0);
  ECC_COLUMN_END(3);
  ECC_MAC(1, 3);
  ECC_MAC(2, 2);
  ECC_MAC(3, 1);
  ECC_COLUMN_END(4);
  ECC_MAC(2, 3);
  ECC_MAC(3, 2);
  ECC_COLUMN_END(5);
  ECC_MAC(3, 3);
  ECC_COLUMN_END(6);
  t[7] = c0;
#undef ECC_MAC
#undef ECC_COLUMN_END
}

// Each cross product once, doubled, then the squares of the words added.
ECC_INLINE void ecc_square_wide(const Fe& a, u64 r[8]) {
  u128 t;
  u64 c;
  t = static_cast<u128>(a.v[0]) * a.v[1];
  r[1] = static_cast<u64>(t);
  c = static_cast<u64>(t >> 64);
  t = static_cast<u128>(a.v[0]) * a.v[2] + c;
  r[2] = static_cast<u64>(t);
  c = static_cast<u64>(t >> 64);
  t = static_cast<u128>(a.v[0]) * a.v[3] + c;
  r[3] = static_cast<u64>(t);
  r[4] = static_cast<u64>(t >> 64);
  t = static_cast<u128>(a.v[1]) * a.v[2] + r[3];
  r[3] = static_cast<u64>(t);
  c = static_cast<u64>(t >> 64);
  t = static_cast<u128>(a.v[1]) * a.v[3] + r[4] + c;
  r[4] = static_cast<u64>(t);
  r[5] = static_cast<u64>(t >> 64);
  t = static_cast<u128>(a.v[2]) * a.v[3] + r[5];
  r[5] = static_cast<u64>(t);
  r[6] = static_cast<u64>(t >> 64);
  r[7] = r[6] >> 63;
  r[6] = (r[6] << 1) | (r[5] >> 63);
  r[5] = (r[5] << 1) | (r[4] >> 63);
  r[4] = (r[4] << 1) | (r[3] >> 63);
  r[3] = (r[3] << 1) | (r[2] >> 63);
  r[2] = (r[2] << 1) | (r[1] >> 63);
  r[1] = r[1] << 1;
  r[0] = 0;
  u128 d0 = static_cast<u128>(a.v[0]) * a.v[0];
  u128 d1 = static_cast<u128>(a.v[1]) * a.v[1];
  u128 d2 = static_cast<u128>(a.v[2]) * a.v[2];
  u128 d3 = static_cast<u128>(a.v[3]) * a.v[3];
  unsigned char cy = 0;
  r[0] = static_cast<u64>(d0);
  r[1] = AddC(r[1], static_cast<u64>(d0 >> 64), cy);
  r[2] = AddC(r[2], static_cast<u64>(d1), cy);
  r[3] = AddC(r[3], static_cast<u64>(d1 >> 64), cy);
  r[4] = AddC(r[4], static_cast<u64>(d2), cy);
  r[5] = AddC(r[5], static_cast<u64>(d2 >> 64), cy);
  r[6] = AddC(r[6], static_cast<u64>(d3), cy);
  r[7] = AddC(r[7], static_cast<u64>(d3 >> 64), cy);
}

// Whether the BMI2/ADX multiplication is used; refreshed at every entry point, so that
// the portable path can be forced in tests.
std::atomic<bool> g_adx{false};

inline void SelectPaths() {
  g_adx.store(ECC_HAVE_ADX && Cpu().bmi2 && Cpu().adx, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------
// Field arithmetic modulo p (Montgomery form)

// t < p * 2^256  ->  t * 2^-256 mod p. Each round adds m*p with m = the low word: m*p's
// two low words are m*2^96 - m, its third is 0 and its fourth m*0xffffffff00000001.
ECC_INLINE Fe MontReduceP(const u64 t[8]) {
  u64 t0 = t[0], t1 = t[1], t2 = t[2], t3 = t[3], t4 = t[4], t5 = t[5], t6 = t[6], t7 = t[7];
  u64 top = 0;
  // One round: m = w0; (w0..w4) += m*p; the new low word is zero and is dropped.
#define ECC_REDUCE_ROUND(w0, w1, w2, w3, w4)                          \
  do {                                                                \
    u64 m = w0;                                                       \
    u128 pr = static_cast<u128>(m) * 0xffffffff00000001ULL;           \
    unsigned char cy = 0;                                             \
    w1 = AddC(w1, m << 32, cy);                                       \
    w2 = AddC(w2, m >> 32, cy);                                       \
    w3 = AddC(w3, static_cast<u64>(pr), cy);                          \
    w4 = AddC(w4, static_cast<u64>(pr >> 64), cy);                    \
    unsigned char cy2 = 0;                                            \
    w4 = AddC(w4, top, cy2);                                          \
    top = static_cast<u64>(cy) + cy2;                                 \
  } while (0)
  ECC_REDUCE_ROUND(t0, t1, t2, t3, t4);
  ECC_REDUCE_ROUND(t1, t2, t3, t4, t5);
  ECC_REDUCE_ROUND(t2, t3, t4, t5, t6);
  ECC_REDUCE_ROUND(t3, t4, t5, t6, t7);
#undef ECC_REDUCE_ROUND
  Fe r = {{t4, t5, t6, t7}};
  return ReduceOnce(r, top, kP);
}

// Portable forms, kept out of line so that the fast path stays compact.
__attribute__((noinline)) Fe FeMulPortable(const Fe& a, const Fe& b) {
  u64 t[8];
  ecc_mul_wide(a, b, t);
  return MontReduceP(t);
}

__attribute__((noinline)) Fe FeSqrPortable(const Fe& a) {
  u64 t[8];
  ecc_square_wide(a, t);
  return MontReduceP(t);
}

#if ECC_HAVE_ADX && defined(__OPTIMIZE__) && !defined(SENTRAVALE_SANITIZED)
// The BMI2/ADX multiplication and squaring written into each caller, so that the point
// formulas keep their values in registers the compiler chooses: no call, no saved
// registers. Same steps as the out-of-line routines (ecc_p256_x86.cpp). Builds without
// optimisation or with sanitizers (fewer free registers) call those routines instead.
#define ECC_INLINE_ADX 1

// 0xffffffff00000001, p's top word and the reduction factor, as a memory operand.
alignas(8) constexpr u64 kPTop = 0xffffffff00000001ULL;

// Four reduction rounds of the low half (r0..r3) into (t, r0, r1, r2), added to the high
// half (r4..r7) with the carry in r3, then one conditional subtraction of p. Result in
// r4..r7. Shared text of the two routines below.
#define ECC_MONT_REDUCE_ASM                                        \
  "  mov %[r0], %%rdx\n"                                           \
  "  mulx %[ptop], %%rax, %[t]\n"                                  \
  "  mov %[r0], %%rdx\n"                                           \
  "  shl $32, %%rdx\n"                                             \
  "  shr $32, %[r0]\n"                                             \
  "  add %%rdx, %[r1]\n"                                           \
  "  adc %[r0], %[r2]\n"                                           \
  "  adc %%rax, %[r3]\n"                                           \
  "  adc $0, %[t]\n"                                               \
  "  mov %[r1], %%rdx\n"                                           \
  "  mulx %[ptop], %%rax, %[r0]\n"                                 \
  "  mov %[r1], %%rdx\n"                                           \
  "  shl $32, %%rdx\n"                                             \
  "  shr $32, %[r1]\n"                                             \
  "  add %%rdx, %[r2]\n"                                           \
  "  adc %[r1], %[r3]\n"                                           \
  "  adc %%rax, %[t]\n"                                            \
  "  adc $0, %[r0]\n"                                              \
  "  mov %[r2], %%rdx\n"                                           \
  "  mulx %[ptop], %%rax, %[r1]\n"                                 \
  "  mov %[r2], %%rdx\n"                                           \
  "  shl $32, %%rdx\n"                                             \
  "  shr $32, %[r2]\n"                                             \
  "  add %%rdx, %[r3]\n"                                           \
  "  adc %[r2], %[t]\n"                                            \
  "  adc %%rax, %[r0]\n"                                           \
  "  adc $0, %[r1]\n"                                              \
  "  mov %[r3], %%rdx\n"                                           \
  "  mulx %[ptop], %%rax, %[r2]\n"                                 \
  "  mov %[r3], %%rdx\n"                                           \
  "  shl $32, %%rdx\n"                                             \
  "  shr $32, %[r3]\n"                                             \
  "  add %%rdx, %[t]\n"                                            \
  "  adc %[r3], %[r0]\n"                                           \
  "  adc %%rax, %[r1]\n"                                           \
  "  adc $0, %[r2]\n"                                              \
  "  xor %k[r3], %k[r3]\n"                                         \
  "  add %[t], %[r4]\n"                                            \
  "  adc %[r0], %[r5]\n"                                           \
  "  adc %[r1], %[r6]\n"                                           \
  "  adc %[r2], %[r7]\n"                                           \
  "  adc $0, %[r3]\n"                                              \
  "  mov %[r4], %%rax\n"                                           \
  "  mov %[r5], %%rdx\n"                                           \
  "  mov %[r6], %[t]\n"                                            \
  "  mov %[r7], %[r0]\n"                                           \
  "  mov $0xffffffff, %k[r1]\n"                                    \
  "  sub $-1, %%rax\n"                                             \
  "  sbb %[r1], %%rdx\n"                                           \
  "  sbb $0, %[t]\n"                                               \
  "  sbb %[ptop], %[r0]\n"                                         \
  "  sbb $0, %[r3]\n"                                              \
  "  cmovnc %%rax, %[r4]\n"                                        \
  "  cmovnc %%rdx, %[r5]\n"                                        \
  "  cmovnc %[t], %[r6]\n"                                         \
  "  cmovnc %[r0], %[r7]\n"

#define ECC_MONT_OPERANDS                                                                \
  [r0] "=&r"(r0), [r1] "=&r"(r1), [r2] "=&r"(r2), [r3] "=&r"(r3), [r4] "=&r"(r4),         \
      [r5] "=&r"(r5), [r6] "=&r"(r6), [r7] "=&r"(r7), [t] "=&r"(t), "=&a"(ra), "=&d"(rd)

ECC_INLINE Fe FeMulAdx(const Fe& a, const Fe& b) {
  u64 r0, r1, r2, r3, r4, r5, r6, r7, t, ra, rd;
  __asm__(
      // row 0: r0..r4 = a * b0
      "  mov %[b0], %%rdx\n"
      "  mulx %[a0], %[r0], %[r1]\n"
      "  mulx %[a1], %%rax, %[r2]\n"
      "  add %%rax, %[r1]\n"
      "  mulx %[a2], %%rax, %[r3]\n"
      "  adc %%rax, %[r2]\n"
      "  mulx %[a3], %%rax, %[r4]\n"
      "  adc %%rax, %[r3]\n"
      "  adc $0, %[r4]\n"
      // row 1: r1..r5 += a * b1
      "  mov %[b1], %%rdx\n"
      "  xor %%eax, %%eax\n"
      "  mulx %[a0], %%rax, %[t]\n"
      "  adcx %%rax, %[r1]\n"
      "  adox %[t], %[r2]\n"
      "  mulx %[a1], %%rax, %[t]\n"
      "  adcx %%rax, %[r2]\n"
      "  adox %[t], %[r3]\n"
      "  mulx %[a2], %%rax, %[t]\n"
      "  adcx %%rax, %[r3]\n"
      "  adox %[t], %[r4]\n"
      "  mulx %[a3], %%rax, %[r5]\n"
      "  adcx %%rax, %[r4]\n"
      "  mov $0, %%eax\n"
      "  adox %%rax, %[r5]\n"
      "  adcx %%rax, %[r5]\n"
      // row 2: r2..r6 += a * b2
      "  mov %[b2], %%rdx\n"
      "  xor %%eax, %%eax\n"
      "  mulx %[a0], %%rax, %[t]\n"
      "  adcx %%rax, %[r2]\n"
      "  adox %[t], %[r3]\n"
      "  mulx %[a1], %%rax, %[t]\n"
      "  adcx %%rax, %[r3]\n"
      "  adox %[t], %[r4]\n"
      "  mulx %[a2], %%rax, %[t]\n"
      "  adcx %%rax, %[r4]\n"
      "  adox %[t], %[r5]\n"
      "  mulx %[a3], %%rax, %[r6]\n"
      "  adcx %%rax, %[r5]\n"
      "  mov $0, %%eax\n"
      "  adox %%rax, %[r6]\n"
      "  adcx %%rax, %[r6]\n"
      // row 3: r3..r7 += a * b3
      "  mov %[b3], %%rdx\n"
      "  xor %%eax, %%eax\n"
      "  mulx %[a0], %%rax, %[t]\n"
      "  adcx %%rax, %[r3]\n"
      "  adox %[t], %[r4]\n"
      "  mulx %[a1], %%rax, %[t]\n"
      "  adcx %%rax, %[r4]\n"
      "  adox %[t], %[r5]\n"
      "  mulx %[a2], %%rax, %[t]\n"
      "  adcx %%rax, %[r5]\n"
      "  adox %[t], %[r6]\n"
      "  mulx %[a3], %%rax, %[r7]\n"
      "  adcx %%rax, %[r6]\n"
      "  mov $0, %%eax\n"
      "  adox %%rax, %[r7]\n"
      "  adcx %%rax, %[r7]\n" ECC_MONT_REDUCE_ASM
      : ECC_MONT_OPERANDS
      : [a0] "m"(a.v[0]), [a1] "m"(a.v[1]), [a2] "m"(a.v[2]), [a3] "m"(a.v[3]), [b0] "m"(b.v[0]),
        [b1] "m"(b.v[1]), [b2] "m"(b.v[2]), [b3] "m"(b.v[3]), [ptop] "m"(kPTop)
      : "cc");
  (void)ra;
  (void)rd;
  return Fe{{r4, r5, r6, r7}};
}

ECC_INLINE Fe FeSqrAdx(const Fe& a) {
  u64 r0, r1, r2, r3, r4, r5, r6, r7, t, ra, rd;
  __asm__(
      // cross products a_i * a_j (i < j) into r1..r6
      "  mov %[a0], %%rdx\n"
      "  mulx %[a1], %[r1], %[r2]\n"
      "  mulx %[a2], %%rax, %[r3]\n"
      "  add %%rax, %[r2]\n"
      "  mulx %[a3], %%rax, %[r4]\n"
      "  adc %%rax, %[r3]\n"
      "  adc $0, %[r4]\n"
      "  mov %[a1], %%rdx\n"
      "  xor %%eax, %%eax\n"
      "  mulx %[a2], %%rax, %[t]\n"
      "  adcx %%rax, %[r3]\n"
      "  adox %[t], %[r4]\n"
      "  mulx %[a3], %%rax, %[r5]\n"
      "  adcx %%rax, %[r4]\n"
      "  mov $0, %%eax\n"
      "  adox %%rax, %[r5]\n"
      "  adcx %%rax, %[r5]\n"
      "  mov %[a2], %%rdx\n"
      "  mulx %[a3], %%rax, %[r6]\n"
      "  add %%rax, %[r5]\n"
      "  adc $0, %[r6]\n"
      // doubled
      "  xor %k[r7], %k[r7]\n"
      "  add %[r1], %[r1]\n"
      "  adc %[r2], %[r2]\n"
      "  adc %[r3], %[r3]\n"
      "  adc %[r4], %[r4]\n"
      "  adc %[r5], %[r5]\n"
      "  adc %[r6], %[r6]\n"
      "  adc %[r7], %[r7]\n"
      // plus the squares a_i^2
      "  mov %[a0], %%rdx\n"
      "  mulx %%rdx, %[r0], %%rax\n"
      "  add %%rax, %[r1]\n"
      "  mov %[a1], %%rdx\n"
      "  mulx %%rdx, %%rax, %[t]\n"
      "  adc %%rax, %[r2]\n"
      "  adc %[t], %[r3]\n"
      "  mov %[a2], %%rdx\n"
      "  mulx %%rdx, %%rax, %[t]\n"
      "  adc %%rax, %[r4]\n"
      "  adc %[t], %[r5]\n"
      "  mov %[a3], %%rdx\n"
      "  mulx %%rdx, %%rax, %[t]\n"
      "  adc %%rax, %[r6]\n"
      "  adc %[t], %[r7]\n" ECC_MONT_REDUCE_ASM
      : ECC_MONT_OPERANDS
      : [a0] "m"(a.v[0]), [a1] "m"(a.v[1]), [a2] "m"(a.v[2]), [a3] "m"(a.v[3]), [ptop] "m"(kPTop)
      : "cc");
  (void)ra;
  (void)rd;
  return Fe{{r4, r5, r6, r7}};
}
#undef ECC_MONT_OPERANDS
#undef ECC_MONT_REDUCE_ASM
#endif

ECC_INLINE Fe FeMul(const Fe& a, const Fe& b) {
#if defined(ECC_INLINE_ADX)
  if (g_adx.load(std::memory_order_relaxed)) return FeMulAdx(a, b);
#elif ECC_HAVE_ADX
  if (g_adx.load(std::memory_order_relaxed)) {
    Fe r;
    sentravale_p256_mul_mont_adx(r.v, a.v, b.v);
    return r;
  }
#endif
  return FeMulPortable(a, b);
}

ECC_INLINE Fe FeSqr(const Fe& a) {
#if defined(ECC_INLINE_ADX)
  if (g_adx.load(std::memory_order_relaxed)) return FeSqrAdx(a);
#elif ECC_HAVE_ADX
  if (g_adx.load(std::memory_order_relaxed)) {
    Fe r;
    sentravale_p256_sqr_mont_adx(r.v, a.v);
    return r;
  }
#endif
  return FeSqrPortable(a);
}

ECC_INLINE Fe FeAdd(const Fe& a, const Fe& b) {
  Fe r;
  u64 c = Add4(r, a, b);
  return ReduceOnce(r, c, kP);
}

ECC_INLINE Fe FeSub(const Fe& a, const Fe& b) {
  Fe r, t;
  u64 borrow = Sub4(r, a, b);
  Add4(t, r, kP);
  Select(r, t, 0 - borrow);
  return r;
}

ECC_INLINE Fe FeNeg(const Fe& a) { return FeSub(Fe{{0, 0, 0, 0}}, a); }

// a/2 mod p: add p when a is odd (the carry becomes bit 256), then shift right.
ECC_INLINE Fe FeHalf(const Fe& a) {
  Fe m = kP, r;
  u64 odd = 0 - (a.v[0] & 1);
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) m.v[i] &= odd;
  u64 c = Add4(r, a, m);
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) r.v[i] = (r.v[i] >> 1) | (r.v[i + 1] << 63);
  r.v[3] = (r.v[3] >> 1) | (c << 63);
  return r;
}

inline Fe FeToMont(const Fe& a) { return FeMul(a, kR2P); }
inline Fe FeFromMont(const Fe& a) {
  u64 t[8] = {a.v[0], a.v[1], a.v[2], a.v[3], 0, 0, 0, 0};
  return MontReduceP(t);
}

// a^e with a public exponent, 4-bit fixed windows: the sequence of operations depends
// only on e.
template <Fe (*Mul)(const Fe&, const Fe&), Fe (*Sqr)(const Fe&)>
Fe PowPublic(const Fe& a, const Fe& e, const Fe& one) {
  Fe table[16];
  table[0] = one;
  table[1] = a;
  for (int i = 2; i < 16; ++i) table[i] = Mul(table[i - 1], a);
  Fe r = one;
  bool started = false;
  for (int i = 63; i >= 0; --i) {
    unsigned nib = static_cast<unsigned>(e.v[i / 16] >> (4 * (i % 16))) & 15;
    if (started) {
      r = Sqr(r);
      r = Sqr(r);
      r = Sqr(r);
      r = Sqr(r);
    }
    if (nib != 0) {
      r = started ? Mul(r, table[nib]) : table[nib];
      started = true;
    }
  }
  SecureWipe(table, sizeof table);
  return r;
}

inline Fe FeInv(const Fe& a) { return PowPublic<FeMul, FeSqr>(a, kPMinus2, kOneP); }

// ---------------------------------------------------------------------------------------
// Scalar arithmetic modulo n (Montgomery form where noted)

// n's words and -n^-1 mod 2^64, as the generic multiplication reads them.
alignas(64) constexpr uint64_t kNMont[5] = {kN.v[0], kN.v[1], kN.v[2], kN.v[3], kN0};

Fe ScMontMul(const Fe& a, const Fe& b) {
#if ECC_HAVE_ADX
  if (g_adx.load(std::memory_order_relaxed)) {
    Fe r;
    sentravale_p256_mont_mul_generic_adx(r.v, a.v, b.v, kNMont);
    return r;
  }
#endif
  u64 t[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    u64 c = 0;
    for (int j = 0; j < 4; ++j) {
      u128 s = static_cast<u128>(a.v[j]) * b.v[i] + t[j] + c;
      t[j] = static_cast<u64>(s);
      c = static_cast<u64>(s >> 64);
    }
    u128 s = static_cast<u128>(t[4]) + c;
    t[4] = static_cast<u64>(s);
    t[5] = static_cast<u64>(s >> 64);
    u64 m = t[0] * kN0;
    s = static_cast<u128>(m) * kN.v[0] + t[0];
    c = static_cast<u64>(s >> 64);
    for (int j = 1; j < 4; ++j) {
      s = static_cast<u128>(m) * kN.v[j] + t[j] + c;
      t[j - 1] = static_cast<u64>(s);
      c = static_cast<u64>(s >> 64);
    }
    s = static_cast<u128>(t[4]) + c;
    t[3] = static_cast<u64>(s);
    t[4] = t[5] + static_cast<u64>(s >> 64);
  }
  Fe r = {{t[0], t[1], t[2], t[3]}};
  return ReduceOnce(r, t[4], kN);
}

Fe ScMontSqr(const Fe& a) { return ScMontMul(a, a); }

inline Fe ScToMont(const Fe& a) { return ScMontMul(a, kR2N); }
inline Fe ScFromMont(const Fe& a) { return ScMontMul(a, Fe{{1, 0, 0, 0}}); }

// Plain a*b mod n for reduced a, b.
inline Fe ScMul(const Fe& a, const Fe& b) { return ScMontMul(ScToMont(a), b); }

inline Fe ScAdd(const Fe& a, const Fe& b) {
  Fe r;
  u64 c = Add4(r, a, b);
  return ReduceOnce(r, c, kN);
}

// Plain a^-1 mod n (0 for 0), constant time.
inline Fe ScInv(const Fe& a) {
  Fe am = ScToMont(a);
  Fe im = PowPublic<ScMontMul, ScMontSqr>(am, kNMinus2, kOneN);
  Fe r = ScFromMont(im);
  SecureWipe(&am, sizeof am);
  SecureWipe(&im, sizeof im);
  return r;
}

// ---------------------------------------------------------------------------------------
// Point formulas (Montgomery form, a = -3)

// X*Z^2, Y*Z^3.
inline void ecc_rescale_z(Fe& x, Fe& y, const Fe& z) {
  Fe t = FeSqr(z);
  x = FeMul(x, t);
  t = FeMul(t, z);
  y = FeMul(y, t);
}

// Jacobian doubling with the slope halved, so that Z' = Y*Z:
// M = 3(X + Z^2)(X - Z^2)/2, A = X*Y^2, X' = M^2 - 2A, Y' = M(A - X') - Y^4.
inline void ecc_point_double(Fe& x, Fe& y, Fe& z) {
  Fe t = FeSqr(z);
  Fe t4 = FeSqr(y);
  z = FeMul(y, z);
  Fe a = FeMul(x, t4);
  Fe y4 = FeSqr(t4);
  Fe m = FeMul(FeAdd(x, t), FeSub(x, t));
  m = FeAdd(FeAdd(m, m), m);
  m = FeHalf(m);
  x = FeSub(FeSub(FeSqr(m), a), a);
  y = FeSub(FeMul(m, FeSub(a, x)), y4);
}

// Co-Z addition of two points sharing one Z: Q becomes P + Q and P becomes P at the new
// common Z, which is Z * (X2 - X1).
inline void ecc_cz_add(Fe& x1, Fe& y1, Fe& x2, Fe& y2) {
  Fe d = FeSub(x2, x1);
  Fe t = FeSqr(d);
  Fe b = FeMul(x1, t);
  Fe c = FeMul(x2, t);
  Fe dy = FeSub(y2, y1);
  Fe x3 = FeSub(FeSub(FeSqr(dy), b), c);
  Fe e = FeMul(y1, FeSub(c, b));
  y2 = FeSub(FeMul(dy, FeSub(b, x3)), e);
  x2 = x3;
  x1 = b;
  y1 = e;
}

// Co-Z conjugate addition: Q becomes P + Q and P becomes P - Q, both at the new Z.
inline void ecc_cz_add_conj(Fe& x1, Fe& y1, Fe& x2, Fe& y2) {
  Fe t = FeSqr(FeSub(x2, x1));
  Fe b = FeMul(x1, t);
  Fe c = FeMul(x2, t);
  Fe e = FeMul(y1, FeSub(c, b));
  Fe bc = FeAdd(b, c);
  Fe dy = FeSub(y2, y1);
  Fe sy = FeAdd(y1, y2);
  Fe x3 = FeSub(FeSqr(dy), bc);
  Fe y3 = FeSub(FeMul(dy, FeSub(b, x3)), e);
  Fe x3c = FeSub(FeSqr(sy), bc);
  Fe y3c = FeSub(FeMul(sy, FeSub(x3c, b)), e);
  x2 = x3;
  y2 = y3;
  x1 = x3c;
  y1 = y3c;
}

// Jacobian + affine, no special cases: valid only when A and B are finite and
// A != +-B (the callers prove it or select the result away).
inline Jacobian AddMixedUnchecked(const Jacobian& a, const Affine& b) {
  Fe z1z1 = FeSqr(a.z);
  Fe u2 = FeMul(b.x, z1z1);
  Fe s2 = FeMul(b.y, FeMul(a.z, z1z1));
  Fe h = FeSub(u2, a.x);
  Fe r = FeSub(s2, a.y);
  Fe hh = FeSqr(h);
  Fe hhh = FeMul(h, hh);
  Fe v = FeMul(a.x, hh);
  Jacobian o;
  o.x = FeSub(FeSub(FeSqr(r), hhh), FeAdd(v, v));
  o.y = FeSub(FeMul(r, FeSub(v, o.x)), FeMul(a.y, hhh));
  o.z = FeMul(a.z, h);
  return o;
}

// Affine from Jacobian (plain form out); Z must be non-zero.
inline Affine ToAffinePlain(const Jacobian& p) {
  Fe zi = FeInv(p.z);
  Fe zi2 = FeSqr(zi);
  Affine r;
  r.x = FeFromMont(FeMul(p.x, zi2));
  r.y = FeFromMont(FeMul(p.y, FeMul(zi2, zi)));
  return r;
}

// ---------------------------------------------------------------------------------------
// Public (variable-time) point arithmetic: verification, table building.

struct JacobianPublic {
  Jacobian p;
  bool infinity = true;
};

void AddMixedPublic(JacobianPublic& a, const Affine& b) {
  if (a.infinity) {
    a.p = Jacobian{b.x, b.y, kOneP};
    a.infinity = false;
    return;
  }
  Fe z1z1 = FeSqr(a.p.z);
  Fe u2 = FeMul(b.x, z1z1);
  Fe s2 = FeMul(b.y, FeMul(a.p.z, z1z1));
  Fe h = FeSub(u2, a.p.x);
  Fe r = FeSub(s2, a.p.y);
  if (IsZeroPublic(h)) {
    if (IsZeroPublic(r)) {
      ecc_point_double(a.p.x, a.p.y, a.p.z);
    } else {
      a.infinity = true;
    }
    return;
  }
  a.p = AddMixedUnchecked(a.p, b);
}

void DoublePublic(JacobianPublic& a) {
  if (!a.infinity) ecc_point_double(a.p.x, a.p.y, a.p.z);  // no point of order 2
}

// a += b, both Jacobian (public data).
void AddJacobianPublic(JacobianPublic& a, const JacobianPublic& b) {
  if (b.infinity) return;
  if (a.infinity) {
    a = b;
    return;
  }
  Fe z1z1 = FeSqr(a.p.z), z2z2 = FeSqr(b.p.z);
  Fe u1 = FeMul(a.p.x, z2z2), u2 = FeMul(b.p.x, z1z1);
  Fe s1 = FeMul(a.p.y, FeMul(b.p.z, z2z2)), s2 = FeMul(b.p.y, FeMul(a.p.z, z1z1));
  Fe h = FeSub(u2, u1), r = FeSub(s2, s1);
  if (IsZeroPublic(h)) {
    if (IsZeroPublic(r)) {
      ecc_point_double(a.p.x, a.p.y, a.p.z);
    } else {
      a.infinity = true;
    }
    return;
  }
  Fe hh = FeSqr(h);
  Fe hhh = FeMul(h, hh);
  Fe v = FeMul(u1, hh);
  a.p.x = FeSub(FeSub(FeSqr(r), hhh), FeAdd(v, v));
  a.p.y = FeSub(FeMul(r, FeSub(v, a.p.x)), FeMul(s1, hhh));
  a.p.z = FeMul(FeMul(a.p.z, b.p.z), h);
}

// Affine (Montgomery form) of many finite Jacobian points with one inversion.
void BatchToAffine(const Jacobian* in, Affine* out, int count) {
  Fe acc[64];
  Fe run = kOneP;
  for (int i = 0; i < count; ++i) {
    acc[i] = run;
    run = FeMul(run, in[i].z);
  }
  Fe inv = FeInv(run);
  for (int i = count - 1; i >= 0; --i) {
    Fe zi = FeMul(inv, acc[i]);
    inv = FeMul(inv, in[i].z);
    Fe zi2 = FeSqr(zi);
    out[i].x = FeMul(in[i].x, zi2);
    out[i].y = FeMul(in[i].y, FeMul(zi2, zi));
  }
}

Affine ToAffineMont(const Jacobian& p) {
  Affine r;
  BatchToAffine(&p, &r, 1);
  return r;
}

// ---------------------------------------------------------------------------------------
// Fixed-base multiplication: a table of G in 43 windows of 6 bits, signed digits.
// Window i holds j * 2^(6i) * G for j = 1..32 (affine, Montgomery form).

constexpr int kCombBits = 6;
constexpr int kCombWindows = 43;  // 43 * 6 = 258 >= 256 bits + the final carry
constexpr int kCombEntries = 32;

struct CombTable {
  Affine p[kCombWindows][kCombEntries];
};

const CombTable& GTable() {
  static CombTable* table = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    auto* t = new CombTable;
    Affine base{FeToMont(kGx), FeToMont(kGy)};
    for (int i = 0; i < kCombWindows; ++i) {
      Jacobian pts[kCombEntries];
      pts[0] = Jacobian{base.x, base.y, kOneP};
      pts[1] = pts[0];
      ecc_point_double(pts[1].x, pts[1].y, pts[1].z);
      for (int j = 2; j < kCombEntries; ++j) pts[j] = AddMixedUnchecked(pts[j - 1], base);
      BatchToAffine(pts, t->p[i], kCombEntries);
      // next base: 2^6 * base = 2 * (32 * base)
      Jacobian nb = pts[kCombEntries - 1];
      ecc_point_double(nb.x, nb.y, nb.z);
      base = ToAffineMont(nb);
    }
    table = t;
  });
  return *table;
}

// Signed digits of k (< n) in radix 2^6: k = sum d_i 2^(6i), |d_i| <= 32. Each digit is
// given as its absolute value and a negation flag; no branch on k.
void RecodeSigned(const Fe& k, uint8_t abs[kCombWindows], uint8_t neg[kCombWindows]) {
  u64 carry = 0;
  for (int i = 0; i < kCombWindows; ++i) {
    int pos = i * kCombBits;
    int word = pos >> 6, off = pos & 63;
    u64 bits = 0;
    if (word < 4) {
      bits = k.v[word] >> off;
      if (off > 64 - kCombBits && word < 3) bits |= k.v[word + 1] << (64 - off);
    }
    u64 v = (bits & 63) + carry;          // 0..64
    u64 c = (v + 31) >> 6;                // v > 32
    u64 a = v ^ ((v ^ (64 - v)) & (0 - c));
    abs[i] = static_cast<uint8_t>(a);
    neg[i] = static_cast<uint8_t>(c);
    carry = c;
  }
}

// k*G for 1 <= k < n (callers guarantee it); result affine, plain form.
// Partial sums never meet the added multiple (their sizes keep them apart), so only the
// empty accumulator and zero digits need care, both handled by selection.
Affine BaseMulCt(const Fe& k) {
  const CombTable& table = GTable();
  uint8_t abs[kCombWindows], neg[kCombWindows];
  RecodeSigned(k, abs, neg);
  Jacobian acc{{{0, 0, 0, 0}}, {{0, 0, 0, 0}}, kOneP};
  u64 empty = ~u64{0};
  for (int i = 0; i < kCombWindows; ++i) {
    Affine pt{{{0, 0, 0, 0}}, {{0, 0, 0, 0}}};
    u64 digit = abs[i];
    for (int j = 0; j < kCombEntries; ++j) {
      u64 hit = ~MaskNonZero(digit ^ static_cast<u64>(j + 1));
      for (int w = 0; w < 4; ++w) {
        pt.x.v[w] |= hit & table.p[i][j].x.v[w];
        pt.y.v[w] |= hit & table.p[i][j].y.v[w];
      }
    }
    Select(pt.y, FeNeg(pt.y), 0 - static_cast<u64>(neg[i]));
    Jacobian sum = AddMixedUnchecked(acc, pt);
    u64 nonzero = MaskNonZero(digit);
    u64 take_sum = nonzero & ~empty;
    u64 take_pt = nonzero & empty;
    Select(acc.x, sum.x, take_sum);
    Select(acc.y, sum.y, take_sum);
    Select(acc.z, sum.z, take_sum);
    Select(acc.x, pt.x, take_pt);
    Select(acc.y, pt.y, take_pt);
    Select(acc.z, kOneP, take_pt);
    empty &= ~nonzero;
  }
  Affine r = ToAffinePlain(acc);
  SecureWipe(abs, sizeof abs);
  SecureWipe(neg, sizeof neg);
  SecureWipe(&acc, sizeof acc);
  return r;
}

// ---------------------------------------------------------------------------------------
// Variable-base multiplication: Montgomery ladder in co-Z coordinates. ECDH uses the
// signed-window form below, which needs fewer field operations; the ladder gives the
// same results and is kept as the second, independently built form that the tests hold
// against the first and against OpenSSL.

// k*P for P affine (Montgomery form, finite, X != 0), 1 <= k < n, blinding z0 != 0
// (Montgomery form). Result affine, plain form.
//
// k is run as k' = k + n or k + 2n, whichever has bit 256 set, so the ladder always runs
// 256 steps. The co-Z formulas fail only where a ladder point meets the point at
// infinity or its partner's negative; with that k' this happens for k = 1, n - 2 and
// n - 1 alone, whose results (P, -2P, -P) are selected in instead.
Affine LadderCt(const Affine& p, const Fe& k, const Fe& z0) {
  Fe k1, k2;
  u64 c1 = Add4(k1, k, kN);
  Add4(k2, k1, kN);
  Select(k1, k2, 0 - (c1 ^ 1));  // bit 256 of k' is 1 either way

  // R1 = 2P, R0 = P at one Z.
  Fe z = z0;
  Fe x1 = p.x, y1 = p.y;
  ecc_rescale_z(x1, y1, z);
  ecc_point_double(x1, y1, z);
  Fe x0 = p.x, y0 = p.y;
  ecc_rescale_z(x0, y0, z);
  const Fe dbl_x = x1, dbl_y = y1, dbl_z = z;

  // Slots: (x0, y0) holds R_b, (x1, y1) holds R_(1-b) for the current bit b;
  // 'swapped' tells whether slot 0 holds R1.
  u64 swapped = 0;
  for (int i = 255; i >= 1; --i) {
    u64 b = (k1.v[i >> 6] >> (i & 63)) & 1;
    u64 m = 0 - (b ^ swapped);
    Swap(x0, x1, m);
    Swap(y0, y1, m);
    swapped = b;
    ecc_cz_add_conj(x0, y0, x1, y1);
    ecc_cz_add(x1, y1, x0, y0);
  }
  u64 b = k1.v[0] & 1;
  u64 m = 0 - (b ^ swapped);
  Swap(x0, x1, m);
  Swap(y0, y1, m);
  swapped = b;
  ecc_cz_add_conj(x0, y0, x1, y1);

  // Slot 0 now holds +-P at the current Z (sign by b); the final Z will be that Z times
  // (X_slot0 - X_slot1), which the known affine P lets us undo with one inversion.
  Fe dx = FeSub(x0, x1);
  Select(dx, FeNeg(dx), 0 - (b ^ 1));  // X of R1 - X of R0
  Fe f = FeMul(FeMul(dx, y0), p.x);

  u64 is_one = MaskEqual(k, Fe{{1, 0, 0, 0}});
  u64 is_nm1 = MaskEqual(k, Fe{{kN.v[0] - 1, kN.v[1], kN.v[2], kN.v[3]}});
  u64 is_nm2 = MaskEqual(k, Fe{{kN.v[0] - 2, kN.v[1], kN.v[2], kN.v[3]}});
  u64 special = is_one | is_nm1 | is_nm2;
  Select(f, kOneP, special);
  // One inversion for both f and the Z of 2P.
  Fe inv = FeInv(FeMul(f, dbl_z));
  Fe f_inv = FeMul(inv, dbl_z);
  Fe dbl_zinv = FeMul(inv, f);

  f = FeMul(FeMul(f_inv, p.y), x0);
  ecc_cz_add(x1, y1, x0, y0);
  // R0 is slot 0 when b = 0, else slot 1.
  Swap(x0, x1, 0 - swapped);
  Swap(y0, y1, 0 - swapped);
  ecc_rescale_z(x0, y0, f);

  Fe zi2 = FeSqr(dbl_zinv);
  Fe two_x = FeMul(dbl_x, zi2);
  Fe two_y = FeMul(dbl_y, FeMul(zi2, dbl_zinv));
  Select(x0, p.x, is_one);
  Select(y0, p.y, is_one);
  Select(x0, p.x, is_nm1);
  Select(y0, FeNeg(p.y), is_nm1);
  Select(x0, two_x, is_nm2);
  Select(y0, FeNeg(two_y), is_nm2);

  Affine r{FeFromMont(x0), FeFromMont(y0)};
  SecureWipe(&k1, sizeof k1);
  SecureWipe(&k2, sizeof k2);
  SecureWipe(&x1, sizeof x1);
  SecureWipe(&y1, sizeof y1);
  SecureWipe(&x0, sizeof x0);
  SecureWipe(&y0, sizeof y0);
  return r;
}

// Jacobian + Jacobian, no special cases (a, b finite, a != +-b).
ECC_INLINE Jacobian AddJacobianUnchecked(const Jacobian& a, const Jacobian& b) {
  Fe z1z1 = FeSqr(a.z), z2z2 = FeSqr(b.z);
  Fe u1 = FeMul(a.x, z2z2), u2 = FeMul(b.x, z1z1);
  Fe s1 = FeMul(a.y, FeMul(b.z, z2z2)), s2 = FeMul(b.y, FeMul(a.z, z1z1));
  Fe h = FeSub(u2, u1), r = FeSub(s2, s1);
  Fe hh = FeSqr(h);
  Fe hhh = FeMul(h, hh);
  Fe v = FeMul(u1, hh);
  Jacobian o;
  o.x = FeSub(FeSub(FeSqr(r), hhh), FeAdd(v, v));
  o.y = FeSub(FeMul(r, FeSub(v, o.x)), FeMul(s1, hhh));
  o.z = FeMul(FeMul(a.z, b.z), h);
  return o;
}

// k*P for P affine (Montgomery form, on the curve), 1 <= k < n, blinding z0 != 0
// (Montgomery form); result affine, plain form. Signed 5-bit windows over the table
// P..16P (built from P at the random Z), 51 x 5 doublings and 52 additions whatever k.
// The accumulator is (32m)P when d*P is added, with m the digits above; (32m)P = +-dP
// only for m = d = 0 (k < n, n = 17 mod 32), so only the empty accumulator and zero
// digits need care, both handled by selection.
constexpr int kWinBits = 5;
constexpr int kWinCount = 52;  // 52 * 5 = 260 >= 256 bits + the final carry
constexpr int kWinEntries = 16;

Affine WindowMulCt(const Affine& p, const Fe& k, const Fe& z0) {
  Jacobian table[kWinEntries];
  table[0].x = p.x;
  table[0].y = p.y;
  ecc_rescale_z(table[0].x, table[0].y, z0);
  table[0].z = z0;
  table[1] = table[0];
  ecc_point_double(table[1].x, table[1].y, table[1].z);
  for (int j = 2; j < kWinEntries; ++j) table[j] = AddJacobianUnchecked(table[j - 1], table[0]);

  uint8_t abs[kWinCount], neg[kWinCount];
  u64 carry = 0;
  for (int i = 0; i < kWinCount; ++i) {
    int pos = i * kWinBits;
    int word = pos >> 6, off = pos & 63;
    u64 bits = 0;
    if (word < 4) {
      bits = k.v[word] >> off;
      if (off > 64 - kWinBits && word < 3) bits |= k.v[word + 1] << (64 - off);
    }
    u64 v = (bits & 31) + carry;  // 0..32
    u64 c = (v + 15) >> 5;        // v > 16
    abs[i] = static_cast<uint8_t>(v ^ ((v ^ (32 - v)) & (0 - c)));
    neg[i] = static_cast<uint8_t>(c);
    carry = c;
  }

  Jacobian acc = table[0];
  u64 empty = ~u64{0};
  for (int i = kWinCount - 1; i >= 0; --i) {
    if (i != kWinCount - 1) {
      for (int d = 0; d < kWinBits; ++d) ecc_point_double(acc.x, acc.y, acc.z);
    }
    Jacobian pt{{{0, 0, 0, 0}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}};
    u64 digit = abs[i];
    for (int j = 0; j < kWinEntries; ++j) {
      u64 hit = ~MaskNonZero(digit ^ static_cast<u64>(j + 1));
      Select(pt.x, table[j].x, hit);
      Select(pt.y, table[j].y, hit);
      Select(pt.z, table[j].z, hit);
    }
    Select(pt.y, FeNeg(pt.y), 0 - static_cast<u64>(neg[i]));
    Jacobian sum = AddJacobianUnchecked(acc, pt);
    u64 nonzero = MaskNonZero(digit);
    u64 take_sum = nonzero & ~empty;
    u64 take_pt = nonzero & empty;
    Select(acc.x, sum.x, take_sum);
    Select(acc.y, sum.y, take_sum);
    Select(acc.z, sum.z, take_sum);
    Select(acc.x, pt.x, take_pt);
    Select(acc.y, pt.y, take_pt);
    Select(acc.z, pt.z, take_pt);
    empty &= ~nonzero;
  }
  Affine r = ToAffinePlain(acc);
  SecureWipe(abs, sizeof abs);
  SecureWipe(neg, sizeof neg);
  SecureWipe(&acc, sizeof acc);
  SecureWipe(table, sizeof table);
  return r;
}

// u1*G + u2*Q by one double-and-add pass with the table G, Q, G + Q (public scalars).
// Answers false for the point at infinity.
bool ShamirPublic(const Fe& u1, const Affine& q, const Fe& u2, Affine& out_mont) {
  Affine g{FeToMont(kGx), FeToMont(kGy)};
  Affine entries[4];
  bool present[4] = {false, true, true, false};
  entries[1] = g;
  entries[2] = q;
  JacobianPublic gq;
  AddMixedPublic(gq, g);
  AddMixedPublic(gq, q);
  if (!gq.infinity) {
    entries[3] = ToAffineMont(gq.p);
    present[3] = true;
  }
  JacobianPublic r;
  for (int i = 255; i >= 0; --i) {
    DoublePublic(r);
    unsigned idx = static_cast<unsigned>((u1.v[i >> 6] >> (i & 63)) & 1) |
                   (static_cast<unsigned>((u2.v[i >> 6] >> (i & 63)) & 1) << 1);
    if (idx == 3 && !present[3]) continue;  // G + Q is the point at infinity
    if (idx != 0) AddMixedPublic(r, entries[idx]);
  }
  if (r.infinity) return false;
  out_mont = ToAffineMont(r.p);
  return true;
}

// u1*G + u2*Q for public scalars (< n), in Jacobian form: u2*Q by a width-5 NAF over the
// odd multiples Q, 3Q, ..., 15Q, then u1*G added window by window from the table of G.
JacobianPublic VerifyMulPublic(const Fe& u1, const Affine& q, const Fe& u2) {
  // Width-5 NAF of u2: digits odd in -15..15, at least four zeros after each non-zero.
  int8_t naf[258] = {};
  u64 k[5] = {u2.v[0], u2.v[1], u2.v[2], u2.v[3], 0};
  int len = 0;
  while ((k[0] | k[1] | k[2] | k[3] | k[4]) != 0) {
    int d = 0;
    if (k[0] & 1) {
      d = static_cast<int>(k[0] & 31);
      if (d >= 16) d -= 32;
      // k -= d
      if (d > 0) {
        k[0] -= static_cast<u64>(d);  // no borrow: the low bits were d
      } else {
        unsigned char c = 0;
        k[0] = AddC(k[0], static_cast<u64>(-d), c);
        for (int i = 1; i < 5; ++i) k[i] = AddC(k[i], 0, c);
      }
    }
    naf[len++] = static_cast<int8_t>(d);
    for (int i = 0; i < 4; ++i) k[i] = (k[i] >> 1) | (k[i + 1] << 63);
    k[4] >>= 1;
  }
  JacobianPublic odd[8];
  odd[0].p = Jacobian{q.x, q.y, kOneP};
  odd[0].infinity = false;
  JacobianPublic q2 = odd[0];
  DoublePublic(q2);
  for (int i = 1; i < 8; ++i) {
    odd[i] = odd[i - 1];
    AddJacobianPublic(odd[i], q2);
  }
  JacobianPublic r;
  for (int i = len - 1; i >= 0; --i) {
    DoublePublic(r);
    int d = naf[i];
    if (d > 0) {
      AddJacobianPublic(r, odd[(d - 1) / 2]);
    } else if (d < 0) {
      JacobianPublic neg = odd[(-d - 1) / 2];
      neg.p.y = FeNeg(neg.p.y);
      AddJacobianPublic(r, neg);
    }
  }
  const CombTable& table = GTable();
  uint8_t abs[kCombWindows], neg[kCombWindows];
  RecodeSigned(u1, abs, neg);
  for (int i = 0; i < kCombWindows; ++i) {
    if (abs[i] == 0) continue;
    Affine pt = table.p[i][abs[i] - 1];
    if (neg[i]) pt.y = FeNeg(pt.y);
    AddMixedPublic(r, pt);
  }
  return r;
}

// Curve check and square root of a compressed key (public data).
bool DecompressMont(const uint8_t* key, Affine& out) {
  if (key[0] != 2 && key[0] != 3) return false;
  Fe x = ecc_bytes_to_words(key + 1);
  if (!LessPublic(x, kP)) return false;
  Fe xm = FeToMont(x);
  Fe three_x = FeAdd(FeAdd(xm, xm), xm);
  Fe w = FeAdd(FeSub(FeMul(FeSqr(xm), xm), three_x), kBMont);
  Fe y = PowPublic<FeMul, FeSqr>(w, kSqrtExp, kOneP);
  if (!EqualPublic(FeSqr(y), w)) return false;  // x is not on the curve
  Fe yp = FeFromMont(y);
  if ((yp.v[0] & 1) != (key[0] & 1u)) y = FeNeg(y);
  out.x = xm;
  out.y = y;
  return true;
}

// k*P with P public (Montgomery form, on the curve), k secret with 1 <= k < n.
Affine PointMulCt(const Affine& p, const Fe& k, const Fe& z0) {
  if (!IsZeroPublic(p.x)) return LadderCt(p, k, z0);
  // The ladder's last step divides by P's X. For the two points with X = 0 use
  // H = P/2 (X != 0, since H = +-P would give P = O or 3P = O) and 2k.
  Affine h;
  ShamirPublic(Fe{{0, 0, 0, 0}}, p, kHalfN, h);
  Fe k2 = ScAdd(k, k);
  Affine r = LadderCt(h, k2, z0);
  SecureWipe(&k2, sizeof k2);
  return r;
}

// Draws 32 random bytes as a secret value; false when the source fails.
bool DrawSecret(Fe& out) {
  uint8_t buf[32];
  if (!ECCRandomBytes(buf)) return false;
  ECC_SECRET(buf, sizeof buf);
  out = ecc_bytes_to_words(buf);
  SecureWipe(buf, sizeof buf);
  return true;
}

// 1 <= k < n, decided without a branch; the answer itself is public.
bool InScalarRange(const Fe& k) {
  Fe t;
  u64 below_n = Sub4(t, k, kN);
  u64 ok = below_n & ~MaskIsZero(k) & 1;
  ECC_PUBLIC(&ok, sizeof ok);
  return ok != 0;
}

constexpr int kMaxTries = 16;

// r and s for a valid nonce; false when r or s is 0.
bool SignWithNonce(const Fe& d, const Fe& e, const Fe& k, Fe& r_out, Fe& s_out) {
  Affine rp = BaseMulCt(k);
  Fe r = Reduce(rp.x, kN);
  ECC_PUBLIC(&r, sizeof r);
  if (IsZeroPublic(r)) return false;
  Fe kinv = ScInv(k);
  Fe s = ScAdd(Reduce(e, kN), ScMul(r, d));
  s = ScMul(s, kinv);
  ECC_PUBLIC(&s, sizeof s);
  SecureWipe(&kinv, sizeof kinv);
  SecureWipe(&rp, sizeof rp);
  if (IsZeroPublic(s)) return false;
  r_out = r;
  s_out = s;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Public operations

bool ecc_make_key(TECCPublicKey& PublicKey, TECCPrivateKey& PrivateKey) {
  SelectPaths();
  for (int attempt = 0; attempt < kMaxTries; ++attempt) {
    Fe d;
    if (!DrawSecret(d)) return false;
    if (!InScalarRange(d)) continue;
    Affine q = BaseMulCt(d);
    ecc_words_to_bytes(d, PrivateKey.data());
    PublicKey[0] = static_cast<uint8_t>(2 | (q.y.v[0] & 1));
    ecc_words_to_bytes(q.x, PublicKey.data() + 1);
    SecureWipe(&d, sizeof d);
    return true;
  }
  return false;
}

bool ecdh_shared_secret(const TECCPublicKey& PublicKey, const TECCPrivateKey& PrivateKey,
                        THash256& Secret) {
  SelectPaths();
  Secret.fill(0);
  Affine q;
  if (!DecompressMont(PublicKey.data(), q)) return false;
  // Projective blinding: a random Z, reduced modulo p and never 0.
  Fe z0;
  bool drawn = false;
  for (int attempt = 0; attempt < kMaxTries && !drawn; ++attempt) {
    if (!DrawSecret(z0)) return false;
    z0 = Reduce(z0, kP);
    u64 zero = MaskIsZero(z0) & 1;
    ECC_PUBLIC(&zero, sizeof zero);
    drawn = zero == 0;
  }
  if (!drawn) return false;
  Fe z0m = FeToMont(z0);
  Fe d = Reduce(ecc_bytes_to_words(PrivateKey.data()), kN);
  u64 zero_key = MaskIsZero(d) & 1;
  ECC_PUBLIC(&zero_key, sizeof zero_key);
  bool ok = false;
  if (zero_key == 0) {  // d = 0 (mod n) gives the point at infinity
    Affine s = WindowMulCt(q, d, z0m);
    ecc_words_to_bytes(s.x, Secret.data());
    SecureWipe(&s, sizeof s);
    ok = true;
  }
  SecureWipe(&d, sizeof d);
  SecureWipe(&z0, sizeof z0);
  SecureWipe(&z0m, sizeof z0m);
  return ok;
}

bool ecdsa_sign(const TECCPrivateKey& PrivateKey, const THash256& Hash, TECCSignature& Signature) {
  SelectPaths();
  Fe d = Reduce(ecc_bytes_to_words(PrivateKey.data()), kN);
  Fe e = ecc_bytes_to_words(Hash.data());
  bool ok = false;
  for (int attempt = 0; attempt < kMaxTries && !ok; ++attempt) {
    Fe k;
    if (!DrawSecret(k)) break;
    if (InScalarRange(k)) {
      Fe r, s;
      if (SignWithNonce(d, e, k, r, s)) {
        ecc_words_to_bytes(r, Signature.data());
        ecc_words_to_bytes(s, Signature.data() + 32);
        ok = true;
      }
    }
    SecureWipe(&k, sizeof k);
  }
  SecureWipe(&d, sizeof d);
  return ok;
}

bool ecdsa_verify(const TECCPublicKey& PublicKey, const THash256& Hash,
                  const TECCSignature& Signature) {
  SelectPaths();
  Fe r = ecc_bytes_to_words(Signature.data());
  Fe s = ecc_bytes_to_words(Signature.data() + 32);
  if (IsZeroPublic(r) || IsZeroPublic(s) || !LessPublic(r, kN) || !LessPublic(s, kN)) {
    return false;
  }
  Affine q;
  if (!DecompressMont(PublicKey.data(), q)) return false;
  Fe e = Reduce(ecc_bytes_to_words(Hash.data()), kN);
  Fe w = ScInv(s);
  Fe u1 = ScMul(e, w);
  Fe u2 = ScMul(r, w);
  JacobianPublic sum = VerifyMulPublic(u1, q, u2);
  if (sum.infinity) return false;
  // x(sum) mod n == r, checked without leaving Jacobian form: X == x*Z^2 for x = r, or
  // for x = r + n when that is still below p.
  Fe zz = FeSqr(sum.p.z);
  if (EqualPublic(FeMul(FeToMont(r), zz), sum.p.x)) return true;
  Fe rn;
  if (Add4(rn, r, kN) == 0 && LessPublic(rn, kP)) {
    return EqualPublic(FeMul(FeToMont(rn), zz), sum.p.x);
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Lower layers for tests and benchmarks

namespace p256 {
namespace {

Fe In(const Bytes32& a, const Fe& m) {
  SelectPaths();
 return Reduce(ecc_bytes_to_words(a.data()), m); }

Bytes32 Out(const Fe& a) {
  Bytes32 r;
  ecc_words_to_bytes(a, r.data());
  return r;
}

Bytes32 FieldOp(const Bytes32& a, const Bytes32& b, Fe (*op)(const Fe&, const Fe&)) {
  return Out(FeFromMont(op(FeToMont(In(a, kP)), FeToMont(In(b, kP)))));
}

}  // namespace

Bytes32 FieldMul(const Bytes32& a, const Bytes32& b) { return FieldOp(a, b, FeMul); }
Bytes32 FieldAdd(const Bytes32& a, const Bytes32& b) { return FieldOp(a, b, FeAdd); }
Bytes32 FieldSub(const Bytes32& a, const Bytes32& b) { return FieldOp(a, b, FeSub); }
Bytes32 FieldSqr(const Bytes32& a) { return Out(FeFromMont(FeSqr(FeToMont(In(a, kP))))); }
Bytes32 FieldInv(const Bytes32& a) { return Out(FeFromMont(FeInv(FeToMont(In(a, kP))))); }

Bytes32 ScalarMul(const Bytes32& a, const Bytes32& b) { return Out(ScMul(In(a, kN), In(b, kN))); }
Bytes32 ScalarAdd(const Bytes32& a, const Bytes32& b) { return Out(ScAdd(In(a, kN), In(b, kN))); }
Bytes32 ScalarInv(const Bytes32& a) { return Out(ScInv(In(a, kN))); }

bool ecc_point_decompress(const TECCPublicKey& key, Bytes32& x, Bytes32& y) {
  Affine p;
  if (!DecompressMont(key.data(), p)) return false;
  x = Out(FeFromMont(p.x));
  y = Out(FeFromMont(p.y));
  return true;
}

bool LadderMul(const Bytes32& px, const Bytes32& py, const Bytes32& k, Bytes32& x, Bytes32& y) {
  Fe kk = In(k, kN);
  if (IsZeroPublic(kk)) return false;
  Affine p{FeToMont(In(px, kP)), FeToMont(In(py, kP))};
  Affine r = PointMulCt(p, kk, kOneP);
  x = Out(r.x);
  y = Out(r.y);
  return true;
}

bool WindowMul(const Bytes32& px, const Bytes32& py, const Bytes32& k, Bytes32& x, Bytes32& y) {
  Fe kk = In(k, kN);
  if (IsZeroPublic(kk)) return false;
  Affine p{FeToMont(In(px, kP)), FeToMont(In(py, kP))};
  Affine r = WindowMulCt(p, kk, kOneP);
  x = Out(r.x);
  y = Out(r.y);
  return true;
}

bool BaseMul(const Bytes32& k, Bytes32& x, Bytes32& y) {
  Fe kk = In(k, kN);
  if (IsZeroPublic(kk)) return false;
  Affine r = BaseMulCt(kk);
  x = Out(r.x);
  y = Out(r.y);
  return true;
}

bool ecdsa_sign_with_nonce(const TECCPrivateKey& PrivateKey, const THash256& Hash,
                           const Bytes32& k, TECCSignature& Signature) {
  SelectPaths();
  Fe kk = ecc_bytes_to_words(k.data());
  if (!InScalarRange(kk)) return false;
  Fe d = Reduce(ecc_bytes_to_words(PrivateKey.data()), kN);
  Fe e = ecc_bytes_to_words(Hash.data());
  Fe r, s;
  bool ok = SignWithNonce(d, e, kk, r, s);
  if (ok) {
    ecc_words_to_bytes(r, Signature.data());
    ecc_words_to_bytes(s, Signature.data() + 32);
  }
  SecureWipe(&d, sizeof d);
  SecureWipe(&kk, sizeof kk);
  return ok;
}

}  // namespace p256
}  // namespace engine
