// AES modes over 16 KiB buffers against OpenSSL in the same run, the table path alone, and
// the random generator. After the runs a summary prints each mode's ratio to OpenSSL.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/aes_modes.h"
#include "engine/cpu_features.h"
#include "engine/prng.h"

using namespace engine;

namespace {

// 16384 bytes, which is 1024 AES blocks; each iteration processes the whole buffer in place in one
// call.
constexpr size_t kBuf = 16 * 1024;

enum Mode { CbcEnc, CbcDec, CfbEnc, CfbDec, Ofb, Ctr };
// Indexed by Mode, so this order must match the enum.
const char* kModeNames[] = {"CBCEncrypt", "CBCDecrypt", "CFBEncrypt", "CFBDecrypt", "OFB", "CTR"};

// Encryption and decryption of CBC and CFB share one class; BM_Engine chooses the direction at
// each call.
std::unique_ptr<TAESAbstract> Ours(Mode m, const uint8_t* key, uint32_t bits) {
  switch (m) {
    case CbcEnc:
    case CbcDec: return TAESCBC::Class().Create(key, bits);
    case CfbEnc:
    case CfbDec: return TAESCFB::Class().Create(key, bits);
    case Ofb: return TAESOFB::Class().Create(key, bits);
    default: return TAESCTR::Class().Create(key, bits);
  }
}

void BM_Engine(benchmark::State& state, Mode m, uint32_t bits, bool tables) {
  // The table path is forced before the cipher is created, and the flag is set back to false after
  // the run, so later benchmarks in the process run unforced.
  ForcePortablePathsForTests(tables);
  // One 32-byte key buffer, the largest AES key size, is handed over for both 128 and 256 bits,
  // with the same key and data bytes as the OpenSSL run.
  std::vector<uint8_t> key(32, 7), buf(kBuf, 1);
  auto c = Ours(m, key.data(), bits);
  const bool dec = m == CbcDec || m == CfbDec;
  // Working in place, each iteration feeds on the previous output; only throughput is measured,
  // not the result.
  for (auto _ : state) {
    if (dec)
      c->Decrypt(buf.data(), buf.data(), kBuf);
    else
      c->Encrypt(buf.data(), buf.data(), kBuf);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBuf);
  ForcePortablePathsForTests(false);
}

const EVP_CIPHER* OpenSslCipher(Mode m, uint32_t bits) {
  // The enum order lets two comparisons pick CBC and CFB: AES-256 with CfbDec gives "aes-256-cfb".
  std::string mode = m <= CbcDec ? "cbc" : m <= CfbDec ? "cfb" : m == Ofb ? "ofb" : "ctr";
  return EVP_get_cipherbyname(("aes-" + std::to_string(bits) + "-" + mode).c_str());
}

void BM_OpenSSL(benchmark::State& state, Mode m, uint32_t bits) {
  std::vector<uint8_t> key(32, 7), iv(16, 3), buf(kBuf, 1);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const bool dec = m == CbcDec || m == CfbDec;
  // The last argument chooses the direction, 0 to decrypt and 1 to encrypt. Padding is switched
  // off so that exactly the 16 KiB buffer is processed, with no extra block.
  EVP_CipherInit_ex(ctx, OpenSslCipher(m, bits), nullptr, key.data(), iv.data(), dec ? 0 : 1);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  int len = 0;
  for (auto _ : state) {
    // Restart from the IV like the engine's calls do.
    EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv.data(), -1);
    EVP_CipherUpdate(ctx, buf.data(), &len, buf.data(), int(kBuf));
    benchmark::DoNotOptimize(buf.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(int64_t(state.iterations()) * kBuf);
}

// 1 MiB from the main generator per iteration (reseeding included, as in use).
void BM_FillRandom(benchmark::State& state) {
  std::vector<uint8_t> buf(1 << 20);
  for (auto _ : state) {
    // The buffer size is passed as int32_t, which holds 1 << 20 easily.
    TAESPRNG::Main().FillRandom(buf.data(), int32_t(buf.size()));
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}

void BM_OpenSSLRand(benchmark::State& state) {
  std::vector<uint8_t> buf(1 << 20);
  for (auto _ : state) {
    RAND_bytes(buf.data(), int(buf.size()));
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}

class RatioReporter : public benchsupport::SpeedReporter {
 public:
  // speed_ maps a benchmark name to bytes per second, printed as MB/s after dividing by 1e6. A
  // mode missing either run, or with no positive OpenSSL speed, is skipped rather than divided by.
  void Summary() const {
    std::printf("\nAES throughput relative to OpenSSL (bars: serial modes >= 0.70, CTR/CBC decrypt >= 0.50)\n");
    for (uint32_t bits : {128u, 256u}) {
      for (int m = CbcEnc; m <= Ctr; ++m) {
        std::string suffix = "/AES" + std::to_string(bits) + "/" + kModeNames[m];
        auto ours = speed_.find("Engine" + suffix), ref = speed_.find("OpenSSL" + suffix);
        if (ours == speed_.end() || ref == speed_.end() || ref->second <= 0) continue;
        double ratio = ours->second / ref->second;
        // CBC decrypt, CFB decrypt and CTR need 0.5, while the other modes need 0.7. For example,
        // 400 MB/s against 700 MB/s gives a ratio of 0.57, which passes for CTR but is BELOW BAR
        // for OFB.
        double bar = (m == CbcDec || m == Ctr || m == CfbDec) ? 0.5 : 0.7;
        // suffix.c_str() + 1 drops the leading slash from the printed name.
        std::printf("  %-22s %8.1f MB/s vs %8.1f MB/s  ratio %.2f  %s\n", suffix.c_str() + 1, ours->second / 1e6,
                    ref->second / 1e6, ratio, ratio >= bar ? "ok" : "BELOW BAR");
      }
      auto t = speed_.find("Tables/AES" + std::to_string(bits) + "/CBCEncrypt");
      if (t != speed_.end())
        std::printf("  table path AES%u CBC encrypt: %.1f MB/s (bar 100 MB/s) %s\n", bits, t->second / 1e6,
                    t->second >= 100e6 ? "ok" : "BELOW BAR");
    }
    auto f = speed_.find("FillRandom/1MiB"), r = speed_.find("OpenSSL/RAND_bytes/1MiB");
    if (f != speed_.end() && r != speed_.end())
      std::printf("  FillRandom of 1 MiB: %.1f MB/s vs RAND_bytes %.1f MB/s  ratio %.2f\n", f->second / 1e6,
                  r->second / 1e6, f->second / r->second);
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (uint32_t bits : {128u, 256u}) {
    for (int m = CbcEnc; m <= Ctr; ++m) {
      std::string suffix = "/AES" + std::to_string(bits) + "/" + kModeNames[m];
      benchmark::RegisterBenchmark(("Engine" + suffix).c_str(), BM_Engine, Mode(m), bits, false);
      benchmark::RegisterBenchmark(("OpenSSL" + suffix).c_str(), BM_OpenSSL, Mode(m), bits);
    }
    // Table-path runs exist only for CBC encrypt, CBC decrypt and CTR; the summary reports only
    // the CBC encrypt run, against a fixed 100 MB/s.
    for (int m : {CbcEnc, CbcDec, Ctr})
      benchmark::RegisterBenchmark(("Tables/AES" + std::to_string(bits) + "/" + kModeNames[m]).c_str(), BM_Engine,
                                   Mode(m), bits, true);
  }
  benchmark::RegisterBenchmark("FillRandom/1MiB", BM_FillRandom);
  benchmark::RegisterBenchmark("OpenSSL/RAND_bytes/1MiB", BM_OpenSSLRand);
  RatioReporter reporter;
  return benchsupport::RunAndSummarise(argc, argv, reporter);
}
