#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>

#include "engine/engine_exception.h"
#include "engine/sha3.h"
#include "path_guard.h"
#include "support/test_support.h"
#include "vector_files.h"

using namespace engine;
using testsupport::FromHex;
using testsupport::ToHex;

namespace {

std::string Sha3_256Hex(const std::string& m) {
  TSHA3Context c;
  c.Init(SHA3_256);
  c.Update(m);
  THash256 d;
  c.Final(d);
  return ToHex(std::string_view(reinterpret_cast<char*>(d.data()), 32));
}

std::string ShakeHex(int variant, const std::string& m, size_t outBytes) {
  TSHA3Context c;
  c.Init(variant);
  c.Update(m);
  std::string out(outBytes, '\0');
  c.Final(out.data(), outBytes * 8);
  return ToHex(out);
}

std::string OpenSslShake256(const std::string& m, size_t outBytes) {
  std::string out(outBytes, '\0');
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_shake256(), nullptr);
  EVP_DigestUpdate(ctx, m.data(), m.size());
  EVP_DigestFinalXOF(ctx, reinterpret_cast<unsigned char*>(out.data()), outBytes);
  EVP_MD_CTX_free(ctx);
  return out;
}

std::string OpenSslDigest(const EVP_MD* md, const std::string& m) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_Digest(m.data(), m.size(), out, &len, md, nullptr);
  return std::string(reinterpret_cast<char*>(out), len);
}

}  // namespace

TEST(Sha3, Sha3_256CavpShortLongAndMonte) {
  for (const char* file : {"hashes/SHA3/SHA3_256ShortMsg.rsp", "hashes/SHA3/SHA3_256LongMsg.rsp"}) {
    auto records = vectors::ReadRecords(file);
    ASSERT_GE(records.size(), 100u);
    for (const auto& r : records) {
      if (!r.count("Msg")) continue;
      ASSERT_EQ(Sha3_256Hex(vectors::Message(r)), r.at("MD")) << file << " " << r.at("Len");
    }
  }
  // SHA-3 Monte Carlo: MD[i] = H(MD[i-1]), 1000 steps per checkpoint.
  auto records = vectors::ReadRecords("hashes/SHA3/SHA3_256Monte.rsp");
  std::string md;
  int checked = 0;
  for (const auto& r : records) {
    if (r.count("Seed")) md = FromHex(r.at("Seed"));
    if (!r.count("MD")) continue;
    for (int i = 0; i < 1000; ++i) md = FromHex(Sha3_256Hex(md));
    ASSERT_EQ(ToHex(md), r.at("MD")) << r.at("COUNT");
#ifdef SENTRAVALE_SANITIZED
    if (++checked == 10) break;
#else
    ++checked;
#endif
  }
  EXPECT_GE(checked, 10);
}

TEST(Sha3, Shake256CavpShortLongAndVariableOut) {
  testpaths::OnEveryPath([] {
    for (const char* file : {"hashes/SHAKE/SHAKE256ShortMsg.rsp", "hashes/SHAKE/SHAKE256LongMsg.rsp"}) {
      auto records = vectors::ReadRecords(file);
      ASSERT_GE(records.size(), 100u);
      for (const auto& r : records) {
        if (!r.count("Msg")) continue;
        ASSERT_EQ(ShakeHex(SHAKE_256, vectors::Message(r), r.at("Output").size() / 2), r.at("Output")) << file;
      }
    }
    auto records = vectors::ReadRecords("hashes/SHAKE/SHAKE256VariableOut.rsp");
    int n = 0;
    for (const auto& r : records) {
      if (!r.count("Output")) continue;
      size_t bits = std::stoul(r.at("Outputlen"));
      ASSERT_EQ(bits % 8, 0u);
      ASSERT_EQ(ShakeHex(SHAKE_256, FromHex(r.at("Msg")), bits / 8), r.at("Output")) << r.at("COUNT");
      ++n;
    }
    EXPECT_GT(n, 100);
  });
}

// Keccak-f[1600] of the all-zero state, as the Keccak team publishes it; checked on every
// path this processor has, so the portable one is held to it even where BMI is missing.
TEST(Sha3, PermutationOfTheZeroStateOnEveryPath) {
  const uint64_t want[25] = {
      0xF1258F7940E1DDE7, 0x84D5CCF933C0478A, 0xD598261EA65AA9EE, 0xBD1547306F80494D, 0x8B284E056253D057,
      0xFF97A42D7F8E6FD4, 0x90FEE5A0A44647C4, 0x8C5BDA0CD6192E76, 0xAD30A6F71B19059C, 0x30935AB7D08FFC64,
      0xEB5AA93F2317D635, 0xA9A6E6260D712103, 0x81A57C16DBCF555F, 0x43B831CD0347C826, 0x01F22F1A11A5569F,
      0x05E5635A21D9AE61, 0x64BEFEF28CC970F2, 0x613670957BC46611, 0xB87C5A554FD00ECB, 0x8C3EE88A1CCF32C8,
      0x940C7922AE3A2614, 0x1841F924A2C509E4, 0x16F53526E70465C2, 0x75F644E97F30A13B, 0xEAF1FF7B5CECA249};
  uint64_t a[25] = {};
  sha3_detail::KeccakF1600Portable(a);
  EXPECT_EQ(0, memcmp(a, want, sizeof(a)));
  if (sha3_detail::BmiAvailable()) {
    uint64_t b[25] = {};
    sha3_detail::KeccakF1600Bmi(b);
    EXPECT_EQ(0, memcmp(b, want, sizeof(b)));
  }
}

TEST(Sha3, PermutationWithAndnEqualsPortable) {
  if (!sha3_detail::BmiAvailable()) GTEST_SKIP() << "no BMI1 and BMI2";
  std::mt19937_64 rng(29);
  for (int iter = 0; iter < 200; ++iter) {
    uint64_t a[25], b[25];
    for (int i = 0; i < 25; ++i) a[i] = b[i] = rng();
    sha3_detail::KeccakF1600Portable(a);
    sha3_detail::KeccakF1600Bmi(b);
    ASSERT_EQ(0, memcmp(a, b, sizeof(a)));
  }
}

TEST(Sha3, EveryVariantMatchesOpenSsl) {
  std::mt19937_64 rng(3);
  struct V {
    int code;
    const EVP_MD* md;
  } variants[] = {{SHA3_224, EVP_sha3_224()}, {SHA3_256, EVP_sha3_256()}, {SHA3_384, EVP_sha3_384()},
                  {SHA3_512, EVP_sha3_512()}};
  for (int iter = 0; iter < 40; ++iter) {
    std::string m = vectors::RandomBytes(rng, rng() % 700);
    for (const auto& v : variants) {
      std::string expect = OpenSslDigest(v.md, m);
      TSHA3Context c;
      c.Init(v.code);
      c.Update(m);
      std::string out(expect.size(), '\0');
      c.Final(out.data(), out.size() * 8);
      ASSERT_EQ(ToHex(out), ToHex(expect)) << v.code;
    }
    std::string out128 = FromHex(ShakeHex(SHAKE_128, m, 200));
    std::string ref(200, '\0');
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_shake128(), nullptr);
    EVP_DigestUpdate(ctx, m.data(), m.size());
    EVP_DigestFinalXOF(ctx, reinterpret_cast<unsigned char*>(ref.data()), ref.size());
    EVP_MD_CTX_free(ctx);
    ASSERT_EQ(ToHex(out128), ToHex(ref));
  }
}

TEST(Sha3, Shake256ChunkedAbsorbAndSeveralSqueezesEqualOneLongOutput) {
  std::mt19937_64 rng(11);
  for (int iter = 0; iter < 60; ++iter) {
    std::string m = vectors::RandomBytes(rng, rng() % 2000);
    TSHA3Context c;
    c.Init(SHAKE_256);
    size_t off = 0;
    for (size_t chunk : vectors::RandomChunks(rng, m.size())) {
      c.Update(m.data() + off, chunk);
      off += chunk;
    }
    std::string out;
    size_t total = rng() % 1200;
    while (out.size() < total) {
      size_t n = std::min<size_t>(rng() % 300, total - out.size());
      std::string piece(n, '\0');
      c.Final(piece.data(), n * 8, true);
      out += piece;
    }
    c.Done();
    ASSERT_EQ(ToHex(out), ToHex(OpenSslShake256(m, total))) << m.size() << " " << total;
  }
}

TEST(Sha3, XorOutputIsKeystreamXor) {
  std::string plain = "The quick brown fox jumps over the lazy dog, many times over and over.";
  TSHA3Context c;
  c.Init(SHAKE_256);
  c.Update(std::string("seed"));
  std::string x = c.XorOutput(plain);
  std::string ks = OpenSslShake256("seed", plain.size());
  ASSERT_EQ(x.size(), plain.size());
  for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(char(plain[i] ^ ks[i]), x[i]);
  // In place, continuing the stream.
  std::string more(300, 'z');
  c.XorOutput(more.data(), more.data(), more.size());
  std::string ks2 = OpenSslShake256("seed", plain.size() + 300).substr(plain.size());
  for (size_t i = 0; i < more.size(); ++i) ASSERT_EQ(char('z' ^ ks2[i]), more[i]);
}

TEST(Sha3, BitOrientedInputWithPartialLastByte) {
  // FIPS 202 example: SHA3-256 of the 5-bit message 11001.
  TSHA3Context c;
  c.Init(SHA3_256);
  uint8_t m = 0x13;
  c.Absorb(&m, 5);
  THash256 d;
  c.Final(d);
  EXPECT_EQ(ToHex(std::string_view(reinterpret_cast<char*>(d.data()), 32)),
            "7b0047cf5a456882363cbf0fb05322cf65f4b7059a46365e830132e3b5d957af");
  // Whole bytes given as bits are the same as bytes.
  TSHA3Context a, b;
  a.Init(SHAKE_256);
  b.Init(SHAKE_256);
  std::string msg(300, 'q');
  a.Absorb(msg.data(), msg.size() * 8);
  b.Update(msg);
  uint8_t oa[64], ob[64];
  a.Final(oa, 512);
  b.Final(ob, 512);
  EXPECT_EQ(0, memcmp(oa, ob, 64));
}

TEST(Sha3, ErrorsRaiseECryptoWithTheirMessages) {
  TSHA3Context c;
  auto message = [](auto&& f) {
    try {
      f();
    } catch (const ECrypto& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { c.Init(6); }), "Unexpected TSHA3Context.Init(6)");
  EXPECT_EQ(message([&] { c.Init(-1); }), "Unexpected TSHA3Context.Init(-1)");
  c.Init(SHAKE_256);
  uint8_t b[4] = {1, 2, 3, 4};
  c.Absorb(b, 12);
  EXPECT_EQ(message([&] { c.Absorb(b, 8); }), "TSHA3Context.Absorb: only last may contain partial");
  uint8_t out[8];
  EXPECT_EQ(message([&] { c.Final(out, 13, true); }), "TSHA3Context.Squeeze(13?)");
  c.Final(out, 64, true);
  EXPECT_EQ(message([&] { c.Update(b, 4); }), "TSHA3Context.Absorb: too late for additional input");
}
