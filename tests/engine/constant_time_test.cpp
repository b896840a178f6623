// The comparison used for MACs and other secrets.
#include "engine/constant_time.h"

#include <gtest/gtest.h>

#include <string>

using engine::ConstantTimeEqual;

TEST(ConstantTimeEqual, AnswersByteEqualityOverExactlyTheLengthGiven) {
  const std::string mac(32, '\x5c');
  struct Case {
    const char* what;
    size_t at;  // the byte changed in the copy, or npos for none
    size_t n;
    bool equal;
  } cases[] = {
      {"same bytes", std::string::npos, 32, true},
      {"first byte differs", 0, 32, false},
      {"last byte differs", 31, 32, false},
      {"a difference past the length is not read", 31, 31, true},
      {"empty ranges are equal", 0, 0, true},
  };
  for (const Case& c : cases) {
    std::string other = mac;
    if (c.at != std::string::npos) other[c.at] ^= 1;
    EXPECT_EQ(ConstantTimeEqual(mac.data(), other.data(), c.n), c.equal) << c.what;
  }
}
