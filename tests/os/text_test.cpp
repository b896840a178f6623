#include <gtest/gtest.h>

#include "os/sha1.h"
#include "os/text.h"

using namespace os;

TEST(Text, Utf8RoundTrips) {
  const char* cases[] = {"", "abc", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "a\r\nb"};
  for (const char* c : cases) EXPECT_EQ(TextToUtf8(Utf8ToText(c)), c) << c;
  EXPECT_EQ(Utf8ToText("\xE2\x82\xAC"), Text(u"\u20AC"));
  EXPECT_EQ(Utf8ToText("\xF0\x9F\x98\x80").size(), 2u);  // surrogate pair
}

TEST(Text, InvalidUtf8BecomesReplacement) {
  struct { const char* in; size_t units; } cases[] = {
      {"\xC3", 1}, {"\xC0\x80", 2}, {"\xED\xA0\x80", 3}, {"\xFF", 1}, {"a\x80" "b", 3}};
  for (auto& c : cases) {
    Text t = Utf8ToText(c.in);
    EXPECT_EQ(t.size(), c.units) << c.in;
    EXPECT_NE(t.find(u'\uFFFD'), Text::npos);
  }
}

TEST(Text, OneBytePerCharacter) {
  std::string bytes = "\xC3\xA9z";
  Text t = BytesToText(bytes);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0], 0xC3);
  EXPECT_EQ(TextToBytes(t), bytes);
  EXPECT_EQ(TextToBytes(u"\u20AC"), "?");
}

TEST(Text, CaseHelpers) {
  EXPECT_TRUE(SameTextIgnoreCase(u"X-Mark", u"x-MARK"));
  EXPECT_FALSE(SameTextIgnoreCase(u"X-Mark", u"X-Mar"));
  EXPECT_EQ(UpperCase(u"exe.é"), Text(u"EXE.é"));
}

TEST(Sha1, KnownAnswers) {
  EXPECT_EQ(Sha1HexUpper("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(Sha1HexUpper(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}
