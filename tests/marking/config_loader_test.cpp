// Loading configuration documents into the model, the dialog's lists and the ribbon.
#include "marking/config_loader.h"

#include "marking_fixture.h"
#include "support/test_support.h"

namespace marking {
namespace {

using marking::QuickSelectMenu;
using os::TextToUtf8;
using os::Utf8ToText;
using testing::DialogFixture;
using testing::ParseOrDie;

std::string U8(const Text& t) { return TextToUtf8(t); }

// Converts each item so that failed list comparisons print readable strings.
std::vector<std::string> U8(const std::vector<Text>& v) {
  std::vector<std::string> out;
  for (const Text& t : v) out.push_back(TextToUtf8(t));
  return out;
}

// Reads and parses the file from the source tree on every call, so each caller gets its own
// document that it may edit.
JsonNode SampleConfig() {
  return ParseOrDie(testsupport::ReadFileBytes(testsupport::SourcePath("examples/sample-config.json")));
}

TEST(ConfigLoader, TheSampleConfiguration) {
  DialogFixture f;
  f.Load(SampleConfig());
  // gtest streams the message only when the check fails, so front() is read only when the log
  // holds an entry.
  EXPECT_TRUE(f.log.empty()) << f.log.front();
  const TConfiguration& c = f.config;
  const TRelForm& r = f.form;

  EXPECT_FALSE(f.ribbon.adminGroupVisible);
  EXPECT_TRUE(c.useDefaultMarking);
  // The default marking is kept as written in the file, with its uneven spacing, and is not
  // re-serialized as compact text.
  EXPECT_EQ(U8(c.defaultMarkingXJSON), R"({"type": "Normal",   "x-class": "U",   "x-rel":   [],  "app": "email"})");

  ASSERT_EQ(r.rgClassifications.Count(), 3);
  EXPECT_EQ(U8(r.rgClassifications.Item(1)), "RESTRICTED");
  EXPECT_EQ(r.rgClassifications.Button(0).FontColor, ui::clGreen);
  // A "$000080FF" colour is read as hex into the button colour, while names like clGreen map to
  // named constants. colorStr below keeps the original text of each colour.
  EXPECT_EQ(r.rgClassifications.Button(1).FontColor, 0x000080FF);
  EXPECT_EQ(r.rgClassifications.ItemIndex(), 2);  // the last one
  EXPECT_EQ(U8(r.xHeaderClassStr), (std::vector<std::string>{"U", "R", "C"}));
  EXPECT_EQ(U8(r.classLevel), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(U8(r.sensitivityLevelStr), (std::vector<std::string>{"0", "0", "3"}));
  EXPECT_EQ(U8(r.colorStr), (std::vector<std::string>{"clGreen", "$000080FF", "clRed"}));
  EXPECT_EQ(U8(r.addClassStr[2]), "Handle via approved channels only");
  EXPECT_EQ(U8(r.transClasStr2[1]), "DIFFUSION RESTREINTE");

  const TClassificationFormat& fmt = c.classificationFormat;
  EXPECT_EQ(U8(fmt.beforeRelStr), " REL TO ");
  EXPECT_EQ(U8(fmt.beforeTransClass), "<BR>ZENTH: //SENTRAVALE ");
  EXPECT_FALSE(fmt.requRelAs);
  EXPECT_TRUE(c.requiresTranslatedLabel);
  EXPECT_FALSE(c.requiresTranslatedLabel2);
  EXPECT_EQ(U8(fmt.classFont), "Arial");
  EXPECT_EQ(fmt.classFontSize, 12);
  EXPECT_EQ(fmt.classFontColor, 0);
  EXPECT_EQ(fmt.classAlignment, TAlignment::taCenter);
  EXPECT_EQ(fmt.classFontStyle, TFontStyles{TFontStyle::fsBold});
  EXPECT_EQ(fmt.relFontColor, 0x00404040);
  EXPECT_EQ(U8(fmt.transFont), "Courier New");
  EXPECT_EQ(fmt.transFontColor, ui::clGray);
  EXPECT_EQ(fmt.transFontStyle, TFontStyles{TFontStyle::fsItalic});
  EXPECT_EQ(fmt.transAlignment, TAlignment::taLeftJustify);
  EXPECT_EQ(U8(fmt.afterMarking), "");
  EXPECT_EQ(U8(fmt.trans2Font), "");

  // Every quick-select menu gets the same buttons. Button 4 is shown and button 5 hidden, so the
  // sample holds four quickSelect entries, numbered from 1.
  for (QuickSelectMenu m : marking::kAllQuickSelectMenus) {
    EXPECT_EQ(U8(f.ribbon.Quick(m, 3).caption), "RESTRICTED REL TO FVEY");
    EXPECT_EQ(f.ribbon.Quick(m, 3).tag, 3);
    EXPECT_TRUE(f.ribbon.Quick(m, 4).visible);
    EXPECT_FALSE(f.ribbon.Quick(m, 5).visible);
  }

  EXPECT_EQ(U8(c.xMarkingName), "xSentravaleMarking");
  EXPECT_EQ(U8(r.xHeaderRelStrDel), ";");
  ASSERT_EQ(r.clbRelTo.Count(), 6);
  EXPECT_EQ(U8(r.clbRelToHints[5]), "North Atlantic Treaty Organization");
  EXPECT_EQ(U8(r.transRelStr2[5]), "OTAN");
  EXPECT_EQ(r.relAs.size(), 6u);
  EXPECT_EQ(U8(r.relAs[2].caption), "GBR");
  // Each release marking still gets a relAs entry holding its caption.
  EXPECT_TRUE(r.relAs[2].as.empty());  // "as" lists are read only with requiresRelAs

  ASSERT_EQ(r.clbRelGroup.Count(), 3);
  // Each group's code list joins its members' x-rel codes with the ";" delimiter set above.
  EXPECT_EQ(U8(r.groupSelectXRel), (std::vector<std::string>{"AUS;CAN;GBR;NZL;USA", "AUS;CAN;GBR;USA", "GBR;NATO"}));

  EXPECT_EQ(U8(c.bannedFileTypes),
            (std::vector<std::string>{".EXE", ".BAT", ".CMD", ".COM", ".JS", ".VBS", ".SCR", ".PS1"}));
  EXPECT_FALSE(c.allowLowerAttachmentClassification);
  EXPECT_TRUE(c.warnLowerAttachmentClassification);
  EXPECT_TRUE(c.markSubject);
  EXPECT_FALSE(c.markSubjectWithRealName);
  EXPECT_TRUE(c.setSensitivityLevel);
  EXPECT_TRUE(c.wordAddToHeader && c.wordAddToFooter && c.wordEnforceMarking);
  EXPECT_TRUE(c.excelAddToHeader && c.excelAddToFooter && c.excelEnforceMarking);
  EXPECT_TRUE(c.powerPointEnforceMarking);
  EXPECT_EQ(U8(c.versionControl.version), "1.0.0");
  EXPECT_EQ(U8(c.versionControl.date), "2026-12-01");
  EXPECT_EQ(U8(c.versionControl.time), "09:00");
  EXPECT_TRUE(c.allowEncryption);
  // The sample sets both the encryption flag and the ribbon's protection controls.
  EXPECT_TRUE(f.ribbon.protectionControlsVisible);
}

TEST(ConfigLoader, KeyKindsOfTheFixture) {
  DialogFixture f;
  f.Load(testing::FixtureConfigJson());
  EXPECT_TRUE(f.log.empty());
  EXPECT_TRUE(f.ribbon.adminGroupVisible);
  // "enabled": the string "false" enables, the literal false disables.
  EXPECT_TRUE(f.form.rgClassifications.Button(0).Enabled);
  EXPECT_TRUE(f.form.rgClassifications.Button(1).Enabled);
  EXPECT_FALSE(f.form.rgClassifications.Button(2).Enabled);
  EXPECT_EQ(U8(f.config.bannedFileTypes), (std::vector<std::string>{".EXE", ".JS"}));
  EXPECT_FALSE(f.config.warnLowerAttachmentClassification);     // 0
  EXPECT_TRUE(f.config.automaticallyEncryptAllAttachments);     // "yes"
  EXPECT_FALSE(f.config.markSubjectWithRealName);               // null
  EXPECT_TRUE(f.config.setSensitivityLevel);                    // 1
  EXPECT_FALSE(f.config.wordAddToFooter);
  // Group code lists: the group's order decides; names matching nothing give nothing; a
  // name held by several entries gives each.
  EXPECT_EQ(U8(f.form.groupSelectXRel), (std::vector<std::string>{"US;AUS", "", ""}));
}

TEST(ConfigLoader, GroupCodeListsFollowTheGroupsOrder) {
  DialogFixture f;
  f.Load(R"({"x_header_config": {"xReleaseCodeDelimiter": "; "},
    "release_markings": [{"real": "B", "x-rel": "x2"}, {"real": "A", "x-rel": "x1"}, {"real": "A", "x-rel": "x3"}],
    "release_groups": [{"display": "AB", "group": ["A", "B"]}, {"display": "b", "group": ["b"]},
                       {"display": "stop", "group": ["B", "", "A"]}]})");
  // Group "AB" looks up A, then B. Markings named "A" give x1 and x3 in document order, then B
  // gives x2, joined with "; " to make "x1; x3; x2". "b" matches nothing because names compare
  // with case, which gives "". In "stop" the list ends at the empty name, so "A" is never looked
  // up and only "x2" remains.
  EXPECT_EQ(U8(f.form.groupSelectXRel), (std::vector<std::string>{"x1; x3; x2", "", "x2"}));
}

TEST(ConfigLoader, FontGroupRules) {
  DialogFixture f;
  f.Load(R"({"classification_formatting": {
    "formatBeforeClassification": {"font": "A", "fontSize": "0x10", "fontColor": "clBlue", "paragraphAlignment": "Center", "fontStyle": ["bold", "", "italic"]},
    "formatClassification": {"font": "B", "fontSize": 11.6, "fontColor": "$FF", "paragraphAlignment": "right", "fontStyle": ["BOLD"]},
    "formatReleaseMarking": {"fontSize": " -3", "paragraphAlignment": "center", "fontStyle": ["underline", "strikeout", "italic", "bold"]},
    "formatTranslation": {"fontSize": true, "fontColor": "", "fontStyle": []}}})");
  const TClassificationFormat& fmt = f.config.classificationFormat;
  // The hex text "0x10" gives 16.
  EXPECT_EQ(fmt.beforeClassFontSize, 16);
  EXPECT_EQ(fmt.beforeClassFontColor, ui::clBlue);
  EXPECT_EQ(fmt.beforeClassAlignment, TAlignment::taLeftJustify);  // "Center" is not "center"
  EXPECT_EQ(fmt.beforeClassFontStyle, TFontStyles{TFontStyle::fsBold});  // the list stops at ""
  // The real 11.6 rounds to 12.
  EXPECT_EQ(fmt.classFontSize, 12);
  // "$FF" is read as hex, 255.
  EXPECT_EQ(fmt.classFontColor, 0xFF);
  // "right" maps to right justify. Alignment names compare with case, as "Center" shows above.
  EXPECT_EQ(fmt.classAlignment, TAlignment::taRightJustify);
  // Style names compare with case too, so "BOLD" adds nothing.
  EXPECT_TRUE(fmt.classFontStyle.Empty());
  // Leading spaces are allowed before the sign: " -3" → -3.
  EXPECT_EQ(fmt.relFontSize, -3);
  // Without a "fontColor" key the colour is 0.
  EXPECT_EQ(fmt.relFontColor, 0);
  EXPECT_EQ(fmt.relAlignment, TAlignment::taCenter);
  // All four styles are set. The order they are listed in does not matter.
  EXPECT_EQ(fmt.relFontStyle, (TFontStyles{TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline,
                                           TFontStyle::fsStrikeOut}));
  // The literal true reads as the size 1.
  EXPECT_EQ(fmt.transFontSize, 1);
  EXPECT_EQ(f.log.size(), 12u);  // every other section is missing
}

// Removes one section from the sample and loads it over a full load: the section's message
// is logged and what it would have set keeps its previous value.
TEST(ConfigLoader, AMissingSectionLogsItsMessageAndKeepsThePreviousValues) {
  // section is the key deleted from the sample, and message is the name the log reports. The two
  // differ for the excel and powerPoint sections.
  struct Case {
    const char16_t* section;
    const char* message;
    std::function<void(DialogFixture&)> check;
  } cases[] = {
      {u"sentravale_control", "sentravale_control",
       [](DialogFixture& f) { EXPECT_TRUE(f.config.useDefaultMarking); }},
      {u"classifications", "classifications",
       [](DialogFixture& f) {
         // The dialog's lists are emptied on each load, so a missing section leaves them empty and
         // does not keep the first load's items.
         EXPECT_EQ(f.form.rgClassifications.Count(), 0);
         EXPECT_TRUE(f.form.xHeaderClassStr.empty());
       }},
      {u"classification_formatting", "classification_formatting",
       [](DialogFixture& f) { EXPECT_EQ(U8(f.config.classificationFormat.beforeRelStr), " REL TO "); }},
      {u"quickSelect", "quickSelect",
       [](DialogFixture& f) {
         // Quick-select buttons are hidden as well.
         for (QuickSelectMenu m : marking::kAllQuickSelectMenus)
           for (int i = 1; i <= 10; ++i) EXPECT_FALSE(f.ribbon.Quick(m, i).visible);
       }},
      {u"x_header_config", "x_header_config",
       [](DialogFixture& f) { EXPECT_EQ(U8(f.config.xMarkingName), "xSentravaleMarking"); }},
      {u"release_markings", "release_markings",
       [](DialogFixture& f) {
         EXPECT_EQ(f.form.clbRelTo.Count(), 0);
         EXPECT_TRUE(f.form.relAs.empty());
       }},
      {u"release_groups", "release_groups", [](DialogFixture& f) { EXPECT_EQ(f.form.clbRelGroup.Count(), 0); }},
      {u"outlook_control", "outlook_control",
       [](DialogFixture& f) {
         // The banned-type list empties, but the markSubject flag keeps the value from the first
         // load.
         EXPECT_TRUE(f.config.bannedFileTypes.empty());
         EXPECT_TRUE(f.config.markSubject);
       }},
      {u"word_document_control", "word_document_control",
       [](DialogFixture& f) { EXPECT_TRUE(f.config.wordEnforceMarking); }},
      {u"excel_control", "excel_document_control",
       [](DialogFixture& f) { EXPECT_TRUE(f.config.excelAddToHeader); }},
      {u"powerPoint_control", "powerPoint_document_control",
       [](DialogFixture& f) { EXPECT_TRUE(f.config.powerPointEnforceMarking); }},
      {u"version_control", "version_control",
       [](DialogFixture& f) { EXPECT_EQ(U8(f.config.versionControl.version), "1.0.0"); }},
      {u"crypto_control", "crypto_control", [](DialogFixture& f) { EXPECT_TRUE(f.config.allowEncryption); }},
  };
  // Each case uses a new fixture and first loads the full sample, so the check can see which
  // values survive from that load.
  for (const Case& c : cases) {
    DialogFixture f;
    f.Load(SampleConfig());
    JsonNode doc = SampleConfig();
    // Delete must find the section. This catches a sample that lacks it.
    ASSERT_TRUE(doc.Delete(c.section));
    f.Load(doc);
    // The trimmed load must log exactly one message, the one for the removed section.
    ASSERT_EQ(f.log.size(), 1u) << c.message;
    EXPECT_EQ(f.log[0], std::string("ERROR - Configuration File has not defined the \"") + c.message + "\" section");
    c.check(f);
  }
}

TEST(ConfigLoader, MarkingNameDefaults) {
  DialogFixture f;
  f.Load(R"({"version_control": {}})");
  EXPECT_EQ(U8(f.config.xMarkingName), "");  // first load without the section
  f.Load(R"({"x_header_config": {"xMarkingName": ""}})");
  // With the section present, an empty name gives the default "xMarkingName".
  EXPECT_EQ(U8(f.config.xMarkingName), "xMarkingName");
  f.Load(R"({"x_header_config": {"xMarkingName": "X-Mark"}})");
  // A non-empty name is used as given.
  EXPECT_EQ(U8(f.config.xMarkingName), "X-Mark");
}

TEST(ConfigLoader, ABadColourEndsTheClassificationsAndKeepsTheListsEven) {
  DialogFixture f;
  f.Load(R"({"classifications": [
    {"real": "ONE", "color": "clRed", "x-class": "1", "class-level": "1"},
    {"real": "TWO", "color": "rouge", "x-class": "2", "class-level": "2"},
    {"real": "THREE", "color": "clBlue", "x-class": "3", "class-level": "3"}]})");
  // The bad colour "rouge" logs the section's missing message even though the section exists.
  EXPECT_NE(std::find(f.log.begin(), f.log.end(),
                      "ERROR - Configuration File has not defined the \"classifications\" section"),
            f.log.end());
  // Reading stops at TWO: ONE is added, TWO adds nothing to any list, and THREE is never read, so
  // every list keeps one entry.
  EXPECT_EQ(f.form.rgClassifications.Count(), 1);
  EXPECT_EQ(U8(f.form.xHeaderClassStr), std::vector<std::string>{"1"});
  EXPECT_EQ(f.form.classLevel.size(), 1u);
  EXPECT_EQ(f.form.rgClassifications.ItemIndex(), -1);  // not set after the error
}

TEST(ConfigLoader, QuickSelectButtonsAcrossTheFiveMenus) {
  // Builds {"quickSelect": [{"display": "Q1", "marking": "M1"}, ...]} with n entries.
  auto config = [](int n) {
    std::string s = R"({"quickSelect": [)";
    for (int i = 1; i <= n; ++i)
      s += (i > 1 ? "," : "") + std::string(R"({"display": "Q)") + std::to_string(i) + R"(", "marking": "M)" +
           std::to_string(i) + "\"}";
    return s + "]}";
  };
  DialogFixture f;
  // Fifteen entries fill all ten buttons checked in each menu. The caption comes from "display",
  // the description from "marking", and the tag is the 1-based index.
  f.Load(config(15));
  for (QuickSelectMenu m : marking::kAllQuickSelectMenus)
    for (int i = 1; i <= 10; ++i) {
      const auto& b = f.ribbon.Quick(m, i);
      EXPECT_TRUE(b.visible);
      EXPECT_EQ(b.tag, i);
      EXPECT_EQ(U8(b.caption), "Q" + std::to_string(i));
      EXPECT_EQ(U8(b.description), "M" + std::to_string(i));
    }
  // A reload with three entries hides buttons 4 to 10, which the previous load had shown.
  f.Load(config(3));
  for (QuickSelectMenu m : marking::kAllQuickSelectMenus)
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(f.ribbon.Quick(m, i).visible, i <= 3) << i;
  // An element that is no object ends the step; earlier buttons stay shown.
  f.Load(R"({"quickSelect": [{"display": "A"}, 7, {"display": "C"}]})");
  // Only the Excel menu is checked here. Entry "A" is shown, then 7 ends the step, so "C" never
  // gets a button.
  EXPECT_TRUE(f.ribbon.Quick(QuickSelectMenu::Excel, 1).visible);
  EXPECT_FALSE(f.ribbon.Quick(QuickSelectMenu::Excel, 2).visible);
  EXPECT_FALSE(f.ribbon.Quick(QuickSelectMenu::Excel, 3).visible);
}

TEST(ConfigLoader, StepsThatEndEarly) {
  DialogFixture f;
  f.Load(R"({
    "classification_formatting": {"requiresRelAs": true, "afterClassification": "x",
      "formatBeforeClassification": {"font": "A", "fontColor": "clRed", "fontStyle": ["bold"]},
      "formatClassification": {"font": "B", "fontColor": "nope", "fontStyle": ["bold"]}},
    "release_markings": [{"real": "A", "x-rel": "a", "as": ["a1", "a2"]}, {"real": "B", "descr": "b", "x-rel": "b"},
                         {"real": "C", "x-rel": "c", "as": ["c1"]}],
    "release_groups": [{"display": "G1", "group": ["A"]}, {"display": "G2", "descr": "no list"}, {"display": "G3", "group": ["B"]}],
    "outlook_control": {"markSubject": true}})");
  const TClassificationFormat& fmt = f.config.classificationFormat;
  // requiresRelAs is set, so the "as" lists below are read.
  EXPECT_TRUE(fmt.requRelAs);
  EXPECT_EQ(U8(fmt.beforeClassFont), "A");
  EXPECT_EQ(U8(fmt.classFont), "B");  // read before the bad colour ended the step
  // The bad colour ended the formatting step before the release-marking format was read.
  EXPECT_EQ(U8(fmt.relFont), "");
  // The element without "as" is stored whole, later ones are not read.
  EXPECT_EQ(f.form.clbRelTo.Count(), 2);
  // Marking C comes after B, which has no "as", and is never read.
  EXPECT_EQ(U8(f.form.xHeaderRelStr), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(f.form.relAs.size(), 2u);
  EXPECT_EQ(U8(f.form.relAs[0].as), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_TRUE(f.form.relAs[1].as.empty());
  // The group without a list keeps its caption, hint and an empty code list.
  EXPECT_EQ(f.form.clbRelGroup.Count(), 2);
  // G1 finds A's code "a" and G2 has none. G3 is never read.
  EXPECT_EQ(U8(f.form.groupSelectXRel), (std::vector<std::string>{"a", ""}));
  // G1 has no "descr", so its hint is empty.
  EXPECT_EQ(U8(f.form.clbRelGroupHints), (std::vector<std::string>{"", "no list"}));
  // No banned-type list: the flags are not read.
  EXPECT_FALSE(f.config.markSubject);
  // Each step that ended early logs its section's missing message, even though the section is
  // present.
  for (const char* section : {"classification_formatting", "release_markings", "release_groups", "outlook_control"})
    EXPECT_NE(std::find(f.log.begin(), f.log.end(),
                        std::string("ERROR - Configuration File has not defined the \"") + section + "\" section"),
              f.log.end())
        << section;
}

}  // namespace
}  // namespace marking
