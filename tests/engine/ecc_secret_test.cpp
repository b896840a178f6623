// The key holder: new key pairs, the private part and the private-key file, checked against
// independent decoding with libcrypto.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "engine/ecc_secret.h"
#include "engine/engine_exception.h"
#include "engine/prng.h"
#include "support/ecc_oracle.h"
#include "support/test_support.h"

using namespace engine;
namespace oracle = ecc_oracle;
using testsupport::FromHex;
using testsupport::ToHex;

namespace {

// Few rounds where the round count does not matter; the system's count where it does.
constexpr int32_t kRounds = 100;
// Used only by the golden files, which must decode with the same round count they were written
// with.
constexpr int32_t kSystemRounds = 61234;

// Copies a fixed-size byte array into a std::string, byte for byte, so it can be compared and
// passed to the oracle.
template <size_t N>
std::string S(const std::array<uint8_t, N>& a) {
  return std::string(a.begin(), a.end());
}

// The 16-byte file header. The salt is stored XORed with these bytes whether or not the header is
// present.
const std::string kMagic("KovEccPrivatKey\x1a", 16);

// The result of an independent decode. ok is true only when the stated private-part length exactly
// fills the plaintext.
struct DecodedFile {
  bool ok = false;
  std::string content;  // 173 bytes
  std::string split;    // the private part
};

// Decodes a private-key file with libcrypto's PBKDF2 and AES-256-CFB.
DecodedFile DecodeWithOpenSSL(const std::string& file, const std::string& password, int rounds) {
  DecodedFile d;
  // The header is detected by content: a file whose first 16 bytes differ from kMagic is read as
  // headerless.
  const size_t header = file.compare(0, 16, kMagic) == 0 ? 16 : 0;
  std::string salt = file.substr(header, 16);
  for (size_t i = 0; i < 16; ++i) salt[i] = static_cast<char>(salt[i] ^ kMagic[i]);
  const std::string key = oracle::Pbkdf2Sha256(password, salt, rounds);
  std::string plain;
  // After the masked salt and the 16-byte IV, everything else is ciphertext.
  if (!oracle::AesDecrypt("cfb", key, file.substr(header + 16, 16), file.substr(header + 32), plain)) return d;
  if (plain.size() < 177) return d;
  d.content = plain.substr(0, 173);
  // A 4-byte little-endian length follows the 173-byte record. For example, bytes 20 08 00 00 give
  // 0x0820 = 2080 = 65 stripes of 32.
  const uint32_t len = static_cast<uint8_t>(plain[173]) | (static_cast<uint8_t>(plain[174]) << 8) |
                       (static_cast<uint8_t>(plain[175]) << 16) | (uint32_t(static_cast<uint8_t>(plain[176])) << 24);
  // Any trailing bytes or shortfall fails, so the length must cover exactly the rest of the
  // plaintext.
  if (plain.size() != 177 + len) return d;
  d.split = plain.substr(177);
  d.ok = true;
  return d;
}

// Builds a private-key file with libcrypto from a content record and a private part.
std::string EncodeWithOpenSSL(const std::string& content, const std::string& part, const std::string& password,
                              int rounds, bool header) {
  // Builds the same layout as the decoder reads: record, 4-byte little-endian length, part, then
  // the masked salt and IV in front of the ciphertext.
  std::string plain = content;
  const uint32_t len = static_cast<uint32_t>(part.size());
  for (int i = 0; i < 4; ++i) plain.push_back(static_cast<char>(len >> (8 * i)));
  plain += part;
  const std::string salt = oracle::RandomBytes(16), iv = oracle::RandomBytes(16);
  std::string out = header ? kMagic : "";
  for (size_t i = 0; i < 16; ++i) out.push_back(static_cast<char>(salt[i] ^ kMagic[i]));
  out += iv + oracle::AesEncrypt("cfb", oracle::Pbkdf2Sha256(password, salt, rounds), iv, plain);
  return out;
}

// A self-signed certificate record made entirely with libcrypto.
std::string ContentWithOpenSSL(const std::string& priv, const std::string& pub) {
  TECCCertificateContent c;
  c.Version = 1;
  c.Signed.IssueDate = 3000;
  // The serial is random, and the authority fields repeat the certificate's own serial and issuer,
  // which makes the record self-signed.
  const std::string serial = oracle::RandomBytes(16);
  std::copy(serial.begin(), serial.end(), c.Signed.Serial.begin());
  IssuerFromText("someone@example.org", c.Signed.Issuer);
  c.Signed.AuthoritySerial = c.Signed.Serial;
  c.Signed.AuthorityIssuer = c.Signed.Issuer;
  std::copy(pub.begin(), pub.end(), c.Signed.PublicKey.begin());
  const auto signedBytes = c.Signed.Bytes();
  // Signs the SHA-256 of the signed fields' bytes with the private key through the oracle, not the
  // engine.
  const std::string sig = oracle::Sign(priv, oracle::Sha256(std::string(signedBytes.begin(), signedBytes.end())));
  std::copy(sig.begin(), sig.end(), c.Signature.begin());
  // The CRC is computed after all other fields, so it covers the final signature.
  c.CRC = c.ComputeCRC();
  return c.ToBytes();
}

// No issuing key and both validity arguments zero; the first test shows that this leaves
// ValidityStart and ValidityEnd at 0.
std::unique_ptr<TECCCertificateSecret> NewKey(std::string_view issuer = "first.last@example.com") {
  return TECCCertificateSecret::CreateNew(nullptr, issuer, 0, 0, true);
}

// The state a holder must be left in after a refused load: no secret, a failing CRC and an empty
// serial.
void ExpectBlank(const TECCCertificateSecret& k, const std::string& what) {
  EXPECT_FALSE(k.HasSecret()) << what;
  EXPECT_FALSE(k.CheckCRC()) << what;
  EXPECT_EQ(k.Serial(), "") << what;
}

}  // namespace

TEST(ECCCertificateSecret, NewKeyPairIsSelfSignedAndVerifiesWithOpenSSL) {
  // The fixed date makes IssueDate predictable while the scope lasts.
  TECCDateFixedScope today(3100);
  auto k = NewKey();
  EXPECT_TRUE(k->CheckCRC());
  EXPECT_TRUE(k->IsSelfSigned());
  EXPECT_TRUE(k->HasSecret());
  EXPECT_TRUE(k->VerifySelfSignature());
  EXPECT_EQ(k->Signed().IssueDate, 3100);
  EXPECT_EQ(k->Signed().ValidityStart, 0);
  EXPECT_EQ(k->Signed().ValidityEnd, 0);
  EXPECT_EQ(k->Issuer(), IssuerDecode(k->Signed().Issuer));
  EXPECT_EQ(k->Issuer().substr(0, 11), "first.last@");
  // A new key reports zero stripes until a count is set or a file is loaded.
  EXPECT_EQ(k->AFSplitStripes(), 0);
  // The key pair and the signature, checked by libcrypto.
  EXPECT_EQ(ToHex(oracle::PublicFromPrivate(S(k->PrivateKey()))), ToHex(S(k->Signed().PublicKey)));
  const auto signedBytes = k->Signed().Bytes();
  EXPECT_TRUE(oracle::Verify(S(k->Signed().PublicKey), oracle::Sha256(std::string(signedBytes.begin(), signedBytes.end())),
                             S(k->Signature())));
  // A changed signed byte no longer verifies.
  k->Signed().IssueDate++;
  // The CRC is recomputed, so it passes, but the signature does not. This shows the two checks are
  // independent.
  k->Content().CRC = k->Content().ComputeCRC();
  EXPECT_TRUE(k->CheckCRC());
  EXPECT_FALSE(k->VerifySelfSignature());
}

TEST(ECCCertificateSecret, ValidityAndIssuerChoices) {
  TECCDateFixedScope today(3100);
  // A validity of 30 days from the fixed date 3100 ends at 3130. An empty issuer yields a random
  // one.
  auto k = TECCCertificateSecret::CreateNew(nullptr, "", 30, 0, true);
  EXPECT_EQ(k->Signed().ValidityStart, 3100);
  EXPECT_EQ(k->Signed().ValidityEnd, 3130);
  EXPECT_TRUE(k->CheckCRC());  // a random issuer
  auto s = TECCCertificateSecret::CreateNew(nullptr, "A.B", 10, 42583.0 + 5000.5, false);
  EXPECT_EQ(s->Signed().ValidityStart, 5000);
  EXPECT_EQ(s->Signed().ValidityEnd, 5010);
  // The issuer is stored in lowercase, so "A.B" becomes "a.b".
  EXPECT_EQ(s->Issuer(), "a.b");
  EXPECT_NE(k->Serial(), s->Serial());
  // Passing k as the issuing key makes CreateNew throw EECCException.
  EXPECT_THROW(TECCCertificateSecret::CreateNew(k.get(), "x", 0, 0, true), EECCException);
}

TEST(ECCCertificateSecret, FileSizesAndRoundTrip) {
  auto k = NewKey();
  const std::string pw = "correct horse";
  const std::string withHeader = k->SaveToSecureBinary(pw, 64, kRounds);
  const std::string noHeader = k->SaveToSecureBinary(pw, 64, kRounds, nullptr, true);
  // 48 bytes of header, masked salt and IV, plus 2272 bytes of ciphertext. The 2257-byte plaintext
  // (173 + 4 + 65 x 32) is rounded up to the next 16-byte multiple.
  EXPECT_EQ(withHeader.size(), 2320u);
  // Without the 16-byte header the file is 2320 - 16 = 2304 bytes.
  EXPECT_EQ(noHeader.size(), 2304u);
  EXPECT_EQ(withHeader.substr(0, 16), kMagic);
  EXPECT_NE(noHeader.substr(0, 16), kMagic);
  for (const std::string* image : {&withHeader, &noHeader}) {
    TECCCertificateSecret back;
    ASSERT_TRUE(back.LoadFromSecureBinary(*image, pw, kRounds));
    EXPECT_EQ(S(back.PrivateKey()), S(k->PrivateKey()));
    EXPECT_EQ(back.Content().ToBytes(), k->Content().ToBytes());
  }
  // Other stripe counts; the count follows from the length.
  for (int stripes : {0, 1, 7}) {
    TECCCertificateSecret back;
    EXPECT_TRUE(back.LoadFromSecureBinary(k->SaveToSecureBinary(pw, stripes, kRounds), pw, kRounds)) << stripes;
  }
  // A blank key holder saves nothing.
  TECCCertificateSecret blank;
  EXPECT_EQ(blank.SaveToSecureBinary(pw, 64, kRounds), "");
}

TEST(ECCCertificateSecret, OurFileDecodesWithOpenSSL) {
  auto k = NewKey();
  // Non-ASCII UTF-8 bytes in the password check that both sides feed the same raw bytes to PBKDF2.
  const std::string pw = "p\xC3\xA4sswort \xE2\x82\xAC";
  const std::string file = k->SaveToSecureBinary(pw, 64, kRounds);
  const DecodedFile d = DecodeWithOpenSSL(file, pw, kRounds);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.content, k->Content().ToBytes());
  // A stripe count of 64 produces 65 blocks of 32 bytes.
  EXPECT_EQ(d.split.size(), 65u * 32);
  const std::string priv = oracle::AFUnsplit32(d.split);
  EXPECT_EQ(ToHex(priv), ToHex(S(k->PrivateKey())));
  EXPECT_EQ(oracle::PublicFromPrivate(priv), S(k->Signed().PublicKey));
}

TEST(ECCCertificateSecret, FileBuiltWithOpenSSLLoads) {
  // The test's splitter agrees with the published known answer first.
  std::string secret, stripes;
  for (int i = 0; i < 32; ++i) secret.push_back(static_cast<char>(i));
  for (int i = 0x20; i < 0x60; ++i) stripes.push_back(static_cast<char>(i));
  // Two 32-byte random stripes give a 96-byte output. substr(64) takes the final 32-byte stripe,
  // which is compared against a fixed answer.
  EXPECT_EQ(ToHex(oracle::AFSplit32(secret, stripes).substr(64)),
            "3f7feb4cff4d5ae2f41d4bd7e14d90e3f4947432aaf312a1aca64ca542b2dcc0");

  std::string priv, pub;
  oracle::NewKeyPair(priv, pub);
  const std::string content = ContentWithOpenSSL(priv, pub);
  // 64 x 32 random bytes give 65 stripes, matching the engine's default layout.
  const std::string part = oracle::AFSplit32(priv, oracle::RandomBytes(64 * 32));
  for (bool header : {true, false}) {
    const std::string file = EncodeWithOpenSSL(content, part, "pw", kRounds, header);
    TECCCertificateSecret k;
    ASSERT_TRUE(k.LoadFromSecureBinary(file, "pw", kRounds)) << header;
    EXPECT_EQ(S(k.PrivateKey()), priv);
    EXPECT_TRUE(k.VerifySelfSignature());
  }
}

TEST(ECCCertificateSecret, RefusedFilesLeaveNoKey) {
  auto k = NewKey();
  const std::string pw = "the password";
  const std::string good = k->SaveToSecureBinary(pw, 64, kRounds);
  struct Case {
    std::string name;
    std::string file;
    std::string password;
  };
  std::vector<Case> cases;
  // Flips bits in the file. Each offset past 48 falls in the ciphertext, where CFB flips the same
  // plaintext bit and garbles the next block.
  auto flip = [&](size_t at, uint8_t bits = 0x01) {
    std::string f = good;
    f[at] = static_cast<char>(f[at] ^ bits);
    return f;
  };
  // With the first byte changed the header is no longer recognised, so the magic is read as the
  // salt and the derived key is wrong.
  cases.push_back({"magic (read as headerless)", flip(0), pw});
  cases.push_back({"salt", flip(20), pw});
  cases.push_back({"IV", flip(40), pw});
  // Offsets are relative to the ciphertext start at 48. Byte 0 of the record, byte 170 near its
  // end, and 174 inside the length bytes 173 to 176.
  cases.push_back({"version in the content", flip(48), pw});
  cases.push_back({"CRC in the content", flip(48 + 170), pw});
  cases.push_back({"private-part length", flip(48 + 174), pw});
  // Stripes fill plaintext bytes 177 to 2256. Offset 2240 lies in the last stripe, which runs from
  // 2225 to 2256.
  cases.push_back({"a stripe", flip(48 + 600), pw});
  cases.push_back({"the last stripe", flip(48 + 2240), pw});
  // Only the range of the last padding byte is checked (a change within 1..16 keeps the
  // record and the key intact and loads).
  cases.push_back({"the padding", flip(good.size() - 1, 0x20), pw});
  cases.push_back({"one byte short", good.substr(0, good.size() - 1), pw});
  cases.push_back({"one block short", good.substr(0, good.size() - 16), pw});
  cases.push_back({"one byte more", good + "x", pw});
  // Only the header, salt and IV remain, with no ciphertext at all.
  cases.push_back({"48 bytes", good.substr(0, 48), pw});
  cases.push_back({"empty", "", pw});
  for (const char* other : {"", "the passwore", "The password", "the password ", "the"})
    cases.push_back({std::string("password \"") + other + "\"", good, other});
  for (const Case& c : cases) {
    TECCCertificateSecret loaded;
    // Each case first loads the good file, so the refused load must also clear the key it already
    // held.
    ASSERT_TRUE(loaded.LoadFromSecureBinary(good, pw, kRounds));
    EXPECT_FALSE(loaded.LoadFromSecureBinary(c.file, c.password, kRounds)) << c.name;
    ExpectBlank(loaded, c.name);
  }
}

TEST(ECCCertificateSecret, KeyMustBelongToTheCertificate) {
  std::string priv, pub, otherPriv, otherPub;
  oracle::NewKeyPair(priv, pub);
  oracle::NewKeyPair(otherPriv, otherPub);
  const std::string content = ContentWithOpenSSL(priv, pub);
  struct Case {
    const char* name;
    std::string part;
  } cases[] = {
      {"another key", oracle::AFSplit32(otherPriv, oracle::RandomBytes(64))},
      {"zero key", oracle::AFSplit32(std::string(32, '\0'), oracle::RandomBytes(64))},
      {"part not a multiple of 32", oracle::AFSplit32(priv, oracle::RandomBytes(64)) + "x"},
      {"no part", ""},
  };
  for (const auto& c : cases) {
    TECCCertificateSecret k;
    EXPECT_FALSE(k.LoadFromSecureBinary(EncodeWithOpenSSL(content, c.part, "pw", kRounds, true), "pw", kRounds))
        << c.name;
    ExpectBlank(k, c.name);
  }
}

TEST(ECCCertificateSecret, StoreOnlyPublicKeyAndStripesArePutBack) {
  auto k = NewKey();
  k->SetStoreOnlyPublicKey(true);
  // With the flag set the private part alone is empty, but the secure file below still holds the
  // full key.
  EXPECT_EQ(k->SavePrivatePart(), "");
  const std::string file = k->SaveToSecureBinary("pw", 64, kRounds);
  EXPECT_EQ(file.size(), 2320u);
  EXPECT_TRUE(k->StoreOnlyPublicKey());
  // Saving neither clears the flag nor changes the stripe count.
  EXPECT_EQ(k->AFSplitStripes(), 0);
  TECCCertificateSecret back;
  EXPECT_TRUE(back.LoadFromSecureBinary(file, "pw", kRounds));
  EXPECT_EQ(S(back.PrivateKey()), S(k->PrivateKey()));
  // The binary form with the split key: (stripes + 1) * 32 bytes behind the content.
  k->SetStoreOnlyPublicKey(false);
  k->SetAFSplitStripes(3);
  RawByteString bin;
  ASSERT_TRUE(k->SaveToStream(bin));
  // 173-byte record, 4-byte length, then (3 + 1) x 32 bytes of stripes: 305 bytes.
  EXPECT_EQ(bin.size(), 177u + 4 * 32);
  EXPECT_EQ(k->PublicToBase64().size(), 236u);
}

TEST(ECCCertificateSecret, SecureFiles) {
  testsupport::TempDir dir;
  auto k = NewKey();
  EXPECT_EQ(k->SaveToSecureFileName(), k->Serial() + ".private");
  // A file index is added as three zero-padded digits before the extension.
  EXPECT_EQ(k->SaveToSecureFileName(3), k->Serial() + "-003.private");
  // Saving into a directory that does not exist fails and must not leave a file behind.
  EXPECT_FALSE(k->SaveToSecureFile("pw", dir / "missing", 64, kRounds));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  // A count of 2 is refused here while 1 succeeds. The check that only one regular file exists
  // follows below.
  EXPECT_FALSE(k->SaveToSecureFiles("pw", dir.path(), 2, 64, kRounds));
  ASSERT_TRUE(k->SaveToSecureFiles("pw", dir.path(), 1, 64, kRounds));
  const auto path = dir / k->SaveToSecureFileName();
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The private file is created readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 2320);
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);

  TECCCertificateSecret back;
  EXPECT_TRUE(back.LoadFromSecureFile(path, "pw", kRounds));
  // Without an extension ".private" is added.
  std::filesystem::path bare = path;
  bare.replace_extension();
  // A path without an extension is loaded with ".private" added.
  EXPECT_TRUE(TECCCertificateSecret().LoadFromSecureFile(bare, "pw", kRounds));
  EXPECT_FALSE(TECCCertificateSecret().LoadFromSecureFile(dir / "missing.private", "pw", kRounds));
  EXPECT_FALSE(TECCCertificateSecret().LoadFromSecureFile(dir.path(), "pw", kRounds));
}

// Golden files made with the deterministic generator and a fixed date. Run with
// SENTRAVALE_UPDATE_GOLDEN=1 to write them again after a deliberate format change.
TEST(ECCCertificateSecret, GoldenFiles) {
  const auto folder = testsupport::SourcePath("tests/engine/data/certs");
  const bool update = std::getenv("SENTRAVALE_UPDATE_GOLDEN") != nullptr;
  const std::string pw = "Gr\xC3\xBC\xC3\x9F" "e-\xE2\x82\xAC-\xE6\x97\xA5\xE6\x9C\xAC";
  std::string pub, priv, bare;
  {
    // The deterministic generator and fixed date apply only inside this block, so the key and both
    // files are reproducible byte for byte.
    TAESPRNGDeterministicScope seam("sentravale certificate fixtures");
    TECCDateFixedScope today(3100);
    auto k = NewKey("golden.test@example.com");
    pub = k->ToPublicFileText();
    priv = k->SaveToSecureBinary(pw, 64, kSystemRounds);
    bare = k->SaveToSecureBinary(pw, 64, kSystemRounds, nullptr, true);
  }
  const std::pair<const char*, std::string*> files[] = {
      {"golden.public", &pub}, {"golden.private", &priv}, {"golden-noheader.private", &bare}};
  for (const auto& [name, bytes] : files) {
    // In update mode the files are rewritten before the comparison, so the comparison then always
    // passes.
    if (update) {
      std::filesystem::create_directories(folder);
      testsupport::WriteFileBytes(folder / name, *bytes);
    }
    EXPECT_EQ(ToHex(testsupport::ReadFileBytes(folder / name)), ToHex(*bytes)) << name;
  }
  // The stored files are what they claim to be.
  TECCCertificate cert;
  ASSERT_TRUE(cert.FromFile(folder / "golden.public"));
  EXPECT_TRUE(cert.VerifySelfSignature());
  EXPECT_EQ(cert.IssueDate(), "2025-01-26");
  EXPECT_EQ(cert.Base64().size(), 236u);
  for (const char* name : {"golden.private", "golden-noheader.private"}) {
    const std::string file = testsupport::ReadFileBytes(folder / name);
    TECCCertificateSecret k;
    ASSERT_TRUE(k.LoadFromSecureBinary(file, pw, kSystemRounds)) << name;
    EXPECT_EQ(k.Content().ToBytes(), cert.Content().ToBytes());
    const DecodedFile d = DecodeWithOpenSSL(file, pw, kSystemRounds);
    ASSERT_TRUE(d.ok) << name;
    // The independently unsplit private key must derive the certificate's public key.
    EXPECT_EQ(oracle::PublicFromPrivate(oracle::AFUnsplit32(d.split)), S(cert.Signed().PublicKey));
  }
}
