#pragma once
// What the secp256r1 source files share; engine-internal (tests and benchmarks use
// engine/ecc_p256_internal.h, everything else engine/ecc_p256.h).
//
// Values are 256-bit integers in 4 x 64-bit words, least significant first. Field elements
// live in Montgomery form (a*2^256 mod p); the reduction uses the shape of p (its low word
// is 2^64-1, so the Montgomery factor is 1, and its other words are sparse). Scalars modulo
// n are plain unless a name says Mont, and use a generic Montgomery multiplication.
//
// The field arithmetic and the point formulas are defined here, inline: every point
// multiplication runs them thousands of times and keeps its values in registers across
// them. The rest is split by concern, each file declaring its part below:
//   ecc_p256_field.cpp      bytes and words, the portable products, the choice of path
//   ecc_p256_scalar.cpp     arithmetic modulo n
//   ecc_p256_point_mul.cpp  point decoding and the fixed-base, variable-base and
//                           verification multiplications
//   ecc_p256.cpp            key generation, ECDH and ECDSA
//
// Constant time: everything that touches a secret (private key, nonce, blinding value)
// runs a fixed sequence of operations with no secret-dependent branch or memory index.
// Choices are made with masks; inversions use Fermat's little theorem with a public
// exponent. Functions named ...Public work on public data and may branch.
#include <atomic>
#include <cstdint>
#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include "engine/ecc_p256_internal.h"
#include "engine/ecc_p256_x86.h"
#include "engine/secure_wipe.h"

// Straight-line word arithmetic runs faster in general registers than split into vector
// lanes by the optimizer. (Applies to the secp256r1 files, which alone include this.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-vectorize", "no-tree-slp-vectorize")
#endif
#define ECC_INLINE inline __attribute__((always_inline))

namespace engine::p256 {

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

// Big-endian bytes (32 of them) to words and back.
Fe ecc_bytes_to_words(const uint8_t* b);
void ecc_words_to_bytes(const Fe& a, uint8_t* b);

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
// Choice of path (ecc_p256_field.cpp)

// Whether the BMI2/ADX multiplication is used; refreshed by SelectPaths at every entry
// point, so that the portable path can be forced in tests.
extern std::atomic<bool> g_adx;
void SelectPaths();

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

// Builds of the constant-time check that must fail (tests/ct.cmake) plant a branch on a
// secret bit in one portable routine; a volatile store cannot become a conditional move.
#if defined(SENTRAVALE_CT_PLANT_FIELD_PORTABLE) || defined(SENTRAVALE_CT_PLANT_SCALAR_PORTABLE)
inline volatile int g_ctPlantSink = 0;
#define ECC_CT_PLANTED_BRANCH(word) \
  do {                              \
    if ((word) & 1) g_ctPlantSink = 1; \
  } while (0)
#endif

// Portable forms, kept out of line so that the fast path stays compact (ecc_p256_field.cpp).
Fe FeMulPortable(const Fe& a, const Fe& b);
Fe FeSqrPortable(const Fe& a);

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
      "  adcx %%rax, %[r7]\n" ECC_MONT_REDUCE_ASM ECC_CT_PLANT_FIELD_ADX("%[r4]")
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
      "  adc %[t], %[r7]\n" ECC_MONT_REDUCE_ASM ECC_CT_PLANT_FIELD_ADX("%[r4]")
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
// Scalar arithmetic modulo n (ecc_p256_scalar.cpp)

// a*b*2^-256 mod n for a, b < n, and the square.
Fe ScMontMul(const Fe& a, const Fe& b);
Fe ScMontSqr(const Fe& a);
// Plain a to Montgomery form (a*2^256 mod n) and back.
Fe ScToMont(const Fe& a);
Fe ScFromMont(const Fe& a);
// Plain a*b mod n for reduced a, b.
Fe ScMul(const Fe& a, const Fe& b);
Fe ScAdd(const Fe& a, const Fe& b);
// Plain a^-1 mod n (0 for 0), constant time.
Fe ScInv(const Fe& a);
// 1 <= k < n, decided without a branch; the answer itself is public.
bool InScalarRange(const Fe& k);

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
// Point decoding and multiplication (ecc_p256_point_mul.cpp)

// Public (variable-time) point arithmetic: verification, table building.
struct JacobianPublic {
  Jacobian p;
  bool infinity = true;
};

void AddMixedPublic(JacobianPublic& a, const Affine& b);
void DoublePublic(JacobianPublic& a);
// a += b, both Jacobian (public data).
void AddJacobianPublic(JacobianPublic& a, const JacobianPublic& b);
// Affine (Montgomery form) of many finite Jacobian points (count <= 64) with one inversion.
void BatchToAffine(const Jacobian* in, Affine* out, int count);
Affine ToAffineMont(const Jacobian& p);

// Curve check and square root of a compressed key (public data): false unless the prefix
// is 02 or 03, X < p and X is on the curve. Result in Montgomery form.
bool DecompressMont(const uint8_t* key, Affine& out);

// k*G for 1 <= k < n (callers guarantee it), constant time; result affine, plain form.
Affine BaseMulCt(const Fe& k);

// k*P for P affine (Montgomery form, on the curve), 1 <= k < n, blinding z0 != 0
// (Montgomery form), constant time; result affine, plain form.
Affine WindowMulCt(const Affine& p, const Fe& k, const Fe& z0);

// u1*G + u2*Q for public scalars (< n), in Jacobian form.
JacobianPublic VerifyMulPublic(const Fe& u1, const Affine& q, const Fe& u2);

// ---------------------------------------------------------------------------------------
// The test layer's conversions (ecc_p256_field.cpp)

// a read big-endian and reduced modulo m once (after choosing the path, as every entry
// point does); and a written back big-endian.
Fe TestIn(const Bytes32& a, const Fe& m);
Bytes32 TestOut(const Fe& a);

}  // namespace engine::p256
