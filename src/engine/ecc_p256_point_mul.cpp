// secp256r1 point decoding and multiplication: the fixed-base table of G (key generation,
// signing), the signed-window multiplication (ECDH), the verification sum u1*G + u2*Q,
// and their part of the test layer.
#include <mutex>

#include "engine/ecc_p256_impl.h"
#include "engine/ecc_p256_internal.h"

namespace engine::p256 {

// ---------------------------------------------------------------------------------------
// Public (variable-time) point arithmetic: verification, table building.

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

namespace {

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

}  // namespace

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
// Variable-base multiplication

namespace {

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

constexpr int kWinBits = 5;
constexpr int kWinCount = 52;  // 52 * 5 = 260 >= 256 bits + the final carry
constexpr int kWinEntries = 16;


}  // namespace

// k*P for P affine (Montgomery form, on the curve), 1 <= k < n, blinding z0 != 0
// (Montgomery form); result affine, plain form. Signed 5-bit windows over the table
// P..16P (built from P at the random Z), 51 x 5 doublings and 52 additions whatever k.
// The accumulator is (32m)P when d*P is added, with m the digits above; (32m)P = +-dP
// only for m = d = 0 (k < n, n = 17 mod 32), so only the empty accumulator and zero
// digits need care, both handled by selection.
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

// ---------------------------------------------------------------------------------------
// Test layer

bool ecc_point_decompress(const TECCPublicKey& key, Bytes32& x, Bytes32& y) {
  Affine p;
  if (!DecompressMont(key.data(), p)) return false;
  x = TestOut(FeFromMont(p.x));
  y = TestOut(FeFromMont(p.y));
  return true;
}

bool WindowMul(const Bytes32& px, const Bytes32& py, const Bytes32& k, Bytes32& x, Bytes32& y) {
  Fe kk = TestIn(k, kN);
  if (IsZeroPublic(kk)) return false;
  Affine p{FeToMont(TestIn(px, kP)), FeToMont(TestIn(py, kP))};
  Affine r = WindowMulCt(p, kk, kOneP);
  x = TestOut(r.x);
  y = TestOut(r.y);
  return true;
}

bool BaseMul(const Bytes32& k, Bytes32& x, Bytes32& y) {
  Fe kk = TestIn(k, kN);
  if (IsZeroPublic(kk)) return false;
  Affine r = BaseMulCt(kk);
  x = TestOut(r.x);
  y = TestOut(r.y);
  return true;
}

}  // namespace engine::p256
