// Text markings in quoted mail bodies turned back into marking records.
#include "addin/text_marking_parser.h"

#include <gtest/gtest.h>

#include "marking/marking_fixture.h"
#include "marking/marking_record.h"

namespace {

using marking::testing::DialogFixture;
using marking::testing::FixtureConfigJson;
using os::Text;
using os::TextToUtf8;

// Expected record for a class code and release codes; with the host set to Outlook the parser's
// record names "email" as its application, as every expectation here requires.
Text Record(const Text& cls, std::vector<Text> rel) { return marking::BuildXJSONRecord(cls, rel, u"email"); }

struct ParseCase {
  const char* name;
  Text text;
  Text expected;  // empty: nothing recognised
};

class ParseTextMarkingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.Load(FixtureConfigJson());
    // Set after Load so that it overrides whatever application the fixture configuration names.
    f.config.classificationFormat.app = u"Outlook";
  }
  DialogFixture f;
};

TEST_F(ParseTextMarkingTest, Table) {
  // Fixture labels: classes NC (U), DR (R), SD (S); entries al (a1), br (b1), us and usm
  // (both US), au (AUS); release order a1, b1, US, US, AUS, q.
  const ParseCase cases[] = {
      {"blank prefix", u"Hello\r\nZENTH: //ORG SD//REL TO al, br\r\nrest", Record(u"S", {u"a1", u"b1"})},
      {"tight prefix, no blank after comma", u"ZENTH://ORG SD//REL TO al,br\r", Record(u"S", {u"a1", u"b1"})},
      {"blank prefix wins over an earlier tight one", u"ZENTH://ORG NC//\rZENTH: //ORG SD//\r", Record(u"S", {})},
      {"no carriage return after the line", u"ZENTH: //ORG SD//REL TO al", Text()},
      {"carriage return only before the prefix", u"x\rZENTH: //ORG SD//", Text()},
      {"no // after the class label", u"ZENTH: //ORG SD\r", Text()},
      {"no release part", u"ZENTH: //ORG DR//\r", Record(u"R", {})},
      {"head without a blank is the label", u"ZENTH: //SD//REL TO au\r", Record(u"S", {u"AUS"})},
      {"case ignored", u"ZENTH: //org sd//REL TO AL\r", Record(u"S", {u"a1"})},
      {"unknown class", u"ZENTH: //ORG TOPSECRET//REL TO al\r", Text()},
      {"unknown release label skipped", u"ZENTH: //ORG SD//REL TO xx, br\r", Record(u"S", {u"b1"})},
      {"configuration order, duplicates once", u"ZENTH: //ORG SD//REL TO au, br, al, br\r",
       Record(u"S", {u"a1", u"b1", u"AUS"})},
      {"shared code ticks every entry with it", u"ZENTH: //ORG NC//REL TO us\r", Record(u"U", {u"US", u"US"})},
      {"release part runs to the end of the body", u"ZENTH: //ORG SD//REL TO al, br//X\r", Record(u"S", {u"a1"})},
      {"labels trimmed of blanks and tabs", u"ZENTH: //ORG SD//REL TO \tal ,  br \r", Record(u"S", {u"a1", u"b1"})},
      {"empty labels match nothing", u"ZENTH: //ORG SD//REL TO ,,al,\r", Record(u"S", {u"a1"})},
      {"empty class label matches nothing", u"ZENTH: //ORG //REL TO al\r", Text()},
      {"no prefix", u"CLASSIFIED: SD//REL TO al\r", Text()},
      {"tight prefix with the return right after it", u"ZENTH://\r", Text()},
  };
  // Compared as UTF-8 so that a failure prints readable text; the trace names the case.
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextToUtf8(addin::ParseTextMarking(f.form, c.text)), TextToUtf8(c.expected));
  }
}

TEST_F(ParseTextMarkingTest, TwoWordLabelsMatchAsAWhole) {
  // Index 2 is the class shown as SD and index 1 the release entry br, both given two-word labels.
  f.form.transClasStr[2] = u"TOP SECRET";
  f.form.transRelStr[1] = u"FIVE EYES";
  EXPECT_EQ(addin::ParseTextMarking(f.form, u"ZENTH: //ORG TOP SECRET//REL TO five eyes\r"), Record(u"S", {u"b1"}));
  // When the head contains a blank, its first word is dropped as the issuer, leaving "SECRET",
  // which matches no class.
  EXPECT_EQ(addin::ParseTextMarking(f.form, u"ZENTH: //TOP SECRET//\r"), Text()) << "the issuer is cut off first";
}

TEST_F(ParseTextMarkingTest, EmptyLabelsMatchEmptyConfiguredLabels) {
  // Index 0 is class NC and release entry al, now with empty labels.
  f.form.transClasStr[0] = u"";
  f.form.transRelStr[0] = u"";
  EXPECT_EQ(addin::ParseTextMarking(f.form, u"ZENTH: //ORG //\r"), Record(u"U", {}));
  // The empty item before ",br" matches the empty label of al, and the result follows
  // configuration order: a1, then b1.
  EXPECT_EQ(addin::ParseTextMarking(f.form, u"ZENTH: //ORG SD//REL TO ,br\r"), Record(u"S", {u"a1", u"b1"}));
  EXPECT_EQ(addin::ParseTextMarking(f.form, u"ZENTH: //ORG SD//REL TO br, \r"), Record(u"S", {u"a1", u"b1"}));
  // Without an empty item, the empty-labelled entry is not ticked.
  EXPECT_EQ(addin::ParseTextMarking(f.form, u"ZENTH: //ORG SD//REL TO br\r"), Record(u"S", {u"b1"}));
}

// What the composition writes for entries with an empty translated label reads back as the
// same choice.
TEST(ParseTextMarkingRoundTrip, ComposedLineWithAnEmptyLabel) {
  std::string json = FixtureConfigJson();
  // Replaces the value of the first "key": "..." in the JSON text. ASSERT_NE here ends only the
  // lambda on a miss; the failure is still recorded.
  auto set = [&json](const std::string& key, const std::string& value) {
    const std::string from = "\"" + key + "\": \"";
    const size_t at = json.find(from);
    ASSERT_NE(at, std::string::npos) << key;
    const size_t end = json.find('"', at + from.size());
    json.replace(at + from.size(), end - at - from.size(), value);
  };
  set("beforeTranslatedClassification", "<br>ZENTH: //ORG ");
  set("afterTranslatedClassification", "//");
  set("beforeTranslatedReleaseStrings", "REL TO ");
  set("betweenTranslatedReleaseStrings", ", ");
  set("afterTranslatedReleaseStrings", "");
  DialogFixture f;
  f.Load(json);
  f.config.classificationFormat.app = u"Outlook";
  struct Case {
    const char* name;
    int cls;
    std::vector<int> ticked;
    Text expected;
  } cases[] = {
      {"an empty label last", 2, {0, 1}, Record(u"S", {u"a1", u"b1"})},
      {"an empty label first", 0, {1, 4}, Record(u"U", {u"b1", u"AUS"})},
      {"only the empty label", 1, {1}, Record(u"R", {u"b1"})},
  };
  // Entry 1 (b1) gets an empty translated label, so the composed line carries an empty item in its
  // place.
  f.form.transRelStr[1] = u"";  // BRAVO
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.form.rgClassifications.SetItemIndex(c.cls);
    // All ticks are cleared first, so only the case's entries are ticked; for example class 0 with
    // {1, 4} gives U with b1 and AUS.
    for (int j = 0; j < f.form.clbRelTo.Count(); ++j) f.form.clbRelTo.SetChecked(j, false);
    for (int j : c.ticked) f.form.clbRelTo.SetChecked(j, true);
    const Text text = f.form.buildMarking();
    ASSERT_NE(text.find(u"ZENTH: //ORG "), Text::npos) << TextToUtf8(text);
    // In a mail body the marking's last line ends with its paragraph.
    EXPECT_EQ(TextToUtf8(addin::ParseTextMarking(f.form, u"Quoted:\r" + text + u"\rold text")),
              TextToUtf8(c.expected))
        << TextToUtf8(text);
  }
}

// Loads R with b1 first, so it shows whether a failed parse leaves the dialog untouched.
TEST_F(ParseTextMarkingTest, DialogLoadedOnlyWhenRecognised) {
  f.form.setRelFormFromXJSONStr(Record(u"R", {u"b1"}));
  EXPECT_EQ(addin::ParseTextMarking(f.form, u"ZENTH: //ORG XX//REL TO al\r"), Text());
  EXPECT_EQ(f.form.rgClassifications.ItemIndex(), 1);
  EXPECT_EQ(f.Ticked(), std::vector<int>({1}));

  // A recognised class reloads the dialog even when no release label matches: class 0 and no
  // ticks.
  EXPECT_EQ(addin::ParseTextMarking(f.form, u"ZENTH: //ORG NC//REL TO xx\r"), Record(u"U", {}));
  EXPECT_EQ(f.form.rgClassifications.ItemIndex(), 0);
  EXPECT_TRUE(f.Ticked().empty());
}

TEST_F(ParseTextMarkingTest, ApplicationWordFollowsTheHost) {
  f.config.classificationFormat.app = u"Word";
  EXPECT_EQ(addin::ParseTextMarking(f.form, u"ZENTH: //ORG SD//\r"), marking::BuildXJSONRecord(u"S", {}, u"Word"));
}

// Without a loaded configuration no label can match, so the result is empty rather than an
// exception.
TEST(ParseTextMarkingEmpty, NoConfigurationNoRecordNoError) {
  DialogFixture f;
  EXPECT_EQ(addin::ParseTextMarking(f.form, u"ZENTH: //ORG SD//REL TO al\r"), Text());
}

}  // namespace
