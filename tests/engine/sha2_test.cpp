#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>

#include "engine/sha256.h"
#include "engine/sha512.h"
#include "path_guard.h"
#include "support/test_support.h"
#include "vector_files.h"

using namespace engine;
using testsupport::FromHex;
using testsupport::HexOf;
using testsupport::ToHex;

namespace {

std::string Sha256Hex(const std::string& m) { return HexOf(TSHA256Context::Full(m)); }
std::string Sha512Hex(const std::string& m) { return HexOf(TSHA512Context::Full(m)); }

std::string OpenSslDigest(const EVP_MD* md, const std::string& m) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_Digest(m.data(), m.size(), out, &len, md, nullptr);
  return ToHex(std::string_view(reinterpret_cast<char*>(out), len));
}

void CheckMessageFile(const char* file, std::string (*hash)(const std::string&)) {
  auto records = vectors::ReadRecords(file);
  ASSERT_GT(records.size(), 60u) << file;
  for (const auto& r : records) {
    if (!r.count("Msg")) continue;
    ASSERT_EQ(hash(vectors::Message(r)), r.at("MD")) << file << " Len=" << r.at("Len");
  }
}

// CAVP Monte Carlo: MD[i] = H(MD[i-3] || MD[i-2] || MD[i-1]), 1000 steps per checkpoint.
void CheckMonte(const char* file, std::string (*hash)(const std::string&)) {
  auto records = vectors::ReadRecords(file);
  std::string seed;
  std::vector<std::string> expected;
  for (const auto& r : records) {
    if (r.count("Seed")) seed = FromHex(r.at("Seed"));
    if (r.count("MD")) expected.push_back(r.at("MD"));
  }
  ASSERT_EQ(expected.size(), 100u);
#ifdef SENTRAVALE_SANITIZED
  expected.resize(5);  // instrumented builds: the first checkpoints only
#endif
  for (size_t j = 0; j < expected.size(); ++j) {
    std::string a = seed, b = seed, c = seed;
    for (int i = 0; i < 1000; ++i) {
      std::string next = FromHex(hash(a + b + c));
      a = std::move(b);
      b = std::move(c);
      c = std::move(next);
    }
    ASSERT_EQ(ToHex(c), expected[j]) << "checkpoint " << j;
    seed = c;
  }
}

}  // namespace

TEST(Sha256, CavpShortLongAndMonteOnEveryPath) {
  testpaths::OnEveryPath([] {
    CheckMessageFile("hashes/SHA2/SHA256ShortMsg.rsp", Sha256Hex);
    CheckMessageFile("hashes/SHA2/SHA256LongMsg.rsp", Sha256Hex);
    CheckMonte("hashes/SHA2/SHA256Monte.rsp", Sha256Hex);
  });
}

TEST(Sha512, CavpShortLongAndMonteOnEveryPath) {
  testpaths::OnEveryPath([] {
    CheckMessageFile("hashes/SHA2/SHA512ShortMsg.rsp", Sha512Hex);
    CheckMessageFile("hashes/SHA2/SHA512LongMsg.rsp", Sha512Hex);
    CheckMonte("hashes/SHA2/SHA512Monte.rsp", Sha512Hex);
  });
}

TEST(Sha2, RandomInputsAndChunkingsMatchOpenSsl) {
  std::mt19937_64 rng(20240611);
  testpaths::OnEveryPath([&] {
    for (int iter = 0; iter < 300; ++iter) {
      size_t n = (iter < 260) ? size_t(iter) : rng() % 5000;
      std::string m = vectors::RandomBytes(rng, n);
      TSHA256Context c256;
      TSHA512Context c512;
      c256.Init();
      c512.Init();
      size_t off = 0;
      for (size_t chunk : vectors::RandomChunks(rng, n)) {
        c256.Update(m.data() + off, chunk);
        c512.Update(m.data() + off, chunk);
        off += chunk;
      }
      ASSERT_EQ(HexOf(c256.Final()), OpenSslDigest(EVP_sha256(), m)) << "n=" << n;
      ASSERT_EQ(HexOf(c512.Final()), OpenSslDigest(EVP_sha512(), m)) << "n=" << n;
    }
  });
}

TEST(Sha256, ShaNiCompressionEqualsPortable) {
  if (!sha256_detail::ShaNiAvailable()) GTEST_SKIP() << "no SHA extensions";
  std::mt19937_64 rng(7);
  for (int iter = 0; iter < 200; ++iter) {
    size_t blocks = 1 + rng() % 9;
    std::string data = vectors::RandomBytes(rng, 64 * blocks);
    uint32_t a[8], b[8];
    for (int i = 0; i < 8; ++i) a[i] = b[i] = uint32_t(rng());
    sha256_detail::CompressPortable(a, reinterpret_cast<const uint8_t*>(data.data()), blocks);
    sha256_detail::CompressShaNi(b, reinterpret_cast<const uint8_t*>(data.data()), blocks);
    ASSERT_EQ(0, memcmp(a, b, sizeof(a)));
  }
}

TEST(Sha2, FinalNoInitKeepsStateAndNoInitFalseRestarts) {
  TSHA256Context c;
  c.Init();
  c.Update(std::string("hello "));
  THash256 first = c.Final(true);
  EXPECT_EQ(HexOf(first), OpenSslDigest(EVP_sha256(), "hello "));
  c.Update(std::string("world"));
  EXPECT_EQ(HexOf(c.Final(false)), OpenSslDigest(EVP_sha256(), "hello world"));
  c.Update(std::string("abc"));
  EXPECT_EQ(HexOf(c.Final()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  TSHA512Context d;
  d.Init();
  d.Update(std::string("hello "));
  d.Final(true);
  d.Update(std::string("world"));
  EXPECT_EQ(HexOf(d.Final(false)), OpenSslDigest(EVP_sha512(), "hello world"));
  d.Update(std::string("abc"));
  EXPECT_EQ(HexOf(d.Final()), OpenSslDigest(EVP_sha512(), "abc"));
}

TEST(Sha2, NullPointerAddsNothing) {
  TSHA256Context c;
  c.Init();
  c.Update(nullptr, 10);
  EXPECT_EQ(HexOf(c.Final()), OpenSslDigest(EVP_sha256(), ""));
  TSHA512Context d;
  d.Init();
  d.Update(nullptr, 10);
  EXPECT_EQ(HexOf(d.Final()), OpenSslDigest(EVP_sha512(), ""));
}

// Each vector-schedule path this processor has against the portable one; the known-answer
// tests run only the path the processor takes.
TEST(Sha512, VectorScheduleCompressionEqualsPortable) {
  const struct {
    const char* name;
    bool available;
    void (*compress)(uint64_t*, const uint8_t*, size_t);
  } paths[] = {{"SSSE3", sha512_detail::Ssse3Available(), sha512_detail::CompressSsse3},
               {"AVX-512VL", sha512_detail::Avx512Available(), sha512_detail::CompressAvx512}};
  int ran = 0;
  for (const auto& path : paths) {
    if (!path.available) continue;
    SCOPED_TRACE(path.name);
    ++ran;
    std::mt19937_64 rng(17);
    for (int iter = 0; iter < 200; ++iter) {
      size_t blocks = 1 + rng() % 5;
      std::string data = vectors::RandomBytes(rng, 128 * blocks);
      uint64_t a[8], b[8];
      for (int i = 0; i < 8; ++i) a[i] = b[i] = rng();
      sha512_detail::CompressPortable(a, reinterpret_cast<const uint8_t*>(data.data()), blocks);
      path.compress(b, reinterpret_cast<const uint8_t*>(data.data()), blocks);
      ASSERT_EQ(0, memcmp(a, b, sizeof(a)));
    }
  }
  if (!ran) GTEST_SKIP() << "no vector-schedule path on this processor";
}
