// The random generator: its output against AES-ECB of the counter blocks, seeding from
// fixed entropy against OpenSSL's PBKDF2 and a CRC-32C model, the reseed threshold,
// threads, fork(), and the deterministic seam.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <thread>

#include "engine/aes_modes.h"
#include "engine/aes_test_util.h"
#include "engine/ecc_random.h"
#include "engine/engine_exception.h"
#include "engine/prng.h"
#include "support/test_support.h"

using namespace engine;
using testsupport::FromHex;
using testsupport::ToHex;

namespace {

// Counter blocks as the generator lays them out: 128-bit little-endian number.
std::string CounterBlock(uint64_t lo, uint64_t hi) {
  // memcpy keeps the host byte order, which is the generator's little-endian layout on a
  // little-endian host.
  std::string b(16, '\0');
  std::memcpy(b.data(), &lo, 8);
  std::memcpy(b.data() + 8, &hi, 8);
  return b;
}

// Encrypts successive counter blocks under key with OpenSSL; a wrap of lo to 0 carries into hi, so
// lo ...FD with hi 5 gives FD, FE, FF under 5, then 0 under 6.
std::string ExpectedStream(const std::string& key, uint64_t lo, uint64_t hi, size_t blocks) {
  std::string out;
  for (size_t i = 0; i < blocks; ++i) {
    out += aestest::OpenSslBlock(key, CounterBlock(lo, hi));
    if (++lo == 0) ++hi;
  }
  return out;
}

// Takes the first 16 bytes of s, which must hold at least that many.
THash128 ToHash128(const std::string& s) {
  THash128 h{};
  std::memcpy(h.data(), s.data(), 16);
  return h;
}

std::string Str(const THash128& h) { return std::string(reinterpret_cast<const char*>(h.data()), 16); }

// Four CRC-32C registers fed one 32-bit lane each, without complements (bitwise model).
std::string LaneStepModel(const std::string& acc, const std::string& data) {
  std::string out(16, '\0');
  for (int lane = 0; lane < 4; ++lane) {
    uint32_t reg;
    std::memcpy(&reg, acc.data() + 4 * lane, 4);
    for (int i = 0; i < 4; ++i) {
      reg ^= static_cast<uint8_t>(data[4 * lane + i]);
      // One step of reflected CRC-32C: shift right and xor in the polynomial when the bit shifted
      // out was 1; 0u - (reg & 1u) is all ones or zero, which picks the polynomial without a
      // branch.
      for (int b = 0; b < 8; ++b) reg = (reg >> 1) ^ (0x82F63B78u & (0u - (reg & 1u)));
    }
    std::memcpy(out.data() + 4 * lane, &reg, 4);
  }
  return out;
}

// 64 bytes of PBKDF2 with HMAC-SHA-512, the reference for the generator's seeding.
std::string Pbkdf2Sha512(const std::string& password, const std::string& salt, int rounds) {
  std::string out(64, '\0');
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), rounds,
                    EVP_sha512(), 64, reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

// Runs each test once for every value from PortableChoices; the guard member is built before the
// test body and fixes the AES path while it lives.
class PrngPaths : public ::testing::TestWithParam<bool> {
 protected:
  aestest::PathGuard guard{GetParam()};
};

}  // namespace

TEST_P(PrngPaths, OutputIsAesOfLittleEndianCounterBlocks) {
  const std::string key = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  const uint64_t lo = 0xFFFFFFFFFFFFFFFDull, hi = 5;  // the low half wraps after three blocks
  TAESPRNG gen(2, 1 << 20, 256);

  gen.SetKeyAndCounterForTests(key.data(), ToHash128(CounterBlock(lo, hi)));
  // BlockRoutine is set only on the processor path.
  EXPECT_EQ(gen.AESForTests().Context.BlockRoutine != nullptr, !GetParam());
  std::string buf(100, '\0');
  gen.FillRandom(buf.data(), 100);  // 6 whole blocks and 4 bytes of a seventh
  const std::string want = ExpectedStream(key, lo, hi, 7);
  EXPECT_EQ(ToHex(buf), ToHex(want.substr(0, 100)));
  // Seven blocks were used: lo + 7 wraps to 4 and hi becomes 6.
  EXPECT_EQ(ToHex(Str(gen.CounterForTests())), ToHex(CounterBlock(lo + 7, hi + 1)));
  // Counts the bytes handed out, 100, not the 112 bytes in seven blocks.
  EXPECT_EQ(gen.BytesSinceSeed(), 100);

  // Block, THash256, string and many-block forms continue the same stream.
  gen.SetKeyAndCounterForTests(key.data(), ToHash128(CounterBlock(lo, hi)));
  THash128 b;
  gen.FillRandom(b);
  THash256 b2;
  gen.FillRandom(b2);
  const std::string s = gen.FillRandom(17);  // advances the counter by two
  std::string big(16 * 37, '\0');
  gen.FillRandom(big.data(), static_cast<int32_t>(big.size()));
  // One block, two for THash256, two for the 17 bytes, then 37: 42 blocks, of which the first
  // three come before the carry.
  const std::string stream = ExpectedStream(key, lo, hi, 3 + 2 + 37);
  EXPECT_EQ(ToHex(Str(b)), ToHex(stream.substr(0, 16)));
  EXPECT_EQ(ToHex(std::string(b2.begin(), b2.end())), ToHex(stream.substr(16, 32)));
  EXPECT_EQ(ToHex(s), ToHex(stream.substr(48, 17)));
  // The 17-byte draw used bytes 48..64 and dropped the rest of its second block, so the many-block
  // fill starts at 80.
  EXPECT_EQ(ToHex(big), ToHex(stream.substr(80)));
  EXPECT_EQ(gen.BytesSinceSeed(), 16 + 32 + 17 + 16 * 37);

  // Nothing at all for Len 0 or below.
  const THash128 before = gen.CounterForTests();
  const uint64_t total = gen.TotalBytes();
  std::string untouched(8, 'u');
  // Zero and negative lengths leave the buffer, the counter and the total untouched.
  gen.FillRandom(untouched.data(), 0);
  gen.FillRandom(untouched.data(), -5);
  EXPECT_EQ(untouched, std::string(8, 'u'));
  EXPECT_EQ(gen.FillRandom(0), "");
  EXPECT_EQ(gen.CounterForTests(), before);
  EXPECT_EQ(gen.TotalBytes(), total);
}

TEST_P(PrngPaths, SeedFromFixedEntropyGivesTheDerivedKeyAndCounter) {
  // Pins LaneStepModel to a fixed answer before it serves as the reference.
  EXPECT_EQ(ToHex(LaneStepModel(std::string(16, '\0'), FromHex("000102030405060708090a0b0c0d0e0f"))),
            "645154914e32b8fd30978c481af46024");
  // 128 bytes: 256 hex digits, with the first eight replaced.
  const std::string entropy = FromHex(std::string(256, 'a').replace(0, 8, "0123abcd"));
  int asked = 0;
  TAESPRNG::TSeedSources sources;
  sources.Entropy = [&](int32_t len) {
    asked = len;
    return entropy;
  };
  sources.Salt = "alice";
  for (int32_t bits : {256, 128}) {
    TAESPRNG gen(sources, 0, 1 << 20, bits);  // 0 rounds become 2
    EXPECT_EQ(gen.SeedPBKDF2Rounds(), 2u);
    // The generator asked its source for 128 bytes of entropy.
    EXPECT_EQ(asked, 128);
    const std::string d = Pbkdf2Sha512(entropy, "alice", 2);
    // Expected counter: two lane steps from zero, over bytes 32..47 and then 48..63 of the PBKDF2
    // output; the key is the first bits / 8 bytes.
    std::string ctr = LaneStepModel(LaneStepModel(std::string(16, '\0'), d.substr(32, 16)), d.substr(48, 16));
    EXPECT_EQ(ToHex(Str(gen.CounterForTests())), ToHex(ctr)) << bits;
    uint64_t lo, hi;
    std::memcpy(&lo, ctr.data(), 8);
    std::memcpy(&hi, ctr.data() + 8, 8);
    const std::string key = d.substr(0, static_cast<size_t>(bits / 8));
    EXPECT_EQ(ToHex(gen.FillRandom(48)), ToHex(ExpectedStream(key, lo, hi, 3))) << bits;
    // A second seeding from the same entropy keeps the key but steps the current counter.
    gen.Seed();
    const std::string now = CounterBlock(lo + 3, hi);  // no wrap expected from random halves here
    ctr = LaneStepModel(LaneStepModel(now, d.substr(32, 16)), d.substr(48, 16));
    EXPECT_EQ(ToHex(Str(gen.CounterForTests())), ToHex(ctr)) << bits;
    // A seeding resets the byte count.
    EXPECT_EQ(gen.BytesSinceSeed(), 0);
  }
  // The sources belong to that generator alone: another one seeds from the real sources.
  asked = 0;
  TAESPRNG other(2, 1 << 20, 256);
  // Building another generator leaves the custom source unused.
  EXPECT_EQ(asked, 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, PrngPaths, ::testing::ValuesIn(aestest::PortableChoices()),
                         [](const ::testing::TestParamInfo<bool>& p) { return aestest::PathName(p.param); });

TEST(Prng, ReseedsOnlyOnceMoreThanSeedAfterBytesWereProduced) {
  int seeds = 0;
  TAESPRNG::TSeedSources sources;
  sources.Entropy = [&](int32_t len) {
    ++seeds;
    // Each call returns len copies of the call's number, so each seeding gets different entropy.
    return std::string(static_cast<size_t>(len), static_cast<char>(seeds));
  };
  TAESPRNG gen(sources, 2, 64, 256);
  ASSERT_EQ(seeds, 1);
  std::string buf(64, '\0');
  gen.FillRandom(buf.data(), 40);
  gen.FillRandom(buf.data(), 24);  // exactly 64 so far: no reseed yet
  // The check runs before each fill with "more than 64": after the first 64 bytes this fill
  // passes, and the count reaches 65.
  gen.FillRandom(buf.data(), 1);
  EXPECT_EQ(seeds, 1) << "65 bytes produced, but the test runs before each fill";
  gen.FillRandom(buf.data(), 1);
  EXPECT_EQ(seeds, 2) << "more than 64 bytes were produced: reseed before this fill";
  // The reseeded count holds only the byte of this fill.
  EXPECT_EQ(gen.BytesSinceSeed(), 1);
  // One fill may go far beyond the threshold; the next one reseeds.
  std::string large(1000, '\0');
  // Only 1 byte since the reseed, so no reseed here; the count ends at 1001, and the next fill
  // reseeds.
  gen.FillRandom(large.data(), 1000);
  EXPECT_EQ(seeds, 2);
  THash128 b;
  gen.FillRandom(b);
  EXPECT_EQ(seeds, 3);
  // TotalBytes keeps counting across reseeds.
  EXPECT_EQ(gen.TotalBytes(), 40u + 24 + 1 + 1 + 1000 + 16);
}

TEST(Prng, RefusesAKeySizeTheCipherCannotUse) {
  try {
    // The third argument is the key size in bits; 100 is refused with ECrypto.
    TAESPRNG gen(16, 1024, 100);
    ADD_FAILURE() << "no error";
  } catch (const ECrypto& e) {
    EXPECT_STREQ(e.what(), "TAESPRNG.Create AESKeySize = 100; should be either 128, 192 or 256");
  }
}

TEST(Prng, ThreadsNeverShareABlock) {
  TAESPRNG shared(2, 4096, 256);  // reseeds often while the threads run
  constexpr int kThreads = 8, kBlocks = 3000;
  std::vector<std::vector<THash128>> got(kThreads * 2);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kBlocks; ++i) {
        THash128 b, c;
        TAESPRNG::Main().FillRandom(b);
        shared.FillRandom(c.data(), 16);
        got[t].push_back(b);
        got[kThreads + t].push_back(c);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<THash128> all;
  for (const auto& v : got) all.insert(v.begin(), v.end());
  // A set as large as the number of draws means no 16-byte block repeated, within either generator
  // or across the two.
  EXPECT_EQ(all.size(), size_t(kThreads) * kBlocks * 2);
}

TEST(Prng, ChildAfterForkDrawsOtherBytesThanItsParent) {
  THash256 warm;
  // Used before the fork, so the child inherits a generator whose state is already set.
  TAESPRNG::Main().FillRandom(warm);
  TAESPRNG local(2, 1 << 20, 256);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    THash256 a, b;
    TAESPRNG::Main().FillRandom(a);
    local.FillRandom(b);
    ssize_t w1 = write(fds[1], a.data(), 32);
    ssize_t w2 = write(fds[1], b.data(), 32);
    // _exit ends the child without running exit handlers or flushing stdio buffers inherited from
    // the test runner.
    _exit(w1 == 32 && w2 == 32 ? 0 : 1);
  }
  close(fds[1]);
  THash256 a, b, ca{}, cb{};
  TAESPRNG::Main().FillRandom(a);
  local.FillRandom(b);
  ASSERT_EQ(read(fds[0], ca.data(), 32), 32);
  ASSERT_EQ(read(fds[0], cb.data(), 32), 32);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The child's draws, read from the pipe, must differ from the parent's draws at the same point.
  EXPECT_NE(a, ca) << "main generator repeated the parent's stream in the child";
  EXPECT_NE(b, cb) << "a local generator repeated the parent's stream in the child";
}

TEST(Prng, EntropyAndConveniences) {
  const std::string a = TAESPRNG::GetEntropy(128), b = TAESPRNG::GetEntropy(128);
  EXPECT_EQ(a.size(), 128u);
  EXPECT_NE(a, b);
  EXPECT_EQ(TAESPRNG::GetEntropy(33, true).size(), 33u);
  // Zero bytes of entropy give an empty string, and Bytes(-1) is empty too.
  EXPECT_EQ(TAESPRNG::GetEntropy(0), "");
  EXPECT_EQ(TAESPRNG::Fill(20).size(), 20u);
  EXPECT_EQ(TAESPRNG::Bytes(7).size(), 7u);
  EXPECT_TRUE(TAESPRNG::Bytes(-1).empty());
  THash128 x{}, y{};
  TAESPRNG::Fill(x);
  TAESPRNG::Fill(y);
  EXPECT_NE(x, y);
  uint8_t k1[32] = {}, k2[32] = {};
  ASSERT_TRUE(ECCRandomBytes(k1));
  ASSERT_TRUE(ECCRandomBytes(k2));
  EXPECT_NE(0, std::memcmp(k1, k2, 32));
  EXPECT_FALSE(ExeVersion().User.empty());
  EXPECT_FALSE(ExeVersion().ProgramFileName.empty());
  // Defaults of the main generator: 256-bit key, reseed after 1 MiB, 16 PBKDF2 rounds.
  EXPECT_EQ(TAESPRNG::Main().AESKeySize(), 256);
  EXPECT_EQ(TAESPRNG::Main().SeedAfterBytes(), 1048576);
  EXPECT_EQ(TAESPRNG::Main().SeedPBKDF2Rounds(), 16u);
}

TEST(Prng, DeterministicScopeRepeatsEveryRandomByte) {
  // Draws through every random consumer: Fill, ECCRandomBytes, AFSplit and the IV of an AES-CFB
  // encryption.
  auto draw = [] {
    std::string out = TAESPRNG::Fill(40);
    THash256 k;
    EXPECT_TRUE(ECCRandomBytes(k.data()));
    out.append(reinterpret_cast<const char*>(k.data()), 32);
    out += TAESPRNG::Main().AFSplit(std::string(32, 's'), 3);
    out += TAESCFB(THash256{}).EncryptPKCS7("plain", true);  // the IV comes from the generator
    return out;
  };
  std::string first, second, other;
  {
    TAESPRNGDeterministicScope scope("golden-1");
    first = draw();
  }
  {
    TAESPRNGDeterministicScope scope("golden-1");
    second = draw();
  }
  {
    TAESPRNGDeterministicScope scope("golden-2");
    other = draw();
  }
  // The same scope name repeats every byte, and a different name gives other bytes.
  EXPECT_EQ(ToHex(first), ToHex(second));
  EXPECT_NE(first, other);
  EXPECT_NE(draw(), first) << "real entropy again once the scope ends";
}
