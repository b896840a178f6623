// The AES block cipher and its modes: published vectors, OpenSSL as a differential
// reference, the table path against the AES-NI path, and the padding rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "engine/aes.h"
#include "engine/aes_modes.h"
#include "engine/aes_test_util.h"
#include "engine/engine_exception.h"
#include "support/test_support.h"

using namespace engine;
using aestest::PathGuard;
using testsupport::FromHex;
using testsupport::ToHex;

namespace {

// Deterministic pseudo-random bytes: the same seed always gives the same string, so a failing case
// can be replayed. Each generator output is narrowed to a char.
std::string Bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// Passes exactly one 16-byte block through the raw block cipher. `in` must hold at least 16 bytes.
std::string AesBlock(const TAES& aes, const std::string& in, bool encrypt) {
  std::string out(16, '\0');
  if (encrypt)
    aes.Encrypt(reinterpret_cast<const uint8_t*>(in.data()), reinterpret_cast<uint8_t*>(out.data()));
  else
    aes.Decrypt(reinterpret_cast<const uint8_t*>(in.data()), reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

// Copies the first 16 bytes, so `s` must be at least that long.
THash128 ToBlock(const std::string& s) {
  THash128 b{};
  std::memcpy(b.data(), s.data(), 16);
  return b;
}

// Runs a mode over the whole buffer in one call. The output has the input's size because these
// modes do not pad; a partial last block is handled by each mode's tail rule.
std::string Crypt(TAESAbstract& c, const std::string& in, bool encrypt) {
  std::string out(in.size(), '\0');
  if (encrypt)
    c.Encrypt(in.data(), out.data(), static_cast<uint32_t>(in.size()));
  else
    c.Decrypt(in.data(), out.data(), static_cast<uint32_t>(in.size()));
  return out;
}

// The key size in bits comes from the key's byte length (16 bytes gives 128). An empty `iv` leaves
// the object's own IV in place.
std::unique_ptr<TAESAbstract> Cipher(const TAESAbstractClass& cls, const std::string& key, const std::string& iv) {
  auto c = cls.Create(key.data(), static_cast<uint32_t>(key.size() * 8));
  if (!iv.empty()) c->SetIV(ToBlock(iv));
  return c;
}

// The parameter chooses the path. PathGuard holds that choice for the whole test and ends it when
// the fixture is destroyed. As the checks below show, true means no hardware block routine.
class AesPaths : public ::testing::TestWithParam<bool> {
 protected:
  PathGuard guard{GetParam()};
};

// Names each instantiation after the path it forces.
std::string ParamName(const ::testing::TestParamInfo<bool>& p) { return aestest::PathName(p.param); }

}  // namespace

// ---------------------------------------------------------------- block cipher

TEST_P(AesPaths, Fips197AppendixC) {
  // One key string serves all three sizes; only its first bits/8 bytes are used.
  const std::string plain = FromHex("00112233445566778899aabbccddeeff");
  const std::string key = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  struct Case {
    uint32_t bits;
    const char* cipher;
  } cases[] = {{128, "69c4e0d86a7b0430d8cdb78070b4c55a"},
               {192, "dda97ca4864cdfe06eaf70a0ec0d7191"},
               {256, "8ea2b7ca516745bfeafc49904b496089"}};
  for (const auto& c : cases) {
    TAES enc, dec;
    ASSERT_TRUE(enc.EncryptInit(key.data(), c.bits));
    ASSERT_TRUE(dec.DecryptInit(key.data(), c.bits));
    // BlockRoutine is null exactly when the parameter forces the table path.
    EXPECT_EQ(enc.Context.BlockRoutine != nullptr, !GetParam());
    // Rounds follow bits/32 + 6: 128 gives 10, 192 gives 12 and 256 gives 14.
    EXPECT_EQ(enc.Context.Rounds, c.bits / 32 + 6);
    EXPECT_EQ(enc.Context.KeyBits, static_cast<uint8_t>(c.bits));
    EXPECT_EQ(ToHex(AesBlock(enc, plain, true)), c.cipher) << c.bits;
    EXPECT_EQ(ToHex(AesBlock(dec, FromHex(c.cipher), false)), ToHex(plain)) << c.bits;
    // The in-place forms.
    THash128 b = ToBlock(plain);
    // The single-argument forms work in place on a THash128.
    enc.Encrypt(b);
    dec.Decrypt(b);
    EXPECT_EQ(b, ToBlock(plain));
  }
}

TEST_P(AesPaths, CavpEcbKnownAnswersAndMultiBlock) {
  size_t checked = 0;
  // The MMT files hold multi-block messages, so the loop below feeds consecutive 16-byte slices
  // through the same object, as ECB does.
  for (const char* kind : {"GFSbox", "KeySbox", "VarKey", "VarTxt", "MMT"}) {
    for (int bits : {128, 192, 256}) {
      auto file = aestest::kVectorRoot / "ECB" / ("ECB" + std::string(kind) + std::to_string(bits) + ".rsp");
      for (const auto& r : aestest::ReadCavp(file)) {
        const std::string& key = r.Fields.at("KEY");
        const std::string& in = r.Fields.at(r.Encrypt ? "PLAINTEXT" : "CIPHERTEXT");
        const std::string& want = r.Fields.at(r.Encrypt ? "CIPHERTEXT" : "PLAINTEXT");
        TAES aes;
        ASSERT_TRUE(r.Encrypt ? aes.EncryptInit(key.data(), bits) : aes.DecryptInit(key.data(), bits));
        std::string got;
        for (size_t i = 0; i < in.size(); i += 16) got += AesBlock(aes, in.substr(i, 16), r.Encrypt);
        ASSERT_EQ(ToHex(got), ToHex(want)) << file << " key " << ToHex(key);
        ++checked;
      }
    }
  }
  // The lower bound makes missing or empty vector files fail rather than pass with nothing
  // checked.
  EXPECT_GT(checked, 2000u);
}

// Rounds is set to 99 as a marker, so the check shows that a rejected size leaves the context as
// it was.
TEST(AesBlock, RejectsOtherKeySizes) {
  const std::string key(32, '\x11');
  for (uint32_t bits : {0u, 64u, 100u, 127u, 129u, 255u, 512u}) {
    TAES aes;
    aes.Context.Rounds = 99;
    EXPECT_FALSE(aes.EncryptInit(key.data(), bits)) << bits;
    EXPECT_FALSE(aes.Context.Initialized);
    EXPECT_EQ(aes.Context.Rounds, 99) << "nothing else changes";
    EXPECT_FALSE(aes.DecryptInit(key.data(), bits)) << bits;
  }
}

TEST(AesBlock, DoneWipesTheWholeContext) {
  const std::string key(32, '\x5a');
  TAES aes;
  ASSERT_TRUE(aes.EncryptInit(key.data(), 256));
  aes.Done();
  const auto* p = reinterpret_cast<const uint8_t*>(&aes.Context);
  // Every byte of the context must be zero, the function pointer included.
  EXPECT_TRUE(std::all_of(p, p + sizeof(aes.Context), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(aes.Context.BlockRoutine, nullptr);
}

// `soft` is initialised inside the braces so its guard ends before `hard` picks the AES-NI
// routine. Both must produce byte-identical round keys and the same block.
TEST(AesBlock, TablePathAndAesNiAgree) {
  if (!CpuDetected().aesni) GTEST_SKIP() << "no AES-NI on this processor";
  for (uint32_t bits : {128u, 192u, 256u}) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
      const std::string key = Bytes(bits / 8, seed * 7 + bits);
      const std::string block = Bytes(16, seed);
      for (bool decrypt : {false, true}) {
        TAES soft, hard;
        {
          PathGuard g(true);
          ASSERT_TRUE(decrypt ? soft.DecryptInit(key.data(), bits) : soft.EncryptInit(key.data(), bits));
        }
        ASSERT_TRUE(decrypt ? hard.DecryptInit(key.data(), bits) : hard.EncryptInit(key.data(), bits));
        ASSERT_EQ(soft.Context.BlockRoutine, nullptr);
        ASSERT_NE(hard.Context.BlockRoutine, nullptr);
        EXPECT_EQ(0, std::memcmp(soft.Context.RoundKeys, hard.Context.RoundKeys, sizeof(soft.Context.RoundKeys)))
            << bits << (decrypt ? " decrypt" : " encrypt");
        EXPECT_EQ(ToHex(AesBlock(soft, block, !decrypt)), ToHex(AesBlock(hard, block, !decrypt)));
      }
    }
  }
}

TEST(AesBlock, Hash128ToHex) {
  THash128 v{};
  // i * 17 + 10 gives 0x0A, 0x1B, 0x2C and so on up to 0xF9 at i = 15. The output is uppercase.
  for (int i = 0; i < 16; ++i) v[i] = static_cast<uint8_t>(i * 17 + 10);
  EXPECT_EQ(Hash128ToHex(v), "0A1B2C3D4E5F708192A3B4C5D6E7F809");
  EXPECT_EQ(Hash128ToHex(THash128{}), std::string(32, '0'));
}

// ---------------------------------------------------------------- modes

TEST_P(AesPaths, CavpModeVectors) {
  // The CFB directory's files are named with the prefix CFB128, so the directory and the prefix
  // are kept apart.
  struct Mode {
    const char* dir;
    const char* prefix;
    TAESAbstractClass cls;
  } modes[] = {{"CBC", "CBC", TAESCBC::Class()}, {"CFB", "CFB128", TAESCFB::Class()}, {"OFB", "OFB", TAESOFB::Class()}};
  size_t checked = 0;
  for (const auto& m : modes) {
    for (const char* kind : {"GFSbox", "KeySbox", "VarKey", "VarTxt", "MMT"}) {
      for (int bits : {128, 192, 256}) {
        auto file = aestest::kVectorRoot / m.dir / (std::string(m.prefix) + kind + std::to_string(bits) + ".rsp");
        for (const auto& r : aestest::ReadCavp(file)) {
          auto c = Cipher(m.cls, r.Fields.at("KEY"), r.Fields.at("IV"));
          const std::string& in = r.Fields.at(r.Encrypt ? "PLAINTEXT" : "CIPHERTEXT");
          const std::string& want = r.Fields.at(r.Encrypt ? "CIPHERTEXT" : "PLAINTEXT");
          ASSERT_EQ(ToHex(Crypt(*c, in, r.Encrypt)), ToHex(want)) << file;
          ++checked;
        }
      }
    }
  }
  // The lower bound again guards against vector files that are read as empty.
  EXPECT_GT(checked, 6000u);
}

TEST_P(AesPaths, Sp80038aExamples) {
  const std::string key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  const std::string plain = FromHex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  struct Case {
    TAESAbstractClass cls;
    const char* iv;
    const char* cipher;
  } cases[] = {
      {TAESCBC::Class(), "000102030405060708090a0b0c0d0e0f",
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {TAESCFB::Class(), "000102030405060708090a0b0c0d0e0f",
       "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
       "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
      {TAESOFB::Class(), "000102030405060708090a0b0c0d0e0f",
       "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
       "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"},
      // Counter in bytes 0..7 only: the first block matches the standard's, the second
      // does not (the standard counts in the last bytes).
      {TAESCTR::Class(), "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
       "874d6191b620e3261bef6864990db6ce19ffe31c6975af825a1b448f9331d019"},
  };
  for (const auto& c : cases) {
    const std::string want = FromHex(c.cipher);
    // The input is cut to the expected length, which for CTR is two blocks.
    const std::string in = plain.substr(0, want.size());
    auto enc = Cipher(c.cls, key, FromHex(c.iv));
    EXPECT_EQ(ToHex(Crypt(*enc, in, true)), c.cipher) << c.cls.ClassName();
    auto dec = Cipher(c.cls, key, FromHex(c.iv));
    EXPECT_EQ(ToHex(Crypt(*dec, want, false)), ToHex(in)) << c.cls.ClassName();
  }
}

namespace {

// The modes' expected output built from OpenSSL: CFB128 and OFB as they are, CBC for the
// whole blocks plus the tail rule, CTR from single blocks with this engine's counter.
std::string Reference(const std::string& mode, const std::string& key, const std::string& iv, const std::string& in,
                      bool encrypt) {
  // For CBC and CTR, `whole` is the length rounded down to blocks. For 40 bytes, whole is 32 and
  // the 8-byte tail is XORed with E(cv).
  if (mode == "cfb128" || mode == "ofb") return aestest::OpenSsl(mode, key, iv, in, encrypt);
  const size_t whole = in.size() / 16 * 16;
  std::string out;
  std::string cv = iv;
  if (mode == "cbc") {
    out = aestest::OpenSsl("cbc", key, iv, in.substr(0, whole), encrypt);
    // cv becomes the last ciphertext block: from the output when encrypting, from the input when
    // decrypting. With no whole block it stays the IV, so the tail uses E(IV).
    if (whole) cv = (encrypt ? out : in).substr(whole - 16, 16);
  } else {  // ctr
    for (size_t i = 0; i < whole; i += 16) {
      std::string k = aestest::OpenSslBlock(key, cv);
      for (int j = 0; j < 16; ++j) out.push_back(static_cast<char>(in[i + j] ^ k[j]));
      // Increments bytes 7 down to 0 as a big-endian counter and stops at the first byte that does
      // not wrap to zero. Bytes 8 to 15 never change.
      for (int b = 7; b >= 0; --b)
        if (++reinterpret_cast<uint8_t&>(cv[b]) != 0) break;
    }
  }
  // For CTR the tail uses the counter after the last whole block.
  if (whole < in.size()) {
    std::string k = aestest::OpenSslBlock(key, cv);
    for (size_t j = whole; j < in.size(); ++j) out.push_back(static_cast<char>(in[j] ^ k[j - whole]));
  }
  return out;
}

}  // namespace

TEST_P(AesPaths, ModesMatchTheReferenceAtEveryLength) {
  struct Mode {
    const char* name;
    TAESAbstractClass cls;
  } modes[] = {{"cbc", TAESCBC::Class()}, {"cfb128", TAESCFB::Class()}, {"ofb", TAESOFB::Class()},
               {"ctr", TAESCTR::Class()}};
  uint32_t seed = 1;
  for (const auto& m : modes) {
    for (uint32_t bits : {128u, 192u, 256u}) {
      // The lengths sit on either side of block boundaries, plus 0 and long inputs. The seed
      // advances so every case gets its own key, IV and text.
      for (size_t len : {0, 1, 15, 16, 17, 31, 32, 33, 40, 127, 128, 129, 1000, 4099}) {
        SCOPED_TRACE(std::string(m.name) + " " + std::to_string(bits) + " len " + std::to_string(len));
        const std::string key = Bytes(bits / 8, ++seed);
        const std::string iv = Bytes(16, ++seed);
        const std::string plain = Bytes(len, ++seed);
        auto c = Cipher(m.cls, key, iv);
        const std::string cipher = Crypt(*c, plain, true);
        ASSERT_EQ(ToHex(cipher), ToHex(Reference(m.name, key, iv, plain, true)));
        ASSERT_EQ(ToHex(Crypt(*c, cipher, false)), ToHex(plain)) << "decrypt undoes encrypt";
        // In place gives what out of place gave.
        std::string buf = plain;
        // In-place calls must match the out-of-place result, so the modes cannot read input bytes
        // after writing over them.
        c->Encrypt(buf.data(), buf.data(), static_cast<uint32_t>(len));
        ASSERT_EQ(buf, cipher);
        c->Decrypt(buf.data(), buf.data(), static_cast<uint32_t>(len));
        ASSERT_EQ(buf, plain);
        // A fresh object decrypts too (CBC builds its schedules on demand).
        auto d = Cipher(m.cls, key, iv);
        ASSERT_EQ(ToHex(Crypt(*d, cipher, false)), ToHex(plain));
      }
    }
  }
}

// Each call starts over from the stored IV. The second half of `split` is therefore encrypted as
// if it were a message of its own, and so differs from `whole`. The first 32 bytes agree, and the
// stored IV stays unchanged after the calls.
TEST_P(AesPaths, EveryCallRestartsFromTheIv) {
  const std::string key = Bytes(32, 3), iv = Bytes(16, 4), plain = Bytes(64, 5);
  for (const auto& cls : {TAESCBC::Class(), TAESCFB::Class(), TAESOFB::Class(), TAESCTR::Class()}) {
    auto c = Cipher(cls, key, iv);
    const std::string whole = Crypt(*c, plain, true);
    const std::string split = Crypt(*c, plain.substr(0, 32), true) + Crypt(*c, plain.substr(32), true);
    EXPECT_NE(whole, split) << cls.ClassName();
    EXPECT_EQ(whole.substr(0, 32), split.substr(0, 32)) << cls.ClassName();
    EXPECT_EQ(c->IV(), ToBlock(iv));
  }
}

// Counter bytes 0 to 7 start at all ff, so after the first block they wrap to zero. The second
// keystream block is E(all zero) because nothing carries into bytes 8 to 15.
TEST_P(AesPaths, CtrCounterWrapsInTheFirstEightBytes) {
  const std::string key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  const std::string iv = FromHex("ffffffffffffffff0000000000000000");
  auto c = Cipher(TAESCTR::Class(), key, iv);
  // 16 * 20 + 5 = 325 bytes: twenty whole blocks and a 5-byte tail.
  for (size_t len : {32u, 16u * 20 + 5}) {  // whole blocks and the multi-block loop with a tail
    const std::string ks = Crypt(*c, std::string(len, '\0'), true);
    EXPECT_EQ(ToHex(ks.substr(0, 16)), ToHex(aestest::OpenSslBlock(key, iv)));
    EXPECT_EQ(ToHex(ks.substr(16, 16)), ToHex(aestest::OpenSslBlock(key, std::string(16, '\0'))));
  }
  // Bytes 8..15 stay as they are, whatever the count.
  const std::string iv2 = FromHex("00000000000000fe0123456789abcdef");
  auto d = Cipher(TAESCTR::Class(), key, iv2);
  const std::string ks = Crypt(*d, std::string(48, '\0'), true);
  EXPECT_EQ(ToHex(ks.substr(32, 16)), ToHex(aestest::OpenSslBlock(key, FromHex("00000000000001000123456789abcdef"))));
}

// 40 bytes gives two CBC blocks and an 8-byte tail XORed with E(second ciphertext block), checked
// byte by byte below.
TEST_P(AesPaths, CbcTailAndScheduleSwitching) {
  const std::string key = Bytes(16, 11), iv = Bytes(16, 12), plain = Bytes(40, 13);
  TAESCBC c(key.data(), 128);
  c.SetIV(ToBlock(iv));
  EXPECT_EQ(c.AESInit(), TAESInit::initNone) << "no schedule before the first call";
  const std::string cipher = Crypt(c, plain, true);
  const std::string blocks = aestest::OpenSsl("cbc", key, iv, plain.substr(0, 32), true);
  EXPECT_EQ(ToHex(cipher.substr(0, 32)), ToHex(blocks));
  const std::string k = aestest::OpenSslBlock(key, blocks.substr(16, 16));
  for (int j = 0; j < 8; ++j) EXPECT_EQ(uint8_t(cipher[32 + j]), uint8_t(plain[32 + j] ^ k[j]));
  EXPECT_EQ(Crypt(c, cipher, false), plain);
  // Decrypting the tail needs an encryption, so the encryption schedule is the last one built.
  EXPECT_EQ(c.AESInit(), TAESInit::initEncrypt) << "the tail leaves the encryption schedule";
  EXPECT_EQ(Crypt(c, cipher, false), plain);
  EXPECT_EQ(Crypt(c, cipher.substr(0, 32), false), plain.substr(0, 32));
  // Whole blocks only need the decryption schedule, which is then the current one.
  EXPECT_EQ(c.AESInit(), TAESInit::initDecrypt);
  // Less than a block: only the tail rule, with E(IV).
  EXPECT_EQ(Crypt(c, plain.substr(0, 5), true), Crypt(c, plain.substr(0, 5), false));
}

// Each parameterised test runs once for each path aestest::PortableChoices offers on this machine.
INSTANTIATE_TEST_SUITE_P(Paths, AesPaths, ::testing::ValuesIn(aestest::PortableChoices()), ParamName);

// ---------------------------------------------------------------- objects

TEST(AesObjects, CreateRejectsBadKeySizesWithTheClassName) {
  // Create reports a bad size with the class's name in the message.
  const std::string key(32, '\x01');
  struct Case {
    TAESAbstractClass cls;
    uint32_t bits;
    const char* msg;
  } cases[] = {
      {TAESCFB::Class(), 100, "TAESCFB.Create key size = 100; should be either 128, 192 or 256"},
      {TAESCBC::Class(), 0, "TAESCBC.Create key size = 0; should be either 128, 192 or 256"},
      {TAESOFB::Class(), 512, "TAESOFB.Create key size = 512; should be either 128, 192 or 256"},
      {TAESCTR::Class(), 64, "TAESCTR.Create key size = 64; should be either 128, 192 or 256"},
  };
  for (const auto& c : cases) {
    try {
      c.cls.Create(key.data(), c.bits);
      ADD_FAILURE() << "no error for " << c.bits;
    } catch (const ECrypto& e) {
      EXPECT_STREQ(e.what(), c.msg);
    }
  }
  // SimpleEncrypt throws for a bad key size as well.
  EXPECT_THROW(TAESCBC::Class().SimpleEncrypt("x", key.data(), 100, true, true, true), ECrypto);
}

TEST(AesObjects, KeyAndScheduleSetUp) {
  THash256 key{};
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i + 1);
  TAESCFB cfb(key);
  EXPECT_EQ(cfb.KeySize(), 256u);
  // CFB only ever encrypts blocks, so its schedule exists at once. CBC waits for its first call.
  // The default IV is all zero.
  EXPECT_EQ(cfb.AESInit(), TAESInit::initEncrypt) << "encrypt-only modes build their schedule at once";
  EXPECT_EQ(cfb.IV(), THash128{});
  THash128 k128{};
  TAESCBC cbc(k128);
  EXPECT_EQ(cbc.KeySize(), 128u);
  EXPECT_EQ(cbc.AESInit(), TAESInit::initNone);
  EXPECT_EQ(cfb.ClassName(), "TAESCFB");
  EXPECT_TRUE(TAESCFB::Class() == TAESCFB::Class());
  EXPECT_FALSE(TAESCFB::Class() == TAESOFB::Class());
}

TEST(AesObjects, CloneCopiesKeyIvAndSchedule) {
  const std::string key = Bytes(24, 21), iv = Bytes(16, 22), plain = Bytes(50, 23);
  for (const auto& cls : {TAESCBC::Class(), TAESCFB::Class(), TAESOFB::Class(), TAESCTR::Class()}) {
    auto c = Cipher(cls, key, iv);
    // Clone must keep the key and IV, and CloneEncryptDecrypt must be able to decrypt what the
    // original encrypted.
    auto copy = c->Clone();
    auto both = c->CloneEncryptDecrypt();
    EXPECT_EQ(copy->ClassName(), cls.ClassName());
    const std::string cipher = Crypt(*c, plain, true);
    EXPECT_EQ(Crypt(*copy, plain, true), cipher);
    EXPECT_EQ(Crypt(*both, cipher, false), plain);
  }
}

// These modes carry no MAC, so every MAC operation answers false.
TEST(AesObjects, MacOperationsAnswerFalse) {
  TAESCTR c(THash256{});
  THash256 mac{};
  EXPECT_FALSE(c.MACSetNonce(mac, nullptr, 0));
  EXPECT_FALSE(c.MACGetLast(mac));
  EXPECT_FALSE(c.MACEquals(mac));
  EXPECT_FALSE(c.MACCheckError(nullptr, 0));
}

// ---------------------------------------------------------------- padding

TEST(AesPkcs7, LengthsAndRoundTrips) {
  const std::string key = Bytes(32, 31);
  // Padding always adds 1 to 16 bytes, and an IV in front adds 16 more. So 0 gives 16 + 16 = 32,
  // 15 gives 32, 16 gives 32 + 16 = 48, and without the IV 17 gives 32.
  EXPECT_EQ(TAESAbstract::EncryptPKCS7Length(0, true), 32u);
  EXPECT_EQ(TAESAbstract::EncryptPKCS7Length(15, true), 32u);
  EXPECT_EQ(TAESAbstract::EncryptPKCS7Length(16, true), 48u);
  EXPECT_EQ(TAESAbstract::EncryptPKCS7Length(16, false), 32u);
  EXPECT_EQ(TAESAbstract::EncryptPKCS7Length(17, false), 32u);
  for (const auto& cls : {TAESCBC::Class(), TAESCFB::Class(), TAESOFB::Class(), TAESCTR::Class()}) {
    for (size_t len : {0, 1, 15, 16, 17, 100, 1023, 1024, 1025, 3000}) {
      const std::string plain = Bytes(len, static_cast<uint32_t>(len));
      auto c = cls.Create(key.data(), 256);
      const std::string a = c->EncryptPKCS7(plain, true);
      const std::string b = c->EncryptPKCS7(plain, true);
      ASSERT_EQ(a.size(), TAESAbstract::EncryptPKCS7Length(static_cast<uint32_t>(len), true));
      // Each call draws a new IV, and the first 16 bytes of the output are the IV the object keeps
      // afterwards.
      EXPECT_NE(a, b) << "a fresh IV each call";
      EXPECT_EQ(c->IV(), ToBlock(b)) << "the IV in front is the one kept";
      auto d = cls.Create(key.data(), 256);
      EXPECT_EQ(d->DecryptPKCS7(a, true, true), plain);
      EXPECT_EQ(d->DecryptPKCS7(b, true, true), plain);
      EXPECT_EQ(cls.SimpleEncrypt(cls.SimpleEncrypt(plain, key.data(), 256, true, true, true), key.data(), 256,
                                  false, true, true),
                plain);
      // Without the IV in front, the current IV serves on both sides.
      THash128 iv = ToBlock(Bytes(16, 99));
      c->SetIV(iv);
      d->SetIV(iv);
      const std::string e = c->EncryptPKCS7(plain, false);
      // len / 16 * 16 + 16: for 17 bytes, 16 + 16 = 32.
      EXPECT_EQ(e.size(), len / 16 * 16 + 16);
      EXPECT_EQ(d->DecryptPKCS7(e, false, true), plain);
      // Byte-array forms give the same.
      std::vector<uint8_t> bytes(plain.begin(), plain.end());
      auto ev = c->EncryptPKCS7(bytes, false);
      EXPECT_EQ(std::string(ev.begin(), ev.end()), e);
      EXPECT_EQ(d->DecryptPKCS7(ev, false, true), bytes);
    }
  }
}

TEST(AesPkcs7, EmptyInputIsOneBlockOfSixteens) {
  const std::string key = Bytes(16, 41);
  TAESCBC c(key.data(), 128);
  const std::string out = c.EncryptPKCS7("", true);
  ASSERT_EQ(out.size(), 32u);
  // Decrypting with the IV from the front and without padding removal shows the full pad block,
  // sixteen 0x10 bytes.
  const std::string block = aestest::OpenSsl("cbc", key, out.substr(0, 16), out.substr(16), false);
  EXPECT_EQ(block, std::string(16, '\x10'));
}

TEST(AesPkcs7, BufferFormRefusesAWrongOutputLength) {
  TAESCFB c(THash256{});
  std::string out(64, '\x55');
  const std::string in(20, 'a');
  // For 20 bytes, only 48 (with the IV in front) or 32 (without) is accepted. Any other length
  // fails before anything is written.
  for (uint32_t outLen : {0u, 31u, 33u, 47u, 49u, 64u}) {
    EXPECT_FALSE(c.EncryptPKCS7Buffer(in.data(), out.data(), 20, outLen, true)) << outLen;
    EXPECT_EQ(out, std::string(64, '\x55')) << "output untouched";
  }
  EXPECT_TRUE(c.EncryptPKCS7Buffer(in.data(), out.data(), 20, 48, true));
  EXPECT_TRUE(c.EncryptPKCS7Buffer(in.data(), out.data(), 20, 32, false));
}

TEST(AesPkcs7, BadInputsFailWithTheExactMessages) {
  const std::string key = Bytes(32, 51);
  // Cipher texts whose last decrypted byte is chosen: encrypt a chosen plain block.
  auto withLastByte = [&](uint8_t last, bool ivFront) {
    std::string plain = Bytes(32, 52);
    plain[31] = static_cast<char>(last);
    TAESCBC c(key.data(), 256);
    std::string iv = ivFront ? Bytes(16, 53) : std::string();
    if (ivFront) c.SetIV(ToBlock(iv));
    return iv + Crypt(c, plain, true);
  };
  struct Case {
    std::string input;
    bool ivFront;
    const char* msg;  // nullptr: no error
    size_t resultLen;
  } cases[] = {
      {"", true, "TAESCBC.DecryptPKCS7: Invalid InputLen=0", 0},
      {"", false, "TAESCBC.DecryptPKCS7: Invalid InputLen=0", 0},
      {std::string(15, 'x'), false, "TAESCBC.DecryptPKCS7: Invalid InputLen=15", 0},
      {std::string(17, 'x'), false, "TAESCBC.DecryptPKCS7: Invalid InputLen=17", 0},
      {std::string(33, 'x'), true, "TAESCBC.DecryptPKCS7: Invalid InputLen=33", 0},
      {std::string(16, 'x'), true, "TAESCBC.DecryptPKCS7: Invalid InputLen=16", 0},  // IV and nothing else
      {withLastByte(17, true), true, "TAESCBC.DecryptPKCS7: Invalid Input", 0},
      {withLastByte(255, false), false, "TAESCBC.DecryptPKCS7: Invalid Input", 0},
      {withLastByte(0, true), true, nullptr, 32},   // a pad of 0 removes nothing
      {withLastByte(16, true), true, nullptr, 16},  // other pad bytes are not examined
      {withLastByte(1, false), false, nullptr, 31},
  };
  for (const auto& c : cases) {
    TAESCBC dec(key.data(), 256);
    // Matches the zero IV that withLastByte used when no IV is in front.
    if (!c.ivFront) dec.SetIV(THash128{});
    if (c.msg) {
      try {
        dec.DecryptPKCS7(c.input, c.ivFront, true);
        ADD_FAILURE() << "no error for " << c.msg;
      } catch (const ECrypto& e) {
        EXPECT_STREQ(e.what(), c.msg);
      }
      // With the last argument false, the same errors return an empty string instead of throwing.
      EXPECT_EQ(dec.DecryptPKCS7(c.input, c.ivFront, false), "") << c.msg;
    } else {
      EXPECT_EQ(dec.DecryptPKCS7(c.input, c.ivFront, true).size(), c.resultLen);
      EXPECT_EQ(dec.DecryptPKCS7(c.input, c.ivFront, false).size(), c.resultLen);
    }
  }
  TAESCBC dec(key.data(), 256);
  // A negative length fails: empty when not raising, ECrypto when raising.
  EXPECT_EQ(dec.DecryptPKCS7Buffer("x", -16, false, false), "");
  EXPECT_THROW(dec.DecryptPKCS7Buffer("x", -16, false, true), ECrypto);
  // The object stays usable after an error.
  const std::string good = dec.EncryptPKCS7("hello", true);
  EXPECT_EQ(dec.DecryptPKCS7(good, true, true), "hello");
}
