// Record text, code escaping and code splitting.
#include "marking/marking_record.h"

#include <gtest/gtest.h>

namespace marking {
namespace {

using os::TextToUtf8;

TEST(MarkingRecordText, FixedPiecesHaveTheirLengths) {
  // The fixed record texts have these exact lengths, so any change to their spacing fails here.
  EXPECT_EQ(Text(kRecordHead).size(), 33u);
  EXPECT_EQ(Text(kRecordRel).size(), 17u);
  EXPECT_EQ(Text(kRecordApp).size(), 12u);
}

TEST(MarkingRecordText, RecordsWithNoneOneAndTwoEntries) {
  struct Case {
    std::vector<Text> rel;
    Text app;
    const char* expected;
  } cases[] = {
      {{}, u"email", R"({"type": "Normal",   "x-class": "S",   "x-rel":   [],  "app": "email"})"},
      {{u"A"}, u"Word", R"({"type": "Normal",   "x-class": "S",   "x-rel":   ["A"],  "app": "Word"})"},
      {{u"A", u"B"}, u"email", R"({"type": "Normal",   "x-class": "S",   "x-rel":   ["A", "B"],  "app": "email"})"},
      {{u"A"}, u"", R"({"type": "Normal",   "x-class": "S",   "x-rel":   ["A"],  "app": ""})"},
  };
  // Records keep exact spacing: three spaces after the type and class fields and after the x-rel
  // key, and two before app. Codes are quoted and joined by a comma and a space, and an empty list
  // gives [].
  for (const Case& c : cases) EXPECT_EQ(TextToUtf8(BuildXJSONRecord(u"S", c.rel, c.app)), c.expected);
}

TEST(MarkingRecordText, CodesWithSpecialCharactersAreEscaped) {
  struct Case {
    Text code;
    const char* escaped;
  } cases[] = {
      {u"NATO/EU", "NATO/EU"},  // valid codes stay byte-identical
      {u"A\"B", R"(A\"B)"},
      {u"C:\\x", R"(C:\\x)"},
      {u"L1\r\nL2", R"(L1\r\nL2)"},
      {Text(u"T\tX\x01", 4), R"(T\tX\u0001)"},
      {u"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToUtf8(EscapeRecordCode(c.code)), c.escaped);
  EXPECT_EQ(TextToUtf8(RelCodesToXJSON({u"A", u"B\"", u"C"})), R"("A", "B\"", "C")");
}

TEST(MarkingRecordText, ApplicationWords) {
  // Host names map to record words and are matched case-sensitively; the mail host maps to email,
  // and the others map to themselves.
  EXPECT_EQ(AppWordOfHost(u"Outlook"), u"email");
  EXPECT_EQ(AppWordOfHost(u"Word"), u"Word");
  EXPECT_EQ(AppWordOfHost(u"Excel"), u"Excel");
  EXPECT_EQ(AppWordOfHost(u"PowerPoint"), u"PowerPoint");
  EXPECT_EQ(AppWordOfHost(u"outlook"), u"");
  EXPECT_EQ(AppWordOfHost(u""), u"");
  EXPECT_EQ(AppWordOf(TApp::Outlook), u"email");
  EXPECT_EQ(AppWordOf(TApp::PowerPoint), u"PowerPoint");
  EXPECT_EQ(HostOfAppWord(u"email"), Text(u"Outlook"));
  EXPECT_EQ(HostOfAppWord(u"Excel"), Text(u"Excel"));
  // The reverse lookup is exact too, and it accepts only record words.
  EXPECT_FALSE(HostOfAppWord(u"Email").has_value());
  EXPECT_FALSE(HostOfAppWord(u"Outlook").has_value());
}

TEST(MarkingRecordText, SplitCodesOnDelimiters) {
  struct Case {
    Text text, delim;
    std::vector<Text> codes;
  } cases[] = {
      {u"A; B", u"; ", {u"A", u"B"}},
      {u"A;B;", u";", {u"A", u"B"}},
      {u"A;;B", u";", {u"A", u"", u"B"}},
      {u"", u";", {}},
      {u"A;B", u"", {u"A;B"}},  // an empty delimiter makes one code
      {u"AB", u";", {u"AB"}},
      {u";A", u";", {u"", u"A"}},
      {u"x1--x2----x3", u"--", {u"x1", u"x2", u"", u"x3"}},
  };
  // Empty pieces at the start or between delimiters are kept, a trailing empty piece is dropped,
  // and empty text gives no codes at all.
  for (const Case& c : cases) EXPECT_EQ(SplitCodes(c.text, c.delim), c.codes) << TextToUtf8(c.text);
}

}  // namespace
}  // namespace marking
