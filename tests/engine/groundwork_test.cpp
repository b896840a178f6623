/*
 * Checks engine groundwork: exception messages filled in from % placeholders, the switch that
 * forces portable code paths in place of detected CPU features, and the wipe helpers that zero
 * secrets. ScopedWipe is checked on both normal and exceptional scope exit.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/cpu_features.h"
#include "engine/engine_exception.h"
#include "engine/secure_wipe.h"

using namespace engine;

TEST(EngineException, PercentFormatting) {
  ECrypto e("%.Create key size = %; should be either 128, 192 or 256", {"TAESCBC", "100"});
  EXPECT_STREQ(e.what(), "TAESCBC.Create key size = 100; should be either 128, 192 or 256");
  // Each % takes the next argument in turn; with only one argument, the second % stays as written.
  EXPECT_EQ(FormatPercent("a % b %", {"1"}), "a 1 b %");
  EECCException x("%.Encrypt: no public key", {"TECCCertificate"});
  EXPECT_THROW(throw x, EEngineException);
}

TEST(CpuFeatures, OverrideForcesPortable) {
  ForcePortablePathsForTests(true);
  EXPECT_FALSE(Cpu().aesni);
  EXPECT_FALSE(Cpu().sse42);
  // The override must be turned off again, or later tests would run with the detected features
  // hidden.
  ForcePortablePathsForTests(false);
  EXPECT_EQ(Cpu().aesni, CpuDetected().aesni);
}

TEST(SecureWipe, ZeroesAndClears) {
  std::string s = "secret";
  WipeAndClear(s);
  EXPECT_TRUE(s.empty());
  std::array<uint8_t, 4> a{1, 2, 3, 4};
  SecureWipe(a);
  EXPECT_EQ(a, (std::array<uint8_t, 4>{}));
}

TEST(SecureWipe, ScopedWipeWipesItsObjectsHoweverTheScopeEnds) {
  struct Record {
    uint64_t word;
    uint8_t bytes[3];
  };
  for (bool thrown : {false, true}) {
    std::array<uint8_t, 32> key;
    key.fill(0xab);
    std::string plain = "secret text";
    std::u16string text = u"secret";
    Record record{~uint64_t{0}, {1, 2, 3}};
    uint8_t raw[5] = {9, 9, 9, 9, 9};
    try {
      // Arrays, strings, UTF-16 strings, plain structs and raw arrays are all accepted; strings
      // end empty and the rest end zeroed.
      ScopedWipe wipe(key, plain, text, record, raw);
      if (thrown) throw std::runtime_error("leaving by exception");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(key, (std::array<uint8_t, 32>{})) << thrown;
    EXPECT_TRUE(plain.empty()) << thrown;
    EXPECT_TRUE(text.empty()) << thrown;
    EXPECT_EQ(record.word, 0u) << thrown;
    EXPECT_EQ(record.bytes[0] | record.bytes[1] | record.bytes[2], 0) << thrown;
    EXPECT_EQ(raw[0] | raw[1] | raw[2] | raw[3] | raw[4], 0) << thrown;
  }
}
