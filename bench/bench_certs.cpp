// Key pairs, private-key files and the password test against the same work done with
// OpenSSL's primitives in the same run. Each operation is shown with the time of its
// PBKDF2 share; the summary prints ours / OpenSSL as a ratio of speeds.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdh.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/obj_mac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench_support.h"
#include "addin/kov_crypt.h"
#include "engine/ecc_secret.h"
#include "engine/pbkdf2.h"

using namespace engine;

namespace {

const std::string kPassword = "a password of some length";
// Also the Arg of both PBKDF2 runs, so they are named "Ours/PBKDF2/<rounds>" and
// "OpenSSL/PBKDF2/<rounds>"; Summary looks those up as "…/PBKDF2/61234", so the share column and
// the last line appear only while this value is 61234.
constexpr int kFileRounds = addin::kPrivateKeyPBKDF2Rounds;

// ---- ours

void BM_OursCreateAndSave(benchmark::State& state) {
  // Each iteration makes a fresh key pair and writes its file; DoNotOptimize keeps the returned
  // file so the save cannot be dropped.
  for (auto _ : state) {
    auto k = TECCCertificateSecret::CreateNew(nullptr, "bench@example.com");
    benchmark::DoNotOptimize(k->SaveToSecureBinary(kPassword, addin::kAFSplitStripes, kFileRounds));
  }
}

void BM_OursLoad(benchmark::State& state) {
  // The key and its file are made once, outside the loop, so only opening the file is timed.
  auto k = TECCCertificateSecret::CreateNew(nullptr, "bench@example.com");
  const std::string file = k->SaveToSecureBinary(kPassword, addin::kAFSplitStripes, kFileRounds);
  for (auto _ : state) {
    // A new object each iteration, so no load can reuse state from the one before.
    TECCCertificateSecret back;
    if (!back.LoadFromSecureBinary(file, kPassword, kFileRounds)) state.SkipWithError("load failed");
  }
}

void BM_OursPasswordTest(benchmark::State& state) {
  auto k = TECCCertificateSecret::CreateNew(nullptr, "bench@example.com");
  for (auto _ : state) {
    // Uses the same salts and round counts as the OpenSSL version, so the PBKDF2 work on both
    // sides is equal.
    const RawByteString msg = k->Encrypt("123", nullptr, 0, addin::kECIESKDFSalt, addin::kECIESKDFRounds,
                                         addin::kECIESMACSalt, addin::kECIESMACRounds, ecaUnknown);
    RawByteString out;
    k->Decrypt(msg, out, nullptr, nullptr, nullptr, addin::kECIESKDFSalt, addin::kECIESKDFRounds,
               addin::kECIESMACSalt, addin::kECIESMACRounds);
    // Decrypt's result is checked by comparing the plaintext, so a broken round trip marks the run
    // as an error rather than a fast figure.
    if (out != "123") state.SkipWithError("round trip failed");
  }
}

void BM_OursPBKDF2(benchmark::State& state) {
  // Set by Arg in main, so the round count lives in the benchmark's name.
  const int rounds = static_cast<int>(state.range(0));
  THash256 key;
  for (auto _ : state) {
    // Same password and 16-byte salt as BM_OpenSSLPBKDF2, so the two compare PBKDF2 alone.
    PBKDF2_HMAC_SHA256(kPassword, "0123456789abcdef", rounds, key);
    benchmark::DoNotOptimize(key);
  }
}

// The ECIES password test runs PBKDF2 four times: 2 x 104 and 2 x 143 rounds.
void BM_OursPBKDF2ECIES(benchmark::State& state) {
  THash256 key;
  // 32 bytes, the length of an ECDH secret, so each call hashes a key of the size the password
  // test uses.
  const std::string secret(32, 's');
  for (auto _ : state) {
    // Mirrors the two key derivations on each side of the password test; Summary reports this time
    // as that test's PBKDF2 share.
    for (int r : {addin::kECIESKDFRounds, addin::kECIESMACRounds, addin::kECIESKDFRounds, addin::kECIESMACRounds})
      PBKDF2_HMAC_SHA256(secret, addin::kECIESKDFSalt, r, key);
    benchmark::DoNotOptimize(key);
  }
}

// ---- the same work with OpenSSL

const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string OsslPBKDF2(const std::string& pw, const std::string& salt, int rounds) {
  // 32 output bytes, one SHA-256 block; the status PKCS5_PBKDF2_HMAC returns is not checked.
  std::string out(32, '\0');
  PKCS5_PBKDF2_HMAC(pw.data(), int(pw.size()), U(salt), int(salt.size()), rounds, EVP_sha256(), 32,
                    reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

std::string OsslCFB(const std::string& key, const std::string& iv, const std::string& in, bool enc) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // A 32-byte key selects AES-256, any other length AES-128.
  EVP_CipherInit_ex(ctx, key.size() == 32 ? EVP_aes_256_cfb128() : EVP_aes_128_cfb128(), nullptr, U(key), U(iv),
                    enc ? 1 : 0);
  // 16 spare bytes leave room for a final block; CFB is a stream mode, so Final adds none and the
  // resize to n + m trims them.
  std::string out(in.size() + 16, '\0');
  int n = 0, m = 0;
  EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n, U(in), int(in.size()));
  EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &m);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(size_t(n + m));
  return out;
}

std::string Rand(int n) {
  std::string s(size_t(n), '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(s.data()), n);
  return s;
}

std::string Sha(const std::string& s) {
  std::string d(32, '\0');
  SHA256(U(s), s.size(), reinterpret_cast<unsigned char*>(d.data()));
  return d;
}

// Key pair, signature and its check, salt, 64 random stripes and their SHA-256 chain,
// PBKDF2 and AES-256-CFB over the 2272 padded bytes.
void BM_OpenSSLCreateAndSave(benchmark::State& state) {
  for (auto _ : state) {
    EC_KEY* k = EC_KEY_new_by_curve_name(NID_X9_62_prime256v1);
    EC_KEY_generate_key(k);
    // The digest is the same each iteration; only the signing and the check differ between runs.
    const std::string digest = Sha(std::string(103, 'c'));
    ECDSA_SIG* sig = ECDSA_do_sign(U(digest), 32, k);
    benchmark::DoNotOptimize(ECDSA_do_verify(U(digest), 32, sig, k));
    ECDSA_SIG_free(sig);
    EC_KEY_free(k);
    // Only generating the stripes is timed here; the bytes themselves are not used.
    const std::string stripes = Rand(64 * 32);
    std::string d(32, '\0');
    // d starts as 32 zero bytes; each of the 64 steps hashes 36 bytes (4 zero bytes plus the last
    // digest).
    for (int i = 0; i < 64; ++i) d = Sha(std::string(4, '\0') + d);
    const std::string salt = Rand(16), iv = Rand(16);
    // PBKDF2 runs first, and its key feeds AES-256-CFB over 2272 bytes, so both costs count.
    benchmark::DoNotOptimize(OsslCFB(OsslPBKDF2(kPassword, salt, kFileRounds), iv, std::string(2272, 'p'), true));
  }
}

// PBKDF2, AES-256-CFB back, the SHA-256 chain, and the key check (a signature and its check).
void BM_OpenSSLLoad(benchmark::State& state) {
  EC_KEY* k = EC_KEY_new_by_curve_name(NID_X9_62_prime256v1);
  EC_KEY_generate_key(k);
  // The ciphertext is random; decrypting it yields garbage at the same cost as real data.
  const std::string cipher = Rand(2272), salt = Rand(16), iv = Rand(16);
  for (auto _ : state) {
    benchmark::DoNotOptimize(OsslCFB(OsslPBKDF2(kPassword, salt, kFileRounds), iv, cipher, false));
    std::string d(32, '\0');
    for (int i = 0; i < 64; ++i) d = Sha(std::string(4, '\0') + d);
    const std::string digest = Sha(std::string(103, 'c'));
    ECDSA_SIG* sig = ECDSA_do_sign(U(digest), 32, k);
    benchmark::DoNotOptimize(ECDSA_do_verify(U(digest), 32, sig, k));
    ECDSA_SIG_free(sig);
  }
  EC_KEY_free(k);
}

// Ephemeral key, ECDH on both sides, PBKDF2 x 4, HMAC x 2, AES-256-CFB both ways.
void BM_OpenSSLPasswordTest(benchmark::State& state) {
  // The recipient key is made once; only the ephemeral key is new per iteration.
  EC_KEY* rcpt = EC_KEY_new_by_curve_name(NID_X9_62_prime256v1);
  EC_KEY_generate_key(rcpt);
  for (auto _ : state) {
    EC_KEY* eph = EC_KEY_new_by_curve_name(NID_X9_62_prime256v1);
    EC_KEY_generate_key(eph);
    std::string s1(32, '\0'), s2(32, '\0');
    // Sender side: the recipient's public point with the ephemeral private key.
    ECDH_compute_key(s1.data(), 32, EC_KEY_get0_public_key(rcpt), eph, nullptr);
    const std::string iv = Rand(16);
    const std::string body =
        iv + OsslCFB(OsslPBKDF2(s1, addin::kECIESKDFSalt, addin::kECIESKDFRounds), iv, std::string(16, 'p'), true);
    const std::string mk = OsslPBKDF2(s1, addin::kECIESMACSalt, addin::kECIESMACRounds);
    unsigned char mac[32];
    unsigned len = 32;
    HMAC(EVP_sha256(), mk.data(), 32, U(body), body.size(), mac, &len);
    // Receiver side: the ephemeral public point with the recipient's private key; by ECDH it
    // equals s1.
    ECDH_compute_key(s2.data(), 32, EC_KEY_get0_public_key(eph), rcpt, nullptr);
    const std::string mk2 = OsslPBKDF2(s2, addin::kECIESMACSalt, addin::kECIESMACRounds);
    // Only the receiver's MAC is computed here; it is not compared with the sender's.
    HMAC(EVP_sha256(), mk2.data(), 32, U(body), body.size(), mac, &len);
    benchmark::DoNotOptimize(
        OsslCFB(OsslPBKDF2(s2, addin::kECIESKDFSalt, addin::kECIESKDFRounds), iv, body.substr(16), false));
    EC_KEY_free(eph);
  }
  EC_KEY_free(rcpt);
}

void BM_OpenSSLPBKDF2(benchmark::State& state) {
  const int rounds = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(OsslPBKDF2(kPassword, "0123456789abcdef", rounds));
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Records nanoseconds per iteration under each run's full name. A run of 0 iterations is
  // skipped, which also avoids dividing by zero.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.iterations > 0) time_[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations) * 1e9;
    ConsoleReporter::ReportRuns(runs);
  }
  void Summary() const {
    std::printf("\nCertificate operations, ours vs OpenSSL's primitives (speed ratio; > 1 is faster)\n");
    // Each row holds the operation's suffix, the run that gives its PBKDF2 share, and the printed
    // label.
    const char* rows[][3] = {
        {"CreateAndSave", "PBKDF2/61234", "key pair + private-key file"},
        {"Load", "PBKDF2/61234", "open the private-key file"},
        {"PasswordTest", "PBKDF2ECIES", "\"123\" encrypted and decrypted"},
    };
    for (const auto& row : rows) {
      auto ours = time_.find(std::string("Ours/") + row[0]), ref = time_.find(std::string("OpenSSL/") + row[0]);
      auto share = time_.find(std::string("Ours/") + row[1]);
      // A row is left out when either side was not run, for instance when filtered on the command
      // line.
      if (ours == time_.end() || ref == time_.end()) continue;
      std::printf("  %-34s ours %10.3f ms  OpenSSL %10.3f ms  ratio %.2f", row[2], ours->second / 1e6,
                  ref->second / 1e6, ref->second / ours->second);
      if (share != time_.end())
        std::printf("  (PBKDF2 share %.3f ms, %.0f%%)", share->second / 1e6, 100.0 * share->second / ours->second);
      std::printf("\n");
    }
    // PBKDF2 alone at the file's round count, so the figure comes from this benchmark's own runs.
    auto o = time_.find("Ours/PBKDF2/61234"), r = time_.find("OpenSSL/PBKDF2/61234");
    if (o != time_.end() && r != time_.end())
      std::printf("  PBKDF2-HMAC-SHA256, 61234 rounds: ours %.3f ms  OpenSSL %.3f ms  ratio %.2f\n", o->second / 1e6,
                  r->second / 1e6, r->second / o->second);
  }

 private:
  // Keyed by benchmark name, e.g. "OpenSSL/Load"; filled only by ReportRuns.
  std::map<std::string, double> time_;  // nanoseconds per iteration
};

}  // namespace

int main(int argc, char** argv) {
  // Names come in "Ours/X" and "OpenSSL/X" pairs, the keys Summary looks up for each row.
  benchmark::RegisterBenchmark("Ours/CreateAndSave", BM_OursCreateAndSave)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("OpenSSL/CreateAndSave", BM_OpenSSLCreateAndSave)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Ours/Load", BM_OursLoad)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("OpenSSL/Load", BM_OpenSSLLoad)->Unit(benchmark::kMillisecond);
  // Microseconds here: the password test and its PBKDF2 share are far shorter than the file
  // operations.
  benchmark::RegisterBenchmark("Ours/PasswordTest", BM_OursPasswordTest)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("OpenSSL/PasswordTest", BM_OpenSSLPasswordTest)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Ours/PBKDF2", BM_OursPBKDF2)->Arg(kFileRounds)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("OpenSSL/PBKDF2", BM_OpenSSLPBKDF2)->Arg(kFileRounds)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Ours/PBKDF2ECIES", BM_OursPBKDF2ECIES)->Unit(benchmark::kMicrosecond);
  RatioReporter reporter;
  return benchsupport::RunAndSummarise(argc, argv, reporter);
}
