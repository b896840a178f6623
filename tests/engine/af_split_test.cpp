// The anti-forensic splitter: known answers with injected stripes, the diffusion against
// an OpenSSL SHA-256 model, round trips and the refused layouts.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstring>
#include <deque>

#include "engine/prng.h"
#include "support/test_support.h"

using namespace engine;
using testsupport::FromHex;
using testsupport::ToHex;

namespace {

// Returns count consecutive byte values starting at from, wrapping through the char cast. For
// example, Range(0x20, 4) gives bytes 20 21 22 23, and Range(0x20, 32) followed by Range(0x40, 32)
// equals Range(0x20, 64).
std::string Range(int from, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s.push_back(static_cast<char>(from + i));
  return s;
}

// A generator whose stripes are handed out from a queue.
class InjectedStripes : public TAESPRNG {
 public:
  // Each FillRandom call takes the front stripe from this queue. Its size must equal the requested
  // length exactly.
  std::deque<std::string> stripes;
  void FillRandom(void* Buffer, int32_t Len) override {
    // On failure the ASSERT returns from FillRandom and fails the test, instead of reading from an
    // empty queue.
    ASSERT_FALSE(stripes.empty());
    ASSERT_EQ(stripes.front().size(), static_cast<size_t>(Len));
    std::memcpy(Buffer, stripes.front().data(), static_cast<size_t>(Len));
    stripes.pop_front();
  }
  using TAESPRNG::FillRandom;
};

// Reference for AFDiffusion. It XORs the buffer with rnd, then replaces each 32-byte chunk with
// the first len bytes of SHA-256 over the chunk's big-endian index k followed by the chunk. For
// example, 33 bytes give chunk 0 over bytes 0..31 and chunk 1 over byte 32, which keeps one digest
// byte.
std::string DiffusionModel(std::string buf, const std::string& rnd) {
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<char>(buf[i] ^ rnd[i]);
  for (size_t off = 0, k = 0; off < buf.size(); off += 32, ++k) {
    const size_t len = std::min<size_t>(32, buf.size() - off);
    unsigned char in[36], md[32];
    in[0] = static_cast<unsigned char>(k >> 24);
    in[1] = static_cast<unsigned char>(k >> 16);
    in[2] = static_cast<unsigned char>(k >> 8);
    in[3] = static_cast<unsigned char>(k);
    std::memcpy(in + 4, buf.data() + off, len);
    SHA256(in, 4 + len, md);
    std::memcpy(buf.data() + off, md, len);
  }
  return buf;
}

}  // namespace

// One fixed vector checks a known output. The size loop then compares against the model at lengths
// below, at and just past the 32-byte chunk boundaries.
TEST(AntiForensic, DiffusionKnownAnswerAndModel) {
  std::string buf(33, '\0');
  const std::string rnd = Range(0, 33);
  AFDiffusion(reinterpret_cast<uint8_t*>(buf.data()), reinterpret_cast<const uint8_t*>(rnd.data()), 33);
  EXPECT_EQ(ToHex(buf), "bff51a6d513395979e3a870c8483769a5a70002e6e32c146c53e1d2edc467002e3");
  for (size_t size : {1, 31, 32, 33, 63, 64, 65, 100}) {
    const std::string start = Range(7, static_cast<int>(size)), r = Range(100, static_cast<int>(size));
    std::string b = start;
    AFDiffusion(reinterpret_cast<uint8_t*>(b.data()), reinterpret_cast<const uint8_t*>(r.data()),
                static_cast<uint32_t>(size));
    EXPECT_EQ(ToHex(b), ToHex(DiffusionModel(start, r))) << size;
  }
}

TEST(AntiForensic, SplitWithInjectedStripes) {
  InjectedStripes gen;
  gen.stripes = {Range(0x20, 32), Range(0x40, 32)};
  const std::string secret = Range(0, 32);
  // With two injected 32-byte stripes, the split is both stripes followed by one 32-byte final
  // block: 3 * 32 = 96 bytes.
  const std::string split = gen.AFSplit(secret, 2);
  ASSERT_EQ(split.size(), 96u);
  EXPECT_EQ(split.substr(0, 64), Range(0x20, 64));
  EXPECT_EQ(ToHex(split.substr(64)), "3f7feb4cff4d5ae2f41d4bd7e14d90e3f4947432aaf312a1aca64ca542b2dcc0");
  EXPECT_EQ(TAESPRNG::AFUnsplit(split, 2), secret);
}

TEST(AntiForensic, RoundTrips) {
  // The sizes straddle the 32-byte chunk, and the stripe counts cover none, one and many. The
  // split length is always size * (stripes + 1).
  for (int32_t size : {1, 31, 32, 33, 100}) {
    for (int32_t stripes : {0, 1, 64}) {
      const std::string secret = TAESPRNG::Fill(size);
      const std::string split = TAESPRNG::Main().AFSplit(secret, stripes);
      ASSERT_EQ(split.size(), static_cast<size_t>(size) * (stripes + 1));
      if (stripes == 0) {
        EXPECT_EQ(split, secret) << "no stripes: the secret XOR zeros";
      }
      EXPECT_EQ(TAESPRNG::AFUnsplit(split, stripes), secret) << size << "/" << stripes;
      std::string out(static_cast<size_t>(size), '\0');
      // This overload is given only the buffer size, not the stripe count. It succeeds here
      // because the split length is an exact multiple of size.
      EXPECT_TRUE(TAESPRNG::AFUnsplit(split, out.data(), size));
      EXPECT_EQ(out, secret);
      if (stripes > 0 && size >= 16) {  // smaller secrets may collide by chance
        // Any damaged stripe loses the secret (it is not detected, just other bytes).
        std::string damaged = split;
        // Flipping one bit of the first stripe still unsplits, but to different bytes.
        damaged[0] = static_cast<char>(damaged[0] ^ 1);
        EXPECT_NE(TAESPRNG::AFUnsplit(damaged, stripes), secret);
      }
    }
  }
  // A 32-byte secret with 64 stripes takes 32 * 65 = 2080 bytes, the layout used in
  // RefusedLayouts.
  EXPECT_EQ(TAESPRNG::Main().AFSplit(std::string(32, 'k'), 64).size(), 2080u);
}

TEST(AntiForensic, RefusedLayouts) {
  const std::string split2080(2080, 'x');
  char sentinel[40];
  std::memset(sentinel, 'u', sizeof(sentinel));
  // Refused: 2079 is not a multiple of 32, the split is empty, the buffer size is zero or
  // negative, and 33 does not divide 2080. The sentinel check shows that a refused call writes
  // nothing into the buffer.
  struct Case {
    std::string split;
    int32_t bufferBytes;
  } refused[] = {{std::string(2079, 'x'), 32}, {"", 32}, {split2080, 0}, {split2080, -32}, {split2080, 33}};
  for (const auto& c : refused) {
    EXPECT_FALSE(TAESPRNG::AFUnsplit(c.split, sentinel, c.bufferBytes)) << c.split.size() << "/" << c.bufferBytes;
    EXPECT_EQ(std::string(sentinel, sizeof(sentinel)), std::string(40, 'u')) << "buffer untouched";
  }
  // The string form returns empty when the length does not fit the stripe count: 2079 is not a
  // multiple of 65. A negative count is refused too.
  EXPECT_EQ(TAESPRNG::AFUnsplit(std::string(2079, 'x'), 64), "");
  EXPECT_EQ(TAESPRNG::AFUnsplit("", 0), "");
  EXPECT_EQ(TAESPRNG::AFUnsplit(split2080, -1), "");
  // 2080 / (64 + 1) = 32 bytes of secret come back.
  EXPECT_EQ(TAESPRNG::AFUnsplit(split2080, 64).size(), 32u);
  TAESPRNG& gen = TAESPRNG::Main();
  // An empty secret and a negative stripe count both produce no split.
  EXPECT_EQ(gen.AFSplit("", 4), "");
  EXPECT_EQ(gen.AFSplit("abc", -1), "");
  EXPECT_EQ(gen.AFSplit("abc", 0, 4), "");
  // (2^30 + 1) * 4 bytes is just over 4 GiB, so nothing is produced.
  EXPECT_EQ(gen.AFSplit("abc", 1 << 30, 4), "") << "beyond 2 GiB";
}
