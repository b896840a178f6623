/*
 * Checks HMAC-SHA256, HMAC-SHA512 and PBKDF2 built on them against RFC 4231 vector files,
 * published PBKDF2 outputs, and OpenSSL's HMAC and PKCS5_PBKDF2_HMAC on random input. Most
 * comparisons run inside testpaths::OnEveryPath, so each code path it selects must give the same
 * bytes. Key lengths are chosen around the 64-byte SHA-256 and 128-byte SHA-512 block sizes, where
 * HMAC switches to hashing the key.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <random>

#include "engine/hmac.h"
#include "engine/cpu_features.h"
#include "engine/pbkdf2.h"
#include "path_guard.h"
#include "support/test_support.h"
#include "vector_files.h"

using namespace engine;
using testsupport::FromHex;
using testsupport::HexOf;
using testsupport::ToHex;

namespace {

// Reference HMAC from OpenSSL, returned in hex so it compares directly with HexOf.
std::string OpenSslHmac(const EVP_MD* md, const std::string& key, const std::string& msg) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  HMAC(md, key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), out,
       &len);
  return ToHex(std::string_view(reinterpret_cast<char*>(out), len));
}

std::string OpenSslPbkdf2(const EVP_MD* md, const std::string& pw, const std::string& salt, int count) {
  unsigned char out[64];
  // The output length is the digest size, 32 or 64 bytes, so the 64-byte buffer holds either one.
  int len = EVP_MD_get_size(md);
  PKCS5_PBKDF2_HMAC(pw.data(), int(pw.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                    int(salt.size()), count, md, len, out);
  return ToHex(std::string_view(reinterpret_cast<char*>(out), size_t(len)));
}

}  // namespace

TEST(Hmac, Rfc4231Vectors) {
  for (auto [file, is512] : {std::pair{"HMAC/rfc-4231-sha256.txt", false}, {"HMAC/rfc-4231-sha512.txt", true}}) {
    auto records = vectors::ReadRecords(file);
    // Each file must hold at least six cases, so an empty or truncated file cannot pass silently.
    ASSERT_GE(records.size(), 6u);
    for (const auto& r : records) {
      std::string key = FromHex(r.at("Key")), msg = FromHex(r.at("Msg"));
      if (is512) {
        THash512 d;
        HMAC_SHA512(key, msg, d);
        EXPECT_EQ(HexOf(d), r.at("MD")) << file;
      } else {
        THash256 d;
        HMAC_SHA256(key, msg, d);
        EXPECT_EQ(HexOf(d), r.at("MD")) << file;
      }
    }
  }
}

TEST(Hmac, RandomKeysMessagesAndChunkingsMatchOpenSsl) {
  std::mt19937_64 rng(99);
  testpaths::OnEveryPath([&] {
    for (int iter = 0; iter < 200; ++iter) {
      // Keys of 0..199 bytes cross both block sizes. Messages are fed in random chunk sizes to
      // test buffering between Update calls.
      std::string key = vectors::RandomBytes(rng, rng() % 200);
      std::string msg = vectors::RandomBytes(rng, rng() % 1000);
      THMACSHA256Context h256;
      THMACSHA512Context h512;
      h256.Init(key.data(), key.size());
      h512.Init(key.data(), key.size());
      size_t off = 0;
      for (size_t chunk : vectors::RandomChunks(rng, msg.size())) {
        h256.Update(msg.data() + off, chunk);
        h512.Update(msg.data() + off, chunk);
        off += chunk;
      }
      THash256 d256;
      THash512 d512;
      h256.Done(d256);
      h512.Done(d512);
      // The key length is printed on failure because it decides which key branch ran.
      ASSERT_EQ(HexOf(d256), OpenSslHmac(EVP_sha256(), key, msg)) << key.size();
      ASSERT_EQ(HexOf(d512), OpenSslHmac(EVP_sha512(), key, msg)) << key.size();
    }
  });
}

TEST(Hmac, OneShotFormsAgree) {
  std::string key = "0123456789abcdef0123456789abcdef", msg = "message";
  THash256 a, b, c;
  // Keys given as pointer and length, as a string and as a 32-byte array must all give the same
  // MAC.
  HMAC_SHA256(key.data(), msg.data(), key.size(), msg.size(), a);
  HMAC_SHA256(key, msg, b);
  THash256 k;
  memcpy(k.data(), key.data(), 32);
  HMAC_SHA256(k, msg, c);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(HexOf(a), OpenSslHmac(EVP_sha256(), key, msg));
  THash512 d, e;
  HMAC_SHA512(key.data(), msg.data(), key.size(), msg.size(), d);
  HMAC_SHA512(key, msg, e);
  EXPECT_EQ(d, e);
}

TEST(Hmac, OverlongKeyEqualsItsDigestAsKey) {
  std::string key65(65, 'k'), key129(129, 'k');
  // 65 bytes is one past SHA-256's 64-byte block and 129 is one past SHA-512's 128, so HMAC must
  // replace each key by its digest.
  THash256 kd = TSHA256Context::Full(key65);
  THash512 kd512 = TSHA512Context::Full(key129);
  THash256 a, b;
  HMAC_SHA256(key65, "data", a);
  HMAC_SHA256(std::string(reinterpret_cast<char*>(kd.data()), 32), "data", b);
  EXPECT_EQ(a, b);
  THash512 c, d;
  HMAC_SHA512(key129, "data", c);
  HMAC_SHA512(std::string(reinterpret_cast<char*>(kd512.data()), 64), "data", d);
  EXPECT_EQ(c, d);
}

TEST(Hmac, DoneWithNoInitKeepsTheFinalHashState) {
  // NoInit true leaves the outer hash running: its state after Done equals a context that
  // hashed the outer pad and the inner digest itself.
  THMACSHA256Context h;
  h.Init("key", 3);
  h.Update("msg", 3);
  THash256 first;
  h.Done(first, true);
  EXPECT_EQ(HexOf(first), OpenSslHmac(EVP_sha256(), "key", "msg"));
  THash256 again;
  // A second Final on the kept outer hash gives the same digest, which shows Done did not reset
  // it.
  h.hash.Final(again, true);
  EXPECT_EQ(again, first);
}

TEST(Pbkdf2, PublishedVectors) {
  struct Case {
    const char *pw, *salt;
    int count;
    const char* hex;
  } cases[] = {
      {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
      {"password", "salt", 4096, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
      {"passwd", "salt", 1, "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5"},
  };
  testpaths::OnEveryPath([&] {
    for (const auto& c : cases) {
      THash256 k;
      PBKDF2_HMAC_SHA256(c.pw, c.salt, c.count, k);
      EXPECT_EQ(HexOf(k), c.hex) << c.pw << " " << c.count;
    }
    // The SHA-512 output is 64 bytes, a single PBKDF2 block, so the known one-round vector also
    // checks the 512 path.
    THash512 k512;
    PBKDF2_HMAC_SHA512("password", "salt", 1, k512);
    EXPECT_EQ(HexOf(k512),
              "867f70cf1ade02cff3752599a3a53dc4af34c7a669815ae5d513554e1c8cf252"
              "c02d470a285a0501bad999bfe943c08f050235d7d68b1da55e63f73b60a57fce");
  });
}

TEST(Pbkdf2, MatchesOpenSslOverCountsAndKeyLengths) {
  std::mt19937_64 rng(5);
  // 61234 rounds is the long run; the small counts check the first iteration and the chained ones.
  int counts[] = {1, 2, 3, 1000, 61234};
  testpaths::OnEveryPath([&] {
    for (int count : counts) {
      // Password lengths sit at, just past and well beyond the 64- and 128-byte blocks.
      for (size_t pwLen : {size_t(0), size_t(8), size_t(64), size_t(65), size_t(128), size_t(129), size_t(300)}) {
        if (count > 1000 && pwLen != 8 && pwLen != 300) continue;  // the long runs once per key rule
#ifdef SENTRAVALE_SANITIZED
        // Instrumented builds: one long run per hash, on the processor's path only.
        if (count > 1000 && (pwLen != 8 || (!engine::Cpu().sse41 && engine::CpuDetected().sse41))) continue;
#endif
        std::string pw = vectors::RandomBytes(rng, pwLen);
        std::string salt = vectors::RandomBytes(rng, rng() % 40);
        THash256 k;
        PBKDF2_HMAC_SHA256(pw, salt, count, k);
        ASSERT_EQ(HexOf(k), OpenSslPbkdf2(EVP_sha256(), pw, salt, count)) << count << " " << pwLen;
        THash512 k512;
        PBKDF2_HMAC_SHA512(pw, salt, count, k512);
        ASSERT_EQ(HexOf(k512), OpenSslPbkdf2(EVP_sha512(), pw, salt, count)) << count << " " << pwLen;
      }
    }
  });
}

TEST(Pbkdf2, CountZeroIsOneRoundAndEmptySaltTakesTheDefault) {
  THash256 k0, k1, k2, viaDefault, direct;
  PBKDF2_HMAC_SHA256("pw", "salt", 0, k0);
  PBKDF2_HMAC_SHA256("pw", "salt", 1, k1);
  EXPECT_EQ(k0, k1);
  THash256 h;
  // One round is HMAC(pw, salt followed by block index 1 as four big-endian bytes), the first
  // PBKDF2 block U1; a count of 0 gives the same key.
  HMAC_SHA256(std::string("pw"), std::string("salt\0\0\0\1", 8), h);
  EXPECT_EQ(k1, h);
  // count 2: U1 XOR HMAC(pw, U1)
  PBKDF2_HMAC_SHA256("pw", "salt", 2, k2);
  THash256 u2;
  HMAC_SHA256(std::string("pw"), std::string(reinterpret_cast<char*>(h.data()), 32), u2);
  for (int i = 0; i < 32; ++i) h[i] ^= u2[i];
  EXPECT_EQ(k2, h);

  // An empty salt is replaced by the fifth argument; as the second pair shows, a given salt leaves
  // that default unused.
  PBKDF2_HMAC_SHA256("pw", "", 10, viaDefault, "default salt");
  PBKDF2_HMAC_SHA256("pw", "default salt", 10, direct);
  EXPECT_EQ(viaDefault, direct);
  PBKDF2_HMAC_SHA256("pw", "given", 10, viaDefault, "default salt");
  PBKDF2_HMAC_SHA256("pw", "given", 10, direct);
  EXPECT_EQ(viaDefault, direct);
}
