// Runs key generation, ECDH and signing under valgrind's memcheck with every secret
// (drawn scalars, nonces, blinding values, private keys handed in) marked undefined.
// Memcheck then reports any branch or memory index that depends on a secret. The engine's
// elliptic-curve sources are compiled into this program with SENTRAVALE_CT_CHECK, which
// marks drawn secrets undefined and the values that are published anyway (the validity
// of a draw, r, s) defined again.
//
// With --control the program branches on a secret on purpose: memcheck must report it,
// which shows that the check can fail.
#include <valgrind/memcheck.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/cpu_features.h"
#include "engine/ecc_p256.h"
#include "engine/ecc_random.h"

using namespace engine;

namespace {

template <size_t N>
void Secret(std::array<uint8_t, N>& a) {
  (void)VALGRIND_MAKE_MEM_UNDEFINED(a.data(), N);
}
template <size_t N>
void Public(std::array<uint8_t, N>& a) {
  (void)VALGRIND_MAKE_MEM_DEFINED(a.data(), N);
}

int failures = 0;

void Expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "ecc_ct: %s failed\n", what);
    ++failures;
  }
}

TECCPrivateKey KeyFromHex(const char* hex) {
  TECCPrivateKey k{};
  for (size_t i = 0; i < 32; ++i) std::sscanf(hex + 2 * i, "%2hhx", &k[i]);
  return k;
}

void Round() {
  TECCPublicKey pa, pb;
  TECCPrivateKey da, db;
  Expect(ecc_make_key(pa, da), "ecc_make_key");
  Expect(ecc_make_key(pb, db), "ecc_make_key");
  Public(pa);
  Public(pb);
  Secret(da);
  Secret(db);

  THash256 ab, ba;
  Expect(ecdh_shared_secret(pb, da, ab), "ecdh_shared_secret");
  Expect(ecdh_shared_secret(pa, db, ba), "ecdh_shared_secret");
  Public(ab);
  Public(ba);
  Expect(ab == ba, "ECDH agreement");

  THash256 hash;
  hash.fill(0xa5);
  TECCSignature sig;
  Expect(ecdsa_sign(da, hash, sig), "ecdsa_sign");
  Public(sig);
  Expect(ecdsa_verify(pa, hash, sig), "ecdsa_verify");

  // Private keys on the ladder's special values (1, n - 2, n - 1) and a hash above n.
  for (const char* hex : {"0000000000000000000000000000000000000000000000000000000000000001",
                          "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc63254f",
                          "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550"}) {
    TECCPrivateKey d = KeyFromHex(hex);
    Secret(d);
    THash256 s;
    Expect(ecdh_shared_secret(pb, d, s), "ecdh_shared_secret (edge key)");
    hash.fill(0xff);
    Expect(ecdsa_sign(d, hash, sig), "ecdsa_sign (edge key)");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--control") {
    std::array<uint8_t, 32> s{};
    ECCRandomBytes(s.data());
    Secret(s);
    volatile int sink = 0;
    if (s[0] & 1) sink = 1;  // a secret-dependent branch
    return sink * 0;
  }
  Round();                           // the fast paths this processor has
  ForcePortablePathsForTests(true);  // and the portable ones
  Round();
  ForcePortablePathsForTests(false);
  if (failures == 0) std::printf("ecc_ct: ok\n");
  return failures == 0 ? 0 : 2;
}
