#include <gtest/gtest.h>

#include "engine/cpu_features.h"
#include "engine/engine_exception.h"
#include "engine/secure_wipe.h"

using namespace engine;

TEST(EngineException, PercentFormatting) {
  ECrypto e("%.Create key size = %; should be either 128, 192 or 256", {"TAESCBC", "100"});
  EXPECT_STREQ(e.what(), "TAESCBC.Create key size = 100; should be either 128, 192 or 256");
  EXPECT_EQ(FormatPercent("a % b %", {"1"}), "a 1 b %");
  EECCException x("%.Encrypt: no public key", {"TECCCertificate"});
  EXPECT_THROW(throw x, EEngineException);
}

TEST(CpuFeatures, OverrideForcesPortable) {
  ForcePortablePathsForTests(true);
  EXPECT_FALSE(Cpu().aesni);
  EXPECT_FALSE(Cpu().sse42);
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
