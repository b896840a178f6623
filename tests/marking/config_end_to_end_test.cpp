// The whole road: the signed sample configuration served over HTTP on 127.0.0.1, fetched,
// verified and loaded by LoadConfiguration (the load the add-in runs at start-up and on
// "Reload Config", before it shows the ribbon settings); a quick-select record loaded into
// the dialog and composed.
#include "marking/config_fetch.h"
#include "marking/config_loader.h"
#include "marking/rel_form.h"
#include "marking_machine_fixture.h"
#include "marking/ribbon_settings.h"
#include "ui/rtf.h"
#include "support/local_http_server.h"

namespace {

using marking::TConfigLoadTarget;
using marking::TConfiguration;
using marking::TRelForm;
using os::TextToUtf8;

const char16_t kNoConfig[] =
    u"Sentravale: Error - The configuration file is not available.\rSentravale will not work properly. "
    u"Please contact directly your administrator";

class ConfigEndToEnd : public markingtest::MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    os::CreateDirectories(AppData());
    server.Serve("/sentravale.json",
                 testsupport::ReadFileBytes(testsupport::SourcePath("examples/sample-config.json")));
    form.markingStrRTFFileName = AppDataText("SentravaleTmp.rtf");
  }
  void ServeFrom(const std::string& path) {
    registry.SetString(os::Hive::LocalMachine, marking::kSentravaleKey, u"ConfigFile",
                       os::Utf8ToText(server.Url(path)));
  }

  testsupport::LocalHttpServer server;
  TConfiguration config;
  TRelForm form{config, ui, clock};
  marking::RibbonSettings ribbon;
  TConfigLoadTarget target{config, form, ribbon, nullptr};
};

TEST_F(ConfigEndToEnd, FetchLoadQuickSelectAndCompose) {
  ServeFrom("/sentravale.json");
  ASSERT_TRUE(marking::LoadConfiguration(target));
  EXPECT_TRUE(LogTexts().empty());
  EXPECT_EQ(TextToUtf8(config.versionControl.version), "1.0.0");
  EXPECT_EQ(form.rgClassifications.Count(), 3);

  // The third quick-select button of the Word menu, as the quick-select command would use it.
  const auto& button = ribbon.Quick(marking::QuickSelectMenu::Word, 3);
  ASSERT_TRUE(button.visible);
  EXPECT_EQ(TextToUtf8(button.caption), "RESTRICTED REL TO FVEY");
  form.setRelFormFromXJSONStr(button.description);
  EXPECT_EQ(TextToUtf8(config.classificationFormat.app), "Outlook");  // "app": "email"
  form.buildMarking();

  EXPECT_EQ(TextToUtf8(form.markingStr),
            "RESTRICTED REL TO AUS, CAN, GBR, NZL, USA\r"
            "ZENTH: //SENTRAVALE RESTRICTED//REL TO AUS, CAN, GBR, NZL, USA\r");
  EXPECT_EQ(TextToUtf8(form.xMarkingStr),
            R"({"type": "Normal",   "x-class": "R",   "x-rel":   ["AUS", "CAN", "GBR", "NZL", "USA"],  "app": "email"})");
  EXPECT_EQ(form.xMarkingStr, button.description);

  ui::TRichDocument doc =
      ui::ReadRtf(testsupport::ReadFileBytes(AppData() / "SentravaleTmp.rtf"));
  ASSERT_EQ(doc.Paragraphs().size(), 3u);
  EXPECT_EQ(TextToUtf8(doc.Paragraphs()[0].PlainText()), "RESTRICTED REL TO AUS, CAN, GBR, NZL, USA");
  EXPECT_EQ(doc.Paragraphs()[0].alignment, ui::TAlignment::taCenter);
  EXPECT_EQ(doc.Paragraphs()[0].runs[0].format.color, 0x000080FF);  // the classification's colour
  EXPECT_EQ(TextToUtf8(doc.Paragraphs()[1].PlainText()), "ZENTH: //SENTRAVALE RESTRICTED//REL TO AUS, CAN, GBR, NZL, USA");
}

TEST_F(ConfigEndToEnd, AFailedFetchChangesNothing) {
  ServeFrom("/sentravale.json");
  ASSERT_TRUE(marking::LoadConfiguration(target));
  os::DeleteFile(AppData() / "Sentravale.json");
  ServeFrom("/missing.json");
  ui.ExpectMessage(kNoConfig, ui::MsgKind::Error, ui::MsgButtons::Abort, ui::MsgButton::Abort);
  EXPECT_FALSE(marking::LoadConfiguration(target));
  EXPECT_EQ(form.rgClassifications.Count(), 3);
  EXPECT_EQ(form.clbRelTo.Count(), 6);
  EXPECT_EQ(TextToUtf8(config.xMarkingName), "xSentravaleMarking");
  EXPECT_TRUE(ribbon.Quick(marking::QuickSelectMenu::Compose, 4).visible);
}

TEST_F(ConfigEndToEnd, SectionErrorsGoToTheLogAndTheTip) {
  std::string sample = testsupport::ReadFileBytes(testsupport::SourcePath("examples/sample-config.json"));
  auto doc = marking::ParseString(os::BytesToText(sample));
  ASSERT_TRUE(doc);
  doc->Delete(u"excel_control");
  marking::LoadConfigurationDocument(*doc, target);
  ASSERT_EQ(LogTexts().size(), 1u);
  EXPECT_EQ(LogTexts()[0], "ERROR - Configuration File has not defined the \"excel_document_control\" section");
  EXPECT_NE(balloon->MemoText().find(u"excel_document_control"), os::Text::npos);
}

}  // namespace
