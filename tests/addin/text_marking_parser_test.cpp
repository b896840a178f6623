// Text markings in quoted mail bodies turned back into marking records.
#include "addin/text_marking_parser.h"

#include <gtest/gtest.h>

#include "marking/marking_fixture.h"
#include "marking/marking_record.h"

namespace {

using marking::testing::DialogFixture;
using marking::testing::FixtureConfigJson;
using platform::Text;
using platform::TextToUtf8;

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
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextToUtf8(addin::ParseTextMarking(f.form, c.text)), TextToUtf8(c.expected));
  }
}

TEST_F(ParseTextMarkingTest, TwoWordLabelsMatchAsAWhole) {
  f.form.transClasStr[2] = u"TOP SECRET";
  f.form.transRelStr[1] = u"FIVE EYES";
  EXPECT_EQ(addin::ParseTextMarking(f.form, u"ZENTH: //ORG TOP SECRET//REL TO five eyes\r"), Record(u"S", {u"b1"}));
  EXPECT_EQ(addin::ParseTextMarking(f.form, u"ZENTH: //TOP SECRET//\r"), Text()) << "the issuer is cut off first";
}

TEST_F(ParseTextMarkingTest, EmptyConfiguredLabelsNeverMatch) {
  f.form.transClasStr[0] = u"";
  f.form.transRelStr[0] = u"";
  EXPECT_EQ(addin::ParseTextMarking(f.form, u"ZENTH: //ORG //\r"), Text());
  EXPECT_EQ(addin::ParseTextMarking(f.form, u"ZENTH: //ORG SD//REL TO ,br\r"), Record(u"S", {u"b1"}));
}

TEST_F(ParseTextMarkingTest, DialogLoadedOnlyWhenRecognised) {
  f.form.setRelFormFromXJSONStr(Record(u"R", {u"b1"}));
  EXPECT_EQ(addin::ParseTextMarking(f.form, u"ZENTH: //ORG XX//REL TO al\r"), Text());
  EXPECT_EQ(f.form.rgClassifications.ItemIndex(), 1);
  EXPECT_EQ(f.Ticked(), std::vector<int>({1}));

  EXPECT_EQ(addin::ParseTextMarking(f.form, u"ZENTH: //ORG NC//REL TO xx\r"), Record(u"U", {}));
  EXPECT_EQ(f.form.rgClassifications.ItemIndex(), 0);
  EXPECT_TRUE(f.Ticked().empty());
}

TEST_F(ParseTextMarkingTest, ApplicationWordFollowsTheHost) {
  f.config.classificationFormat.app = u"Word";
  EXPECT_EQ(addin::ParseTextMarking(f.form, u"ZENTH: //ORG SD//\r"), marking::BuildXJSONRecord(u"S", {}, u"Word"));
}

TEST(ParseTextMarkingEmpty, NoConfigurationNoRecordNoError) {
  DialogFixture f;
  EXPECT_EQ(addin::ParseTextMarking(f.form, u"ZENTH: //ORG SD//REL TO al\r"), Text());
}

}  // namespace
