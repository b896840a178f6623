// SHA-256, SHA-512 and SHAKE256 over 16 KiB buffers and PBKDF2-HMAC-SHA256 with 61234
// rounds, each against OpenSSL in the same run; CRC-32C over 64 KiB on each path. A
// summary after the runs prints every ratio; the goals then hold the engine to OpenSSL in
// interleaved rounds (PBKDF2, and SHA-512 and SHAKE256 on the path this processor takes
// and on the portable one, each named), and the exit status is 1 when one is missed.
// --goals-only skips the listing.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_goals.h"
#include "bench_support.h"
#include "engine/cpu_features.h"
#include "engine/crc32c.h"
#include "engine/pbkdf2.h"
#include "engine/sha256.h"
#include "engine/sha3.h"
#include "engine/sha512.h"

using namespace engine;

namespace {

constexpr size_t kHashBuf = 16 * 1024;
constexpr size_t kCrcBuf = 64 * 1024;
constexpr int kRounds = 61234;

void BM_EngineSha256(benchmark::State& state) {
  std::vector<uint8_t> buf(kHashBuf, 1);
  THash256 d;
  for (auto _ : state) {
    TSHA256Context::Full(buf.data(), buf.size(), d);
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kHashBuf);
}

void BM_EngineSha512(benchmark::State& state) {
  std::vector<uint8_t> buf(kHashBuf, 1);
  THash512 d;
  for (auto _ : state) {
    TSHA512Context::Full(buf.data(), buf.size(), d);
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kHashBuf);
}

void BM_EngineShake256(benchmark::State& state) {
  std::vector<uint8_t> buf(kHashBuf, 1);
  uint8_t out[32];
  for (auto _ : state) {
    TSHA3Context c;
    c.Init(SHAKE_256);
    c.Update(buf.data(), buf.size());
    c.Final(out, 256);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kHashBuf);
}

// One OpenSSL digest of buf with ctx (32 bytes out for an extendable-output function).
void OpenSSLDigestOnce(EVP_MD_CTX* ctx, const EVP_MD* md, bool xof, const std::vector<uint8_t>& buf) {
  unsigned char out[64];
  unsigned len = 0;
  EVP_DigestInit_ex(ctx, md, nullptr);
  EVP_DigestUpdate(ctx, buf.data(), buf.size());
  if (xof)
    EVP_DigestFinalXOF(ctx, out, 32);
  else
    EVP_DigestFinal_ex(ctx, out, &len);
  benchmark::DoNotOptimize(out);
}

void BM_OpenSSLDigest(benchmark::State& state, const EVP_MD* md, bool xof) {
  std::vector<uint8_t> buf(kHashBuf, 1);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  for (auto _ : state) OpenSSLDigestOnce(ctx, md, xof, buf);
  EVP_MD_CTX_free(ctx);
  state.SetBytesProcessed(int64_t(state.iterations()) * kHashBuf);
}

void BM_EnginePbkdf2(benchmark::State& state) {
  THash256 k;
  for (auto _ : state) {
    PBKDF2_HMAC_SHA256("correct horse battery staple", "salt of the earth", kRounds, k);
    benchmark::DoNotOptimize(k);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_OpenSSLPbkdf2(benchmark::State& state) {
  unsigned char k[32];
  const char pw[] = "correct horse battery staple";
  const char salt[] = "salt of the earth";
  for (auto _ : state) {
    PKCS5_PBKDF2_HMAC(pw, int(sizeof(pw) - 1), reinterpret_cast<const unsigned char*>(salt), int(sizeof(salt) - 1),
                      kRounds, EVP_sha256(), 32, k);
    benchmark::DoNotOptimize(k);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_Crc(benchmark::State& state, uint32_t (*fn)(uint32_t, const uint8_t*, size_t), bool available) {
  if (!available) {
    state.SkipWithError("processor lacks the instructions");
    return;
  }
  std::vector<uint8_t> buf(kCrcBuf, 5);
  uint32_t c = 0;
  for (auto _ : state) {
    c = fn(c, buf.data(), buf.size());
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kCrcBuf);
}

void BM_Sha256Portable(benchmark::State& state) {
  ForcePortablePathsForTests(true);
  BM_EngineSha256(state);
  ForcePortablePathsForTests(false);
}

class RatioReporter : public benchsupport::SpeedReporter {
 public:
  void Summary() const {
    std::printf("\nThroughput relative to OpenSSL, measured in this run\n");
    struct Pair {
      const char *ours, *ref;
      double bar;
    } pairs[] = {{"Engine/SHA256/16KiB", "OpenSSL/SHA256/16KiB", 0.8},
                 {"Engine/SHA512/16KiB", "OpenSSL/SHA512/16KiB", 0.7},
                 {"Engine/SHAKE256/16KiB", "OpenSSL/SHAKE256/16KiB", 0.7},
                 {"Engine/PBKDF2-SHA256/61234", "OpenSSL/PBKDF2-SHA256/61234", 2.5}};
    for (const auto& p : pairs) {
      auto o = speed_.find(p.ours), r = speed_.find(p.ref);
      if (o == speed_.end() || r == speed_.end() || r->second <= 0) continue;
      double ratio = o->second / r->second;
      std::printf("  %-28s ratio %.2f (bar %.2f) %s\n", p.ours, ratio, p.bar, ratio >= p.bar ? "ok" : "BELOW BAR");
    }
    auto c = speed_.find("Engine/CRC32C/64KiB");
    if (c != speed_.end())
      std::printf("  CRC-32C 64 KiB: %.1f GB/s (bar 20 GB/s with SSE4.2 + PCLMULQDQ) %s\n", c->second / 1e9,
                  c->second >= 20e9 ? "ok" : "BELOW BAR");
  }
};

// SHA-512 and SHAKE256 over 16 KiB against OpenSSL, on the path the dispatcher takes here
// (named in each line); `portable` says the portable paths are forced and OpenSSL's
// processor features masked.
bool RunHashGoals(bool portable) {
  static std::vector<uint8_t> buf(kHashBuf, 1);
  auto openssl = [](const EVP_MD* md, bool xof) {
    return [md, xof] {
      EVP_MD_CTX* ctx = EVP_MD_CTX_new();
      OpenSSLDigestOnce(ctx, md, xof, buf);
      EVP_MD_CTX_free(ctx);
    };
  };
  auto sha512 = [] {
    THash512 d;
    TSHA512Context::Full(buf.data(), buf.size(), d);
    benchmark::DoNotOptimize(d);
  };
  auto shake256 = [] {
    TSHA3Context c;
    c.Init(SHAKE_256);
    c.Update(buf.data(), buf.size());
    uint8_t out[32];
    c.Final(out, 256);
    benchmark::DoNotOptimize(out);
  };
  const std::string sha512Path = sha512_detail::PathName();
  const std::string keccakPath = sha3_detail::BmiAvailable() ? "BMI1+BMI2" : "portable";
  std::vector<benchgoals::Goal> hashes = {
      {"SHA-512 16 KiB, " + sha512Path, sha512, openssl(EVP_sha512(), false), benchgoals::Goal::Speed, 0.8},
      {"SHAKE256 16 KiB, " + keccakPath, shake256, openssl(EVP_shake256(), true), benchgoals::Goal::Speed, 0.8},
  };
  return benchgoals::RunGoals(portable ? "Hash goals, portable paths (OpenSSL's processor features masked alike)"
                                       : "Hash goals on the paths this processor takes",
                              hashes, 15);  // best of more rounds: a loaded machine slows single ones
}

// The hash goals on the portable paths, run in a child process: OpenSSL reads its processor
// capabilities once, from OPENSSL_ia32cap when set, so the child masks the same features
// (SSSE3, AVX, and every leaf-7 one: AVX2, BMI1/2, SHA, AVX-512) that the portable paths go
// without, and both sides run as on a processor that lacks them.
constexpr const char* kPortableChild = "--portable-hash-goals";

bool RunPortableHashGoalsInChild() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    std::printf("\nHash goals on the portable paths: cannot find this program to run them\n");
    return false;
  }
  self[n] = '\0';
  const std::string cmd =
      std::string("OPENSSL_ia32cap='~0x1000020000000000:~0xffffffffffffffff' '") + self + "' " + kPortableChild;
  std::fflush(stdout);
  return std::system(cmd.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace crc32c_detail;
  if (argc > 1 && std::string(argv[1]) == kPortableChild) {
    ForcePortablePathsForTests(true);
    return RunHashGoals(true) ? 0 : 1;
  }
  bool goalsOnly = argc > 1 && std::string(argv[1]) == "--goals-only";
  if (!goalsOnly) {
    benchmark::RegisterBenchmark("Engine/SHA256/16KiB", BM_EngineSha256);
    benchmark::RegisterBenchmark("OpenSSL/SHA256/16KiB", BM_OpenSSLDigest, EVP_sha256(), false);
    benchmark::RegisterBenchmark("Portable/SHA256/16KiB", BM_Sha256Portable);
    benchmark::RegisterBenchmark("Engine/SHA512/16KiB", BM_EngineSha512);
    benchmark::RegisterBenchmark("OpenSSL/SHA512/16KiB", BM_OpenSSLDigest, EVP_sha512(), false);
    benchmark::RegisterBenchmark("Engine/SHAKE256/16KiB", BM_EngineShake256);
    benchmark::RegisterBenchmark("OpenSSL/SHAKE256/16KiB", BM_OpenSSLDigest, EVP_shake256(), true);
    benchmark::RegisterBenchmark("Engine/PBKDF2-SHA256/61234", BM_EnginePbkdf2)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OpenSSL/PBKDF2-SHA256/61234", BM_OpenSSLPbkdf2)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Engine/CRC32C/64KiB", BM_Crc, Crc32cSse42Clmul, ClmulAvailable());
    benchmark::RegisterBenchmark("SSE42/CRC32C/64KiB", BM_Crc, Crc32cSse42, Sse42Available());
    benchmark::RegisterBenchmark("Table/CRC32C/64KiB", BM_Crc, Crc32cTable, true);
    RatioReporter reporter;
    benchsupport::RunAndSummarise(argc, argv, reporter);
  }
  const std::string pw = "correct horse battery staple", salt = "salt of the earth";
  std::vector<benchgoals::Goal> goals = {
      {"PBKDF2-HMAC-SHA256, 61234 rounds",
       [&] {
         THash256 k;
         PBKDF2_HMAC_SHA256(pw, salt, kRounds, k);
         benchmark::DoNotOptimize(k);
       },
       [&] {
         unsigned char k[32];
         PKCS5_PBKDF2_HMAC(pw.data(), int(pw.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                           int(salt.size()), kRounds, EVP_sha256(), 32, k);
         benchmark::DoNotOptimize(k);
       },
       benchgoals::Goal::Time, 0.4},
  };
  // Each call takes milliseconds: fewer, longer samples.
  bool ok = benchgoals::RunGoals("PBKDF2 goal", goals, 7, 0.05, 3);

  ok = RunHashGoals(false) && ok;
  ok = RunPortableHashGoalsInChild() && ok;
  return ok ? 0 : 1;
}
