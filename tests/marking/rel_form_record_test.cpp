// Marking records on the dialog: writing the current choice, loading records and codes back.
#include "marking/marking_record.h"
#include "marking_fixture.h"

namespace marking {
namespace {

using testing::DialogFixture;
using os::TextToUtf8;
using os::Utf8ToText;

// Each test uses a DialogFixture loaded with the fixture configuration; the host word is set
// within each test.
class RelFormRecord : public ::testing::Test {
 protected:
  void SetUp() override { f.Load(testing::FixtureConfigJson()); }
  DialogFixture f;
  TRelForm& form = f.form;
};

TEST_F(RelFormRecord, WritesTheChoiceWithTheHostsApplicationWord) {
  form.rgClassifications.SetItemIndex(2);
  // SetChecked composes nothing, so the ticks are cleared without rewriting the marking.
  for (int j = 0; j < form.clbRelTo.Count(); ++j) form.clbRelTo.SetChecked(j, false);
  // Each case ticks entries and sets the host, then reads the record. Outlook's word is "email";
  // Word, Excel and PowerPoint keep their names; Access gives an empty app.
  struct Case {
    std::vector<int> ticked;
    const char16_t* app;
    const char* record;
  } cases[] = {
      {{}, u"Outlook", R"({"type": "Normal",   "x-class": "S",   "x-rel":   [],  "app": "email"})"},
      {{1}, u"Word", R"({"type": "Normal",   "x-class": "S",   "x-rel":   ["b1"],  "app": "Word"})"},
      {{0, 2}, u"Excel", R"({"type": "Normal",   "x-class": "S",   "x-rel":   ["a1", "US"],  "app": "Excel"})"},
      {{4}, u"PowerPoint", R"({"type": "Normal",   "x-class": "S",   "x-rel":   ["AUS"],  "app": "PowerPoint"})"},
      {{}, u"Access", R"({"type": "Normal",   "x-class": "S",   "x-rel":   [],  "app": ""})"},
  };
  for (const Case& c : cases) {
    for (int j = 0; j < form.clbRelTo.Count(); ++j) form.clbRelTo.SetChecked(j, false);
    for (int j : c.ticked) form.clbRelTo.SetChecked(j, true);
    f.config.classificationFormat.app = c.app;
    // The host is read at each call, so one form yields the word for every case.
    EXPECT_EQ(TextToUtf8(form.getXJSONStrFromRelForm()), c.record);
  }
  // With nothing ticked the code list is empty. Otherwise each code is quoted and the codes are
  // joined by ", " in list order.
  EXPECT_EQ(TextToUtf8(form.relMarkingsToXJSONStr()), "");
  form.clbRelTo.SetChecked(0, true);
  form.clbRelTo.SetChecked(1, true);
  EXPECT_EQ(TextToUtf8(form.relMarkingsToXJSONStr()), R"("a1", "b1")");
}

TEST_F(RelFormRecord, NoSelectionHasNoRecord) {
  form.rgClassifications.SetItemIndex(-1);
  // With no classification selected, no record can be written and the call throws.
  EXPECT_THROW(form.getXJSONStrFromRelForm(), std::exception);
}

TEST_F(RelFormRecord, CodesWithQuotesAndControlCharactersRoundTrip) {
  form.rgClassifications.SetItemIndex(0);
  // Only entry 5 is ticked; its code holds a quote, a backslash and a carriage return.
  for (int j = 0; j < form.clbRelTo.Count(); ++j) form.clbRelTo.SetChecked(j, j == 5);
  f.config.classificationFormat.app = u"Outlook";
  const Text record = form.getXJSONStrFromRelForm();
  EXPECT_EQ(TextToUtf8(record), R"({"type": "Normal",   "x-class": "U",   "x-rel":   ["q\"1\\\r"],  "app": "email"})");
  auto parsed = ParseString(record, JsonParseMode::Strict);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->Get(u"x-rel")->Element(0).StringValue(), Text(u"q\"1\\\r"));
  form.clbRelTo.SetChecked(5, false);
  // Loading the record after unticking matches the unescaped code and ticks entry 5 again.
  form.setRelFormFromXJSONStr(record);
  EXPECT_EQ(f.Ticked(), std::vector<int>{5});
}

// Every case ends with only the record's matches ticked. Record codes match ignoring case and tick
// only the first entry with that code. An unknown class leaves no selection, and a missing class
// selects the first.
TEST_F(RelFormRecord, LoadingRecords) {
  struct Case {
    const char* record;
    int itemIndex;
    std::vector<int> ticked;
    const char* app;  // the host word afterwards (starts as "Word")
  } cases[] = {
      {R"({"type": "Normal",   "x-class": "S",   "x-rel":   ["a1", "b1"],  "app": "email"})", 2, {0, 1}, "Outlook"},
      {R"({"x-class": "r", "x-rel": ["A1"], "app": "Excel"})", 1, {0}, "Excel"},   // codes ignore case
      {R"({"x-class": "NOPE", "x-rel": ["b1"], "app": "PowerPoint"})", -1, {1}, "PowerPoint"},
      {R"({"x-rel": ["b1"]})", 0, {1}, "Word"},                                    // no class: the first
      {R"({"x-class": "S", "x-rel": "a1", "app": "email"})", 2, {}, "Word"},       // no array: app not applied
      {R"({"x-class": "S", "app": "email"})", 2, {}, "Word"},
      {R"({"x-class": "S", "x-rel": ["us", "US", "zz"], "app": "Email"})", 2, {2}, "Word"},  // first entry only
      {R"({"x-class": "S", "x-rel": [], "app": "word"})", 2, {}, "Word"},
      {"", 0, {}, "Word"},  // no record stored
      {"plain", 0, {}, "Word"},
  };
  for (const Case& c : cases) {
    f.config.classificationFormat.app = u"Word";
    form.rgClassifications.SetItemIndex(1);
    for (int j = 0; j < form.clbRelTo.Count(); ++j) form.clbRelTo.SetChecked(j, true);
    // The app word is applied only when x-rel is an array and the word is exactly a host word, so
    // "Email" and "word" leave Word. An empty text or a non-JSON text selects classification 0
    // without throwing.
    form.setRelFormFromXJSONStr(Utf8ToText(c.record));
    EXPECT_EQ(form.rgClassifications.ItemIndex(), c.itemIndex) << c.record;
    EXPECT_EQ(f.Ticked(), c.ticked) << c.record;
    EXPECT_EQ(TextToUtf8(f.config.classificationFormat.app), c.app) << c.record;
  }
}

// Cut-off records throw from both loading and class reading, and the earlier choice stays as it
// was.
TEST_F(RelFormRecord, ARecordThatDoesNotParseChangesNothing) {
  form.rgClassifications.SetItemIndex(1);
  form.clbRelTo.SetChecked(3, true);
  for (const char* bad : {R"({"x-class": "S", "x-rel": ["a1")", "{\"x-class\": ", "[1,"}) {
    EXPECT_THROW(form.setRelFormFromXJSONStr(Utf8ToText(bad)), std::exception) << bad;
    EXPECT_THROW(form.xClassFromXJSONStr(Utf8ToText(bad)), std::exception) << bad;
    EXPECT_EQ(form.rgClassifications.ItemIndex(), 1);
    EXPECT_EQ(f.Ticked(), std::vector<int>{3});
  }
}

TEST_F(RelFormRecord, SelectingAClassificationFromARecordComposesOnce) {
  form.rgClassifications.SetItemIndex(0);
  f.writes = 0;
  form.setRelFormFromXJSONStr(u"{\"x-class\": \"S\", \"x-rel\": [\"a1\"]}");
  EXPECT_EQ(f.writes, 1);  // one composition, before the entries were ticked
  // The release text rs is still empty, because composing ran before the ticks were set.
  EXPECT_EQ(TextToUtf8(form.rs), "");
  form.setRelFormFromXJSONStr(u"{\"x-class\": \"S\", \"x-rel\": [\"b1\"]}");
  EXPECT_EQ(f.writes, 1);  // same classification: no composition
  // Rebuilding shows that the second record replaced the a1 tick with b1.
  form.buildMarking();
  EXPECT_EQ(TextToUtf8(form.rs), " REL TO BRAVO");
}

// setRelForm splits xRel at xHeaderRelStrDel. Here codes match exactly and tick every entry that
// shares a code, and an unknown class selects the last classification.
TEST_F(RelFormRecord, LoadingCodes) {
  struct Case {
    const char16_t* xClass;
    const char16_t* xRel;
    const char16_t* delimiter;
    int itemIndex;
    std::vector<int> ticked;
  } cases[] = {
      {u"s", u"a1;b1", u";", 2, {0, 1}},
      {u"NOPE", u"a1", u";", 2, {0}},           // unknown class: the last
      {u"U", u"US", u";", 0, {2, 3}},           // every entry with the code
      {u"U", u"us;A1", u";", 0, {}},            // codes match exactly
      {u"R", u"a1; b1", u"; ", 1, {0, 1}},
      {u"R", u"a1;b1;", u";", 1, {0, 1}},
      {u"R", u"a1;b1", u"", 1, {}},             // empty delimiter: one code "a1;b1"
      {u"R", u"AUS", u"", 1, {4}},
  };
  for (const Case& c : cases) {
    // Each case sets the delimiter and resets to classification 1 with every entry ticked. The
    // empty piece after a trailing delimiter ticks nothing.
    form.xHeaderRelStrDel = c.delimiter;
    form.rgClassifications.SetItemIndex(1);
    for (int j = 0; j < form.clbRelTo.Count(); ++j) form.clbRelTo.SetChecked(j, true);
    form.setRelForm(c.xClass, c.xRel);
    EXPECT_EQ(form.rgClassifications.ItemIndex(), c.itemIndex) << TextToUtf8(c.xRel);
    EXPECT_EQ(f.Ticked(), c.ticked) << TextToUtf8(c.xRel);
  }
}

TEST_F(RelFormRecord, ClassCodeAndApplicationRewrite) {
  // The class code comes back as text. A missing class or an empty record gives "", and a number
  // is returned as its digits.
  EXPECT_EQ(TextToUtf8(form.xClassFromXJSONStr(u"{\"type\": \"Normal\",   \"x-class\": \"S\"}")), "S");
  EXPECT_EQ(TextToUtf8(form.xClassFromXJSONStr(u"{\"type\": \"Normal\"}")), "");
  EXPECT_EQ(TextToUtf8(form.xClassFromXJSONStr(u"")), "");
  EXPECT_EQ(TextToUtf8(form.xClassFromXJSONStr(u"{\"x-class\": 3}")), "3");

  // The record is rewritten compact with the app word set, Outlook's word being "email"; a slash
  // inside a string is written as \/.
  EXPECT_EQ(TextToUtf8(form.setAppInXJSONStr(
                u"{\"type\": \"Normal\",   \"x-class\": \"S\",   \"x-rel\":   [],  \"app\": \"email\"}", TApp::PowerPoint)),
            R"({"app":"PowerPoint","x-class":"S","x-rel":[],"type":"Normal"})");
  EXPECT_EQ(TextToUtf8(form.setAppInXJSONStr(u"{\"x-class\": \"A/B\", \"x-rel\": [\"a1\", \"b1\"]}", TApp::Outlook)),
            R"({"app":"email","x-class":"A\/B","x-rel":["a1","b1"]})");
  // A record that does not parse throws instead of being rewritten.
  EXPECT_THROW(form.setAppInXJSONStr(u"{\"x-class\": ", TApp::Word), std::exception);
}

}  // namespace
}  // namespace marking
