// Runs key generation, ECDH, signing and the MAC comparisons under valgrind's memcheck
// with every secret (drawn scalars, nonces, blinding values, private keys handed in, MACs
// computed from a shared secret) marked undefined. Memcheck then reports any branch or
// memory index that depends on a secret. The engine's sources that mark secrets
// (engine/constant_time.h) are compiled into this program with SENTRAVALE_CT_CHECK, which
// marks drawn secrets undefined and the values that are published anyway (the validity
// of a draw, r, s, the outcome of a MAC comparison) defined again.
//
// Every path the engine can choose runs: the portable one, and the fast one with BMI2/ADX
// forced on where the processor has them (valgrind hides ADX from CPUID but runs adcx/adox).
// With --control the program branches on a secret on purpose: memcheck must report it,
// which shows that the check can fail; builds with a branch planted in one multiplication
// path (tests/ct.cmake) show that the check sees each path.
#include <valgrind/memcheck.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/aes_modes.h"
#include "engine/cpu_features.h"
#include "engine/ecc_p256.h"
#include "engine/ecc_p256_impl.h"
#include "engine/ecc_random.h"
#include "engine/ecc_secret.h"
#include "engine/ecies_types.h"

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

// A cipher whose last MAC is a secret, for the AES MAC check.
class SecretMacCipher : public TAESCFB {
 public:
  using TAESCFB::TAESCFB;
  THash256 mac{};
  bool MACGetLast(THash256& aCRC) override {
    aCRC = mac;
    return true;
  }
};

// The MAC comparisons, with the computed MAC secret.
void MacCompares(const TECCPublicKey& someKey) {
  // ECIES: a message to a fresh certificate with a MAC that does not match. The MAC is
  // computed from the ECDH secret and compared; the comparison's outcome is all that may
  // steer the code. The certificate itself is made defined (the checks of its record and
  // of a key being present branch on it): the ECDH secret stays undefined through the
  // random blinding.
  auto cert = TECCCertificateSecret::CreateNew(nullptr, "", 0, 0, false);
  (void)VALGRIND_MAKE_MEM_DEFINED(cert.get(), sizeof(TECCCertificateSecret));
  TECIESHeader head;
  head.magic = kECIESMagic;
  head.rec = cert->Signed().Issuer;
  head.recid = cert->Signed().Serial;
  head.size = 1;
  head.Algo = ecaPBKDF2_HMAC_SHA256_AES256_CFB;
  head.RandomPublicKey = someKey;
  head.sign.fill(255);
  head.crc = head.ComputeCRC();
  RawByteString message(TECIESHeader::kSize + 32, '\0');
  head.WriteTo(reinterpret_cast<uint8_t*>(message.data()));
  RawByteString plain;
  Expect(cert->Decrypt(message, plain, nullptr, nullptr, nullptr, "", 2, "", 2) == ecdInvalidMAC,
         "ECIES MAC check");

  // AES: the MAC check of a cipher.
  const THash256 key{};
  SecretMacCipher cipher(key.data(), 256);
  cipher.mac.fill(0x5c);
  Secret(cipher.mac);
  THash256 expected;
  expected.fill(0x5c);
  Expect(cipher.MACEquals(expected), "AES MAC check (equal)");
  expected[31] ^= 1;
  Expect(!cipher.MACEquals(expected), "AES MAC check (different)");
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

  MacCompares(pb);

  // Private keys 1, n - 2 and n - 1, and a hash above n.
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

// Whether the kernel lists every one of `flags` for the processor (/proc/cpuinfo). Valgrind
// hides ADX from CPUID, so what the program detects itself under valgrind does not tell
// which paths the processor can run; the kernel's list is read from outside the program.
bool KernelReports(std::initializer_list<const char*> flags) {
  std::FILE* f = std::fopen("/proc/cpuinfo", "r");
  if (!f) return false;
  std::string line;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, f)) {
    line = buf;
    if (line.rfind("flags", 0) == 0) break;
    line.clear();
  }
  std::fclose(f);
  if (line.empty()) return false;
  line.back() = ' ';
  for (const char* flag : flags)
    if (line.find(" " + std::string(flag) + " ") == std::string::npos) return false;
  return true;
}

}  // namespace

// Usage: ecc_ct [--control] [--path fast|portable] [--require-adx]
//   --path          runs one path only (default: both). "fast" is every feature the
//                   program detects plus BMI2/ADX where the kernel says the processor has
//                   them; "portable" is no feature at all.
//   --require-adx   exits with 77 (skipped) when the processor lacks BMI2/ADX.
int main(int argc, char** argv) {
  bool control = false, requireAdx = false, fast = true, portable = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--control") {
      control = true;
    } else if (a == "--require-adx") {
      requireAdx = true;
    } else if (a == "--path" && i + 1 < argc && (std::string(argv[i + 1]) == "fast" ||
                                                  std::string(argv[i + 1]) == "portable")) {
      fast = std::string(argv[++i]) == "fast";
      portable = !fast;
    } else {
      std::fprintf(stderr, "usage: ecc_ct [--control] [--path fast|portable] [--require-adx]\n");
      return 2;
    }
  }
  if (control) {
    std::array<uint8_t, 32> s{};
    ECCRandomBytes(s.data());
    Secret(s);
    volatile int sink = 0;
    if (s[0] & 1) sink = 1;  // a secret-dependent branch
    return sink * 0;
  }

  const bool adx = ECC_HAVE_ADX && KernelReports({"bmi2", "adx"});
  if (requireAdx && !adx) {
    std::printf("ecc_ct: skipped: the processor has no BMI2/ADX\n");
    return 77;
  }
  if (fast) {
    CpuFeatures features = CpuDetected();
    features.bmi2 = features.bmi2 || adx;
    features.adx = features.adx || adx;
    OverrideCpuFeaturesForTests(&features);
    Round();
    Expect(p256::g_adx.load() == adx, "the choice of the BMI2/ADX path");
    OverrideCpuFeaturesForTests(nullptr);
    std::printf("ecc_ct: fast path ran (BMI2/ADX %s)\n", adx ? "on" : "not on this processor");
  }
  if (portable) {
    ForcePortablePathsForTests(true);
    Round();
    Expect(!p256::g_adx.load(), "the choice of the portable path");
    ForcePortablePathsForTests(false);
    std::printf("ecc_ct: portable path ran\n");
  }
  if (failures == 0) std::printf("ecc_ct: ok\n");
  return failures == 0 ? 0 : 2;
}
