// secp256r1 key generation, ECDH and ECDSA over the layers of engine/ecc_p256_impl.h.
// Secrets are drawn, used and wiped here; the values published anyway (the validity of a
// draw, r, s) are the only ones marked public for the constant-time check.
#include "engine/ecc_p256.h"

#include "engine/constant_time.h"
#include "engine/ecc_p256_impl.h"
#include "engine/ecc_p256_internal.h"
#include "engine/ecc_random.h"

namespace engine {
namespace {

using namespace p256;

// Draws and rejects at most this many times before giving up.
constexpr int kMaxTries = 16;

// Draws 32 random bytes as a secret value; false when the source fails.
bool DrawSecret(Fe& out) {
  uint8_t buf[32];
  if (!ECCRandomBytes(buf)) return false;
  CT_SECRET(buf, sizeof buf);
  out = ecc_bytes_to_words(buf);
  SecureWipe(buf, sizeof buf);
  return true;
}

// r and s for a valid nonce; false when r or s is 0.
bool SignWithNonce(const Fe& d, const Fe& e, const Fe& k, Fe& r_out, Fe& s_out) {
  Affine rp = BaseMulCt(k);
  Fe r = Reduce(rp.x, kN);
  CT_PUBLIC(&r, sizeof r);
  if (IsZeroPublic(r)) return false;
  Fe kinv = ScInv(k);
  Fe s = ScAdd(Reduce(e, kN), ScMul(r, d));
  s = ScMul(s, kinv);
  CT_PUBLIC(&s, sizeof s);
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
    CT_PUBLIC(&zero, sizeof zero);
    drawn = zero == 0;
  }
  if (!drawn) return false;
  Fe z0m = FeToMont(z0);
  Fe d = Reduce(ecc_bytes_to_words(PrivateKey.data()), kN);
  u64 zero_key = MaskIsZero(d) & 1;
  CT_PUBLIC(&zero_key, sizeof zero_key);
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