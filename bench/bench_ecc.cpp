// secp256r1: key generation, ECDH, signing and verification against OpenSSL's P-256 in
// the same run, each of ours reported as a ratio of OpenSSL's time. The goals then hold
// ECDH, signing and verification to OpenSSL in interleaved rounds; the exit status is 1
// when one is missed. --goals-only skips the listing.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/ec.h>
#include <openssl/ecdh.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_goals.h"
#include "engine/ecc_p256.h"

using namespace engine;

namespace {

// Holds two key pairs made by our engine, a fixed hash, our signature over it, and the same keys
// loaded into OpenSSL, so both libraries work on identical inputs; osig is OpenSSL's own signature
// of that hash.
struct Fixture {
  TECCPublicKey pub, peer_pub;
  TECCPrivateKey priv, peer_priv;
  THash256 hash;
  TECCSignature sig;
  EC_KEY* key = nullptr;
  EC_KEY* peer = nullptr;
  ECDSA_SIG* osig = nullptr;

  // The keys come first, since signing needs priv and Load needs both halves of each pair.
  Fixture() {
    ecc_make_key(pub, priv);
    ecc_make_key(peer_pub, peer_priv);
    hash.fill(0x5a);
    ecdsa_sign(priv, hash, sig);
    key = Load(pub, priv);
    peer = Load(peer_pub, peer_priv);
    osig = ECDSA_do_sign(hash.data(), 32, key);
  }

  // Builds an OpenSSL key on prime256v1 from the 32-byte big-endian private scalar and the encoded
  // public point; oct2point takes whichever encoding p holds, so a compressed key is decoded here,
  // outside any timing.
  static EC_KEY* Load(const TECCPublicKey& p, const TECCPrivateKey& d) {
    EC_KEY* k = EC_KEY_new_by_curve_name(NID_X9_62_prime256v1);
    BIGNUM* bn = BN_bin2bn(d.data(), 32, nullptr);
    EC_KEY_set_private_key(k, bn);
    BN_free(bn);
    EC_POINT* pt = EC_POINT_new(EC_KEY_get0_group(k));
    EC_POINT_oct2point(EC_KEY_get0_group(k), pt, p.data(), p.size(), nullptr);
    EC_KEY_set_public_key(k, pt);
    EC_POINT_free(pt);
    return k;
  }
};

// A function-local static is built once, on the first call; main calls this before any benchmark
// so that key generation and signing do not land in the first timed loop.
Fixture& F() {
  static Fixture f;
  return f;
}

// Seconds per operation of each benchmark, measured in this run.
std::map<std::string, double>& Times() {
  static std::map<std::string, double> t;
  return t;
}

void Run(benchmark::State& state, const std::string& name, const std::function<void()>& op) {
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) op();
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (state.iterations() > 0) Times()[name] = secs / static_cast<double>(state.iterations());
}

void BM_KeyGen_Ours(benchmark::State& s) {
  Run(s, "keygen/ours", [] {
    TECCPublicKey p;
    TECCPrivateKey d;
    benchmark::DoNotOptimize(ecc_make_key(p, d));
  });
}
// OpenSSL's figure includes allocating and freeing the EC_KEY on each iteration, while ours
// generates into stack objects.
void BM_KeyGen_OpenSSL(benchmark::State& s) {
  Run(s, "keygen/openssl", [] {
    EC_KEY* k = EC_KEY_new_by_curve_name(NID_X9_62_prime256v1);
    benchmark::DoNotOptimize(EC_KEY_generate_key(k));
    EC_KEY_free(k);
  });
}
// Both sides derive the same shared secret from our private key and the peer's public key, ours
// from the encoded key and OpenSSL from the decoded point.
void BM_Ecdh_Ours(benchmark::State& s) {
  Run(s, "ecdh/ours", [] {
    THash256 out;
    benchmark::DoNotOptimize(ecdh_shared_secret(F().peer_pub, F().priv, out));
  });
}
void BM_Ecdh_OpenSSL(benchmark::State& s) {
  Run(s, "ecdh/openssl", [] {
    uint8_t out[32];
    benchmark::DoNotOptimize(
        ECDH_compute_key(out, 32, EC_KEY_get0_public_key(F().peer), F().key, nullptr));
  });
}
void BM_Sign_Ours(benchmark::State& s) {
  Run(s, "sign/ours", [] {
    TECCSignature sig;
    benchmark::DoNotOptimize(ecdsa_sign(F().priv, F().hash, sig));
  });
}
// Freeing each signature is inside the timed loop, so OpenSSL's allocation cost counts against it.
void BM_Sign_OpenSSL(benchmark::State& s) {
  Run(s, "sign/openssl", [] {
    ECDSA_SIG* sig = ECDSA_do_sign(F().hash.data(), 32, F().key);
    benchmark::DoNotOptimize(sig);
    ECDSA_SIG_free(sig);
  });
}
// Each library verifies its own signature of the same hash under the same public key.
void BM_Verify_Ours(benchmark::State& s) {
  Run(s, "verify/ours", [] { benchmark::DoNotOptimize(ecdsa_verify(F().pub, F().hash, F().sig)); });
}
void BM_Verify_OpenSSL(benchmark::State& s) {
  Run(s, "verify/openssl",
      [] { benchmark::DoNotOptimize(ECDSA_do_verify(F().hash.data(), 32, F().osig, F().key)); });
}

BENCHMARK(BM_KeyGen_OpenSSL);
BENCHMARK(BM_KeyGen_Ours);
BENCHMARK(BM_Ecdh_OpenSSL);
BENCHMARK(BM_Ecdh_Ours);
BENCHMARK(BM_Sign_OpenSSL);
BENCHMARK(BM_Sign_Ours);
BENCHMARK(BM_Verify_OpenSSL);
BENCHMARK(BM_Verify_Ours);

}  // namespace

int main(int argc, char** argv) {
  // The flag is recognised only as the first argument; anywhere else it reaches the benchmark
  // library, which reports it as unrecognised and main returns 1.
  bool goalsOnly = argc > 1 && std::string(argv[1]) == "--goals-only";
  F();  // keys, and the table of G, before any timing
  if (!goalsOnly) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nsecp256r1, time per operation relative to OpenSSL\n");
    // A ratio above 1 means ours is slower: 30 us against 25 us prints 1.20x.
    for (const char* op : {"keygen", "ecdh", "sign", "verify"}) {
      auto& t = Times();
      auto ours = t.find(std::string(op) + "/ours"), theirs = t.find(std::string(op) + "/openssl");
      // An operation with no time on either side, for instance filtered out by a benchmark flag,
      // is left out of the listing.
      if (ours == t.end() || theirs == t.end()) continue;
      std::printf("  %-7s ours %8.2f us  openssl %8.2f us  ratio %.2fx\n", op, ours->second * 1e6,
                  theirs->second * 1e6, ours->second / theirs->second);
    }
  }
  // ECDH: ours takes the compressed key and decodes it in the call; OpenSSL gets the point
  // already decoded.
  std::vector<benchgoals::Goal> goals = {
      {"P-256 ECDH on a decoded point",
       [] {
         // These goal bodies repeat the benchmark bodies above, so the goals hold the same work
         // the listing reports.
         THash256 out;
         benchmark::DoNotOptimize(ecdh_shared_secret(F().peer_pub, F().priv, out));
       },
       [] {
         uint8_t out[32];
         benchmark::DoNotOptimize(ECDH_compute_key(out, 32, EC_KEY_get0_public_key(F().peer), F().key, nullptr));
       },
       benchgoals::Goal::Time, 1.3},
      {"P-256 sign",
       [] {
         TECCSignature sig;
         benchmark::DoNotOptimize(ecdsa_sign(F().priv, F().hash, sig));
       },
       [] {
         ECDSA_SIG* sig = ECDSA_do_sign(F().hash.data(), 32, F().key);
         benchmark::DoNotOptimize(sig);
         ECDSA_SIG_free(sig);
       },
       benchgoals::Goal::Time, 1.3},
      {"P-256 verify", [] { benchmark::DoNotOptimize(ecdsa_verify(F().pub, F().hash, F().sig)); },
       [] { benchmark::DoNotOptimize(ECDSA_do_verify(F().hash.data(), 32, F().osig, F().key)); },
       benchgoals::Goal::Time, 1.4},
  };
  // A false result from RunGoals becomes exit status 1.
  return benchgoals::RunGoals("secp256r1 goals", goals) ? 0 : 1;
}
