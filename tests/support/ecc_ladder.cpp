// The co-Z Montgomery ladder, a second constant-time k*P built independently of the
// engine's signed-window multiplication on the same field arithmetic.
#include "support/ecc_ladder.h"

#include "engine/ecc_p256_impl.h"
#include "engine/secure_wipe.h"

namespace ecc_oracle {

using namespace engine::p256;
using engine::SecureWipe;

namespace {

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

// ---------------------------------------------------------------------------------------
// Montgomery ladder in co-Z coordinates. The engine's ECDH uses the signed-window form,
// which needs fewer field operations; the ladder gives the same results.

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

// k*P with P on the curve (Montgomery form), 1 <= k < n.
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

}  // namespace

bool LadderMul(const Bytes32& px, const Bytes32& py, const Bytes32& k, Bytes32& x, Bytes32& y) {
  Fe kk = TestIn(k, kN);
  if (IsZeroPublic(kk)) return false;
  Affine p{FeToMont(TestIn(px, kP)), FeToMont(TestIn(py, kP))};
  Affine r = PointMulCt(p, kk, kOneP);
  x = TestOut(r.x);
  y = TestOut(r.y);
  return true;
}

}  // namespace ecc_oracle
