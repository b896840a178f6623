/*
 * Tests the key readers against one parsed JSON object. Most tests build a table of key and
 * expected result, check one reader against every row, and print the key on failure. Every reader
 * sees the same fixture, so one key shows how each reader treats the same value: "zeroText" reads
 * as the text "0", the flag true and the integer 0. TextToInteger and KeyText are also called
 * directly for boundary and null input.
 */
#include "marking/config_keys.h"

#include <gtest/gtest.h>

#include <limits>

using marking::JsonNode;
using os::T;
using os::Text;

namespace {

// One object whose members cover every kind of value.
const JsonNode& Fixture() {
  // The parse runs once, on the first call, and the node is kept for the whole run. Its result is
  // dereferenced without a check, so this literal must stay valid JSON.
  static const JsonNode doc = *marking::ParseString(T(R"({
    "s": "text", "empty": "", "falseText": "false", "zeroText": "0",
    "int": 12, "neg": -3, "zero": 0, "fixed": 2.5, "fixedNeg": -2.5, "fixedLow": 2.4999, "fixedZero": 0.0,
    "real": 1.23456, "realHalf": 2.5e0, "realBig": 1e30, "realNegBig": -1e30,
    "t": true, "f": false, "n": null,
    "obj": {"b": 2, "a": 1}, "emptyObj": {}, "arr": [1, "x"], "emptyArr": [],
    "dec": "  -42", "hex1": "$1F", "hex2": "0x1f", "hex3": "-0X10", "plus": "+7",
    "trail": "42 ", "inner": "4 2", "frac": "1.5", "hexEmpty": "$", "x": "0x", "huge": "99999999999999999999",
    "list": ["a", 1, null, "", "after"], "listObj": [{"k": "v"}, true], "listEmptyFirst": ["", "a"]
  })"));
  return doc;
}

}  // namespace

TEST(ConfigKeys, TextKey) {
  struct Case {
    const char* key;
    const char* text;
  } cases[] = {
      {"s", "text"}, {"empty", ""}, {"int", "12"}, {"fixed", "2.5"}, {"fixedZero", "0"}, {"real", "1.23456"},
      {"t", "true"}, {"f", "false"}, {"n", "null"}, {"obj", R"({"b":2,"a":1})"}, {"arr", R"([1,"x"])"},
      {"emptyArr", "[]"}, {"missing", ""},
  };
  // Non-string values come back as compact JSON text. Objects keep member order with no spaces
  // ({"b":2,"a":1}), 0.0 prints as "0" and null as "null". A missing key gives "", the same text
  // as the "empty" string.
  for (const auto& c : cases) EXPECT_EQ(os::TextToUtf8(marking::ReadTextKey(Fixture(), T(c.key))), c.text) << c.key;
  // A node that is no object has no keys.
  EXPECT_EQ(marking::ReadTextKey(JsonNode::String(u"s"), u"s"), u"");
  // A null node yields empty text as well, matching the "missing" row above.
  EXPECT_EQ(marking::KeyText(nullptr), u"");
}

TEST(ConfigKeys, FlagKey) {
  struct Case {
    const char* key;
    bool flag;
  } cases[] = {
      {"t", true}, {"int", true}, {"neg", true}, {"fixed", true}, {"real", true}, {"s", true},
      {"falseText", true},  // the string "false" is a non-empty string
      {"zeroText", true}, {"obj", true}, {"emptyObj", true}, {"arr", true}, {"emptyArr", true},
      {"f", false}, {"zero", false}, {"fixedZero", false}, {"n", false}, {"empty", false}, {"missing", false},
  };
  // False, zero numbers, null, the empty string and missing keys give false. Every other value
  // gives true, including empty objects and arrays and the strings "false" and "0".
  for (const auto& c : cases) EXPECT_EQ(marking::ReadFlagKey(Fixture(), T(c.key)), c.flag) << c.key;
}

TEST(ConfigKeys, IntegerKey) {
  struct Case {
    const char* key;
    int64_t value;
  } cases[] = {
      {"int", 12}, {"neg", -3}, {"fixed", 3}, {"fixedNeg", -3}, {"fixedLow", 2}, {"real", 1}, {"realHalf", 3},
      {"realBig", std::numeric_limits<int64_t>::max()}, {"realNegBig", std::numeric_limits<int64_t>::min()},
      {"t", 1}, {"f", 0}, {"n", 0}, {"obj", 0}, {"arr", 0}, {"missing", 0},
      {"dec", -42}, {"hex1", 31}, {"hex2", 31}, {"hex3", -16}, {"plus", 7}, {"zeroText", 0},
      {"trail", 0}, {"inner", 0}, {"frac", 0}, {"hexEmpty", 0}, {"x", 0}, {"huge", 0}, {"s", 0}, {"empty", 0},
  };
  // Reals round half away from zero (2.5→3, -2.5→-3, 2.4999→2), reals past the int64 range clamp
  // to its limits, and true reads as 1. Strings may have leading spaces, a sign and a "$", "0x" or
  // "0X" hex prefix ("-0X10" → -16). Any trailing character, inner space, fraction, bare prefix or
  // overflow gives 0.
  for (const auto& c : cases) EXPECT_EQ(marking::ReadIntegerKey(Fixture(), T(c.key)), c.value) << c.key;
  EXPECT_EQ(marking::TextToInteger(u"9223372036854775807"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(marking::TextToInteger(u"-9223372036854775808"), std::numeric_limits<int64_t>::min());
  // Text one past the maximum gives no value, while the real 1e30 above clamps to the limit.
  EXPECT_EQ(marking::TextToInteger(u"9223372036854775808"), std::nullopt);
  // Hex text reaches the full positive range of int64.
  EXPECT_EQ(marking::TextToInteger(u"$7FFFFFFFFFFFFFFF"), std::numeric_limits<int64_t>::max());
  // A sign with no digits is not a number.
  EXPECT_EQ(marking::TextToInteger(u"-"), std::nullopt);
}

TEST(ConfigKeys, ListKey) {
  auto list = marking::ReadListKey(Fixture(), u"list");
  ASSERT_TRUE(list);
  // Items turn into text the way ReadTextKey turns values into text, so 1 becomes "1" and null
  // becomes "null". Reading ends at the first empty text, so "after" is dropped.
  EXPECT_EQ(*list, (std::vector<Text>{u"a", u"1", u"null"}));  // stops at the first empty text
  auto objs = marking::ReadListKey(Fixture(), u"listObj");
  ASSERT_TRUE(objs);
  // Object and literal elements come back as compact JSON text.
  EXPECT_EQ(*objs, (std::vector<Text>{u"{\"k\":\"v\"}", u"true"}));
  auto none = marking::ReadListKey(Fixture(), u"listEmptyFirst");
  ASSERT_TRUE(none);
  // An empty first element gives an empty list that still has a value, as an empty array does, so
  // present-but-empty differs from missing.
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(marking::ReadListKey(Fixture(), u"emptyArr").has_value());
  // Missing or not an array: nothing (the caller's error).
  EXPECT_FALSE(marking::ReadListKey(Fixture(), u"missing").has_value());
  EXPECT_FALSE(marking::ReadListKey(Fixture(), u"s").has_value());
  EXPECT_FALSE(marking::ReadListKey(Fixture(), u"obj").has_value());
}
