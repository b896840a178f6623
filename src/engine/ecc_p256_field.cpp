// secp256r1 field arithmetic modulo p: what is not inline in engine/ecc_p256_impl.h,
// and the field part of the test layer.
#include <cstring>

#include "engine/cpu_features.h"
#include "engine/ecc_p256_impl.h"
#include "engine/ecc_p256_internal.h"

namespace engine::p256 {

// Word i comes from bytes 24-8i to 31-8i, most significant byte shifted in first, so the last
// eight bytes become v[0]; for example, b[31] = 0x01 with all other bytes zero gives v = {1, 0, 0,
// 0}.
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
    // Filling from j = 7 down writes the low byte of each word last in its group, so each word's
    // bytes come out big-endian.
    for (int j = 7; j >= 0; --j) {
      q[j] = static_cast<uint8_t>(w);
      w >>= 8;
    }
  }
}

// Starts false, so the portable path runs until SelectPaths has been called.
std::atomic<bool> g_adx{false};

void SelectPaths() {
  // A relaxed store is enough because only this flag is published, and both paths give the same
  // result. The fast path needs the build switch and both CPU features.
  g_adx.store(ECC_HAVE_ADX && Cpu().bmi2 && Cpu().adx, std::memory_order_relaxed);
}

namespace {

// ---------------------------------------------------------------------------------------
// 512-bit products

// Column by column, with a three-word accumulator.
ECC_INLINE void ecc_mul_wide(const Fe& a, const Fe& b, u64 t[8]) {
  // The three words hold the running sum of one column of up to four 128-bit products. After each
  // column, c0 goes out to t[k] and the accumulator shifts down one word.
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
  // ECC_MAC(i, j) feeds column i + j, so each column lists every pair with that index sum.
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
  // The final column's carry left in c0 is the top word.
  t[7] = c0;
#undef ECC_MAC
#undef ECC_COLUMN_END
}

// Each cross product once, doubled, then the squares of the words added.
ECC_INLINE void ecc_square_wide(const Fe& a, u64 r[8]) {
  u128 t;
  u64 c;
  // The cross products a_i*a_j with i < j go into r[1..6]. Each later row adds into the words an
  // earlier row wrote, with its carry passed along in c.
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
  // Doubling is a one-bit left shift across the words; r[7] receives the bit shifted out of r[6].
  r[7] = r[6] >> 63;
  r[6] = (r[6] << 1) | (r[5] >> 63);
  r[5] = (r[5] << 1) | (r[4] >> 63);
  r[4] = (r[4] << 1) | (r[3] >> 63);
  r[3] = (r[3] << 1) | (r[2] >> 63);
  r[2] = (r[2] << 1) | (r[1] >> 63);
  r[1] = r[1] << 1;
  // The doubled cross terms start at 2^64, so the low word comes only from a0^2.
  r[0] = 0;
  u128 d0 = static_cast<u128>(a.v[0]) * a.v[0];
  u128 d1 = static_cast<u128>(a.v[1]) * a.v[1];
  u128 d2 = static_cast<u128>(a.v[2]) * a.v[2];
  u128 d3 = static_cast<u128>(a.v[3]) * a.v[3];
  // The squares of the words are added in one carry chain; no carry leaves r[7], since a^2 <
  // 2^512.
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

}  // namespace

// Portable forms, kept out of line so that the fast path stays compact.
__attribute__((noinline)) Fe FeMulPortable(const Fe& a, const Fe& b) {
  u64 t[8];
  ecc_mul_wide(a, b, t);
#if defined(SENTRAVALE_CT_PLANT_FIELD_PORTABLE)
  ECC_CT_PLANTED_BRANCH(t[0]);
#endif
  // MontReduceP needs t < p*2^256, which holds when both inputs are below p.
  return MontReduceP(t);
}

__attribute__((noinline)) Fe FeSqrPortable(const Fe& a) {
  u64 t[8];
  ecc_square_wide(a, t);
#if defined(SENTRAVALE_CT_PLANT_FIELD_PORTABLE)
  ECC_CT_PLANTED_BRANCH(t[0]);
#endif
  return MontReduceP(t);
}

// ---------------------------------------------------------------------------------------
// Test layer

namespace {

Bytes32 FieldOp(const Bytes32& a, const Bytes32& b, Fe (*op)(const Fe&, const Fe&)) {
  // Both inputs are reduced once modulo p and taken into Montgomery form, then op runs and the
  // result goes back to plain form, so the test functions take and return plain values.
  return TestOut(FeFromMont(op(FeToMont(TestIn(a, kP)), FeToMont(TestIn(b, kP)))));
}

}  // namespace

Fe TestIn(const Bytes32& a, const Fe& m) {
  // Chooses the path first, as the public entry points do, so tests can force the portable path.
  SelectPaths();
  return Reduce(ecc_bytes_to_words(a.data()), m);
}

Bytes32 TestOut(const Fe& a) {
  Bytes32 r;
  ecc_words_to_bytes(a, r.data());
  return r;
}

Bytes32 FieldMul(const Bytes32& a, const Bytes32& b) { return FieldOp(a, b, FeMul); }
Bytes32 FieldAdd(const Bytes32& a, const Bytes32& b) { return FieldOp(a, b, FeAdd); }
Bytes32 FieldSub(const Bytes32& a, const Bytes32& b) { return FieldOp(a, b, FeSub); }
Bytes32 FieldSqr(const Bytes32& a) { return TestOut(FeFromMont(FeSqr(FeToMont(TestIn(a, kP))))); }
// A zero input gives zero, since every power of 0 is 0.
Bytes32 FieldInv(const Bytes32& a) { return TestOut(FeFromMont(FeInv(FeToMont(TestIn(a, kP))))); }

}  // namespace engine::p256
