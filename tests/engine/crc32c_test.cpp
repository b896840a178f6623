/*
 * Tests CRC-32C against a bit-by-bit register for the reflected polynomial 0x82F63B78. The table,
 * SSE4.2 and SSE4.2-with-carry-less-multiply functions are called directly, each only where
 * available, and the dispatching crc32c is run through testpaths::OnEveryPath. Passing a previous
 * result as the start value chains calls, and the tests require a chain to equal one call over the
 * joined input. A 16-byte lane step is also tied to four separate 4-byte register updates.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/crc32c.h"
#include "path_guard.h"
#include "support/test_support.h"

using namespace engine;
using testsupport::FromHex;
using testsupport::ToHex;

namespace {

// One byte into a register, bit by bit (reflected 0x82F63B78), without complements.
uint32_t BitwiseStep(uint32_t reg, uint8_t byte) {
  // Reflected form: the byte goes into the low bits. Each of the 8 right shifts folds in the
  // polynomial when the bit shifted out was 1.
  reg ^= byte;
  for (int k = 0; k < 8; ++k) reg = (reg >> 1) ^ ((reg & 1) ? 0x82F63B78u : 0);
  return reg;
}

// start 0 is the plain initial value. crc32c applies the complements itself, as the reference
// below shows with ~start and ~reg.
uint32_t Crc(const std::string& s, uint32_t start = 0) { return crc32c(start, s.data(), s.size()); }

using PathFn = uint32_t (*)(uint32_t, const uint8_t*, size_t);

}  // namespace

TEST(Crc32c, KnownAnswersOnEveryPath) {
  testpaths::OnEveryPath([] {
    EXPECT_EQ(Crc("123456789"), 0xE3069283u);
    // Feeding the result for "1234" in as the start for "56789" gives the same value as one call
    // over "123456789".
    EXPECT_EQ(Crc("56789", Crc("1234")), 0xE3069283u);
    EXPECT_EQ(Crc(std::string(32, '\0')), 0x8A9136AAu);
    EXPECT_EQ(Crc(std::string(32, '\xff')), 0x62A8AB43u);
    std::string inc, dec;
    for (int i = 0; i < 32; ++i) {
      inc.push_back(char(i));
      dec.push_back(char(31 - i));
    }
    EXPECT_EQ(Crc(inc), 0x46DD794Eu);
    EXPECT_EQ(Crc(dec), 0x113FDB5Cu);
    EXPECT_EQ(crc32c(0, "", 0), 0u);
    // Null data, or a zero length, must return the start value unchanged.
    EXPECT_EQ(crc32c(0x12345678, nullptr, 100), 0x12345678u);
    EXPECT_EQ(crc32c(0x12345678, "abc", 0), 0x12345678u);
  });
}

// Every path, every length 0..4100, every alignment 0..7, arbitrary start values, against
// the bitwise register; the reference for all lengths comes from one running pass.
TEST(Crc32c, EveryPathEqualsBitwiseReferenceAtEveryLengthAndAlignment) {
  struct Path {
    const char* name;
    PathFn fn;
    bool available;
  } paths[] = {
      {"table", crc32c_detail::Crc32cTable, true},
      {"sse4.2", crc32c_detail::Crc32cSse42, crc32c_detail::Sse42Available()},
      {"sse4.2+pclmul", crc32c_detail::Crc32cSse42Clmul, crc32c_detail::ClmulAvailable()},
  };
  // The generators use fixed seeds, so every run checks the same data and cut points.
  std::mt19937_64 rng(42);
  const size_t kMax = 4100;
  // 16 spare bytes leave room for alignment offsets up to 7 past kMax bytes.
  std::vector<uint8_t> buf(kMax + 16);
  for (auto& b : buf) b = uint8_t(rng());
  for (size_t align = 0; align < 8; ++align) {
    uint32_t start = uint32_t(rng());
    std::vector<uint32_t> ref(kMax + 1);
    // The register holds the complement of the reported value. Starting from ~start and recording
    // ~reg after each byte makes ref[n] the CRC of the first n bytes chained from start. ref[0] is
    // start because empty input changes nothing.
    uint32_t reg = ~start;
    ref[0] = start;
    for (size_t n = 1; n <= kMax; ++n) {
      reg = BitwiseStep(reg, buf[align + n - 1]);
      ref[n] = ~reg;
    }
    for (const auto& p : paths) {
      if (!p.available) continue;
      for (size_t n = 0; n <= kMax; ++n)
        ASSERT_EQ(p.fn(start, buf.data() + align, n), ref[n]) << p.name << " align=" << align << " n=" << n;
    }
    // And the dispatching entry point, with and without the override.
    testpaths::OnEveryPath([&] {
      // Samples lengths on both sides of 64, 200 and 3072 instead of all 4101 lengths.
      for (size_t n : {0, 1, 63, 64, 65, 199, 200, 3071, 3072, 3073, 4100})
        ASSERT_EQ(crc32c(start, buf.data() + align, n), ref[n]) << n;
    });
  }
}

TEST(Crc32c, ChainingEqualsOneCall) {
  std::mt19937_64 rng(1);
  std::string data(20000, '\0');
  for (auto& c : data) c = char(rng());
  testpaths::OnEveryPath([&] {
    uint32_t whole = Crc(data);
    for (int iter = 0; iter < 50; ++iter) {
      size_t cut = rng() % data.size();
      // cut ranges over 0..19999. The prefix result, chained into the suffix, must equal the
      // one-call value.
      EXPECT_EQ(Crc(data.substr(cut), Crc(data.substr(0, cut))), whole) << cut;
    }
  });
}

TEST(Crc32c, LaneStepKnownAnswerAndLaneRule) {
  THash128 zero{}, data;
  for (int i = 0; i < 16; ++i) data[i] = uint8_t(i);
  THash128 r = Crc32cLaneStep(zero, data);
  EXPECT_EQ(ToHex(std::string_view(reinterpret_cast<char*>(r.data()), 16)), "645154914e32b8fd30978c481af46024");
  // Each lane is an uncomplemented register step over its four bytes: crc32c with the
  // complements undone.
  std::mt19937_64 rng(8);
  for (int iter = 0; iter < 20; ++iter) {
    THash128 acc, in;
    for (int i = 0; i < 16; ++i) {
      acc[i] = uint8_t(rng());
      in[i] = uint8_t(rng());
    }
    THash128 out = Crc32cLaneStep(acc, in);
    for (int lane = 0; lane < 4; ++lane) {
      uint32_t a, o;
      memcpy(&a, acc.data() + 4 * lane, 4);
      memcpy(&o, out.data() + 4 * lane, 4);
      // crc32c complements on entry and on exit, so ~crc32c(~a, ...) is the plain register step
      // from a over the lane's four bytes.
      EXPECT_EQ(o, ~crc32c(~a, in.data() + 4 * lane, 4));
    }
  }
}
