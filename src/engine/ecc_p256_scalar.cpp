// secp256r1 scalar arithmetic modulo the group order n, and its part of the test layer.
#include "engine/constant_time.h"
#include "engine/ecc_p256_impl.h"
#include "engine/ecc_p256_internal.h"

namespace engine::p256 {

// n's words and -n^-1 mod 2^64, as the generic multiplication reads them.
alignas(64) constexpr uint64_t kNMont[5] = {kN.v[0], kN.v[1], kN.v[2], kN.v[3], kN0};

// Returns a*b*2^-256 mod n. With ADX, the assembly routine reads n and kN0 from kNMont. Otherwise
// each outer step adds a*b[i] into t, then adds m*n so that the low word becomes zero and can be
// shifted out. After four steps t[4] is the carry word that ReduceOnce takes along with kN.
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
    // Since kN0 = -n^-1 mod 2^64, t[0] + m*n[0] is 0 mod 2^64, which is why the low word of the
    // next sum is dropped.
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
#if defined(SENTRAVALE_CT_PLANT_SCALAR_PORTABLE)
  // This line is present only when SENTRAVALE_CT_PLANT_SCALAR_PORTABLE is defined.
  ECC_CT_PLANTED_BRANCH(t[0]);
#endif
  Fe r = {{t[0], t[1], t[2], t[3]}};
  return ReduceOnce(r, t[4], kN);
}

Fe ScMontSqr(const Fe& a) { return ScMontMul(a, a); }

// Multiplying by kR2N gives a*2^256 mod n, while multiplying by 1 removes one factor of 2^256.
Fe ScToMont(const Fe& a) { return ScMontMul(a, kR2N); }
Fe ScFromMont(const Fe& a) { return ScMontMul(a, Fe{{1, 0, 0, 0}}); }

// Plain a*b mod n for reduced a, b.
Fe ScMul(const Fe& a, const Fe& b) { return ScMontMul(ScToMont(a), b); }

// For reduced a and b the sum is below 2n, so Add4's carry plus one ReduceOnce is enough.
Fe ScAdd(const Fe& a, const Fe& b) {
  Fe r;
  u64 c = Add4(r, a, b);
  return ReduceOnce(r, c, kN);
}

// Plain a^-1 mod n (0 for 0), constant time.
Fe ScInv(const Fe& a) {
  // Computes a^(n-2) in Montgomery form, which is the inverse because n is prime; a = 0 gives 0.
  Fe am = ScToMont(a);
  Fe im = PowPublic<ScMontMul, ScMontSqr>(am, kNMinus2, kOneN);
  Fe r = ScFromMont(im);
  SecureWipe(&am, sizeof am);
  SecureWipe(&im, sizeof im);
  return r;
}

// Accepts 1 <= k < n: the borrow of k - n is ANDed with a non-zero mask. CT_PUBLIC marks only the
// final answer as public.
bool InScalarRange(const Fe& k) {
  Fe t;
  u64 below_n = Sub4(t, k, kN);
  u64 ok = below_n & ~MaskIsZero(k) & 1;
  CT_PUBLIC(&ok, sizeof ok);
  return ok != 0;
}

// ---------------------------------------------------------------------------------------
// Test layer

Bytes32 ScalarMul(const Bytes32& a, const Bytes32& b) { return TestOut(ScMul(TestIn(a, kN), TestIn(b, kN))); }
// TestIn takes each input modulo n, as the test-layer header promises.
Bytes32 ScalarAdd(const Bytes32& a, const Bytes32& b) { return TestOut(ScAdd(TestIn(a, kN), TestIn(b, kN))); }
Bytes32 ScalarInv(const Bytes32& a) { return TestOut(ScInv(TestIn(a, kN))); }

}  // namespace engine::p256
