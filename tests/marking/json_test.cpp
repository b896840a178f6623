/*
 * Fixes the behaviour of the JSON reader and writer used by the marking code. It covers how object
 * members are stored and ordered by a name hash, how numbers split into Integer, FixedPoint and
 * Real with their written forms, how strings escape in the compact and escaped forms, and what
 * strict and non-strict reading accept. It also covers how file bytes are decoded and how nodes
 * copy, move and compare. Most cases parse text, write it back with AsJSon and compare against an
 * expected string, so the written form is checked byte for byte.
 */
#include "marking/json.h"

#include <gtest/gtest.h>

#include <string>

#include "os/platform_error.h"
#include "support/test_support.h"

using marking::JsonNode;
using marking::JsonParseMode;
using marking::JsonType;
using os::T;
using os::Text;

namespace {

// Returns a marker instead of failing, so a parse error shows up as a readable mismatch against
// the expected text.
Text Compact(std::string_view utf8, JsonParseMode mode = JsonParseMode::Strict) {
  auto n = marking::ParseString(T(utf8), mode);
  if (!n) return u"<no parse>";
  return n->AsJSon();
}

std::string Utf8(const Text& t) { return os::TextToUtf8(t); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Member table

TEST(JsonMemberTable, NameHash) {
  // The empty name hashes to 0. One unit gives 0x9E370001 plus the unit, so 'a' (0x61) gives
  // 0x9E370062.
  EXPECT_EQ(marking::JsonNameHash(u""), 0u);
  EXPECT_EQ(marking::JsonNameHash(u"a"), 0x9E370062u);
  EXPECT_EQ(marking::JsonNameHash(u"b"), 0x9E370063u);
  // Two units: h = (0x9E370062 * 129 + 'b' + 0x9E370001) mod 2^32
  EXPECT_EQ(marking::JsonNameHash(u"ab"), static_cast<uint32_t>(0x9E370062ull * 129 + 'b' + 0x9E370001ull));
}

// Compact text lists members from highest hash to lowest: 'b' (0x9E370063) comes before 'a'
// (0x9E370062), so the order never depends on the order of reading.
TEST(JsonMemberTable, CompactOrderFollowsTheHash) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"a":1,"b":2})", R"({"b":2,"a":1})"},
      {R"({"type":"Normal","x-class":"S","x-rel":[],"app":"email"})",
       R"({"app":"email","x-class":"S","x-rel":[],"type":"Normal"})"},
      {R"({"date":"d","time":"t","versionNumber":"v","signature":"s"})",
       R"({"signature":"s","time":"t","date":"d","versionNumber":"v"})"},
      {R"({"categories":[],"templates":[],"keywords":[], "font": {"size": 10}, "quickSelect":[], "ECC": {"myCert": ""}})",
       R"({"categories":[],"ECC":{"myCert":""},"templates":[],"quickSelect":[],"keywords":[],"font":{"size":10}})"},
      {R"({"sentravale_control":0,"classifications":0,"classification_formatting":0,"quickSelect":0,)"
       R"("x_header_config":0,"release_markings":0,"release_groups":0,"outlook_control":0,)"
       R"("word_document_control":0,"excel_control":0,"powerPoint_control":0,"version_control":0,"crypto_control":0})",
       R"({"excel_control":0,"x_header_config":0,"crypto_control":0,"release_groups":0,"powerPoint_control":0,)"
       R"("outlook_control":0,"classifications":0,"classification_formatting":0,"version_control":0,)"
       R"("sentravale_control":0,"quickSelect":0,"word_document_control":0,"release_markings":0})"},
      // Same order whatever the order of reading.
      {R"({"b":2,"a":1})", R"({"b":2,"a":1})"},
      // Equal hashes are impossible for these short names; the empty name has hash 0 and comes last.
      {R"({"":0,"a":1})", R"({"a":1,"":0})"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8(Compact(c.in)), c.out) << c.in;
}

TEST(JsonMemberTable, EqualHashesAreOrderedByName) {
  // "\u0000\u0081" and "\u0001\u0000": h1 = 0x9E370001 + u0, h2 = h1*129 + u1 + 0x9E370001.
  // u0 = 1 adds 129 to h2, u1 = 129 - 129 = 0 compensates: both names hash the same.
  Text n1 = Text(1, u'\0') + u"\u0081";
  Text n2 = Text(u"\u0001") + Text(1, u'\0');
  // Both names hash alike. n1 gives 0x9E370001*129 + 0x81 + 0x9E370001, and n2 gives
  // 0x9E370002*129 + 0 + 0x9E370001, which is the same sum since 0x81 is 129.
  ASSERT_EQ(marking::JsonNameHash(n1), marking::JsonNameHash(n2));
  JsonNode o = JsonNode::Object();
  // Putting n2 first shows that the tie is settled by the names, not by insertion order.
  o.Put(n2, JsonNode::Integer(2));
  o.Put(n1, JsonNode::Integer(1));
  std::vector<Text> names;
  // Members() yields entries with name and hash fields in stored order.
  for (const auto& [k, v] : o.Members()) names.push_back(k.name);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], n1);  // smaller first unit first
  EXPECT_EQ(names[1], n2);
  ASSERT_NE(o.Get(n1), nullptr);
  // Lookup compares the full name, so Get still tells the two tied names apart.
  EXPECT_EQ(o.Get(n1)->IntegerValue(), 1);
  EXPECT_EQ(o.Get(n2)->IntegerValue(), 2);
}

TEST(JsonMemberTable, RepeatedNameReplacesAndDeleteRemoves) {
  // A repeated name keeps its place in hash order and the last value wins, even when its type
  // changes.
  EXPECT_EQ(Utf8(Compact(R"({"a":1,"a":2})")), R"({"a":2})");
  EXPECT_EQ(Utf8(Compact(R"({"b":1,"a":2,"b":{"c":3}})")), R"({"b":{"c":3},"a":2})");

  JsonNode o = JsonNode::Object();
  o.Put(u"x", JsonNode::String(u"1"));
  o.Put(u"y", JsonNode::Boolean(true));
  o.Put(u"x", JsonNode::Integer(5));
  EXPECT_EQ(o.Count(), 2u);
  EXPECT_EQ(o.Get(u"x")->IntegerValue(), 5);
  EXPECT_EQ(o.Get(u"X"), nullptr);  // names match exactly
  EXPECT_TRUE(o.Delete(u"x"));
  // Delete reports whether something was removed, so it returns false the second time.
  EXPECT_FALSE(o.Delete(u"x"));
  EXPECT_EQ(o.Get(u"x"), nullptr);
  EXPECT_EQ(o.AsJSon(), u"{\"y\":true}");

  // A null node becomes an object on the first Put; a string node refuses.
  JsonNode n;
  n.Put(u"k", JsonNode::Null());
  EXPECT_TRUE(n.IsObject());
  JsonNode s = JsonNode::String(u"s");
  // Put on a node that is neither null nor an object throws std::logic_error, while Get and Delete
  // on it quietly return nullptr and false.
  EXPECT_THROW(s.Put(u"k", JsonNode()), std::logic_error);
  EXPECT_EQ(s.Get(u"k"), nullptr);
  EXPECT_FALSE(s.Delete(u"k"));
}

TEST(JsonMemberTable, ManyMembersStaySortedAndFindable) {
  JsonNode o = JsonNode::Object();
  // 2000 inserts and 1000 deletes check three things: the table stays in non-increasing hash
  // order, each stored hash equals a fresh JsonNameHash, and every remaining odd member is still
  // found.
  for (int i = 0; i < 2000; ++i) o.Put(T("m" + std::to_string(i)), JsonNode::Integer(i));
  for (int i = 0; i < 2000; i += 2) o.Delete(T("m" + std::to_string(i)));
  EXPECT_EQ(o.Count(), 1000u);
  // Only a seed; the first entry skips the comparison.
  uint32_t last = 0xFFFFFFFFu;
  bool first = true;
  for (const auto& [k, v] : o.Members()) {
    const uint32_t h = marking::JsonNameHash(k.name);
    EXPECT_EQ(h, k.hash);
    if (!first) {
      EXPECT_LE(h, last);
    }
    last = h;
    first = false;
  }
  for (int i = 1; i < 2000; i += 2) {
    const JsonNode* v = o.Get(T("m" + std::to_string(i)));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->IntegerValue(), i);
  }
}

// ---------------------------------------------------------------------------------------
// Numbers

TEST(JsonNumbers, ReadAndWrittenForms) {
  // The type comes from the text. A number with no fraction or exponent that fits 64 bits is an
  // Integer, and one with up to four fraction digits that fits the fixed-point range is
  // FixedPoint; anything else is Real. Output drops trailing zeros, writes fixed-point zero as 0,
  // ends whole FixedPoint and Real values with a dot, and uses a three-digit exponent where the
  // 15-digit gcvt form needs one, as with 1e15.
  struct Case {
    const char* in;
    JsonType type;
    const char* out;
  } cases[] = {
      {"7", JsonType::Integer, "7"},
      {"-7", JsonType::Integer, "-7"},
      {"-0", JsonType::Integer, "0"},
      {"007", JsonType::Integer, "7"},
      {"9223372036854775807", JsonType::Integer, "9223372036854775807"},
      {"-9223372036854775808", JsonType::Integer, "-9223372036854775808"},
      {"1.50", JsonType::FixedPoint, "1.5"},
      {"2.0", JsonType::FixedPoint, "2."},
      {"2.", JsonType::FixedPoint, "2."},
      {"0.0", JsonType::FixedPoint, "0"},
      {"-0.0", JsonType::FixedPoint, "0"},
      {"0.10", JsonType::FixedPoint, "0.1"},
      {"1.0000", JsonType::FixedPoint, "1."},
      {"-0.25", JsonType::FixedPoint, "-0.25"},
      {"0.05", JsonType::FixedPoint, "0.05"},
      {"12.34", JsonType::FixedPoint, "12.34"},
      {"1.2345", JsonType::FixedPoint, "1.2345"},
      {"-1.2345", JsonType::FixedPoint, "-1.2345"},
      {"922337203685477.5807", JsonType::FixedPoint, "922337203685477.5807"},
      {"-922337203685477.5808", JsonType::FixedPoint, "-922337203685477.5808"},
      // Reals: an exponent, five or more fraction digits, or beyond 64 bits.
      {"1.23456", JsonType::Real, "1.23456"},
      {"1e2", JsonType::Real, "100."},
      {"1E5", JsonType::Real, "100000."},
      {"2.50000", JsonType::Real, "2.5"},
      {"0.5e0", JsonType::Real, "0.5"},
      {"0.05e0", JsonType::Real, "5.e-002"},
      {"1e20", JsonType::Real, "1.e+020"},
      {"1e-5", JsonType::Real, "1.e-005"},
      {"-2.5e-7", JsonType::Real, "-2.5e-007"},
      {"1.5e300", JsonType::Real, "1.5e+300"},
      {"0e0", JsonType::Real, "0."},
      {"1.e5", JsonType::Real, "100000."},
      {"999999999999999e0", JsonType::Real, "999999999999999."},
      {"1e15", JsonType::Real, "1.e+015"},
      {"123456789012345678e0", JsonType::Real, "1.23456789012346e+017"},
      {"0.123456789012345678", JsonType::Real, "0.123456789012346"},
      {"0.99999999999999999", JsonType::Real, "1."},
      {"9223372036854775808", JsonType::Real, "9.22337203685478e+018"},
      {"922337203685477.5808", JsonType::Real, "922337203685478."},
      {"1e-320", JsonType::Real, "9.99988867182683e-321"},
  };
  for (const auto& c : cases) {
    auto n = marking::ParseString(T(c.in));
    ASSERT_TRUE(n.has_value()) << c.in;
    EXPECT_EQ(n->type(), c.type) << c.in;
    // AsString of a number gives the same text as AsJSon, so both are checked.
    EXPECT_EQ(Utf8(n->AsJSon()), c.out) << c.in;
    EXPECT_EQ(Utf8(n->AsString()), c.out) << c.in;
  }
}

// FixedPoint stores the value times 10000: 15000 is 1.5 and 1 is 0.0001. INT64_MIN gives the
// lowest text, the same as the lowest FixedPoint that ReadAndWrittenForms reads.
TEST(JsonNumbers, FixedPointValues) {
  struct Case {
    int64_t v;
    const char* out;
  } cases[] = {{15000, "1.5"}, {20000, "2."}, {500, "0.05"}, {123400, "12.34"}, {-2500, "-0.25"},
               {12345, "1.2345"}, {0, "0"}, {1, "0.0001"}, {-1, "-0.0001"},
               {INT64_MIN, "-922337203685477.5808"}};
  for (const auto& c : cases) EXPECT_EQ(marking::JsonFixedPointText(c.v), c.out) << c.v;
  EXPECT_EQ(marking::ParseString(u"1.5")->FixedPointValue(), 15000);
  // "2." parses back to 20000, the whole-number form the writer produces.
  EXPECT_EQ(marking::ParseString(u"2.")->FixedPointValue(), 20000);
  // NumberAsDouble turns the scaled FixedPoint value back into a double.
  EXPECT_DOUBLE_EQ(marking::ParseString(u"-0.25")->NumberAsDouble(), -0.25);
}

// The documented example of the Windows C runtime's _gcvt (12 significant digits), which the
// real-number text follows.
TEST(JsonNumbers, RealTextFollowsTheGcvtForm) {
  struct Case {
    double v;
    int digits;
    const char* out;
  } cases[] = {
      {-1234567890.123, 12, "-1234567890.12"},
      {-12345678901.23, 12, "-12345678901.2"},
      {-123456789012.3, 12, "-123456789012."},
      {-1234567890123.0, 12, "-1.23456789012e+012"},
      {-12.34567890123, 12, "-12.3456789012"},
      {-1.234567890123, 12, "-1.23456789012"},
      {-0.1234567890123, 12, "-0.123456789012"},
      {-0.01234567890123, 12, "-1.23456789012e-002"},
      {1.0, 15, "1."},
      {0.1, 15, "0.1"},
      {1.0 / 3.0, 15, "0.333333333333333"},
      {2.0 / 3.0, 15, "0.666666666666667"},
      {1e100, 15, "1.e+100"},
      {1.7976931348623157e308, 15, "1.79769313486232e+308"},
      {5e-324, 15, "4.94065645841247e-324"},
  };
  // The digit count decides the form. With 12 digits, -123456789012.3 stays plain with 12 integer
  // digits, while -1234567890123.0 needs 13 and switches to an exponent; -0.1234... stays plain,
  // but -0.01234... switches.
  for (const auto& c : cases) EXPECT_EQ(marking::JsonGcvtText(c.v, c.digits), c.out) << c.v;
  // Real nodes write 15 significant digits, as 123456789012345678e0 shows in ReadAndWrittenForms.
  EXPECT_EQ(marking::JsonRealText(123.456), "123.456");
  // JSON has no text for infinity, so a Real node holding it writes as null.
  EXPECT_EQ(marking::JsonNode::Real(std::numeric_limits<double>::infinity()).AsJSon(), u"null");
}

// ---------------------------------------------------------------------------------------
// Strings and escapes

TEST(JsonStrings, ReadEscapes) {
  struct Case {
    Text in;
    Text value;
  } cases[] = {
      {uR"("\b\f\n\r\t")", u"\b\f\n\r\t"},
      {uR"("\u00e9\u00E9\u20AC")", u"\u00e9\u00e9\u20ac"},
      {uR"("\x41\x7a\xE9")", u"Az\u00e9"},
      {uR"("\q\/\\\"\'")", u"q/\\\"'"},
      {uR"('single "quoted" \' ')", u"single \"quoted\" ' "},
      {uR"("it's")", u"it's"},
      {u"\"raw\ttab\u0001ctl\"", u"raw\ttab\u0001ctl"},
      {uR"("\ud83d\ude00")", u"\U0001F600"},
      {uR"("")", u""},
  };
  for (const auto& c : cases) {
    auto n = marking::ParseString(c.in);
    ASSERT_TRUE(n.has_value()) << Utf8(c.in);
    EXPECT_EQ(n->StringValue(), c.value) << Utf8(c.in);
    EXPECT_EQ(n->AsString(), c.value) << Utf8(c.in);
  }
  // A NUL read through \u0000 stays a character.
  auto nul = marking::ParseString(uR"("a\u0000b")");
  ASSERT_TRUE(nul);
  // The length argument is needed because building Text from a char16_t pointer would stop at the
  // NUL.
  EXPECT_EQ(nul->StringValue(), Text(u"a\0b", 3));
}

TEST(JsonStrings, WrittenCompactAndEscaped) {
  struct Case {
    Text value;
    Text compact;  // between the quotes
    Text escaped;
  } cases[] = {
      {u"a/b", uR"(a\/b)", uR"(a\/b)"},
      {u"x\r\ny", u"x\r\ny", uR"(x\r\ny)"},
      {u"\u00e9", u"\u00e9", uR"(\u00e9)"},
      {u"\u20ac", u"\u20ac", uR"(\u20ac)"},
      {u"q\"b\\", uR"(q\"b\\)", uR"(q\"b\\)"},
      {Text(u"\0", 1), uR"(\u0000)", uR"(\u0000)"},
      {u"\b\t\f", u"\b\t\f", uR"(\b\t\f)"},
      {u"\u0001\u001f", u"\u0001\u001f", uR"(\u0001\u001f)"},
      {u"\u007f~ ", u"\u007f~ ", u"\u007f~ "},
      {u"\u0080\u00ff\u0100", u"\u0080\u00ff\u0100", uR"(\u0080\u00ff\u0100)"},
      {u"\U0001F600", u"\U0001F600", uR"(\ud83d\ude00)"},
  };
  for (const auto& c : cases) {
    JsonNode s = JsonNode::String(c.value);
    EXPECT_EQ(s.AsJSon(), u"\"" + c.compact + u"\"");
    EXPECT_EQ(s.AsEscapedJSon(), u"\"" + c.escaped + u"\"");
    EXPECT_EQ(s.AsString(), c.value);
    // Both forms read back to the same value.
    EXPECT_EQ(marking::ParseString(s.AsJSon())->StringValue(), c.value);
    EXPECT_EQ(marking::ParseString(s.AsEscapedJSon())->StringValue(), c.value);
  }
  // Names are escaped like values.
  JsonNode o = JsonNode::Object();
  o.Put(u"n/\u00e9", JsonNode::String(u"v"));
  EXPECT_EQ(o.AsJSon(), u"{\"n\\/\u00e9\":\"v\"}");
  EXPECT_EQ(o.AsEscapedJSon(), uR"({"n\/\u00e9":"v"})");
}

// ---------------------------------------------------------------------------------------
// Structure, white space, comments

TEST(JsonReader, StructureAndWhiteSpace) {
  // Compact output drops white space and both comment kinds; \f and \b count as white space, and
  // text after the first complete value is ignored.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({ "x" : [ 1 , true , null ] })", R"({"x":[1,true,null]})"},
      {"\t\r\n\f\b{\"a\"\n:\n[]\n}", R"({"a":[]})"},
      {R"([])", R"([])"},
      {R"({})", R"({})"},
      {R"([[[]],{},[{}]])", R"([[[]],{},[{}]])"},
      {R"(["a",'b'])", R"(["a","b"])"},
      {R"({'k':'v'})", R"({"k":"v"})"},
      {"/* lead */ {\"a\" /* in */ : // to end\n 1 // after\n}", R"({"a":1})"},
      {"[1,/**/2]", "[1,2]"},
      {"{\"a\":1} trailing text is ignored ]]]", R"({"a":1})"},
      {"true", "true"},
      {"false", "false"},
      {"null", "null"},
      {"\"s\"", "\"s\""},
      {"1 // comment to the end", "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8(Compact(c.in)), c.out) << c.in;
}

TEST(JsonReader, BadInputFailsClearly) {
  const char* cases[] = {
      "",                       // empty text (strict)
      "   /* only a comment */", //
      "{a:1}",                  // unquoted name
      "{\"a\" 1}",              // missing colon
      "{\"a\":1,}",             // trailing comma
      "[1,]",                   //
      "[1 2]",                  //
      "{\"a\":1",               // broken inside an object
      "[1,2",                   // broken inside an array
      "[\"abc",                 // unterminated string
      "\"abc",                  //
      "'abc\"",                 // quotes must match
      "\"\\u12\"",              // truncated \u
      "\"\\u12G4\"",            // bad hex digit
      "\"\\x4\"",               // truncated \x
      "\"\\",                   // escape at the end
      "/* open",                // unterminated comment
      "[1 /* open",             //
      "1-2", "--1", "1.2.3", "1e", "1e+", "-", "-a", "1.e", "+1", ".5", "-.5", "1x", "12ab", "1_0",
      "truex", "nul", "True", "undefined",  // unknown words
      "1e999", "-1e400",                      // out of range
      "}", "]", ",", ":",                     //
      "\xEF\xBB\xBF{}",                       // UTF-8 byte-order mark (read one byte per character)
  };
  // Each case must fail and leave a non-empty message in err. A number must end at a delimiter
  // (12ab, 1x), needs digits after a sign or exponent, may not start with + or a dot, and fails
  // when its exponent is out of double range.
  for (const char* in : cases) {
    marking::JsonParseError err;
    auto n = marking::ParseBytes(in, JsonParseMode::Strict, &err);
    EXPECT_FALSE(n.has_value()) << in;
    EXPECT_FALSE(err.message.empty()) << in;
  }
}

TEST(JsonReader, NestingDepthIsBounded) {
  auto nest = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // Exactly kMaxJsonDepth levels parse and one more fails; 100000 unclosed levels of arrays or of
  // objects must also fail.
  EXPECT_TRUE(marking::ParseBytes(nest(marking::kMaxJsonDepth)).has_value());
  EXPECT_FALSE(marking::ParseBytes(nest(marking::kMaxJsonDepth + 1)).has_value());
  EXPECT_FALSE(marking::ParseBytes(std::string(100000, '[')).has_value());
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  EXPECT_FALSE(marking::ParseBytes(objects).has_value());
}

TEST(JsonReader, NonStrictMode) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: must fail
  } cases[] = {
      {"", "null"},
      {"  // nothing\n", "null"},
      {"word", "\"word\""},
      {"{a:1,$b_2:word}", R"({"a":1,"$b_2":"word"})"},
      {"[x, 'y', true]", R"(["x","y",true])"},
      {"{\"a\":[1,2}", nullptr},
      {"[1,2", nullptr},
      {"{a:1", nullptr},
      {"{a 1}", nullptr},
      {"/* open", nullptr},
      {"12ab", nullptr},
  };
  for (const auto& c : cases) {
    // Non-strict reading turns empty input into null, bare words into strings and unquoted names
    // (letters, digits, $ and _) into names. It still fails on broken structure, open comments and
    // bad numbers.
    auto n = marking::ParseBytes(c.in, JsonParseMode::NonStrict);
    if (c.out == nullptr) {
      EXPECT_FALSE(n.has_value()) << c.in;
    } else {
      ASSERT_TRUE(n.has_value()) << c.in;
      EXPECT_EQ(Utf8(n->AsJSon()), c.out) << c.in;
    }
  }
  // The strict reader refuses what only the non-strict one reads.
  EXPECT_FALSE(marking::ParseBytes("word").has_value());
  EXPECT_FALSE(marking::ParseBytes("{a:1}").has_value());
}

// ---------------------------------------------------------------------------------------
// Encodings and files

TEST(JsonFiles, EncodingsOfTheBytes) {
  // The same text as one byte per character and as UTF-16LE after FF FE must give equal trees; é
  // and ÿ each fit in one byte.
  const Text text = u"{\"v\":\"1\u00e9\",\"w\":[\"\u00ff\"]}";
  // One byte per character.
  std::string oneByte = os::TextToBytes(text);
  // UTF-16LE with FF FE.
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : text) {
    // Low byte first, as UTF-16LE requires.
    utf16.push_back(static_cast<char>(c & 0xFF));
    utf16.push_back(static_cast<char>(c >> 8));
  }
  auto a = marking::ParseBytes(oneByte);
  auto b = marking::ParseBytes(utf16);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->Get(u"v")->StringValue(), u"1\u00e9");
  // An odd final byte of a UTF-16 file is dropped.
  auto c = marking::ParseBytes(utf16 + "x");
  ASSERT_TRUE(c);
  EXPECT_EQ(*a, *c);
  // UTF-16 reaches beyond U+00FF.
  const std::string euro("\xFF\xFE\"\0\xAC\x20\"\0", 8);
  // Read low byte first, the bytes AC 20 give U+20AC.
  EXPECT_EQ(marking::ParseBytes(euro)->StringValue(), u"\u20ac");
  // UTF-8 bytes are read one per character.
  auto u8 = marking::ParseBytes("\"1\xC3\xA9\"");
  ASSERT_TRUE(u8);
  // Without FF FE, UTF-8 is not decoded: C3 A9 become the two characters U+00C3 and U+00A9.
  EXPECT_EQ(u8->StringValue(), u"1\u00c3\u00a9");
}

TEST(JsonFiles, SaveToAndParseFile) {
  testsupport::TempDir dir;
  const auto file = dir / "user.json";
  testsupport::WriteFileBytes(file, std::string(500, 'x'));  // an older, longer file is replaced
  auto doc = marking::ParseString(u"{\"categories\":[\"a\\r\\nb\"],\"ECC\":{\"myCert\":\"n\u00e9/\u20ac\"},\"font\":{\"size\":10.50}}");
  ASSERT_TRUE(doc);
  doc->SaveTo(file);
  EXPECT_EQ(testsupport::ReadFileBytes(file),
            R"({"categories":["a\r\nb"],"ECC":{"myCert":"n\u00e9\/\u20ac"},"font":{"size":10.5}})");
  auto back = marking::ParseFile(file);
  ASSERT_TRUE(back);
  // Reading the saved file gives a tree equal to the saved one, so the escaped form loses nothing.
  EXPECT_EQ(*back, *doc);
  // No stray temporary files beside it.
  int files = 0;
  // The loop counts directory entries, which must be only user.json.
  for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++files;
  EXPECT_EQ(files, 1);

  // A missing file, a folder or a missing target folder throws os::PlatformError. Bytes that are
  // readable but do not parse return an empty result instead.
  EXPECT_THROW(marking::ParseFile(dir / "missing.json"), os::PlatformError);
  EXPECT_THROW(marking::ParseFile(dir.path()), os::PlatformError);
  EXPECT_THROW(doc->SaveTo(dir / "no-such-folder" / "f.json"), os::PlatformError);
  testsupport::WriteFileBytes(dir / "bad.json", "{\"a\":");
  EXPECT_FALSE(marking::ParseFile(dir / "bad.json").has_value());
}

// ---------------------------------------------------------------------------------------
// Nodes

TEST(JsonNode, ValuesCopiesAndEquality) {
  auto doc = marking::ParseString(uR"({"a":[1,2.5,"s",{"b":null}],"c":false})");
  ASSERT_TRUE(doc);
  // Copying is deep: changing a member in the copy leaves the original's null in place.
  JsonNode copy = *doc;
  EXPECT_EQ(copy, *doc);
  copy.Get(u"a")->Element(3).Put(u"b", JsonNode::Integer(1));
  EXPECT_FALSE(copy == *doc);  // a deep copy
  EXPECT_TRUE(doc->Get(u"a")->Element(3).Get(u"b")->IsNull());

  const JsonNode& a = *doc->Get(u"a");
  EXPECT_EQ(a.Count(), 4u);
  EXPECT_EQ(a.Element(0).IntegerValue(), 1);
  EXPECT_EQ(a.Element(1).FixedPointValue(), 25000);
  EXPECT_EQ(a.Element(2).StringValue(), u"s");
  // Element checks its index and throws std::out_of_range past the end.
  EXPECT_THROW(a.Element(4), std::out_of_range);
  EXPECT_FALSE(doc->Get(u"c")->BoolValue());
  // AsString of a Boolean is its word; for a String it is the raw value.
  EXPECT_EQ(doc->Get(u"c")->AsString(), u"false");
  // AsString of a container is its compact text.
  EXPECT_EQ(a.AsString(), uR"([1,2.5,"s",{"b":null}])");

  // A node moved from is a usable null node.
  JsonNode moved = std::move(copy);
  // A moved-from node is left null, so Count, Get and AsJSon on it are still valid.
  EXPECT_TRUE(copy.IsNull());
  EXPECT_EQ(copy.Count(), 0u);
  EXPECT_EQ(copy.Get(u"a"), nullptr);
  EXPECT_EQ(copy.AsJSon(), u"null");
  EXPECT_TRUE(moved.IsObject());

  JsonNode arr;
  // Append on a null node turns it into an array, as Put turns one into an object; on an Integer
  // it throws std::logic_error.
  arr.Append(JsonNode::String(u"x"));
  arr.Append(JsonNode::Object());
  EXPECT_EQ(arr.AsJSon(), uR"(["x",{}])");
  EXPECT_THROW(JsonNode::Integer(1).Append(JsonNode()), std::logic_error);
}
