#include "addin/current_marking.h"

#include <gtest/gtest.h>

#include "addin_fixture.h"

namespace {

using namespace addin;
using addintest::Record;
using os::Text;

class CurrentMarking : public addintest::ModuleFixture {
 protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    ConnectAndStart();
  }
  std::vector<int> Ticked() {
    std::vector<int> out;
    for (int j = 0; j < Form().clbRelTo.Count(); ++j)
      if (Form().clbRelTo.Checked(j)) out.push_back(j);
    return out;
  }
  os::fs::path RtfFile() const { return os::PathFromText(module.State().tmpRTFFileName); }
};

TEST(ClassLevelText, ParsedAsIntegers) {
  struct Case {
    const char16_t* text;
    bool ok;
    int level;
  } cases[] = {{u"3", true, 3},       {u"10", true, 10},   {u"  7", true, 7},     {u"-2", true, -2},
               {u"+4", true, 4},      {u"", false, 0},     {u"high", false, 0},   {u"3 ", false, 0},
               {u"0x10", false, 0},   {u"1.5", false, 0},  {u"-", false, 0},      {u"2147483647", true, 2147483647},
               {u"2147483648", false, 0}, {u"-2147483648", true, -2147483647 - 1}, {u"99999999999999999999", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(os::TextToUtf8(c.text));
    int level = 12345;
    EXPECT_EQ(ParseClassLevel(c.text, level), c.ok);
    if (c.ok) {
      EXPECT_EQ(level, c.level);
    }
  }
}

TEST_F(CurrentMarking, ClassLevels) {
  struct Case {
    Text record;
    int level;
  } cases[] = {
      {Record("U"), 1},
      {Record("R", "\"a1\""), 2},
      {Record("S"), 3},
      {Record("s"), 3},                        // codes match ignoring case
      {u"{\"x-class\": \"S\"}", 3},            // the other members do not matter
      {Record("X"), -1},                       // not configured
      {u"", -1},                               // no record
      {u"no json", -1},                        // not a record
      {u"{\"x-class\": ", -1},                 // broken off
      {u"{\"x-rel\": [\"a1\"]}", -1},          // no class code
      {Record(""), -1},                        // empty class code
      {u"[\"S\"]", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(os::TextToUtf8(c.record));
    EXPECT_EQ(module.State().GetClassLevelFromXJSON(c.record), c.level);
  }
}

TEST_F(CurrentMarking, LevelsComparedAsIntegers) {
  // Levels "9", "10" and one that is no integer.
  Form().classLevel = {u"9", u"10", u"top"};
  EXPECT_EQ(module.State().GetClassLevelFromXJSON(Record("U")), 9);
  EXPECT_EQ(module.State().GetClassLevelFromXJSON(Record("R")), 10);
  EXPECT_GT(module.State().GetClassLevelFromXJSON(Record("R")), module.State().GetClassLevelFromXJSON(Record("U")));
  EXPECT_EQ(module.State().GetClassLevelFromXJSON(Record("S")), -1);
  EXPECT_EQ(ClassIndexOfLevel(Form(), 10), 1);
  EXPECT_EQ(ClassIndexOfLevel(Form(), 9), 0);
  EXPECT_EQ(ClassIndexOfLevel(Form(), -1), -1);
  Form().classLevel = {u"010", u"10"};
  EXPECT_EQ(ClassIndexOfLevel(Form(), 10), 0);  // "010" is level 10 too
}

TEST_F(CurrentMarking, EmptyOrMissingClassCode) {
  // Without a classification whose header code is empty: -1.
  EXPECT_EQ(module.State().GetClassLevelFromXJSON(Record("")), -1);
  EXPECT_EQ(module.State().GetClassLevelFromXJSON(u"{\"type\": \"Normal\", \"x-rel\": []}"), -1);
  // With one (the second, level 10): its level, for an empty and for a missing x-class. An
  // empty text, a text that is no JSON and JSON that is no object are no record at all.
  Form().classLevel = {u"9", u"10", u"11"};
  Form().xHeaderClassStr[1] = u"";
  const struct {
    const char16_t* record;
    int level;
  } cases[] = {{u"{\"type\": \"Normal\",   \"x-class\": \"\",   \"x-rel\":   [],  \"app\": \"email\"}", 10},
               {u"{\"type\": \"Normal\", \"x-rel\": [\"a1\"]}", 10},
               {u"{}", 10},
               {u"", -1},
               {u"no json", -1},
               {u"[\"U\"]", -1},
               {u"\"U\"", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(os::TextToUtf8(c.record));
    EXPECT_EQ(module.State().GetClassLevelFromXJSON(c.record), c.level);
  }
}

TEST_F(CurrentMarking, BuildMarkingFromXJSON) {
  // A release code that the configuration does not have stays in the current record, while
  // the text shows only the configured entries.
  const Text record = Record("S", "\"a1\", \"zz\"");
  const Text text = module.State().BuildMarkingFromXJSON(record);
  EXPECT_EQ(module.State().currentXMarkingStr, record);
  EXPECT_EQ(module.State().currentMarkingStr, text);
  EXPECT_EQ(text, Form().markingStr);
  EXPECT_NE(text.find(u"SECRET"), Text::npos);
  EXPECT_NE(text.find(u"ALPHA"), Text::npos);
  EXPECT_EQ(text.find(u"zz"), Text::npos);
  EXPECT_EQ(text.find(u'\n'), Text::npos);
  EXPECT_EQ(Form().rgClassifications.ItemIndex(), 2);
  EXPECT_EQ(Ticked(), std::vector<int>{0});
  // The formatted-marking file holds this marking.
  const std::string rtf = testsupport::ReadFileBytes(RtfFile());
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  EXPECT_NE(rtf.find("ALPHA"), std::string::npos);

  // Another record replaces both texts and the file.
  const Text text2 = module.State().BuildMarkingFromXJSON(Record("U"));
  EXPECT_NE(text2, text);
  EXPECT_EQ(module.State().currentXMarkingStr, Record("U"));
  EXPECT_EQ(testsupport::ReadFileBytes(RtfFile()).find("ALPHA"), std::string::npos);

  // The empty record is the first classification with nothing ticked.
  EXPECT_EQ(module.State().BuildMarkingFromXJSON(u""), text2);
  EXPECT_EQ(module.State().currentXMarkingStr, u"");
}

TEST_F(CurrentMarking, RecordOfAnUnconfiguredClassificationIsNoMarking) {
  module.State().BuildMarkingFromXJSON(Record("S", "\"a1\""));
  ASSERT_TRUE(os::fs::exists(RtfFile()));
  EXPECT_EQ(module.State().BuildMarkingFromXJSON(Record("GONE", "\"a1\"")), u"");
  EXPECT_EQ(module.State().currentMarkingStr, u"");
  EXPECT_EQ(module.State().currentXMarkingStr, u"");
  // No older marking is left to be inserted for it.
  EXPECT_FALSE(os::fs::exists(RtfFile()));
  EXPECT_TRUE(module.State().IsUnconfiguredMarking(Record("GONE")));
  EXPECT_FALSE(module.State().IsUnconfiguredMarking(Record("s")));
  EXPECT_FALSE(module.State().IsUnconfiguredMarking(u""));

  // The dialog opens on it as on an unmarked item.
  Form().rgClassifications.SetItemIndex(2);
  module.State().SetRelFormFromMarking(Record("GONE", "\"b1\""));
  EXPECT_EQ(Form().rgClassifications.ItemIndex(), 0);
  EXPECT_TRUE(Ticked().empty());
}

TEST_F(CurrentMarking, SetRelFormFromMarking) {
  module.State().config.classificationFormat.app = u"Word";
  module.State().SetRelFormFromMarking(Record("s", "\"B1\", \"AUS\", \"nope\""));
  EXPECT_EQ(Form().rgClassifications.ItemIndex(), 2);
  EXPECT_EQ(Ticked(), (std::vector<int>{1, 4}));
  EXPECT_EQ(module.State().config.classificationFormat.app, u"Outlook");  // "email" sets the host word
  // Loading does not make a current marking.
  EXPECT_EQ(module.State().currentXMarkingStr, u"");

  module.State().SetRelFormFromMarking(u"");
  EXPECT_EQ(Form().rgClassifications.ItemIndex(), 0);
  EXPECT_TRUE(Ticked().empty());
}

TEST_F(CurrentMarking, RecordThatDoesNotParse) {
  module.State().BuildMarkingFromXJSON(Record("R"));
  EXPECT_THROW(module.State().SetRelFormFromMarking(u"{\"x-class\": \"S\""), os::PlatformError);
  EXPECT_THROW(module.State().BuildMarkingFromXJSON(u"{\"x-class\": \"S\""), os::PlatformError);
  EXPECT_EQ(module.State().currentXMarkingStr, Record("R"));
  EXPECT_EQ(Form().rgClassifications.ItemIndex(), 1);
}

}  // namespace
