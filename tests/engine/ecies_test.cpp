// The ECIES message: sizes, algorithms, the header checks, and decoding with libcrypto.
#include <cstdlib>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "engine/ecc_secret.h"
#include "engine/engine_exception.h"
#include "engine/prng.h"
#include "support/ecc_oracle.h"
#include "support/test_support.h"

using namespace engine;
namespace oracle = ecc_oracle;
using testsupport::ToHex;

namespace {

// Holder, Craft and DecodeWithOpenSSL all use these salts and round counts. If they differ, the
// derived AES and MAC keys differ and every MAC check fails.
const std::string kKDFSalt = "kdf salt for the tests";
const std::string kMACSalt = "mac salt \xC3\xA9";
constexpr int32_t kKDFRounds = 10;
constexpr int32_t kMACRounds = 20;

// Copies a fixed-size byte array into a string, so certificate fields can be compared with message
// bytes or spliced into them.
template <size_t N>
std::string S(const std::array<uint8_t, N>& a) {
  return std::string(a.begin(), a.end());
}

// Reads the four bytes at offset at as a little-endian number: bytes 03 00 00 00 give 3. The
// caller must keep at + 3 inside s.
uint32_t LE32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}
// Writes v as four little-endian bytes at offset at, overwriting what is there; s must already be
// long enough.
void PutLE32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
// Puts the right CRC into a header that the test has changed.
void FixCRC(std::string& msg) {
  // The checksum covers header bytes 0..223 and is seeded with the first four MAC bytes at 192. It
  // is stored at 224..227, so it must be redone after any header edit and after the MAC is in
  // place.
  PutLE32(msg, 224, oracle::Crc32c(LE32(msg, 192), msg.substr(0, 224)));
}

// Gives each test a fresh certificate with a private key, and wraps Encrypt and Decrypt so every
// call uses the same salts and rounds.
struct Holder {
  std::unique_ptr<TECCCertificateSecret> key = TECCCertificateSecret::CreateNew(nullptr, "rcpt@example.com");
  // ecaUnknown leaves the choice of algorithm to Encrypt; AlgorithmChoice shows which one it
  // picks.
  RawByteString Encrypt(const RawByteString& plain, TECIESAlgo algo = ecaUnknown, double fileDateTime = 0) {
    return key->Encrypt(plain, nullptr, fileDateTime, kKDFSalt, kKDFRounds, kMACSalt, kMACRounds, algo);
  }
  TECCDecrypt Decrypt(const RawByteString& msg, RawByteString& out, double* fileDateTime = nullptr,
                      TECCSignatureCertifiedContent* sig = nullptr, std::string* meta = nullptr) {
    return key->Decrypt(msg, out, sig, meta, fileDateTime, kKDFSalt, kKDFRounds, kMACSalt, kMACRounds);
  }
};

// A message made with libcrypto for the holder: algorithm 1..3 or 13..15 (CFB, CBC, OFB),
// the body encrypted from `inner` (padded unless told not to).
struct Craft {
  std::string magic = std::string("KovEccEncrypted\x1a", 16);
  uint8_t algo = 1;
  std::string inner;
  int32_t size = -1;  // -1: the length of inner
  uint32_t fileTime = 0;
  bool pad = true;
  // The 100-byte signature block; all 0xff bytes is what Encrypt writes when it has no valid
  // signature to store.
  std::string sign = std::string(100, '\xff');

  std::string Make(const TECCCertificate& to) const {
    std::string ePriv, ePub;
    // A new ephemeral key pair on each call, so two messages differ even for the same inner text.
    oracle::NewKeyPair(ePriv, ePub);
    const std::string secret = oracle::Ecdh(ePriv, S(to.Signed().PublicKey));
    std::string aesKey = oracle::Pbkdf2Sha256(secret, kKDFSalt, kKDFRounds);
    // Algorithms above 8 use AES-128, so only the first 16 bytes of the 32-byte PBKDF2 output are
    // kept.
    if (algo > 8) aesKey.resize(16);
    const char* modes[] = {"cfb", "cbc", "ofb"};
    const std::string iv = oracle::RandomBytes(16);
    // The mode comes from (algo - 1) % 4. Algo 1 gives cfb, and 14 gives 13 % 4 = 1, cbc; 15 gives
    // ofb. The body is the IV followed by the ciphertext.
    const std::string body = iv + oracle::AesEncrypt(modes[(algo - 1) % 4], aesKey, iv, inner, pad);
    // The MAC covers the IV and ciphertext under its own PBKDF2 key from the MAC salt, so it
    // guards the body only; the header is guarded by the CRC.
    const std::string mac = oracle::HmacSha256(oracle::Pbkdf2Sha256(secret, kMACSalt, kMACRounds), body);
    // Header layout: magic 0..15, issuer 16..31, serial 32..47, size 48..51, two bytes 52..53,
    // file time 54..57, algorithm 58, ephemeral public key 59..91, signature block 92..191, MAC
    // 192..223, CRC 224..227; the body starts at 228.
    std::string h = magic + S(to.Signed().Issuer) + S(to.Signed().Serial) + std::string(4, '\0') + "\x01\x02" +
                    std::string(4, '\0') + static_cast<char>(algo) + ePub + sign + mac + std::string(4, '\0');
    // A negative size writes the real inner length; an explicit size lets a test put a wrong
    // length in the header.
    PutLE32(h, 48, static_cast<uint32_t>(size < 0 ? static_cast<int32_t>(inner.size()) : size));
    PutLE32(h, 54, fileTime);
    // FixCRC must run last, because the CRC is seeded with MAC bytes and covers the size and time
    // just written.
    FixCRC(h);
    return h + body;
  }
};

// Decodes one of our messages with libcrypto (CFB algorithms without compression).
bool DecodeWithOpenSSL(const std::string& msg, const std::string& recipientPriv, std::string& plain) {
  // A message needs the full 228-byte header plus at least one body byte.
  if (msg.size() <= 228) return false;
  if (oracle::Crc32c(LE32(msg, 192), msg.substr(0, 224)) != LE32(msg, 224)) return false;
  // ECDH between the recipient's private key and the ephemeral public key at 59..91 rebuilds the
  // shared secret.
  const std::string secret = oracle::Ecdh(recipientPriv, msg.substr(59, 33));
  const std::string body = msg.substr(228);
  // The MAC is checked over the whole body before anything is decrypted.
  if (oracle::HmacSha256(oracle::Pbkdf2Sha256(secret, kMACSalt, kMACRounds), body) != msg.substr(192, 32))
    return false;
  std::string key = oracle::Pbkdf2Sha256(secret, kKDFSalt, kKDFRounds);
  const uint8_t algo = static_cast<uint8_t>(msg[58]);
  // Only the plain CFB algorithms are decoded here; 13 takes the 16-byte key.
  if (algo != 1 && algo != 13) return false;
  if (algo == 13) key.resize(16);
  if (!oracle::AesDecrypt("cfb", key, body.substr(0, 16), body.substr(16), plain)) return false;
  // The decrypted length must equal the size field at 48, which for uncompressed messages is the
  // plaintext length.
  return plain.size() == LE32(msg, 48);
}

std::string RandomText(size_t n, uint32_t seed) {
  // The same seed gives the same bytes, so failures repeat; each byte is the low 8 bits of one
  // 32-bit draw.
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

}  // namespace

TEST(ECIES, PasswordProbeSizes) {
  Holder h;
  const RawByteString msg = h.Encrypt("123");
  // 228 header bytes plus a 16-byte IV plus one 16-byte padded block of "123" gives 260.
  ASSERT_EQ(msg.size(), 260u);
  EXPECT_EQ(msg.substr(0, 16), std::string("KovEccEncrypted\x1a", 16));
  EXPECT_EQ(static_cast<uint8_t>(msg[58]), 1);  // the LZ try would be 9 bytes longer
  EXPECT_EQ(msg.size() - 228, 32u);              // IV and one padded block
  EXPECT_EQ(LE32(msg, 48), 3u);
  EXPECT_EQ(msg.substr(16, 16), S(h.key->Signed().Issuer));
  EXPECT_EQ(msg.substr(32, 16), S(h.key->Signed().Serial));
  // No signature was given, so the signature block stays all 0xff.
  EXPECT_EQ(msg.substr(92, 100), std::string(100, '\xff'));
  RawByteString out;
  EXPECT_EQ(h.Decrypt(msg, out), ecdDecrypted);
  EXPECT_EQ(out, "123");
}

TEST(ECIES, DecodesWithOpenSSL) {
  Holder h;
  // Lengths 3, 1000 and exactly one AES block, each under both CFB key sizes.
  for (const RawByteString& plain : {RawByteString("123"), RandomText(1000, 1), RandomText(16, 2)}) {
    for (TECIESAlgo algo : {ecaPBKDF2_HMAC_SHA256_AES256_CFB, ecaPBKDF2_HMAC_SHA256_AES128_CFB}) {
      std::string got;
      ASSERT_TRUE(DecodeWithOpenSSL(h.Encrypt(plain, algo), S(h.key->PrivateKey()), got)) << algo;
      EXPECT_EQ(got, plain);
    }
  }
  // And a message built with libcrypto decrypts with ours.
  RawByteString out;
  // Craft defaults to algorithm 1, AES-256 CFB, built with libcrypto alone.
  EXPECT_EQ(h.Decrypt(Craft{.inner = "made elsewhere"}.Make(*h.key), out), ecdDecrypted);
  EXPECT_EQ(out, "made elsewhere");
  // Algorithm 14 is (14 - 1) % 4 = 1, cbc, with a 16-byte key.
  EXPECT_EQ(h.Decrypt(Craft{.algo = 14, .inner = "cbc, 128-bit key"}.Make(*h.key), out), ecdDecrypted);
  EXPECT_EQ(out, "cbc, 128-bit key");
}

TEST(ECIES, EveryAlgorithmRoundTrips) {
  Holder h;
  RawByteString compressible;
  while (compressible.size() < 900) compressible += "the same words again and again, ";
  // Every algorithm number 1..16 is tried with one byte, 17 random bytes, and 928 bytes made of
  // one 32-byte phrase repeated.
  for (uint8_t a = 1; a <= 16; ++a) {
    for (const RawByteString& plain : {RawByteString("x"), RandomText(17, a), compressible}) {
      const RawByteString msg = h.Encrypt(plain, static_cast<TECIESAlgo>(a));
      const uint8_t used = static_cast<uint8_t>(msg[58]);
      // Algorithms 5..12 are the compressing forms. Below 100 bytes, Encrypt falls back to the
      // matching plain algorithm: 6 becomes 2, and 10 becomes 14.
      const bool lz = a >= 5 && a <= 12;
      if (lz && plain.size() < 100) {
        EXPECT_EQ(used, a <= 8 ? a - 4 : a + 4) << int(a);  // stored frames never pay
      } else {
        EXPECT_EQ(used, a) << int(a);
      }
      if (lz && plain == compressible) {
        // On the repeated phrase, compression must make the message smaller than the header plus
        // the raw text, even with the IV and padding added.
        EXPECT_LT(msg.size(), 228 + plain.size());
      }
      RawByteString out;
      ASSERT_EQ(h.Decrypt(msg, out), ecdDecrypted) << int(a);
      EXPECT_EQ(out, plain) << int(a);
    }
  }
}

TEST(ECIES, AlgorithmChoice) {
  Holder h;
  struct Case {
    const char* name;
    RawByteString plain;
    uint8_t algo;
  } cases[] = {
      {"short text", "hello", 1},
      {"\"abc\" x 100", Repeat("abc", 100), 5},
      {"one value x 300 (the LZ stream stores literals)", std::string(300, 'z'), 1},
      {"random, 200 bytes", RandomText(200, 9), 1},                                 // LZ does not pay
      {"looks like a ZIP", std::string("PK\x03\x04", 4) + Repeat("abc", 100), 1},  // no compression try
  };
  // Encrypt gets ecaUnknown here, so byte 58 shows the algorithm it chose for each input.
  for (const auto& c : cases) {
    const RawByteString msg = h.Encrypt(c.plain);
    EXPECT_EQ(static_cast<uint8_t>(msg[58]), c.algo) << c.name;
    RawByteString out;
    EXPECT_EQ(h.Decrypt(msg, out), ecdDecrypted) << c.name;
    EXPECT_EQ(out, c.plain) << c.name;
  }
}

TEST(ECIES, EncryptRefusals) {
  Holder h;
  // An empty plaintext yields an empty message rather than a header with no body.
  EXPECT_EQ(h.Encrypt(""), "");
  try {
    // 17 is one past the highest algorithm number.
    h.Encrypt("x", static_cast<TECIESAlgo>(17));
    FAIL();
  } catch (const EECCException& e) {
    EXPECT_STREQ(e.what(), "TECCCertificateSecret.Encrypt: unsupported TECIESAlgo(17)");
  }
  TECCCertificate blank;
  try {
    blank.Encrypt("x", nullptr, 0, kKDFSalt, 1, kMACSalt, 1, ecaUnknown);
    FAIL();
  } catch (const EECCException& e) {
    EXPECT_STREQ(e.what(), "TECCCertificate.Encrypt: no public key");
  }
  // A public key that is no point of the curve.
  TECCCertificate bad;
  bad.Content() = h.key->Content();
  bad.Signed().PublicKey[0] = 0x05;
  // The content CRC is recomputed so that the failure comes from the public key and not from a
  // content checksum.
  bad.Content().CRC = bad.Content().ComputeCRC();
  EXPECT_THROW(bad.Encrypt("x", nullptr, 0, kKDFSalt, 1, kMACSalt, 1, ecaUnknown), EECCException);
}

TEST(ECIES, DecryptAnswers) {
  Holder h, other;
  const RawByteString msg = h.Encrypt("the message");
  RawByteString out = "old content";
  struct Case {
    const char* name;
    RawByteString msg;
    TECCDecrypt want;
  };
  std::vector<Case> cases;
  // Every header byte changed: the CRC catches it.
  for (size_t i = 0; i < 228; ++i) {
    RawByteString m = msg;
    m[i] = static_cast<char>(m[i] ^ 0x40);
    cases.push_back({"header byte", m, ecdCorrupted});
  }
  // The first body byte (the IV), one byte inside the body, and the last byte: each changes only
  // the MAC's input.
  for (size_t i : {size_t{228}, size_t{250}, msg.size() - 1}) {
    RawByteString m = msg;
    m[i] = static_cast<char>(m[i] ^ 1);
    cases.push_back({"body byte", m, ecdInvalidMAC});
  }
  cases.push_back({"body cut short", msg.substr(0, msg.size() - 16), ecdInvalidMAC});
  // A bare header with no body byte counts as corruption, not as a MAC failure.
  cases.push_back({"228 bytes", msg.substr(0, 228), ecdCorrupted});
  cases.push_back({"empty", "", ecdCorrupted});
  // The serial at 32..47 names another certificate, so Decrypt stops with ecdInvalidSerial.
  cases.push_back({"for another certificate", other.Encrypt("the message"), ecdInvalidSerial});
  const uint8_t unknownAlgorithms[] = {0, 17, 255};
  for (uint8_t algo : unknownAlgorithms) {
    RawByteString m = msg;
    m[58] = static_cast<char>(algo);
    // The CRC is rewritten so that the algorithm check itself, not the CRC, must reject 0, 17 and
    // 255.
    FixCRC(m);
    cases.push_back({"algorithm outside 1..16", m, ecdCorrupted});
  }
  {
    RawByteString m = msg;
    m[59] = 0x07;  // ephemeral key that is no point
    FixCRC(m);
    cases.push_back({"ephemeral key", m, ecdCorrupted});
  }
  {
    RawByteString m = msg;
    m[20] ^= 1;  // recipient issuer, date and signature block are not compared
    m[52] ^= 1;
    m[100] ^= 1;
    FixCRC(m);
    cases.push_back({"issuer, date, signature block", m, ecdDecrypted});
  }
  // A size of 4 against 3 real bytes passes the CRC and MAC checks and fails only after
  // decryption.
  cases.push_back({"size field", Craft{.inner = "abc", .size = 4}.Make(*h.key), ecdDecryptError});
  for (const auto& c : cases) {
    out = "old content";
    EXPECT_EQ(h.Decrypt(c.msg, out), c.want) << c.name;
    // Answers other than these two must leave out emptied; out is reset before each case so this
    // is seen.
    if (c.want != ecdDecrypted && c.want != ecdDecryptError) {
      EXPECT_EQ(out, "") << c.name;
    }
  }
  // Other salts or round counts give another MAC key.
  EXPECT_EQ(h.key->Decrypt(msg, out, nullptr, nullptr, nullptr, kKDFSalt, kKDFRounds, "other", kMACRounds), ecdInvalidMAC);
  EXPECT_EQ(h.key->Decrypt(msg, out, nullptr, nullptr, nullptr, kKDFSalt, kKDFRounds, kMACSalt, kMACRounds + 1),
            ecdInvalidMAC);
  // No private key held.
  TECCCertificateSecret keyless;
  // The copied content makes the serial match, so the only failure left is the missing private
  // key.
  keyless.Content() = h.key->Content();
  EXPECT_EQ(keyless.Decrypt(msg, out, nullptr, nullptr, nullptr, kKDFSalt, kKDFRounds, kMACSalt, kMACRounds),
            ecdNoPrivateKey);
}

TEST(ECIES, BadPaddingBehindAValidMacRaises) {
  Holder h;
  RawByteString out;
  // Fifteen 'a' bytes plus 0x20 fill one 16-byte block with no padding added. After decryption the
  // last byte claims 32 padding bytes, and because the MAC is valid, decryption gets as far as
  // removing padding, which throws ECrypto instead of returning a code.
  const std::string msg = Craft{.inner = std::string(15, 'a') + "\x20", .pad = false}.Make(*h.key);
  EXPECT_THROW(h.Decrypt(msg, out), ECrypto);
}

TEST(ECIES, FileTimeSignatureAndMetaData) {
  Holder h;
  RawByteString out;
  double when = -1;
  EXPECT_EQ(h.Decrypt(h.Encrypt("t", ecaUnknown, 25570.0), out, &when), ecdDecrypted);
  EXPECT_EQ(when, 25570.0);
  // The header stores seconds since day 25569, so one day later is 86400 at offset 54.
  EXPECT_EQ(LE32(h.Encrypt("t", ecaUnknown, 25570.0), 54), 86400u);
  // 1.5 seconds after day 25569 rounds to 2, the even neighbour.
  EXPECT_EQ(LE32(h.Encrypt("t", ecaUnknown, 25569.0 + 1.5 / 86400), 54), 2u);  // halves to even
  EXPECT_EQ(h.Decrypt(Craft{.inner = "t", .fileTime = 0}.Make(*h.key), out, &when), ecdDecrypted);
  // A zero field reads back as 0.0, not as day 25569.
  EXPECT_EQ(when, 0.0);

  TECCSignatureCertifiedContent sig;
  sig.Version = 1;
  sig.Date = 3000;
  sig.AuthoritySerial = h.key->Signed().Serial;
  sig.AuthorityIssuer = h.key->Signed().Issuer;
  sig.Signature.fill(7);
  const RawByteString signedMsg =
      h.key->Encrypt("signed", &sig, 0, kKDFSalt, kKDFRounds, kMACSalt, kMACRounds, ecaUnknown);
  TECCSignatureCertifiedContent got;
  // When a place for it is given, a valid signature block is copied out and the answer reports the
  // signature.
  EXPECT_EQ(h.Decrypt(signedMsg, out, nullptr, &got), ecdDecryptedWithSignature);
  EXPECT_EQ(S(got.Signature), S(sig.Signature));
  EXPECT_EQ(h.Decrypt(signedMsg, out), ecdDecrypted);  // no place given
  sig.Date = 0;                                         // not a valid block: 255s
  EXPECT_EQ(h.key->Encrypt("x", &sig, 0, kKDFSalt, kKDFRounds, kMACSalt, kMACRounds, ecaUnknown).substr(92, 100),
            std::string(100, '\xff'));

  const std::string meta = std::string("KovEccEncrypt01\x1a", 16);
  std::string json;
  // This magic marks an inner text made of metadata, a zero byte, then data. The size field of 4
  // counts only the data part.
  EXPECT_EQ(h.Decrypt(Craft{.magic = meta, .inner = std::string("{\"a\":1}\0data", 12), .size = 4}.Make(*h.key), out,
                      nullptr, nullptr, &json),
            ecdDecrypted);
  EXPECT_EQ(out, "data");
  EXPECT_EQ(json, "{\"a\":1}");
  // Without the zero byte the metadata cannot be split off, so Decrypt reports ecdDecryptError.
  EXPECT_EQ(h.Decrypt(Craft{.magic = meta, .inner = "no zero byte", .size = 12}.Make(*h.key), out), ecdDecryptError);
}

// The probe message of the password test, from the deterministic generator.
TEST(ECIES, GoldenMessage) {
  const auto path = testsupport::SourcePath("tests/engine/data/certs/probe-123.ecies");
  RawByteString msg;
  std::unique_ptr<TECCCertificateSecret> key;
  {
    // The deterministic PRNG and fixed date make the key and the message reproducible, so the
    // bytes can be compared with the stored file.
    TAESPRNGDeterministicScope seam("sentravale ecies fixture");
    TECCDateFixedScope today(3100);
    key = TECCCertificateSecret::CreateNew(nullptr, "golden.test@example.com");
    msg = key->Encrypt("123", nullptr, 0, kKDFSalt, kKDFRounds, kMACSalt, kMACRounds, ecaUnknown);
  }
  // When the environment variable is set, this run rewrites the stored file before the comparison.
  if (std::getenv("SENTRAVALE_UPDATE_GOLDEN")) testsupport::WriteFileBytes(path, msg);
  EXPECT_EQ(ToHex(testsupport::ReadFileBytes(path)), ToHex(msg));
  EXPECT_EQ(msg.size(), 260u);
  std::string plain;
  // libcrypto must also decode the stored bytes with the regenerated key.
  ASSERT_TRUE(DecodeWithOpenSSL(testsupport::ReadFileBytes(path), S(key->PrivateKey()), plain));
  EXPECT_EQ(plain, "123");
}
